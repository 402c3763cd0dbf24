#pragma once

#include <QtGlobal>

// The loudness shown while audio flows, for the level meter.
namespace AudioLevel {

// Loudness of one block from its first channel (`stride` samples apart): -50 dB or quieter
// gives 0, -15 dB or louder gives 1, linear in between. No samples give 0.
double level(const float* samples, qsizetype frames, qsizetype stride = 1);

} // namespace AudioLevel
