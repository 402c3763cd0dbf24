/*
 * Runs a streaming speech session against a fake recognizer library and checks the events it
 * delivers. A test sets the fake's shared state, starts a session with a function that prepares
 * the decoder, appends units of sound or silence, and waits for the collected events. Events can
 * arrive while the test thread is busy, so they are stored under a mutex and read as copies. The
 * later tests add a second pass, where an offline recognizer reads each finished segment again.
 * After each test the session is dropped and the detached workers are waited for, since they use
 * the fake and this object.
 */
#include "DetachedWorkers.h"
#include "FakeSherpaOnnx.h"
#include "SherpaStreamingSession.h"
#include "TranscriptAccumulator.h"

#include <QtTest>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

using FakeSherpaOnnx::textFor;
using FakeSherpaOnnx::unitSamples;

// What one event must carry. A text of std::nullopt means the event brings no text at all, while
// an empty QString is the text of a fresh segment in which nothing has been recognised yet. The
// tables rely on the two being different.
struct Expected {
    std::optional<QString> text;
    bool segmentEnded = false;
    bool isFinal = false;
};

// The silence the session itself adds once the input ends, as a sample count. Checks on how much
// audio reached a recognizer must add it to what the test appended.
constexpr int trailingSamples =
    int(SherpaStreamingSession::trailingSilenceSeconds * SherpaStreamingSession::sampleRate);

} // namespace

// Test data columns hold their values as QVariant, so the list types must be known as metatypes.
// The macro has to stand outside any namespace, hence after the closing brace above.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<Expected>)

// The decode loop against a fake table of the C functions that keeps the library's rules.
class SherpaStreamingSessionTest : public QObject {
    Q_OBJECT

private:
    // Guards the events, the readiness count and the failure list, which callbacks fill while the
    // test thread reads them. It is not recursive: code that already holds it must use the members
    // directly, not events() or readyEvents().
    std::mutex m_mutex;
    QList<RecognitionEvent> m_events; // results; readiness is counted apart
    int m_readyEvents = 0;
    // Used by the test thread alone, so it needs no lock. The cancelling tests drop it themselves;
    // otherwise cleanup() does.
    std::unique_ptr<SherpaStreamingSession> m_session;
    // One reason for each call of the second pass's failed callback. Tests compare how many there
    // are, not their wording.
    QStringList m_secondPassFailures;

    // Returns a copy, so a test can loop over it while the session goes on adding events. Two
    // calls may give different lists; a test that compares several entries takes one copy first.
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

    // Static because the default argument of makeSession() calls it from a lambda that captures
    // nothing.
    static SherpaStreamingSession::Decoder makeDecoder(bool hotwords = false)
    {
        const auto api = FakeSherpaOnnx::functions();
        SherpaOnnxOnlineRecognizerConfig config{};
        const SherpaOnnxOnlineRecognizer* raw = api->createOnlineRecognizer(&config);
        SherpaStreamingSession::Decoder decoder;
        // The recognizer is released through the same function table that made it; the deleter
        // keeps its own copy of api for that, as it runs long after this function has returned.
        decoder.recognizer.reset(
            raw, [api](const SherpaOnnxOnlineRecognizer* r) { api->destroyOnlineRecognizer(r); });
        decoder.stream = hotwords ? api->createOnlineStreamWithHotwords(raw, "깃랩")
                                  : api->createOnlineStream(raw);
        return decoder;
    }

    QStringList secondPassFailures()
    {
        std::lock_guard lock(m_mutex);
        return m_secondPassFailures;
    }

    // A decoder whose finished segments are read again by the fake offline recognizer (or,
    // without `offlineModel`, by none).
    SherpaStreamingSession::Decoder makeTwoPassDecoder(bool offlineModel = true)
    {
        SherpaStreamingSession::Decoder decoder = makeDecoder();
        SherpaStreamingSession::SecondPass pass;
        // A function rather than a finished recognizer, so nothing offline is created until the
        // session asks for it. A null result stands for a missing model, which the tests expect to
        // pass without a reported failure.
        pass.recognizer = [offlineModel]() -> std::shared_ptr<const SherpaOnnxOfflineRecognizer> {
            if (!offlineModel)
                return nullptr;
            const auto api = FakeSherpaOnnx::functions();
            SherpaOnnxOfflineRecognizerConfig config{};
            return {
                api->createOfflineRecognizer(&config),
                [api](const SherpaOnnxOfflineRecognizer* r) { api->destroyOfflineRecognizer(r); }};
        };
        pass.hotwords = QByteArrayLiteral("깃랩");
        // Captures this, so the test object must outlive every worker that may still call it;
        // cleanup() waits for them.
        pass.failed = [this](const QString& reason) {
            std::lock_guard lock(m_mutex);
            m_secondPassFailures << reason;
        };
        decoder.secondPass = pass;
        return decoder;
    }

    // The texts of the events that ended a segment, in order.
    QStringList endedTexts()
    {
        // Live texts are skipped. A segment that ended without a text gets a placeholder, so that
        // it shows up in the comparison instead of silently shortening the list.
        QStringList texts;
        for (const RecognitionEvent& e : events())
            if (e.segmentEnded)
                texts << e.text.value_or(QStringLiteral("<none>"));
        return texts;
    }

    // Starts a session right away, so a test must set the fake's state before calling this. The
    // prepare function may block or throw, and tests pass their own to do either.
    void makeSession(SherpaStreamingSession::Prepare prepare = [] { return makeDecoder(); })
    {
        m_session = std::make_unique<SherpaStreamingSession>(
            FakeSherpaOnnx::functions(), std::move(prepare), [this](const RecognitionEvent& e) {
                std::lock_guard lock(m_mutex);
                if (e.recognizerReady) {
                    // Readiness must come before any result and carry nothing else. A failed check
                    // leaves only this callback, not the test function, but the test is still
                    // marked as failed.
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
        // The sign only selects the sample value and the size gives the length: feed(-unitSamples)
        // appends one unit of zeros.
        m_session->append(std::vector<float>(size_t(std::abs(samples)), samples > 0 ? 0.1f : 0));
        // One chunk at a time, so that each is decoded before the next arrives.
        QTest::qWait(30);
    }

private Q_SLOTS:
    void init()
    {
        // The fake's state is shared by all tests, so counters and settings from the previous row
        // must go before a new session starts.
        FakeSherpaOnnx::reset();
        std::lock_guard lock(m_mutex);
        m_events.clear();
        m_readyEvents = 0;
        m_secondPassFailures.clear();
    }
    void cleanup()
    {
        // Dropping the session does not wait for its worker, so the wait has to follow. Without it
        // a leftover worker could change the fake's counters during the next test.
        m_session.reset();
        QVERIFY(DetachedWorkers::waitForAll(5000));
    }

    void decodeLoop_data()
    {
        QTest::addColumn<int>("endpointAfterUnits");
        QTest::addColumn<QList<int>>("chunks"); // samples per appended chunk; < 0 silence
        QTest::addColumn<bool>("finishInput");
        QTest::addColumn<QList<Expected>>("expected");
        QTest::addColumn<int>("resets");

        const int u = unitSamples;
        // A unit is decoded only once there is audio behind it. Four units therefore give three
        // texts, and the fourth stays pending because the input is not finished.
        QTest::newRow("partials carry the whole segment, spaced")
            << 0 << QList<int>{u, u, u, u} << false
            << QList<Expected>{{textFor(1)}, {textFor(2)}, {textFor(3)}} << 0;
        // Here the silence added at the end of the input gives the third unit the audio it needs,
        // so its text, the segment's end and the final mark arrive in one event.
        QTest::newRow("the last word is decoded when the input finishes")
            << 0 << QList<int>{u, u, u} << true
            << QList<Expected>{{textFor(1)}, {textFor(2)}, {textFor(3), true, true}} << 0;
        QTest::newRow("a word right at the end of the input")
            << 0 << QList<int>{-u, -u, u} << true << QList<Expected>{{textFor(1), true, true}} << 0;
        // Once the first silent unit has let the second word through, the remaining silence leaves
        // the text as it was, and no further event may follow.
        QTest::newRow("unchanged text is not repeated")
            << 0 << QList<int>{u, u, -u, -u, -u} << false
            << QList<Expected>{{textFor(1)}, {textFor(2)}} << 0;
        // The second unit reaches the endpoint, which causes one reset. The empty text opens the
        // next segment, the third unit counts as its first word, and the fourth is still pending.
        QTest::newRow("an endpoint ends the segment and a fresh one starts empty")
            << 2 << QList<int>{u, u, u, u} << false
            << QList<Expected>{{textFor(1)}, {textFor(2), true}, {QString()}, {textFor(1)}} << 1;
        QTest::newRow("final without any speech")
            << 0 << QList<int>{} << true << QList<Expected>{{std::nullopt, false, true}} << 0;
        // The word was already closed by the endpoint, so the final event must not bring it again:
        // it has no text and ends no segment.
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
        // The wait above stops as soon as the count is reached. This pause gives surplus events
        // time to arrive, and the size is then checked again on the copy.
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
        // The fake's rate stays 0 until it is given audio. Finishing the input is enough to set
        // it, even without chunks, because the trailing silence is sent too.
        QCOMPARE(FakeSherpaOnnx::state().acceptedSampleRate,
                 chunks.isEmpty() && !finishInput ? 0 : 16000);
        QCOMPARE(FakeSherpaOnnx::state().inputFinishedCalls, finishInput ? 1 : 0);
    }

    // A recognizer whose segments end at endpoints starts each one from nothing: the same
    // word said again is a new word, never a revision of the last one.
    void repeatedWordsAcrossEndpointsAreAllKept()
    {
        FakeSherpaOnnx::state().endpointAfterUnits = 1;
        makeSession();
        for (int i = 0; i < 5; ++i) {
            // The silent unit that follows lets the word be decoded, and each word ends its
            // segment at once. Five segments of one word must join to the same text as five words
            // in one segment.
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
        std::atomic<bool> release = false;
        // The prepare function holds the session back until the flag is set. That works only
        // because it does not run on the test thread, which goes on to append audio and finish the
        // input.
        makeSession([&release] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return makeDecoder();
        });
        for (int i = 0; i < 3; ++i)
            m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        // Finishing before the recognizer exists must not discard the waiting audio; the last
        // event below still has all three words.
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
        makeSession([]() -> SherpaStreamingSession::Decoder {
            throw PlatformError(QStringLiteral("Test"), 7, QStringLiteral("모델 없음"))
                .setDuringStart();
        });
        m_session->append(std::vector<float>(size_t(unitSamples), 0.1f));
        QTRY_COMPARE(events().size(), 1);
        // Leaves time for a second event, such as a final one, which must not follow the error.
        QTest::qWait(50);
        QCOMPARE(events().size(), 1);
        const RecognitionEvent event = events().first();
        QVERIFY(event.error);
        QCOMPARE(event.error->localizedDescription(), QStringLiteral("모델 없음"));
        QVERIFY(event.error->duringStart());
        QVERIFY(!event.text);
        QCOMPARE(readyEvents(), 0);
        // The audio appended above was never handed to a recognizer, since none was made.
        QCOMPARE(FakeSherpaOnnx::state().acceptedSamples, 0);
    }

    // The microphone went away: what it delivered is still recognised, then the error ends it.
    void failedInputKeepsWhatWasSaid()
    {
        makeSession();
        for (int i = 0; i < 3; ++i)
            feed(unitSamples);
        // Two of the three words have been decoded by now. The third must still come out with the
        // error event, which takes the place of a final one.
        m_session->fail(PlatformError(QStringLiteral("Test"), 5, QStringLiteral("끊김")));
        QTRY_VERIFY(!events().isEmpty() && events().last().error);
        const RecognitionEvent last = events().last();
        QCOMPARE(last.text, textFor(3));
        QVERIFY(!last.isFinal);
        QCOMPARE(last.error->localizedDescription(), QStringLiteral("끊김"));
    }

    void cancelNeverWaitsAndStopsEvents()
    {
        // Set before the session starts. Twenty units at 100 ms a step keep the worker busy long
        // after the cancel below.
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
        // Taken after the cancel and compared once the worker has gone, so an event sent by the
        // interrupted decode step would be noticed.
        const qsizetype count = events().size();
        QVERIFY(DetachedWorkers::waitForAll(5000));
        QCOMPARE(events().size(), count);
        for (const RecognitionEvent& e : events())
            QVERIFY(!e.isFinal);
        // The worker releases the stream when it leaves, even though the session object was
        // destroyed before that.
        QCOMPARE(FakeSherpaOnnx::state().streamsDestroyed, 1);
    }

    void secondPass_data()
    {
        QTest::addColumn<QList<int>>("chunks"); // < 0 silence; the input finishes after them
        QTest::addColumn<QString>("offline");   // how the offline recognizer behaves
        QTest::addColumn<QStringList>("ended");
        QTest::addColumn<int>("failures");

        const int u = unitSamples;
        // Two words, a pause long enough for an endpoint, then one word. The endpoint needs four
        // silent units and the fifth gives the last of them its look-ahead; the closing silent
        // unit does the same for the final word.
        const QList<int> twoSegments{u, u, -u, -u, -u, -u, -u, u, -u};
        QTest::newRow("each segment carries the offline reading")
            << twoSegments << u"reads"_s
            << QStringList{FakeSherpaOnnx::offlineTextFor(2), FakeSherpaOnnx::offlineTextFor(1)}
            << 0;
        QTest::newRow("a word right at the end of the input")
            << QList<int>{-u, -u, u} << u"reads"_s << QStringList{FakeSherpaOnnx::offlineTextFor(1)}
            << 0;
        QTest::newRow("repeated segments are all kept")
            << QList<int>{u, -u, -u, -u, -u, -u, u, -u, -u, -u, -u, -u, u} << u"reads"_s
            << QStringList(3, FakeSherpaOnnx::offlineTextFor(1)) << 0;
        QTest::newRow("an offline reading of nothing keeps the streaming text")
            << twoSegments << u"hears nothing"_s << QStringList{textFor(2), textFor(1)} << 0;
        // Both segments fail to be read again, yet the failure is reported once per session, not
        // once per segment.
        QTest::newRow("a model failing while decoding keeps the streaming text, said once")
            << twoSegments << u"throws"_s << QStringList{textFor(2), textFor(1)} << 1;
        QTest::newRow("no offline model: the streaming text, no complaint")
            << twoSegments << u"missing"_s << QStringList{textFor(2), textFor(1)} << 0;
    }

    void secondPass()
    {
        QFETCH(QList<int>, chunks);
        QFETCH(QString, offline);
        QFETCH(QStringList, ended);
        QFETCH(int, failures);

        auto& fake = FakeSherpaOnnx::state();
        // An endpoint now needs at least one word followed by four silent units, so words spoken
        // without a pause stay in one segment.
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        fake.offlineThrows = offline == u"throws"_s;
        fake.offlineHearsNothing = offline == u"hears nothing"_s;
        makeSession([this, offline] { return makeTwoPassDecoder(offline != u"missing"_s); });
        for (int samples : chunks)
            feed(samples);
        m_session->finishInput();
        QTRY_VERIFY(!events().isEmpty() && events().last().isFinal);
        QCOMPARE(endedTexts(), ended);
        // Joined as the transcriber joins them.
        TranscriptAccumulator accumulator;
        for (const RecognitionEvent& e : events())
            if (e.text)
                accumulator.update(*e.text, e.segmentEnded);
        QCOMPARE(accumulator.text(), ended.join(QLatin1Char(' ')));
        QCOMPARE(secondPassFailures().size(), failures);
        // The last event can come before the workers have let go of their offline objects, so the
        // created and destroyed counts are compared only after they finish.
        QVERIFY(DetachedWorkers::waitForAll(5000));
        QCOMPARE(fake.offlineStreamsDestroyed, fake.offlineStreamsCreated);
        QCOMPARE(fake.offlineRecognizersDestroyed, fake.offlineRecognizersCreated);
        if (offline == u"reads"_s)
            QCOMPARE(fake.offlineHotwords, std::string("깃랩"));
    }

    // The second pass hears a segment from a little before its start (the end of the pause
    // before it), and the last one with the silence that lets the streaming pass finish its last
    // word; the segments share no audio.
    void secondPassHearsTheLeadInAndTheEnding()
    {
        auto& fake = FakeSherpaOnnx::state();
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        makeSession([this] { return makeTwoPassDecoder(); });
        const int u = unitSamples;
        const QList<int> first{u, -u, -u, -u, -u, -u};
        for (int samples : first)
            feed(samples);
        QTRY_COMPARE(endedTexts().size(), 1);
        const QList<int> second{-u, u, u, -u};
        for (int samples : second)
            feed(samples);
        m_session->finishInput();
        QTRY_VERIFY(!events().isEmpty() && events().last().isFinal);
        const int leadIn =
            int(SherpaStreamingSession::leadInSeconds * SherpaStreamingSession::sampleRate);
        // The fake decodes a unit once the look-ahead behind it is there: it had decoded five
        // of the six units when it found the endpoint.
        const qsizetype endpoint = 5 * u;
        QCOMPARE(fake.offlineAudio.size(), 2);
        // The lead-in is cut from the end of the first segment's audio because it belongs to the
        // second. Handing it to both would count it twice.
        QCOMPARE(fake.offlineAudio[0], endpoint - leadIn);
        // Six units were fed first and four later, plus the trailing silence. Whatever the first
        // segment did not get must have gone to the second.
        QCOMPARE(fake.offlineAudio[1], 10 * u + trailingSamples - fake.offlineAudio[0]);
        QCOMPARE(endedTexts(), (QStringList{FakeSherpaOnnx::offlineTextFor(1),
                                            FakeSherpaOnnx::offlineTextFor(2)}));
    }

    // Whatever the pauses and however the audio arrives, every stretch of it goes to exactly
    // one segment's second pass: the segments' audio adds up to what was said, and every word
    // is read once.
    void secondPassHearsEachStretchOnce_data()
    {
        QTest::addColumn<int>("pauseUnits");
        QTest::addColumn<int>("blockSamples");
        // The blocks range from smaller than a unit to larger ones, and the shortest pause is just
        // the four silent units an endpoint needs, so segment borders fall at different places
        // within the blocks.
        for (int pause : {4, 5, 6, 8, 12})
            for (int block : {400, unitSamples, 4096, 16000})
                QTest::addRow("pause %d units, blocks of %d", pause, block) << pause << block;
    }

    void secondPassHearsEachStretchOnce()
    {
        QFETCH(int, pauseUnits);
        QFETCH(int, blockSamples);
        auto& fake = FakeSherpaOnnx::state();
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        makeSession([this] { return makeTwoPassDecoder(); });
        // Four words, each after a pause, in blocks that need not end where a unit does.
        std::vector<float> audio;
        for (int word = 0; word < 4; ++word) {
            audio.insert(audio.end(), size_t(pauseUnits * unitSamples), 0.0f);
            audio.insert(audio.end(), size_t(unitSamples), 0.1f);
        }
        // Blocks are appended without waiting for each to be decoded, unlike in feed(). The last
        // one is cut to the audio that is left.
        for (size_t at = 0; at < audio.size(); at += size_t(blockSamples)) {
            const size_t end = std::min(audio.size(), at + size_t(blockSamples));
            m_session->append(
                std::vector<float>(audio.begin() + qsizetype(at), audio.begin() + qsizetype(end)));
        }
        m_session->finishInput();
        QTRY_VERIFY(!events().isEmpty() && events().last().isFinal);
        qsizetype heard = 0;
        for (qsizetype samples : std::as_const(fake.offlineAudio))
            heard += samples;
        QCOMPARE(heard, qsizetype(audio.size()) + trailingSamples);
        TranscriptAccumulator accumulator;
        for (const RecognitionEvent& e : events())
            if (e.text)
                accumulator.update(*e.text, e.segmentEnded);
        QCOMPARE(accumulator.text().count(QChar(0xAC00)), 4);
    }

    // While a finished segment is read again, what the next one says waits behind it; then
    // everything leaves in order, the next segment's text at its newest.
    void theNextSegmentWaitsForTheSecondPass_data()
    {
        QTest::addColumn<bool>("stopMeanwhile");
        QTest::newRow("still speaking") << false;
        QTest::newRow("stopped while the earlier segment is read") << true;
    }

    void theNextSegmentWaitsForTheSecondPass()
    {
        QFETCH(bool, stopMeanwhile);
        auto& fake = FakeSherpaOnnx::state();
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        {
            // Closed before the session starts, so that the first offline reading is held until
            // openOfflineGate().
            std::lock_guard lock(fake.mutex);
            fake.offlineGateClosed = true;
        }
        makeSession([this] { return makeTwoPassDecoder(); });
        const int u = unitSamples;
        for (int samples : {u, -u, -u, -u, -u, -u})
            feed(samples);
        // Three words of the second segment are decoded while the first is held. Their texts must
        // not overtake the first segment's offline reading.
        for (int samples : {u, u, u, -u})
            feed(samples);
        if (stopMeanwhile)
            m_session->finishInput();
        QTest::qWait(100);
        // Only the first segment's live text so far.
        QCOMPARE(events().size(), 1);
        QCOMPARE(events().first().text, textFor(1));
        QVERIFY(!events().first().segmentEnded);

        FakeSherpaOnnx::openOfflineGate();
        if (stopMeanwhile)
            QTRY_VERIFY(!events().isEmpty() && events().last().isFinal);
        else
            QTRY_COMPARE(events().size(), 4);
        QTest::qWait(50);
        const QList<RecognitionEvent> got = events();
        QCOMPARE(got[1].text, FakeSherpaOnnx::offlineTextFor(1));
        QVERIFY(got[1].segmentEnded);
        // The empty text that opens the second segment was held back as well and comes out
        // directly after the first segment's end.
        QCOMPARE(got[2].text, QString());
        QVERIFY(!got[2].segmentEnded);
        if (stopMeanwhile) {
            QCOMPARE(got.last().text, FakeSherpaOnnx::offlineTextFor(3));
            QVERIFY(got.last().segmentEnded);
            for (qsizetype i = 0; i + 1 < got.size(); ++i)
                QVERIFY(!got[i].isFinal);
        } else {
            QCOMPARE(got.size(), 4);
            // The texts for one and two words are not sent late: only the newest one, with three
            // words, follows the empty text.
            QCOMPARE(got[3].text, textFor(3));
        }
    }

    // A stop while the second pass is still reading loses nothing: a segment whose offline
    // reading is not done soon after the input ended keeps its streaming text, in order, and
    // the last event comes within the grace.
    void aSlowSecondPassNeverHoldsTheResult_data()
    {
        QTest::addColumn<int>("decodeMs"); // each offline decode
        QTest::addColumn<int>("speakMs");  // between the first segment's end and the second's
        QTest::addColumn<QStringList>("ended");
        const QString offline1 = FakeSherpaOnnx::offlineTextFor(1);
        const QString offline3 = FakeSherpaOnnx::offlineTextFor(3);
        QTest::newRow("quick: both read again") << 0 << 0 << QStringList{offline1, offline3};
        // Even one after the other, the two readings take only 0.8 s.
        QTest::newRow("0.4 s each: both read again, within the grace")
            << 400 << 0 << QStringList{offline1, offline3};
        QTest::newRow("3 s: both keep their live text")
            << 3000 << 0 << QStringList{textFor(1), textFor(3)};
        // The pause of 2.3 s outlasts the first 2 s reading, so that one is used. The second
        // starts only when the input ends and is cut off by the grace.
        QTest::newRow("2 s: the first read again while speaking, the last too late")
            << 2000 << 2300 << QStringList{offline1, textFor(3)};
    }

    void aSlowSecondPassNeverHoldsTheResult()
    {
        QFETCH(int, decodeMs);
        QFETCH(int, speakMs);
        QFETCH(QStringList, ended);
        auto& fake = FakeSherpaOnnx::state();
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        fake.offlineDecodeDelayMs = decodeMs;
        makeSession([this] { return makeTwoPassDecoder(); });
        const int u = unitSamples;
        for (int samples : {u, -u, -u, -u, -u, -u})
            feed(samples);
        QTest::qWait(speakMs);
        for (int samples : {u, u, u, -u})
            feed(samples);
        QElapsedTimer sinceStop;
        sinceStop.start();
        m_session->finishInput();
        // The timeout is well above the limit checked below, so a session that is merely late
        // fails there with its measured time.
        QTRY_VERIFY_WITH_TIMEOUT(!events().isEmpty() && events().last().isFinal, 10000);
        const qint64 took = sinceStop.elapsed();
        QVERIFY2(took < qint64(SherpaStreamingSession::secondPassGraceSeconds * 1000) + 500,
                 qPrintable(QString::number(took)));
        QCOMPARE(endedTexts(), ended);
        TranscriptAccumulator accumulator;
        for (const RecognitionEvent& e : events())
            if (e.text)
                accumulator.update(*e.text, e.segmentEnded);
        QCOMPARE(accumulator.text(), ended.join(QLatin1Char(' ')));
        // Nothing more once the session ended, even when the late readings finish.
        const qsizetype count = events().size();
        // Longer than the wait in cleanup(), since two readings of 3 s may run one after the
        // other.
        QVERIFY(DetachedWorkers::waitForAll(10000));
        QCOMPARE(events().size(), count);
    }

    void cancelWhileASecondPassRuns()
    {
        auto& fake = FakeSherpaOnnx::state();
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        {
            std::lock_guard lock(fake.mutex);
            fake.offlineGateClosed = true;
        }
        makeSession([this] { return makeTwoPassDecoder(); });
        const int u = unitSamples;
        for (int samples : {u, -u, -u, -u, -u, -u, u, -u})
            feed(samples);
        m_session->finishInput();
        // Makes sure an offline reading has really begun and is held at the gate before the
        // session is cancelled.
        QTRY_COMPARE(fake.offlineStreamsCreated, 1);
        const qsizetype before = events().size();
        m_session->cancel();
        m_session.reset();
        // Opened only after the session is gone, so the reading ends without a session to report
        // to. With the gate left closed the worker could not finish and the wait below would time
        // out.
        FakeSherpaOnnx::openOfflineGate();
        QVERIFY(DetachedWorkers::waitForAll(5000));
        QCOMPARE(events().size(), before);
        // A cancelled reading must still release its stream and its recognizer.
        QCOMPARE(fake.offlineStreamsDestroyed, fake.offlineStreamsCreated);
        QCOMPARE(fake.offlineRecognizersDestroyed, fake.offlineRecognizersCreated);
    }
};

// The tests need an event loop for their waits but no GUI. As the class with Q_OBJECT is defined
// in a source file, its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(SherpaStreamingSessionTest)
#include "tst_sherpa_streaming_session.moc"
