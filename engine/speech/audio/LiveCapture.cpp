#include "LiveCapture.h"

#include "KoreanParticle.h"
#include "PulseConnection.h"
#include "TranscriberFailure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// A working device delivers audio all the time (silence is audio too); when nothing has come
// for this long, the device is gone or stuck.
constexpr int stallMilliseconds = 1500;
// Some servers take a couple of seconds to deliver the first audio of a new stream.
constexpr int firstDataMilliseconds = 5000;
// What the recognizer wants; the sound server converts whatever the device records.
constexpr int captureRate = 16000;
const QString audioDomain = QStringLiteral("PulseAudio");

} // namespace

// One capture on a connection of its own to the sound server (PulseAudio, or PipeWire's
// PulseAudio service). Each capture connects anew, so a server that was restarted since the
// last one is simply used; a shared connection would never come back once its server went
// away. The server's callbacks run on its client library's thread with the loop locked;
// everything else runs on the capture thread.
struct LiveCapture::Source {
    BlockHandler onBlock;
    FailureHandler onFailure;
    std::optional<QString> deviceName; // the server's default source when absent
    bool namedByCaller = false;
    QString description;
    // The user's choice, looked up before the default; told when the server does not have it.
    QString preferred;
    std::function<void()> onFallback;
    bool lookingUpPreferred = false;

    PulseConnection server;
    pa_stream* stream = nullptr;
    // Failed, stopped or cancelled: nothing more is handed over, and the failure is told once.
    std::atomic<bool> ended{false};
    std::atomic<bool> streaming{false};
    std::atomic<bool> gotData{false};
    std::atomic<qint64> lastData{0};
    QElapsedTimer clock;
    std::vector<float> pending; // under the loop's lock
    std::unique_ptr<QTimer> watchdog;

    ~Source() { teardown(); }

    // Capture thread. False when not even the connection could be begun.
    bool open()
    {
        clock.start();
        return server.open([this](pa_context* context) {
            pa_context_set_state_callback(context, &Source::contextChanged, this);
        });
    }

    // Capture thread; waits for the client library's thread to end.
    void teardown()
    {
        if (watchdog)
            watchdog.release()->deleteLater();
        server.close([this] {
            ended = true;
            closeStreamLocked();
        });
    }

    void closeStreamLocked()
    {
        if (!stream)
            return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // Capture thread: hands over what the server still holds, down to a last partial block.
    void finish()
    {
        if (server.isOpen()) {
            server.lock();
            if (!ended) {
                readLocked();
                deliverLocked(true);
                ended = true;
            }
            server.unlock();
        }
        teardown();
    }

    // Tells the failure once; nothing is handed over after it. Called with the loop locked.
    void failLocked(const QString& what, int code, bool duringStart)
    {
        if (ended.exchange(true))
            return;
        const FailureHandler report = std::move(onFailure);
        onBlock = nullptr;
        onFailure = nullptr;
        if (!report)
            return;
        const QString device =
            !description.isEmpty() ? description : deviceName.value_or(QStringLiteral("기본 입력"));
        // "%2", where a message has it, is the particle after the quoted name.
        const QString message =
            what.contains(QLatin1String("%2"))
                ? what.arg(device, KoreanParticle::particle(u'"' + device + u'"',
                                                            KoreanParticle::Particle::Object))
                : what.arg(device);
        PlatformError error(audioDomain, code, message);
        if (duringStart)
            error.setDuringStart();
        report(error);
    }
    void failNoMicrophoneLocked()
    {
        if (ended.exchange(true))
            return;
        const FailureHandler report = std::move(onFailure);
        onBlock = nullptr;
        onFailure = nullptr;
        if (report)
            report(PlatformError(TranscriberFailureError::domain,
                                 qint64(TranscriberFailure::noMicrophone),
                                 message(TranscriberFailure::noMicrophone))
                       .setDuringStart());
    }

    void readLocked()
    {
        if (!stream)
            return;
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            const size_t samples = bytes / sizeof(float);
            if (data) {
                const auto* floats = static_cast<const float*>(data);
                pending.insert(pending.end(), floats, floats + samples);
            } else {
                pending.insert(pending.end(), samples, 0.0f); // a hole: silence
            }
            pa_stream_drop(stream);
            lastData = clock.elapsed();
            gotData = true;
        }
    }

    void deliverLocked(bool partialToo)
    {
        size_t offset = 0;
        while (!ended && onBlock &&
               (pending.size() - offset >= size_t(blockFrames) ||
                (partialToo && pending.size() > offset))) {
            const size_t frames = std::min(size_t(blockFrames), pending.size() - offset);
            onBlock(pending.data() + offset, qsizetype(frames), 1, captureRate);
            offset += frames;
        }
        pending.erase(pending.begin(), pending.begin() + qsizetype(offset));
    }

    void connectStreamLocked(const QString& name)
    {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = captureRate;
        spec.channels = 1;
        pa_context* context = server.context();
        stream = pa_stream_new(context, "Wordlark 받아쓰기", &spec, nullptr);
        if (!stream) {
            failLocked(QStringLiteral("오디오 입력 장치 \"%1\"%2 시작하지 못했습니다."),
                       pa_context_errno(context), true);
            return;
        }
        pa_stream_set_state_callback(stream, &Source::streamChanged, this);
        pa_stream_set_read_callback(stream, &Source::readable, this);
        // Blocks of about 64 ms, so that partial results keep up with speech.
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(blockFrames * sizeof(float));
        const QByteArray device = name.toUtf8();
        if (pa_stream_connect_record(stream, device.constData(), &attributes,
                                     PA_STREAM_ADJUST_LATENCY) < 0)
            failLocked(QStringLiteral("오디오 입력 장치 \"%1\"%2 시작하지 못했습니다."),
                       pa_context_errno(context), true);
    }

    static void contextChanged(pa_context* context, void* data)
    {
        auto* self = static_cast<Source*>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            // The device the caller named, the one chosen in Wordlark's settings, or the one
            // chosen in the desktop's sound settings.
            self->lookingUpPreferred = !self->deviceName && !self->preferred.isEmpty();
            const std::optional<QString> name = self->lookingUpPreferred
                                                    ? std::optional<QString>(self->preferred)
                                                    : self->deviceName;
            pa_operation* operation =
                name ? pa_context_get_source_info_by_name(context, name->toUtf8().constData(),
                                                          &Source::sourceFound, self)
                     : pa_context_get_server_info(context, &Source::serverFound, self);
            if (operation)
                pa_operation_unref(operation);
            else
                self->failNoMicrophoneLocked();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (self->streaming)
                self->failLocked(QStringLiteral("오디오 입력 장치 \"%1\"의 연결이 끊어졌습니다."),
                                 pa_context_errno(context), false);
            else
                self->failNoMicrophoneLocked();
            break;
        default:
            break;
        }
    }

    static void serverFound(pa_context* context, const pa_server_info* info, void* data)
    {
        auto* self = static_cast<Source*>(data);
        if (!info || !info->default_source_name || !*info->default_source_name) {
            self->failNoMicrophoneLocked();
            return;
        }
        self->deviceName = QString::fromUtf8(info->default_source_name);
        pa_operation* operation = pa_context_get_source_info_by_name(
            context, info->default_source_name, &Source::sourceFound, self);
        if (operation)
            pa_operation_unref(operation);
        else
            self->failNoMicrophoneLocked();
    }

    static void sourceFound(pa_context* context, const pa_source_info* info, int last, void* data)
    {
        auto* self = static_cast<Source*>(data);
        if (self->ended)
            return;
        if (last != 0) {
            if (self->stream)
                return;
            if (std::exchange(self->lookingUpPreferred, false)) {
                // The chosen microphone is not connected: the default one will do, and the
                // user is told.
                if (self->onFallback)
                    self->onFallback();
                pa_operation* operation =
                    pa_context_get_server_info(context, &Source::serverFound, self);
                if (operation)
                    pa_operation_unref(operation);
                else
                    self->failNoMicrophoneLocked();
                return;
            }
            // The end of the answer, or an error (no such source): no stream means no device.
            self->failNoMicrophoneLocked();
            return;
        }
        if (!info || self->stream)
            return;
        const bool chosen = self->namedByCaller || std::exchange(self->lookingUpPreferred, false);
        // A monitor records what the speakers play; the desktop's default may be one when
        // there is no microphone at all.
        if (!chosen && info->monitor_of_sink != PA_INVALID_INDEX) {
            self->failNoMicrophoneLocked();
            return;
        }
        self->description = QString::fromUtf8(info->description ? info->description : info->name);
        self->connectStreamLocked(QString::fromUtf8(info->name));
    }

    static void streamChanged(pa_stream* stream, void* data)
    {
        auto* self = static_cast<Source*>(data);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            self->streaming = true;
            self->lastData = self->clock.elapsed();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            if (self->streaming)
                self->failLocked(QStringLiteral("오디오 입력 장치 \"%1\"의 연결이 끊어졌습니다."),
                                 pa_context_errno(self->server.context()), false);
            else
                self->failLocked(QStringLiteral("오디오 입력 장치 \"%1\"%2 시작하지 "
                                                "못했습니다."),
                                 pa_context_errno(self->server.context()), true);
            break;
        default:
            break;
        }
    }

    static void readable(pa_stream*, size_t, void* data)
    {
        auto* self = static_cast<Source*>(data);
        if (self->ended)
            return;
        self->readLocked();
        self->deliverLocked(false);
    }

    // Capture thread, on a timer: a device that went silent, and a capture that ended by
    // itself (its connection is closed here, never on the client library's thread).
    void check()
    {
        if (!server.isOpen())
            return;
        if (ended) {
            teardown();
            return;
        }
        server.lock();
        const qint64 now = clock.elapsed();
        const bool stalled =
            streaming ? now - lastData > (gotData ? stallMilliseconds : firstDataMilliseconds)
                      : now > firstDataMilliseconds;
        if (stalled)
            failLocked(QStringLiteral("오디오 입력 장치 \"%1\"에서 소리가 더 이상 들어오지 "
                                      "않습니다. 마이크 연결과 소리 서버를 확인해 주세요."),
                       0, !streaming);
        server.unlock();
        if (ended)
            teardown();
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
    // The capture and the context must go on their own thread before it ends: work merely
    // queued there would be dropped unrun when the thread quits. The program is ending (or a
    // test), so waiting here is fine.
    std::shared_ptr<Source> source = std::move(m_source);
    m_running = false;
    QObject* context = m_context.release();
    QMetaObject::invokeMethod(
        context,
        [source, context] {
            if (source)
                source->teardown();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void LiveCapture::start(std::optional<QString> device, BlockHandler onBlock,
                        FailureHandler onFailure, const QString& preferred,
                        std::function<void()> onFallback)
{
    cancel();
    auto source = std::make_shared<Source>();
    source->onBlock = std::move(onBlock);
    source->onFailure = std::move(onFailure);
    source->preferred = preferred;
    source->onFallback = std::move(onFallback);
    m_source = source;
    m_running = true;
    QObject* context = m_context.get();
    QMetaObject::invokeMethod(
        context,
        [source, device, context] {
            if (source->ended)
                return; // cancelled before it could open
            if (device) {
                if (device->isEmpty()) {
                    source->failNoMicrophoneLocked();
                    return;
                }
                source->deviceName = *device;
                source->namedByCaller = true;
            }
            if (!source->open()) {
                source->failNoMicrophoneLocked();
                source->teardown();
                return;
            }
            source->watchdog = std::make_unique<QTimer>();
            source->watchdog->setInterval(stallMilliseconds / 3);
            QObject::connect(source->watchdog.get(), &QTimer::timeout, context,
                             [source] { source->check(); });
            source->watchdog->start();
        },
        Qt::QueuedConnection);
}

void LiveCapture::stop(std::function<void()> then)
{
    std::shared_ptr<Source> source = std::move(m_source);
    m_running = false;
    QMetaObject::invokeMethod(
        m_context.get(),
        [source, then = std::move(then)] {
            if (source)
                source->finish();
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
    source->ended = true; // nothing more from now on, even before the queue gets to it
    QMetaObject::invokeMethod(
        m_context.get(), [source] { source->teardown(); }, Qt::QueuedConnection);
}
