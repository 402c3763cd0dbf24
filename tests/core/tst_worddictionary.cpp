#include "ReferenceMatcher.h"
#include "TextUnicode.h"
#include "WordDictionary.h"

#include <QRandomGenerator>
#include <QTest>

using namespace WordDictionary;

namespace {

DictionaryEntry entry(const QString& spoken, const QString& written = QString(),
                      const QString& category = QString())
{
    return DictionaryEntry{QUuid::createUuid(), spoken, written, category};
}

using Pairs = QList<QPair<QString, QString>>;

DictionaryEntries entries(const Pairs& pairs)
{
    DictionaryEntries list;
    for (const auto& [spoken, written] : pairs)
        list.append(entry(spoken, written));
    return list;
}

} // namespace

class TestWordDictionary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void key_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inner space") << u"깃 랩"_qs << u"깃랩"_qs;
        QTest::newRow("plain") << u"깃랩"_qs << u"깃랩"_qs;
        QTest::newRow("trailing tab") << u"깃랩\t"_qs << u"깃랩"_qs;
        QTest::newRow("latin spaced") << u"Git Lab"_qs << u"gitlab"_qs;
        QTest::newRow("latin lower") << u"gitlab"_qs << u"gitlab"_qs;
        QTest::newRow("only spaces") << u"   "_qs << QString();
        QTest::newRow("line breaks and ideographic space")
            << u"a\u2028b\r\nc\u3000d\u00A0e"_qs << u"abcde"_qs;
        QTest::newRow("NFD becomes NFC") << u"\u1112\u1161\u11AB"_qs << u"한"_qs;
        QTest::newRow("full lower-case mapping") << u"\u0130X"_qs << u"i\u0307x"_qs;
        // No final-sigma context: every capital sigma maps to the ordinary small sigma.
        QTest::newRow("sigma without context") << u"ΑΣ"_qs << u"ασ"_qs;
        // Lower-casing T with a combining diaeresis leaves t and the mark, which compose.
        QTest::newRow("NFC again after lower-casing") << u"T\u0308"_qs << u"\u1E97"_qs;
        QTest::newRow("already composed") << u"\u1E97"_qs << u"\u1E97"_qs;
        QTest::newRow("angstrom sign") << u"\u212B"_qs << u"\u00E5"_qs;
    }
    void key()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, expected);
        QCOMPARE(WordDictionary::key(spoken), expected);
    }

    void apply_data()
    {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        const Pairs gitlab{{u"깃 랩"_qs, u"GitLab"_qs}, {u"깃랩"_qs, u"Gitlab"_qs}};
        QTest::newRow("first entry of a key wins")
            << gitlab << u"오늘 깃랩에 푸시"_qs << u"오늘 GitLab에 푸시"_qs;
        QTest::newRow("inner space consumed") << gitlab << u"깃 랩 이슈"_qs << u"GitLab 이슈"_qs;
        QTest::newRow("never across a line feed") << gitlab << u"깃\n랩"_qs << u"깃\n랩"_qs;
        QTest::newRow("never across CR LF") << gitlab << u"깃\r\n랩"_qs << u"깃\r\n랩"_qs;
        QTest::newRow("never across U+2028") << gitlab << u"깃\u2028랩"_qs << u"깃\u2028랩"_qs;
        QTest::newRow("across a tab") << gitlab << u"깃\t랩!"_qs << u"GitLab!"_qs;
        QTest::newRow("line breaks around a match kept")
            << gitlab << u"a\r\n깃랩\u2029b"_qs << u"a\r\nGitLab\u2029b"_qs;
        const Pairs server{{u"서버"_qs, u"server"_qs}, {u"서버리스"_qs, u"serverless"_qs}};
        QTest::newRow("longest at a position")
            << server << u"서버리스 구조"_qs << u"serverless 구조"_qs;
        QTest::newRow("shorter when longer does not fit")
            << server << u"서버리"_qs << u"server리"_qs;
        const Pairs abc{{u"에이비"_qs, u"AB"_qs}, {u"비씨디"_qs, u"BCD"_qs}};
        QTest::newRow("leftmost wins, no overlap") << abc << u"에이비씨디"_qs << u"AB씨디"_qs;
        const Pairs latin{{u"gitlab"_qs, u"GitLab"_qs}};
        QTest::newRow("spacing ignored")
            << latin << u"I use Git Lab daily"_qs << u"I use GitLab daily"_qs;
        QTest::newRow("case ignored") << latin << u"GITLAB"_qs << u"GitLab"_qs;
        QTest::newRow("match at end, trailing spaces kept")
            << latin << u"x gitlab  "_qs << u"x GitLab  "_qs;
        QTest::newRow("match at very end") << latin << u"gitlab"_qs << u"GitLab"_qs;
        QTest::newRow("only white space comes back") << latin << u" \t\n "_qs << u" \t\n "_qs;
        QTest::newRow("NFD input normalised and matched")
            << Pairs{{u"한국"_qs, u"Korea"_qs}} << u"\u1112\u1161\u11AB\u1100\u116E\u11A8어"_qs
            << u"Korea어"_qs;
        QTest::newRow("NFD spoken form matches NFC text")
            << Pairs{{u"\u1112\u1161\u11AB"_qs, u"H"_qs}} << u"한글"_qs << u"H글"_qs;
        QTest::newRow("result is NFC even without a match")
            << latin << u"e\u0301 \u1112\u1161"_qs << u"é 하"_qs;
        // A combining mark belongs to its base: "é" is not "e".
        QTest::newRow("combining mark blocks a match")
            << Pairs{{u"cafe"_qs, u"CAFE"_qs}} << u"cafe\u0301 cafe"_qs << u"café CAFE"_qs;
        QTest::newRow("emoji as characters") << Pairs{{u"👍🏽 좋아"_qs, u"LIKE"_qs}}
                                             << u"정말👍🏽좋아요"_qs << u"정말LIKE요"_qs;
        QTest::newRow("flag is one character")
            << Pairs{{u"🇰🇷"_qs, u"KR"_qs}} << u"🇰🇷🇰🇷"_qs << u"KRKR"_qs;
        QTest::newRow("empty written deletes")
            << Pairs{{u"음"_qs, QString()}} << u"음 그러니까 음"_qs << u" 그러니까 "_qs;
        QTest::newRow("written forms are not rescanned")
            << Pairs{{u"a"_qs, u"b"_qs}, {u"b"_qs, u"c"_qs}} << u"ab"_qs << u"bc"_qs;
        QTest::newRow("written form inserted as stored")
            << Pairs{{u"깃랩"_qs, u" Git  Lab "_qs}} << u"깃랩"_qs << u" Git  Lab "_qs;
        QTest::newRow("capital with mark matches composed small letter")
            << Pairs{{u"T\u0308"_qs, u"X"_qs}} << u"a\u1E97b"_qs << u"aXb"_qs;
        QTest::newRow("composed small letter matches capital with mark")
            << Pairs{{u"\u1E97"_qs, u"X"_qs}} << u"a T\u0308 b"_qs << u"a X b"_qs;
        QTest::newRow("blank spoken forms give an empty map")
            << Pairs{{u"  "_qs, u"x"_qs}} << u"e\u0301"_qs << u"e\u0301"_qs;
    }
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

    void emptyMatcherReturnsInputUnchanged()
    {
        QString nfd = u"\u1112\u1161\u11AB e\u0301 "_qs;
        nfd += QChar(0xD800); // a lone surrogate too
        const QString out = Matcher(DictionaryEntries()).apply(nfd);
        QCOMPARE(out, nfd);
        QCOMPARE(Matcher().apply(nfd), nfd);
    }

    void matcherFields()
    {
        const Matcher m(entries({{u"서버"_qs, u"server"_qs},
                                 {u"서버리스"_qs, u"serverless"_qs},
                                 {u"API"_qs, u"api1"_qs},
                                 {u"a p i"_qs, u"api2"_qs},
                                 {u" "_qs, u"none"_qs}}));
        QCOMPARE(m.lengths(), (QList<int>{4, 3, 2}));
        QCOMPARE(m.replacements().size(), 3);
        QCOMPARE(m.replacements().value(u"api"_qs), u"api1"_qs);
    }

    // Random text over a small alphabet that makes matches, near-matches, white space, line
    // breaks, combining marks and case pairs likely.
    void agreesWithReferenceOnRandomInput()
    {
        const QStringList alphabet{
            u"깃"_qs,     u"랩"_qs,     u"서"_qs, u"버"_qs,      u"a"_qs,    u"A"_qs,
            u"b"_qs,      u" "_qs,      u"\t"_qs, u"\n"_qs,      u"\r\n"_qs, u"\u0301"_qs,
            u"\u1100"_qs, u"\u1161"_qs, u"İ"_qs,  u"i\u0307"_qs, u"👍"_qs,    u"\u2028"_qs};
        QRandomGenerator rng(20261213);
        const auto randomText = [&](int maxLength) {
            QString s;
            const int n = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < n; ++i)
                s += alphabet.at(int(rng.bounded(qsizetype(alphabet.size()))));
            return s;
        };
        for (int round = 0; round < 3000; ++round) {
            DictionaryEntries list;
            const int count = int(rng.bounded(6));
            for (int i = 0; i < count; ++i)
                list.append(entry(randomText(4), randomText(3)));
            const QString text = randomText(30);
            const QString expected = referenceApply(list, text);
            const QString actual = Matcher(list).apply(text);
            if (actual != expected) {
                QStringList spoken;
                for (const auto& e : list)
                    spoken << e.spoken;
                qWarning() << "entries" << spoken << "text" << text;
            }
            QCOMPARE(actual, expected);
        }
    }

    void spokenForms()
    {
        const DictionaryEntries list = entries({{u"  깃 랩 "_qs, u"a"_qs},
                                                {u" \t"_qs, u"b"_qs},
                                                {u"깃 랩"_qs, u"c"_qs},
                                                {u"\u1112\u1161\u11AB"_qs, u"d"_qs}});
        QCOMPARE(WordDictionary::spokenForms(list),
                 (QStringList{u"깃 랩"_qs, u"깃 랩"_qs, u"\u1112\u1161\u11AB"_qs}));
    }

    void shadowed()
    {
        const DictionaryEntries list = entries({{u"API"_qs, u"1"_qs},
                                                {u"api"_qs, u"2"_qs},
                                                {u" "_qs, u"3"_qs},
                                                {u"a p i"_qs, u"4"_qs},
                                                {u" "_qs, u"5"_qs},
                                                {u"깃랩"_qs, u"6"_qs}});
        QCOMPARE(WordDictionary::shadowed(list), (QSet<QUuid>{list[1].id, list[3].id}));
        QVERIFY(WordDictionary::shadowed({}).isEmpty());

        // Canonically equivalent after lower-casing: one key.
        const DictionaryEntries marks =
            entries({{u"T\u0308"_qs, u"1"_qs}, {u"\u1E97"_qs, u"2"_qs}});
        QCOMPARE(WordDictionary::shadowed(marks), QSet<QUuid>{marks[1].id});
    }

    void matchesWholeCharactersUnderCanonicalEquivalence_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("skin tone is part of the character")
            << u"좋아 👍🏽"_qs << QString() << u"👍"_qs << false;
        QTest::newRow("whole emoji found")
            << u"좋아 👍🏽"_qs << QString() << u"👍🏽"_qs << true;
        QTest::newRow("base letter not found inside accented one")
            << u"caf\u00E9"_qs << QString() << u"cafe"_qs << false;
        QTest::newRow("decomposed query finds composed text")
            << u"caf\u00E9"_qs << QString() << u"E\u0301"_qs << true;
        QTest::newRow("capital with mark finds composed small letter")
            << u"x"_qs << u"a\u1E97b"_qs << u"T\u0308"_qs << true;
        QTest::newRow("composed small letter finds capital with mark")
            << u"aT\u0308b"_qs << QString() << u"\u1E97"_qs << true;
        QTest::newRow("hangul syllable not found in a longer one")
            << u"각"_qs << QString() << u"가"_qs << false;
    }
    void matchesWholeCharactersUnderCanonicalEquivalence()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, written);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        QCOMPARE(WordDictionary::matches(entry(spoken, written), query, std::nullopt), expected);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category"); // "-" means no category filter
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty query, no category") << QString() << u"-"_qs << true;
        QTest::newRow("blank query, no category") << u" \t "_qs << u"-"_qs << true;
        QTest::newRow("blank query, own category") << u"  "_qs << u"개발"_qs << true;
        QTest::newRow("blank query, other category") << QString() << u"디자인"_qs << false;
        QTest::newRow("spoken part") << u"깃"_qs << u"-"_qs << true;
        QTest::newRow("written part ignoring case") << u"LAB"_qs << u"-"_qs << true;
        QTest::newRow("written spaced") << u"git l"_qs << u"-"_qs << true;
        QTest::newRow("category text") << u"개 발"_qs << u"-"_qs << true;
        QTest::newRow("no match") << u"서버"_qs << u"-"_qs << false;
        QTest::newRow("match but wrong category") << u"lab"_qs << u"디자인"_qs << false;
    }
    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(bool, expected);
        const DictionaryEntry e = entry(u"깃랩"_qs, u"GitLab"_qs, u" 개발 "_qs);
        const std::optional<QString> filter =
            category == u"-"_qs ? std::nullopt : std::optional<QString>(category);
        QCOMPARE(WordDictionary::matches(e, query, filter), expected);
    }

    void categoryName()
    {
        QCOMPARE(WordDictionary::categoryName(u"  Dev Ops \u3000"_qs), u"Dev Ops"_qs);
        QCOMPARE(WordDictionary::categoryName(u"\u1112\u1161\u11AB\n"_qs), u"한"_qs);
    }

    void categories()
    {
        DictionaryEntries list;
        for (const QString& c : {u"디자인"_qs, u"개발"_qs, u"개발 "_qs, QString(), u"  "_qs,
                                 u"나중"_qs, u"Zeta"_qs, u"alpha"_qs})
            list.append(entry(u"x"_qs, u"y"_qs, c));
        const QStringList korean = WordDictionary::categories(list, QLocale(u"ko_KR"_qs));
        // A Korean dictionary lists Hangul first, in syllable order.
        QCOMPARE(korean,
                 (QStringList{u"개발"_qs, u"나중"_qs, u"디자인"_qs, u"alpha"_qs, u"Zeta"_qs}));
        // Locale-aware, not code-unit order: "alpha" sorts before "Zeta" in English too.
        const QStringList english = WordDictionary::categories(list, QLocale(u"en_US"_qs));
        QCOMPARE(english,
                 (QStringList{u"alpha"_qs, u"Zeta"_qs, u"개발"_qs, u"나중"_qs, u"디자인"_qs}));
    }

    // The editor's index must answer as the pure functions do, also after entries changed,
    // moved, went or came back under an id it prepared before.
    void searchIndexAgreesWithThePureFunctions()
    {
        DictionaryEntries list = {entry(u"깃랩"_qs, u"GitLab"_qs, u" 개발 "_qs),
                                  entry(u"깃 랩"_qs, u"Gitlab"_qs, u"개발"_qs),
                                  entry(u"좋아 👍🏽"_qs, u"👍"_qs, QString()),
                                  entry(u"caf\u00E9"_qs, u"aT\u0308b"_qs, u"\u1112\u1161\u11AB"_qs),
                                  entry(u"  "_qs, u"빈"_qs, u"Zeta"_qs),
                                  entry(u"회의록"_qs, u"회의록"_qs, u"회의"_qs)};
        const QStringList queries = {QString(),     u"깃"_qs,       u"lab"_qs,
                                     u"👍"_qs,       u"👍🏽"_qs, u"\u1E97"_qs,
                                     u"E\u0301"_qs, u"개 발"_qs,    u"없음"_qs};
        const QList<std::optional<QString>> filters = {
            std::nullopt, QString(), u"개발"_qs, u"\u1112\u1161\u11AB"_qs, u"한"_qs, u"디자인"_qs};
        const QLocale korean(u"ko_KR"_qs);
        SearchIndex index;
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
                    QVERIFY2(index.filter(q, f) == expected,
                             qPrintable(QStringLiteral("%1: query \"%2\", category %3")
                                            .arg(QLatin1String(step), q,
                                                 f ? *f : QStringLiteral("(all)"))));
                }
            }
        };
        check("first");
        list[2].written = u"GitLab 👍🏽"_qs; // changed in place
        list[5].category = u"개발"_qs;
        check("edited");
        list.move(0, 4); // the shadowing entry comes last now
        check("moved");
        const DictionaryEntry gone = list.takeAt(1);
        check("removed");
        list.append({gone.id, u"다른 말"_qs, u"other"_qs, QString()}); // its id, new text
        list.append({gone.id, u"깃랩"_qs, u"x"_qs, QString()});        // and twice
        check("same id again");
        list.clear();
        check("empty");
    }
};

QTEST_APPLESS_MAIN(TestWordDictionary)
#include "tst_worddictionary.moc"
