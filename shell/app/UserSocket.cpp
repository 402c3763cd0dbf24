/*
 * Opens and checks local stream sockets between processes of one user. A path becomes a socket
 * address, the connection is made, and the kernel's credentials for the peer are compared with
 * this process's effective user id before the descriptor is handed to the caller, who must close
 * it.
 */
#include "UserSocket.h"

#include <QFile>

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace UserSocket {

bool address(const QString& path, sockaddr_un& address)
{
    const QByteArray encoded = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // Using >= leaves room for the ending zero, which the cleared struct supplies: with 108 bytes,
    // 107 fit.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    return true;
}

int connectToSameUser(const QString& path)
{
    sockaddr_un to;
    if (!address(path, to))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || !isSameUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<quint32> peerUid(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 ||
        getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return quint32(credentials.uid);
}

bool isSameUser(int fd)
{
    // An empty optional equals no value, so unreadable credentials count as another user.
    return peerUid(fd) == quint32(geteuid());
}

void sendQuietly(int fd, const QByteArray& bytes)
{
    (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace UserSocket
