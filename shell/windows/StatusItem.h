#pragma once

#include "AppModel.h"
#include "StatusMenu.h"

#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon: a microphone, outlined while idle and filled during a dictation, with the
// status menu rebuilt just before it opens. A left click asks for the panel.
class StatusItem : public QObject {
    Q_OBJECT
public:
    StatusItem(const AppModel& model, StatusMenu::Actions actions, QObject* parent = nullptr);
    ~StatusItem() override;

    void updateStatusIcon(AppModel::Phase phase);
    // A line under the program's name in the tooltip (a model download's progress); empty
    // for none.
    void setProgressText(const QString& text);
    // The symbol the icon shows now: "mic" while idle, "mic.fill" otherwise.
    QString symbol() const { return m_symbol; }
    // Whether a tray host shows the icon now.
    static bool trayAvailable();

    // A left click on the icon.
    std::function<void()> onActivated;

    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* menu() const { return m_menu.get(); }

private:
    const AppModel& m_model;
    StatusMenu::Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QString m_symbol;
};
