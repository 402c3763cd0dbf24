#pragma once

#include <QString>

#include <exception>
#include <string>

// Why dictation cannot start. Declaration order is part of the contract.
enum class TranscriberFailure {
    microphoneDenied,
    speechDenied,
    unavailable,
    onDeviceUnsupported,
    noMicrophone
};

// The fixed Korean text the user reads for each failure.
QString message(TranscriberFailure failure);

// Carries a TranscriberFailure through `throw`.
class TranscriberFailureError : public std::exception {
public:
    // The domain of a PlatformError that carries a failure found only after start() returned
    // (its code is the failure, its description the failure's message).
    static inline const QString domain = QStringLiteral("Wordlark.TranscriberFailure");

    explicit TranscriberFailureError(TranscriberFailure failure);
    TranscriberFailure failure() const { return m_failure; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    TranscriberFailure m_failure;
    std::string m_what;
};
