// Inserting a result where the user types, in this process: where it must not go, the desktop's
// remote-desktop portal on a Wayland desktop (a stand-in on a private bus), a terminal, which
// must never get a line break, and a Korean input method holding a syllable being composed.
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

using namespace InsertTargets;
using PortalTestBus::answerTimeout;

namespace {

const QStringList shiftInsert{u"keysym 0xffe1 1"_qs, u"keysym 0xff63 1"_qs, u"keysym 0xff63 0"_qs,
                              u"keysym 0xffe1 0"_qs};

// What each insert answered, in order; "ok" for no failure.
struct Answers {
    QStringList said;
    TextInserting::Done recorder()
    {
        return [this](const std::optional<QString>& failure) {
            said.append(failure.value_or(u"ok"_qs));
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
        QGuiApplication::clipboard()->setText(u"이전 클립보드"_qs, QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(u"이전 선택"_qs, QClipboard::Selection);
    }

    void terminalsAreRecognizedByTheirClass_data()
    {
        QTest::addColumn<QByteArray>("windowClass");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("xterm") << QByteArray("XTerm") << true;
        QTest::newRow("GNOME Terminal") << QByteArray("Gnome-terminal") << true;
        QTest::newRow("Konsole") << QByteArray("konsole") << true;
        QTest::newRow("kitty") << QByteArray("kitty") << true;
        QTest::newRow("Alacritty") << QByteArray("Alacritty") << true;
        QTest::newRow("GNOME Console") << QByteArray("org.gnome.Console") << true;
        QTest::newRow("Firefox") << QByteArray("firefox") << false;
        QTest::newRow("gedit") << QByteArray("Gedit") << false;
        QTest::newRow("LibreOffice") << QByteArray("libreoffice-writer") << false;
        QTest::newRow("no class") << QByteArray() << false;
    }
    void terminalsAreRecognizedByTheirClass()
    {
        QFETCH(QByteArray, windowClass);
        QTEST(DesktopInsertion::isTerminal(windowClass), "terminal");
    }

    // A bare X server without a window manager: the keyboard goes to no window. The result
    // stays where it is, the user's clipboard too, and the panel says why.
    void noWindowHasTheKeyboard()
    {
        TextInserter inserter;
        QCOMPARE(inserter.route(), TextInserter::Route::KeyEvents);
        Answers answers;
        inserter.insert(u"하나 다섯"_qs, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{TextInserter::noTargetMessage()});
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_qs);

        // With auto-copy the text is on the clipboard all the same.
        inserter.insert(u"하나 다섯"_qs, true, answers.recorder());
        QTRY_COMPARE(answers.said.size(), 2);
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나 다섯"_qs);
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
        inserter.insert(u"하나 다섯"_qs, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_qs});
        QTest::qWait(200);
        QCOMPARE(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_qs);
        QCOMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_qs);
    }

    // On a Wayland desktop the paste key goes through the remote-desktop portal; where the
    // desktop has none or says no, the text stays on the clipboard and the user hears it once.
    void throughTheDesktopsPortal_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("keysSent");
        QTest::newRow("keys sent") << u"normal"_qs << QStringList{u"ok"_qs, u"ok"_qs} << true;
        QTest::newRow("the user says no")
            << u"refuse"_qs << QStringList{TextInserter::desktopRefusesMessage(), u"ok"_qs}
            << false;
        QTest::newRow("no remote desktop")
            << u"no-remote-desktop"_qs
            << QStringList{TextInserter::desktopRefusesMessage(), u"ok"_qs} << false;
        QTest::newRow("no portal")
            << QString() << QStringList{TextInserter::desktopRefusesMessage(), u"ok"_qs} << false;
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
        const QDBusConnection connection =
            QDBusConnection::connectToBus(bus.address, u"inserter-%1"_qs.arg(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(connection.isConnected());
        TextInserter inserter(connection);
        QCOMPARE(inserter.route(), TextInserter::Route::DesktopService);

        Answers answers;
        inserter.insert(u"하나 다섯"_qs, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said.size(), 1, answerTimeout);
        if (keysSent) {
            QDBusInterface test(u"org.freedesktop.portal.Desktop"_qs, u"/test"_qs,
                                u"org.wordlark.PortalTest"_qs, connection);
            const QDBusReply<QStringList> keys = test.call(u"Keys"_qs);
            QVERIFY2(keys.isValid(), qPrintable(keys.error().message()));
            QCOMPARE(keys.value(), shiftInsert);
            QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나 다섯"_qs);
            // Nobody pasted: the user's contents come back after the time limit.
            QTRY_COMPARE_WITH_TIMEOUT(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_qs,
                                      TextInserter::restoreTimeoutMs + 2000);
        } else {
            // The user pastes by hand; their primary selection is theirs again.
            QCOMPARE(clipboardText(QClipboard::Clipboard), u"하나 다섯"_qs);
            QTRY_COMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_qs);
        }
        QCOMPARE(clipboardText(QClipboard::Selection), u"이전 선택"_qs);

        inserter.insert(u"여섯"_qs, false, answers.recorder());
        QTRY_COMPARE_WITH_TIMEOUT(answers.said, said, answerTimeout);
        if (!keysSent)
            QCOMPARE(clipboardText(QClipboard::Clipboard), u"여섯"_qs);
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // A dictionary entry may hold a line break; a terminal would take it as Return and run the
    // line so far.
    void aTerminalGetsNoLineBreak()
    {
        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        XtermTarget terminal(m_dir.filePath(u"xterm-line"_qs));
        QVERIFY(terminal.open());
        QVERIFY(terminal.focus());
        TextInserter inserter;
        Answers answers;
        inserter.insert(u"하나\n다섯\r\n여섯"_qs, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(terminal.text(), u"하나 다섯 여섯"_qs, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(QClipboard::Clipboard), u"이전 클립보드"_qs, 5000);
    }

    // The user was typing Hangul and a syllable is still being composed when the result
    // arrives: it is committed first, then the result follows it, once each.
    void aSyllableBeingComposedIsCommittedFirst_data()
    {
        QTest::addColumn<QString>("inputMethod");
        QTest::newRow("ibus-hangul") << u"ibus"_qs;
        QTest::newRow("fcitx5-hangul") << u"fcitx5"_qs;
    }
    void aSyllableBeingComposedIsCommittedFirst()
    {
        QFETCH(QString, inputMethod);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Settings go to a key file or the profile in the test session's throwaway home.
        env.insert(u"GSETTINGS_BACKEND"_qs, u"keyfile"_qs);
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
            QVERIFY(runWith(u"gsettings"_qs, {u"set"_qs, u"org.freedesktop.ibus.engine.hangul"_qs,
                                             u"initial-input-mode"_qs, u"hangul"_qs}));
            daemon.start(u"ibus-daemon"_qs, {u"--xim"_qs, u"--replace"_qs, u"--panel=disable"_qs});
        } else {
            const QString folder =
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                u"/fcitx5"_qs;
            QVERIFY(QDir().mkpath(folder));
            QFile profile(folder + u"/profile"_qs);
            QVERIFY(profile.open(QIODevice::WriteOnly));
            profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=hangul\n\n"
                          "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                          "[Groups/0/Items/1]\nName=hangul\nLayout=\n\n"
                          "[GroupOrder]\n0=Default\n");
            profile.close();
            daemon.start(u"fcitx5"_qs,
                         {u"--replace"_qs, u"--disable=wayland,kimpanel,classicui,notificationitem"_qs});
        }
        QVERIFY(daemon.waitForStarted());
        const auto stopDaemon = qScopeGuard([&] {
            if (ibus)
                runWith(u"ibus"_qs, {u"exit"_qs});
            else
                daemon.terminate();
            if (!daemon.waitForFinished(3000))
                daemon.kill();
        });
        if (ibus)
            QTRY_VERIFY_WITH_TIMEOUT(runWith(u"ibus"_qs, {u"engine"_qs, u"hangul"_qs}), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(runWith(u"fcitx5-remote"_qs, {}), 10000);

        WindowManagerProcess windowManager;
        QVERIFY(windowManager.start());
        GtkTarget field(ibus ? u"ibus"_qs : u"fcitx"_qs);
        QVERIFY(field.open());
        QVERIFY(field.focus());
        QTest::qWait(300);
        if (!ibus) // fcitx5 starts each window with the keyboard layout; switch to Hangul
            QVERIFY(runWith(u"fcitx5-remote"_qs, {u"-s"_qs, u"hangul"_qs}));
        // ㅎ ㅏ ㄴ on the two-set layout: "한", still open for a final consonant.
        QVERIFY(xdotool({u"type"_qs, u"--delay"_qs, u"50"_qs, u"gks"_qs}));
        QTest::qWait(300);
        QCOMPARE(field.text(), QString()); // composing, not committed yet

        TextInserter inserter;
        Answers answers;
        inserter.insert(u"하나 다섯"_qs, false, answers.recorder());
        QTRY_COMPARE(answers.said, QStringList{u"ok"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), u"한하나 다섯"_qs, 10000);
        QTest::qWait(300);
        QCOMPARE(field.text(), u"한하나 다섯"_qs);
    }
};

QTEST_MAIN(TextInserterTest)
#include "tst_textinserter.moc"
