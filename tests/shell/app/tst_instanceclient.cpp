// A start that only asks the running copy for a command: what it sends, and when it counts the
// command as carried out.
#include "InstanceClient.h"
#include "InstanceProtocol.h"
#include "UserSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(InstanceCommand)

namespace {

// A stand-in for the running copy on a thread of its own (the client blocks while it waits):
// it takes one connection, reads one line and answers with `reply`, in pieces `pause` apart.
class ScriptedCopy {
public:
    ScriptedCopy(const QString& path, QByteArrayList reply, std::chrono::milliseconds pause)
    {
        sockaddr_un address;
        if (!UserSocket::address(path, address))
            return;
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 1) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_thread = std::thread([this, reply = std::move(reply), pause] {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            char chunk[128];
            while (!m_received.contains('\n')) {
                const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                m_received.append(chunk, n);
            }
            for (const QByteArray& piece : reply) {
                std::this_thread::sleep_for(pause);
                (void)::send(c, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            }
            // Held open a while, as a copy that answered nothing would.
            pollfd h{c, POLLIN, 0};
            ::poll(&h, 1, 1500);
            ::close(c);
        });
    }
    ~ScriptedCopy()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isListening() const { return m_fd >= 0; }
    // What the client sent; read after the client returned and the copy was joined.
    QByteArray received()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    int m_fd = -1;
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace

class InstanceClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsTheCommandLine_data()
    {
        QTest::addColumn<InstanceCommand>("command");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("toggle") << InstanceCommand::Toggle << QByteArray("toggle\n");
        QTest::newRow("show-panel") << InstanceCommand::ShowPanel << QByteArray("show-panel\n");
        QTest::newRow("show-settings")
            << InstanceCommand::ShowSettings << QByteArray("show-settings\n");
    }

    void sendsTheCommandLine()
    {
        QFETCH(InstanceCommand, command);
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"socket"_s);
        ScriptedCopy copy(path, {InstanceProtocol::commandAnswer}, std::chrono::milliseconds(0));
        QVERIFY(copy.isListening());
        QVERIFY(InstanceClient::sendCommand(command, path));
        QCOMPARE(copy.received(), line);
    }

    // Only the confirmation counts: anything else means the command may not have been carried
    // out, and the start says so instead of claiming it was.
    void onlyTheConfirmationCounts_data()
    {
        QTest::addColumn<QByteArrayList>("reply");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("ok") << QByteArrayList{"ok\n"} << 0 << true;
        QTest::newRow("ok in pieces") << QByteArrayList{"o", "k", "\n"} << 50 << true;
        QTest::newRow("hung up without a word") << QByteArrayList{} << 0 << false;
        QTest::newRow("the hand-over answer") << QByteArrayList{"bye\n"} << 0 << false;
        QTest::newRow("ok without its line end") << QByteArrayList{"ok"} << 0 << false;
        QTest::newRow("ok and more") << QByteArrayList{"ok\nmore"} << 0 << false;
        QTest::newRow("something else") << QByteArrayList{"no\n"} << 0 << false;
        QTest::newRow("too late") << QByteArrayList{"ok\n"} << 700 << false;
    }

    void onlyTheConfirmationCounts()
    {
        QFETCH(QByteArrayList, reply);
        QFETCH(int, pauseMs);
        QFETCH(bool, delivered);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"socket"_s);
        ScriptedCopy copy(path, reply, std::chrono::milliseconds(pauseMs));
        QVERIFY(copy.isListening());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(InstanceClient::sendCommand(InstanceCommand::Toggle, path, 400), delivered);
        // Never waits much past its own deadline, whatever the other end does.
        QVERIFY2(clock.elapsed() < 1200, qPrintable(QString::number(clock.elapsed())));
    }

    void nobodyListeningIsNotDelivered()
    {
        QTemporaryDir dir;
        QVERIFY(!InstanceClient::sendCommand(InstanceCommand::Toggle, dir.filePath(u"none"_s)));
        // No safe folder gives no socket path, and nothing is sent anywhere.
        QVERIFY(!InstanceClient::sendCommand(InstanceCommand::Toggle, QString()));
    }
};

QTEST_GUILESS_MAIN(InstanceClientTest)
#include "tst_instanceclient.moc"
