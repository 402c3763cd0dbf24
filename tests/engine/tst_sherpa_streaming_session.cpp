/*
 * Drives a streaming speech session against a fake recognizer and checks which events come out,
 * with which text and flags. Each test builds a decoder, feeds samples, then finishes, fails or
 * cancels the input. The session's callback stores events in a locked list, which the test thread
 * polls through copies. The fake's global state sets endpoints and decode delay going in and
 * counts resets and samples coming out, so it is reset before each test and must be configured
 * before the session starts. The token joining tests at the end need no session.
 */
#include "FakeSherpaOnnx.h"
#include "SherpaStreamingSession.h"
#include "TranscriptAccumulator.h"

#include <QtTest>

#include <atomic>
#include <mutex>

namespace {

using FakeSherpaOnnx::textFor;
using FakeSherpaOnnx::unitSamples;

struct Expected {
    // No value means the event carries no text at all; an empty string means it reports that the
    // text is now empty. The two compare as different.
    std::optional<QString> text;
    bool segmentEnded = false;
    bool isFinal = false;
};

// Silence the session adds itself once the input finishes, in samples.
constexpr int trailingSamples =
    int(SherpaStreamingSession::trailingSilenceSeconds * SherpaStreamingSession::sampleRate);

} // namespace

Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<Expected>)

// The decode loop against a fake table of the C functions that keeps the library's rules.
class SherpaStreamingSessionTest : public QObject {
    Q_OBJECT

private:
    // Guards the event list and the ready counter: the callback can add to them while the test
    // thread reads.
    std::mutex m_mutex;
    QList<RecognitionEvent> m_events; // results; readiness is counted apart
    int m_readyEvents = 0;
    std::unique_ptr<SherpaStreamingSession> m_session;

    // Returns a copy, so a caller can loop over it while more events arrive. Two calls in one
    // expression may see different lists, but during a test the list only grows, so a check for
    // non-empty still holds for the second call.
    QList<RecognitionEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    int readyEvents()
    {
        std::lock_guard lock(m_mutex);
        return m_readyEvents;
    }

    static SherpaStreamingSession::Decoder makeDecoder(bool hotwords = false)
    {
        const auto api = FakeSherpaOnnx::functions();
        SherpaOnnxOnlineRecognizerConfig config{};
        const SherpaOnnxOnlineRecognizer* raw = api->createOnlineRecognizer(&config);
        SherpaStreamingSession::Decoder decoder;
        // The deleter keeps its own copy of api, because the recognizer is released long after
        // this function has returned.
        decoder.recognizer.reset(
            raw, [api](const SherpaOnnxOnlineRecognizer* r) { api->destroyOnlineRecognizer(r); });
        decoder.stream = hotwords ? api->createOnlineStreamWithHotwords(raw, "깃랩")
                                  : api->createOnlineStream(raw);
        return decoder;
    }

    // The default prepare gives a decoder without hotwords. The session runs prepare away from the
    // test thread, so start() returns while a slow one is still working.
    void makeSession(SherpaStreamingSession::Prepare prepare = [] { return makeDecoder(); })
    {
        m_session = std::make_unique<SherpaStreamingSession>(
            FakeSherpaOnnx::functions(), std::move(prepare), [this](const RecognitionEvent& e) {
                std::lock_guard lock(m_mutex);
                if (e.recognizerReady) {
                    // Readiness has to come before any result and carry nothing else. A failed
                    // check leaves only this callback, and the event is then not counted.
                    QVERIFY(m_events.isEmpty() && !e.text && !e.error && !e.isFinal);
                    ++m_readyEvents;
                    return;
                }
                m_events << e;
            });
        m_session->start();
    }

    // Positive counts are sound, negative ones silence.
    void feed(int samples)
    {
        m_session->append(std::vector<float>(size_t(std::abs(samples)), samples > 0 ? 0.1f : 0));
        // One chunk at a time, so that each is decoded before the next arrives.
        QTest::qWait(30);
    }

private Q_SLOTS:
    void init()
    {
        FakeSherpaOnnx::reset();
        std::lock_guard lock(m_mutex);
        m_events.clear();
        m_readyEvents = 0;
    }
    void cleanup()
    {
        // Some tests never finish their input, so the session is dropped before the wait. Dropping
        // it does not wait for its worker, and a worker still running could change the fake's
        // state after the next init() has reset it.
        m_session.reset();
        QVERIFY(SherpaStreamingSession::waitForWorkers(5000));
    }

    void decodeLoop_data()
    {
        // 0 means no endpoint is ever reported.
        QTest::addColumn<int>("endpointAfterUnits");
        QTest::addColumn<QList<int>>("chunks"); // samples per appended chunk; < 0 silence
        QTest::addColumn<bool>("finishInput");
        QTest::addColumn<QList<Expected>>("expected");
        QTest::addColumn<int>("resets");

        const int u = unitSamples;
        // Four units give only three partials: the newest unit stays undecoded until more audio or
        // the end of the input follows it.
        QTest::newRow("partials carry the whole segment, spaced")
            << 0 << QList<int>{u, u, u, u} << false
            << QList<Expected>{{textFor(1)}, {textFor(2)}, {textFor(3)}} << 0;
        // Finishing releases the held-back third unit, and its text arrives in the same event that
        // ends the segment and the session.
        QTest::newRow("the last word is decoded when the input finishes")
            << 0 << QList<int>{u, u, u} << true
            << QList<Expected>{{textFor(1)}, {textFor(2)}, {textFor(3), true, true}} << 0;
        // The leading silence yields no event, since the text was empty from the start and has not
        // changed.
        QTest::newRow("a word right at the end of the input")
            << 0 << QList<int>{-u, -u, u} << true << QList<Expected>{{textFor(1), true, true}} << 0;
        QTest::newRow("unchanged text is not repeated")
            << 0 << QList<int>{u, u, -u, -u, -u} << false
            << QList<Expected>{{textFor(1)}, {textFor(2)}} << 0;
        // The second unit ends the segment. The reset is then reported as an empty text, and the
        // third unit counts as word one again; the fourth is still held back.
        QTest::newRow("an endpoint ends the segment and a fresh one starts empty")
            << 2 << QList<int>{u, u, u, u} << false
            << QList<Expected>{{textFor(1)}, {textFor(2), true}, {QString()}, {textFor(1)}} << 1;
        QTest::newRow("final without any speech")
            << 0 << QList<int>{} << true << QList<Expected>{{std::nullopt, false, true}} << 0;
        // The silence pushes the word through to its endpoint. The final then has no text, because
        // the empty one was already reported.
        QTest::newRow("final after an endpoint")
            << 1 << QList<int>{u, -u} << true
            << QList<Expected>{{textFor(1), true}, {QString()}, {std::nullopt, false, true}} << 1;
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
        // Reaching the expected count is not enough: this pause gives a surplus event time to show
        // up before the size is compared again.
        QTest::qWait(50);
        const QList<RecognitionEvent> got = events();
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].text, expected[i].text);
            QCOMPARE(got[i].segmentEnded, expected[i].segmentEnded);
            QCOMPARE(got[i].isFinal, expected[i].isFinal);
            QVERIFY(!got[i].error);
        }
        QCOMPARE(FakeSherpaOnnx::state().resets, resets);
        // The rate is known only once samples are accepted. With no chunks but a finished input it
        // is still 16000, as the trailing silence is passed on.
        QCOMPARE(FakeSherpaOnnx::state().acceptedSampleRate,
                 chunks.isEmpty() && !finishInput ? 0 : 16000);
        QCOMPARE(FakeSherpaOnnx::state().inputFinishedCalls, finishInput ? 1 : 0);
    }

    // A recognizer whose segments end at endpoints starts each one from nothing: the same
    // word said again is a new word, never a revision of the last one.
    void repeatedWordsAcrossEndpointsAreAllKept()
    {
        // Every word becomes its own segment with the text textFor(1), so only an accumulator that
        // appends them all reaches textFor(5).
        FakeSherpaOnnx::state().endpointAfterUnits = 1;
        makeSession();
        for (int i = 0; i < 5; ++i) {
            feed(unitSamples);
            feed(-unitSamples);
        }
        m_session->finishInput();
        QTRY_VERIFY(!events().isEmpty() && events().last().isFinal);
        TranscriptAccumulator accumulator;
        for (const RecognitionEvent& e : events())
            if (e.text)
                accumulator.update(*e.text, e.segmentEnded);
        QCOMPARE(accumulator.text(), textFor(5));
    }

    void audioAfterInputFinishedIsIgnored()
    {
        makeSession();
        m_session->finishInput();
        m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        QTRY_COMPARE(events().size(), 1);
        QVERIFY(events().first().isFinal);
        QVERIFY(!events().first().text);
        // Only the trailing silence reached the recognizer.
        QCOMPARE(FakeSherpaOnnx::state().acceptedSamples, trailingSamples);
    }

    // The first words are spoken while the model still loads: they wait and are recognised.
    void audioBeforeTheRecognizerIsReadyIsKept()
    {
        // Atomic because prepare polls it on another thread while this one sets it.
        std::atomic<bool> release = false;
        makeSession([&release] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return makeDecoder();
        });
        for (int i = 0; i < 3; ++i)
            m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        m_session->finishInput();
        QTest::qWait(50);
        QVERIFY(events().isEmpty());
        QCOMPARE(readyEvents(), 0);
        release = true;
        QTRY_VERIFY(!events().isEmpty() && events().last().isFinal);
        QCOMPARE(events().last().text, textFor(3));
        // Said once, before any result.
        QCOMPARE(readyEvents(), 1);
    }

    void recognizerThatCannotBePreparedEndsWithItsError()
    {
        // The return type is spelled out because a body that only throws would be deduced as void.
        makeSession([]() -> SherpaStreamingSession::Decoder {
            throw PlatformError(QStringLiteral("Test"), 7, QStringLiteral("모델 없음"))
                .setDuringStart();
        });
        m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        QTRY_COMPARE(events().size(), 1);
        // Leaves time for a second event, such as a final, which must not follow the error.
        QTest::qWait(50);
        QCOMPARE(events().size(), 1);
        const RecognitionEvent event = events().first();
        QVERIFY(event.error);
        QCOMPARE(event.error->localizedDescription(), QStringLiteral("모델 없음"));
        QVERIFY(event.error->duringStart());
        QVERIFY(!event.text);
        QCOMPARE(readyEvents(), 0);
        QCOMPARE(FakeSherpaOnnx::state().acceptedSamples, 0);
    }

    // The microphone went away: what it delivered is still recognised, then the error ends it.
    void failedInputKeepsWhatWasSaid()
    {
        makeSession();
        for (int i = 0; i < 3; ++i)
            feed(unitSamples);
        m_session->fail(PlatformError(QStringLiteral("Test"), 5, QStringLiteral("끊김")));
        QTRY_VERIFY(!events().isEmpty() && events().last().error);
        const RecognitionEvent last = events().last();
        // Only two of the three units were decoded while feeding, so the third is decoded on
        // failure and shares its event with the error.
        QCOMPARE(last.text, textFor(3));
        QVERIFY(!last.isFinal);
        QCOMPARE(last.error->localizedDescription(), QStringLiteral("끊김"));
    }

    void cancelNeverWaitsAndStopsEvents()
    {
        FakeSherpaOnnx::state().decodeDelayMs = 100;
        makeSession([] { return makeDecoder(true); });
        for (int i = 0; i < 20; ++i)
            m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        m_session->finishInput();
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        m_session->cancel();
        m_session.reset();
        // The worker is inside a 100 ms decode step; neither call waited for it.
        QVERIFY(clock.elapsed() < 50);
        // Counted after the cancel and compared once the worker has ended, so an event sent in
        // between would show.
        const qsizetype count = events().size();
        QVERIFY(SherpaStreamingSession::waitForWorkers(5000));
        QCOMPARE(events().size(), count);
        for (const RecognitionEvent& e : events())
            QVERIFY(!e.isFinal);
        // The worker still frees its stream, exactly once, although the session object is already
        // gone.
        QCOMPARE(FakeSherpaOnnx::state().streamsDestroyed, 1);
    }

    void joinTokens_data()
    {
        QTest::addColumn<QByteArrayList>("tokens");
        QTest::addColumn<QString>("text");
        // As the library hands them out: a word's first piece starts with a space, byte
        // pieces are single raw bytes.
        QTest::newRow("none") << QByteArrayList{} << QString();
        // The space before the first word is trimmed; the one before the second separates the
        // words.
        QTest::newRow("two words")
            << QByteArrayList{" 하", "나", " 다", "섯"} << QStringLiteral("하나 다섯");
        QTest::newRow("no leading space") << QByteArrayList{" 네"} << QStringLiteral("네");
        // The lone space and the one leading the next piece collapse into one, and the trailing
        // one goes.
        QTest::newRow("a lone space token is one space")
            << QByteArrayList{" 안녕", " ", " 하세요", " "} << QStringLiteral("안녕 하세요");
        QTest::newRow("pieces inside a word")
            << QByteArrayList{" 깃", "랩", "에"} << QStringLiteral("깃랩에");
        QTest::newRow("punctuation stays on its word")
            << QByteArrayList{" 하", "나", ".", " 다", "섯", "?"} << QStringLiteral("하나. 다섯?");
        QTest::newRow("raw byte pieces make one character")
            << QByteArrayList{" 가", "\xEB", "\x82", "\x98"} << QStringLiteral("가나");
        // Two of three UTF-8 bytes: nothing is shown for them, as the next token may bring the
        // last.
        QTest::newRow("a character cut mid-way is held back")
            << QByteArrayList{" 가", "\xEB", "\x82"} << QStringLiteral("가");
        QTest::newRow("a word of byte pieces after a space")
            << QByteArrayList{" 가", " ", "\xEB", "\x82", "\x98"} << QStringLiteral("가 나");
        // 0x82 can only continue a character and 0xFF never occurs in UTF-8, so neither may
        // swallow the valid piece beside it.
        QTest::newRow("bytes that never make a character are dropped")
            << QByteArrayList{" 가", "\x82", "나", "\xFF"} << QStringLiteral("가나");
        QTest::newRow("control bytes are dropped, line breaks become spaces")
            << QByteArrayList{" 가", "\x07", "나", "\n", "다", "\x1B"} << QStringLiteral("가나 다");
        // Here each byte is written out as text such as <0xEB>. It is turned back into the byte
        // first, so the line break rule applies to <0x0A> too.
        QTest::newRow("spelled-out byte pieces")
            << QByteArrayList{" 가", "<0xEB>", "<0x82>", "<0x98>", "<0x0A>", "다"}
            << QStringLiteral("가나 다");
        QTest::newRow("the word mark of other models")
            << QByteArrayList{"\xE2\x96\x81GIT", "\xE2\x96\x81LAB"} << QStringLiteral("GIT LAB");
    }

    void joinTokens()
    {
        QFETCH(QByteArrayList, tokens);
        QFETCH(QString, text);
        QCOMPARE(SherpaStreamingSession::joinTokens(tokens), text);
    }
};

QTEST_GUILESS_MAIN(SherpaStreamingSessionTest)
#include "tst_sherpa_streaming_session.moc"
