// The model installer script as a user runs it: a thin caller of `wordlark --install-models`.
// Both generated models (the streaming one and the offline one) into
// $XDG_DATA_HOME/wordlark/models, each in its own folder with its manifest, each tried by the
// built program before it replaces anything; downloads from the catalog's addresses on a local
// release host.
#include "InstalledModelFiles.h"
#include "ReleaseHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

const QString streaming = QStringLiteral("ko-KR");
const QString offline = QStringLiteral("ko-KR-offline");
const QString streamingArchive =
    QStringLiteral("sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2");
const QString offlineArchive = QStringLiteral("sherpa-onnx-zipformer-korean-2024-06-24.tar.bz2");

// The generated archive of each kind, under the name the build gave it.
QString archiveOf(const QString& kind)
{
    if (kind == u"streaming")
        return QStringLiteral(TONE_MODEL_ARCHIVE);
    if (kind == u"offline")
        return QStringLiteral(OFFLINE_TONE_MODEL_ARCHIVE);
    if (kind == u"offline without vocab_size")
        return QStringLiteral(OFFLINE_TONE_MODEL_WITHOUT_VOCAB_ARCHIVE);
    if (kind == u"offline failing on speech")
        return QStringLiteral(OFFLINE_TONE_MODEL_FAILING_ARCHIVE);
    return {};
}

using TestSupport::hasPunctuation;
using TestSupport::problemWithModel;
using TestSupport::sha256;
using TestSupport::snapshot;

} // namespace

class ModelInstallTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_data; // XDG_DATA_HOME of the current test
    int m_round = 0;
    ReleaseHost m_host; // plain http on 127.0.0.1, started by the first test that needs it
    QString m_releases;

    QString models() const { return m_data + QStringLiteral("/wordlark/models"); }
    QString folder(const QString& id) const { return models() + u'/' + id; }
    // A folder of the user's choice, with a space in its name.
    QString chosenFolder() const { return m_data + QStringLiteral("/chosen folder"); }

    // The installer with `arguments` ("@DEST" stands for chosenFolder()), the test's data
    // folder, the tests' catalog (unless `extra` names another) and `program` (the built one
    // unless told); its exit code (-1 when it did not finish) and what it said.
    std::pair<int, QString> install(QStringList arguments, const QProcessEnvironment& extra = {},
                                    const QString& program = QStringLiteral(WORDLARK_EXECUTABLE))
    {
        for (QString& argument : arguments)
            if (argument == u"@DEST")
                argument = chosenFolder();
        QProcess installer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, m_data);
        // The generated models are not the published archives the shipped catalog pins.
        env.insert(u"WORDLARK_MODEL_CATALOG"_s, QStringLiteral(TEST_MODEL_CATALOG));
        env.remove(u"WORDLARK_PROGRAM"_s);
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        installer.setProcessEnvironment(env);
        installer.setProcessChannelMode(QProcess::MergedChannels);
        installer.start(QStringLiteral(WORDLARK_SOURCE_DIR "/scripts/install-korean-model"),
                        arguments + QStringList{u"--program"_s, program});
        if (!installer.waitForFinished(240000)) {
            installer.kill();
            installer.waitForFinished();
            return {-1,
                    u"the installer did not finish: "_s + QString::fromUtf8(installer.readAll())};
        }
        return {installer.exitStatus() == QProcess::NormalExit ? installer.exitCode() : -1,
                QString::fromUtf8(installer.readAll())};
    }

    // A copy of `archive` whose one folder is called `name` instead; empty when tar failed.
    QString renamed(const QString& archive, const QString& name)
    {
        const QString work = m_dir.filePath(u"rename-%1"_s.arg(++m_round));
        QDir().mkpath(work);
        const QString result = m_dir.filePath(name + u"-%1.tar.bz2"_s.arg(m_round));
        QProcess shell;
        shell.setWorkingDirectory(work);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(u"sh"_s, {u"-c"_s,
                              u"tar -xjf \"$1\" && mv -- * \"$2\" && "
                              u"tar -cjf \"$3\" -- \"$2\""_s,
                              u"sh"_s, archive, name, result});
        if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
            qWarning() << "could not rename the archive's folder:" << shell.readAll();
            return {};
        }
        return result;
    }

    // Serves m_releases (as /ok/NAME) on a free port; the port, 0 when it did not start.
    // The release host, serving m_releases; started once.
    bool releaseHostRunning()
    {
        if (m_host.port() > 0)
            return true;
        m_releases = m_dir.filePath(u"releases"_s);
        QDir().mkpath(m_releases);
        return m_host.start(m_releases);
    }

    QStringList installedModels() const
    {
        return QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // For the renamed copies of the archives; the installer itself needs neither.
        for (const char* tool : {"tar", "bzip2"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    }

    void init() { m_data = m_dir.filePath(u"data-%1"_s.arg(++m_round)); }

    // Each archive goes to the folder of the model it holds, told by the folder inside it.
    void installsEachModelIntoItsOwnFolder_data()
    {
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<QStringList>("installed");

        QTest::newRow("both") << QStringList{u"streaming"_s, u"offline"_s}
                              << QStringList{streaming, offline};
        QTest::newRow("both, the offline one first")
            << QStringList{u"offline"_s, u"streaming"_s} << QStringList{streaming, offline};
        QTest::newRow("only the streaming model")
            << QStringList{u"streaming"_s} << QStringList{streaming};
        QTest::newRow("only the offline model")
            << QStringList{u"offline"_s} << QStringList{offline};
        // Its failure comes only with speech: the check on silence lets it in, and the program
        // must cope with it at dictation time.
        QTest::newRow("an offline model that fails only on speech")
            << QStringList{u"offline failing on speech"_s} << QStringList{offline};
        QTest::newRow("the same model twice")
            << QStringList{u"offline"_s, u"offline"_s} << QStringList{offline};
    }
    void installsEachModelIntoItsOwnFolder()
    {
        QFETCH(QStringList, archives);
        QFETCH(QStringList, installed);
        for (const QString& archive : archives) {
            const auto [exitCode, output] = install({archiveOf(archive)});
            QVERIFY2(exitCode == 0, qPrintable(output));
            const QString id = archive.startsWith(u"offline") ? offline : streaming;
            QVERIFY2(output.contains(id + u" 모델을 설치했습니다: "_s + folder(id)),
                     qPrintable(output));
        }
        QCOMPARE(installedModels(), installed);
        for (const QString& id : installed) {
            const QString problem = problemWithModel(folder(id));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(hasPunctuation(folder(id)), id == offline);
        }
    }

    // --dest puts the one model where the user says, and nothing under the models' folder.
    void destIsTheFolderOfTheOneModel()
    {
        const auto [exitCode, output] = install({u"--dest"_s, u"@DEST"_s, archiveOf(u"offline"_s)});
        QVERIFY2(exitCode == 0, qPrintable(output));
        QVERIFY2(output.contains(chosenFolder()), qPrintable(output));
        const QString problem = problemWithModel(chosenFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(hasPunctuation(chosenFolder()));
        QCOMPARE(installedModels(), QStringList());
    }

    // --dest never replaces or deletes what the program did not make: a folder of the user's,
    // or the user's own folders beside it under the names the installation works with. An
    // installed model keeps the user's files that were put into it, beside the old model.
    void destLeavesTheUsersFoldersAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("a folder of the user's")
            << u"user folder"_s << 1 << u"Wordlark 모델 폴더가 아닙니다"_s;
        QTest::newRow("the user's folder under the staging name")
            << u"user .new"_s << 1 << u"지우지 않았습니다"_s;
        QTest::newRow("the user's folder under the name of the replaced model")
            << u"user .old"_s << 1 << u"Wordlark가 만들지 않은 파일"_s;
        QTest::newRow("a model with a file of the user's in it")
            << u"model with a note"_s << 0 << u"모델을 설치했습니다"_s;
    }

    void destLeavesTheUsersFoldersAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString dest = chosenFolder();
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        QStringList watched; // folders that must come out as they went in
        if (kind == u"user folder") {
            write(dest + u"/thesis.odt"_s, "years of work");
            watched << dest;
        } else if (kind == u"user .new") {
            write(dest + u".new/thesis.odt"_s, "years of work");
            watched << dest + u".new"_s;
        } else {
            const auto [code, output] =
                install({u"--dest"_s, u"@DEST"_s, archiveOf(u"streaming"_s)});
            QVERIFY2(code == 0, qPrintable(output));
            if (kind == u"user .old") {
                write(dest + u".old/photo.jpg"_s, "a photo");
                watched << dest << dest + u".old"_s;
            } else {
                write(dest + u"/notes.txt"_s, "the user's notes");
            }
        }
        QHash<QString, QStringList> before;
        for (const QString& folder : std::as_const(watched))
            before.insert(folder, snapshot(folder));

        const auto [code, output] = install({u"--dest"_s, u"@DEST"_s, archiveOf(u"streaming"_s)});
        QVERIFY2(code == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        for (const QString& folder : std::as_const(watched))
            QCOMPARE(snapshot(folder), before.value(folder));
        if (kind == u"model with a note") {
            const QString problem = problemWithModel(dest);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QFile note(dest + u".old/notes.txt"_s);
            QVERIFY(note.open(QIODevice::ReadOnly));
            QCOMPARE(note.readAll(), QByteArray("the user's notes"));
            QCOMPARE(QDir(dest + u".old"_s).entryList(QDir::Files), QStringList{u"notes.txt"_s});
        }
        // Nothing of the installation is left beside the folder.
        const QStringList beside = QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& name : beside)
            QVERIFY2(!name.endsWith(u".lock"_s) && !name.contains(u".discarded-"_s),
                     qPrintable(name));
    }

    // One installation of a model at a time, across processes: a second one says that the
    // model is being installed elsewhere and leaves the first one's download alone; once the
    // first is gone (even killed), the next one proceeds.
    void oneInstallationOfAModelAtATime()
    {
        QVERIFY2(releaseHostRunning(), "the local release server did not start");
        const QString served = m_releases + u'/' + streamingArchive;
        QFile::remove(served);
        QVERIFY(QFile::copy(archiveOf(u"streaming"_s), served));
        // "slow": half the file, then a byte every half second: a download that lasts.
        const QString catalogPath = m_dir.filePath(u"slow-catalog-%1.txt"_s.arg(m_round));
        QFile catalog(catalogPath);
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.write((streaming + u' ' + streamingArchive +
                       u" http://127.0.0.1:%1/slow/"_s.arg(m_host.port()) + streamingArchive + u' ')
                          .toUtf8() +
                      sha256(served) + ' ' + QByteArray::number(QFileInfo(served).size()) + '\n');
        catalog.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, m_data);
        env.insert(u"WORDLARK_MODEL_CATALOG"_s, catalogPath);

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--install-models"_s, streaming});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder(streaming) + u".lock"_s), 20000);

        QProcessEnvironment extra;
        extra.insert(u"WORDLARK_MODEL_CATALOG"_s, catalogPath);
        for (const QStringList& arguments :
             {QStringList{streaming}, QStringList{archiveOf(u"streaming"_s)}}) {
            const auto [code, output] = install(arguments, extra);
            QVERIFY2(code == 1, qPrintable(output));
            QVERIFY2(output.contains(u"다른 곳"_s), qPrintable(output));
        }
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!QFileInfo::exists(folder(streaming)));

        first.kill();
        QVERIFY(first.waitForFinished(10000));
        const auto [code, output] = install({archiveOf(u"streaming"_s)}, extra);
        QVERIFY2(code == 0, qPrintable(output));
        const QString problem = problemWithModel(folder(streaming));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The disk fills up while the archive is downloaded: that is what the user is told, and
    // the part already on disk is kept to resume from.
    void aFullDiskKeepsThePartDownloaded()
    {
        QVERIFY2(releaseHostRunning(), "the local release server did not start");
        const QString served = m_releases + u'/' + streamingArchive;
        QFile::remove(served);
        QVERIFY(QFile::copy(archiveOf(u"streaming"_s), served));
        const qint64 size = QFileInfo(served).size();
        QVERIFY(size > 1024);
        const QString catalogPath = m_dir.filePath(u"full-disk-catalog-%1.txt"_s.arg(m_round));
        QFile catalog(catalogPath);
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.write((streaming + u' ' + streamingArchive +
                       u" http://127.0.0.1:%1/ok/"_s.arg(m_host.port()) + streamingArchive + u' ')
                          .toUtf8() +
                      sha256(served) + ' ' + QByteArray::number(size) + '\n');
        catalog.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, m_data);
        env.insert(u"WORDLARK_MODEL_CATALOG"_s, catalogPath);

        // No file may grow past 1 KiB: as a full disk, for the download only.
        QProcess limited;
        limited.setProcessEnvironment(env);
        limited.setProcessChannelMode(QProcess::MergedChannels);
        limited.start(u"bash"_s,
                      {u"-c"_s, u"ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\""_s,
                       QStringLiteral(WORDLARK_EXECUTABLE), u"--install-models"_s, streaming});
        QVERIFY(limited.waitForFinished(60000));
        const QString output = QString::fromUtf8(limited.readAll());
        QVERIFY2(limited.exitCode() == 1, qPrintable(output));
        QVERIFY2(output.contains(u"저장 공간"_s), qPrintable(output));
        const QString partial =
            m_data + u"/wordlark/downloads/"_s + streamingArchive + u".partial"_s;
        QCOMPARE(QFileInfo(partial).size(), 1024);

        QProcessEnvironment extra;
        extra.insert(u"WORDLARK_MODEL_CATALOG"_s, catalogPath);
        const auto [code, again] = install({streaming}, extra);
        QVERIFY2(code == 0, qPrintable(again));
        const QString problem = problemWithModel(folder(streaming));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The shipped catalog pins the published archives: an archive under a published name
    // with other bytes (here a generated model) is refused, and nothing is installed.
    void theShippedCatalogRefusesOtherBytesUnderAPublishedName()
    {
        QProcessEnvironment shipped;
        shipped.insert(u"WORDLARK_MODEL_CATALOG"_s,
                       QStringLiteral(WORDLARK_SOURCE_DIR "/data/model-archives.txt"));
        for (const QString& kind : {u"streaming"_s, u"offline"_s}) {
            const auto [exitCode, output] = install({archiveOf(kind)}, shipped);
            QVERIFY2(exitCode == 1, qPrintable(output));
            QVERIFY2(output.contains(u"예상한 모델 압축 파일"_s), qPrintable(output));
            QVERIFY2(!output.contains(u"확인 없이"_s), qPrintable(output));
        }
        QCOMPARE(installedModels(), QStringList());
    }

    // An archive the installer cannot place is refused before anything is installed.
    void refusesAnArchiveItCannotPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("complaint");

        QTest::newRow("the streaming model under another folder name")
            << u"renamed streaming"_s << u"설치할 수 있는 모델의 압축 파일이 아닙니다"_s;
        QTest::newRow("the offline model under another folder name")
            << u"renamed offline"_s << u"설치할 수 있는 모델의 압축 파일이 아닙니다"_s;
        QTest::newRow("a file that is no archive, under a release's name")
            << u"not an archive"_s << u"손상되었거나 모델 압축 파일이 아닙니다"_s;
        QTest::newRow("a file that is not there") << u"missing"_s << u"없습니다"_s;
    }
    void refusesAnArchiveItCannotPlace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, complaint);
        QString source;
        if (kind == u"not an archive") {
            source = m_dir.filePath(offlineArchive);
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a model\n");
        } else if (kind == u"missing") {
            source = m_dir.filePath(u"missing/"_s + streamingArchive);
        } else {
            source = renamed(archiveOf(kind.section(u' ', 1)), u"my-korean-model"_s);
            QVERIFY(!source.isEmpty());
        }
        const auto [exitCode, output] = install({source});
        QVERIFY2(exitCode == 1, qPrintable(output));
        QVERIFY2(output.contains(complaint), qPrintable(output));
        QCOMPARE(installedModels(), QStringList());
    }

    // --model names the model an archive holds, whatever its folder is called; the model is
    // then checked as that kind of model.
    void modelOptionOverridesTheFolderName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");

        QTest::newRow("a renamed streaming model")
            << u"renamed streaming"_s << streaming << QStringList{streaming} << 0
            << u"ko-KR 모델을 설치했습니다"_s;
        QTest::newRow("a renamed offline model")
            << u"renamed offline"_s << offline << QStringList{offline} << 0
            << u"ko-KR-offline 모델을 설치했습니다"_s;
        QTest::newRow("the streaming model named as the offline one")
            << u"streaming"_s << offline << QStringList() << 1 << u"쓸 수 없는 모델"_s;
        QTest::newRow("a model that is not listed")
            << u"offline"_s << u"ko-KR-other"_s << QStringList() << 2 << u"모델 목록에 없습니다"_s;
    }
    void modelOptionOverridesTheFolderName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, model);
        QFETCH(QStringList, installed);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString source = kind.startsWith(u"renamed ")
                                   ? renamed(archiveOf(kind.section(u' ', 1)), u"my-model"_s)
                                   : archiveOf(kind);
        QVERIFY(!source.isEmpty());
        const auto [code, output] = install({source, u"--model"_s, model});
        QVERIFY2(code == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        QCOMPARE(installedModels(), installed);
        for (const QString& id : installed) {
            const QString problem = problemWithModel(folder(id));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(hasPunctuation(folder(id)), id == offline);
        }
    }

    // An offline model the program cannot load (the library ends the process that loads it) is
    // refused by the check, and the installed offline model stays as it was.
    void refusesAnOfflineModelTheProgramCannotUse()
    {
        auto [exitCode, output] = install({archiveOf(u"offline without vocab_size"_s)});
        QCOMPARE(exitCode, 1);
        QVERIFY2(output.contains(u"쓸 수 없는 모델"_s), qPrintable(output));
        QCOMPARE(installedModels(), QStringList());

        std::tie(exitCode, output) = install({archiveOf(u"offline"_s)});
        QVERIFY2(exitCode == 0, qPrintable(output));
        const QStringList before = snapshot(folder(offline));
        std::tie(exitCode, output) = install({archiveOf(u"offline without vocab_size"_s)});
        QCOMPARE(exitCode, 1);
        QVERIFY2(output.contains(u"쓸 수 없는 모델"_s), qPrintable(output));
        QCOMPARE(snapshot(folder(offline)), before);
        QCOMPARE(installedModels(), QStringList{offline});
    }

    // What the script itself refuses, with the program's exit status for wrong arguments.
    void refusesWrongArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("program"); // empty: the built program
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");

        // Downloads come only from the catalog's pinned addresses.
        QTest::newRow("an https address")
            << QStringList{u"https://example.org/"_s + streamingArchive} << QString() << 2
            << u"주소에서는 설치하지 않습니다"_s;
        QTest::newRow("a plain http address")
            << QStringList{u"http://127.0.0.1:9/"_s + streamingArchive} << QString() << 2
            << u"주소에서는 설치하지 않습니다"_s;
        QTest::newRow("two archives")
            << QStringList{archiveOf(u"streaming"_s), archiveOf(u"offline"_s)} << QString() << 2
            << u"하나만"_s;
        QTest::newRow("an unknown option")
            << QStringList{u"--frobnicate"_s} << QString() << 2 << u"알 수 없는 옵션"_s;
        QTest::newRow("--dest without a folder")
            << QStringList{archiveOf(u"streaming"_s), u"--dest"_s} << QString() << 2
            << u"--dest 다음에 폴더를"_s;
        QTest::newRow("a model that is not listed")
            << QStringList{u"ko-XX"_s} << QString() << 2 << u"모델 목록에 없습니다"_s;
        QTest::newRow("no program")
            << QStringList{archiveOf(u"streaming"_s)} << m_dir.filePath(u"no-wordlark"_s) << 1
            << u"Wordlark 프로그램을 찾지 못했습니다"_s;
    }
    void refusesWrongArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, program);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const auto [code, output] =
            program.isEmpty() ? install(arguments) : install(arguments, {}, program);
        QVERIFY2(code == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        QVERIFY(!QFileInfo::exists(m_data));
    }

    // Without an archive every listed model (or the ones named) is downloaded from its address
    // in the catalog; one that cannot be installed leaves the others installed.
    void withoutAnArchiveTheListedModelsAreDownloaded_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");          // "local", "streaming differs", "another host"
        QTest::addColumn<QStringList>("installed"); // "@DEST": the chosen folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");

        QTest::newRow("every model")
            << QStringList() << u"local"_s << QStringList{streaming, offline} << 0
            << u"ko-KR-offline 모델을 설치했습니다"_s;
        QTest::newRow("the one named with --model")
            << QStringList{u"--model"_s, offline} << u"local"_s << QStringList{offline} << 0
            << u"ko-KR-offline 모델을 설치했습니다"_s;
        QTest::newRow("the one named")
            << QStringList{streaming} << u"local"_s << QStringList{streaming} << 0
            << u"ko-KR 모델을 설치했습니다"_s;
        QTest::newRow("the one named, into a folder of its own")
            << QStringList{u"--model"_s, streaming, u"--dest"_s, u"@DEST"_s} << u"local"_s
            << QStringList{u"@DEST"_s} << 0 << u"ko-KR 모델을 설치했습니다"_s;
        QTest::newRow("one download differs from its pinned checksum")
            << QStringList() << u"streaming differs"_s << QStringList{offline} << 1
            << u"ko-KR 모델을 설치하지 못했습니다"_s;
        QTest::newRow("plain http to another host")
            << QStringList() << u"another host"_s << QStringList() << 1 << u"https"_s;
        QTest::newRow("one folder for several models")
            << QStringList{u"--dest"_s, u"@DEST"_s} << u"local"_s << QStringList() << 2
            << u"--dest"_s;
    }
    void withoutAnArchiveTheListedModelsAreDownloaded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QFETCH(QStringList, installed);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QVERIFY2(releaseHostRunning(), "the local release server did not start");

        QByteArray catalog = "# the release host of the test\n";
        for (const auto& [id, kind, name] :
             {std::tuple{streaming, u"streaming"_s, streamingArchive},
              std::tuple{offline, u"offline"_s, offlineArchive}}) {
            const QString served = m_releases + u'/' + name;
            QFile::remove(served);
            QVERIFY(QFile::copy(archiveOf(kind), served));
            const QByteArray pin = id == streaming && host == u"streaming differs"
                                       ? QByteArray(64, '0')
                                       : sha256(served);
            const QString address = host == u"another host" ? u"192.0.2.1"_s : u"127.0.0.1"_s;
            catalog += (id + u' ' + name + u" http://%1:%2/ok/"_s.arg(address).arg(m_host.port()) +
                        name + u' ')
                           .toUtf8() +
                       pin + ' ' + QByteArray::number(QFileInfo(served).size()) + '\n';
        }
        const QString catalogPath = m_dir.filePath(u"catalog-%1.txt"_s.arg(m_round));
        QFile file(catalogPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(catalog);
        file.close();

        QProcessEnvironment env;
        env.insert(u"WORDLARK_MODEL_CATALOG"_s, catalogPath);
        const auto [code, output] = install(arguments, env);
        QVERIFY2(code == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        QStringList present = installedModels();
        if (QFileInfo::exists(chosenFolder()))
            present << u"@DEST"_s;
        QCOMPARE(present, installed);
        for (const QString& id : installed) {
            const QString path = id == u"@DEST" ? chosenFolder() : folder(id);
            const QString problem = problemWithModel(path);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(hasPunctuation(path), id == offline);
        }
        // Installed or refused, no download is left behind.
        QCOMPARE(QDir(m_data + u"/wordlark/downloads"_s)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(ModelInstallTest)
#include "tst_model_install.moc"
