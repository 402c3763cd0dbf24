#include "InstanceProtocol.h"

namespace InstanceProtocol {

Request parseRequest(const QByteArray& received)
{
    if (received.size() > maxRequestLength)
        return {RequestKind::Invalid, {}};
    const qsizetype end = received.indexOf('\n');
    if (end < 0)
        return {RequestKind::Incomplete, {}};
    if (received.size() != end + 1)
        return {RequestKind::Invalid, {}};
    if (received == quitRequest)
        return {RequestKind::Quit, {}};
    // Latin-1 keeps every byte one character, so no two byte strings read as the same name.
    if (const auto command =
            InstanceCommands::fromWireName(QString::fromLatin1(received.left(end))))
        return {RequestKind::Command, *command};
    return {RequestKind::Invalid, {}};
}

QByteArray commandRequest(InstanceCommand command)
{
    return InstanceCommands::wireName(command).toLatin1() + '\n';
}

} // namespace InstanceProtocol
