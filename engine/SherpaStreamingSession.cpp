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

    ~State() { releaseDecoder(); }

    // The worker's last library calls: the stream, and the recognizer if this was its last user.
    void releaseDecoder()
    {
        if (decoder.stream)
            api->destroyOnlineStream(decoder.stream);
        decoder.stream = nullptr;
        decoder.recognizer.reset();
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
    // Counted from before the thread exists until after its last library call: the stream is
    // destroyed here, not by whichever thread happens to drop the last share of the state.
    std::thread([state = m_state, counted = std::make_unique<WorkerCount>()]() mutable {
        run(state);
        state->releaseDecoder();
        state.reset();
        counted.reset();
    }).detach();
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

namespace {

// Length of the UTF-8 sequence that `lead` starts; 0 when it cannot start one.
int sequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Text from the bytes the tokens spelled. A character whose bytes have not all arrived yet (the
// recognizer may emit the pieces of one character in separate steps) is held back rather than
// shown as a replacement mark; bytes that can never form a character are dropped, and so are
// control characters (line breaks and tabs become word breaks).
QString decodeTokenBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = sequenceLength(uchar(bytes[i]));
        if (length == 0) {
            ++i;
            continue;
        }
        if (i + length > bytes.size()) {
            // Incomplete at the end unless a byte that cannot continue it is already here.
            bool broken = false;
            for (qsizetype j = i + 1; j < bytes.size(); ++j)
                broken |= (uchar(bytes[j]) & 0xC0) != 0x80;
            if (!broken)
                break;
            ++i;
            continue;
        }
        const QString character = QString::fromUtf8(bytes.constData() + i, length);
        if (character.size() == 0 || character.contains(QChar::ReplacementCharacter)) {
            ++i;
            continue;
        }
        i += length;
        const char32_t code = character.toUcs4().value(0);
        if (QChar::category(code) == QChar::Other_Control) {
            if (QChar::isSpace(code))
                text += QLatin1Char(' ');
            continue;
        }
        text += character;
    }
    return text.simplified();
}

} // namespace

void SherpaStreamingSession::runWorker(std::function<void()> work)
{
    std::thread([work = std::move(work), counted = std::make_unique<WorkerCount>()]() mutable {
        work();
        work = nullptr;
        counted.reset();
    }).detach();
}

QString SherpaStreamingSession::joinTokens(const QByteArrayList& tokens)
{
    static const QByteArray wordMark = QByteArrayLiteral("\xE2\x96\x81"); // U+2581
    QByteArray bytes;
    bool wordBreak = false;
    for (const QByteArray& token : tokens) {
        // The library hands out a piece that starts a word with its mark already turned into a
        // space (" 하"); a bare mark is a lone " ". Pieces without it continue the word, and so
        // do "." and "?", which therefore stay attached to the word before them.
        const auto byte = byteToken(token);
        QByteArray piece = byte ? QByteArray(1, *byte) : token;
        if (piece.startsWith(wordMark)) {
            piece.remove(0, wordMark.size());
            wordBreak = true;
        }
        while (piece.startsWith(' ')) {
            piece.remove(0, 1);
            wordBreak = true;
        }
        if (piece.isEmpty())
            continue;
        if (wordBreak && !bytes.isEmpty())
            bytes += ' ';
        wordBreak = false;
        bytes += piece;
    }
    return decodeTokenBytes(bytes);
}

void SherpaStreamingSession::run(const std::shared_ptr<State>& state)
{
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
    {
        RecognitionEvent ready;
        ready.recognizerReady = true;
        state->emit(ready);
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
