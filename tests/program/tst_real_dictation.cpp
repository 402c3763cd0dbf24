// Live dictation with the real recognizer and the generated tone model: a virtual microphone on
// the test session's sound server (a null sink whose monitor is remapped into a source) hears
// tones played with paplay. Also the whole program: shortcut, speech, shortcut, result.
#include "AppSettings.h"
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "SettingsStore.h"
#include "SherpaSpeechBackend.h"
#include "SpeechTranscriber.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using TestSupport::RunningProgram;

class RealDictationTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_data;
    QString m_twoPass; // both models: the offline one rereads each segment
    QString m_marks;   // the streaming model reading "마침표" and "삼십 분"
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_tones")};
    // Hears nothing: the default source while the settings choose m_microphone.
    TestSupport::VirtualMicrophone m_silent{QStringLiteral("wordlark_silent")};
    QString m_tones; // "하나 다섯"
    QString m_longTone;
    QString m_markTones; // "삼십 분 마침표" with the marks model

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString modelFolder() const { return m_data + QStringLiteral("/wordlark/models/ko-KR"); }

    // A transcriber over the live backend with the real recognizer, hearing the microphone.
    std::unique_ptr<SpeechTranscriber> liveTranscriber()
    {
        SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
        services.modelFolders = {modelFolder()};
        services.inputDevice = m_microphone.device();
        if (!services.inputDevice)
            return {};
        return std::make_unique<SpeechTranscriber>(
            std::make_unique<SherpaSpeechBackend>(std::nullopt, services), 2.0);
    }

    void play(QProcess& player, const QString& file)
    {
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=") + m_microphone.sink(), file});
        QVERIFY(player.waitForStarted());
    }

    static bool audioServerAnswers()
    {
        return TestSupport::run(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0;
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        m_microphone.unload();
        m_silent.unload();
        // Let the sound server take in the removal while the application is whole.
        QTest::qWait(200);
    }

    void initTestCase()
    {
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("no audio server: run the tests through scripts/test-session");
        m_data = path(QStringLiteral("data"));
        const QString problem =
            TestSupport::installModel(QStringLiteral(TONE_MODEL_ARCHIVE), modelFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_twoPass = path(QStringLiteral("two-pass"));
        for (const auto& [archive, id] :
             {std::pair(QStringLiteral(TONE_MODEL_ARCHIVE), QStringLiteral("ko-KR")),
              std::pair(QStringLiteral(OFFLINE_TONE_MODEL_ARCHIVE),
                        QStringLiteral("ko-KR-offline"))}) {
            const QString installed = TestSupport::installModel(
                archive, m_twoPass + QStringLiteral("/wordlark/models/") + id);
            QVERIFY2(installed.isEmpty(), qPrintable(installed));
        }
        m_tones = path(QStringLiteral("tones.wav"));
        QCOMPARE(TestSupport::tones(m_tones, TestSupport::oneFiveTones), QString());
        m_marks = path(QStringLiteral("marks"));
        const QString marks =
            TestSupport::installModel(QStringLiteral(TONE_MODEL_SPOKEN_MARKS_ARCHIVE),
                                      m_marks + QStringLiteral("/wordlark/models/ko-KR"));
        QVERIFY2(marks.isEmpty(), qPrintable(marks));
        m_markTones = path(QStringLiteral("mark-tones.wav"));
        QCOMPARE(TestSupport::tones(m_markTones, {QStringLiteral("gap:0.3"), QStringLiteral("high"),
                                                  QStringLiteral("gap:0.8"), QStringLiteral("low"),
                                                  QStringLiteral("gap:0.2")}),
                 QString());
        m_longTone = path(QStringLiteral("long.wav"));
        QCOMPARE(TestSupport::tones(m_longTone, {QStringLiteral("gap:0.3"), QStringLiteral("low"),
                                                 QStringLiteral("gap:0.8"), QStringLiteral("low")}),
                 QString());

        QVERIFY(m_microphone.load());
        QVERIFY(m_silent.load());
    }

    // Everything the microphone heard reaches the recognizer, up to the moment of the stop.
    void liveModeRecognizesWhatTheMicrophoneHears()
    {
        const auto live = liveTranscriber();
        QVERIFY(live);
        SpeechTranscriber& transcriber = *live;
        QStringList partials;
        QList<std::pair<QString, std::optional<QString>>> finals;
        transcriber.onPartial = [&](const QString& text) { partials << text; };
        transcriber.onFinish = [&](const QString& text, const std::optional<QString>& failure) {
            finals.append({text, failure});
        };
        QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
        QTest::qWait(500); // the device opens
        QProcess player;
        play(player, m_tones);
        QVERIFY(player.waitForFinished(15000));
        QCOMPARE(player.exitCode(), 0);
        transcriber.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finals.size(), 1, 10000);
        QCOMPARE(finals.first().first, QStringLiteral("하나 다섯"));
        QCOMPARE(finals.first().second, std::nullopt);
        QVERIFY2(partials.contains(QStringLiteral("하나")), qPrintable(partials.join(u'|')));
    }

    // The models were released while unused: the next press records at once, and what is said
    // right after it is in the result although the model loads meanwhile. With both models,
    // the offline one rereads it too.
    void speechRightAfterAPressReachesModelsLoadedAgain_data()
    {
        QTest::addColumn<bool>("twoPass");
        QTest::addColumn<QString>("expected");
        QTest::newRow("live model") << false << QStringLiteral("하나 다섯");
        QTest::newRow("both models") << true << QStringLiteral("하나. 다섯?");
    }
    void speechRightAfterAPressReachesModelsLoadedAgain()
    {
        QFETCH(bool, twoPass);
        QFETCH(QString, expected);
        SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
        const QString data = twoPass ? m_twoPass : m_data;
        services.modelFolders = {data + QStringLiteral("/wordlark/models/ko-KR")};
        services.secondPassFolders = {data + QStringLiteral("/wordlark/models/ko-KR-offline")};
        services.inputDevice = m_microphone.device();
        QVERIFY(services.inputDevice);
        services.idleRelease = std::chrono::milliseconds(200);
        auto owned = std::make_unique<SherpaSpeechBackend>(std::nullopt, services);
        SherpaSpeechBackend& backend = *owned;
        int released = 0;
        backend.onModelsReleased = [&released] { ++released; };
        SpeechTranscriber transcriber(std::move(owned), 2.0);
        backend.keepModelReady();
        QTRY_COMPARE_WITH_TIMEOUT(released, 1, 15000);

        for (int round = 1; round <= 2; ++round) {
            QList<std::pair<QString, std::optional<QString>>> finals;
            transcriber.onFinish = [&](const QString& text, const std::optional<QString>& failure) {
                finals.append({text, failure});
            };
            QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
            QProcess player;
            play(player, m_tones); // at once: the model is not loaded yet
            QVERIFY(player.waitForFinished(15000));
            QCOMPARE(player.exitCode(), 0);
            transcriber.stop();
            QTRY_COMPARE_WITH_TIMEOUT(finals.size(), 1, 10000);
            QCOMPARE(finals.first().first, expected);
            QCOMPARE(finals.first().second, std::nullopt);
            QTRY_COMPARE_WITH_TIMEOUT(released, 1 + round, 10000);
        }
    }

    // The sound server goes away mid-dictation: the user is told, and keeps what was said.
    void losingTheSoundServerEndsTheSessionWithItsReason()
    {
        const QString loop = qEnvironmentVariable("WORDLARK_TEST_PULSE_LOOP");
        if (loop.isEmpty())
            QSKIP("the test session does not restart its sound server");
        const auto live = liveTranscriber();
        QVERIFY(live);
        SpeechTranscriber& transcriber = *live;
        QStringList partials;
        QList<std::pair<QString, std::optional<QString>>> finals;
        transcriber.onPartial = [&](const QString& text) { partials << text; };
        transcriber.onFinish = [&](const QString& text, const std::optional<QString>& failure) {
            finals.append({text, failure});
        };
        QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
        QTest::qWait(500);
        QProcess player;
        play(player, m_longTone);
        QTRY_VERIFY_WITH_TIMEOUT(partials.contains(QStringLiteral("하나")), 10000);
        // The session's sound server runs in a loop that starts it again.
        QCOMPARE(TestSupport::run(QStringLiteral("pkill"), {QStringLiteral("-P"), loop}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finals.size(), 1, 10000);
        player.waitForFinished(5000);
        QVERIFY(finals.first().first.startsWith(QStringLiteral("하나")));
        QVERIFY(finals.first().second);
        QVERIFY2(finals.first().second->startsWith(QStringLiteral("음성 인식이 중단되었습니다. ")),
                 qPrintable(*finals.first().second));
        QTRY_VERIFY_WITH_TIMEOUT(audioServerAnswers(), 10000);
        // The modules went with the old server.
        QVERIFY(m_microphone.reload());
        QVERIFY(m_silent.reload());
    }

    // The program as the user runs it: the shortcut starts dictation, tones are "spoken", the
    // shortcut finishes it; the result is in the history and, with auto-copy, on the clipboard.
    // With the second model installed, as that model reads it.
    void shortcutDictationEndsInHistoryAndClipboard_data()
    {
        QTest::addColumn<bool>("twoPasses");
        // Where the tones are heard: "default" (the server's default source), "chosen" (the
        // microphone in the settings, while the default hears nothing), "missing" (the
        // settings name a microphone that is not connected: the default is used).
        QTest::addColumn<QString>("microphone");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<bool>("textSteps");
        QTest::addColumn<QString>("expected");
        const QString byDefault = QStringLiteral("default");
        QTest::newRow("streaming model only")
            << false << byDefault << false << true << QStringLiteral("하나 다섯");
        QTest::newRow("both models")
            << true << byDefault << false << true << QStringLiteral("하나. 다섯?");
        QTest::newRow("chosen microphone")
            << false << QStringLiteral("chosen") << false << true << QStringLiteral("하나 다섯");
        QTest::newRow("chosen microphone not connected")
            << false << QStringLiteral("missing") << false << true << QStringLiteral("하나 다섯");
        QTest::newRow("spoken mark and number")
            << false << byDefault << true << true << QStringLiteral("30분.");
        QTest::newRow("spoken mark and number, both switches off")
            << false << byDefault << true << false << QStringLiteral("삼십 분 마침표");
    }

    void shortcutDictationEndsInHistoryAndClipboard()
    {
        QFETCH(bool, twoPasses);
        QFETCH(QString, microphone);
        QFETCH(bool, marks);
        QFETCH(bool, textSteps);
        QFETCH(QString, expected);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        QVERIFY(m_microphone.device());
        const QString config = path(
            QStringLiteral("config-") +
            QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        {
            FilePreferencesStore preferences(config + QStringLiteral("/wordlark"));
            AppSettings settings;
            settings.autoCopy = true;
            settings.spokenPunctuation = textSteps;
            settings.numbersAsDigits = textSteps;
            if (microphone == QStringLiteral("chosen"))
                settings.microphone = {m_microphone.source(), QStringLiteral("받아쓰기 마이크")};
            else if (microphone == QStringLiteral("missing"))
                settings.microphone = {QStringLiteral("alsa_input.usb-unplugged"),
                                       QStringLiteral("빠진 마이크")};
            SettingsStore(preferences).save(settings);
        }
        const QString defaultSource =
            microphone == QStringLiteral("chosen") ? m_silent.source() : m_microphone.source();
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), defaultSource}),
                 0);
        RunningProgram program(QStringLiteral(WORDLARK_EXECUTABLE), path(QStringLiteral("home")),
                               config,
                               twoPasses ? m_twoPass
                               : marks   ? m_marks
                                         : m_data);
        QVERIFY(program.started());
        QVERIFY2(program.waitFor(QStringLiteral("hotkey F5 registered")),
                 qPrintable(program.log()));
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program.log()));
        QTest::qWait(500);
        QProcess player;
        play(player, marks ? m_markTones : m_tones);
        QVERIFY(player.waitForFinished(15000));
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program.log()));

        FilePreferencesStore preferences(config + QStringLiteral("/wordlark"));
        QTRY_VERIFY(!HistoryStore(preferences).load().entries().isEmpty());
        QCOMPARE(HistoryStore(preferences).load().entries().first().text, expected);
        QString clipboard;
        QTRY_COMPARE((TestSupport::run(QStringLiteral("xclip"),
                                       {QStringLiteral("-o"), QStringLiteral("-selection"),
                                        QStringLiteral("clipboard")},
                                       &clipboard),
                      clipboard),
                     expected);
    }

    // The whole program through a restart of the sound server in the middle of a dictation:
    // it survives, tells the user, and the next dictation records from the new server.
    void theProgramOutlivesItsSoundServer()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        const QString loop = qEnvironmentVariable("WORDLARK_TEST_PULSE_LOOP");
        if (loop.isEmpty())
            QSKIP("the test session does not restart its sound server");
        QVERIFY(m_microphone.device());
        const auto chooseMicrophone = [&] {
            return TestSupport::run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"),
                                                              m_microphone.source()}) == 0;
        };
        QVERIFY(chooseMicrophone());
        const QString config = path(QStringLiteral("outlives-config"));
        RunningProgram program(QStringLiteral(WORDLARK_EXECUTABLE),
                               path(QStringLiteral("outlives-home")), config, m_data);
        QVERIFY(program.started());
        QVERIFY2(program.waitFor(QStringLiteral("hotkey F5 registered")),
                 qPrintable(program.log()));
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program.log()));
        QTest::qWait(500);
        QProcess player;
        play(player, m_longTone);
        QTest::qWait(1500);
        QCOMPARE(TestSupport::run(QStringLiteral("pkill"), {QStringLiteral("-P"), loop}), 0);
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program.log()));
        player.waitForFinished(5000);
        QTest::qWait(500);
        QVERIFY(program.running());
        // What was said before the server went away is kept.
        FilePreferencesStore preferences(config + QStringLiteral("/wordlark"));
        QTRY_VERIFY(!HistoryStore(preferences).load().entries().isEmpty());
        QVERIFY(HistoryStore(preferences)
                    .load()
                    .entries()
                    .first()
                    .text.startsWith(QStringLiteral("하나")));

        QTRY_VERIFY_WITH_TIMEOUT(audioServerAnswers(), 10000);
        QVERIFY(m_microphone.reload());
        QVERIFY(m_silent.reload());
        QVERIFY(chooseMicrophone());
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Listening")),
                 qPrintable(program.log()));
        QTest::qWait(500);
        play(player, m_tones);
        QVERIFY(player.waitForFinished(15000));
        QVERIFY(RunningProgram::pressShortcut());
        QVERIFY2(program.waitFor(QStringLiteral("phase AppModel::Phase::Idle")),
                 qPrintable(program.log()));
        QTRY_COMPARE(HistoryStore(preferences).load().entries().first().text,
                     QStringLiteral("하나 다섯"));
    }
};

QTEST_GUILESS_MAIN(RealDictationTest)
#include "tst_real_dictation.moc"
