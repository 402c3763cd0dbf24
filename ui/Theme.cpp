#include "Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

Theme::Theme(QObject* parent) : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
}

QColor Theme::accent()
{
    return QColor::fromRgbF(0.36f, 0.37f, 0.93f, 1.0f);
}

QColor Theme::recording()
{
    return QColor::fromRgbF(0.93f, 0.26f, 0.27f, 1.0f);
}

bool Theme::isDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor Theme::primaryColor()
{
    // Slightly off pure black and white, like the desktop's own label colours.
    return isDark() ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.86f);
}

QColor Theme::secondary() const
{
    return primaryAt(0.55);
}

QColor Theme::tertiary() const
{
    return primaryAt(0.32);
}

QColor Theme::backdrop() const
{
    return isDark() ? QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.97f)
                    : QColor::fromRgbF(0.97f, 0.97f, 0.975f, 0.97f);
}

QColor Theme::primaryAt(double opacity) const
{
    QColor c = primaryColor();
    c.setAlphaF(float(opacity));
    return c;
}

bool Theme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT paletteChanged();
    return QObject::eventFilter(watched, event);
}
