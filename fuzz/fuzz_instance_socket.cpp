#include "InstanceGuard.h"
#include "InstanceProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// What other starts of the program send to the running copy's socket. The input is split at
// 0xFF bytes into the messages of up to four connections, sent one after the other to a real
// guard. A command is carried out only when a connection sent exactly it, the guard never
// crashes, and it listens again once each connection is gone (also after "quit" from an asker
// that then did not take over).
namespace {

struct Fixture {
    int argc = 1;
    char name[16] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    InstanceGuard guard{dir.path(), QStringLiteral("socket")};
    QStringList commands;

    Fixture()
    {
        guard.setHandOverTimeout(200);
        guard.onCommand = [this](InstanceCommand command) {
            commands << InstanceCommands::wireName(command);
        };
        guard.onQuitRequested = [] { abort(); }; // nobody takes over in this test
        guard.terminateOtherInstances();
        if (!guard.isListening())
            abort();
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void processUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void sendOne(Fixture& f, const QByteArray& message)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(f.guard.socketPath());
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        abort();
    (void)::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    // The whole message: an incomplete one is dropped at once instead of waited for.
    ::shutdown(fd, SHUT_WR);
    const qsizetype before = f.commands.size();
    // Until the guard has answered or dropped the connection.
    processUntil(
        [fd] {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0;
        },
        500);
    ::close(fd);
    processUntil([&f] { return f.guard.isListening(); }, 500);
    if (!f.guard.isListening())
        abort();

    const InstanceProtocol::Request request = InstanceProtocol::parseRequest(message);
    const bool exactCommand =
        message == "toggle\n" || message == "show-panel\n" || message == "show-settings\n";
    if ((request.kind == InstanceProtocol::RequestKind::Command) != exactCommand)
        abort();
    if ((request.kind == InstanceProtocol::RequestKind::Quit) != (message == "quit\n"))
        abort();
    const qsizetype received = f.commands.size() - before;
    if (received != (exactCommand ? 1 : 0))
        abort();
    if (received == 1 && f.commands.last().toLatin1() + '\n' != message)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    const QByteArrayList messages =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\xff');
    for (qsizetype i = 0; i < std::min<qsizetype>(messages.size(), 4); ++i)
        sendOne(f, messages[i]);
    return 0;
}
