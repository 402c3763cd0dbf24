#include "WindowCoordinator.h"

#include <QQuickItem>

#include "AutostartEntry.h"
#include "DictationPanel.h"
#include "SettingsWindow.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtMath>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(WordlarkPlugin)

WindowCoordinator::WindowCoordinator(AppModel& model, PreferencesStore& preferences,
                                     std::shared_ptr<MainLoop> mainLoop, double hideDelay,
                                     QObject* parent)
    : QObject(parent), m_model(model), m_preferences(preferences), m_mainLoop(std::move(mainLoop)),
      m_hideDelay(hideDelay)
{
    if (!std::isfinite(hideDelay) || hideDelay < 0 || hideDelay * 1e9 >= 18446744073709551615.0)
        throw std::invalid_argument("hide delay must be a finite, non-negative number of seconds");
    // The panel is small and mostly still: Qt Quick's software renderer repaints only what
    // changed (the level bars while listening) and needs no GL context, which costs more
    // memory and, without a GPU, far more CPU per frame.
    // Once per process: Qt refuses a second request after its scene graph has started.
    static const bool softwareRenderer = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(softwareRenderer);
    const QPointer<WindowCoordinator> self(this);
    m_model.onCompactPanelChanged = [self] {
        if (self)
            self->layoutChanged();
    };
    // A taskbar that appears or grows takes room from the work area: the shown panel keeps out
    // of its way, and goes back to its place when the room is there again.
    const auto followWorkArea = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] {
            if (m_panel && m_panel->isVisible())
                moveOnScreenIfNeeded();
        });
    };
    for (QScreen* screen : QGuiApplication::screens())
        followWorkArea(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, followWorkArea);
}

WindowCoordinator::~WindowCoordinator()
{
    m_model.onCompactPanelChanged = nullptr;
    // The panel's view refers to the engine: it goes first.
    m_panel.reset();
    m_settingsWindow.reset();
    m_autostart.reset();
}

QSize WindowCoordinator::panelSize(bool compact)
{
    const double scale = Theme::currentFontScale();
    const QSize base = compact ? QSize(compactWidth, compactHeight) : QSize(fullWidth, fullHeight);
    return {qRound(base.width() * scale), qRound(base.height() * scale)};
}

QSize WindowCoordinator::layoutSize(const DictationPanel& panel) const
{
    if (const QQuickItem* view = panel.rootObject()) {
        const QSize size(qCeil(view->implicitWidth()), qCeil(view->implicitHeight()));
        if (!size.isEmpty())
            return size;
    }
    return panelSize(m_model.settings().compactPanel);
}

void WindowCoordinator::preparePanel()
{
    const QPointer<WindowCoordinator> self(this);
    m_mainLoop->post([self] {
        if (!self || self->m_panel)
            return;
        self->m_panel = self->makePanel();
        self->m_panel->prepare();
    });
}

void WindowCoordinator::showPanel()
{
    presentPanel(false);
}

void WindowCoordinator::showPanelForUser()
{
    presentPanel(true);
}

void WindowCoordinator::presentPanel(bool activate)
{
    cancelHide();
    if (!m_panel)
        m_panel = makePanel();
    moveOnScreenIfNeeded();
    m_panel->present(activate);
}

void WindowCoordinator::hidePanelSoon()
{
    cancelHide();
    m_hidePending = true;
    const quint64 generation = m_hideGeneration;
    const QPointer<WindowCoordinator> self(this);
    m_mainLoop->postDelayed(m_hideDelay, [self, generation] {
        if (!self || generation != self->m_hideGeneration)
            return;
        self->m_hidePending = false;
        // A new dictation has begun, or the user is typing in the panel: keep it.
        if (self->m_model.phase() != AppModel::Phase::Idle)
            return;
        if (self->m_panel && !self->m_panel->isActive())
            self->m_panel->hide();
    });
}

void WindowCoordinator::showHistory()
{
    AppSettings settings = m_model.settings();
    settings.compactPanel = false;
    m_model.setSettings(settings);
    m_model.setShowingHistory(true);
    showPanelForUser();
}

void WindowCoordinator::hidePanel()
{
    cancelHide();
    if (m_panel)
        m_panel->hide();
}

void WindowCoordinator::setTrayAvailable(bool available)
{
    m_trayAvailable = available;
    if (m_panel)
        m_panel->setTrayAvailable(available);
}

void WindowCoordinator::cancelHide()
{
    ++m_hideGeneration;
    m_hidePending = false;
}

QQmlEngine* WindowCoordinator::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return m_engine.get();
}

std::unique_ptr<DictationPanel> WindowCoordinator::makePanel()
{
    auto panel = std::make_unique<DictationPanel>(engine(), &m_model, m_trayAvailable);
    if (m_models && panel->rootObject())
        panel->rootObject()->setProperty("models", QVariant::fromValue<QObject*>(m_models));
    const QSize size = layoutSize(*panel);
    panel->resize(size);
    // The view's size follows the layout switch and the desktop's font; the window follows it.
    if (QQuickItem* view = panel->rootObject()) {
        connect(view, &QQuickItem::implicitWidthChanged, this, &WindowCoordinator::layoutChanged);
        connect(view, &QQuickItem::implicitHeightChanged, this, &WindowCoordinator::layoutChanged);
    }
    const QPointer<WindowCoordinator> self(this);
    panel->onOpenSettings = [self] {
        if (self)
            self->showSettings();
    };
    panel->onHide = [self] {
        if (self)
            self->hidePanel();
    };
    panel->onMoved = [self](QPoint topLeft) {
        if (!self)
            return;
        self->m_panelPlace = topLeft;
        self->m_panelShownAt = topLeft;
        self->savePosition(topLeft);
    };
    // Remembered position first, else centred near the bottom of the main screen. A position
    // kept from a smaller font or another screen is shown within the work area, and stays the
    // one remembered.
    if (const std::optional<QPoint> saved = savedPosition())
        placePanel(*panel, *saved, size);
    else if (QGuiApplication::primaryScreen())
        placePanel(*panel, defaultPosition(size), size);
    // The size always comes from the layout, never from what was remembered.
    panel->resize(size);
    return panel;
}

QPoint WindowCoordinator::defaultPosition(const QSize& size) const
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int x = int(std::floor(area.x() + area.width() / 2.0 - size.width() * 0.5));
    const int y = area.y() + area.height() - bottomDistance - size.height();
    return {x, y};
}

void WindowCoordinator::moveOnScreenIfNeeded()
{
    if (!m_panel || !QGuiApplication::primaryScreen())
        return;
    const QSize size = m_panel->size();
    const QPoint place = panelPlace();
    const QRect frame(place, size);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect overlap = screen->availableGeometry().intersected(frame);
        if (overlap.isValid() && overlap.width() >= minimumOverlap) {
            // On this screen, if partly outside its work area: shown within it.
            placePanel(*m_panel, place, size);
            return;
        }
    }
    const QPoint home = defaultPosition(size);
    placePanel(*m_panel, home, size);
    savePosition(home);
}

QRect WindowCoordinator::withinWorkArea(const QRect& frame)
{
    QScreen* best = nullptr;
    qint64 bestOverlap = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect overlap = screen->availableGeometry().intersected(frame);
        const qint64 pixels = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
        if (pixels > bestOverlap) {
            best = screen;
            bestOverlap = pixels;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (!best)
        return frame;
    const QRect area = best->availableGeometry();
    const auto within = [](int at, int length, int from, int span) {
        return std::max(from, std::min(at, from + span - length));
    };
    return {QPoint(within(frame.x(), frame.width(), area.x(), area.width()),
                   within(frame.y(), frame.height(), area.y(), area.height())),
            frame.size()};
}

QPoint WindowCoordinator::panelPlace() const
{
    // Moved by other means since it was placed here (a drag, a test): where it is now.
    const QPoint shown = m_panel->wantedPosition();
    if (m_panelPlace && m_panelShownAt == shown)
        return *m_panelPlace;
    return shown;
}

void WindowCoordinator::placePanel(DictationPanel& panel, const QPoint& place, const QSize& size)
{
    m_panelPlace = place;
    const QPoint shown = withinWorkArea(QRect(place, size)).topLeft();
    m_panelShownAt = shown;
    if (shown != panel.wantedPosition() || shown != panel.position())
        panel.placeAt(shown);
}

void WindowCoordinator::layoutChanged()
{
    if (!m_panel)
        return;
    // Called both by the model's switch and by the view's size, in either order: only a new
    // size moves the panel.
    const QSize size = layoutSize(*m_panel);
    if (size == m_panel->size())
        return;
    // Keep the top-right corner where the user sees it; shown within the work area, the panel
    // grows away from an edge it would cross.
    const QPoint shown = m_panel->wantedPosition();
    const QPoint moved(shown.x() + m_panel->width() - size.width(), shown.y());
    placePanel(*m_panel, moved, size);
    m_panel->resize(size);
    savePosition(moved);
}

void WindowCoordinator::savePosition(const QPoint& topLeft)
{
    const QJsonObject o{{QStringLiteral("x"), topLeft.x()}, {QStringLiteral("y"), topLeft.y()}};
    m_preferences.setData(positionKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<QPoint> WindowCoordinator::savedPosition() const
{
    const std::optional<QByteArray> bytes = m_preferences.data(positionKey);
    if (!bytes)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    const QJsonValue x = o.value(QStringLiteral("x"));
    const QJsonValue y = o.value(QStringLiteral("y"));
    if (!x.isDouble() || !y.isDouble())
        return std::nullopt;
    return QPoint(x.toInt(), y.toInt());
}

void WindowCoordinator::setModelLibrary(QObject* models)
{
    m_models = models;
    const QVariant value = QVariant::fromValue<QObject*>(models);
    if (m_panel && m_panel->rootObject())
        m_panel->rootObject()->setProperty("models", value);
    if (m_settingsWindow && m_settingsWindow->rootObject())
        m_settingsWindow->rootObject()->setProperty("models", value);
}

QQuickWindow* WindowCoordinator::settingsWindow() const
{
    return m_settingsWindow.get();
}

void WindowCoordinator::showSettings()
{
    if (!m_settingsWindow) {
        m_autostart = std::make_unique<AutostartEntry>();
        m_settingsWindow = std::make_unique<SettingsWindow>(engine(), &m_model, m_autostart.get());
        if (m_models && m_settingsWindow->rootObject())
            m_settingsWindow->rootObject()->setProperty("models",
                                                        QVariant::fromValue<QObject*>(m_models));
        // The window the user asked for is never covered by the panel while it has the keyboard.
        connect(m_settingsWindow.get(), &QWindow::activeChanged, this,
                &WindowCoordinator::settingsFocusChanged);
        connect(m_settingsWindow.get(), &QWindow::visibleChanged, this,
                &WindowCoordinator::settingsFocusChanged);
    }
    m_settingsWindow->present(m_panel && m_panel->isVisible() ? m_panel->geometry() : QRect());
    // Already with the keyboard (the panel came forward for a dictation): no focus change follows.
    settingsFocusChanged();
}

void WindowCoordinator::settingsFocusChanged()
{
    if (!m_panel)
        return;
    SettingsWindow* settings = m_settingsWindow.get();
    const bool settingsInFront = settings && settings->isVisible() && settings->isActive();
    if (settingsInFront && m_panel->isVisible() && !m_panel->standingBack())
        m_panel->standBelow(settings);
    else if (!settingsInFront && m_panel->standingBack())
        m_panel->comeForward();
}
