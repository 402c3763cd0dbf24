#include "InstanceGuard.h"

#include "InstanceProtocol.h"
#include "RuntimeFolder.h"
#include "UserSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int idleConnectionTimeoutMs = 2000;
// An asker that neither takes the lock nor hangs up is not waited for beyond this.
constexpr int handOverLimitMs = 10000;
// After running out of descriptors or memory, accepting pauses briefly instead of spinning.
constexpr int acceptPauseMs = 100;
constexpr int listenRetryMs = 1000;
// Accepted per wake-up, so that a flood of connections never holds the main thread long.
constexpr int acceptBatch = 32;
constexpr int lockPollMs = 10;
// How often a copy that is handing over looks whether someone has taken the lock.
constexpr int lockProbeMs = 20;

} // namespace

struct InstanceGuard::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timer;
    QByteArray buffer;
};

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent), m_useDefaultDirectory(true)
{}

InstanceGuard::InstanceGuard(const QString& directory, const QString& name, QObject* parent)
    : QObject(parent)
{
    if (!directory.isEmpty() && !name.isEmpty())
        m_socketPath = QDir(directory).filePath(name);
}

InstanceGuard::~InstanceGuard()
{
    m_handingOverTo = nullptr;
    for (auto& c : m_connections)
        ::close(c->fd);
    m_connections.clear();
    m_acceptNotifier.reset();
    if (m_listenFd >= 0) {
        struct stat info;
        const QByteArray path = QFile::encodeName(m_socketPath);
        // Removed only while it is still the file this copy bound, and while holding the lock.
        if (::stat(path.constData(), &info) == 0 && info.st_dev == m_socketDevice &&
            info.st_ino == m_socketInode)
            ::unlink(path.constData());
        ::close(m_listenFd);
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void InstanceGuard::release()
{
    m_handingOverTo = nullptr;
    if (m_probeTimer)
        m_probeTimer->stop();
    if (m_retryTimer)
        m_retryTimer->stop();
    closeAllConnections();
    stopListening();
    if (m_holdsLock) {
        ::flock(m_lockFd, LOCK_UN);
        m_holdsLock = false;
    }
}

QString InstanceGuard::lockPath() const
{
    return m_socketPath.isEmpty() ? QString() : m_socketPath + QStringLiteral(".lock");
}

bool InstanceGuard::isListening() const
{
    return m_listenFd >= 0;
}

bool InstanceGuard::openLockFile()
{
    if (m_lockFd >= 0)
        return true;
    // The lock file is never removed: removing it would let two copies lock two different files.
    m_lockFd = ::open(QFile::encodeName(lockPath()).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return m_lockFd >= 0;
}

bool InstanceGuard::tryLock()
{
    if (m_holdsLock)
        return true;
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    m_holdsLock = true;
    return true;
}

bool InstanceGuard::terminateOtherInstances()
{
    if (m_useDefaultDirectory) {
        m_useDefaultDirectory = false;
        m_socketPath = RuntimeFolder::socketPath();
        // Running unguarded would let two copies run.
        m_noSafeFolder = m_socketPath.isEmpty();
    }
    if (m_socketPath.isEmpty() || m_holdsLock || !openLockFile())
        return false;
    m_handOverFailed = false;

    const QDeadlineTimer deadline(m_handOverTimeoutMs);
    bool asked = false;
    int fd = -1;
    for (;;) {
        if (tryLock()) {
            listen();
            // Hanging up tells the old copy that the lock is taken.
            if (fd >= 0)
                ::close(fd);
            return asked;
        }
        if (deadline.hasExpired()) {
            if (fd >= 0)
                ::close(fd);
            m_handOverFailed = true;
            return asked;
        }
        // The holder may be starting up or handing over itself: try its socket until it answers.
        if (fd < 0) {
            fd = UserSocket::connectToSameUser(m_socketPath);
            if (fd >= 0) {
                UserSocket::sendQuietly(fd, InstanceProtocol::quitRequest);
                asked = true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        const int wait = int(std::min<qint64>(lockPollMs, deadline.remainingTime()));
        ::poll(&p, fd >= 0 ? 1 : 0, std::max(wait, 0));
        if (fd >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            char answer[64];
            const ssize_t n = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                // That copy is gone; whoever listens now is asked next.
                ::close(fd);
                fd = -1;
            }
        }
    }
}

void InstanceGuard::listen()
{
    if (m_listenFd >= 0 || !m_holdsLock)
        return;
    sockaddr_un address;
    if (!UserSocket::address(m_socketPath, address))
        return;
    const QByteArray path = QFile::encodeName(m_socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat info;
    // The lock is ours, so whatever is left under the name was bound by a copy that is gone.
    ::unlink(path.constData());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 16) != 0 ||
        ::stat(path.constData(), &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (!m_retryTimer) {
            m_retryTimer = new QTimer(this);
            m_retryTimer->setSingleShot(true);
            connect(m_retryTimer, &QTimer::timeout, this, &InstanceGuard::listen);
        }
        m_retryTimer->start(listenRetryMs);
        return;
    }
    m_listenFd = fd;
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this,
            &InstanceGuard::acceptConnections);
    Q_EMIT listeningChanged();
}

void InstanceGuard::stopListening()
{
    if (m_listenFd < 0)
        return;
    if (m_acceptNotifier) {
        // May run inside the notifier's own signal.
        m_acceptNotifier->setEnabled(false);
        m_acceptNotifier.release()->deleteLater();
    }
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat info;
    if (::stat(path.constData(), &info) == 0 && info.st_dev == m_socketDevice &&
        info.st_ino == m_socketInode)
        ::unlink(path.constData());
    ::close(m_listenFd);
    m_listenFd = -1;
    Q_EMIT listeningChanged();
}

void InstanceGuard::acceptConnections()
{
    for (int accepted = 0; m_listenFd >= 0 && accepted < acceptBatch; ++accepted) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: pause and accept again later. Anything else means
            // the listening socket broke: listen anew.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Making room by dropping the oldest connection keeps new ones coming in.
                if (closeOldestConnection())
                    continue;
                m_acceptNotifier->setEnabled(false);
                QTimer::singleShot(acceptPauseMs, this, [this] {
                    if (m_acceptNotifier)
                        m_acceptNotifier->setEnabled(true);
                });
            } else {
                stopListening();
                listen();
            }
            return;
        }
        if (!UserSocket::isSameUser(fd)) {
            ::close(fd);
            continue;
        }
        if (int(m_connections.size()) >= maxConnections)
            closeOldestConnection();
        auto connection = std::make_unique<Connection>();
        Connection* c = connection.get();
        c->fd = fd;
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(c->notifier.get(), &QSocketNotifier::activated, this,
                [this, c] { readRequest(c); });
        c->timer = std::make_unique<QTimer>();
        c->timer->setSingleShot(true);
        connect(c->timer.get(), &QTimer::timeout, this, [this, c] {
            if (c == m_handingOverTo)
                finishHandOver();
            else
                closeConnection(c);
        });
        c->timer->start(idleConnectionTimeoutMs);
        m_connections.push_back(std::move(connection));
        if (m_handingOverTo)
            c->notifier->setEnabled(false);
        else
            readRequest(c);
    }
}

void InstanceGuard::readRequest(Connection* c)
{
    char chunk[256];
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            if (c != m_handingOverTo)
                c->buffer.append(chunk, n);
            if (c->buffer.size() > InstanceProtocol::maxRequestLength) {
                closeConnection(c);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Hung up, or the connection failed.
        if (c == m_handingOverTo) {
            finishHandOver();
            return;
        }
        // A sender that closes its side right after the request (`echo toggle | socat …`) still
        // meant it: what arrived before is carried out.
        hungUp = true;
        break;
    }
    if (c == m_handingOverTo)
        return;
    using InstanceProtocol::RequestKind;
    const InstanceProtocol::Request request = InstanceProtocol::parseRequest(c->buffer);
    switch (request.kind) {
    case RequestKind::Incomplete:
        if (hungUp)
            closeConnection(c);
        return;
    case RequestKind::Quit:
        // A hang-up is seen again at the next read, and then ends the hand-over.
        handOverTo(c);
        return;
    case RequestKind::Command:
        if (onCommand) {
            UserSocket::sendQuietly(c->fd, InstanceProtocol::commandAnswer);
            closeConnection(c);
            // Last: the handler may show windows or start a dictation.
            onCommand(request.command);
            return;
        }
        break;
    case RequestKind::Invalid:
        break;
    }
    closeConnection(c);
}

void InstanceGuard::handOverTo(Connection* c)
{
    // The asker reads settings and history as soon as it holds the lock.
    if (beforeHandOver)
        beforeHandOver();
    m_handingOverTo = c;
    c->timer->start(handOverLimitMs);
    // Others who ask meanwhile wait for the outcome.
    for (auto& other : m_connections) {
        if (other.get() != c)
            other->notifier->setEnabled(false);
    }
    stopListening();
    ::flock(m_lockFd, LOCK_UN);
    m_holdsLock = false;
    UserSocket::sendQuietly(c->fd, InstanceProtocol::quitAnswer);
    // Whoever takes the lock, the asker or another copy that started at the same moment, this
    // copy must be gone soon, or the new one finds the shortcut still taken.
    if (!m_probeTimer) {
        m_probeTimer = new QTimer(this);
        m_probeTimer->setInterval(lockProbeMs);
        connect(m_probeTimer, &QTimer::timeout, this, &InstanceGuard::probeLock);
    }
    m_probeTimer->start();
}

void InstanceGuard::probeLock()
{
    if (!m_handingOverTo) {
        m_probeTimer->stop();
        return;
    }
    // Taking a free lock for a moment only makes an asker's next try come 10 ms later.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(m_lockFd, LOCK_UN);
        return;
    }
    if (errno == EWOULDBLOCK)
        endAfterHandOver();
}

void InstanceGuard::endAfterHandOver()
{
    m_probeTimer->stop();
    m_handingOverTo = nullptr;
    closeAllConnections();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (const std::function<void()> quit = onQuitRequested)
                quit();
        },
        Qt::QueuedConnection);
}

void InstanceGuard::finishHandOver()
{
    if (Connection* c = m_handingOverTo) {
        m_handingOverTo = nullptr;
        closeConnection(c);
    }
    if (m_probeTimer)
        m_probeTimer->stop();
    if (!tryLock()) {
        // Another copy holds the lock now: this one is done.
        endAfterHandOver();
        return;
    }
    // The asker left without taking over, so this copy carries on.
    listen();
    std::vector<Connection*> waiting;
    for (auto& other : m_connections)
        waiting.push_back(other.get());
    for (Connection* w : waiting) {
        const bool stillOpen = std::any_of(m_connections.begin(), m_connections.end(),
                                           [w](const auto& c) { return c.get() == w; });
        if (!stillOpen || m_handingOverTo)
            break;
        w->notifier->setEnabled(true);
        readRequest(w);
    }
}

void InstanceGuard::closeConnection(Connection* c)
{
    const auto it =
        std::find_if(m_connections.begin(), m_connections.end(),
                     [c](const std::unique_ptr<Connection>& e) { return e.get() == c; });
    if (it == m_connections.end())
        return;
    // Called from the connection's own notifier or timer, so those go later.
    c->notifier->setEnabled(false);
    c->notifier.release()->deleteLater();
    c->timer->stop();
    c->timer.release()->deleteLater();
    ::close(c->fd);
    m_connections.erase(it);
}

bool InstanceGuard::closeOldestConnection()
{
    const auto oldest = std::find_if(
        m_connections.begin(), m_connections.end(),
        [this](const std::unique_ptr<Connection>& c) { return c.get() != m_handingOverTo; });
    if (oldest == m_connections.end())
        return false;
    closeConnection(oldest->get());
    return true;
}

void InstanceGuard::closeAllConnections()
{
    while (!m_connections.empty())
        closeConnection(m_connections.front().get());
}
