// The real program's windows on screens of several sizes, each its own X server with a window
// manager: the settings window opened with --show-settings is in front with the keyboard and
// not covered by the panel, and the panel, also at a large desktop font and from a position
// kept at another size, lies within the work area; what the user left is still remembered.
#include "TestSupport.h"
#include "WindowManagerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using TestSupport::RunningProgram;

namespace {

// An X server of the given size for one test, on the first free display from :180.
class ScreenServer {
public:
    // Returns true once a server of this size answers clients on m_display. Each display number
    // gets one attempt, and false means that none answered or that Xvfb could not be launched. The
    // other methods reach the server through m_display, so they need a successful start() first.
    bool start(const QSize& size)
    {
        for (int n = 180; n < 240; ++n) {
            // A socket or a lock file alone is enough to count the number as taken. This only
            // filters: another server can still claim the number before Xvfb does, which the loop
            // below notices.
            if (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)) ||
                QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)))
                continue;
            m_display = u":%1"_s.arg(n);
            // An 800 by 600 screen is passed as "800x600x24", 24 being the colour depth. With
            // -noreset the server keeps its state when its last client leaves, as happens after
            // each xdpyinfo probe below.
            m_process.start(u"Xvfb"_s, {m_display, u"-screen"_s, u"0"_s,
                                        u"%1x%2x24"_s.arg(size.width()).arg(size.height()),
                                        u"-nolisten"_s, u"tcp"_s, u"-noreset"_s});
            // A failure here means the program itself could not be launched, so another display
            // number would not help.
            if (!m_process.waitForStarted(5000))
                return false;
            // At most 50 probes, 100 ms apart; the loop ends early when Xvfb exits by itself, as
            // it does on a display already in use.
            for (int i = 0; i < 50 && m_process.state() == QProcess::Running; ++i) {
                // run() returns standard output only, so a probe that cannot connect yields an
                // empty string and any text means the server accepts clients.
                if (!run(u"xdpyinfo"_s, {}).isEmpty())
                    return true;
                QTest::qWait(100);
            }
            // Taken by another server a moment earlier: try the next one.
            m_process.kill();
            // The same QProcess is started again for the next number, which works only after the
            // old process has ended.
            m_process.waitForFinished(2000);
        }
        return false;
    }
    ~ScreenServer()
    {
        // Asking first lets Xvfb remove its socket and lock file. After a kill they can stay
        // behind, and start() would then skip that number.
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    QString display() const { return m_display; }
    // Runs one tool against this server and blocks for up to five seconds. A timeout, a failed
    // launch and a tool that prints nothing all give an empty string, which callers take as
    // "nothing found"; the exit code is not looked at.
    QString run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(5000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Reads the values of a window property through xprop. Output without a ")" gives an empty
    // list, so callers check the size before indexing.
    QList<qulonglong> numbers(const QStringList& xpropArgs) const
    {
        QList<qulonglong> values;
        const QString out = run(u"xprop"_s, xpropArgs);
        // "NAME(TYPE) = 1, 2" or "NAME(TYPE): window id # 0x1, 0x2"
        const qsizetype at = out.indexOf(u')');
        if (at < 0)
            return values;
        // The hexadecimal form has to come first: with \d+ in front, 0x1a would be read as 0 and
        // 1. Base 0 in the conversion then accepts both forms.
        static const QRegularExpression number(u"(0x[0-9a-f]+|\\d+)"_s);
        for (auto it = number.globalMatch(out.mid(at)); it.hasNext();)
            values << it.next().captured(1).toULongLong(nullptr, 0);
        return values;
    }
    // A client window's rectangle on the screen, with the frame the window manager gave it.
    QRect frame(qulonglong window) const
    {
        const QString info = run(u"xwininfo"_s, {u"-id"_s, QString::number(window)});
        // A label that is not found captures an empty string and counts as 0, so a window that has
        // just gone gives a null rectangle, which no work area contains.
        const auto value = [&info](const QString& label) {
            const QRegularExpression re(label + u":\\s+(-?\\d+)"_s);
            return re.match(info).captured(1).toInt();
        };
        QRect rect(value(u"Absolute upper-left X"_s), value(u"Absolute upper-left Y"_s),
                   value(u"Width"_s), value(u"Height"_s));
        const QList<qulonglong> e =
            numbers({u"-id"_s, QString::number(window), u"_NET_FRAME_EXTENTS"_s});
        // The property lists left, right, top, bottom, while QMargins takes left, top, right,
        // bottom, hence the order 0, 2, 1, 3. With extents 1, 1, 20, 5 a client of 600x400 at
        // 100,120 becomes 602x425 at 99,100.
        if (e.size() == 4)
            rect = rect.marginsAdded(QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])));
        return rect;
    }
    // The program's shown windows by title.
    qulonglong window(const QString& title) const
    {
        // The title is used as a regular expression. Without the anchors a search for "Wordlark"
        // would also find "Wordlark 설정". The result is the first match, or 0 when there is none.
        const QStringList ids = run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s,
                                                   u"^"_s + title + u"$"_s})
                                    .split(u'\n', Qt::SkipEmptyParts);
        return ids.isEmpty() ? 0 : ids.first().toULongLong();
    }

private:
    QProcess m_process;
    QString m_display;
};

QString describe(const QRect& r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Every data row builds its own X server, window manager, home folder and program, so no position
// or setting carries over from one row to the next.
class TestWindowPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowsOnScreensOfEverySize_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("compact");
        // Where the panel was left, from the screen's right and bottom edges when negative;
        // none: a new panel's place.
        QTest::addColumn<QPoint>("left");
        // The origin is the marker for "nothing saved", so non-negative coordinates in the rows
        // are written one too high: 1 stands for the screen edge at 0.
        const QPoint none(0, 0);
        for (const QSize screen :
             {QSize(800, 600), QSize(1024, 600), QSize(1280, 800), QSize(1920, 1080)}) {
            const QString size = u"%1x%2"_s.arg(screen.width()).arg(screen.height());
            const auto row = [&](const char* name, int points, bool compact, QPoint left) {
                QTest::addRow("%s, %s, %d pt%s", qPrintable(size), name, points,
                              compact ? ", compact" : "")
                    << screen << points << compact << left;
            };
            row("new panel", 10, false, none);
            row("new panel", 15, false, none);
            row("bottom right corner", 15, false, QPoint(-480, -216));
            row("bottom right corner", 15, true, QPoint(-400, -58));
            row("left edge", 10, false, QPoint(1, 200));
            row("right edge", 15, false, QPoint(-480, 200));
            row("partly outside, top left", 15, false, QPoint(-300 + 1, 1));
        }
    }
    void windowsOnScreensOfEverySize()
    {
        QFETCH(QSize, screen);
        QFETCH(int, points);
        QFETCH(bool, compact);
        QFETCH(QPoint, left);
        // The variable only shows that the tests run inside the session script; the windows
        // themselves go to the server started below.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X servers of scripts/test-session");
        // Declared before the window manager and the program, so it is destroyed after them and
        // they never lose their display while still running.
        ScreenServer server;
        QVERIFY2(server.start(screen), "Xvfb did not start");
        WindowManagerProcess wm;
        QVERIFY2(wm.start(server.display()), "openbox is needed: it gives focus and stacking");

        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(u"config/gtk-3.0"_s)));
        QVERIFY(QDir().mkpath(home.filePath(u"config/wordlark"_s)));
        QFile gtk(home.filePath(u"config/gtk-3.0/settings.ini"_s));
        QVERIFY(gtk.open(QIODevice::WriteOnly));
        gtk.write(u"[Settings]\ngtk-font-name = Sans %1\n"_s.arg(points).toUtf8());
        gtk.close();
        const QString positionFile = home.filePath(u"config/wordlark/WordlarkDictation"_s);
        QByteArray position;
        if (left != QPoint(0, 0)) {
            // Negative: that far from the right or bottom edge, as at the usual font.
            const QPoint at(left.x() < 0 ? screen.width() + left.x() : left.x() - 1,
                            left.y() < 0 ? screen.height() + left.y() : left.y() - 1);
            // On a 1280x800 screen (-480, -216) gives {"x":800,"y":584}, and (1, 200) gives
            // {"x":0,"y":199}. The bytes are kept for the comparison at the end; they stay empty
            // when nothing was saved.
            position = u"{\"x\":%1,\"y\":%2}"_s.arg(at.x()).arg(at.y()).toUtf8();
            // The block's end closes the file and so flushes it before the program starts and
            // reads it.
            QFile file(positionFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(position);
        }
        if (compact) {
            QFile settings(home.filePath(u"config/wordlark/settings.v1"_s));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(R"({"autoCopy":false,"compactPanel":true,"dictionary":[]})");
        }

        QProcessEnvironment env;
        env.insert(u"DISPLAY"_s, server.display());
        // A GNOME session: Qt takes the font size from GTK's settings.
        env.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
        RunningProgram program(QStringLiteral(WORDLARK_EXECUTABLE), home.path(),
                               home.filePath(u"config"_s), home.filePath(u"data"_s),
                               {u"--show-panel"_s, u"--show-settings"_s}, env);
        QVERIFY(program.started());

        // The property holds x, y, width and height for each desktop in turn; the first four
        // values belong to the first desktop.
        const QList<qulonglong> workArea = server.numbers({u"-root"_s, u"_NET_WORKAREA"_s});
        QVERIFY(workArea.size() >= 4);
        const QRect area{int(workArea[0]), int(workArea[1]), int(workArea[2]), int(workArea[3])};
        QString why;
        // Takes one look at the screen through several separate tool calls, between which windows
        // may still move, so a single false result is not yet a failure. Each look leaves its
        // findings in "why" for the failure message.
        const auto settled = [&] {
            const qulonglong panel = server.window(u"Wordlark"_s);
            const qulonglong settings = server.window(u"Wordlark 설정"_s);
            if (!panel || !settings) {
                why = u"not shown"_s;
                return false;
            }
            const QRect panelFrame = server.frame(panel);
            const QRect settingsFrame = server.frame(settings);
            // This list runs from the bottom window to the top one, so the larger index is in
            // front.
            const QList<qulonglong> stack =
                server.numbers({u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s});
            const QList<qulonglong> active = server.numbers({u"-root"_s, u"_NET_ACTIVE_WINDOW"_s});
            const QString focus = server.run(u"xdotool"_s, {u"getwindowfocus"_s}).trimmed();
            why = u"work area %1, panel %2 at %3, settings %4 at %5, focus %6"_s
                      .arg(describe(area), describe(panelFrame))
                      .arg(stack.indexOf(panel))
                      .arg(describe(settingsFrame))
                      .arg(stack.indexOf(settings))
                      .arg(focus);
            // Being behind the panel is accepted as long as the two frames do not overlap.
            const bool uncovered = stack.indexOf(settings) > stack.indexOf(panel) ||
                                   !settingsFrame.intersects(panelFrame);
            // The X input focus and the window manager's active window are separate states, so
            // both must name the settings window. xdotool prints the id in decimal, which allows
            // comparing it as text.
            return area.contains(panelFrame) && area.contains(settingsFrame) && uncovered &&
                   focus == QString::number(settings) && active.value(0) == settings;
        };
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        // Stops early when the program exits, so a crash does not cost the full 20 seconds.
        while (!ok && timer.elapsed() < 20000 && program.running()) {
            QTest::qWait(200);
            ok = settled();
        }
        QVERIFY2(ok, qPrintable(why + u"\n"_s + program.log()));
        // And it stays so.
        QTest::qWait(300);
        QVERIFY2(settled(), qPrintable(why));
        QFile file(positionFile);
        // A panel moved only to fit the screen must not overwrite what the user left: a saved
        // position stays the same byte for byte, and a new panel writes no file.
        if (position.isEmpty()) {
            QVERIFY(!file.exists());
        } else {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), position);
        }
        QCOMPARE(program.quit(), 0);
    }
};

// The test process needs no display connection of its own, because external tools do all the
// looking at windows.
QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
