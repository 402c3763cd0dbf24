/*
 * Takes key events from a window before they reach its content. Entries are tried in the order
 * they were added, and the first exact match claims the event, so a later duplicate sequence never
 * runs.
 */
#include "WindowShortcuts.h"

#include <QKeyEvent>
#include <QWindow>

WindowShortcuts::WindowShortcuts(QWindow* window) : QObject(window)
{
    window->installEventFilter(this);
}

void WindowShortcuts::add(const QKeySequence& sequence, std::function<void()> action)
{
    m_entries.append({sequence, std::move(action)});
}

bool WindowShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const Entry& e : std::as_const(m_entries)) {
        // Only a sequence of one chord can match exactly, because pressed holds a single key
        // combination.
        if (e.sequence.matches(pressed) != QKeySequence::ExactMatch)
            continue;
        key->accept();
        // The override only claims the key; the press that follows runs the action.
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            e.action();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
