#pragma once

#include "InstanceCommand.h"

#include <QByteArray>

// The lines that travel between two copies of the program over the running copy's socket, one
// each way. A new copy that replaces the running one sends "quit" and is answered "bye" once the
// lock is free for it; a start that only wants something of the running copy sends a command
// ("toggle", "show-panel", "show-settings") and is answered "ok".
namespace InstanceProtocol {

inline constexpr char quitRequest[] = "quit\n";
inline constexpr char quitAnswer[] = "bye\n";
inline constexpr char commandAnswer[] = "ok\n";
// A request never needs more; a connection sending more is not a copy of this program.
inline constexpr qsizetype maxRequestLength = 64;

// What a connection asked for, judged from all bytes received on it so far.
enum class RequestKind { Incomplete, Quit, Command, Invalid };
struct Request {
    RequestKind kind = RequestKind::Incomplete;
    InstanceCommand command = InstanceCommand::Toggle; // for Command
};
// Exactly one line, and nothing after it, makes a request.
Request parseRequest(const QByteArray& received);

// The line that asks the running copy for `command`.
QByteArray commandRequest(InstanceCommand command);

} // namespace InstanceProtocol
