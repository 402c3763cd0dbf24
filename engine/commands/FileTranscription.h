#pragma once

#include "DictationText.h"
#include "DictionaryEntry.h"

#include <QStringList>

// The headless commands: `--transcribe-file <audio> --result <report.json> [--entry 말=Written]…`
// runs the file through the dictation pipeline, writes a JSON report and ends the process;
// `--rewrite-text <text> [--result <report.json>] [--entry …]` gives a text the steps a
// recognised one goes through and writes the same report (to stdout without --result).
// `--no-spoken-punctuation` and `--no-digits` leave out those steps in both.
namespace FileTranscription {

// Whether the arguments (program path first) ask for a file transcription or a rewrite.
bool isRequested(const QStringList& arguments);
// Whether they ask for a rewrite of the text given after --rewrite-text.
bool isTextRequested(const QStringList& arguments);
// Starts the run and answers true, or answers false when the arguments do not ask for one.
// After true the caller keeps the event loop running; the process exits once the report is
// written (status 0), or with status 1 and the reason on stderr when it cannot be written.
bool runIfRequested(const QStringList& arguments);
// The dictionary given by the "--entry" arguments, in order.
DictionaryEntries entries(const QStringList& arguments);
// The rewriting steps the arguments leave on (both unless switched off).
DictationText::Steps steps(const QStringList& arguments);

} // namespace FileTranscription
