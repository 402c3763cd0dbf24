#include "SherpaStreamingSession.h"

#include "DetachedWorkers.h"
#include "SherpaTokenText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

#include <cstdio>

namespace {

const QString sessionDomain = QStringLiteral("Wordlark.Recognizer");

// What the recognizer has made of the current segment.
struct Reading {
    QString text;
    // When its last token was emitted, from the segment's start; none without tokens or times.
    std::optional<double> lastTokenSeconds;
    // Where the segment starts in the stream, in the recognizer's 10 ms frames; none when the
    // library does not say.
    std::optional<qint64> startFrame;
};

// The segment's start as the library writes it into the result's JSON ("start_time", seconds
// with two decimals, i.e. whole frames).
std::optional<qint64> startFrameOf(const char* json)
{
    if (!json)
        return std::nullopt;
    const QJsonValue value =
        QJsonDocument::fromJson(QByteArray(json)).object().value(QLatin1String("start_time"));
    if (!value.isDouble() || value.toDouble() < 0)
        return std::nullopt;
    return qint64(std::llround(value.toDouble() * 100.0));
}

} // namespace

struct SherpaStreamingSession::State {
    using Clock = std::chrono::steady_clock;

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
    // When the input ended (finished or failed): segments wait for their second pass only a
    // little longer.
    std::optional<Clock::time_point> inputEndedAt;

    // Worker thread only.
    Decoder decoder;
    QString lastText;
    Clock::time_point readyAt;
    // Samples given to the stream so far, silence included; positions below count from its
    // start.
    qint64 fedSamples = 0;
    // The current segment's audio from where it starts for the second pass (its lead-in) on.
    std::vector<float> segmentAudio;
    qint64 segmentAudioStart = 0;
    bool segmentTooLong = false;
    // The segment ended and the rest keep their streaming text: the second pass came too late.
    bool secondPassAbandoned = false;

    // Events leave in the order they were made; one whose text waits for the second pass holds
    // back everything after it.
    struct Outgoing {
        RecognitionEvent event;
        quint64 awaited = 0; // the second pass job it waits for; 0 when ready
    };
    std::mutex outMutex;
    std::condition_variable outWake; // an awaited job was resolved, or the session cancelled
    std::deque<Outgoing> outgoing;

    struct Job {
        quint64 id = 0;
        std::vector<float> audio;
    };
    // Second pass queue (under `mutex`, woken by `passWake`).
    std::condition_variable passWake;
    std::deque<Job> jobs;
    quint64 nextJob = 0; // streaming worker only
    bool streamingDone = false;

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

    static bool isPlainPartial(const RecognitionEvent& event)
    {
        return !event.segmentEnded && !event.isFinal && !event.error && !event.recognizerReady &&
               event.text && !event.text->isEmpty();
    }

    // Sends `event` now, or queues it behind an event that waits for the second pass.
    void send(const RecognitionEvent& event)
    {
        std::lock_guard lock(outMutex);
        if (outgoing.empty()) {
            emit(event);
            return;
        }
        // Each text is the whole segment so far: while waiting, only the newest one matters.
        if (isPlainPartial(event) && outgoing.back().awaited == 0 &&
            isPlainPartial(outgoing.back().event)) {
            outgoing.back().event = event;
            return;
        }
        outgoing.push_back({event, 0});
    }

    // Queues `event` (a segment's end) until the second pass has decoded `audio`.
    void sendAfterSecondPass(const RecognitionEvent& event, std::vector<float> audio)
    {
        // Only the streaming worker makes jobs, so the number is this thread's own; the event
        // is queued before its job exists, so a quick second pass always finds it.
        const quint64 id = ++nextJob;
        {
            std::lock_guard lock(outMutex);
            outgoing.push_back({event, id});
        }
        {
            std::lock_guard lock(mutex);
            jobs.push_back({id, std::move(audio)});
        }
        passWake.notify_one();
    }

    // Sends what no longer waits, in order. Under outMutex.
    void sendReady()
    {
        while (!outgoing.empty() && outgoing.front().awaited == 0) {
            emit(outgoing.front().event);
            outgoing.pop_front();
        }
    }

    // The second pass of job `id` is done: its text (when it has one) replaces the streaming
    // text, and whatever waited behind it leaves.
    void resolve(quint64 id, const std::optional<QString>& text)
    {
        {
            std::lock_guard lock(outMutex);
            for (Outgoing& item : outgoing) {
                if (item.awaited == id) {
                    item.awaited = 0;
                    if (text)
                        item.event.text = text;
                }
            }
            sendReady();
        }
        outWake.notify_all();
    }

    // The input ended a while ago and the second pass is still busy: every segment that waits
    // for it keeps its streaming text and leaves now, and later ones do not wait. Streaming
    // worker only.
    void abandonSecondPass()
    {
        if (secondPassAbandoned)
            return;
        secondPassAbandoned = true;
        {
            std::lock_guard lock(mutex);
            jobs.clear();
        }
        std::lock_guard lock(outMutex);
        for (Outgoing& item : outgoing)
            item.awaited = 0;
        sendReady();
    }

    // When segments stop waiting for the second pass; none while the input goes on.
    std::optional<Clock::time_point> secondPassDeadline()
    {
        if (!decoder.secondPass)
            return std::nullopt;
        std::lock_guard lock(mutex);
        if (!inputEndedAt)
            return std::nullopt;
        const auto grace = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(decoder.secondPass->graceSeconds));
        return std::max(*inputEndedAt, readyAt) + grace;
    }

    void abandonSecondPassWhenLate()
    {
        const auto deadline = secondPassDeadline();
        if (deadline && Clock::now() >= *deadline)
            abandonSecondPass();
    }

    // After the last event: waits until nothing waits for the second pass any more, or until
    // the deadline, when the rest keeps its streaming text.
    void drainOutgoing()
    {
        const auto deadline = secondPassDeadline();
        if (!deadline)
            return;
        {
            std::unique_lock lock(outMutex);
            outWake.wait_until(lock, *deadline,
                               [this] { return outgoing.empty() || isCancelled(); });
            if (outgoing.empty() || isCancelled())
                return;
        }
        abandonSecondPass();
    }

    void keepAudio(const float* samples, size_t count)
    {
        fedSamples += qint64(count);
        if (!decoder.secondPass)
            return;
        segmentAudio.insert(segmentAudio.end(), samples, samples + count);
        if (segmentAudio.size() > size_t(longestSecondPassSeconds * sampleRate)) {
            // Too long to read again; only the end is kept, where the next segment starts.
            segmentTooLong = true;
            const size_t keep = size_t(2 * quietSearchSeconds * sampleRate);
            const size_t drop = segmentAudio.size() - keep;
            segmentAudio.erase(segmentAudio.begin(), segmentAudio.begin() + qsizetype(drop));
            segmentAudioStart += qint64(drop);
        }
    }

    // Where the segment that the recognizer ended at `end` (a sample position) is cut for the
    // second pass. After a pause (`trailingSeconds` of it), the pause's last moments go to the
    // next segment as its lead-in; without one, the cut goes to the quietest moment just before.
    qint64 cutPoint(qint64 end, std::optional<double> trailingSeconds) const
    {
        const qint64 first = segmentAudioStart;
        end = std::clamp(end, first, first + qint64(segmentAudio.size()));
        if (trailingSeconds && *trailingSeconds >= leadInSeconds + 0.1)
            return std::max(first, end - qint64(leadInSeconds * sampleRate));
        constexpr qint64 frame = sampleRate / 50; // 20 ms
        const qint64 from = std::max(first, end - qint64(quietSearchSeconds * sampleRate));
        std::vector<double> energies;
        for (qint64 at = from; at + frame <= end; at += frame) {
            double energy = 0;
            for (qint64 i = at; i < at + frame; ++i) {
                const double sample = segmentAudio[size_t(i - first)];
                energy += sample * sample;
            }
            energies.push_back(energy);
        }
        if (energies.empty())
            return end;
        // The quietest frame (the latest of equals), then the middle of the quiet stretch
        // around it: a gap between words rather than its edge.
        size_t best = energies.size() - 1;
        for (size_t i = energies.size(); i-- > 0;)
            if (energies[i] < energies[best])
                best = i;
        const double quiet = energies[best] * 2 + 1e-9;
        size_t left = best, right = best;
        while (left > 0 && energies[left - 1] <= quiet)
            --left;
        while (right + 1 < energies.size() && energies[right + 1] <= quiet)
            ++right;
        return from + qint64(left + right + 1) * frame / 2;
    }

    // The audio of the segment that ended at `cut`; what follows stays for the next one.
    // Nothing when it was too long to keep.
    std::optional<std::vector<float>> takeSegmentAudio(qint64 cut)
    {
        cut = std::clamp(cut, segmentAudioStart, segmentAudioStart + qint64(segmentAudio.size()));
        const auto split = segmentAudio.begin() + qsizetype(cut - segmentAudioStart);
        std::optional<std::vector<float>> audio;
        if (!segmentTooLong)
            audio.emplace(segmentAudio.begin(), split);
        segmentAudio.erase(segmentAudio.begin(), split);
        segmentAudioStart = cut;
        segmentTooLong = false;
        return audio;
    }

    // A segment's end, with `audio` for its second pass when there is one.
    void endSegment(const RecognitionEvent& event, std::optional<std::vector<float>> audio)
    {
        if (decoder.secondPass && !secondPassAbandoned && audio && !audio->empty())
            sendAfterSecondPass(event, std::move(*audio));
        else
            send(event);
    }

    void finishStreaming()
    {
        {
            std::lock_guard lock(mutex);
            streamingDone = true;
        }
        passWake.notify_all();
    }

    // Decodes what is ready, stopping at an endpoint. True when it reached one.
    bool decodeToEndpoint()
    {
        const auto* recognizer = decoder.recognizer.get();
        while (api->isOnlineStreamReady(recognizer, decoder.stream)) {
            if (isCancelled())
                return false;
            api->decodeOnlineStream(recognizer, decoder.stream);
            if (api->onlineStreamIsEndpoint(recognizer, decoder.stream))
                return true;
        }
        return false;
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

    Reading read(bool withStart = false)
    {
        Reading reading;
        const SherpaOnnxOnlineRecognizerResult* result =
            api->getOnlineStreamResult(decoder.recognizer.get(), decoder.stream);
        if (!result)
            return reading;
        reading.text = SherpaTokenText::of(*result).trimmed();
        if (result->count > 0 && result->timestamps)
            reading.lastTokenSeconds = double(result->timestamps[result->count - 1]);
        if (withStart)
            reading.startFrame = startFrameOf(result->json);
        api->destroyOnlineRecognizerResult(result);
        return reading;
    }

    // The recognizer found the end of a segment: it is sent (with its second pass) and the
    // stream starts the next one.
    void endpointReached()
    {
        const Reading ended = read(true);
        api->onlineStreamReset(decoder.recognizer.get(), decoder.stream);
        lastText.clear();
        const Reading next = read(true);

        std::optional<std::vector<float>> audio;
        if (decoder.secondPass) {
            // The recognizer cut where its decoding stopped, which is behind the audio it was
            // given (its look-ahead, and the rest of the last block): the audio after that
            // belongs to the next segment, or the second pass would hear the next sentence's
            // start twice.
            const qint64 end = next.startFrame ? *next.startFrame * (sampleRate / 100) : fedSamples;
            std::optional<double> trailing;
            if (ended.startFrame && next.startFrame) {
                const double length = double(*next.startFrame - *ended.startFrame) / 100.0;
                if (ended.text.isEmpty())
                    trailing = length;
                else if (ended.lastTokenSeconds)
                    trailing = length - *ended.lastTokenSeconds;
            }
            audio = takeSegmentAudio(cutPoint(end, trailing));
        }
        if (ended.text.isEmpty())
            return;
        RecognitionEvent event;
        event.text = ended.text;
        event.segmentEnded = true;
        endSegment(event, std::move(audio));
        // Say the segment is over with an empty text, so that a next segment that begins with
        // the same words (a repeated "네") is never taken for a revision of this one.
        RecognitionEvent fresh;
        fresh.text = QString();
        send(fresh);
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
    DetachedWorkers::run([state = m_state]() mutable {
        run(state);
        state->finishStreaming();
        state->releaseDecoder();
        state.reset();
    });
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
        if (!m_state->inputEndedAt)
            m_state->inputEndedAt = State::Clock::now();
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
        m_state->inputEndedAt = State::Clock::now();
    }
    m_state->wake.notify_one();
}

void SherpaStreamingSession::cancel()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        m_state->pending.clear();
        m_state->jobs.clear();
    }
    m_state->wake.notify_one();
    m_state->passWake.notify_all();
    {
        // Taken so that a drain that just checked the flag is already waiting.
        std::lock_guard lock(m_state->outMutex);
    }
    m_state->outWake.notify_all();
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
    if (state->decoder.secondPass && !state->decoder.secondPass->recognizer)
        state->decoder.secondPass.reset();
    state->readyAt = State::Clock::now();
    {
        RecognitionEvent ready;
        ready.recognizerReady = true;
        state->send(ready);
    }
    if (state->decoder.secondPass)
        DetachedWorkers::run(
            [state, pass = *state->decoder.secondPass] { runSecondPass(state, pass); });
    const SherpaOnnxFunctions& api = *state->api;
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
            // The second pass hears the same ending, or the last word could be cut.
            state->keepAudio(silence.data(), silence.size());
            api.onlineStreamInputFinished(stream);
            state->decodeAvailable();
            if (state->isCancelled())
                return;
            state->abandonSecondPassWhenLate();
            const QString text = state->read().text;
            RecognitionEvent event;
            if (!text.isEmpty())
                event.text = text;
            event.segmentEnded = !text.isEmpty();
            event.isFinal = !failure;
            event.error = failure;
            if (!text.isEmpty())
                state->endSegment(event, state->takeSegmentAudio(state->fedSamples));
            else
                state->send(event);
            state->drainOutgoing();
            return;
        }

        api.onlineStreamAcceptWaveform(stream, sampleRate, chunk.data(), int32_t(chunk.size()));
        state->keepAudio(chunk.data(), chunk.size());
        // Endpoints are taken where the recognizer finds them, one decode step at a time: a
        // block can hold the end of one segment and the start of the next.
        while (state->decodeToEndpoint())
            state->endpointReached();
        if (state->isCancelled())
            return;
        state->abandonSecondPassWhenLate();
        const QString text = state->read().text;
        if (text != state->lastText) {
            state->lastText = text;
            RecognitionEvent event;
            event.text = text;
            state->send(event);
        }
    }
}

namespace {

struct OfflineStreamDeleter {
    std::shared_ptr<const SherpaOnnxFunctions> api;
    void operator()(const SherpaOnnxOfflineStream* stream) const
    {
        api->destroyOfflineStream(stream);
    }
};

// The offline reading of one segment; empty when it heard nothing. Throws when the model fails.
QString decodeOffline(const SherpaOnnxFunctions& api,
                      const std::shared_ptr<const SherpaOnnxFunctions>& shared,
                      const SherpaOnnxOfflineRecognizer* recognizer, const QByteArray& hotwords,
                      const std::vector<float>& audio)
{
    std::unique_ptr<const SherpaOnnxOfflineStream, OfflineStreamDeleter> stream(
        hotwords.isEmpty() ? api.createOfflineStream(recognizer)
                           : api.createOfflineStreamWithHotwords(recognizer, hotwords.constData()),
        OfflineStreamDeleter{shared});
    if (!stream)
        throw PlatformError(sessionDomain, 3,
                            QStringLiteral("두 번째 인식 단계의 스트림을 만들지 못했습니다."));
    api.acceptWaveformOffline(stream.get(), SherpaStreamingSession::sampleRate, audio.data(),
                              int32_t(audio.size()));
    api.decodeOfflineStream(recognizer, stream.get());
    const SherpaOnnxOfflineRecognizerResult* result = api.getOfflineStreamResult(stream.get());
    if (!result)
        return {};
    const QString text = SherpaTokenText::of(*result).simplified();
    api.destroyOfflineRecognizerResult(result);
    return text;
}

} // namespace

void SherpaStreamingSession::runSecondPass(const std::shared_ptr<State>& state,
                                           const SecondPass& pass)
{
    std::shared_ptr<const SherpaOnnxOfflineRecognizer> recognizer;
    bool broken = false;
    const auto giveUp = [&](const QString& reason) {
        broken = true;
        recognizer.reset();
        if (pass.failed && !state->isCancelled())
            pass.failed(reason);
    };
    // Runs `work`; a failure ends the second pass for this session (later segments keep their
    // streaming text) and is said once.
    const auto attempt = [&](const auto& work) {
        try {
            work();
            return;
        } catch (const PlatformError& error) {
            giveUp(error.localizedDescription());
        } catch (const std::exception& error) {
            giveUp(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            giveUp(QStringLiteral("알 수 없는 오류가 났습니다."));
        }
    };

    // Never at the expense of the live pass or the interface, on a machine with few cores.
    DetachedWorkers::lowerPriority();
    // Loaded now rather than at the first segment's end, which then does not wait for it.
    attempt([&] {
        recognizer = pass.recognizer();
        broken = !recognizer;
    });
    bool saidWorked = false;
    for (;;) {
        State::Job job;
        {
            std::unique_lock lock(state->mutex);
            state->passWake.wait(lock, [&] {
                return state->cancelled || state->streamingDone || !state->jobs.empty();
            });
            if (state->cancelled || state->jobs.empty())
                return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        std::optional<QString> text;
        if (!broken) {
            attempt([&] {
                const QString decoded = decodeOffline(*state->api, state->api, recognizer.get(),
                                                      pass.hotwords, job.audio);
                // Hearing nothing where the streaming pass heard words is the offline model
                // missing them: the streaming text stands.
                if (!decoded.isEmpty())
                    text = decoded;
                if (!saidWorked && pass.worked && !state->isCancelled()) {
                    saidWorked = true;
                    pass.worked();
                }
            });
        }
        job.audio = std::vector<float>();
        state->resolve(job.id, text);
    }
}
