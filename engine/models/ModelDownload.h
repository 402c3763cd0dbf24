#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// One archive fetched into a file that outlives the attempt (<archive>.partial): https only (plain
// http for this machine alone), redirects never down to plain http, and a kept part resumed with
// a range request for the rest of the same file only (If-Range with the validator kept beside
// it). Ends with exactly one of completed(), failed() and cancelled(); failures are the user's
// messages (Korean, with what to do). Main thread; the network does not block it.
class ModelDownload : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl url;
        QString partial;   // where the bytes go; what it holds already is resumed from
        qint64 total = -1; // the archive's size, -1 when unknown
        // The catalog pins the archive: its size is known, whatever the server says, and a
        // server that sends more is refused.
        bool pinned = false;
    };
    // Asked once the server has said how many bytes remain (of an archive not pinned): why
    // they do not fit, or nothing.
    using SpaceCheck = std::function<std::optional<QString>(qint64 remaining)>;

    ModelDownload(QNetworkAccessManager& network, Request request, SpaceCheck spaceCheck = {},
                  QObject* parent = nullptr);
    ~ModelDownload() override;

    // Sends the request. A partial file that cannot be written ends it with failed(), later.
    void start();
    // Ends a running request with cancelled(); what was received stays for the next attempt.
    void cancel();
    // A request is out.
    bool isRunning() const;

    // Bytes of the archive on disk, and its size (-1 when unknown).
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
    // What is on disk turned out not to be a part of the archive: no use for resuming.
    bool discardsPartial() const { return m_discardPartial; }

    // Where the validator (ETag or Last-Modified) of a partial download is kept.
    static QString validatorPath(const QString& partial);
    // https, or plain http to a server on this machine (tests serve their archives so).
    static bool isAllowedUrl(const QUrl& url);

Q_SIGNALS:
    // After each block written.
    void progressed(qint64 received, qint64 total);
    // The server sent the whole file for a resumed request: the kept part was dropped and
    // received() counts from nothing again.
    void restarted();
    void completed();
    void failed(const QString& message);
    void cancelled();

private:
    void sendRequest();
    void receive();
    void rememberValidator();
    void ended();
    void failLater(const QString& message);

    QNetworkAccessManager& m_network;
    Request m_request;
    SpaceCheck m_spaceCheck;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_requestedFrom = 0;
    bool m_answerSeen = false;
    bool m_restartedFromZero = false;
    bool m_cancelled = false;
    bool m_discardPartial = false;
    int m_httpStatus = 0;
    QString m_abortReason;
};
