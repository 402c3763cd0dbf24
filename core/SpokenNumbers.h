#pragma once

#include <QString>

// Spoken numbers become digits where Korean writing uses digits ("이천이십육 년" → "2026년",
// "세 시 삼십 분" → "3시 30분", "삼만 오천 원" → "35,000원") and stay words where a
// number-word is ordinary language ("이 사람", "한 번 해 봐"). Pure and idempotent: text
// without a number-word comes back unchanged.
namespace SpokenNumbers {

QString apply(const QString& text);

} // namespace SpokenNumbers
