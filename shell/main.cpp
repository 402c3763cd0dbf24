#include "AppDelegate.h"
#include "DisplayCheck.h"
#include "FileTranscription.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The file command needs neither a display nor an audio server, so it is decided before
    // any GUI object exists.
    if (FileTranscription::isRequested(arguments)) {
        QCoreApplication app(argc, argv);
        FileTranscription::runIfRequested(arguments);
        return app.exec();
    }

    if (const std::optional<QString> problem = DisplayCheck::problem()) {
        std::fputs(problem->toUtf8().constData(), stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wordlark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wordlark"));
    QGuiApplication::setDesktopFileName(InstanceGuard::applicationId.toString());
    // A tray utility: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
