/*
 * Turns a block's mean square into decibels and maps those onto the meter's range.
 */
#include "AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace AudioLevel {

double level(const float* samples, qsizetype frames, qsizetype stride)
{
    if (!samples || frames <= 0 || stride <= 0)
        return 0;
    float sum = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        const float s = samples[i * stride];
        sum += s * s;
    }
    // The tiny addend keeps log10 away from zero: pure silence comes to -120 dB, clamped to 0.
    const double meanSquare = double(sum) / double(frames) + 1e-12;
    const double decibels = 10.0 * std::log10(meanSquare);
    if (!std::isfinite(decibels))
        return 0;
    return std::clamp((decibels + 50.0) / 35.0, 0.0, 1.0);
}

} // namespace AudioLevel
