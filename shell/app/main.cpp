#include "AppDelegate.h"
#include "CommandLine.h"
#include "DesktopAppearance.h"
#include "DetachedWorkers.h"
#include "DisplayCheck.h"
#include "FileTranscription.h"
#include "InstanceClient.h"
#include "ModelCheck.h"
#include "ModelInstallCommand.h"
#include "QtTranslations.h"
#include "QuitOnSignal.h"
#include "RuntimeFolder.h"
#include "SherpaStreamingSession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Only the program itself knows the headless commands; the desktop start-up does not.
    const CommandLine::HeadlessCommands headless{{&FileTranscription::isRequested,
                                                  &ModelCheck::isRequested,
                                                  &ModelInstallCommand::isRequested},
                                                 &FileTranscription::isTextRequested};
    const CommandLine::Parsed command = CommandLine::parse(arguments, headless);
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::usage(arguments.value(0)).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("wordlark %s\n", WORDLARK_VERSION);
        return 0;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "wordlark: %s\n\n%s", command.problem.toLocal8Bit().constData(),
                     CommandLine::usage(arguments.value(0)).toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::Toggle:
        if (InstanceClient::sendCommand(InstanceCommand::Toggle))
            return 0;
        std::fputs("wordlark: 실행 중인 Wordlark가 없습니다. 먼저 Wordlark를 시작해 주세요.\n",
                   stderr);
        return 1;
    case CommandLine::Action::Desktop:
    case CommandLine::Action::FileCommand:
        break;
    }
    // Asked only to show a window: the running copy does it and stays. (A plain start
    // replaces it.)
    if (command.action == CommandLine::Action::Desktop &&
        (command.showPanel || command.showSettings)) {
        bool delivered = true;
        if (command.showPanel)
            delivered = InstanceClient::sendCommand(InstanceCommand::ShowPanel);
        if (delivered && command.showSettings)
            delivered = InstanceClient::sendCommand(InstanceCommand::ShowSettings);
        if (delivered)
            return 0;
    }
    for (const QString& notice : command.notices)
        std::fprintf(stderr, "%s\n", notice.toLocal8Bit().constData());

    // The file command needs neither a display nor an audio server, so it is decided before
    // any GUI object exists.
    if (command.action == CommandLine::Action::FileCommand) {
        int status = 0;
        {
            QCoreApplication app(argc, argv);
            if (!FileTranscription::runIfRequested(arguments) &&
                !ModelCheck::runIfRequested(arguments))
                ModelInstallCommand::runIfRequested(arguments);
            status = app.exec();
        }
        DetachedWorkers::exitProcess(status);
    }

    if (const std::optional<QString> problem =
            DisplayCheck::problem(command.platform, command.display)) {
        std::fputs(problem->toUtf8().constData(), stderr);
        return 1;
    }

    // Placing the panel, keeping it on top and showing it without taking the keyboard need X11:
    // in a Wayland session the windows go through Xwayland, even where Qt's Wayland plugin is
    // installed and would be picked by default.
    if (command.platform.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("wordlark"));
        // Qt's own words (file dialogs, what a screen reader calls a control) in the language
        // of the program's own texts.
        QtTranslations::install(QLocale(QLocale::Korean, QLocale::SouthKorea));
        const DesktopAppearance appearance;
        // No display name: Qt would append it to every window title ("Wordlark 설정 —
        // Wordlark").
        QGuiApplication::setDesktopFileName(RuntimeFolder::applicationId.toString());
        // A tray utility: closing its windows never ends it.
        QApplication::setQuitOnLastWindowClosed(false);

        AppDelegate delegate;
        const QuitOnSignal quitOnSignal;
        delegate.applicationDidFinishLaunching(command);
        // A failed last write is said on stderr and in the exit status.
        status = delegate.finish(app.exec());
    }
    // Everything is saved and the clipboard handed over (when the application went); a
    // recognizer may still be finishing a sentence nobody waits for.
    DetachedWorkers::exitProcess(status);
}
