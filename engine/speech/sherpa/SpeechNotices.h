#pragma once

#include <QString>

#include <optional>

// What the user is told about the recognizer's set-up while dictation still works.
namespace SpeechNotices {

// The second pass is unavailable: its model is missing (no problem given) or unusable for
// `problem`.
QString secondPassNotice(const std::optional<QString>& problem);
// The chosen microphone (known as `description`) is not connected and the default one records
// instead.
QString inputFallbackNotice(const QString& description);

} // namespace SpeechNotices
