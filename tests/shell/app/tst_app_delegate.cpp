/*
 * Drives a real AppDelegate in replaced surroundings: hotkeys, transcriber, clipboard and main
 * loop are test doubles, while the preferences are files in a temporary folder and the instance
 * guard works on that folder too. A test builds the collaborators, moves them into a delegate,
 * usually launches it, and then reads the model, the windows, the tray icon or the recorded
 * registrations. Where a second copy is needed, a helper process runs a guard with the same folder
 * and name. Delayed work runs when a test advances the loop, without real waiting. Stored
 * preferences outlive a delegate and carry over from one test to the next.
 */
#include "AppDelegate.h"
#include "CommandLine.h"
#include "DictationPanel.h"
#include "FakeClipboard.h"
#include "FakeHotkeys.h"
#include "FakeTranscriber.h"
#include "StatusItem.h"
#include "TestMainLoop.h"
#include "TrayHostProcess.h"
#include "WindowCoordinator.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using TestSupport::FakeClipboard;
using TestSupport::FakeHotkeys;
using TestSupport::FakeTranscriber;

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared with the delegate's collaborators, so a test can still advance the loop after the
    // delegate is destroyed. Each call of collaborators() puts a new one here.
    std::shared_ptr<TestMainLoop> m_loop;
    // Not owned: points to the fake inside the latest collaborators, so it must not be used once
    // their owner is gone.
    FakeHotkeys* m_hotkeys = nullptr;

    // Another copy of the program in its own process, as a real second start would meet it:
    // it must answer while this one waits for the hand-over.
    std::unique_ptr<QProcess> runningCopy()
    {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(SHELL_TEST_HELPER), {u"guard"_s, m_dir.path(), u"wordlark-test"_s});
        QByteArray out;
        // The helper prints this line only after it has dealt with other instances, so a copy
        // returned from here is ready to be asked. If the line does not come, the result is null
        // and the caller's QVERIFY fails.
        while (!out.contains("listening 1") && p->waitForReadyRead(10000))
            out += p->readAllStandardOutput();
        return out.contains("listening 1") ? std::move(p) : nullptr;
    }

    AppDelegate::Collaborators collaborators(QList<bool> answers)
    {
        AppDelegate::Collaborators c;
        c.preferences = std::make_unique<FilePreferencesStore>(m_dir.filePath(u"prefs"_s));
        auto hotkeys = std::make_unique<FakeHotkeys>(std::move(answers));
        // Taken before the move below, which leaves the local pointer empty.
        m_hotkeys = hotkeys.get();
        c.hotkeys = std::move(hotkeys);
        c.transcriber = std::make_unique<FakeTranscriber>();
        c.clipboard = std::make_unique<FakeClipboard>();
        // Folder and name must equal those given to the helper in runningCopy(), otherwise the two
        // guards would not meet.
        c.instances = std::make_unique<InstanceGuard>(m_dir.path(), u"wordlark-test"_s);
        m_loop = std::make_shared<TestMainLoop>();
        c.mainLoop = m_loop;
        return c;
    }

private Q_SLOTS:
    // The single refused registration must reach the model, and with no other copy to replace no
    // second attempt may be waiting on the loop.
    void aloneRegistersOnce()
    {
        AppDelegate delegate(collaborators({false}));
        delegate.applicationDidFinishLaunching();
        QCOMPARE(m_hotkeys->registered, QList<Hotkey>{Hotkey::defaultHotkey()});
        QVERIFY(!delegate.model().hotkeyRegistered());
        QCOMPARE(m_loop->delayedCount(), 0);
    }

    // The recognizers are told the stored choice at start and every change made later.
    void releaseOfTheModelsFollowsTheSetting_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("on, as by default") << true;
        QTest::newRow("turned off") << false;
    }
    void releaseOfTheModelsFollowsTheSetting()
    {
        QFETCH(bool, stored);
        {
            // Written through a store of its own that is gone before the delegate's store opens
            // the same folder, so the delegate can only learn the choice from disk.
            FilePreferencesStore prefs(m_dir.filePath(u"prefs"_s));
            AppSettings s;
            s.releaseModelsWhenIdle = stored;
            SettingsStore(prefs).save(s);
        }
        // Declared before the delegate because the callback holds a reference to it and must not
        // outlive it.
        QList<bool> told;
        AppDelegate::Collaborators c = collaborators({});
        c.releaseModelsWhenIdle = [&told](bool on) { told << on; };
        AppDelegate delegate(std::move(c));
        // Checked before any launch: constructing the delegate alone has to report the stored
        // choice, exactly once.
        QCOMPARE(told, QList<bool>{stored});
        AppSettings s = delegate.model().settings();
        s.releaseModelsWhenIdle = !stored;
        delegate.model().setSettings(s);
        QCOMPARE(told.last(), !stored);
    }

    void storedShortcutIsRegistered()
    {
        QTemporaryDir dir;
        {
            FilePreferencesStore prefs(m_dir.filePath(u"prefs"_s));
            AppSettings s;
            s.hotkey = Hotkey{2, HotkeyModifiers{HotkeyModifiers::Control}};
            SettingsStore(prefs).save(s);
        }
        AppDelegate delegate(collaborators({}));
        delegate.applicationDidFinishLaunching();
        QCOMPARE(m_hotkeys->registered.first(),
                 (Hotkey{2, HotkeyModifiers{HotkeyModifiers::Control}}));
    }

    // With another copy running: it is asked to quit, and the shortcut is registered again
    // 1.5 s later; the later answer is the one that counts.
    void replacingAnotherCopyRegistersTwice()
    {
        const auto running = runningCopy();
        QVERIFY(running);

        // One answer for each attempt: the first is refused while the other copy may still hold
        // the shortcut, the second succeeds.
        AppDelegate delegate(collaborators({false, true}));
        delegate.applicationDidFinishLaunching();
        QCOMPARE(m_hotkeys->registered.size(), 1);
        QVERIFY(!delegate.model().hotkeyRegistered());
        QCOMPARE(m_loop->delayedCount(), 1);
        // 1.4 s is just short of the delay and must change nothing; the next 0.1 s completes 1.5 s
        // and brings the second registration.
        m_loop->advance(1.4);
        QCOMPARE(m_hotkeys->registered.size(), 1);
        m_loop->advance(0.1);
        QCOMPARE(m_hotkeys->registered.size(), 2);
        QVERIFY(delegate.model().hotkeyRegistered());
        // Exit code 0 shows that the helper left its event loop through the quit request rather
        // than being killed or crashing.
        QVERIFY(running->waitForFinished(10000));
        QCOMPARE(running->exitCode(), 0);
    }

    // The panel after a first launch or on request; the settings window on request.
    void firstRunRuleAndFlags()
    {
        // Without a tray host the panel shows at every launch, and the checks below that it stays
        // hidden could not hold.
        TrayHostProcess host;
        if (!host.start())
            QSKIP("no tray host (trayer) could be started");
        // Earlier tests share this folder and may have left the launched-before mark, so it is
        // cleared to get a true first launch.
        QDir(m_dir.filePath(u"prefs"_s)).removeRecursively();
        // Each block below destroys its delegate before the next launch, but the preferences stay,
        // so the blocks depend on their order: the first one sets the mark that the later ones
        // rely on.
        auto launch = [&](const QStringList& flags) {
            auto d = std::make_unique<AppDelegate>(collaborators({}));
            d->applicationDidFinishLaunching(
                CommandLine::parse(QStringList{u"wordlark"_s} + flags));
            return d;
        };
        auto panelShown = [](AppDelegate& d) {
            // The window pointer is tested first because a panel that was never needed may not
            // exist.
            return d.windows().panel() && d.windows().panel()->isVisible();
        };
        auto settingsShown = [](AppDelegate& d) {
            return d.windows().settingsWindow() && d.windows().settingsWindow()->isVisible();
        };
        {
            auto d = launch({});
            QVERIFY(panelShown(*d));
            QVERIFY(!settingsShown(*d));
            QVERIFY(FilePreferencesStore(m_dir.filePath(u"prefs"_s))
                        .boolValue(AppDelegate::launchedBeforeKey));
        }
        {
            auto d = launch({});
            QVERIFY(!panelShown(*d));
        }
        {
            // Only whole arguments count.
            auto d = launch({u"--show-panel=yes"_s, u"--show-settingsx"_s});
            QVERIFY(!panelShown(*d));
            QVERIFY(!settingsShown(*d));
        }
        {
            auto d = launch({u"--show-panel"_s, u"--show-settings"_s});
            QVERIFY(panelShown(*d));
            QVERIFY(settingsShown(*d));
        }
        {
            auto d = launch({u"--show-settings"_s});
            QVERIFY(!panelShown(*d));
            QVERIFY(settingsShown(*d));
        }
    }

    // Without a tray host nothing may become unreachable: the panel shows at every launch
    // and says how to bring it back.
    void withoutTrayThePanelShowsEveryLaunch()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("a tray host is running");
        // With the mark set, the first-launch rule cannot be the reason why the panel appears.
        FilePreferencesStore(m_dir.filePath(u"prefs"_s))
            .setBool(AppDelegate::launchedBeforeKey, true);
        AppDelegate d(collaborators({}));
        d.applicationDidFinishLaunching(CommandLine::parse({u"wordlark"_s}));
        QVERIFY(d.windows().panel() && d.windows().panel()->isVisible());
        // The help has to name both ways back: the shortcut, F5 here, and starting the program
        // again (다시 실행).
        const QString help = d.windows().panel()->rootObject()->property("hideHelp").toString();
        QVERIFY2(help.contains(u"F5"_s) && help.contains(u"다시 실행"_s), qPrintable(help));
    }

    void dictationShowsThePanel()
    {
        FilePreferencesStore(m_dir.filePath(u"prefs"_s))
            .setBool(AppDelegate::launchedBeforeKey, true);
        AppDelegate d(collaborators({}));
        d.applicationDidFinishLaunching(CommandLine::parse({u"wordlark"_s}));
        // The launch may already have shown the panel, as it does without a tray, so it is hidden
        // first; only then does its being visible prove that the dictation brought it up.
        d.windows().hidePanel();
        d.model().toggle();
        QCOMPARE(d.model().phase(), AppModel::Phase::Starting);
        QVERIFY(d.windows().panel()->isVisible());
    }

    void trayIconFollowsThePhase()
    {
        AppDelegate d(collaborators({}));
        d.applicationDidFinishLaunching(CommandLine::parse({u"wordlark"_s}));
        QVERIFY(d.statusItem());
        QCOMPARE(d.statusItem()->symbol(), u"mic"_s);
        QVERIFY(!d.statusItem()->trayIcon()->icon().isNull());
        d.model().toggle();
        QCOMPARE(d.statusItem()->symbol(), u"mic.fill"_s);
    }

    void delayedRegistrationAfterDelegateIsGone()
    {
        const auto running = runningCopy();
        QVERIFY(running);
        auto delegate = std::make_unique<AppDelegate>(collaborators({}));
        delegate->applicationDidFinishLaunching();
        delegate.reset();
        // Goes past the 1.5 s at which the second registration would be due.
        m_loop->advance(2.0); // must not touch the destroyed delegate
        QCOMPARE(m_loop->delayedCount(), 0);
        running->kill();
        // The result is not checked, since the helper was asked to quit at launch and may have
        // ended before the kill.
        running->waitForFinished();
    }

    // A copy that does not let go in time keeps running alone: this one takes no shortcut and
    // ends instead of running beside it.
    void copyThatDoesNotLetGoIsNotJoined()
    {
        auto c = collaborators({});
        c.instances->setHandOverTimeout(200);
        // The test itself plays the stubborn copy. flock locks belong to the open file
        // description, so this separate open conflicts with the guard's own even within one
        // process.
        const int lock = ::open(QFile::encodeName(c.instances->lockPath()).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        // Closing the descriptor releases the lock. Declared before the delegate, this runs after
        // the delegate is destroyed, so the lock is held for the whole launch.
        auto closeLock = qScopeGuard([lock] { ::close(lock); });
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        // Taken before the collaborators are moved away; usable as long as the delegate lives.
        InstanceGuard* guard = c.instances.get();
        AppDelegate delegate(std::move(c));
        delegate.applicationDidFinishLaunching();
        QVERIFY(guard->handOverFailed());
        QVERIFY(!guard->isListening());
        QVERIFY(m_hotkeys->registered.isEmpty());
        QCOMPARE(m_loop->delayedCount(), 0);
    }
};

// Needs a GUI application, because the delegates here create windows and a tray icon.
QTEST_MAIN(TestAppDelegate)
#include "tst_app_delegate.moc"
