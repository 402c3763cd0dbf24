#pragma once

#include <QString>

// Names of punctuation marks said aloud ("마침표", "쉼표", "줄 바꿈", "따옴표 열고" …) become
// the marks themselves. Only whole words are commands: a command word followed by a particle
// ("마침표를") is ordinary speech and stays as said. Pure and idempotent: text without a
// command word comes back unchanged.
namespace SpokenPunctuation {

QString apply(const QString& text);

} // namespace SpokenPunctuation
