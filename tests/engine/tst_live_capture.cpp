/*
 * Plays synthesized speech into a virtual microphone and checks that PlatformSpeechBackend turns
 * it into levels on the main thread and samples for a fake recognizer. The microphone is loaded
 * once before the test and unloaded after it. The test's event loop has to run for levels to be
 * seen, and the recognizer's side is read afterwards from the fake's shared state.
 */
#include "FakeSherpaOnnx.h"
#include "PlatformSpeechBackend.h"
#include "TestSupport.h"

#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Live capture against the session's real audio server: a null sink with a remapped source
// acts as the microphone and paplay speaks into it.
class LiveCaptureTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_vmic")};

private Q_SLOTS:
    void cleanupTestCase()
    {
        m_microphone.unload();
        // Let Qt Multimedia take in the removal while the application is whole.
        QTest::qWait(200);
    }

    void initTestCase()
    {
        // QFAIL returns from here, and Qt Test then skips the test functions but still runs
        // cleanupTestCase, so unload() is also reached without a load().
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("no audio server: run the tests through scripts/test-session");
        QVERIFY(m_microphone.load());
    }

    void levelsFromTheMicrophoneReachTheMainThread()
    {
        const QString speech = m_dir.filePath(QStringLiteral("speech.wav"));
        const QString problem = TestSupport::speak(
            speech, QStringLiteral("안녕하세요. 받아쓰기 시험입니다."), 16000, 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString modelFolder = m_dir.filePath(QStringLiteral("model"));
        TestSupport::writeModel(modelFolder);

        const std::optional<QAudioDevice> device = m_microphone.device();
        QVERIFY(device);

        // The fake's state is shared, so it is cleared before the backend can feed it; the sample
        // count below then belongs to this run.
        FakeSherpaOnnx::reset();
        PlatformSpeechBackend::Services services;
        services.recognizer = FakeSherpaOnnx::functions();
        services.modelFolders = {modelFolder};
        services.inputDevice = device;
        PlatformSpeechBackend backend(std::nullopt, services);

        QThread* main = QCoreApplication::instance()->thread();
        QList<double> levels;
        // The flag and the list have no lock: they rely on the callbacks running on the main
        // thread, which is what the flag checks.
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
        // Polls while running the event loop and ends at the first level above 0.1; 15 seconds is
        // only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(levels.begin(), levels.end(), [](double l) { return l > 0.1; }), 15000);
        player.waitForFinished(15000);

        backend.stop();
        backend.cancel(); // after stop: capture is not stopped twice
        // The last blocks captured before the stop may still arrive; then nothing more.
        QTest::qWait(300);
        // Counted after the first wait, so late blocks are included and the second wait must add
        // none.
        const qsizetype count = levels.size();
        QTest::qWait(300);
        QCOMPARE(levels.size(), count);
        QVERIFY(!offMainThread);
        {
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            QCOMPARE(FakeSherpaOnnx::state().acceptedSampleRate, 16000);
            // More than 8000 samples, which is half a second at 16000 Hz.
            QVERIFY(FakeSherpaOnnx::state().acceptedSamples > 16000 / 2);
        }
    }
};

QTEST_GUILESS_MAIN(LiveCaptureTest)
#include "tst_live_capture.moc"
