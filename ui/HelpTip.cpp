#include "HelpTip.h"

#include <QToolTip>

void HelpTip::show(QQuickItem* item, const QString& text)
{
    if (!item || text.isEmpty())
        return;
    const QPointF below = item->mapToGlobal(QPointF(item->width() / 2, item->height() + 4));
    QToolTip::showText(below.toPoint(), text);
}

void HelpTip::hide()
{
    QToolTip::hideText();
}
