#include "SettingsWindow.h"

#include "AppModel.h"
#include "AutostartEntry.h"
#include "HotkeyRecorder.h"
#include "InstanceCommand.h"
#include "WindowActivation.h"
#include "x11/X11KeyMap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QScreen>
#include <QShortcut>
#include <QtMath>

#include <algorithm>
#include <optional>

namespace {

bool isTextItem(const QQuickItem* item)
{
    // Every single- and multi-line field of Qt Quick, and the controls built on them.
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// What a right click at `scenePos` lands on, topmost first: a text field, or nothing when the
// topmost thing there is something else that takes clicks of its own (an open popup).
QQuickItem* textItemAt(QQuickItem* item, const QPointF& scenePos, bool& blocked)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const bool inside = item->contains(item->mapFromScene(scenePos));
    if (item->clip() && !inside)
        return nullptr;
    if (inside && item->inherits("QQuickPopupItem")) {
        blocked = true;
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend() && !blocked; ++it) {
        if (QQuickItem* found = textItemAt(*it, scenePos, blocked))
            return found;
    }
    return !blocked && inside && isTextItem(item) ? item : nullptr;
}

} // namespace

SettingsWindow::SettingsWindow(QQmlEngine* engine, AppModel* model, AutostartEntry* autostart)
    : QQuickView(engine, nullptr)
{
    setTitle(QStringLiteral("Wordlark 설정"));
    setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeViewToRootObject);
    setInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model)},
         {QStringLiteral("autostart"), QVariant::fromValue<QObject*>(autostart)},
         {QStringLiteral("toggleCommand"),
          InstanceCommands::toggleCommandLine(QCoreApplication::applicationFilePath())}});
    setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wordlark/qml/SettingsView.qml")));
    if (HotkeyRecorder* r = recorder())
        r->setKeyCodeReader([](const QKeyEvent& e) { return X11KeyMap::keyCode(e); });
    if (QQuickItem* root = rootObject()) {
        connect(root, &QQuickItem::implicitHeightChanged, this, &SettingsWindow::fitContent);
        connect(root, &QQuickItem::implicitWidthChanged, this, &SettingsWindow::fitContent);
    }
    fitContent();
    connect(this, &QWindow::screenChanged, this, &SettingsWindow::fitContent);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (!isActive())
            endRecording();
    });

    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(close, &QShortcut::activated, this, &QWindow::close);
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit);
}

HotkeyRecorder* SettingsWindow::recorder() const
{
    return rootObject() ? rootObject()->property("recorder").value<HotkeyRecorder*>() : nullptr;
}

void SettingsWindow::fitContent()
{
    QQuickItem* root = rootObject();
    if (!root)
        return;
    QSize size(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
    if (size.isEmpty())
        return;
    // No taller than the screen leaves room for with the window manager's frame; the form
    // scrolls inside.
    if (QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen())
        size.setHeight(qMin(size.height(), on->availableGeometry().height() - frameAllowance));
    // Fixed: the window manager offers no resizing.
    setMinimumSize(size);
    setMaximumSize(size);
    root->setSize(size);
    resize(size);
    // Content that arrives after the window is shown makes it taller: it stays on the screen.
    if (isVisible()) {
        if (QScreen* on = screen()) {
            const QRect area = on->availableGeometry();
            const QRect frame = frameRect();
            const int dx = std::min(0, area.right() - frame.right());
            const int dy = std::min(0, area.bottom() - frame.bottom());
            if (dx || dy)
                setPosition(position() + QPoint(std::max(dx, area.left() - frame.left()),
                                                std::max(dy, area.top() - frame.top())));
        }
    }
}

QRect SettingsWindow::frameRect() const
{
    QMargins margins = frameMargins();
    // Not framed yet: about what window managers' title bars and borders take.
    if (margins.isNull())
        margins = QMargins(4, 30, 4, 4);
    return geometry().marginsAdded(margins);
}

QPoint SettingsWindow::firstPosition(const QRect& area, const QRect& avoid) const
{
    const QRect frame = frameRect();
    const QPoint toClient = geometry().topLeft() - frame.topLeft();
    const QPoint centred = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // Between the two windows, as between windows a user arranges.
    constexpr int gap = 12;
    const QRect keepClear = avoid.marginsAdded(QMargins(gap, gap, gap, gap));
    if (avoid.isEmpty() || !QRect(centred, frame.size()).intersects(keepClear))
        return centred + toClient;
    const auto within = [&area](int at, int length, int from, int span) {
        return std::clamp(at, from, std::max(from, from + span - length));
    };
    const int y = within(centred.y(), frame.height(), area.y(), area.height());
    const int x = within(centred.x(), frame.width(), area.x(), area.width());
    // Left of, right of, above and below the panel, nearest the centre first.
    const QPoint candidates[] = {{keepClear.left() - frame.width(), y},
                                 {keepClear.right() + 1, y},
                                 {x, keepClear.top() - frame.height()},
                                 {x, keepClear.bottom() + 1}};
    std::optional<QPoint> best;
    for (const QPoint& at : candidates) {
        const QRect placed(at, frame.size());
        if (!area.contains(placed) || placed.intersects(keepClear))
            continue;
        if (!best || (at - centred).manhattanLength() < (*best - centred).manhattanLength())
            best = at;
    }
    // No room beside it: centred, and the panel stands back while this window has the keyboard.
    return best.value_or(centred) + toClient;
}

void SettingsWindow::present(const QRect& avoid)
{
    if (m_leftAt) {
        if (!isVisible())
            setPosition(*m_leftAt);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setPosition(firstPosition(screen->availableGeometry(), avoid));
        m_leftAt = position();
    }
    const bool wasVisible = isVisible();
    show();
    if (wasVisible && isExposed())
        WindowActivation::activate(this);
    else
        m_activateWhenExposed = true;
}

void SettingsWindow::exposeEvent(QExposeEvent* event)
{
    QQuickView::exposeEvent(event);
    if (isExposed() && m_activateWhenExposed) {
        m_activateWhenExposed = false;
        WindowActivation::activate(this);
    }
}

bool SettingsWindow::event(QEvent* event)
{
    // The right button on a text field opens the editing menu instead of moving the cursor, so
    // that a selection survives for copying and cutting.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                bool blocked = false;
                m_menuEditor = textItemAt(contentItem(), mouse->scenePosition(), blocked);
                if (m_menuEditor)
                    return true;
            } else if (m_menuEditor) {
                openEditingMenu(m_menuEditor, mouse->scenePosition());
                m_menuEditor.clear();
                return true;
            }
        }
    }
    if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
        endRecording();
        if (isVisible())
            m_leftAt = position();
    }
    return QQuickView::event(event);
}

void SettingsWindow::openEditingMenu(QQuickItem* editor, const QPointF& at)
{
    if (!m_editingMenu) {
        QQmlComponent component(engine(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Wordlark/qml/EditorMenu.qml")));
        m_editingMenu = component.createWithInitialProperties(
            {{QStringLiteral("editor"), QVariant::fromValue(editor)}});
        if (!m_editingMenu) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        m_editingMenu->setParent(this);
        m_editingMenu->setObjectName(QStringLiteral("editorMenu"));
        m_editingMenu->setProperty("parent", QVariant::fromValue(contentItem()));
    }
    // Keyboard commands go to the field while the menu is closed again.
    editor->forceActiveFocus(Qt::MouseFocusReason);
    m_editingMenu->setProperty("editor", QVariant::fromValue(editor));
    m_editingMenu->setProperty("x", at.x());
    m_editingMenu->setProperty("y", at.y());
    QMetaObject::invokeMethod(m_editingMenu, "open");
}

void SettingsWindow::endRecording()
{
    if (HotkeyRecorder* r = recorder())
        r->stop();
}
