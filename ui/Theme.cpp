#include "Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

double ratioOf(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The palette's window and text colours as far apart as black and white (19:1 and more; the
// usual light palettes stay near 18:1).
bool paletteIsHighContrast()
{
    const QPalette palette = QGuiApplication::palette();
    return ratioOf(palette.color(QPalette::Window), palette.color(QPalette::WindowText)) >= 19.0;
}

} // namespace

double Theme::contrastRatio(const QColor& foreground, const QColor& background)
{
    return ratioOf(over(foreground, background), background);
}

QColor Theme::withContrast(const QColor& foreground, const QColor& background, double ratio)
{
    QColor c = foreground;
    // A translucent colour first grows opaque: its hue is the background's blend with it.
    for (double a = c.alphaF(); contrastRatio(c, background) < ratio && a < 1.0;) {
        a = std::min(1.0, a + 0.01);
        c.setAlphaF(float(a));
    }
    // Then its lightness moves away from the background's, hue and saturation kept.
    const bool darker = luminance(background) > 0.18;
    float h, s, l, a;
    c.getHslF(&h, &s, &l, &a);
    while (contrastRatio(c, background) < ratio && (darker ? l > 0 : l < 1)) {
        l = darker ? std::max(0.0f, l - 0.005f) : std::min(1.0f, l + 0.005f);
        c = QColor::fromHslF(h, s, l, a);
    }
    return c;
}

Theme::Colours Theme::colours(bool dark, bool highContrast)
{
    Colours c;
    c.accent = QColor::fromRgbF(0.36f, 0.37f, 0.93f, 1.0f);
    c.recording = QColor::fromRgbF(0.93f, 0.26f, 0.27f, 1.0f);
    c.warning = dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xc2, 0x5e, 0x00);
    // Slightly off pure black and white, like the desktop's own label colours.
    c.primary = dark ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.86f);
    c.secondary = withAlpha(c.primary, 0.55);
    c.tertiary = withAlpha(c.primary, 0.32);
    c.backdrop = dark ? QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.97f)
                      : QColor::fromRgbF(0.97f, 0.97f, 0.975f, 0.97f);
    c.windowBackground = dark ? QColor(0x24, 0x24, 0x24) : QColor(0xf2, 0xf2, 0xf2);
    c.onFill = Qt::white;
    c.faintOpacity = 0.35;
    // The transcript's field: the primary colour at 5% over the opaque backdrop.
    const auto provisionalIn = [](const Colours& c) {
        const QColor field = over(withAlpha(c.primary, 0.05), withAlpha(c.backdrop, 1));
        return withContrast(withAlpha(c.primary, 0.6), field, 4.6);
    };
    c.provisional = provisionalIn(c);
    if (!highContrast) {
        // A warning must be read on every palette: raised against the darkest fill it sits
        // on (a settings group, the panel's transcript field), hue kept.
        const QColor under = over(withAlpha(c.primary, 0.06), over(c.backdrop, c.windowBackground));
        const QColor group = over(withAlpha(c.primary, 0.04), c.windowBackground);
        c.warning = withContrast(withContrast(c.warning, under, 4.5), group, 4.5);
        return c;
    }

    // Pure black on white or white on black, and every other colour raised against the
    // darkest fill text sits on (rows, fields and buttons are at most 12% of the text colour).
    const QColor base = dark ? Qt::black : Qt::white;
    c.primary = dark ? Qt::white : Qt::black;
    c.backdrop = base;
    c.windowBackground = base;
    const QColor worst = over(withAlpha(c.primary, 0.12), base);
    constexpr double minimum = 4.5;
    c.secondary = withContrast(withAlpha(c.primary, 0.55), worst, minimum);
    c.tertiary = withContrast(withAlpha(c.primary, 0.32), worst, minimum);
    c.faintOpacity = withContrast(withAlpha(c.primary, c.faintOpacity), worst, minimum).alphaF();
    c.accent = withContrast(c.accent, worst, minimum);
    c.recording = withContrast(c.recording, worst, minimum);
    c.warning = withContrast(c.warning, worst, minimum);
    c.provisional = withContrast(provisionalIn(c), worst, minimum);
    // Raised against the background, a filled button is as far from it as its label must be.
    c.onFill = base;
    return c;
}

QPalette Theme::palette(bool dark)
{
    const QColor window = dark ? QColor(0x2a, 0x2a, 0x2c) : QColor(0xef, 0xef, 0xef);
    const QColor base = dark ? QColor(0x1e, 0x1e, 0x20) : Qt::white;
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1c, 0x1c, 0x1e);
    const QColor button = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xf6, 0xf6, 0xf6);
    const QColor disabled = dark ? QColor(0x80, 0x80, 0x80) : QColor(0x7a, 0x7a, 0x7a);
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? window : QColor(0xf7, 0xf7, 0xf7));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::BrightText, dark ? Qt::white : Qt::black);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, dark ? QColor(0x4a, 0x4a, 0x4c) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xe3, 0xe3, 0xe3));
    p.setColor(QPalette::Mid, dark ? QColor(0x55, 0x55, 0x58) : QColor(0xb8, 0xb8, 0xb8));
    p.setColor(QPalette::Dark, dark ? QColor(0x20, 0x20, 0x22) : QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Shadow, dark ? Qt::black : QColor(0x76, 0x76, 0x76));
    p.setColor(QPalette::PlaceholderText,
               dark ? QColor(0x80, 0x80, 0x84) : QColor(0x76, 0x76, 0x76));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x5c, 0x5e, 0xed));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, dark ? QColor(0x8a, 0x8c, 0xff) : QColor(0x3a, 0x3c, 0xc8));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

Theme::Theme(QObject* parent) : QObject(parent), m_fontScale(currentFontScale())
{
    if (qApp)
        qApp->installEventFilter(this);
}

double Theme::fontScaleFor(const QFont& font)
{
    double scale = 1.0;
    if (font.pointSizeF() > 0)
        scale = font.pointSizeF() / basePointSize;
    else if (font.pixelSize() > 0)
        scale = font.pixelSize() / basePixelSize;
    return std::clamp(scale, 1.0, maximumFontScale);
}

double Theme::currentFontScale()
{
    return qApp ? fontScaleFor(QGuiApplication::font()) : 1.0;
}

void Theme::followFont()
{
    const double scale = currentFontScale();
    if (scale == m_fontScale)
        return;
    m_fontScale = scale;
    Q_EMIT fontScaleChanged();
}

QColor Theme::accent()
{
    return current().accent;
}

QColor Theme::recording()
{
    return current().recording;
}

bool Theme::isDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

bool Theme::isHighContrast()
{
    // GNOME's and GTK's high-contrast themes (HighContrast, HighContrastInverse) are named in
    // GTK_THEME when the session sets one; otherwise a black-and-white palette says the same.
    static const bool gtkTheme = qEnvironmentVariable("GTK_THEME")
                                     .contains(QLatin1String("HighContrast"), Qt::CaseInsensitive);
    return gtkTheme || paletteIsHighContrast();
}

QColor Theme::primaryColor()
{
    return current().primary;
}

QColor Theme::primaryAt(double opacity) const
{
    return withAlpha(primaryColor(), opacity);
}

bool Theme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT paletteChanged();
    if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
        followFont();
    return QObject::eventFilter(watched, event);
}
