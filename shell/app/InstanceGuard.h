#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

// One running copy per user, by construction: the running copy holds an advisory lock on a
// file in a user-only folder for its whole life, and only the holder listens on the local
// socket beside it. A new copy asks the holder over that socket to quit and takes the lock
// before it listens; if the holder does not let go in time, the new copy must not run.
//
// Protocol, one line each way: the new copy sends "quit"; the running one stops listening,
// lets go of the lock and answers "bye". It quits as soon as any other copy holds the lock; if
// the asker hung up without anyone taking it, the running copy takes it back and carries on.
// A start that only wants something of the running copy sends "toggle", "show-panel" or
// "show-settings" instead and gets "ok". Connections from another user are dropped unread.
class InstanceGuard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged)

public:
    static constexpr QStringView applicationId = u"org.wordlark.Wordlark";

    // Uses defaultDirectory() and the application id; the folder is looked up (and the /tmp
    // fallback created) only by terminateOtherInstances(), so an unused guard touches nothing.
    // When there is no safe folder, noSafeFolder() is true and this copy must not run.
    explicit InstanceGuard(QObject* parent = nullptr);
    // An empty directory disables the guard: nothing is asked and nothing listens.
    InstanceGuard(const QString& directory, const QString& name, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Asks the running copy, if any, to quit and waits (at most handOverTimeout() in all) until
    // it has let go of the lock, then listens itself. True when a running copy was asked.
    // When it did not let go in time, handOverFailed() is true and this copy must not run.
    bool terminateOtherInstances();
    bool handOverFailed() const { return m_handOverFailed; }
    bool noSafeFolder() const { return m_noSafeFolder; }
    // Stops listening, removes the socket and lets go of the lock, for a program that ends.
    void release();

    // Called on the main thread once another copy of the same user has taken over.
    std::function<void()> onQuitRequested;
    // Called on the main thread when another copy asks to take over, before this one lets go:
    // whatever this copy still has to write must be written here.
    std::function<void()> beforeHandOver;
    // Called on the main thread with "toggle", "show-panel" or "show-settings" when another
    // start of the same user asks this copy for that (wordlark --toggle, ...).
    std::function<void(const QString& command)> onCommand;

    // Asks the copy running for this user to carry out `command` (one of the above) without
    // replacing it. True once it confirmed; false when none runs or it did not answer in time.
    static bool sendCommand(const QString& command, const QString& socketPath = defaultSocketPath(),
                            int timeoutMs = 2000);
    // The socket of the user's running copy; empty when there is no safe folder for it.
    static QString defaultSocketPath();

    bool isListening() const;
    QString socketPath() const { return m_socketPath; }
    QString lockPath() const;

    // The whole hand-over, from the first connection attempt to holding the lock.
    int handOverTimeout() const { return m_handOverTimeoutMs; }
    void setHandOverTimeout(int milliseconds) { m_handOverTimeoutMs = milliseconds; }

    // $XDG_RUNTIME_DIR, or else fallbackDirectory() under /tmp with its name recorded in
    // $XDG_CACHE_HOME/wordlark; empty when neither is safe to use.
    static QString defaultDirectory();
    // A private folder under `base` whose random name is recorded in `recordFolder`, made by
    // the first copy that needs it; every copy of the user finds the same one. Nobody else can
    // make it first, as a fixed name could be. Empty when `recordFolder` is not private.
    static QString fallbackDirectory(const QString& recordFolder, const QString& base);

    // What a connection asked for, judged from all bytes received on it so far.
    enum class RequestKind { Incomplete, Quit, Command, Invalid };
    struct Request {
        RequestKind kind = RequestKind::Incomplete;
        QString command; // for Command: "toggle", "show-panel" or "show-settings"
    };
    static Request parseRequest(const QByteArray& received);
    // The user id of the process at the other end of a connected local socket.
    static std::optional<quint32> peerUid(qintptr socketDescriptor);

    static constexpr int defaultHandOverTimeoutMs = 3000;
    // Connections served at once; a new one pushes out the oldest that is not handing over.
    static constexpr int maxConnections = 8;

Q_SIGNALS:
    void listeningChanged();

private:
    struct Connection;

    bool openLockFile();
    bool tryLock();
    void listen();
    void stopListening();
    void acceptConnections();
    void readRequest(Connection* connection);
    void handOverTo(Connection* connection);
    void finishHandOver();
    void probeLock();
    void endAfterHandOver();
    void closeConnection(Connection* connection);
    bool closeOldestConnection();
    void closeAllConnections();

    bool m_useDefaultDirectory = false;
    bool m_handOverFailed = false;
    bool m_noSafeFolder = false;
    int m_handOverTimeoutMs = defaultHandOverTimeoutMs;
    QString m_socketPath;
    int m_lockFd = -1;
    bool m_holdsLock = false;
    int m_listenFd = -1;
    // The socket file this copy bound, so that it never removes one another copy made.
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_probeTimer = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    Connection* m_handingOverTo = nullptr;
};
