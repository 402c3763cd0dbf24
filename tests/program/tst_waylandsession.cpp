// The real program in a Wayland session: a headless weston with Xwayland. Its windows run
// through Xwayland; the shortcut comes from `wordlark --toggle` bound in the desktop, since
// this desktop offers no global shortcuts portal.
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "TestSupport.h"
#include "TranscriberFailure.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTimeout = 15000;

using TestSupport::RunningProgram;

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<RunningProgram> m_weston;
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
            if (QString::fromUtf8(info.readAllStandardOutput()).contains(u"IsViewable"_s))
                ++mapped;
        }
        return mapped;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"weston"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"Xwayland"_s).isEmpty())
            QSKIP("needs weston and Xwayland (scripts/install-deps installs them)");
        QVERIFY(m_home.isValid());
        const QString runtime = m_home.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        // Xwayland puts its socket where every X server does.
        QDir().mkpath(u"/tmp/.X11-unix"_s);

        QProcessEnvironment westonEnv = QProcessEnvironment::systemEnvironment();
        westonEnv.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        westonEnv.remove(u"DISPLAY"_s);
        westonEnv.remove(u"WAYLAND_DISPLAY"_s);
        m_weston = std::make_unique<RunningProgram>(westonEnv);
        m_weston->process().setWorkingDirectory(m_home.path());
        m_weston->start(u"weston"_s, {u"--backend=headless-backend.so"_s, u"--socket="_s + m_socket,
                                      u"--width=1024"_s, u"--height=768"_s, u"--use-pixman"_s,
                                      u"--xwayland"_s, u"--idle-time=0"_s, u"--debug"_s});
        RunningProgram& westonLog = *m_weston;
        static const QRegularExpression listening(
            QStringLiteral(R"(xserver listening on display (:\d+))"));
        QVERIFY2(westonLog.waitFor(u"xserver listening on display"_s), qPrintable(westonLog.log()));
        QTest::qWait(50);
        westonLog.waitFor(u"\n"_s, 500);
        const QRegularExpressionMatch match = listening.match(westonLog.log());
        QVERIFY2(match.hasMatch(), qPrintable(westonLog.log()));
        m_xDisplay = match.captured(1);

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"HOME"_s, m_home.path());
        m_env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        m_env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        // The runtime folder is the desktop's; the test session's sound server stays in its own.
        const QString soundRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!soundRuntime.isEmpty() && !m_env.contains(u"PULSE_SERVER"_s))
            m_env.insert(u"PULSE_SERVER"_s, u"unix:"_s + soundRuntime + u"/pulse/native"_s);
        m_env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        m_env.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
        m_env.insert(u"WAYLAND_DISPLAY"_s, m_socket);
        m_env.insert(u"DISPLAY"_s, m_xDisplay);
        m_env.remove(u"QT_QPA_PLATFORM"_s);
        m_env.insert(u"QT_LOGGING_RULES"_s, u"wordlark.model.debug=true"_s);
    }

    void cleanupTestCase() { m_weston.reset(); }

    // A whole dictation driven by the command a desktop keybinding runs: the generated tone
    // model hears tones on a virtual microphone between the two presses.
    void toggleCommandDictates()
    {
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != u"1"_s)
            QFAIL("no audio server: run the tests through scripts/test-session");
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        const QString problem = TestSupport::installModel(QStringLiteral(TONE_MODEL_ARCHIVE),
                                                          data + u"/wordlark/models/ko-KR"_s);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString tones = dir.filePath(u"tones.wav"_s);
        QCOMPARE(TestSupport::tones(
                     tones, {u"gap:0.3"_s, u"low"_s, u"gap:0.8"_s, u"high"_s, u"gap:0.2"_s}),
                 QString());
        TestSupport::VirtualMicrophone microphone(u"wordlark_wayland"_s);
        QVERIFY(microphone.load());
        QCOMPARE(TestSupport::run(u"pactl"_s, {u"set-default-source"_s, microphone.source()}), 0);

        const QString config = dir.filePath(u"config"_s);
        QProcessEnvironment env = m_env;
        env.insert(u"XDG_DATA_HOME"_s, data);
        env.insert(u"XDG_CONFIG_HOME"_s, config);
        RunningProgram log(env);
        log.start(QStringLiteral(WORDLARK_EXECUTABLE));
        QVERIFY2(log.waitFor(u"hotkey F5 refused"_s), qPrintable(log.log()));

        QCOMPARE(run({u"--toggle"_s}), 0);
        QVERIFY2(log.waitFor(u"phase AppModel::Phase::Listening"_s), qPrintable(log.log()));
        QTest::qWait(500);
        QCOMPARE(TestSupport::run(u"paplay"_s, {u"--device="_s + microphone.sink(), tones}), 0);
        // Pressed again while listening: the dictation ends with what was heard.
        QCOMPARE(run({u"--toggle"_s}), 0);
        QVERIFY2(log.waitFor(u"phase AppModel::Phase::Finishing"_s), qPrintable(log.log()));
        QVERIFY2(log.waitFor(u"phase AppModel::Phase::Idle"_s), qPrintable(log.log()));
        FilePreferencesStore preferences(config + u"/wordlark"_s);
        QTRY_VERIFY(!HistoryStore(preferences).load().entries().isEmpty());
        QCOMPARE(HistoryStore(preferences).load().entries().first().text, u"하나 다섯"_s);
        microphone.unload();
    }

    void startsShowsItsPanelAndFollowsTheToggleCommand()
    {
        RunningProgram log(m_env);
        log.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--show-panel"_s});
        // No portal on this desktop: no shortcut is claimed that could not fire.
        QVERIFY2(log.waitFor(u"hotkey F5 refused"_s), qPrintable(log.log()));
        QTRY_COMPARE_WITH_TIMEOUT(mappedWindows(), 1, startTimeout);

        // What a desktop keybinding bound to the command does, twice.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(run({u"--toggle"_s}), 0);
            QVERIFY2(log.waitFor(u"phase AppModel::Phase::Starting"_s), qPrintable(log.log()));
            QVERIFY2(log.waitFor(u"phase AppModel::Phase::Idle"_s), qPrintable(log.log()));
            // No Korean model here: the notice says how to install one.
            QVERIFY2(log.waitFor(u"notice "_s + message(TranscriberFailure::onDeviceUnsupported)),
                     qPrintable(log.log()));
        }
        QVERIFY(log.running());

        QCOMPARE(run({u"--show-settings"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(mappedWindows(), 2, startTimeout);
        QVERIFY(log.running());

        // A picture of the Wayland desktop with the panel and the settings, for a person to look
        // at.
        const QString shooter = QStandardPaths::findExecutable(u"weston-screenshooter"_s);
        const QString pictures = qEnvironmentVariable("WORDLARK_SCREENSHOT_DIR");
        if (!shooter.isEmpty() && !pictures.isEmpty()) {
            QProcess shot;
            QProcessEnvironment env = m_env;
            env.remove(u"DISPLAY"_s);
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
