#pragma once

#include "PlatformError.h"
#include "RecognitionEvent.h"
#include "SherpaOnnxLibrary.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Streaming decode of one recognition session on a worker thread of its own, and optionally a
// second, offline pass over each finished segment on another worker. The recognizer is
// prepared on that worker too (verifying and loading a model takes far longer than a frame), and
// audio (16 kHz mono) may be appended from any thread from the first moment: it waits until the
// recognizer is ready, so nothing the user says at the start is lost. Events are reported on the
// worker threads, in order; the owner hands them on. A segment's end carries the second pass's
// text, and what the next segment says meanwhile waits for it, but only until a little after the
// input ended: then every segment still waiting keeps its streaming text.
//
// No call ever waits for the worker: cancel() and the destructor only tell it to stop, and it
// cleans up after itself.
class SherpaStreamingSession {
public:
    static constexpr int sampleRate = 16000;
    // Silence fed after the last audio when the input finishes. The recognizer only decodes a
    // chunk once its look-ahead frames have arrived, so without it the last few hundred
    // milliseconds (often the last word) would never be decoded.
    static constexpr double trailingSilenceSeconds = 0.8;

    // A segment that ended in a pause gives the last part of that pause to the next segment,
    // so that the next one's first syllable is not clipped. Each stretch of audio still goes
    // to exactly one segment's second pass.
    static constexpr double leadInSeconds = 0.3;
    // A segment cut without a pause (the length limit) is cut for the second pass at the
    // quietest moment within this long before the recognizer's cut, so that no word is split
    // between two segments.
    static constexpr double quietSearchSeconds = 1.0;
    // How long after the input ended (or the recognizer became ready, if later) segments
    // still wait for their second pass. Past it they keep their streaming text, so that a
    // slow second pass never keeps the result from arriving within the transcriber's finish
    // timeout.
    static constexpr double secondPassGraceSeconds = 1.2;
    // A segment longer than this keeps its streaming text: its audio is not held for a second
    // pass. Endpoints end segments long before in normal speech.
    static constexpr double longestSecondPassSeconds = 60;

    // The offline recognizer that decodes each finished segment once more, for written
    // spelling and punctuation. Its results replace the streaming text of the segment.
    struct SecondPass {
        // Runs on the second pass's worker, so loading the model there never delays the
        // streaming pass. Null when there is no offline model; throws PlatformError when it is
        // unusable (the segment keeps its streaming text).
        std::function<std::shared_ptr<const SherpaOnnxOfflineRecognizer>()> recognizer;
        // One plain phrase per line, or empty.
        QByteArray hotwords;
        // The model failed on a segment; said once per session, on the second pass's worker.
        // The session's later segments keep their streaming text.
        std::function<void(const QString& reason)> failed;
        // The model read a segment: said once per session, on the second pass's worker.
        std::function<void()> worked;
        // See secondPassGraceSeconds.
        double graceSeconds = secondPassGraceSeconds;
    };

    struct Decoder {
        std::shared_ptr<const SherpaOnnxOnlineRecognizer> recognizer;
        const SherpaOnnxOnlineStream* stream = nullptr; // owned by the session from now on
        std::optional<SecondPass> secondPass;
    };
    // Runs on the worker before anything is decoded. Throws PlatformError when the recognizer
    // cannot be had; the session then ends with an event carrying that error.
    using Prepare = std::function<Decoder()>;

    SherpaStreamingSession(std::shared_ptr<const SherpaOnnxFunctions> api, Prepare prepare,
                           std::function<void(const RecognitionEvent&)> onEvent);
    ~SherpaStreamingSession();
    SherpaStreamingSession(const SherpaStreamingSession&) = delete;
    SherpaStreamingSession& operator=(const SherpaStreamingSession&) = delete;

    void start();
    void append(std::vector<float> samples);
    // No more audio: the rest is decoded and the last event carries isFinal.
    void finishInput();
    // The audio input broke: what arrived so far is still decoded, then the session ends with
    // an event carrying `error` (and the text recognised so far).
    void fail(const PlatformError& error);
    // Stops the worker without further events. Returns at once.
    void cancel();

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);
    static void runSecondPass(const std::shared_ptr<State>& state, const SecondPass& pass);

    std::shared_ptr<State> m_state;
};
