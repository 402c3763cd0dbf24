#pragma once

#include "MainLoop.h"
#include "RecognitionBackend.h"
#include "Transcribing.h"
#include "TranscriptAccumulator.h"

#include <memory>

// Runs sessions over a backend: numbers them, drops anything of an older session, joins the
// segments and ends every started session with exactly one onFinish.
class SpeechTranscriber : public Transcribing {
public:
    // The longest a stopped session waits for its recognizer to become ready before it gives
    // up, in seconds (a model that takes this long to load is broken or the disk is stuck).
    static constexpr double readinessLimit = 60.0;

    SpeechTranscriber(std::unique_ptr<RecognitionBackend> backend, double finishTimeout,
                      std::shared_ptr<MainLoop> mainLoop = nullptr);
    ~SpeechTranscriber() override;

    void
    requestPermissions(std::function<void(std::optional<TranscriberFailure>)> completion) override;
    void start(const QStringList& contextualStrings) override;
    void stop() override;
    std::optional<QString> secondPassNotice() const override;
    QString settledText() const override { return m_accumulator.settledText(); }
    std::optional<TranscriberFailure> lastFailure() const override { return m_lastFailure; }
    void setInputSource(const QString& name, const QString& description) override
    {
        m_backend->setInputSource(name, description);
    }

    // Turns a recognition error into the user's message and logs it once (stderr).
    static QString describe(const PlatformError& error);

    // Observable for tests and owners; not part of the contract.
    qint64 session() const { return m_session; }
    bool running() const { return m_running; }
    bool stopping() const { return m_stopping; }

private:
    void handle(const RecognitionEvent& event, qint64 session);
    void finish(const std::optional<QString>& failure);
    void startFinishTimeout(double seconds);

    std::unique_ptr<RecognitionBackend> m_backend;
    double m_finishTimeout;
    std::shared_ptr<MainLoop> m_mainLoop;
    TranscriptAccumulator m_accumulator;
    qint64 m_session = 0;
    bool m_running = false;
    bool m_stopping = false;
    // The backend's recognizer is decoding this session's audio.
    bool m_ready = false;
    bool m_timeoutStarted = false;
    std::optional<TranscriberFailure> m_lastFailure;
    // Callbacks hold this weakly, so that neither the backend nor a pending timeout keeps the
    // transcriber's callbacks alive.
    std::shared_ptr<SpeechTranscriber*> m_self;
};
