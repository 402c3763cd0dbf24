/*
 * Finds an option's value by position alone, without checking whether the argument after it is
 * another option.
 */
#include "CommandArguments.h"

namespace CommandArguments {

std::optional<QString> value(const QString& option, const QStringList& arguments)
{
    const qsizetype index = arguments.indexOf(option);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(index + 1);
}

} // namespace CommandArguments
