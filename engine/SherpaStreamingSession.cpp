#include "SherpaStreamingSession.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString sessionDomain = QStringLiteral("Wordlark.Recognizer");

// Workers still running in this process.
std::mutex g_workersMutex;
std::condition_variable g_workersDone;
int g_workers = 0;

struct WorkerCount {
    WorkerCount()
    {
        std::lock_guard lock(g_workersMutex);
        ++g_workers;
    }
    ~WorkerCount()
    {
        {
            std::lock_guard lock(g_workersMutex);
            --g_workers;
        }
        g_workersDone.notify_all();
    }
};

std::optional<char> byteToken(const QByteArray& token)
{
    // Byte fallback pieces look like "<0xE3>".
    if (token.size() != 6 || !token.startsWith("<0x") || !token.endsWith('>'))
        return std::nullopt;
    bool ok = false;
    const int value = token.mid(3, 2).toInt(&ok, 16);
    return ok ? std::optional<char>(char(value)) : std::nullopt;
}

} // namespace

struct SherpaStreamingSession::State {
    std::shared_ptr<const SherpaOnnxFunctions> api;
    Prepare prepare;
    std::function<void(const RecognitionEvent&)> onEvent;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<float>> pending;
    bool inputFinished = false;
    bool cancelled = false;
    bool started = false;
    std::optional<PlatformError> failure;

    // Worker thread only.
    Decoder decoder;
    QString lastText;

    ~State()
    {
        if (decoder.stream)
            api->destroyOnlineStream(decoder.stream);
    }

    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    void emit(const RecognitionEvent& event)
    {
        if (!isCancelled() && onEvent)
            onEvent(event);
    }

    void decodeAvailable()
    {
        const auto* recognizer = decoder.recognizer.get();
        while (api->isOnlineStreamReady(recognizer, decoder.stream)) {
            if (isCancelled())
                return;
            api->decodeOnlineStream(recognizer, decoder.stream);
        }
    }

    QString currentText()
    {
        const SherpaOnnxOnlineRecognizerResult* result =
            api->getOnlineStreamResult(decoder.recognizer.get(), decoder.stream);
        if (!result)
            return {};
        QString text;
        if (result->count > 0 && result->tokens_arr) {
            QByteArrayList tokens;
            for (int32_t i = 0; i < result->count; ++i)
                tokens << QByteArray(result->tokens_arr[i] ? result->tokens_arr[i] : "");
            text = joinTokens(tokens);
        } else {
            text = QString::fromUtf8(result->text ? result->text : "").trimmed();
        }
        api->destroyOnlineRecognizerResult(result);
        return text;
    }
};

SherpaStreamingSession::SherpaStreamingSession(std::shared_ptr<const SherpaOnnxFunctions> api,
                                               Prepare prepare,
                                               std::function<void(const RecognitionEvent&)> onEvent)
    : m_state(std::make_shared<State>())
{
    m_state->api = std::move(api);
    m_state->prepare = std::move(prepare);
    m_state->onEvent = std::move(onEvent);
}

SherpaStreamingSession::~SherpaStreamingSession()
{
    cancel();
}

void SherpaStreamingSession::start()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->started)
            return;
        m_state->started = true;
    }
    // The worker owns a share of the state, so it can finish (or notice a cancel) after the
    // session object is gone.
    std::thread([state = m_state] { run(state); }).detach();
}

void SherpaStreamingSession::append(std::vector<float> samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->inputFinished || m_state->cancelled || m_state->failure)
            return;
        m_state->pending.push_back(std::move(samples));
    }
    m_state->wake.notify_one();
}

void SherpaStreamingSession::finishInput()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->inputFinished = true;
    }
    m_state->wake.notify_one();
}

void SherpaStreamingSession::fail(const PlatformError& error)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->inputFinished || m_state->failure)
            return;
        m_state->failure = error;
    }
    m_state->wake.notify_one();
}

void SherpaStreamingSession::cancel()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        m_state->pending.clear();
    }
    m_state->wake.notify_one();
}

bool SherpaStreamingSession::waitForWorkers(int milliseconds)
{
    std::unique_lock lock(g_workersMutex);
    return g_workersDone.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [] { return g_workers == 0; });
}

QString SherpaStreamingSession::joinTokens(const QByteArrayList& tokens)
{
    static const QByteArray wordStart = QByteArrayLiteral("\xE2\x96\x81"); // U+2581
    QByteArray text;
    for (const QByteArray& token : tokens) {
        if (const auto byte = byteToken(token)) {
            text += *byte;
        } else if (token.startsWith(wordStart)) {
            if (!text.isEmpty() && !text.endsWith(' '))
                text += ' ';
            text += token.mid(wordStart.size());
        } else {
            text += token;
        }
    }
    return QString::fromUtf8(text).trimmed();
}

void SherpaStreamingSession::run(const std::shared_ptr<State>& state)
{
    const WorkerCount counted;
    const auto fail = [&](const PlatformError& error) {
        RecognitionEvent event;
        event.error = error;
        state->emit(event);
    };
    try {
        state->decoder = state->prepare();
    } catch (const PlatformError& error) {
        fail(error);
        return;
    } catch (const std::exception& error) {
        fail(PlatformError(sessionDomain, 1, QString::fromLocal8Bit(error.what())));
        return;
    }
    if (!state->decoder.recognizer || !state->decoder.stream) {
        fail(PlatformError(sessionDomain, 2, QStringLiteral("음성 인식기를 준비하지 못했습니다.")));
        return;
    }
    const SherpaOnnxFunctions& api = *state->api;
    const auto* recognizer = state->decoder.recognizer.get();
    const auto* stream = state->decoder.stream;

    for (;;) {
        std::vector<float> chunk;
        bool ending = false;
        std::optional<PlatformError> failure;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] {
                return state->cancelled || state->inputFinished || state->failure ||
                       !state->pending.empty();
            });
            if (state->cancelled)
                return;
            if (!state->pending.empty()) {
                chunk = std::move(state->pending.front());
                state->pending.pop_front();
            } else {
                ending = true;
                failure = state->failure;
            }
        }

        if (ending) {
            const std::vector<float> silence(size_t(trailingSilenceSeconds * sampleRate), 0.0f);
            api.onlineStreamAcceptWaveform(stream, sampleRate, silence.data(),
                                           int32_t(silence.size()));
            api.onlineStreamInputFinished(stream);
            state->decodeAvailable();
            if (state->isCancelled())
                return;
            const QString text = state->currentText();
            RecognitionEvent event;
            if (!text.isEmpty())
                event.text = text;
            event.segmentEnded = !text.isEmpty();
            event.isFinal = !failure;
            event.error = failure;
            state->emit(event);
            return;
        }

        api.onlineStreamAcceptWaveform(stream, sampleRate, chunk.data(), int32_t(chunk.size()));
        state->decodeAvailable();
        if (state->isCancelled())
            return;
        const QString text = state->currentText();
        if (api.onlineStreamIsEndpoint(recognizer, stream)) {
            // The segment is final and the next one starts from a reset stream. Say so with an
            // empty text, so that a next segment that begins with the same words (a repeated
            // "네") is never taken for a revision of this one.
            if (!text.isEmpty()) {
                RecognitionEvent ended;
                ended.text = text;
                ended.segmentEnded = true;
                state->emit(ended);
                RecognitionEvent fresh;
                fresh.text = QString();
                state->emit(fresh);
            }
            api.onlineStreamReset(recognizer, stream);
            state->lastText.clear();
        } else if (text != state->lastText) {
            state->lastText = text;
            RecognitionEvent event;
            event.text = text;
            state->emit(event);
        }
    }
}
