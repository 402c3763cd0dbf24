#include "KoreanModel.h"
#include "ModelFolderWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// What the back-end learns of an install or a removal of a model, and when.
class ModelFolderWatchTest : public QObject {
    Q_OBJECT

    static void writeFile(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private Q_SLOTS:
    // The nearest folders that exist are watched, two levels up from a model folder, and its
    // manifest once there is one.
    void watchesTheNearestFoldersThatExist_data()
    {
        QTest::addColumn<QString>("existing"); // made below the temporary folder first
        QTest::addColumn<QString>("modelFolder");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("installed") << u"models/ko-KR"_s << u"models/ko-KR"_s
                                   << QStringList{u"models/ko-KR"_s, u"models"_s,
                                                  u"models/ko-KR/"_s + KoreanModel::manifestName};
        QTest::newRow("not yet installed")
            << u"models"_s << u"models/ko-KR"_s << QStringList{u"models"_s, u""_s};
        QTest::newRow("no models folder yet")
            << u""_s << u"data/models/ko-KR"_s << QStringList{u""_s, u".."_s};
    }
    void watchesTheNearestFoldersThatExist()
    {
        QFETCH(QString, existing);
        QFETCH(QString, modelFolder);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QDir root(dir.path());
        QVERIFY(root.mkpath(existing.isEmpty() ? u"."_s : existing));
        if (existing == modelFolder)
            writeFile(root.filePath(modelFolder + u'/' + KoreanModel::manifestName));
        ModelFolderWatch watch({root.filePath(modelFolder)});
        QStringList want;
        for (const QString& path : expected)
            want << QDir::cleanPath(root.filePath(path));
        QStringList got = watch.watchedPaths();
        for (QString& path : got)
            path = QDir::cleanPath(path);
        want.sort();
        got.sort();
        QCOMPARE(got, want);
    }

    // An install is told once the files are quiet, and the watch follows the new folder.
    void anInstallIsToldOnceQuietAndFollowed()
    {
        QTemporaryDir dir;
        const QString models = dir.filePath(u"models"_s);
        QVERIFY(QDir().mkpath(models));
        const QString folder = models + u"/ko-KR"_s;
        ModelFolderWatch watch({folder}, 300ms, 5s);
        QSignalSpy settled(&watch, &ModelFolderWatch::settled);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(QDir().mkpath(folder + u"/partial"_s)); // the installer's steps
        QTest::qWait(50);
        QVERIFY(QDir().rmdir(folder + u"/partial"_s));
        writeFile(folder + u'/' + KoreanModel::manifestName);
        QVERIFY(settled.wait(5000));
        // Not before the files were quiet for the settle time (a coarse timer may fire 5% early).
        QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(600);
        QCOMPARE(settled.size(), 1);
        QVERIFY(watch.watchedPaths().contains(folder));
        QVERIFY(watch.watchedPaths().contains(folder + u'/' + KoreanModel::manifestName));

        // Removing the model is noticed through the watch that followed it.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(settled.wait(5000));
        QVERIFY(!watch.watchedPaths().contains(folder));
    }

    // A folder that never stays quiet puts the news off for a while, never for ever.
    void aBusyFolderPutsItOffOnlyForAWhile_data()
    {
        QTest::addColumn<int>("longestMs");
        QTest::addColumn<bool>("toldWhileBusy");
        QTest::newRow("bounded") << 600 << true;
        QTest::newRow("unbounded within the test") << 60000 << false;
    }
    void aBusyFolderPutsItOffOnlyForAWhile()
    {
        QFETCH(int, longestMs);
        QFETCH(bool, toldWhileBusy);
        QTemporaryDir dir;
        const QString busy = dir.filePath(u"data"_s);
        QVERIFY(QDir().mkpath(busy));
        ModelFolderWatch watch({busy + u"/models/ko-KR"_s}, 400ms,
                               std::chrono::milliseconds(longestMs));
        QSignalSpy settled(&watch, &ModelFolderWatch::settled);

        // A new file every 50 ms for 2.5 s: never quiet for the 400 ms the watch waits for.
        QElapsedTimer clock;
        clock.start();
        qint64 firstTold = -1;
        for (int i = 0; clock.elapsed() < 2500; ++i) {
            writeFile(busy + u"/file"_s + QString::number(i));
            QTest::qWait(50);
            if (firstTold < 0 && !settled.isEmpty())
                firstTold = clock.elapsed();
        }
        const qsizetype whileBusy = settled.size();
        if (toldWhileBusy) {
            // Told at the latest the longest wait plus the settle time after the first change,
            // and again for the changes after it.
            QVERIFY2(firstTold >= 0 && firstTold < 1500, qPrintable(QString::number(firstTold)));
            QVERIFY2(whileBusy >= 2, qPrintable(QString::number(whileBusy)));
        } else {
            QCOMPARE(whileBusy, 0);
        }
        // Once quiet, it is told.
        QTRY_VERIFY_WITH_TIMEOUT(settled.size() > whileBusy, 3000);
    }
};

QTEST_GUILESS_MAIN(ModelFolderWatchTest)
#include "tst_model_folder_watch.moc"
