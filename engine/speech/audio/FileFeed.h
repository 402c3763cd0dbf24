#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Feeds an audio file, mixed down and resampled, at real-time pace from a thread of its own,
// as if it were being recorded. The feed is shared by its owner, which cancels it, and the
// feeding thread, which looks at it before the first block, after every block and before
// telling the end.
class FileFeed {
public:
    static constexpr int blockFrames = 4096;

    struct Handlers {
        // Each block's samples, mono at the rate asked for; at the end, the resampler's tail.
        std::function<void(std::vector<float> samples)> onSamples;
        // Each block's loudness (AudioLevel), right after its samples.
        std::function<void(double level)> onLevel;
        // After the last samples, unless cancelled.
        std::function<void()> onEnded;
    };

    // Opens `file` now and starts feeding it; all handlers run on the feeding thread. Throws
    // PlatformError when the file cannot be read as audio.
    static std::shared_ptr<FileFeed> start(const QString& file, int outputRate, Handlers handlers);

    // Nothing more is fed from now on, and the end is not told. Any thread.
    void cancel();
    bool isCancelled();

private:
    std::mutex m_lock;
    bool m_cancelled = false;
};
