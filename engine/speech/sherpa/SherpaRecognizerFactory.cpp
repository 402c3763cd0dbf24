#include "SherpaRecognizerFactory.h"

#include "KoreanParticle.h"
#include "PlatformError.h"
#include "ResidentMemory.h"
#include "SherpaStreamingSession.h"

#include <QFile>
#include <QSet>

namespace {

// A recognizer's weights and buffers are hundreds of megabytes; glibc keeps freed pages for
// later allocations unless asked to hand them back.
void returnFreedMemory()
{
    ResidentMemory::trimHeap();
    // The runtime's code (some 24 MB once touched) is only needed again at the next load.
    ResidentMemory::dropLibraryPages(
        {QStringLiteral("libonnxruntime.so"), QStringLiteral("libsherpa-onnx-c-api.so")});
}

// A verified model's files, as the paths the library is given.
struct TransducerFiles {
    explicit TransducerFiles(const KoreanModel& model)
        : encoder(path(model, "encoder.onnx")), decoder(path(model, "decoder.onnx")),
          joiner(path(model, "joiner.onnx")), tokens(path(model, "tokens.txt")),
          vocab(path(model, "bpe.vocab"))
    {}
    static QByteArray path(const KoreanModel& model, const char* name)
    {
        return QFile::encodeName(model.path(QString::fromLatin1(name)));
    }
    QByteArray encoder, decoder, joiner, tokens, vocab;
};

// What the live and the offline recognizer share; their configurations name these alike.
template <typename Config> void configureTransducer(Config& config, const TransducerFiles& files)
{
    config.feat_config.sample_rate = SherpaStreamingSession::sampleRate;
    config.feat_config.feature_dim = 80;
    config.model_config.transducer.encoder = files.encoder.constData();
    config.model_config.transducer.decoder = files.decoder.constData();
    config.model_config.transducer.joiner = files.joiner.constData();
    config.model_config.tokens = files.tokens.constData();
    config.model_config.num_threads = 2;
    config.model_config.provider = "cpu";
    // Hotwords (the dictionary's spoken forms) are matched on BPE pieces, which needs beam
    // search and the vocabulary; the library never reads bpe.model itself.
    config.model_config.modeling_unit = "bpe";
    config.model_config.bpe_vocab = files.vocab.constData();
    config.decoding_method = "modified_beam_search";
    config.max_active_paths = 4;
    config.hotwords_score = 1.5f;
}

} // namespace

std::shared_ptr<const SherpaOnnxOnlineRecognizer>
SherpaRecognizerFactory::createRecognizer(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                                          const KoreanModel& model)
{
    const TransducerFiles files(model);
    SherpaOnnxOnlineRecognizerConfig config{};
    configureTransducer(config, files);
    config.enable_endpoint = 1;
    config.rule1_min_trailing_silence = 2.4f;
    config.rule2_min_trailing_silence = 1.2f;
    config.rule3_min_utterance_length = 20.0f;

    const SherpaOnnxOnlineRecognizer* recognizer = api->createOnlineRecognizer(&config);
    if (!recognizer)
        throw PlatformError(
            errorDomain, 2,
            QStringLiteral("%1 의 한국어 음성 인식 모델을 불러오지 못했습니다. "
                           "%2 모델을 다시 설치해 주세요.")
                .arg(model.folder(), KoreanParticle::attach(KoreanModel::installCommand(),
                                                            KoreanParticle::Particle::Direction)))
            .setDuringStart();
    return std::shared_ptr<const SherpaOnnxOnlineRecognizer>(
        recognizer, [api](const SherpaOnnxOnlineRecognizer* r) {
            api->destroyOnlineRecognizer(r);
            returnFreedMemory();
        });
}

std::shared_ptr<const SherpaOnnxOfflineRecognizer>
SherpaRecognizerFactory::createSecondPassRecognizer(
    const std::shared_ptr<const SherpaOnnxFunctions>& api, const KoreanModel& model)
{
    const TransducerFiles files(model);
    SherpaOnnxOfflineRecognizerConfig config{};
    configureTransducer(config, files);

    const SherpaOnnxOfflineRecognizer* recognizer = api->createOfflineRecognizer(&config);
    if (!recognizer)
        throw PlatformError(
            errorDomain, 5,
            QStringLiteral("%1 의 모델을 불러오지 못했습니다.").arg(model.folder()));
    return std::shared_ptr<const SherpaOnnxOfflineRecognizer>(
        recognizer, [api](const SherpaOnnxOfflineRecognizer* r) {
            api->destroyOfflineRecognizer(r);
            returnFreedMemory();
        });
}

QString SherpaRecognizerFactory::hotwordList(const QStringList& phrases)
{
    QStringList lines;
    lines.reserve(phrases.size());
    // Tens of thousands of entries: a linear look-up, not a search of the list so far.
    QSet<QString> seen;
    seen.reserve(phrases.size());
    for (QString phrase : phrases) {
        for (QChar& c : phrase) {
            if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('#') ||
                c == QLatin1Char('@') || c.isSpace())
                c = QLatin1Char(' ');
        }
        phrase = phrase.simplified();
        if (!phrase.isEmpty() && !seen.contains(phrase)) {
            seen.insert(phrase);
            lines << phrase;
        }
    }
    return lines.join(QLatin1Char('\n'));
}
