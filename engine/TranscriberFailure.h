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
    explicit TranscriberFailureError(TranscriberFailure failure);
    TranscriberFailure failure() const { return m_failure; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    TranscriberFailure m_failure;
    std::string m_what;
};
