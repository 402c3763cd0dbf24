#include "SpokenNumbers.h"

#include "KoreanNumerals.h"
#include "NumberUnits.h"
#include "SpacedWords.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

namespace SpokenNumbers {

namespace {

using namespace std::string_view_literals;
using namespace Qt::StringLiterals;
using namespace KoreanNumerals;
using namespace NumberUnits;

// ---- Words ----------------------------------------------------------------------------------

enum class Kind { None, Sino, Digits, Native, MonthName };

// What one word says: a numeral, perhaps a unit written together with it, and a particle.
struct Reading {
    Kind kind = Kind::None;
    QStringView numeral; // the numeral part of the word
    Sino sino;
    QString digits;
    NativeNumeral native;
    int unit = -1; // a unit written together with the numeral
    QStringView rest;
};

bool isSyllable(QChar c)
{
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

Reading read(QStringView core)
{
    // Number words are short; a long run of syllables is not one.
    if (core.isEmpty() || core.size() > 40 || !isSyllable(core.at(0)))
        return {};
    for (QChar c : core)
        if (!isSyllable(c))
            return {};
    // 유월 and 시월 are the months whose spoken form is not the numeral's.
    for (const auto& [name, value] : {std::pair{u"유월"sv, 6}, std::pair{u"시월"sv, 10}}) {
        if (core.startsWith(QStringView(name))) {
            const QStringView after = core.mid(2);
            if (after.isEmpty() || isParticle(after)) {
                Reading r;
                r.kind = Kind::MonthName;
                r.numeral = core.first(2);
                r.sino = {value, false};
                r.rest = after;
                return r;
            }
        }
    }
    // The longest numeral the word starts with, if what follows is a unit or a particle.
    for (qsizetype len = core.size(); len >= 1; --len) {
        const QStringView head = core.first(len);
        const QStringView tail = core.mid(len);
        Reading r;
        r.numeral = head;
        if (auto digits = parseDigits(head)) {
            r.kind = Kind::Digits;
            r.digits = *digits;
        } else if (auto sino = parseSino(head)) {
            r.kind = Kind::Sino;
            r.sino = *sino;
        } else if (auto native = parseNative(head)) {
            r.kind = Kind::Native;
            r.native = *native;
        } else {
            continue;
        }
        if (tail.isEmpty())
            return r;
        QStringView rest;
        if (const int u = unitOf(tail, rest); u >= 0) {
            r.unit = u;
            r.rest = rest;
            return r;
        }
        if (isParticle(tail)) {
            r.rest = tail;
            return r;
        }
    }
    return {};
}

bool hasLineBreak(QStringView space)
{
    for (QChar c : space)
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x2028) ||
            c == QChar(0x2029) || c == QChar(0x85))
            return true;
    return false;
}

struct Token {
    QStringView space; // white space before the word
    QStringView lead;  // quotes, brackets before it
    QStringView core;
    QStringView trail; // marks after it
    Reading reading;
    bool bare() const { return reading.unit < 0 && reading.rest.isEmpty() && trail.isEmpty(); }
};

QList<Token> tokenize(QStringView text, QStringView& trailing)
{
    QList<Token> tokens;
    for (const SpacedWords::Word& spaced : SpacedWords::split(text, trailing)) {
        Token t;
        t.space = spaced.space;
        const QStringView word = spaced.text;
        qsizetype a = 0, b = word.size();
        while (a < b && !word.at(a).isLetterOrNumber())
            ++a;
        // The word ends at the first mark after it ("명”이" is 명 followed by ”이); only a
        // point or comma between digits belongs to it ("3.5", "1,200").
        auto digit = [&](qsizetype k) {
            return k >= 0 && k < word.size() && word.at(k) >= u'0' && word.at(k) <= u'9';
        };
        while (b > a && !word.at(b - 1).isLetterOrNumber())
            --b;
        for (qsizetype k = a; k < b; ++k) {
            const QChar c = word.at(k);
            if (!c.isLetterOrNumber() &&
                !((c == u'.' || c == u',') && digit(k - 1) && digit(k + 1))) {
                b = k;
                break;
            }
        }
        t.lead = word.first(a);
        t.core = word.mid(a, b - a);
        t.trail = word.mid(b);
        t.reading = read(t.core);
        tokens.append(t);
    }
    return tokens;
}

// A word already written in digits ("3층", "2026년"), the unit written after the digits and
// the particle after that. What follows a mark ("50%") is not looked at: a phrase this function
// wrote must never read as more than it was, or a second run could decide otherwise.
bool writtenInDigits(const Token& t, int* unit = nullptr, QStringView* rest = nullptr)
{
    if (t.core.isEmpty() || !(t.core.at(0) >= u'0' && t.core.at(0) <= u'9'))
        return false;
    if (unit) {
        qsizetype i = 0;
        while (i < t.core.size() && ((t.core.at(i) >= u'0' && t.core.at(i) <= u'9') ||
                                     t.core.at(i) == u',' || t.core.at(i) == u'.'))
            ++i;
        QStringView after;
        *unit = i == t.core.size() ? -1 : unitOf(t.core.mid(i), after);
        if (rest)
            *rest = after;
    }
    return true;
}

// ---- Phrases --------------------------------------------------------------------------------

// Whether a phrase becomes digits, or what it waits for.
enum class Need {
    Nothing,        // it does
    Never,          // it stays as said
    Neighbour,      // "이 층": only next to another number ("일 층 이 층")
    MonthBefore,    // "오일": only right after a month
    UnitAfter,      // "삼에서": only before a number with a unit ("삼에서 오 분")
    FractionBefore, // "일" in "삼 분의 일"
};

struct Phrase {
    qsizetype first = 0, last = 0; // tokens it covers
    QString text;                  // what it becomes, from the first token's core on
    QStringView rest;              // the particle after it
    int unit = -1;
    Need need = Need::Nothing;
    bool converts = false;
};

QString groupThousands(qint64 v)
{
    QString s = QString::number(v);
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u',');
    return s;
}

// Amounts from 억 up are written in groups of 만, as "12억 3456만 7898"; smaller amounts in
// full with separators ("35,000"). Numbers that name something are written plainly.
QString formatNumber(qint64 v, bool grouped, bool& endsWithWord)
{
    endsWithWord = false;
    if (!grouped)
        return QString::number(v);
    if (v < 100000000)
        return groupThousands(v);
    static constexpr std::pair<qint64, std::u16string_view> groups[] = {
        {1000000000000, u"조"}, {100000000, u"억"}, {10000, u"만"}};
    QStringList parts;
    qint64 left = v;
    for (const auto& [size, word] : groups) {
        if (left >= size) {
            parts += QString::number(left / size) + QStringView(word).toString();
            left %= size;
        }
    }
    if (left > 0)
        parts += QString::number(left);
    else
        endsWithWord = true;
    return parts.join(u' ');
}

QString unitText(int unit)
{
    const Unit& u = at(unit);
    return QStringView(u.written.empty() ? u.spoken : u.written).toString();
}

QString withUnit(qint64 value, const QString& fraction, int unit, bool negative)
{
    const bool grouped = unit < 0 ? value >= 10000 : (at(unit).flags & Grouped);
    bool endsWithWord = false;
    QString s = formatNumber(value, grouped, endsWithWord);
    if (!fraction.isEmpty())
        s += u'.' + fraction, endsWithWord = false;
    if (negative)
        s.prepend(u'-');
    if (unit >= 0)
        s += (endsWithWord ? QStringLiteral(" ") : QString()) + unitText(unit);
    return s;
}

class Reader {
public:
    explicit Reader(const QList<Token>& tokens) : t(tokens) {}

    QList<Phrase> phrases()
    {
        QList<Phrase> found;
        for (qsizetype i = 0; i < t.size();) {
            std::optional<Phrase> p = phraseAt(i);
            if (!p) {
                ++i;
                continue;
            }
            i = p->last + 1;
            found.append(*p);
        }
        return found;
    }

private:
    const QList<Token>& t;

    // Whether words i and i + 1 may be read as one number: nothing between them but spaces.
    bool joinable(qsizetype i) const
    {
        return i + 1 < t.size() && t[i].trail.isEmpty() && t[i + 1].lead.isEmpty() &&
               !hasLineBreak(t[i + 1].space);
    }

    // A one-digit number said on its own, as in a score ("삼 대 일", "오 대 영으로"): a digit
    // word with no unit, no number and no 점 after it. Such a word never becomes digits by
    // itself, except before a range ("일에서 …" → "1에서"), so digits count only in that form:
    // a second run then reads the score as the first did.
    bool scoreAt(qsizetype j) const
    {
        if (writtenInDigits(t[j])) {
            const QStringView core = t[j].core;
            return core.size() >= 2 && core.at(0) >= u'0' && core.at(0) <= u'9' &&
                   (core.mid(1) == QStringView(u"에서") || core.mid(1) == QStringView(u"부터"));
        }
        const Reading& r = t[j].reading;
        if (!(r.kind == Kind::Sino && r.numeral.size() == 1 && r.unit < 0 &&
              (sinoDigit(r.numeral.at(0)) > 0 || isZero(r.numeral.at(0)))))
            return false;
        if (!t[j].bare() || !joinable(j))
            return true;
        QStringView rest;
        const Token& next = t[j + 1];
        return next.reading.kind == Kind::None && !writtenInDigits(next) &&
               unitOf(next.core, rest) < 0 && next.core != QStringView(u"점");
    }

    // The unit said as the next word, if there is one.
    int unitAfter(qsizetype i, QStringView& rest) const
    {
        if (!joinable(i) || !t[i].bare())
            return -1;
        const int unit = unitOf(t[i + 1].core, rest);
        // "삼 대 일" is a score, three to one: there 대 is "versus".
        if (unit >= 0 && at(unit).spoken == u"대"sv && rest.isEmpty() && joinable(i + 1) &&
            scoreAt(i + 2))
            return -1;
        return unit;
    }

    std::optional<Phrase> phraseAt(qsizetype i)
    {
        const Token& token = t[i];
        if (token.core == QStringView(u"마이너스") && token.trail.isEmpty() && joinable(i) &&
            t[i + 1].reading.kind == Kind::Sino) {
            if (std::optional<Phrase> p = sinoPhrase(i + 1, true)) {
                p->first = i;
                return p;
            }
        }
        switch (token.reading.kind) {
        case Kind::Sino:
            return sinoPhrase(i, false);
        case Kind::Digits:
            return digitsPhrase(i);
        case Kind::Native:
            return nativePhrase(i);
        case Kind::MonthName: {
            Phrase p;
            p.first = i;
            p.last = i;
            p.unit = withFlag(Month);
            p.text = QString::number(token.reading.sino.value) + unitText(p.unit);
            p.rest = token.reading.rest;
            return p;
        }
        case Kind::None:
            break;
        }
        return std::nullopt;
    }

    std::optional<Phrase> sinoPhrase(qsizetype i, bool negative)
    {
        // Words that together make one numeral: "삼만 오천", "이천 이십육", "삼 만".
        QString numeral = t[i].reading.numeral.toString();
        qsizetype last = i;
        int words = 1;
        while (t[last].bare() && joinable(last) && t[last + 1].reading.kind == Kind::Sino) {
            const Reading& next = t[last + 1].reading;
            // A lone 일 after a number is the day ("이십 일" is the 20th), unless a unit
            // follows it ("이십 일 세기").
            if (next.numeral == QStringView(u"일") && next.unit < 0) {
                QStringView rest;
                if (!(next.rest.isEmpty() && unitAfter(last + 1, rest) >= 0))
                    break;
            }
            const QString joined = numeral + next.numeral.toString();
            if (!parseSino(joined))
                break;
            numeral = joined;
            ++last;
            ++words;
        }
        const Reading& end = t[last].reading;
        Sino sino = *parseSino(numeral);
        const bool single = numeral.size() == 1;

        Phrase p;
        p.first = i;
        p.last = last;
        p.rest = end.rest;
        QString fraction;
        int unit = end.unit;
        const bool glued = unit >= 0;
        QStringView rest;
        if (unit < 0 && end.rest.isEmpty() && joinable(last) && t[last].bare() &&
            t[last + 1].core == QStringView(u"점") && t[last + 1].trail.isEmpty() &&
            joinable(last + 1) && isFraction(t[last + 2].reading)) {
            // "삼 점 오" → 3.5: the digits after 점 are read one by one.
            const Reading& f = t[last + 2].reading;
            fraction = f.kind == Kind::Digits ? f.digits : QString::number(f.sino.value);
            last += 2;
            p.last = last;
            p.rest = f.rest;
            unit = f.unit;
            if (unit < 0 && f.rest.isEmpty() && (unit = unitAfter(last, rest)) >= 0) {
                p.last = ++last;
                p.rest = rest;
            }
        } else if (unit < 0 && end.rest.isEmpty() && (unit = unitAfter(last, rest)) >= 0) {
            p.last = ++last;
            p.rest = rest;
        } else if (unit < 0 && !negative && numeral.endsWith(u'일') &&
                   (numeral.size() >= 3 || numeral == u"십일"_s) &&
                   (smallPosition(numeral.at(numeral.size() - 2)) ||
                    largePosition(numeral.at(numeral.size() - 2)))) {
            // "이십일" said alone is the 20th: 21 would be said "이십일 일". ("만일" is "if".)
            numeral.chop(1);
            sino = *parseSino(numeral);
            unit = withFlag(DayOfMonth);
        }

        const bool decimal = !fraction.isEmpty();
        p.unit = unit;
        p.text = withUnit(sino.value, fraction, unit, negative);
        if (negative || decimal) {
            p.need = Need::Nothing;
        } else if (unit >= 0) {
            p.need = unitNeed(numeral, sino, single, glued, words, unit);
        } else if (single) {
            p.need = Need::Never;
            if (end.rest == QStringView(u"에서") || end.rest == QStringView(u"부터")) {
                p.need = Need::UnitAfter;
            } else if (t[last].bare() && !isZero(numeral.at(0))) {
                // "삼 사 명" is "three or four", said as words: none of them becomes a digit.
                qsizetype k = last;
                while (joinable(k) && t[k].bare() && isSingleDigit(t[k + 1].reading))
                    ++k;
                if (k > last) {
                    if (t[k].bare() && unitAfter(k, rest) >= 0)
                        ++k;
                    p.last = k;
                    return p;
                }
                p.need = Need::FractionBefore;
            }
        } else {
            // A composed numeral said alone: "오십", "이천이십육". Two syllables with 백 천 만
            // 억 조 are too often words ("천사", "이천", "사천", "천만에요").
            const bool tens =
                numeral.size() == 2 && (numeral.at(0) == u'십' || numeral.at(1) == u'십');
            p.need = words > 1 || numeral.size() >= 3 || tens ? Need::Nothing : Need::Never;
        }
        return p;
    }

    static bool isSingleDigit(const Reading& r)
    {
        return r.kind == Kind::Sino && r.numeral.size() == 1 && sinoDigit(r.numeral.at(0)) > 0;
    }

    static bool isFraction(const Reading& r)
    {
        if (r.kind == Kind::Digits)
            return true;
        return r.kind == Kind::Sino && r.numeral.size() == 1 &&
               (sinoDigit(r.numeral.at(0)) > 0 || isZero(r.numeral.at(0)));
    }

    Need unitNeed(const QString& numeral, const Sino& sino, bool single, bool glued, int words,
                  int unit) const
    {
        const Unit& u = at(unit);
        if ((u.flags & Hour) && sino.value > 24)
            return Need::Never;
        if ((u.flags & Month) && (sino.value < 1 || sino.value > 12))
            return Need::Never;
        if (!single || words > 1)
            return Need::Nothing;
        if (numeral.at(0) == u'공')
            return Need::Never;
        if (glued) {
            if (u.flags & DayOfMonth)
                return Need::MonthBefore;
            const QChar c = numeral.at(0);
            const bool round = c == u'십' || c == u'백' || c == u'천' || c == u'만';
            if (!(u.flags & Glues) && !(round && (u.flags & Money)))
                return Need::Never;
        }
        if (numeral.at(0) == u'이' &&
            ((u.flags & Demonstrative) || (glued && (u.flags & WordWithTwo))))
            return Need::Neighbour;
        return Need::Nothing;
    }

    std::optional<Phrase> digitsPhrase(qsizetype i)
    {
        // Consecutive words read digit by digit: a telephone number, a code.
        QStringList groups{t[i].reading.digits};
        qsizetype last = i;
        while (t[last].bare() && joinable(last) && t[last + 1].reading.kind == Kind::Digits) {
            groups += t[++last].reading.digits;
        }
        const Reading& end = t[last].reading;
        Phrase p;
        p.first = i;
        p.last = last;
        p.rest = end.rest;
        int unit = end.unit;
        QStringView rest;
        if (unit < 0 && end.rest.isEmpty() && (unit = unitAfter(last, rest)) >= 0) {
            p.last = last + 1;
            p.rest = rest;
        }
        p.unit = unit;

        const bool phone =
            unit < 0 &&
            ((groups.size() == 3 && groups[0].startsWith(u'0') &&
              (groups[0].size() == 2 || groups[0].size() == 3) &&
              (groups[1].size() == 3 || groups[1].size() == 4) && groups[2].size() == 4) ||
             (groups.size() == 2 && groups[0].size() == 4 && groups[1].size() == 4 &&
              (groups[0].startsWith(u"15") || groups[0].startsWith(u"16") ||
               groups[0].startsWith(u"18"))));
        if (phone) {
            p.text = groups.join(u'-');
            return p;
        }
        // Otherwise the digits as said, the words kept apart as they were.
        p.text = groups.first();
        for (qsizetype k = i + 1; k <= last; ++k)
            p.text += t[k].space.toString() + groups[k - i];
        if (unit >= 0)
            p.text += unitText(unit);
        bool allLong = true;
        bool zero = false;
        int longest = 0;
        for (const QString& g : groups) {
            allLong = allLong && g.size() >= 3;
            zero = zero || g.contains(u'0');
            longest = std::max(longest, int(g.size()));
        }
        // Two syllables are too often words ("오이", "이사", "사이", "일일"), and so are
        // longer ones without a zero ("삼삼오오", "일일이"): those need a unit or company.
        if (unit >= 0)
            p.need = longest >= 3 && allLong ? Need::Nothing : Need::Never;
        else if (groups.size() >= 2 && allLong)
            p.need = Need::Nothing;
        else if (longest >= 5 || (longest >= 3 && zero))
            p.need = Need::Nothing;
        else
            p.need = Need::Never;
        // "삼월 오일" → "3월 5일": a two-digit word ending in 일 may be a day after a month.
        if (p.need == Need::Never && groups.size() == 1 && end.unit < 0 && unit < 0 &&
            groups[0].size() == 2 && t[i].reading.numeral.endsWith(u'일') &&
            sinoDigit(t[i].reading.numeral.at(0)) > 0) {
            p.unit = withFlag(DayOfMonth);
            p.text = QString(groups[0].at(0)) + unitText(p.unit);
            p.need = Need::MonthBefore;
        }
        return p;
    }

    std::optional<Phrase> nativePhrase(qsizetype i)
    {
        NativeNumeral n = t[i].reading.native;
        qsizetype last = i;
        // "스물 다섯 살": the tens and the ones said as two words.
        if (n.value % 10 == 0 && n.value >= 10 && t[i].bare() && joinable(i) &&
            t[i + 1].reading.kind == Kind::Native && t[i + 1].reading.native.value < 10) {
            n.value += t[i + 1].reading.native.value;
            n.attributive = t[i + 1].reading.native.attributive;
            last = i + 1;
        }
        Phrase p;
        p.first = i;
        // "한 두 개", "두 세 명" are "one or two", "two or three", said as words (한두, 두세)
        // even when the recognizer spaces them. ("한 세 시간" is about three hours.)
        if (n.value < 10 && t[i].bare() && joinable(i) && t[i + 1].reading.kind == Kind::Native &&
            t[i + 1].reading.native.value == n.value + 1) {
            qsizetype k = i + 1;
            QStringView rest;
            if (t[k].bare() && unitAfter(k, rest) >= 0)
                ++k;
            p.last = k;
            p.need = Need::Never;
            return p;
        }
        const Reading& end = t[last].reading;
        p.last = last;
        p.rest = end.rest;
        int unit = end.unit;
        const bool glued = unit >= 0;
        QStringView rest;
        // Only a counter is taken from the next word: "한 세 시간" has 세 as a numeral, not as
        // the unit of age.
        if (unit < 0 && end.rest.isEmpty() && (unit = unitAfter(last, rest)) >= 0) {
            if (at(unit).flags & Native) {
                p.last = last + 1;
                p.rest = rest;
            } else {
                unit = -1;
            }
        }
        p.unit = unit;
        p.need = Need::Never;
        if (unit < 0 || !(at(unit).flags & Native) || !n.attributive)
            return p;
        // Written together these are other words: 세대 (generation), 한시 (a poem), 세배
        // (the New Year's bow), 열병 (fever), 열대 (the tropics) …
        static constexpr std::u16string_view words[] = {u"세대", u"한시", u"세시", u"한잔",
                                                        u"한대", u"한장", u"한곳", u"한배",
                                                        u"세배", u"열병", u"열대", u"두대"};
        if (glued) {
            const QStringView stem =
                t[i].core.first(t[i].reading.numeral.size() + qsizetype(at(unit).spoken.size()));
            for (std::u16string_view w : words)
                if (stem == QStringView(w))
                    return p;
        }
        // "일을 한 시간" is the time one worked: 한 after an object is the verb. The word
        // before is read whole, marks and all ("50%를"), as a second run sees it.
        if (n.value == 1 && i > 0 && t[i].core.startsWith(u'한') && t[i].lead.isEmpty()) {
            const QStringView before = t[i - 1].trail.isEmpty() ? t[i - 1].core : t[i - 1].trail;
            if (before.endsWith(u'을') || before.endsWith(u'를'))
                return p;
        }
        // "한 잔 하자" is the idiom for a drink together, not a count.
        if (n.value == 1 && at(unit).spoken == u"잔"sv && p.rest.isEmpty() &&
            p.last + 1 < t.size() && t[p.last].trail.isEmpty() &&
            (t[p.last + 1].core.startsWith(u'하') || t[p.last + 1].core.startsWith(u'할') ||
             t[p.last + 1].core.startsWith(u'했') || t[p.last + 1].core.startsWith(u'합')))
            return p;
        p.need = Need::Nothing;
        p.text = QString::number(n.value) + unitText(unit);
        return p;
    }
};

} // namespace

QString apply(const QString& text)
{
    QStringView trailing;
    const QList<Token> tokens = tokenize(text, trailing);
    QList<Phrase> phrases = Reader(tokens).phrases();

    // Phrases that wait for their neighbours are settled until nothing changes.
    for (Phrase& p : phrases)
        p.converts = p.need == Need::Nothing;
    auto convertedBefore = [&](qsizetype k, int* unit, QStringView* rest) -> bool {
        // Numbers on another line are no company.
        const qsizetype token = phrases[k].first - 1;
        if (token < 0 || hasLineBreak(tokens[token + 1].space))
            return false;
        if (k > 0 && phrases[k - 1].last == token && phrases[k - 1].converts) {
            if (unit)
                *unit = phrases[k - 1].unit, *rest = phrases[k - 1].rest;
            return true;
        }
        return writtenInDigits(tokens[token], unit, rest);
    };
    auto convertedAfter = [&](qsizetype k, int* unit) -> bool {
        const qsizetype token = phrases[k].last + 1;
        if (token >= tokens.size() || hasLineBreak(tokens[token].space))
            return false;
        if (k + 1 < phrases.size() && phrases[k + 1].first == token && phrases[k + 1].converts) {
            if (unit)
                *unit = phrases[k + 1].unit;
            return true;
        }
        return writtenInDigits(tokens[token], unit);
    };
    // Sweeping forwards and then backwards settles a chain ("이 층 이 층 … 삼 층") at once.
    const qsizetype count = phrases.size();
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype step = 0; step < 2 * count; ++step) {
            const qsizetype k = step < count ? step : 2 * count - 1 - step;
            Phrase& p = phrases[k];
            if (p.converts)
                continue;
            int unit = -1;
            QStringView rest;
            bool yes = false;
            switch (p.need) {
            case Need::Nothing:
            case Need::Never:
                break;
            case Need::Neighbour:
                yes = convertedBefore(k, nullptr, nullptr) || convertedAfter(k, nullptr);
                break;
            case Need::MonthBefore:
                yes = convertedBefore(k, &unit, &rest) && unit >= 0 && (at(unit).flags & Month) &&
                      rest.isEmpty();
                break;
            case Need::UnitAfter:
                yes = convertedAfter(k, &unit) && unit >= 0;
                break;
            case Need::FractionBefore:
                yes = convertedBefore(k, &unit, &rest) && unit >= 0 && at(unit).spoken == u"분"sv &&
                      rest == QStringView(u"의");
                break;
            }
            if (yes)
                p.converts = changed = true;
        }
    }

    bool any = false;
    for (const Phrase& p : phrases)
        any = any || p.converts;
    if (!any)
        return text;

    QString out;
    out.reserve(text.size());
    qsizetype k = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        while (k < phrases.size() && phrases[k].last < i)
            ++k;
        if (k < phrases.size() && phrases[k].first == i && phrases[k].converts) {
            const Phrase& p = phrases[k];
            out += token.space;
            out += token.lead;
            out += p.text;
            out += p.rest;
            out += tokens[p.last].trail;
            i = p.last;
            continue;
        }
        out += token.space;
        out += token.lead;
        out += token.core;
        out += token.trail;
    }
    out += trailing;
    return out;
}

} // namespace SpokenNumbers
