// A second process for the shell tests.
//   guard <dir> <name>      runs an instance guard until another instance asks it to quit;
//                           prints "asked <0|1>" and then "listening <0|1>"
//   ask <socket path>       sends one quit request by hand; exit 0 only if it was answered
//   hotkey-headless         registers F5 without a GUI application; prints "registered <0|1>"
//   hotkey-gui              the same on a GUI application (run with another platform plugin)
#include "HotkeyManager.h"
#include "InstanceGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocalSocket>

#include <cstdio>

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
    guard.onQuitRequested = [] { QCoreApplication::quit(); };
    say(QStringLiteral("asked %1").arg(guard.terminateOtherInstances() ? 1 : 0));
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
