// The shortcut recorder with real key events through the application, on a model whose
// shortcut registrations are counted.
#include "HotkeyRecorder.h"
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace UiTestSupport;

namespace {

// Stands in for the system's shortcut registration. It keeps the last shortcut asked for and
// counts the calls, so tests can tell a repeated registration from none.
class CountingHotkeys : public HotkeyRegistering {
public:
    bool registerHotkey(const Hotkey& hotkey) override
    {
        // Stored even when the answer will be a refusal, so a test can see that registration was
        // attempted and with which shortcut.
        registered = hotkey;
        ++registrations;
        return accept;
    }
    void unregister() override
    {
        registered.reset();
        ++unregistrations;
    }
    std::optional<Hotkey> registered;
    int registrations = 0;
    int unregistrations = 0;
    bool accept = true;
};

// Stands in for the window system's key symbols: Qt's key codes of the few keys used here.
std::optional<quint16> keyCodeOf(const QKeyEvent& event)
{
    // Zero is a real code here, that of A, so a key without a code has to be reported as nullopt
    // and not as 0.
    switch (event.key()) {
    case Qt::Key_A:
        return 0;
    case Qt::Key_Escape:
        return 53;
    case Qt::Key_F5:
        return 96;
    case Qt::Key_F8:
        return 100;
    case Qt::Key_Comma:
        return 43;
    }
    return std::nullopt;
}

} // namespace

// Each test drives a new recorder on a new model. Results are checked in three places: the
// recorder's own state, the model's settings and the counting registration.
class TestHotkeyRecorder : public QObject {
    Q_OBJECT

    MemoryPreferences m_preferences;
    // Not owned: the object belongs to the model from init() on, and the pointer dangles once the
    // model is reset.
    CountingHotkeys* m_hotkeys = nullptr;
    std::unique_ptr<AppModel> m_model;
    // Declared after the model so that it is destroyed first; a recorder that goes away while
    // recording still has to have the shortcut registered again.
    std::unique_ptr<HotkeyRecorder> m_recorder;
    // Where key presses are sent, as a window would get them.
    QObject m_target;

    // Sends the three events of a key stroke in Qt's order, with ShortcutOverride ahead of the
    // press. The recorder is never told about the target, so it can notice them only on their way
    // through the application.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        QCoreApplication::sendEvent(&m_target, &override);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&m_target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(&m_target, &up);
    }

private Q_SLOTS:
    void init()
    {
        // The preferences are a member and outlive a single test; a shortcut stored by the
        // previous one would otherwise be loaded here.
        m_preferences.values.clear();
        auto hotkeys = std::make_unique<CountingHotkeys>();
        // The address is taken before ownership moves into the model.
        m_hotkeys = hotkeys.get();
        m_model = std::make_unique<AppModel>(
            SettingsStore(m_preferences), HistoryStore(m_preferences), std::move(hotkeys),
            std::make_unique<ScriptedTranscriber>(), std::make_unique<RecordingClipboard>());
        m_recorder = std::make_unique<HotkeyRecorder>();
        m_recorder->setModel(m_model.get());
        // Replaces the lookup of native key codes, which synthetic events could not supply.
        m_recorder->setKeyCodeReader(keyCodeOf);
    }
    void cleanup()
    {
        // The recorder goes first, while the model it reports to still exists.
        m_recorder.reset();
        m_model.reset();
    }

    void startTakesTheShortcutOutOfService()
    {
        // Nothing in init() registers a shortcut, so it is done here to give start() something to
        // take away.
        m_model->setHotkeyRegistered(m_hotkeys->registerHotkey(m_model->settings().hotkey));
        m_recorder->start();
        QVERIFY(m_recorder->recording());
        QCOMPARE(m_hotkeys->registered, std::nullopt);
        QCOMPARE(m_hotkeys->unregistrations, 1);
    }

    void keyPresses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<bool>("rejected");
        // The stored columns hold what the settings contain afterwards. 96 with 0 means that the
        // default is still in place, whether the key was rejected, ignored or used to cancel.
        QTest::addColumn<int>("storedKey");
        QTest::addColumn<int>("storedModifiers");
        const int none = Qt::NoModifier;
        // The default shortcut is F5 without modifiers.
        QTest::newRow("A alone") << int(Qt::Key_A) << none << true << true << 96 << 0;
        // Shift by itself does not make a letter usable; Alt with Shift does, and both are then
        // stored.
        QTest::newRow("Shift+A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << true << true << 96
                                 << 0;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << false << false << 0
                                << int(HotkeyModifiers::Control);
        QTest::newRow("Alt+Shift+A")
            << int(Qt::Key_A) << int(Qt::AltModifier | Qt::ShiftModifier) << false << false << 0
            << int(HotkeyModifiers::Option | HotkeyModifiers::Shift);
        QTest::newRow("Super+Ctrl+,")
            << int(Qt::Key_Comma) << int(Qt::MetaModifier | Qt::ControlModifier) << false << false
            << 43 << int(HotkeyModifiers::Command | HotkeyModifiers::Control);
        QTest::newRow("F8 alone") << int(Qt::Key_F8) << none << false << false << 100 << 0;
        // Escape without modifiers ends the recording and keeps the old shortcut. With Super it is
        // a combination like any other and is recorded.
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << none << false << false << 96 << 0;
        QTest::newRow("Super+Escape") << int(Qt::Key_Escape) << int(Qt::MetaModifier) << false
                                      << false << 53 << int(HotkeyModifiers::Command);
        // keyCodeOf() does not know this key, so it is rejected in spite of its valid modifier.
        QTest::newRow("key without code")
            << int(Qt::Key_Launch0) << int(Qt::ControlModifier) << true << true << 96 << 0;
        // Pressing a modifier is the beginning of a combination, so it neither ends the recording
        // nor shows the message.
        QTest::newRow("lone modifier")
            << int(Qt::Key_Control) << int(Qt::ControlModifier) << true << false << 96 << 0;
        QTest::newRow("lone Super")
            << int(Qt::Key_Super_L) << int(Qt::MetaModifier) << true << false << 96 << 0;
    }

    void keyPresses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, stillRecording);
        QFETCH(bool, rejected);
        QFETCH(int, storedKey);
        QFETCH(int, storedModifiers);
        // No shortcut was registered before this, so one found registered at the end can only come
        // from the end of the recording.
        m_recorder->start();
        press(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_recorder->recording(), stillRecording);
        QCOMPARE(m_recorder->rejected(),
                 rejected ? u"F1~F20 또는 Ctrl·Alt·Super 조합만 가능합니다"_s : QString());
        const Hotkey stored = m_model->settings().hotkey;
        QCOMPARE(int(stored.keyCode), storedKey);
        QCOMPARE(int(stored.modifiers.rawValue()), storedModifiers);
        // Saved as well.
        QCOMPARE(SettingsStore(m_preferences).load().hotkey, stored);
        // A recording that goes on must leave the shortcut out of service, or pressing it would
        // trigger it instead of being recorded.
        if (stillRecording) {
            QCOMPARE(m_hotkeys->registered, std::nullopt);
        } else {
            // Registered again in every way a recording ends.
            QCOMPARE(m_hotkeys->registered, std::optional<Hotkey>(stored));
            QVERIFY(m_model->hotkeyRegistered());
        }
    }

    void aRejectedKeyKeepsRecordingUntilAGoodOne()
    {
        m_recorder->start();
        press(Qt::Key_A);
        QVERIFY(!m_recorder->rejected().isEmpty());
        press(Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!m_recorder->recording());
        // The code 0 is a valid result and must not be taken for an unset key.
        QCOMPARE(m_model->settings().hotkey, (Hotkey{0, {HotkeyModifiers::Control}}));
        // The next recording starts without the message.
        m_recorder->start();
        QCOMPARE(m_recorder->rejected(), QString());
    }

    void pressesGoNoFurtherWhileRecording()
    {
        m_recorder->start();
        // Qt sends this event before it looks for a matching shortcut; accepting it makes the key
        // arrive as an ordinary press.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendEvent(&m_target, &override);
        // Claimed: no shortcut of the window acts on it.
        QVERIFY(override.isAccepted());
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // Key events are created as accepted, so the flag is cleared first. The plain target does
        // not handle key presses, so a true result from sendEvent means that the press was taken
        // before it got there.
        down.setAccepted(false);
        QVERIFY(QCoreApplication::sendEvent(&m_target, &down));
        m_recorder->stop();
        // Idle: presses pass through untouched.
        QKeyEvent later(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // False means that the event reached the target, which has no use for it.
        QVERIFY(!QCoreApplication::sendEvent(&m_target, &later));
        const int registrations = m_hotkeys->registrations;
        // F8 would be a valid shortcut during a recording; when idle it must change neither the
        // settings nor the number of registrations.
        press(Qt::Key_F8);
        QCOMPARE(m_model->settings().hotkey, Hotkey::defaultHotkey());
        QCOMPARE(m_hotkeys->registrations, registrations);
    }

    void stopRegistersAgainAndReportsRefusal()
    {
        m_recorder->start();
        // The refusal is switched on after the start, so it hits the registration made by stop().
        m_hotkeys->accept = false;
        m_recorder->stop();
        QVERIFY(!m_recorder->recording());
        // The fake stores the shortcut before it answers, so this shows the attempt, while the
        // model's flag below shows the refusal.
        QCOMPARE(m_hotkeys->registered, std::optional<Hotkey>(Hotkey::defaultHotkey()));
        QVERIFY(!m_model->hotkeyRegistered());
        // A second stop does nothing.
        const int registrations = m_hotkeys->registrations;
        // The recorder is idle by now; registering again would disturb a shortcut that is in
        // service.
        m_recorder->stop();
        QCOMPARE(m_hotkeys->registrations, registrations);
    }

    void goingAwayWhileRecordingRegistersAgain()
    {
        m_recorder->start();
        // Destroying the recorder has to end the recording too, or the shortcut would stay out of
        // service. The model is still alive at this point, as that path needs it.
        m_recorder.reset();
        QCOMPARE(m_hotkeys->registered, std::optional<Hotkey>(Hotkey::defaultHotkey()));
    }

    void functionKeyAlone_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("alone");
        QTest::newRow("F5") << 96 << 0 << true;
        QTest::newRow("F20") << 90 << 0 << true;
        // A function key counts as alone only without modifiers, and a letter with Ctrl does not
        // count at all.
        QTest::newRow("Shift+F8") << 100 << int(HotkeyModifiers::Shift) << false;
        QTest::newRow("Ctrl+A") << 0 << int(HotkeyModifiers::Control) << false;
    }

    void functionKeyAlone()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(bool, alone);
        QSignalSpy changed(m_recorder.get(), &HotkeyRecorder::shortcutChanged);
        AppSettings settings = m_model->settings();
        // The shortcut is changed through the settings, not by a recording, and the recorder has
        // to notice and announce that as well. The check asks for at least one signal, not for an
        // exact number.
        settings.hotkey = Hotkey{quint16(keyCode), HotkeyModifiers(modifiers)};
        m_model->setSettings(settings);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(m_recorder->functionKeyAlone(), alone);
    }
};

QTEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
