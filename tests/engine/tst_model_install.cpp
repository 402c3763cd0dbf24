// The model installer script as a user runs it: a thin caller of `wordlark --install-models`.
// Both generated models (the streaming one and the offline one) into
// $XDG_DATA_HOME/wordlark/models, each in its own folder with its manifest, each tried by the
// built program before it replaces anything; downloads from the catalog's addresses on a local
// release host.
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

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

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

class ModelInstallTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_data; // XDG_DATA_HOME of the current test
    int m_round = 0;
    QProcess m_server; // the release host: plain http on 127.0.0.1
    QString m_releases;
    int m_port = 0;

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
        env.insert(u"XDG_DATA_HOME"_qs, m_data);
        // The generated models are not the published archives the shipped catalog pins.
        env.insert(u"WORDLARK_MODEL_CATALOG"_qs, QStringLiteral(TEST_MODEL_CATALOG));
        env.remove(u"WORDLARK_PROGRAM"_qs);
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        installer.setProcessEnvironment(env);
        installer.setProcessChannelMode(QProcess::MergedChannels);
        installer.start(QStringLiteral(WORDLARK_SOURCE_DIR "/scripts/install-korean-model"),
                        arguments + QStringList{u"--program"_qs, program});
        if (!installer.waitForFinished(240000)) {
            installer.kill();
            installer.waitForFinished();
            return {-1,
                    u"the installer did not finish: "_qs + QString::fromUtf8(installer.readAll())};
        }
        return {installer.exitStatus() == QProcess::NormalExit ? installer.exitCode() : -1,
                QString::fromUtf8(installer.readAll())};
    }

    // A copy of `archive` whose one folder is called `name` instead; empty when tar failed.
    QString renamed(const QString& archive, const QString& name)
    {
        const QString work = m_dir.filePath(u"rename-%1"_qs.arg(++m_round));
        QDir().mkpath(work);
        const QString result = m_dir.filePath(name + u"-%1.tar.bz2"_qs.arg(m_round));
        QProcess shell;
        shell.setWorkingDirectory(work);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(u"sh"_qs, {u"-c"_qs,
                               u"tar -xjf \"$1\" && mv -- * \"$2\" && "
                               u"tar -cjf \"$3\" -- \"$2\""_qs,
                               u"sh"_qs, archive, name, result});
        if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
            qWarning() << "could not rename the archive's folder:" << shell.readAll();
            return {};
        }
        return result;
    }

    // Serves m_releases (as /ok/NAME) on a free port; the port, 0 when it did not start.
    int startReleaseServer()
    {
        m_releases = m_dir.filePath(u"releases"_qs);
        QDir().mkpath(m_releases);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(
            QStringLiteral(WORDLARK_TEST_PYTHON),
            {QStringLiteral(WORDLARK_SOURCE_DIR "/tests/engine/fixtures/archive_server.py"),
             m_releases});
        if (!m_server.waitForReadyRead(30000))
            return 0;
        return m_server.readLine().trimmed().toInt();
    }

    // Every file of the folder with its SHA-256, to see that nothing changed.
    static QStringList snapshot(const QString& path)
    {
        QStringList files;
        const QDir dir(path);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            files << name + u' ' + QString::fromLatin1(sha256(dir.filePath(name)));
        return files;
    }

    // An installed model: exactly the files Wordlark uses, and a manifest that matches them;
    // empty when it is, otherwise what is wrong.
    static QString problemWithModel(const QString& path)
    {
        const QStringList expected{u"bpe.model"_qs,    u"bpe.vocab"_qs,   u"decoder.onnx"_qs,
                                   u"encoder.onnx"_qs, u"joiner.onnx"_qs, u"manifest.txt"_qs,
                                   u"tokens.txt"_qs};
        QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.sort();
        if (entries != expected)
            return path + u" holds "_qs + entries.join(u", "_qs);
        QFile manifest(path + u"/manifest.txt"_qs);
        if (!manifest.open(QIODevice::ReadOnly))
            return u"no manifest"_qs;
        QStringList listed;
        for (const QString& line : QString::fromUtf8(manifest.readAll()).split(u'\n')) {
            if (line.isEmpty())
                continue;
            const QStringList fields = line.split(u' ');
            if (fields.size() != 3)
                return u"manifest line \""_qs + line + u'"';
            const QString file = path + u'/' + fields[2];
            if (fields[0].toLatin1() != sha256(file) ||
                fields[1].toLongLong() != QFileInfo(file).size())
                return u"manifest differs for "_qs + fields[2];
            listed << fields[2];
        }
        listed.sort();
        QStringList files = expected;
        files.removeOne(u"manifest.txt"_qs);
        return listed == files ? QString() : u"the manifest lists "_qs + listed.join(u", "_qs);
    }

    QStringList installedModels() const
    {
        return QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Which model a folder holds: the offline model's tokens include punctuation.
    static bool hasPunctuation(const QString& path)
    {
        QFile tokens(path + u"/tokens.txt"_qs);
        return tokens.open(QIODevice::ReadOnly) && tokens.readAll().contains("\n. ");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // For the renamed copies of the archives; the installer itself needs neither.
        for (const char* tool : {"tar", "bzip2"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    }

    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    void init() { m_data = m_dir.filePath(u"data-%1"_qs.arg(++m_round)); }

    // Each archive goes to the folder of the model it holds, told by the folder inside it.
    void installsEachModelIntoItsOwnFolder_data()
    {
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<QStringList>("installed");

        QTest::newRow("both") << QStringList{u"streaming"_qs, u"offline"_qs}
                              << QStringList{streaming, offline};
        QTest::newRow("both, the offline one first")
            << QStringList{u"offline"_qs, u"streaming"_qs} << QStringList{streaming, offline};
        QTest::newRow("only the streaming model")
            << QStringList{u"streaming"_qs} << QStringList{streaming};
        QTest::newRow("only the offline model")
            << QStringList{u"offline"_qs} << QStringList{offline};
        // Its failure comes only with speech: the check on silence lets it in, and the program
        // must cope with it at dictation time.
        QTest::newRow("an offline model that fails only on speech")
            << QStringList{u"offline failing on speech"_qs} << QStringList{offline};
        QTest::newRow("the same model twice")
            << QStringList{u"offline"_qs, u"offline"_qs} << QStringList{offline};
    }
    void installsEachModelIntoItsOwnFolder()
    {
        QFETCH(QStringList, archives);
        QFETCH(QStringList, installed);
        for (const QString& archive : archives) {
            const auto [exitCode, output] = install({archiveOf(archive)});
            QVERIFY2(exitCode == 0, qPrintable(output));
            const QString id = archive.startsWith(u"offline") ? offline : streaming;
            QVERIFY2(output.contains(id + u" 모델을 설치했습니다: "_qs + folder(id)),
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
        const auto [exitCode, output] =
            install({u"--dest"_qs, u"@DEST"_qs, archiveOf(u"offline"_qs)});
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
            << u"user folder"_qs << 1 << u"Wordlark 모델 폴더가 아닙니다"_qs;
        QTest::newRow("the user's folder under the staging name")
            << u"user .new"_qs << 1 << u"지우지 않았습니다"_qs;
        QTest::newRow("the user's folder under the name of the replaced model")
            << u"user .old"_qs << 1 << u"Wordlark가 만들지 않은 파일"_qs;
        QTest::newRow("a model with a file of the user's in it")
            << u"model with a note"_qs << 0 << u"모델을 설치했습니다"_qs;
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
            write(dest + u"/thesis.odt"_qs, "years of work");
            watched << dest;
        } else if (kind == u"user .new") {
            write(dest + u".new/thesis.odt"_qs, "years of work");
            watched << dest + u".new"_qs;
        } else {
            const auto [code, output] =
                install({u"--dest"_qs, u"@DEST"_qs, archiveOf(u"streaming"_qs)});
            QVERIFY2(code == 0, qPrintable(output));
            if (kind == u"user .old") {
                write(dest + u".old/photo.jpg"_qs, "a photo");
                watched << dest << dest + u".old"_qs;
            } else {
                write(dest + u"/notes.txt"_qs, "the user's notes");
            }
        }
        QHash<QString, QStringList> before;
        for (const QString& folder : std::as_const(watched))
            before.insert(folder, snapshot(folder));

        const auto [code, output] =
            install({u"--dest"_qs, u"@DEST"_qs, archiveOf(u"streaming"_qs)});
        QVERIFY2(code == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        for (const QString& folder : std::as_const(watched))
            QCOMPARE(snapshot(folder), before.value(folder));
        if (kind == u"model with a note") {
            const QString problem = problemWithModel(dest);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QFile note(dest + u".old/notes.txt"_qs);
            QVERIFY(note.open(QIODevice::ReadOnly));
            QCOMPARE(note.readAll(), QByteArray("the user's notes"));
            QCOMPARE(QDir(dest + u".old"_qs).entryList(QDir::Files), QStringList{u"notes.txt"_qs});
        }
        // Nothing of the installation is left beside the folder.
        const QStringList beside = QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& name : beside)
            QVERIFY2(!name.endsWith(u".lock"_qs) && !name.contains(u".discarded-"_qs),
                     qPrintable(name));
    }

    // One installation of a model at a time, across processes: a second one says that the
    // model is being installed elsewhere and leaves the first one's download alone; once the
    // first is gone (even killed), the next one proceeds.
    void oneInstallationOfAModelAtATime()
    {
        if (!m_port)
            m_port = startReleaseServer();
        QVERIFY2(m_port > 0, "the local release server did not start");
        const QString served = m_releases + u'/' + streamingArchive;
        QFile::remove(served);
        QVERIFY(QFile::copy(archiveOf(u"streaming"_qs), served));
        // "slow": half the file, then a byte every half second: a download that lasts.
        const QString catalogPath = m_dir.filePath(u"slow-catalog-%1.txt"_qs.arg(m_round));
        QFile catalog(catalogPath);
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.write((streaming + u' ' + streamingArchive +
                       u" http://127.0.0.1:%1/slow/"_qs.arg(m_port) + streamingArchive + u' ')
                          .toUtf8() +
                      sha256(served) + ' ' + QByteArray::number(QFileInfo(served).size()) + '\n');
        catalog.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_qs, m_data);
        env.insert(u"WORDLARK_MODEL_CATALOG"_qs, catalogPath);

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--install-models"_qs, streaming});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder(streaming) + u".lock"_qs), 20000);

        QProcessEnvironment extra;
        extra.insert(u"WORDLARK_MODEL_CATALOG"_qs, catalogPath);
        for (const QStringList& arguments :
             {QStringList{streaming}, QStringList{archiveOf(u"streaming"_qs)}}) {
            const auto [code, output] = install(arguments, extra);
            QVERIFY2(code == 1, qPrintable(output));
            QVERIFY2(output.contains(u"다른 곳"_qs), qPrintable(output));
        }
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!QFileInfo::exists(folder(streaming)));

        first.kill();
        QVERIFY(first.waitForFinished(10000));
        const auto [code, output] = install({archiveOf(u"streaming"_qs)}, extra);
        QVERIFY2(code == 0, qPrintable(output));
        const QString problem = problemWithModel(folder(streaming));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The disk fills up while the archive is downloaded: that is what the user is told, and
    // the part already on disk is kept to resume from.
    void aFullDiskKeepsThePartDownloaded()
    {
        if (!m_port)
            m_port = startReleaseServer();
        QVERIFY2(m_port > 0, "the local release server did not start");
        const QString served = m_releases + u'/' + streamingArchive;
        QFile::remove(served);
        QVERIFY(QFile::copy(archiveOf(u"streaming"_qs), served));
        const qint64 size = QFileInfo(served).size();
        QVERIFY(size > 1024);
        const QString catalogPath = m_dir.filePath(u"full-disk-catalog-%1.txt"_qs.arg(m_round));
        QFile catalog(catalogPath);
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.write((streaming + u' ' + streamingArchive +
                       u" http://127.0.0.1:%1/ok/"_qs.arg(m_port) + streamingArchive + u' ')
                          .toUtf8() +
                      sha256(served) + ' ' + QByteArray::number(size) + '\n');
        catalog.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_qs, m_data);
        env.insert(u"WORDLARK_MODEL_CATALOG"_qs, catalogPath);

        // No file may grow past 1 KiB: as a full disk, for the download only.
        QProcess limited;
        limited.setProcessEnvironment(env);
        limited.setProcessChannelMode(QProcess::MergedChannels);
        limited.start(u"bash"_qs,
                      {u"-c"_qs, u"ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\""_qs,
                       QStringLiteral(WORDLARK_EXECUTABLE), u"--install-models"_qs, streaming});
        QVERIFY(limited.waitForFinished(60000));
        const QString output = QString::fromUtf8(limited.readAll());
        QVERIFY2(limited.exitCode() == 1, qPrintable(output));
        QVERIFY2(output.contains(u"저장 공간"_qs), qPrintable(output));
        const QString partial =
            m_data + u"/wordlark/downloads/"_qs + streamingArchive + u".partial"_qs;
        QCOMPARE(QFileInfo(partial).size(), 1024);

        QProcessEnvironment extra;
        extra.insert(u"WORDLARK_MODEL_CATALOG"_qs, catalogPath);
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
        shipped.insert(u"WORDLARK_MODEL_CATALOG"_qs,
                       QStringLiteral(WORDLARK_SOURCE_DIR "/data/model-archives.txt"));
        for (const QString& kind : {u"streaming"_qs, u"offline"_qs}) {
            const auto [exitCode, output] = install({archiveOf(kind)}, shipped);
            QVERIFY2(exitCode == 1, qPrintable(output));
            QVERIFY2(output.contains(u"공개된 모델 압축 파일"_qs), qPrintable(output));
            QVERIFY2(!output.contains(u"확인 없이"_qs), qPrintable(output));
        }
        QCOMPARE(installedModels(), QStringList());
    }

    // An archive the installer cannot place is refused before anything is installed.
    void refusesAnArchiveItCannotPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("complaint");

        QTest::newRow("the streaming model under another folder name")
            << u"renamed streaming"_qs << u"설치할 수 있는 모델의 압축 파일이 아닙니다"_qs;
        QTest::newRow("the offline model under another folder name")
            << u"renamed offline"_qs << u"설치할 수 있는 모델의 압축 파일이 아닙니다"_qs;
        QTest::newRow("a file that is no archive, under a release's name")
            << u"not an archive"_qs << u"손상되었거나 모델 압축 파일이 아닙니다"_qs;
        QTest::newRow("a file that is not there") << u"missing"_qs << u"없습니다"_qs;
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
            source = m_dir.filePath(u"missing/"_qs + streamingArchive);
        } else {
            source = renamed(archiveOf(kind.section(u' ', 1)), u"my-korean-model"_qs);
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
            << u"renamed streaming"_qs << streaming << QStringList{streaming} << 0
            << u"ko-KR 모델을 설치했습니다"_qs;
        QTest::newRow("a renamed offline model")
            << u"renamed offline"_qs << offline << QStringList{offline} << 0
            << u"ko-KR-offline 모델을 설치했습니다"_qs;
        QTest::newRow("the streaming model named as the offline one")
            << u"streaming"_qs << offline << QStringList() << 1 << u"쓸 수 없는 모델"_qs;
        QTest::newRow("a model that is not listed")
            << u"offline"_qs << u"ko-KR-other"_qs << QStringList() << 2
            << u"모델 목록에 없습니다"_qs;
    }
    void modelOptionOverridesTheFolderName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, model);
        QFETCH(QStringList, installed);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString source = kind.startsWith(u"renamed ")
                                   ? renamed(archiveOf(kind.section(u' ', 1)), u"my-model"_qs)
                                   : archiveOf(kind);
        QVERIFY(!source.isEmpty());
        const auto [code, output] = install({source, u"--model"_qs, model});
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
        auto [exitCode, output] = install({archiveOf(u"offline without vocab_size"_qs)});
        QCOMPARE(exitCode, 1);
        QVERIFY2(output.contains(u"쓸 수 없는 모델"_qs), qPrintable(output));
        QCOMPARE(installedModels(), QStringList());

        std::tie(exitCode, output) = install({archiveOf(u"offline"_qs)});
        QVERIFY2(exitCode == 0, qPrintable(output));
        const QStringList before = snapshot(folder(offline));
        std::tie(exitCode, output) = install({archiveOf(u"offline without vocab_size"_qs)});
        QCOMPARE(exitCode, 1);
        QVERIFY2(output.contains(u"쓸 수 없는 모델"_qs), qPrintable(output));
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
            << QStringList{u"https://example.org/"_qs + streamingArchive} << QString() << 2
            << u"주소에서는 설치하지 않습니다"_qs;
        QTest::newRow("a plain http address")
            << QStringList{u"http://127.0.0.1:9/"_qs + streamingArchive} << QString() << 2
            << u"주소에서는 설치하지 않습니다"_qs;
        QTest::newRow("two archives")
            << QStringList{archiveOf(u"streaming"_qs), archiveOf(u"offline"_qs)} << QString() << 2
            << u"하나만"_qs;
        QTest::newRow("an unknown option")
            << QStringList{u"--frobnicate"_qs} << QString() << 2 << u"알 수 없는 옵션"_qs;
        QTest::newRow("--dest without a folder")
            << QStringList{archiveOf(u"streaming"_qs), u"--dest"_qs} << QString() << 2
            << u"--dest 다음에 폴더를"_qs;
        QTest::newRow("a model that is not listed")
            << QStringList{u"ko-XX"_qs} << QString() << 2 << u"모델 목록에 없습니다"_qs;
        QTest::newRow("no program")
            << QStringList{archiveOf(u"streaming"_qs)} << m_dir.filePath(u"no-wordlark"_qs) << 1
            << u"Wordlark 프로그램을 찾지 못했습니다"_qs;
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
            << QStringList() << u"local"_qs << QStringList{streaming, offline} << 0
            << u"ko-KR-offline 모델을 설치했습니다"_qs;
        QTest::newRow("the one named with --model")
            << QStringList{u"--model"_qs, offline} << u"local"_qs << QStringList{offline} << 0
            << u"ko-KR-offline 모델을 설치했습니다"_qs;
        QTest::newRow("the one named")
            << QStringList{streaming} << u"local"_qs << QStringList{streaming} << 0
            << u"ko-KR 모델을 설치했습니다"_qs;
        QTest::newRow("the one named, into a folder of its own")
            << QStringList{u"--model"_qs, streaming, u"--dest"_qs, u"@DEST"_qs} << u"local"_qs
            << QStringList{u"@DEST"_qs} << 0 << u"ko-KR 모델을 설치했습니다"_qs;
        QTest::newRow("one download differs from its pinned checksum")
            << QStringList() << u"streaming differs"_qs << QStringList{offline} << 1
            << u"ko-KR 모델을 설치하지 못했습니다"_qs;
        QTest::newRow("plain http to another host")
            << QStringList() << u"another host"_qs << QStringList() << 1 << u"https"_qs;
        QTest::newRow("one folder for several models")
            << QStringList{u"--dest"_qs, u"@DEST"_qs} << u"local"_qs << QStringList() << 2
            << u"--dest"_qs;
    }
    void withoutAnArchiveTheListedModelsAreDownloaded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QFETCH(QStringList, installed);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        if (!m_port)
            m_port = startReleaseServer();
        QVERIFY2(m_port > 0, "the local release server did not start");

        QByteArray catalog = "# the release host of the test\n";
        for (const auto& [id, kind, name] :
             {std::tuple{streaming, u"streaming"_qs, streamingArchive},
              std::tuple{offline, u"offline"_qs, offlineArchive}}) {
            const QString served = m_releases + u'/' + name;
            QFile::remove(served);
            QVERIFY(QFile::copy(archiveOf(kind), served));
            const QByteArray pin = id == streaming && host == u"streaming differs"
                                       ? QByteArray(64, '0')
                                       : sha256(served);
            const QString address = host == u"another host" ? u"192.0.2.1"_qs : u"127.0.0.1"_qs;
            catalog +=
                (id + u' ' + name + u" http://%1:%2/ok/"_qs.arg(address).arg(m_port) + name + u' ')
                    .toUtf8() +
                pin + ' ' + QByteArray::number(QFileInfo(served).size()) + '\n';
        }
        const QString catalogPath = m_dir.filePath(u"catalog-%1.txt"_qs.arg(m_round));
        QFile file(catalogPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(catalog);
        file.close();

        QProcessEnvironment env;
        env.insert(u"WORDLARK_MODEL_CATALOG"_qs, catalogPath);
        const auto [code, output] = install(arguments, env);
        QVERIFY2(code == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        QStringList present = installedModels();
        if (QFileInfo::exists(chosenFolder()))
            present << u"@DEST"_qs;
        QCOMPARE(present, installed);
        for (const QString& id : installed) {
            const QString path = id == u"@DEST" ? chosenFolder() : folder(id);
            const QString problem = problemWithModel(path);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(hasPunctuation(path), id == offline);
        }
        // Installed or refused, no download is left behind.
        QCOMPARE(QDir(m_data + u"/wordlark/downloads"_qs)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(ModelInstallTest)
#include "tst_model_install.moc"
