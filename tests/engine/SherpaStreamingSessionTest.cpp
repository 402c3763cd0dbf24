/*
 * Runs SherpaStreamingSession on the fake recognizer and compares the events it reports with the
 * expected ones. makeSession() creates recognizer and stream and starts the session, feed()
 * appends sound in chunks, and the callback collects events under a mutex, since decoding goes on
 * beside the test. The fake's state is shared by the whole process, so init() resets it and a test
 * sets its knobs before it calls makeSession().
 */
#include "SherpaStreamingSession.h"
#include "FakeSherpaOnnx.h"

#include <QtTest>

#include <mutex>

namespace {

using FakeSherpaOnnx::textFor;
using FakeSherpaOnnx::unitSamples;

// One event as a table row expects it. An empty text stands for an event that carries no text at
// all, which decodeLoop() checks separately.
struct Expected {
    QString text;
    bool segmentEnded = false;
    bool isFinal = false;
};

} // namespace

// QFETCH and addColumn() pass these lists through QVariant, which needs them declared as
// metatypes.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<Expected>)

// The decode loop against a fake table of the C functions.
class SherpaStreamingSessionTest : public QObject {
    Q_OBJECT

private:
    // Guards m_events, which the session's callback fills while the test reads.
    std::mutex m_mutex;
    QList<RecognitionEvent> m_events;
    std::unique_ptr<SherpaStreamingSession> m_session;

    // Returns a copy, so that a caller can walk the list while more events come in.
    QList<RecognitionEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // The recognizer's deleter holds its own copy of api, so the function table lives at least as
    // long as the recognizer. The stream is handed over as a raw pointer and is destroyed with the
    // session, not by this class.
    void makeSession(bool hotwords = false)
    {
        const auto api = FakeSherpaOnnx::functions();
        const SherpaOnnxOnlineRecognizer* raw =
            api->createOnlineRecognizer(std::make_unique<SherpaOnnxOnlineRecognizerConfig>().get());
        std::shared_ptr<const SherpaOnnxOnlineRecognizer> recognizer(
            raw, [api](const SherpaOnnxOnlineRecognizer* r) { api->destroyOnlineRecognizer(r); });
        const SherpaOnnxOnlineStream* stream =
            hotwords ? api->createOnlineStreamWithHotwords(raw, "깃랩")
                     : api->createOnlineStream(raw);
        m_session = std::make_unique<SherpaStreamingSession>(api, recognizer, stream,
                                                             [this](const RecognitionEvent& e) {
                                                                 std::lock_guard lock(m_mutex);
                                                                 m_events << e;
                                                             });
        m_session->start();
    }

    // A constant 0.1 is not silence, so the fake reads a word from each full unit of it.
    void feed(int samples)
    {
        m_session->append(std::vector<float>(size_t(samples), 0.1f));
        // One chunk at a time, so that each is decoded before the next arrives.
        QTest::qWait(30);
    }

private Q_SLOTS:
    void init()
    {
        FakeSherpaOnnx::reset();
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    void cleanup() { m_session.reset(); }

    void decodeLoop_data()
    {
        QTest::addColumn<int>("endpointAfterUnits");
        QTest::addColumn<QList<int>>("chunks"); // samples per appended chunk
        QTest::addColumn<bool>("finishInput");
        QTest::addColumn<QList<Expected>>("expected");
        QTest::addColumn<int>("resets");

        QTest::newRow("partials carry the whole segment")
            << 0 << QList<int>{unitSamples, unitSamples, unitSamples} << false
            << QList<Expected>{{textFor(1)}, {textFor(2)}, {textFor(3)}} << 0;
        // The quarter unit of 400 samples completes no further word. The text stays the same, so
        // three chunks give only two events.
        QTest::newRow("unchanged text is not repeated")
            << 0 << QList<int>{unitSamples, unitSamples / 4, unitSamples} << false
            << QList<Expected>{{textFor(1)}, {textFor(2)}} << 0;
        // The second word reaches the endpoint: its event is marked as the segment's end and the
        // stream is reset, so the third chunk counts from one word again.
        QTest::newRow("endpoint ends the segment and resets")
            << 2 << QList<int>{unitSamples, unitSamples, unitSamples} << false
            << QList<Expected>{{textFor(1)}, {textFor(2), true}, {textFor(1)}} << 1;
        // The second chunk is only half a unit (800 of 1600 samples), so its word must come out of
        // the final decoding after finishInput().
        QTest::newRow("input finished gives the final result")
            << 0 << QList<int>{unitSamples, unitSamples / 2} << true
            << QList<Expected>{{textFor(1)}, {textFor(2), true, true}} << 0;
        // With nothing heard there is still exactly one final event, without text and without a
        // segment end.
        QTest::newRow("final without any speech")
            << 0 << QList<int>{} << true << QList<Expected>{{QString(), false, true}} << 0;
        QTest::newRow("final after an endpoint")
            << 1 << QList<int>{unitSamples} << true
            << QList<Expected>{{textFor(1), true}, {QString(), false, true}} << 1;
    }

    void decodeLoop()
    {
        QFETCH(int, endpointAfterUnits);
        QFETCH(QList<int>, chunks);
        QFETCH(bool, finishInput);
        QFETCH(QList<Expected>, expected);
        QFETCH(int, resets);

        FakeSherpaOnnx::state().endpointAfterUnits = endpointAfterUnits;
        makeSession();
        for (int samples : chunks)
            feed(samples);
        if (finishInput)
            m_session->finishInput();
        QTRY_COMPARE(events().size(), expected.size());
        // The expected number of events has arrived; the extra wait gives a surplus one the time
        // to show up before the list is compared.
        QTest::qWait(50);
        const QList<RecognitionEvent> got = events();
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].text.value_or(QString()), expected[i].text);
            // value_or() above makes a missing text and an empty one look alike, so this tells
            // them apart.
            QCOMPARE(got[i].text.has_value(), !expected[i].text.isEmpty());
            QCOMPARE(got[i].segmentEnded, expected[i].segmentEnded);
            QCOMPARE(got[i].isFinal, expected[i].isFinal);
            QVERIFY(!got[i].error);
        }
        QCOMPARE(FakeSherpaOnnx::state().resets, resets);
        // Without chunks no audio reaches the recognizer, and the rate keeps its reset value of 0.
        QCOMPARE(FakeSherpaOnnx::state().acceptedSampleRate, chunks.isEmpty() ? 0 : 16000);
        QCOMPARE(FakeSherpaOnnx::state().inputFinishedCalls, finishInput ? 1 : 0);
    }

    // Input is closed for good by finishInput(): the late chunk is dropped before it reaches the
    // recognizer, and the single event is the final one.
    void audioAfterInputFinishedIsIgnored()
    {
        makeSession();
        m_session->finishInput();
        m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        QTRY_COMPARE(events().size(), 1);
        QVERIFY(events().first().isFinal);
        QCOMPARE(FakeSherpaOnnx::state().acceptedSamples, 0);
    }

    void cancelStopsWithoutFurtherEvents()
    {
        // Twenty units at 20 ms per decode are about 400 ms of work, so a cancel after 50 ms lands
        // in the middle of the backlog.
        FakeSherpaOnnx::state().decodeDelayMs = 20;
        makeSession(true);
        for (int i = 0; i < 20; ++i)
            m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        m_session->finishInput();
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        m_session->cancel();
        // Cancelling may wait for the decode in progress but not for the whole queue.
        QVERIFY(clock.elapsed() < 200);
        const qsizetype count = events().size();
        QVERIFY(count < 20);
        QTest::qWait(200);
        QCOMPARE(events().size(), count);
        for (const RecognitionEvent& e : events())
            QVERIFY(!e.isFinal);
        // The stream must be destroyed exactly once, although both cancel() and the destructor end
        // the session.
        m_session.reset();
        QCOMPARE(FakeSherpaOnnx::state().streamsDestroyed, 1);
    }
};

QTEST_GUILESS_MAIN(SherpaStreamingSessionTest)
#include "SherpaStreamingSessionTest.moc"
