/*
 * Turns symbol names into icons, taken from the desktop's theme or drawn from SVGs in the
 * program's resources. An icon of our own holds only a name and a colour: its engine calls
 * render() whenever Qt paints it, at the size then needed. render() puts the colour into the SVG's
 * text and rasterises it. The SVG texts are kept in one cache without a lock, so drawing has to
 * stay on one thread.
 */
#include "SymbolIcons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// An empty themeName means no theme icon stands for the symbol, so menuIcon() goes straight to our
// own drawing, as for "spinner".
struct Symbol {
    const char* name;
    const char* themeName;
};

// The theme names are the standard freedesktop icon names where one fits.
constexpr Symbol symbols[] = {
    {"mic", "audio-input-microphone-symbolic"},
    {"mic.fill", "audio-input-microphone"},
    {"stop.fill", "media-playback-stop"},
    {"doc.on.doc", "edit-copy"},
    {"checkmark", "object-select-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"chevron.backward", "go-previous"},
    {"gearshape", "preferences-system"},
    {"arrow.down.right.and.arrow.up.left", "view-restore"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    {"minus", "window-minimize"},
    {"trash", "edit-delete"},
    {"clipboard", "edit-paste"},
    {"text.cursor", "insert-text"},
    {"macwindow", "window-new"},
    {"power", "application-exit"},
    {"spinner", ""},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"magnifyingglass", "edit-find"},
    {"xmark.circle.fill", "edit-clear"},
    {"arrow.right", "go-next"},
    {"chevron.down", "go-down"},
    {"minus.circle", "list-remove"},
    {"questionmark.circle", "help-about"},
};

// A file that cannot be opened is cached as empty bytes too, so it is tried only once; render()
// answers those with a null image.
QByteArray svgSource(const QString& symbol)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.constFind(symbol);
    if (it != cache.constEnd())
        return it.value();
    QFile file(QStringLiteral(":/wordlark/icons/%1.svg").arg(symbol));
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(symbol, bytes);
    return bytes;
}

// Draws our symbol at whatever size the menu or tray asks for, so it stays sharp.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color)
        : m_symbol(std::move(symbol)), m_color(std::move(color))
    {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The rect is in logical units but the image needs device pixels: a side of 16 at ratio
        // 1.5 is rendered 24 pixels wide, then marked with the ratio.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        // The drawing is square and centred: in a rect of 30 by 20 the side is 20, with 5 left
        // free on either side.
        const int side = qMin(rect.width(), rect.height());
        QImage image = SymbolIcons::render(m_symbol, color, qRound(side * dpr));
        image.setDevicePixelRatio(dpr);
        painter->drawImage(QRectF(rect.x() + (rect.width() - side) / 2.0,
                                  rect.y() + (rect.height() - side) / 2.0, side, side),
                           image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the symbol covers only part of it.
        image.fill(Qt::transparent);
        QPainter p(&image);
        paint(&p, QRect(QPoint(), size), mode, state);
        // The painter must let go of the image before it is converted.
        p.end();
        return QPixmap::fromImage(image);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    // QIcon clones its engine when a shared icon is about to be modified, so each copy needs an
    // engine of its own.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_symbol, m_color); }
    QString key() const override { return QStringLiteral("wordlark-symbol"); }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace

namespace SymbolIcons {

QStringList names()
{
    QStringList list;
    for (const Symbol& s : symbols)
        list << QString::fromLatin1(s.name);
    return list;
}

bool contains(const QString& symbol)
{
    return names().contains(symbol);
}

QString themeName(const QString& symbol)
{
    for (const Symbol& s : symbols)
        if (symbol == QLatin1String(s.name))
            return QString::fromLatin1(s.themeName);
    return {};
}

QImage render(const QString& symbol, const QColor& color, int pixelSize)
{
    QByteArray source = svgSource(symbol);
    if (source.isEmpty() || pixelSize <= 0)
        return {};
    // Works on a copy, so the cached text keeps its placeholder for the next colour. HexRgb leaves
    // out the alpha, which the painter's opacity supplies below: black at half alpha becomes
    // #000000 drawn at 0.5.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    return image;
}

QIcon ownIcon(const QString& symbol, const QColor& color)
{
    // An unknown name gives a null icon, which callers can test for, rather than an engine that
    // draws nothing.
    if (!contains(symbol))
        return {};
    // The icon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, color));
}

QIcon menuIcon(const QString& symbol, const QColor& color)
{
    const QString name = themeName(symbol);
    // The colour applies only to our own drawing; it is not passed on to the theme's icon.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return ownIcon(symbol, color);
}

} // namespace SymbolIcons
