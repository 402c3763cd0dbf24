#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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

// What the headless commands make of the arguments. They are the program's to know (main()
// links them), so that the desktop program's start-up does not depend on them.
struct HeadlessCommands {
    // Each says whether the arguments ask for its command (a file or a text with its report,
    // a model check, an installation).
    std::vector<std::function<bool(const QStringList&)>> requested;
    // Whether a given text is to be rewritten, which cannot go with a file.
    std::function<bool(const QStringList&)> textRequested;
};

// Without `headless`, no argument asks for a headless command.
Parsed parse(const QStringList& arguments, const HeadlessCommands& headless = {});
// The short Korean usage; `program` as the user typed it.
QString usage(const QString& program);

} // namespace CommandLine
