#pragma once

#include <QStringView>

#include <string_view>

// The words a number is written together with once it is in digits ("3층", "2026년", "35,000원")
// and what they mean for how it is written, and the particles that may follow a number or its
// unit in the same word.
namespace NumberUnits {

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

// Every unit, in a fixed order: an index names one.
int count();
const Unit& at(int index);
// The index of the unit flagged `flag` first; -1 when none is.
int withFlag(unsigned flag);

// What may follow a number or its unit in the same word: particles, the copula, a few bound
// nouns.
bool isParticle(QStringView s);
// The unit that a word starts with, when the rest of the word is a particle (or nothing);
// -1 when there is none.
int unitOf(QStringView word, QStringView& rest);

} // namespace NumberUnits
