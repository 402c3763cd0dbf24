/*
 * Passes a per-user local socket from the running copy to a new one. terminateOtherInstances()
 * settles the path, acts as client through askRunningInstance(), then becomes the server through
 * listen(); after that acceptConnection() filters peers by user id and readRequest() handles the
 * one known request. m_server is set only while this copy serves the name. The client side blocks
 * with bounded waits, while the server side runs from the event loop.
 */
#include "InstanceGuard.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray quitRequest = QByteArrayLiteral("quit\n");
const QByteArray quitAnswer = QByteArrayLiteral("bye\n");
constexpr qint64 maxRequestLength = 64;
constexpr int idleConnectionTimeoutMs = 2000;

// Ours, a real directory, and closed to everyone else.
bool isPrivateDirectory(const QString& path)
{
    // lstat does not follow links, so a symbolic link fails the directory test whatever it points
    // to. The mask covers the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050
    // and fails.
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent), m_useDefaultDirectory(true)
{}

InstanceGuard::InstanceGuard(const QString& directory, const QString& name, QObject* parent)
    : QObject(parent)
{
    if (!directory.isEmpty() && !name.isEmpty())
        m_socketPath = QDir(directory).filePath(name);
}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::defaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDirectory(runtime))
        return runtime;
    const QString fallback =
        QStringLiteral("/tmp/%1-%2").arg(applicationId.toString()).arg(quint32(geteuid()));
    // mkdir refuses an existing path, so a folder planted by someone else is caught by the check.
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    return isPrivateDirectory(fallback) ? fallback : QString();
}

std::optional<quint32> InstanceGuard::peerUid(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 ||
        getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return quint32(credentials.uid);
}

bool InstanceGuard::isListening() const
{
    return m_server && m_server->isListening();
}

bool InstanceGuard::terminateOtherInstances()
{
    if (m_useDefaultDirectory) {
        // Cleared before the lookup, so the folder is looked up once; if none was usable, the path
        // stays empty and later calls return false.
        m_useDefaultDirectory = false;
        if (const QString directory = defaultDirectory(); !directory.isEmpty())
            m_socketPath = QDir(directory).filePath(applicationId.toString());
    }
    if (m_socketPath.isEmpty() || isListening())
        return false;
    const bool asked = askRunningInstance();
    listen();
    return asked;
}

bool InstanceGuard::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false; // nobody there, or a file left by a crashed instance
    if (peerUid(socket.socketDescriptor()) != quint32(geteuid()))
        return false;
    socket.write(quitRequest);
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    // Only the freed name is awaited, not the end of the other process.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(handOverTimeoutMs)) {
    }
    socket.abort();
    return true;
}

void InstanceGuard::listen()
{
    // The directory is private, so whatever is left under the name is a stale socket of ours.
    QLocalServer::removeServer(m_socketPath);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        delete server;
        return;
    }
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::acceptConnection);
    m_server = server;
    Q_EMIT listeningChanged();
}

void InstanceGuard::acceptConnection()
{
    // m_server is tested on each turn because readRequest() below can close the server and clear
    // it.
    while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        // An unreadable peer id is an empty optional, which never equals our own id, so that
        // connection is dropped too.
        if (peerUid(socket->socketDescriptor()) != quint32(geteuid())) {
            socket->abort();
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // The socket is the timer's context, so deleting it cancels the call. The limit counts
        // from acceptance; traffic does not extend it.
        QTimer::singleShot(idleConnectionTimeoutMs, socket, &QLocalSocket::abort);
        // Bytes that arrived before readyRead was connected may bring no further signal, so they
        // are read here.
        readRequest(socket);
    }
}

void InstanceGuard::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestLength)
            socket->abort();
        return;
    }
    // A line over the limit comes back cut, without its newline, and so fails the comparison.
    const QByteArray line = socket->readLine(maxRequestLength + 1);
    if (line != quitRequest) {
        socket->abort();
        return;
    }
    // Closing unlinks the socket file; it must happen before the new instance listens there.
    if (m_server) {
        m_server->close();
        // Deleted later because this can run inside the server's own newConnection signal, and the
        // socket, a child of the server, is still used below.
        m_server->deleteLater();
        m_server = nullptr;
        Q_EMIT listeningChanged();
    }
    socket->write(quitAnswer);
    socket->flush();
    socket->disconnectFromServer();
    // Queued, so the handler runs from the event loop once this call has unwound.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (const std::function<void()> quit = onQuitRequested)
                quit();
        },
        Qt::QueuedConnection);
}
