// The program's own model installer against a release host on 127.0.0.1 that serves the
// generated models and misbehaves on request: interrupted and refused ranges, wrong bytes,
// server errors, no server at all. Every installed model is checked by the built program;
// every failure leaves the installed model as it was.
#include "InstalledModelFiles.h"
#include "ModelArchive.h"
#include "ModelCatalog.h"
#include "ModelInstaller.h"
#include "ReleaseHost.h"
#include "SentencePieceVocabulary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Lets a QVariant, and so the meta-object system, carry the optional failure text that finished()
// hands over. An empty optional means success; a text means failure.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The two catalog ids. Every helper that takes an id compares it with this one and treats any
// other as the offline model, so a third model would need those choices widened.
const QString streaming = QStringLiteral("ko-KR");
const QString offline = QStringLiteral("ko-KR-offline");
// The name without ".tar.bz2" is also the folder inside the archive. The Python and shell scripts
// below spell that folder out again, so a new archive name has to be changed there too.
const QString streamingArchive =
    QStringLiteral("sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2");
const QString offlineArchive = QStringLiteral("sherpa-onnx-zipformer-korean-2024-06-24.tar.bz2");

using TestSupport::hasPunctuation;
using TestSupport::problemWithModel;
using TestSupport::readAll;
using TestSupport::sha256;
using TestSupport::snapshot;

// What one call of run() saw. An empty `failure` is good news only together with `ended`; run()
// makes sure of that by putting a text into `failure` when the number of finished() signals was
// not exactly one.
struct Outcome {
    bool ended = false;
    QString id;
    std::optional<QString> failure;
    QList<ModelInstaller::Stage> stages; // each stage once, in order
};

} // namespace

// Each test builds a ModelInstaller from a catalog text, drives it through run() and compares the
// Outcome, the folders on disk and the request list of the host. The catalog's URLs carry a mode
// as their first path part, and that part picks how the host behaves. The temporary directory, the
// served archives and the host live for the whole run, while init() gives every test row a data
// folder of its own and resets the host. A test that changes a served archive must therefore put
// it back.
class ModelInstallerTest : public QObject {
    Q_OBJECT

private:
    // Holds everything the tests write through their own paths and is deleted with the test
    // object. Names in it that must not collide are numbered from m_round.
    QTemporaryDir m_dir;
    QString m_served; // what the host serves
    ReleaseHost m_host;
    // Raised by init() and by the makers of archives and model files, so a number is not handed
    // out twice. Raising it in the middle of a test does not move m_data, which init() has already
    // worked out.
    int m_round = 0;
    QString m_data; // the current test's data folder

    QString models() const { return m_data + u"/models"_s; }
    QString downloads() const { return m_data + u"/downloads"_s; }
    // Where the installed model is expected: directly below the models root, named by its id. For
    // "ko-KR" that is <data>/models/ko-KR.
    QString folder(const QString& id) const { return models() + u'/' + id; }
    QString served(const QString& id) const
    {
        return m_served + u'/' + (id == streaming ? streamingArchive : offlineArchive);
    }
    // Where an unfinished download is expected: the archive's own name with ".partial" added.
    // Resumption tests read its size, others check that it is gone.
    QString partial(const QString& id) const
    {
        return downloads() + u'/' + (id == streaming ? streamingArchive : offlineArchive) +
               u".partial"_s;
    }

    // A catalog of both models at `mode` on the host ("-" pins leave them unchecked).
    QByteArray catalogText(const QString& mode, bool pinned = true, int port = 0) const
    {
        // Builds one line per model: id, archive name, URL, pin, role, a number, and the list of
        // files. The text is made from the served files as they are at the time of the call.
        QByteArray text = "# the test's release host\n";
        for (const QString& id : {streaming, offline}) {
            const QString name = QFileInfo(served(id)).fileName();
            // SHA-256 and size come from the file on disk now. A test that swaps a served archive
            // afterwards keeps the old pin, which is how a pin for a future file is made.
            const QByteArray pin =
                pinned ? sha256(served(id)) + ' ' + QByteArray::number(QFileInfo(served(id)).size())
                       : QByteArray("- -");
            // The first arg() fills %1 and the second fills %2 and %3 together. With mode
            // "redirect/ok" the path becomes /redirect/ok/<name>, so a mode may hold a slash. A
            // port of 0 stands for the running host's port.
            text +=
                (id + u' ' + name +
                 u" http://127.0.0.1:%1/%2/%3 "_s.arg(port ? port : m_host.port()).arg(mode, name))
                    .toUtf8() +
                pin +
                (id == streaming ? " live 20000 -\n"
                                 : " second-pass 20000 encoder.onnx=encoder-*.int8.onnx|encoder*"
                                   ".onnx,decoder.onnx=decoder*.onnx!*.int8.onnx|decoder*."
                                   "onnx,joiner.onnx=joiner-*.int8.onnx|joiner*.onnx,tokens."
                                   "txt=tokens.txt,bpe.model=bpe.model\n");
        }
        return text;
    }

    // All writable paths lie below m_data, so a test row starts with no model and no partial
    // download. The check runs the built program unless a test replaces checkProgram before making
    // the installer.
    ModelInstaller::Services services(const QByteArray& catalog) const
    {
        ModelInstaller::Services services;
        services.catalog = ModelCatalog::parse(catalog, u"test catalog"_s);
        services.modelsRoot = models();
        services.downloadFolder = downloads();
        services.checkProgram = QStringLiteral(WORDLARK_EXECUTABLE);
        return services;
    }

    // Runs `action` and waits for the installer's one finished(); `during` sees each progress.
    static Outcome run(ModelInstaller& installer, const std::function<void()>& action,
                       const std::function<void(const ModelInstaller::Progress&)>& during = {})
    {
        // The lambdas below hold references to these locals while the installer outlives this
        // call. Both connections have to be cut before returning, or a later signal would write to
        // dead variables.
        Outcome outcome;
        int endings = 0;
        const auto progress = QObject::connect(
            &installer, &ModelInstaller::progressChanged,
            [&](const QString&, const ModelInstaller::Progress& p) {
                // Idle is skipped and a stage is added only when it differs from the last one. Ten
                // Downloading reports followed by one Verifying give two entries, while a stage
                // entered again later would be listed again, so a wrong order shows.
                if (p.stage != ModelInstaller::Stage::Idle &&
                    (outcome.stages.isEmpty() || outcome.stages.constLast() != p.stage))
                    outcome.stages << p.stage;
                // Called after the stage is noted, and inside the signal itself: a callback that
                // cancels does so from within the installer's own progress report.
                if (during)
                    during(p);
            });
        const auto finished =
            QObject::connect(&installer, &ModelInstaller::finished,
                             [&](const QString& id, const std::optional<QString>& failure) {
                                 // Endings are counted, not just flagged, so that a second
                                 // finished() can be told from the first. The last one to arrive
                                 // sets the id and the failure.
                                 ++endings;
                                 outcome.ended = true;
                                 outcome.id = id;
                                 outcome.failure = failure;
                             });
        // Comes after both connections, so an installer that fails at once and emits finished()
        // inside the call is still heard.
        action();
        // Two minutes is the limit for a whole installation. qWait() keeps the event loop turning,
        // which the network replies and queued signals need; a plain sleep would stall them.
        QDeadlineTimer deadline(120000);
        while (!outcome.ended && !deadline.hasExpired())
            QTest::qWait(20);
        QTest::qWait(50); // a second finished() would show here
        QObject::disconnect(progress);
        QObject::disconnect(finished);
        // Zero endings mean the deadline passed, two mean the signal was repeated. The text
        // written here makes a test that expects success fail, and it holds none of the phrases
        // that tests of failures look for.
        if (endings != 1)
            outcome.failure = u"finished %1 times (not a message of the installer)"_s.arg(endings);
        return outcome;
    }

    // A stand-in for a model installed before (a model folder has its manifest): any change
    // to it shows.
    void installOldModel(const QString& id)
    {
        // Creates the models root as well when it is missing, since mkpath() makes all the
        // parents.
        QDir().mkpath(folder(id));
        QFile marker(folder(id) + u"/encoder.onnx"_s);
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("the model that was installed before " + id.toUtf8());
        QFile manifest(folder(id) + u"/manifest.txt"_s);
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        // The checksum and size do not describe the file written above. That does no harm, because
        // this folder is only compared with its own earlier snapshot or removed, not checked as a
        // model.
        manifest.write("0000 1 encoder.onnx\n");
    }

    // Runs Python with `script` and `arguments`; empty on success, else what it said.
    static QString python(const QString& script, const QStringList& arguments)
    {
        // Errors go into the same stream as normal output, so a Python traceback ends up in the
        // text returned to the caller.
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With -c, sys.argv[0] is "-c" itself, so the first of `arguments` is sys.argv[1] in the
        // script.
        process.start(QStringLiteral(WORDLARK_TEST_PYTHON),
                      QStringList{u"-c"_s, script} + arguments);
        // A Python that cannot be started also makes waitForFinished() return false. There is no
        // output then, but the fixed prefix keeps the result from being empty, which would read as
        // success.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return u"python failed: "_s + QString::fromUtf8(process.readAll());
        return {};
    }

    // The streaming model's archive with one member more, `kind` of it: an escaping one, or
    // damage.
    QString craftedArchive(const QString& kind)
    {
        // A fresh number per call, so one test may make several archives without overwriting an
        // earlier one.
        const QString path = m_dir.filePath(u"crafted-%1.tar.bz2"_s.arg(++m_round));
        // Copies every member and adds one that depends on `kind`. The symlink's target has two
        // "..": the first leaves the model's folder, the second leaves the place of unpacking. A
        // hard link's target counts from the archive's root, so one is enough. 'symlink first'
        // puts the link ahead of the model's files, the others put theirs last. 'retimed' adds
        // nothing and only sets the members' times, which gives other archive bytes with the same
        // files inside.
        const QString problem = python(
            u"import io, sys, tarfile\n"
            "source, target, kind = sys.argv[1:4]\n"
            "folder = 'sherpa-onnx-streaming-zipformer-korean-2024-06-16'\n"
            "def extra(out):\n"
            "    if kind in ('dotdot', 'absolute'):\n"
            "        info = tarfile.TarInfo('../x' if kind == 'dotdot' else '/tmp/wordlark-x')\n"
            "        info.size = 4\n"
            "        out.addfile(info, io.BytesIO(b'evil'))\n"
            "    elif kind in ('symlink', 'symlink first'):\n"
            "        info = tarfile.TarInfo(folder + '/tokens-link')\n"
            "        info.type = tarfile.SYMTYPE\n"
            "        info.linkname = '../../outside'\n"
            "        out.addfile(info)\n"
            "    elif kind == 'absolute symlink':\n"
            "        info = tarfile.TarInfo(folder + '/etc')\n"
            "        info.type = tarfile.SYMTYPE\n"
            "        info.linkname = '/etc'\n"
            "        out.addfile(info)\n"
            "    elif kind == 'hardlink':\n"
            "        info = tarfile.TarInfo(folder + '/passwd')\n"
            "        info.type = tarfile.LNKTYPE\n"
            "        info.linkname = '../etc/passwd'\n"
            "        out.addfile(info)\n"
            "with tarfile.open(source) as original, tarfile.open(target, 'w:bz2') as out:\n"
            "    if kind == 'symlink first':\n"
            "        extra(out)\n"
            "    for member in original.getmembers():\n"
            "        if kind == 'retimed':\n"
            "            member.mtime = 12345\n"
            "        out.addfile(member, original.extractfile(member) if member.isfile() else "
            "None)\n"
            "    if kind != 'symlink first':\n"
            "        extra(out)\n"_s,
            {QStringLiteral(TONE_MODEL_ARCHIVE), path, kind});
        // The reason goes to the test log and the caller gets an empty path, which it must check
        // before using the archive.
        if (!problem.isEmpty()) {
            qWarning() << problem;
            return {};
        }
        return path;
    }

    // The streaming model's archive made again by GNU tar with one member replaced, `kind` of
    // it: a sparse member with data after a 64 GiB hole, or 64 MiB of zeros that compress to
    // almost nothing.
    QString hostileArchive(const QString& kind)
    {
        // The result is a few kilobytes although its contents are large; the refusal test relies
        // on that when it checks the size of the archive.
        const QString path = m_dir.filePath(u"hostile-%1.tar.bz2"_s.arg(++m_round));
        // Bash takes the word after the script as $0, here "hostile". The source archive is
        // therefore $1, the target $2 and the kind $3.
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        // The 'sparse' file is 64 GiB of hole plus the 4 bytes "x 0\n", and tar's -S stores the
        // hole as a map and not as zeros. For that kind the test before && fails without ending
        // the script, since set -e ignores a failure there, and the format stays gnu. 'holes' puts
        // "abc" at 0 and "def" at 1 MiB in a file of 2 MiB. 'zeros' writes 67108864 bytes, 64 MiB,
        // with no sparse map. The trap removes the work folder on failure too.
        shell.start(u"bash"_s,
                    {u"-c"_s,
                     u"set -e; work=\"$(mktemp -d)\"; trap 'rm -rf \"$work\"' EXIT\n"
                     "tar -xjf \"$1\" -C \"$work\"\n"
                     "folder=sherpa-onnx-streaming-zipformer-korean-2024-06-16\n"
                     "case \"$3\" in\n"
                     "  sparse | pax-sparse)\n"
                     "    rm \"$work/$folder/tokens.txt\"\n"
                     "    truncate -s 64G \"$work/$folder/tokens.txt\"\n"
                     "    printf 'x 0\\n' >> \"$work/$folder/tokens.txt\"\n"
                     "    format=gnu; [ \"$3\" = pax-sparse ] && format=pax\n"
                     "    tar -C \"$work\" --format=$format -cjSf \"$2\" \"$folder\" ;;\n"
                     "  holes)\n"
                     "    f=\"$work/$folder/joiner.onnx\"; printf abc > \"$f\"\n"
                     "    truncate -s 1M \"$f\"; printf def >> \"$f\"; truncate -s 2M \"$f\"\n"
                     "    tar -C \"$work\" --format=pax -cjSf \"$2\" \"$folder\" ;;\n"
                     "  zeros)\n"
                     "    head -c 67108864 /dev/zero > \"$work/$folder/encoder.onnx\"\n"
                     "    tar -C \"$work\" -cjf \"$2\" \"$folder\" ;;\n"
                     "esac\n"_s,
                     u"hostile"_s, QStringLiteral(TONE_MODEL_ARCHIVE), path, kind});
        // As with the Python helper, a shell that is missing, too slow or unsuccessful ends in an
        // empty path for the caller to check.
        if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
            qWarning() << "could not make the archive:" << shell.readAll();
            return {};
        }
        return path;
    }

private Q_SLOTS:
    // Runs once before all tests. The archives are copied, not served from where they were built,
    // because one test replaces the served file for a while.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_served = m_dir.filePath(u"served"_s);
        QVERIFY(QDir().mkpath(m_served));
        QVERIFY(QFile::copy(QStringLiteral(TONE_MODEL_ARCHIVE), served(streaming)));
        QVERIFY(QFile::copy(QStringLiteral(OFFLINE_TONE_MODEL_ARCHIVE), served(offline)));
        // The host serves this folder from now on and by file name, so replacing a file in it
        // changes what the next download gets.
        QVERIFY(m_host.start(m_served));
    }

    // Runs before every test function and every data row. The folder is only named here, not
    // created, so tests can also check that an installer made none.
    void init()
    {
        m_data = m_dir.filePath(u"data-%1"_s.arg(++m_round));
        // Clears the host's record of requests. Tests that read the record afterwards count only
        // what their own row caused.
        m_host.get(u"reset"_s);
    }

    // Downloaded, checked against its pinned SHA-256, unpacked, tried by the program and put in
    // place of the model installed before.
    void installsFromTheReleaseHost_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("installedBefore");

        QTest::newRow("streaming model") << streaming << u"ok"_s << false;
        QTest::newRow("offline model over an installed one") << offline << u"ok"_s << true;
        // The mode has two parts: the first makes the host redirect, the second says how it
        // behaves at the new address.
        QTest::newRow("through a redirect") << streaming << u"redirect/ok"_s << true;
        QTest::newRow("from a host without ranges") << offline << u"norange"_s << false;
    }
    void installsFromTheReleaseHost()
    {
        QFETCH(QString, id);
        QFETCH(QString, mode);
        QFETCH(bool, installedBefore);
        if (installedBefore)
            installOldModel(id);
        ModelInstaller installer(services(catalogText(mode)));
        QList<qint64> received;
        const Outcome outcome = run(
            installer, [&] { installer.install(id); },
            [&](const ModelInstaller::Progress& p) {
                // Other stages are left out, because the checks below on order and final value
                // hold for the download only.
                if (p.stage == ModelInstaller::Stage::Downloading)
                    received << p.received;
            });
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        QCOMPARE(outcome.id, id);
        using Stage = ModelInstaller::Stage;
        // The whole list is compared, so a stage that is missing, repeated later or out of order
        // fails the test. Verifying has to come before Unpacking: nothing is unpacked from bytes
        // that were not checked.
        QCOMPARE(outcome.stages,
                 (QList<Stage>{Stage::Downloading, Stage::Verifying, Stage::Unpacking,
                               Stage::Checking, Stage::Installing}));
        QVERIFY(!received.isEmpty());
        // The count of received bytes may stand still but not fall. Its last value must be the
        // whole file, so the final report cannot be left out.
        QVERIFY(std::is_sorted(received.cbegin(), received.cend()));
        QCOMPARE(received.constLast(), QFileInfo(served(id)).size());
        const QString problem = problemWithModel(folder(id));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The punctuation result tells the two models apart: it is expected for the offline one
        // and must be absent for the streaming one.
        QCOMPARE(hasPunctuation(folder(id)), id == offline);
        // Nothing but the model may be left under the models root, neither a staging folder nor
        // the replaced model under another name.
        QCOMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{id});
        // After success the partial file must be gone, or the next download would try to resume
        // from it.
        QVERIFY(!QFileInfo::exists(partial(id)));
        QVERIFY(!installer.isRunning(id));

        // The vocabulary is what sentencepiece's own tool makes of the model.
        if (QStandardPaths::findExecutable(u"spm_export_vocab"_s).isEmpty())
            return;
        QProcess tool;
        tool.start(u"spm_export_vocab"_s, {u"--model="_s + folder(id) + u"/bpe.model"_s});
        QVERIFY(tool.waitForFinished(30000));
        // Byte for byte, so the order of pieces, the number format of the scores and the line ends
        // all count.
        QCOMPARE(readAll(folder(id) + u"/bpe.vocab"_s), tool.readAllStandardOutput());
    }

    // An interrupted download is resumed with a range request; a host that answers it with
    // the whole file has it written from the start.
    void resumesAnInterruptedDownload_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("rangesServed");

        // The first row's host honours the range on the second request; the second row's host
        // ignores it and sends everything again.
        QTest::newRow("host with ranges") << u"drop"_s << true;
        QTest::newRow("host answering a range with the whole file") << u"dropall"_s << false;
    }
    // Runs the same installation twice on one installer: the first is cut off by the host, the
    // second has to finish it. The host's record then shows how the second one asked and what it
    // was sent.
    void resumesAnInterruptedDownload()
    {
        QFETCH(QString, mode);
        QFETCH(bool, rangesServed);
        installOldModel(streaming);
        const QStringList before = snapshot(folder(streaming));
        const qint64 size = QFileInfo(served(streaming)).size();
        // The host is expected to stop after half the bytes, rounded down. For a file of 1001
        // bytes the partial file has 500 and the resumption asks for "bytes=500-".
        const qint64 half = size / 2;
        ModelInstaller installer(services(catalogText(mode)));

        Outcome outcome = run(installer, [&] { installer.install(streaming); });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(u"끊겼습니다"_s), qPrintable(*outcome.failure));
        // The bytes that did arrive must be kept at their exact length, because the next range
        // starts at this size.
        QCOMPARE(QFileInfo(partial(streaming)).size(), half);
        QCOMPARE(snapshot(folder(streaming)), before);

        outcome = run(installer, [&] { installer.install(streaming); });
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        const QString problem = problemWithModel(folder(streaming));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QJsonObject stats = m_host.get(u"stats"_s);
        const QJsonArray requests = stats.value(u"requests"_s).toArray();
        QCOMPARE(requests.size(), 2);
        // Each recorded request is an array in which entry 1 is the Range header and entry 2 the
        // status sent back.
        QCOMPARE(requests.at(1).toArray().at(1).toString(), u"bytes=%1-"_s.arg(half));
        QCOMPARE(requests.at(1).toArray().at(2).toInt(), rangesServed ? 206 : 200);
        // For a file of 1000 bytes, a host with ranges sends 500 and then the other 500, 1000 in
        // all. A host that answers with the whole file sends 500 and then 1000, which makes 1500.
        QCOMPARE(qint64(stats.value(u"bytes"_s).toDouble()), rangesServed ? size : half + size);
    }

    // The file on the host changed between the interrupted download and its resumption: the
    // rest of the new file after the start of the old one would be neither. The resumption asks
    // for the rest only of the same file (If-Range), so the host sends the new one whole.
    void aFileChangedOnTheHostIsFetchedWhole()
    {
        // The archive must be a usable model, or the final installation could not succeed, and yet
        // differ in its bytes, or the host would have nothing new to send.
        const QString changed = craftedArchive(u"retimed"_s);
        QVERIFY(!changed.isEmpty());
        QVERIFY(readAll(changed) != readAll(served(streaming)));
        // A copy kept aside for the guard below and for the swap back. The removal comes first
        // because QFile::copy() does not overwrite an existing file.
        const QString original = m_dir.filePath(u"original.tar.bz2"_s);
        QFile::remove(original);
        QVERIFY(QFile::copy(served(streaming), original));
        // Runs on every way out, including a QVERIFY that returns early. The served folder is
        // shared by all tests, and later ones rely on the original file.
        const auto restore = qScopeGuard([&] {
            QFile::remove(served(streaming));
            QFile::copy(original, served(streaming));
        });
        // Pinned to the file the host will have by the time the download resumes.
        QVERIFY(QFile::remove(served(streaming)));
        QVERIFY(QFile::copy(changed, served(streaming)));
        // The checksum and size are read from the changed file while it lies in the served folder.
        // Swapping the original back afterwards does not touch the catalog, which was already
        // made.
        ModelInstaller installer(services(catalogText(u"drop"_s)));
        QVERIFY(QFile::remove(served(streaming)));
        QVERIFY(QFile::copy(original, served(streaming)));

        // This download gets the first half of the original file, so the partial file now holds
        // bytes that do not belong to the pinned one.
        Outcome outcome = run(installer, [&] { installer.install(streaming); });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(u"끊겼습니다"_s), qPrintable(*outcome.failure));
        QVERIFY(QFileInfo(partial(streaming)).size() > 0);

        QVERIFY(QFile::remove(served(streaming)));
        QVERIFY(QFile::copy(changed, served(streaming)));
        // Forgets the interrupted request, so the record holds just the resumption and its index
        // is 0.
        m_host.get(u"reset"_s);
        outcome = run(installer, [&] { installer.install(streaming); });
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        const QJsonArray requests = m_host.get(u"stats"_s).value(u"requests"_s).toArray();
        QCOMPARE(requests.size(), 1);
        // The two checks belong together: the installer did ask for a range, and the host answered
        // 200 with the whole file. The success above shows that this answer was not appended to
        // the old half, as the checksum would not have matched.
        QVERIFY(requests.at(0).toArray().at(1).toString().startsWith(u"bytes="_s));
        QCOMPARE(requests.at(0).toArray().at(2).toInt(), 200);
        const QString problem = problemWithModel(folder(streaming));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A download that cannot be used installs nothing and leaves the installed model alone.
    void failedDownloadsKeepTheInstalledModel_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("freeBytes"); // -1: the real free space
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");

        // The last column is the number of requests the host must have seen. One means that a
        // failure is not followed by an automatic second attempt.
        QTest::newRow("wrong bytes") << u"wrong"_s << qint64(-1) << u"SHA-256 불일치"_s << 1;
        QTest::newRow("not found")
            << u"404"_s << qint64(-1) << u"모델 파일을 서버에서 찾지 못했습니다."_s << 1;
        QTest::newRow("server error") << u"500"_s << qint64(-1) << u"(서버 응답 500)"_s << 1;
        // No request is counted here, since the connection goes to a port other than the host's.
        QTest::newRow("no server") << u"absent"_s << qint64(-1) << u"연결할 수 없습니다"_s << 0;
        // Refused before any request is sent. Plain http works in the other rows because their
        // address is the local machine.
        QTest::newRow("plain http to another host")
            << u"insecure"_s << qint64(-1) << u"https"_s << 0;
        // The size of the download is known from the catalog, so the shortage is noticed before
        // anything is fetched: 5000 bytes free, no request.
        QTest::newRow("not enough space")
            << u"ok"_s << qint64(5000) << u"저장 공간이 부족합니다"_s << 0;
    }
    // Every row starts with an old offline model in place. The message has to name the cause and
    // also say that the installed model is unchanged, and the snapshot proves the second half.
    void failedDownloadsKeepTheInstalledModel()
    {
        QFETCH(QString, mode);
        QFETCH(qint64, freeBytes);
        QFETCH(QString, message);
        QFETCH(int, requests);
        installOldModel(offline);
        const QStringList before = snapshot(folder(offline));
        int port = m_host.port();
        // The system picks a free port for the probe, and the probe closes when this block ends.
        // The number is then one where a connection is refused at once.
        if (mode == u"absent") {
            // A port nobody listens on.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QByteArray catalog = catalogText(mode, true, port);
        // The text to replace has the port in it, so the catalog must have been built with the
        // same `port`. Path and pin stay as they were; only the scheme and host decide the
        // outcome.
        if (mode == u"insecure")
            catalog.replace("http://127.0.0.1:" + QByteArray::number(port), "http://example.org");
        ModelInstaller::Services chosen = services(catalog);
        // Stands in for the question to the file system, so a full disk can be had without filling
        // one. Without it the installer uses the real free space.
        if (freeBytes >= 0)
            chosen.freeBytes = [freeBytes](const QString&) { return freeBytes; };
        ModelInstaller installer(std::move(chosen));
        const Outcome outcome = run(installer, [&] { installer.install(offline); });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(message), qPrintable(*outcome.failure));
        QVERIFY2(outcome.failure->contains(u"그대로"_s), qPrintable(*outcome.failure));
        QCOMPARE(snapshot(folder(offline)), before);
        // The old model must be the only entry, so a failed attempt has not left a staging folder
        // beside it.
        QCOMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{offline});
        // The host leaves its own "reset" and "stats" out of the record; otherwise the rows that
        // expect 0 could not hold.
        QCOMPARE(m_host.get(u"stats"_s).value(u"requests"_s).toArray().size(), requests);
        // Wrong bytes are of no use for resuming.
        if (mode == u"wrong")
            QVERIFY(!QFileInfo::exists(partial(offline)));
        // The message on missing space must give an amount in a readable unit, not as a bare
        // number of bytes.
        if (freeBytes >= 0)
            QVERIFY2(outcome.failure->contains(u" KB"_s) || outcome.failure->contains(u" MB"_s),
                     qPrintable(*outcome.failure));
    }

    // Where no model is installed, no failure claims that one is kept; a missing file is said
    // in plain words, its status code only as the last detail.
    void failuresWithNothingInstalledSayNothingOfAKeptModel_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << u"404"_s << u"모델 파일을 서버에서 찾지 못했습니다."_s;
        QTest::newRow("server error") << u"500"_s << u"모델 서버에 문제가 있어"_s;
        QTest::newRow("wrong bytes") << u"wrong"_s << u"받은 파일을 지웠습니다."_s;
        QTest::newRow("no server") << u"absent"_s << u"연결할 수 없습니다"_s;
    }
    // The same kinds of failure as in the test before, but without the old model. Here the word
    // for "unchanged" must not appear, since nothing was there to keep.
    void failuresWithNothingInstalledSayNothingOfAKeptModel()
    {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        int port = m_host.port();
        if (mode == u"absent") {
            // A port nobody listens on.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        ModelInstaller installer(services(catalogText(mode, true, port)));
        const Outcome outcome = run(installer, [&] { installer.install(offline); });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(message), qPrintable(*outcome.failure));
        QVERIFY2(!outcome.failure->contains(u"그대로"_s), qPrintable(*outcome.failure));
        QVERIFY2(!outcome.failure->contains(u"HTTP"_s), qPrintable(*outcome.failure));
        // Two spaces in a row would give away a sentence that was left out of the message without
        // closing the gap.
        QVERIFY2(!outcome.failure->contains(u"  "_s), qPrintable(*outcome.failure));
        // An empty folder is accepted as well as none: what counts is that no file of a model is
        // there.
        QVERIFY(!QFileInfo::exists(folder(offline)) ||
                QDir(folder(offline)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }

    // The download's total is the size the catalog expects, whatever the server announces,
    // and what has arrived never reads as more.
    void progressCountsTowardsTheExpectedSize()
    {
        const qint64 expected = QFileInfo(served(offline)).size();
        // The pinned catalog supplies the size that the progress total is checked against.
        ModelInstaller installer(services(catalogText(u"ok"_s)));
        QList<ModelInstaller::Progress> downloading;
        const Outcome outcome = run(
            installer, [&] { installer.install(offline); },
            [&](const ModelInstaller::Progress& p) {
                if (p.stage == ModelInstaller::Stage::Downloading)
                    downloading << p;
            });
        QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
        QVERIFY(!downloading.isEmpty());
        // Checked for every report, the first one included, so the total may not start as unknown
        // and be filled in later.
        for (const ModelInstaller::Progress& p : std::as_const(downloading)) {
            QCOMPARE(p.total, expected);
            QVERIFY(p.received <= p.total);
        }
        QCOMPARE(downloading.constLast().received, expected);
    }

    // An archive with a member that would land outside the model's folder is refused whole;
    // a damaged one too.
    void refusesUnsafeOrDamagedArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");

        // The six rows that follow share this phrase: each has a path or link target outside the
        // model's folder.
        const QString outside = u"밖을 가리킵니다"_s;
        QTest::newRow("../x") << u"dotdot"_s << outside;
        QTest::newRow("absolute path") << u"absolute"_s << outside;
        QTest::newRow("symlink out") << u"symlink"_s << outside;
        QTest::newRow("symlink out, first") << u"symlink first"_s << outside;
        QTest::newRow("absolute symlink") << u"absolute symlink"_s << outside;
        QTest::newRow("hardlink out") << u"hardlink"_s << outside;
        QTest::newRow("truncated") << u"truncated"_s << u"손상"_s;
        QTest::newRow("not an archive") << u"text"_s << u"손상"_s;
        // The limit is on what comes out of the archive, not on the archive's own size; the phrase
        // speaks of the expected size.
        const QString tooLarge = u"예상한 크기"_s;
        QTest::newRow("a sparse member with data after a 64 GiB hole") << u"sparse"_s << tooLarge;
        QTest::newRow("the same, pax sparse") << u"pax-sparse"_s << tooLarge;
        QTest::newRow("64 MiB of zeros in a few kilobytes") << u"zeros"_s << tooLarge;
    }
    // A file that is not there is named with the particle its name's reading takes.
    void aMissingFileIsNamedWithItsParticle_data()
    {
        // Korean uses 이 after a final consonant and 가 after a vowel. A name that ends in a digit
        // goes by how the digit is read, so "bz2" (이, no final) takes 가 and "v1" (일, final ㄹ)
        // takes 이.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("particle");
        QTest::newRow("ends in 2 (이)") << u"model.tar.bz2"_s << u"가"_s;
        QTest::newRow("ends in 1 (일)") << u"model-v1"_s << u"이"_s;
        QTest::newRow("ends in a Hangul final") << u"모델 사본"_s << u"이"_s;
        QTest::newRow("ends in ㄹ (델)") << u"한국어 모델"_s << u"이"_s;
        QTest::newRow("ends in a Hangul vowel") << u"내려받은 파일 하나"_s << u"가"_s;
    }
    // No row creates the file it names. The whole message is compared, with the path in the
    // platform's notation, because the particle directly follows the path's last character.
    void aMissingFileIsNamedWithItsParticle()
    {
        QFETCH(QString, name);
        QFETCH(QString, particle);
        const QString path = m_dir.filePath(name);
        ModelInstaller installer(services(catalogText(u"ok"_s, false)));
        const Outcome outcome = run(installer, [&] { installer.installFromFile(path, streaming); });
        QVERIFY(outcome.failure);
        QCOMPARE(*outcome.failure, u"파일 %1%2 없습니다. 파일 이름을 확인해 주세요."_s.arg(
                                       QDir::toNativeSeparators(path), particle));
    }

    // Installs each bad archive from a file over an old model and expects the same three things: a
    // message that fits, an untouched model and no new entry on disk. Its rows are in the data
    // function of the same name further up, which Qt Test finds by name.
    void refusesUnsafeOrDamagedArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString archive;
        if (kind == u"truncated" || kind == u"text") {
            archive = m_dir.filePath(u"damaged-%1.tar.bz2"_s.arg(++m_round));
            QFile file(archive);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray whole = readAll(QStringLiteral(TONE_MODEL_ARCHIVE));
            // The cut keeps the first three fifths, so 600 bytes of 1000. The beginning is still a
            // valid archive, and the damage shows only while reading on.
            file.write(kind == u"text" ? QByteArray("not a model\n")
                                       : whole.left(whole.size() * 3 / 5));
        } else if (kind == u"sparse" || kind == u"pax-sparse" || kind == u"zeros") {
            archive = hostileArchive(kind);
            QVERIFY(!archive.isEmpty());
            // The archive has to be under 64 KiB. A refusal for size can then only come from what
            // its members claim or unpack to.
            QVERIFY(QFileInfo(archive).size() < 64 * 1024);
        } else {
            archive = craftedArchive(kind);
            QVERIFY(!archive.isEmpty());
        }
        installOldModel(streaming);
        const QStringList before = snapshot(folder(streaming));
        // Without pins, because a checksum would refuse these archives before their members were
        // looked at.
        ModelInstaller installer(services(catalogText(u"ok"_s, false)));
        const Outcome outcome =
            run(installer, [&] { installer.installFromFile(archive, streaming); });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(message), qPrintable(*outcome.failure));
        QCOMPARE(snapshot(folder(streaming)), before);
        // Two places where the member "../x" could land: beside the models folder, or inside it if
        // it climbed out of a staging folder there.
        QVERIFY(!QFileInfo::exists(m_data + u"/x"_s));
        QVERIFY(!QFileInfo::exists(models() + u"/x"_s));
        // Polls because the staging folder may still be on its way out when finished() arrives. A
        // single look could see it and fail for no reason.
        QTRY_COMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{streaming});
        QVERIFY(QFileInfo::exists(archive)); // the user's file is theirs
    }

    // A sparse member (holes in the middle and at the end) is unpacked to its full size and
    // checksum, its holes left as holes on disk.
    void unpacksASparseMemberWhole()
    {
        // Calls the unpacking step directly, without an installer, since the archive's joiner is
        // not a real model and the program's check would refuse it.
        const QString archive = hostileArchive(u"holes"_s);
        QVERIFY(!archive.isEmpty());
        const ModelCatalog catalog =
            ModelCatalog::parse(catalogText(u"ok"_s, false), u"test catalog"_s);
        const QString staging = m_dir.filePath(u"sparse-staging"_s);
        // Stays false, so the unpacking cannot end early as a cancelled one.
        const std::atomic_bool cancelled = false;
        const auto failure =
            ModelArchive::unpack(archive, *catalog.find(streaming), staging, cancelled);
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        const QString joiner = staging + u"/joiner.onnx"_s;
        // The same layout as the script's 'holes' file: 2097152 zero bytes with "abc" at 0 and
        // "def" at 1048576. Reading a hole gives zeros, so the comparison covers the holes too.
        QByteArray expected(2 << 20, '\0');
        expected.replace(0, 3, "abc");
        expected.replace(1 << 20, 3, "def");
        QCOMPARE(readAll(joiner), expected);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(joiner).constData(), &info), 0);
        // st_blocks counts units of 512 bytes. Written out in full the file would take 4096 of
        // them, 2 MiB; fewer than 2048 means that at least half of it was left as holes.
        QVERIFY2(qint64(info.st_blocks) * 512 < (1 << 20),
                 qPrintable(QString::number(info.st_blocks)));
        const QByteArray manifest = readAll(staging + u"/manifest.txt"_s);
        // A manifest line is checksum, size and name. Both values are for the full 2 MiB, holes
        // included, and not for the few bytes stored in the archive.
        QVERIFY(manifest.contains(
            QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex() + ' ' +
            QByteArray::number(expected.size()) + " joiner.onnx"));
    }

    // An archive the user has: the model its folder names, or the one they say; checked against
    // the catalog when pinned.
    void installsFromAFile_data()
    {
        QTest::addColumn<QString>("source"); // streaming, offline, renamed offline, other
        QTest::addColumn<QString>("id");     // given to the installer
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("message"); // empty: installed

        QTest::newRow("known by its folder") << u"offline"_s << QString() << offline << QString();
        QTest::newRow("file renamed, known by its folder")
            << u"renamed offline"_s << QString() << offline << QString();
        QTest::newRow("named model") << u"streaming"_s << streaming << streaming << QString();
        // A valid archive under the wrong id. Trusting the given id would put the offline model
        // into the streaming model's folder, so it has to be refused.
        QTest::newRow("another model than the one named")
            << u"offline"_s << streaming << QString() << u"다릅니다"_s;
        QTest::newRow("no model of the catalog")
            << u"other"_s << QString() << QString() << u"모델의 압축 파일이 아닙니다"_s;
        QTest::newRow("no such file") << u"missing"_s << streaming << QString() << u"없습니다"_s;
    }
    // Rows without a message must install, the others must fail and leave the models root empty or
    // absent. In both cases the user's archive stays where it was.
    void installsFromAFile()
    {
        QFETCH(QString, source);
        QFETCH(QString, id);
        QFETCH(QString, installed);
        QFETCH(QString, message);
        QString archive;
        if (source == u"streaming" || source == u"offline") {
            archive = source == u"streaming" ? served(streaming) : served(offline);
        } else if (source == u"renamed offline") {
            // The file name says nothing about the model here, so only the folder inside the
            // archive can identify it.
            archive = m_dir.filePath(u"my copy.tar.bz2"_s);
            QFile::remove(archive);
            QVERIFY(QFile::copy(served(offline), archive));
        } else if (source == u"other") {
            archive = m_dir.filePath(u"other.tar.bz2"_s);
            QFile::remove(archive);
            // A proper archive with a single small file, whose folder matches no entry of the
            // catalog. It is refused for what it is, not for damage.
            const QString problem =
                python(u"import io, sys, tarfile\n"
                       "with tarfile.open(sys.argv[1], 'w:bz2') as out:\n"
                       "    info = tarfile.TarInfo('some-other-model/tokens.txt')\n"
                       "    info.size = 2\n"
                       "    out.addfile(info, io.BytesIO(b'a\\n'))\n"_s,
                       {archive});
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        } else {
            archive = m_dir.filePath(u"nothing-here.tar.bz2"_s);
        }
        ModelInstaller installer(services(catalogText(u"ok"_s)));
        const Outcome outcome = run(installer, [&] { installer.installFromFile(archive, id); });
        if (message.isEmpty()) {
            QVERIFY2(!outcome.failure, qPrintable(outcome.failure.value_or(QString())));
            QCOMPARE(outcome.id, installed);
            const QString problem = problemWithModel(folder(installed));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(hasPunctuation(folder(installed)), installed == offline);
            QVERIFY(QFileInfo::exists(archive));
        } else {
            QVERIFY(outcome.failure);
            QVERIFY2(outcome.failure->contains(message), qPrintable(*outcome.failure));
            // On failure the signal repeats the id that was given, even an empty one. On success
            // it carries the id that was found, as the branch above checks.
            QCOMPARE(outcome.id, id);
            QVERIFY(!QFileInfo::exists(models()) ||
                    QDir(models()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
            if (source != u"missing")
                QVERIFY(QFileInfo::exists(archive));
        }
        // An installation from a file has no use for the download folder and must not create it.
        QVERIFY(!QFileInfo::exists(downloads()));
        QTest::qWait(100); // a worker removing the staging folder
        QVERIFY(!QFileInfo::exists(folder(streaming) + u".new"_s));
    }

    // A retry at once after a failed installation: the failed one's staging folder is cleared
    // away without touching the retry's.
    void aRetryAtOnceAfterAFailureInstalls()
    {
        // No pins, because the first archive of each round is deliberately a different one from
        // the catalog's.
        ModelInstaller installer(services(catalogText(u"ok"_s, false)));
        // The clash between clearing the old staging folder and filling the new one depends on
        // timing, so it gets five chances. From the second round on, a model from the round before
        // is in place.
        for (int round = 0; round < 5; ++round) {
            std::optional<QString> retried;
            bool retriedEnded = false;
            int endings = 0;
            // run() is not used because the test needs two endings on one connection: the first
            // starts the retry, the second ends the round. The lambda refers to locals of this
            // round, so it is disconnected before they go.
            const auto connection = connect(
                &installer, &ModelInstaller::finished,
                [&](const QString&, const std::optional<QString>& failure) {
                    if (++endings == 1) {
                        // A failed check returns from the lambda only. No retry is started then,
                        // and the wait below runs into its time limit.
                        QVERIFY(failure);
                        // In the same turn of the event loop, as a quick click on "다시 시도".
                        installer.installFromFile(QStringLiteral(TONE_MODEL_ARCHIVE), streaming);
                        return;
                    }
                    retried = failure;
                    retriedEnded = true;
                });
            installer.installFromFile(QStringLiteral(TONE_MODEL_WITHOUT_T_ARCHIVE), streaming);
            // Covers the failing installation and the retry together. Waiting for the flag, not
            // for the first signal, keeps the round open until the retry has ended.
            QTRY_VERIFY_WITH_TIMEOUT(retriedEnded, 120000);
            disconnect(connection);
            QVERIFY2(!retried, qPrintable(retried.value_or(QString())));
            const QString problem = problemWithModel(folder(streaming));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QTRY_COMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{streaming});
    }

    // The program's check refuses a model it cannot load; the installed one stays.
    void theCheckRefusesAModelTheProgramCannotUse()
    {
        installOldModel(offline);
        const QStringList before = snapshot(folder(offline));
        // Without pins, so that the archive without its vocabulary gets past the checksum and
        // reaches the program's check.
        ModelInstaller installer(services(catalogText(u"ok"_s, false)));
        const Outcome outcome = run(installer, [&] {
            installer.installFromFile(QStringLiteral(OFFLINE_TONE_MODEL_WITHOUT_VOCAB_ARCHIVE),
                                      offline);
        });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(u"쓸 수 없는 모델"_s), qPrintable(*outcome.failure));
        // Shows that the refusal came after the check had begun. An archive turned down earlier
        // would leave this stage out of the list.
        QVERIFY(outcome.stages.contains(ModelInstaller::Stage::Checking));
        QCOMPARE(snapshot(folder(offline)), before);
        QTRY_COMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{offline});
    }

    // Only a finished recognition lets a model in: a check that writes a report but recognised
    // nothing (a model too slow or broken to load) refuses it, and the installed one stays.
    void theCheckRequiresARecognition_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("said");

        // The report's own reason has to turn up in the message shown to the user.
        QTest::newRow("a failure") << QByteArray(R"({"failure": "not ready", "partials": [], )"
                                                 R"("raw": "", "seconds": 1, "text": ""})")
                                   << u"not ready"_s;
        // Nothing is reported as failed, but there is no text either. A missing failure alone must
        // not count as a pass.
        QTest::newRow("no recognised text")
            << QByteArray(R"({"failure": null})") << u"쓸 수 없는 모델"_s;
    }
    // Puts a small shell script in place of the program, so the report can be chosen freely. The
    // archive itself is a good one; the report alone decides.
    void theCheckRequiresARecognition()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, said);
        // init() has raised m_round for this row, so each row writes a script of its own.
        const QString stub = m_dir.filePath(u"check-%1"_s.arg(m_round));
        QFile script(stub);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Walks through its arguments, takes the one after --result as the file to write, and
        // copies the report there. The quotes around EOF keep the shell from expanding anything in
        // the report. The script ends with success, so the exit code gives no hint of the failure.
        script.write("#!/bin/sh\n"
                     "while [ $# -gt 0 ]; do [ \"$1\" = --result ] && out=\"$2\"; shift; done\n"
                     "cat >\"$out\" <<'EOF'\n" +
                     report + "\nEOF\n");
        // Writes out what is still buffered and gives up the handle; Linux refuses to run a file
        // that is open for writing.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        installOldModel(streaming);
        const QStringList before = snapshot(folder(streaming));
        ModelInstaller::Services checkedByTheStub = services(catalogText(u"ok"_s, false));
        checkedByTheStub.checkProgram = stub;
        ModelInstaller installer(checkedByTheStub);
        const Outcome outcome = run(installer, [&] {
            installer.installFromFile(QStringLiteral(TONE_MODEL_ARCHIVE), streaming);
        });
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(u"쓸 수 없는 모델"_s) && outcome.failure->contains(said),
                 qPrintable(*outcome.failure));
        QCOMPARE(snapshot(folder(streaming)), before);
        QTRY_COMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{streaming});
    }

    // Cancelled at any stage, the installed model stays and a partial download is kept.
    void cancelKeepsTheInstalledModelAndThePartialDownload_data()
    {
        QTest::addColumn<ModelInstaller::Stage>("stage");

        QTest::newRow("downloading") << ModelInstaller::Stage::Downloading;
        QTest::newRow("verifying") << ModelInstaller::Stage::Verifying;
        QTest::newRow("unpacking") << ModelInstaller::Stage::Unpacking;
        QTest::newRow("checking") << ModelInstaller::Stage::Checking;
    }
    // Cancels from inside the progress signal as soon as the wanted stage is reported. Only the
    // first row downloads; the later stages are reached faster and without the network from the
    // served file.
    void cancelKeepsTheInstalledModelAndThePartialDownload()
    {
        QFETCH(ModelInstaller::Stage, stage);
        installOldModel(streaming);
        const QStringList before = snapshot(folder(streaming));
        const bool downloading = stage == ModelInstaller::Stage::Downloading;
        // The slow mode stretches the download, so there is time to cancel between the first bytes
        // and the last.
        ModelInstaller installer(services(catalogText(downloading ? u"slow"_s : u"ok"_s)));
        bool cancelled = false;
        const Outcome outcome = run(
            installer,
            [&] {
                if (downloading)
                    installer.install(streaming);
                else
                    installer.installFromFile(served(streaming));
            },
            [&](const ModelInstaller::Progress& p) {
                // The flag allows a single cancel even if more reports of the stage follow. While
                // downloading, it waits for the first bytes, because there would be no partial
                // file to keep before them.
                if (p.stage == stage && !cancelled && (!downloading || p.received > 0)) {
                    cancelled = true;
                    installer.cancel(streaming);
                }
            });
        // Guards against a run in which the stage was never reported, so nothing was cancelled.
        QVERIFY(cancelled);
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains(u"취소"_s), qPrintable(*outcome.failure));
        QVERIFY(!installer.isRunning(streaming));
        QCOMPARE(snapshot(folder(streaming)), before);
        QTRY_COMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{streaming});
        if (downloading) {
            QVERIFY(QFileInfo(partial(streaming)).size() > 0);
            // Together with the check above: some bytes were kept, but not all, so the cancel did
            // interrupt the transfer.
            QVERIFY(QFileInfo(partial(streaming)).size() < QFileInfo(served(streaming)).size());
        }
    }

    // Removing deletes the installed folder; not while its installation runs.
    void removesAnInstalledModel()
    {
        // Slow again, so the installation is still running when the removal is tried.
        ModelInstaller installer(services(catalogText(u"slow"_s)));
        QCOMPARE(installer.remove(streaming), std::nullopt); // nothing installed: nothing to do
        installOldModel(streaming);
        // Called without run(), which would wait for the end. install() returns while the download
        // goes on, and the refusal can be tested in between.
        installer.install(streaming);
        QVERIFY(installer.isRunning(streaming));
        const auto refusal = installer.remove(streaming);
        QVERIFY(refusal);
        // The refusal has to tell the user about cancelling, the way to make removal possible.
        QVERIFY2(refusal->contains(u"취소"_s), qPrintable(*refusal));
        QVERIFY(QFileInfo::exists(folder(streaming)));
        // run() is used to wait for the end of the cancelled installation, and its outcome is not
        // needed. Only after that may remove() succeed.
        run(installer, [&] { installer.cancel(streaming); });
        QCOMPARE(installer.remove(streaming), std::nullopt);
        QVERIFY(!QFileInfo::exists(folder(streaming)));
        QTRY_VERIFY(QDir(models()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    }

    // bpe.vocab is written as spm_export_vocab writes it, whatever the scores.
    void vocabularyIsWhatSentencepieceWrites_data()
    {
        QTest::addColumn<QString>("scores"); // Python list of floats, one per piece

        // Each row has eight scores for the eight tokens in the script. A shorter list would
        // silently drop tokens, since zip() stops at the shorter one.
        QTest::newRow("whole numbers") << u"[0, 0, 0, -3, -4, -5, -6, -7]"_s;
        QTest::newRow("fractions") << u"[0.1, -12.3456789, -0.000123456, 1.5, -2.25, 7e-07, "
                                      u"-9.87654321, 100.0001]"_s;
        QTest::newRow("large and tiny") << u"[3e10, -1234567.0, 1e-30, -1e+38, 123456.7, "
                                           u"-0.5, 65504.0, -99999.99]"_s;
    }
    void vocabularyIsWhatSentencepieceWrites()
    {
        QFETCH(QString, scores);
        // Skipped, not passed: the tool's output is the only reference this test has.
        if (QStandardPaths::findExecutable(u"spm_export_vocab"_s).isEmpty())
            QSKIP("sentencepiece's spm_export_vocab is not installed");
        const QString model = m_dir.filePath(u"bpe-%1.model"_s.arg(++m_round));
        // Writes the model by hand in protobuf's wire format. A varint carries 7 bits a byte,
        // lowest first, with the high bit set while more follow; -1 is first masked to 64 bits and
        // takes ten bytes. A field's key is number << 3 | wire type, so field 1 of type 2 starts
        // with byte 0x0a, followed by its length. Scores are stored as 32-bit floats, so 0.1 loses
        // digits on the way in, and the printed form must match the stored value.
        const QString problem = python(
            u"import struct, sys\n"
            "def varint(n):\n"
            "    n &= (1 << 64) - 1\n"
            "    out = b''\n"
            "    while True:\n"
            "        b = n & 0x7f\n"
            "        n >>= 7\n"
            "        out += bytes([b | (0x80 if n else 0)])\n"
            "        if not n: return out\n"
            "def field(number, wire, payload):\n"
            "    key = varint(number << 3 | wire)\n"
            "    return key + (varint(len(payload)) + payload if wire == 2 else payload)\n"
            "tokens = ['<blk>', '<sos/eos>', '<unk>', '\\u2581하', '나', '늘', '\\u2581다', '섯']\n"
            "kinds = {'<blk>': 4, '<sos/eos>': 4, '<unk>': 2}\n"
            "scores = eval(sys.argv[2])\n"
            "pieces = b''\n"
            "for token, score in zip(tokens, scores):\n"
            "    piece = (field(1, 2, token.encode()) + field(2, 5, struct.pack('<f', score))\n"
            "             + field(3, 0, varint(kinds.get(token, 1))))\n"
            "    pieces += field(1, 2, piece)\n"
            "trainer = (field(3, 0, varint(2)) + field(4, 0, varint(len(tokens)))\n"
            "           + field(40, 0, varint(2)) + field(41, 0, varint(-1))\n"
            "           + field(42, 0, varint(-1)) + field(43, 0, varint(-1)))\n"
            "normalizer = (field(1, 2, b'identity') + field(3, 0, varint(1))\n"
            "              + field(4, 0, varint(1)) + field(5, 0, varint(1)))\n"
            "open(sys.argv[1], 'wb').write(pieces + field(2, 2, trainer) + field(3, 2, normalizer))\n"_s,
            {model, scores});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QProcess tool;
        tool.start(u"spm_export_vocab"_s, {u"--model="_s + model});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray expected = tool.readAllStandardOutput();
        // Needed because a refusal by fromModel() is turned into an empty array below. An empty
        // reference would then match it and hide the failure.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(SentencePieceVocabulary::fromModel(readAll(model)).value_or(QByteArray()),
                 expected);
    }

    void vocabularyRefusesWhatIsNoModel_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a model\n");
        // 0x0a opens field 1 and 0x0e announces 14 bytes, but only 5 follow. The reader has to
        // notice that the length runs past the end. The size is given because these are bytes, not
        // text.
        QTest::newRow("cut in a piece") << QByteArray("\x0a\x0e\x0a\x05<bl", 7);
        // Well-formed on its own: field 2 with two bytes, in which field 3 has the value 2. It
        // holds no field 1, so there is no piece to write.
        QTest::newRow("no pieces") << QByteArray("\x12\x02\x18\x02", 4);
    }
    void vocabularyRefusesWhatIsNoModel()
    {
        QFETCH(QByteArray, bytes);
        // The result must be no value at all. An empty vocabulary would be a value, and the caller
        // could take it for a good one.
        QCOMPARE(SentencePieceVocabulary::fromModel(bytes), std::nullopt);
    }

    // `wordlark --install-models` as a user runs it in a terminal.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "@ARCHIVE", "@ESCAPING", "@DEST" replaced
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("installed"); // under the data folder's models, or "@DEST"

        // No id among the arguments means the whole catalog. The installed list is in name order,
        // as the folder listing in the test is sorted.
        QTest::newRow("every model")
            << QStringList() << u"ok"_s << 0 << u"ko-KR-offline 모델을 설치했습니다"_s
            << QStringList{streaming, offline};
        QTest::newRow("one model")
            << QStringList{offline} << u"ok"_s << 0 << u"내려받는 중"_s << QStringList{offline};
        QTest::newRow("server error")
            << QStringList{streaming} << u"500"_s << 1 << u"(서버 응답 500)"_s << QStringList();
        // One bad model does not stop the next one, but the exit code still says that something
        // failed. In these rows 0 is complete success, 1 a failed installation and 2 arguments
        // that cannot be used.
        QTest::newRow("one of two refused")
            << QStringList{streaming, offline} << u"ok-streaming-wrong"_s << 1
            << u"ko-KR 모델을 설치하지 못했습니다"_s << QStringList{offline};
        QTest::newRow("unknown model") << QStringList{u"ko-XX"_s} << u"ok"_s << 2
                                       << u"모델 목록에 없습니다"_s << QStringList();
        // A single folder cannot take two models, so this is refused before either is installed.
        QTest::newRow("one folder for two models")
            << QStringList{u"--dest"_s, u"@DEST"_s} << u"ok"_s << 2 << u"--dest"_s << QStringList();
        QTest::newRow("--from without a file") << QStringList{u"--from"_s} << u"ok"_s << 2
                                               << u"--from 다음에 압축 파일을"_s << QStringList();
        QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << u"ok"_s << 2
                                        << u"알 수 없는 옵션"_s << QStringList();
        QTest::newRow("from a file into a folder")
            << QStringList{u"--from"_s, u"@ARCHIVE"_s, u"--dest"_s, u"@DEST"_s} << u"ok"_s << 0
            << u"설치했습니다"_s << QStringList{u"@DEST"_s};
        QTest::newRow("from an escaping archive")
            << QStringList{streaming, u"--from"_s, u"@ESCAPING"_s} << u"unpinned"_s << 1
            << u"밖을 가리킵니다"_s << QStringList();
    }
    // Starts the built program as a process of its own, with a catalog file and a data folder from
    // this test, and judges it by exit code, output and the folders it leaves.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mode);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QStringList, installed);
        // The space in the name is there to catch a path that gets split somewhere on its way.
        const QString dest = m_data + u"/chosen folder"_s;
        QString escaping;
        if (arguments.contains(u"@ESCAPING"_s)) {
            escaping = craftedArchive(u"dotdot"_s);
            QVERIFY(!escaping.isEmpty());
        }
        // QFETCH made a local copy of the row's list, so the placeholders are replaced in that
        // copy and the row keeps its own.
        for (QString& argument : arguments) {
            if (argument == u"@ARCHIVE")
                argument = served(offline);
            else if (argument == u"@ESCAPING")
                argument = escaping;
            else if (argument == u"@DEST")
                argument = dest;
        }
        // Two of the modes are not the host's but this test's. Both are served as "ok" and differ
        // in the catalog: "unpinned" has no checksums, the other gets a wrong one below.
        QByteArray catalog =
            catalogText(mode == u"ok-streaming-wrong" || mode == u"unpinned" ? u"ok"_s : mode,
                        mode != u"unpinned");
        // 64 letters 'a' have the form of a SHA-256 in hex, so the catalog can still be read. Only
        // the streaming model's checksum is replaced; the offline model keeps its own and
        // installs.
        if (mode == u"ok-streaming-wrong")
            catalog.replace(sha256(served(streaming)), QByteArray(64, 'a'));
        const QString catalogPath = m_dir.filePath(u"catalog-%1.txt"_s.arg(m_round));
        QFile file(catalogPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(catalog);
        // The program reads this file from another process, so the buffered text has to be on disk
        // before it starts.
        file.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Moves the program's data below this test's folder, so the user's own models are neither
        // seen nor changed.
        env.insert(u"XDG_DATA_HOME"_s, m_data);
        env.insert(u"WORDLARK_MODEL_CATALOG"_s, catalogPath);
        // With both display variables gone, the command has to work in a plain terminal without a
        // graphical session.
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(WORDLARK_EXECUTABLE),
                      QStringList{u"--install-models"_s} + arguments);
        QVERIFY(program.waitForFinished(240000));
        const QString output = QString::fromUtf8(program.readAll());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Compared by hand so that a wrong exit code prints what the program said; QCOMPARE would
        // show just the two numbers.
        QVERIFY2(program.exitCode() == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        // Not models(): the program adds its own folder name below the data folder, while the
        // other tests pass the models root directly.
        const QString installedModels = m_data + u"/wordlark/models"_s;
        QStringList present =
            QDir(installedModels).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        // The chosen folder lies outside the models root, so it is added by its placeholder. It
        // goes last, as in the expected lists.
        if (QFileInfo::exists(dest))
            present << u"@DEST"_s;
        QCOMPARE(present, installed);
        for (const QString& id : installed) {
            const QString path = id == u"@DEST" ? dest : installedModels + u'/' + id;
            const QString problem = problemWithModel(path);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
};

// Gives the tests an event loop without a window system, so they also run where there is no
// display.
QTEST_GUILESS_MAIN(ModelInstallerTest)
#include "tst_model_installer.moc"
