// The real program inserting a dictation where the user types: under a window manager, into a
// terminal (xterm), a GTK 3 entry and a Qt line edit of this test, each focused as the user
// would; the shortcut, the tones "하나 다섯" through a virtual microphone and the generated
// model are all real. Also holding the shortcut while speaking.
#include "AppSettings.h"
#include "FakeClipboardManager.h"
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "InsertTargets.h"
#include "PortalTestBus.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WindowManagerProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace InsertTargets;
using TestSupport::RunningProgram;

namespace {

const QString expected = QStringLiteral("하나 다섯");

} // namespace

class InsertAtCursorTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;
    QString m_tones;
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_insert")};
    WindowManagerProcess m_windowManager;
    int m_runs = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    std::unique_ptr<RunningProgram> startProgram(const AppSettings& settings, QString* config,
                                                 const QProcessEnvironment& extra = {})
    {
        *config = path(QStringLiteral("config-%1").arg(++m_runs));
        FilePreferencesStore preferences(*config + QStringLiteral("/wordlark"));
        SettingsStore(preferences).save(settings);
        auto program = std::make_unique<RunningProgram>(QStringLiteral(WORDLARK_EXECUTABLE),
                                                        path(QStringLiteral("home")), *config,
                                                        m_data, QStringList(), extra);
        if (!program->started() || !program->waitFor(QStringLiteral(" registered")))
            return {};
        return program;
    }

    void speak()
    {
        QTest::qWait(500); // the device opens
        QVERIFY(m_microphone.play(m_tones));
    }

    // One dictation with the default shortcut.
    void dictate(RunningProgram& program)
    {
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
        QGuiApplication::clipboard()->setText(QStringLiteral("이전 클립보드"),
                                              QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(QStringLiteral("이전 선택"), QClipboard::Selection);
    }

    static QString lastResult(const QString& config)
    {
        FilePreferencesStore preferences(config + QStringLiteral("/wordlark"));
        const auto entries = HistoryStore(preferences).load().entries();
        return entries.isEmpty() ? QString() : entries.first().text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("needs the X server and the sound server of scripts/test-session");
        m_data = path(QStringLiteral("data"));
        const QString problem = TestSupport::installModel(
            QStringLiteral(TONE_MODEL_ARCHIVE), m_data + QStringLiteral("/wordlark/models/ko-KR"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_tones = path(QStringLiteral("tones.wav"));
        QCOMPARE(TestSupport::tones(m_tones, TestSupport::oneFiveTones), QString());
        QVERIFY(m_microphone.load());
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), m_microphone.source()}),
                 0);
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
        QVERIFY(window->focus());
        ownSelections();
        dictate(*program);
        QTRY_COMPARE_WITH_TIMEOUT(window->text(), expected, 10000);
        QCOMPARE(lastResult(config), expected);
        // The user's selections come back once the target has the text; with auto-copy the
        // text stays on the clipboard.
        QTRY_COMPARE_WITH_TIMEOUT(selection(QStringLiteral("primary")), QStringLiteral("이전 선택"),
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(selection(QStringLiteral("clipboard")),
                                  autoCopy ? expected : QStringLiteral("이전 클립보드"), 5000);
        QCOMPARE(window->text(), expected); // inserted once
    }

    // After an insert the user's clipboard, given back, is the program's to serve: when it
    // quits it hands the clipboard to the desktop's clipboard manager, which keeps it.
    void quittingHandsTheClipboardToTheClipboardManager()
    {
        FakeClipboardManager manager;
        GtkTarget window;
        QVERIFY(window.open());
        AppSettings settings;
        settings.insertAtCursor = true;
        QString config;
        const auto program = startProgram(settings, &config);
        QVERIFY(program);
        QVERIFY(window.focus());
        ownSelections();
        dictate(*program);
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), expected, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(selection(QStringLiteral("clipboard")),
                                  QStringLiteral("이전 클립보드"), 5000);
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(program->quit(), 0);
        QTRY_COMPARE(manager.kept(), std::optional(QStringLiteral("이전 클립보드").toUtf8()));
        QCOMPARE(selection(QStringLiteral("clipboard")), QStringLiteral("이전 클립보드"));
    }

    // Ctrl+Alt+D still held when the result is ready must not turn the paste into another key.
    void aShortcutWithModifiersStillPastes()
    {
        QtTarget window;
        QVERIFY(window.open());
        AppSettings settings;
        settings.insertAtCursor = true;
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
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("d")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program->log()));
        QTest::qWait(200);
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt")}));
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), expected, 10000);
    }

    void nothingIsInsertedWithTheSettingOff()
    {
        QtTarget window;
        QVERIFY(window.open());
        QString config;
        const auto program = startProgram(AppSettings{}, &config);
        QVERIFY(program);
        QVERIFY(window.focus());
        ownSelections();
        dictate(*program);
        QTRY_COMPARE(lastResult(config), expected);
        QTest::qWait(500);
        QCOMPARE(window.text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
                 QStringLiteral("이전 클립보드"));
    }

    // A Wayland desktop as the program sees it (its session variables), where the paste key
    // goes through the desktop's remote-desktop portal, a stand-in on a bus of the test's own,
    // and the dictation is driven by the command a desktop keybinding runs. On Xvfb: a headless
    // weston takes its Xwayland down as soon as any X client owns a selection (it has no seat).
    void onAWaylandDesktopThroughItsPortal_data()
    {
        QTest::addColumn<QString>("portal");
        QTest::newRow("portal") << u"normal"_s;
        QTest::newRow("no portal") << QString();
    }
    void onAWaylandDesktopThroughItsPortal()
    {
        QFETCH(QString, portal);
        PortalTestBus::PrivateBus bus;
        QVERIFY(bus.start());
        PortalTestBus::FakePortal fake(bus.address, QStringLiteral(FAKE_REMOTE_DESKTOP_PORTAL));
        if (!portal.isEmpty())
            QVERIFY(fake.start(portal));
        QProcessEnvironment wayland;
        wayland.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
        wayland.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address);
        AppSettings settings;
        settings.insertAtCursor = true;
        QString config;
        const auto program = startProgram(settings, &config, wayland);
        QVERIFY(program);
        const auto toggle = [] {
            return runResponsive(QStringLiteral(WORDLARK_EXECUTABLE), {u"--toggle"_s}) == 0;
        };
        QVERIFY(toggle());
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program->log()));
        speak();
        QVERIFY(toggle());
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program->log()));
        QTRY_COMPARE(lastResult(config), expected);
        if (portal.isEmpty()) {
            // The user is told once to paste, and the text is there to paste.
            QVERIFY2(program->waitFor(QStringLiteral("Ctrl+V로 붙여 넣으세요")),
                     qPrintable(program->log()));
            QCOMPARE(selection(u"clipboard"_s), expected);
            return;
        }
        const QDBusConnection connection =
            QDBusConnection::connectToBus(bus.address, u"insert-portal-check"_s);
        QDBusInterface test(u"org.freedesktop.portal.Desktop"_s, u"/test"_s,
                            u"org.wordlark.PortalTest"_s, connection);
        QStringList keys;
        QTRY_VERIFY_WITH_TIMEOUT(
            (keys = QDBusReply<QStringList>(test.call(u"Keys"_s)).value()).size() == 4, 10000);
        QCOMPARE(keys, (QStringList{u"keysym 0xffe1 1"_s, u"keysym 0xff63 1"_s,
                                    u"keysym 0xff63 0"_s, u"keysym 0xffe1 0"_s}));
        QDBusConnection::disconnectFromBus(connection.name());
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
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("F5")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program->log()));
        speak();
        for (int i = 0; i < 3; ++i)
            QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("F5")}));
        QTest::qWait(300);
        QVERIFY2(!program->log().contains(QStringLiteral("Phase::Finishing")),
                 qPrintable(program->log()));
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("F5")}));
        QVERIFY2(program->waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program->log()));
        QTRY_COMPARE(lastResult(config), expected);
    }
};

QTEST_MAIN(InsertAtCursorTest)
#include "tst_insertatcursor.moc"
