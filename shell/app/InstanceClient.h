#pragma once

#include "InstanceCommand.h"
#include "RuntimeFolder.h"

#include <QString>

// A start that only wants something of the copy already running for this user (wordlark
// --toggle, --show-panel, --show-settings): it asks over that copy's socket and ends.
namespace InstanceClient {

// Asks the copy listening at `socketPath` to carry out `command` without replacing it. True
// once it confirmed; false when none runs there, it is another user's, or it did not answer
// within `timeoutMs`.
bool sendCommand(InstanceCommand command, const QString& socketPath = RuntimeFolder::socketPath(),
                 int timeoutMs = 2000);

} // namespace InstanceClient
