// Putting a checked model in place of the installed one: whatever the folder held before (no
// model, a model, a model beside the user's own files, the leftovers of a swap cut short), it
// ends with the new model and nothing of the user's lost; a swap that cannot be made leaves
// everything as it was.
#include "KoreanModel.h"
#include "ModelFolderSwap.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Every file under `folder` (relative path and contents), or "-" for no folder.
QStringList tree(const QString& folder)
{
    if (!QFileInfo::exists(folder))
        return {u"-"_s};
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {u"unreadable "_s + path};
        files << QDir(folder).relativeFilePath(path) + u'=' + QString::fromUtf8(file.readAll());
    }
    files.sort();
    return files;
}

// A model's files, each saying which model it is.
QStringList model(const QString& which)
{
    QStringList files{u"manifest.txt="_s + which};
    for (const QString& name : KoreanModel::requiredFiles())
        files << name + u'=' + which;
    files.sort();
    return files;
}

} // namespace

class ModelFolderSwapTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_round = 0;

    static void make(const QString& folder, const QStringList& files)
    {
        if (files == QStringList{u"-"_s})
            return;
        QVERIFY(QDir().mkpath(folder));
        for (const QString& file : files) {
            const qsizetype at = file.indexOf(u'=');
            QFile out(folder + u'/' + file.left(at));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.mid(at + 1).toUtf8());
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void replacesWhatWasThere_data()
    {
        QTest::addColumn<QStringList>("installed"); // the folder before; "-": none
        QTest::addColumn<QStringList>("old");       // <folder>.old before
        QTest::addColumn<QStringList>("oldAfter");  // <folder>.old after

        const QStringList none{u"-"_s};
        QTest::newRow("a first installation") << none << none << none;
        QTest::newRow("over an installed model") << model(u"before"_s) << none << none;
        QTest::newRow("over a model beside a file of the user's")
            << model(u"before"_s) + QStringList{u"notes.txt=mine"_s} << none
            << QStringList{u"notes.txt=mine"_s};
        QTest::newRow("with an old model left from before")
            << model(u"before"_s) << model(u"older"_s) << none;
        QTest::newRow("after a swap cut short between its renames")
            << none << model(u"before"_s) << none;
    }
    void replacesWhatWasThere()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, old);
        QFETCH(QStringList, oldAfter);
        const QString folder = m_dir.filePath(u"case-%1/models/ko-KR"_s.arg(++m_round));
        const QString staging = folder + u".new"_s;
        make(folder, installed);
        make(folder + u".old"_s, old);
        make(staging, model(u"new"_s));

        const auto failure =
            ModelFolderSwap::replace(folder, staging, KoreanModel::requiredFiles());
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QCOMPARE(tree(folder), model(u"new"_s));
        QCOMPARE(tree(staging), QStringList{u"-"_s});
        QCOMPARE(tree(folder + u".old"_s), oldAfter);
    }

    // Refused, the folder, its old model and the new one stay as they were.
    void refusesWithoutTouchingAnything_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("old");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<QString>("said");

        QTest::newRow("a folder of the user's")
            << QStringList{u"thesis.odt=mine"_s} << QStringList{u"-"_s} << true
            << u"Wordlark 모델 폴더가 아닙니다"_s;
        QTest::newRow("a file of the user's in the old model's place")
            << model(u"before"_s) << QStringList{u"photo.jpg=mine"_s} << true
            << u"Wordlark가 만들지 않은 파일이 있습니다"_s;
        QTest::newRow("no new model to move") << model(u"before"_s) << QStringList{u"-"_s} << false
                                              << u"새 모델을 옮길 수 없습니다"_s;
    }
    void refusesWithoutTouchingAnything()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, old);
        QFETCH(bool, staged);
        QFETCH(QString, said);
        const QString folder = m_dir.filePath(u"case-%1/models/ko-KR"_s.arg(++m_round));
        const QString staging = folder + u".new"_s;
        make(folder, installed);
        make(folder + u".old"_s, old);
        if (staged)
            make(staging, model(u"new"_s));

        const auto failure =
            ModelFolderSwap::replace(folder, staging, KoreanModel::requiredFiles());
        QVERIFY(failure);
        QVERIFY2(failure->contains(said), qPrintable(*failure));
        QVERIFY2(failure->contains(QDir::toNativeSeparators(folder)), qPrintable(*failure));
        QCOMPARE(tree(folder), installed);
        QCOMPARE(tree(folder + u".old"_s), old);
        QCOMPARE(tree(staging), staged ? model(u"new"_s) : QStringList{u"-"_s});
    }
};

QTEST_GUILESS_MAIN(ModelFolderSwapTest)
#include "tst_model_folder_swap.moc"
