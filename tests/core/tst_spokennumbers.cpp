/*
 * Checks SpokenNumbers::apply, which takes Korean text and returns it with spoken numbers written
 * in digits and ordinary words left alone. Two tables hold hand-written cases: one pairs a spoken
 * form with its written form, the other lists phrases that must come back unchanged. The sweeps
 * then cover whole ranges of values by building both sides themselves: sinoWords and nativeWords
 * spell a number out, and the expected digits are put together separately. Where the same
 * syllables can be read two ways, a row in one table often has a near twin in the other, so a
 * change to the rules has to satisfy both.
 */
#include "SpokenNumbers.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Korean reading of a number as it is said, written independently of the code under test:
// 일 is not said before 십 백 천 (but is before 억 and 조), 만 alone is 10000, and words are
// spaced by 만 when spaced is set ("삼만 오천"), as the spelling rules space them.
QString sinoWords(qint64 n, bool spaced)
{
    static const QString digits[] = {u""_s,   u"일"_s, u"이"_s, u"삼"_s, u"사"_s,
                                     u"오"_s, u"육"_s, u"칠"_s, u"팔"_s, u"구"_s};
    // With zero, each group below would be skipped and the list of parts would stay empty, so zero
    // needs a word of its own.
    if (n == 0)
        return u"영"_s;
    // Spells one group of four digits, 0 to 9999, without its big unit. 1988 gives 천, 구백, 팔십 and
    // 팔, joined as 천구백팔십팔; a zero digit adds nothing.
    auto below10000 = [&](int v) {
        QString s;
        const QString places[] = {u"천"_s, u"백"_s, u"십"_s};
        const int sizes[] = {1000, 100, 10};
        for (int k = 0; k < 3; ++k) {
            const int d = v / sizes[k] % 10;
            if (d > 0)
                s += (d == 1 ? QString() : digits[d]) + places[k];
        }
        // The ones digit is spoken even when it is 1, unlike the places above it: 11 is 십일.
        if (v % 10)
            s += digits[v % 10];
        return s;
    };
    const QString big[] = {u"조"_s, u"억"_s, u"만"_s};
    const qint64 sizes[] = {1000000000000, 100000000, 10000};
    QStringList parts;
    for (int k = 0; k < 3; ++k) {
        // Cuts out the four digits that belong to this unit: for 1234567898 the 억 group is 12 and
        // the 만 group is 3456. Nothing above 조 is named, so n must stay below 10000조 or its top
        // digits are lost; the largest value in sweepAmounts, 9999999999999999, just fits.
        const int group = int(n / sizes[k] % 10000);
        // A zero group drops its unit as well, so 300000000000 is 삼천억 with no 만. Leaving out the 1
        // applies to 만 only when the whole group is 1: 15000 starts with 만, but 110000 starts with
        // 십일만.
        if (group > 0)
            parts += (group == 1 && k == 2 ? QString() : below10000(group)) + big[k];
    }
    if (n % 10000)
        parts += below10000(int(n % 10000));
    return parts.join(spaced ? u" "_s : QString());
}

// Native numerals before a counter, 1 to 99 (스무 for 20, 한 두 세 네 for the ones).
QString nativeWords(int n)
{
    static const QString tens[] = {u""_s,   u"열"_s,   u"스물"_s, u"서른"_s, u"마흔"_s,
                                   u"쉰"_s, u"예순"_s, u"일흔"_s, u"여든"_s, u"아흔"_s};
    static const QString ones[] = {u""_s,     u"한"_s,   u"두"_s,   u"세"_s,   u"네"_s,
                                   u"다섯"_s, u"여섯"_s, u"일곱"_s, u"여덟"_s, u"아홉"_s};
    // 20 changes its form only when it stands alone before a counter; 25 still uses the table and
    // becomes 스물다섯.
    if (n == 20)
        return u"스무"_s;
    // n must be at most 99, since tens has no entry for 100. Hundreds before a native counter are
    // covered by the 백 번째 row instead.
    return tens[n / 10] + ones[n % 10];
}

QString withSeparators(qint64 n)
{
    QString s = QString::number(n);
    // Working from the right keeps the positions still to be visited valid, because an insertion
    // only shifts what lies after it. 1234567 gets a comma at 4, then at 1. The test i > 0 keeps
    // 100 from becoming ",100". Meant for non-negative numbers: a minus sign would be counted as a
    // digit.
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, u',');
    return s;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which fills its table first. Renaming one of a pair without the other breaks that link.
class TestSpokenNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // How each is written follows the spelling rules: a number written in digits is written
    // together with its unit ("3시 30분", "2026년", "3층"); amounts take thousands separators,
    // years, rooms, floors and lines do not; amounts from 억 up are written in groups of 만
    // ("12억 3456만 7898").
    void digits_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("written");

        // Sino-Korean numerals with units.
        QTest::newRow("date") << u"이천이십육 년 삼 월 십사 일"_s << u"2026년 3월 14일"_s;
        QTest::newRow("date glued") << u"이천이십육년 삼월 십사일"_s << u"2026년 3월 14일"_s;
        // A gap inside the number does not split it: 이천 and 이십육 add up to 2026 because the second
        // part fits below the first.
        QTest::newRow("year spaced oddly") << u"이천 이십육 년"_s << u"2026년"_s;
        // In 일 일 the first syllable is the number and the second the unit for days, so the same
        // word must be read in two ways side by side.
        QTest::newRow("new year's day") << u"이천이십칠 년 일 월 일 일"_s << u"2027년 1월 1일"_s;
        QTest::newRow("amount") << u"삼만 오천 원"_s << u"35,000원"_s;
        QTest::newRow("amount glued") << u"삼만오천 원"_s << u"35,000원"_s;
        QTest::newRow("amount with 만 apart") << u"삼 만 원"_s << u"30,000원"_s;
        QTest::newRow("만 and more") << u"만 오천 원짜리"_s << u"15,000원짜리"_s;
        QTest::newRow("year of birth") << u"구십육 년생"_s << u"96년생"_s;
        QTest::newRow("year said whole") << u"천구백팔십팔 년"_s << u"1988년"_s;
        QTest::newRow("the first of March") << u"삼 월 일 일"_s << u"3월 1일"_s;
        QTest::newRow("만 alone") << u"만 원"_s << u"10,000원"_s;
        QTest::newRow("천 alone") << u"천 원"_s << u"1,000원"_s;
        QTest::newRow("백 alone") << u"백 원"_s << u"100원"_s;
        // A bare 천 or 만 glued to 원 is an amount, while 천사, 천명, 만일 and 만세 in the other table begin
        // with the same syllables and must stay.
        QTest::newRow("천원 glued") << u"천원짜리"_s << u"1,000원짜리"_s;
        QTest::newRow("만원 glued") << u"만원이요"_s << u"10,000원이요"_s;
        QTest::newRow("millions") << u"백이십만 원"_s << u"1,200,000원"_s;
        QTest::newRow("억") << u"삼억 원"_s << u"3억 원"_s;
        // From 억 up the groups have no thousands separators, and 원 keeps its space because the
        // number ends in a unit word. Below 억 the number ends in a digit and 원 is attached.
        QTest::newRow("억 and 만") << u"일억 이천만 원"_s << u"1억 2000만 원"_s;
        QTest::newRow("조") << u"일조 이천억 원"_s << u"1조 2000억 원"_s;
        QTest::newRow("the rules' own example")
            << u"십이억 삼천사백오십육만 칠천팔백구십팔"_s << u"12억 3456만 7898"_s;
        QTest::newRow("dollars") << u"오천 달러"_s << u"5,000달러"_s;
        QTest::newRow("people") << u"천이백 명"_s << u"1,200명"_s;
        QTest::newRow("room, no separator") << u"천이백삼 호"_s << u"1203호"_s;
        QTest::newRow("room said apart") << u"천 이백 삼 호"_s << u"1203호"_s;
        QTest::newRow("percent") << u"오십 퍼센트"_s << u"50%"_s;
        QTest::newRow("프로") << u"오십 프로"_s << u"50%"_s;
        QTest::newRow("백 프로") << u"백 프로 확실해"_s << u"100% 확실해"_s;
        QTest::newRow("percent with a particle") << u"오십 퍼센트가"_s << u"50%가"_s;
        QTest::newRow("decimal") << u"삼 점 오"_s << u"3.5"_s;
        QTest::newRow("decimal below one") << u"영 점 오"_s << u"0.5"_s;
        QTest::newRow("decimal with 공") << u"공 점 오"_s << u"0.5"_s;
        QTest::newRow("decimal digits") << u"삼 점 일사 퍼센트"_s << u"3.14%"_s;
        QTest::newRow("decimal percent") << u"삼십삼 점 삼 퍼센트"_s << u"33.3%"_s;
        QTest::newRow("floor") << u"삼 층"_s << u"3층"_s;
        QTest::newRow("floor glued") << u"삼층에서"_s << u"3층에서"_s;
        QTest::newRow("line") << u"칠 호선"_s << u"7호선"_s;
        // 이 counts as 2 here with no other number nearby, because 호선 settles the reading. The same
        // goes for 이 년 전 and 이 월에 below, but not for 이 층에는 or 이 주 in the other table.
        QTest::newRow("line two") << u"이 호선 타고"_s << u"2호선 타고"_s;
        QTest::newRow("line two glued") << u"이호선"_s << u"2호선"_s;
        QTest::newRow("two years ago") << u"이 년 전"_s << u"2년 전"_s;
        QTest::newRow("February") << u"이 월에 만나자"_s << u"2월에 만나자"_s;
        QTest::newRow("grade and class") << u"이 학년 삼 반"_s << u"2학년 3반"_s;
        QTest::newRow("floors") << u"일 층 이 층"_s << u"1층 2층"_s;
        QTest::newRow("exit") << u"칠 호선 타고 삼 번 출구"_s << u"7호선 타고 3번 출구"_s;
        // 유월 and 시월 are irregular: the usual words for 6 and 10, 육 and 십, lose their final
        // consonant before 월, so these months cannot be read from the ordinary digits.
        QTest::newRow("유월") << u"유월"_s << u"6월"_s;
        QTest::newRow("시월") << u"시월에"_s << u"10월에"_s;
        QTest::newRow("십일월") << u"십일월"_s << u"11월"_s;
        QTest::newRow("십이 월") << u"십이 월"_s << u"12월"_s;
        QTest::newRow("십일 월") << u"십일 월"_s << u"11월"_s;
        QTest::newRow("month glued") << u"삼월 오일"_s << u"3월 5일"_s;
        QTest::newRow("children's day") << u"오월 오일"_s << u"5월 5일"_s;
        // 이십일 could be 21 or the 20th day. After a month the last syllable is the unit, while 이십일
        // 세기 has a unit of its own and gives 21.
        QTest::newRow("twentieth") << u"구 월 이십일"_s << u"9월 20일"_s;
        QTest::newRow("thirty-first") << u"삼십일 일"_s << u"31일"_s;
        QTest::newRow("days") << u"삼 일 동안"_s << u"3일 동안"_s;
        QTest::newRow("century") << u"이십일 세기"_s << u"21세기"_s;
        QTest::newRow("year with particles") << u"이천이십육년에는"_s << u"2026년에는"_s;
        QTest::newRow("minutes") << u"십 분"_s << u"10분"_s;
        QTest::newRow("24 hours") << u"이십사 시간"_s << u"24시간"_s;
        QTest::newRow("24-hour clock") << u"십삼 시"_s << u"13시"_s;
        QTest::newRow("midnight") << u"영 시"_s << u"0시"_s;
        QTest::newRow("age, formal") << u"삼십 세"_s << u"30세"_s;
        QTest::newRow("decade of age") << u"이십 대 여성"_s << u"20대 여성"_s;
        QTest::newRow("grade") << u"삼학년"_s << u"3학년"_s;
        QTest::newRow("score") << u"백 점 만점"_s << u"100점 만점"_s;
        QTest::newRow("distance") << u"오 킬로미터"_s << u"5킬로미터"_s;
        QTest::newRow("months") << u"육 개월"_s << u"6개월"_s;
        // A number made of several numerals is converted even without a unit. A single syllable
        // such as 삼 is not, as the other table shows.
        QTest::newRow("a composed number alone") << u"오십 넘었어"_s << u"50 넘었어"_s;
        QTest::newRow("ninety") << u"구십"_s << u"90"_s;
        QTest::newRow("a large amount alone") << u"삼만 오천"_s << u"35,000"_s;
        QTest::newRow("about thirty") << u"삼십여 명"_s << u"30여 명"_s;

        // Native numerals with the counters that are written in digits.
        QTest::newRow("time") << u"세 시 삼십 분"_s << u"3시 30분"_s;
        QTest::newRow("afternoon") << u"오후 두 시"_s << u"오후 2시"_s;
        QTest::newRow("at three") << u"오늘 오후 세 시에 만나요"_s << u"오늘 오후 3시에 만나요"_s;
        QTest::newRow("twelve") << u"열두 시"_s << u"12시"_s;
        QTest::newRow("eleven fifty-nine") << u"열한 시 오십구 분"_s << u"11시 59분"_s;
        QTest::newRow("age") << u"스무 살"_s << u"20살"_s;
        QTest::newRow("age compound") << u"스물다섯 살"_s << u"25살"_s;
        QTest::newRow("age said apart") << u"스물 다섯 살"_s << u"25살"_s;
        QTest::newRow("age glued") << u"스무살이"_s << u"20살이"_s;
        QTest::newRow("hours") << u"두 시간"_s << u"2시간"_s;
        QTest::newRow("one hour") << u"한 시간 동안"_s << u"1시간 동안"_s;
        // The 한 before another numeral means "about" and stays a word; only 세 belongs to the
        // counter. Compare 한 두 개 in the other table, which means "one or two" and stays whole.
        QTest::newRow("about three hours") << u"한 세 시간"_s << u"한 3시간"_s;
        QTest::newRow("about thirty minutes") << u"한 삼십 분"_s << u"한 30분"_s;
        QTest::newRow("glasses") << u"세 잔"_s << u"3잔"_s;
        QTest::newRow("bottles") << u"맥주 두 병"_s << u"맥주 2병"_s;
        QTest::newRow("animals") << u"고양이 세 마리"_s << u"고양이 3마리"_s;
        QTest::newRow("books") << u"책 다섯 권"_s << u"책 5권"_s;
        QTest::newRow("cars") << u"차 두 대"_s << u"차 2대"_s;
        // With a space and a counter reading this is cars, 3대 2대. The glued 세대 in the other table
        // is the word for a generation.
        QTest::newRow("cars, a list") << u"세 대 두 대"_s << u"3대 2대"_s;
        QTest::newRow("sheets") << u"종이 열 장"_s << u"종이 10장"_s;
        QTest::newRow("things") << u"사과 열두 개"_s << u"사과 12개"_s;
        QTest::newRow("things glued") << u"세개만"_s << u"3개만"_s;
        QTest::newRow("hours glued") << u"한시간 동안"_s << u"1시간 동안"_s;
        QTest::newRow("people") << u"네 명"_s << u"4명"_s;
        QTest::newRow("people together") << u"두 명이서"_s << u"2명이서"_s;
        // Ordering a glass is a count. 한 잔 하자 in the other table has the same first two words but
        // is an invitation to drink, so the words after the counter matter too.
        QTest::newRow("one glass") << u"한 잔 주세요"_s << u"1잔 주세요"_s;
        // Counters that take either kind of numeral give the same digits.
        QTest::newRow("either: 서른 개") << u"서른 개"_s << u"30개"_s;
        QTest::newRow("either: 삼십 개") << u"삼십 개"_s << u"30개"_s;
        QTest::newRow("either: 두 개월") << u"두 개월"_s << u"2개월"_s;
        QTest::newRow("either: 삼 개월") << u"삼 개월"_s << u"3개월"_s;
        QTest::newRow("either: 오십 명") << u"오십 명"_s << u"50명"_s;
        QTest::newRow("either: 다섯 명") << u"다섯 명"_s << u"5명"_s;
        QTest::newRow("either: 열 시") << u"열 시"_s << u"10시"_s;
        QTest::newRow("either: 십 시") << u"십 시"_s << u"10시"_s;
        // Ordinals: 번째 is counted with native numerals and written with digits like any
        // counter; 첫 is not a numeral and stays.
        QTest::newRow("ordinal") << u"두 번째"_s << u"2번째"_s;
        QTest::newRow("ordinal reason") << u"세 번째 이유"_s << u"3번째 이유"_s;
        QTest::newRow("ordinal ten") << u"열 번째"_s << u"10번째"_s;
        QTest::newRow("ordinal twenty") << u"스무 번째"_s << u"20번째"_s;
        QTest::newRow("ordinal hundred") << u"백 번째 손님"_s << u"100번째 손님"_s;
        // Half past: 반 stays a word.
        QTest::newRow("half past") << u"세 시 반"_s << u"3시 반"_s;
        QTest::newRow("half past, particle") << u"두 시 반에"_s << u"2시 반에"_s;
        QTest::newRow("an hour and a half") << u"한 시간 반"_s << u"1시간 반"_s;

        // Numbers read digit by digit.
        QTest::newRow("phone") << u"공일공 일이삼사 오육칠팔"_s << u"010-1234-5678"_s;
        QTest::newRow("phone, Seoul") << u"공이 일이삼 사오육칠"_s << u"02-123-4567"_s;
        QTest::newRow("phone, particle") << u"공일공 일이삼사 오육칠팔로"_s << u"010-1234-5678로"_s;
        QTest::newRow("not a phone grouping") << u"일이삼사 오육칠팔"_s << u"1234 5678"_s;
        // Leading zeros must survive, so this cannot pass through an integer value. 공공 기관 in the
        // other table starts with the same two syllables and stays.
        QTest::newRow("code with zeros") << u"공공칠"_s << u"007"_s;
        QTest::newRow("bus number") << u"일이삼 번 버스"_s << u"123번 버스"_s;

        // The demonstrative 이 becomes a number only among numbers.
        QTest::newRow("이 after a number") << u"일 층 이 층"_s << u"1층 2층"_s;
        QTest::newRow("이 before a number") << u"이 층 삼 층"_s << u"2층 3층"_s;
        QTest::newRow("이 년 삼 개월") << u"이 년 삼 개월"_s << u"2년 3개월"_s;
        QTest::newRow("이 시 삼십 분") << u"이 시 삼십 분"_s << u"2시 30분"_s;
        QTest::newRow("이층 after a floor") << u"일 층 이층"_s << u"1층 2층"_s;
        QTest::newRow("이월 after a year") << u"이천이십육 년 이월"_s << u"2026년 2월"_s;
        QTest::newRow("이 after digits") << u"1층 이 층"_s << u"1층 2층"_s;
        QTest::newRow("이 with a comma") << u"일 층, 이 층"_s << u"1층, 2층"_s;
        QTest::newRow("이 in a longer number") << u"이십 층"_s << u"20층"_s;
        QTest::newRow("이 with a unit that is not a noun") << u"이 퍼센트"_s << u"2%"_s;
        QTest::newRow("이 in a decimal") << u"이 점 오"_s << u"2.5"_s;

        // Ranges, negatives, fractions.
        QTest::newRow("range") << u"삼에서 오 분"_s << u"3에서 5분"_s;
        QTest::newRow("range with 부터") << u"삼부터 오 층까지"_s << u"3부터 5층까지"_s;
        QTest::newRow("range with units") << u"삼 분에서 오 분"_s << u"3분에서 5분"_s;
        QTest::newRow("below zero") << u"영하 오 도"_s << u"영하 5도"_s;
        QTest::newRow("minus") << u"마이너스 삼"_s << u"-3"_s;
        QTest::newRow("minus degrees") << u"마이너스 삼 도"_s << u"-3도"_s;
        QTest::newRow("minus decimal") << u"마이너스 영 점 오"_s << u"-0.5"_s;
        // 분 is the fraction word here, not minutes, and the 일 after 의 is the number 1 although no
        // unit follows it.
        QTest::newRow("fraction") << u"삼 분의 일"_s << u"3분의 1"_s;

        // Marks and particles around the words stay where they were.
        QTest::newRow("comma and period") << u"세 시, 삼 층."_s << u"3시, 3층."_s;
        QTest::newRow("brackets") << u"(삼 층)"_s << u"(3층)"_s;
        QTest::newRow("quotes") << u"“오십 명”이"_s << u"“50명”이"_s;
        QTest::newRow("question") << u"몇 층? 삼 층!"_s << u"몇 층? 3층!"_s;
        QTest::newRow("spaces kept") << u"오늘  세 시에\t삼 층"_s << u"오늘  3시에\t3층"_s;
        // The line break ends the number. Read across it the words would be 35,000원; instead 삼만
        // stays as said and 오천 takes the unit alone.
        QTest::newRow("not across a line break") << u"삼만\n오천 원"_s << u"삼만\n5,000원"_s;
    }
    void digits()
    {
        QFETCH(QString, said);
        QFETCH(QString, written);
        QCOMPARE(SpokenNumbers::apply(said), written);
        // Running it again changes nothing.
        QCOMPARE(SpokenNumbers::apply(written), written);
    }

    // Number-words that are ordinary language stay as said.
    void words_data()
    {
        QTest::addColumn<QString>("said");
        QTest::newRow("this person") << u"이 사람"_s;
        QTest::newRow("bought") << u"사 가지고"_s;
        QTest::newRow("work") << u"일 했어"_s;
        QTest::newRow("once") << u"한 번 해 봐"_s;
        QTest::newRow("one or two") << u"한두 개"_s;
        QTest::newRow("two or three") << u"두세 명"_s;
        // Two neighbouring digits with a space are an estimate, "three or four", and must not be
        // read as 34. Glued digits such as 일이삼 번 in the other table do form one number.
        QTest::newRow("three or four") << u"삼 사 명"_s;
        QTest::newRow("one or two, spaced") << u"한 두 개"_s;
        QTest::newRow("two or three, spaced") << u"두 세 명"_s;
        QTest::newRow("none at all") << u"하나도 없다"_s;
        QTest::newRow("one by one") << u"일일이 확인했다"_s;
        QTest::newRow("today") << u"오늘"_s;
        QTest::newRow("this floor") << u"이 층에는"_s;
        QTest::newRow("this person, honorific") << u"이 분께서"_s;
        QTest::newRow("this time") << u"이 번에는"_s;
        QTest::newRow("this time glued") << u"이번에"_s;
        QTest::newRow("this week") << u"이 주"_s;
        QTest::newRow("this hour") << u"이 시간에"_s;
        QTest::newRow("this point") << u"이 점에서"_s;
        QTest::newRow("this dog") << u"이 개가"_s;
        QTest::newRow("this show") << u"이 프로 재밌다"_s;
        QTest::newRow("upstairs") << u"이층"_s;
        QTest::newRow("carried over") << u"이월 금액"_s;
        QTest::newRow("first") << u"첫 번째"_s;
        QTest::newRow("angel") << u"천사"_s;
        QTest::newRow("Sichuan") << u"사천 요리"_s;
        // 이천 is also a city, and 2000 cannot be an hour, so 시 here does not make it a time. 이천이십육
        // 년 in the other table starts with the same syllables and is converted.
        QTest::newRow("Icheon") << u"이천 시"_s;
        QTest::newRow("you're welcome") << u"천만에요"_s;
        QTest::newRow("if") << u"만일"_s;
        QTest::newRow("if 2") << u"만약"_s;
        QTest::newRow("meet") << u"만나서"_s;
        QTest::newRow("hurray") << u"만세"_s;
        QTest::newRow("full marks") << u"만점"_s;
        QTest::newRow("team members") << u"조원이 모였다"_s;
        QTest::newRow("mandate of heaven") << u"천명"_s;
        QTest::newRow("in groups") << u"삼삼오오 모였다"_s;
        QTest::newRow("board") << u"이사회"_s;
        QTest::newRow("boss") << u"사장님"_s;
        QTest::newRow("society") << u"사회"_s;
        QTest::newRow("employee") << u"사원"_s;
        QTest::newRow("salvation") << u"구원"_s;
        QTest::newRow("frozen shoulder") << u"오십견"_s;
        // 오일 is the 5th only when something points to a date, as after 오월 in the other table.
        QTest::newRow("oil change") << u"오일 교환"_s;
        QTest::newRow("cucumber") << u"오이"_s;
        QTest::newRow("public") << u"공공 기관"_s;
        QTest::newRow("ball") << u"공 차기"_s;
        QTest::newRow("generation") << u"세대"_s;
        QTest::newRow("a Chinese poem") << u"한시를 읽었다"_s;
        QTest::newRow("New Year's bow") << u"세배"_s;
        QTest::newRow("fever") << u"열병"_s;
        QTest::newRow("open") << u"문을 열어"_s;
        QTest::newRow("yes") << u"네"_s;
        // The comma separates 네 from 시간, so this is "yes" and not four hours.
        QTest::newRow("yes, comma") << u"네, 시간 있어요"_s;
        // 한 is a form of the verb "to do" here, with 일을 as its object. The rest, 한 시간, is
        // identical to the start of a row that gives 1시간, so the word before decides.
        QTest::newRow("the time one worked") << u"일을 한 시간"_s;
        QTest::newRow("Korea") << u"한국"_s;
        QTest::newRow("a drink together") << u"한 잔 하자"_s;
        // 대 also counts cars, but between two numbers it is "to", as in a match result.
        QTest::newRow("a score") << u"삼 대 일"_s;
        QTest::newRow("world") << u"세상"_s;
        // A value outside the range of the clock or the calendar is left as said, while 십삼 시 and
        // 십이 월 are converted.
        QTest::newRow("hour 25") << u"이십오 시"_s;
        QTest::newRow("month 13") << u"십삼 월"_s;
        QTest::newRow("a single syllable alone") << u"삼"_s;
        QTest::newRow("counting") << u"일 이 삼"_s;
        QTest::newRow("native alone") << u"하나 둘 셋"_s;
        QTest::newRow("native with a noun") << u"두 사람"_s;
        // 번 is left after a native numeral, where it means "times", but 삼 번 출구 and 세 번째 in the
        // other table are converted.
        QTest::newRow("native and 번") << u"세 번 말했다"_s;
        QTest::newRow("native and 가지") << u"세 가지"_s;
        // 분 after a native numeral counts people politely; minutes take Sino-Korean numerals, as
        // in 삼십 분.
        QTest::newRow("native and 분") << u"세 분이 오셨다"_s;
        QTest::newRow("already digits") << u"3시 30분, 2026년"_s;
        QTest::newRow("no Hangul") << u"12:30 ok"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("jamo") << u"ㅇㅣ ㅅㅏㅁ"_s;
    }
    void words()
    {
        QFETCH(QString, said);
        QCOMPARE(SpokenNumbers::apply(said), said);
    }

    // A long run of demonstrative-looking floors next to one number is settled as one, and a
    // long text of number-words is read in one go.
    void longTexts()
    {
        // The only certain number comes at the very end, so its effect has to reach back through
        // 2000 phrases to the first one.
        QString said, written;
        for (int i = 0; i < 2000; ++i) {
            said += u"이 층 "_s;
            written += u"2층 "_s;
        }
        QCOMPARE(SpokenNumbers::apply(said + u"삼 층"_s), written + u"3층"_s);
        // The same run without 삼 층 must not change: ambiguous floors do not serve as evidence for
        // one another.
        QCOMPARE(SpokenNumbers::apply(said), said);

        // 40000 single digits with spaces between them are counting aloud, so the text comes back
        // as it was, however long the run.
        QString counting;
        for (int i = 0; i < 20000; ++i)
            counting += u"일 이 "_s;
        QCOMPARE(SpokenNumbers::apply(counting), counting);
    }

    // Every amount from 1 to 10,000 and a spread of larger ones, as said, in won: glued and
    // spaced by 만.
    void sweepAmounts()
    {
        QList<qint64> values;
        for (qint64 v = 1; v <= 10000; ++v)
            values += v;
        // Gives 10001, 70010, 490073, 3430514 and 24013601, which mix zero and non-zero digits;
        // the next step passes 억 and ends the loop.
        for (qint64 v = 10001; v < 100000000; v = v * 7 + 3)
            values += v;
        // These reach the grouped style: exactly 1억, amounts that end in 만, 억 or 조 units, and two
        // with a remainder below 만.
        values += {100000000, 120000000, 1234567898, 300000000000, 1200000000000, 9999999999999999};
        for (qint64 v : values) {
            for (bool spaced : {false, true}) {
                // 2 is not left out here as it is for 호 and 개: 이 원 has to become 2원.
                const QString said = sinoWords(v, spaced) + u" 원"_s;
                QString written;
                // Up to this limit the amount is one number with commas, so 24013601 gives
                // 24,013,601원; from 1억 it is written in groups.
                if (v < 100000000) {
                    written = withSeparators(v) + u"원"_s;
                } else {
                    QStringList groups;
                    const QString names[] = {u"조"_s, u"억"_s, u"만"_s};
                    const qint64 sizes[] = {1000000000000, 100000000, 10000};
                    for (int k = 0; k < 3; ++k)
                        if (const qint64 g = v / sizes[k] % 10000)
                            groups += QString::number(g) + names[k];
                    if (v % 10000)
                        groups += QString::number(v % 10000);
                    // 원 follows a final digit directly but is spaced after a unit word: 1234567898
                    // ends in 7898원, 120000000 in 2000만 원.
                    written = groups.join(u' ') + (v % 10000 ? u"원"_s : u" 원"_s);
                }
                QCOMPARE(SpokenNumbers::apply(said), written);
            }
        }
    }

    // Years and rooms take no separators, whatever their size.
    void sweepYears()
    {
        for (int v = 1; v <= 3000; ++v) {
            // 2000 must come out as 2000년 without a comma, although the same words before 원 give
            // 2,000원. 이 년 alone counts as 2년.
            QCOMPARE(SpokenNumbers::apply(sinoWords(v, false) + u" 년"_s),
                     QString::number(v) + u"년"_s);
            if (v != 2) // "이 호" alone is "this issue"
                QCOMPARE(SpokenNumbers::apply(sinoWords(v, false) + u" 호"_s),
                         QString::number(v) + u"호"_s);
        }
    }

    // Every native numeral with a counter, and the Sino-Korean ones with the same counter.
    void sweepCounters()
    {
        for (int v = 1; v <= 99; ++v) {
            const QString digits = QString::number(v);
            // Includes 한 개 as 1개 and 스무 개 as 20개, the two native forms that differ most from plain
            // counting.
            QCOMPARE(SpokenNumbers::apply(nativeWords(v) + u" 개"_s), digits + u"개"_s);
            // The ending stays attached to the counter, so finding 살 must not depend on a word
            // boundary after it.
            QCOMPARE(SpokenNumbers::apply(nativeWords(v) + u" 살이에요"_s), digits + u"살이에요"_s);
            QCOMPARE(SpokenNumbers::apply(nativeWords(v) + u" 번째"_s), digits + u"번째"_s);
            if (v != 2) // "이 개" is "this dog"
                QCOMPARE(SpokenNumbers::apply(sinoWords(v, false) + u" 개"_s), digits + u"개"_s);
        }
        // Hours use native numerals and minutes Sino-Korean ones, as they are said. With m at 2
        // the minutes are 이 분, which alone could mean "this person" but follows an hour here and
        // must give 2분.
        for (int h = 1; h <= 12; ++h)
            for (int m = 1; m <= 59; ++m)
                QCOMPARE(SpokenNumbers::apply(nativeWords(h) + u" 시 "_s + sinoWords(m, false) +
                                              u" 분"_s),
                         u"%1시 %2분"_s.arg(h).arg(m));
    }
};

// The tests only pass strings in and compare the results, so they run without an application
// object. The moc include below is needed because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_APPLESS_MAIN(TestSpokenNumbers)
#include "tst_spokennumbers.moc"
