#pragma once

#include "WordDictionary.h"

#include <QString>

// What a recognised text goes through before the user sees it, the same for live partials,
// finished results and the headless commands: spoken numbers become digits, the user's
// dictionary rewrites its spoken forms, and said names of marks become the marks.
namespace DictationText {

struct Steps {
    bool numbersAsDigits = true;
    bool spokenPunctuation = true;
};

// The numbers come first so that an entry sees what the user will read ("2026년"); the
// marks come last, and never inside a written form: an entry for a command word ("마침표")
// rewrites it as the entry says. With both steps off this is the dictionary alone.
QString rewrite(const QString& text, const WordDictionary::Matcher& matcher, Steps steps);
// A finished result: rewritten, then trimmed of white space and line breaks at both ends.
QString finished(const QString& text, const WordDictionary::Matcher& matcher, Steps steps);

} // namespace DictationText
