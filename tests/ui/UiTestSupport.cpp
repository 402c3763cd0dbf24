#include "UiTestSupport.h"

#include "HistoryStore.h"
#include "SettingsStore.h"

#include <QJSEngine>

namespace UiTestSupport {

std::optional<QByteArray> MemoryPreferences::data(const QString& key) const
{
    const auto it = values.constFind(key);
    // A missing key gives nullopt, which a caller can tell from a key stored with an empty value.
    if (it == values.constEnd())
        return std::nullopt;
    return it.value();
}

bool MemoryPreferences::setData(const QString& key, const QByteArray& value)
{
    values.insert(key, value);
    return true;
}

bool MemoryPreferences::boolValue(const QString& key) const
{
    // A missing key yields an empty value and so reads as false, as does anything but the exact
    // bytes "true".
    return values.value(key) == "true";
}

void MemoryPreferences::setBool(const QString& key, bool value)
{
    values.insert(key, value ? "true" : "false");
}

ModelDriver::ModelDriver(QObject* parent) : QObject(parent)
{
    reset();
}

ModelDriver::~ModelDriver() = default;

AppModel* ModelDriver::reset()
{
    // The old model may still be shown by a view that is being torn down.
    if (m_model)
        m_model.release()->deleteLater();
    m_preferences = std::make_unique<MemoryPreferences>();
    auto transcriber = std::make_unique<ScriptedTranscriber>();
    // Taken before the move into the model, which leaves the local unique_ptr empty.
    m_transcriber = transcriber.get();
    auto clipboard = std::make_unique<RecordingClipboard>();
    m_clipboard = clipboard.get();
    m_model = std::make_unique<AppModel>(
        SettingsStore(*m_preferences), HistoryStore(*m_preferences), std::make_unique<NoHotkeys>(),
        std::move(transcriber), std::move(clipboard));
    // Handed to QML, which must not collect it.
    QJSEngine::setObjectOwnership(m_model.get(), QJSEngine::CppOwnership);
    Q_EMIT modelChanged();
    return m_model.get();
}

void ModelDriver::beginStarting()
{
    if (m_model->phase() == AppModel::Phase::Idle)
        m_model->toggle();
}

void ModelDriver::grant()
{
    // Emptied before the call, so that one question is answered only once.
    if (auto pending = std::exchange(m_transcriber->pending, nullptr))
        pending(std::nullopt);
}

void ModelDriver::start()
{
    beginStarting();
    grant();
}

void ModelDriver::partial(const QString& text)
{
    if (m_transcriber->onPartial)
        m_transcriber->onPartial(text);
}

void ModelDriver::level(double value)
{
    if (m_transcriber->onLevel)
        m_transcriber->onLevel(value);
}

void ModelDriver::stop()
{
    if (m_model->phase() == AppModel::Phase::Listening)
        m_model->toggle();
}

void ModelDriver::finish(const QString& text)
{
    if (m_transcriber->onFinish)
        m_transcriber->onFinish(text, std::nullopt);
}

void ModelDriver::dictate(const QString& text)
{
    // Has to begin in Idle, as beginStarting() does nothing in another phase.
    start();
    partial(text);
    stop();
    finish(text);
}

void ModelDriver::setShortcut(int keyCode, int modifiers)
{
    AppSettings s = m_model->settings();
    s.hotkey = Hotkey{quint16(keyCode), HotkeyModifiers(modifiers)};
    m_model->setSettings(s);
}

} // namespace UiTestSupport
