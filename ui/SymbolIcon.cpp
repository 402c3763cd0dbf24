/*
 * Paints a named symbol as the largest centred square that fits the item, repainting when its name
 * or colour changes.
 */
#include "SymbolIcon.h"

#include "SymbolIcons.h"

#include <QPainter>
#include <QQuickWindow>

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
    Q_EMIT nameChanged();
}

void SymbolIcon::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void SymbolIcon::paint(QPainter* painter)
{
    // Rendered in device pixels, placed in logical ones: a 30 by 20 item at ratio 2 gets a
    // 40-pixel image, drawn 20 wide at (5, 0).
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = qMin(width(), height());
    QImage image = SymbolIcons::render(m_name, m_color, qRound(side * dpr));
    if (image.isNull())
        return;
    image.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), image);
}
