// Per-block costs of the engine, and the recognizer's real-time factor when a Korean model is
// installed (KoreanModel::searchFolders()). The audio for the latter comes from
// WORDLARK_BENCH_AUDIO, or is spoken by espeak-ng.

#include "AudioLevel.h"
#include "DictationText.h"
#include "KoreanModel.h"
#include "MonoResampler.h"
#include "SherpaRecognizerFactory.h"
#include "SherpaStreamingSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// Times single engine steps on made-up input, then whole recognition sessions on speech. The step
// benchmarks build their input ahead of the timed loop, so only the call under test is measured.
// The recognizer benchmark needs the library, a verified model and audio, in that order, and skips
// with a message at the first that fails. Its sessions answer through a callback, so the benchmark
// thread waits on a condition variable for the final event before it stops its own clock.
std::vector<float> tone(size_t samples, int channels)
{
    std::vector<float> out(samples * size_t(channels));
    // The integer division gives every channel of a frame the same value: with two channels, i = 6
    // and i = 7 are both frame 3, sin(0.15).
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.3f * float(std::sin(double(i / size_t(channels)) * 0.05));
    return out;
}

void BM_Level(benchmark::State& state)
{
    // The argument counts frames, not floats: 1024 makes a stereo block of 2048 values, and the
    // items per second reported below are frames too.
    const auto block = tone(size_t(state.range(0)), 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(AudioLevel::level(block.data(), state.range(0), 2));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Level)->Arg(1024)->Arg(4096);

// The hotword list for a dictionary of N entries (a tenth of them repeated), made at every
// press on the session's worker.
void BM_HotwordList(benchmark::State& state)
{
    QStringList phrases;
    // The modulus makes the last tenth repeat the first entries: for 10000 phrases it is 9000, so
    // phrases 9000 to 9999 equal phrases 0 to 999.
    for (int i = 0; i < state.range(0); ++i)
        phrases << QStringLiteral("단어 %1번").arg(i % (state.range(0) - state.range(0) / 10));
    for (auto _ : state)
        benchmark::DoNotOptimize(SherpaRecognizerFactory::hotwordList(phrases));
}
BENCHMARK(BM_HotwordList)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// What every partial goes through (numbers, dictionary, marks) on a sentence of about 200
// characters, with a dictionary of range(0) entries; range(1) 0 switches both steps off.
void BM_PartialRewrite(benchmark::State& state)
{
    // Whole repeats are added until 200 is reached, so the text usually ends somewhat longer; the
    // label gives the real length.
    QString sentence;
    while (sentence.size() < 200)
        sentence += QStringLiteral("회의는 세 시 삼십 분 마침표 삼 층 회의실 쉼표 깃랩 오십 명 "
                                   "물음표 ");
    DictionaryEntries entries;
    for (int i = 0; i < state.range(0); ++i)
        entries.append({QUuid::createUuid(), QStringLiteral("단어%1").arg(i),
                        QStringLiteral("Word%1").arg(i), QString()});
    // The numbered filler words do not occur in the sentence, so this extra entry is the one that
    // matches. A size of 1000 therefore means 1001 entries, and a size of 0 an empty dictionary.
    if (state.range(0) > 0)
        entries.append(
            {QUuid::createUuid(), QStringLiteral("깃랩"), QStringLiteral("GitLab"), QString()});
    // Built ahead of the loop, so the cost of preparing the dictionary is not part of the figure.
    const WordDictionary::Matcher matcher(entries);
    const bool on = state.range(1) != 0;
    const DictationText::Steps steps{on, on};
    for (auto _ : state)
        benchmark::DoNotOptimize(DictationText::rewrite(sentence, matcher, steps));
    state.SetLabel(QStringLiteral("%1 characters").arg(sentence.size()).toStdString());
}
BENCHMARK(BM_PartialRewrite)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_ResampleToSixteenKilohertz(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const auto block = tone(4096, 2);
    // One resampler serves all iterations, as for a continuous stream, and is not flushed between
    // blocks.
    MonoResampler resampler(rate, 2, SherpaStreamingSession::sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(resampler.process(block.data(), 4096));
    // Audio seconds handled per second of CPU.
    state.counters["audio_s"] =
        benchmark::Counter(double(state.iterations()) * 4096 / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleToSixteenKilohertz)->Arg(22050)->Arg(44100)->Arg(48000);

// Returns mono samples at the session's rate, or an empty vector when the file cannot be opened,
// which makes the caller skip.
std::vector<float> benchAudio()
{
    QString path = qEnvironmentVariable("WORDLARK_BENCH_AUDIO");
    // Static, so the folder with the spoken file stays until the program exits.
    static QTemporaryDir dir;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("speech.wav"));
        // The exit code is not looked at: without espeak-ng no file appears, and sf_open below
        // fails instead.
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), QStringLiteral("ko"), QStringLiteral("-w"), path,
                           QStringLiteral("안녕하세요. 오늘은 깃랩에 새 프로젝트를 만들고 회의 "
                                          "내용을 정리했습니다. 내일 다시 확인하겠습니다.")});
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    MonoResampler resampler(info.samplerate, info.channels, SherpaStreamingSession::sampleRate);
    auto out = resampler.process(interleaved.data(), long(info.frames));
    // The samples that come out only at the end of input are appended, so the recording's tail is
    // recognized and counted in its duration.
    const auto tail = resampler.flush();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void BM_RecognizerRealTimeFactor(benchmark::State& state)
{
    QString error;
    const auto api = SherpaOnnxLibrary::loadDefault(&error);
    if (!api) {
        state.SkipWithError(("sherpa-onnx not loaded: " + error.toStdString()).c_str());
        return;
    }
    const auto folder = KoreanModel::locate(KoreanModel::searchFolders());
    if (!folder) {
        state.SkipWithError("no Korean model installed (scripts/install-korean-model)");
        return;
    }
    KoreanModel model(*folder);
    if (const auto damage = model.verify()) {
        state.SkipWithError(damage->toStdString().c_str());
        return;
    }
    // Made once for all iterations, so loading the model does not count towards the real-time
    // factor.
    const auto recognizer = SherpaRecognizerFactory::createRecognizer(api, model);
    const std::vector<float> audio = benchAudio();
    if (audio.empty()) {
        state.SkipWithError("no audio");
        return;
    }
    const double audioSeconds = double(audio.size()) / SherpaStreamingSession::sampleRate;
    double decodeSeconds = 0;
    QString lastText;
    for (auto _ : state) {
        // The session's callback uses these three by reference. They are declared ahead of the
        // session so that they are destroyed after it.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        SherpaStreamingSession session(
            api,
            [&] {
                // Each session gets a new stream on the shared recognizer, so no iteration
                // continues from the audio of the one before.
                SherpaStreamingSession::Decoder decoder;
                decoder.recognizer = recognizer;
                decoder.stream = api->createOnlineStream(recognizer.get());
                return decoder;
            },
            [&](const RecognitionEvent& e) {
                std::lock_guard lock(mutex);
                if (e.text)
                    lastText = *e.text;
                // Set under the mutex and tested by the wait's predicate, so a final event that
                // arrives before the wait begins is not lost.
                if (e.isFinal) {
                    finished = true;
                    done.notify_one();
                }
            });
        // This clock covers start() to the final event. The benchmark's own time also includes
        // building and destroying the session.
        const auto begin = std::chrono::steady_clock::now();
        session.start();
        // The blocks are handed over without pacing, since the aim is speed and not live timing.
        // 10000 samples go in as 4096, 4096 and 1808.
        for (size_t i = 0; i < audio.size(); i += 4096)
            session.append(std::vector<float>(
                audio.begin() + long(i), audio.begin() + long(std::min(audio.size(), i + 4096))));
        session.finishInput();
        // Declared after the session, so the mutex is released before the session is destroyed,
        // and a late callback cannot block on it.
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
        decodeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    // Processing time over audio time: three runs of 1 s each on 10 s of audio give 3 / (10 * 3) =
    // 0.1. Below 1 is faster than real time.
    state.counters["rtf"] = decodeSeconds / (audioSeconds * double(state.iterations()));
    state.SetLabel(lastText.toStdString());
}
BENCHMARK(BM_RecognizerRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
