#include "SherpaSpeechBackend.h"

#include "AudioLevel.h"
#include "DetachedWorkers.h"
#include "FileFeed.h"
#include "LiveCapture.h"
#include "ModelFolderWatch.h"
#include "MonoResampler.h"
#include "PlatformError.h"
#include "QtMainLoop.h"
#include "SherpaRecognizerCache.h"
#include "SherpaRecognizerFactory.h"
#include "SherpaStreamingSession.h"
#include "SpeechNotices.h"

#include <thread>

SherpaSpeechBackend::Services SherpaSpeechBackend::defaultServices()
{
    Services services;
    services.recognizer = SherpaOnnxLibrary::loadDefault();
    services.modelFolders = KoreanModel::searchFolders();
    services.secondPassFolders = KoreanModel::searchFolders(KoreanModel::secondPassId);
    services.probeAudioServer = [] { return AudioServerAccess::probe(); };
    return services;
}

SherpaSpeechBackend::SherpaSpeechBackend(std::optional<QString> audioFile, Services services)
    : m_audioFile(std::move(audioFile)), m_services(std::move(services)),
      m_models(std::make_shared<SherpaRecognizerCache>(m_services.recognizer)),
      m_self(std::make_shared<SherpaSpeechBackend*>(this))
{
    if (!m_services.mainLoop)
        m_services.mainLoop = std::make_shared<QtMainLoop>();
    if (!m_audioFile) {
        m_idleTimer = std::make_unique<QTimer>();
        m_idleTimer->setSingleShot(true);
        m_idleTimer->setInterval(m_services.idleRelease);
        QObject::connect(m_idleTimer.get(), &QTimer::timeout, m_idleTimer.get(),
                         [this] { releaseModels(); });
    }
}

SherpaSpeechBackend::~SherpaSpeechBackend()
{
    m_self.reset();
    if (m_fileFeed)
        m_fileFeed->cancel();
    m_capture.reset();
    if (m_session)
        m_session->cancel();
    m_session.reset();
    // Workers still inside the library finish on their own: they hold nothing of this object,
    // and the process waits for them at its end (DetachedWorkers::exitProcess).
}

void SherpaSpeechBackend::preloadModel()
{
    const auto api = m_services.recognizer;
    if (!api || m_audioFile)
        return;
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    const std::weak_ptr<SherpaSpeechBackend*> weakSelf = m_self;
    DetachedWorkers::run([models = m_models, folders = m_services.modelFolders,
                          secondFolders = m_services.secondPassFolders, mainLoop, weakSelf] {
        const std::optional<QString> notice = models->preload(folders, secondFolders);
        reportSecondPass(mainLoop, weakSelf, notice);
        // Unused from now on until a dictation: the idle time counts from here.
        mainLoop->post([weakSelf] {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            if (!(*self)->m_dictating)
                (*self)->dictationEnded();
            if ((*self)->onModelsLoaded)
                (*self)->onModelsLoaded();
        });
    });
}

void SherpaSpeechBackend::setReleaseModelsWhenIdle(bool on)
{
    if (m_releaseWhenIdle == on)
        return;
    m_releaseWhenIdle = on;
    if (!m_idleTimer)
        return;
    if (!on) {
        m_idleTimer->stop();
        // Kept loaded from now on, so the next press does not wait for them.
        if (m_modelWatch)
            preloadModel();
    } else if (!m_dictating) {
        m_idleTimer->start();
    }
}

void SherpaSpeechBackend::dictationEnded()
{
    m_dictating = false;
    m_models->inUse = false;
    if (m_idleTimer && m_releaseWhenIdle)
        m_idleTimer->start();
}

void SherpaSpeechBackend::releaseModels()
{
    if (m_dictating || !m_services.recognizer)
        return;
    if (m_idleTimer)
        m_idleTimer->stop();
    // The last session's worker may still hold the recognizers; the last one out destroys them.
    m_session.reset();
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    const std::weak_ptr<SherpaSpeechBackend*> weakSelf = m_self;
    // Destroying a recognizer joins the library's threads and frees its weights: not a job for
    // the main thread.
    DetachedWorkers::run([models = m_models, mainLoop, weakSelf] {
        models->releaseUnlessInUse();
        mainLoop->post([weakSelf] {
            const auto self = weakSelf.lock();
            if (self && (*self)->onModelsReleased)
                (*self)->onModelsReleased();
        });
    });
}

void SherpaSpeechBackend::reportSecondPass(const std::shared_ptr<MainLoop>& mainLoop,
                                           const std::weak_ptr<SherpaSpeechBackend*>& backend,
                                           const std::optional<QString>& notice)
{
    mainLoop->post([backend, notice] {
        const auto self = backend.lock();
        if (!self || (*self)->m_secondPassNotice == notice)
            return;
        (*self)->m_secondPassNotice = notice;
        if ((*self)->onSecondPassNotice)
            (*self)->onSecondPassNotice(notice);
    });
}

void SherpaSpeechBackend::keepModelReady()
{
    if (m_audioFile)
        return;
    preloadModel();
    if (m_modelWatch)
        return;
    m_modelWatch =
        std::make_unique<ModelFolderWatch>(m_services.modelFolders + m_services.secondPassFolders);
    QObject::connect(m_modelWatch.get(), &ModelFolderWatch::settled, m_modelWatch.get(),
                     [this] { preloadModel(); });
}

void SherpaSpeechBackend::requestPermissions(
    std::function<void(std::optional<TranscriberFailure>)> completion)
{
    // No permission prompts on this platform: recording is refused only by the sound server
    // itself, and recognition runs in-process. A file never needs the microphone.
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    const auto answer =
        [mainLoop, completion = std::move(completion)](std::optional<TranscriberFailure> failure) {
            mainLoop->post([completion, failure] {
                if (completion)
                    completion(failure);
            });
        };
    if (m_audioFile || !m_services.probeAudioServer) {
        answer(std::nullopt);
        return;
    }
    // The probe may wait for the server, so it runs off the main thread; it holds nothing of
    // the backend.
    std::thread([probe = m_services.probeAudioServer, answer] {
        const bool denied = probe() == AudioServerAccess::Answer::Denied;
        answer(denied ? std::optional(TranscriberFailure::microphoneDenied) : std::nullopt);
    }).detach();
}

void SherpaSpeechBackend::start(const QStringList& contextualStrings,
                                std::function<void(double)> onLevel,
                                std::function<void(const RecognitionEvent&)> onEvent)
{
    const auto api = m_services.recognizer;
    if (!api)
        throw TranscriberFailureError(TranscriberFailure::unavailable);
    const auto folder = KoreanModel::locate(m_services.modelFolders);
    if (!folder)
        throw TranscriberFailureError(TranscriberFailure::onDeviceUnsupported);

    // Checking and loading the model happens on the session's worker; audio waits for it. So
    // does the hotword list, which for a large dictionary takes longer than a frame.
    const auto secondFolder = KoreanModel::locate(m_services.secondPassFolders);
    const std::shared_ptr<MainLoop> loop = m_services.mainLoop;
    const std::weak_ptr<SherpaSpeechBackend*> weakSelf = m_self;
    auto prepare = [api, models = m_models, folder = *folder, secondFolder, contextualStrings, loop,
                    weakSelf]() -> SherpaStreamingSession::Decoder {
        const QByteArray hotwords =
            SherpaRecognizerFactory::hotwordList(contextualStrings).toUtf8();
        SherpaStreamingSession::Decoder decoder;
        decoder.recognizer = models->streaming(folder);
        if (secondFolder && api->createOfflineRecognizer) {
            SherpaStreamingSession::SecondPass pass;
            pass.hotwords = hotwords;
            pass.recognizer = [models, folder = *secondFolder] {
                return models->secondPass(folder);
            };
            pass.failed = [models, loop, weakSelf](const QString& reason) {
                models->releaseSecondPass();
                reportSecondPass(loop, weakSelf, SpeechNotices::secondPassNotice(reason));
            };
            pass.worked = [loop, weakSelf] { reportSecondPass(loop, weakSelf, std::nullopt); };
            decoder.secondPass = std::move(pass);
        }
        decoder.stream = hotwords.isEmpty() ? api->createOnlineStream(decoder.recognizer.get())
                                            : api->createOnlineStreamWithHotwords(
                                                  decoder.recognizer.get(), hotwords.constData());
        if (!decoder.stream)
            throw PlatformError(SherpaRecognizerFactory::errorDomain, 3,
                                QStringLiteral("음성 인식 스트림을 만들지 못했습니다."))
                .setDuringStart();
        return decoder;
    };

    // The result handler holds onEvent only, never the backend.
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    const quint64 number = ++m_sessionNumber;
    auto session = std::make_shared<SherpaStreamingSession>(
        api, std::move(prepare),
        [mainLoop, onEvent, weakSelf, number](const RecognitionEvent& event) {
            mainLoop->post([onEvent, event, weakSelf, number] {
                if (event.isFinal || event.error) {
                    const auto self = weakSelf.lock();
                    if (self && (*self)->m_sessionNumber == number && (*self)->m_dictating)
                        (*self)->dictationEnded();
                }
                if (onEvent)
                    onEvent(event);
            });
        });

    if (m_audioFile)
        startFile(*m_audioFile, session, std::move(onLevel));
    else
        startMicrophone(session, std::move(onLevel));
    if (m_session)
        m_session->cancel();
    m_session = session;
    m_dictating = true;
    m_models->inUse = true;
    if (m_idleTimer)
        m_idleTimer->stop();
    m_session->start();
}

void SherpaSpeechBackend::startMicrophone(const std::shared_ptr<SherpaStreamingSession>& session,
                                          std::function<void(double)> onLevel)
{
    // A device given by the caller is checked here; the default input is looked up on the
    // capture thread, since the first look-up connects to the sound server.
    if (m_services.inputDevice && m_services.inputDevice->isEmpty())
        throw TranscriberFailureError(TranscriberFailure::noMicrophone);
    // Made for the device's rate with its first block; used on the capture thread only.
    auto resampler = std::make_shared<std::unique_ptr<MonoResampler>>();
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    if (!m_capture)
        m_capture = std::make_unique<LiveCapture>();
    // Blocks and failures arrive on the capture thread; the stop that follows them is queued
    // behind them there, so the session sees the audio in order and then its end.
    // Posted from the capture thread; held weakly, like every other report to the owner.
    std::function<void()> onFallback;
    if (!m_services.inputDevice && !m_inputSource.isEmpty()) {
        const QString notice = SpeechNotices::inputFallbackNotice(
            m_inputDescription.isEmpty() ? m_inputSource : m_inputDescription);
        onFallback = [mainLoop, notice, weak = std::weak_ptr(m_self)] {
            mainLoop->post([weak, notice] {
                if (const auto self = weak.lock(); self && *self && (*self)->onInputFallback)
                    (*self)->onInputFallback(notice);
            });
        };
    }
    m_capture->start(
        m_services.inputDevice,
        [session, resampler, mainLoop, onLevel](const float* samples, qsizetype frames,
                                                int channels, int rate) {
            if (!*resampler)
                *resampler = std::make_unique<MonoResampler>(rate, channels,
                                                             SherpaStreamingSession::sampleRate);
            session->append((*resampler)->process(samples, long(frames)));
            const double value = AudioLevel::level(samples, frames, channels);
            mainLoop->post([onLevel, value] {
                if (onLevel)
                    onLevel(value);
            });
        },
        [session, resampler](const PlatformError& error) {
            if (*resampler)
                session->append((*resampler)->flush());
            session->fail(error);
        },
        m_inputSource, std::move(onFallback));
    m_captureResampler = resampler;
}

void SherpaSpeechBackend::startFile(const QString& file,
                                    const std::shared_ptr<SherpaStreamingSession>& session,
                                    std::function<void(double)> onLevel)
{
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    const std::weak_ptr<SherpaSpeechBackend*> weakSelf = m_self;
    FileFeed::Handlers handlers;
    handlers.onSamples = [session](std::vector<float> samples) {
        session->append(std::move(samples));
    };
    handlers.onLevel = [mainLoop, onLevel = std::move(onLevel)](double value) {
        mainLoop->post([onLevel, value] {
            if (onLevel)
                onLevel(value);
        });
    };
    handlers.onEnded = [mainLoop, weakSelf] {
        mainLoop->post([weakSelf] {
            const auto self = weakSelf.lock();
            if (self && (*self)->onAudioFileEnded)
                (*self)->onAudioFileEnded();
        });
    };
    m_fileFeed = FileFeed::start(file, SherpaStreamingSession::sampleRate, std::move(handlers));
}

void SherpaSpeechBackend::stop()
{
    if (m_fileFeed)
        m_fileFeed->cancel();
    m_fileFeed.reset();
    const std::shared_ptr<SherpaStreamingSession> session = m_session;
    if (m_capture && m_capture->isRunning()) {
        // Everything captured, down to the resampler's tail, reaches the recognizer first.
        m_capture->stop([session, resampler = std::move(m_captureResampler)] {
            if (!session)
                return;
            if (resampler && *resampler)
                session->append((*resampler)->flush());
            session->finishInput();
        });
    } else if (session) {
        session->finishInput();
    }
}

void SherpaSpeechBackend::cancel()
{
    if (m_fileFeed)
        m_fileFeed->cancel();
    m_fileFeed.reset();
    if (m_capture)
        m_capture->cancel();
    m_captureResampler.reset();
    if (m_session) {
        m_session->cancel();
        m_session.reset();
    }
    if (m_dictating)
        dictationEnded();
}
