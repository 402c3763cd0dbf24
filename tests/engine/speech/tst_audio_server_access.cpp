/*
 * Checks how the audio server probe turns what a server does into an Answer, and how
 * SherpaSpeechBackend turns that Answer into a permission result. The probe tests use local
 * sockets in a temporary folder: one replies with an error, one stays silent, and one path has no
 * listener. The probe blocks its caller, so where a socket must be served it runs on a second
 * thread while the test thread runs the event loop. The backend test swaps the probe for a
 * counting stub and needs no server.
 */
#include "AudioServerAccess.h"
#include "QtMainLoop.h"
#include "SherpaSpeechBackend.h"
#include "TranscriberFailure.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <future>

using namespace Qt::StringLiterals;

using AudioServerAccess::Answer;

namespace {

// Speaks just enough of the PulseAudio protocol to answer the client's first command (AUTH)
// with an error, as a server does that refuses this client.
class RefusingServer : public QObject {
public:
    explicit RefusingServer(const QString& path, quint32 error) : m_error(error)
    {
        // Both data rows listen on the same path, and listen() fails if a socket file is still
        // there.
        QLocalServer::removeServer(path);
        QVERIFY(m_server.listen(path));
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* socket = m_server.nextPendingConnection();
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    int answered = 0;

private:
    void answer(QLocalSocket* socket)
    {
        // A socket may deliver the request in pieces, so bytes collect here until the 20-byte
        // frame header and the payload length it announces are complete.
        m_buffer += socket->readAll();
        if (m_buffer.size() < 20)
            return;
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        // The tag ends at payload byte 10, so a shorter payload must not be read.
        if (m_buffer.size() < 20 + qsizetype(length) || length < 10)
            return;
        const char* payload = m_buffer.constData() + 20;
        // Each value is a type byte plus four big-endian bytes: the command takes bytes 0 to 4,
        // the tag's 'L' is byte 5 and its number starts at 6. The reply repeats the tag so the
        // client can match it to its request.
        const quint32 tag = qFromBigEndian<quint32>(payload + 6); // 'L' command, 'L' tag
        QByteArray reply(20, '\0');
        QByteArray body;
        const auto u32 = [&body](quint32 v) {
            body += 'L';
            char b[4];
            qToBigEndian(v, b);
            body += QByteArray(b, 4);
        };
        u32(0); // PA_COMMAND_ERROR
        u32(tag);
        u32(m_error);
        // The length counts the body alone: three values of 5 bytes give 15, and 35 bytes go out
        // with the header.
        qToBigEndian(quint32(body.size()), reply.data());
        qToBigEndian(quint32(0xFFFFFFFF), reply.data() + 4); // control channel
        socket->write(reply + body);
        socket->flush();
        m_buffer.clear();
        ++answered;
    }

    QLocalServer m_server;
    QByteArray m_buffer;
    quint32 m_error;
};

// The probe blocks, so it runs on a thread while this one serves.
Answer probeWhileServing(const QString& server, std::chrono::milliseconds timeout)
{
    auto result = std::async(std::launch::async, [server, timeout] {
        return AudioServerAccess::probe(server, timeout);
    });
    // Waiting on the future alone would starve the server's socket signals, which are delivered on
    // this thread, and the probe would run into its timeout.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

} // namespace

class TestAudioServerAccess : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void refusedAccessIsDenied_data()
    {
        QTest::addColumn<quint32>("error");
        QTest::addColumn<Answer>("expected");
        QTest::newRow("access refused") << quint32(1) << Answer::Denied; // PA_ERR_ACCESS
        QTest::newRow("other error") << quint32(7) << Answer::NoServer;  // PA_ERR_PROTOCOL
    }
    void refusedAccessIsDenied()
    {
        QFETCH(quint32, error);
        const QString path = m_dir.filePath(u"refusing"_s);
        RefusingServer server(path, error);
        QTEST(probeWhileServing(u"unix:"_s + path, std::chrono::seconds(5)), "expected");
        // NoServer is also the answer to a timeout, so this count proves that the "other error"
        // row got its reply.
        QCOMPARE(server.answered, 1);
    }

    void missingServer()
    {
        QCOMPARE(AudioServerAccess::probe(u"unix:"_s + m_dir.filePath(u"nothing-here"_s)),
                 Answer::NoServer);
    }

    void silentServerTimesOut()
    {
        // Connections are accepted but nothing reads or answers them, so only the 300 ms timeout
        // can end the probe.
        QLocalServer silent;
        QVERIFY(silent.listen(m_dir.filePath(u"silent"_s)));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(
            probeWhileServing(u"unix:"_s + silent.fullServerName(), std::chrono::milliseconds(300)),
            Answer::NoServer);
        // The limit is ten times the timeout, which leaves room for a slow machine.
        QVERIFY(clock.elapsed() < 3000);
    }

    void realServerGrants()
    {
        if (qgetenv("WORDLARK_TEST_AUDIO") != "1")
            QSKIP("needs the audio server of scripts/test-session");
        QCOMPARE(AudioServerAccess::probe(), Answer::Granted);
    }

    void backendAsksOnlyInLiveMode_data()
    {
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<Answer>("server");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<int>("probes");
        QTest::newRow("live, refused") << false << Answer::Denied << true << 1;
        QTest::newRow("live, granted") << false << Answer::Granted << false << 1;
        // Only an explicit refusal counts as denied; a missing server passes the permission step.
        QTest::newRow("live, no server") << false << Answer::NoServer << false << 1;
        // The stub would say Denied here, so consulting it in file mode would show in the result
        // as well as in the count.
        QTest::newRow("file never asks") << true << Answer::Denied << false << 0;
    }
    void backendAsksOnlyInLiveMode()
    {
        QFETCH(bool, fileMode);
        QFETCH(Answer, server);
        // Shared with the stub and atomic, so the count holds whichever thread the backend probes
        // on.
        auto probes = std::make_shared<std::atomic<int>>(0);
        SherpaSpeechBackend::Services services;
        services.mainLoop = std::make_shared<QtMainLoop>();
        services.probeAudioServer = [probes, server] {
            ++*probes;
            return server;
        };
        SherpaSpeechBackend backend(fileMode ? std::optional(u"speech.wav"_s) : std::nullopt,
                                    services);
        bool answered = false;
        std::optional<TranscriberFailure> failure;
        Qt::HANDLE thread = nullptr;
        backend.requestPermissions([&](std::optional<TranscriberFailure> f) {
            answered = true;
            failure = f;
            thread = QThread::currentThreadId();
        });
        QVERIFY(!answered); // always queued, never from within the call
        // Spins the event loop, which lets the queued answer arrive.
        QTRY_VERIFY(answered);
        QCOMPARE(thread, QThread::currentThreadId());
        QFETCH(bool, denied);
        QCOMPARE(failure,
                 denied ? std::optional(TranscriberFailure::microphoneDenied) : std::nullopt);
        QTEST(probes->load(), "probes");
    }
};

QTEST_GUILESS_MAIN(TestAudioServerAccess)
#include "tst_audio_server_access.moc"
