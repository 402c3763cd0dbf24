// The program's command line, run as a user would: help, version, unknown options.
#include "CommandLine.h"

#include <QProcess>
#include <QtTest>

// Two of the tests start the built executable and judge it by exit code and output; the third
// calls CommandLine::toggleCommand directly and lets a real shell take the result apart.
class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitStatusAndStream_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas"); // empty: stdout stays empty
        QTest::addColumn<QString>("stderrHas"); // empty: stderr stays empty

        QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << u"사용법:"_qs << QString();
        QTest::newRow("short help")
            << QStringList{u"-h"_qs} << 0 << u"--transcribe-file"_qs << QString();
        // Help wins although a valid option that would open the panel comes first.
        QTest::newRow("help after other options") << QStringList{u"--show-panel"_qs, u"--help"_qs}
                                                  << 0 << u"--show-settings"_qs << QString();
        // Adjacent literals are joined before the _qs suffix applies, so WORDLARK_VERSION must
        // expand to a plain string literal; the empty literal at the end is there to carry the
        // suffix.
        QTest::newRow("version") << QStringList{u"--version"_qs} << 0
                                 << u"wordlark " WORDLARK_VERSION ""_qs << QString();
        // Status 2 marks a wrong command line, apart from the 1 that desktopOptionsAreAccepted
        // expects for a missing display.
        QTest::newRow("unknown option") << QStringList{u"--frobnicate"_qs} << 2 << QString()
                                        << u"알 수 없는 옵션입니다: --frobnicate"_qs;
        QTest::newRow("unknown option names the usage")
            << QStringList{u"--show-panel"_qs, u"-x"_qs} << 2 << QString() << u"사용법:"_qs;
        QTest::newRow("a stray word") << QStringList{u"panel"_qs} << 2 << QString() << u"panel"_qs;
    }

    // None of these needs a display.
    void exitStatusAndStream()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With neither variable set there is no display to connect to by default, so these answers
        // must come before the program needs one.
        env.remove(u"DISPLAY"_qs);
        env.remove(u"WAYLAND_DISPLAY"_qs);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WORDLARK_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // An empty expectation is a demand for silence, not "don't care": help must leave stderr
        // blank, and a usage error must leave stdout blank.
        if (stdoutHas.isEmpty())
            QVERIFY2(out.isEmpty(), qPrintable(out));
        else
            QVERIFY2(out.contains(stdoutHas), qPrintable(out));
        if (stderrHas.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(stderrHas), qPrintable(err));
    }

    // Qt's own options and the file command's flags alone still start the desktop program:
    // without a display it explains that (exit 1) instead of calling them unknown.
    void desktopOptionsAreAccepted_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("mentionsResult");
        // The value is a separate word here, so "xcb" must not be rejected the way the stray word
        // "panel" is.
        QTest::newRow("platform") << QStringList{u"-platform"_qs, u"xcb"_qs} << false;
        // This names a display of its own in spite of the cleaned environment, so the row relies
        // on no server running at :987.
        QTest::newRow("display with two dashes")
            << QStringList{u"--display"_qs, u":987"_qs, u"--show-panel"_qs} << false;
        QTest::newRow("style with its value") << QStringList{u"-style=fusion"_qs} << false;
        QTest::newRow("a file without a report")
            << QStringList{u"--transcribe-file"_qs, u"a.wav"_qs} << true;
        QTest::newRow("a report flag with nothing after it")
            << QStringList{u"--result"_qs} << false;
    }

    void desktopOptionsAreAccepted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, mentionsResult);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_qs);
        env.remove(u"WAYLAND_DISPLAY"_qs);
        // An inherited platform such as offscreen would let the program start without a display
        // and run on until the wait gives up.
        env.remove(u"QT_QPA_PLATFORM"_qs);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WORDLARK_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(10000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(u"DISPLAY"_qs), qPrintable(err));
        QVERIFY2(!err.contains(u"알 수 없는 옵션"_qs), qPrintable(err));
        // Equality checks both directions: the hint must appear for --transcribe-file without a
        // report and must be missing in the other rows.
        QCOMPARE(err.contains(u"보고서를 쓸 --result"_qs), mentionsResult);
    }

    // The command the settings offer for a desktop keybinding runs this very program, also
    // from a folder whose name a shell would split or expand.
    void toggleCommandForAKeybinding_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("command");
        // A path of plain characters stays unquoted; the rows below need quotes.
        QTest::newRow("installed") << u"/usr/bin/wordlark"_qs << u"/usr/bin/wordlark --toggle"_qs;
        QTest::newRow("a space") << u"/opt/my apps/wordlark"_qs
                                 << u"'/opt/my apps/wordlark' --toggle"_qs;
        // Inside single quotes the dollar is literal. The quote character itself needs '\'' in the
        // shell: close, an escaped quote, open again.
        QTest::newRow("a quote and a dollar")
            << u"/home/o'neil/$x/wordlark"_qs << u"'/home/o'\\''neil/$x/wordlark' --toggle"_qs;
        QTest::newRow("Korean folder")
            << u"/home/사용자/wordlark"_qs << u"'/home/사용자/wordlark' --toggle"_qs;
    }
    void toggleCommandForAKeybinding()
    {
        QFETCH(QString, program);
        QFETCH(QString, command);
        QCOMPARE(CommandLine::toggleCommand(program), command);
        // What a shell makes of it: the program path as one word, then the option.
        QProcess shell;
        // The command becomes the arguments of printf, so the program itself is not run. printf
        // repeats its format for each argument, giving one line per word: an unquoted "/opt/my
        // apps/wordlark" would print three lines instead of two.
        shell.start(u"sh"_qs, {u"-c"_qs, u"printf '%s\\n' "_qs + command});
        QVERIFY(shell.waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), program + u"\n--toggle\n"_qs);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
