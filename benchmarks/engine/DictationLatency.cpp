// How long the user waits around a dictation, with the real recognizer and the generated tone
// model on the session's sound server:
//   press:  shortcut press (permission request) -> the first audio block captured, for every
//           press including the first after launch; and the longest stall of the main thread
//           during each start/stop cycle (a 1 ms heartbeat on the main thread);
//   finish: stop() -> the final result, for a tone recording fed at real-time pace, split into
//           the library's share (the same finishing steps timed on the C API alone) and ours;
//           with a second-pass model, once without and once with the second pass, whose
//           library share (the offline decode of the last segment) is reported apart;
//   next segment: with a second-pass model, how much later the first partial of a segment
//           arrives while the 5 s segment before it is read again, against no second pass.
//
//   wordlark_dictation_latency --model-folder DIR [--second-pass-folder DIR] --device ID
//                              --tones FILE [--long-segment FILE] [--presses 20] [--finishes 20]
// Run it through benchmarks/engine/run-dictation-latency.sh.
#include "KoreanModel.h"
#include "SherpaRecognizerFactory.h"
#include "SherpaSpeechBackend.h"
#include "SherpaStreamingSession.h"
#include "SpeechTranscriber.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The longest gap between two ticks of a 1 ms timer on the main thread, minus the tick.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            m_longest = std::max(m_longest, now - m_last - 1.0);
            m_last = now;
        });
    }
    void begin()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double end()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

void waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

std::vector<float> readMono16k(const QString& file)
{
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
    if (!sound || info.channels != 1 || info.samplerate != 16000)
        return {};
    std::vector<float> samples(size_t(info.frames));
    sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);
    return samples;
}

// The library's own finishing work: the trailing silence, the end of input, the last decodes
// and the result, on a stream that has heard the whole recording.
double libraryFinishMs(const std::shared_ptr<const SherpaOnnxFunctions>& api, const QString& folder,
                       const std::vector<float>& audio)
{
    KoreanModel model(folder);
    const auto recognizer = SherpaRecognizerFactory::createRecognizer(api, model);
    const auto* stream = api->createOnlineStream(recognizer.get());
    for (size_t i = 0; i < audio.size(); i += 4096) {
        const int32_t n = int32_t(std::min<size_t>(4096, audio.size() - i));
        api->onlineStreamAcceptWaveform(stream, 16000, audio.data() + i, n);
        while (api->isOnlineStreamReady(recognizer.get(), stream))
            api->decodeOnlineStream(recognizer.get(), stream);
    }
    QElapsedTimer clock;
    clock.start();
    const std::vector<float> silence(size_t(SherpaStreamingSession::trailingSilenceSeconds * 16000),
                                     0.0f);
    api->onlineStreamAcceptWaveform(stream, 16000, silence.data(), int32_t(silence.size()));
    api->onlineStreamInputFinished(stream);
    while (api->isOnlineStreamReady(recognizer.get(), stream))
        api->decodeOnlineStream(recognizer.get(), stream);
    api->destroyOnlineRecognizerResult(api->getOnlineStreamResult(recognizer.get(), stream));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    api->destroyOnlineStream(stream);
    return ms;
}

// The offline decode of the recording's last `seconds` with the trailing silence, as the second
// pass reads the last segment.
double libraryOfflineMs(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                        const QString& folder, const std::vector<float>& audio, double seconds)
{
    KoreanModel model(folder);
    const auto recognizer = SherpaRecognizerFactory::createSecondPassRecognizer(api, model);
    const size_t keep = std::min(audio.size(), size_t(seconds * 16000));
    std::vector<float> segment(audio.end() - qsizetype(keep), audio.end());
    segment.resize(segment.size() + size_t(SherpaStreamingSession::trailingSilenceSeconds * 16000));
    QElapsedTimer clock;
    clock.start();
    const auto* stream = api->createOfflineStream(recognizer.get());
    api->acceptWaveformOffline(stream, 16000, segment.data(), int32_t(segment.size()));
    api->decodeOfflineStream(recognizer.get(), stream);
    api->destroyOfflineRecognizerResult(api->getOfflineStreamResult(stream));
    api->destroyOfflineStream(stream);
    return double(clock.nsecsElapsed()) / 1e6;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"model-folder"_s, u"installed model"_s, u"dir"_s});
    parser.addOption({u"second-pass-folder"_s, u"installed offline model"_s, u"dir"_s});
    parser.addOption({u"long-segment"_s, u"a 5 s segment, a pause, a tone"_s, u"file"_s});
    parser.addOption({u"device"_s, u"input device id"_s, u"id"_s});
    parser.addOption({u"tones"_s, u"16 kHz mono recording to finish"_s, u"file"_s});
    parser.addOption({u"presses"_s, u"presses to time"_s, u"n"_s, u"20"_s});
    parser.addOption({u"finishes"_s, u"finishes to time"_s, u"n"_s, u"20"_s});
    parser.process(app);
    const QString folder = parser.value(u"model-folder"_s);
    const QString secondFolder = parser.value(u"second-pass-folder"_s);

    SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
    services.modelFolders = {folder};
    if (!services.recognizer) {
        std::fprintf(stderr, "sherpa-onnx is not loaded\n");
        return 1;
    }

    // ---- what keeping the model loaded costs, and what loading it again would
    {
        const long before = residentKiB();
        QElapsedTimer clock;
        clock.start();
        KoreanModel model(folder);
        const auto damage = model.verify();
        const double verifyMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const auto recognizer =
            damage ? nullptr
                   : SherpaRecognizerFactory::createRecognizer(services.recognizer, model);
        std::printf("model: verified in %.1f ms, loaded in %.1f ms, resident memory +%ld KiB "
                    "while loaded\n",
                    verifyMs, double(clock.nsecsElapsed()) / 1e6, residentKiB() - before);
        if (!secondFolder.isEmpty()) {
            const long middle = residentKiB();
            clock.restart();
            KoreanModel offline(secondFolder);
            const auto offlineDamage = offline.verify();
            const auto second = offlineDamage ? nullptr
                                              : SherpaRecognizerFactory::createSecondPassRecognizer(
                                                    services.recognizer, offline);
            std::printf("second-pass model: verified and loaded in %.1f ms, resident memory "
                        "+%ld KiB more; both loaded: +%ld KiB\n",
                        double(clock.nsecsElapsed()) / 1e6, residentKiB() - middle,
                        residentKiB() - before);
        }
    }

    // ---- press -> capture, and main-thread stalls
    {
        // Without --device the default input is looked up at each start, as the program does.
        // A name the sound server does not know ends the first dictation with "no microphone".
        const QString id = parser.value(u"device"_s);
        if (!id.isEmpty())
            services.inputDevice = id;
        SherpaSpeechBackend::Services live = services;
        if (!secondFolder.isEmpty())
            live.secondPassFolders = {secondFolder};
        auto backend = std::make_unique<SherpaSpeechBackend>(std::nullopt, live);
        SpeechTranscriber transcriber(std::move(backend), 2.0);
        bool finished = false;
        QElapsedTimer sincePress;
        double firstBlockMs = -1;
        double startedMs = -1;
        transcriber.onLevel = [&](double) {
            if (firstBlockMs < 0)
                firstBlockMs = double(sincePress.nsecsElapsed()) / 1e6;
        };
        transcriber.onFinish = [&](const QString&, const std::optional<QString>&) {
            finished = true;
        };
        Heartbeat heartbeat;
        std::vector<double> presses, stalls;
        double longestCall = 0; // our own work on the main thread: start and stop
        auto timed = [&](auto&& call) {
            QElapsedTimer clock;
            clock.start();
            call();
            longestCall = std::max(longestCall, double(clock.nsecsElapsed()) / 1e6);
        };
        const int count = parser.value(u"presses"_s).toInt();
        for (int i = 0; i < count; ++i) {
            finished = false;
            firstBlockMs = -1;
            startedMs = -1;
            heartbeat.begin();
            sincePress.start();
            transcriber.requestPermissionMessage([&](const std::optional<QString>& message) {
                startedMs = double(sincePress.nsecsElapsed()) / 1e6;
                timed([&] {
                    if (message || transcriber.startOrExplain({}))
                        std::fprintf(stderr, "dictation did not start\n");
                });
            });
            waitUntil([&] { return firstBlockMs >= 0; });
            waitUntil([&] { return false; }, 300); // a little speech
            timed([&] { transcriber.stop(); });
            waitUntil([&] { return finished; });
            stalls.push_back(heartbeat.end());
            presses.push_back(firstBlockMs);
            std::printf("press %2d: capture asked for after %5.1f ms, first audio block after "
                        "%6.1f ms, longest main-thread stall %5.1f ms\n",
                        i + 1, startedMs, firstBlockMs, stalls.back());
        }
        std::printf("press -> capture: first press %.1f ms, median %.1f ms (goal <= 250 ms)\n",
                    presses.front(), median(presses));
        std::printf("longest main-thread stall in a start/stop cycle: %.1f ms (goal <= 16 ms); "
                    "longest start or stop call %.1f ms\n",
                    *std::max_element(stalls.begin(), stalls.end()), longestCall);
    }

    // ---- stop -> final
    const QString tones = parser.value(u"tones"_s);
    const std::vector<float> audio = readMono16k(tones);
    if (audio.empty()) {
        std::fprintf(stderr, "cannot read %s (16 kHz mono expected)\n", qPrintable(tones));
        return 1;
    }
    for (const bool twoPasses : {false, true}) {
        if (twoPasses && secondFolder.isEmpty())
            break;
        SherpaSpeechBackend::Services finishing = services;
        finishing.inputDevice.reset();
        if (twoPasses)
            finishing.secondPassFolders = {secondFolder};
        std::vector<double> totals, library, offline;
        const int count = parser.value(u"finishes"_s).toInt();
        for (int i = 0; i < count; ++i) {
            auto backend = std::make_unique<SherpaSpeechBackend>(tones, finishing);
            SherpaSpeechBackend* file = backend.get();
            SpeechTranscriber transcriber(std::move(backend), 2.0);
            QElapsedTimer sinceStop;
            double ms = -1;
            QString text;
            file->onAudioFileEnded = [&] {
                sinceStop.start();
                transcriber.stop();
            };
            transcriber.onFinish = [&](const QString& t, const std::optional<QString>&) {
                ms = double(sinceStop.nsecsElapsed()) / 1e6;
                text = t;
            };
            if (const auto problem = transcriber.startOrExplain({})) {
                std::fprintf(stderr, "%s\n", qPrintable(*problem));
                return 1;
            }
            waitUntil([&] { return ms >= 0; }, 60000);
            totals.push_back(ms);
            library.push_back(libraryFinishMs(services.recognizer, folder, audio));
            // The last segment: the last tone with its pauses (2 s) and the lead-in.
            offline.push_back(twoPasses
                                  ? libraryOfflineMs(services.recognizer, secondFolder, audio,
                                                     2.0 + SherpaStreamingSession::leadInSeconds)
                                  : 0.0);
            std::printf("finish %2d%s: %6.1f ms (library %5.1f ms, offline decode %5.1f ms) "
                        "\"%s\"\n",
                        i + 1, twoPasses ? " (two passes)" : "", ms, library.back(), offline.back(),
                        qPrintable(text));
        }
        const double total = median(totals), lib = median(library), off = median(offline);
        std::printf("stop -> final%s: median %.1f ms: library %.1f ms streaming + %.1f ms "
                    "offline decode of the last segment, ours %.1f ms (goal <= 150 ms)\n",
                    twoPasses ? " with the second pass" : "", total, lib, off, total - lib - off);
    }

    // ---- the next segment's first partial while the one before is read again
    const QString longSegment = parser.value(u"long-segment"_s);
    if (!secondFolder.isEmpty() && !longSegment.isEmpty()) {
        std::vector<double> delays[2];
        const int count = std::max(3, parser.value(u"finishes"_s).toInt() / 4);
        for (int i = 0; i < count; ++i) {
            for (const bool twoPasses : {false, true}) {
                SherpaSpeechBackend::Services finishing = services;
                finishing.inputDevice.reset();
                if (twoPasses)
                    finishing.secondPassFolders = {secondFolder};
                SherpaSpeechBackend backend(longSegment, finishing);
                QElapsedTimer sinceStart;
                double endedMs = -1, nextMs = -1;
                bool final = false;
                backend.onAudioFileEnded = [&] { backend.stop(); };
                sinceStart.start();
                backend.start(
                    {}, [](double) {},
                    [&](const RecognitionEvent& e) {
                        const double now = double(sinceStart.nsecsElapsed()) / 1e6;
                        if (e.segmentEnded && endedMs < 0 && !e.isFinal)
                            endedMs = now;
                        else if (endedMs >= 0 && nextMs < 0 && e.text && !e.text->isEmpty())
                            nextMs = now;
                        final |= e.isFinal;
                    });
                waitUntil([&] { return final; }, 60000);
                backend.cancel();
                delays[twoPasses].push_back(nextMs);
                std::printf("next segment %2d%s: its first partial at %.1f ms (the segment "
                            "before ended at %.1f ms)\n",
                            i + 1, twoPasses ? " (two passes)" : "", nextMs, endedMs);
            }
        }
        std::printf("first partial of the next segment: %.1f ms later with the second pass "
                    "(median; goal <= 300 ms)\n",
                    median(delays[1]) - median(delays[0]));
    }
    return 0;
}
