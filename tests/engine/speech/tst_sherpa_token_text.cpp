/*
 * Feeds lists of byte tokens to SherpaTokenText::join and compares the text that comes back. Qt
 * Test calls join_data first to fill the table, then runs join once for each row. The rows pin
 * down where spaces go, how split UTF-8 bytes are reassembled and which bytes vanish.
 */
#include "SherpaTokenText.h"

#include <QtTest>

// Spacing and byte pieces of the recognizer's tokens, as Korean is written.
class SherpaTokenTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void join_data()
    {
        QTest::addColumn<QByteArrayList>("tokens");
        QTest::addColumn<QString>("text");
        // As the library hands them out: a word's first piece starts with a space, byte
        // pieces are single raw bytes.
        QTest::newRow("none") << QByteArrayList{} << QString();
        QTest::newRow("two words")
            << QByteArrayList{" 하", "나", " 다", "섯"} << QStringLiteral("하나 다섯");
        QTest::newRow("no leading space") << QByteArrayList{" 네"} << QStringLiteral("네");
        // The lone space and the leading space of the next token collapse into one, and the space
        // at the end is trimmed.
        QTest::newRow("a lone space token is one space")
            << QByteArrayList{" 안녕", " ", " 하세요", " "} << QStringLiteral("안녕 하세요");
        QTest::newRow("pieces inside a word")
            << QByteArrayList{" 깃", "랩", "에"} << QStringLiteral("깃랩에");
        QTest::newRow("punctuation stays on its word")
            << QByteArrayList{" 하", "나", ".", " 다", "섯", "?"} << QStringLiteral("하나. 다섯?");
        QTest::newRow("raw byte pieces make one character")
            << QByteArrayList{" 가", "\xEB", "\x82", "\x98"} << QStringLiteral("가나");
        // EB opens a three-byte UTF-8 sequence, so EB 82 alone yields nothing, not even a
        // replacement character.
        QTest::newRow("a character cut mid-way is held back")
            << QByteArrayList{" 가", "\xEB", "\x82"} << QStringLiteral("가");
        QTest::newRow("a word of byte pieces after a space")
            << QByteArrayList{" 가", " ", "\xEB", "\x82", "\x98"} << QStringLiteral("가 나");
        // 82 is a continuation byte without a lead byte, and FF never occurs in UTF-8.
        QTest::newRow("bytes that never make a character are dropped")
            << QByteArrayList{" 가", "\x82", "나", "\xFF"} << QStringLiteral("가나");
        QTest::newRow("control bytes are dropped, line breaks become spaces")
            << QByteArrayList{" 가", "\x07", "나", "\n", "다", "\x1B"} << QStringLiteral("가나 다");
        QTest::newRow("spelled-out byte pieces")
            << QByteArrayList{" 가", "<0xEB>", "<0x82>", "<0x98>", "<0x0A>", "다"}
            << QStringLiteral("가나 다");
        // A hex escape runs on while hex digits follow: G and L end it here, but a word starting
        // with A to F would need a split literal.
        QTest::newRow("the word mark of other models")
            << QByteArrayList{"\xE2\x96\x81GIT", "\xE2\x96\x81LAB"} << QStringLiteral("GIT LAB");
    }

    void join()
    {
        QFETCH(QByteArrayList, tokens);
        QFETCH(QString, text);
        QCOMPARE(SherpaTokenText::join(tokens), text);
    }
};

QTEST_GUILESS_MAIN(SherpaTokenTextTest)
#include "tst_sherpa_token_text.moc"
