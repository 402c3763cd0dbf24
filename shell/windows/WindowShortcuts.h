#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QWindow;

// A window's own keyboard shortcuts (close, settings, quit), taken before the window's
// content sees the key. They are not editing keys, so text fields keep all of theirs.
class WindowShortcuts : public QObject {
    Q_OBJECT
public:
    explicit WindowShortcuts(QWindow* window);

    void add(const QKeySequence& sequence, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QKeySequence sequence;
        std::function<void()> action;
    };
    QList<Entry> m_entries;
};
