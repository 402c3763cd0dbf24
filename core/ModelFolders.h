#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

// The folders an installation works with, handled so that nothing the program did not make is
// ever deleted: a model folder (<folder>), its staging copy (<folder>.new), the model it
// replaces (<folder>.old) and one being removed. Blocking file operations: a worker's, except
// where said.
namespace ModelFolders {

// The files the program writes into a model folder: `names`, the manifest, and the partial
// files of each while it is unpacked.
QStringList ownFileNames(const QStringList& names);

// Empty, absent, or holding a manifest: a folder a model may be installed into. Anything else is
// the user's and is never replaced. Quick: fine on the main thread.
bool acceptsModel(const QString& folder);

// Whether `folder` holds nothing but the program's own files (ownFileNames of `names`). Quick.
bool holdsOnlyOwnFiles(const QString& folder, const QStringList& names);

// Deletes the program's own files (ownFileNames of `names`) from `folder`, then the folder if
// that left it empty. True when the folder is gone; a folder that still holds something else
// stays as it is.
bool removeOwnFiles(const QString& folder, const QStringList& names);

// Moves `folder` out of the way at once, under a new name beside it, so that the slow deletion
// that follows cannot meet a folder made again by then under the old name. The new path, or
// empty when it could not be moved (or did not exist). Quick: fine on the main thread.
QString setAside(const QString& folder);

// Held while a model is installed into `folder`, by any process: nothing else installs there or
// repairs it meanwhile. Null when someone else holds it (or it cannot be made). Quick.
std::unique_ptr<QLockFile> lock(const QString& folder);

// A replacement that was interrupted between its two renames (power lost) left the installed
// model at <folder>.old and nothing at <folder>: it is put back, unless an installation is
// under way there. True when the model is at `folder` afterwards. Quick.
bool recoverInterruptedReplace(const QString& folder);

} // namespace ModelFolders
