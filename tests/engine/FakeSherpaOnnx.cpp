#include "FakeSherpaOnnx.h"

#include <chrono>
#include <thread>

namespace FakeSherpaOnnx {
namespace {

State g_state;

struct Stream {
    long long pending = 0;
    long long decodedInSegment = 0;
    bool finished = false;
};

struct Recognizer {
    int unused = 0;
};

Stream* asStream(const SherpaOnnxOnlineStream* s)
{
    return reinterpret_cast<Stream*>(const_cast<SherpaOnnxOnlineStream*>(s));
}

int unitsOf(const Stream* s)
{
    return int((s->decodedInSegment + unitSamples - 1) / unitSamples);
}

const char* version()
{
    return "fake";
}

const SherpaOnnxOnlineRecognizer* createRecognizer(const SherpaOnnxOnlineRecognizerConfig* config)
{
    std::lock_guard lock(g_state.mutex);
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
}

const SherpaOnnxOnlineStream* createStream(const SherpaOnnxOnlineRecognizer*)
{
    std::lock_guard lock(g_state.mutex);
    ++g_state.streamsCreated;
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

void acceptWaveform(const SherpaOnnxOnlineStream* s, int32_t rate, const float*, int32_t n)
{
    std::lock_guard lock(g_state.mutex);
    g_state.acceptedSampleRate = rate;
    g_state.acceptedSamples += n;
    asStream(s)->pending += n;
}

int32_t isReady(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    const Stream* stream = asStream(s);
    return stream->pending >= unitSamples || (stream->finished && stream->pending > 0);
}

void decode(const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream* s)
{
    int delay = 0;
    {
        std::lock_guard lock(g_state.mutex);
        delay = g_state.decodeDelayMs;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Stream* stream = asStream(s);
    const long long step = std::min<long long>(stream->pending, unitSamples);
    stream->pending -= step;
    stream->decodedInSegment += step;
}

struct Result {
    SherpaOnnxOnlineRecognizerResult c{};
    std::string text;
};

const SherpaOnnxOnlineRecognizerResult* getResult(const SherpaOnnxOnlineRecognizer*,
                                                  const SherpaOnnxOnlineStream* s)
{
    auto* result = new Result;
    result->text = textFor(unitsOf(asStream(s))).toStdString();
    result->c.text = result->text.c_str();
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
    asStream(s)->decodedInSegment = 0;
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
    return g_state.endpointAfterUnits > 0 && unitsOf(asStream(s)) >= g_state.endpointAfterUnits;
}

} // namespace

State& state()
{
    return g_state;
}

State& reset()
{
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
