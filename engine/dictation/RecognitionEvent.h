#pragma once

#include "PlatformError.h"

#include <QString>

#include <optional>

// One recognizer result. `text` is the whole current segment, never a delta.
struct RecognitionEvent {
    std::optional<QString> text;
    bool segmentEnded = false;
    bool isFinal = false;
    std::optional<PlatformError> error;
    // The recognizer is set up and decoding (for backends that report readiness): sent once
    // per session, with nothing else in the event.
    bool recognizerReady = false;
};
