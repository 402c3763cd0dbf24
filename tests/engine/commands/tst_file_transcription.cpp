/*
 * Tests the command-line mode that transcribes an audio file, or rewrites a given text, and writes
 * a JSON report. Some tests call FileTranscription's argument parsers directly with lists built by
 * args(). The others start the built program through runProgram(), which gathers exit code, both
 * output streams and the report file into a Run for the test to check. The runs share one
 * temporary folder, which initTestCase() checks and fills with a spoken WAV file before the first
 * test.
 */
#include "FileTranscription.h"
#include "TestSupport.h"
#include "TranscriberFailure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList args(std::initializer_list<const char*> list)
{
    // Index 0 is the program name, as in a real argument list.
    QStringList result{QStringLiteral("wordlark")};
    for (const char* a : list)
        result << QString::fromUtf8(a);
    return result;
}

} // namespace

// Test columns are stored as QVariant values, so the type used by entries_data() has to be known
// to the meta-type system.
Q_DECLARE_METATYPE(QList<QStringList>)

class FileTranscriptionTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_speech;

    struct Run {
        // Stays -1 when the program timed out or did not end normally, so a comparison with 0
        // fails.
        int exitCode = -1;
        QByteArray stderrText;
        QByteArray stdoutText;
        QByteArray report;
    };

    // The built program, headless: no display and no audio server.
    Run runProgram(const QStringList& arguments, const QString& reportPath,
                   const QString& workingDirectory = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child starts from the test's own environment; without these removals a desktop
        // session would lend it a display.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Nothing creates this path, so a PulseAudio client finds no server there instead of the
        // user's own.
        env.insert(QStringLiteral("PULSE_SERVER"),
                   m_dir.filePath(QStringLiteral("no-audio-server")));
        // Hides a model installed for the user who runs the tests. One installed system-wide is
        // out of reach here; initTestCase() looks for it.
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   m_dir.filePath(QStringLiteral("data-without-model")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDirectory.isEmpty() ? m_dir.path() : workingDirectory);
        process.start(QStringLiteral(WORDLARK_EXECUTABLE), arguments);
        Run run;
        // Also false when the program could not be started, so that case returns the untouched Run
        // too.
        if (!process.waitForFinished(30000)) {
            process.kill();
            // Waits for the killed child, so `process` is not destroyed while it still runs.
            process.waitForFinished();
            return run;
        }
        // exitCode() has no meaning after a crash, so a crash becomes -1.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.stderrText = process.readAllStandardError();
        run.stdoutText = process.readAllStandardOutput();
        // An absolute path stays as it is; a relative one is taken from the child's working
        // directory, not from the test's.
        QFile report(QDir(process.workingDirectory()).absoluteFilePath(reportPath));
        // A missing report is no error at this point: the field stays empty and each test decides
        // what that means.
        if (report.open(QIODevice::ReadOnly))
            run.report = report.readAll();
        return run;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test runs none of the other tests, so they can rely on the
        // folder and the WAV file.
        QVERIFY(m_dir.isValid());
        if (QDir(QStringLiteral("/usr/share/wordlark/models/ko-KR")).exists())
            QSKIP("a system-wide Korean model is installed; the no-model runs cannot be checked");
        m_speech = m_dir.filePath(QStringLiteral("speech.wav"));
        const QString problem =
            TestSupport::speak(m_speech, QStringLiteral("깃랩에 올렸습니다."), 16000, 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Each row lacks something: a report for the audio, a source for the report, or the value
    // behind the last flag.
    void notRequested_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no flags") << args({});
        QTest::newRow("file only") << args({"--transcribe-file", "a.wav"});
        QTest::newRow("result only") << args({"--result", "r.json"});
        QTest::newRow("result given last") << args({"--transcribe-file", "a.wav", "--result"});
        QTest::newRow("file given last") << args({"--result", "r.json", "--transcribe-file"});
        QTest::newRow("text given last") << args({"--result", "r.json", "--rewrite-text"});
    }

    void notRequested()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(!FileTranscription::isRequested(arguments));
        // The entry point has to agree with the parser: it returns false for the same lists.
        QVERIFY(!FileTranscription::runIfRequested(arguments));
    }

    void requested()
    {
        // The word behind a flag is its value even when it looks like a flag. Here the audio file
        // is named "--result", and the second "--result" is the real flag.
        QVERIFY(FileTranscription::isRequested(
            args({"--transcribe-file", "--result", "--result", "r.json"})));
        QVERIFY(FileTranscription::isRequested(
            args({"--result", "r.json", "--transcribe-file", "a.wav"})));
        // A text needs no report file: the report then goes to stdout.
        QVERIFY(FileTranscription::isRequested(args({"--rewrite-text", "마침표"})));
        // The same rule for a text: "--result" is what should be rewritten.
        QVERIFY(FileTranscription::isTextRequested(args({"--rewrite-text", "--result"})));
        QVERIFY(
            !FileTranscription::isTextRequested(args({"--transcribe-file", "a", "--result", "r"})));
    }

    // Both steps unless switched off; only flags in their own place count.
    void steps_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("punctuation");
        QTest::addColumn<bool>("digits");
        QTest::newRow("default") << args({"--rewrite-text", "x"}) << true << true;
        QTest::newRow("punctuation off")
            << args({"--rewrite-text", "x", "--no-spoken-punctuation"}) << false << true;
        QTest::newRow("digits off")
            << args({"--no-digits", "--transcribe-file", "a", "--result", "r"}) << true << false;
        QTest::newRow("both off") << args({"--no-digits", "--rewrite-text", "x",
                                           "--no-spoken-punctuation"})
                                  << false << false;
        // "--no-digits" is the text and "--no-spoken-punctuation" is the value of --entry, so
        // neither switches its step off.
        QTest::newRow("a text that reads like a flag")
            << args({"--rewrite-text", "--no-digits", "--entry", "--no-spoken-punctuation"}) << true
            << true;
    }
    void steps()
    {
        QFETCH(QStringList, arguments);
        const DictationText::Steps steps = FileTranscription::steps(arguments);
        QTEST(steps.spokenPunctuation, "punctuation");
        QTEST(steps.numbersAsDigits, "digits");
    }

    // A text instead of audio goes through the steps of a recognised sentence and gives the
    // same report, with or without a report file; no model, display or sound server needed.
    void rewriteText_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        const QString said =
            QStringLiteral("회의는 세 시 삼십 분 마침표 삼 층 회의실 쉼표 오십 명 물음표");
        QTest::newRow("both steps")
            << QStringList{said} << QStringLiteral("회의는 3시 30분. 3층 회의실, 50명?");
        QTest::newRow("both switched off")
            << QStringList{said, QStringLiteral("--no-spoken-punctuation"),
                           QStringLiteral("--no-digits")}
            << said;
        // Numbers come first, so "삼 층" is already "3층" when the entry looks for it and writes
        // "3F". Writing 쉼표 as itself keeps it from becoming a comma, while 물음표 still turns into a
        // mark.
        QTest::newRow("an entry after the numbers, before the marks")
            << QStringList{said, QStringLiteral("--entry"), QStringLiteral("3층=3F"),
                           QStringLiteral("--entry"), QStringLiteral("쉼표=쉼표")}
            << QStringLiteral("회의는 3시 30분. 3F 회의실 쉼표 50명?");
        // "줄 바꿈" becomes the line break and takes the spaces on both sides with it.
        QTest::newRow("trimmed, a line break kept inside")
            << QStringList{QStringLiteral("  첫 줄 줄 바꿈 둘째 줄  ")}
            << QStringLiteral("첫 줄\n둘째 줄");
        // An empty text is still a request: the run succeeds and reports an empty text.
        QTest::newRow("empty") << QStringList{QString()} << QString();
    }
    void rewriteText()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        // Each row runs twice, with a report file and then without one, when the report is
        // expected on stdout.
        for (const bool toFile : {true, false}) {
            QStringList command{QStringLiteral("--rewrite-text")};
            command << arguments;
            if (toFile)
                command << QStringLiteral("--result") << QStringLiteral("text-report.json");
            // A report left by an earlier row would otherwise be read as this run's.
            QFile::remove(m_dir.filePath(QStringLiteral("text-report.json")));
            const Run run = runProgram(command, QStringLiteral("text-report.json"));
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.stderrText.isEmpty(), run.stderrText.constData());
            const QByteArray bytes = toFile ? run.report : run.stdoutText;
            if (toFile)
                QVERIFY(run.stdoutText.isEmpty());
            QJsonParseError error;
            const QJsonObject report = QJsonDocument::fromJson(bytes, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, bytes.constData());
            // QJsonObject sorts its keys, so the expected list is alphabetical. "failure" has to
            // be there even when its value is null.
            QCOMPARE(report.keys(),
                     (QStringList{QStringLiteral("failure"), QStringLiteral("partials"),
                                  QStringLiteral("raw"), QStringLiteral("seconds"),
                                  QStringLiteral("text")}));
            QCOMPARE(report.value(QStringLiteral("failure")), QJsonValue(QJsonValue::Null));
            // The default of -1 makes a missing member fail; toInt() alone would give 0 and pass.
            QCOMPARE(report.value(QStringLiteral("partials")).toInt(-1), 0);
            // "raw" is the text as it was given, outer blanks included, while "text" is the
            // trimmed and rewritten one.
            QCOMPARE(report.value(QStringLiteral("raw")).toString(), arguments.first());
            QCOMPARE(report.value(QStringLiteral("text")).toString(), text);
            QVERIFY(report.value(QStringLiteral("seconds")).toDouble(-1) >= 0);
        }
    }

    void rewriteTextToAnUnwritableReportFailsLoudly()
    {
        // The parent folder is never created, so the report cannot be opened for writing.
        const QString report = m_dir.filePath(QStringLiteral("no-such-folder/text.json"));
        const Run run = runProgram({QStringLiteral("--rewrite-text"), QStringLiteral("마침표"),
                                    QStringLiteral("--result"), report},
                                   report);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.stderrText.contains(report.toUtf8()), run.stderrText.constData());
        QVERIFY(!QFile::exists(report));
    }

    void entries_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QStringList>>("expected"); // {spoken, written}
        QTest::newRow("pair") << args({"--entry", "깃랩=GitLab"})
                              << QList<QStringList>{
                                     {QStringLiteral("깃랩"), QStringLiteral("GitLab")}};
        // Only the first "=" splits: "a=b=c" gives "a" and "b=c".
        QTest::newRow("written keeps later =")
            << args({"--entry", "a=b=c"})
            << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b=c")}};
        QTest::newRow("written starting with =")
            << args({"--entry", "a==b"})
            << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("=b")}};
        // Leading signs go before the split: "==a=b" is read as "a=b".
        QTest::newRow("leading = skipped")
            << args({"--entry", "==a=b"})
            << QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}};
        // Both sides must hold something: "a=" has no written form, and "=b" has no sign left once
        // the leading one is gone.
        QTest::newRow("unusable values")
            << args({"--entry", "a=", "--entry", "=b", "--entry", "ab", "--entry", "="})
            << QList<QStringList>{};
        // The first flag finds no pair behind it, and the second must still work as a flag, or x=y
        // would be lost.
        QTest::newRow("flag then flag then pair")
            << args({"--entry", "--entry", "x=y"})
            << QList<QStringList>{{QStringLiteral("x"), QStringLiteral("y")}};
        QTest::newRow("no trimming, order kept")
            << args({"--entry", " 가 = 나 ", "--result", "r", "--entry", "다=라"})
            << QList<QStringList>{{QStringLiteral(" 가 "), QStringLiteral(" 나 ")},
                                  {QStringLiteral("다"), QStringLiteral("라")}};
        QTest::newRow("entry given last") << args({"--entry"}) << QList<QStringList>{};
    }

    void entries()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QStringList>, expected);
        const DictionaryEntries got = FileTranscription::entries(arguments);
        // Compared before the loop, which uses the positions of `got` to index `expected`.
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].spoken, expected[i][0]);
            QCOMPARE(got[i].written, expected[i][1]);
            QVERIFY(got[i].category.isEmpty());
            QVERIFY(!got[i].id.isNull());
        }
    }

    // Both rows expect the same error, so a missing model is reported ahead of audio that cannot
    // be read.
    void headlessWithoutModelReportsWhatIsMissing_data()
    {
        QTest::addColumn<QString>("audio");
        QTest::newRow("speech") << QStringLiteral("speech.wav");
        QTest::newRow("unreadable audio") << QStringLiteral("missing.wav");
    }

    void headlessWithoutModelReportsWhatIsMissing()
    {
        QFETCH(QString, audio);
        // Relative paths are taken from the working directory.
        const Run run = runProgram({QStringLiteral("--transcribe-file"), audio,
                                    QStringLiteral("--result"), QStringLiteral("report.json"),
                                    QStringLiteral("--entry"), QStringLiteral("깃랩=GitLab")},
                                   QStringLiteral("report.json"));
        // A transcription that could not be done is still a successful run as long as its report
        // was written; the error is told inside it.
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.report, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, run.report.constData());
        const QJsonObject report = document.object();
        QCOMPARE(report.keys(), (QStringList{QStringLiteral("error"), QStringLiteral("partials"),
                                             QStringLiteral("seconds")}));
        QCOMPARE(report.value(QStringLiteral("error")).toString(),
                 message(TranscriberFailure::onDeviceUnsupported));
        // The type is checked first, because toInt() would also give 0 for a missing member.
        QVERIFY(report.value(QStringLiteral("partials")).isDouble());
        QCOMPARE(report.value(QStringLiteral("partials")).toInt(), 0);
        QVERIFY(report.value(QStringLiteral("seconds")).isDouble());
        QVERIFY(report.value(QStringLiteral("seconds")).toDouble() >= 0);
        // Well under the 30 seconds runProgram() allows: a missing model is to be reported, not
        // waited for.
        QVERIFY(report.value(QStringLiteral("seconds")).toDouble() < 10);
        // Pretty-printed, one member per line, keys in order.
        const QList<QByteArray> lines = run.report.trimmed().split('\n');
        // Opening brace, three members and closing brace make five lines, so the members are at
        // index 1 to 3.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[1].trimmed().startsWith("\"error\""));
        QVERIFY(lines[2].trimmed().startsWith("\"partials\""));
        QVERIFY(lines[3].trimmed().startsWith("\"seconds\""));
    }

    void unwritableReportFailsLoudly()
    {
        const QString report = m_dir.filePath(QStringLiteral("no-such-folder/report.json"));
        const Run run = runProgram(
            {QStringLiteral("--transcribe-file"), m_speech, QStringLiteral("--result"), report},
            report);
        // Asking for more than 0 also rules out the -1 of a crash or a timeout.
        QVERIFY(run.exitCode > 0);
        QVERIFY2(run.stderrText.contains(report.toUtf8()), run.stderrText.constData());
        QVERIFY(!QFile::exists(report));
    }
};

// Creates a QCoreApplication, so the test itself needs no display either. The include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(FileTranscriptionTest)
#include "tst_file_transcription.moc"
