#pragma once

#include "AppModel.h"

#include <QColor>
#include <QUuid>

#include <functional>

class QMenu;

// The tray icon's menu, rebuilt from the model each time it is about to open.
namespace StatusMenu {

// What the entries do; each is called on the main thread.
struct Actions {
    std::function<void()> toggleDictation;
    std::function<void()> copyResult;
    std::function<void(const QUuid&)> copyHistoryEntry;
    std::function<void()> openHistory;
    std::function<void()> toggleAutoCopy;
    std::function<void()> toggleInsertAtCursor;
    std::function<void()> openPanel;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

// How many saved dictations the submenu lists, and how long their titles may be.
constexpr int historyEntries = 10;
constexpr int titleLength = 36;

// Replaces every entry of `menu` with the entries for the model as it is now. `iconColor`
// draws our own icons where the desktop's theme has none.
void populate(QMenu& menu, const AppModel& model, const Actions& actions, const QColor& iconColor);

// The key that starts and ends a dictation as the user can press it, as the panel names it:
// the desktop's own key when it assigned one, none where no global shortcut reaches us (the
// user's binding of the toggle command is unknown), the stored shortcut otherwise.
QString shortcutShown(const AppModel& model);

// A saved dictation on one line: line feeds become spaces; more than `titleLength`
// user-perceived characters are cut to that many followed by "…".
QString historyTitle(const QString& text);

} // namespace StatusMenu
