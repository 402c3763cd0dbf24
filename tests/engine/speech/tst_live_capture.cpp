#include "AudioLevel.h"
#include "FakeSherpaOnnx.h"
#include "LiveCapture.h"
#include "SherpaSpeechBackend.h"
#include "SpeechNotices.h"
#include "TestSupport.h"
#include "TranscriberFailure.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

// Live capture against the session's real audio server: a null sink with a remapped source
// acts as the microphone and paplay speaks into it.
class LiveCaptureTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_vmic")};
    TestSupport::VirtualMicrophone m_headset{QStringLiteral("wordlark_headset")};
    QString m_tone; // two seconds of a loud tone

    // What a capture of `device` (the default input when absent) hears while `wav` is played
    // into `sink`: the loudest block's level.
    // With `preferred`, the source of that name is asked for; `fellBack` tells whether the
    // capture was told it is missing.
    double loudestWhilePlaying(const std::optional<QString>& device, const QString& sink,
                               const QString& wav, const QString& preferred = {},
                               bool* fellBack = nullptr)
    {
        LiveCapture capture;
        std::atomic<double> loudest{0};
        std::atomic<bool> failed{false};
        std::atomic<int> fallbacks{0};
        capture.start(
            device,
            [&](const float* samples, qsizetype frames, int channels, int) {
                const double level = AudioLevel::level(samples, frames, channels);
                if (level > loudest)
                    loudest = level;
            },
            [&](const PlatformError&) { failed = true; }, preferred, [&] { ++fallbacks; });
        QTest::qWait(600); // the stream is open and running before the sound starts
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wav});
        player.waitForFinished(15000);
        QTest::qWait(300);
        capture.cancel();
        if (fellBack)
            *fellBack = fallbacks > 0;
        if (fallbacks > 1)
            return -2; // told more than once
        return failed ? -1 : loudest.load();
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        m_microphone.unload();
        m_headset.unload();
        // Let the sound server take in the removal while the application is whole.
        QTest::qWait(200);
    }

    void initTestCase()
    {
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("no audio server: run the tests through scripts/test-session");
        QVERIFY(m_microphone.load());
        QVERIFY(m_headset.load());
        QVERIFY(m_microphone.device());
        QVERIFY(m_headset.device());
        m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
        QCOMPARE(TestSupport::tones(m_tone, QStringList(4, QStringLiteral("low"))), QString());
    }

    // Qt 6.4 does not know which source the user chose; the sound server does. Whichever of
    // the two microphones Qt happens to list first, the chosen one is recorded.
    void theMicrophoneChosenInTheSoundServerIsRecorded_data()
    {
        QTest::addColumn<bool>("chooseHeadset");
        QTest::newRow("headset chosen") << true;
        QTest::newRow("built-in chosen") << false;
    }
    void theMicrophoneChosenInTheSoundServerIsRecorded()
    {
        QFETCH(bool, chooseHeadset);
        const TestSupport::VirtualMicrophone& chosen = chooseHeadset ? m_headset : m_microphone;
        const TestSupport::VirtualMicrophone& other = chooseHeadset ? m_microphone : m_headset;
        const QString& tone = m_tone;
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), chosen.source()}),
                 0);
        QVERIFY(loudestWhilePlaying(std::nullopt, chosen.sink(), tone) > 0.3);
        // And the other microphone is not what is recorded.
        QCOMPARE(loudestWhilePlaying(std::nullopt, other.sink(), tone), 0.0);
    }

    // The microphone chosen in Wordlark's settings wins over the sound server's default:
    // the tone played into it is heard, the one played into the default is not.
    void theMicrophoneChosenInTheSettingsIsRecorded_data()
    {
        QTest::addColumn<bool>("chooseHeadset");
        QTest::newRow("headset chosen") << true;
        QTest::newRow("built-in chosen") << false;
    }
    void theMicrophoneChosenInTheSettingsIsRecorded()
    {
        QFETCH(bool, chooseHeadset);
        const TestSupport::VirtualMicrophone& chosen = chooseHeadset ? m_headset : m_microphone;
        const TestSupport::VirtualMicrophone& other = chooseHeadset ? m_microphone : m_headset;
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), other.source()}),
                 0);
        bool fellBack = true;
        QVERIFY(loudestWhilePlaying(std::nullopt, chosen.sink(), m_tone, chosen.source(),
                                    &fellBack) > 0.3);
        QVERIFY(!fellBack);
        QCOMPARE(
            loudestWhilePlaying(std::nullopt, other.sink(), m_tone, chosen.source(), &fellBack),
            0.0);
        QVERIFY(!fellBack);
    }

    // A chosen microphone that is not connected: the capture is told once and records from
    // the server's default source instead of failing.
    void aChosenMicrophoneThatIsGoneFallsBackToTheDefault()
    {
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), m_headset.source()}),
                 0);
        bool fellBack = false;
        QVERIFY(loudestWhilePlaying(std::nullopt, m_headset.sink(), m_tone,
                                    QStringLiteral("wordlark_unplugged_usb_microphone"),
                                    &fellBack) > 0.3);
        QVERIFY(fellBack);
        // A source that was there and was unplugged is just as gone.
        TestSupport::VirtualMicrophone unplugged(QStringLiteral("wordlark_unplugged"));
        QVERIFY(unplugged.load());
        const QString name = unplugged.source();
        unplugged.unload();
        fellBack = false;
        QVERIFY(loudestWhilePlaying(std::nullopt, m_headset.sink(), m_tone, name, &fellBack) > 0.3);
        QVERIFY(fellBack);
    }

    void levelsFromTheMicrophoneReachTheMainThread()
    {
        const QString speech = m_dir.filePath(QStringLiteral("speech.wav"));
        const QString problem = TestSupport::speak(
            speech, QStringLiteral("안녕하세요. 받아쓰기 시험입니다."), 16000, 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString modelFolder = m_dir.filePath(QStringLiteral("model"));
        TestSupport::writeModel(modelFolder);

        const std::optional<QString> device = m_microphone.device();
        QVERIFY(device);

        FakeSherpaOnnx::reset();
        SherpaSpeechBackend::Services services;
        services.recognizer = FakeSherpaOnnx::functions();
        services.modelFolders = {modelFolder};
        services.inputDevice = device;
        SherpaSpeechBackend backend(std::nullopt, services);

        QThread* main = QCoreApplication::instance()->thread();
        QList<double> levels;
        bool offMainThread = false;
        backend.start(
            {},
            [&](double level) {
                offMainThread |= QThread::currentThread() != main;
                levels << level;
            },
            [&](const RecognitionEvent&) { offMainThread |= QThread::currentThread() != main; });

        QProcess player;
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=") + m_microphone.sink(), speech});
        QVERIFY(player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(levels.begin(), levels.end(), [](double l) { return l > 0.1; }), 15000);
        player.waitForFinished(15000);

        backend.stop();
        backend.cancel(); // after stop: capture is not stopped twice
        // The last blocks captured before the stop may still arrive; then nothing more.
        QTest::qWait(300);
        const qsizetype count = levels.size();
        QTest::qWait(300);
        QCOMPARE(levels.size(), count);
        QVERIFY(!offMainThread);
        {
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            QCOMPARE(FakeSherpaOnnx::state().acceptedSampleRate, 16000);
            QVERIFY(FakeSherpaOnnx::state().acceptedSamples > 16000 / 2);
        }
    }

    // Through the backend: the chosen microphone by name, and the user's message on the main
    // thread when it is not connected, naming it as the user knows it.
    void theBackendRecordsTheChosenMicrophoneOrSaysItFellBack_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("not connected") << false;
    }
    void theBackendRecordsTheChosenMicrophoneOrSaysItFellBack()
    {
        QFETCH(bool, connected);
        const QString modelFolder = m_dir.filePath(QStringLiteral("model"));
        TestSupport::writeModel(modelFolder);
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), m_microphone.source()}),
                 0);
        FakeSherpaOnnx::reset();
        SherpaSpeechBackend::Services services;
        services.recognizer = FakeSherpaOnnx::functions();
        services.modelFolders = {modelFolder};
        SherpaSpeechBackend backend(std::nullopt, services);
        backend.setInputSource(connected ? m_headset.source()
                                         : QStringLiteral("alsa_input.usb-wordlark-gone"),
                               QStringLiteral("회의용 헤드셋"));
        QThread* main = QCoreApplication::instance()->thread();
        QStringList fallbacks;
        bool offMainThread = false;
        backend.onInputFallback = [&](const QString& message) {
            offMainThread |= QThread::currentThread() != main;
            fallbacks << message;
        };
        double loudest = 0;
        backend.start(
            {}, [&](double level) { loudest = std::max(loudest, level); },
            [](const RecognitionEvent&) {});
        QTest::qWait(600);
        // Played into the chosen one, or into the default when it fell back.
        QProcess player;
        player.start(
            QStringLiteral("paplay"),
            {QStringLiteral("--device=") + (connected ? m_headset.sink() : m_microphone.sink()),
             m_tone});
        QVERIFY(player.waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(loudest > 0.3, 5000);
        backend.cancel();
        QVERIFY(!offMainThread);
        if (connected) {
            QCOMPARE(fallbacks, QStringList());
        } else {
            QCOMPARE(fallbacks,
                     QStringList{SpeechNotices::inputFallbackNotice(u"회의용 헤드셋"_s)});
            QVERIFY(fallbacks.first().endsWith(u": 회의용 헤드셋"_s));
        }
    }

    // No sound server at all (or none that answers): there is no microphone to record.
    void withoutASoundServerThereIsNoMicrophone()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath(QStringLiteral("no-server")).toUtf8());
        std::mutex lock;
        std::optional<PlatformError> failure;
        {
            LiveCapture capture;
            capture.start(
                std::nullopt, [](const float*, qsizetype, int, int) {},
                [&](const PlatformError& error) {
                    std::lock_guard guard(lock);
                    failure = error;
                });
            QTRY_VERIFY([&] {
                std::lock_guard guard(lock);
                return failure.has_value();
            }());
        }
        if (saved.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
        QCOMPARE(failure->domain(), TranscriberFailureError::domain);
        QCOMPARE(failure->code(), qint64(TranscriberFailure::noMicrophone));
        QVERIFY(failure->duringStart());
    }

    // Last: the sound server going away mid-capture ends the capture with one failure, and
    // nothing touches what is gone.
    void losingTheSoundServerMidCaptureFailsOnce()
    {
        const QString loop = qEnvironmentVariable("WORDLARK_TEST_PULSE_LOOP");
        if (loop.isEmpty())
            QSKIP("the test session does not restart its sound server");
        const std::optional<QString> device = m_microphone.device();
        QVERIFY(device);
        const QString tone = m_dir.filePath(QStringLiteral("long-tone.wav"));
        QCOMPARE(TestSupport::tones(tone, QStringList(16, QStringLiteral("low"))), QString());

        std::atomic<int> blocks{0};
        std::mutex lock;
        QStringList failures;
        {
            LiveCapture capture;
            capture.start(
                device, [&](const float*, qsizetype, int, int) { ++blocks; },
                [&](const PlatformError& error) {
                    std::lock_guard guard(lock);
                    failures << error.localizedDescription();
                });
            QProcess player;
            player.start(QStringLiteral("paplay"),
                         {QStringLiteral("--device=") + m_microphone.sink(), tone});
            QTRY_VERIFY_WITH_TIMEOUT(blocks > 20, 10000);
            QCOMPARE(TestSupport::run(QStringLiteral("pkill"), {QStringLiteral("-P"), loop}), 0);
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    std::lock_guard guard(lock);
                    return !failures.isEmpty();
                }(),
                10000);
            player.waitForFinished(5000);
            QTest::qWait(500);
            capture.stop(); // after the failure: nothing left to stop, no crash
            QTest::qWait(200);
        }
        {
            std::lock_guard guard(lock);
            QCOMPARE(failures.size(), 1);
        }
        // The next server comes up without the modules of the old one.
        QTRY_VERIFY_WITH_TIMEOUT(
            TestSupport::run(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0, 10000);
        QVERIFY(m_microphone.reload());
        QVERIFY(m_headset.reload());
        const std::optional<QString> again = m_microphone.device();
        QVERIFY(again);
        // Recording works again with the new server, without a restart of the program.
        QVERIFY(loudestWhilePlaying(again, m_microphone.sink(), m_tone) > 0.3);
        QCOMPARE(TestSupport::run(QStringLiteral("pactl"),
                                  {QStringLiteral("set-default-source"), m_headset.source()}),
                 0);
        QVERIFY(loudestWhilePlaying(std::nullopt, m_headset.sink(), m_tone) > 0.3);
    }
};

QTEST_GUILESS_MAIN(LiveCaptureTest)
#include "tst_live_capture.moc"
