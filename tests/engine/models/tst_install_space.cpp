// Whether an installation fits: the archive and the unpacked model where downloads go, the
// model again where models go, each measured at the nearest folder that exists.
#include "InstallSpace.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks InstallSpace::problem against made-up free space, so no real disk has to be full. Two
// folders in a temporary directory play the downloads disk and the models disk, and a function
// handed to InstallSpace answers for them with the row's figures. A row expects either no problem
// or a message with the folder, its need, what is left and how much to free.
class InstallSpaceTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(u"downloads"_s)));
        QVERIFY(QDir().mkpath(m_dir.filePath(u"other-disk"_s)));
    }

    void asksForWhatEachFolderNeeds_data()
    {
        QTest::addColumn<qint64>("downloadsFree");
        QTest::addColumn<qint64>("modelsFree");
        QTest::addColumn<qint64>("archive");
        QTest::addColumn<qint64>("disk");
        QTest::addColumn<QString>("said"); // empty: it fits

        const qint64 mb = 1'000'000;
        QTest::newRow("room everywhere")
            << 500 * mb << 500 * mb << 100 * mb << 200 * mb << QString();
        // Downloads need 100 + 200 = 300 MB and models 200 MB; free space equal to the need is
        // enough.
        QTest::newRow("just enough") << 300 * mb << 200 * mb << 100 * mb << 200 * mb << QString();
        // The 299999999 bytes free round to 300.0 MB, the same figure as the need, while the one
        // missing byte is shown as 1 KB.
        QTest::newRow("downloads a byte short")
            << 300 * mb - 1 << 500 * mb << 100 * mb << 200 * mb
            << u"{downloads}에 300.0 MB가 필요한데 300.0 MB만 남아 있습니다. 1 KB 이상"_s;
        QTest::newRow("models short")
            << 500 * mb << 150 * mb << 100 * mb << 200 * mb
            << u"{models}에 200.0 MB가 필요한데 150.0 MB만 남아 있습니다. 50.0 MB 이상"_s;
        // A negative figure stands for unknown free space, which must not block an installation.
        QTest::newRow("free space unknown")
            << qint64(-1) << qint64(-1) << 100 * mb << 200 * mb << QString();
        // With nothing needed, even zero bytes free must pass, and the negative archive size must
        // not cause a complaint.
        QTest::newRow("nothing left to download, no model size")
            << qint64(0) << qint64(0) << qint64(-5) << qint64(0) << QString();
    }
    void asksForWhatEachFolderNeeds()
    {
        QFETCH(qint64, downloadsFree);
        QFETCH(qint64, modelsFree);
        QFETCH(qint64, archive);
        QFETCH(qint64, disk);
        QFETCH(QString, said);
        const QString downloads = m_dir.filePath(u"downloads"_s);
        const QString disk2 = m_dir.filePath(u"other-disk"_s);
        // Neither the models' folder nor its parent is made yet.
        const QString models = disk2 + u"/wordlark/models"_s;
        QStringList measured;
        const InstallSpace space(downloads, models, [&](const QString& path) {
            measured << path;
            // The -2 answers for a folder that should not be measured. It could pass as unknown
            // space, so the loop at the end checks the paths themselves.
            return path == downloads ? downloadsFree : path == disk2 ? modelsFree : -2;
        });
        const auto problem = space.problem(archive, disk);
        QCOMPARE(problem.has_value(), !said.isEmpty());
        if (problem) {
            QVERIFY2(problem->startsWith(u"저장 공간이 부족합니다."_s), qPrintable(*problem));
            // The temporary paths are known only at run time, hence the placeholders. The message
            // has to name the models folder itself, not the existing parent that was measured.
            const QString expected =
                QString(said)
                    .replace(u"{downloads}"_s, QDir::toNativeSeparators(downloads))
                    .replace(u"{models}"_s, QDir::toNativeSeparators(models));
            QVERIFY2(problem->contains(expected), qPrintable(*problem + u" / "_s + expected));
        }
        for (const QString& path : measured)
            QVERIFY2(path == downloads || path == disk2, qPrintable(path));
    }
};

QTEST_GUILESS_MAIN(InstallSpaceTest)
#include "tst_install_space.moc"
