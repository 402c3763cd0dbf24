/*
 * Gives QString text one set of rules, through ICU, for normalizing, trimming, lower-casing and
 * splitting into the characters a reader sees. The UTF-16 buffer of a QString is lent to ICU
 * without copying, so the string must outlive those views. Functions that look at single
 * characters join surrogate pairs into one code point first and let a lone surrogate stand for
 * itself. When ICU reports a failure, normalizing returns the text unchanged and splitting falls
 * back to code units, so callers get a result without an error to handle.
 */
#include "TextUnicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace {

const icu::Normalizer2& nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    // The instance is a shared, unmodifiable object owned by ICU, so it is handed out by reference
    // and must not be deleted.
    Q_ASSERT(U_SUCCESS(status) && n);
    return *n;
}

// Break iterators are costly to create and not thread-safe, so each thread keeps its own.
icu::BreakIterator* characterIterator()
{
    // The initializer runs once per thread. If creation fails, the null pointer is kept for the
    // thread's lifetime, which is why graphemeBoundaries() tests it.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> bi(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(bi) : nullptr;
    }();
    return it.get();
}

const UChar* uchars(const QString& s)
{
    // Only a view of the string's own storage: it is valid while s is alive and unmodified.
    return reinterpret_cast<const UChar*>(s.utf16());
}

} // namespace

namespace TextUnicode {

QString nfc(const QString& s)
{
    if (s.isEmpty())
        return s;
    const icu::Normalizer2& n = nfcNormalizer();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString src(false, uchars(s), int32_t(s.size()));
    // Finds the leading part already known to be in NFC, so text that is normalized throughout
    // returns without a copy.
    const int32_t stable = n.spanQuickCheckYes(src, status);
    if (U_FAILURE(status))
        return s;
    if (stable == src.length())
        return s;
    icu::UnicodeString out(src, 0, stable);
    icu::UnicodeString rest(src, stable);
    // Normalizes the rest and also merges across the join, which plain appending would not: "e" at
    // the end of one part and U+0301 at the start of the next must become U+00E9.
    n.normalizeSecondAndAppend(out, rest, status);
    if (U_FAILURE(status))
        return s;
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

bool isNfc(const QString& s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString src(false, uchars(s), int32_t(s.size()));
    const bool yes = nfcNormalizer().isNormalized(src, status);
    // A failed check counts as not normalized.
    return U_SUCCESS(status) && yes;
}

bool startsWithNfcBoundary(QStringView s)
{
    if (s.isEmpty())
        return true;
    char32_t cp = s.at(0).unicode();
    if (QChar::isHighSurrogate(char16_t(cp)) && s.size() > 1 &&
        QChar::isLowSurrogate(s.at(1).unicode()))
        cp = QChar::surrogateToUcs4(char16_t(cp), s.at(1).unicode());
    // False for a code point that may combine with what precedes it, such as U+0301, or the vowel
    // U+1161, which joins U+1100 to form U+AC00.
    return nfcNormalizer().hasBoundaryBefore(UChar32(cp));
}

bool isLineBreak(char32_t cp)
{
    // Judges one code point at a time, so CR LF is two line breaks here.
    switch (cp) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isWhiteSpace(char32_t cp)
{
    if (cp < 0x80)
        return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    // No code point above U+3000 has the property; most text never reaches ICU here.
    if (cp > 0x3000)
        return false;
    return u_isUWhiteSpace(UChar32(cp));
}

namespace {
bool isTrimmable(char32_t cp)
{
    // These are control characters by category, so the separator test below would miss them.
    // Zero-width space U+200B is a format character and is not trimmed.
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85)
        return true;
    if (cp < 0x80)
        return cp == 0x20;
    const int8_t type = u_charType(UChar32(cp));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

char32_t codePointAt(const QString& s, qsizetype i, qsizetype* length)
{
    const char16_t c = s.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
        QChar::isLowSurrogate(s.at(i + 1).unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1).unicode());
    }
    *length = 1;
    return c;
}

char32_t codePointBefore(const QString& s, qsizetype end, qsizetype* length)
{
    // Needs end >= 1; trimmed() ensures it by testing end > begin first.
    const char16_t c = s.at(end - 1).unicode();
    if (QChar::isLowSurrogate(c) && end >= 2 && QChar::isHighSurrogate(s.at(end - 2).unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(s.at(end - 2).unicode(), c);
    }
    *length = 1;
    return c;
}
} // namespace

QString trimmed(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    qsizetype len = 0;
    while (begin < end && isTrimmable(codePointAt(s, begin, &len)))
        begin += len;
    while (end > begin && isTrimmable(codePointBefore(s, end, &len)))
        end -= len;
    // For two spaces, one letter and a space, begin is 2 and end is 3, so mid(2, 1) keeps the
    // letter. Text of nothing but spaces gives an empty string.
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

namespace {
template <typename Out> void appendUnits(Out& out, const char16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(units[i]);
}

template <typename Out> void appendLoweredTo(char32_t cp, Out& out)
{
    if (cp < 0x80) {
        out.push_back(char16_t(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
        return;
    }
    // Hangul and most other scripts have no case; skip ICU for them.
    if ((cp >= 0xAC00 && cp <= 0xD7A3) ||
        !u_hasBinaryProperty(UChar32(cp), UCHAR_CHANGES_WHEN_LOWERCASED)) {
        if (QChar::requiresSurrogates(cp)) {
            out.push_back(QChar::highSurrogate(cp));
            out.push_back(QChar::lowSurrogate(cp));
        } else {
            out.push_back(char16_t(cp));
        }
        return;
    }
    // One code point alone: the root locale's full mapping with no surrounding context.
    UChar src[2];
    int32_t srcLength = 0;
    U16_APPEND_UNSAFE(src, srcLength, UChar32(cp));
    UChar dest[8];
    UErrorCode status = U_ZERO_ERROR;
    // Lowering can lengthen the text: U+0130 becomes "i" and U+0307. With no letter before it,
    // U+03A3 becomes U+03C3, not the word-final form U+03C2. On failure the code point is appended
    // as it was.
    const int32_t n = u_strToLower(dest, 8, src, srcLength, "", &status);
    if (U_FAILURE(status) || n > 8)
        appendUnits(out, reinterpret_cast<const char16_t*>(src), srcLength);
    else
        appendUnits(out, reinterpret_cast<const char16_t*>(dest), n);
}
} // namespace

void appendLowered(char32_t cp, QString& out)
{
    appendLoweredTo(cp, out);
}

void appendLowered(char32_t cp, std::u16string& out)
{
    appendLoweredTo(cp, out);
}

std::vector<qsizetype> graphemeBoundaries(const QString& s)
{
    std::vector<qsizetype> bounds;
    bounds.reserve(size_t(s.size()) + 1);
    bounds.push_back(0);
    if (s.isEmpty())
        return bounds;
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, uchars(s), s.size(), &status);
    if (it && U_SUCCESS(status)) {
        // The thread's iterator still refers to the previous call's text, so it has to be given
        // the new one before next() is used.
        it->setText(&text, status);
        if (U_SUCCESS(status)) {
            for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
                bounds.push_back(p);
        }
    }
    utext_close(&text);
    // A complete run ends at s.size(): "e", U+0301, "a" gives 0, 2, 3. The fallback keeps only the
    // leading 0 and gives 0, 1, 2, 3.
    if (bounds.back() != s.size()) {
        // Only reachable if ICU failed: fall back to one character per code unit.
        bounds.resize(1);
        for (qsizetype i = 1; i <= s.size(); ++i)
            bounds.push_back(i);
    }
    return bounds;
}

qsizetype graphemeCount(const QString& s)
{
    // The list holds one offset more than there are characters, so {0} for empty text counts as 0.
    return qsizetype(graphemeBoundaries(s).size()) - 1;
}

} // namespace TextUnicode
