#include "HelpTip.h"

#include <QApplication>
#include <QToolTip>

void HelpTip::show(QQuickItem* item, const QString& text)
{
    // The tip is a widget: a process with views but no widgets (a view's own tests) has none.
    if (!item || text.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QPointF below = item->mapToGlobal(QPointF(item->width() / 2, item->height() + 4));
    QToolTip::showText(below.toPoint(), text);
}

void HelpTip::hide()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QToolTip::hideText();
}
