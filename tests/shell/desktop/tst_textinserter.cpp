// Inserting a result where the user types, in this process: where it must not go, the desktop's
// remote-desktop portal on a Wayland desktop (a stand-in on a private bus), a terminal, which
// must never get a line break, and a Korean input method holding a syllable being composed.
#include "HeldSelectionOwner.h"
#include "InsertTargets.h"
#include "PortalTestBus.h"
#include "TextInserter.h"
#include "WindowManagerProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <thread>

using namespace Qt::StringLiterals;

using namespace InsertTargets;
using PortalTestBus::answerTimeout;

namespace {

const QStringList shiftInsert{u"keysym 0xffe1 1"_s, u"keysym 0xff63 1"_s, u"keysym 0xff63 0"_s,
                              u"keysym 0xffe1 0"_s};

// What each insert answered, in order; "ok" for no failure.
struct Answers {
    QStringList said;
    TextInserting::Done recorder()
    {
        return [this](const std::optional<QString>& failure) {
            said.append(failure.value_or(u"ok"_s));
        };
    }
};

QString clipboardText(QClipboard::Mode mode)
{
    return QGuiApplication::clipboard()->text(mode);
}

} // namespace

class TextInserterTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X server of scripts/test-session");
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        QGuiApplication::clipboard()->setText(u"이전 클립보드"_s, QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(u"이전 선택"_s, QClipboard::Selection);
    }

    // What is pasted: never a line break or a control character, for any program.
    void forPasting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("plain") << u"하나 다섯"_s << u"하나 다섯"_s;
        QTest::newRow("line breaks of every kind")
            << u"하나\n다섯\r\n여섯\r일곱\u2028여덟\u2029아홉\u0085열"_s
            << u"하나 다섯 여섯 일곱 여덟 아홉 열"_s;
        QTest::newRow("a blank line") << u"하나\n\n다섯"_s << u"하나  다섯"_s;
        QTest::newRow("tab, vertical tab, form feed") << u"a\tb\vc\fd"_s << u"a b c d"_s;
        QTest::newRow("escape sequences and other controls")
            << u"ls\x1b[201~; rm\x07 x\x7f\u009b"_s << u"ls[201~; rm x"_s;
        QTest::newRow("nothing but a break") << u"\n"_s << u" "_s;
        QTest::newRow("marks said aloud: breaks and paragraphs")
            << u"회의는 3시 30분.\n“안건” (둘)…\n\n끝"_s << u"회의는 3시 30분. “안건” (둘)…  끝"_s;
    }
    void forPasting()
    {
        QFETCH(QString, text);
        QTEST(TextInserter::forPasting(text), "pasted");
    }

    // A bare X server without a window manager: the keyboard goes to no window. The result
    // stays where it is, the user's clipboard too, and the panel says why.
    void noWindowHasTheKeyboard()
    {
        TextInserter inserter;
        QCOMPARE(inserter.route(), TextInserter::Route::KeyEvents);
        Answers answers;
        inserter.insert(u"하나 다섯"_s, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{TextInserter::noTargetMessage()});
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_s);

        // With auto-copy the text is on the clipboard all the same.
        inserter.insert(u"하나 다섯"_s, true, answers.recorder());
        QTRY_COMPARE(answers.said.size(), 2);
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나 다섯"_s);
    }

    // The user clicked into one of our windows: nothing is pasted into it.
    void ourOwnWindowHasTheKeyboard()
    {
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TextInserter inserter;
        Answers answers;
        inserter.insert(u"하나 다섯"_s, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_s});
        QTest::qWait(200);
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_s);
        QCOMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_s);
    }

    // On a Wayland desktop the paste key goes through the remote-desktop portal; where the
    // desktop has none or says no, the text stays on the clipboard and the user hears it once.
    void throughTheDesktopsPortal_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("keysSent");
        QTest::newRow("keys sent") << u"normal"_s << QStringList{u"ok"_s, u"ok"_s} << true;
        QTest::newRow("the user says no")
            << u"refuse"_s << QStringList{TextInserter::desktopRefusesMessage(), u"ok"_s} << false;
        QTest::newRow("no remote desktop")
            << u"no-remote-desktop"_s << QStringList{TextInserter::desktopRefusesMessage(), u"ok"_s}
            << false;
        QTest::newRow("no portal")
            << QString() << QStringList{TextInserter::desktopRefusesMessage(), u"ok"_s} << false;
    }
    void throughTheDesktopsPortal()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, said);
        QFETCH(bool, keysSent);
        PortalTestBus::PrivateBus bus;
        QVERIFY(bus.start());
        PortalTestBus::FakePortal portal(bus.address, QStringLiteral(FAKE_REMOTE_DESKTOP_PORTAL));
        if (!mode.isEmpty())
            QVERIFY(portal.start(mode));
        const QDBusConnection connection = QDBusConnection::connectToBus(
            bus.address, u"inserter-%1"_s.arg(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(connection.isConnected());
        TextInserter inserter(connection);
        QCOMPARE(inserter.route(), TextInserter::Route::DesktopService);

        Answers answers;
        inserter.insert(u"하나 다섯"_s, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said.size(), 1, answerTimeout);
        if (keysSent) {
            QDBusInterface test(u"org.freedesktop.portal.Desktop"_s, u"/test"_s,
                                u"org.wordlark.PortalTest"_s, connection);
            const QDBusReply<QStringList> keys = test.call(u"Keys"_s);
            QVERIFY2(keys.isValid(), qPrintable(keys.error().message()));
            QCOMPARE(keys.value(), shiftInsert);
            QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나 다섯"_s);
            // Nobody pasted: the user's contents come back after the time limit.
            QTRY_COMPARE_WITH_TIMEOUT(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_s,
                                      TextInserter::restoreTimeoutMs + 2000);
        } else {
            // The user pastes by hand; their primary selection is theirs again.
            QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나 다섯"_s);
            QTRY_COMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_s);
        }
        QCOMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_s);

        inserter.insert(u"여섯"_s, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said, said, answerTimeout);
        if (!keysSent)
            QCOMPARE(clipboardText(QClipboard::Clipboard), u"여섯"_s);
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // The desktop asks the user whether the program may send keys (the first time): the answer
    // moves the keyboard, and on Wayland nobody can tell where it went. That result stays on
    // the clipboard to paste by hand; the next one goes in.
    void aDesktopThatAskedFirstGetsNoKeysThatTime()
    {
        PortalTestBus::PrivateBus bus;
        QVERIFY(bus.start());
        PortalTestBus::FakePortal portal(bus.address, QStringLiteral(FAKE_REMOTE_DESKTOP_PORTAL));
        QVERIFY(portal.start(u"ask"_s));
        const QDBusConnection connection = QDBusConnection::connectToBus(bus.address, u"asked"_s);
        QVERIFY(connection.isConnected());
        TextInserter inserter(connection);
        Answers answers;
        inserter.insert(u"하나\n다섯"_s, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said, QStringList{TextInserter::desktopAskedMessage()},
                                  answerTimeout);
        QDBusInterface test(u"org.freedesktop.portal.Desktop"_s, u"/test"_s,
                            u"org.wordlark.PortalTest"_s, connection);
        QDBusReply<QStringList> keys = test.call(u"Keys"_s);
        QVERIFY2(keys.isValid(), qPrintable(keys.error().message()));
        QCOMPARE(keys.value(), QStringList());
        // As it is, to be pasted by hand; the primary selection is the user's again.
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나\n다섯"_s);
        QTRY_COMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_s);

        inserter.insert(u"여섯"_s, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said.size(), 2, answerTimeout);
        QCOMPARE(answers.said.last(), u"ok"_s);
        keys = test.call(u"Keys"_s);
        QCOMPARE(keys.value(), shiftInsert);
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // The user's contents are copied first from whoever owns them. An owner that answers a
    // request too late answers it while the next one is awaited: that answer is for another
    // selection and is not taken for the one asked for.
    void aLateAnswerIsNotTakenForTheNextRequest()
    {
        HeldSelectionOwner owner("WORDLARK_TEST_FIRST", "WORDLARK_TEST_SECOND");
        QVERIFY(owner.own());
        QList<DesktopInsertion::SelectionContents> read;
        std::thread reader([&read] {
            read = DesktopInsertion::readSelections({"WORDLARK_TEST_FIRST", "WORDLARK_TEST_SECOND"},
                                                    std::chrono::milliseconds(500));
        });
        const auto first = owner.nextRequest(5000, "WORDLARK_SELECTION");
        QVERIFY(first);
        QCOMPARE(first->selection, owner.first());
        // Held past the reader's patience: it moves on to the second selection.
        const auto second = owner.nextRequest(5000, "WORDLARK_SELECTION");
        QVERIFY(second);
        QCOMPARE(second->selection, owner.second());
        owner.answer(*first, "first text");
        owner.answer(*second, {});
        for (;;) {
            const auto next = owner.nextRequest(1000, "WORDLARK_SELECTION");
            if (!next)
                break;
            owner.answer(*next, next->selection == owner.first() ? "first text" : "second text");
        }
        reader.join();
        QCOMPARE(read.size(), 2);
        QVERIFY(read[0].owned);
        QVERIFY(!read[0].complete);
        QVERIFY(read[1].complete);
        QCOMPARE(read[1].formats.size(), 1);
        QCOMPARE(read[1].formats[0].first, QByteArray("UTF8_STRING"));
        QCOMPARE(read[1].formats[0].second, QByteArray("second text"));
    }

    // A dictionary entry may hold a line break, or an imported one a control character: a
    // terminal would take a line break as Return and run the line so far, and no program is to
    // be told anything but text. With auto-copy the clipboard still gets the result as it is.
    void noProgramGetsALineBreak_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("keepOnClipboard");
        QTest::newRow("terminal") << u"xterm"_s << false;
        QTest::newRow("GTK entry") << u"gtk"_s << false;
        QTest::newRow("terminal, auto-copy") << u"xterm"_s << true;
    }
    void noProgramGetsALineBreak()
    {
        QFETCH(QString, target);
        QFETCH(bool, keepOnClipboard);
        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        std::unique_ptr<Target> window;
        if (target == u"xterm")
            window = std::make_unique<XtermTarget>(m_dir.filePath(u"xterm-line"_s));
        else
            window = std::make_unique<GtkTarget>();
        QVERIFY(window->open());
        QVERIFY(window->focus());
        TextInserter inserter;
        Answers answers;
        const QString result = u"touch x\nls\r\n여섯\t일곱\x1b여덟"_s;
        inserter.insert(result, keepOnClipboard, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_s});
        QTRY_COMPARE_WITH_TIMEOUT(window->text(), u"touch x ls 여섯 일곱여덟"_s, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(QClipboard::Clipboard),
                                  keepOnClipboard ? result : u"이전 클립보드"_s, 5000);
        QTRY_COMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_s);
    }

    // The keys go where the user was typing when the result arrived, or nowhere: here the
    // shortcut's Control is still held, and by the time it is let go another window has the
    // keyboard.
    void aWindowThatTookTheKeyboardMeanwhileGetsNothing()
    {
        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        GtkTarget first;
        XtermTarget second(m_dir.filePath(u"xterm-other"_s));
        QVERIFY(first.open());
        QVERIFY(second.open());
        // Both mapped before the first gets the keyboard: a window mapped later takes it.
        QVERIFY(!second.windowId().isEmpty());
        QVERIFY(first.focus());
        QTest::qWait(300);
        QVERIFY(first.focus());
        QVERIFY(xdotool({u"keydown"_s, u"ctrl"_s}));
        const auto release = qScopeGuard([] { xdotool({u"keyup"_s, u"ctrl"_s}); });
        TextInserter inserter;
        Answers answers;
        inserter.insert(u"하나 다섯"_s, false, answers.recorder());
        QTest::qWait(300);
        QVERIFY(answers.said.isEmpty()); // still waiting for Control
        QVERIFY(second.focus());
        QVERIFY(xdotool({u"keyup"_s, u"ctrl"_s}));
        QTRY_COMPARE_WITH_TIMEOUT(answers.said, QStringList{TextInserter::targetChangedMessage()},
                                  TextInserter::modifierWaitMs + 2000);
        QTest::qWait(500);
        QCOMPARE(first.text(), QString());
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_s);
        QCOMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_s);
    }

    // A clipboard history (CopyQ, Klipper, GPaste, GNOME's) fetches every new clipboard at
    // once; the target here takes 300 ms per key. The target still gets the dictation, and the
    // user's clipboard comes back after the target itself fetched it.
    void aClipboardHistoryDoesNotCutThePasteShort()
    {
        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        GtkTarget slow(QString(), 300);
        QVERIFY(slow.open());
        QVERIFY(slow.focus());
        // Started once the window is found: its windows come and go, which upsets the search.
        QProcess history;
        history.start(u"bash"_s,
                      {u"-c"_s, u"while :; do xclip -o -selection clipboard >/dev/null 2>&1; "
                                "xclip -o -selection primary >/dev/null 2>&1; sleep 0.02; done"_s});
        QVERIFY(history.waitForStarted());
        const auto stop = qScopeGuard([&history] {
            history.kill();
            history.waitForFinished();
        });
        TextInserter inserter;
        Answers answers;
        inserter.insert(u"받아쓴 글"_s, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_s});
        QTRY_COMPARE_WITH_TIMEOUT(slow.text(), u"받아쓴 글"_s, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_s,
                                  TextInserter::restoreTimeoutMs + 2000);
        QCOMPARE(slow.text(), u"받아쓴 글"_s);
    }

    // Contents the inserter cannot copy first (its owner does not answer, or they are too
    // large) would be lost for good: nothing is inserted, and the clipboard stays the user's.
    void contentsThatCannotBeKeptAreNeverReplaced_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("an owner that does not answer") << u"stopped"_s;
        QTest::newRow("65 MB on the clipboard") << u"large"_s;
    }
    void contentsThatCannotBeKeptAreNeverReplaced()
    {
        QFETCH(QString, owner);
        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        GtkTarget field;
        QVERIFY(field.open());
        QVERIFY(field.focus());
        QString pid;
        const auto endOwner = qScopeGuard([&pid] {
            if (pid.isEmpty())
                return;
            QProcess::execute(u"kill"_s, {u"-CONT"_s, pid});
            QProcess::execute(u"kill"_s, {pid});
        });
        const QByteArray large(65 << 20, 'x');
        if (owner == u"large") {
            // This test's own clipboard, which it serves as long as it likes.
            QGuiApplication::clipboard()->setText(QString::fromLatin1(large),
                                                  QClipboard::Clipboard);
        } else {
            const QString content = m_dir.filePath(u"clipboard-content"_s);
            QFile file(content);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("USER CLIPBOARD");
            file.close();
            // xclip keeps serving the clipboard from a child of its own, which then stops.
            QVERIFY(runResponsive(u"xclip"_s,
                                  {u"-selection"_s, u"clipboard"_s, u"-i"_s, content}) == 0);
            runResponsive(u"pgrep"_s,
                          {u"-n"_s, u"-f"_s, u"xclip -selection clipboard -i "_s + content}, &pid);
            pid = pid.trimmed();
            QVERIFY(!pid.isEmpty());
            QCOMPARE(QProcess::execute(u"kill"_s, {u"-STOP"_s, pid}), 0);
        }

        TextInserter inserter;
        Answers answers;
        inserter.insert(u"받아쓴 글"_s, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said,
                                  QStringList{TextInserter::clipboardNotKeptMessage()}, 20000);
        QTest::qWait(300);
        QCOMPARE(field.text(), QString());
        if (owner == u"large") {
            QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
            QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard).size(),
                     large.size());
        } else {
            // Still the stopped program's: nothing took it over.
            QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        }
    }

    // The user was typing Hangul and a syllable is still being composed when the result
    // arrives: it is committed first, then the result follows it, once each.
    void aSyllableBeingComposedIsCommittedFirst_data()
    {
        QTest::addColumn<QString>("inputMethod");
        QTest::newRow("ibus-hangul") << u"ibus"_s;
        QTest::newRow("fcitx5-hangul") << u"fcitx5"_s;
    }
    void aSyllableBeingComposedIsCommittedFirst()
    {
        QFETCH(QString, inputMethod);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Settings go to a key file or the profile in the test session's throwaway home.
        env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
        const auto runWith = [&env](const QString& program, const QStringList& arguments) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, arguments);
            return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
                   p.exitCode() == 0;
        };
        const bool ibus = inputMethod == u"ibus";
        QProcess daemon;
        daemon.setProcessEnvironment(env);
        daemon.setStandardOutputFile(QProcess::nullDevice());
        daemon.setStandardErrorFile(QProcess::nullDevice());
        if (ibus) {
            QVERIFY(runWith(u"gsettings"_s, {u"set"_s, u"org.freedesktop.ibus.engine.hangul"_s,
                                             u"initial-input-mode"_s, u"hangul"_s}));
            daemon.start(u"ibus-daemon"_s, {u"--xim"_s, u"--replace"_s, u"--panel=disable"_s});
        } else {
            const QString folder =
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                u"/fcitx5"_s;
            QVERIFY(QDir().mkpath(folder));
            QFile profile(folder + u"/profile"_s);
            QVERIFY(profile.open(QIODevice::WriteOnly));
            profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=hangul\n\n"
                          "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                          "[Groups/0/Items/1]\nName=hangul\nLayout=\n\n"
                          "[GroupOrder]\n0=Default\n");
            profile.close();
            daemon.start(u"fcitx5"_s, {u"--replace"_s,
                                       u"--disable=wayland,kimpanel,classicui,notificationitem"_s});
        }
        QVERIFY(daemon.waitForStarted());
        const auto stopDaemon = qScopeGuard([&] {
            if (ibus)
                runWith(u"ibus"_s, {u"exit"_s});
            else
                daemon.terminate();
            if (!daemon.waitForFinished(3000))
                daemon.kill();
        });
        if (ibus)
            QTRY_VERIFY_WITH_TIMEOUT(runWith(u"ibus"_s, {u"engine"_s, u"hangul"_s}), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(runWith(u"fcitx5-remote"_s, {}), 10000);

        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        GtkTarget field(ibus ? u"ibus"_s : u"fcitx"_s);
        QVERIFY(field.open());
        QVERIFY(field.focus());
        QTest::qWait(300);
        if (!ibus) // fcitx5 starts each window with the keyboard layout; switch to Hangul
            QVERIFY(runWith(u"fcitx5-remote"_s, {u"-s"_s, u"hangul"_s}));
        // ㅎ ㅏ ㄴ on the two-set layout: "한", still open for a final consonant.
        QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"50"_s, u"gks"_s}));
        QTest::qWait(300);
        QCOMPARE(field.text(), QString()); // composing, not committed yet

        TextInserter inserter;
        Answers answers;
        inserter.insert(u"하나 다섯"_s, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_s});
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), u"한하나 다섯"_s, 10000);
        QTest::qWait(300);
        QCOMPARE(field.text(), u"한하나 다섯"_s);
    }
};

QTEST_MAIN(TextInserterTest)
#include "tst_textinserter.moc"
