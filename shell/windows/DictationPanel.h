#pragma once

#include <QPoint>
#include <QQuickView>
#include <QTimer>

#include <functional>
#include <optional>

class AppModel;
class CompositorWatch;

// The floating dictation panel: frameless, translucent where a compositor runs (else opaque and
// cut to its rounded outline), above other windows, on every
// desktop and in no taskbar. It appears without taking keyboard focus from the application
// the user types in, and takes focus only when clicked, so that the transcript can be edited.
class DictationPanel : public QQuickView {
    Q_OBJECT
public:
    DictationPanel(QQmlEngine* engine, AppModel* model, bool trayAvailable);

    // The hide button's help text names where the hidden panel comes back from: the tray icon,
    // or else the shortcut and starting the program again.
    void setTrayAvailable(bool available);
    // While hidden: creates the native window, draws the first frame and readies the glyphs of
    // every fixed text the panel can show, so that no first show pays for them.
    void prepare();
    // Shows the panel where it stands, in front. Shown for a dictation it leaves the keyboard
    // where the user types (it takes it only when clicked); with `activate`, when the user asked
    // for the panel itself (the tray, --show-panel), it takes the keyboard as any window opened
    // from a menu does.
    void present(bool activate = false);
    // Moves the panel; remembered until it is on screen, where some window managers need it
    // again after mapping.
    void placeAt(const QPoint& topLeft);
    // Where it was last placed or dragged to, which the window manager may not have reported yet.
    QPoint wantedPosition() const { return m_wantedPosition.value_or(position()); }
    // While another window of the program has the keyboard, the panel stays just below it rather
    // than above every window, so that it hides none of it; present() or comeForward() ends this.
    void standBelow(QWindow* front);
    void comeForward();
    bool standingBack() const { return m_standingBack; }
    // Whether its transparent corners show what lies behind; followed as compositors come and go.
    bool composited() const;

    // The view's requests, routed by the window coordinator.
    std::function<void()> onOpenSettings;
    std::function<void()> onHide;
    // After the user has moved the panel, once it has come to rest.
    std::function<void(QPoint)> onMoved;

Q_SIGNALS:
    void exposed();

private Q_SLOTS:
    void viewOpensSettings();
    void viewHides();
    void viewBackgroundPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeFocus();
    void startDrag();
    void applyComposited();

    std::optional<QPoint> m_wantedPosition;
    bool m_dragging = false;
    bool m_activateWhenExposed = false;
    bool m_standingBack = false;
    QTimer* m_settle = nullptr;
    CompositorWatch* m_compositor = nullptr;
};
