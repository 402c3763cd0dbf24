#include "SpokenNumbers.h"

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

// ---- Units and counters ---------------------------------------------------------------------

enum UnitFlag : unsigned {
    // Written in digits after a native numeral too ("두 시" → "2시"). Counters left out on
    // purpose: 번 ("한 번 해 봐"), 가지, 달, 사람, 분 (honorific persons: "세 분" is not
    // minutes), 층 ("두 층" is two floors, "2층" the second floor), 줄, 판, 채, 척.
    Native = 1u << 0,
    // Amounts and counts take thousands separators ("35,000원", "1,200명"); years, rooms,
    // floors, lines and other numbers that name something do not.
    Grouped = 1u << 1,
    // "이" before this word is also the demonstrative "this": "이 층에는", "이 분께서".
    Demonstrative = 1u << 2,
    // A single Sino-Korean syllable may be written together with it ("삼월", "삼층", "일년");
    // for other units the glued form is an ordinary word ("사장", "사회", "이번", "사원").
    Glues = 1u << 3,
    // Said after a single syllable it is a date only right after a month ("삼월 오일"; "오일"
    // alone is oil).
    DayOfMonth = 1u << 4,
    // Hours: a Sino-Korean numeral is an hour only up to 24 ("이천 시" is the city Icheon).
    Hour = 1u << 5,
    Month = 1u << 6,
    // Written together with 이 it is also a word of its own ("이월" is carried over, "이층" the
    // upper floor): a number only among numbers.
    WordWithTwo = 1u << 7,
    // Money: 십 백 천 만 are written together with it as often as apart ("천원", "만원이요").
    Money = 1u << 8,
};

struct Unit {
    std::u16string_view spoken;
    std::u16string_view written;
    unsigned flags;
};

constexpr unsigned N = Native, G = Grouped, D = Demonstrative, J = Glues;

// Words a number is written together with when it is written in digits ("3층", "2026년").
constexpr Unit units[] = {
    {u"년", u"", J},
    {u"년도", u"", 0},
    {u"년생", u"", 0},
    {u"년간", u"", 0},
    {u"월", u"", J | Month | WordWithTwo},
    {u"일", u"", D | DayOfMonth},
    {u"일간", u"", 0},
    {u"시", u"", N | D | Hour},
    {u"시간", u"", N | D},
    {u"분", u"", D},
    {u"초", u"", D},
    {u"개월", u"", N | J},
    {u"주", u"", N | D},
    {u"주일", u"", D},
    {u"주년", u"", J},
    {u"층", u"", D | J | WordWithTwo},
    {u"호", u"", D},
    {u"호선", u"", J},
    {u"호실", u"", 0},
    {u"번", u"", D},
    {u"번지", u"", 0},
    {u"번째", u"", N},
    {u"동", u"", D},
    {u"원", u"", G | Money},
    {u"달러", u"", G | Money},
    {u"엔", u"", G | Money},
    {u"위안", u"", G | Money},
    {u"유로", u"", G | Money},
    {u"퍼센트", u"%", 0},
    {u"프로", u"%", D},
    {u"도", u"", D},
    {u"세", u"", 0},
    {u"세기", u"", D},
    {u"학년", u"", J},
    {u"학기", u"", 0},
    {u"학번", u"", 0},
    {u"교시", u"", J},
    {u"회", u"", D},
    {u"회차", u"", 0},
    {u"차", u"", D},
    {u"등", u"", D},
    {u"위", u"", D},
    {u"점", u"", G | D},
    {u"명", u"", N | G},
    {u"개", u"", N | G | D},
    {u"대", u"", N | G | D},
    {u"권", u"", N | G | D},
    {u"장", u"", N | G | D},
    {u"병", u"", N | G | D},
    {u"잔", u"", N | G | D},
    {u"마리", u"", N | G},
    {u"배", u"", N | D},
    {u"곳", u"", N | G | D},
    {u"군데", u"", N},
    {u"건", u"", N | G | D},
    {u"살", u"", N},
    {u"켤레", u"", N | G},
    {u"벌", u"", N | G},
    {u"송이", u"", N | G},
    {u"그루", u"", N | G},
    {u"자루", u"", N | G},
    {u"봉지", u"", N | G},
    {u"그릇", u"", N | G},
    {u"접시", u"", N | G},
    {u"조각", u"", N | G},
    {u"캔", u"", N | G},
    {u"팩", u"", N | G},
    {u"알", u"", N | G},
    {u"쌍", u"", N | G},
    {u"가구", u"", G},
    {u"인분", u"", J},
    {u"반", u"", D}, // a class: "삼 반"; "세 시 반" is half past and not after a numeral
    {u"박", u"", D},
    {u"쪽", u"", D},
    {u"페이지", u"", D},
    {u"킬로", u"", G},
    {u"킬로그램", u"", G},
    {u"킬로미터", u"", G},
    {u"미터", u"", G},
    {u"센티", u"", G},
    {u"센티미터", u"", G},
    {u"밀리", u"", G},
    {u"밀리미터", u"", G},
    {u"밀리리터", u"", G},
    {u"그램", u"", G},
    {u"리터", u"", G},
    {u"톤", u"", G},
    {u"평", u"", G},
};

constexpr int unitCount = int(std::size(units));

// What may follow a number or its unit in the same word: particles, the copula, and a few
// bound nouns. A word that continues otherwise ("사장", "천사들", "오십견") is not a number.
constexpr std::u16string_view particles[] = {
    u"에",     u"에서",   u"에는",   u"에도",   u"에만",   u"에서는", u"에서도", u"에서부터",
    u"은",     u"는",     u"이",     u"가",     u"을",     u"를",     u"도",     u"만",
    u"만큼",   u"까지",   u"까지는", u"까지도", u"까지만", u"부터",   u"부터는", u"째",
    u"짜리",   u"씩",     u"쯤",     u"쯤에",   u"경",     u"경에",   u"간",     u"의",
    u"로",     u"으로",   u"로는",   u"으로는", u"로도",   u"으로도", u"이나",   u"나",
    u"과",     u"와",     u"하고",   u"이랑",   u"랑",     u"에게",   u"한테",   u"마다",
    u"밖에",   u"뿐",     u"이다",   u"입니다", u"이에요", u"예요",   u"에요",   u"이야",
    u"야",     u"이고",   u"이면",   u"면",     u"인데",   u"이지만", u"이었다", u"였다",
    u"였어",   u"이었어", u"이라고", u"라고",   u"이요",   u"요",     u"이죠",   u"죠",
    u"이네요", u"네요",   u"인가요", u"인가",   u"인지",   u"이라서", u"라서",   u"이니까",
    u"니까",   u"여",     u"가량",   u"이상",   u"이하",   u"이내",   u"미만",   u"전",
    u"후",     u"이라도", u"라도",   u"이든",   u"든",     u"째로",   u"대로",   u"이라",
    u"라",     u"이서",
};

bool isParticle(QStringView s)
{
    for (std::u16string_view p : particles)
        if (s == QStringView(p))
            return true;
    return false;
}

// The unit that a word starts with, when the rest of the word is a particle (or nothing).
int unitOf(QStringView word, QStringView& rest)
{
    int best = -1;
    for (int u = 0; u < unitCount; ++u) {
        const QStringView spoken(units[u].spoken);
        if (!word.startsWith(spoken))
            continue;
        const QStringView after = word.mid(spoken.size());
        if ((after.isEmpty() || isParticle(after)) &&
            (best < 0 || spoken.size() > qsizetype(units[best].spoken.size()))) {
            best = u;
            rest = after;
        }
    }
    return best;
}

// ---- Numerals -------------------------------------------------------------------------------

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

struct Sino {
    qint64 value = 0;
    bool positional = false; // has 십 백 천 만 억 조
};

// A composed Sino-Korean numeral ("이천이십육", "삼만오천", "십"), or a lone 영/공. Two digits
// in a row are not a composed numeral: they are read digit by digit.
std::optional<Sino> parseSino(QStringView s)
{
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() == 1 && isZero(s.at(0)))
        return Sino{0, false};
    qint64 total = 0, section = 0;
    int digit = -1;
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
            lastSmall = 10000;
            lastLarge = p;
            positional = true;
        } else {
            return std::nullopt;
        }
    }
    return Sino{total + section + (digit < 0 ? 0 : digit), positional};
}

// Digits read one by one ("공일공", "일이삼사"): at least two of 영 공 일 … 구.
std::optional<QString> parseDigits(QStringView s)
{
    if (s.size() < 2)
        return std::nullopt;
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

struct NativeNumeral {
    int value = 0;
    bool attributive = true; // the form said before a counter: 한 두 세 네 스무
};

// Native numerals up to 99: 열 스물 서른 … with 하나/한 … 아홉 after them.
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
            n.attributive = word != u"스물"sv;
            rest = rest.mid(qsizetype(word.size()));
            break;
        }
    }
    if (!rest.isEmpty() && !stuck) {
        for (const auto& [word, value, attributive] : ones) {
            if (rest == QStringView(word)) {
                n.value += value;
                n.attributive = attributive;
                rest = QStringView();
                break;
            }
        }
    }
    if (n.value == 0 || !rest.isEmpty())
        return std::nullopt;
    return n;
}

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

int unitWith(unsigned flag)
{
    for (int u = 0; u < unitCount; ++u)
        if (units[u].flags & flag)
            return u;
    return -1;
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
    const Unit& u = units[unit];
    return QStringView(u.written.empty() ? u.spoken : u.written).toString();
}

QString withUnit(qint64 value, const QString& fraction, int unit, bool negative)
{
    const bool grouped = unit < 0 ? value >= 10000 : (units[unit].flags & Grouped);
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
                   (core.mid(1) == u"에서"sv || core.mid(1) == u"부터"sv);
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
               unitOf(next.core, rest) < 0 && next.core != u"점"sv;
    }

    // The unit said as the next word, if there is one.
    int unitAfter(qsizetype i, QStringView& rest) const
    {
        if (!joinable(i) || !t[i].bare())
            return -1;
        const int unit = unitOf(t[i + 1].core, rest);
        // "삼 대 일" is a score, three to one: there 대 is "versus".
        if (unit >= 0 && units[unit].spoken == u"대"sv && rest.isEmpty() && joinable(i + 1) &&
            scoreAt(i + 2))
            return -1;
        return unit;
    }

    std::optional<Phrase> phraseAt(qsizetype i)
    {
        const Token& token = t[i];
        if (token.core == u"마이너스"sv && token.trail.isEmpty() && joinable(i) &&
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
            p.unit = unitWith(Month);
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
            if (next.numeral == u"일"sv && next.unit < 0) {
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
            t[last + 1].core == u"점"sv && t[last + 1].trail.isEmpty() && joinable(last + 1) &&
            isFraction(t[last + 2].reading)) {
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
            unit = unitWith(DayOfMonth);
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
            if (end.rest == u"에서"sv || end.rest == u"부터"sv) {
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
        const Unit& u = units[unit];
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
            p.unit = unitWith(DayOfMonth);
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
            if (units[unit].flags & Native) {
                p.last = last + 1;
                p.rest = rest;
            } else {
                unit = -1;
            }
        }
        p.unit = unit;
        p.need = Need::Never;
        if (unit < 0 || !(units[unit].flags & Native) || !n.attributive)
            return p;
        // Written together these are other words: 세대 (generation), 한시 (a poem), 세배
        // (the New Year's bow), 열병 (fever), 열대 (the tropics) …
        static constexpr std::u16string_view words[] = {u"세대", u"한시", u"세시", u"한잔",
                                                        u"한대", u"한장", u"한곳", u"한배",
                                                        u"세배", u"열병", u"열대", u"두대"};
        if (glued) {
            const QStringView stem =
                t[i].core.first(t[i].reading.numeral.size() + qsizetype(units[unit].spoken.size()));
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
        if (n.value == 1 && units[unit].spoken == u"잔"sv && p.rest.isEmpty() &&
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
                yes = convertedBefore(k, &unit, &rest) && unit >= 0 &&
                      (units[unit].flags & Month) && rest.isEmpty();
                break;
            case Need::UnitAfter:
                yes = convertedAfter(k, &unit) && unit >= 0;
                break;
            case Need::FractionBefore:
                yes = convertedBefore(k, &unit, &rest) && unit >= 0 &&
                      units[unit].spoken == u"분"sv && rest == u"의"sv;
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
