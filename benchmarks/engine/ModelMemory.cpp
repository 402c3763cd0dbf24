// What the models cost while loaded, and what a press costs once they were released, with the
// real recognizer on the session's sound server:
//   load:     preloadModel() -> both recognizers ready (they load on a worker);
//   memory:   resident memory (VmRSS) before any model, after the load, after a dictation and
//             after releaseModels() gave the memory back;
//   press:    start() -> the first captured audio block, start() -> the live recognizer ready
//             to decode (loaded again after a release), start() -> the first partial result,
//             stop() -> the final result, for a tone recording played right after the press;
//             once with the models loaded, then after each release (the models load again
//             while the press records).
//
//   wordlark_model_memory [--model-folder DIR] [--second-pass-folder DIR] --device ID
//                         --sink NAME --tones FILE [--rounds 3]
// Run it through benchmarks/engine/run-model-memory.sh.
#include "SherpaSpeechBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// VmRSS, or another line of /proc/self/status in kB, in MB.
double statusMegabytes(const QByteArray& key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

// Heap and other private memory against mapped files (the libraries' code), which the system
// can drop and reread.
QByteArray residentSplit()
{
    return QStringLiteral("(anonymous %1 MB, files %2 MB)")
        .arg(statusMegabytes("RssAnon:"), 0, 'f', 1)
        .arg(statusMegabytes("RssFile:"), 0, 'f', 1)
        .toUtf8();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= milliseconds; });
}

struct Dictation {
    double firstAudio = -1;
    double ready = -1;
    double firstPartial = -1;
    double final = -1;
    QString text;
    QString error;
};

Dictation dictate(SherpaSpeechBackend& backend, const QString& sink, const QString& tones)
{
    Dictation d;
    QElapsedTimer clock;
    bool finished = false;
    double stoppedAt = -1;
    clock.start();
    backend.start(
        {},
        [&](double) {
            if (d.firstAudio < 0)
                d.firstAudio = double(clock.nsecsElapsed()) / 1e6;
        },
        [&](const RecognitionEvent& e) {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (e.recognizerReady)
                d.ready = now;
            if (e.error)
                d.error = e.error->localizedDescription();
            if (e.text && !e.text->isEmpty() && d.firstPartial < 0)
                d.firstPartial = now;
            if ((e.segmentEnded || e.isFinal) && e.text && !e.text->isEmpty())
                d.text += (d.text.isEmpty() ? QString() : u" "_s) + *e.text;
            if (e.isFinal || e.error) {
                d.final = stoppedAt >= 0 ? now - stoppedAt : -1;
                finished = true;
            }
        });
    // Played at once: what is said while the models load must not be lost.
    QProcess player;
    player.start(u"paplay"_s, {u"--device="_s + sink, tones});
    waitUntil([&] { return player.state() == QProcess::NotRunning || finished; });
    player.waitForFinished();
    stoppedAt = double(clock.nsecsElapsed()) / 1e6;
    backend.stop();
    if (!waitUntil([&] { return finished; }))
        d.error = u"no final result"_s;
    return d;
}

void print(const char* what, const Dictation& d)
{
    std::printf("%-34s press→audio %6.1f ms  press→ready %7.1f ms  press→partial %7.1f ms  "
                "stop→final %7.1f ms  \"%s\"%s%s\n",
                what, d.firstAudio, d.ready, d.firstPartial, d.final, qPrintable(d.text),
                d.error.isEmpty() ? "" : "  error: ", qPrintable(d.error));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{u"model-folder"_s, u"The live model."_s, u"DIR"_s},
                       {u"second-pass-folder"_s, u"The offline model."_s, u"DIR"_s},
                       {u"device"_s, u"The input's id."_s, u"ID"_s},
                       {u"sink"_s, u"Where the tones are played."_s, u"NAME"_s},
                       {u"tones"_s, u"What is said."_s, u"FILE"_s},
                       {u"rounds"_s, u"Releases and presses."_s, u"N"_s, u"3"_s}});
    parser.process(app);

    const double atStart = residentMegabytes();
    SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
    services.modelFolders.clear();
    services.secondPassFolders.clear();
    if (parser.isSet(u"model-folder"_s))
        services.modelFolders = {parser.value(u"model-folder"_s)};
    if (parser.isSet(u"second-pass-folder"_s))
        services.secondPassFolders = {parser.value(u"second-pass-folder"_s)};
    if (parser.value(u"device"_s).isEmpty()) {
        std::fprintf(stderr, "no input given (--device)\n");
        return 1;
    }
    services.inputDevice = parser.value(u"device"_s);
    const bool live = !services.modelFolders.isEmpty();
    SherpaSpeechBackend backend(std::nullopt, services);
    int loads = 0;
    int releases = 0;
    backend.onModelsLoaded = [&] { ++loads; };
    backend.onModelsReleased = [&] { ++releases; };
    // Released by hand below: the idle timer must not interfere.
    backend.setReleaseModelsWhenIdle(false);
    const double noModel = residentMegabytes();
    const QByteArray noModelSplit = residentSplit();

    QElapsedTimer clock;
    clock.start();
    backend.preloadModel();
    waitUntil([&] { return loads == 1; });
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    settle(300);
    std::printf("resident at start %.1f MB, with the audio devices listed (no model) %.1f MB %s\n",
                atStart, noModel, noModelSplit.constData());
    std::printf("load (start → recognizers ready, on a worker)  %8.1f ms\n", loadMs);
    std::printf("resident after the load                        %8.1f MB %s\n", residentMegabytes(),
                residentSplit().constData());
    if (backend.secondPassNotice())
        std::printf("  (second pass: %s)\n", qPrintable(*backend.secondPassNotice()));

    const QString sink = parser.value(u"sink"_s);
    const QString tones = parser.value(u"tones"_s);
    if (live) {
        print("dictation, models loaded", dictate(backend, sink, tones));
        settle(500);
        std::printf("resident after a dictation                     %8.1f MB\n",
                    residentMegabytes());
    }
    const int rounds = parser.value(u"rounds"_s).toInt();
    for (int round = 1; round <= rounds; ++round) {
        backend.releaseModels();
        waitUntil([&] { return releases == round; });
        settle(500);
        std::printf("resident after release %d                       %8.1f MB %s\n", round,
                    residentMegabytes(), residentSplit().constData());
        if (!live)
            continue;
        print("dictation right after a release", dictate(backend, sink, tones));
        settle(500);
        std::printf("resident after that dictation                  %8.1f MB\n",
                    residentMegabytes());
    }
    return 0;
}
