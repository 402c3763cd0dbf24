#pragma once

#include "DictionaryEntry.h"

#include <QStringList>

// The headless command: `--transcribe-file <audio> --result <report.json> [--entry 말=Written]…`
// runs the file through the dictation pipeline, writes a JSON report and ends the process.
namespace FileTranscription {

// Whether the arguments (program path first) ask for a file transcription.
bool isRequested(const QStringList& arguments);
// Starts the run and answers true, or answers false when the arguments do not ask for one.
// After true the caller keeps the event loop running; the process exits once the report is
// written (status 0), or with status 1 and the reason on stderr when it cannot be written.
bool runIfRequested(const QStringList& arguments);
// The dictionary given by the "--entry" arguments, in order.
DictionaryEntries entries(const QStringList& arguments);

} // namespace FileTranscription
