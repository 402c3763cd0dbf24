// The settings window with the real X11 shortcut under a window manager: a shortcut recorded
// from real key presses works system-wide at once, a cancelled recording gives the old one
// back, a shortcut another client holds shows the warning row, and other keyboard layouts
// record the key the user pressed.
#include "DictationPanel.h"
#include "FilePreferencesStore.h"
#include "HotkeyManager.h"
#include "HotkeyRecorder.h"
#include "OtherXClient.h"
#include "SettingsStore.h"
#include "SettingsWindow.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"
#include "WindowManagerProcess.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace UiTestSupport;

namespace {

void xdotool(const QStringList& args)
{
    QCOMPARE(QProcess::execute(u"xdotool"_s, args), 0);
}

void setLayout(const QString& layout)
{
    QCOMPARE(QProcess::execute(u"setxkbmap"_s, {layout}), 0);
}

const Hotkey f5 = Hotkey::defaultHotkey();

} // namespace

Q_DECLARE_METATYPE(Hotkey)

class TestSettingsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowManagerProcess> m_wm;
    std::unique_ptr<PreferencesStore> m_preferences;
    FakeTranscriber* m_transcriber = nullptr;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<WindowCoordinator> m_windows;
    std::unique_ptr<QLineEdit> m_other;

    // Starts the model as the program does: the stored shortcut registered at launch.
    void launch()
    {
        auto transcriber = std::make_unique<FakeTranscriber>();
        m_transcriber = transcriber.get();
        m_model =
            std::make_unique<AppModel>(SettingsStore(*m_preferences), HistoryStore(*m_preferences),
                                       std::make_unique<HotkeyManager>(1), std::move(transcriber),
                                       std::make_unique<FakeClipboard>());
        m_model->setHotkeyRegistered(m_model->hotkeys().registerHotkey(m_model->settings().hotkey));
        m_windows = std::make_unique<WindowCoordinator>(*m_model, *m_preferences,
                                                        std::make_shared<TestMainLoop>(), 2.0);
    }

    // Clicks the middle of `item` in `window` as a person would.
    static void click(QQuickWindow* window, QQuickItem* item)
    {
        const QPoint at = window->mapToGlobal(
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()),
                                         QString::number(at.y()), u"click"_s, u"1"_s});
    }

    SettingsWindow* openSettings()
    {
        m_windows->showSettings();
        auto* window = static_cast<SettingsWindow*>(m_windows->settingsWindow());
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

    // Clicks the recorder's button as a person would.
    bool clickRecorder(SettingsWindow* window)
    {
        auto* button = window->rootObject()->findChild<QQuickItem*>(u"recorderButton"_s);
        if (!button)
            return false;
        click(window, button);
        return QTest::qWaitFor([&] { return window->recorder()->recording(); }, 3000);
    }

    // Gives the keyboard to another application, as when the user goes back to typing.
    bool focusElsewhere()
    {
        m_other->show();
        m_other->raise();
        m_other->activateWindow();
        return QTest::qWaitForWindowActive(m_other.get());
    }

    // Presses `keys` in the other application: true when the dictation shortcut fired.
    bool firesFromElsewhere(const QString& keys)
    {
        if (!focusElsewhere())
            return false;
        const AppModel::Phase before = m_model->phase();
        QProcess::execute(u"xdotool"_s, {u"key"_s, keys});
        const bool fired = QTest::qWaitFor([&] { return m_model->phase() != before; }, 1500);
        // Back to idle for the next check.
        if (m_model->phase() == AppModel::Phase::Starting && m_transcriber->pendingPermission)
            std::exchange(m_transcriber->pendingPermission,
                          nullptr)(TranscriberFailure::onDeviceUnsupported);
        return fired;
    }

    // One dictation through the model that ends with `text`; the result it shows.
    QString dictate(const QString& text)
    {
        m_model->toggle();
        if (auto pending = std::exchange(m_transcriber->pendingPermission, nullptr))
            pending(std::nullopt);
        m_model->toggle();
        m_transcriber->onFinish(text, std::nullopt);
        return m_model->text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        m_wm = std::make_unique<WindowManagerProcess>();
        QVERIFY2(m_wm->start(), "openbox is needed: focus is given by a window manager");
    }
    void init()
    {
        m_preferences = std::make_unique<MemoryPreferences>();
        m_other = std::make_unique<QLineEdit>();
        m_other->setWindowTitle(u"다른 프로그램"_s);
        m_other->move(40, 40);
        launch();
    }
    void cleanup()
    {
        setLayout(u"us"_s);
        m_windows.reset();
        m_model.reset();
        m_other.reset();
    }

    void recordedShortcutWorksSystemWideAtOnce_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<Hotkey>("expected");
        QTest::newRow("Ctrl+Alt+K")
            << u"ctrl+alt+k"_s << Hotkey{40, {HotkeyModifiers::Control, HotkeyModifiers::Option}};
        QTest::newRow("Super+Escape")
            << u"super+Escape"_s << Hotkey{53, {HotkeyModifiers::Command}};
        QTest::newRow("F8 alone") << u"F8"_s << Hotkey{100, {}};
    }
    void recordedShortcutWorksSystemWideAtOnce()
    {
        QFETCH(QString, keys);
        QFETCH(Hotkey, expected);
        QVERIFY(m_model->hotkeyRegistered());
        SettingsWindow* window = openSettings();
        QVERIFY(window);
        QVERIFY(clickRecorder(window));
        xdotool({u"key"_s, keys});
        QTRY_VERIFY(!window->recorder()->recording());
        QCOMPARE(m_model->settings().hotkey, expected);
        QVERIFY(m_model->hotkeyRegistered());
        QCOMPARE(SettingsStore(*m_preferences).load().hotkey, expected);

        QVERIFY(firesFromElsewhere(keys));
        QVERIFY(!firesFromElsewhere(u"F5"_s)); // the old one is released
    }

    void escapeCancelsAndTheOldShortcutWorksAgain()
    {
        SettingsWindow* window = openSettings();
        QVERIFY(window);
        QVERIFY(clickRecorder(window));
        // While recording the shortcut is out of service: another client may take it.
        {
            OtherXClient other;
            QVERIFY(other.grab(0xffc2 /* F5 */, 0));
        }
        xdotool({u"key"_s, u"Escape"_s});
        QTRY_VERIFY(!window->recorder()->recording());
        QCOMPARE(m_model->settings().hotkey, f5);
        QVERIFY(m_model->hotkeyRegistered());
        QVERIFY(firesFromElsewhere(u"F5"_s));

        // Closing the window while recording gives it back as well.
        window = openSettings();
        QVERIFY(window);
        QVERIFY(clickRecorder(window));
        window->close();
        QVERIFY(!window->recorder()->recording());
        QVERIFY(firesFromElsewhere(u"F5"_s));
    }

    void shortcutHeldByAnotherClientShowsTheWarningRow()
    {
        m_windows.reset();
        m_model.reset();
        OtherXClient other;
        QVERIFY(other.grab(0xffc2 /* F5 */, 0));
        launch();
        QVERIFY(!m_model->hotkeyRegistered());
        SettingsWindow* window = openSettings();
        QVERIFY(window);
        auto* warning = window->rootObject()->findChild<QQuickItem*>(u"warningRow"_s);
        QVERIFY(warning);
        QVERIFY(warning->isVisible());

        // Another shortcut is free: recorded, registered, and the warning goes.
        QVERIFY(clickRecorder(window));
        xdotool({u"key"_s, u"ctrl+alt+k"_s});
        QTRY_VERIFY(!window->recorder()->recording());
        QVERIFY(m_model->hotkeyRegistered());
        QTRY_VERIFY(!warning->isVisible());
    }

    // The whole way as a user goes it: Ctrl+, in the panel opens the settings, a new shortcut
    // and a dictionary entry made there take effect at once, and a restart finds them.
    void settingsMadeInTheWindowTakeEffectAndSurviveARestart()
    {
        QTemporaryDir folder;
        m_windows.reset();
        m_model.reset();
        m_preferences = std::make_unique<FilePreferencesStore>(folder.path());
        launch();
        m_model->enableBackgroundWork(); // as the program runs

        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        click(panel, panel->rootObject()->findChild<QQuickItem*>(u"editor"_s));
        QVERIFY(QTest::qWaitForWindowActive(panel));
        xdotool({u"key"_s, u"ctrl+comma"_s});
        QTRY_VERIFY(m_windows->settingsWindow() && m_windows->settingsWindow()->isActive());
        auto* window = static_cast<SettingsWindow*>(m_windows->settingsWindow());

        QVERIFY(clickRecorder(window));
        xdotool({u"key"_s, u"ctrl+alt+k"_s});
        QTRY_VERIFY(!window->recorder()->recording());
        // The function-key hint went with F5, so the window shrinks: click where the field
        // is once the window has its new size.
        const auto fitted = [window] {
            return qMin(qRound(window->rootObject()->implicitHeight()),
                        window->screen()->availableGeometry().height() -
                            SettingsWindow::frameAllowance);
        };
        QTRY_COMPARE(window->height(), fitted());
        QTest::qWait(100);

        // Spoken form, Return, written form, Return: added.
        auto* spoken = window->rootObject()->findChild<QQuickItem*>(u"spokenInput"_s);
        // The form is taller than this screen allows: scroll it to its end, as a user would, so
        // that the field stands clear of the panel, which stays above other windows.
        auto* scroller = window->rootObject()->findChild<QQuickItem*>(u"scroller"_s);
        scroller->setProperty("contentY",
                              scroller->property("contentHeight").toReal() - scroller->height());
        QTest::qWait(100);
        // The panel stays on top of every window: moved out of the way, as a person would
        // before clicking what lies under it.
        const QRect field(window->mapToGlobal(spoken->mapToScene(QPointF(0, 0)).toPoint()),
                          spoken->size().toSize());
        if (panel->isVisible() && panel->geometry().intersects(field)) {
            const QRect screen = panel->screen()->availableGeometry();
            panel->setPosition(screen.left(), screen.bottom() - panel->height());
            QTRY_VERIFY(!panel->geometry().intersects(field));
            QTest::qWait(100);
        }
        click(window, spoken);
        QTRY_VERIFY(spoken->hasActiveFocus());
        // xdotool cannot type Hangul into Qt (it remaps a key per character, faster than Qt
        // reads the new map), and Korean reaches programs through an input method anyway: the
        // spoken form here is one a person writes in Latin letters.
        xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"git lab"_s});
        xdotool({u"key"_s, u"Return"_s});
        xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"GitLab"_s});
        xdotool({u"key"_s, u"Return"_s});
        QTRY_COMPARE(m_model->settings().dictionary.size(), 1);
        QCOMPARE(m_model->settings().dictionary.first().spoken, u"git lab"_s);
        QCOMPARE(m_model->settings().dictionary.first().written, u"GitLab"_s);

        // The auto-copy switch, clicked.
        auto* row = window->rootObject()->findChild<QQuickItem*>(u"autoCopyRow"_s);
        QVERIFY(row);
        auto* autoCopy = row->findChild<QQuickItem*>(u"switch"_s);
        QVERIFY(autoCopy);
        const bool copying = m_model->settings().autoCopy;
        scroller->setProperty("contentY", 0);
        QTest::qWait(100);
        click(window, autoCopy);
        QTRY_COMPARE(m_model->settings().autoCopy, !copying);

        QCOMPARE(dictate(u"git lab에 올렸습니다"_s), u"GitLab에 올렸습니다"_s);
        QVERIFY(firesFromElsewhere(u"ctrl+alt+k"_s));
        const AppSettings made = m_model->settings();

        // A restart: everything is read back and works.
        m_windows.reset();
        m_model.reset();
        launch();
        QCOMPARE(m_model->settings(), made);
        QVERIFY(m_model->hotkeyRegistered());
        QVERIFY(firesFromElsewhere(u"ctrl+alt+k"_s));
        QCOMPARE(dictate(u"Git Lab 주소"_s), u"GitLab 주소"_s);
    }

    // The keyboard alone, with real key presses: Tab visits the controls in reading order, Space
    // flips a switch, the dictionary list moves with the arrows and Delete removes an entry,
    // Escape closes the category menu.
    void keyboardAlone()
    {
        // Added in reverse: the list shows 깃랩 first.
        m_model->addDictionaryEntry(u"김 부장"_s, u"김부장"_s, QString());
        m_model->addDictionaryEntry(u"쿠버네티스"_s, u"Kubernetes"_s, u"개발"_s);
        m_model->addDictionaryEntry(u"깃랩"_s, u"GitLab"_s, u"개발"_s);
        SettingsWindow* window = openSettings();
        QVERIFY(window);
        // What the keyboard is on: a control's name, a switch by its row, an entry by its words.
        const auto focused = [window]() -> QString {
            const QQuickItem* item = window->activeFocusItem();
            if (!item)
                return {};
            if (item->objectName() == u"switch"_s && item->parentItem())
                return item->parentItem()->objectName();
            if (item->objectName().isEmpty() && item->property("entryId").isValid())
                return item->property("spoken").toString();
            return item->objectName();
        };
        const auto press = [](const QString& key) {
            xdotool({u"key"_s, key});
            // xdotool returns once the server has the press; let the window take it.
            QTest::qWait(150);
        };
        const QStringList order = {u"recorderButton"_s,
                                   u"microphoneButton"_s,
                                   u"autoCopyRow"_s,
                                   u"insertAtCursorRow"_s,
                                   u"holdToTalkRow"_s,
                                   u"helpButton"_s,
                                   u"spokenPunctuationRow"_s,
                                   u"numbersAsDigitsRow"_s,
                                   u"releaseModelsRow"_s,
                                   u"autostartRow"_s,
                                   u"categoryPicker"_s,
                                   u"searchField"_s,
                                   u"spokenInput"_s,
                                   u"writtenInput"_s,
                                   u"categoryInput"_s,
                                   u"categoryMenuButton"_s,
                                   u"깃랩"_s,
                                   u"importButton"_s,
                                   u"exportButton"_s};
        QStringList visited;
        for (qsizetype i = 0; i < order.size(); ++i) {
            press(u"Tab"_s);
            visited << focused();
        }
        QCOMPARE(visited, order);
        press(u"Tab"_s);
        QTRY_COMPARE(focused(), order.first());
        press(u"shift+Tab"_s);
        QTRY_COMPARE(focused(), order.last());

        // Space on the auto-copy switch.
        while (focused() != u"autoCopyRow"_s && visited.size() < 60) {
            press(u"Tab"_s);
            visited << focused();
        }
        const bool copying = m_model->settings().autoCopy;
        press(u"space"_s);
        QTRY_COMPARE(m_model->settings().autoCopy, !copying);

        // The category menu opens with Return and closes with Escape.
        while (focused() != u"categoryPicker"_s && visited.size() < 60) {
            press(u"Tab"_s);
            visited << focused();
        }
        auto* menu = window->rootObject()->findChild<QObject*>(u"filterMenu"_s);
        QVERIFY(menu);
        press(u"Return"_s);
        QTRY_VERIFY(menu->property("opened").toBool());
        press(u"Escape"_s);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_COMPARE(focused(), u"categoryPicker"_s);

        // The list: Down to the second entry, Delete removes it.
        while (focused() != u"깃랩"_s && visited.size() < 60) {
            press(u"Tab"_s);
            visited << focused();
        }
        QCOMPARE(focused(), u"깃랩"_s);
        press(u"Down"_s);
        QTRY_COMPARE(focused(), u"쿠버네티스"_s);
        press(u"Delete"_s);
        QTRY_COMPARE(m_model->settings().dictionary.size(), 2);
        for (const DictionaryEntry& entry : m_model->settings().dictionary)
            QVERIFY(entry.spoken != u"쿠버네티스"_s);
        QTRY_COMPARE(focused(), u"김 부장"_s);
    }

    // On a German keyboard the key right of T writes Z: pressing it records Z, and the
    // shortcut fires from that same key afterwards. Keys that have no stored code (Ä) are
    // refused, and the recording goes on.
    void otherLayoutRecordsTheKeyPressed()
    {
        setLayout(u"de"_s);
        SettingsWindow* window = openSettings();
        QVERIFY(window);
        QVERIFY(clickRecorder(window));
        xdotool({u"key"_s, u"ctrl+adiaeresis"_s});
        QTRY_VERIFY(!window->recorder()->rejected().isEmpty());
        QVERIFY(window->recorder()->recording());
        xdotool({u"key"_s, u"ctrl+z"_s});
        QTRY_VERIFY(!window->recorder()->recording());
        QCOMPARE(m_model->settings().hotkey, (Hotkey{6, {HotkeyModifiers::Control}}));
        QVERIFY(m_model->hotkeyRegistered());
        QVERIFY(firesFromElsewhere(u"ctrl+z"_s));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
