/*
 * Sends one command over the user's socket, then collects the reply piece by piece until it is
 * long enough, the peer hangs up or the time runs out.
 */
#include "InstanceClient.h"

#include "InstanceProtocol.h"
#include "UserSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace InstanceClient {

bool sendCommand(InstanceCommand command, const QString& socketPath, int timeoutMs)
{
    // Only a copy of this same user is told anything.
    const int fd = UserSocket::connectToSameUser(socketPath);
    if (fd < 0)
        return false;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    UserSocket::sendQuietly(fd, InstanceProtocol::commandRequest(command));
    const QByteArray expected(InstanceProtocol::commandAnswer);
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (!deadline.hasExpired() && answer.size() < expected.size()) {
        // Waits only for the time still left, so replies arriving in pieces cannot extend the
        // limit.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        char chunk[16];
        // Does not block when poll() timed out or was interrupted; the loop condition then
        // decides.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (n > 0)
            answer.append(chunk, n);
    }
    // A partial or longer reply counts as failure.
    return answer == expected;
}

} // namespace InstanceClient
