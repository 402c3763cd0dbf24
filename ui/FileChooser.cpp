#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWindow>

namespace FileChooser {

QString startFolder()
{
    // Qt names the documents folder whether or not it exists (~/Documents on a desktop that
    // never made it).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void configure(QFileDialog& dialog, const Request& request)
{
    const bool save = request.kind == Request::Kind::Save;
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Everything else as Qt's static dialogs have it, so that the platform's dialog is used.
    dialog.setOptions({});
    dialog.setNameFilters(request.nameFilters);
    if (!request.nameFilters.isEmpty())
        dialog.selectNameFilter(request.nameFilters.first());
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setDirectory(startFolder());
    if (!request.suggestedName.isEmpty())
        dialog.selectFile(QDir(startFolder()).filePath(request.suggestedName));
}

QString choose(const Request& request, QWindow* parent)
{
    QFileDialog dialog;
    configure(dialog, request);
    // Modal to the window it was asked from: the desktop's dialog (the portal's too) is
    // stacked on it, and Qt's own dialog is centred over it.
    if (!parent)
        parent = QGuiApplication::focusWindow();
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.winId();
    if (parent && dialog.windowHandle())
        dialog.windowHandle()->setTransientParent(parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.value(0);
}

} // namespace FileChooser
