#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

// The program's named symbols (the names its views and menus use), drawn from small SVGs of
// our own in any colour, and matched to freedesktop icon names for menus that prefer the
// desktop's icon theme.
namespace SymbolIcons {

// Every symbol name that has a drawing.
QStringList names();
bool contains(const QString& symbol);

// The freedesktop icon name standing for a symbol, or an empty string.
QString themeName(const QString& symbol);

// The symbol drawn in `color` at `pixelSize` device pixels; a null image for an unknown name.
QImage render(const QString& symbol, const QColor& color, int pixelSize);

// Our own drawing as an icon in `color`, in the sizes menus and trays ask for.
QIcon ownIcon(const QString& symbol, const QColor& color);

// The desktop theme's icon when it has one, otherwise our own drawing in `color`.
QIcon menuIcon(const QString& symbol, const QColor& color);

} // namespace SymbolIcons
