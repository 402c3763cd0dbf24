#pragma once

#include "RecognitionEvent.h"
#include "SherpaOnnxApi.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Streaming decode of one recognition session on a worker thread of its own. Audio (16 kHz
// mono) may be appended from any thread, also before decoding has caught up. Events are
// reported on the worker thread; the owner hands them on.
class SherpaStreamingSession {
public:
    static constexpr int sampleRate = 16000;

    // Takes ownership of `stream` and keeps `recognizer` alive while it decodes.
    SherpaStreamingSession(std::shared_ptr<const SherpaOnnxFunctions> api,
                           std::shared_ptr<const SherpaOnnxOnlineRecognizer> recognizer,
                           const SherpaOnnxOnlineStream* stream,
                           std::function<void(const RecognitionEvent&)> onEvent);
    // Cancels and joins the worker.
    ~SherpaStreamingSession();

    void start();
    void append(std::vector<float> samples);
    // No more audio: the rest is decoded and the last event carries isFinal.
    void finishInput();
    // Stops the worker without further events; returns once it has ended.
    void cancel();

private:
    void run();
    void decodeAvailable();
    QString currentText();

    std::shared_ptr<const SherpaOnnxFunctions> m_api;
    std::shared_ptr<const SherpaOnnxOnlineRecognizer> m_recognizerOwner;
    const SherpaOnnxOnlineRecognizer* m_recognizer;
    const SherpaOnnxOnlineStream* m_stream;
    std::function<void(const RecognitionEvent&)> m_onEvent;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<float>> m_pending;
    bool m_inputFinished = false;
    bool m_cancelled = false;
    std::thread m_worker;

    QString m_lastText; // worker thread only
};
