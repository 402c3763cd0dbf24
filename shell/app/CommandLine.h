#pragma once

#include <QString>
#include <QStringList>

// What the program's arguments ask for, decided before any application object exists.
namespace CommandLine {

enum class Action {
    Desktop,     // the tray program (also with --show-panel, --show-settings, Qt's own options)
    FileCommand, // --transcribe-file with --result, --rewrite-text, --install-models: the
                 // headless commands
    Help,        // --help: usage on stdout, exit 0
    Version,     // --version: the version on stdout, exit 0
    Toggle,      // --toggle: the running copy starts or finishes a dictation; never starts one
    UsageError,  // an option nobody takes: `problem` and the usage on stderr, exit 2
};

struct Parsed {
    Action action = Action::Desktop;
    QString problem;     // UsageError: what was wrong
    QStringList notices; // lines for stderr before the desktop program starts
    QString platform;    // Qt's -platform option, when given
    QString display;     // Qt's -display option, when given
    bool showPanel = false;
    bool showSettings = false;
};

Parsed parse(const QStringList& arguments);
// The short Korean usage; `program` as the user typed it.
QString usage(const QString& program);

} // namespace CommandLine
