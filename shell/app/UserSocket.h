#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct sockaddr_un;

// The local stream sockets two copies of the program talk over, limited to one user: a
// connection is kept only when the other end runs as this same user.
namespace UserSocket {

// The address of the socket file at `path`; false when the path is empty or too long for one.
bool address(const QString& path, sockaddr_un& address);

// A non-blocking connection to whoever listens at `path`, kept only when that is this same user;
// -1 when nobody listens there or it is someone else.
int connectToSameUser(const QString& path);

// The user id of the process at the other end of a connected local socket.
std::optional<quint32> peerUid(qintptr socketDescriptor);
bool isSameUser(int fd);

// Sends without blocking; the peer may be gone already, which must not raise SIGPIPE.
void sendQuietly(int fd, const QByteArray& bytes);

} // namespace UserSocket
