#include "SpeechTranscriber.h"

#include "QtMainLoop.h"
#include "TranscriberFailure.h"

#include <cstdio>

SpeechTranscriber::SpeechTranscriber(std::unique_ptr<RecognitionBackend> backend,
                                     double finishTimeout, std::shared_ptr<MainLoop> mainLoop)
    : m_backend(std::move(backend)), m_finishTimeout(finishTimeout),
      m_mainLoop(mainLoop ? std::move(mainLoop) : std::make_shared<QtMainLoop>()),
      m_self(std::make_shared<SpeechTranscriber*>(this))
{
    m_backend->onSecondPassNotice =
        [weak = std::weak_ptr(m_self)](const std::optional<QString>& notice) {
            if (const auto self = weak.lock(); self && (*self)->onSecondPassNotice)
                (*self)->onSecondPassNotice(notice);
        };
    m_backend->onInputFallback = [weak = std::weak_ptr(m_self)](const QString& message) {
        if (const auto self = weak.lock(); self && (*self)->m_running && (*self)->onInputFallback)
            (*self)->onInputFallback(message);
    };
}

std::optional<QString> SpeechTranscriber::secondPassNotice() const
{
    return m_backend->secondPassNotice();
}

SpeechTranscriber::~SpeechTranscriber()
{
    m_self.reset();
    onPartial = nullptr;
    onLevel = nullptr;
    onFinish = nullptr;
    onSecondPassNotice = nullptr;
    onInputFallback = nullptr;
}

void SpeechTranscriber::requestPermissions(
    std::function<void(std::optional<TranscriberFailure>)> completion)
{
    m_backend->requestPermissions(std::move(completion));
}

void SpeechTranscriber::start(const QStringList& contextualStrings)
{
    if (m_running)
        return;
    const qint64 session = ++m_session;
    m_accumulator = TranscriptAccumulator();
    m_running = true;
    m_stopping = false;
    m_lastFailure.reset();
    m_ready = !m_backend->reportsReadiness();
    m_timeoutStarted = false;

    const std::weak_ptr<SpeechTranscriber*> weak = m_self;
    auto onLevel = [weak, session](double level) {
        const auto self = weak.lock();
        if (!self)
            return;
        SpeechTranscriber* t = *self;
        if (t->m_session == session && t->m_running && t->onLevel)
            t->onLevel(level);
    };
    auto onEvent = [weak, session](const RecognitionEvent& event) {
        if (const auto self = weak.lock())
            (*self)->handle(event, session);
    };
    try {
        m_backend->start(contextualStrings, std::move(onLevel), std::move(onEvent));
    } catch (...) {
        m_running = false;
        throw;
    }
}

void SpeechTranscriber::handle(const RecognitionEvent& event, qint64 session)
{
    if (session != m_session || !m_running)
        return;
    if (event.recognizerReady) {
        m_ready = true;
        // The finish timeout is for the recognizer to catch up with the audio, so it counts
        // from when the recognizer could start doing so.
        if (m_stopping && !m_timeoutStarted)
            startFinishTimeout(m_finishTimeout);
        return;
    }
    if (event.text) {
        m_accumulator.update(*event.text, event.segmentEnded);
        if (onPartial)
            onPartial(m_accumulator.text());
    }
    if (!event.isFinal && !event.error)
        return;
    std::optional<QString> failure;
    // An error after the user asked to stop is not reported, unless the session never got
    // going at all (the model or the device turned out unusable).
    m_lastFailure.reset();
    if (event.error && (!m_stopping || event.error->duringStart())) {
        failure = describe(*event.error);
        if (event.error->duringStart() && event.error->domain() == TranscriberFailureError::domain)
            m_lastFailure = TranscriberFailure(event.error->code());
    }
    finish(failure);
}

void SpeechTranscriber::stop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_backend->stop();
    if (m_ready) {
        startFinishTimeout(m_finishTimeout);
        return;
    }
    // Still setting up (a model loading on a slow first start): the timeout starts once the
    // recognizer is ready. Giving up here would report an empty result as a success.
    const qint64 session = m_session;
    const std::weak_ptr<SpeechTranscriber*> weak = m_self;
    m_mainLoop->postDelayed(readinessLimit, [weak, session] {
        const auto self = weak.lock();
        if (!self)
            return;
        SpeechTranscriber* t = *self;
        if (t->m_session != session || !t->m_running || t->m_ready)
            return;
        t->finish(QStringLiteral("받아쓰기를 시작하지 못했습니다. 음성 인식 모델을 준비하는 데 "
                                 "너무 오래 걸렸습니다."));
    });
}

void SpeechTranscriber::startFinishTimeout(double seconds)
{
    m_timeoutStarted = true;
    const qint64 session = m_session;
    const std::weak_ptr<SpeechTranscriber*> weak = m_self;
    m_mainLoop->postDelayed(seconds, [weak, session] {
        const auto self = weak.lock();
        if (!self)
            return;
        SpeechTranscriber* t = *self;
        if (t->m_session != session || !t->m_running)
            return;
        t->m_running = false;
        t->m_backend->cancel();
        if (t->onFinish)
            t->onFinish(t->m_accumulator.text(), std::nullopt);
    });
}

void SpeechTranscriber::finish(const std::optional<QString>& failure)
{
    if (!m_running)
        return;
    m_running = false;
    m_backend->cancel();
    if (onFinish)
        onFinish(m_accumulator.text(), failure);
}

QString SpeechTranscriber::describe(const PlatformError& error)
{
    const QString line = QStringLiteral("Wordlark 음성 인식 오류: %@")
                             .replace(QStringLiteral("%@"), error.fullDescription());
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);

    const QString description = error.localizedDescription();
    // Only the recognizer's own "dictation is off" error means that. Descriptions carry file
    // paths and device names, so their wording is never taken for it.
    if (error.domain() == QStringLiteral("kLSRErrorDomain") && error.code() == 201)
        return QStringLiteral(
            "macOS 받아쓰기가 꺼져 있습니다. 시스템 설정 › 키보드 › 받아쓰기를 켜 주세요.");
    // A failure of its own (no microphone) keeps its message, as when start() throws it.
    if (error.duringStart() && error.domain() == TranscriberFailureError::domain)
        return description;
    // A model or device that turned out unusable while the session was still being set up.
    if (error.duringStart())
        return QStringLiteral("받아쓰기를 시작하지 못했습니다. ") + description;
    return QStringLiteral("음성 인식이 중단되었습니다. ") + description;
}
