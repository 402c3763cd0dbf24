#pragma once

#include <QByteArray>

#include <optional>

// The vocabulary the recognizer needs for hotwords, made from a model's bpe.model: one
// "piece<TAB>score" line per piece, exactly as sentencepiece's spm_export_vocab prints it, so
// that no external tool is needed at install time.
namespace SentencePieceVocabulary {

// From a serialized sentencepiece ModelProto; nothing when it is not one (or has no piece).
std::optional<QByteArray> fromModel(const QByteArray& model);

} // namespace SentencePieceVocabulary
