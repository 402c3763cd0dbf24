#pragma once

#include "AppModel.h"
#include "MainLoop.h"
#include "PreferencesStore.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class AutostartEntry;
class DictationPanel;
class SettingsWindow;
class QQmlEngine;
class QQuickWindow;

// Creates the dictation panel and the settings window on first use, shows and hides them,
// keeps the panel within the screen's work area, resizes it with the layout switch and the
// desktop's font size (keeping its top-right corner) and hides it a moment after a result was
// copied by itself. While the settings window has the keyboard the panel stands back behind it.
class WindowCoordinator : public QObject {
    Q_OBJECT
public:
    // Where the panel's position is kept between runs, beside the preferences.
    static inline const QString positionKey = QStringLiteral("WordlarkDictation");
    // The panel's sizes at the base font size (Theme::fontScale 1); a larger desktop font
    // makes them grow by the same factor as the text.
    static constexpr int fullWidth = 480;
    static constexpr int fullHeight = 216;
    static constexpr int compactWidth = 400;
    static constexpr int compactHeight = 58;
    // A new panel sits this far above the bottom of the available area.
    static constexpr int bottomDistance = 120;
    // A panel overlapping no screen by this much horizontally is brought back.
    static constexpr int minimumOverlap = 80;

    // `hideDelay` in seconds: finite, not negative; anything else is refused.
    WindowCoordinator(AppModel& model, PreferencesStore& preferences,
                      std::shared_ptr<MainLoop> mainLoop, double hideDelay,
                      QObject* parent = nullptr);
    ~WindowCoordinator() override;

    // The layout's size at the application font's scale, as the view computes it.
    static QSize panelSize(bool compact);

    // Makes the panel ready, once the main loop runs, to appear at once on the first press as
    // on every later one: its items created and its first frame drawn while hidden. Nothing
    // is done when the panel exists by then.
    void preparePanel();
    // For a dictation: the keyboard stays where the user types.
    void showPanel();
    // Asked for by the user (the tray, --show-panel, starting the program again): the panel
    // takes the keyboard, so that it can be worked without a pointer.
    void showPanelForUser();
    void hidePanelSoon();
    // The saved dictations, asked for from the tray: shown as showPanelForUser() does.
    void showHistory();
    void showSettings();
    // The view's hide button: cancels a pending hide and hides the panel.
    void hidePanel();

    // The hide button's help text names where the panel comes back from (the view follows the
    // shortcut by itself).
    void setTrayAvailable(bool available);
    // The installable speech models the settings window and the panel show (a ModelLibrary),
    // or null.
    void setModelLibrary(QObject* models);

    DictationPanel* panel() const { return m_panel.get(); }
    QQuickWindow* settingsWindow() const;
    bool hidePending() const { return m_hidePending; }

    void moveOnScreenIfNeeded();
    // `frame` moved as little as needed to lie within the work area of the screen it is most on
    // (the main screen's when on none); its size is kept, its top-left kept where it is larger.
    static QRect withinWorkArea(const QRect& frame);

private:
    std::unique_ptr<DictationPanel> makePanel();
    void presentPanel(bool activate);
    QQmlEngine* engine();
    void cancelHide();
    void layoutChanged();
    // The view's own size (its implicit size), else panelSize().
    QSize layoutSize(const DictationPanel& panel) const;
    QPoint defaultPosition(const QSize& size) const;
    void savePosition(const QPoint& topLeft);
    std::optional<QPoint> savedPosition() const;
    // Where the panel belongs (its top-left as placed by the user, the saved position or a
    // layout change), which may reach out of the work area, and it shown within it.
    QPoint panelPlace() const;
    void placePanel(DictationPanel& panel, const QPoint& place, const QSize& size);
    void settingsFocusChanged();

    AppModel& m_model;
    PreferencesStore& m_preferences;
    std::shared_ptr<MainLoop> m_mainLoop;
    double m_hideDelay;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<DictationPanel> m_panel;
    std::unique_ptr<AutostartEntry> m_autostart;
    QObject* m_models = nullptr;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    // Each scheduled hide carries the generation it was made in; cancelling moves it on.
    quint64 m_hideGeneration = 0;
    bool m_hidePending = false;
    bool m_trayAvailable = true;
    std::optional<QPoint> m_panelPlace;
    // Where the panel was put for that place.
    QPoint m_panelShownAt;
};
