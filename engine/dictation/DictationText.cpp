#include "DictationText.h"

#include "SpokenNumbers.h"
#include "SpokenPunctuation.h"
#include "TextUnicode.h"

namespace DictationText {

namespace {

// A character of the private use area the text does not hold: it stands in for a written
// form while the marks are put in, and reads to that step as a word of its own.
QString placeholderFor(const QString& text)
{
    for (char16_t c = 0xE000; c <= 0xF8FF; ++c) {
        const QChar candidate(c);
        if (!text.contains(candidate))
            return QString(candidate);
    }
    return {};
}

// Puts the written forms back where their placeholders are; empty when the count does not
// match (the step dropped or doubled one).
std::optional<QString> restore(const QString& text, QChar placeholder, const QStringList& written)
{
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (const QChar c : text) {
        if (c != placeholder) {
            out.append(c);
            continue;
        }
        if (next >= written.size())
            return std::nullopt;
        out.append(written.at(next++));
    }
    if (next != written.size())
        return std::nullopt;
    return out;
}

} // namespace

QString rewrite(const QString& text, const WordDictionary::Matcher& matcher, Steps steps)
{
    const QString numbered = steps.numbersAsDigits ? SpokenNumbers::apply(text) : text;
    if (!steps.spokenPunctuation)
        return matcher.apply(numbered);
    const QString placeholder = matcher.isEmpty() ? QString() : placeholderFor(numbered);
    if (!placeholder.isEmpty()) {
        QStringList written;
        const QString shielded = matcher.apply(numbered, placeholder, written);
        if (written.isEmpty())
            return SpokenPunctuation::apply(shielded);
        if (const std::optional<QString> restored =
                restore(SpokenPunctuation::apply(shielded), placeholder.at(0), written))
            // The written forms were set in on their own: the joins may need composing.
            return TextUnicode::nfc(*restored);
    }
    return SpokenPunctuation::apply(matcher.apply(numbered));
}

QString finished(const QString& text, const WordDictionary::Matcher& matcher, Steps steps)
{
    return TextUnicode::trimmed(rewrite(text, matcher, steps));
}

} // namespace DictationText
