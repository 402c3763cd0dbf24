/*
 * Implements the recognizer's C functions on plain structs and puts them in the table that
 * functions() returns. The opaque handles given out are pointers to Stream, Recognizer and
 * OfflineStream, cast back on each call. Online audio goes from acceptWaveform into `pending`,
 * decode turns it unit by unit into word counts, and getResult builds text, tokens and times from
 * those counts; the offline path keeps all audio until a single decode. Tests steer and watch this
 * through the one g_state, whose mutex guards its settings and records, and call reset() to start
 * afresh.
 */
#include "FakeSherpaOnnx.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace FakeSherpaOnnx {
namespace {

// Shared by every table functions() makes, so settings and counts are per process, not per
// recognizer.
State g_state;

// Counts are enough to rebuild a result, because each recognised word is the same.
struct Stream {
    std::deque<float> pending;
    int wordsInSegment = 0;
    // Starts again at 0 with each word; silence before a segment's first word is not counted.
    int silentUnitsAfterWords = 0;
    bool finished = false;
    // Units decoded since the stream's start, and where the current segment started.
    int decodedUnits = 0;
    int segmentStartUnit = 0;
    int lastWordUnit = 0; // from the segment's start
};

struct Recognizer {
    int unused = 0;
};

// The C interface passes streams as const even to calls that change them. Casting that away is
// allowed because the objects were created non-const.
Stream* asStream(const SherpaOnnxOnlineStream* s)
{
    return reinterpret_cast<Stream*>(const_cast<SherpaOnnxOnlineStream*>(s));
}

const char* version()
{
    return "fake";
}

const SherpaOnnxOnlineRecognizer* createRecognizer(const SherpaOnnxOnlineRecognizerConfig* config)
{
    std::lock_guard lock(g_state.mutex);
    // Recorded before the failure check, so a test can see the configuration of a refused creation
    // too. Null strings become "", since a std::string cannot be assigned from a null pointer.
    g_state.decodingMethod = config->decoding_method ? config->decoding_method : "";
    g_state.bpeVocab = config->model_config.bpe_vocab ? config->model_config.bpe_vocab : "";
    g_state.encoder =
        config->model_config.transducer.encoder ? config->model_config.transducer.encoder : "";
    if (g_state.failRecognizer)
        return nullptr;
    ++g_state.recognizersCreated;
    return reinterpret_cast<const SherpaOnnxOnlineRecognizer*>(new Recognizer);
}

void destroyRecognizer(const SherpaOnnxOnlineRecognizer* r)
{
    delete reinterpret_cast<const Recognizer*>(r);
    std::lock_guard lock(g_state.mutex);
    ++g_state.recognizersDestroyed;
}

const SherpaOnnxOnlineStream* createStream(const SherpaOnnxOnlineRecognizer*)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.streamsCreated;
    // Describes the latest stream only. `hotwords` keeps the text of an earlier stream, so read
    // the two together.
    g_state.streamWithHotwords = false;
    return reinterpret_cast<const SherpaOnnxOnlineStream*>(new Stream);
}

const SherpaOnnxOnlineStream* createStreamWithHotwords(const SherpaOnnxOnlineRecognizer*,
                                                       const char* hotwords)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.streamsCreated;
    g_state.streamWithHotwords = true;
    // `hotwords` must not be null here, unlike in the offline counterpart.
    g_state.hotwords = hotwords;
    return reinterpret_cast<const SherpaOnnxOnlineStream*>(new Stream);
}

void destroyStream(const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.streamsDestroyed;
    delete asStream(s);
}

void acceptWaveform(const SherpaOnnxOnlineStream* s, int32_t rate, const float* samples, int32_t n)
{
    std::lock_guard lock(g_state.mutex);
    g_state.acceptedSampleRate = rate;
    g_state.acceptedSamples += n;
    // Chunks of any size add up; decode cuts the units, not the caller.
    asStream(s)->pending.insert(asStream(s)->pending.end(), samples, samples + n);
}

// The comparison is strict: 2720 pending samples (1600 + 1120) are not enough, 2721 are. For 16000
// samples given at once, nine decodes run and 1600 samples stay behind.
int32_t isReady(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    // The real rule: a chunk is decoded only once its look-ahead is there, finished or not.
    return qsizetype(asStream(s)->pending.size()) > unitSamples + lookaheadSamples;
}

// Consumes one unit and updates the segment's counts. With less than a unit pending it takes what
// there is; with nothing pending it counts a silent unit.
void decode(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    int delay = 0;
    {
        // The delay is copied under the lock and slept outside it, so calls from other threads are
        // not held up meanwhile.
        std::lock_guard lock(g_state.mutex);
        delay = g_state.decodeDelayMs;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Stream* stream = asStream(s);
    const auto end =
        stream->pending.begin() + std::min<qsizetype>(stream->pending.size(), unitSamples);
    // Decided before the erase, which removes these samples and invalidates `end`. One sample
    // other than 0 makes the whole unit a word.
    const bool sound = std::any_of(stream->pending.begin(), end, [](float v) { return v != 0; });
    stream->pending.erase(stream->pending.begin(), end);
    if (sound) {
        ++stream->wordsInSegment;
        stream->silentUnitsAfterWords = 0;
        // Taken before decodedUnits goes up, so a word in the segment's first unit gets 0.
        stream->lastWordUnit = stream->decodedUnits - stream->segmentStartUnit;
    } else if (stream->wordsInSegment > 0) {
        ++stream->silentUnitsAfterWords;
    }
    ++stream->decodedUnits;
}

// Owns everything the C struct `c` points to, so the pointers stay good until destroyResult.
// Copying one would leave the copy's `c` pointing into the original.
struct Result {
    SherpaOnnxOnlineRecognizerResult c{};
    std::string text;
    std::vector<std::string> tokens;
    std::vector<const char*> tokenPointers;
    std::vector<float> timestamps;
    std::string json;
};

const SherpaOnnxOnlineRecognizerResult* getResult(const SherpaOnnxOnlineRecognizer*,
                                                  const SherpaOnnxOnlineStream* s)
{
    auto* result = new Result;
    const int words = asStream(s)->wordsInSegment;
    // Two words give the text "가가" but the tokens " 가" and " 가": spacing can be recovered from the
    // tokens alone.
    result->text = libraryTextFor(words).toStdString();
    // As the library hands them out: the word mark already turned into a space.
    result->tokens.assign(size_t(words), " \xEA\xB0\x80"); // " 가"
    // Pointers are taken once `tokens` has its final size, because growing the vector would move
    // the strings.
    for (const std::string& token : result->tokens)
        result->tokenPointers.push_back(token.c_str());
    // The library's times: tokens from the segment's start, the segment from the stream's, in
    // seconds; the last word at the unit that held it.
    const double unitSeconds = double(unitSamples) / 16000.0;
    // Counts back from the last word as if the words filled neighbouring units of 0.1 s: two words
    // with lastWordUnit 4 get 0.3 and 0.4, even if silence lay between them. A segment has no more
    // words than units up to its last word, so no time is negative.
    for (int i = 0; i < words; ++i)
        result->timestamps.push_back(
            float((asStream(s)->lastWordUnit - (words - 1 - i)) * unitSeconds));
    char start[32];
    // Segment start in seconds with two decimals: unit 25 gives "2.50".
    std::snprintf(start, sizeof start, "%.2f", asStream(s)->segmentStartUnit * unitSeconds);
    result->json = std::string("{ \"text\": \"\", \"start_time\": ") + start + " }";
    result->c.text = result->text.c_str();
    result->c.tokens_arr = result->tokenPointers.data();
    result->c.timestamps = result->timestamps.empty() ? nullptr : result->timestamps.data();
    result->c.json = result->json.c_str();
    result->c.count = int32_t(words);
    return &result->c;
}

void destroyResult(const SherpaOnnxOnlineRecognizerResult* r)
{
    // `c` is the first member, so its address is the Result's.
    delete reinterpret_cast<const Result*>(r);
}

// Begins a new segment in the same stream. Pending audio and decodedUnits stay, so times go on
// from the stream's start: a reset after 12 units makes start_time 1.20.
void resetStream(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.resets;
    asStream(s)->wordsInSegment = 0;
    asStream(s)->silentUnitsAfterWords = 0;
    asStream(s)->segmentStartUnit = asStream(s)->decodedUnits;
    asStream(s)->lastWordUnit = 0;
}

void inputFinished(const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.inputFinishedCalls;
    asStream(s)->finished = true;
}

// With endpointAfterUnits 2 and endpointAfterSilentUnits 3, two words and then three silent units
// in a row make an endpoint; another word among them starts the silence count again. It stays true
// until resetStream.
int32_t isEndpoint(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    return g_state.endpointAfterUnits > 0 &&
           asStream(s)->wordsInSegment >= g_state.endpointAfterUnits &&
           asStream(s)->silentUnitsAfterWords >= g_state.endpointAfterSilentUnits;
}

// Collects the whole segment; `words` stays 0 until decodeOffline has counted.
struct OfflineStream {
    std::vector<float> audio;
    std::string hotwords;
    int words = 0;
};

OfflineStream* asOffline(const SherpaOnnxOfflineStream* s)
{
    return reinterpret_cast<OfflineStream*>(const_cast<SherpaOnnxOfflineStream*>(s));
}

const SherpaOnnxOfflineRecognizer*
createOfflineRecognizer(const SherpaOnnxOfflineRecognizerConfig* config)
{
    std::lock_guard lock(g_state.mutex);
    g_state.offlineDecodingMethod = config->decoding_method ? config->decoding_method : "";
    if (g_state.failRecognizer)
        return nullptr;
    ++g_state.offlineRecognizersCreated;
    return reinterpret_cast<const SherpaOnnxOfflineRecognizer*>(new Recognizer);
}

void destroyOfflineRecognizer(const SherpaOnnxOfflineRecognizer* r)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.offlineRecognizersDestroyed;
    delete reinterpret_cast<const Recognizer*>(r);
}

const SherpaOnnxOfflineStream* createOfflineStreamWithHotwords(const SherpaOnnxOfflineRecognizer*,
                                                               const char* hotwords)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.offlineStreamsCreated;
    auto* stream = new OfflineStream;
    // Null stands for no hotwords, which is how createOfflineStream calls this.
    stream->hotwords = hotwords ? hotwords : "";
    return reinterpret_cast<const SherpaOnnxOfflineStream*>(stream);
}

const SherpaOnnxOfflineStream* createOfflineStream(const SherpaOnnxOfflineRecognizer* r)
{
    // Takes no lock itself: the function it calls locks the same mutex, which is not recursive.
    return createOfflineStreamWithHotwords(r, nullptr);
}

void destroyOfflineStream(const SherpaOnnxOfflineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.offlineStreamsDestroyed;
    delete asOffline(s);
}

// Ignores the sample rate. It touches only the stream and takes no lock, so calls on one stream
// must not overlap.
void acceptOffline(const SherpaOnnxOfflineStream* s, int32_t, const float* samples, int32_t n)
{
    asOffline(s)->audio.insert(asOffline(s)->audio.end(), samples, samples + n);
}

// Sleeps for the set delay, waits at the gate, records the call, then throws, hears nothing or
// counts words, as the state says.
void decodeOffline(const SherpaOnnxOfflineRecognizer*, const SherpaOnnxOfflineStream* s)
{
    OfflineStream* stream = asOffline(s);
    int delay = 0;
    {
        std::lock_guard lock(g_state.mutex);
        delay = g_state.offlineDecodeDelayMs;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    {
        std::unique_lock lock(g_state.mutex);
        // Waiting releases the mutex, so the test and other calls can go on while a decode is held
        // here. An open gate does not wait at all.
        g_state.offlineGate.wait(lock, [] { return !g_state.offlineGateClosed; });
        // Recorded after the gate and before the throw: a held decode is not listed yet, a failing
        // one is.
        g_state.offlineAudio << qsizetype(stream->audio.size());
        g_state.offlineHotwords = stream->hotwords;
        if (g_state.offlineThrows)
            throw std::runtime_error("Non-zero status code returned while running Gather node");
        if (g_state.offlineHearsNothing)
            return;
    }
    // No look-ahead is needed here, and the last piece may be short: 4000 samples are read as
    // 1600, 1600 and 800.
    for (size_t at = 0; at < stream->audio.size(); at += unitSamples) {
        const auto begin = stream->audio.begin() + qsizetype(at);
        const auto end = stream->audio.begin() +
                         qsizetype(std::min(stream->audio.size(), at + size_t(unitSamples)));
        if (std::any_of(begin, end, [](float v) { return v != 0; }))
            ++stream->words;
    }
}

// Owns what `c` points to, as Result does for the online side.
struct OfflineResult {
    SherpaOnnxOfflineRecognizerResult c{};
    std::string text;
    std::vector<std::string> tokens;
    std::vector<const char*> tokenPointers;
};

const SherpaOnnxOfflineRecognizerResult* getOfflineResult(const SherpaOnnxOfflineStream* s)
{
    auto* result = new OfflineResult;
    const int words = asOffline(s)->words;
    // Two words give three tokens, the last one ".", and the text "가가.". With no words even the
    // "." is left out, so text and tokens are empty.
    if (words > 0) {
        result->tokens.assign(size_t(words), " \xEA\xB0\x80"); // " 가"
        result->tokens.push_back(".");
        result->text = (libraryTextFor(words) + QLatin1Char('.')).toStdString();
    }
    for (const std::string& token : result->tokens)
        result->tokenPointers.push_back(token.c_str());
    result->c.text = result->text.c_str();
    result->c.tokens_arr = result->tokenPointers.data();
    result->c.count = int32_t(result->tokens.size());
    return &result->c;
}

void destroyOfflineResult(const SherpaOnnxOfflineRecognizerResult* r)
{
    delete reinterpret_cast<const OfflineResult*>(r);
}

} // namespace

// The flag changes under the mutex so that a decode between checking it and falling asleep cannot
// miss the wake-up. Every waiting decode is woken, and the gate stays open for later ones.
void openOfflineGate()
{
    {
        std::lock_guard lock(g_state.mutex);
        g_state.offlineGateClosed = false;
    }
    g_state.offlineGate.notify_all();
}

// Built on the spaced text. 0 units give ".", while a decode that heard nothing has an empty text.
QString offlineTextFor(int units)
{
    return textFor(units) + QLatin1Char('.');
}

// Hands out the live state without locking; hold its mutex to read or set fields while other
// threads may be calling the functions.
State& state()
{
    return g_state;
}

// Goes field by field because State holds a mutex and a condition variable and cannot be assigned.
// A field added to State must be added here too, or its value carries over into the next test.
State& reset()
{
    std::lock_guard lock(g_state.mutex);
    g_state.endpointAfterUnits = 0;
    g_state.endpointAfterSilentUnits = 0;
    g_state.failRecognizer = false;
    g_state.decodeDelayMs = 0;
    g_state.decodingMethod.clear();
    g_state.bpeVocab.clear();
    g_state.encoder.clear();
    g_state.hotwords.clear();
    g_state.streamWithHotwords = false;
    g_state.acceptedSampleRate = 0;
    g_state.acceptedSamples = 0;
    g_state.resets = 0;
    g_state.inputFinishedCalls = 0;
    g_state.streamsCreated = 0;
    g_state.streamsDestroyed = 0;
    g_state.recognizersCreated = 0;
    g_state.recognizersDestroyed = 0;
    g_state.offlineThrows = false;
    g_state.offlineHearsNothing = false;
    // This notifies nobody; a decode already waiting is woken by openOfflineGate().
    g_state.offlineGateClosed = false;
    g_state.offlineDecodeDelayMs = 0;
    g_state.offlineHotwords.clear();
    g_state.offlineDecodingMethod.clear();
    g_state.offlineAudio.clear();
    g_state.offlineStreamsCreated = 0;
    g_state.offlineStreamsDestroyed = 0;
    g_state.offlineRecognizersCreated = 0;
    g_state.offlineRecognizersDestroyed = 0;
    return g_state;
}

// Spaces go between words only, so 0 units give an empty text and 1 unit has no space.
QString textFor(int units)
{
    QStringList words;
    for (int i = 0; i < units; ++i)
        words << QString(QChar(0xAC00));
    return words.join(QLatin1Char(' '));
}

QString libraryTextFor(int units)
{
    return QString(units, QChar(0xAC00));
}

// Each call makes a new table over the same g_state. A function added to SherpaOnnxFunctions needs
// its fake entered here.
std::shared_ptr<const SherpaOnnxFunctions> functions()
{
    auto table = std::make_shared<SherpaOnnxFunctions>();
    table->getVersionStr = version;
    table->createOnlineRecognizer = createRecognizer;
    table->destroyOnlineRecognizer = destroyRecognizer;
    table->createOnlineStream = createStream;
    table->createOnlineStreamWithHotwords = createStreamWithHotwords;
    table->destroyOnlineStream = destroyStream;
    table->onlineStreamAcceptWaveform = acceptWaveform;
    table->isOnlineStreamReady = isReady;
    table->decodeOnlineStream = decode;
    table->getOnlineStreamResult = getResult;
    table->destroyOnlineRecognizerResult = destroyResult;
    table->onlineStreamReset = resetStream;
    table->onlineStreamInputFinished = inputFinished;
    table->onlineStreamIsEndpoint = isEndpoint;
    table->createOfflineRecognizer = createOfflineRecognizer;
    table->destroyOfflineRecognizer = destroyOfflineRecognizer;
    table->createOfflineStream = createOfflineStream;
    table->createOfflineStreamWithHotwords = createOfflineStreamWithHotwords;
    table->destroyOfflineStream = destroyOfflineStream;
    table->acceptWaveformOffline = acceptOffline;
    table->decodeOfflineStream = decodeOffline;
    table->getOfflineStreamResult = getOfflineResult;
    table->destroyOfflineRecognizerResult = destroyOfflineResult;
    return table;
}

} // namespace FakeSherpaOnnx
