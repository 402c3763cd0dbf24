/*
 * Averages interleaved frames down to one channel in a scratch buffer and feeds them to soxr, or
 * copies them straight out when both rates are equal. process() and flush() share run(), which
 * keeps calling soxr until it has nothing more to give. The filter's state stays in m_soxr between
 * calls, so blocks must come in order, with flush() last.
 */
#include "MonoResampler.h"

#include <soxr.h>

#include <cmath>

MonoResampler::MonoResampler(double inputRate, int channels, double outputRate)
    : m_channels(channels), m_ratio(inputRate > 0 ? outputRate / inputRate : 0)
{
    // Leaves both m_soxr and m_passThrough unset, so isValid() is false and process() returns
    // nothing.
    if (inputRate <= 0 || channels <= 0 || outputRate <= 0)
        return;
    if (inputRate == outputRate) {
        m_passThrough = true;
        return;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    soxr_error_t error = nullptr;
    // One channel, because process() mixes down before run() resamples.
    m_soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error)
        m_soxr = nullptr;
}

MonoResampler::~MonoResampler()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

std::vector<float> MonoResampler::process(const float* interleaved, long frames)
{
    if (!isValid() || !interleaved || frames <= 0)
        return {};
    m_mono.resize(size_t(frames));
    if (m_channels == 1) {
        std::copy(interleaved, interleaved + frames, m_mono.begin());
    } else {
        for (long f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < m_channels; ++c)
                sum += interleaved[f * m_channels + c];
            m_mono[size_t(f)] = sum / float(m_channels);
        }
    }
    return run(m_mono.data(), frames);
}

std::vector<float> MonoResampler::flush()
{
    return m_soxr ? run(nullptr, 0) : std::vector<float>();
}

std::vector<float> MonoResampler::run(const float* mono, long frames)
{
    if (m_passThrough)
        return std::vector<float>(mono, mono + frames);
    // 1024 frames from 48 to 16 kHz give room for 342 + 64 = 406 samples; any excess comes out in
    // another round.
    std::vector<float> out(size_t(std::ceil(double(frames) * m_ratio)) + 64);
    std::vector<float> result;
    size_t consumed = 0;
    for (;;) {
        size_t done = 0;
        size_t used = 0;
        // A null input tells soxr that the stream has ended.
        soxr_process(m_soxr, mono ? mono + consumed : nullptr, mono ? size_t(frames) - consumed : 0,
                     &used, out.data(), out.size(), &done);
        consumed += used;
        result.insert(result.end(), out.begin(), out.begin() + long(done));
        // A full buffer may mean that more output is waiting, so only a short one ends the loop.
        if (done < out.size() && (!mono || consumed >= size_t(frames)))
            break;
    }
    return result;
}
