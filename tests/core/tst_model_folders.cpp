// The folders of an installation: what may be installed into, what may be deleted, the lock
// that keeps two installations apart, and the repair of a replacement cut short.
#include "CoreTestSupport.h"
#include "KoreanModel.h"
#include "ModelFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class ModelFoldersTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_round = 0;

    QString fresh() { return m_dir.filePath(QStringLiteral("case-%1/model").arg(++m_round)); }

    static void write(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void acceptsModel_data()
    {
        QTest::addColumn<QStringList>("files"); // inside the folder; "-" for no folder at all
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no folder") << QStringList{u"-"_s} << true;
        QTest::newRow("an empty folder") << QStringList{} << true;
        QTest::newRow("an installed model")
            << QStringList{u"manifest.txt"_s, u"encoder.onnx"_s} << true;
        QTest::newRow("a folder of the user's") << QStringList{u"thesis.odt"_s} << false;
        QTest::newRow("a hidden file of the user's") << QStringList{u".notes"_s} << false;
        QTest::newRow("model files without a manifest")
            << QStringList{u"encoder.onnx"_s, u"tokens.txt"_s} << false;
    }

    void acceptsModel()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        const QString folder = fresh();
        if (files != QStringList{u"-"_s}) {
            QDir().mkpath(folder);
            for (const QString& name : files)
                write(folder + u'/' + name);
        }
        QCOMPARE(ModelFolders::acceptsModel(folder), accepted);
    }

    // Nothing the program did not write is ever deleted: its own files go, the folder only
    // when that emptied it.
    void removeOwnFilesLeavesEverythingElse()
    {
        const QString folder = fresh();
        for (const QString& name : KoreanModel::requiredFiles())
            write(folder + u'/' + name);
        write(folder + u"/manifest.txt"_s);
        write(folder + u"/encoder.onnx.part"_s);
        QVERIFY(ModelFolders::removeOwnFiles(folder, KoreanModel::requiredFiles()));
        QVERIFY(!QFileInfo::exists(folder));

        const QString mixed = fresh();
        write(mixed + u"/encoder.onnx"_s);
        write(mixed + u"/photo.jpg"_s, "the user's");
        QDir().mkpath(mixed + u"/album"_s);
        write(mixed + u"/album/1.jpg"_s);
        QVERIFY(!ModelFolders::removeOwnFiles(mixed, KoreanModel::requiredFiles()));
        QCOMPARE(entries(mixed), (QStringList{u"album"_s, u"photo.jpg"_s}));
        QCOMPARE(entries(mixed + u"/album"_s), QStringList{u"1.jpg"_s});

        // A link to a folder elsewhere is never followed.
        const QString elsewhere = fresh();
        write(elsewhere + u"/encoder.onnx"_s, "not under the link's name");
        const QString link = fresh();
        QDir().mkpath(QFileInfo(link).absolutePath());
        QVERIFY(QFile::link(elsewhere, link));
        QVERIFY(!ModelFolders::removeOwnFiles(link, KoreanModel::requiredFiles()));
        QVERIFY(QFileInfo::exists(elsewhere + u"/encoder.onnx"_s));
    }

    void setAsideMovesTheFolderAtOnce()
    {
        const QString folder = fresh();
        write(folder + u"/encoder.onnx"_s);
        const QString aside = ModelFolders::setAside(folder);
        QVERIFY(!aside.isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(aside + u"/encoder.onnx"_s));
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(folder).absolutePath());
        QCOMPARE(ModelFolders::setAside(folder), QString());
    }

    void oneLockPerFolder()
    {
        const QString folder = fresh();
        auto first = ModelFolders::lock(folder);
        QVERIFY(first);
        QVERIFY(!ModelFolders::lock(folder));
        QVERIFY(ModelFolders::lock(fresh()));
        first.reset();
        QVERIFY(ModelFolders::lock(folder));
        // Nothing of it stays behind.
        QCOMPARE(entries(QFileInfo(folder).absolutePath()), QStringList());
    }

    // Power lost between the two renames of a replacement: the model is at <folder>.old.
    void anInterruptedReplaceIsRepaired()
    {
        const QString folder = fresh();
        TestSupport::writeModel(folder + u".old"_s);
        {
            // Not while an installation is under way there: it may be between its renames.
            const auto installing = ModelFolders::lock(folder);
            QVERIFY(!ModelFolders::recoverInterruptedReplace(folder));
            QVERIFY(!QFileInfo::exists(folder));
        }
        QCOMPARE(KoreanModel::locate({folder}), std::optional<QString>(folder));
        QVERIFY(!KoreanModel(folder).verify());
        QVERIFY(!QFileInfo::exists(folder + u".old"_s));

        // A .old without a manifest is not a model: left alone.
        const QString other = fresh();
        write(other + u".old/photo.jpg"_s);
        QVERIFY(!ModelFolders::recoverInterruptedReplace(other));
        QCOMPARE(KoreanModel::locate({other}), std::nullopt);
        QVERIFY(QFileInfo::exists(other + u".old/photo.jpg"_s));
    }
};

QTEST_GUILESS_MAIN(ModelFoldersTest)
#include "tst_model_folders.moc"
