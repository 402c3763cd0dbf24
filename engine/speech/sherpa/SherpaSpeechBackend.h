#pragma once

#include "AudioServerAccess.h"
#include "KoreanModel.h"
#include "MainLoop.h"
#include "RecognitionBackend.h"
#include "SherpaOnnxLibrary.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class FileFeed;
class LiveCapture;
class ModelFolderWatch;
class MonoResampler;
class SherpaRecognizerCache;
class SherpaStreamingSession;

// Korean on-device recognition with sherpa-onnx's streaming zipformer, fed live from the sound
// server's input or, in file mode, from an audio file at real-time pace. The pieces do the
// work: the recognizer cache loads and releases the models on workers, the folder watch tells
// of an install, live capture and the file feed bring the audio; this class wires them to one
// session at a time and reports on the main thread.
class SherpaSpeechBackend : public RecognitionBackend {
public:
    static constexpr std::chrono::milliseconds defaultIdleRelease = std::chrono::minutes(10);

    struct Services {
        // The library's functions; null means no recognizer (`unavailable`).
        std::shared_ptr<const SherpaOnnxFunctions> recognizer;
        QStringList modelFolders;
        // Where the offline model of the second pass is looked for; none means no second pass.
        QStringList secondPassFolders;
        // The sound server's name of the source to record; the default input when absent. An
        // empty name is no microphone at all.
        std::optional<QString> inputDevice;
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

private:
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
    std::shared_ptr<SherpaRecognizerCache> m_models;
    std::shared_ptr<SherpaStreamingSession> m_session;
    std::shared_ptr<FileFeed> m_fileFeed;
    std::unique_ptr<LiveCapture> m_capture;
    std::shared_ptr<std::unique_ptr<MonoResampler>> m_captureResampler;
    std::shared_ptr<SherpaSpeechBackend*> m_self;
    std::unique_ptr<ModelFolderWatch> m_modelWatch;
    std::optional<QString> m_secondPassNotice;
    // Runs while no dictation does and the models may be loaded; see setReleaseModelsWhenIdle.
    std::unique_ptr<QTimer> m_idleTimer;
    bool m_releaseWhenIdle = true;
    bool m_dictating = false;
    quint64 m_sessionNumber = 0;
    QString m_inputSource;
    QString m_inputDescription;
};
