// The titles the desktop shows for the program's windows (task switchers, window lists), read
// from the X server while the real program runs.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Waits at most 5 s. A tool that cannot be started or does not end in time gives an empty string,
// and the exit code is not looked at, so to the caller a missing xdotool looks the same as no
// window found.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// _NET_WM_NAME of every mapped window of the program.
QStringList shownTitles()
{
    // The type is part of the pattern: a line such as _NET_WM_NAME(UTF8_STRING) = "Wordlark"
    // yields Wordlark, while output for a window without that property matches nothing and the
    // window is left out.
    static const QRegularExpression value(
        QStringLiteral("^_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"$"));
    QStringList titles;
    const QStringList ids =
        run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--classname"_s, u"^wordlark$"_s})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString line = run(u"xprop"_s, {u"-id"_s, id, u"_NET_WM_NAME"_s}).trimmed();
        const QRegularExpressionMatch m = value.match(line);
        if (m.hasMatch())
            titles << m.captured(1);
    }
    // Sorting makes the result independent of the order in which the windows were found. Wordlark
    // then comes before Wordlark 설정, being its prefix, which is the order of the expected list.
    titles.sort();
    return titles;
}

} // namespace

class TestWindowTitles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Exactly the window's own title: nothing appended after a dash.
    void titlesAreTheWindowsOwn()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        QVERIFY(QDir().mkpath(home.filePath(u"runtime"_s)));
        QFile::setPermissions(home.filePath(u"runtime"_s), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(WORDLARK_EXECUTABLE),
                      {u"--show-panel"_s, u"--show-settings"_s});
        QVERIFY(program.waitForStarted());
        const QStringList expected{u"Wordlark"_s, u"Wordlark 설정"_s};
        QElapsedTimer timer;
        timer.start();
        QStringList titles;
        // Ends early when the program exits by itself. More titles than expected also stop the
        // wait, and the extra one then fails the comparison.
        while (timer.elapsed() < 20000 && program.state() == QProcess::Running) {
            titles = shownTitles();
            if (titles.size() >= expected.size())
                break;
            QTest::qWait(100);
        }
        // The titles are already taken, so the program can end before they are compared, and its
        // whole error output is there for the message. waitForFinished is also false if the
        // program had ended before.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QVERIFY2(titles == expected, qPrintable(titles.join(u" | "_s) + u"\n"_s +
                                                QString::fromUtf8(program.readAllStandardError())));
    }
};

QTEST_GUILESS_MAIN(TestWindowTitles)
#include "tst_windowtitles.moc"
