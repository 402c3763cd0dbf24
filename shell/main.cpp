#include "AppDelegate.h"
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

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("wordlark: 화면에 연결할 수 없습니다 (DISPLAY가 없습니다). 데스크톱 세션에서 "
                   "실행하거나, 파일을 받아쓰려면 --transcribe-file과 --result를 주세요.\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wordlark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wordlark"));
    QGuiApplication::setDesktopFileName(InstanceGuard::applicationId.toString());
    // A tray utility: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(QCoreApplication::arguments());
    return app.exec();
}
