/*
 * Turns the service's preference, Qt's hint and the desktop palette into one light or dark
 * decision and sets the application palette to match. The source's signal, Qt's signal and palette
 * events all end in update(), which compares the wanted scheme with m_desktopPalette. That palette
 * is the reference, so it is renewed only while the desktop's own palette is in place.
 */
#include "ColorSchemeFollower.h"

#include "Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

// Dark means the window background is darker than its text: 40 under 230 is dark, and equal values
// count as light.
bool paletteIsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

} // namespace

ColorSchemeFollower::ColorSchemeFollower(ColorSchemeSource* source, QObject* parent)
    : QObject(parent), m_source(source), m_desktopPalette(QGuiApplication::palette()),
      m_dark(paletteIsDark(m_desktopPalette))
{
    if (source)
        connect(source, &ColorSchemeSource::preferenceChanged, this, &ColorSchemeFollower::update);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            &ColorSchemeFollower::update);
#endif
    if (qApp)
        qApp->installEventFilter(this);
    // The connections report only later changes, so the first decision is made here.
    update();
}

ColorSchemeFollower::Preference ColorSchemeFollower::decide(Preference service, Preference qtHint)
{
    return service != Preference::NoPreference ? service : qtHint;
}

ColorSchemeFollower::Preference ColorSchemeFollower::qtHint()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Preference::Dark;
    case Qt::ColorScheme::Light:
        return Preference::Light;
    default:
        break;
    }
#endif
    return Preference::NoPreference;
}

void ColorSchemeFollower::update()
{
    // Setting the palette below can come back here through Qt's signals before m_overriding is up
    // to date.
    if (m_applying)
        return;
    const Preference wanted =
        decide(m_source ? m_source->preference() : Preference::NoPreference, qtHint());
    const bool desktopDark = paletteIsDark(m_desktopPalette);
    // Measured on the desktop's palette: ours is never high-contrast.
    const bool highContrast = m_overriding ? false : Theme::isHighContrast();
    bool dark = desktopDark;
    if (wanted != Preference::NoPreference && !highContrast)
        dark = wanted == Preference::Dark;
    // A light desktop with Dark wanted is overridden; a dark desktop with Dark wanted keeps its
    // own palette.
    const bool overriding = dark != desktopDark;

    m_applying = true;
    if (overriding)
        QGuiApplication::setPalette(Theme::palette(dark));
    else if (m_overriding)
        QGuiApplication::setPalette(m_desktopPalette);
    m_applying = false;
    m_overriding = overriding;
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT darkChanged();
    }
}

bool ColorSchemeFollower::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop (or Qt's platform theme) changed the palette: that is the new fallback.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying &&
        !m_overriding) {
        m_desktopPalette = QGuiApplication::palette();
        update();
    }
    return QObject::eventFilter(watched, event);
}
