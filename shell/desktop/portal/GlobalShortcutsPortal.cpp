/*
 * Gets one global shortcut from the desktop over D-Bus and turns the portal's press and release
 * signals into activated() and deactivated(). The work is a chain of asynchronous steps: a probe
 * for the interface, then CreateSession, then BindShortcuts, each started by the answer to the
 * step before. m_pending names the step under way, and m_wanted holds the newest requested key,
 * which later steps pick up when they run. Portal answers arrive as Response signals on a
 * per-request path, so listening begins before the call is sent. Refusals, a closed session and a
 * vanished portal all end in setState(), which reports changes to the owner.
 */
#include "GlobalShortcutsPortal.h"

#include "KeyNames.h"
#include "PortalProtocol.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcPortal, "wordlark.portal")

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One element of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// The field order is the wire format: the id string first, then the property map, as in (sa{sv}).
// The reading operator below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a Qt template at
// global scope.
Q_DECLARE_METATYPE(PortalShortcut)

QString GlobalShortcutsPortal::shortcutDescription()
{
    return QStringLiteral("받아쓰기 시작/끝내기");
}

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    // Both the element and the list need their D-Bus operators registered before bindShortcut()
    // sends such a list or triggerIn() reads one.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Without a bus no service watcher is set up either, so this object stays unavailable for its
    // whole life and bind() only records the wish. The fields are set directly because nobody can
    // be connected to stateChanged() yet.
    if (!m_bus.isConnected()) {
        m_probed = true;
        m_missing = true;
        m_available = false;
        return;
    }
    // Signals are taken only from the portal's own bus name, and presses only for our session.
    const bool activated =
        m_bus.connect(PortalProtocol::service, PortalProtocol::path, shortcutsInterface,
                      QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    const bool deactivated =
        m_bus.connect(PortalProtocol::service, PortalProtocol::path, shortcutsInterface,
                      QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
    const bool changed = m_bus.connect(PortalProtocol::service, PortalProtocol::path,
                                       shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                                       SLOT(onShortcutsChanged(QDBusMessage)));
    if (!activated || !deactivated || !changed)
        qCWarning(lcPortal) << "cannot listen to the global shortcuts portal";

    auto* watcher = new QDBusServiceWatcher(PortalProtocol::service, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (!oldOwner.isEmpty()) {
                    // Its sessions went with it.
                    qCInfo(lcPortal) << "the portal went away";
                    // Only local state is dropped, since there is no portal left to receive a
                    // Close. This also resets m_pending, so a probe interrupted by the
                    // disappearance no longer counts as under way.
                    forgetSession();
                    m_missing = true;
                    setState(false, false, {});
                }
                // A portal started by our own first question is already being asked.
                if (!newOwner.isEmpty() && m_pending != Pending::Probe) {
                    // When one owner directly replaces another, both branches run: the old session
                    // is forgotten, then the new portal is probed. m_wanted survives, so a
                    // successful probe opens a session for the last requested key without another
                    // bind().
                    m_probed = false;
                    m_missing = false;
                    probe();
                }
            });
    probe();
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    // closeSession() can emit stateChanged(), which must not reach listeners while this object is
    // being destroyed.
    blockSignals(true);
    closeSession();
}

std::optional<QString> GlobalShortcutsPortal::preferredTrigger(const Hotkey& hotkey)
{
    const std::optional<QString> name = KeyNames::name(hotkey.keyCode);
    if (!name)
        return std::nullopt;
    // Modifiers are appended in a fixed order, whatever the order in the hotkey: Command and Shift
    // with a key named "k" give "SHIFT+LOGO+k".
    QStringList parts;
    if (hotkey.modifiers.contains(HotkeyModifiers::Control))
        parts << QStringLiteral("CTRL");
    if (hotkey.modifiers.contains(HotkeyModifiers::Option))
        parts << QStringLiteral("ALT");
    if (hotkey.modifiers.contains(HotkeyModifiers::Shift))
        parts << QStringLiteral("SHIFT");
    if (hotkey.modifiers.contains(HotkeyModifiers::Command))
        parts << QStringLiteral("LOGO");
    parts << *name;
    return parts.join(QLatin1Char('+'));
}

void GlobalShortcutsPortal::bind(const Hotkey& hotkey)
{
    m_suspended = false;
    m_wanted = hotkey;
    // The wish is already stored, so it is taken up by the probe that runs when a portal appears.
    if (m_missing)
        return;
    if (!m_available)
        setState(true, false, {}); // refused before: ask again for the new key
    if (!m_probed || m_pending != Pending::None)
        return; // the step under way continues with the newest wish
    // Also the way back from suspend(): clearing the flag above was enough, and the desktop is not
    // asked again.
    if (m_bound && m_boundHotkey == hotkey)
        return;
    // A different key gets a new session instead of a second BindShortcuts call on the old one.
    closeSession();
    createSession();
}

void GlobalShortcutsPortal::suspend()
{
    // The session and its binding stay alive at the portal; isOurs() merely drops presses and
    // releases until bind() clears the flag.
    m_suspended = true;
}

void GlobalShortcutsPortal::probe()
{
    // Reading the version property serves as the test for the interface. Only success or failure
    // matters; the number itself is not used.
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalProtocol::service, PortalProtocol::path,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << shortcutsInterface << QStringLiteral("version");
    m_pending = Pending::Probe;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (m_pending != Pending::Probe)
            return;
        m_pending = Pending::None;
        m_probed = true;
        if (w->isError()) {
            qCInfo(lcPortal) << "no global shortcuts portal:" << w->error().message();
            m_missing = true;
            setState(false, false, {});
            return;
        }
        // The key may have been requested before the probe or while it was running; without one,
        // the first bind() creates the session.
        if (m_wanted)
            createSession();
    });
}

QString GlobalShortcutsPortal::nextToken()
{
    // The counter never goes back, so request paths built from these tokens differ within this
    // object. The first session uses wordlark1 for the request and wordlark2 for the session, and
    // its bind request uses wordlark3.
    return QStringLiteral("wordlark%1").arg(++m_tokenCounter);
}

void GlobalShortcutsPortal::expectResponse(Pending step, const QString& token)
{
    // Only one answer is awaited at a time. This call resets m_pending, which is why the new step
    // is recorded at the end.
    dropResponse();
    m_requestPath = PortalProtocol::requestPath(m_bus, token);
    if (!m_bus.connect(PortalProtocol::service, m_requestPath, PortalProtocol::requestInterface,
                       QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage))))
        qCWarning(lcPortal) << "cannot listen for the portal's answer";
    m_pending = step;
}

void GlobalShortcutsPortal::dropResponse()
{
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(PortalProtocol::service, m_requestPath, PortalProtocol::requestInterface,
                         QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    m_requestPath.clear();
    m_pending = Pending::None;
}

void GlobalShortcutsPortal::watchCall(const QDBusPendingCall& call)
{
    // Success is ignored here because the method's reply only accepts the request; the outcome
    // comes later through onResponse().
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) {
            qCInfo(lcPortal) << "the portal refused:" << w->error().message();
            refuse();
        }
    });
}

void GlobalShortcutsPortal::createSession()
{
    if (!m_wanted)
        return;
    const QString token = nextToken();
    // Must precede the call: the portal could otherwise answer before anyone listens, and the step
    // would never finish.
    expectResponse(Pending::CreateSession, token);
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalProtocol::service, PortalProtocol::path,
                                       shortcutsInterface, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), nextToken()}};
    watchCall(m_bus.asyncCall(call));
}

void GlobalShortcutsPortal::bindShortcut()
{
    // Remembers which key this request carries, as m_wanted may change before the answer. If A is
    // sent and bind(B) comes meanwhile, the answer records A as bound, onResponse() sees that B is
    // wanted, and a new session is made for B.
    m_bindingHotkey = m_wanted;
    QVariantMap properties{{QStringLiteral("description"), shortcutDescription()}};
    // A key without a name is still requested, just without a preference, which leaves the choice
    // to the desktop.
    if (const std::optional<QString> trigger = preferredTrigger(*m_bindingHotkey))
        properties.insert(QStringLiteral("preferred_trigger"), *trigger);
    const QList<PortalShortcut> shortcuts{{QString(shortcutId), properties}};

    const QString token = nextToken();
    expectResponse(Pending::Bind, token);
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalProtocol::service, PortalProtocol::path,
                                       shortcutsInterface, QStringLiteral("BindShortcuts"));
    // The session handle is wrapped because D-Bus distinguishes object paths from strings; a plain
    // QString would give the call the wrong signature.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    watchCall(m_bus.asyncCall(call));
}

void GlobalShortcutsPortal::onResponse(const QDBusMessage& message)
{
    if (message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    // Copied first, because dropResponse() resets m_pending. Dropping the path before acting also
    // leaves the next step free to register its own.
    const Pending step = m_pending;
    dropResponse();
    const uint code = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
    if (code != 0) {
        qCInfo(lcPortal) << "the portal answered" << code;
        refuse();
        return;
    }
    if (step == Pending::CreateSession) {
        m_session = PortalProtocol::handleText(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
            refuse();
            return;
        }
        // The desktop may end the session on its own (the user revoked it).
        m_bus.connect(PortalProtocol::service, m_session, PortalProtocol::sessionInterface,
                      QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
        bindShortcut();
    } else if (step == Pending::Bind) {
        m_boundHotkey = m_bindingHotkey;
        setState(true, true, triggerIn(results.value(QStringLiteral("shortcuts"))));
        if (m_wanted && m_wanted != m_boundHotkey) {
            // The user picked another key while this one was being bound.
            closeSession();
            createSession();
        }
    }
}

QString GlobalShortcutsPortal::triggerIn(const QVariant& shortcuts) const
{
    const QList<PortalShortcut> list = qdbus_cast<QList<PortalShortcut>>(shortcuts);
    for (const PortalShortcut& shortcut : list) {
        if (shortcut.id == shortcutId)
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
    // A list without our id gives an empty trigger; the shortcut still counts as bound.
    return {};
}

bool GlobalShortcutsPortal::isOurs(const QDBusMessage& message) const
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || !m_bound || m_suspended)
        return false;
    // The portal tells every client about every session's presses.
    return PortalProtocol::handleText(arguments.at(0)) == m_session &&
           arguments.at(1).toString() == shortcutId;
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage& message)
{
    if (isOurs(message))
        Q_EMIT activated();
}

void GlobalShortcutsPortal::onDeactivated(const QDBusMessage& message)
{
    if (isOurs(message))
        Q_EMIT deactivated();
}

void GlobalShortcutsPortal::onShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        PortalProtocol::handleText(arguments.at(0)) != m_session)
        return;
    // Only the key's description changes here. The session and the bound state stay as they were.
    setState(m_available, m_bound, triggerIn(arguments.at(1)));
}

void GlobalShortcutsPortal::onSessionClosed(const QDBusMessage& message)
{
    // A late Closed from a session already replaced must not tear down the current one.
    if (message.path() != m_session)
        return;
    qCInfo(lcPortal) << "the desktop closed the shortcut session";
    forgetSession();
    // m_missing stays false and the bound key is forgotten, so a later bind(), even with the same
    // key, asks the desktop again.
    setState(false, false, {});
}

void GlobalShortcutsPortal::forgetSession()
{
    // Leaves m_bound untouched, so callers follow up with a setState() that clears it. The
    // disconnect below needs the session path and therefore comes before the clear.
    dropResponse();
    if (!m_session.isEmpty())
        m_bus.disconnect(PortalProtocol::service, m_session, PortalProtocol::sessionInterface,
                         QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    m_session.clear();
    m_boundHotkey.reset();
}

void GlobalShortcutsPortal::closeSession()
{
    if (!m_session.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(PortalProtocol::service, m_session,
                                                            PortalProtocol::sessionInterface,
                                                            QStringLiteral("Close"));
        m_bus.asyncCall(close);
    }
    forgetSession();
    // The old trigger text is kept, so a change of key does not blank it while the new binding is
    // pending; refuse() clears it.
    setState(m_available, false, m_trigger);
}

void GlobalShortcutsPortal::refuse()
{
    // Ends a session that was created but whose binding was refused. m_wanted is kept and
    // m_missing is not set, so the next bind() may try again.
    closeSession();
    setState(false, false, {});
}

void GlobalShortcutsPortal::setState(bool available, bool bound, const QString& trigger)
{
    // Callers may report an unchanged state freely; nothing is emitted then. All three fields are
    // stored before the signal, so a slot reads a consistent new state.
    if (available == m_available && bound == m_bound && trigger == m_trigger)
        return;
    m_available = available;
    m_bound = bound;
    m_trigger = trigger;
    Q_EMIT stateChanged();
}
