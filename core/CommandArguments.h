#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Reading the program's own arguments, shared by the command line and the headless commands.
namespace CommandArguments {

// The argument that follows the first `option` (arguments[0] included in the search, as the
// program's name never equals an option); nothing when the option is missing or comes last.
std::optional<QString> value(const QString& option, const QStringList& arguments);

} // namespace CommandArguments
