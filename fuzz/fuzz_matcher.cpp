#include "ReferenceMatcher.h"
#include "TextUnicode.h"
#include "WordDictionary.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Reads a length-prefixed string as raw UTF-16 code units, so that lone surrogates, combining
// marks, line breaks and every plane can appear.
QString takeString(const uint8_t*& p, const uint8_t* end)
{
    if (p == end)
        return QString();
    const size_t units = std::min<size_t>(*p++ % 24, size_t(end - p) / 2);
    QString s;
    for (size_t i = 0; i < units; ++i, p += 2) {
        const char16_t u = char16_t(p[0] | (p[1] << 8));
        // Fold most units into a small, match-prone alphabet; keep the rest as they are.
        static const char16_t common[] = {u'a',   u'A',   u' ',   u'\n',  u'\r',
                                          u'\t',  0x0301, 0xAE43, 0xB7A9, 0x1100,
                                          0x1161, 0x2028, 0x0130, 0xD83D, 0xDC4D};
        s.append(QChar(u % 4 ? common[u % std::size(common)] : u));
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    if (p == end)
        return 0;
    const int count = *p++ % 6;
    DictionaryEntries entries;
    for (int i = 0; i < count; ++i) {
        const QString spoken = takeString(p, end);
        const QString written = takeString(p, end);
        entries.append({QUuid(), spoken, written, QString()});
    }
    const QString text = takeString(p, end) + takeString(p, end);

    const WordDictionary::Matcher matcher(entries);
    const QString result = matcher.apply(text);
    if (matcher.isEmpty()) {
        if (result.size() != text.size() ||
            memcmp(result.utf16(), text.utf16(), size_t(text.size()) * 2) != 0)
            abort();
    } else if (!TextUnicode::isNfc(result)) {
        abort();
    }
    if (result != referenceApply(entries, text))
        abort();
    return 0;
}
