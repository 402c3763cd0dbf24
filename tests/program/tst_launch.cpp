// The real program, started as a user would, on the test session's X server.
#include "TestSupport.h"
#include "TranscriberFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

// One running copy of the program with its trace on stderr.
using Program = TestSupport::RunningProgram;

void pressKey(const QString& key)
{
    // XTEST, so that the press goes through the server's grabs like a real keyboard.
    QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, key}), 0);
}

} // namespace

class TestLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcessEnvironment m_env;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        m_env = QProcessEnvironment::systemEnvironment();
        // A home of its own: no model, no settings, no other copy of the program.
        m_env.insert(u"HOME"_s, m_home.path());
        m_env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        m_env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        QDir().mkpath(m_home.filePath(u"runtime"_s));
        QFile::setPermissions(m_home.filePath(u"runtime"_s), QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
        m_env.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"runtime"_s));
        m_env.insert(u"QT_LOGGING_RULES"_s, u"wordlark.model.debug=true"_s);
    }

    void shortcutStartsDictationAndSecondCopyReplacesFirst()
    {
        Program first(m_env);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(first.waitFor(u"hotkey F5 registered"_s), qPrintable(first.log()));

        pressKey(u"F5"_s);
        QVERIFY2(first.waitFor(u"phase AppModel::Phase::Starting"_s), qPrintable(first.log()));
        QVERIFY2(first.waitFor(u"phase AppModel::Phase::Idle"_s), qPrintable(first.log()));
        // No Korean model on this machine: the user reads how to install one.
        QVERIFY2(first.waitFor(u"notice "_s + message(TranscriberFailure::onDeviceUnsupported)),
                 qPrintable(first.log()));

        // A headless run neither asks the running copy to quit nor takes the shortcut.
        QTemporaryDir work;
        QProcess headless;
        headless.setProcessEnvironment(m_env);
        headless.start(QStringLiteral(WORDLARK_EXECUTABLE),
                       {u"--transcribe-file"_s, work.filePath(u"missing.wav"_s), u"--result"_s,
                        work.filePath(u"report.json"_s)});
        QVERIFY(headless.waitForFinished(20000));
        QVERIFY(QFile::exists(work.filePath(u"report.json"_s)));
        QCOMPARE(first.process().state(), QProcess::Running);

        Program second(m_env);
        second.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY(first.process().waitForFinished(10000));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        // Registered at once and once more 1.5 s later. The first attempt may be refused while
        // the old copy still holds the key; the later result is the one that stands.
        QVERIFY2(second.waitFor(u"hotkey F5 "_s), qPrintable(second.log()));
        QVERIFY2(second.waitFor(u"hotkey F5 registered"_s), qPrintable(second.log()));

        pressKey(u"F5"_s);
        QVERIFY2(second.waitFor(u"phase AppModel::Phase::Starting"_s), qPrintable(second.log()));
    }

    // A double click in a launcher, or autostart and a manual start together: one copy stays,
    // holds the shortcut and answers it.
    void startsAtTheSameTimeLeaveOneCopyWithTheShortcut()
    {
        std::vector<std::unique_ptr<Program>> copies;
        for (int i = 0; i < 4; ++i)
            copies.push_back(std::make_unique<Program>(m_env));
        copies[0]->start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(copies[0]->waitFor(u"hotkey F5 registered"_s), qPrintable(copies[0]->log()));
        for (int i = 1; i < 4; ++i)
            copies[size_t(i)]->start(QStringLiteral(WORDLARK_EXECUTABLE));
        const auto runningCount = [&] {
            return std::count_if(copies.begin(), copies.end(), [](const auto& p) {
                return p->process().state() != QProcess::NotRunning;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(runningCount(), 1, 30000);
        Program* survivor = std::find_if(copies.begin(), copies.end(), [](const auto& p) {
                                return p->process().state() != QProcess::NotRunning;
                            })->get();
        QTRY_VERIFY2_WITH_TIMEOUT(survivor->lastLineAfter(u"hotkey F5 "_s) == u"registered"_s,
                                  qPrintable(survivor->log() + u"\n--- others:\n"_s +
                                             [&] {
                                                 QString all;
                                                 for (const auto& p : copies)
                                                     all += p->log() + u"\n---\n"_s;
                                                 return all;
                                             }()),
                                  10000);
        for (const auto& p : copies) {
            if (p.get() != survivor)
                QCOMPARE(p->process().exitStatus(), QProcess::NormalExit);
        }
        pressKey(u"F5"_s);
        QVERIFY2(survivor->waitFor(u"phase AppModel::Phase::Starting"_s),
                 qPrintable(survivor->log()));
    }

    // A copy stopped with Ctrl+Z cannot let go in time: the new start says so and ends, and
    // the old copy, resumed, still holds the shortcut and answers it.
    void stoppedCopyIsNotJoinedByASecond()
    {
        Program first(m_env);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(first.waitFor(u"hotkey F5 registered"_s), qPrintable(first.log()));
        QCOMPARE(::kill(pid_t(first.process().processId()), SIGSTOP), 0);
        Program second(m_env);
        second.start(QStringLiteral(WORDLARK_EXECUTABLE));
        const bool secondEnded = second.process().waitForFinished(20000);
        ::kill(pid_t(first.process().processId()), SIGCONT);
        QVERIFY(secondEnded);
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 1);
        const QString err = QString::fromUtf8(second.process().readAllStandardError());
        QVERIFY2(err.contains(u"실행 중인 Wordlark가 제때 종료되지 않아"_s), qPrintable(err));
        QVERIFY2(!err.contains(u"hotkey F5"_s), qPrintable(err));

        pressKey(u"F5"_s);
        QVERIFY2(first.waitFor(u"phase AppModel::Phase::Starting"_s), qPrintable(first.log()));
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    // A desktop's own shortcut bound to `wordlark --toggle` drives the running copy; a start
    // asking only for a window leaves that copy running.
    void toggleAndWindowRequestsReachTheRunningCopy()
    {
        auto runOnce = [&](const QStringList& args, QString* err = nullptr) {
            QProcess p;
            p.setProcessEnvironment(m_env);
            p.start(QStringLiteral(WORDLARK_EXECUTABLE), args);
            if (!p.waitForFinished(10000))
                return -1;
            if (err)
                *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString err;
        QCOMPARE(runOnce({u"--toggle"_s}, &err), 1);
        QVERIFY2(err.contains(u"실행 중인 Wordlark가 없습니다"_s), qPrintable(err));

        Program first(m_env);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(first.waitFor(u"hotkey F5 registered"_s), qPrintable(first.log()));
        QCOMPARE(runOnce({u"--toggle"_s}), 0);
        QVERIFY2(first.waitFor(u"phase AppModel::Phase::Starting"_s), qPrintable(first.log()));
        QCOMPARE(runOnce({u"--show-panel"_s}), 0);
        QCOMPARE(runOnce({u"--show-settings"_s}), 0);
        QTest::qWait(300);
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    // A logout or Ctrl+C ends the program as its Quit item does: a settings save still being
    // written is finished and the instance socket is released.
    void terminationSignalsEndTheProgramCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalsEndTheProgramCleanly()
    {
        QFETCH(int, signal);
        Program first(m_env);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(first.waitFor(u"hotkey F5 registered"_s), qPrintable(first.log()));
        const QString socket = m_home.filePath(u"runtime/org.wordlark.Wordlark"_s);
        QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));
        QCOMPARE(::kill(pid_t(first.process().processId()), signal), 0);
        QVERIFY(first.process().waitForFinished(10000));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
    }

    // On Xwayland every logout takes the X server away before anything else: the program is
    // ended by Qt from inside its event loop, and still removes its socket.
    void losingTheDisplayRemovesTheSocket()
    {
        int number = 170;
        while (QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) ||
               QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)))
            ++number;
        QProcess server;
        server.start(u"Xvfb"_s, {u":%1"_s.arg(number), u"-nolisten"_s, u"tcp"_s});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)), 10000);

        QProcessEnvironment env = m_env;
        env.insert(u"DISPLAY"_s, u":%1"_s.arg(number));
        Program first(env);
        first.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(first.waitFor(u"hotkey F5 registered"_s), qPrintable(first.log()));
        const QString socket = m_home.filePath(u"runtime/org.wordlark.Wordlark"_s);
        QVERIFY(QFileInfo::exists(socket));

        server.kill();
        QVERIFY(server.waitForFinished());
        QVERIFY(first.process().waitForFinished(10000));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFileInfo::exists(socket));
    }

    // With no XDG_RUNTIME_DIR and no private place to record its folder, a second copy could
    // not be found: the program says so instead of running unguarded.
    void withoutASafeFolderTheProgramDoesNotStart()
    {
        QTemporaryDir cache;
        QVERIFY(QDir(cache.path()).mkdir(u"wordlark"_s));
        QFile::setPermissions(cache.filePath(u"wordlark"_s), QFileDevice::Permissions(0x7777));
        QProcessEnvironment env = m_env;
        env.remove(u"XDG_RUNTIME_DIR"_s);
        env.insert(u"XDG_CACHE_HOME"_s, cache.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY(p.waitForFinished(10000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(u"안전한 폴더가 없어서 시작하지 않습니다"_s), qPrintable(err));
    }

    void withoutReachableDisplayTheDesktopProgramExplains_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::newRow("no display") << QString() << QString() << QString();
        // Nothing listens on display 987 of this machine.
        QTest::newRow("unreachable display") << u":987"_s << QString() << QString();
        QTest::newRow("unreachable display, xcb asked for") << u":987"_s << QString() << u"xcb"_s;
        QTest::newRow("Wayland only") << QString() << u"wayland-0"_s << QString();
    }

    void withoutReachableDisplayTheDesktopProgramExplains()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QProcessEnvironment env = m_env;
        const auto set = [&env](const QString& name, const QString& value) {
            if (value.isEmpty())
                env.remove(name);
            else
                env.insert(name, value);
        };
        set(u"DISPLAY"_s, display);
        set(u"WAYLAND_DISPLAY"_s, wayland);
        set(u"QT_QPA_PLATFORM"_s, platform);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY(p.waitForFinished(10000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit); // not aborted
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(u"화면에 연결할 수 없습니다"_s), qPrintable(err));
        QVERIFY2(err.contains(u"DISPLAY"_s), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
