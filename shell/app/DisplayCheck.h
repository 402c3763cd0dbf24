#pragma once

#include <QString>

#include <optional>

// Whether the desktop program can reach a window system, decided before any GUI object
// exists: Qt aborts the whole process when its platform plugin cannot connect.
namespace DisplayCheck {

// The Korean explanation for stderr when there is no reachable X display, or nothing when the
// program can start. A platform other than xcb chosen through QT_QPA_PLATFORM (or Qt's
// -platform option, `platform`) is left to Qt; Qt's -display option (`display`) wins over
// DISPLAY.
std::optional<QString> problem(const QString& platform = {}, const QString& display = {});

} // namespace DisplayCheck
