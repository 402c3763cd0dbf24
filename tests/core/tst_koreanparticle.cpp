/*
 * Checks which Korean particle follows a name, judged by how the name is said aloud and not by how
 * it is spelled. Names fall into three endings: vowel, ㄹ and other consonant. Key names are
 * checked against a hand-written table of readings, from which expectedParticle derives the right
 * form independently of the code under test. Whole phrases, numbers, file names and Hangul
 * syllables are checked by rows and a loop of their own.
 */
#include "Hotkey.h"
#include "KoreanParticle.h"

#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;
using KoreanParticle::Ending;
using KoreanParticle::Particle;

// Needed for the Ending column of the key table; the particle column of sentences_data goes
// through int instead.
Q_DECLARE_METATYPE(KoreanParticle::Ending)

namespace {

// Only the ending takes part in the comparisons. The two must be kept in step by hand: a reading
// whose last syllable has no final consonant is a vowel ending.
struct Reading {
    const char16_t* reading; // how the key is said, written down for the reader of this test
    Ending ending;
};

constexpr Ending V = Ending::Vowel;
constexpr Ending L = Ending::Rieul;
constexpr Ending C = Ending::Consonant;

// Every name a shortcut's key can have, as the settings store it and as the desktop writes it
// ("Ctrl+PgUp"), with its Korean reading.
const QHash<QString, Reading>& keyReadings()
{
    // Built on the first call and shared afterwards, so iterators from separate calls belong to
    // the same hash and can be compared. A symbol and a word for one key may be read differently
    // and then need different endings: "↓" is said 화살표 and ends in a vowel, while "Down" is said
    // 다운 and ends in a consonant.
    static const QHash<QString, Reading> table = {
        {u"A"_s, {u"에이", V}},
        {u"B"_s, {u"비", V}},
        {u"C"_s, {u"씨", V}},
        {u"D"_s, {u"디", V}},
        {u"E"_s, {u"이", V}},
        {u"F"_s, {u"에프", V}},
        {u"G"_s, {u"지", V}},
        {u"H"_s, {u"에이치", V}},
        {u"I"_s, {u"아이", V}},
        {u"J"_s, {u"제이", V}},
        {u"K"_s, {u"케이", V}},
        {u"L"_s, {u"엘", L}},
        {u"M"_s, {u"엠", C}},
        {u"N"_s, {u"엔", C}},
        {u"O"_s, {u"오", V}},
        {u"P"_s, {u"피", V}},
        {u"Q"_s, {u"큐", V}},
        {u"R"_s, {u"알", L}},
        {u"S"_s, {u"에스", V}},
        {u"T"_s, {u"티", V}},
        {u"U"_s, {u"유", V}},
        {u"V"_s, {u"브이", V}},
        {u"W"_s, {u"더블유", V}},
        {u"X"_s, {u"엑스", V}},
        {u"Y"_s, {u"와이", V}},
        {u"Z"_s, {u"제트", V}},
        {u"0"_s, {u"영", C}},
        {u"1"_s, {u"일", L}},
        {u"2"_s, {u"이", V}},
        {u"3"_s, {u"삼", C}},
        {u"4"_s, {u"사", V}},
        {u"5"_s, {u"오", V}},
        {u"6"_s, {u"육", C}},
        {u"7"_s, {u"칠", L}},
        {u"8"_s, {u"팔", L}},
        {u"9"_s, {u"구", V}},
        {u"="_s, {u"이퀄", L}},
        {u"-"_s, {u"마이너스", V}},
        {u"]"_s, {u"오른쪽 대괄호", V}},
        {u"["_s, {u"왼쪽 대괄호", V}},
        {u"'"_s, {u"작은따옴표", V}},
        {u";"_s, {u"세미콜론", C}},
        {u"\\"_s, {u"백슬래시", V}},
        {u","_s, {u"쉼표", V}},
        {u"/"_s, {u"슬래시", V}},
        {u"."_s, {u"마침표", V}},
        {u"`"_s, {u"백틱", C}},
        {u"↩"_s, {u"리턴", C}},
        {u"Return"_s, {u"리턴", C}},
        {u"⇥"_s, {u"탭", C}},
        {u"Tab"_s, {u"탭", C}},
        {u"Space"_s, {u"스페이스", V}},
        {u"⌫"_s, {u"백스페이스", V}},
        {u"Backspace"_s, {u"백스페이스", V}},
        {u"⎋"_s, {u"이에스시", V}},
        {u"Esc"_s, {u"이에스시", V}},
        {u"Home"_s, {u"홈", C}},
        {u"Page Up"_s, {u"페이지 업", C}},
        {u"PgUp"_s, {u"페이지 업", C}},
        {u"⌦"_s, {u"딜리트", V}},
        {u"Del"_s, {u"델", L}},
        {u"End"_s, {u"엔드", V}},
        {u"Page Down"_s, {u"페이지 다운", C}},
        {u"PgDown"_s, {u"페이지 다운", C}},
        {u"←"_s, {u"왼쪽 화살표", V}},
        {u"Left"_s, {u"레프트", V}},
        {u"→"_s, {u"오른쪽 화살표", V}},
        {u"Right"_s, {u"라이트", V}},
        {u"↓"_s, {u"아래쪽 화살표", V}},
        {u"Down"_s, {u"다운", C}},
        {u"↑"_s, {u"위쪽 화살표", V}},
        {u"Up"_s, {u"업", C}},
        {u"F1"_s, {u"에프 일", L}},
        {u"F2"_s, {u"에프 이", V}},
        {u"F3"_s, {u"에프 삼", C}},
        {u"F4"_s, {u"에프 사", V}},
        {u"F5"_s, {u"에프 오", V}},
        {u"F6"_s, {u"에프 육", C}},
        {u"F7"_s, {u"에프 칠", L}},
        {u"F8"_s, {u"에프 팔", L}},
        {u"F9"_s, {u"에프 구", V}},
        {u"F10"_s, {u"에프 십", C}},
        {u"F11"_s, {u"에프 십일", L}},
        {u"F12"_s, {u"에프 십이", V}},
        {u"F13"_s, {u"에프 십삼", C}},
        {u"F14"_s, {u"에프 십사", V}},
        {u"F15"_s, {u"에프 십오", V}},
        {u"F16"_s, {u"에프 십육", C}},
        {u"F17"_s, {u"에프 십칠", L}},
        {u"F18"_s, {u"에프 십팔", L}},
        {u"F19"_s, {u"에프 십구", V}},
        {u"F20"_s, {u"에프 이십", C}},
    };
    return table;
}

// The grammar rule written out as the test's own reference. With F7, said 에프 칠, the ending is ㄹ:
// the object form is 을 as after any consonant, but the direction form is 로 as after a vowel.
QString expectedParticle(Ending e, Particle p)
{
    // ㄹ counts as a consonant for every particle except Direction, which makes its own comparison.
    const bool consonant = e != V;
    switch (p) {
    case Particle::Object:
        return consonant ? u"을"_s : u"를"_s;
    case Particle::Subject:
        return consonant ? u"이"_s : u"가"_s;
    case Particle::Topic:
        return consonant ? u"은"_s : u"는"_s;
    case Particle::Direction:
        // Only a consonant other than ㄹ takes the longer form: M (엠) gives 으로, L (엘) gives 로.
        return e == C ? u"으로"_s : u"로"_s;
    case Particle::With:
        return consonant ? u"과"_s : u"와"_s;
    }
    // Reached only by a value outside the cases above; the switch has no default.
    return {};
}

} // namespace

class TestKoreanParticle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every key a shortcut can be made of, alone and after the modifiers as both the settings
    // (symbols) and the desktop ("Ctrl+Alt+") write them: the modifiers never decide.
    void everyKeyName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Ending>("ending");
        const QList<quint16> codes = Hotkey::namedKeyCodes();
        // A lower bound, so that a list that came back empty or shortened fails here instead of
        // quietly producing fewer rows.
        QVERIFY(codes.size() >= 81);
        for (quint16 code : codes) {
            // Dereferenced without a check: each code in the list is required to have a name.
            const QString name = *Hotkey{code, {}}.keyName();
            const auto reading = keyReadings().constFind(name);
            // A key added to the list without a reading stops the test with its name in the
            // message, so the table above has to grow along with the list.
            QVERIFY2(reading != keyReadings().constEnd(),
                     qPrintable(u"no reading for the key name \"%1\""_s.arg(name)));
            const Ending e = reading->ending;
            // Each key yields four rows with one expected ending: bare, with modifier symbols, and
            // with two written modifier prefixes. The "%s" format keeps a key name from being read
            // as a format string itself.
            QTest::addRow("%s", qPrintable(name)) << name << e;
            QTest::addRow("⌃⌥%s", qPrintable(name))
                << Hotkey{code, {HotkeyModifiers::Control, HotkeyModifiers::Option}}.displayString()
                << e;
            QTest::addRow("Ctrl+Alt+%s", qPrintable(name)) << u"Ctrl+Alt+"_s + name << e;
            QTest::addRow("Super+Shift+%s", qPrintable(name)) << u"Super+Shift+"_s + name << e;
        }
    }
    void everyKeyName()
    {
        QFETCH(QString, name);
        QFETCH(Ending, ending);
        QCOMPARE(KoreanParticle::ending(name), ending);
        // Each row goes through all three functions, so ending, particle and attach cannot
        // disagree about a name. attach must return the name unchanged with the particle directly
        // behind it.
        for (Particle p : {Particle::Object, Particle::Subject, Particle::Topic,
                           Particle::Direction, Particle::With}) {
            QCOMPARE(KoreanParticle::particle(name, p), expectedParticle(ending, p));
            QCOMPARE(KoreanParticle::attach(name, p), name + expectedParticle(ending, p));
        }
    }

    // The names the desktop writes for keys (Qt's own texts) are in the table too.
    void desktopKeyNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name :
             {u"Return"_s, u"Tab"_s, u"Backspace"_s, u"Esc"_s, u"Del"_s, u"PgUp"_s, u"PgDown"_s,
              u"Left"_s, u"Right"_s, u"Up"_s, u"Down"_s})
            QTest::newRow(qPrintable(name)) << name;
    }
    void desktopKeyNames()
    {
        QFETCH(QString, name);
        // value() returns a default Reading for a name the table lacks, so a name added to the
        // rows above needs a table entry for this comparison to mean anything.
        QCOMPARE(KoreanParticle::ending(u"Ctrl+"_s + name), keyReadings().value(name).ending);
    }

    void sentences_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("particle");
        QTest::addColumn<QString>("expected");
        // Stores the particle as an int, which sentences() casts back. Each expected text is
        // written out in full instead of being derived from expectedParticle, so these rows also
        // check the rule itself.
        const auto row = [](const char* tag, const QString& name, Particle p, const QString& e) {
            QTest::newRow(tag) << name << int(p) << e;
        };
        row("issue's example", u"Ctrl+Alt+M"_s, Particle::Object, u"Ctrl+Alt+M을"_s);
        row("default shortcut", u"F5"_s, Particle::Object, u"F5를"_s);
        // ㄹ and vowel endings share 로, so the direction rows for L, R, 1, 7 and 8 contrast with M
        // and 3, which take 으로.
        row("ㄹ-final letter takes 로", u"Ctrl+L"_s, Particle::Direction, u"Ctrl+L로"_s);
        row("R takes 로", u"Ctrl+R"_s, Particle::Direction, u"Ctrl+R로"_s);
        row("M takes 으로", u"Ctrl+M"_s, Particle::Direction, u"Ctrl+M으로"_s);
        row("1 takes 로", u"Ctrl+1"_s, Particle::Direction, u"Ctrl+1로"_s);
        row("3 takes 으로", u"Ctrl+3"_s, Particle::Direction, u"Ctrl+3으로"_s);
        row("7 takes 로", u"Alt+7"_s, Particle::Direction, u"Alt+7로"_s);
        row("8 takes 로", u"Alt+8"_s, Particle::Direction, u"Alt+8로"_s);
        row("vowel takes 로", u"F5"_s, Particle::Direction, u"F5로"_s);
        row("subject after N", u"Ctrl+N"_s, Particle::Subject, u"Ctrl+N이"_s);
        row("subject after F2", u"F2"_s, Particle::Subject, u"F2가"_s);
        row("topic after Tab", u"Ctrl+Tab"_s, Particle::Topic, u"Ctrl+Tab은"_s);
        row("topic after Space", u"Ctrl+Space"_s, Particle::Topic, u"Ctrl+Space는"_s);
        row("with after M", u"M"_s, Particle::With, u"M과"_s);
        row("with after F5", u"F5"_s, Particle::With, u"F5와"_s);
        row("program name", u"Wordlark"_s, Particle::Object, u"Wordlark를"_s);
        row("Hangul without final", u"마이크"_s, Particle::Object, u"마이크를"_s);
        row("Hangul with final", u"설정"_s, Particle::Object, u"설정을"_s);
        // The same three-way split for Hangul: 울 ends in ㄹ and takes 로, 집 ends in ㅂ and takes 으로,
        // 교 has no final and takes 로.
        row("Hangul ㄹ final, 로", u"서울"_s, Particle::Direction, u"서울로"_s);
        row("Hangul other final, 으로", u"집"_s, Particle::Direction, u"집으로"_s);
        row("Hangul no final, 로", u"학교"_s, Particle::Direction, u"학교로"_s);
        row("Hangul subject", u"파일"_s, Particle::Subject, u"파일이"_s);
        row("Hangul topic", u"모델"_s, Particle::Topic, u"모델은"_s);
        // The closing quote has no sound of its own: the syllable before it decides, and the
        // particle still goes after the quote. 크 gives 를 here, 셋 gives 을 in the next row.
        row("quoted Hangul", u"\"마이크\""_s, Particle::Object, u"\"마이크\"를"_s);
        row("quoted Hangul with final", u"\"헤드셋\""_s, Particle::Object, u"\"헤드셋\"을"_s);
        row("quoted device", u"\"USB Audio\""_s, Particle::Subject, u"\"USB Audio\"가"_s);
        row("parenthesis after the name", u"tokens.txt(2 KB)"_s, Particle::Subject,
            u"tokens.txt(2 KB)가"_s);
        row("file read as a word", u"/home/a/settings.json"_s, Particle::Object,
            u"/home/a/settings.json을"_s);
        // The last digit is said 일, whose ㄹ counts as a consonant for the object particle.
        row("file ending in a number", u"/home/a/.config/wordlark/settings.v1"_s, Particle::Object,
            u"/home/a/.config/wordlark/settings.v1을"_s);
        row("folder", u"/home/a/models/"_s, Particle::Object, u"/home/a/models/를"_s);
        // Capitals are said letter by letter: R is 알, which ends in ㄹ and takes 이.
        row("model id", u"ko-KR"_s, Particle::Subject, u"ko-KR이"_s);
        row("model id ending in a word", u"ko-KR-offline"_s, Particle::Subject,
            u"ko-KR-offline이"_s);
        row("word ending in l", u"model"_s, Particle::Topic, u"model은"_s);
        row("silent e after l", u"profile"_s, Particle::Direction, u"profile로"_s);
        row("word ending in a vowel sound", u"speech.wav"_s, Particle::Object, u"speech.wav를"_s);
        // Read as a word, the final b closes the syllable and gives 을. In "USB" below the same
        // letter is spelled out as 비 and gives the vowel form.
        row("CamelCase word", u"GitLab"_s, Particle::Object, u"GitLab을"_s);
        row("abbreviation", u"URL"_s, Particle::Subject, u"URL이"_s);
        row("abbreviation ending in a vowel letter", u"USB"_s, Particle::Subject, u"USB가"_s);
        row("ten", u"10"_s, Particle::Subject, u"10이"_s);
        // Numbers are read in Korean as a whole: 12 is 십이, ending in a vowel, while 10 is 십 and
        // 2000 is 이천, both ending in consonants.
        row("twelve", u"12"_s, Particle::Subject, u"12가"_s);
        row("thousands", u"2000"_s, Particle::Subject, u"2000이"_s);
        row("twenty-one", u"21"_s, Particle::Direction, u"21로"_s);
        row("hundred and one", u"101"_s, Particle::Direction, u"101로"_s);
        row("ten thousand (만)", u"10000"_s, Particle::Subject, u"10000이"_s);
        // Here the last digit alone would mislead: a lone 0 is said 영 and would take 이, but the
        // number ends in 조 and takes 가.
        row("a trillion (조) has no final", u"1000000000000"_s, Particle::Subject,
            u"1000000000000가"_s);
        // A lone letter goes by its name: ㄹ is 리을 and ends in ㄹ, ㄱ is 기역 and ends in another
        // consonant.
        row("Hangul letter ㄹ", u"ㄹ"_s, Particle::Direction, u"ㄹ로"_s);
        row("Hangul letter ㄱ", u"ㄱ"_s, Particle::Object, u"ㄱ을"_s);
        row("Hangul vowel letter", u"ㅏ"_s, Particle::Object, u"ㅏ를"_s);
        // The space is skipped when the ending is judged (F10 ends in 십) but kept in the result,
        // so the particle follows it.
        row("trailing space", u"F10 "_s, Particle::Object, u"F10 을"_s);
    }
    void sentences()
    {
        QFETCH(QString, name);
        QFETCH(int, particle);
        QFETCH(QString, expected);
        QCOMPARE(KoreanParticle::attach(name, Particle(particle)), expected);
    }

    // Every Hangul syllable by its final consonant: none, ㄹ (index 8) or another.
    void everyHangulSyllable()
    {
        for (char16_t c = 0xAC00; c <= 0xD7A3; ++c) {
            // Unicode lays the syllables out in runs of 28, one run per initial and vowel, ordered
            // by final. 0xAC00 (가) gives 0 for no final, 0xAC01 (각) gives 1, and 0xAC08 (갈) gives
            // 8.
            const int final = (c - 0xAC00) % 28;
            const Ending want = final == 0 ? V : final == 8 ? L : C;
            // The prefix itself ends in a vowel, so a lookup that judged anything but the last
            // syllable would fail for the syllables with a final.
            const QString name = u"단어"_s + QChar(c);
            // Compared by hand so that the message names the syllable; QFAIL leaves the loop at
            // the first wrong one.
            if (KoreanParticle::ending(name) != want)
                QFAIL(qPrintable(u"wrong ending for %1"_s.arg(name)));
        }
    }

    // With no sound to judge, the answer is still a usable particle and not an empty string.
    void emptyNameTakesTheVowelForm()
    {
        QCOMPARE(KoreanParticle::particle(u"", Particle::Object), u"를"_s);
    }
};

QTEST_APPLESS_MAIN(TestKoreanParticle)
#include "tst_koreanparticle.moc"
