// The real program in a Wayland session: a headless weston with Xwayland. Its windows run
// through Xwayland; the shortcut comes from `wordlark --toggle` bound in the desktop, since
// this desktop offers no global shortcuts portal.
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "TestSupport.h"
#include "TranscriberFailure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int startTimeout = 15000;

// Reads a process's stderr until a line contains the text, after what was consumed before.
class LogReader {
public:
    explicit LogReader(QProcess& process) : m_process(process) {}

    bool waitFor(const QString& text, int timeoutMs = startTimeout)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            m_log += QString::fromUtf8(m_process.readAllStandardError());
            const qsizetype at = m_log.indexOf(text, m_consumed);
            if (at >= 0) {
                m_consumed = at + text.size();
                return true;
            }
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
    }
    QString log() const { return m_log; }
    qsizetype consumed() const { return m_consumed; }

private:
    QProcess& m_process;
    QString m_log;
    qsizetype m_consumed = 0;
};

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_weston;
    QString m_socket = QStringLiteral("wordlark-test-wayland");
    QString m_xDisplay;
    QProcessEnvironment m_env;

    int run(const QStringList& args, QString* err = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(WORDLARK_EXECUTABLE), args);
        if (!p.waitForFinished(10000))
            return -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }

    // The program's windows that are mapped on the Xwayland server.
    int mappedWindows()
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), m_xDisplay,
                                                QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!tree.waitForFinished(5000))
            return -1;
        int mapped = 0;
        // The window manager puts each window into a frame of its own; the program's windows
        // carry its class (a window without a class is Qt's own helper).
        static const QRegularExpression window(
            QStringLiteral("(0x[0-9a-f]+) \"[^\"]*\": \\(\"wordlark\""));
        auto it = window.globalMatch(QString::fromUtf8(tree.readAllStandardOutput()));
        while (it.hasNext()) {
            const QString id = it.next().captured(1);
            QProcess info;
            info.start(QStringLiteral("xwininfo"),
                       {QStringLiteral("-display"), m_xDisplay, QStringLiteral("-id"), id});
            info.waitForFinished(5000);
            if (QString::fromUtf8(info.readAllStandardOutput()).contains(u"IsViewable"_qs))
                ++mapped;
        }
        return mapped;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"weston"_qs).isEmpty() ||
            QStandardPaths::findExecutable(u"Xwayland"_qs).isEmpty())
            QSKIP("needs weston and Xwayland (scripts/install-deps installs them)");
        QVERIFY(m_home.isValid());
        const QString runtime = m_home.filePath(u"runtime"_qs);
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        // Xwayland puts its socket where every X server does.
        QDir().mkpath(u"/tmp/.X11-unix"_qs);

        QProcessEnvironment westonEnv = QProcessEnvironment::systemEnvironment();
        westonEnv.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
        westonEnv.remove(u"DISPLAY"_qs);
        westonEnv.remove(u"WAYLAND_DISPLAY"_qs);
        m_weston.setProcessEnvironment(westonEnv);
        m_weston.setWorkingDirectory(m_home.path());
        m_weston.start(u"weston"_qs,
                       {u"--backend=headless-backend.so"_qs, u"--socket="_qs + m_socket,
                        u"--width=1024"_qs, u"--height=768"_qs, u"--use-pixman"_qs,
                        u"--xwayland"_qs, u"--idle-time=0"_qs, u"--debug"_qs});
        LogReader westonLog(m_weston);
        static const QRegularExpression listening(
            QStringLiteral(R"(xserver listening on display (:\d+))"));
        QVERIFY2(westonLog.waitFor(u"xserver listening on display"_qs),
                 qPrintable(westonLog.log()));
        QTest::qWait(50);
        westonLog.waitFor(u"\n"_qs, 500);
        const QRegularExpressionMatch match = listening.match(westonLog.log());
        QVERIFY2(match.hasMatch(), qPrintable(westonLog.log()));
        m_xDisplay = match.captured(1);

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"HOME"_qs, m_home.path());
        m_env.insert(u"XDG_CONFIG_HOME"_qs, m_home.filePath(u"config"_qs));
        m_env.insert(u"XDG_DATA_HOME"_qs, m_home.filePath(u"data"_qs));
        // The runtime folder is the desktop's; the test session's sound server stays in its own.
        const QString soundRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!soundRuntime.isEmpty() && !m_env.contains(u"PULSE_SERVER"_qs))
            m_env.insert(u"PULSE_SERVER"_qs, u"unix:"_qs + soundRuntime + u"/pulse/native"_qs);
        m_env.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
        m_env.insert(u"XDG_SESSION_TYPE"_qs, u"wayland"_qs);
        m_env.insert(u"WAYLAND_DISPLAY"_qs, m_socket);
        m_env.insert(u"DISPLAY"_qs, m_xDisplay);
        m_env.remove(u"QT_QPA_PLATFORM"_qs);
        m_env.insert(u"QT_LOGGING_RULES"_qs, u"wordlark.model.debug=true"_qs);
    }

    void cleanupTestCase() { stop(m_weston); }

    // A whole dictation driven by the command a desktop keybinding runs: the generated tone
    // model hears tones on a virtual microphone between the two presses.
    void toggleCommandDictates()
    {
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != u"1"_qs)
            QFAIL("no audio server: run the tests through scripts/test-session");
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_qs);
        const QString problem = TestSupport::installModel(QStringLiteral(TONE_MODEL_ARCHIVE),
                                                          data + u"/wordlark/models/ko-KR"_qs);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString tones = dir.filePath(u"tones.wav"_qs);
        QCOMPARE(TestSupport::tones(
                     tones, {u"gap:0.3"_qs, u"low"_qs, u"gap:0.8"_qs, u"high"_qs, u"gap:0.2"_qs}),
                 QString());
        TestSupport::VirtualMicrophone microphone(u"wordlark_wayland"_qs);
        QVERIFY(microphone.load());
        QCOMPARE(TestSupport::run(u"pactl"_qs, {u"set-default-source"_qs, microphone.source()}), 0);

        const QString config = dir.filePath(u"config"_qs);
        QProcessEnvironment env = m_env;
        env.insert(u"XDG_DATA_HOME"_qs, data);
        env.insert(u"XDG_CONFIG_HOME"_qs, config);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(WORDLARK_EXECUTABLE));
        LogReader log(program);
        const auto guard = qScopeGuard([&] { stop(program); });
        QVERIFY2(log.waitFor(u"hotkey F5 refused"_qs), qPrintable(log.log()));

        QCOMPARE(run({u"--toggle"_qs}), 0);
        QVERIFY2(log.waitFor(u"phase AppModel::Phase::Listening"_qs), qPrintable(log.log()));
        QTest::qWait(500);
        QCOMPARE(TestSupport::run(u"paplay"_qs, {u"--device="_qs + microphone.sink(), tones}), 0);
        // Pressed again while listening: the dictation ends with what was heard.
        QCOMPARE(run({u"--toggle"_qs}), 0);
        QVERIFY2(log.waitFor(u"phase AppModel::Phase::Finishing"_qs), qPrintable(log.log()));
        QVERIFY2(log.waitFor(u"phase AppModel::Phase::Idle"_qs), qPrintable(log.log()));
        FilePreferencesStore preferences(config + u"/wordlark"_qs);
        QTRY_VERIFY(!HistoryStore(preferences).load().entries().isEmpty());
        QCOMPARE(HistoryStore(preferences).load().entries().first().text, u"하나 다섯"_qs);
        microphone.unload();
    }

    void startsShowsItsPanelAndFollowsTheToggleCommand()
    {
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--show-panel"_qs});
        LogReader log(program);
        const auto guard = qScopeGuard([&] { stop(program); });
        // No portal on this desktop: no shortcut is claimed that could not fire.
        QVERIFY2(log.waitFor(u"hotkey F5 refused"_qs), qPrintable(log.log()));
        QTRY_COMPARE_WITH_TIMEOUT(mappedWindows(), 1, startTimeout);

        // What a desktop keybinding bound to the command does, twice.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(run({u"--toggle"_qs}), 0);
            QVERIFY2(log.waitFor(u"phase AppModel::Phase::Starting"_qs), qPrintable(log.log()));
            QVERIFY2(log.waitFor(u"phase AppModel::Phase::Idle"_qs), qPrintable(log.log()));
            // No Korean model here: the notice says how to install one.
            QVERIFY2(log.waitFor(u"notice "_qs + message(TranscriberFailure::onDeviceUnsupported)),
                     qPrintable(log.log()));
        }
        QCOMPARE(program.state(), QProcess::Running);

        QCOMPARE(run({u"--show-settings"_qs}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(mappedWindows(), 2, startTimeout);
        QCOMPARE(program.state(), QProcess::Running);

        // A picture of the Wayland desktop with the panel and the settings, for a person to look
        // at.
        const QString shooter = QStandardPaths::findExecutable(u"weston-screenshooter"_qs);
        const QString pictures = qEnvironmentVariable("WORDLARK_SCREENSHOT_DIR");
        if (!shooter.isEmpty() && !pictures.isEmpty()) {
            QProcess shot;
            QProcessEnvironment env = m_env;
            env.remove(u"DISPLAY"_qs);
            shot.setProcessEnvironment(env);
            shot.setWorkingDirectory(pictures);
            QTest::qWait(1000); // both windows drawn
            shot.start(shooter, {});
            QVERIFY(shot.waitForFinished(10000));
        }
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_waylandsession.moc"
