/*
 * Drives PlatformSpeechBackend with real audio capture and a fake recognizer. The set-up builds a
 * virtual microphone with pactl, the test plays synthesized speech into it, and the levels the
 * backend reports show whether the sound arrived. The test then stops the backend and checks that
 * callbacks ran on the main thread, that they cease, and that the recognizer was fed 16 kHz audio.
 * The loaded modules outlive the process, so their ids are kept for the clean-up.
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
    // Ids as pactl printed them, newest first, so that the clean-up removes the remapped source
    // before the sink it listens to.
    QStringList m_modules;
    QString m_sink;
    QString m_source;

    // Returns the id pactl prints for the new module, or an empty string when the command fails; a
    // failed load leaves nothing to unload.
    QString loadModule(const QStringList& arguments)
    {
        QString output;
        if (TestSupport::run(QStringLiteral("pactl"),
                             QStringList{QStringLiteral("load-module")} + arguments, &output) != 0)
            return {};
        m_modules.prepend(output.trimmed());
        return output.trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1"))
            QFAIL("no audio server: run the tests through scripts/test-session");
        // The process id keeps the device names of simultaneous runs apart.
        const QString tag = QString::number(QCoreApplication::applicationPid());
        m_sink = QStringLiteral("wordlark_vmic_") + tag;
        m_source = m_sink + QStringLiteral("_in");
        // The sink has to exist first, because the source loaded next names its monitor as master.
        QVERIFY(
            !loadModule({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + m_sink,
                         QStringLiteral("rate=16000"), QStringLiteral("channels=1")})
                 .isEmpty());
        QVERIFY(!loadModule({QStringLiteral("module-remap-source"),
                             QStringLiteral("master=") + m_sink + QStringLiteral(".monitor"),
                             QStringLiteral("source_name=") + m_source})
                     .isEmpty());
    }

    void cleanupTestCase()
    {
        for (const QString& id : std::as_const(m_modules))
            TestSupport::run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), id});
    }

    void levelsFromTheMicrophoneReachTheMainThread()
    {
        const QString speech = m_dir.filePath(QStringLiteral("speech.wav"));
        const QString problem = TestSupport::speak(
            speech, QStringLiteral("안녕하세요. 받아쓰기 시험입니다."), 16000, 1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString modelFolder = m_dir.filePath(QStringLiteral("model"));
        TestSupport::writeModel(modelFolder);

        std::optional<QAudioDevice> device;
        // The new source reaches Qt asynchronously, so the list is polled with the event loop
        // running until the device shows up.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const QAudioDevice& d : QMediaDevices::audioInputs())
                                         if (d.id() == m_source.toUtf8())
                                             device = d;
                                     return device.has_value();
                                 }()),
                                 10000);

        FakeSherpaOnnx::reset();
        PlatformSpeechBackend::Services services;
        services.recognizer = FakeSherpaOnnx::functions();
        services.modelFolders = {modelFolder};
        services.inputDevice = device;
        PlatformSpeechBackend backend(std::nullopt, services);

        QThread* main = QCoreApplication::instance()->thread();
        QList<double> levels;
        bool offMainThread = false;
        // Both callbacks write plain locals by reference without a lock, which relies on delivery
        // in the main thread; offMainThread records any breach of that.
        backend.start(
            {},
            [&](double level) {
                offMainThread |= QThread::currentThread() != main;
                levels << level;
            },
            [&](const RecognitionEvent&) { offMainThread |= QThread::currentThread() != main; });

        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + m_sink, speech});
        QVERIFY(player.waitForStarted());
        // Waiting here runs the event loop, which lets queued levels arrive while paplay is still
        // speaking.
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
            // The fake guards its counters with this mutex. More than 8000 samples at 16 kHz means
            // that over half a second of audio got through.
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            QCOMPARE(FakeSherpaOnnx::state().acceptedSampleRate, 16000);
            QVERIFY(FakeSherpaOnnx::state().acceptedSamples > 16000 / 2);
        }
    }
};

QTEST_GUILESS_MAIN(LiveCaptureTest)
#include "LiveCaptureTest.moc"
