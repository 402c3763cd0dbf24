#pragma once

#include <QString>

#include <chrono>
#include <optional>

// Whether the sound server (PulseAudio, or PipeWire's PulseAudio service) lets this program
// record. There are no permission prompts here; a server that refuses the connection is the
// one way microphone access is denied.
namespace AudioServerAccess {

enum class Answer {
    Granted,
    Denied,   // the server answered and refused access
    NoServer, // nothing answered in time; capture will tell what is missing
};

// Blocks for at most `timeout`. `server` as in PULSE_SERVER; the usual lookup when absent.
Answer probe(const std::optional<QString>& server = std::nullopt,
             std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace AudioServerAccess
