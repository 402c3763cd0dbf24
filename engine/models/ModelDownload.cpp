/*
 * Fetches one file over HTTP by appending to a partial file, so that a broken transfer can go on
 * where it stopped. start() opens the file and sends the request; data then passes through
 * receive(), which judges the answer once, on its first block, before writing. Apart from
 * destruction, a transfer that stops, aborted or not, leads to ended(), which flushes the file and
 * picks the closing signal. Code that aborts therefore sets m_cancelled or m_abortReason first and
 * emits no closing signal itself. A file that cannot be opened is reported through failLater()
 * instead.
 */
#include "ModelDownload.h"

#include "ByteSize.h"
#include "KoreanParticle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

// Milliseconds without any data moving, not a limit on the whole download. When it runs out the
// reply ends with an error while m_cancelled and m_abortReason are unset.
constexpr int transferTimeoutMs = 30000;

} // namespace

// m_total is read from m_request because the parameter has been moved from by then; m_request has
// to stay declared ahead of it.
ModelDownload::ModelDownload(QNetworkAccessManager& network, Request request, SpaceCheck spaceCheck,
                             QObject* parent)
    : QObject(parent), m_network(network), m_request(std::move(request)),
      m_spaceCheck(std::move(spaceCheck)), m_total(m_request.total)
{}

ModelDownload::~ModelDownload()
{
    if (m_reply) {
        // Disconnected before the abort: abort() can emit finished() at once, and ended() would
        // then emit signals from an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString ModelDownload::validatorPath(const QString& partial)
{
    return partial + QStringLiteral(".validator");
}

bool ModelDownload::isAllowedUrl(const QUrl& url)
{
    if (url.scheme() == QStringLiteral("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QStringLiteral("http") &&
           (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") ||
            host == QStringLiteral("::1"));
}

bool ModelDownload::isRunning() const
{
    // Already false when a closing signal is emitted, since ended() clears m_reply first.
    return m_reply != nullptr;
}

void ModelDownload::start()
{
    sendRequest();
}

void ModelDownload::cancel()
{
    if (!m_reply || m_cancelled)
        return;
    // Set before abort(), which can run ended() inside this very call; ended() would otherwise
    // take the abort for a broken connection.
    m_cancelled = true;
    m_reply->abort(); // ended() says so
}

void ModelDownload::failLater(const QString& message)
{
    // Queued so that failed() never arrives inside start(): the caller still works with its own
    // state after start() returns. The call is dropped if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, message] { Q_EMIT failed(message); }, Qt::QueuedConnection);
}

void ModelDownload::sendRequest()
{
    const QString& partial = m_request.partial;
    m_file = std::make_unique<QFile>(partial);
    // The kept size is the offset to resume from; a missing file counts as 0. Append mode then
    // creates the file or leaves its content alone, where plain WriteOnly would empty it.
    const qint64 have = QFileInfo(partial).size();
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        failLater(QStringLiteral("내려받을 파일 %1 쓸 수 없습니다 (%2). 폴더의 "
                                 "권한과 남은 공간을 확인해 주세요.")
                      .arg(KoreanParticle::attach(QDir::toNativeSeparators(partial),
                                                  KoreanParticle::Particle::Object),
                           m_file->errorString()));
        return;
    }
    // Reset for each request, because a 416 answer makes ended() call this a second time.
    // m_received counts the bytes in the file, so a resumed transfer starts at the kept size and
    // not at 0.
    m_requestedFrom = have;
    m_answerSeen = false;
    m_httpStatus = 0;
    m_received = have;

    QNetworkRequest request(m_request.url);
    // With this policy Qt emits redirected() and follows the redirect only once redirectAllowed()
    // has been emitted on the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(transferTimeoutMs);
    // Byte ranges count the file as stored: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Wordlark"));
    if (have > 0) {
        // With 1000 bytes kept this asks for "bytes=1000-", everything from the 1001st byte on.
        request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
        // Only the rest of the same file: a file changed on the server since comes whole.
        QFile validator(validatorPath(partial));
        if (validator.open(QIODevice::ReadOnly)) {
            // A line break inside the value would split the header, so such a value is left out.
            const QByteArray value = validator.readAll().trimmed();
            if (!value.isEmpty() && !value.contains('\n') && !value.contains('\r'))
                request.setRawHeader("If-Range", value);
        }
    }
    QNetworkReply* reply = m_network.get(request);
    // Keeps the reply from holding much more than 1 MiB in memory when the disk is slower than the
    // network.
    reply->setReadBufferSize(1 << 20);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& url) {
        if (m_reply != reply)
            return;
        // Never from https down to plain http (which only a local test host may use).
        if (isAllowedUrl(url) && (url.scheme() == QStringLiteral("https") ||
                                  m_request.url.scheme() == QStringLiteral("http"))) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        m_abortReason = QStringLiteral("서버가 안전하지 않은 주소(%1)로 넘겨 주어 내려받지 "
                                       "않았습니다. 나중에 다시 시도해 주세요.")
                            .arg(url.toString());
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // A reply that ended() has let go of, or that a second request has replaced, must not
        // write into the file.
        if (m_reply == reply)
            receive();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred, since the reply is still emitting this signal and ended() goes on reading its
        // status and error.
        reply->deleteLater();
        if (m_reply == reply)
            ended();
    });
}

void ModelDownload::receive()
{
    QNetworkReply* reply = m_reply;
    if (!m_answerSeen) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The same reply goes on to the redirect's target, so m_answerSeen stays false and the
        // final answer is still judged.
        if (status >= 300 && status < 400) {
            reply->readAll(); // a redirect's own page
            return;
        }
        m_answerSeen = true;
        m_httpStatus = status;
        // Only a 200 starts the file from its first byte; a 206 continues bytes whose validator is
        // already stored.
        if (status == 200)
            rememberValidator();
        if (m_httpStatus == 206) {
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-\\d+/(\\d+|\\*)$"));
            const auto match =
                range.match(QString::fromLatin1(reply->rawHeader("Content-Range")).trimmed());
            // With 1000 bytes kept, "bytes 1000-4999/5000" fits and gives a total of 5000. Any
            // other start would be appended at the wrong place. A "*" for the size leaves m_total
            // as it was.
            if (!match.hasMatch() || match.captured(1).toLongLong() != m_requestedFrom) {
                // Not the rest of what is on disk: start over.
                m_abortReason = QStringLiteral("서버가 이어받기 요청에 맞지 않는 부분을 보내 "
                                               "받은 부분을 지웠습니다. 다시 시도해 주세요.");
                m_discardPartial = true;
                reply->abort();
                return;
            }
            // A pinned archive's size is known: the server's word does not change it.
            if (match.captured(2) != QStringLiteral("*") && !m_request.pinned)
                m_total = match.captured(2).toLongLong();
        } else if (m_httpStatus == 200) {
            // The server sends the whole file: what was kept is of no use.
            if (m_requestedFrom > 0) {
                m_file->resize(0);
                m_requestedFrom = 0;
                m_received = 0;
                Q_EMIT restarted();
            }
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && !m_request.pinned)
                m_total = length.toLongLong();
        }
        if ((m_httpStatus == 200 || m_httpStatus == 206) && !m_request.pinned && m_total > 0 &&
            m_spaceCheck) {
            // Nothing of this answer is written yet, so m_received is still the starting offset:
            // 5000 in all with 1000 kept asks for room for 4000.
            if (const auto problem = m_spaceCheck(m_total - m_received)) {
                m_abortReason = *problem;
                reply->abort();
                return;
            }
        }
    }
    // Read even when the status is an error: the page is thrown away below and never reaches the
    // partial file.
    const QByteArray data = reply->readAll();
    if (m_httpStatus != 200 && m_httpStatus != 206)
        return; // an error page
    if (m_file->write(data) != data.size()) {
        m_abortReason =
            QStringLiteral("내려받은 내용을 %1에 쓰지 못했습니다 (%2). 저장 공간을 "
                           "확인한 뒤 다시 시도해 주세요.")
                .arg(QDir::toNativeSeparators(m_request.partial), m_file->errorString());
        // abort() may already have run ended() and cleared m_reply when it returns, so nothing may
        // follow but the return.
        reply->abort();
        return;
    }
    m_received += data.size();
    if (m_request.pinned && m_received > m_request.total) {
        m_abortReason = QStringLiteral("서버가 보낸 파일이 예상한 크기(%1)보다 큽니다. "
                                       "받은 파일을 지웠습니다. 나중에 다시 시도해 주세요.")
                            .arg(ByteSize::text(m_request.total));
        // Bytes beyond the pinned size mean another file: ended() deletes the part, and
        // discardsPartial() tells the owner.
        m_discardPartial = true;
        reply->abort();
        return;
    }
    Q_EMIT progressed(m_received, m_total);
}

void ModelDownload::rememberValidator()
{
    // A strong ETag names these exact bytes; a weak one may not be used in If-Range, and then
    // the file's time is what the server can compare.
    QByteArray value = m_reply->rawHeader("ETag").trimmed();
    if (value.isEmpty() || value.startsWith("W/"))
        value = m_reply->rawHeader("Last-Modified").trimmed();
    const QString path = validatorPath(m_request.partial);
    if (value.isEmpty()) {
        // A validator left from an earlier download would describe other bytes than those now
        // being written.
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(value) != value.size() || !file.flush())
        QFile::remove(path);
}

void ModelDownload::ended()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // The reply can finish with data still in its buffer. receive() works through m_reply, so it
    // is put back for that one call; a reason receive() sets is handled below.
    if (reply->bytesAvailable() > 0 && !m_cancelled && m_abortReason.isEmpty()) {
        m_reply = reply;
        receive();
        m_reply = nullptr;
    }
    if (m_file) {
        // The last bytes may only now reach the disk: when they cannot (the disk is full), the
        // part on disk is still good to resume from, and no checksum should call it damaged.
        const bool written = m_file->flush();
        // Taken before close(), which can reset the error text. The file has to be closed before
        // it is removed or opened again further down.
        const QString problem = m_file->errorString();
        m_file->close();
        if (!written && m_abortReason.isEmpty() && !m_cancelled) {
            Q_EMIT failed(QStringLiteral("내려받은 내용을 %1에 저장하지 못했습니다 (%2). 저장 "
                                         "공간이 부족한지 확인해 주세요. 받은 부분은 보관해 "
                                         "두었으니 공간을 비운 뒤 다시 시도하면 이어서 받습니다.")
                              .arg(QDir::toNativeSeparators(m_request.partial), problem));
            return;
        }
    }
    // Checked ahead of the cancel flag and the reply's error, which for our own abort would only
    // say that the operation was cancelled.
    if (!m_abortReason.isEmpty()) {
        if (m_discardPartial)
            QFile::remove(m_request.partial);
        Q_EMIT failed(m_abortReason);
        return;
    }
    if (m_cancelled) {
        Q_EMIT cancelled();
        return;
    }
    // receive() runs only when there is data, so an answer with an empty body has left
    // m_httpStatus at 0.
    const int status = m_httpStatus
                           ? m_httpStatus
                           : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With 500 bytes kept of a 500-byte file, "bytes=500-" asks for nothing that exists. The
    // second request finds no file and sends no Range; the flag makes another 416 an ordinary
    // failure instead of a loop.
    if (status == 416 && !m_restartedFromZero) {
        // What is kept is at least as long as the file: fetch it again whole.
        m_restartedFromZero = true;
        QFile::remove(m_request.partial);
        sendRequest();
        return;
    }
    // Ahead of reply->error(), because Qt reports these statuses as errors too and the status
    // tells more.
    if (status >= 400) {
        // Said in plain words; the status code only as a detail at the end, for a report.
        if (status == 404 || status == 410) {
            Q_EMIT failed(QStringLiteral("모델 파일을 서버에서 찾지 못했습니다. 파일이 옮겨졌을 "
                                         "수 있으니 나중에 다시 시도하거나 Wordlark를 새 "
                                         "버전으로 업데이트해 주세요. 설치된 모델은 "
                                         "그대로입니다. (서버 응답 %1)")
                              .arg(status));
            return;
        }
        Q_EMIT failed(QStringLiteral("모델 서버에 문제가 있어 내려받지 못했습니다. 잠시 뒤 다시 "
                                     "시도해 주세요. 설치된 모델은 그대로입니다. (서버 응답 %1)")
                          .arg(status));
        return;
    }
    const auto error = reply->error();
    const QString host = m_request.url.host();
    if (error != QNetworkReply::NoError) {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::UnknownNetworkError:
            // Once an answer has begun, the same errors mean an interrupted transfer, and the
            // message after the switch says that the part is kept.
            if (!m_answerSeen) {
                Q_EMIT failed(QStringLiteral("모델 서버(%1)에 연결할 수 없습니다: %2. 인터넷 "
                                             "연결을 확인한 뒤 다시 시도해 주세요. 설치된 모델은 "
                                             "그대로입니다.")
                                  .arg(host, reply->errorString()));
                return;
            }
            break;
        case QNetworkReply::SslHandshakeFailedError:
            Q_EMIT failed(QStringLiteral("모델 서버(%1)와 안전한 연결을 만들 수 없습니다: %2. "
                                         "컴퓨터의 날짜와 시간이 맞는지 확인한 뒤 다시 시도해 "
                                         "주세요.")
                              .arg(host, reply->errorString()));
            return;
        default:
            break;
        }
        Q_EMIT failed(QStringLiteral("내려받기가 중간에 끊겼습니다 (%1 받음: %2). 받은 부분은 "
                                     "보관해 두었으니 인터넷 연결을 확인한 뒤 다시 시도하면 이어서 "
                                     "받습니다.")
                          .arg(ByteSize::text(m_received), reply->errorString()));
        return;
    }
    // A connection can close without an error and still leave the file short. With an unknown size
    // (-1) there is nothing to compare, and the end of the answer counts as the end of the file.
    if (m_total >= 0 && m_received < m_total) {
        Q_EMIT failed(QStringLiteral("내려받기가 중간에 끊겼습니다 (%1 / %2). 받은 부분은 보관해 "
                                     "두었으니 다시 시도하면 이어서 받습니다.")
                          .arg(ByteSize::text(m_received), ByteSize::text(m_total)));
        return;
    }
    Q_EMIT completed();
}
