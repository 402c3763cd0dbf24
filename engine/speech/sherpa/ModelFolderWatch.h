#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

// Watches model folders for an install or a removal and says so once the files are quiet.
// Installing replaces a model folder as a whole, so the folders that hold the model folders are
// watched too; where those do not exist yet, the nearest folder that does.
class ModelFolderWatch : public QObject {
    Q_OBJECT
public:
    // An install writes several files: the change is told once none came for `settle`. A
    // parent folder that never stays quiet (a busy data or temporary folder) puts it off for
    // at most about `longest`.
    explicit ModelFolderWatch(QStringList modelFolders,
                              std::chrono::milliseconds settle = std::chrono::seconds(1),
                              std::chrono::milliseconds longest = std::chrono::seconds(4),
                              QObject* parent = nullptr);

    // The folders (and manifests) watched now.
    QStringList watchedPaths() const;

Q_SIGNALS:
    // The folders changed and have been quiet since; the watch already follows the new tree.
    void settled();

private:
    void watch();
    void changed();

    QStringList m_modelFolders;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QElapsedTimer m_settleSince;
    std::chrono::milliseconds m_longest;
};
