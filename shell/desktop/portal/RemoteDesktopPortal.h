#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QDBusMessage;

// Key presses in the focused window through the desktop's RemoteDesktop portal (Wayland desktops
// such as GNOME and KDE Plasma), as version 1 of the portal offers them: the desktop asks the user
// once per session, so the session is kept open for the life of this object.
class RemoteDesktopPortal final : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Sent, Unavailable, Refused, Failed };
    Q_ENUM(Outcome)
    using Done = std::function<void(Outcome, const QString& detail)>;

    explicit RemoteDesktopPortal(QDBusConnection bus, QObject* parent = nullptr);
    // Closes the session; calls still pending are dropped without calling their `done`.
    ~RemoteDesktopPortal() override;

    // Presses `keysyms` in order, then releases them in reverse order. The first call sets up the
    // session (CreateSession, SelectDevices keyboard only, Start — the desktop asks the user here);
    // calls made meanwhile wait for it and are sent in order. The session is kept for later calls;
    // one the desktop closes is set up anew by the next call. An empty list only sets up the
    // session. `done` is called once, later, on this object's thread: Sent; Unavailable (no portal,
    // a portal without RemoteDesktop, or no keyboard granted); Refused (the user or the desktop
    // said no); Failed (a D-Bus error or no answer in time). A refusal and a grant without keyboard
    // are remembered: later calls get the same answer without asking the user again. `detail` is a
    // short technical reason for logs (may be empty).
    void sendKeys(const QList<quint32>& keysyms, Done done);

    // How long the user may take to answer the desktop's question (60 s by default); every other
    // answer of the portal is awaited for 5 s.
    void setStartTimeout(std::chrono::milliseconds timeout) { m_startTimeout = timeout; }

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Step { None, Probe, CreateSession, SelectDevices, Start, Ready };
    struct Job {
        QList<quint32> keysyms;
        Done done;
        // Already sent once into a session that turned out to be gone.
        bool retried = false;
    };
    struct KeyEvent {
        quint32 keysym;
        bool pressed;
    };

    void next();
    void probe();
    void createSession();
    void selectDevices();
    void start();
    // Calls a portal method that answers through a Request object named after `token`.
    void request(Step step, QDBusMessage call, const QString& token,
                 std::chrono::milliseconds responseTimeout);
    void onResponseTimeout();
    void sendJob();
    void sendKey();
    void releaseStuckKeys();
    // The session went away under the call being sent: sends it once more in a new session if
    // none of its keys was taken yet.
    void retryOrFail(const QString& why);
    void jobDone(Outcome outcome, const QString& detail);
    // Ends the setup under way and answers every waiting call with `outcome`; a `final` one is
    // also the answer to every later call.
    void setupEnded(Outcome outcome, const QString& detail, bool final = false);
    void sessionLost(const QString& why);
    void answerAll(Outcome outcome, const QString& detail);
    void answer(const Done& done, Outcome outcome, const QString& detail);
    void dropResponse();
    // Ends our session at the portal; forgetSession() only stops listening to it.
    void closeSession();
    void forgetSession();

    QDBusConnection m_bus;
    std::deque<Job> m_jobs;
    Step m_step = Step::None;
    QString m_session;
    QString m_requestPath;
    // The method whose answer is awaited, for logs.
    QString m_waitingFor;
    QTimer m_responseTimer;
    std::chrono::milliseconds m_startTimeout{60000};
    // Replies that arrive after their step was given up are dropped by this count.
    quint64 m_generation = 0;
    // The presses and releases of the call being sent, and how many have gone out.
    QList<KeyEvent> m_events;
    qsizetype m_sent = 0;
    bool m_sending = false;
    // The desktop's final answer (it said no, or gave no keyboard), once it has given one.
    std::optional<std::pair<Outcome, QString>> m_verdict;
};
