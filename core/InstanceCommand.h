#pragma once

#include <QString>

#include <optional>

// What a second start of the program asks of the copy already running: the option the user
// types (`--toggle`) and the line that travels between the two (`toggle`) are named here once.
enum class InstanceCommand {
    Toggle,       // start or finish a dictation
    ShowPanel,    // bring the panel up
    ShowSettings, // open the settings window
};

namespace InstanceCommands {

// "toggle", "show-panel", "show-settings": the line sent to the running copy.
QString wireName(InstanceCommand command);
std::optional<InstanceCommand> fromWireName(QStringView line);
// "--toggle", "--show-panel", "--show-settings".
QString option(InstanceCommand command);

// The command a desktop keybinding runs to start or finish a dictation, for a shell: the
// program's absolute path, quoted when it needs to be, and --toggle.
QString toggleCommandLine(const QString& programPath);

} // namespace InstanceCommands
