/*
 * Hosts the QML settings view in a window fixed to the size of its content. The constructor passes
 * the model objects to the view and follows the root item's implicit size through fitContent().
 * present() places and shows the window, leaving activation to exposeEvent() when it is not on
 * screen yet. event() remembers the position in m_leftAt for the next present(), and losing the
 * focus, closing or hiding all lead to endRecording().
 */
#include "SettingsWindow.h"

#include "AppModel.h"
#include "AutostartEntry.h"
#include "CommandLine.h"
#include "HotkeyRecorder.h"
#include "WindowActivation.h"
#include "x11/X11KeyMap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QShortcut>
#include <QtMath>

SettingsWindow::SettingsWindow(QQmlEngine* engine, AppModel* model, AutostartEntry* autostart)
    : QQuickView(engine, nullptr)
{
    setTitle(QStringLiteral("Wordlark 설정"));
    setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeViewToRootObject);
    // Must precede setSource(), which creates the root item with these values.
    setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)},
                          {QStringLiteral("autostart"), QVariant::fromValue<QObject*>(autostart)},
                          {QStringLiteral("toggleCommand"),
                           CommandLine::toggleCommand(QCoreApplication::applicationFilePath())}});
    setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wordlark/qml/SettingsView.qml")));
    if (HotkeyRecorder* r = recorder())
        r->setKeyCodeReader([](const QKeyEvent& e) { return X11KeyMap::keyCode(e); });
    if (QQuickItem* root = rootObject()) {
        connect(root, &QQuickItem::implicitHeightChanged, this, &SettingsWindow::fitContent);
        connect(root, &QQuickItem::implicitWidthChanged, this, &SettingsWindow::fitContent);
    }
    // The connections above report only later changes, so the size the content already has is
    // applied here.
    fitContent();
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
    // Rounded up so that a fractional size does not clip the content: 480.2 becomes 481. An empty
    // result, with either side at zero, keeps the previous size.
    const QSize size(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
    if (size.isEmpty())
        return;
    // Fixed: the window manager offers no resizing.
    setMinimumSize(size);
    setMaximumSize(size);
    root->setSize(size);
    resize(size);
}

void SettingsWindow::present()
{
    if (m_leftAt) {
        if (!isVisible())
            setPosition(*m_leftAt);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setPosition(area.center() - QPoint(width() / 2, height() / 2));
        m_leftAt = position();
    }
    // Read before show(), which changes it. A window not yet exposed is activated by exposeEvent()
    // instead.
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
        // Cleared first, so one present() activates once and later exposures do not take the
        // focus.
        m_activateWhenExposed = false;
        WindowActivation::activate(this);
    }
}

bool SettingsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
        endRecording();
        // Only a visible window's position is stored; otherwise the last one is kept.
        if (isVisible())
            m_leftAt = position();
    }
    return QQuickView::event(event);
}

void SettingsWindow::endRecording()
{
    // Reached from several events for one closing, often with no recording running. The recorder
    // is null when the view has no root item.
    if (HotkeyRecorder* r = recorder())
        r->stop();
}
