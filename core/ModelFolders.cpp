/*
 * Decides by file names and the manifest which folders may be filled or emptied, and moves, locks
 * and restores them. The check and the deletion both go by the list from ownFileNames(), so they
 * agree on what belongs to the program. The siblings of a model folder (its lock, its old copy, a
 * discarded one) get their paths by adding a suffix to the cleaned folder path.
 */
#include "ModelFolders.h"

#include "KoreanModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace ModelFolders {

namespace {

// With a trailing slash, "/m/ko/" plus ".lock" would name a file inside the folder and not beside
// it. A lone "/" is kept.
QString clean(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QDir::cleanPath(path);
}

// Hidden and System bring in dot files and broken links; without them a folder holding only such
// entries would pass for empty.
constexpr QDir::Filters everything =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

} // namespace

QStringList ownFileNames(const QStringList& names)
{
    QStringList own;
    for (const QString& name : names + QStringList{KoreanModel::manifestName}) {
        if (!own.contains(name))
            own << name << name + QStringLiteral(".part");
    }
    return own;
}

bool acceptsModel(const QString& folder)
{
    const QFileInfo info(folder);
    // exists() follows links, so a dangling link counts as absent there; isSymLink() catches it,
    // and the isDir() test below then refuses it.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isDir())
        return false;
    const QDir dir(folder);
    return dir.entryList(everything).isEmpty() ||
           QFileInfo(dir.filePath(KoreanModel::manifestName)).isFile();
}

bool holdsOnlyOwnFiles(const QString& folder, const QStringList& names)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir())
        return false;
    const QStringList own = ownFileNames(names);
    const QFileInfoList entries = QDir(folder).entryInfoList(everything);
    // An empty folder passes. A subfolder does not, even under one of the program's names.
    return std::all_of(entries.begin(), entries.end(), [&own](const QFileInfo& entry) {
        return own.contains(entry.fileName()) && (entry.isFile() || entry.isSymLink());
    });
}

bool removeOwnFiles(const QString& folder, const QStringList& names)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder is not ours to empty, wherever it points.
    if (info.isSymLink() || !info.isDir())
        return false;
    const QStringList own = ownFileNames(names);
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(everything)) {
        if (own.contains(entry.fileName()) && (entry.isFile() || entry.isSymLink()))
            QFile::remove(entry.filePath());
    }
    // rmdir() takes only an empty folder, so foreign files keep it in place. Failed deletions need
    // no handling of their own: they leave the folder standing, and the result is false.
    QDir().rmdir(folder);
    return !QFileInfo::exists(folder);
}

QString setAside(const QString& folder)
{
    const QString from = clean(folder);
    if (!QFileInfo::exists(from))
        return {};
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString to =
            QStringLiteral("%1.discarded-%2")
                .arg(from)
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(to) && QDir().rename(from, to))
            return to;
    }
    return {};
}

std::unique_ptr<QLockFile> lock(const QString& folder)
{
    const QString path = clean(folder) + QStringLiteral(".lock");
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto file = std::make_unique<QLockFile>(path);
    // An installation takes minutes: only a lock whose process is gone is stale.
    file->setStaleLockTime(0);
    if (!file->tryLock(0))
        return nullptr;
    return file;
}

bool recoverInterruptedReplace(const QString& folder)
{
    const QString model = clean(folder);
    if (QFileInfo::exists(model))
        return true;
    const QString old = model + QStringLiteral(".old");
    if (!QFileInfo(QDir(old).filePath(KoreanModel::manifestName)).isFile())
        return false;
    // Must stay in scope until the rename is done, since its destruction releases the lock. The
    // folder is looked for again below because an installation may have finished between the first
    // look and the lock.
    const auto held = lock(model);
    if (!held)
        return false;
    return QFileInfo::exists(model) || QDir().rename(old, model);
}

} // namespace ModelFolders
