// CPU cost of a headless file run without recognition work: the file feed, resampling and
// levels, with a recognizer table whose functions do nothing. Runs in real time, so a 60 s file
// takes a minute.
//
//   wordlark_feed_cpu speech-60s.wav

#include "KoreanModel.h"
#include "SherpaSpeechBackend.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

// Plays one audio file through the speech backend with a stub recognizer and prints how much CPU
// time the process used. The stubs never report audio ready to decode, a result or an endpoint, so
// what remains is the backend's own work. The main function writes a placeholder model, hands it
// over with the stub table, starts the backend and enters the event loop. The end-of-file callback
// prints the figures and quits that loop.
const char* version()
{
    return "idle";
}
const SherpaOnnxOnlineRecognizer* createRecognizer(const SherpaOnnxOnlineRecognizerConfig*)
{
    // Only the address matters: it is a non-null handle that the stubs never read through. Being
    // static, it needs no freeing, so the destroy function can be empty.
    static int recognizer;
    return reinterpret_cast<const SherpaOnnxOnlineRecognizer*>(&recognizer);
}
void destroyRecognizer(const SherpaOnnxOnlineRecognizer*)
{}
const SherpaOnnxOnlineStream* createStream(const SherpaOnnxOnlineRecognizer*)
{
    static int stream;
    return reinterpret_cast<const SherpaOnnxOnlineStream*>(&stream);
}
const SherpaOnnxOnlineStream* createStreamWithHotwords(const SherpaOnnxOnlineRecognizer* r,
                                                       const char*)
{
    return createStream(r);
}
void destroyStream(const SherpaOnnxOnlineStream*)
{}
void acceptWaveform(const SherpaOnnxOnlineStream*, int32_t, const float*, int32_t)
{}
int32_t isReady(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream*)
{
    // Zero ends a loop of the form "while ready, decode" before its first pass.
    return 0;
}
void decode(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream*)
{}
const SherpaOnnxOnlineRecognizerResult* getResult(const SherpaOnnxOnlineRecognizer*,
                                                  const SherpaOnnxOnlineStream*)
{
    return nullptr;
}
void destroyResult(const SherpaOnnxOnlineRecognizerResult*)
{}
void reset(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream*)
{}
void inputFinished(const SherpaOnnxOnlineStream*)
{}
int32_t isEndpoint(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream*)
{
    return 0;
}

// The initializer is positional, so it must follow the member order of SherpaOnnxFunctions. Some
// neighbours in role share a signature, such as isReady and isEndpoint or decode and reset, so
// swapping them would still compile.
std::shared_ptr<const SherpaOnnxFunctions> idleRecognizer()
{
    auto t = std::make_shared<SherpaOnnxFunctions>();
    *t = {version,
          createRecognizer,
          destroyRecognizer,
          createStream,
          createStreamWithHotwords,
          destroyStream,
          acceptWaveform,
          isReady,
          decode,
          getResult,
          destroyResult,
          reset,
          inputFinished,
          isEndpoint};
    return t;
}

// Placeholder files with a matching manifest, so that the model check passes.
void writeModel(const QString& folder)
{
    QByteArray manifest;
    for (const QString& name : KoreanModel::requiredFiles()) {
        // Each file holds just its own name, and hash and size are taken from those same bytes. A
        // file called tokens.txt would be listed with size 10.
        const QByteArray content = name.toUtf8();
        QFile file(QDir(folder).filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        manifest += QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ' ' +
                    QByteArray::number(content.size()) + ' ' + name.toUtf8() + '\n';
    }
    QFile file(QDir(folder).filePath(KoreanModel::manifestName));
    file.open(QIODevice::WriteOnly);
    file.write(manifest);
}

// Counts the CPU time of all threads in the process, so work on background threads is included and
// the value can grow faster than wall time.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s AUDIO_FILE\n", argv[0]);
        return 2;
    }
    QTemporaryDir model;
    writeModel(model.path());

    SherpaSpeechBackend::Services services;
    services.recognizer = idleRecognizer();
    services.modelFolders = {model.path()};
    SherpaSpeechBackend backend(QString::fromLocal8Bit(argv[1]), services);

    long levels = 0;
    QElapsedTimer wall;
    // Read after the placeholder model is written and the backend constructed, so neither counts;
    // whatever start() does is included.
    const double cpuBefore = processCpuSeconds();
    wall.start();
    // Set before start() so that the end of even a very short file is noticed.
    backend.onAudioFileEnded = [&] {
        // Read before printing and cancelling, which keeps both out of the result. 0.3 s of CPU
        // over 60 s of wall time prints as 0.500 %.
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = wall.nsecsElapsed() / 1e9;
        std::printf("wall %.3f s, process CPU %.3f s, %.3f %% of one core, %ld level callbacks\n",
                    seconds, cpu, 100.0 * cpu / seconds, levels);
        backend.cancel();
        app.quit();
    };
    // A start that throws returns here with 1, before the event loop is entered, as no end-of-file
    // callback could be relied on to quit it.
    try {
        backend.start(
            {}, [&](double) { ++levels; }, [](const RecognitionEvent&) {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start: %s\n", e.what());
        return 1;
    }
    return app.exec();
}
