#include "SherpaSpeechBackend.h"
#include "DetachedWorkers.h"

#include "KoreanParticle.h"

#include "LiveCapture.h"
#include "MonoResampler.h"
#include "PlatformError.h"
#include "QtMainLoop.h"
#include "SherpaStreamingSession.h"

#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSet>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const QString backendDomain = QStringLiteral("Wordlark.SherpaSpeechBackend");

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// A recognizer's weights and buffers are hundreds of megabytes; glibc keeps freed pages for
// later allocations unless asked to hand them back.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

struct SherpaSpeechBackend::FileFeed {
    std::mutex lock;
    bool cancelled = false;

    bool isCancelled()
    {
        std::lock_guard guard(lock);
        return cancelled;
    }
    void cancel()
    {
        std::lock_guard guard(lock);
        cancelled = true;
    }
};

SherpaSpeechBackend::Services SherpaSpeechBackend::defaultServices()
{
    Services services;
    services.recognizer = SherpaOnnxLibrary::loadDefault();
    services.modelFolders = KoreanModel::searchFolders();
    services.secondPassFolders = KoreanModel::searchFolders(KoreanModel::secondPassId);
    services.probeAudioServer = [] { return AudioServerAccess::probe(); };
    return services;
}

namespace {

// A verified model and its loaded recognizer, shared with the workers that load it.
template <typename Recognizer> struct LoadedModel {
    std::mutex lock;
    std::optional<KoreanModel> model;
    std::shared_ptr<const Recognizer> recognizer;
    // The files the recognizer was loaded from: a model installed over them is loaded anew.
    QString loadedStamp;

    // Worker thread. Throws PlatformError when the model is damaged or cannot be loaded.
    template <typename Create>
    std::shared_ptr<const Recognizer> recognizerFor(const QString& folder, Create create)
    {
        std::lock_guard guard(lock);
        if (!model || model->folder() != folder) {
            model.emplace(folder);
            recognizer.reset();
        }
        if (const auto damage = model->verify()) {
            recognizer.reset();
            throw PlatformError(backendDomain, 1, *damage).setDuringStart();
        }
        if (recognizer && loadedStamp != model->verifiedStamp())
            recognizer.reset();
        if (!recognizer) {
            recognizer = create(*model);
            loadedStamp = model->verifiedStamp();
        }
        return recognizer;
    }

    // The model failed to load or to decode: it is released, and the next dictation loads it
    // afresh. The cause may have passed (memory was short), and when it has not, the segments
    // keep their streaming text as before, with the notice.
    void release()
    {
        std::lock_guard guard(lock);
        recognizer.reset();
    }
};

} // namespace

struct SherpaSpeechBackend::ModelCache {
    LoadedModel<SherpaOnnxOnlineRecognizer> streaming;
    LoadedModel<SherpaOnnxOfflineRecognizer> secondPass;
    // A dictation runs: a release queued before it began leaves the models alone.
    std::atomic<bool> inUse = false;
};

SherpaSpeechBackend::SherpaSpeechBackend(std::optional<QString> audioFile, Services services)
    : m_audioFile(std::move(audioFile)), m_services(std::move(services)),
      m_models(std::make_shared<ModelCache>()), m_self(std::make_shared<SherpaSpeechBackend*>(this))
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
    DetachedWorkers::run([api, models = m_models, folders = m_services.modelFolders,
                          secondFolders = m_services.secondPassFolders, mainLoop, weakSelf] {
        if (const auto folder = KoreanModel::locate(folders)) {
            try {
                models->streaming.recognizerFor(*folder, [&](const KoreanModel& model) {
                    return createRecognizer(api, model);
                });
            } catch (const std::exception&) {
                // A damaged model is reported when the user dictates; nothing to say now.
            }
        }
        std::optional<QString> notice;
        // The second pass's model and the threads the library makes for it run below the live
        // recognizer.
        DetachedWorkers::lowerPriority();
        if (const auto folder = KoreanModel::locate(secondFolders)) {
            try {
                models->secondPass.recognizerFor(*folder, [&](const KoreanModel& model) {
                    return createSecondPassRecognizer(api, model);
                });
            } catch (const PlatformError& error) {
                notice = secondPassNotice(error.localizedDescription());
            } catch (const std::exception& error) {
                notice = secondPassNotice(QString::fromLocal8Bit(error.what()));
            }
        } else {
            notice = secondPassNotice(std::nullopt);
        }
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
        if (m_modelWatcher)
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
        if (!models->inUse) {
            models->streaming.release();
            models->secondPass.release();
        }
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

QString SherpaSpeechBackend::secondPassNotice(const std::optional<QString>& problem)
{
    // Shown in the settings window, right above the section that installs models.
    if (!problem)
        return QStringLiteral("받아쓴 문장에 문장 부호를 붙이고 맞춤법대로 쓰려면 문장 부호·맞춤법 "
                              "모델이 필요합니다. 아래 '음성 인식 모델'에서 내려받을 수 있습니다 "
                              "(터미널에서는 wordlark --install-models %1). 그때까지는 실시간 인식 "
                              "결과를 그대로 씁니다.")
            .arg(KoreanModel::secondPassId);
    return QStringLiteral("문장 부호·맞춤법 모델을 쓸 수 없어 문장 부호와 맞춤법 교정 없이 "
                          "받아씁니다. %1 아래 '음성 인식 모델'에서 다시 내려받아 주세요.")
        .arg(problem->trimmed());
}

void SherpaSpeechBackend::keepModelReady()
{
    if (m_audioFile)
        return;
    preloadModel();
    if (m_modelWatcher)
        return;
    // Installing replaces the model folder as a whole, so the folders that hold the model
    // folders are watched too; where those do not exist yet, the nearest folder that does.
    m_modelWatcher = std::make_unique<QFileSystemWatcher>();
    m_modelSettle = std::make_unique<QTimer>();
    m_modelSettle->setSingleShot(true);
    m_modelSettle->setInterval(1000); // an install writes several files; load once it is done
    const auto watch = [this] {
        QStringList paths;
        for (const QString& folder : m_services.modelFolders + m_services.secondPassFolders) {
            QString path = folder;
            for (int up = 0; up < 2; ++up) {
                while (!path.isEmpty() && !QFileInfo(path).isDir()) {
                    const QString parent = QFileInfo(path).absolutePath();
                    if (parent == path)
                        break;
                    path = parent;
                }
                if (!path.isEmpty() && !paths.contains(path))
                    paths << path;
                path = QFileInfo(path).absolutePath();
            }
            const QString manifest = KoreanModel(folder).path(KoreanModel::manifestName);
            if (QFileInfo::exists(manifest))
                paths << manifest;
        }
        const QStringList old = m_modelWatcher->files() + m_modelWatcher->directories();
        if (!old.isEmpty())
            m_modelWatcher->removePaths(old);
        if (!paths.isEmpty())
            m_modelWatcher->addPaths(paths);
    };
    watch();
    QObject::connect(m_modelSettle.get(), &QTimer::timeout, m_modelSettle.get(), [this, watch] {
        watch();
        preloadModel();
    });
    // Each change puts the load off until the folders are quiet, but only for a while: a
    // parent folder that never stays quiet (a busy data or temporary folder) must not put it
    // off for ever.
    const auto changed = [this] {
        if (!m_modelSettle->isActive())
            m_modelSettleSince.start();
        if (m_modelSettleSince.elapsed() < 4000)
            m_modelSettle->start();
    };
    QObject::connect(m_modelWatcher.get(), &QFileSystemWatcher::directoryChanged,
                     m_modelSettle.get(), changed);
    QObject::connect(m_modelWatcher.get(), &QFileSystemWatcher::fileChanged, m_modelSettle.get(),
                     changed);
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

namespace {

// A verified model's files, as the paths the library is given.
struct TransducerFiles {
    explicit TransducerFiles(const KoreanModel& model)
        : encoder(path(model, "encoder.onnx")), decoder(path(model, "decoder.onnx")),
          joiner(path(model, "joiner.onnx")), tokens(path(model, "tokens.txt")),
          vocab(path(model, "bpe.vocab"))
    {}
    static QByteArray path(const KoreanModel& model, const char* name)
    {
        return QFile::encodeName(model.path(QString::fromLatin1(name)));
    }
    QByteArray encoder, decoder, joiner, tokens, vocab;
};

// What the live and the offline recognizer share; their configurations name these alike.
template <typename Config> void configureTransducer(Config& config, const TransducerFiles& files)
{
    config.feat_config.sample_rate = SherpaStreamingSession::sampleRate;
    config.feat_config.feature_dim = 80;
    config.model_config.transducer.encoder = files.encoder.constData();
    config.model_config.transducer.decoder = files.decoder.constData();
    config.model_config.transducer.joiner = files.joiner.constData();
    config.model_config.tokens = files.tokens.constData();
    config.model_config.num_threads = 2;
    config.model_config.provider = "cpu";
    // Hotwords (the dictionary's spoken forms) are matched on BPE pieces, which needs beam
    // search and the vocabulary; the library never reads bpe.model itself.
    config.model_config.modeling_unit = "bpe";
    config.model_config.bpe_vocab = files.vocab.constData();
    config.decoding_method = "modified_beam_search";
    config.max_active_paths = 4;
    config.hotwords_score = 1.5f;
}

} // namespace

std::shared_ptr<const SherpaOnnxOnlineRecognizer>
SherpaSpeechBackend::createRecognizer(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                                      const KoreanModel& model)
{
    const TransducerFiles files(model);
    SherpaOnnxOnlineRecognizerConfig config{};
    configureTransducer(config, files);
    config.enable_endpoint = 1;
    config.rule1_min_trailing_silence = 2.4f;
    config.rule2_min_trailing_silence = 1.2f;
    config.rule3_min_utterance_length = 20.0f;

    const SherpaOnnxOnlineRecognizer* recognizer = api->createOnlineRecognizer(&config);
    if (!recognizer)
        throw PlatformError(
            backendDomain, 2,
            QStringLiteral("%1 의 한국어 음성 인식 모델을 불러오지 못했습니다. "
                           "%2 모델을 다시 설치해 주세요.")
                .arg(model.folder(), KoreanParticle::attach(KoreanModel::installCommand(),
                                                            KoreanParticle::Particle::Direction)))
            .setDuringStart();
    return SharedRecognizer(recognizer, [api](const SherpaOnnxOnlineRecognizer* r) {
        api->destroyOnlineRecognizer(r);
        returnFreedMemory();
    });
}

std::shared_ptr<const SherpaOnnxOfflineRecognizer> SherpaSpeechBackend::createSecondPassRecognizer(
    const std::shared_ptr<const SherpaOnnxFunctions>& api, const KoreanModel& model)
{
    const TransducerFiles files(model);
    SherpaOnnxOfflineRecognizerConfig config{};
    configureTransducer(config, files);

    const SherpaOnnxOfflineRecognizer* recognizer = api->createOfflineRecognizer(&config);
    if (!recognizer)
        throw PlatformError(
            backendDomain, 5,
            QStringLiteral("%1 의 모델을 불러오지 못했습니다.").arg(model.folder()));
    return std::shared_ptr<const SherpaOnnxOfflineRecognizer>(
        recognizer, [api](const SherpaOnnxOfflineRecognizer* r) {
            api->destroyOfflineRecognizer(r);
            returnFreedMemory();
        });
}

QString SherpaSpeechBackend::hotwordList(const QStringList& phrases)
{
    QStringList lines;
    lines.reserve(phrases.size());
    // Tens of thousands of entries: a linear look-up, not a search of the list so far.
    QSet<QString> seen;
    seen.reserve(phrases.size());
    for (QString phrase : phrases) {
        for (QChar& c : phrase) {
            if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('#') ||
                c == QLatin1Char('@') || c.isSpace())
                c = QLatin1Char(' ');
        }
        phrase = phrase.simplified();
        if (!phrase.isEmpty() && !seen.contains(phrase)) {
            seen.insert(phrase);
            lines << phrase;
        }
    }
    return lines.join(QLatin1Char('\n'));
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
        const QByteArray hotwords = hotwordList(contextualStrings).toUtf8();
        SherpaStreamingSession::Decoder decoder;
        decoder.recognizer = models->streaming.recognizerFor(
            folder, [&](const KoreanModel& m) { return createRecognizer(api, m); });
        if (secondFolder && api->createOfflineRecognizer) {
            SherpaStreamingSession::SecondPass pass;
            pass.hotwords = hotwords;
            pass.recognizer = [api, models, folder = *secondFolder] {
                return models->secondPass.recognizerFor(folder, [&](const KoreanModel& m) {
                    return createSecondPassRecognizer(api, m);
                });
            };
            pass.failed = [models, loop, weakSelf](const QString& reason) {
                models->secondPass.release();
                reportSecondPass(loop, weakSelf, secondPassNotice(reason));
            };
            pass.worked = [loop, weakSelf] { reportSecondPass(loop, weakSelf, std::nullopt); };
            decoder.secondPass = std::move(pass);
        }
        decoder.stream = hotwords.isEmpty() ? api->createOnlineStream(decoder.recognizer.get())
                                            : api->createOnlineStreamWithHotwords(
                                                  decoder.recognizer.get(), hotwords.constData());
        if (!decoder.stream)
            throw PlatformError(backendDomain, 3,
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

QString SherpaSpeechBackend::inputFallbackNotice(const QString& description)
{
    // The name ends the sentence, so that no particle has to follow it.
    return QStringLiteral("선택한 마이크가 연결되어 있지 않아 시스템 기본 마이크로 받아씁니다: %1")
        .arg(description);
}

void SherpaSpeechBackend::startMicrophone(const std::shared_ptr<SherpaStreamingSession>& session,
                                          std::function<void(double)> onLevel)
{
    // A device given by the caller is checked here; the default input is looked up on the
    // capture thread, since the first look-up connects to the sound server.
    if (m_services.inputDevice) {
        const QAudioDevice& device = *m_services.inputDevice;
        const QAudioFormat format = device.isNull() ? QAudioFormat() : device.preferredFormat();
        if (format.sampleRate() <= 0 || format.channelCount() <= 0)
            throw TranscriberFailureError(TranscriberFailure::noMicrophone);
    }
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
        const QString notice =
            inputFallbackNotice(m_inputDescription.isEmpty() ? m_inputSource : m_inputDescription);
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
            const double value = level(samples, frames, channels);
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
    SF_INFO info{};
    SndFile sound(sf_open(QFile::encodeName(file).constData(), SFM_READ, &info));
    if (!sound)
        throw PlatformError(QStringLiteral("libsndfile"), sf_error(nullptr),
                            QStringLiteral("오디오 파일 %1 열 수 없습니다: %2")
                                .arg(KoreanParticle::attach(file, KoreanParticle::Particle::Object),
                                     QString::fromLocal8Bit(sf_strerror(nullptr))));
    if (info.samplerate <= 0 || info.channels <= 0)
        throw PlatformError(
            QStringLiteral("libsndfile"), SF_ERR_UNRECOGNISED_FORMAT,
            QStringLiteral("오디오 파일 %1 에 샘플레이트나 채널 정보가 없습니다.").arg(file));

    auto feed = std::make_shared<FileFeed>();
    m_fileFeed = feed;
    const std::shared_ptr<MainLoop> mainLoop = m_services.mainLoop;
    const std::weak_ptr<SherpaSpeechBackend*> weakSelf = m_self;

    std::thread([feed, sound = std::move(sound), rate = info.samplerate, channels = info.channels,
                 session, onLevel, mainLoop, weakSelf]() mutable {
        MonoResampler resampler(rate, channels, SherpaStreamingSession::sampleRate);
        std::vector<float> block(size_t(fileBlockFrames) * size_t(channels));
        if (!feed->isCancelled()) {
            for (;;) {
                const sf_count_t frames =
                    sf_readf_float(sound.get(), block.data(), fileBlockFrames);
                if (frames <= 0)
                    break;
                session->append(resampler.process(block.data(), long(frames)));
                const double value = level(block.data(), frames, channels);
                mainLoop->post([onLevel, value] {
                    if (onLevel)
                        onLevel(value);
                });
                std::this_thread::sleep_for(std::chrono::duration<double>(double(frames) / rate));
                if (feed->isCancelled())
                    break;
            }
        }
        if (feed->isCancelled())
            return;
        session->append(resampler.flush());
        mainLoop->post([weakSelf] {
            const auto self = weakSelf.lock();
            if (self && (*self)->onAudioFileEnded)
                (*self)->onAudioFileEnded();
        });
    }).detach();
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

double SherpaSpeechBackend::level(const float* samples, qsizetype frames, qsizetype stride)
{
    if (!samples || frames <= 0 || stride <= 0)
        return 0;
    float sum = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        const float s = samples[i * stride];
        sum += s * s;
    }
    const double meanSquare = double(sum) / double(frames) + 1e-12;
    const double decibels = 10.0 * std::log10(meanSquare);
    if (!std::isfinite(decibels))
        return 0;
    return std::clamp((decibels + 50.0) / 35.0, 0.0, 1.0);
}
