/*
 * Reads numbers spelled in Hangul, character by character for Sino-Korean forms and by whole words
 * for native ones. parseSino() and parseDigits() share the single-character lookups but accept
 * different strings: the first refuses two digits in a row, the second refuses position words and
 * lone digits. Each parser must use up its entire input or it returns nothing, so a space is
 * enough to fail.
 */
#include "KoreanNumerals.h"

#include <string_view>
#include <tuple>
#include <utility>

namespace KoreanNumerals {

using namespace std::string_view_literals;

int sinoDigit(QChar c)
{
    switch (c.unicode()) {
    case u'일':
        return 1;
    case u'이':
        return 2;
    case u'삼':
        return 3;
    case u'사':
        return 4;
    case u'오':
        return 5;
    case u'육':
        return 6;
    case u'칠':
        return 7;
    case u'팔':
        return 8;
    case u'구':
        return 9;
    default:
        return -1;
    }
}

bool isZero(QChar c)
{
    return c == u'영' || c == u'공';
}

qint64 smallPosition(QChar c)
{
    switch (c.unicode()) {
    case u'십':
        return 10;
    case u'백':
        return 100;
    case u'천':
        return 1000;
    default:
        return 0;
    }
}

qint64 largePosition(QChar c)
{
    switch (c.unicode()) {
    case u'만':
        return 10000;
    case u'억':
        return 100000000;
    case u'조':
        return 1000000000000;
    default:
        return 0;
    }
}

std::optional<Sino> parseSino(QStringView s)
{
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() == 1 && isZero(s.at(0)))
        return Sino{0, false};
    // A digit waits in "digit" for the position after it, "section" gathers what lies below 10000,
    // and "total" holds the sections closed by 만, 억 or 조. For 삼만오천, 만 moves 3 × 10000 into total,
    // 천 makes section 5000, and the sum is 35000.
    qint64 total = 0, section = 0;
    int digit = -1;
    // Both limits start above the largest position of their kind. Positions must then strictly
    // fall, so 십백 and 만억 are refused, and the largest value stays below 10¹⁶, well within qint64.
    qint64 lastSmall = 10000, lastLarge = qint64(1) << 62;
    bool positional = false;
    for (QChar c : s) {
        if (const int d = sinoDigit(c); d > 0) {
            if (digit >= 0)
                return std::nullopt;
            digit = d;
        } else if (const qint64 p = smallPosition(c)) {
            if (p >= lastSmall)
                return std::nullopt;
            // A position with no digit before it counts once: 십 is 10.
            section += (digit < 0 ? 1 : digit) * p;
            digit = -1;
            lastSmall = p;
            positional = true;
        } else if (const qint64 p = largePosition(c)) {
            if (p >= lastLarge)
                return std::nullopt;
            qint64 part = section + (digit < 0 ? 0 : digit);
            total += (part == 0 ? 1 : part) * p;
            section = 0;
            digit = -1;
            // A new section may use 천 again, as in 이천만삼천.
            lastSmall = 10000;
            lastLarge = p;
            positional = true;
        } else {
            // 영 and 공 end up here too: zero is valid only alone.
            return std::nullopt;
        }
    }
    return Sino{total + section + (digit < 0 ? 0 : digit), positional};
}

std::optional<QString> parseDigits(QStringView s)
{
    if (s.size() < 2)
        return std::nullopt;
    // Kept as text so that leading zeros survive: 공일공 gives "010".
    QString digits;
    for (QChar c : s) {
        if (isZero(c))
            digits += u'0';
        else if (const int d = sinoDigit(c); d > 0)
            digits += QChar(u'0' + d);
        else
            return std::nullopt;
    }
    return digits;
}

std::optional<NativeNumeral> parseNative(QStringView s)
{
    static constexpr std::pair<std::u16string_view, int> tens[] = {
        {u"열", 10}, {u"스물", 20}, {u"스무", 20}, {u"서른", 30}, {u"마흔", 40},
        {u"쉰", 50}, {u"예순", 60}, {u"일흔", 70}, {u"여든", 80}, {u"아흔", 90}};
    // The second member tells whether the form is the one said before a counter.
    static constexpr std::tuple<std::u16string_view, int, bool> ones[] = {
        {u"하나", 1, false}, {u"한", 1, true},   {u"둘", 2, false},  {u"두", 2, true},
        {u"셋", 3, false},   {u"세", 3, true},   {u"넷", 4, false},  {u"네", 4, true},
        {u"다섯", 5, true},  {u"여섯", 6, true}, {u"일곱", 7, true}, {u"여덟", 8, true},
        {u"아홉", 9, true}};
    NativeNumeral n{0, true};
    QStringView rest = s;
    bool stuck = false; // 스무 takes nothing after it
    for (const auto& [word, value] : tens) {
        if (rest.startsWith(QStringView(word))) {
            n.value = value;
            stuck = word == u"스무"sv;
            // Only 스물 has a separate form before a counter. If a ones word follows, its own flag
            // replaces this one: 스물하나 is 21 and not attributive, 스물한 is 21 and attributive.
            n.attributive = word != u"스물"sv;
            rest = rest.mid(qsizetype(word.size()));
            break;
        }
    }
    if (!rest.isEmpty() && !stuck) {
        for (const auto& [word, value, attributive] : ones) {
            // Equality, not a prefix test: 한둘 must not pass as 1.
            if (rest == QStringView(word)) {
                n.value += value;
                n.attributive = attributive;
                rest = QStringView();
                break;
            }
        }
    }
    // Empty input and unknown words leave the value 0; leftover text, as in 스무한, is refused as
    // well.
    if (n.value == 0 || !rest.isEmpty())
        return std::nullopt;
    return n;
}

} // namespace KoreanNumerals
