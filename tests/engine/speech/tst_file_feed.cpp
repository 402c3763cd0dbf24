#include "FileFeed.h"
#include "PlatformError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// A 16-bit PCM WAV file of a 440 Hz tone on the first channel, the others silent.
bool writeWav(const QString& path, int rate, int channels, int frames)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(frames) * quint32(channels) * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(rate)
        << quint32(rate * channels * 2) << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < frames; ++i) {
        out << qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 1; c < channels; ++c)
            out << qint16(0);
    }
    return out.status() == QDataStream::Ok;
}

// What a feed handed over, from its own thread.
struct Received {
    std::mutex lock;
    qsizetype samples = 0;
    int blocks = 0;
    QList<double> levels;
    int ended = 0;
    bool afterEnd = false;
    bool onTestThread = false;
    QThread* testThread = QThread::currentThread();

    FileFeed::Handlers handlers()
    {
        FileFeed::Handlers h;
        h.onSamples = [this](std::vector<float> block) {
            std::lock_guard guard(lock);
            samples += qsizetype(block.size());
            ++blocks;
            afterEnd |= ended > 0;
            onTestThread |= QThread::currentThread() == testThread;
        };
        h.onLevel = [this](double level) {
            std::lock_guard guard(lock);
            levels << level;
        };
        h.onEnded = [this] {
            std::lock_guard guard(lock);
            ++ended;
        };
        return h;
    }
    int endedCount()
    {
        std::lock_guard guard(lock);
        return ended;
    }
};

} // namespace

// An audio file fed as if it were being recorded.
class FileFeedTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Every frame arrives, mixed down and at 16 kHz, at the pace it would be spoken, one level
    // per block, and the end is told once, after the last samples.
    void feedsTheWholeFileAtItsPace_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("16 kHz mono") << 16000 << 1;
        QTest::newRow("44.1 kHz stereo") << 44100 << 2;
        QTest::newRow("48 kHz 5.1") << 48000 << 6;
        QTest::newRow("8 kHz mono") << 8000 << 1;
    }
    void feedsTheWholeFileAtItsPace()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        const int frames = rate * 6 / 10; // 0.6 s
        const QString path =
            m_dir.filePath(QStringLiteral("tone-%1-%2.wav").arg(rate).arg(channels));
        QVERIFY(writeWav(path, rate, channels, frames));

        Received received;
        QElapsedTimer clock;
        clock.start();
        const auto feed = FileFeed::start(path, 16000, received.handlers());
        QVERIFY(feed);
        QTRY_COMPARE_WITH_TIMEOUT(received.endedCount(), 1, 10000);
        const qint64 took = clock.elapsed();
        QTest::qWait(100);

        std::lock_guard guard(received.lock);
        QCOMPARE(received.ended, 1);
        QVERIFY(!received.afterEnd);
        QVERIFY(!received.onTestThread);
        const qsizetype expected = qsizetype(std::llround(frames * 16000.0 / rate));
        QVERIFY2(
            std::abs(received.samples - expected) <= 16,
            qPrintable(
                QStringLiteral("%1 samples, %2 expected").arg(received.samples).arg(expected)));
        const int blocks = (frames + FileFeed::blockFrames - 1) / FileFeed::blockFrames;
        QCOMPARE(received.levels.size(), blocks);
        // The tone's level, not the silent channels' (about -15.6 dB: near the top).
        for (double level : received.levels)
            QVERIFY2(level > 0.9 && level <= 1.0, qPrintable(QString::number(level)));
        QVERIFY2(took >= 550, qPrintable(QString::number(took)));
    }

    // Cancelled, a feed hands over nothing more and never tells the end.
    void cancelledItStopsAndTellsNoEnd()
    {
        const QString path = m_dir.filePath(QStringLiteral("long.wav"));
        QVERIFY(writeWav(path, 16000, 1, 16000 * 3));
        Received received;
        const auto feed = FileFeed::start(path, 16000, received.handlers());
        QTest::qWait(400);
        feed->cancel();
        QVERIFY(feed->isCancelled());
        qsizetype atCancel = 0;
        {
            std::lock_guard guard(received.lock);
            atCancel = received.samples;
        }
        QTest::qWait(800);
        std::lock_guard guard(received.lock);
        QCOMPARE(received.ended, 0);
        QVERIFY(received.samples > 0);
        // At most the block that was being read when it was cancelled.
        QVERIFY2(received.samples - atCancel <= FileFeed::blockFrames,
                 qPrintable(QString::number(received.samples - atCancel)));
        QVERIFY(received.samples < 16000 * 3);
    }

    // What cannot be read as audio is refused at once, in Korean, naming the file.
    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("contents"); // none: the file does not exist
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("이것은 오디오가 아닙니다\n");
        QTest::newRow("truncated header") << QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16);
    }
    void unreadableFilesAreRefused()
    {
        QFETCH(QByteArray, contents);
        const QString path = m_dir.filePath(
            QStringLiteral("bad-%1.wav").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        Received received;
        try {
            FileFeed::start(path, 16000, received.handlers());
            QFAIL("an unreadable file was fed");
        } catch (const PlatformError& error) {
            QCOMPARE(error.domain(), QStringLiteral("libsndfile"));
            QVERIFY2(error.localizedDescription().contains(path),
                     qPrintable(error.localizedDescription()));
            QVERIFY(error.localizedDescription().contains(QStringLiteral("오디오 파일")));
        }
        QTest::qWait(100);
        std::lock_guard guard(received.lock);
        QCOMPARE(received.blocks, 0);
        QCOMPARE(received.ended, 0);
    }
};

QTEST_GUILESS_MAIN(FileFeedTest)
#include "tst_file_feed.moc"
