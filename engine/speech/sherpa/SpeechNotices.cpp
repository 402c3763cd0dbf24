#include "SpeechNotices.h"

#include "KoreanModel.h"

namespace SpeechNotices {

QString secondPassNotice(const std::optional<QString>& problem)
{
    // Shown in the settings window, right above the section that installs models.
    if (!problem)
        return QStringLiteral("받아쓴 문장에 문장 부호를 붙이고 맞춤법대로 쓰려면 문장 부호·맞춤법 "
                              "모델이 필요합니다. 아래 '음성 인식 모델'에서 내려받을 수 있습니다 "
                              "(터미널에서는 wordlark --install-models %1). 그때까지는 실시간 인식 "
                              "결과를 그대로 씁니다.")
            .arg(KoreanModel::secondPassId);
    return QStringLiteral("문장 부호·맞춤법 모델을 쓸 수 없어 문장 부호와 맞춤법 교정 없이 "
                          "받아씁니다. %1 아래 '음성 인식 모델'에서 다시 내려받아 주세요.")
        .arg(problem->trimmed());
}

QString inputFallbackNotice(const QString& description)
{
    // The name ends the sentence, so that no particle has to follow it.
    return QStringLiteral("선택한 마이크가 연결되어 있지 않아 시스템 기본 마이크로 받아씁니다: %1")
        .arg(description);
}

} // namespace SpeechNotices
