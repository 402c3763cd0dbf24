#pragma once

#include "SherpaOnnxLibrary.h"

#include <QString>
#include <QStringList>

#include <QList>
#include <condition_variable>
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
//
// The offline recognizer (the second pass) reads every unit of its audio that holds sound as
// "가" too, and ends what it heard with "." ("가 가."), so its results are told apart.
namespace FakeSherpaOnnx {

constexpr int unitSamples = 1600;
constexpr int lookaheadSamples = 1120;

struct State {
    std::mutex mutex;
    int endpointAfterUnits = 0;
    // Silent units that must follow those words before the endpoint, as the real rules ask
    // for trailing silence.
    int endpointAfterSilentUnits = 0;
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
    int recognizersDestroyed = 0;

    // Offline recognizer.
    bool offlineThrows = false; // a decode fails inside the library
    bool offlineHearsNothing = false;
    bool offlineGateClosed = false; // decodes wait until openOfflineGate()
    int offlineDecodeDelayMs = 0;   // each decode takes this long
    std::condition_variable offlineGate;
    std::string offlineHotwords;
    std::string offlineDecodingMethod;
    QList<qsizetype> offlineAudio; // samples of each decoded segment, in order
    int offlineStreamsCreated = 0;
    int offlineStreamsDestroyed = 0;
    int offlineRecognizersCreated = 0;
    int offlineRecognizersDestroyed = 0;
};

// Lets waiting offline decodes run.
void openOfflineGate();
// The offline text for `units` words with sound ("가 가.").
QString offlineTextFor(int units);

// Resets the shared state and returns it.
State& reset();
State& state();
std::shared_ptr<const SherpaOnnxFunctions> functions();
// The transcript of `units` decoded words ("가 가 가"), spaced as Korean is written.
QString textFor(int units);
// The library's own result text for them, spaces dropped ("가가가").
QString libraryTextFor(int units);

} // namespace FakeSherpaOnnx
