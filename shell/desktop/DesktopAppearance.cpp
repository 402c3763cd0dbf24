#include "DesktopAppearance.h"

#include "InterfaceFont.h"
#include "portal/AppearancePortal.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QWindow>

DesktopAppearance::DesktopAppearance() : DesktopAppearance(std::make_unique<AppearancePortal>())
{}

DesktopAppearance::DesktopAppearance(std::unique_ptr<ColorSchemeSource> source)
    : m_source(std::move(source)), m_follower(std::make_unique<ColorSchemeFollower>(m_source.get()))
{
    applyFont();
    if (qApp)
        qApp->installEventFilter(this);
}

DesktopAppearance::~DesktopAppearance() = default;

void DesktopAppearance::applyFont()
{
    // The platform theme's font, whatever the application's is now.
    const QFont font = InterfaceFont::chosen(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    if (font != QGuiApplication::font())
        QGuiApplication::setFont(font);
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // Qt tells each window of a theme change; the application font, once set, no longer
    // follows the theme by itself.
    if (event->type() == QEvent::ThemeChange && qobject_cast<QWindow*>(watched))
        applyFont();
    return QObject::eventFilter(watched, event);
}
