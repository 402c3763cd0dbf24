#pragma once

#include "AppModel.h"
#include "Hotkey.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QKeyEvent;

// Captures the next key press as the new dictation shortcut. While it records, the shortcut is
// out of service and every key press of the application comes here and goes no further.
class HotkeyRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    // The message after an unusable key press of this recording; empty when there is none.
    Q_PROPERTY(QString rejected READ rejected NOTIFY rejectedChanged)
    // The current shortcut as the desktop writes it.
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY shortcutChanged)
    // The shortcut is a function key without modifiers (which laptops may hide behind Fn).
    Q_PROPERTY(bool functionKeyAlone READ functionKeyAlone NOTIFY shortcutChanged)
public:
    static inline const QString rejection =
        QStringLiteral("F1~F20 또는 Ctrl·Alt·Super 조합만 가능합니다");
    // The stored key code of a key press, or nothing when the key has none. The desktop
    // program reads the window system's key symbol; tests give their own.
    using KeyCodeReader = std::function<std::optional<quint16>(const QKeyEvent&)>;

    explicit HotkeyRecorder(QObject* parent = nullptr);
    ~HotkeyRecorder() override;

    AppModel* model() const { return m_model; }
    void setModel(AppModel* model);
    bool recording() const { return m_recording; }
    QString rejected() const { return m_rejected; }
    QString shortcutText() const;
    bool functionKeyAlone() const;
    void setKeyCodeReader(KeyCodeReader reader) { m_reader = std::move(reader); }

    Q_INVOKABLE void start();
    // Ends recording and registers the current shortcut again, whatever ended it.
    Q_INVOKABLE void stop();
    // One key press: `keyCode` nothing for a key without a stored code.
    void handle(std::optional<quint16> keyCode, HotkeyModifiers modifiers);

    // Control → control, Alt → option, Shift → shift, Super → command; the rest is ignored.
    static HotkeyModifiers modifiersOf(Qt::KeyboardModifiers modifiers);
    static bool isModifierKey(int qtKey);

Q_SIGNALS:
    void modelChanged();
    void recordingChanged();
    void rejectedChanged();
    void shortcutChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRejected(const QString& text);

    QPointer<AppModel> m_model;
    bool m_recording = false;
    bool m_monitoring = false;
    QString m_rejected;
    KeyCodeReader m_reader;
};
