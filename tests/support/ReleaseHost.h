#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

// A local stand-in for the host the model archives are published on (fixtures/archive_server.py):
// serves a folder over HTTP on 127.0.0.1, with a path prefix that chooses how it answers
// ("ok", "slow", "cut", …) and a control path for what it saw ("stats") or to forget it
// ("reset").
class ReleaseHost {
public:
    ReleaseHost() = default;
    ReleaseHost(const ReleaseHost&) = delete;
    ReleaseHost& operator=(const ReleaseHost&) = delete;
    ~ReleaseHost();

    // Serves `folder`; false when the host did not start within `timeoutMs`.
    bool start(const QString& folder, int timeoutMs = 30000);
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/<mode>/<name>".
    QString url(const QString& mode, const QString& name) const;
    // A control request ("stats", "reset"); the host's JSON answer (empty for "reset").
    QJsonObject get(const QString& what) const;

private:
    QProcess m_process;
    int m_port = 0;
};
