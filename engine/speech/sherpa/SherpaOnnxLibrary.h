/*
 * Mirrors the C structs passed to and from a library opened with dlopen, pins their sizes, and
 * declares the table of functions it is called through. A caller fills a config, creates a
 * recognizer and from it a stream, feeds samples, decodes and reads a result; recognizers, streams
 * and results each go back through their own destroy function. The compiler cannot compare these
 * declarations with the library, so a field added, dropped or moved shifts what follows, and the
 * static_asserts catch only some of such slips.
 */
#pragma once

// The part of the sherpa-onnx C API (tag v1.13.4) that the backend uses, declared here because
// the library is opened at run time. Layouts must match that tag exactly: nested config
// structs grow between releases.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {

struct SherpaOnnxOnlineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};

struct SherpaOnnxOnlineParaformerModelConfig {
    const char* encoder;
    const char* decoder;
};

// A struct around one pointer has the pointer's own size and alignment, 8 bytes here, so nesting
// it costs nothing in the layout.
struct SherpaOnnxOnlineZipformer2CtcModelConfig {
    const char* model;
};

struct SherpaOnnxOnlineNemoCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOnlineToneCtcModelConfig {
    const char* model;
};

// An int32_t that stands alone before a pointer is followed by 4 bytes of padding, so num_threads,
// debug and tokens_buf_size take 8 bytes each. Swapping two pointers would keep the size at 136
// and pass the assert.
struct SherpaOnnxOnlineModelConfig {
    SherpaOnnxOnlineTransducerModelConfig transducer;
    SherpaOnnxOnlineParaformerModelConfig paraformer;
    SherpaOnnxOnlineZipformer2CtcModelConfig zipformer2_ctc;
    const char* tokens;
    int32_t num_threads;
    const char* provider;
    int32_t debug;
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* tokens_buf;
    int32_t tokens_buf_size;
    SherpaOnnxOnlineNemoCtcModelConfig nemo_ctc;
    SherpaOnnxOnlineToneCtcModelConfig t_one_ctc;
};

// First member of both the online and the offline recognizer config, so a change here shifts
// everything in both.
struct SherpaOnnxFeatureConfig {
    int32_t sample_rate;
    int32_t feature_dim;
};

struct SherpaOnnxOnlineCtcFstDecoderConfig {
    const char* graph;
    int32_t max_active;
};

// Last member of both recognizer configs; growing it changes their total sizes but no earlier
// offset.
struct SherpaOnnxHomophoneReplacerConfig {
    const char* dict_dir;
    const char* lexicon;
    const char* rule_fsts;
};

struct SherpaOnnxOnlineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOnlineModelConfig model_config;
    const char* decoding_method;
    // Counts only for modified_beam_search, which hotwords need as well; greedy_search keeps a
    // single path.
    int32_t max_active_paths;
    // A C flag: the three rules below matter only when it is nonzero.
    int32_t enable_endpoint;
    // Times are in seconds. rule1 ends an utterance on silence even when nothing was decoded,
    // rule2 only after something was, and rule3 on length alone.
    float rule1_min_trailing_silence;
    float rule2_min_trailing_silence;
    float rule3_min_utterance_length;
    const char* hotwords_file;
    float hotwords_score;
    SherpaOnnxOnlineCtcFstDecoderConfig ctc_fst_decoder_config;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    const char* hotwords_buf;
    int32_t hotwords_buf_size;
    SherpaOnnxHomophoneReplacerConfig hr;
};

// Allocated by the library along with the strings and arrays it points to. Copy what is needed
// before handing it to destroyOnlineRecognizerResult.
struct SherpaOnnxOnlineRecognizerResult {
    const char* text;
    const char* tokens;
    const char* const* tokens_arr;
    float* timestamps;
    // Number of entries in tokens_arr, and in timestamps when that is not null.
    int32_t count;
    const char* json;
};

// Left incomplete on purpose: code here can only pass pointers on, and the library alone creates
// and frees the objects.
struct SherpaOnnxOnlineRecognizer;
struct SherpaOnnxOnlineStream;

// Offline (whole-utterance) recognition, for the second pass over a finished segment. Only the
// transducer is used; the other model kinds are declared for the layout alone.
struct SherpaOnnxOfflineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};

// Stands for every offline model kind that is described by one file. Only the layout has to agree
// with the library, not the type's name.
struct SherpaOnnxOfflineOneFileModelConfig {
    const char* model;
};

// Four pointers and three int32_t make 44 bytes, rounded up to 48 because the struct is aligned to
// 8.
struct SherpaOnnxOfflineWhisperModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineCanaryModelConfig {
    const char* encoder;
    const char* decoder;
    const char* src_lang;
    const char* tgt_lang;
    int32_t use_pnc;
};

// The two flags share one 8-byte slot, so this is 32 bytes with no padding.
struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    int32_t use_punct;
    int32_t use_itn;
};

struct SherpaOnnxOfflineTwoFileModelConfig {
    const char* encoder;
    const char* decoder;
};

struct SherpaOnnxOfflineMoonshineModelConfig {
    const char* preprocessor;
    const char* encoder;
    const char* uncached_decoder;
    const char* cached_decoder;
    const char* merged_decoder;
};

// 12 bytes of content, padded to 16.
struct SherpaOnnxOfflineLMConfig {
    const char* model;
    float scale;
};

struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char* model;
    const char* language;
    int32_t use_itn;
};

// The four numbers from max_new_tokens to seed fill 16 bytes, so language follows without a gap;
// itn stands alone and is padded, for 88 bytes in all.
struct SherpaOnnxOfflineFunASRNanoModelConfig {
    const char* encoder_adaptor;
    const char* llm;
    const char* embedding;
    const char* tokenizer;
    const char* system_prompt;
    const char* user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* language;
    int32_t itn;
    const char* hotwords;
};

// Five 4-byte numbers end at offset 52, so hotwords starts at 56 and the struct is 64 bytes.
struct SherpaOnnxOfflineQwen3ASRModelConfig {
    const char* conv_frontend;
    const char* encoder;
    const char* decoder;
    const char* tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* hotwords;
};

// Has to be complete although only the transducer is used: the recognizer config embeds it by
// value, so a missing tail would move lm_config and all after it.
struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineOneFileModelConfig paraformer;
    SherpaOnnxOfflineOneFileModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineOneFileModelConfig tdnn;
    const char* tokens;
    // Shares 8 bytes with debug here, whereas in the online config provider stands between the
    // two.
    int32_t num_threads;
    int32_t debug;
    const char* provider;
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* telespeech_ctc;
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineTwoFileModelConfig fire_red_asr;
    SherpaOnnxOfflineOneFileModelConfig dolphin;
    SherpaOnnxOfflineOneFileModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineOneFileModelConfig wenet_ctc;
    SherpaOnnxOfflineOneFileModelConfig omnilingual;
    SherpaOnnxOfflineOneFileModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineOneFileModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

// Not the online config with another model: lm_config comes before decoding_method, and there are
// no endpoint rules or hotwords buffer.
struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;
    const char* decoding_method;
    int32_t max_active_paths;
    const char* hotwords_file;
    float hotwords_score;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
};

// The order differs from the online result, with timestamps and count ahead of tokens, so a
// pointer to one must never be read as the other.
struct SherpaOnnxOfflineRecognizerResult {
    const char* text;
    float* timestamps;
    int32_t count;
    const char* tokens;
    const char* const* tokens_arr;
    const char* json;
    const char* lang;
    const char* emotion;
    const char* event;
    float* durations;
    float* ys_log_probs;
    const float* segment_timestamps;
    const float* segment_durations;
    const char* segment_texts;
    const char* const* segment_texts_arr;
    // Belongs to the segment arrays; count above is for the tokens.
    int32_t segment_count;
};

struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

} // extern "C"

static_assert(sizeof(void*) == 8, "the layouts below are checked for 64-bit targets");
// A size does not catch a field that fits into padding: another int32_t right after
// tokens_buf_size would still give 136.
static_assert(sizeof(SherpaOnnxOnlineModelConfig) == 136);
static_assert(sizeof(SherpaOnnxFeatureConfig) == 8);
static_assert(sizeof(SherpaOnnxOnlineCtcFstDecoderConfig) == 16);
static_assert(sizeof(SherpaOnnxHomophoneReplacerConfig) == 24);
static_assert(sizeof(SherpaOnnxOnlineRecognizerConfig) == 272);
static_assert(sizeof(SherpaOnnxOnlineRecognizerResult) == 48);
static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
// The model structs before tokens take 24 + 8 + 8 + 48 + 8 = 96 bytes; tokens, num_threads with
// debug, provider, model_type and modeling_unit add 8 each, which makes 136.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, bpe_vocab) == 136);
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);
// feat_config, model_config and lm_config: 8 + 504 + 16 = 528.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
static_assert(sizeof(SherpaOnnxOfflineRecognizerResult) == 128);
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, tokens_arr) == 32);

// The C functions the decode loop calls, as a table so that tests can supply their own.
struct SherpaOnnxFunctions {
    // load() finds symbols by its own strings, not by these member names. A new slot needs a
    // bind() line there too, or it stays null in a table that is returned as complete.
    const char* (*getVersionStr)() = nullptr;
    // Returns null when the config or its model files are unusable.
    const SherpaOnnxOnlineRecognizer* (*createOnlineRecognizer)(
        const SherpaOnnxOnlineRecognizerConfig*) = nullptr;
    void (*destroyOnlineRecognizer)(const SherpaOnnxOnlineRecognizer*) = nullptr;
    const SherpaOnnxOnlineStream* (*createOnlineStream)(const SherpaOnnxOnlineRecognizer*) =
        nullptr;
    const SherpaOnnxOnlineStream* (*createOnlineStreamWithHotwords)(
        const SherpaOnnxOnlineRecognizer*, const char*) = nullptr;
    void (*destroyOnlineStream)(const SherpaOnnxOnlineStream*) = nullptr;
    // `n` counts mono samples, not bytes.
    void (*onlineStreamAcceptWaveform)(const SherpaOnnxOnlineStream*, int32_t sampleRate,
                                       const float* samples, int32_t n) = nullptr;
    // Nonzero while enough frames wait for a decoding step. decodeOnlineStream may be called only
    // then, so the two belong in a loop.
    int32_t (*isOnlineStreamReady)(const SherpaOnnxOnlineRecognizer*,
                                   const SherpaOnnxOnlineStream*) = nullptr;
    void (*decodeOnlineStream)(const SherpaOnnxOnlineRecognizer*,
                               const SherpaOnnxOnlineStream*) = nullptr;
    // Each call allocates a new result, which the caller must destroy even when its text is empty.
    const SherpaOnnxOnlineRecognizerResult* (*getOnlineStreamResult)(
        const SherpaOnnxOnlineRecognizer*, const SherpaOnnxOnlineStream*) = nullptr;
    void (*destroyOnlineRecognizerResult)(const SherpaOnnxOnlineRecognizerResult*) = nullptr;
    // Starts the next utterance on the same stream, so the result has to be read first.
    void (*onlineStreamReset)(const SherpaOnnxOnlineRecognizer*,
                              const SherpaOnnxOnlineStream*) = nullptr;
    // No samples may follow this; the frames still waiting are then decoded until the stream is no
    // longer ready.
    void (*onlineStreamInputFinished)(const SherpaOnnxOnlineStream*) = nullptr;
    int32_t (*onlineStreamIsEndpoint)(const SherpaOnnxOnlineRecognizer*,
                                      const SherpaOnnxOnlineStream*) = nullptr;

    const SherpaOnnxOfflineRecognizer* (*createOfflineRecognizer)(
        const SherpaOnnxOfflineRecognizerConfig*) = nullptr;
    void (*destroyOfflineRecognizer)(const SherpaOnnxOfflineRecognizer*) = nullptr;
    const SherpaOnnxOfflineStream* (*createOfflineStream)(const SherpaOnnxOfflineRecognizer*) =
        nullptr;
    const SherpaOnnxOfflineStream* (*createOfflineStreamWithHotwords)(
        const SherpaOnnxOfflineRecognizer*, const char*) = nullptr;
    void (*destroyOfflineStream)(const SherpaOnnxOfflineStream*) = nullptr;
    // Called once per stream, with the whole segment, before decodeOfflineStream.
    void (*acceptWaveformOffline)(const SherpaOnnxOfflineStream*, int32_t sampleRate,
                                  const float* samples, int32_t n) = nullptr;
    // Throws whatever onnxruntime throws when the model fails on this input.
    void (*decodeOfflineStream)(const SherpaOnnxOfflineRecognizer*,
                                const SherpaOnnxOfflineStream*) = nullptr;
    // Takes the stream alone, unlike its online counterpart, and has a result to give only after
    // decoding.
    const SherpaOnnxOfflineRecognizerResult* (*getOfflineStreamResult)(
        const SherpaOnnxOfflineStream*) = nullptr;
    void (*destroyOfflineRecognizerResult)(const SherpaOnnxOfflineRecognizerResult*) = nullptr;
};

// Opens libsherpa-onnx-c-api.so with dlopen. The library stays loaded for the process's life
// (onnxruntime does not survive being unloaded).
namespace SherpaOnnxLibrary {

// <folder of the executable>/sherpa-onnx/libsherpa-onnx-c-api.so in the build tree, or the
// installed program's private library folder (lib/wordlark).
QString defaultPath();
// The function table, or null with the reason in `error` (missing file, missing symbol).
std::shared_ptr<const SherpaOnnxFunctions> load(const QString& path, QString* error = nullptr);
// defaultPath(), loaded once per process.
std::shared_ptr<const SherpaOnnxFunctions> loadDefault(QString* error = nullptr);

} // namespace SherpaOnnxLibrary
