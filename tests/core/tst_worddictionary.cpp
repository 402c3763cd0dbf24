/*
 * Checks the word dictionary from its normalised keys up to the editor's search index. Fixed
 * tables spell out the rules for keys, replacement and search, and two seeded random tests then
 * cover combinations the tables don't list. Replacement is tested three ways on the same input: a
 * prepared Matcher, the free apply() and referenceApply(). The search index is likewise compared
 * with the pure functions after each change to one list. Entry order matters throughout, because
 * the first entry with a given key wins.
 */
#include "ReferenceMatcher.h"
#include "TextUnicode.h"
#include "WordDictionary.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace WordDictionary;

namespace {

// Each call makes a new id, so two entries with the same text can still be told apart, which the
// shadowed() checks depend on.
DictionaryEntry entry(const QString& spoken, const QString& written = QString(),
                      const QString& category = QString())
{
    return DictionaryEntry{QUuid::createUuid(), spoken, written, category};
}

using Pairs = QList<QPair<QString, QString>>;

// Keeps the order of the pairs, as the order decides which entry wins when keys are equal.
DictionaryEntries entries(const Pairs& pairs)
{
    DictionaryEntries list;
    for (const auto& [spoken, written] : pairs)
        list.append(entry(spoken, written));
    return list;
}

} // namespace

// Qt Test runs a slot once for each row that the slot with the same name plus _data adds; slots
// without such a partner run once.
class TestWordDictionary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A key is the spoken form with all white space removed, composed to NFC and lower-cased. Two
    // entries collide exactly when their keys are equal, so every row here also says which spoken
    // forms count as the same.
    void key_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inner space") << u"깃 랩"_s << u"깃랩"_s;
        QTest::newRow("plain") << u"깃랩"_s << u"깃랩"_s;
        QTest::newRow("trailing tab") << u"깃랩\t"_s << u"깃랩"_s;
        QTest::newRow("latin spaced") << u"Git Lab"_s << u"gitlab"_s;
        QTest::newRow("latin lower") << u"gitlab"_s << u"gitlab"_s;
        // A blank spoken form has an empty key; the tests below expect such entries to be left out
        // of matching and shadowing.
        QTest::newRow("only spaces") << u"   "_s << QString();
        // CR LF, U+2028, the ideographic space and the no-break space all go, not just ASCII
        // blanks.
        QTest::newRow("line breaks and ideographic space")
            << u"a\u2028b\r\nc\u3000d\u00A0e"_s << u"abcde"_s;
        QTest::newRow("NFD becomes NFC") << u"\u1112\u1161\u11AB"_s << u"한"_s;
        // One character becomes two here, i and U+0307, so a key can be longer than its spoken
        // form.
        QTest::newRow("full lower-case mapping") << u"\u0130X"_s << u"i\u0307x"_s;
        // No final-sigma context: every capital sigma maps to the ordinary small sigma.
        QTest::newRow("sigma without context") << u"ΑΣ"_s << u"ασ"_s;
        // Lower-casing T with a combining diaeresis leaves t and the mark, which compose.
        QTest::newRow("NFC again after lower-casing") << u"T\u0308"_s << u"\u1E97"_s;
        QTest::newRow("already composed") << u"\u1E97"_s << u"\u1E97"_s;
        // NFC first turns U+212B into U+00C5, and lower-casing then gives U+00E5.
        QTest::newRow("angstrom sign") << u"\u212B"_s << u"\u00E5"_s;
    }
    void key()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, expected);
        QCOMPARE(WordDictionary::key(spoken), expected);
    }

    // Every row runs through all three implementations in apply(). Matching works on whole
    // characters after normalising and skips white space inside a match, but text outside a match
    // keeps its spacing.
    void apply_data()
    {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // Both spoken forms have the key 깃랩. The first entry supplies GitLab for either spelling
        // in the text, and Gitlab is never written.
        const Pairs gitlab{{u"깃 랩"_s, u"GitLab"_s}, {u"깃랩"_s, u"Gitlab"_s}};
        QTest::newRow("first entry of a key wins")
            << gitlab << u"오늘 깃랩에 푸시"_s << u"오늘 GitLab에 푸시"_s;
        QTest::newRow("inner space consumed") << gitlab << u"깃 랩 이슈"_s << u"GitLab 이슈"_s;
        // Line breaks vanish from a key but still stop a match in the text, so words on two lines
        // are never joined into one replacement.
        QTest::newRow("never across a line feed") << gitlab << u"깃\n랩"_s << u"깃\n랩"_s;
        QTest::newRow("never across CR LF") << gitlab << u"깃\r\n랩"_s << u"깃\r\n랩"_s;
        QTest::newRow("never across U+2028") << gitlab << u"깃\u2028랩"_s << u"깃\u2028랩"_s;
        QTest::newRow("across a tab") << gitlab << u"깃\t랩!"_s << u"GitLab!"_s;
        QTest::newRow("line breaks around a match kept")
            << gitlab << u"a\r\n깃랩\u2029b"_s << u"a\r\nGitLab\u2029b"_s;
        // Both keys fit at the start of 서버리스, and the 4-character one must be tried before the
        // 2-character one, or the result would be server리스.
        const Pairs server{{u"서버"_s, u"server"_s}, {u"서버리스"_s, u"serverless"_s}};
        QTest::newRow("longest at a position")
            << server << u"서버리스 구조"_s << u"serverless 구조"_s;
        // Three characters are left, too few for 서버리스, so the search falls back to 서버 and 리 stays.
        QTest::newRow("shorter when longer does not fit") << server << u"서버리"_s << u"server리"_s;
        // 에이비 takes the first three characters, including the 비 that 비씨디 would need, so 씨디 is left
        // as it is.
        const Pairs abc{{u"에이비"_s, u"AB"_s}, {u"비씨디"_s, u"BCD"_s}};
        QTest::newRow("leftmost wins, no overlap") << abc << u"에이비씨디"_s << u"AB씨디"_s;
        const Pairs latin{{u"gitlab"_s, u"GitLab"_s}};
        QTest::newRow("spacing ignored")
            << latin << u"I use Git Lab daily"_s << u"I use GitLab daily"_s;
        QTest::newRow("case ignored") << latin << u"GITLAB"_s << u"GitLab"_s;
        // A match ends at its last matched character; white space after it is not consumed, unlike
        // white space inside it.
        QTest::newRow("match at end, trailing spaces kept")
            << latin << u"x gitlab  "_s << u"x GitLab  "_s;
        QTest::newRow("match at very end") << latin << u"gitlab"_s << u"GitLab"_s;
        QTest::newRow("only white space comes back") << latin << u" \t\n "_s << u" \t\n "_s;
        QTest::newRow("NFD input normalised and matched")
            << Pairs{{u"한국"_s, u"Korea"_s}} << u"\u1112\u1161\u11AB\u1100\u116E\u11A8어"_s
            << u"Korea어"_s;
        QTest::newRow("NFD spoken form matches NFC text")
            << Pairs{{u"\u1112\u1161\u11AB"_s, u"H"_s}} << u"한글"_s << u"H글"_s;
        // With at least one usable entry the whole text is normalised, even where nothing matches.
        // Compare the blank spoken form row at the end, where the text stays decomposed.
        QTest::newRow("result is NFC even without a match")
            << latin << u"e\u0301 \u1112\u1161"_s << u"é 하"_s;
        // A combining mark belongs to its base: "é" is not "e".
        QTest::newRow("combining mark blocks a match")
            << Pairs{{u"cafe"_s, u"CAFE"_s}} << u"cafe\u0301 cafe"_s << u"café CAFE"_s;
        // The thumb and its skin tone form one character, and the space in the spoken form need
        // not be in the text.
        QTest::newRow("emoji as characters") << Pairs{{u"👍🏽 좋아"_s, u"LIKE"_s}}
                                             << u"정말👍🏽좋아요"_s << u"정말LIKE요"_s;
        // Two flags are four regional indicators in a row; they must be split in pairs, giving two
        // matches.
        QTest::newRow("flag is one character")
            << Pairs{{u"🇰🇷"_s, u"KR"_s}} << u"🇰🇷🇰🇷"_s << u"KRKR"_s;
        // Only the word itself is deleted, so the spaces beside it remain at both ends.
        QTest::newRow("empty written deletes")
            << Pairs{{u"음"_s, QString()}} << u"음 그러니까 음"_s << u" 그러니까 "_s;
        // The inserted b is not looked up again; rescanning would turn ab into cc.
        QTest::newRow("written forms are not rescanned")
            << Pairs{{u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}} << u"ab"_s << u"bc"_s;
        QTest::newRow("written form inserted as stored")
            << Pairs{{u"깃랩"_s, u" Git  Lab "_s}} << u"깃랩"_s << u" Git  Lab "_s;
        QTest::newRow("capital with mark matches composed small letter")
            << Pairs{{u"T\u0308"_s, u"X"_s}} << u"a\u1E97b"_s << u"aXb"_s;
        QTest::newRow("composed small letter matches capital with mark")
            << Pairs{{u"\u1E97"_s, u"X"_s}} << u"a T\u0308 b"_s << u"a X b"_s;
        // The only key is empty and is dropped, which leaves nothing to match, so the input comes
        // back without even being normalised.
        QTest::newRow("blank spoken forms give an empty map")
            << Pairs{{u"  "_s, u"x"_s}} << u"e\u0301"_s << u"e\u0301"_s;
    }
    // The reference has to pass the same rows, so the random tests compare against something that
    // is itself held to the written rules.
    void apply()
    {
        QFETCH(Pairs, pairs);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const DictionaryEntries list = entries(pairs);
        QCOMPARE(Matcher(list).apply(input), expected);
        QCOMPARE(WordDictionary::apply(list, input), expected);
        QCOMPARE(referenceApply(list, input), expected);
    }

    // Without entries the text must come back unit for unit. The decomposed characters would
    // reveal normalising, and the lone surrogate, which is not valid UTF-16, would reveal a lossy
    // conversion. A default-constructed Matcher has to behave the same way.
    void emptyMatcherReturnsInputUnchanged()
    {
        QString nfd = u"\u1112\u1161\u11AB e\u0301 "_s;
        nfd += QChar(0xD800); // a lone surrogate too
        const QString out = Matcher(DictionaryEntries()).apply(nfd);
        QCOMPARE(out, nfd);
        QCOMPARE(Matcher().apply(nfd), nfd);
    }

    // Five entries give three replacements: API and a p i share the key api, where the first one
    // wins, and the blank entry is dropped.
    void matcherFields()
    {
        const Matcher m(entries({{u"서버"_s, u"server"_s},
                                 {u"서버리스"_s, u"serverless"_s},
                                 {u"API"_s, u"api1"_s},
                                 {u"a p i"_s, u"api2"_s},
                                 {u" "_s, u"none"_s}}));
        // Distinct key lengths, longest first: 서버리스 has 4 characters, api 3 and 서버 2. This order
        // is what lets the longest match at a position win.
        QCOMPARE(m.lengths(), (QList<int>{4, 3, 2}));
        QCOMPARE(m.replacements().size(), 3);
        QCOMPARE(m.replacements().value(u"api"_s), u"api1"_s);
    }

    // Random text over a small alphabet that makes matches, near-matches, white space, line
    // breaks, combining marks and case pairs likely.
    void agreesWithReferenceOnRandomInput()
    {
        // Pieces also combine across draws: U+1100 followed by U+1161 composes to 가, a mark
        // attaches to whatever letter precedes it, and İ has the same key as i with U+0307.
        const QStringList alphabet{u"깃"_s,      u"랩"_s,     u"서"_s,     u"버"_s,     u"a"_s,
                                   u"A"_s,       u"b"_s,      u" "_s,      u"\t"_s,     u"\n"_s,
                                   u"\r\n"_s,    u"\u0301"_s, u"\u1100"_s, u"\u1161"_s, u"İ"_s,
                                   u"i\u0307"_s, u"👍"_s,      u"\u2028"_s};
        // The fixed seed gives the same sequence on every run, so a failing round can be
        // reproduced.
        QRandomGenerator rng(20261213);
        // The bound is exclusive, hence the + 1: a text has 0 to maxLength pieces. Empty spoken
        // and written forms therefore come up as well.
        const auto randomText = [&](int maxLength) {
            QString s;
            const int n = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < n; ++i)
                s += alphabet.at(int(rng.bounded(qsizetype(alphabet.size()))));
            return s;
        };
        for (int round = 0; round < 3000; ++round) {
            DictionaryEntries list;
            // 0 to 5 entries, so some rounds exercise the empty matcher.
            const int count = int(rng.bounded(6));
            for (int i = 0; i < count; ++i)
                list.append(entry(randomText(4), randomText(3)));
            const QString text = randomText(30);
            const QString expected = referenceApply(list, text);
            const QString actual = Matcher(list).apply(text);
            // QCOMPARE shows just the two results and then leaves the slot, so the inputs that
            // caused a mismatch have to be printed before it.
            if (actual != expected) {
                QStringList spoken;
                for (const auto& e : list)
                    spoken << e.spoken;
                qWarning() << "entries" << spoken << "text" << text;
            }
            QCOMPARE(actual, expected);
        }
    }

    // A later step that must leave written forms alone sees one placeholder per replacement;
    // setting the written forms back in, in order, gives what apply() gives.
    void placeholdersStandForWrittenForms()
    {
        const QStringList alphabet{u"깃"_s,     u"랩"_s, u"마"_s,     u"침"_s,     u"표"_s,
                                   u"a"_s,      u"A"_s,  u" "_s,      u"\n"_s,     u"\u0301"_s,
                                   u"\u1100"_s, u"."_s,  u"\u1161"_s, u"i\u0307"_s};
        // A private-use character that is not in the alphabet, so each one found in the output
        // must stand for a replacement.
        const QChar placeholder(0xE000);
        QRandomGenerator rng(20270103);
        const auto randomText = [&](int maxLength) {
            QString s;
            const int n = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < n; ++i)
                s += alphabet.at(int(rng.bounded(qsizetype(alphabet.size()))));
            return s;
        };
        for (int round = 0; round < 2000; ++round) {
            DictionaryEntries list;
            const int count = int(rng.bounded(5));
            for (int i = 0; i < count; ++i)
                list.append(entry(randomText(3), randomText(3)));
            const Matcher m(list);
            const QString text = randomText(24);
            QStringList written;
            // This overload returns the text with the placeholder in place of each written form
            // and collects the forms themselves in written, in text order.
            const QString shielded = m.apply(text, QString(placeholder), written);
            // This has to hold before the loop below, which takes one written form per placeholder
            // and would otherwise index past the end of the list.
            QCOMPARE(shielded.count(placeholder), written.size());
            QString restored;
            qsizetype next = 0;
            for (const QChar c : shielded)
                restored += c == placeholder ? written.at(next++) : QString(c);
            // An empty matcher leaves the text unnormalised, so here the restored text is compared
            // as it is.
            if (m.isEmpty())
                QCOMPARE(restored, text);
            else
                QCOMPARE(TextUnicode::nfc(restored), m.apply(text));
        }
        QStringList written;
        // An entry whose written form equals its spoken form changes nothing in the text, yet it
        // still yields a placeholder. That is how a word like 마침표 can be kept from a later step
        // that would read it as a command.
        const Matcher m(entries({{u"마침표"_s, u"마침표"_s}, {u"깃랩"_s, u"GitLab"_s}}));
        QCOMPARE(m.apply(u"깃 랩 마침표 깃랩"_s, u"\uE000"_s, written), u"\uE000 \uE000 \uE000"_s);
        QCOMPARE(written, (QStringList{u"GitLab"_s, u"마침표"_s, u"GitLab"_s}));
    }

    // Spoken forms are trimmed at the ends and blank ones are left out, but nothing else changes:
    // the inner space, the duplicate and the decomposed spelling all remain.
    void spokenForms()
    {
        const DictionaryEntries list = entries({{u"  깃 랩 "_s, u"a"_s},
                                                {u" \t"_s, u"b"_s},
                                                {u"깃 랩"_s, u"c"_s},
                                                {u"\u1112\u1161\u11AB"_s, u"d"_s}});
        QCOMPARE(WordDictionary::spokenForms(list),
                 (QStringList{u"깃 랩"_s, u"깃 랩"_s, u"\u1112\u1161\u11AB"_s}));
    }

    void shadowed()
    {
        const DictionaryEntries list = entries({{u"API"_s, u"1"_s},
                                                {u"api"_s, u"2"_s},
                                                {u" "_s, u"3"_s},
                                                {u"a p i"_s, u"4"_s},
                                                {u" "_s, u"5"_s},
                                                {u"깃랩"_s, u"6"_s}});
        // The entries at 1 and 3 have the key api, already taken by the entry at 0. The second
        // blank entry is not reported, since an empty key shadows nothing.
        QCOMPARE(WordDictionary::shadowed(list), (QSet<QUuid>{list[1].id, list[3].id}));
        QVERIFY(WordDictionary::shadowed({}).isEmpty());

        // Canonically equivalent after lower-casing: one key.
        const DictionaryEntries marks = entries({{u"T\u0308"_s, u"1"_s}, {u"\u1E97"_s, u"2"_s}});
        QCOMPARE(WordDictionary::shadowed(marks), QSet<QUuid>{marks[1].id});
    }

    // A query is found only where whole characters match, whichever of the two spellings, composed
    // or decomposed, either side uses.
    void matchesWholeCharactersUnderCanonicalEquivalence_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("skin tone is part of the character")
            << u"좋아 👍🏽"_s << QString() << u"👍"_s << false;
        QTest::newRow("whole emoji found")
            << u"좋아 👍🏽"_s << QString() << u"👍🏽"_s << true;
        QTest::newRow("base letter not found inside accented one")
            << u"caf\u00E9"_s << QString() << u"cafe"_s << false;
        QTest::newRow("decomposed query finds composed text")
            << u"caf\u00E9"_s << QString() << u"E\u0301"_s << true;
        QTest::newRow("capital with mark finds composed small letter")
            << u"x"_s << u"a\u1E97b"_s << u"T\u0308"_s << true;
        QTest::newRow("composed small letter finds capital with mark")
            << u"aT\u0308b"_s << QString() << u"\u1E97"_s << true;
        // Decomposed, 각 begins with the same two jamo as 가, so a plain substring search on
        // decomposed text would find it.
        QTest::newRow("hangul syllable not found in a longer one")
            << u"각"_s << QString() << u"가"_s << false;
    }
    void matchesWholeCharactersUnderCanonicalEquivalence()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, written);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        QCOMPARE(WordDictionary::matches(entry(spoken, written), query, std::nullopt), expected);
    }

    // All rows query one entry: 깃랩, GitLab and the category 개발 stored with spaces around it. The
    // text query and the category filter must both hold, and a blank query holds for every entry.
    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category"); // "-" means no category filter
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty query, no category") << QString() << u"-"_s << true;
        QTest::newRow("blank query, no category") << u" \t "_s << u"-"_s << true;
        QTest::newRow("blank query, own category") << u"  "_s << u"개발"_s << true;
        QTest::newRow("blank query, other category") << QString() << u"디자인"_s << false;
        QTest::newRow("spoken part") << u"깃"_s << u"-"_s << true;
        QTest::newRow("written part ignoring case") << u"LAB"_s << u"-"_s << true;
        QTest::newRow("written spaced") << u"git l"_s << u"-"_s << true;
        // The query is also looked up in the category's name, with spacing ignored as in the other
        // two fields.
        QTest::newRow("category text") << u"개 발"_s << u"-"_s << true;
        QTest::newRow("no match") << u"서버"_s << u"-"_s << false;
        QTest::newRow("match but wrong category") << u"lab"_s << u"디자인"_s << false;
    }
    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(bool, expected);
        const DictionaryEntry e = entry(u"깃랩"_s, u"GitLab"_s, u" 개발 "_s);
        // No filter has to be a missing value, not an empty string, because the index test below
        // passes an empty category as a filter of its own.
        const std::optional<QString> filter =
            category == u"-"_s ? std::nullopt : std::optional<QString>(category);
        QCOMPARE(WordDictionary::matches(e, query, filter), expected);
    }

    // Trims the ends, ideographic space and line feed included, and composes to NFC, but keeps the
    // space inside the name, unlike key().
    void categoryName()
    {
        QCOMPARE(WordDictionary::categoryName(u"  Dev Ops \u3000"_s), u"Dev Ops"_s);
        QCOMPARE(WordDictionary::categoryName(u"\u1112\u1161\u11AB\n"_s), u"한"_s);
    }

    // Eight entries give five names: the two spellings of 개발 merge once trimmed, and the empty and
    // blank ones are left out.
    void categories()
    {
        DictionaryEntries list;
        for (const QString& c : {u"디자인"_s, u"개발"_s, u"개발 "_s, QString(), u"  "_s, u"나중"_s,
                                 u"Zeta"_s, u"alpha"_s})
            list.append(entry(u"x"_s, u"y"_s, c));
        const QStringList korean = WordDictionary::categories(list, QLocale(u"ko_KR"_s));
        // A Korean dictionary lists Hangul first, in syllable order.
        QCOMPARE(korean, (QStringList{u"개발"_s, u"나중"_s, u"디자인"_s, u"alpha"_s, u"Zeta"_s}));
        // Locale-aware, not code-unit order: "alpha" sorts before "Zeta" in English too.
        const QStringList english = WordDictionary::categories(list, QLocale(u"en_US"_s));
        QCOMPARE(english, (QStringList{u"alpha"_s, u"Zeta"_s, u"개발"_s, u"나중"_s, u"디자인"_s}));
    }

    // The editor's index must answer as the pure functions do, also after entries changed,
    // moved, went or came back under an id it prepared before.
    void searchIndexAgreesWithThePureFunctions()
    {
        DictionaryEntries list = {
            entry(u"깃랩"_s, u"GitLab"_s, u" 개발 "_s), entry(u"깃 랩"_s, u"Gitlab"_s, u"개발"_s),
            entry(u"좋아 👍🏽"_s, u"👍"_s, QString()),
            entry(u"caf\u00E9"_s, u"aT\u0308b"_s, u"\u1112\u1161\u11AB"_s),
            entry(u"  "_s, u"빈"_s, u"Zeta"_s), entry(u"회의록"_s, u"회의록"_s, u"회의"_s),
            // Found inside a character first, then whole.
            entry(u"👍🏽 또 👍"_s, u"x"_s, QString())};
        const QStringList queries = {QString(),   u"깃"_s,      u"lab"_s,   u"👍"_s,   u"👍🏽"_s,
                                     u"\u1E97"_s, u"E\u0301"_s, u"개 발"_s, u"없음"_s};
        // The decomposed and the composed 한 name the same category, and 디자인 belongs to no entry.
        const QList<std::optional<QString>> filters = {
            std::nullopt, QString(), u"개발"_s, u"\u1112\u1161\u11AB"_s, u"한"_s, u"디자인"_s};
        const QLocale korean(u"ko_KR"_s);
        // One index lives through all the steps, so anything it keeps from an earlier state is put
        // to the test by the next; a new index per step would hide stale data.
        SearchIndex index;
        // update() must run before the queries, as the index answers for the list it was last
        // given. A failed QVERIFY2 returns only from this lambda, so the later steps still run.
        const auto check = [&](const char* step) {
            index.update(list, korean);
            QVERIFY2(index.shadowed() == WordDictionary::shadowed(list), step);
            QVERIFY2(index.categories() == WordDictionary::categories(list, korean), step);
            for (const QString& q : queries) {
                for (const std::optional<QString>& f : filters) {
                    QList<int> expected;
                    for (int i = 0; i < list.size(); ++i)
                        if (WordDictionary::matches(list[i], q, f))
                            expected.append(i);
                    // filter() gives positions in the list, in ascending order, not ids.
                    QVERIFY2(index.filter(q, f) == expected,
                             qPrintable(QStringLiteral("%1: query \"%2\", category %3")
                                            .arg(QLatin1String(step), q,
                                                 f ? *f : QStringLiteral("(all)"))));
                }
            }
        };
        check("first");
        // The id stays while the text changes: the query 👍 matched this entry until now and must
        // stop matching, since only the thumb with a skin tone is left, and lab must begin to.
        list[2].written = u"GitLab 👍🏽"_s; // changed in place
        list[5].category = u"개발"_s;
        check("edited");
        // 깃 랩 is now at index 0 and wins the shared key, so the shadowed id changes although no
        // entry's own text did.
        list.move(0, 4); // the shadowing entry comes last now
        check("moved");
        // After the move, index 1 holds the entry with 좋아, the one edited above, so the index has
        // already prepared its id twice.
        const DictionaryEntry gone = list.takeAt(1);
        check("removed");
        list.append({gone.id, u"다른 말"_s, u"other"_s, QString()}); // its id, new text
        // Two entries now share one id but differ in text, so data looked up by id alone would
        // answer wrongly for one of them. This one also has the key of the entry at index 0 and is
        // shadowed.
        list.append({gone.id, u"깃랩"_s, u"x"_s, QString()});        // and twice
        check("same id again");
        // Nothing prepared for earlier entries may show up once the list is empty.
        list.clear();
        check("empty");
    }
};

QTEST_APPLESS_MAIN(TestWordDictionary)
#include "tst_worddictionary.moc"
