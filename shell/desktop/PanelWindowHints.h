#pragma once

#include <QtGlobal>

class QWindow;

// What the window manager must know about the floating panel beyond Qt's flags: on top of
// other windows, on every desktop, and in neither taskbar nor pager.
namespace PanelWindowHints {

// Before each show: window managers drop these states whenever the window is hidden.
void beforeShow(QWindow* window);
// Once mapped: asks the window manager again, since some ignore states set before mapping.
void afterMap(QWindow* window);
// Cuts the window to a rectangle with corners of this radius (logical pixels), for a display
// where its transparent corners would show black; 0 gives back the whole rectangle.
void setRoundedShape(QWindow* window, qreal radius);
// While another of the program's windows has the keyboard: the panel leaves the layer above
// other windows and is stacked directly below `front`, so that it covers none of it.
void standBelow(QWindow* window, QWindow* front);
// Back above every other window.
void comeForward(QWindow* window);

} // namespace PanelWindowHints
