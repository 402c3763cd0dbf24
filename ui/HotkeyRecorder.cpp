/*
 * Records a new shortcut by filtering the key events of the whole application. start unregisters
 * the current hotkey and installs the filter; eventFilter passes key presses on to handle, which
 * stores a valid combination in the settings and stops. An unusable press sets the rejected
 * message and recording goes on, while Escape alone ends it without a change. Each way out leads
 * through stop, which registers whatever hotkey the settings then hold.
 */
#include "HotkeyRecorder.h"

#include "ShortcutText.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
// Compared with what the key code reader returns, so it is a stored key code and not a Qt::Key
// value.
constexpr quint16 escapeKeyCode = 53;
}

HotkeyRecorder::HotkeyRecorder(QObject* parent) : QObject(parent)
{}

HotkeyRecorder::~HotkeyRecorder()
{
    // Going away in the middle of a recording must not leave the shortcut unregistered.
    stop();
}

void HotkeyRecorder::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    // Has to run while m_model is still the old model, whose hotkey start took out of service.
    stop();
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model)
        connect(model, &AppModel::settingsChanged, this, &HotkeyRecorder::shortcutChanged);
    Q_EMIT modelChanged();
    Q_EMIT shortcutChanged();
}

QString HotkeyRecorder::shortcutText() const
{
    return m_model ? ShortcutText::displayString(m_model->settings().hotkey) : QString();
}

bool HotkeyRecorder::functionKeyAlone() const
{
    if (!m_model)
        return false;
    const Hotkey& hotkey = m_model->settings().hotkey;
    return hotkey.isFunctionKey() && hotkey.modifiers.rawValue() == 0;
}

void HotkeyRecorder::start()
{
    if (!m_model)
        return;
    // Clears the message of an earlier press, also when start is called during a recording.
    setRejected({});
    if (!m_recording) {
        m_recording = true;
        Q_EMIT recordingChanged();
    }
    m_model->hotkeys().unregister();
    // Application-wide, like a local key monitor: the press never reaches the window's
    // controls or its shortcuts (Ctrl+W, Ctrl+Q) while recording.
    if (!m_monitoring && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_monitoring = true;
    }
}

void HotkeyRecorder::stop()
{
    // Makes a second call do nothing, so the destructor and setModel can call this at any time.
    if (!m_recording)
        return;
    if (m_monitoring && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_monitoring = false;
    // Cleared before the signal, so that a receiver that calls stop again returns at once.
    m_recording = false;
    Q_EMIT recordingChanged();
    if (m_model)
        m_model->setHotkeyRegistered(m_model->hotkeys().registerHotkey(m_model->settings().hotkey));
}

void HotkeyRecorder::handle(std::optional<quint16> keyCode, HotkeyModifiers modifiers)
{
    if (!m_recording || !m_model)
        return;
    // A missing key code never equals Escape. Escape with a modifier goes on as a candidate like
    // any other key.
    if (keyCode == escapeKeyCode && modifiers.isEmpty()) {
        stop();
        return;
    }
    const std::optional<Hotkey> candidate =
        keyCode ? std::optional<Hotkey>(Hotkey{*keyCode, modifiers}) : std::nullopt;
    if (!candidate || !candidate->isValid()) {
        setRejected(rejection);
        return;
    }
    AppSettings settings = m_model->settings();
    settings.hotkey = *candidate;
    // Must come before stop, which registers the hotkey it finds in the settings; the other way
    // round the old one would be registered.
    m_model->setSettings(settings);
    stop();
}

HotkeyModifiers HotkeyRecorder::modifiersOf(Qt::KeyboardModifiers modifiers)
{
    HotkeyModifiers result;
    if (modifiers & Qt::ControlModifier)
        result.insert(HotkeyModifiers::Control);
    if (modifiers & Qt::AltModifier)
        result.insert(HotkeyModifiers::Option);
    if (modifiers & Qt::ShiftModifier)
        result.insert(HotkeyModifiers::Shift);
    if (modifiers & Qt::MetaModifier)
        result.insert(HotkeyModifiers::Command);
    return result;
}

// Lock keys and unknown keys count as well, so that pressing them does not bring up the rejected
// message.
bool HotkeyRecorder::isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
    case Qt::Key_unknown:
        return true;
    }
    return false;
}

bool HotkeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that no shortcut acts on it and the press itself arrives.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        // Without a reader the key has no code, and handle rejects it.
        const auto* key = static_cast<QKeyEvent*>(event);
        // A modifier on its own changes nothing; the press with the real key decides.
        if (!key->isAutoRepeat() && !isModifierKey(key->key()))
            handle(m_reader ? m_reader(*key) : std::nullopt, modifiersOf(key->modifiers()));
        return true;
    }
    // Swallowed like the presses, so that no control sees a release without its press.
    case QEvent::KeyRelease:
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void HotkeyRecorder::setRejected(const QString& text)
{
    if (m_rejected == text)
        return;
    m_rejected = text;
    Q_EMIT rejectedChanged();
}
