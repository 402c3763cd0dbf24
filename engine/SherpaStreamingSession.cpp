#include "SherpaStreamingSession.h"

SherpaStreamingSession::SherpaStreamingSession(
    std::shared_ptr<const SherpaOnnxFunctions> api,
    std::shared_ptr<const SherpaOnnxOnlineRecognizer> recognizer,
    const SherpaOnnxOnlineStream* stream, std::function<void(const RecognitionEvent&)> onEvent)
    : m_api(std::move(api)), m_recognizerOwner(std::move(recognizer)),
      m_recognizer(m_recognizerOwner.get()), m_stream(stream), m_onEvent(std::move(onEvent))
{}

SherpaStreamingSession::~SherpaStreamingSession()
{
    cancel();
    if (m_stream)
        m_api->destroyOnlineStream(m_stream);
}

void SherpaStreamingSession::start()
{
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
}

void SherpaStreamingSession::append(std::vector<float> samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_inputFinished || m_cancelled)
            return;
        m_pending.push_back(std::move(samples));
    }
    m_wake.notify_one();
}

void SherpaStreamingSession::finishInput()
{
    {
        std::lock_guard lock(m_mutex);
        m_inputFinished = true;
    }
    m_wake.notify_one();
}

void SherpaStreamingSession::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}

void SherpaStreamingSession::run()
{
    for (;;) {
        std::vector<float> chunk;
        bool finished = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock,
                        [this] { return m_cancelled || m_inputFinished || !m_pending.empty(); });
            if (m_cancelled)
                return;
            if (!m_pending.empty()) {
                chunk = std::move(m_pending.front());
                m_pending.pop_front();
            } else {
                finished = m_inputFinished;
            }
        }
        if (finished) {
            m_api->onlineStreamInputFinished(m_stream);
            decodeAvailable();
            {
                std::lock_guard lock(m_mutex);
                if (m_cancelled)
                    return;
            }
            const QString text = currentText();
            RecognitionEvent event;
            if (!text.isEmpty())
                event.text = text;
            event.segmentEnded = !text.isEmpty();
            event.isFinal = true;
            m_onEvent(event);
            return;
        }

        m_api->onlineStreamAcceptWaveform(m_stream, sampleRate, chunk.data(),
                                          int32_t(chunk.size()));
        decodeAvailable();
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return;
        }
        const QString text = currentText();
        if (m_api->onlineStreamIsEndpoint(m_recognizer, m_stream)) {
            // The segment is closed; the next one starts from a reset stream.
            if (!text.isEmpty()) {
                RecognitionEvent event;
                event.text = text;
                event.segmentEnded = true;
                m_onEvent(event);
            }
            m_api->onlineStreamReset(m_recognizer, m_stream);
            m_lastText.clear();
        } else if (text != m_lastText) {
            m_lastText = text;
            RecognitionEvent event;
            event.text = text;
            m_onEvent(event);
        }
    }
}

void SherpaStreamingSession::decodeAvailable()
{
    while (m_api->isOnlineStreamReady(m_recognizer, m_stream)) {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return;
        }
        m_api->decodeOnlineStream(m_recognizer, m_stream);
    }
}

QString SherpaStreamingSession::currentText()
{
    const SherpaOnnxOnlineRecognizerResult* result =
        m_api->getOnlineStreamResult(m_recognizer, m_stream);
    if (!result)
        return {};
    QString text = QString::fromUtf8(result->text ? result->text : "").trimmed();
    m_api->destroyOnlineRecognizerResult(result);
    return text;
}
