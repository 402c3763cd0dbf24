/*
 * Forwards to Qt's clipboard in Clipboard mode, leaving the primary selection alone; without a
 * clipboard object, both calls do nothing.
 */
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtClipboard::clear()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->clear(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
