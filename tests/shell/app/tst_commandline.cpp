// The program's command line, run as a user would: help, version, unknown options.
#include "CommandLine.h"
#include "InstanceCommand.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the arguments, the exit code and a piece of text for each stream. In these
    // rows success writes to stdout only with code 0, and a usage error writes to stderr only with
    // code 2.
    void exitStatusAndStream_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas"); // empty: stdout stays empty
        QTest::addColumn<QString>("stderrHas"); // empty: stderr stays empty

        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"사용법:"_s << QString();
        QTest::newRow("short help")
            << QStringList{u"-h"_s} << 0 << u"--transcribe-file"_s << QString();
        QTest::newRow("help after other options") << QStringList{u"--show-panel"_s, u"--help"_s}
                                                  << 0 << u"--show-settings"_s << QString();
        // Adjacent literals are joined before the suffix applies. The empty literal at the end
        // carries the _s, which cannot be attached to the macro itself.
        QTest::newRow("version") << QStringList{u"--version"_s} << 0
                                 << u"wordlark " WORDLARK_VERSION ""_s << QString();
        QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << 2 << QString()
                                        << u"알 수 없는 옵션입니다: --frobnicate"_s;
        QTest::newRow("unknown option names the usage")
            << QStringList{u"--show-panel"_s, u"-x"_s} << 2 << QString() << u"사용법:"_s;
        QTest::newRow("a stray word") << QStringList{u"panel"_s} << 2 << QString() << u"panel"_s;
        QTest::newRow("help names the text command")
            << QStringList{u"--help"_s} << 0 << u"--rewrite-text 글"_s << QString();
        // The spoken number 삼 becomes the digit 3 and joins its counter 층, and the spoken word 마침표
        // becomes the full stop it names. The expected piece is a quoted "text" field, not the
        // bare sentence.
        QTest::newRow("a text rewritten to stdout")
            << QStringList{u"--rewrite-text"_s, u"삼 층 마침표"_s} << 0 << u"\"text\": \"3층.\""_s
            << QString();
        QTest::newRow("a text command without its text")
            << QStringList{u"--show-panel"_s, u"--rewrite-text"_s} << 2 << QString()
            << u"--rewrite-text 다음에 바꿀 글을 주어야 합니다."_s;
        QTest::newRow("a text and a file at once")
            << QStringList{u"--rewrite-text"_s, u"하나"_s,     u"--transcribe-file"_s,
                           u"a.wav"_s,          u"--result"_s, u"r.json"_s}
            << 2 << QString() << u"--rewrite-text와 --transcribe-file은 함께 쓸 수 없습니다."_s;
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
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WORDLARK_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(10000));
        // Comes before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // An empty expectation needs its own branch: every string contains the empty string, so
        // contains() would let unexpected output pass.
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
        QTest::newRow("platform") << QStringList{u"-platform"_s, u"xcb"_s} << false;
        QTest::newRow("display with two dashes")
            << QStringList{u"--display"_s, u":987"_s, u"--show-panel"_s} << false;
        QTest::newRow("style with its value") << QStringList{u"-style=fusion"_s} << false;
        // The only row whose message must also ask for --result: a file was named but no place for
        // its report. With --result alone, two rows down, that hint must not appear.
        QTest::newRow("a file without a report")
            << QStringList{u"--transcribe-file"_s, u"a.wav"_s} << true;
        QTest::newRow("a report flag with nothing after it") << QStringList{u"--result"_s} << false;
        QTest::newRow("the text switches alone")
            << QStringList{u"--no-spoken-punctuation"_s, u"--no-digits"_s} << false;
    }

    void desktopOptionsAreAccepted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, mentionsResult);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        // A platform such as offscreen set in the caller's environment could let the program start
        // without a display, and the expected failure would not come.
        env.remove(u"QT_QPA_PLATFORM"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WORDLARK_EXECUTABLE), arguments);
        // A program that did start its desktop part would keep running and fail here after 10 s.
        QVERIFY(process.waitForFinished(10000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(u"DISPLAY"_s), qPrintable(err));
        QVERIFY2(!err.contains(u"알 수 없는 옵션"_s), qPrintable(err));
        // Compared in both directions: the hint must be there in the row that wants it and absent
        // from all the others.
        QCOMPARE(err.contains(u"보고서를 쓸 --result"_s), mentionsResult);
    }

    // The command the settings offer for a desktop keybinding runs this very program, also
    // from a folder whose name a shell would split or expand.
    void toggleCommandForAKeybinding_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("command");
        // A path of plain characters stays unquoted.
        QTest::newRow("installed") << u"/usr/bin/wordlark"_s << u"/usr/bin/wordlark --toggle"_s;
        QTest::newRow("a space") << u"/opt/my apps/wordlark"_s
                                 << u"'/opt/my apps/wordlark' --toggle"_s;
        // Within single quotes $x is not expanded. A single quote cannot stand inside them, so it
        // is written as '\'': close the quotes, add an escaped quote, open them again.
        QTest::newRow("a quote and a dollar")
            << u"/home/o'neil/$x/wordlark"_s << u"'/home/o'\\''neil/$x/wordlark' --toggle"_s;
        // Quoted although it holds no space, so quoting does not depend on spaces alone.
        QTest::newRow("Korean folder")
            << u"/home/사용자/wordlark"_s << u"'/home/사용자/wordlark' --toggle"_s;
    }
    void toggleCommandForAKeybinding()
    {
        QFETCH(QString, program);
        QFETCH(QString, command);
        QCOMPARE(InstanceCommands::toggleCommandLine(program), command);
        // What a shell makes of it: the program path as one word, then the option.
        QProcess shell;
        // printf repeats its format for each argument and so prints one word per line. The path
        // /opt/my apps/wordlark must give two lines, path and option; without quotes it would
        // split and give three.
        shell.start(u"sh"_s, {u"-c"_s, u"printf '%s\\n' "_s + command});
        QVERIFY(shell.waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), program + u"\n--toggle\n"_s);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
