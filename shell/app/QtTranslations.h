#pragma once

class QLocale;

// Qt's own words in the program's language (Korean, like all of its texts): what a screen
// reader calls each kind of control ("누름 단추", "알림"), the file dialogs. The names of keys
// stay as the keyboard's caps say ("Ctrl+Left", not "Ctrl+왼쪽"), in every desktop language.
namespace QtTranslations {

// Installs them on the running application for `locale`; false when Qt has none for it.
bool install(const QLocale& locale);

} // namespace QtTranslations
