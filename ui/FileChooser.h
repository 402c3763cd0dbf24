#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWindow;

// The dialogs for the user's own files: dictionaries imported and exported, model archives.
// They are the desktop's file chooser wherever Qt's platform theme offers one (the
// FileChooser portal, GTK's dialog, KDE's), and Qt's own dialog, in Korean, elsewhere. They
// start in the user's documents folder.
namespace FileChooser {

struct Request {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    // "CSV 파일 (*.csv)", the first one chosen.
    QStringList nameFilters;
    // The name a saved file is offered under.
    QString suggestedName;
    // Added to a saved file's name that has none ("csv").
    QString defaultSuffix;
};

// The user's documents folder where it exists, otherwise the home folder.
QString startFolder();
// Sets the dialog up for the request: its kind, title, filters, start folder and suggested
// name. Nothing asks for Qt's own dialog in place of the desktop's.
void configure(QFileDialog& dialog, const Request& request);
// Shows the dialog modal to `parent` (the window with the keyboard when null) and returns
// the chosen path, or an empty one when the user cancelled.
QString choose(const Request& request, QWindow* parent = nullptr);

} // namespace FileChooser
