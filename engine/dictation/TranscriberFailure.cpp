/*
 * Turns each TranscriberFailure into the fixed Korean sentence the user reads, and builds the
 * exception that carries a failure out of a throwing start. Both draw on the same switch, so the
 * two texts cannot drift apart.
 */
#include "TranscriberFailure.h"

#include "KoreanModel.h"

QString message(TranscriberFailure failure)
{
    switch (failure) {
    case TranscriberFailure::microphoneDenied:
        // The desktop settings' privacy page (GNOME: 설정 › 개인 정보 › 마이크).
        return QStringLiteral("마이크 권한이 없습니다. 설정 › 개인 정보 › 마이크에서 "
                              "Wordlark를 허용해 주세요.");
    case TranscriberFailure::speechDenied:
        return QStringLiteral("음성 인식 권한이 없습니다. 시스템 설정 › 개인정보 보호 및 보안 › "
                              "음성 인식에서 Wordlark를 허용해 주세요.");
    case TranscriberFailure::unavailable:
        return QStringLiteral("지금은 한국어 음성 인식을 사용할 수 없습니다.");
    case TranscriberFailure::onDeviceUnsupported:
        // No system dictation data here: the program downloads the model itself.
        return QStringLiteral("이 컴퓨터에 한국어 음성 인식 모델이 없습니다. 받아쓰기 창의 "
                              "'모델 내려받기'나 설정의 '음성 인식 모델'에서 내려받아 주세요. "
                              "터미널에서는 wordlark --install-models로 설치할 수 있습니다.");
    case TranscriberFailure::noMicrophone:
        return QStringLiteral("사용할 수 있는 마이크를 찾지 못했습니다.");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. Without a
    // default label, compilers can warn when a new enumerator has no text.
    return {};
}

// The text is converted to UTF-8 and stored, because what() hands out a pointer into m_what.
TranscriberFailureError::TranscriberFailureError(TranscriberFailure failure)
    : m_failure(failure), m_what(message(failure).toStdString())
{}
