/*
 * Works out which existing paths to watch and turns bursts of file system signals into a single
 * settled(). Each signal restarts a single-shot timer through changed(); when it runs out, watch()
 * rebuilds the list before settled() is emitted.
 */
#include "ModelFolderWatch.h"

#include "KoreanModel.h"

#include <QFileInfo>

ModelFolderWatch::ModelFolderWatch(QStringList modelFolders, std::chrono::milliseconds settle,
                                   std::chrono::milliseconds longest, QObject* parent)
    : QObject(parent), m_modelFolders(std::move(modelFolders)), m_longest(longest)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    watch();
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watch();
        Q_EMIT settled();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ModelFolderWatch::changed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ModelFolderWatch::changed);
}

QStringList ModelFolderWatch::watchedPaths() const
{
    return m_watcher.directories() + m_watcher.files();
}

void ModelFolderWatch::watch()
{
    QStringList paths;
    for (const QString& folder : m_modelFolders) {
        QString path = folder;
        // Two rounds: the folder or its nearest existing ancestor, then the parent of that. If
        // /a/b/m is missing but /a/b exists, /a/b and /a are watched.
        for (int up = 0; up < 2; ++up) {
            while (!path.isEmpty() && !QFileInfo(path).isDir()) {
                const QString parent = QFileInfo(path).absolutePath();
                // The root is its own parent, which ends the climb.
                if (parent == path)
                    break;
                path = parent;
            }
            if (!path.isEmpty() && !paths.contains(path))
                paths << path;
            path = QFileInfo(path).absolutePath();
        }
        const QString manifest = KoreanModel(folder).path(KoreanModel::manifestName);
        if (QFileInfo::exists(manifest))
            paths << manifest;
    }
    // QFileSystemWatcher drops deleted paths, so a recreated folder has to be added again.
    const QStringList old = m_watcher.files() + m_watcher.directories();
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

void ModelFolderWatch::changed()
{
    // Each change puts the news off until the folders are quiet, but only for a while.
    if (!m_settle.isActive())
        m_settleSince.start();
    // Past the limit the running timer is left to run out.
    if (m_settleSince.elapsed() < m_longest.count())
        m_settle.start();
}
