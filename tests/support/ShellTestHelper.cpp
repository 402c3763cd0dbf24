// A second process for the shell tests.
//   guard <dir> <name> [ms] runs an instance guard until another instance takes over;
//                           prints "asked <0|1>" and then "listening <0|1>", or "failed" and
//                           exits 1 when the running one did not let go within ms
//   flood <path> <count>    opens count connections to the socket and holds them; prints
//                           "flooded" once they are all made
//   ask <socket path>       sends one quit request by hand; exit 0 only if it was answered
//   hotkey-headless         registers F5 without a GUI application; prints "registered <0|1>"
//   hotkey-gui              the same on a GUI application (run with another platform plugin)
#include "HotkeyManager.h"
#include "InstanceGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocalSocket>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int runGuard(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    InstanceGuard guard(args.at(2), args.at(3));
    if (args.size() > 4)
        guard.setHandOverTimeout(args.at(4).toInt());
    guard.onQuitRequested = [] { QCoreApplication::quit(); };
    guard.onCommand = [](InstanceCommand command) {
        say(QStringLiteral("command ") + InstanceCommands::wireName(command));
    };
    say(QStringLiteral("asked %1").arg(guard.terminateOtherInstances() ? 1 : 0));
    if (guard.handOverFailed()) {
        say(QStringLiteral("failed"));
        return 1;
    }
    say(QStringLiteral("listening %1").arg(guard.isListening() ? 1 : 0));
    return app.exec();
}

int ask(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 3)
        return 2;
    QLocalSocket socket;
    socket.connectToServer(app.arguments().at(2));
    if (!socket.waitForConnected(2000))
        return 3;
    socket.write("quit\n");
    socket.waitForBytesWritten(2000);
    while (!socket.canReadLine() && socket.waitForReadyRead(2000)) {
    }
    return socket.readLine() == "bye\n" ? 0 : 1;
}

int flood(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const QByteArray path = argv[2];
    const int count = std::atoi(argv[3]);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Blocks while the listener's backlog is full, like a determined client would.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 3;
        held.push_back(fd);
    }
    say(QStringLiteral("flooded"));
    // Hold them until told to stop.
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

int tryRegister(HotkeyManager& manager)
{
    const bool registered = manager.registerHotkey(Hotkey::defaultHotkey());
    manager.unregister();
    say(QStringLiteral("registered %1").arg(registered ? 1 : 0));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "guard")
        return runGuard(argc, argv);
    if (mode == "ask")
        return ask(argc, argv);
    if (mode == "flood")
        return flood(argc, argv);
    if (mode == "hotkey-headless") {
        QCoreApplication app(argc, argv);
        HotkeyManager manager(1);
        return tryRegister(manager);
    }
    if (mode == "hotkey-gui") {
        QGuiApplication app(argc, argv);
        HotkeyManager manager(1);
        return tryRegister(manager);
    }
    return 2;
}
