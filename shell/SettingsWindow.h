#pragma once

#include <QQuickView>

#include <optional>

class AppModel;
class AutostartEntry;
class HotkeyRecorder;

// The settings window: closable, not resizable, as large as its content. Closing it or moving
// the focus elsewhere ends a shortcut recording, which registers the shortcut again.
class SettingsWindow : public QQuickView {
    Q_OBJECT
public:
    SettingsWindow(QQmlEngine* engine, AppModel* model, AutostartEntry* autostart);

    HotkeyRecorder* recorder() const;
    // Shows it in front with the keyboard focus; centred on the main screen the first time,
    // where it was left afterwards.
    void present();

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void fitContent();
    void endRecording();

    // Where the user left it; window managers place a window anew each time it is mapped.
    std::optional<QPoint> m_leftAt;
    bool m_activateWhenExposed = false;
};
