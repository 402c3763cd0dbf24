/*
 * Holds the table of units and the list of particles, and searches both from front to back. A unit
 * is known to callers by its position in the table, which count(), at(), withFlag() and unitOf()
 * share. unitOf() splits a word into a unit and what follows it, and relies on isParticle() to
 * refuse words that merely begin like a unit.
 */
#include "NumberUnits.h"

#include <iterator>

namespace NumberUnits {

namespace {

// Short names keep the table rows narrow. Flags are combined by OR: N | D is 1 | 4 = 5.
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

// A word that continues otherwise ("사장", "천사들", "오십견") is not a number.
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

} // namespace

int count()
{
    return int(std::size(units));
}

// The index is not checked: it must lie between 0 and count() - 1, so the -1 that withFlag() and
// unitOf() can return has to be ruled out first.
const Unit& at(int index)
{
    return units[index];
}

// Table order decides when several units carry the flag: Money gives 원, which stands before 달러.
// With several bits in `flag`, one shared bit is enough.
int withFlag(unsigned flag)
{
    for (int u = 0; u < count(); ++u)
        if (units[u].flags & flag)
            return u;
    return -1;
}

// Compares the whole of `s`, so a chain of particles counts only if it is listed as such: "까지는"
// is, "까지의" is not. Empty text gives false.
bool isParticle(QStringView s)
{
    for (std::u16string_view p : particles)
        if (s == QStringView(p))
            return true;
    return false;
}

// The longest fitting unit wins, whatever the table order. "시간" fits 시 with the particle 간 left
// over, then 시간 with nothing left, and the longer one is returned. "시장" gives -1, since 장 is not a
// particle.
int unitOf(QStringView word, QStringView& rest)
{
    int best = -1;
    for (int u = 0; u < count(); ++u) {
        const QStringView spoken(units[u].spoken);
        if (!word.startsWith(spoken))
            continue;
        // A view into the caller's text, so `rest` is good only as long as that text. It is left
        // untouched when no unit fits.
        const QStringView after = word.mid(spoken.size());
        if ((after.isEmpty() || isParticle(after)) &&
            (best < 0 || spoken.size() > qsizetype(units[best].spoken.size()))) {
            best = u;
            rest = after;
        }
    }
    return best;
}

} // namespace NumberUnits
