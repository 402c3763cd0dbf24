#pragma once

#include <QFont>
#include <QString>

// One typeface for Latin and Hangul alike. A desktop font named by a generic family ("Sans",
// "Sans Serif", "sans-serif", Qt's own default) would be drawn in one face for Latin and in
// another, found per character, for Hangul; instead the windows use the face fontconfig picks
// for that family in Korean text, which carries its own Latin letters. A face the user chose
// by name stays, as do the size and weight. Resolved with fontconfig: each call takes a few
// milliseconds at most.
namespace InterfaceFont {

// The family fontconfig gives `family` in Korean text, when that face has Hangul; otherwise
// empty.
QString koreanFamilyFor(const QString& family);
// Whether `family` is a face installed under that name (rather than an alias or unknown).
bool isInstalledFamily(const QString& family);
// The windows' font for the desktop's font.
QFont chosen(const QFont& desktop);

} // namespace InterfaceFont
