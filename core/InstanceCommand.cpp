/*
 * Converts commands to text and back with wireName() as the one source of spellings: option() puts
 * dashes before it and fromWireName() compares against it, so the directions cannot disagree.
 */
#include "InstanceCommand.h"

#include <QRegularExpression>

namespace InstanceCommands {

QString wireName(InstanceCommand command)
{
    switch (command) {
    case InstanceCommand::Toggle:
        return QStringLiteral("toggle");
    case InstanceCommand::ShowPanel:
        return QStringLiteral("show-panel");
    case InstanceCommand::ShowSettings:
        return QStringLiteral("show-settings");
    }
    return {};
}

std::optional<InstanceCommand> fromWireName(QStringView line)
{
    // A command absent from this list is not recognized even if wireName() spells it. The match is
    // exact: a trailing newline or other case gives nothing.
    for (const auto command :
         {InstanceCommand::Toggle, InstanceCommand::ShowPanel, InstanceCommand::ShowSettings}) {
        if (line == wireName(command))
            return command;
    }
    return std::nullopt;
}

QString option(InstanceCommand command)
{
    return QStringLiteral("--") + wireName(command);
}

QString toggleCommandLine(const QString& programPath)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=,-]+$"));
    QString program = programPath;
    if (!plain.match(program).hasMatch()) {
        // Single quotes keep everything literal; a quote itself ends, escapes and reopens them.
        program.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        // Wrapping comes after the replacement, or these outer quotes would be escaped too:
        // /a/it's becomes '/a/it'\''s'.
        program = QLatin1Char('\'') + program + QLatin1Char('\'');
    }
    return program + QLatin1Char(' ') + option(InstanceCommand::Toggle);
}

} // namespace InstanceCommands
