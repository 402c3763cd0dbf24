#include "FakeSherpaOnnx.h"
#include "KoreanModel.h"
#include "PlatformError.h"
#include "SherpaRecognizerCache.h"
#include "SherpaRecognizerFactory.h"
#include "SpeechNotices.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The recognizers kept between dictations, against the fake library: what is loaded when, and
// what is let go.
class SherpaRecognizerCacheTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString model(const QString& name) const
    {
        const QString folder = m_dir.filePath(name);
        TestSupport::writeModel(folder);
        return folder;
    }
    static int created() { return FakeSherpaOnnx::state().recognizersCreated; }
    static int destroyed() { return FakeSherpaOnnx::state().recognizersDestroyed; }

private Q_SLOTS:
    void init() { FakeSherpaOnnx::reset(); }

    // One load per model folder: the next dictation gets the same recognizer, another folder
    // a new one, and the one before is let go.
    void oneLoadPerFolder()
    {
        const QString first = model(QStringLiteral("first"));
        const QString second = model(QStringLiteral("second"));
        SherpaRecognizerCache cache(FakeSherpaOnnx::functions());
        auto a = cache.streaming(first);
        QVERIFY(a);
        QCOMPARE(cache.streaming(first), a);
        QCOMPARE(created(), 1);
        a.reset(); // the sessions let go of it
        QVERIFY(cache.streaming(second));
        QCOMPARE(created(), 2);
        QCOMPARE(destroyed(), 1);
    }

    // A damaged model never reaches the library; the error names the file and counts as
    // found while starting.
    void aDamagedModelIsRefusedBeforeLoading()
    {
        const QString folder = model(QStringLiteral("damaged"));
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("joiner.onnx"))));
        SherpaRecognizerCache cache(FakeSherpaOnnx::functions());
        try {
            cache.streaming(folder);
            QFAIL("a damaged model was loaded");
        } catch (const PlatformError& error) {
            QCOMPARE(error.domain(), SherpaRecognizerFactory::errorDomain);
            QCOMPARE(error.code(), qint64(1));
            QVERIFY(error.duringStart());
            QVERIFY2(error.localizedDescription().contains(QStringLiteral("joiner.onnx")),
                     qPrintable(error.localizedDescription()));
        }
        QCOMPARE(created(), 0);
    }

    // Released while a dictation runs, nothing is let go; once none runs, both are, and the
    // memory goes once the last session holding a recognizer lets go of it.
    void releaseLeavesAModelInUseAlone()
    {
        const QString folder = model(QStringLiteral("released"));
        SherpaRecognizerCache cache(FakeSherpaOnnx::functions());
        auto held = cache.streaming(folder);
        cache.secondPass(folder);
        cache.inUse = true;
        cache.releaseUnlessInUse();
        QCOMPARE(cache.streaming(folder), held);
        QCOMPARE(created(), 1);

        cache.inUse = false;
        cache.releaseUnlessInUse();
        QCOMPARE(FakeSherpaOnnx::state().offlineRecognizersDestroyed, 1);
        QCOMPARE(destroyed(), 0); // the session still decodes with it
        held.reset();
        QCOMPARE(destroyed(), 1);
        // The next dictation loads it afresh.
        QVERIFY(cache.streaming(folder));
        QCOMPARE(created(), 2);
    }

    // Loading ahead on a worker: both models, and what the user is told about the second pass.
    void preloadLoadsBothAndTellsOfTheSecondPass_data()
    {
        QTest::addColumn<bool>("secondPassInstalled");
        QTest::addColumn<bool>("libraryRefuses");
        QTest::addColumn<int>("streamingLoads");
        QTest::addColumn<int>("secondPassLoads");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("both installed") << true << false << 1 << 1 << QString();
        QTest::newRow("no second pass")
            << false << false << 1 << 0 << SpeechNotices::secondPassNotice(std::nullopt);
        QTest::newRow("the library refuses both")
            << true << true << 0 << 0 << QStringLiteral("refused");
    }
    void preloadLoadsBothAndTellsOfTheSecondPass()
    {
        QFETCH(bool, secondPassInstalled);
        QFETCH(bool, libraryRefuses);
        QFETCH(int, streamingLoads);
        QFETCH(int, secondPassLoads);
        QFETCH(QString, notice);
        const QString live =
            model(QStringLiteral("live-") + QString::fromLatin1(QTest::currentDataTag()));
        const QString second =
            secondPassInstalled
                ? model(QStringLiteral("second-") + QString::fromLatin1(QTest::currentDataTag()))
                : m_dir.filePath(QStringLiteral("absent"));
        FakeSherpaOnnx::state().failRecognizer = libraryRefuses;
        SherpaRecognizerCache cache(FakeSherpaOnnx::functions());
        std::optional<QString> told;
        // Off the test's thread: the second pass runs at a lower priority.
        std::thread([&] {
            told = cache.preload({m_dir.filePath(QStringLiteral("none")), live}, {second});
        }).join();
        QCOMPARE(created(), streamingLoads);
        QCOMPARE(FakeSherpaOnnx::state().offlineRecognizersCreated, secondPassLoads);
        if (notice.isEmpty()) {
            QVERIFY2(!told, qPrintable(told.value_or(QString())));
        } else if (notice == QStringLiteral("refused")) {
            // The folder the library refused is named, in the notice's own words.
            QVERIFY(told);
            QVERIFY2(told->contains(second), qPrintable(*told));
            QVERIFY(told->startsWith(SpeechNotices::secondPassNotice(QString()).left(20)));
        } else {
            QCOMPARE(told, std::optional<QString>(notice));
        }
    }
};

QTEST_GUILESS_MAIN(SherpaRecognizerCacheTest)
#include "tst_sherpa_recognizer_cache.moc"
