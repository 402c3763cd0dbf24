#include "LiveCapture.h"

#include "PlatformError.h"

#include <QAudioSource>

#include <optional>

LiveCapture::LiveCapture()
{
    m_thread.setObjectName(QStringLiteral("wordlark-capture"));
}

LiveCapture::~LiveCapture()
{
    stop();
}

void LiveCapture::start(const QAudioDevice& device, const QAudioFormat& format,
                        BlockHandler handler)
{
    if (m_running)
        return;
    m_format = format;
    m_handler = std::move(handler);
    m_pending.clear();
    m_thread.start();
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);

    std::optional<PlatformError> failure;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            m_source = new QAudioSource(device, format);
            // A few blocks of slack so that a busy moment does not drop audio.
            m_source->setBufferSize(qsizetype(format.bytesForFrames(blockFrames)) * 8);
            m_input = m_source->start();
            if (!m_input || m_source->error() != QAudio::NoError) {
                const int code = int(m_source->error());
                failure.emplace(
                    QStringLiteral("QtMultimedia.QAudioSource"), code,
                    QStringLiteral("오디오 입력 장치 \"%1\"을(를) 시작하지 못했습니다 (오류 %2).")
                        .arg(device.description())
                        .arg(code),
                    QString::fromUtf8(device.id()));
                delete m_source;
                m_source = nullptr;
                m_input = nullptr;
                return;
            }
            QObject::connect(m_input, &QIODevice::readyRead, m_worker, [this] { readAvailable(); });
        },
        Qt::BlockingQueuedConnection);

    if (failure) {
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
        m_worker = nullptr;
        m_handler = nullptr;
        throw *failure;
    }
    m_running = true;
}

void LiveCapture::stop()
{
    if (!m_running)
        return;
    m_running = false;
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_input = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    m_worker = nullptr;
    m_handler = nullptr;
}

void LiveCapture::readAvailable()
{
    if (!m_input)
        return;
    m_pending += m_input->readAll();
    const qsizetype blockBytes = m_format.bytesForFrames(blockFrames);
    const int channels = m_format.channelCount();
    qsizetype offset = 0;
    while (m_pending.size() - offset >= blockBytes) {
        const auto* samples = reinterpret_cast<const float*>(m_pending.constData() + offset);
        if (m_handler)
            m_handler(samples, blockFrames, channels);
        offset += blockBytes;
    }
    m_pending.remove(0, offset);
}
