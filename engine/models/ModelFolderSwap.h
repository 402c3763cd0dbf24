#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Puts a checked model in place of the installed one: <folder>.new becomes <folder>, the model
// it replaces goes through <folder>.old and only the program's own files of it are deleted.
// Interrupted at any point, the folder holds one whole model (ModelFolders puts back one left
// aside). Blocking file operations: a worker's.
class ModelFolderSwap {
public:
    // Nothing on success, else the user's message (Korean, with what to do). `names` are the
    // model's files; ModelFolders counts the manifest and unfinished files with them.
    static std::optional<QString> replace(const QString& folder, const QString& staging,
                                          const QStringList& names);

    // The message for a destination that is not empty and holds no model: never replaced, as
    // its files are the user's.
    static QString notAModelFolderMessage(const QString& folder);
};
