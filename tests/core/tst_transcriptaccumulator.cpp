/*
 * Feeds TranscriptAccumulator sequences of recogniser updates, each a text plus a flag for whether
 * its segment has ended, and checks the joined transcript. Rows in the _data slots hold the update
 * list and the expected string, and the slot of the same name replays them in order into a fresh
 * accumulator. The rows pin down one decision above all: whether a new text revises the ended
 * segment still held or starts the next one, which commits the held text. A second table checks
 * settledText(), the part that counts as final.
 */
#include "TranscriptAccumulator.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Update = QPair<QString, bool>;
// The alias keeps the comma of QPair<QString, bool> out of the macro argument, where it would
// split it in two.
Q_DECLARE_METATYPE(QList<Update>)

class TestTranscriptAccumulator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshIsEmpty() { QCOMPARE(TranscriptAccumulator().text(), QString()); }

    void updates_data()
    {
        QTest::addColumn<QList<Update>>("updates");
        QTest::addColumn<QString>("expected");
        const bool ended = true, open = false;
        // The open text never settled, so the longer hypothesis takes its place and nothing is
        // joined.
        QTest::newRow("open segment is replaced")
            << QList<Update>{{u"안녕하세요"_s, open}, {u"안녕하세요 여러분"_s, open}}
            << u"안녕하세요 여러분"_s;
        QTest::newRow("ended then new segment commits")
            << QList<Update>{{u"안녕하세요"_s, ended}, {u"반갑습니다"_s, open}}
            << u"안녕하세요 반갑습니다"_s;
        QTest::newRow("ended segment is held")
            << QList<Update>{{u"안녕하세요"_s, ended}} << u"안녕하세요"_s;
        QTest::newRow("repeated final is not doubled")
            << QList<Update>{{u"안녕하세요"_s, ended}, {u"안녕하세요"_s, ended}} << u"안녕하세요"_s;
        QTest::newRow("revision replaces (3 of 5 shared)")
            << QList<Update>{{u"안녕하세요"_s, ended}, {u"안녕하십니까"_s, open}}
            << u"안녕하십니까"_s;
        // Only 안녕 is shared, 2 characters of 5 and so under half; the held text is committed and
        // the new one follows after a single space.
        QTest::newRow("2 of 5 shared commits")
            << QList<Update>{{u"안녕하세요"_s, ended}, {u"안녕 세상"_s, open}}
            << u"안녕하세요 안녕 세상"_s;
        QTest::newRow("empty ended segment never committed")
            << QList<Update>{{QString(), ended}, {u"다음"_s, open}} << u"다음"_s;
        QTest::newRow("exactly half shared replaces")
            << QList<Update>{{u"가나다라"_s, ended}, {u"가나마바"_s, open}} << u"가나마바"_s;
        // 가나 is 2 of the held text's 5 characters but 2 of the new text's 3. Measuring against the
        // shorter text would wrongly replace here.
        QTest::newRow("just under half commits")
            << QList<Update>{{u"가나다라마"_s, ended}, {u"가나바"_s, open}}
            << u"가나다라마 가나바"_s;
        // The empty update commits 둘, yet the joining space is added only when there is text to
        // put after it.
        QTest::newRow("empty open update leaves no trailing space")
            << QList<Update>{{u"하나"_s, ended}, {u"둘"_s, ended}, {QString(), open}}
            << u"하나 둘"_s;
        QTest::newRow("ended followed by ended new segment")
            << QList<Update>{{u"첫째"_s, ended}, {u"둘째"_s, ended}, {u"셋째"_s, open}}
            << u"첫째 둘째 셋째"_s;
        // The joining space comes on top of the two the segments carry, which makes three.
        QTest::newRow("spaces kept as they are")
            << QList<Update>{{u"하나 "_s, ended}, {u" 둘"_s, open}} << u"하나   둘"_s;
        // Canonically equivalent text counts as shared: NFD 한 equals NFC 한.
        QTest::newRow("canonical equivalence in common part")
            << QList<Update>{{u"한국"_s, ended}, {u"\u1112\u1161\u11AB국어"_s, open}}
            << u"\u1112\u1161\u11AB국어"_s;
        QTest::newRow("letter case is not ignored")
            << QList<Update>{{u"ABCD"_s, ended}, {u"abcd"_s, open}} << u"ABCD abcd"_s;
        // Characters are grapheme clusters: one flag emoji counts once.
        QTest::newRow("grapheme clusters counted once")
            << QList<Update>{{u"🇰🇷가나"_s, ended}, {u"🇰🇷다라"_s, open}} << u"🇰🇷가나 🇰🇷다라"_s;
    }

    void updates()
    {
        QFETCH(QList<Update>, updates);
        QFETCH(QString, expected);
        TranscriptAccumulator acc;
        for (const Update& u : updates) {
            acc.update(u.first, u.second);
            // Checked after each update, not just at the end: the settled part must be a prefix of
            // the whole text in intermediate states too.
            QVERIFY(acc.text().startsWith(acc.settledText()));
        }
        QCOMPARE(acc.text(), expected);
    }

    // What is final: ended segments; the segment in progress is not, nor a revision of an
    // ended one.
    void settledPart_data()
    {
        QTest::addColumn<QList<Update>>("updates");
        QTest::addColumn<QString>("settled");
        const bool ended = true, open = false;
        QTest::newRow("nothing yet") << QList<Update>{} << QString();
        QTest::newRow("segment in progress")
            << QList<Update>{{u"안녕"_s, open}, {u"안녕하세요"_s, open}} << QString();
        QTest::newRow("ended segment")
            << QList<Update>{{u"안녕하세요."_s, ended}} << u"안녕하세요."_s;
        // An empty open update commits the ended segment, so the later 반갑 is compared with nothing
        // and leaves it settled.
        QTest::newRow("ended, then the next starts")
            << QList<Update>{{u"안녕하세요."_s, ended}, {QString(), open}, {u"반갑"_s, open}}
            << u"안녕하세요."_s;
        QTest::newRow("two ended, one in progress") << QList<Update>{{u"하나."_s, ended},
                                                                     {QString(), open},
                                                                     {u"둘."_s, ended},
                                                                     {QString(), open},
                                                                     {u"셋"_s, open}}
                                                    << u"하나. 둘."_s;
        // Settled text can shrink: 3 of 5 characters are shared, so the held segment is reopened
        // and no longer counts as final.
        QTest::newRow("a revision of the ended segment is in progress again")
            << QList<Update>{{u"안녕하세요"_s, ended}, {u"안녕하십니까"_s, open}} << QString();
        QTest::newRow("empty ended segment settles nothing")
            << QList<Update>{{QString(), ended}} << QString();
    }
    void settledPart()
    {
        QFETCH(QList<Update>, updates);
        QFETCH(QString, settled);
        TranscriptAccumulator acc;
        for (const Update& u : updates)
            acc.update(u.first, u.second);
        QCOMPARE(acc.settledText(), settled);
        QVERIFY(acc.text().startsWith(settled));
    }

    // The copy takes the held segment with it, so b commits 하나 before 다른 말 while a stays as it
    // was.
    void copiesAreIndependent()
    {
        TranscriptAccumulator a;
        a.update(u"하나"_s, true);
        TranscriptAccumulator b = a;
        b.update(u"다른 말"_s, false);
        QCOMPARE(a.text(), u"하나"_s);
        QCOMPARE(b.text(), u"하나 다른 말"_s);
    }
};

QTEST_APPLESS_MAIN(TestTranscriptAccumulator)
#include "tst_transcriptaccumulator.moc"
