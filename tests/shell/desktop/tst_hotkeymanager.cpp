// The global shortcut on a real X server. Presses are sent with XTEST (`xdotool key`), which goes
// through the server's grab logic like a keyboard does, while a window of this test has the focus.
#include "HotkeyManager.h"
#include "OtherXClient.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr auto keyTimeout = 5000;

// The focused window: what it receives did not go to the shortcut.
class KeyRecorder : public QWidget {
public:
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 nativeModifiers;
        bool autoRepeat;
    };
    QList<Press> presses;

    int count(int key) const
    {
        return int(std::count_if(presses.begin(), presses.end(),
                                 [key](const Press& p) { return p.key == key; }));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        presses.append(
            {event->key(), event->modifiers(), event->nativeModifiers(), event->isAutoRepeat()});
    }
};

constexpr xcb_keysym_t keysymF5 = 0xffc2;
const Hotkey f5 = Hotkey::defaultHotkey();
const Hotkey ctrlAltD{2, {HotkeyModifiers::Control, HotkeyModifiers::Option}};

} // namespace

Q_DECLARE_METATYPE(Hotkey)

class HotkeyManagerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<HotkeyManager> m_manager;
    KeyRecorder m_window;
    int m_fired = 0;
    bool m_offMainThread = false;

    static void xdotool(const QStringList& args)
    {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
    }
    static void press(const QString& keys) { xdotool({QStringLiteral("key"), keys}); }

    // Presses a key that reaches the focused window and waits for it. X delivers events in
    // order, so every earlier press has passed the filter by then; then the deferred calls run.
    void pressAndAwaitWindow(const QString& keys, int qtKey)
    {
        const int before = m_window.count(qtKey);
        press(keys);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.count(qtKey), before + 1, keyTimeout);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void barrier() { pressAndAwaitWindow(QStringLiteral("x"), Qt::Key_X); }

    void newManager()
    {
        m_manager = std::make_unique<HotkeyManager>(1);
        m_manager->onFire = [this] {
            ++m_fired;
            if (QThread::currentThread() != qApp->thread())
                m_offMainThread = true;
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server (run inside scripts/test-session)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing");
        m_window.resize(200, 100);
        m_window.show();
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    void init()
    {
        m_fired = 0;
        m_offMainThread = false;
        m_window.presses.clear();
        newManager();
    }

    void cleanup() { m_manager.reset(); }

    void firesOncePerPressOnMainThread_data()
    {
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("nearMiss"); // same key, other modifiers: not ours
        QTest::addColumn<int>("qtKey");
        QTest::newRow("F5") << f5 << QStringLiteral("F5") << QStringLiteral("shift+F5")
                            << int(Qt::Key_F5);
        QTest::newRow("Ctrl+Alt+D") << ctrlAltD << QStringLiteral("ctrl+alt+d")
                                    << QStringLiteral("ctrl+d") << int(Qt::Key_D);
        // Xvfb's layout, like common desktop ones, gives the F13 key (X key code 191) the
        // XF86Tools keysym; xdotool takes a number as a key code.
        QTest::newRow("F13 on a launcher key") << Hotkey{105, {}} << QStringLiteral("191")
                                               << QStringLiteral("shift+191") << int(Qt::Key_Tools);
    }

    void firesOncePerPressOnMainThread()
    {
        QFETCH(Hotkey, hotkey);
        QFETCH(QString, keys);
        QFETCH(QString, nearMiss);
        QFETCH(int, qtKey);
        QVERIFY(m_manager->registerHotkey(hotkey));
        for (int i = 0; i < 3; ++i)
            press(keys);
        pressAndAwaitWindow(nearMiss, qtKey);
        QCOMPARE(m_fired, 3);
        QVERIFY(!m_offMainThread);
        QCOMPARE(m_window.count(qtKey), 1); // only the near miss reached the window
    }

    void heldKeyFiresOnce()
    {
        // The server's auto-repeat must be on for this to mean anything: hold a key the window
        // gets and wait for its first repeat.
        QElapsedTimer untilRepeat;
        untilRepeat.start();
        xdotool({QStringLiteral("keydown"), QStringLiteral("y")});
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(m_window.presses.begin(), m_window.presses.end(),
                        [](const KeyRecorder::Press& p) { return p.autoRepeat; }),
            keyTimeout);
        xdotool({QStringLiteral("keyup"), QStringLiteral("y")});
        const int holdMs = int(untilRepeat.elapsed()) * 2;

        QVERIFY(m_manager->registerHotkey(f5));
        xdotool({QStringLiteral("keydown"), QStringLiteral("F5")});
        QTest::qWait(holdMs);
        xdotool({QStringLiteral("keyup"), QStringLiteral("F5")});
        barrier();
        QCOMPARE(m_fired, 1);
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(m_fired, 2);
    }

    void locksDoNotMatter_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("NumLock") << QStringList{QStringLiteral("Num_Lock")};
        QTest::newRow("CapsLock") << QStringList{QStringLiteral("Caps_Lock")};
        QTest::newRow("both") << QStringList{QStringLiteral("Num_Lock"),
                                             QStringLiteral("Caps_Lock")};
    }

    void locksDoNotMatter()
    {
        QFETCH(QStringList, locks);
        QVERIFY(m_manager->registerHotkey(ctrlAltD));
        barrier();
        const quint32 plainState = m_window.presses.last().nativeModifiers;
        for (const QString& lock : locks)
            press(lock);
        auto unlock = qScopeGuard([&] {
            for (const QString& lock : locks)
                press(lock);
        });
        barrier();
        QVERIFY2(m_window.presses.last().nativeModifiers != plainState, "lock did not engage");
        press(QStringLiteral("ctrl+alt+d"));
        barrier();
        QCOMPARE(m_fired, 1);
    }

    void unregisterStopsPresses()
    {
        QVERIFY(m_manager->registerHotkey(f5));
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(m_fired, 1);
        m_manager->unregister();
        m_manager->unregister(); // nothing left to remove
        pressAndAwaitWindow(QStringLiteral("F5"), Qt::Key_F5);
        QCOMPARE(m_fired, 1);
        QVERIFY(m_manager->registerHotkey(f5));
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(m_fired, 2);
    }

    void registeringAgainReplaces()
    {
        QVERIFY(m_manager->registerHotkey(f5));
        QVERIFY(m_manager->registerHotkey(f5));
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(m_fired, 1);

        QVERIFY(m_manager->registerHotkey(ctrlAltD));
        pressAndAwaitWindow(QStringLiteral("F5"), Qt::Key_F5); // the old one is gone
        press(QStringLiteral("ctrl+alt+d"));
        barrier();
        QCOMPARE(m_fired, 2);
    }

    void keyHeldElsewhereIsRefused_data()
    {
        QTest::addColumn<int>("otherModifiers");
        QTest::newRow("plain F5") << 0;
        // Only one of the lock variants taken: the partly made grab must be undone.
        QTest::newRow("F5 with CapsLock only") << int(XCB_MOD_MASK_LOCK);
    }

    void keyHeldElsewhereIsRefused()
    {
        QFETCH(int, otherModifiers);
        QVERIFY(m_manager->registerHotkey(ctrlAltD));
        {
            OtherXClient other;
            QVERIFY(other.grab(keysymF5, quint16(otherModifiers)));
            QVERIFY(!m_manager->registerHotkey(f5));
            // Nothing registered: neither the old shortcut nor any part of the new one.
            pressAndAwaitWindow(QStringLiteral("ctrl+alt+d"), Qt::Key_D);
            if (otherModifiers != 0)
                pressAndAwaitWindow(QStringLiteral("F5"), Qt::Key_F5);
            QCOMPARE(m_fired, 0);
        }
        // Once the other client is gone the key is free again.
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->registerHotkey(f5), keyTimeout);
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(m_fired, 1);
    }

    void everyNamedKeyCanBeRegistered()
    {
        // The server's keyboard map must have a key for each keysym of the map.
        QStringList missing;
        for (quint16 code : Hotkey::namedKeyCodes()) {
            const Hotkey hotkey{code, {HotkeyModifiers::Control, HotkeyModifiers::Command}};
            if (!m_manager->registerHotkey(hotkey))
                missing << hotkey.displayString();
        }
        m_manager->unregister();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }

    void keyWithoutNameIsRefused()
    {
        QVERIFY(m_manager->registerHotkey(f5));
        QVERIFY(!m_manager->registerHotkey(Hotkey{10, {HotkeyModifiers::Command}}));
        pressAndAwaitWindow(QStringLiteral("F5"), Qt::Key_F5);
        QCOMPARE(m_fired, 0);
    }

    void callbackSetLaterOrClearedIsUsedAsItIsThen()
    {
        QVERIFY(m_manager->registerHotkey(f5));
        m_manager->onFire = nullptr;
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(m_fired, 0);
        int other = 0;
        m_manager->onFire = [&] { ++other; };
        press(QStringLiteral("F5"));
        barrier();
        QCOMPARE(other, 1);
    }

    void destroyingReleasesTheKey()
    {
        QVERIFY(m_manager->registerHotkey(f5));
        // The press is queued in the connection when the manager goes away.
        press(QStringLiteral("F5"));
        m_manager.reset();
        barrier();
        QCOMPARE(m_fired, 0);
        pressAndAwaitWindow(QStringLiteral("F5"), Qt::Key_F5);
        OtherXClient other;
        QVERIFY(other.grab(keysymF5, 0)); // nobody holds it any more
    }

    void notOnX11_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("sessionType"); // XDG_SESSION_TYPE for the helper
        QTest::newRow("no GUI application")
            << QStringList{QStringLiteral("hotkey-headless")} << QString();
        QTest::newRow("another window system")
            << QStringList{QStringLiteral("hotkey-gui"), QStringLiteral("-platform"),
                           QStringLiteral("offscreen")}
            << QString();
        // XWayland accepts the grab, but presses in Wayland windows never reach it.
        QTest::newRow("a Wayland session through XWayland")
            << QStringList{QStringLiteral("hotkey-gui"), QStringLiteral("-platform"),
                           QStringLiteral("xcb")}
            << QStringLiteral("wayland");
    }

    void notOnX11()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, sessionType);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!sessionType.isEmpty()) {
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
            // No session bus, so no portal either: the answer is known at once.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
        }
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(SHELL_TEST_HELPER), arguments);
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("registered 0\n"));
    }
};

QTEST_MAIN(HotkeyManagerTest)
#include "tst_hotkeymanager.moc"
