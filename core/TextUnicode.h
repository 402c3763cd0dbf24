#pragma once

#include <QString>

#include <string>
#include <vector>

// The Unicode definitions the dictionary and the model share, all through ICU.
namespace TextUnicode {

QString nfc(const QString& s);
bool isNfc(const QString& s);
// True when nothing before s's first code point can change under NFC by appending s:
// joining NFC text with NFC text that starts so stays NFC.
bool startsWithNfcBoundary(QStringView s);
// Removes white space and line breaks (Zs, Zl, Zp, U+0009–U+000D, U+0085) from both ends.
QString trimmed(const QString& s);
bool isWhiteSpace(char32_t cp);
bool isLineBreak(char32_t cp);
// Full default lower-case mapping of one code point, without locale or context.
void appendLowered(char32_t cp, QString& out);
void appendLowered(char32_t cp, std::u16string& out);

// Offsets where extended grapheme clusters start, followed by s.size(); {0} for "".
std::vector<qsizetype> graphemeBoundaries(const QString& s);
qsizetype graphemeCount(const QString& s);

} // namespace TextUnicode
