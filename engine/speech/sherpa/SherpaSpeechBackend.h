#pragma once

#include "AudioServerAccess.h"
#include "KoreanModel.h"
#include "MainLoop.h"
#include "RecognitionBackend.h"
#include "SherpaOnnxLibrary.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class LiveCapture;
class MonoResampler;
class SherpaStreamingSession;

// Korean on-device recognition with sherpa-onnx's streaming zipformer, fed live from an input
// device (Qt Multimedia) or, in file mode, from an audio file at real-time pace.
class SherpaSpeechBackend : public RecognitionBackend {
public:
    static constexpr std::chrono::milliseconds defaultIdleRelease = std::chrono::minutes(10);

    struct Services {
        // The library's functions; null means no recognizer (`unavailable`).
        std::shared_ptr<const SherpaOnnxFunctions> recognizer;
        QStringList modelFolders;
        // Where the offline model of the second pass is looked for; none means no second pass.
        QStringList secondPassFolders;
        // The default input when absent.
        std::optional<QAudioDevice> inputDevice;
        // The application's event loop when null.
        std::shared_ptr<MainLoop> mainLoop;
        // Asks the sound server whether we may record (live mode only; blocks, so it runs on
        // a thread of its own). Access is granted when absent.
        std::function<AudioServerAccess::Answer()> probeAudioServer;
        // How long the models stay loaded after the last dictation when they are released
        // while unused (setReleaseModelsWhenIdle).
        std::chrono::milliseconds idleRelease = defaultIdleRelease;
    };
    // The installed library, the standard model folders and the default input.
    static Services defaultServices();

    static constexpr int fileBlockFrames = 4096;

    // Without `audioFile` the backend captures live; with one it transcribes that file.
    explicit SherpaSpeechBackend(std::optional<QString> audioFile,
                                 Services services = defaultServices());
    ~SherpaSpeechBackend() override;

    // File mode: called on the main thread once the whole file has been fed.
    std::function<void()> onAudioFileEnded;
    // Known once the models were loaded in the background (keepModelReady), or a session's
    // second pass failed.
    std::optional<QString> secondPassNotice() const override { return m_secondPassNotice; }

    void
    requestPermissions(std::function<void(std::optional<TranscriberFailure>)> completion) override;
    void start(const QStringList& contextualStrings, std::function<void(double)> onLevel,
               std::function<void(const RecognitionEvent&)> onEvent) override;
    void stop() override;
    void cancel() override;
    bool reportsReadiness() const override { return true; }
    void setInputSource(const QString& name, const QString& description) override
    {
        m_inputSource = name;
        m_inputDescription = description;
    }
    // What the user is told when the chosen microphone (known as `description`) is not
    // connected and the default one records instead.
    static QString inputFallbackNotice(const QString& description);

    // Checks and loads the model in the background now, and again whenever its files change
    // (an install or a removal), so that the first dictation does not wait for it and a new
    // model is used without a restart. Live mode; call on the main thread.
    void keepModelReady();
    // One background check and load of the model, if there is one. Errors are kept for the
    // next dictation to report.
    void preloadModel();

    // Live mode: both recognizers are released once no dictation ran for Services::idleRelease
    // (on by default), and their memory is returned to the system; the next dictation records
    // at once and loads them while the audio waits. Off keeps (and loads) them. Main thread.
    void setReleaseModelsWhenIdle(bool on);
    bool releasesModelsWhenIdle() const { return m_releaseWhenIdle; }
    // Releases both recognizers now on a worker, unless a dictation runs. The memory is given
    // back once the last session that used them has ended.
    void releaseModels();
    // Called on the main thread once releaseModels() has let go of the recognizers.
    std::function<void()> onModelsReleased;
    // Called on the main thread whenever preloadModel() is done with both models.
    std::function<void()> onModelsLoaded;

    // Loudness of one block from its first channel (`stride` samples apart): -50 dB or quieter
    // gives 0, -15 dB or louder gives 1, linear in between. No samples give 0.
    static double level(const float* samples, qsizetype frames, qsizetype stride = 1);

    // A recognizer for a verified model. Throws PlatformError when the library refuses it.
    static std::shared_ptr<const SherpaOnnxOnlineRecognizer>
    createRecognizer(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                     const KoreanModel& model);
    static std::shared_ptr<const SherpaOnnxOfflineRecognizer>
    createSecondPassRecognizer(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                               const KoreanModel& model);
    // What the user is told when the second pass is unavailable: its model is missing
    // (no problem given) or unusable for `problem`.
    static QString secondPassNotice(const std::optional<QString>& problem);

    // The hotword list the library is given for these phrases: one plain phrase per line. The
    // library reads ":", "#" and "@" as score, threshold and label marks and "/" as a line
    // break, so they become spaces; phrases left empty are dropped.
    static QString hotwordList(const QStringList& phrases);

private:
    struct FileFeed;
    struct ModelCache;
    using SharedRecognizer = std::shared_ptr<const SherpaOnnxOnlineRecognizer>;

    static void reportSecondPass(const std::shared_ptr<MainLoop>& mainLoop,
                                 const std::weak_ptr<SherpaSpeechBackend*>& backend,
                                 const std::optional<QString>& notice);
    void startMicrophone(const std::shared_ptr<SherpaStreamingSession>& session,
                         std::function<void(double)> onLevel);
    void dictationEnded();
    void startFile(const QString& file, const std::shared_ptr<SherpaStreamingSession>& session,
                   std::function<void(double)> onLevel);

    std::optional<QString> m_audioFile;
    Services m_services;
    // The model stays loaded between dictations: loading it again would delay every result.
    std::shared_ptr<ModelCache> m_models;
    std::shared_ptr<SherpaStreamingSession> m_session;
    std::shared_ptr<FileFeed> m_fileFeed;
    std::unique_ptr<LiveCapture> m_capture;
    std::shared_ptr<std::unique_ptr<MonoResampler>> m_captureResampler;
    std::shared_ptr<SherpaSpeechBackend*> m_self;
    std::unique_ptr<QFileSystemWatcher> m_modelWatcher;
    std::unique_ptr<QTimer> m_modelSettle;
    QElapsedTimer m_modelSettleSince;
    std::optional<QString> m_secondPassNotice;
    // Runs while no dictation does and the models may be loaded; see setReleaseModelsWhenIdle.
    std::unique_ptr<QTimer> m_idleTimer;
    bool m_releaseWhenIdle = true;
    bool m_dictating = false;
    quint64 m_sessionNumber = 0;
    QString m_inputSource;
    QString m_inputDescription;
};
