#pragma once

#include "PlatformError.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

// Captures an input device on a thread of its own and hands over blocks of interleaved float
// frames on that thread. Opening and closing a device can take a sound server hundreds of
// milliseconds, so no call waits for it: every operation is queued to the capture thread, in
// order, and returns at once.
class LiveCapture {
public:
    static constexpr int blockFrames = 1024;
    using BlockHandler = std::function<void(const float* interleaved, qsizetype frames,
                                            int channels, int sampleRate)>;
    using FailureHandler = std::function<void(const PlatformError& error)>;

    LiveCapture();
    // Closes any device and ends the thread (this one waits).
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    // Captures `device` (by its name on the sound server; empty is no device at all), or the input
    // chosen in the desktop's sound settings when absent, as 16 kHz mono float samples. Blocks of
    // `blockFrames` go to `onBlock`; when there is no usable device, it cannot be opened, or it is
    // lost while capturing (the sound server went away, the microphone was unplugged), `onFailure`
    // is called once and capture ends. Both run on a capture thread, never at the same time. A
    // capture already running is cancelled first. Each capture connects to the sound server
    // anew, so one that was restarted in between is used without further ado.
    //
    // Without `device`, a `preferred` source (the server's name for it) is captured when the
    // server has it; when it has none of that name, `onFallback` is called (on the capture
    // thread) and the default input is captured instead.
    void start(std::optional<QString> device, BlockHandler onBlock, FailureHandler onFailure,
               const QString& preferred = {}, std::function<void()> onFallback = {});
    // Ends capture gracefully: what the device still holds, down to a last partial block, is
    // handed over, then `then` runs on the capture thread.
    void stop(std::function<void()> then = {});
    // Ends capture without handing over anything more.
    void cancel();
    bool isRunning() const { return m_running; }

private:
    struct Source;

    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on the capture thread
    std::shared_ptr<Source> m_source;   // touched on the capture thread only
    bool m_running = false;
};
