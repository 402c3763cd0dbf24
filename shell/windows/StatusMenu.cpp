/*
 * Fills the tray menu from the model's present state. populate() throws away the old entries and
 * builds new ones, so titles, check marks and enabled states are as fresh as its last call. The
 * callbacks in Actions are copied into the entries' connections, and an unset one leaves an entry
 * that does nothing.
 */
#include "StatusMenu.h"

#include "ShortcutText.h"
#include "SymbolIcons.h"

#include <QMenu>
#include <QTextBoundaryFinder>

namespace {

// Menus read "&" as a mnemonic marker; user text must show it as it is.
QString literal(QString text)
{
    return text.replace(u'&', QLatin1String("&&"));
}

// `title` is taken as menu text, so user text must go through literal() first. The entry is also
// the connection's context, so the copied callback goes away when the entry is deleted.
QAction* addEntry(QMenu& menu, const QString& title, const QString& symbol, const QColor& iconColor,
                  std::function<void()> action)
{
    QAction* entry = menu.addAction(title);
    if (!symbol.isEmpty())
        entry->setIcon(SymbolIcons::menuIcon(symbol, iconColor));
    if (action)
        QObject::connect(entry, &QAction::triggered, entry,
                         [action = std::move(action)] { action(); });
    return entry;
}

QMenu* historyMenu(QMenu& parent, const AppModel& model, const StatusMenu::Actions& actions,
                   const QColor& iconColor)
{
    const QString title = QStringLiteral("보관한 받아쓰기");
    // As a child of `parent`, the submenu is found and deleted by the next populate().
    auto* submenu = new QMenu(title, &parent);
    submenu->setToolTipsVisible(true);
    // A local copy, which keeps the `entries` reference valid for the whole loop.
    const TranscriptHistory history = model.history();
    const QList<HistoryEntry>& entries = history.entries();
    for (qsizetype i = 0; i < entries.size() && i < StatusMenu::historyEntries; ++i) {
        const HistoryEntry& e = entries.at(i);
        // The click passes on the id rather than the index, which could mean another entry once
        // the history has changed.
        const QUuid id = e.id;
        QAction* entry = submenu->addAction(literal(StatusMenu::historyTitle(e.text)));
        entry->setToolTip(e.text);
        entry->setData(id);
        if (actions.copyHistoryEntry)
            QObject::connect(entry, &QAction::triggered, entry,
                             [f = actions.copyHistoryEntry, id] { f(id); });
    }
    if (entries.isEmpty()) {
        QAction* placeholder = addEntry(*submenu, QStringLiteral("아직 보관한 받아쓰기가 없습니다"),
                                        {}, iconColor, actions.openHistory);
        placeholder->setEnabled(false);
    }
    submenu->addSeparator();
    addEntry(*submenu, QStringLiteral("모두 보기…"), {}, iconColor, actions.openHistory);
    submenu->setIcon(SymbolIcons::menuIcon(QStringLiteral("clock.arrow.circlepath"), iconColor));
    return submenu;
}

} // namespace

namespace StatusMenu {

// An empty result makes populate() leave the shortcut out of the title. A desktop service that
// reports no trigger falls through to the hotkey from the settings, as a key grab does.
QString shortcutShown(const AppModel& model)
{
    switch (model.hotkeyRoute()) {
    case AppModel::HotkeyRoute::Unavailable:
        return {};
    case AppModel::HotkeyRoute::DesktopService:
        if (const QString trigger = model.hotkeyTrigger(); !trigger.isEmpty())
            return trigger;
        break;
    case AppModel::HotkeyRoute::KeyGrab:
        break;
    }
    return ShortcutText::displayString(model.settings().hotkey);
}

QString historyTitle(const QString& text)
{
    QString line = text;
    line.replace(u'\n', u' ');
    // Counts grapheme clusters, not QChars, so that the cut never splits a composed character or a
    // surrogate pair. Were titleLength 3, "abcd" would set cut to 3 at the third boundary and
    // return "abc…" at the fourth, while "abc" would come back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int clusters = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++clusters;
        if (clusters == titleLength)
            cut = finder.position();
        if (clusters > titleLength)
            return line.left(cut) + QChar(0x2026);
    }
    return line;
}

void populate(QMenu& menu, const AppModel& model, const Actions& actions, const QColor& iconColor)
{
    // Submenus of the last opening go with their entries.
    const QList<QMenu*> old = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu.clear();
    // clear() deletes the menu's own actions but not submenus, which would otherwise pile up with
    // each opening.
    qDeleteAll(old);

    const AppModel::Phase phase = model.phase();
    const bool idle = phase == AppModel::Phase::Idle;
    const bool listening = phase == AppModel::Phase::Listening;
    const QString shortcut = shortcutShown(model);

    QString toggleTitle =
        listening ? QStringLiteral("받아쓰기 끝내기") : QStringLiteral("받아쓰기 시작");
    if (!shortcut.isEmpty())
        toggleTitle += QStringLiteral("    ") + literal(shortcut);
    QAction* toggle = addEntry(menu, toggleTitle,
                               listening ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill"),
                               iconColor, actions.toggleDictation);
    // In any other phase there is nothing to start or end, so the entry is greyed out.
    toggle->setEnabled(idle || listening);

    QAction* copy = addEntry(menu, QStringLiteral("마지막 결과 복사"), QStringLiteral("doc.on.doc"),
                             iconColor, actions.copyResult);
    copy->setEnabled(idle && !model.text().isEmpty());

    menu.addMenu(historyMenu(menu, model, actions, iconColor));
    menu.addSeparator();

    QAction* autoCopy = addEntry(menu, QStringLiteral("끝나면 바로 클립보드에 복사"),
                                 QStringLiteral("clipboard"), iconColor, actions.toggleAutoCopy);
    autoCopy->setCheckable(true);
    // setChecked() does not emit triggered, so showing the stored setting here does not run the
    // toggle callback.
    autoCopy->setChecked(model.settings().autoCopy);
    QAction* insert =
        addEntry(menu, QStringLiteral("받아쓴 글을 입력 중인 곳에 바로 넣기"),
                 QStringLiteral("text.cursor"), iconColor, actions.toggleInsertAtCursor);
    insert->setCheckable(true);
    insert->setChecked(model.settings().insertAtCursor);
    menu.addSeparator();

    addEntry(menu, QStringLiteral("받아쓰기 창 보기"), QStringLiteral("macwindow"), iconColor,
             actions.openPanel);
    addEntry(menu, QStringLiteral("설정…"), QStringLiteral("gearshape"), iconColor,
             actions.openSettings);
    menu.addSeparator();
    addEntry(menu, QStringLiteral("Wordlark 종료"), QStringLiteral("power"), iconColor,
             actions.quit);
}

} // namespace StatusMenu
