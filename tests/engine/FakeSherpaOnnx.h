#pragma once

#include "SherpaOnnxApi.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>

// A stand-in for the sherpa-onnx C functions. Each decode step consumes `unitSamples` of audio
// and recognises one "가"; a stream reports an endpoint once `endpointAfterUnits` units are
// decoded in its segment (0: never).
namespace FakeSherpaOnnx {

constexpr int unitSamples = 1600;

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
// The text the fake recognises for `units` decoded units.
QString textFor(int units);

} // namespace FakeSherpaOnnx
