/*
 * Sends key presses to the focused window over D-Bus, working through a queue of calls one at a
 * time. Control keeps returning to next(), which hands out a remembered refusal, starts the setup,
 * sends the front job or leaves the queue waiting. The setup is a chain of asynchronous steps in
 * which the answer to one issues the next; once Ready, the session is reused and each key event
 * goes out from the reply to the one before. m_generation rises whenever an awaited answer is
 * dropped, so late replies see that they are stale and do nothing.
 */
#include "RemoteDesktopPortal.h"

#include "PortalProtocol.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QVariantMap>

#include <atomic>

Q_LOGGING_CATEGORY(lcRemoteDesktop, "wordlark.portal.remotedesktop")

namespace {

const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

// Limits the reply to each D-Bus call and also the wait for the Response signal, except for Start,
// which waits m_startTimeout for the signal.
constexpr int answerTimeoutMs = 5000;
// A bit in the portal's device mask: sent as `types` in SelectDevices and tested against `devices`
// in the answer to Start.
constexpr uint keyboardDevice = 1;

QString describe(const QString& method, const QDBusError& error)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside an error message is
    // not taken for a placeholder.
    return QStringLiteral("%1: %2 (%3)").arg(method, error.name(), error.message());
}

// A portal that is not there, or has no RemoteDesktop, answers with one of these; anything else
// (no answer in time, a refused session) is a failure of this attempt.
bool portalMissing(const QDBusError& error, bool probing)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownProperty:
        return true;
    // Only the version probe passes `probing`; from a later call the same error counts as a failed
    // attempt.
    case QDBusError::InvalidArgs:
        return probing; // GDBus' "No such interface" for a property of an unexported interface
    default:
        return false;
    }
}

// Request and session tokens: unique on our connection, and only [A-Za-z0-9_] (the portal never
// answers a request with any other token).
QString nextToken()
{
    // Shared by all instances, since two of them may use the same connection. The first setup
    // takes 1 for the CreateSession request, 2 for the session, 3 for SelectDevices and 4 for
    // Start.
    static std::atomic<quint32> counter{0};
    return QStringLiteral("wordlark_keys%1").arg(++counter);
}

} // namespace

RemoteDesktopPortal::RemoteDesktopPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    // Without it Qt 6.4 silently refuses signal connections that carry object paths.
    qRegisterMetaType<QDBusObjectPath>();
    m_responseTimer.setSingleShot(true);
    connect(&m_responseTimer, &QTimer::timeout, this, &RemoteDesktopPortal::onResponseTimeout);
    // Without a bus there is nothing to watch; probe() then answers each call with Unavailable.
    if (m_bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(PortalProtocol::service, m_bus,
                                                QDBusServiceWatcher::WatchForUnregistration, this);
        // Its sessions went with it.
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { sessionLost(QStringLiteral("the portal went away")); });
    }
}

RemoteDesktopPortal::~RemoteDesktopPortal()
{
    // Waiting jobs are dropped unanswered; closeSession() then only has to tell the portal.
    m_jobs.clear();
    closeSession();
}

void RemoteDesktopPortal::sendKeys(const QList<quint32>& keysyms, Done done)
{
    // The job stays at the front of the queue while it is sent, and leaves it only in jobDone() or
    // answerAll().
    m_jobs.push_back({keysyms, std::move(done)});
    next();
}

void RemoteDesktopPortal::next()
{
    // One job at a time: m_events and m_sent describe only the front one. A call that arrives
    // meanwhile is picked up when jobDone() comes back here.
    if (m_jobs.empty() || m_sending)
        return;
    // Looked at before m_step, because a final answer also resets the step to None; the other
    // order would start a new setup and ask the user again.
    if (m_verdict) {
        answerAll(m_verdict->first, m_verdict->second);
        return;
    }
    if (m_step == Step::None)
        probe();
    else if (m_step == Step::Ready)
        sendJob();
    // Otherwise the session is being set up and the call waits for it.
}

// Reads the portal's `version` property to learn whether RemoteDesktop exists before any session
// is created. The number itself is only logged.
void RemoteDesktopPortal::probe()
{
    // No verdict is stored and m_step stays None, so the next call checks the connection again.
    if (!m_bus.isConnected()) {
        answerAll(Outcome::Unavailable, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalProtocol::service, PortalProtocol::path,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << remoteDesktopInterface << QStringLiteral("version");
    // Set before the reply can arrive, so that further sendKeys() calls wait instead of starting a
    // second probe.
    m_step = Step::Probe;
    const quint64 generation = m_generation;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // If the portal goes away during the probe, sessionLost() has already answered the
                // jobs and raised the generation; this reply must not carry on from there.
                if (generation != m_generation || m_step != Step::Probe)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (reply.isError()) {
                    const bool missing = portalMissing(reply.error(), true);
                    qCInfo(lcRemoteDesktop)
                        << "no remote desktop portal:" << reply.error().message();
                    // Neither outcome is final here: a portal that appears later is found by the
                    // next call.
                    setupEnded(missing ? Outcome::Unavailable : Outcome::Failed,
                               describe(QStringLiteral("version"), reply.error()));
                    return;
                }
                qCDebug(lcRemoteDesktop)
                    << "remote desktop portal version" << reply.value().variant().toUInt();
                createSession();
            });
}

void RemoteDesktopPortal::createSession()
{
    // Kept in a variable because request() derives the path to listen on from the same token. The
    // session's token is not needed again, as the answer names the session.
    const QString token = nextToken();
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalProtocol::service, PortalProtocol::path,
                                       remoteDesktopInterface, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), nextToken()}};
    request(Step::CreateSession, call, token, std::chrono::milliseconds(answerTimeoutMs));
}

void RemoteDesktopPortal::selectDevices()
{
    // Needs m_session, which onResponse() has just stored from the answer to CreateSession.
    const QString token = nextToken();
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalProtocol::service, PortalProtocol::path,
                                       remoteDesktopInterface, QStringLiteral("SelectDevices"));
    call << QVariant::fromValue(QDBusObjectPath(m_session))
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("types"), keyboardDevice}};
    request(Step::SelectDevices, call, token, std::chrono::milliseconds(answerTimeoutMs));
}

void RemoteDesktopPortal::start()
{
    const QString token = nextToken();
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalProtocol::service, PortalProtocol::path,
                                       remoteDesktopInterface, QStringLiteral("Start"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    // The desktop asks the user now.
    request(Step::Start, call, token, m_startTimeout);
}

void RemoteDesktopPortal::request(Step step, QDBusMessage call, const QString& token,
                                  std::chrono::milliseconds responseTimeout)
{
    // Ends the wait for the previous step and makes its outstanding replies stale before this
    // step's state is filled in.
    dropResponse();
    m_requestPath = PortalProtocol::requestPath(m_bus, token);
    m_waitingFor = call.member();
    // Subscribing comes before the call, since the portal may answer as soon as it has the call.
    if (!m_bus.connect(PortalProtocol::service, m_requestPath, PortalProtocol::requestInterface,
                       QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)))) {
        setupEnded(Outcome::Failed, QStringLiteral("cannot listen for the portal's answer"));
        return;
    }
    m_step = step;
    // Two clocks run from here: this one for the Response signal, and answerTimeoutMs for the
    // plain reply, which merely names the request object. With the defaults, Start must return its
    // handle within 5 s while the user has 60 s to decide.
    m_responseTimer.start(responseTimeout);
    const quint64 generation = m_generation;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, step](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // Dropped when the answer came first, or the attempt was given up.
                if (generation != m_generation || m_step != step)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    qCInfo(lcRemoteDesktop)
                        << "the portal refused" << m_waitingFor << reply.error().message();
                    setupEnded(portalMissing(reply.error(), false) ? Outcome::Unavailable
                                                                   : Outcome::Failed,
                               describe(m_waitingFor, reply.error()));
                    return;
                }
                const QString path = reply.value().path();
                if (!path.isEmpty() && path != m_requestPath) {
                    // A portal that names its requests itself.
                    m_bus.disconnect(PortalProtocol::service, m_requestPath,
                                     PortalProtocol::requestInterface, QStringLiteral("Response"),
                                     this, SLOT(onResponse(QDBusMessage)));
                    // onResponse() compares paths with this member, and dropResponse() and
                    // closeSession() address the request through it, so it has to follow the
                    // portal's choice.
                    m_requestPath = path;
                    m_bus.connect(PortalProtocol::service, m_requestPath,
                                  PortalProtocol::requestInterface, QStringLiteral("Response"),
                                  this, SLOT(onResponse(QDBusMessage)));
                }
            });
}

void RemoteDesktopPortal::onResponse(const QDBusMessage& message)
{
    // An empty path means that no answer is awaited. A signal with too few arguments is ignored
    // and the timer keeps running, so the step can still end by timeout.
    if (m_requestPath.isEmpty() || message.path() != m_requestPath ||
        message.arguments().size() < 2)
        return;
    const Step step = m_step;
    const QString method = m_waitingFor;
    // The request is over once it has answered. With its path cleared, a closeSession() further
    // down sends Close for the session only, not for this request.
    dropResponse();
    const uint code = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
    // Passed on as final: the answer is stored in m_verdict and later calls get it without a new
    // question. Other non-zero codes below are not stored, so the next call tries again.
    if (code == 1 || code == 2) {
        qCInfo(lcRemoteDesktop) << "the desktop said no to" << method << code;
        setupEnded(Outcome::Refused, QStringLiteral("%1 answered %2").arg(method).arg(code), true);
        return;
    }
    if (code != 0) {
        setupEnded(Outcome::Failed, QStringLiteral("%1 answered %2").arg(method).arg(code));
        return;
    }
    switch (step) {
    case Step::CreateSession:
        m_session = PortalProtocol::handleText(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
            setupEnded(Outcome::Failed, QStringLiteral("CreateSession gave no session"));
            return;
        }
        // The desktop may end the session on its own (the user revoked it).
        if (!m_bus.connect(PortalProtocol::service, m_session, PortalProtocol::sessionInterface,
                           QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage))))
            qCWarning(lcRemoteDesktop) << "cannot listen for the session's end";
        // The setup goes on even if the subscription failed: a session that ended unnoticed shows
        // up as an error on the next key, and sendKey() then closes it and sets up another.
        selectDevices();
        break;
    case Step::SelectDevices:
        start();
        break;
    case Step::Start: {
        // A portal that does not say which devices it granted is taken at its word.
        const QVariant devices = results.value(QStringLiteral("devices"));
        // A mask of 3 contains the keyboard bit (3 & 1 = 1) and passes; a mask of 2 does not (2 &
        // 1 = 0) and ends the setup for good. Without a `devices` entry the variant is invalid and
        // the test is skipped.
        if (devices.isValid() && !(devices.toUInt() & keyboardDevice)) {
            qCInfo(lcRemoteDesktop) << "the desktop granted no keyboard";
            setupEnded(Outcome::Unavailable, QStringLiteral("no keyboard granted"), true);
            return;
        }
        // Must come before next(), which would take any setup step as a reason to keep the queue
        // waiting.
        m_step = Step::Ready;
        next();
        break;
    }
    default:
        break;
    }
}

void RemoteDesktopPortal::onResponseTimeout()
{
    qCInfo(lcRemoteDesktop) << "no answer to" << m_waitingFor;
    // m_requestPath is still set here, so closeSession() inside setupEnded() also withdraws the
    // unanswered request. The failure is not final, and a later call may ask again.
    setupEnded(Outcome::Failed, QStringLiteral("%1: no answer in time").arg(m_waitingFor));
}

void RemoteDesktopPortal::onSessionClosed(const QDBusMessage& message)
{
    // The path tells our current session from an earlier one whose signal comes late.
    if (m_session.isEmpty() || message.path() != m_session)
        return;
    qCInfo(lcRemoteDesktop) << "the desktop closed the remote desktop session";
    sessionLost(QStringLiteral("the desktop closed the session"));
}

// Turns the front job into a flat list of events: for keysyms A, B it holds A down, B down, B up,
// A up. An empty list gives no events, so sendKey() reports Sent at once.
void RemoteDesktopPortal::sendJob()
{
    const Job& job = m_jobs.front();
    m_events.clear();
    for (const quint32 keysym : job.keysyms)
        m_events.append({keysym, true});
    for (auto it = job.keysyms.rbegin(); it != job.keysyms.rend(); ++it)
        m_events.append({*it, false});
    m_sent = 0;
    // From here on next() holds back, and the reply handler in sendKey() accepts replies.
    m_sending = true;
    sendKey();
}

// Sends the event at m_sent and calls itself again from the reply. m_sent grows only after a reply
// without error, so it counts the events the portal has taken.
void RemoteDesktopPortal::sendKey()
{
    if (m_sent == m_events.size()) {
        m_sending = false;
        jobDone(Outcome::Sent, {});
        return;
    }
    // One at a time, each after the previous one was taken: the order is the typing.
    const KeyEvent event = m_events.at(m_sent);
    QDBusMessage call = QDBusMessage::createMethodCall(PortalProtocol::service,
                                                       PortalProtocol::path, remoteDesktopInterface,
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    // D-Bus checks argument types, so the casts have to match the method's signature: a signed
    // keysym and an unsigned state, 1 for down and 0 for up.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap{} << qint32(event.keysym)
         << uint(event.pressed ? 1 : 0);
    const quint64 generation = m_generation;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // If the session was lost in the meantime, retryOrFail() has already dealt with
                // the job; a late reply must not advance the one that is now in front.
                if (generation != m_generation || !m_sending)
                    return;
                if (w->isError()) {
                    const QDBusError error = w->error();
                    const QString detail = describe(QStringLiteral("NotifyKeyboardKeysym"), error);
                    qCInfo(lcRemoteDesktop) << "a key was not taken:" << error.message();
                    // Has to run while m_session, m_events and m_sent still describe the failed
                    // job.
                    releaseStuckKeys();
                    if (error.type() == QDBusError::NoReply ||
                        error.type() == QDBusError::Timeout) {
                        // A slow portal keeps its session.
                        m_sending = false;
                        // m_step stays Ready, so the next job uses the same session. This job is
                        // not repeated, because the unanswered event may have been typed.
                        jobDone(Outcome::Failed, detail);
                    } else {
                        // One that no longer takes keys for it is set up anew.
                        closeSession();
                        // closeSession() has set the step back to None, so a retry starts again
                        // from the probe.
                        retryOrFail(detail);
                    }
                    return;
                }
                ++m_sent;
                sendKey();
            });
}

// Replays the events up to the failed one to find which keys may still be down, then releases them
// in reverse order.
void RemoteDesktopPortal::releaseStuckKeys()
{
    // The failed event may have been taken all the same.
    QList<quint32> down;
    // `<=` takes in the failed event. For A down, B down, B up, A up with m_sent = 1, `down`
    // becomes A, B, and the releases go out as B, then A.
    for (qsizetype i = 0; i <= m_sent && i < m_events.size(); ++i) {
        if (m_events.at(i).pressed)
            down.append(m_events.at(i).keysym);
        else
            down.removeOne(m_events.at(i).keysym);
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            PortalProtocol::service, PortalProtocol::path, remoteDesktopInterface,
            QStringLiteral("NotifyKeyboardKeysym"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap{} << qint32(*it)
             << uint(0);
        // The replies are not watched. Messages on one connection keep their order, so these
        // releases arrive ahead of a Close sent afterwards.
        m_bus.asyncCall(call, answerTimeoutMs);
    }
}

// Callers clear m_sending first; otherwise next() would return at once and the rest of the queue
// would stay put.
void RemoteDesktopPortal::jobDone(Outcome outcome, const QString& detail)
{
    const Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    answer(job.done, outcome, detail);
    next();
}

void RemoteDesktopPortal::setupEnded(Outcome outcome, const QString& detail, bool final)
{
    // Back to step None before anyone is answered, so a call made after this starts a fresh setup
    // unless a verdict forbids it.
    closeSession();
    if (final)
        m_verdict = std::make_pair(outcome, detail);
    answerAll(outcome, detail);
}

// Handles a session that ended from outside. With nothing set up there is nothing to do; during
// the setup all waiting calls fail; a Ready session is forgotten, and only a job being sent is
// affected.
void RemoteDesktopPortal::sessionLost(const QString& why)
{
    if (m_step == Step::None)
        return;
    if (m_step != Step::Ready) {
        setupEnded(Outcome::Failed, why);
        return;
    }
    // No Close is sent, as the session no longer exists at the portal.
    forgetSession();
    if (m_sending)
        retryOrFail(why);
}

void RemoteDesktopPortal::retryOrFail(const QString& why)
{
    m_sending = false;
    Job& job = m_jobs.front();
    // Repeating is allowed only if no event was taken, since a second run would type the first
    // keys twice. `retried` limits it to one repeat, so a portal that keeps dropping sessions
    // cannot cause an endless loop.
    if (m_sent == 0 && !job.retried) {
        qCInfo(lcRemoteDesktop) << "sending the keys again in a new session:" << why;
        job.retried = true;
        next();
        return;
    }
    jobDone(Outcome::Failed, why);
}

void RemoteDesktopPortal::answerAll(Outcome outcome, const QString& detail)
{
    // The queue is emptied first, so that each job gets exactly one answer.
    std::deque<Job> jobs;
    jobs.swap(m_jobs);
    for (const Job& job : jobs)
        answer(job.done, outcome, detail);
}

// The callback, outcome and detail are copied into the queued call, because the job they came from
// is gone by the time it runs. An empty `done` is allowed and skipped.
void RemoteDesktopPortal::answer(const Done& done, Outcome outcome, const QString& detail)
{
    if (!done)
        return;
    // Always later, and never once this object is gone.
    QMetaObject::invokeMethod(
        this, [done, outcome, detail] { done(outcome, detail); }, Qt::QueuedConnection);
}

void RemoteDesktopPortal::dropResponse()
{
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(PortalProtocol::service, m_requestPath, PortalProtocol::requestInterface,
                         QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    m_requestPath.clear();
    m_responseTimer.stop();
    // Makes every reply handler created so far stale, including those of the probe and of key
    // events, which have no request path.
    ++m_generation;
}

// Both Close calls need the stored paths and therefore come before forgetSession(), which clears
// them. Their replies are not awaited.
void RemoteDesktopPortal::closeSession()
{
    if (!m_requestPath.isEmpty()) {
        // Takes the desktop's question away if it is still asked.
        m_bus.asyncCall(QDBusMessage::createMethodCall(PortalProtocol::service, m_requestPath,
                                                       PortalProtocol::requestInterface,
                                                       QStringLiteral("Close")));
    }
    if (!m_session.isEmpty()) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(PortalProtocol::service, m_session,
                                                       PortalProtocol::sessionInterface,
                                                       QStringLiteral("Close")));
    }
    forgetSession();
}

void RemoteDesktopPortal::forgetSession()
{
    dropResponse();
    if (!m_session.isEmpty())
        m_bus.disconnect(PortalProtocol::service, m_session, PortalProtocol::sessionInterface,
                         QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_session.clear();
    // The next call begins again at the probe; waiting jobs and a stored verdict are left as they
    // are.
    m_step = Step::None;
}
