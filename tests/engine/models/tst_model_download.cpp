// The resumable download alone, against a release host on 127.0.0.1: a kept part is resumed
// with a range for the rest of the same file only, a part of no use is started over, and each
// way of failing says so in the user's words and keeps what can be resumed.
#include "ModelDownload.h"
#include "ReleaseHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString archiveName = u"sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2"_s;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct Outcome {
    QString end; // "completed", "cancelled" or the failure's message
    int restarts = 0;
    QList<qint64> received;
};

} // namespace

class ModelDownloadTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ReleaseHost m_host;
    int m_round = 0;
    QByteArray m_served;
    QNetworkAccessManager m_network;

    QUrl url(const QString& mode, int port = 0) const
    {
        if (port)
            return QUrl(u"http://127.0.0.1:%1/%2/%3"_s.arg(port).arg(mode, archiveName));
        return QUrl(m_host.url(mode, archiveName));
    }
    QString partial() const
    {
        return m_dir.filePath(u"%1/%2.partial"_s.arg(m_round).arg(archiveName));
    }

    ModelDownload::Request request(const QString& mode, bool pinned = true) const
    {
        return {url(mode), partial(), pinned ? qint64(m_served.size()) : -1, pinned};
    }

    Outcome run(ModelDownload& download, const std::function<void(qint64)>& during = {})
    {
        Outcome outcome;
        int endings = 0;
        connect(&download, &ModelDownload::progressed, this, [&](qint64 received, qint64) {
            outcome.received << received;
            if (during)
                during(received);
        });
        connect(&download, &ModelDownload::restarted, this, [&] { ++outcome.restarts; });
        connect(&download, &ModelDownload::completed, this, [&] {
            ++endings;
            outcome.end = u"completed"_s;
        });
        connect(&download, &ModelDownload::cancelled, this, [&] {
            ++endings;
            outcome.end = u"cancelled"_s;
        });
        connect(&download, &ModelDownload::failed, this, [&](const QString& message) {
            ++endings;
            outcome.end = message;
        });
        download.start();
        QDeadlineTimer deadline(60000);
        while (endings == 0 && !deadline.hasExpired())
            QTest::qWait(10);
        QTest::qWait(50); // a second ending would show here
        download.disconnect(this);
        if (endings != 1)
            outcome.end = u"ended %1 times"_s.arg(endings);
        return outcome;
    }

    // The requests since the last reset, as "mode range status" (range "-" when none).
    QStringList requests()
    {
        QStringList seen;
        for (const QJsonValue& value : m_host.get(u"stats"_s).value(u"requests"_s).toArray()) {
            const QJsonArray request = value.toArray();
            const QString range = request[1].isNull() ? u"-"_s : request[1].toString();
            seen << u"%1 %2 %3"_s.arg(request[0].toString().section(u'/', 1, 1), range)
                        .arg(request[2].toInt());
        }
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString served = m_dir.filePath(u"served"_s);
        QVERIFY(QDir().mkpath(served));
        QVERIFY(QFile::copy(QStringLiteral(TONE_MODEL_ARCHIVE), served + u'/' + archiveName));
        m_served = readAll(served + u'/' + archiveName);
        QVERIFY(m_served.size() > 1000);
        QVERIFY(m_host.start(served));
    }

    void init()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QString::number(++m_round))));
        m_host.get(u"reset"_s);
    }

    // A download cut short at any point goes on from the bytes on disk: only the rest is asked
    // for and sent, and the file ends as the host has it.
    void resumesFromTheKeptPart_data()
    {
        QTest::addColumn<int>("kept"); // -1: all but the last byte
        QTest::addColumn<bool>("pinned");

        QTest::newRow("one byte kept") << 1 << true;
        QTest::newRow("a thousand bytes kept, size unknown") << 1000 << false;
        QTest::newRow("all but the last byte kept") << -1 << true;
    }
    void resumesFromTheKeptPart()
    {
        QFETCH(int, kept);
        QFETCH(bool, pinned);
        if (kept < 0)
            kept = int(m_served.size()) - 1;
        {
            ModelDownload whole(m_network, request(u"ok"_s, pinned));
            QCOMPARE(run(whole).end, u"completed"_s);
        }
        QCOMPARE(readAll(partial()), m_served);
        // The host's strong ETag is what a resumed request names.
        const QByteArray etag =
            '"' + QCryptographicHash::hash(m_served, QCryptographicHash::Sha256).toHex() + '"';
        QCOMPARE(readAll(ModelDownload::validatorPath(partial())), etag);

        QVERIFY(QFile::resize(partial(), kept));
        m_host.get(u"reset"_s);
        ModelDownload resumed(m_network, request(u"ok"_s, pinned));
        const Outcome outcome = run(resumed);
        QCOMPARE(outcome.end, u"completed"_s);
        QCOMPARE(requests(), QStringList{u"ok bytes=%1- 206"_s.arg(kept)});
        QCOMPARE(m_host.get(u"stats"_s).value(u"bytes"_s).toInteger(), m_served.size() - kept);
        QCOMPARE(outcome.restarts, 0);
        QVERIFY(!outcome.received.isEmpty());
        QVERIFY(outcome.received.constFirst() > kept);
        QCOMPARE(outcome.received.constLast(), m_served.size());
        QCOMPARE(resumed.received(), m_served.size());
        QCOMPARE(resumed.total(), m_served.size());
        QCOMPARE(readAll(partial()), m_served);
    }

    // What is on disk is of no use when the host's file changed, when the host sends whole
    // files only, or when it is as long as the file already: the file is fetched whole.
    void startsOverWhenTheKeptPartIsOfNoUse_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("validator");
        QTest::addColumn<int>("extra"); // bytes kept beyond the file's size; else half of it
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("restarts");

        QTest::newRow("the file changed on the host")
            << u"ok"_s << QByteArray("\"an older file\"") << -1
            << QStringList{u"ok bytes=HALF- 200"_s} << 1;
        QTest::newRow("a host without ranges")
            << u"norange"_s << QByteArray() << -1 << QStringList{u"norange bytes=HALF- 200"_s} << 1;
        QTest::newRow("more kept than the file has")
            << u"ok"_s << QByteArray() << 10 << QStringList{u"ok bytes=ALL- 416"_s, u"ok - 200"_s}
            << 0;
    }
    void startsOverWhenTheKeptPartIsOfNoUse()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, validator);
        QFETCH(int, extra);
        QFETCH(QStringList, asked);
        QFETCH(int, restarts);
        // Bytes that are not the file's: any of them left in it would show.
        const qint64 kept = extra < 0 ? m_served.size() / 2 : m_served.size() + extra;
        writeAll(partial(), QByteArray(kept, 'k'));
        if (!validator.isEmpty())
            writeAll(ModelDownload::validatorPath(partial()), validator);
        // Not pinned: a pinned download never keeps more than the file.
        ModelDownload download(m_network, request(mode, extra < 0));
        const Outcome outcome = run(download);
        QCOMPARE(outcome.end, u"completed"_s);
        QCOMPARE(outcome.restarts, restarts);
        asked.replaceInStrings(u"HALF"_s, QString::number(kept));
        asked.replaceInStrings(u"ALL"_s, QString::number(kept));
        QCOMPARE(requests(), asked);
        QCOMPARE(readAll(partial()), m_served);
        QCOMPARE(download.total(), m_served.size());
    }

    // Each failure in the user's words; what was received stays for the next attempt unless it
    // is known to be wrong.
    void failsInTheUsersWords_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("pinnedLess"); // the catalog's size below the host's file
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("left"); // what the partial file holds after: half, none

        QTest::newRow("no such file")
            << u"404"_s << qint64(0)
            << QStringList{u"모델 파일을 서버에서 찾지 못했습니다"_s, u"(서버 응답 404)"_s}
            << u"none"_s;
        QTest::newRow("a server error")
            << u"500"_s << qint64(0)
            << QStringList{u"모델 서버에 문제가 있어 내려받지 못했습니다"_s, u"(서버 응답 500)"_s}
            << u"none"_s;
        QTest::newRow("no server")
            << u"closed"_s << qint64(0)
            << QStringList{u"모델 서버(127.0.0.1)에 연결할 수 없습니다"_s} << u"none"_s;
        QTest::newRow("the connection dropped halfway")
            << u"drop"_s << qint64(0)
            << QStringList{u"내려받기가 중간에 끊겼습니다"_s, u"이어서 받습니다"_s} << u"half"_s;
        QTest::newRow("more than the pinned size")
            << u"ok"_s << qint64(100)
            << QStringList{u"서버가 보낸 파일이 예상한 크기"_s, u"받은 파일을 지웠습니다"_s}
            << u"gone"_s;
    }
    void failsInTheUsersWords()
    {
        QFETCH(QString, mode);
        QFETCH(qint64, pinnedLess);
        QFETCH(QStringList, said);
        QFETCH(QString, left);
        ModelDownload::Request asked = request(mode);
        if (mode == u"closed"_s) {
            // A port that was free a moment ago: nothing listens there.
            QTcpServer free;
            QVERIFY(free.listen(QHostAddress::LocalHost));
            const int port = free.serverPort();
            free.close();
            asked.url = url(u"ok"_s, port);
        }
        asked.total -= pinnedLess;
        ModelDownload download(m_network, asked);
        const Outcome outcome = run(download);
        for (const QString& part : said)
            QVERIFY2(outcome.end.contains(part), qPrintable(outcome.end));
        if (left == u"half"_s) {
            QCOMPARE(readAll(partial()), m_served.left(m_served.size() / 2));
            QVERIFY(!download.discardsPartial());
        } else if (left == u"gone"_s) {
            QVERIFY(!QFileInfo::exists(partial()));
            QVERIFY(download.discardsPartial());
        } else {
            QCOMPARE(readAll(partial()), QByteArray());
            QVERIFY(!download.discardsPartial());
        }
    }

    // A cancel ends the request at once; every byte that arrived is on disk to resume from.
    void cancelKeepsWhatArrived()
    {
        ModelDownload download(m_network, request(u"slow"_s));
        const Outcome outcome = run(download, [&](qint64 received) {
            if (received > m_served.size() / 2)
                download.cancel();
        });
        QCOMPARE(outcome.end, u"cancelled"_s);
        QVERIFY(!download.isRunning());
        const QByteArray kept = readAll(partial());
        QVERIFY(kept.size() > m_served.size() / 2);
        QCOMPARE(kept.size(), download.received());
        QCOMPARE(kept, m_served.left(kept.size()));
    }

    void onlySafeAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << u"https://github.com/x.tar.bz2"_s << true;
        QTest::newRow("http elsewhere") << u"http://github.com/x.tar.bz2"_s << false;
        QTest::newRow("http to this machine") << u"http://127.0.0.1:8080/x"_s << true;
        QTest::newRow("http to localhost") << u"http://localhost/x"_s << true;
        QTest::newRow("http to ::1") << u"http://[::1]/x"_s << true;
        QTest::newRow("http to a name starting so") << u"http://127.0.0.1.example.com/x"_s << false;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/x"_s << false;
        QTest::newRow("a file") << u"file:///tmp/x.tar.bz2"_s << false;
    }
    void onlySafeAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(ModelDownload::isAllowedUrl(QUrl(url)), allowed);
    }
};

QTEST_GUILESS_MAIN(ModelDownloadTest)
#include "tst_model_download.moc"
