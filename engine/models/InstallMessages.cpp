/*
 * Supplies installation messages shared between stages, and strips the assurance that the
 * installed model is untouched from a finished message. The stripping is by literal text, so a
 * reworded message needs its entry here changed as well.
 */
#include "InstallMessages.h"

#include <utility>

namespace InstallMessages {

QString cancelled(bool download)
{
    return download ? QStringLiteral("설치를 취소했습니다. 설치되어 있던 모델은 그대로이고, 받은 "
                                     "부분은 보관해 두었으니 다시 내려받으면 이어서 받습니다.")
                    : QStringLiteral("설치를 취소했습니다. 설치되어 있던 모델은 그대로입니다.");
}

QString busyElsewhere()
{
    return QStringLiteral(
        "이 모델을 다른 곳(다른 Wordlark 창이나 터미널)에서 설치하고 있습니다. 그 "
        "설치가 끝난 뒤 다시 시도해 주세요. 설치된 모델은 그대로입니다.");
}

QString withoutKeptModel(QString failure)
{
    // Order matters: the last sentence is also the tail of the first and fourth, and removing it
    // early would leave those cut off midway.
    static const std::pair<const char16_t*, const char16_t*> kept[] = {
        {u"받은 파일을 지웠고 설치된 모델은 그대로입니다.", u"받은 파일을 지웠습니다."},
        {u"설치되어 있던 모델은 그대로이고, ", u""},
        {u"설치되어 있던 모델은 그대로입니다.", u""},
        {u"; 설치된 모델은 그대로입니다.", u"."},
        {u"설치된 모델은 그대로입니다.", u""},
    };
    for (const auto& [sentence, replacement] : kept)
        failure.replace(QString::fromUtf16(sentence), QString::fromUtf16(replacement));
    // Removes the spaces left at the ends or doubled where a sentence was taken out.
    return failure.simplified();
}

} // namespace InstallMessages
