// The real program inserting a dictation where the user types: under a window manager, into a
// terminal (xterm), a GTK 3 entry and a Qt line edit of this test, each focused as the user
// would; the shortcut, the tones "하나 다섯" through a virtual microphone and the generated
// model are all real. Also holding the shortcut while speaking.
#include "AppSettings.h"
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WindowManagerProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::RunningProgram;

namespace {

// Compared as a whole, so a lost word, a missing space or a second insertion fails.
const QString expected = QStringLiteral("하나 다섯");

// Runs a command while this test's own windows keep answering (the program may be asking
// this very process for its selection).
int runResponsive(const QString& program, const QStringList& arguments, QString* output = nullptr,
                  int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    // -1 covers a failed start, a timeout and a crash alike, so callers need only compare with 0.
    if (!process.waitForStarted())
        return -1;
    QElapsedTimer clock;
    clock.start();
    // Each round handles events for up to 20 ms, then gives the child 10 ms. One long
    // waitForFinished would leave selection requests unanswered until it returned, and xclip would
    // be stuck waiting for this process.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    // Out of time: the child is killed and reaped before the QProcess goes away, and output is
    // left untouched.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Reads the selection through a separate xclip process, so it sees what any other X client would
// get. A failed run gives whatever was printed, or an empty string if it never finished.
QString selection(const QString& name)
{
    QString text;
    runResponsive(QStringLiteral("xclip"),
                  {QStringLiteral("-o"), QStringLiteral("-selection"), name}, &text);
    return text;
}

bool xdotool(const QStringList& arguments)
{
    return runResponsive(QStringLiteral("xdotool"), arguments) == 0;
}

// A window that receives the dictation and tells what it holds.
class Target {
public:
    // Tests hold targets through a unique_ptr to this base; the virtual destructor is what lets
    // the derived ones kill their child processes.
    virtual ~Target() = default;
    virtual bool open() = 0;
    virtual QString windowId() = 0;
    // What the window holds now (for the terminal: the line entered).
    virtual QString text() = 0;
    // Needs a window manager, which does the activating. --sync returns only once the window is
    // active, so keys sent afterwards reach it; an empty id means the window was not found and
    // counts as failure.
    bool focus()
    {
        const QString id = windowId();
        return !id.isEmpty() && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    }
};

// Lives in this very process, so inserted text arrives only while the test's event loop runs, as
// it does inside QTRY_COMPARE and runResponsive.
class QtTarget final : public Target {
public:
    bool open() override
    {
        m_edit.setWindowTitle(QStringLiteral("qt-target"));
        m_edit.resize(400, 40);
        m_edit.show();
        return QTest::qWaitForWindowExposed(&m_edit);
    }
    QString windowId() override { return QString::number(m_edit.winId()); }
    QString text() override { return m_edit.text(); }

private:
    QLineEdit m_edit;
};

// The entry lives in a Python child that reports over stdout: "ready" once the window is shown,
// then a "TEXT:" line with the full content after each change.
class GtkTarget final : public Target {
public:
    bool open() override
    {
        // Python's errors go to the test's own stderr, leaving stdout to the line protocol.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The script flushes each print because Python buffers output to a pipe, and it escapes
        // line breaks so that one content stays one line.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral(R"(
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="gtk-target")
e = Gtk.Entry()
w.add(e)
e.connect("changed", lambda e: print("TEXT:" + e.get_text().replace("\n", "\\n"), flush=True))
w.connect("destroy", Gtk.main_quit)
w.show_all()
print("ready", flush=True)
Gtk.main()
)")});
        return m_process.waitForStarted() && m_process.waitForReadyRead(10000) &&
               m_process.readLine().trimmed() == "ready";
    }
    ~GtkTarget() override
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString windowId() override
    {
        // The search waits until a window with this title exists. value(0) gives an empty string
        // when no id came back, which focus() turns into a failure.
        QString id;
        runResponsive(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                       QStringLiteral("^gtk-target$")},
                      &id);
        return id.split(u'\n', Qt::SkipEmptyParts).value(0);
    }
    QString text() override
    {
        // Takes in what arrived since the last call and keeps the newest content: "TEXT:하나"
        // followed by "TEXT:하나 다섯" leaves "하나 다섯". With nothing new, the earlier text stands.
        for (const QByteArray& line : m_process.readAllStandardOutput().split('\n')) {
            if (line.startsWith("TEXT:"))
                m_text = QString::fromUtf8(line.mid(5));
        }
        return m_text;
    }

private:
    QProcess m_process;
    QString m_text;
};

// The terminal holds a shell reading one line; the test presses Return, so what was inserted
// reaches the file exactly as the shell got it.
class XtermTarget final : public Target {
public:
    explicit XtermTarget(const QString& out) : m_out(out) {}
    bool open() override
    {
        // An empty IFS and -r keep blanks and backslashes as typed, and printf adds no newline of
        // its own. The sleep keeps the window open after the line is read. The path stands in
        // single quotes, so it must not contain one.
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-u8"), QStringLiteral("-title"),
                         QStringLiteral("xterm-target"), QStringLiteral("-e"),
                         QStringLiteral("bash"), QStringLiteral("-c"),
                         QStringLiteral("IFS= read -r line; printf '%s' \"$line\" > '%1'; sleep 30")
                             .arg(m_out)});
        return m_process.waitForStarted();
    }
    ~XtermTarget() override
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString windowId() override
    {
        QString id;
        runResponsive(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                       QStringLiteral("^xterm-target$")},
                      &id);
        return id.split(u'\n', Qt::SkipEmptyParts).value(0);
    }
    QString text() override
    {
        // Call this only after dictating. The first call pauses, presses Return in the focused
        // window and so ends the read; later calls just look at the file again, which lets
        // QTRY_COMPARE poll.
        if (!m_entered) {
            // Only once something arrived: Return on an empty line would end the read.
            m_entered = true;
            QTest::qWait(300);
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
        // The shell creates the file only after Return, so a missing file means "nothing yet" and
        // reads as empty.
        QFile file(m_out);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_out;
    QProcess m_process;
    bool m_entered = false;
};

} // namespace

// initTestCase prepares the model, the recorded tones, the microphone and the window manager once
// for all tests. Each test then starts its own program with a fresh configuration folder, while
// home and data folders are shared.
class InsertAtCursorTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;
    QString m_tones;
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_insert")};
    WindowManagerProcess m_windowManager;
    // Numbers the configuration folders, config-1, config-2 and so on, so no run sees the settings
    // or history of another.
    int m_runs = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Sets *config before anything can fail, so config must not be null. Gives back null if the
    // program does not start or does not report its shortcut as registered; keys pressed before
    // that would be lost.
    std::unique_ptr<RunningProgram> startProgram(const AppSettings& settings, QString* config)
    {
        *config = path(QStringLiteral("config-%1").arg(++m_runs));
        FilePreferencesStore preferences(*config + QStringLiteral("/wordlark"));
        // Saved before the program is launched, so the settings are already on disk when it
        // starts.
        SettingsStore(preferences).save(settings);
        auto program = std::make_unique<RunningProgram>(
            QStringLiteral(WORDLARK_EXECUTABLE), path(QStringLiteral("home")), *config, m_data);
        // The leading space keeps a word such as "unregistered" from matching.
        if (!program->started() || !program->waitFor(QStringLiteral(" registered")))
            return {};
        return program;
    }

    void speak()
    {
        QTest::qWait(500); // the device opens
        QProcess player;
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=") + m_microphone.sink(), m_tones});
        QVERIFY(player.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Events are handled while the tones play, so this test's windows and selections keep
        // answering; the function returns only when playback is over.
        while (player.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            player.waitForFinished(10);
        }
        QCOMPARE(player.exitCode(), 0);
    }

    // One dictation with the default shortcut.
    void dictate(RunningProgram& program)
    {
        // The same key starts and finishes: Listening must be reached before the tones play, or
        // their beginning would be missed.
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program.log()));
        speak();
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program.log()));
    }

    // The user's own clipboard and primary selection, held by this test.
    static void ownSelections()
    {
        // Two different texts, so that restoring one selection from the other would show. X11
        // keeps no copy: this process has to answer each request for them.
        QGuiApplication::clipboard()->setText(QStringLiteral("이전 클립보드"), QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(QStringLiteral("이전 선택"), QClipboard::Selection);
    }

    static QString lastResult(const QString& config)
    {
        // Reads the history from disk instead of asking the program. A test dictates once into a
        // fresh configuration, so the first entry is that dictation.
        FilePreferencesStore preferences(config + QStringLiteral("/wordlark"));
        const auto entries = HistoryStore(preferences).load().entries();
        return entries.isEmpty() ? QString() : entries.first().text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip all the test functions, so none of them has to check
        // for the servers again.
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("needs the X server and the sound server of scripts/test-session");
        m_data = path(QStringLiteral("data"));
        const QString problem = TestSupport::installModel(
            QStringLiteral(TONE_MODEL_ARCHIVE), m_data + QStringLiteral("/wordlark/models/ko-KR"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_tones = path(QStringLiteral("tones.wav"));
        // The low tone and the high tone are the two words of the expected text, in that order;
        // the gap between them keeps them apart.
        QCOMPARE(TestSupport::tones(m_tones, {QStringLiteral("gap:0.3"), QStringLiteral("low"),
                                              QStringLiteral("gap:0.8"), QStringLiteral("high"),
                                              QStringLiteral("gap:0.2")}),
                 QString());
        QVERIFY(m_microphone.load());
        // No test chooses an input device, so the virtual microphone is made the default one.
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), m_microphone.source()}),
                 0);
        // Needed by Target::focus, whose windowactivate is a request to the window manager.
        QVERIFY(m_windowManager.start());
    }

    void cleanupTestCase() { m_microphone.unload(); }

    void insertsIntoTheFocusedWindow_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("autoCopy");
        QTest::newRow("Qt line edit") << QStringLiteral("qt") << false;
        QTest::newRow("GTK entry") << QStringLiteral("gtk") << false;
        QTest::newRow("terminal") << QStringLiteral("xterm") << false;
        // Same target as the first row; only the clipboard's final content differs.
        QTest::newRow("Qt line edit, auto-copy") << QStringLiteral("qt") << true;
    }
    void insertsIntoTheFocusedWindow()
    {
        QFETCH(QString, target);
        QFETCH(bool, autoCopy);
        std::unique_ptr<Target> window;
        if (target == u"qt")
            window = std::make_unique<QtTarget>();
        else if (target == u"gtk")
            window = std::make_unique<GtkTarget>();
        else
            window = std::make_unique<XtermTarget>(path(QStringLiteral("xterm-%1").arg(m_runs)));
        QVERIFY(window->open());

        AppSettings settings;
        settings.insertAtCursor = true;
        settings.autoCopy = autoCopy;
        QString config;
        const auto program = startProgram(settings, &config);
        QVERIFY(program);
        // Focused after the program is up, so nothing it does while starting can take the focus
        // away from the target.
        QVERIFY(window->focus());
        ownSelections();
        dictate(*program);
        // The paste reaches the target some time after the program is idle again, hence the
        // retries, which also keep this process's events moving.
        QTRY_COMPARE_WITH_TIMEOUT(window->text(), expected, 10000);
        QCOMPARE(lastResult(config), expected);
        // The user's selections come back once the target has the text; with auto-copy the
        // text stays on the clipboard.
        QTRY_COMPARE_WITH_TIMEOUT(selection(QStringLiteral("primary")), QStringLiteral("이전 선택"),
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(selection(QStringLiteral("clipboard")),
                                  autoCopy ? expected : QStringLiteral("이전 클립보드"), 5000);
        // Read again after the selections came back, so a late second paste into an edit would
        // show as the words twice.
        QCOMPARE(window->text(), expected); // inserted once
    }

    // Ctrl+Alt+D still held when the result is ready must not turn the paste into another key.
    void aShortcutWithModifiersStillPastes()
    {
        QtTarget window;
        QVERIFY(window.open());
        AppSettings settings;
        settings.insertAtCursor = true;
        // Must describe the same combination that xdotool sends below as ctrl+alt+d.
        settings.hotkey = Hotkey{2, HotkeyModifiers{HotkeyModifiers::Control} |
                                        HotkeyModifiers{HotkeyModifiers::Option}};
        QString config;
        const auto program = startProgram(settings, &config);
        QVERIFY(program);
        QVERIFY(window.focus());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+d")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program->log()));
        speak();
        // Pressed and held a moment past the result, as a hand does.
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+d")}));
        // Only the letter goes up; Ctrl and Alt stay down while the program finishes and has its
        // result ready.
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("d")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program->log()));
        QTest::qWait(200);
        // The text is checked only after this release, so a paste that waits for the modifiers
        // passes as well as one made while they are held.
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt")}));
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), expected, 10000);
    }

    void nothingIsInsertedWithTheSettingOff()
    {
        QtTarget window;
        QVERIFY(window.open());
        QString config;
        // Default settings stand for "off", so this also pins the defaults: neither inserting nor
        // copying may happen unasked.
        const auto program = startProgram(AppSettings{}, &config);
        QVERIFY(program);
        QVERIFY(window.focus());
        ownSelections();
        dictate(*program);
        // The saved entry proves that the dictation did produce text. Absence cannot be polled
        // for, so the fixed wait after it gives a stray paste time to show up.
        QTRY_COMPARE(lastResult(config), expected);
        QTest::qWait(500);
        QCOMPARE(window.text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
                 QStringLiteral("이전 클립보드"));
    }

    // Holding the shortcut while speaking: the press starts, the release finishes; repeats of
    // the held key change nothing.
    void holdingTheShortcut()
    {
        AppSettings settings;
        settings.holdToTalk = true;
        QString config;
        const auto program = startProgram(settings, &config);
        QVERIFY(program);
        // keydown alone leaves the key held until the keyup at the end.
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("F5")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program->log()));
        speak();
        // More presses without a release in between, as a keyboard's auto-repeat sends them.
        for (int i = 0; i < 3; ++i)
            QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("F5")}));
        QTest::qWait(300);
        // Checked after a short wait, so a repeat taken for a second press would already have
        // logged the finishing phase.
        QVERIFY2(!program->log().contains(QStringLiteral("Phase::Finishing")),
                 qPrintable(program->log()));
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("F5")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program->log()));
        QTRY_COMPARE(lastResult(config), expected);
    }
};

// The widget main is needed here: QLineEdit and the clipboard require a QApplication.
QTEST_MAIN(InsertAtCursorTest)
#include "tst_insertatcursor.moc"
