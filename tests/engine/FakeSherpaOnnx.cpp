/*
 * Plays the sherpa-onnx C API in memory, so tests run without a speech model. functions() hands
 * out a table of the local functions, and a caller uses it in the library's order: create a
 * recognizer and a stream, push samples, decode while the stream is ready, read a result, then
 * destroy what was created. Audio and word count belong to a heap Stream behind the library's
 * opaque pointer; knobs and recorded calls sit in one shared State with a mutex. A test sets that
 * State before the calls and reads it afterwards.
 */
#include "FakeSherpaOnnx.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace FakeSherpaOnnx {
namespace {

// Shared by every table from functions(), so counts carry over from test to test until reset()
// clears them.
State g_state;

struct Stream {
    // Samples accepted but not yet decoded; decode() takes them from the front.
    std::deque<float> pending;
    // Units with sound since the last resetStream(); the result text and the endpoint rule both
    // derive from it.
    int wordsInSegment = 0;
    bool finished = false;
};

struct Recognizer {
    int unused = 0;
};

Stream* asStream(const SherpaOnnxOnlineStream* s)
{
    // The API passes streams as const pointers though the fake changes them. Casting const away is
    // valid because the object was created by a plain `new Stream`.
    return reinterpret_cast<Stream*>(const_cast<SherpaOnnxOnlineStream*>(s));
}

const char* version()
{
    return "fake";
}

const SherpaOnnxOnlineRecognizer* createRecognizer(const SherpaOnnxOnlineRecognizerConfig* config)
{
    std::lock_guard lock(g_state.mutex);
    // The config strings may be null, and a std::string cannot be built from null, so null is
    // recorded as empty.
    g_state.decodingMethod = config->decoding_method ? config->decoding_method : "";
    g_state.bpeVocab = config->model_config.bpe_vocab ? config->model_config.bpe_vocab : "";
    g_state.encoder =
        config->model_config.transducer.encoder ? config->model_config.transducer.encoder : "";
    // Checked after the config is recorded, so a test of a failed creation can still see what was
    // asked for.
    if (g_state.failRecognizer)
        return nullptr;
    ++g_state.recognizersCreated;
    return reinterpret_cast<const SherpaOnnxOnlineRecognizer*>(new Recognizer);
}

void destroyRecognizer(const SherpaOnnxOnlineRecognizer* r)
{
    delete reinterpret_cast<const Recognizer*>(r);
}

const SherpaOnnxOnlineStream* createStream(const SherpaOnnxOnlineRecognizer*)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.streamsCreated;
    // Each creation overwrites the flag, so it tells about the latest stream only.
    g_state.streamWithHotwords = false;
    return reinterpret_cast<const SherpaOnnxOnlineStream*>(new Stream);
}

const SherpaOnnxOnlineStream* createStreamWithHotwords(const SherpaOnnxOnlineRecognizer*,
                                                       const char* hotwords)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.streamsCreated;
    g_state.streamWithHotwords = true;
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
    // Adds up over all streams, while the rate above keeps the last call's value.
    g_state.acceptedSamples += n;
    asStream(s)->pending.insert(asStream(s)->pending.end(), samples, samples + n);
}

int32_t isReady(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    // The real rule: a chunk is decoded only once its look-ahead is there, finished or not.
    return qsizetype(asStream(s)->pending.size()) > unitSamples + lookaheadSamples;
}

void decode(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    int delay = 0;
    {
        std::lock_guard lock(g_state.mutex);
        // Copied under the lock and slept on after it, so a slow decode does not block calls that
        // need the mutex.
        delay = g_state.decodeDelayMs;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Stream* stream = asStream(s);
    const auto end =
        stream->pending.begin() + std::min<qsizetype>(stream->pending.size(), unitSamples);
    const bool sound = std::any_of(stream->pending.begin(), end, [](float v) { return v != 0; });
    // The scan above must come first, as erasing invalidates `end`.
    stream->pending.erase(stream->pending.begin(), end);
    if (sound)
        ++stream->wordsInSegment;
}

// Owns the strings and the pointer array that `c` refers to, so one delete in destroyResult()
// frees them all.
struct Result {
    SherpaOnnxOnlineRecognizerResult c{};
    std::string text;
    std::vector<std::string> tokens;
    std::vector<const char*> tokenPointers;
};

const SherpaOnnxOnlineRecognizerResult* getResult(const SherpaOnnxOnlineRecognizer*,
                                                  const SherpaOnnxOnlineStream* s)
{
    auto* result = new Result;
    const int words = asStream(s)->wordsInSegment;
    result->text = libraryTextFor(words).toStdString();
    // As the library hands them out: the word mark already turned into a space.
    result->tokens.assign(size_t(words), " \xEA\xB0\x80"); // " 가"
    // Pointers are taken only once the vector is full; adding tokens later could move the strings
    // and leave them dangling.
    for (const std::string& token : result->tokens)
        result->tokenPointers.push_back(token.c_str());
    result->c.text = result->text.c_str();
    result->c.tokens_arr = result->tokenPointers.data();
    result->c.count = int32_t(words);
    return &result->c;
}

void destroyResult(const SherpaOnnxOnlineRecognizerResult* r)
{
    // `c` is the first member, so its address is the Result's.
    delete reinterpret_cast<const Result*>(r);
}

void resetStream(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.resets;
    // Only the word count restarts; pending audio stays and is decoded into the next segment.
    asStream(s)->wordsInSegment = 0;
}

void inputFinished(const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.inputFinishedCalls;
    asStream(s)->finished = true;
}

int32_t isEndpoint(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    std::lock_guard lock(g_state.mutex);
    // With endpointAfterUnits at 2, the answer turns to 1 at the second word and stays so until
    // resetStream().
    return g_state.endpointAfterUnits > 0 &&
           asStream(s)->wordsInSegment >= g_state.endpointAfterUnits;
}

} // namespace

State& state()
{
    return g_state;
}

State& reset()
{
    // Cleared field by field, since the mutex keeps State from being assigned as a whole; a new
    // field needs its own line here.
    std::lock_guard lock(g_state.mutex);
    g_state.endpointAfterUnits = 0;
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
    return g_state;
}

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
    return table;
}

} // namespace FakeSherpaOnnx
