#pragma once

#include <QStringList>

// The terminal's model installer: `--install-models [ID…] [--from ARCHIVE] [--dest FOLDER]`
// installs the catalog's models (all of them without an ID) with a progress line on stderr, or
// one model from an archive the user has, then ends the process: status 0 when every model was
// installed, 1 when one was not (each failure said), 2 when the arguments are wrong.
namespace ModelInstallCommand {

bool isRequested(const QStringList& arguments);
// Starts the installation and answers true, or answers false when the arguments do not ask for
// one. After true the caller keeps the event loop running; the process exits when it is done.
bool runIfRequested(const QStringList& arguments);

} // namespace ModelInstallCommand
