// Spoken punctuation and spoken numbers on any text: no crash, running either twice changes
// nothing, text without a syllable that can start a command or a number-word comes back as it
// was, and the marks never drop a word that is not a command.
#include "SpokenNumbers.h"
#include "SpokenPunctuation.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

// Syllables and words that make up numbers, units, particles and command names, so that the
// fuzzer builds real phrases quickly; other bytes give any UTF-16 code unit. Each two bytes
// (little-endian) not divisible by 8 pick the piece (value >> 3) % count: the seeds are written
// so, and adding pieces anywhere but at the end changes what they say.
const char16_t* const pieces[] = {
    u"일",       u"이",     u"삼",     u"사",    u"오",     u"육",     u"칠",   u"팔",
    u"구",       u"영",     u"공",     u"십",    u"백",     u"천",     u"만",   u"억",
    u"조",       u"한",     u"두",     u"세",    u"네",     u"다섯",   u"열",   u"스무",
    u"스물",     u"서른",   u"하나",   u"둘",    u"셋",     u"유월",   u"시월", u"마이너스",
    u"점",       u"시",     u"분",     u"초",    u"년",     u"월",     u"층",   u"호선",
    u"원",       u"명",     u"개",     u"살",    u"시간",   u"번째",   u"번",   u"퍼센트",
    u"프로",     u"도",     u"에서",   u"부터",  u"의",     u"에",     u"은",   u"를",
    u"을",       u"반",     u"마침표", u"쉼표",  u"물음표", u"느낌표", u"줄",   u"바꿈",
    u"줄바꿈",   u"다음",   u"새",     u"문단",  u"따옴표", u"괄호",   u"열고", u"닫고",
    u"말줄임표", u"콜론",   u"물결표", u" ",     u" ",      u" ",      u"  ",   u"\n",
    u"\t",       u".",      u",",      u"?",     u"!",      u"…",      u"“",    u"”",
    u"(",        u")",      u"3",      u"0",     u"%",      u"-",      u"가",   u"나",
    u"고",       u"\u2029", u"\u00a0", u"\ue000"};

// The first syllables of every number-word and command name, and of 마이너스: text with none
// of them must come back unchanged. Written out on its own, not taken from the tables.
bool mayStartSomething(QChar c)
{
    static const QString starts =
        QStringLiteral("영공일이삼사오육칠팔구십백천만억조하한둘두셋세넷네다여아열스서마쉰예유시"
                       "쉼물느말콜줄새따괄");
    return starts.contains(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text;
    for (size_t i = 0; i + 1 < size && text.size() < 400; i += 2) {
        const unsigned u = data[i] | (data[i + 1] << 8);
        if (u % 8 != 0)
            text += QString::fromUtf16(pieces[(u >> 3) % std::size(pieces)]);
        else
            text += QChar(char16_t(u >> 3 | (data[i + 1] & 0x80 ? 0xA000 : 0)));
    }

    bool none = true;
    for (QChar c : text)
        none = none && !mayStartSomething(c);

    const QString numbers = SpokenNumbers::apply(text);
    if (SpokenNumbers::apply(numbers) != numbers)
        abort();
    const QString marks = SpokenPunctuation::apply(text);
    if (SpokenPunctuation::apply(marks) != marks)
        abort();
    if (none && (numbers != text || marks != text))
        abort();
    // Every word that is not a command survives the marks: the dictionary's written forms
    // pass through this step as stand-in characters and are put back after it.
    if (marks.count(QChar(0xE000)) != text.count(QChar(0xE000)))
        abort();
    return 0;
}
