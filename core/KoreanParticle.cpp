#include "KoreanParticle.h"

#include <QHash>

namespace KoreanParticle {

namespace {

constexpr Ending V = Ending::Vowel;
constexpr Ending L = Ending::Rieul;
constexpr Ending C = Ending::Consonant;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The Korean names of the Latin letters: 에이, 비, 씨, … 엘, 엠, 엔, … 알, … 제트.
Ending letterEnding(QChar letter)
{
    switch (letter.toUpper().unicode()) {
    case u'L': // 엘
    case u'R': // 알
        return L;
    case u'M': // 엠
    case u'N': // 엔
        return C;
    default:
        return V;
    }
}

// Sino-Korean digits: 영 일 이 삼 사 오 육 칠 팔 구.
Ending digitEnding(QChar digit)
{
    static constexpr Ending endings[10] = {C, L, V, C, V, V, C, L, L, V};
    return endings[digit.unicode() - u'0'];
}

// A number is read in full: "10" is 십, not 영; "2000" is 이천; "100000" is 십만.
Ending numberEnding(QStringView digits)
{
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits[digits.size() - 1 - zeros] == u'0')
        ++zeros;
    if (zeros == 0)
        return digitEnding(digits.back());
    if (zeros == digits.size())
        return C; // 영
    switch (zeros % 4) {
    case 1: // 십
    case 2: // 백
    case 3: // 천
        return C;
    }
    // 만, 억, 조, 경
    switch (zeros / 4) {
    case 3:
        return V; // 조
    default:
        return C;
    }
}

// Key names and the words around them, read as Koreans say them.
const QHash<QString, Ending>& wordEndings()
{
    static const QHash<QString, Ending> words = {
        {QStringLiteral("space"), V},     // 스페이스
        {QStringLiteral("enter"), V},     // 엔터
        {QStringLiteral("return"), C},    // 리턴
        {QStringLiteral("tab"), C},       // 탭
        {QStringLiteral("esc"), V},       // 이에스시
        {QStringLiteral("escape"), V},    // 이스케이프
        {QStringLiteral("backspace"), V}, // 백스페이스
        {QStringLiteral("del"), L},       // 델
        {QStringLiteral("delete"), V},    // 딜리트
        {QStringLiteral("ins"), V},       // 인서트
        {QStringLiteral("insert"), V},    // 인서트
        {QStringLiteral("home"), C},      // 홈
        {QStringLiteral("end"), V},       // 엔드
        {QStringLiteral("pgup"), C},      // 페이지 업
        {QStringLiteral("pgdown"), C},    // 페이지 다운
        {QStringLiteral("up"), C},        // 업
        {QStringLiteral("down"), C},      // 다운
        {QStringLiteral("left"), V},      // 레프트
        {QStringLiteral("right"), V},     // 라이트
        {QStringLiteral("ctrl"), L},      // 컨트롤
        {QStringLiteral("control"), L},   // 컨트롤
        {QStringLiteral("alt"), V},       // 알트
        {QStringLiteral("shift"), V},     // 시프트
        {QStringLiteral("super"), V},     // 슈퍼
        {QStringLiteral("meta"), V},      // 메타
        {QStringLiteral("win"), C},       // 윈
        {QStringLiteral("menu"), V},      // 메뉴
        {QStringLiteral("print"), V},     // 프린트
        {QStringLiteral("pause"), V},     // 퍼즈
        {QStringLiteral("lock"), C},      // 록 (Caps Lock, Num Lock)
        {QStringLiteral("capslock"), C},  // 캡스 록
        {QStringLiteral("numlock"), C},   // 넘 록
        {QStringLiteral("wordlark"), V},  // 워드라크
    };
    return words;
}

// Symbols by their Korean names.
const QHash<char16_t, Ending>& symbolEndings()
{
    static const QHash<char16_t, Ending> symbols = {
        {u'=', L},      // 이퀄
        {u'-', V},      // 마이너스
        {u'+', V},      // 플러스
        {u'[', V},      // 왼쪽 대괄호
        {u']', V},      // 오른쪽 대괄호
        {u'\'', V},     // 작은따옴표
        {u'"', V},      // 큰따옴표
        {u';', C},      // 세미콜론
        {u':', C},      // 콜론
        {u'\\', V},     // 백슬래시
        {u',', V},      // 쉼표
        {u'/', V},      // 슬래시
        {u'.', V},      // 마침표
        {u'`', C},      // 백틱
        {u'~', V},      // 물결표
        {u'*', V},      // 별표
        {u'#', C},      // 샵
        {u'%', V},      // 퍼센트
        {u'&', V},      // 앰퍼샌드
        {u'_', V},      // 밑줄
        {u'\u2190', V}, // ← 왼쪽 화살표
        {u'\u2192', V}, // → 오른쪽 화살표
        {u'\u2191', V}, // ↑ 위쪽 화살표
        {u'\u2193', V}, // ↓ 아래쪽 화살표
        {u'\u21A9', C}, // ↩ 리턴
        {u'\u21E5', C}, // ⇥ 탭
        {u'\u232B', V}, // ⌫ 백스페이스
        {u'\u238B', V}, // ⎋ 이에스시
        {u'\u2326', V}, // ⌦ 딜리트
        {u'\u2318', V}, // ⌘ 커맨드
        {u'\u2325', C}, // ⌥ 옵션
        {u'\u2303', L}, // ⌃ 컨트롤
        {u'\u21E7', V}, // ⇧ 시프트
    };
    return symbols;
}

bool isVowelLetter(QChar c)
{
    switch (c.toLower().unicode()) {
    case u'a':
    case u'e':
    case u'i':
    case u'o':
    case u'u':
        return true;
    default:
        return false;
    }
}

// An English word by how it is usually written in Hangul: "file" 파일, "home" 홈, "lab" 랩,
// "back" 백, "json" 제이슨, but "text" 텍스트, "model" 모델, "mode" 모드.
Ending englishWordEnding(QStringView word)
{
    const QString w = word.toString().toLower();
    const qsizetype n = w.size();
    const QChar last = w.back();
    const QChar before = n >= 2 ? w[n - 2] : QChar();
    if (last == u'l')
        return L;
    if (last == u'm' || last == u'n')
        return C;
    if (w.endsWith(QLatin1String("ng")) || w.endsWith(QLatin1String("ck")))
        return C;
    // A short vowel before b, k, p or t: 랩, 킷, 탭, 북.
    if ((last == u'b' || last == u'k' || last == u'p' || last == u't') && isVowelLetter(before))
        return C;
    // A silent e after l, m or n: 파일, 홈, 라인.
    if (last == u'e' && n >= 3 && !isVowelLetter(before)) {
        if (before == u'l')
            return L;
        if (before == u'm' || before == u'n')
            return C;
    }
    return V;
}

Ending latinEnding(QStringView word)
{
    const auto known = wordEndings().constFind(word.toString().toLower());
    if (known != wordEndings().constEnd())
        return *known;
    // One letter, or an abbreviation in capitals, is read letter by letter.
    bool capitals = true;
    for (QChar c : word)
        capitals = capitals && c.isUpper();
    if (word.size() == 1 || capitals)
        return letterEnding(word.back());
    return englishWordEnding(word);
}

// Hangul compatibility letters are read by their names: ㄱ 기역, ㄹ 리을, ㅏ 아.
Ending jamoEnding(char16_t c)
{
    if (c == 0x3139) // ㄹ
        return L;
    return c <= 0x314E ? C : V;
}

bool isClosingQuote(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u'\u201D': // ”
    case u'\u2019': // ’
    case u'\u00BB': // »
    case u'\u300D': // 」
    case u'\u300F': // 』
        return true;
    default:
        return false;
    }
}

// The name as it is read before the particle: a closing quote whose opening one comes earlier
// is passed over ("\"마이크\"를" follows 마이크), and so is a parenthesis after the name
// ("encoder.onnx(127 MB)" follows encoder.onnx).
QStringView spokenPart(QStringView name)
{
    for (;;) {
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
        if (name.size() < 2)
            return name;
        const QChar last = name.back();
        if (last == u')') {
            const qsizetype open = name.lastIndexOf(u'(');
            if (open > 0) {
                name = name.first(open);
                continue;
            }
            return name;
        }
        if (isClosingQuote(last)) {
            const QStringView inner = name.first(name.size() - 1);
            const bool quoted = inner.contains(last) ||
                                (last == u'\u201D' && inner.contains(u'\u201C')) ||
                                (last == u'\u2019' && inner.contains(u'\u2018')) ||
                                (last == u'\u00BB' && inner.contains(u'\u00AB')) ||
                                (last == u'\u300D' && inner.contains(u'\u300C')) ||
                                (last == u'\u300F' && inner.contains(u'\u300E'));
            if (quoted) {
                name = inner;
                continue;
            }
        }
        return name;
    }
}

} // namespace

Ending ending(QStringView name)
{
    name = spokenPart(name);
    if (name.isEmpty())
        return V;
    const QChar last = name.back();
    const char16_t c = last.unicode();
    if (c >= 0xAC00 && c <= 0xD7A3) {
        const int final = (c - 0xAC00) % 28;
        if (final == 0)
            return V;
        return final == 8 ? L : C;
    }
    if (c >= 0x3131 && c <= 0x3163)
        return jamoEnding(c);
    if (isAsciiDigit(last)) {
        qsizetype start = name.size();
        while (start > 0 && isAsciiDigit(name[start - 1]))
            --start;
        return numberEnding(name.sliced(start));
    }
    if (isAsciiLetter(last)) {
        qsizetype start = name.size();
        while (start > 0 && isAsciiLetter(name[start - 1]))
            --start;
        return latinEnding(name.sliced(start));
    }
    const auto symbol = symbolEndings().constFind(c);
    if (symbol != symbolEndings().constEnd())
        return *symbol;
    return V;
}

QString particle(QStringView name, Particle particle)
{
    const Ending e = ending(name);
    const bool consonant = e != Ending::Vowel;
    switch (particle) {
    case Particle::Object:
        return consonant ? QStringLiteral("을") : QStringLiteral("를");
    case Particle::Subject:
        return consonant ? QStringLiteral("이") : QStringLiteral("가");
    case Particle::Topic:
        return consonant ? QStringLiteral("은") : QStringLiteral("는");
    case Particle::Direction:
        return e == Ending::Consonant ? QStringLiteral("으로") : QStringLiteral("로");
    case Particle::With:
        return consonant ? QStringLiteral("과") : QStringLiteral("와");
    }
    return {};
}

QString attach(const QString& name, Particle p)
{
    return name + particle(name, p);
}

} // namespace KoreanParticle
