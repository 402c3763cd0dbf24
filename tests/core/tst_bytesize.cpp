/*
 * Pins how ByteSize::text words a byte count: decimal units, whole KB, one decimal place for MB
 * and GB, halves rounded up. The rows sit on both sides of each unit change, where rounding
 * decides the unit.
 */
#include "ByteSize.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestByteSize : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << qint64(0) << u"0 KB"_s;
        QTest::newRow("negative") << qint64(-5) << u"0 KB"_s;
        // A count above zero never reads as "0 KB": 1 and 499 bytes are both lifted to 1 KB.
        QTest::newRow("one byte") << qint64(1) << u"1 KB"_s;
        QTest::newRow("499 bytes") << qint64(499) << u"1 KB"_s;
        QTest::newRow("1500 bytes") << qint64(1500) << u"2 KB"_s;
        QTest::newRow("a manifest") << qint64(2'345) << u"2 KB"_s;
        QTest::newRow("tokens.txt") << qint64(51'234) << u"51 KB"_s;
        QTest::newRow("just under 1 MB") << qint64(999'499) << u"999 KB"_s;
        // 999.5 KB would round to 1000 KB, so MB begins here and not at 1'000'000 bytes.
        QTest::newRow("rounds up to 1 MB") << qint64(999'500) << u"1.0 MB"_s;
        QTest::newRow("1 MB") << qint64(1'000'000) << u"1.0 MB"_s;
        QTest::newRow("2 MB") << qint64(2'000'000) << u"2.0 MB"_s;
        QTest::newRow("5.94 MB") << qint64(5'940'000) << u"5.9 MB"_s;
        QTest::newRow("5.95 MB") << qint64(5'950'000) << u"6.0 MB"_s;
        QTest::newRow("20 MB") << qint64(20'000'000) << u"20.0 MB"_s;
        QTest::newRow("127 MB encoder") << qint64(127'421'000) << u"127.4 MB"_s;
        QTest::newRow("just under 1 GB") << qint64(999'940'000) << u"999.9 MB"_s;
        // Likewise 999.95 MB would read "1000.0 MB", so it becomes 1.0 GB.
        QTest::newRow("rounds up to 1 GB") << qint64(999'950'000) << u"1.0 GB"_s;
        QTest::newRow("1.25 GB") << qint64(1'250'000'000) << u"1.3 GB"_s;
        QTest::newRow("12 GB") << qint64(12'000'000'000) << u"12.0 GB"_s;
    }
    void text()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ByteSize::text(bytes), expected);
    }
};

QTEST_APPLESS_MAIN(TestByteSize)
#include "tst_bytesize.moc"
