/*
 * Drives a speech transcriber through scripted recognition sessions and checks the partial texts,
 * sound levels and final results it reports. A fake backend keeps the callbacks handed over by the
 * last start, so a test can play recognizer events at chosen moments, while a test main loop
 * shared by both supplies the clock for timeouts. The table-driven session tests describe a
 * session as a list of steps, which one helper plays in order before comparing the recorded
 * callbacks with the row. A session must be started before events are played, because the
 * backend's callbacks are empty until then.
 */
#include "KoreanModel.h"
#include "SpeechTranscriber.h"
#include "TestMainLoop.h"

#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

namespace {

// A backend driven by the test: it records the calls and exposes the callbacks of the last
// start so that the test can play recognizer results.
class ScriptedBackend : public RecognitionBackend {
public:
    explicit ScriptedBackend(std::shared_ptr<TestMainLoop> loop) : m_loop(std::move(loop)) {}

    void
    requestPermissions(std::function<void(std::optional<TranscriberFailure>)> completion) override
    {
        // Posted rather than called directly, so the answer arrives only when the test runs the
        // loop. The closure reads permission at that moment, not when the request was made.
        m_loop->post([this, completion] { completion(permission); });
    }
    void start(const QStringList& contextualStrings, std::function<void(double)> level,
               std::function<void(const RecognitionEvent&)> event) override
    {
        // The attempt and its context are recorded before the throws below, so a failed start is
        // counted as well.
        ++starts;
        lastContext = contextualStrings;
        if (startFailure)
            throw *startFailure;
        if (startError)
            throw *startError;
        // Reached only by a successful start; a failed one leaves the previous callbacks in place.
        // A later start overwrites them, so a test that wants to play into an old session must
        // copy them first.
        onLevel = std::move(level);
        onEvent = std::move(event);
    }
    // Stopping and cancelling merely count. No final result follows by itself; the test has to
    // play one or let the timeout pass.
    void stop() override { ++stops; }
    void cancel() override { ++cancels; }
    bool reportsReadiness() const override { return readiness; }

    bool readiness = false;
    std::optional<TranscriberFailure> permission;
    std::optional<TranscriberFailureError> startFailure;
    std::optional<PlatformError> startError;
    int starts = 0, stops = 0, cancels = 0;
    QStringList lastContext;
    std::function<void(double)> onLevel;
    std::function<void(const RecognitionEvent&)> onEvent;

private:
    std::shared_ptr<TestMainLoop> m_loop;
};

// One move in a scripted session. event matters only for Event and seconds only for Advance; a
// Stop uses neither.
struct Step {
    enum Kind { Event, Stop, Advance } kind = Event;
    RecognitionEvent event;
    double seconds = 0;
};

Step text(const QString& t, bool segmentEnded = false, bool isFinal = false)
{
    Step s;
    s.event.text = t;
    s.event.segmentEnded = segmentEnded;
    s.event.isFinal = isFinal;
    return s;
}
Step final(const QString& t)
{
    return text(t, false, true);
}
// Without withText the event carries no text at all, so the text recognised earlier has to survive
// the error. With it, the same event delivers both new text and the failure.
Step error(const QString& description, std::optional<QString> withText = std::nullopt,
           const QString& domain = QStringLiteral("test.recognizer"), qint64 code = 7)
{
    Step s;
    s.event.text = withText;
    s.event.error = PlatformError(domain, code, description);
    return s;
}
Step stop()
{
    Step s;
    s.kind = Step::Stop;
    return s;
}
// The backend's recognizer is ready (only for a backend that reports readiness).
Step ready()
{
    Step s;
    s.event.recognizerReady = true;
    return s;
}
Step advance(double seconds)
{
    Step s;
    s.kind = Step::Advance;
    s.seconds = seconds;
    return s;
}

// What one onFinish call delivered. An absent failure means the session ended normally, even if
// the text is empty; the defaulted comparison lets whole lists be checked at once.
struct Finish {
    QString text;
    std::optional<QString> failure;
    bool operator==(const Finish&) const = default;
};

// Leads the message for an error that hits a session already under way; a failure during the start
// has a different opening.
const QString stoppedPrefix = QStringLiteral("음성 인식이 중단되었습니다. ");
const QString dictationOff =
    QStringLiteral("macOS 받아쓰기가 꺼져 있습니다. 시스템 설정 › 키보드 › 받아쓰기를 켜 주세요.");

} // namespace

// The data tables store these lists as columns, which needs them known to Qt's meta-type system.
// The macro must stand at global scope, hence after the anonymous namespace is closed.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<Finish>)

class SpeechTranscriberTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<TestMainLoop> m_loop;
    // Not owned: the backend was moved into the transcriber, so this pointer must not be used once
    // m_transcriber is reset.
    ScriptedBackend* m_backend = nullptr;
    std::unique_ptr<SpeechTranscriber> m_transcriber;
    QStringList m_partials;
    QList<Finish> m_finishes;
    QList<double> m_levels;

private Q_SLOTS:
    // QtTest runs this before each test function and each data row, so session numbers, counters
    // and the clock start afresh every time.
    void init()
    {
        m_loop = std::make_shared<TestMainLoop>();
        auto backend = std::make_unique<ScriptedBackend>(m_loop);
        // Taken before the move below, after which the local pointer is empty.
        m_backend = backend.get();
        // 2.0 is the finish timeout in seconds that the steps with advance() are measured against.
        m_transcriber = std::make_unique<SpeechTranscriber>(std::move(backend), 2.0, m_loop);
        m_partials.clear();
        m_finishes.clear();
        m_levels.clear();
        m_transcriber->onPartial = [this](const QString& t) { m_partials << t; };
        m_transcriber->onLevel = [this](double v) { m_levels << v; };
        m_transcriber->onFinish = [this](const QString& t, const std::optional<QString>& f) {
            m_finishes << Finish{t, f};
        };
    }

    void eventSequences_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("partials");
        QTest::addColumn<QList<Finish>>("finishes");
        // Expected calls of the backend's cancel(): one for a finished session, however it ended,
        // and none for a session still running.
        QTest::addColumn<int>("cancels");

        // The final text is reported as a partial too, before the session finishes with it.
        QTest::newRow("text and final together")
            << QList<Step>{final(QStringLiteral("안녕"))} << QStringList{QStringLiteral("안녕")}
            << QList<Finish>{{QStringLiteral("안녕"), std::nullopt}} << 1;
        QTest::newRow("partials then final")
            << QList<Step>{text(QStringLiteral("안")), text(QStringLiteral("안녕")),
                           final(QStringLiteral("안녕하세요"))}
            << QStringList{QStringLiteral("안"), QStringLiteral("안녕"),
                           QStringLiteral("안녕하세요")}
            << QList<Finish>{{QStringLiteral("안녕하세요"), std::nullopt}} << 1;
        QTest::newRow("unchanged text still reported")
            << QList<Step>{text(QStringLiteral("네")), text(QStringLiteral("네")), stop(),
                           final(QStringLiteral("네"))}
            << QStringList{QStringLiteral("네"), QStringLiteral("네"), QStringLiteral("네")}
            << QList<Finish>{{QStringLiteral("네"), std::nullopt}} << 1;
        // The failing event has no text of its own, so the finish pairs the last partial with the
        // failure message.
        QTest::newRow("error while listening")
            << QList<Step>{text(QStringLiteral("안녕")), error(QStringLiteral("audio lost"))}
            << QStringList{QStringLiteral("안녕")}
            << QList<Finish>{{QStringLiteral("안녕"), stoppedPrefix + QStringLiteral("audio lost")}}
            << 1;
        QTest::newRow("error carrying text")
            << QList<Step>{error(QStringLiteral("audio lost"), QStringLiteral("반가워요"))}
            << QStringList{QStringLiteral("반가워요")}
            << QList<Finish>{{QStringLiteral("반가워요"),
                              stoppedPrefix + QStringLiteral("audio lost")}}
            << 1;
        // Once the user has stopped, an ordinary error simply ends the session: the text so far is
        // kept and the failure stays empty.
        QTest::newRow("error after stop is not reported")
            << QList<Step>{text(QStringLiteral("안녕")), stop(), error(QStringLiteral("cancelled"))}
            << QStringList{QStringLiteral("안녕")}
            << QList<Finish>{{QStringLiteral("안녕"), std::nullopt}} << 1;
        QTest::newRow("final after stop")
            << QList<Step>{text(QStringLiteral("안녕")), stop(), advance(1.0),
                           final(QStringLiteral("안녕히"))}
            << QStringList{QStringLiteral("안녕"), QStringLiteral("안녕히")}
            << QList<Finish>{{QStringLiteral("안녕히"), std::nullopt}} << 1;
        // 1.9 s is still within the timeout and 1.9 + 0.2 = 2.1 s is past it, so the session ends
        // with the last partial. The final played afterwards adds neither a partial nor a second
        // finish.
        QTest::newRow("timeout after stop, late final ignored")
            << QList<Step>{text(QStringLiteral("안녕")), stop(), advance(1.9), advance(0.2),
                           final(QStringLiteral("늦은 결과"))}
            << QStringList{QStringLiteral("안녕")}
            << QList<Finish>{{QStringLiteral("안녕"), std::nullopt}} << 1;
        // The timeout is armed by stop(), so 10 s of silence leaves the session running with
        // nothing cancelled.
        QTest::newRow("no timeout without stop")
            << QList<Step>{text(QStringLiteral("안녕")), advance(10)}
            << QStringList{QStringLiteral("안녕")} << QList<Finish>{} << 0;
        QTest::newRow("events after finish ignored")
            << QList<Step>{final(QStringLiteral("하나")), text(QStringLiteral("둘")),
                           error(QStringLiteral("x"))}
            << QStringList{QStringLiteral("하나")}
            << QList<Finish>{{QStringLiteral("하나"), std::nullopt}} << 1;
        // Advancing exactly 2.0 s is enough for the timeout. With no text heard, the result is an
        // empty string without a failure.
        QTest::newRow("nothing recognised") << QList<Step>{stop(), advance(2.0)} << QStringList{}
                                            << QList<Finish>{{QString(), std::nullopt}} << 1;
    }

    void eventSequences() { play(); }

    // A backend that loads its model after start(): a stopped session waits for the model,
    // and the finish timeout counts from when it could decode.
    void readinessSequences_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("partials");
        QTest::addColumn<QList<Finish>>("finishes");
        QTest::addColumn<int>("cancels");
        const QString tooSlow = QStringLiteral("받아쓰기를 시작하지 못했습니다. 음성 인식 모델을 "
                                               "준비하는 데 너무 오래 걸렸습니다.");
        // The 30 s after the stop far exceed the 2 s finish timeout, yet the session survives
        // because the recognizer was not ready. It can still deliver a partial and its final
        // afterwards.
        QTest::newRow("final after a slow start")
            << QList<Step>{stop(), advance(30), ready(), text(QStringLiteral("안녕")),
                           final(QStringLiteral("안녕하세요"))}
            << QStringList{QStringLiteral("안녕"), QStringLiteral("안녕하세요")}
            << QList<Finish>{{QStringLiteral("안녕하세요"), std::nullopt}} << 1;
        // The count starts at ready(): 1.9 + 0.1 = 2.0 s later the session ends, despite the 30 s
        // before. The text arriving at 1.9 s does not start the count again, or the last 0.1 s
        // would not suffice.
        QTest::newRow("timeout counts from readiness")
            << QList<Step>{stop(),
                           advance(30),
                           ready(),
                           advance(1.9),
                           text(QStringLiteral("안녕")),
                           advance(0.1)}
            << QStringList{QStringLiteral("안녕")}
            << QList<Finish>{{QStringLiteral("안녕"), std::nullopt}} << 1;
        // Waiting for the model has its own limit after a stop. Reaching it yields a message,
        // unlike the plain finish timeout, which would give an empty result with no failure.
        QTest::newRow("a model never ready is a failure, not an empty result")
            << QList<Step>{stop(), advance(SpeechTranscriber::readinessLimit)} << QStringList{}
            << QList<Finish>{{QString(), tooSlow}} << 1;
        QTest::newRow("ready before the stop times out as usual")
            << QList<Step>{ready(), text(QStringLiteral("네")), stop(), advance(2.0)}
            << QStringList{QStringLiteral("네")}
            << QList<Finish>{{QStringLiteral("네"), std::nullopt}} << 1;
        // Neither the wait for the model nor the time after readiness ends a session that nobody
        // stopped, even after 240 s in total.
        QTest::newRow("no timeout at all without a stop")
            << QList<Step>{advance(120), ready(), advance(120)} << QStringList{} << QList<Finish>{}
            << 0;
    }
    void readinessSequences()
    {
        // Must be set before play(), which starts the session.
        m_backend->readiness = true;
        play();
    }

private:
    // Plays the current row's steps and checks what came out.
    void play()
    {
        // QFETCH reads the row of the test function now running, so this helper serves both
        // tables. It sits outside the slots section, otherwise QtTest would run it as a test
        // without data. A failed check returns from here only, which is harmless as the callers do
        // nothing afterwards.
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, partials);
        QFETCH(QList<Finish>, finishes);
        QFETCH(int, cancels);

        m_transcriber->start({});
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Event:
                m_backend->onEvent(step.event);
                break;
            case Step::Stop:
                m_transcriber->stop();
                break;
            case Step::Advance:
                m_loop->advance(step.seconds);
                break;
            }
        }
        QCOMPARE(m_partials, partials);
        QCOMPARE(m_finishes, finishes);
        QCOMPARE(m_backend->cancels, cancels);
        // A row that expects no finish must leave the session running, and one that expects a
        // finish must leave it ended.
        QCOMPARE(m_transcriber->running(), finishes.isEmpty());
    }

private Q_SLOTS:
    void timeoutWaitsTheFullFinishTimeout()
    {
        m_transcriber->start({});
        m_backend->onEvent(text(QStringLiteral("안녕")).event);
        m_transcriber->stop();
        QCOMPARE(m_backend->stops, 1);
        // Just short of the limit nothing may happen; the next 0.001 s completes the 2.0 s and
        // triggers both the finish and the cancel.
        m_loop->advance(1.999);
        QVERIFY(m_finishes.isEmpty());
        QCOMPARE(m_backend->cancels, 0);
        m_loop->advance(0.001);
        QCOMPARE(m_finishes.size(), 1);
        QCOMPARE(m_backend->cancels, 1);
    }

    void stopIsIgnoredWhenIdleOrFinishing()
    {
        // No session yet: the backend is not told to stop and no timeout is queued.
        m_transcriber->stop();
        QCOMPARE(m_backend->stops, 0);
        QCOMPARE(m_loop->delayedCount(), 0);
        m_transcriber->start({});
        m_transcriber->stop();
        // A repeated stop must neither reach the backend again nor queue a second timeout beside
        // the first.
        m_transcriber->stop();
        QCOMPARE(m_backend->stops, 1);
        QCOMPARE(m_loop->delayedCount(), 1);
    }

    void secondStartIsIgnored()
    {
        QCOMPARE(m_transcriber->startOrExplain({QStringLiteral("깃랩")}), std::nullopt);
        QCOMPARE(m_backend->lastContext, QStringList{QStringLiteral("깃랩")});
        // An ignored start reports no failure, so callers cannot tell it from a successful one by
        // the return value. The backend's start count and the session number show that nothing new
        // began.
        QCOMPARE(m_transcriber->startOrExplain({QStringLiteral("다른")}), std::nullopt);
        QCOMPARE(m_backend->starts, 1);
        QCOMPARE(m_transcriber->session(), 1);
        m_transcriber->stop();
        // A session that is still finishing also blocks a new start, since its result has not been
        // delivered yet.
        QCOMPARE(m_transcriber->startOrExplain({}), std::nullopt);
        QCOMPARE(m_backend->starts, 1);
    }

    void levelsOnlyForTheRunningSession()
    {
        m_transcriber->start({});
        // Copies of the first session's callbacks, needed because the second start replaces those
        // held by the backend.
        auto firstLevel = m_backend->onLevel;
        auto firstEvent = m_backend->onEvent;
        firstLevel(0.25);
        QCOMPARE(m_levels, QList<double>{0.25});
        firstEvent(final(QStringLiteral("첫째")).event);
        firstLevel(0.5); // finished: dropped
        QCOMPARE(m_levels, QList<double>{0.25});

        m_transcriber->start({});
        QCOMPARE(m_transcriber->session(), 2);
        // Callbacks of session 1 arriving while session 2 runs: level, partial and final must all
        // be dropped, and the final must not end the new session.
        firstLevel(0.75);
        firstEvent(text(QStringLiteral("옛 세션")).event);
        firstEvent(final(QStringLiteral("옛 세션")).event);
        QCOMPARE(m_levels, QList<double>{0.25});
        QCOMPARE(m_partials, QStringList{QStringLiteral("첫째")});
        QCOMPARE(m_finishes.size(), 1);
        QVERIFY(m_transcriber->running());

        m_backend->onLevel(1.0);
        m_backend->onEvent(final(QStringLiteral("둘째")).event);
        QCOMPARE(m_levels, (QList<double>{0.25, 1.0}));
        QCOMPARE(m_finishes.last(), (Finish{QStringLiteral("둘째"), std::nullopt}));
    }

    void oldTimeoutDoesNotEndANewSession()
    {
        m_transcriber->start({});
        m_transcriber->stop();
        m_backend->onEvent(final(QStringLiteral("하나")).event);
        m_transcriber->start({});
        // The first session's timeout was due 2 s after its stop. Going 5 s ahead passes that
        // moment, and the new session, which was not stopped, must keep running.
        m_loop->advance(5);
        QVERIFY(m_transcriber->running());
        QCOMPARE(m_finishes.size(), 1);
    }

    void failedStart_data()
    {
        QTest::addColumn<int>("failure"); // -1: platform error
        QTest::addColumn<QString>("expected");
        QTest::newRow("noMicrophone")
            << int(TranscriberFailure::noMicrophone) << message(TranscriberFailure::noMicrophone);
        QTest::newRow("onDeviceUnsupported") << int(TranscriberFailure::onDeviceUnsupported)
                                             << message(TranscriberFailure::onDeviceUnsupported);
        QTest::newRow("platform error")
            << -1 << QStringLiteral("받아쓰기를 시작하지 못했습니다. 파일이 없습니다");
    }

    void failedStart()
    {
        QFETCH(int, failure);
        QFETCH(QString, expected);
        // -1 selects the platform error; other values are cast back to the enum. Just one of the
        // two is set, as the backend throws startFailure first if both are.
        if (failure < 0)
            m_backend->startError =
                PlatformError(QStringLiteral("test"), 2, QStringLiteral("파일이 없습니다"));
        else
            m_backend->startFailure = TranscriberFailureError(TranscriberFailure(failure));

        // startOrExplain() turns the exception into a user message, whereas start() below lets it
        // through.
        QCOMPARE(m_transcriber->startOrExplain({}), std::optional<QString>(expected));
        QVERIFY(!m_transcriber->running());
        QVERIFY(!m_transcriber->stopping());
        // A failed attempt uses up a session number: 1 here, 2 for the throwing start and 3 for
        // the one that succeeds.
        QCOMPARE(m_transcriber->session(), 1);
        QVERIFY_THROWS_EXCEPTION(std::exception, m_transcriber->start({}));
        QCOMPARE(m_transcriber->session(), 2);

        m_backend->startError.reset();
        m_backend->startFailure.reset();
        QCOMPARE(m_transcriber->startOrExplain({}), std::nullopt);
        QCOMPARE(m_transcriber->session(), 3);
        // Start failures go to the caller alone; onFinish is not called for them.
        QVERIFY(m_finishes.isEmpty());
        QVERIFY(m_partials.isEmpty());
    }

    void messagesAreTheFixedTexts()
    {
        QCOMPARE(message(TranscriberFailure::microphoneDenied),
                 QStringLiteral("마이크 권한이 없습니다. 설정 › 개인 정보 › 마이크에서 "
                                "Wordlark를 허용해 주세요."));
        QCOMPARE(message(TranscriberFailure::speechDenied),
                 QStringLiteral("음성 인식 권한이 없습니다. 시스템 설정 › 개인정보 보호 및 보안 › "
                                "음성 인식에서 Wordlark를 허용해 주세요."));
        QCOMPARE(message(TranscriberFailure::unavailable),
                 QStringLiteral("지금은 한국어 음성 인식을 사용할 수 없습니다."));
        QCOMPARE(message(TranscriberFailure::onDeviceUnsupported),
                 QStringLiteral("이 컴퓨터에 한국어 음성 인식 모델이 없습니다. 받아쓰기 창의 "
                                "'모델 내려받기'나 설정의 '음성 인식 모델'에서 내려받아 주세요. "
                                "터미널에서는 wordlark --install-models로 설치할 수 있습니다."));
        // A build that was never installed names the script of its source tree.
        QVERIFY(QFileInfo(KoreanModel::installCommand()).isExecutable());
        // This check and the one above need the script to be present and executable in the source
        // tree.
        QVERIFY(KoreanModel::installCommand().endsWith(
            QStringLiteral("/scripts/install-korean-model")));
        QCOMPARE(message(TranscriberFailure::noMicrophone),
                 QStringLiteral("사용할 수 있는 마이크를 찾지 못했습니다."));
        // The menu separator is U+203A with a space on each side, which a similar-looking
        // character would not match.
        QVERIFY(message(TranscriberFailure::microphoneDenied).contains(QStringLiteral(" \u203A ")));
    }

    void permissionMessage_data()
    {
        QTest::addColumn<int>("failure"); // -1: granted
        QTest::newRow("granted") << -1;
        QTest::newRow("speechDenied") << int(TranscriberFailure::speechDenied);
        QTest::newRow("microphoneDenied") << int(TranscriberFailure::microphoneDenied);
    }

    void permissionMessage()
    {
        QFETCH(int, failure);
        if (failure >= 0)
            m_backend->permission = TranscriberFailure(failure);
        int calls = 0;
        std::optional<QString> received;
        // The lambda refers to local variables, so it has to run before this function returns;
        // runPending() below sees to that.
        m_transcriber->requestPermissionMessage([&](std::optional<QString> m) {
            ++calls;
            received = m;
        });
        QCOMPARE(calls, 0); // always queued
        m_loop->runPending();
        // For the granted row received is empty from the outset, so only this count proves that
        // the callback ran.
        QCOMPARE(calls, 1);
        if (failure < 0)
            QCOMPARE(received, std::nullopt);
        else
            QCOMPARE(received, std::optional<QString>(message(TranscriberFailure(failure))));
    }

    void describe_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<bool>("duringStart");
        QTest::addColumn<QString>("expected");
        // Paths and device names are part of descriptions; their words mean nothing.
        QTest::newRow("Dictation in a device name")
            << QStringLiteral("오디오 입력 장치 \"Dictation Headset\"의 연결이 끊어졌습니다.")
            << QStringLiteral("QtMultimedia.QAudioSource") << qint64(1) << false
            << stoppedPrefix +
                   QStringLiteral("오디오 입력 장치 \"Dictation Headset\"의 연결이 끊어졌습니다.");
        QTest::newRow("Dictation in a model path")
            << QStringLiteral("/home/u/Dictation/ko-KR 의 모델이 손상되었습니다.")
            << QStringLiteral("Wordlark.SherpaSpeechBackend") << qint64(1) << true
            << QStringLiteral("받아쓰기를 시작하지 못했습니다. /home/u/Dictation/ko-KR 의 모델이 "
                              "손상되었습니다.");
        // Domain and code must both match for the special text. The next two rows break one
        // condition each: code 200 in the same domain, then code 201 in another domain.
        QTest::newRow("kLSRErrorDomain 201")
            << QStringLiteral("x") << QStringLiteral("kLSRErrorDomain") << qint64(201) << false
            << dictationOff;
        QTest::newRow("kLSRErrorDomain other code")
            << QStringLiteral("x") << QStringLiteral("kLSRErrorDomain") << qint64(200) << false
            << stoppedPrefix + QStringLiteral("x");
        QTest::newRow("lower-case dictation")
            << QStringLiteral("dictation off") << QStringLiteral("d") << qint64(201) << false
            << stoppedPrefix + QStringLiteral("dictation off");
        QTest::newRow("other") << QStringLiteral("모델 오류") << QStringLiteral("sherpa")
                               << qint64(3) << false << stoppedPrefix + QStringLiteral("모델 오류");
        // Found while the session was still being set up, after start() had returned.
        QTest::newRow("model unusable at start")
            << QStringLiteral("모델 파일 손상") << QStringLiteral("sherpa") << qint64(1) << true
            << QStringLiteral("받아쓰기를 시작하지 못했습니다. 모델 파일 손상");
        // The transcriber's own failures already have a complete message, so it is passed on
        // without the opening used for other start errors.
        QTest::newRow("no microphone at start")
            << message(TranscriberFailure::noMicrophone) << TranscriberFailureError::domain
            << qint64(TranscriberFailure::noMicrophone) << true
            << message(TranscriberFailure::noMicrophone);
    }

    void describe()
    {
        QFETCH(QString, description);
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(bool, duringStart);
        QFETCH(QString, expected);

        // Capture stderr to check the one log line.
        QTemporaryFile log;
        // The file must be open before its handle can be used for the redirection below.
        QVERIFY(log.open());
        // Pushes out text buffered earlier, so it goes to the real stderr and not into the
        // captured log.
        std::fflush(stderr);
        const int saved = dup(2);
        dup2(log.handle(), 2);
        const QString result = SpeechTranscriber::describe(
            PlatformError(domain, code, description).setDuringStart(duringStart));
        // Buffered output must reach the file before descriptor 2 is restored. No check stands
        // between the two dup2 calls, because a failing one would return with stderr still
        // redirected.
        std::fflush(stderr);
        dup2(saved, 2);
        ::close(saved);

        QCOMPARE(result, expected);
        // The duplicated descriptor shares the file's offset, which the logging has moved to the
        // end, so reading starts with a rewind.
        log.seek(0);
        const QString logged = QString::fromUtf8(log.readAll());
        // Dropping the last two characters removes the %@ placeholder and leaves the fixed text up
        // to and including the space after the colon.
        const QString prefix = QStringLiteral("Wordlark 음성 인식 오류: %@").chopped(2);
        QCOMPARE(logged.count(QLatin1Char('\n')), 1);
        QVERIFY2(logged.startsWith(prefix), qPrintable(logged));
        QVERIFY(logged.contains(domain));
        QVERIFY(logged.contains(QString::number(code)));
        QVERIFY(logged.contains(description));
    }

    // A session that never got going (the model turned out unusable) says so, also when the
    // user has already asked to stop.
    void startFailureFoundAfterStopIsReported()
    {
        m_transcriber->start({});
        m_transcriber->stop();
        RecognitionEvent event;
        // setDuringStart() makes the difference: without it, an error after a stop ends the
        // session with no failure message.
        event.error = PlatformError(QStringLiteral("sherpa"), 1, QStringLiteral("모델 파일 손상"))
                          .setDuringStart();
        m_backend->onEvent(event);
        const QList<Finish> expected{
            {QString(), QStringLiteral("받아쓰기를 시작하지 못했습니다. 모델 파일 손상")}};
        QCOMPARE(m_finishes, expected);
    }

    void destroyedTranscriberIgnoresLateCallbacks()
    {
        m_transcriber->start({});
        auto level = m_backend->onLevel;
        auto event = m_backend->onEvent;
        m_transcriber->stop();
        // From here on only the copied callbacks may be used. They and the timeout queued by
        // stop(), which 3 s would pass, must find no transcriber to report to.
        m_transcriber.reset();
        level(0.5);
        event(final(QStringLiteral("늦음")).event);
        m_loop->advance(3);
        QVERIFY(m_levels.isEmpty());
        QVERIFY(m_finishes.isEmpty());
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SpeechTranscriberTest)
#include "tst_speech_transcriber.moc"
