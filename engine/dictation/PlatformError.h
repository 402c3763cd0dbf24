#pragma once

#include <QString>

#include <exception>
#include <string>

// An error of a platform service (audio, recognizer, files), opaque above the backend except
// for these four readings.
class PlatformError : public std::exception {
public:
    PlatformError(QString domain, qint64 code, QString localizedDescription, QString details = {});

    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QString localizedDescription() const { return m_localizedDescription; }
    // Domain, code, description and details, for the log.
    QString fullDescription() const;

    // Raised while a session was still being set up (model, device) after start() returned:
    // the user is told that dictation could not start rather than that it stopped.
    bool duringStart() const { return m_duringStart; }
    PlatformError& setDuringStart(bool duringStart = true)
    {
        m_duringStart = duringStart;
        return *this;
    }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    qint64 m_code = 0;
    QString m_localizedDescription;
    QString m_details;
    std::string m_what;
    bool m_duringStart = false;
};
