// The try of an unpacked model before it is installed. The program's own check, with stand-ins
// for the program: what it is given (no display, a data folder holding only the new model) and
// how its report and its ending are read. Then the installer with a check of the test's own:
// no program needs to be built to install a model.
#include "KoreanModel.h"
#include "ModelCatalog.h"
#include "ModelInstaller.h"
#include "ModelProbe.h"
#include "ProgramModelProbe.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// QSignalSpy keeps signal arguments as QVariant, so the type is declared here for await() and the
// installer test to read it back with value<>().
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Only the id and the purpose are filled in; a purpose other than Live gets the second-pass id.
ModelCatalog::Entry entry(ModelCatalog::Purpose purpose)
{
    ModelCatalog::Entry entry;
    entry.id = purpose == ModelCatalog::Purpose::Live ? KoreanModel::streamingId
                                                      : KoreanModel::secondPassId;
    entry.purpose = purpose;
    return entry;
}

// A check the test decides: it passes, finds a problem, or cannot start.
class ScriptedProbe : public ModelProbe {
public:
    // With nothing set, the check passes after 10 ms. `unable` makes start() fail, `problem`
    // becomes the verdict, and `seen` is borrowed, so the list must outlive the probe.
    struct Script {
        std::optional<QString> problem;
        std::optional<QString> unable;
        bool hold = false; // runs until stopped
        QStringList* seen = nullptr;
    };
    ScriptedProbe(Script script, QObject* parent) : ModelProbe(parent), m_script(script) {}

    std::optional<QString> start(const ModelCatalog::Entry& entry, const QString& folder) override
    {
        // Noted before the script can refuse to start, so a check that cannot start still leaves
        // its line. The last word tells whether the model's files were already in the folder.
        if (m_script.seen)
            *m_script.seen << entry.id + u' ' + folder + u' ' +
                                  (QFileInfo::exists(folder + u"/manifest.txt"_s) ? u"unpacked"_s
                                                                                  : u"empty"_s);
        // Returned before m_running is set, so a failed start is never followed by finished().
        if (m_script.unable)
            return m_script.unable;
        m_running = true;
        // The verdict comes from the event loop, after start() has returned. With `this` as
        // context, the timer dies with the probe.
        if (!m_script.hold)
            QTimer::singleShot(10, this, [this] { end(m_script.problem); });
        return std::nullopt;
    }
    void stop() override
    {
        // Ends through a zero timer, so finished() is not emitted inside the caller's stop().
        if (m_running)
            QTimer::singleShot(0, this, [this] { end(u"stopped"_s); });
    }
    bool isRunning() const override { return m_running; }

private:
    void end(const std::optional<QString>& problem)
    {
        // A stop during the 10 ms wait leaves two timers pending. The first to fire clears
        // m_running and the second returns here, which keeps it to one finished() for each start.
        if (!m_running)
            return;
        m_running = false;
        Q_EMIT finished(problem);
    }

    Script m_script;
    bool m_running = false;
};

} // namespace

class ModelProbeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_round = 0;

    // A stand-in for the program: logs what it was given, then runs `body` (sh).
    QString program(const QByteArray& body)
    {
        const QString path = m_dir.filePath(u"program-%1"_s.arg(++m_round));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // The loop shifts one argument at a time, so $2 is the value after an option; the value of
        // --result lands in $out, where the bodies write their report. A model option logs its
        // line first, then come display, model and work. readlink prints nothing when the path is
        // not a link, which leaves a bare "model ".
        script.write(
            "#!/bin/sh\n"
            "while [ $# -gt 0 ]; do\n"
            "  case \"$1\" in\n"
            "    --result) out=\"$2\" ;;\n"
            "    --transcribe-file) echo \"file $(wc -c < \"$2\")\" >> \"$PROBE_LOG\" ;;\n"
            "    --check-second-pass-model) echo \"second-pass $2\" >> \"$PROBE_LOG\" ;;\n"
            "  esac\n"
            "  shift\n"
            "done\n"
            "echo \"display ${DISPLAY:-none} ${WAYLAND_DISPLAY:-none}\" >> \"$PROBE_LOG\"\n"
            "echo \"model $(readlink \"$XDG_DATA_HOME/wordlark/models/ko-KR\")\" >> "
            "\"$PROBE_LOG\"\n"
            "echo \"work $(pwd)\" >> \"$PROBE_LOG\"\n" +
            body + "\n");
        script.close();
        // A newly written file is not executable, and the probe has to run it as a program.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    // Follows the latest program(): call that first, then put this path in PROBE_LOG, or the
    // script would write to the previous round's log.
    QString log() const { return m_dir.filePath(u"log-%1"_s.arg(m_round)); }
    QStringList logLines() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    // Two levels of optional: the outer one is empty when finished() did not come within `ms`, the
    // inner one is empty when the check passed and otherwise holds the problem.
    static std::optional<std::optional<QString>> await(ModelProbe& probe, int ms = 20000)
    {
        // The spy is made after the caller's start(), so this relies on finished() coming later
        // from the event loop; one emitted inside start() would be missed and end as a timeout.
        QSignalSpy finished(&probe, &ModelProbe::finished);
        if (!finished.wait(ms))
            return std::nullopt;
        // Waits a little longer so that a second finished() would be counted. A wrong count is
        // returned as a problem text, which makes the caller's comparison fail and show it.
        QTest::qWait(50);
        if (finished.size() != 1)
            return std::optional<QString>(u"finished %1 times"_s.arg(finished.size()));
        return finished.first().first().value<std::optional<QString>>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<std::optional<QString>>();
        // Both are set to made-up values, so "display none none" in the log proves that the probe
        // took them away, not that the test machine had none.
        qputenv("DISPLAY", ":99");
        qputenv("WAYLAND_DISPLAY", "wayland-9");
    }

    // The program tries the model in a world of its own: no display, a data folder where the
    // live model is the new one, a second of silence; the second-pass model is named.
    void givesTheProgramTheNewModelAlone_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live model") << true;
        QTest::newRow("second-pass model") << false;
    }
    void givesTheProgramTheNewModelAlone()
    {
        QFETCH(bool, live);
        const auto purpose = live ? ModelCatalog::Purpose::Live : ModelCatalog::Purpose::SecondPass;
        const QString stand = program("printf '{\"raw\": \"\", \"failure\": null}' > \"$out\"");
        qputenv("PROBE_LOG", log().toLocal8Bit());
        const QString folder = m_dir.filePath(u"staging-%1"_s.arg(m_round));
        QVERIFY(QDir().mkpath(folder));
        ProgramModelProbe probe(stand);
        // An empty result means the check has started; the verdict follows through finished().
        QVERIFY(!probe.start(entry(purpose), folder));
        QVERIFY(probe.isRunning());
        const auto ended = await(probe);
        QVERIFY(ended);
        QVERIFY2(!*ended, qPrintable(ended->value_or(QString())));
        QVERIFY(!probe.isRunning());
        const QStringList lines = logLines();
        // One line for the option that was passed, then display, model and work. Passing both
        // options would log five.
        QCOMPARE(lines.size(), 4);
        if (live) {
            // wc counted the bytes of the file the program was handed, so it has the length of the
            // probe's own silence.
            QCOMPARE(lines[0], u"file %1"_s.arg(ProgramModelProbe::silenceWav().size()));
            QCOMPARE(lines[2], u"model "_s + folder);
        } else {
            QCOMPARE(lines[0], u"second-pass "_s + folder);
            // No link stands in the live model's place here; the folder is named by the option
            // alone.
            QCOMPARE(lines[2], u"model "_s);
        }
        QCOMPARE(lines[1], u"display none none"_s);
        // Its working folder goes with the check.
        const QString work = lines[3].mid(5);
        QVERIFY(work.startsWith(QDir::tempPath()));
        // Polled, because the folder may be removed a moment after finished().
        QTRY_VERIFY(!QFileInfo::exists(work));
    }

    // Only a finished recognition passes; anything else says why, as far as it can tell.
    void readsTheProgramsEnding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("problem"); // empty: passes

        // Report with "raw", no failure and exit status 0: all three are needed to pass, as the
        // rows below drop them one at a time.
        QTest::newRow("a recognition")
            << QByteArray("printf '{\"raw\": \"하나\", \"failure\": null}' > \"$out\"")
            << QString();
        QTest::newRow("a failure in its report")
            << QByteArray("printf '{\"raw\": \"\", \"failure\": \"not ready\"}' > \"$out\"")
            << u"not ready"_s;
        // The report's own words win over the exit status: the 2 does not appear in the problem.
        QTest::newRow("an error in its report")
            << QByteArray("printf '{\"error\": \"bad arguments\"}' > \"$out\"; exit 2")
            << u"bad arguments"_s;
        // What counts is that "raw" is there, not that it has text: an empty "raw" passes in the
        // test above, a missing one does not.
        QTest::newRow("no recognised text")
            << QByteArray("printf '{\"failure\": null}' > \"$out\"") << u"종료 상태 0"_s;
        QTest::newRow("a report but a failing exit")
            << QByteArray("printf '{\"raw\": \"\", \"failure\": null}' > \"$out\"; exit 1")
            << u"종료 상태 1"_s;
        // Without a report, the last line of output is added to the exit status; "first" is left
        // out.
        QTest::newRow("no report, its last words")
            << QByteArray("echo first; echo 'the last words'; exit 3")
            << u"종료 상태 3: the last words"_s;
        // The script kills itself with a signal, so it ends as a crash and has no exit status to
        // quote.
        QTest::newRow("a crash") << QByteArray("kill -SEGV $$")
                                 << u"확인하던 프로그램이 비정상 종료했습니다"_s;
    }
    void readsTheProgramsEnding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, problem);
        const QString stand = program(body);
        qputenv("PROBE_LOG", log().toLocal8Bit());
        ProgramModelProbe probe(stand);
        QVERIFY(!probe.start(entry(ModelCatalog::Purpose::Live), m_dir.path()));
        const auto ended = await(probe);
        QVERIFY(ended);
        QCOMPARE(ended->value_or(QString()), problem);
        // Compared separately because value_or() would make an empty problem look like a pass.
        QCOMPARE(ended->has_value(), !problem.isEmpty());
    }

    void saysWhenTheProgramCannotRunOrHangs()
    {
        const QString missing = m_dir.filePath(u"no-such-program"_s);
        ProgramModelProbe absent(missing);
        // A missing program is not reported by start(), which returns nothing here, but through
        // finished() like any other verdict.
        QVERIFY(!absent.start(entry(ModelCatalog::Purpose::SecondPass), m_dir.path()));
        auto ended = await(absent);
        QVERIFY(ended && *ended);
        QVERIFY2((*ended)->startsWith(u"확인할 프로그램 "_s + missing) &&
                     (*ended)->contains(u"실행할 수 없습니다"_s),
                 qPrintable(**ended));

        // The last argument is the time limit in milliseconds: 1000 gives the "1초" in the message.
        ProgramModelProbe hanging(program("sleep 30"), nullptr, 1000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!hanging.start(entry(ModelCatalog::Purpose::SecondPass), m_dir.path()));
        ended = await(hanging);
        QVERIFY(ended && *ended);
        QCOMPARE(**ended, u"확인이 1초 안에 끝나지 않았습니다"_s);
        // Far less than the script's 30 seconds, so it was the limit that ended the check.
        QVERIFY(clock.elapsed() < 10000);

        // Stopped, it ends at once, still with its one finished().
        ProgramModelProbe stopped(program("sleep 30"));
        QVERIFY(!stopped.start(entry(ModelCatalog::Purpose::SecondPass), m_dir.path()));
        QSignalSpy finished(&stopped, &ModelProbe::finished);
        clock.restart();
        stopped.stop();
        QVERIFY(finished.wait(5000));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!stopped.isRunning());
    }

    // The installer with a check of its own: the check sees the unpacked model where it is
    // staged, its verdict decides, and it runs without any program.
    void theInstallerAsksItsCheck_data()
    {
        QTest::addColumn<QString>("problem"); // empty: passes
        QTest::addColumn<QString>("unable");  // the check cannot start
        QTest::addColumn<bool>("cancel");     // cancelled while it runs
        QTest::addColumn<QString>("said");    // how the message begins; empty: installed

        QTest::newRow("passes") << QString() << QString() << false << QString();
        QTest::newRow("finds a problem")
            << u"no recognition"_s << QString() << false
            << u"새 모델을 확인했더니 Wordlark가 쓸 수 없는 모델이라 설치하지 않았습니다 "
               "(no recognition). "_s;
        QTest::newRow("cannot start") << QString() << u"no temporary folder"_s << false
                                      << u"모델을 확인할 수 없습니다 (no temporary folder)."_s;
        QTest::newRow("cancelled") << QString() << QString() << true << u"설치를 취소했습니다."_s;
    }
    void theInstallerAsksItsCheck()
    {
        QFETCH(QString, problem);
        QFETCH(QString, unable);
        QFETCH(bool, cancel);
        QFETCH(QString, said);
        QFile catalogFile(QStringLiteral(TEST_MODEL_CATALOG));
        QVERIFY(catalogFile.open(QIODevice::ReadOnly));
        // A new data folder for each row; a model installed by an earlier row would otherwise
        // satisfy the manifest check below.
        const QString data = m_dir.filePath(u"data-%1"_s.arg(++m_round));
        QStringList seen;
        ModelInstaller::Services services;
        services.catalog = ModelCatalog::parse(catalogFile.readAll(), u"test catalog"_s);
        services.modelsRoot = KoreanModel::modelsRoot(data);
        services.downloadFolder = data + u"/downloads"_s;
        // The installer calls this when it wants a check and passes the parent for it. The
        // captures are references, so `problem`, `unable` and `seen` are declared before the
        // installer and outlive it.
        services.probe = [&](QObject* parent) {
            ScriptedProbe::Script script;
            if (!problem.isEmpty())
                script.problem = problem;
            if (!unable.isEmpty())
                script.unable = unable;
            // A check to be cancelled must not end by itself, or its 10 ms verdict could arrive
            // before the cancellation takes effect.
            script.hold = cancel;
            script.seen = &seen;
            return new ScriptedProbe(script, parent);
        };
        ModelInstaller installer(services);
        QList<ModelInstaller::Stage> stages;
        connect(&installer, &ModelInstaller::progressChanged, this,
                [&](const QString& id, const ModelInstaller::Progress& p) {
                    // Progress may be reported many times within a stage; only changes are kept,
                    // and Idle is skipped.
                    if (p.stage != ModelInstaller::Stage::Idle &&
                        (stages.isEmpty() || stages.constLast() != p.stage))
                        stages << p.stage;
                    if (cancel && p.stage == ModelInstaller::Stage::Checking)
                        installer.cancel(id);
                });
        QSignalSpy finished(&installer, &ModelInstaller::finished);
        installer.installFromFile(QStringLiteral(TONE_MODEL_ARCHIVE), KoreanModel::streamingId);
        QVERIFY(finished.wait(60000));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        const auto failure = finished.first().at(1).value<std::optional<QString>>();
        QCOMPARE(failure.has_value(), !said.isEmpty());
        QVERIFY2(failure.value_or(QString()).startsWith(said),
                 qPrintable(failure.value_or(QString())));
        const QString folder = services.modelsRoot + u'/' + KoreanModel::streamingId;
        // Exactly one line: the check ran once, on the ".new" folder beside the final one, with
        // the manifest already unpacked.
        QCOMPARE(seen, QStringList{KoreanModel::streamingId + u' ' + folder + u".new unpacked"_s});
        using Stage = ModelInstaller::Stage;
        // The stages show how far it got: a check that cannot start never reaches Checking, and a
        // problem or a cancellation ends after Checking, before Installing.
        QList<Stage> expected{Stage::Unpacking};
        if (unable.isEmpty())
            expected << Stage::Checking;
        if (said.isEmpty())
            expected << Stage::Installing;
        QCOMPARE(stages, expected);
        QCOMPARE(QFileInfo::exists(folder + u"/manifest.txt"_s), said.isEmpty());
        if (said.isEmpty())
            QVERIFY(!KoreanModel(folder).verify(KoreanModel::Check::Always));
        // The staging folder is gone after every ending, installed or not.
        QTRY_VERIFY(!QFileInfo::exists(folder + u".new"_s));
    }
};

QTEST_GUILESS_MAIN(ModelProbeTest)
#include "tst_model_probe.moc"
