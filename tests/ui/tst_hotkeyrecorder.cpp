// The shortcut recorder with real key events through the application, on a model whose
// shortcut registrations are counted.
#include "HotkeyRecorder.h"
#include "KoreanText.h"
#include "ShortcutText.h"
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace UiTestSupport;

namespace {

// Stands in for the window system's key symbols: Qt's key codes of the few keys used here.
std::optional<quint16> keyCodeOf(const QKeyEvent& event)
{
    // A's code is 0, a valid code, so "no code" has to be an empty optional and not a zero. Keys
    // that are not listed, such as W or a lone Control, take that path.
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

// Each test gets a new model and recorder from init(). Keys go to a plain object that has no tie
// to the recorder, so whatever the recorder catches it catches application-wide.
class TestHotkeyRecorder : public QObject {
    Q_OBJECT

    MemoryPreferences m_preferences;
    // Not owned: the object belongs to the model, so the pointer is valid only from init() until
    // cleanup() drops the model.
    FakeHotkeys* m_hotkeys = nullptr;
    std::unique_ptr<AppModel> m_model;
    // Declared after the model so that it is destroyed first, the same order as in cleanup().
    std::unique_ptr<HotkeyRecorder> m_recorder;
    // Where key presses are sent, as a window would get them.
    QObject m_target;

    // Sends the sequence a focused window gets: the shortcut override, the press, then the
    // release. sendEvent() delivers directly, so the recorder has already reacted when this
    // returns, and the events can live on the stack.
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
        // The preferences outlive the single test. Cleared before the model is made, they let
        // every test start from the default shortcut and not from what the previous one saved.
        m_preferences.values.clear();
        auto hotkeys = std::make_unique<FakeHotkeys>();
        // Taken before the move below, which leaves the local pointer empty.
        m_hotkeys = hotkeys.get();
        m_model = std::make_unique<AppModel>(
            SettingsStore(m_preferences), HistoryStore(m_preferences), std::move(hotkeys),
            std::make_unique<FakeTranscriber>(), std::make_unique<FakeClipboard>());
        m_recorder = std::make_unique<HotkeyRecorder>();
        m_recorder->setModel(m_model.get());
        // Replaces the reading of key symbols from the window system, so the codes do not depend
        // on the keyboard layout of the machine.
        m_recorder->setKeyCodeReader(keyCodeOf);
    }
    void cleanup()
    {
        // The recorder has to go first: destroyed while recording, it registers the shortcut again
        // through the model, which must still exist then.
        m_recorder.reset();
        m_model.reset();
    }

    void startTakesTheShortcutOutOfService()
    {
        // Something has to be registered first; otherwise an empty current shortcut after start()
        // would prove nothing.
        m_model->setHotkeyRegistered(m_hotkeys->registerHotkey(m_model->settings().hotkey));
        m_recorder->start();
        QVERIFY(m_recorder->recording());
        QCOMPARE(m_hotkeys->current, std::nullopt);
        QCOMPARE(m_hotkeys->unregisters, 1);
    }

    void keyPresses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // A rejected key implies that recording goes on, but not the reverse: a lone modifier also
        // keeps it going, without a message. The stored columns hold what the settings contain
        // afterwards, which is 96 without modifiers wherever nothing new was taken.
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<int>("storedKey");
        QTest::addColumn<int>("storedModifiers");
        const int none = Qt::NoModifier;
        // The default shortcut is F5 without modifiers.
        QTest::newRow("A alone") << int(Qt::Key_A) << none << true << true << 96 << 0;
        // Shift does not count as a modifier that makes a letter acceptable, since Shift+A is
        // ordinary typing.
        QTest::newRow("Shift+A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << true << true << 96
                                 << 0;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << false << false << 0
                                << int(HotkeyModifiers::Control);
        // Shows the mapping of names: Qt's Alt is stored as Option and, in the next row, Meta as
        // Command. Shift is kept when it accompanies another modifier.
        QTest::newRow("Alt+Shift+A")
            << int(Qt::Key_A) << int(Qt::AltModifier | Qt::ShiftModifier) << false << false << 0
            << int(HotkeyModifiers::Option | HotkeyModifiers::Shift);
        QTest::newRow("Super+Ctrl+,")
            << int(Qt::Key_Comma) << int(Qt::MetaModifier | Qt::ControlModifier) << false << false
            << 43 << int(HotkeyModifiers::Command | HotkeyModifiers::Control);
        QTest::newRow("F8 alone") << int(Qt::Key_F8) << none << false << false << 100 << 0;
        // Escape cancels only when pressed alone: recording ends and the old shortcut stays. With
        // Super held, as in the next row, it is a key like any other and is stored as 53.
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << none << false << false << 96 << 0;
        QTest::newRow("Super+Escape") << int(Qt::Key_Escape) << int(Qt::MetaModifier) << false
                                      << false << 53 << int(HotkeyModifiers::Command);
        // Control would make the combination acceptable, but keyCodeOf() has no code for this key,
        // so there is nothing to store and it is refused.
        QTest::newRow("key without code")
            << int(Qt::Key_Launch0) << int(Qt::ControlModifier) << true << true << 96 << 0;
        // Holding a modifier is the first half of a combination. The recorder has to wait for the
        // next key without complaining, or Ctrl+A would flash the message on its way.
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
        m_recorder->start();
        press(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_recorder->recording(), stillRecording);
        QCOMPARE(m_recorder->rejected(),
                 rejected ? u"F1~F20 또는 Ctrl·Alt·Super 조합만 가능합니다"_s : QString());
        const Hotkey stored = m_model->settings().hotkey;
        QCOMPARE(int(stored.keyCode), storedKey);
        // Compared as raw bits, so an extra or missing modifier fails as well.
        QCOMPARE(int(stored.modifiers.rawValue()), storedModifiers);
        // Saved as well.
        QCOMPARE(SettingsStore(m_preferences).load().hotkey, stored);
        if (stillRecording) {
            // While recording goes on the shortcut must stay out of service, or pressing it would
            // trigger its action instead of being recorded.
            QCOMPARE(m_hotkeys->current, std::nullopt);
        } else {
            // Registered again in every way a recording ends.
            QCOMPARE(m_hotkeys->current, std::optional<Hotkey>(stored));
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
        // Key 0 is A, as keyCodeOf() gives it. The extra parentheses keep the macro from splitting
        // the braces at the comma.
        QCOMPARE(m_model->settings().hotkey, (Hotkey{0, {HotkeyModifiers::Control}}));
        // The next recording starts without the message.
        m_recorder->start();
        QCOMPARE(m_recorder->rejected(), QString());
    }

    void pressesGoNoFurtherWhileRecording()
    {
        m_recorder->start();
        // W has no code in keyCodeOf(), so this also shows that a press is claimed before it is
        // known whether it can be used.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendEvent(&m_target, &override);
        // Claimed: no shortcut of the window acts on it.
        QVERIFY(override.isAccepted());
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        down.setAccepted(false);
        // A plain QObject does not handle key presses and sendEvent() would return false. True
        // means that the press was taken on the way and never reached the target.
        QVERIFY(QCoreApplication::sendEvent(&m_target, &down));
        m_recorder->stop();
        // Idle: presses pass through untouched.
        QKeyEvent later(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // The reverse of the check above: false shows that the press went through to the target,
        // which ignores it.
        QVERIFY(!QCoreApplication::sendEvent(&m_target, &later));
        const qsizetype registrations = m_hotkeys->registered.size();
        // F8 alone would be stored if the recorder were still listening, so the unchanged default
        // and the unchanged count prove that it is idle.
        press(Qt::Key_F8);
        QCOMPARE(m_model->settings().hotkey, Hotkey::defaultHotkey());
        QCOMPARE(m_hotkeys->registered.size(), registrations);
    }

    void stopRegistersAgainAndReportsRefusal()
    {
        m_recorder->start();
        // Set between start and stop so that only the registration at the end is refused.
        m_hotkeys->accept = false;
        m_recorder->stop();
        QVERIFY(!m_recorder->recording());
        // The fake notes the shortcut it was asked for even when it refuses. This line therefore
        // proves the attempt, and the next one that the refusal reached the model.
        QCOMPARE(m_hotkeys->current, std::optional<Hotkey>(Hotkey::defaultHotkey()));
        QVERIFY(!m_model->hotkeyRegistered());
        // A second stop does nothing.
        const qsizetype registrations = m_hotkeys->registered.size();
        m_recorder->stop();
        QCOMPARE(m_hotkeys->registered.size(), registrations);
    }

    void goingAwayWhileRecordingRegistersAgain()
    {
        m_recorder->start();
        // Destroyed without stop(), as when its view closes during a recording. The model stays
        // alive, so the registration can still be checked.
        m_recorder.reset();
        QCOMPARE(m_hotkeys->current, std::optional<Hotkey>(Hotkey::defaultHotkey()));
    }

    void functionKeyAlone_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("alone");
        QTest::newRow("F5") << 96 << 0 << true;
        // The codes do not follow the numbers on the keys: F5 is 96, F8 is 100 and F20 is 90. A
        // test for function keys cannot rely on a simple order.
        QTest::newRow("F20") << 90 << 0 << true;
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
        settings.hotkey = Hotkey{quint16(keyCode), HotkeyModifiers(modifiers)};
        // The shortcut is changed in the model, past the recorder, which has to pass the change
        // on. The F5 row sets the value that is already there, and the signal is expected for it
        // too.
        m_model->setSettings(settings);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(m_recorder->functionKeyAlone(), alone);
    }

    // Every shortcut the recorder can take, written as the views show it ("Ctrl+Alt+M"), gets
    // the object particle of its key's Korean reading in "… 눌러 시작합니다".
    void shownShortcutsTakeTheirParticle_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("particle");
        // The key's part of the desktop's text, with its reading: 을 after a final consonant.
        const QHash<QString, QString> readings = {
            {u"A"_s, u"에이"_s},
            {u"B"_s, u"비"_s},
            {u"C"_s, u"씨"_s},
            {u"D"_s, u"디"_s},
            {u"E"_s, u"이"_s},
            {u"F"_s, u"에프"_s},
            {u"G"_s, u"지"_s},
            {u"H"_s, u"에이치"_s},
            {u"I"_s, u"아이"_s},
            {u"J"_s, u"제이"_s},
            {u"K"_s, u"케이"_s},
            {u"L"_s, u"엘"_s},
            {u"M"_s, u"엠"_s},
            {u"N"_s, u"엔"_s},
            {u"O"_s, u"오"_s},
            {u"P"_s, u"피"_s},
            {u"Q"_s, u"큐"_s},
            {u"R"_s, u"알"_s},
            {u"S"_s, u"에스"_s},
            {u"T"_s, u"티"_s},
            {u"U"_s, u"유"_s},
            {u"V"_s, u"브이"_s},
            {u"W"_s, u"더블유"_s},
            {u"X"_s, u"엑스"_s},
            {u"Y"_s, u"와이"_s},
            {u"Z"_s, u"제트"_s},
            {u"0"_s, u"영"_s},
            {u"1"_s, u"일"_s},
            {u"2"_s, u"이"_s},
            {u"3"_s, u"삼"_s},
            {u"4"_s, u"사"_s},
            {u"5"_s, u"오"_s},
            {u"6"_s, u"육"_s},
            {u"7"_s, u"칠"_s},
            {u"8"_s, u"팔"_s},
            {u"9"_s, u"구"_s},
            {u"="_s, u"이퀄"_s},
            {u"-"_s, u"마이너스"_s},
            {u"]"_s, u"오른쪽 대괄호"_s},
            {u"["_s, u"왼쪽 대괄호"_s},
            {u"'"_s, u"작은따옴표"_s},
            {u";"_s, u"세미콜론"_s},
            {u"\\"_s, u"백슬래시"_s},
            {u","_s, u"쉼표"_s},
            {u"/"_s, u"슬래시"_s},
            {u"."_s, u"마침표"_s},
            {u"`"_s, u"백틱"_s},
            {u"Return"_s, u"리턴"_s},
            {u"Tab"_s, u"탭"_s},
            {u"Space"_s, u"스페이스"_s},
            {u"Backspace"_s, u"백스페이스"_s},
            {u"Esc"_s, u"이에스시"_s},
            {u"Home"_s, u"홈"_s},
            {u"PgUp"_s, u"페이지 업"_s},
            {u"Del"_s, u"델"_s},
            {u"End"_s, u"엔드"_s},
            {u"PgDown"_s, u"페이지 다운"_s},
            {u"Left"_s, u"레프트"_s},
            {u"Right"_s, u"라이트"_s},
            {u"Down"_s, u"다운"_s},
            {u"Up"_s, u"업"_s},
            {u"F1"_s, u"에프 일"_s},
            {u"F2"_s, u"에프 이"_s},
            {u"F3"_s, u"에프 삼"_s},
            {u"F4"_s, u"에프 사"_s},
            {u"F5"_s, u"에프 오"_s},
            {u"F6"_s, u"에프 육"_s},
            {u"F7"_s, u"에프 칠"_s},
            {u"F8"_s, u"에프 팔"_s},
            {u"F9"_s, u"에프 구"_s},
            {u"F10"_s, u"에프 십"_s},
            {u"F11"_s, u"에프 십일"_s},
            {u"F12"_s, u"에프 십이"_s},
            {u"F13"_s, u"에프 십삼"_s},
            {u"F14"_s, u"에프 십사"_s},
            {u"F15"_s, u"에프 십오"_s},
            {u"F16"_s, u"에프 십육"_s},
            {u"F17"_s, u"에프 십칠"_s},
            {u"F18"_s, u"에프 십팔"_s},
            {u"F19"_s, u"에프 십구"_s},
            {u"F20"_s, u"에프 이십"_s},
        };
        // The rows come from the program's own list of named keys, so a key added there without a
        // reading in the table fails here. The table has 81 entries, and the minimum below catches
        // keys dropped from the list.
        const QList<quint16> codes = Hotkey::namedKeyCodes();
        QVERIFY(codes.size() >= 81);
        for (quint16 code : codes) {
            // With both modifiers each key is valid, also the letters that would be refused alone,
            // and every text begins with the same prefix that can be cut off.
            const Hotkey hotkey{code, {HotkeyModifiers::Control, HotkeyModifiers::Option}};
            QVERIFY(hotkey.isValid());
            const QString shown = ShortcutText::displayString(hotkey);
            const QString prefix = u"Ctrl+Alt+"_s;
            QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
            const QString key = shown.mid(prefix.size());
            // Has to come before the lookup below: a missing key would give an empty string, which
            // has no last character to take.
            QVERIFY2(readings.contains(key), qPrintable(u"no reading for "_s + shown));
            const QChar last = readings.value(key).back();
            // Hangul syllables start at U+AC00 in blocks of 28, and the first of each block has no
            // final consonant. For F1 the last syllable is 일, U+C77C: 7036 % 28 is 8, so it takes
            // 을. For F2 it is 이, U+C774: 7028 % 28 is 0, so it takes 를. Every reading must end in
            // such a syllable.
            const bool consonant = (last.unicode() - 0xAC00) % 28 != 0;
            QTest::newRow(qPrintable(shown)) << shown << (consonant ? u"을"_s : u"를"_s);
        }
    }
    void shownShortcutsTakeTheirParticle()
    {
        QFETCH(QString, shown);
        QFETCH(QString, particle);
        // The shortcut itself has to stay unaltered, with only the particle added behind it.
        QCOMPARE(KoreanText::withObject(shown), shown + particle);
    }
};

QTEST_MAIN(TestHotkeyRecorder)
#include "tst_hotkeyrecorder.moc"
