/*
 * Puts a QSystemTrayIcon and its QMenu on show and ties both to the model. The constructor fills
 * the menu once, and each aboutToShow then refills that same QMenu from the model. The icon and
 * the tooltip change only when updateStatusIcon() or setProgressText() is called.
 */
#include "StatusItem.h"

#include "SymbolIcons.h"
#include "Theme.h"

#include <QMenu>
#include <QSystemTrayIcon>

StatusItem::StatusItem(const AppModel& model, StatusMenu::Actions actions, QObject* parent)
    : QObject(parent), m_model(model), m_actions(std::move(actions)),
      m_menu(std::make_unique<QMenu>()), m_tray(std::make_unique<QSystemTrayIcon>())
{
    m_menu->setToolTipsVisible(true);
    connect(m_menu.get(), &QMenu::aboutToShow, this,
            [this] { StatusMenu::populate(*m_menu, m_model, m_actions, Theme::primaryColor()); });
    // Filled once so that hosts which read the menu before opening it see the entries.
    StatusMenu::populate(*m_menu, m_model, m_actions, Theme::primaryColor());
    // The tray icon does not take ownership of the menu. m_tray is declared after m_menu, so it is
    // destroyed first and never points to a deleted menu.
    m_tray->setContextMenu(m_menu.get());
    m_tray->setToolTip(QStringLiteral("Wordlark"));
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as a double or middle click, are ignored.
                if (reason == QSystemTrayIcon::Trigger && onActivated)
                    onActivated();
            });
    updateStatusIcon(AppModel::Phase::Idle);
    m_tray->show();
}

StatusItem::~StatusItem()
{
    m_tray->hide();
}

bool StatusItem::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::updateStatusIcon(AppModel::Phase phase)
{
    // Monochrome like the other tray icons, in the desktop's text colour.
    m_symbol = phase == AppModel::Phase::Idle ? QStringLiteral("mic") : QStringLiteral("mic.fill");
    QColor color = Theme::primaryColor();
    // Drops any transparency the theme's text colour carries.
    color.setAlphaF(1.0f);
    m_tray->setIcon(SymbolIcons::ownIcon(m_symbol, color));
}

void StatusItem::setProgressText(const QString& text)
{
    m_tray->setToolTip(text.isEmpty() ? QStringLiteral("Wordlark")
                                      : QStringLiteral("Wordlark\n") + text);
}
