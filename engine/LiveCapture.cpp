#include "LiveCapture.h"

#include "AudioServerAccess.h"
#include "TranscriberFailure.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

namespace {

// A working device delivers audio all the time (silence is audio too); when nothing has come
// for this long, the device or the sound server is gone. Qt's PulseAudio source keeps running
// without a word when its server disappears, so this is the one sure sign.
constexpr int stallMilliseconds = 1500;
// Some servers take a couple of seconds to deliver the first audio of a new stream.
constexpr int firstDataMilliseconds = 5000;

// The input the user chose in the desktop's sound settings. Qt 6.4 marks no PulseAudio source
// as the default (it compares them with the default sink), so its own default input is merely
// the first one listed; the server knows which one was chosen.
QAudioDevice defaultInput()
{
    if (const auto chosen = AudioServerAccess::defaultSourceName()) {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice& input : inputs) {
            if (QString::fromUtf8(input.id()) == *chosen)
                return input;
        }
    }
    return QMediaDevices::defaultAudioInput();
}

} // namespace

// One opened device, owned by the capture thread.
struct LiveCapture::Source {
    std::unique_ptr<QAudioSource> audio;
    // Owned by the audio source, which deletes it by itself when its server connection fails
    // (and only then reports that it stopped): this must see that deletion.
    QPointer<QIODevice> input;
    QAudioFormat format;
    BlockHandler onBlock;
    FailureHandler onFailure;
    QByteArray pending;
    QString description;
    std::unique_ptr<QTimer> watchdog;
    QElapsedTimer sinceData;
    bool gotData = false;

    void deliver(bool partialToo)
    {
        if (input) {
            const QByteArray bytes = input->readAll();
            if (!bytes.isEmpty()) {
                sinceData.restart();
                gotData = true;
            }
            pending += bytes;
        }
        const qsizetype frameBytes = format.bytesPerFrame();
        const qsizetype blockBytes = format.bytesForFrames(blockFrames);
        const int channels = format.channelCount();
        const int rate = format.sampleRate();
        qsizetype offset = 0;
        while (pending.size() - offset >= blockBytes ||
               (partialToo && pending.size() - offset >= frameBytes)) {
            const qsizetype bytes = std::min(blockBytes, pending.size() - offset);
            const qsizetype frames = bytes / frameBytes;
            const auto* samples = reinterpret_cast<const float*>(pending.constData() + offset);
            if (onBlock)
                onBlock(samples, frames, channels, rate);
            offset += frames * frameBytes;
        }
        pending.remove(0, offset);
    }

    void close()
    {
        if (watchdog)
            watchdog.release()->deleteLater();
        if (audio) {
            QObject::disconnect(audio.get(), nullptr, nullptr, nullptr);
            if (input)
                QObject::disconnect(input, nullptr, nullptr, nullptr);
            // A source that stopped by itself has nothing left to stop, and its device may be gone.
            if (audio->state() != QAudio::StoppedState)
                audio->stop();
            // Possibly inside one of its own signals: delete it once that has returned.
            audio.release()->deleteLater();
        }
        input = nullptr;
        onBlock = nullptr;
        onFailure = nullptr;
    }

    void failed(const QString& what, int code)
    {
        const FailureHandler report = onFailure;
        const QString device = description;
        close();
        if (report)
            report(
                PlatformError(QStringLiteral("QtMultimedia.QAudioSource"), code, what.arg(device)));
    }
};

LiveCapture::LiveCapture() : m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("wordlark-capture"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

LiveCapture::~LiveCapture()
{
    // The device and the context must go on their own thread before it ends: work merely
    // queued there would be dropped unrun when the thread quits, and the device destroyed
    // later from another thread. The program is ending (or a test), so waiting here is fine.
    std::shared_ptr<Source> source = std::move(m_source);
    m_running = false;
    QObject* context = m_context.release();
    QMetaObject::invokeMethod(
        context,
        [source, context] {
            if (source)
                source->close();
            // Devices closed earlier, and just now, are deleted before the thread ends.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void LiveCapture::start(std::optional<QAudioDevice> device, BlockHandler onBlock,
                        FailureHandler onFailure)
{
    cancel();
    auto source = std::make_shared<Source>();
    source->onBlock = std::move(onBlock);
    source->onFailure = std::move(onFailure);
    m_source = source;
    m_running = true;
    QObject* context = m_context.get();
    QMetaObject::invokeMethod(
        context,
        [source, device, context] {
            if (!source->onBlock && !source->onFailure)
                return; // cancelled before it could open
            const QAudioDevice input = device ? *device : defaultInput();
            QAudioFormat format = input.preferredFormat();
            if (input.isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0) {
                const FailureHandler report = source->onFailure;
                source->close();
                if (report)
                    report(PlatformError(TranscriberFailureError::domain,
                                         qint64(TranscriberFailure::noMicrophone),
                                         message(TranscriberFailure::noMicrophone))
                               .setDuringStart());
                return;
            }
            format.setSampleFormat(QAudioFormat::Float);
            source->format = format;
            source->description = input.description();
            source->audio = std::make_unique<QAudioSource>(input, format);
            // A few blocks of slack so that a busy moment does not drop audio.
            source->audio->setBufferSize(qsizetype(format.bytesForFrames(blockFrames)) * 2);
            source->input = source->audio->start();
            if (!source->input || source->audio->error() != QAudio::NoError) {
                source->failed(QStringLiteral("오디오 입력 장치 \"%1\"을(를) 시작하지 못했습니다."),
                               source->audio ? int(source->audio->error()) : -1);
                return;
            }
            QObject::connect(source->input, &QIODevice::readyRead, context,
                             [source] { source->deliver(false); });
            source->sinceData.start();
            source->watchdog = std::make_unique<QTimer>();
            source->watchdog->setInterval(stallMilliseconds / 3);
            QObject::connect(source->watchdog.get(), &QTimer::timeout, context, [source] {
                if (!source->audio)
                    return;
                source->deliver(false);
                if (source->audio &&
                    (source->audio->error() != QAudio::NoError ||
                     source->sinceData.elapsed() >
                         (source->gotData ? stallMilliseconds : firstDataMilliseconds)))
                    source->failed(QStringLiteral("오디오 입력 장치 \"%1\"에서 소리가 더 이상 "
                                                  "들어오지 않습니다. 마이크 연결과 소리 "
                                                  "서버를 확인해 주세요."),
                                   int(source->audio->error()));
            });
            source->watchdog->start();
            // A source that stops by itself (server gone, device unplugged) has failed.
            QObject::connect(source->audio.get(), &QAudioSource::stateChanged, context,
                             [source](QAudio::State state) {
                                 if (!source->audio || state != QAudio::StoppedState)
                                     return;
                                 // What the device still holds, unless it went with the
                                 // connection.
                                 if (source->input && source->audio->error() == QAudio::NoError)
                                     source->deliver(true);
                                 source->failed(QStringLiteral("오디오 입력 장치 \"%1\"의 "
                                                               "연결이 끊어졌습니다."),
                                                int(source->audio->error()));
                             });
        },
        Qt::QueuedConnection);
}

void LiveCapture::stop(std::function<void()> then)
{
    std::shared_ptr<Source> source = std::move(m_source);
    m_running = false;
    if (!source) {
        if (then)
            QMetaObject::invokeMethod(m_context.get(), std::move(then), Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        m_context.get(),
        [source, then = std::move(then)] {
            if (source->audio) {
                source->deliver(true);
                source->close();
            }
            if (then)
                then();
        },
        Qt::QueuedConnection);
}

void LiveCapture::cancel()
{
    std::shared_ptr<Source> source = std::move(m_source);
    m_running = false;
    if (!source)
        return;
    QMetaObject::invokeMethod(
        m_context.get(), [source] { source->close(); }, Qt::QueuedConnection);
}
