// What a screen reader user hears while dictating into another window: the real program with
// Qt's accessibility bridge, the shortcut, the tones "하나 다섯" through a virtual microphone and
// the generated model; the events reach atspi_events.py over the accessibility bus as they reach
// Orca (which reads a notification that appears wherever the focus is).
#include "AppSettings.h"
#include "FilePreferencesStore.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::RunningProgram;

namespace {

// One event as atspi_events.py prints it.
struct Heard {
    QString kind; // "shown" or "name"
    QString role;
    QString name;
};

} // namespace

class AnnouncementsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;
    QString m_tones;
    QString m_silence;
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_announce")};
    QProcess m_listener;
    QString m_heardText;
    int m_runs = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    bool startListener()
    {
        m_heardText.clear();
        m_listener.setProcessChannelMode(QProcess::SeparateChannels);
        m_listener.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(ATSPI_EVENTS_SCRIPT), QStringLiteral("wordlark"),
                          QStringLiteral("--for"), QStringLiteral("120")});
        if (!m_listener.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && m_listener.state() == QProcess::Running) {
            m_listener.waitForReadyRead(100);
            m_heardText += QString::fromUtf8(m_listener.readAllStandardOutput());
            if (m_heardText.startsWith(QStringLiteral("ready\n")))
                return true;
        }
        return false;
    }

    void stopListener()
    {
        m_listener.terminate();
        if (!m_listener.waitForFinished(5000))
            m_listener.kill();
        m_listener.waitForFinished();
    }

    QList<Heard> heard()
    {
        m_heardText += QString::fromUtf8(m_listener.readAllStandardOutput());
        QList<Heard> events;
        for (const QString& line : m_heardText.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 3)
                events.append({fields.at(0), fields.at(1), fields.at(2)});
        }
        return events;
    }

    // The notifications heard so far, in order.
    QStringList notifications()
    {
        QStringList said;
        for (const Heard& h : heard())
            if (h.kind == QStringLiteral("shown") && h.role == QStringLiteral("notification"))
                said << h.name;
        return said;
    }

    // The status element's names, in order, without repeats (each read when its event came, so
    // a phase as short as finishing may be missed).
    QStringList statusNames()
    {
        QStringList names;
        for (const Heard& h : heard())
            if (h.kind == QStringLiteral("name") && h.role == QStringLiteral("status bar") &&
                (names.isEmpty() || names.constLast() != h.name))
                names << h.name;
        return names;
    }

    // Waits until `count` notifications were heard, reading what comes meanwhile.
    bool waitForNotifications(int count)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (notifications().size() >= count)
                return true;
            m_listener.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return false;
    }

    std::unique_ptr<RunningProgram> startProgram(bool autoCopy)
    {
        const QString config = path(QStringLiteral("config-%1").arg(++m_runs));
        AppSettings settings;
        settings.autoCopy = autoCopy;
        FilePreferencesStore preferences(config + QStringLiteral("/wordlark"));
        SettingsStore(preferences).save(settings);
        QProcessEnvironment extra;
        // Qt 6.4 puts its tree on the bus only when a screen reader is said to be running, or
        // when told to.
        extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        auto program = std::make_unique<RunningProgram>(QStringLiteral(WORDLARK_EXECUTABLE),
                                                        path(QStringLiteral("home")), config,
                                                        m_data, QStringList(), extra);
        if (!program->started() || !program->waitFor(QStringLiteral(" registered")))
            return {};
        return program;
    }

    void play(const QString& file)
    {
        QTest::qWait(500); // the device opens
        QVERIFY(m_microphone.play(file));
    }

    QString log() const { return m_heardText; }

    // One dictation with the shortcut, of the tones or of silence.
    void dictate(RunningProgram& program, bool speech)
    {
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program.log()));
        play(speech ? m_tones : m_silence);
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program.log()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("needs the X server and the sound server of scripts/test-session");
        m_data = path(QStringLiteral("data"));
        const QString problem = TestSupport::installModel(
            QStringLiteral(TONE_MODEL_ARCHIVE), m_data + QStringLiteral("/wordlark/models/ko-KR"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_tones = path(QStringLiteral("tones.wav"));
        QCOMPARE(TestSupport::tones(m_tones, TestSupport::oneFiveTones), QString());
        m_silence = path(QStringLiteral("silence.wav"));
        QCOMPARE(TestSupport::tones(m_silence, {QStringLiteral("gap:1.5")}), QString());
        QVERIFY(m_microphone.load());
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), m_microphone.source()}),
                 0);
    }

    void cleanup() { stopListener(); }
    void cleanupTestCase() { m_microphone.unload(); }

    void aDictationIsAnnounced_data()
    {
        QTest::addColumn<bool>("speech");
        QTest::addColumn<bool>("autoCopy");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("status");
        QTest::newRow("copied") << true << true
                                << QStringLiteral("받아쓴 글: 하나 다섯. 클립보드에 복사했습니다.")
                                << QStringLiteral("받아쓰기. 클립보드에 복사했습니다.");
        QTest::newRow("not copied") << true << false << QStringLiteral("받아쓴 글: 하나 다섯")
                                    << QStringLiteral("받아쓰기");
        QTest::newRow("nothing heard") << false << true << QStringLiteral("인식된 내용이 없습니다.")
                                       << QStringLiteral("받아쓰기. 인식된 내용이 없습니다.");
    }

    // Started with the shortcut while the keyboard is elsewhere: the start and the result are
    // said once each, in order, and the status element's name goes through the phases.
    void aDictationIsAnnounced()
    {
        QFETCH(bool, speech);
        QFETCH(bool, autoCopy);
        QFETCH(QString, result);
        QFETCH(QString, status);

        QVERIFY(startListener());
        const std::unique_ptr<RunningProgram> program = startProgram(autoCopy);
        QVERIFY(program);

        dictate(*program, speech);
        QVERIFY2(waitForNotifications(2), qPrintable(log()));
        QTest::qWait(500); // nothing more is said
        QCOMPARE(notifications(), (QStringList{QStringLiteral("듣는 중"), result}));

        const QStringList names = statusNames();
        QVERIFY2(names.contains(QStringLiteral("듣는 중")), qPrintable(log()));
        QCOMPARE(names.constLast(), status);
    }

    // Copying the result with the panel's button, as a screen reader user does, is said too,
    // also when the same words were said before.
    void aCopyIsAnnounced()
    {
        QVERIFY(startListener());
        const std::unique_ptr<RunningProgram> program = startProgram(false);
        QVERIFY(program);
        dictate(*program, true);
        QVERIFY2(waitForNotifications(2), qPrintable(log()));

        const QString copied = QStringLiteral("클립보드에 복사했습니다.");
        for (int presses = 1; presses <= 2; ++presses) {
            QProcess press;
            press.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ATSPI_TREE_SCRIPT), QStringLiteral("wordlark"),
                         QStringLiteral("--press"), QStringLiteral("push button"),
                         QStringLiteral("복사")});
            QVERIFY(press.waitForFinished(30000));
            QVERIFY2(press.exitCode() == 0, press.readAllStandardError().constData());
            QVERIFY2(waitForNotifications(2 + presses), qPrintable(log()));
            QCOMPARE(notifications().constLast(), copied);
        }
        QTest::qWait(500);
        QCOMPARE(notifications().size(), 4);
    }
};

QTEST_GUILESS_MAIN(AnnouncementsTest)
#include "tst_announcements.moc"
