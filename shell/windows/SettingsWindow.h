#pragma once

#include <QPointer>
#include <QQuickView>

#include <optional>

class AppModel;
class AutostartEntry;
class HotkeyRecorder;

// The settings window: closable, not resizable, as large as its content. Closing it or moving
// the focus elsewhere ends a shortcut recording, which registers the shortcut again. A right
// click on any of its text fields opens the editing menu the panel's editor has.
class SettingsWindow : public QQuickView {
    Q_OBJECT
public:
    SettingsWindow(QQmlEngine* engine, AppModel* model, AutostartEntry* autostart);

    // Room left on the screen for the window manager's frame and a panel of the desktop.
    static constexpr int frameAllowance = 60;

    HotkeyRecorder* recorder() const;
    // The text fields' editing menu; none before the first right click.
    QObject* editingMenu() const { return m_editingMenu; }
    // Shows it in front with the keyboard focus; centred on the main screen the first time (beside
    // `avoid`, the panel's frame, where the screen has room), where it was left afterwards.
    void present(const QRect& avoid = {});
    // Its frame on the screen, the window manager's decoration included (estimated until the
    // window manager has framed it once).
    QRect frameRect() const;

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void fitContent();
    QPoint firstPosition(const QRect& area, const QRect& avoid) const;
    void endRecording();
    void openEditingMenu(QQuickItem* editor, const QPointF& at);

    // Where the user left it; window managers place a window anew each time it is mapped.
    std::optional<QPoint> m_leftAt;
    bool m_activateWhenExposed = false;
    // The text field a right button went down on; the menu opens when it comes up.
    QPointer<QQuickItem> m_menuEditor;
    QPointer<QObject> m_editingMenu;
};
