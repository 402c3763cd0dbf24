#pragma once

#include "InstanceCommand.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

// One running copy per user, by construction: the running copy holds an advisory lock on a
// file in the user's private runtime folder for its whole life, and only the holder listens on
// the local socket beside it. A new copy asks the holder over that socket to quit and takes the
// lock before it listens; if the holder does not let go in time, the new copy must not run.
//
// The running copy, asked to quit, stops listening, lets go of the lock and answers. It quits
// as soon as any other copy holds the lock; if the asker hung up without anyone taking it, the
// running copy takes it back and carries on. A start that only wants something of the running
// copy (InstanceClient) sends a command instead. Connections from another user are dropped
// unread. The lines themselves are InstanceProtocol's.
class InstanceGuard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged)

public:
    // Uses RuntimeFolder::socketPath(); the folder is looked up (and the /tmp fallback created)
    // only by terminateOtherInstances(), so an unused guard touches nothing. When there is no
    // safe folder, noSafeFolder() is true and this copy must not run.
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
    // Called on the main thread when another start of the same user asks this copy for a
    // command (wordlark --toggle, ...).
    std::function<void(InstanceCommand command)> onCommand;

    bool isListening() const;
    QString socketPath() const { return m_socketPath; }
    QString lockPath() const;

    // The whole hand-over, from the first connection attempt to holding the lock.
    int handOverTimeout() const { return m_handOverTimeoutMs; }
    void setHandOverTimeout(int milliseconds) { m_handOverTimeoutMs = milliseconds; }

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
