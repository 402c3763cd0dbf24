// The real program on a GTK-based desktop takes the desktop's font size: Qt's GTK platform
// theme reads the font the user chose (here from GTK's own settings file, as on a desktop
// without a settings daemon) and the panel grows with it.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A command that cannot start or takes over five seconds gives an empty string, which panelSize
// treats like "not shown"; the exit code is not looked at.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The size of the program's shown panel, "WxH"; empty while it is not shown.
QString panelSize()
{
    // xdotool prints one window id per line. The anchors keep out windows whose titles merely
    // contain the name.
    const QStringList ids =
        run(u"xdotool"_qs, {u"search"_qs, u"--onlyvisible"_qs, u"--name"_qs, u"^Wordlark$"_qs})
            .split(u'\n', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return {};
    // Static, so the pattern is compiled once although the test polls this function. Group 1 is
    // the bare size, such as "480x216".
    static const QRegularExpression geometry(u"Geometry: (\\d+x\\d+)"_qs);
    // The window may close between the two xdotool calls; then nothing matches and the size is
    // empty.
    const QRegularExpressionMatch m =
        geometry.match(run(u"xdotool"_qs, {u"getwindowgeometry"_qs, ids.constFirst()}));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class TestDesktopFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panelFollowsTheDesktopFont_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("size");
        // 10 points is the base size. 15 points scales by 1.5: 480 becomes 720 and 216 becomes
        // 324. 9 points would shrink the panel to 432 wide if it scaled down, but the expected
        // size stays at the base.
        QTest::newRow("the usual 10 points") << u"Sans 10"_qs << u"480x216"_qs;
        QTest::newRow("smaller stays as drawn") << u"Sans 9"_qs << u"480x216"_qs;
        QTest::newRow("half as large again") << u"Sans 15"_qs << u"720x324"_qs;
    }
    void panelFollowsTheDesktopFont()
    {
        QFETCH(QString, font);
        QFETCH(QString, size);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        QTemporaryDir home;
        // Must lie under the folder given as XDG_CONFIG_HOME below, because GTK looks there for
        // gtk-3.0/settings.ini.
        QVERIFY(QDir().mkpath(home.filePath(u"config/gtk-3.0"_qs)));
        QFile settings(home.filePath(u"config/gtk-3.0/settings.ini"_qs));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write((u"[Settings]\ngtk-font-name = "_qs + font + u"\n"_qs).toUtf8());
        settings.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Private folders keep the settings of the user running the test from deciding the font,
        // and keep the program from writing into that user's home.
        env.insert(u"HOME"_qs, home.path());
        env.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
        env.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
        QVERIFY(QDir().mkpath(home.filePath(u"runtime"_qs)));
        // The XDG rules want the runtime folder open to its owner alone.
        QFile::setPermissions(home.filePath(u"runtime"_qs), QFileDevice::ReadOwner |
                                                                QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner);
        env.insert(u"XDG_RUNTIME_DIR"_qs, home.filePath(u"runtime"_qs));
        // A GNOME session: Qt picks its GTK platform theme by itself.
        env.insert(u"XDG_CURRENT_DESKTOP"_qs, u"GNOME"_qs);
        // An inherited value would override the choice Qt makes from the desktop's name.
        env.remove(u"QT_QPA_PLATFORMTHEME"_qs);

        QProcess program;
        program.setProcessEnvironment(env);
        // One stream for both, so that the failure message at the end can show the tail of
        // everything the program wrote.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--show-panel"_qs});
        QVERIFY(program.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        QString shown;
        // Polls because the panel needs time to appear and may pass through another size first.
        // The loop also ends when the program exits, which saves waiting out the 20 seconds.
        while (timer.elapsed() < 20000 && program.state() == QProcess::Running) {
            shown = panelSize();
            if (shown == size)
                break;
            QTest::qWait(100);
        }
        // Stopped before the size is judged, so a wrong size does not leave the program running
        // into the next row; shown keeps the last size seen.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QVERIFY2(shown == size,
                 qPrintable(u"panel "_qs + shown + u"\n"_qs +
                            QString::fromUtf8(program.readAllStandardOutput()).right(2000)));
    }
};

QTEST_GUILESS_MAIN(TestDesktopFont)
#include "tst_desktopfont.moc"
