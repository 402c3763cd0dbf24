#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running copy per user. Every instance listens on a user-only local socket named after the
// application id; a new instance asks the listening one to quit and then takes the name over.
//
// Protocol, one line each way: the new instance sends "quit", the running one stops listening
// (freeing the name), answers "bye" and quits normally afterwards. Connections from another user
// are dropped unread.
class InstanceGuard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged)

public:
    static constexpr QStringView applicationId = u"org.wordlark.Wordlark";

    // Uses defaultDirectory() and the application id; the folder is looked up (and the /tmp
    // fallback created) only by terminateOtherInstances(), so an unused guard touches nothing.
    explicit InstanceGuard(QObject* parent = nullptr);
    // An empty directory disables the guard: nothing is asked and nothing listens.
    InstanceGuard(const QString& directory, const QString& name, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Asks the running instance, if any, to quit, without waiting for it to end, then listens
    // itself. True when an instance was asked.
    bool terminateOtherInstances();

    // Called on the main thread when another instance of the same user asks this one to quit.
    std::function<void()> onQuitRequested;

    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

    // $XDG_RUNTIME_DIR, or a private folder under /tmp; empty when neither is safe to use
    // (not ours, a symbolic link, or open to others).
    static QString defaultDirectory();
    // The user id of the process at the other end of a connected local socket.
    static std::optional<quint32> peerUid(qintptr socketDescriptor);

    // How long the new instance waits for the running one to free the name.
    static constexpr int handOverTimeoutMs = 1000;

Q_SIGNALS:
    void listeningChanged();

private:
    bool askRunningInstance();
    void listen();
    void acceptConnection();
    void readRequest(QLocalSocket* socket);

    bool m_useDefaultDirectory = false;
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
