#pragma once

#include "SherpaOnnxApi.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>

// A stand-in for the sherpa-onnx C functions that keeps the library's rules. Each decode step
// consumes `unitSamples` of audio and recognises one word "가" when the unit holds any sound
// (silence reads nothing). Like the real recognizer it decodes a unit only once the look-ahead
// behind it has arrived (`lookaheadSamples` more), also after the input finished, and its
// result text drops the spaces between Hangul words while the tokens keep their "▁" marks.
// A stream reports an endpoint once `endpointAfterUnits` words are decoded in its segment
// (0: never).
namespace FakeSherpaOnnx {

constexpr int unitSamples = 1600;
constexpr int lookaheadSamples = 1120;

struct State {
    std::mutex mutex;
    int endpointAfterUnits = 0;
    bool failRecognizer = false;
    int decodeDelayMs = 0;
    // Recorded calls.
    std::string decodingMethod;
    std::string bpeVocab;
    std::string encoder;
    std::string hotwords;
    bool streamWithHotwords = false;
    int acceptedSampleRate = 0;
    long long acceptedSamples = 0;
    int resets = 0;
    int inputFinishedCalls = 0;
    int streamsCreated = 0;
    int streamsDestroyed = 0;
    int recognizersCreated = 0;
};

// Resets the shared state and returns it.
State& reset();
State& state();
std::shared_ptr<const SherpaOnnxFunctions> functions();
// The transcript of `units` decoded words ("가 가 가"), spaced as Korean is written.
QString textFor(int units);
// The library's own result text for them, spaces dropped ("가가가").
QString libraryTextFor(int units);

} // namespace FakeSherpaOnnx
