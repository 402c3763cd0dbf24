// The download speed the user sees: measured over the last seconds only, steady while chunks
// arrive far more often than it needs, and the time left from it.
#include "TransferRate.h"

#include <QtTest>

class TransferRateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void measuresOverTheLastSeconds()
    {
        TransferRate rate;
        // Nothing to say before 200 ms are measured.
        QCOMPARE(rate.add(0, 0), std::nullopt);
        QCOMPARE(rate.add(150, 150'000), std::nullopt);
        // 1 MB/s, in chunks every 10 ms (a sample every 50 ms takes the latest count, so the
        // speed is a little under).
        std::optional<double> said;
        for (qint64 ms = 160; ms <= 5000; ms += 10)
            said = rate.add(ms, ms * 1000);
        QVERIFY(said);
        QVERIFY2(std::abs(*said - 1'000'000) < 1'000'000 * 0.03,
                 qPrintable(QString::number(*said)));
        // Then 4 MB/s: after three seconds the slower past is forgotten.
        for (qint64 ms = 5010; ms <= 9000; ms += 10)
            said = rate.add(ms, 5'000'000 + (ms - 5000) * 4000);
        QVERIFY2(std::abs(*said - 4'000'000) < 4'000'000 * 0.03,
                 qPrintable(QString::number(*said)));
        // A stall shows as the speed falling.
        said = rate.add(10000, 5'000'000 + 4000 * 4000);
        QVERIFY(*said < 4'000'000 * 0.8);

        rate.clear();
        QCOMPARE(rate.add(20000, 100), std::nullopt);
    }

    void timeLeft_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("seconds");
        QTest::newRow("half of 10 MB at 1 MB/s")
            << qint64(5'000'000) << qint64(10'000'000) << 1e6 << 5.0;
        QTest::newRow("size unknown") << qint64(5) << qint64(-1) << 1e6 << -1.0;
        QTest::newRow("no speed yet") << qint64(5) << qint64(10) << 0.0 << -1.0;
        QTest::newRow("done") << qint64(10) << qint64(10) << 5.0 << 0.0;
    }
    void timeLeft()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(double, speed);
        QFETCH(double, seconds);
        QCOMPARE(TransferRate::secondsLeft(done, total, speed), seconds);
    }
};

QTEST_GUILESS_MAIN(TransferRateTest)
#include "tst_transfer_rate.moc"
