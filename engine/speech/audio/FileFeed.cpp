/*
 * Decodes an audio file with libsndfile and hands it to the handlers block by block on a detached
 * thread. start() opens and checks the file on the calling thread, so those errors are thrown to
 * the caller; the thread then resamples, reports and sleeps in turn. The owner's way to reach it
 * is the cancel flag, guarded by m_lock.
 */
#include "FileFeed.h"

#include "AudioLevel.h"
#include "KoreanParticle.h"
#include "MonoResampler.h"
#include "PlatformError.h"

#include <QFile>

#include <sndfile.h>

#include <chrono>
#include <thread>

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

} // namespace

std::shared_ptr<FileFeed> FileFeed::start(const QString& file, int outputRate, Handlers handlers)
{
    SF_INFO info{};
    SndFile sound(sf_open(QFile::encodeName(file).constData(), SFM_READ, &info));
    if (!sound)
        throw PlatformError(QStringLiteral("libsndfile"), sf_error(nullptr),
                            QStringLiteral("오디오 파일 %1 열 수 없습니다: %2")
                                .arg(KoreanParticle::attach(file, KoreanParticle::Particle::Object),
                                     QString::fromLocal8Bit(sf_strerror(nullptr))));
    if (info.samplerate <= 0 || info.channels <= 0)
        throw PlatformError(
            QStringLiteral("libsndfile"), SF_ERR_UNRECOGNISED_FORMAT,
            QStringLiteral("오디오 파일 %1 에 샘플레이트나 채널 정보가 없습니다.").arg(file));

    auto feed = std::make_shared<FileFeed>();
    // The thread shares the feed and owns the open file, so both outlive an owner that lets go.
    // Dropping the feed therefore doesn't stop it; cancel() does.
    std::thread([feed, sound = std::move(sound), rate = info.samplerate, channels = info.channels,
                 outputRate, handlers = std::move(handlers)]() mutable {
        MonoResampler resampler(rate, channels, outputRate);
        // sf_readf_float counts frames, not samples: a stereo block needs 4096 * 2 = 8192 floats.
        std::vector<float> block(size_t(blockFrames) * size_t(channels));
        if (!feed->isCancelled()) {
            for (;;) {
                const sf_count_t frames = sf_readf_float(sound.get(), block.data(), blockFrames);
                if (frames <= 0)
                    break;
                if (handlers.onSamples)
                    handlers.onSamples(resampler.process(block.data(), long(frames)));
                if (handlers.onLevel)
                    handlers.onLevel(AudioLevel::level(block.data(), frames, channels));
                // The file's own rate sets the pace, not outputRate: 4096 frames at 48000 Hz last
                // about 85 ms.
                std::this_thread::sleep_for(std::chrono::duration<double>(double(frames) / rate));
                if (feed->isCancelled())
                    break;
            }
        }
        if (feed->isCancelled())
            return;
        if (handlers.onSamples)
            handlers.onSamples(resampler.flush());
        if (handlers.onEnded)
            handlers.onEnded();
    }).detach();
    return feed;
}

void FileFeed::cancel()
{
    std::lock_guard guard(m_lock);
    m_cancelled = true;
}

bool FileFeed::isCancelled()
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}
