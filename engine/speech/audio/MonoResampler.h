#pragma once

#include <vector>

struct soxr;

// Mixes interleaved float audio down to mono and resamples it to the recognizer's rate, as a
// stream (state carries over between blocks).
class MonoResampler {
public:
    MonoResampler(double inputRate, int channels, double outputRate);
    ~MonoResampler();
    MonoResampler(const MonoResampler&) = delete;
    MonoResampler& operator=(const MonoResampler&) = delete;

    bool isValid() const { return m_soxr != nullptr || m_passThrough; }
    std::vector<float> process(const float* interleaved, long frames);
    // The samples still held back by the filter.
    std::vector<float> flush();

private:
    std::vector<float> run(const float* mono, long frames);

    soxr* m_soxr = nullptr;
    int m_channels;
    double m_ratio;
    bool m_passThrough = false;
    std::vector<float> m_mono;
};
