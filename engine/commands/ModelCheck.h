#pragma once

#include <QStringList>

// The installer's check of an offline model before it replaces anything:
// `--check-second-pass-model <folder> --result <report.json>` loads the model in that folder,
// decodes a second of silence and writes {"model", "raw", "failure"}. A model the library cannot
// use may end the process that loads it, which is why this runs in a process of its own.
namespace ModelCheck {

bool isRequested(const QStringList& arguments);
// Starts the check and answers true, or answers false when the arguments do not ask for one.
// After true the caller keeps the event loop running; the process exits with status 0 when
// the model is usable, 1 when it is not or the report cannot be written.
bool runIfRequested(const QStringList& arguments);

} // namespace ModelCheck
