/*
 * Runs the Python archive server as a child process and talks to it over HTTP on the loopback
 * address. start() must succeed before url() and get() are of use, because the port comes from the
 * server's first output line.
 */
#include "ReleaseHost.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

ReleaseHost::~ReleaseHost()
{
    stop();
}

bool ReleaseHost::start(const QString& folder, int timeoutMs)
{
    // Errors go to the test's own stderr, so stdout carries the port line undisturbed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(WORDLARK_TEST_PYTHON),
                    {QStringLiteral(WORDLARK_TEST_FIXTURES "/archive_server.py"), folder});
    // Its first line is the port it listens on.
    if (!m_process.waitForReadyRead(timeoutMs))
        return false;
    // Text that is not a number gives 0, which is reported as a failed start.
    m_port = m_process.readLine().trimmed().toInt();
    return m_port > 0;
}

void ReleaseHost::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

QString ReleaseHost::url(const QString& mode, const QString& name) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(m_port).arg(mode, name);
}

QJsonObject ReleaseHost::get(const QString& what) const
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(what))));
    // Makes the asynchronous request blocking, for 10 seconds at most; an answer that is not a
    // JSON object becomes an empty one.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}
