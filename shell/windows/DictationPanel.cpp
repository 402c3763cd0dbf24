#include "DictationPanel.h"

#include "AppModel.h"
#include "CompositorWatch.h"
#include "DesktopSession.h"
#include "PanelWindowHints.h"
#include "Theme.h"
#include "WindowActivation.h"
#include "WindowShortcuts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QTimer>

#include <cmath>

namespace {

// A tool window: kept above, out of the task bar. Through Xwayland a plain window with the same
// hints instead: Qt makes a tool window without a parent transient for the root window, and
// Weston's shell (14) crashes as soon as such a window moves, taking the session down.
Qt::WindowFlags panelFlags()
{
    const Qt::WindowFlags kind = DesktopSession::current().isWayland() ? Qt::Window : Qt::Tool;
    return kind | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}
// The backdrop's corner radius in DictationView.qml.
constexpr qreal cornerRadius = 18;
// A position read right after a drag can still be stale; save a moment later.
constexpr int settleMilliseconds = 250;

} // namespace

DictationPanel::DictationPanel(QQmlEngine* engine, AppModel* model, bool trayAvailable)
    : QQuickView(engine, nullptr)
{
    setFlags(panelFlags());
    setProperty("_q_showWithoutActivating", true);
    setColor(Qt::transparent);
    setTitle(QStringLiteral("Wordlark"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    m_compositor = new CompositorWatch(this);
    setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)},
                          {QStringLiteral("trayAvailable"), trayAvailable},
                          {QStringLiteral("composited"), m_compositor->composited()}});
    setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wordlark/qml/DictationView.qml")));

    if (QQuickItem* view = rootObject()) {
        connect(view, SIGNAL(openSettings()), this, SLOT(viewOpensSettings()));
        connect(view, SIGNAL(hide()), this, SLOT(viewHides()));
        connect(view, SIGNAL(backgroundPressed()), this, SLOT(viewBackgroundPressed()));
    }

    connect(m_compositor, &CompositorWatch::compositedChanged, this,
            &DictationPanel::applyComposited);

    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMilliseconds);
    connect(m_settle, &QTimer::timeout, this, [this] {
        m_dragging = false;
        m_wantedPosition = position();
        if (onMoved)
            onMoved(position());
    });

    // The window's own shortcuts while it has focus.
    auto* shortcuts = new WindowShortcuts(this);
    shortcuts->add(QKeySequence(QStringLiteral("Ctrl+W")), [this] {
        if (onHide)
            onHide();
    });
    shortcuts->add(QKeySequence(QStringLiteral("Ctrl+,")), [this] {
        if (onOpenSettings)
            onOpenSettings();
    });
    shortcuts->add(QKeySequence(QStringLiteral("Ctrl+Q")), [] { QCoreApplication::quit(); });
}

void DictationPanel::setTrayAvailable(bool available)
{
    if (QQuickItem* view = rootObject())
        view->setProperty("trayAvailable", available);
}

void DictationPanel::prepare()
{
    create();
    // The software renderer draws a hidden window when asked for a picture of it; what it
    // builds on the way (text layouts, images, the scene) serves the first real frame.
    (void)grabWindow();

    // The texts of the other phases are not on screen yet: draw their characters once in each
    // of the panel's text styles, which fills the font engines' glyph caches that the
    // renderer draws from. Hangul also makes the fallback font load here rather than at a press.
    QStringList texts;
    if (QQuickItem* view = rootObject()) {
        QVariant stateTexts;
        QMetaObject::invokeMethod(view, "fixedTexts", Q_RETURN_ARG(QVariant, stateTexts));
        texts = stateTexts.toStringList();
        // Labels and placeholders of items not on screen in this state.
        for (const QQuickItem* item : view->findChildren<QQuickItem*>())
            for (const char* name : {"text", "placeholderText"})
                if (const QVariant v = item->property(name); v.typeId() == QMetaType::QString)
                    texts << v.toString();
    }
    QString characters;
    for (const QString& text : std::as_const(texts))
        for (QChar c : text)
            if (!c.isSpace() && !characters.contains(c))
                characters += c;
    struct Style {
        int pixelSize;
        QFont::Weight weight;
    };
    static constexpr Style styles[] = {
        {10, QFont::Normal},   {11, QFont::Normal},   {11, QFont::DemiBold}, {13, QFont::Normal},
        {13, QFont::DemiBold}, {14, QFont::DemiBold}, {15, QFont::Normal}};
    constexpr int perLine = 32;
    QImage scratch(perLine * 20, 24, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    // At the sizes the view draws them, which grow with the desktop's font.
    const double scale = Theme::currentFontScale();
    for (const Style& style : styles) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(int(std::lround(style.pixelSize * scale)));
        font.setWeight(style.weight);
        painter.setFont(font);
        for (qsizetype at = 0; at < characters.size(); at += perLine)
            painter.drawText(0, 18, characters.mid(at, perLine));
    }
}

void DictationPanel::present(bool activate)
{
    // Each showing for a dictation starts without the keyboard.
    setFlags(activate ? panelFlags() & ~Qt::WindowDoesNotAcceptFocus : panelFlags());
    PanelWindowHints::beforeShow(this);
    if (!composited())
        PanelWindowHints::setRoundedShape(this, cornerRadius);
    if (m_wantedPosition)
        setPosition(*m_wantedPosition);
    const bool wasExposed = isVisible() && isExposed();
    show();
    // Shown on purpose or for a dictation, it is in front again, also of the settings window.
    if (m_standingBack)
        comeForward();
    raise();
    m_activateWhenExposed = false;
    if (!activate)
        return;
    if (wasExposed)
        WindowActivation::activate(this);
    else
        m_activateWhenExposed = true;
}

void DictationPanel::placeAt(const QPoint& topLeft)
{
    m_wantedPosition = topLeft;
    setPosition(topLeft);
}

void DictationPanel::standBelow(QWindow* front)
{
    if (!isVisible())
        return;
    m_standingBack = true;
    PanelWindowHints::standBelow(this, front);
}

void DictationPanel::comeForward()
{
    m_standingBack = false;
    if (isVisible())
        PanelWindowHints::comeForward(this);
}

bool DictationPanel::composited() const
{
    return m_compositor->composited();
}

void DictationPanel::applyComposited()
{
    // The window keeps its alpha channel, chosen once at creation; without a compositor the view
    // fills every pixel opaque and the window's shape hides the corners outside the outline.
    if (QQuickItem* view = rootObject())
        view->setProperty("composited", composited());
    PanelWindowHints::setRoundedShape(this, composited() ? 0 : cornerRadius);
}

void DictationPanel::takeFocus()
{
    if (flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        setFlags(panelFlags() & ~Qt::WindowDoesNotAcceptFocus);
    requestActivate();
}

void DictationPanel::startDrag()
{
    m_dragging = startSystemMove();
}

void DictationPanel::viewOpensSettings()
{
    if (onOpenSettings)
        onOpenSettings();
}

void DictationPanel::viewHides()
{
    if (onHide)
        onHide();
}

void DictationPanel::viewBackgroundPressed()
{
    startDrag();
}

void DictationPanel::mousePressEvent(QMouseEvent* event)
{
    takeFocus();
    QQuickView::mousePressEvent(event);
}

void DictationPanel::exposeEvent(QExposeEvent* event)
{
    QQuickView::exposeEvent(event);
    if (!isExposed())
        return;
    PanelWindowHints::afterMap(this);
    if (m_activateWhenExposed) {
        m_activateWhenExposed = false;
        WindowActivation::activate(this);
    }
    // Some window managers report the origin after a move made while hidden; ask again.
    if (m_wantedPosition && position() != *m_wantedPosition)
        setPosition(*m_wantedPosition);
    Q_EMIT exposed();
}

void DictationPanel::moveEvent(QMoveEvent* event)
{
    QQuickView::moveEvent(event);
    if (m_dragging) {
        // The user moves it: that is the position to keep from now on.
        m_wantedPosition = position();
        m_settle->start();
    }
}

void DictationPanel::resizeEvent(QResizeEvent* event)
{
    QQuickView::resizeEvent(event);
    if (!composited())
        PanelWindowHints::setRoundedShape(this, cornerRadius);
}
