#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QThread>

#include <functional>

class QAudioSource;
class QIODevice;

// Captures an input device on a thread of its own and hands over blocks of `blockFrames`
// interleaved float frames on that thread.
class LiveCapture {
public:
    static constexpr int blockFrames = 1024;
    using BlockHandler =
        std::function<void(const float* interleaved, qsizetype frames, int channels)>;

    LiveCapture();
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    // `format` must use float samples. Throws PlatformError when the device does not start;
    // nothing is left running then.
    void start(const QAudioDevice& device, const QAudioFormat& format, BlockHandler handler);
    void stop();
    bool isRunning() const { return m_running; }

private:
    void readAvailable();

    QThread m_thread;
    QObject* m_worker = nullptr;
    QAudioSource* m_source = nullptr;
    QIODevice* m_input = nullptr;
    QAudioFormat m_format;
    BlockHandler m_handler;
    QByteArray m_pending;
    bool m_running = false;
};
