#pragma once

#include "PreferencesStore.h"

#include <QHash>
#include <QString>

#include <mutex>

// One file per key in a private folder. Writes are atomic: a temporary file in the same
// folder is synced and renamed over the old one, so a crash leaves the old or the new value.
// Several writers (threads or copies of the program) may share the folder.
class FilePreferencesStore : public PreferencesStore {
public:
    // Values larger than maximumValueSize are neither written nor read.
    explicit FilePreferencesStore(QString folder,
                                  qint64 maximumValueSize = defaultMaximumValueSize);

    // $XDG_CONFIG_HOME/wordlark, or ~/.config/wordlark.
    static QString defaultFolder();
    static constexpr qint64 defaultMaximumValueSize = 64 * 1024 * 1024;
    // How many set-aside copies of one key are kept.
    static constexpr int keptDamagedCopies = 3;
    // A temporary file nobody holds is left to its writer for this long after its last change:
    // a writer takes its lock a moment after creating the file.
    static constexpr int staleTemporaryAgeSeconds = 60;

    QString folder() const { return m_folder; }

    std::optional<QByteArray> data(const QString& key) const override;
    bool setData(const QString& key, const QByteArray& value) override;
    bool boolValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    bool setAside(const QString& key) override;
    std::optional<QString> readProblem(const QString& key) const override;
    QString writeProblem(const QString& key) const override;
    QString location(const QString& key) const override;
    qint64 maximumValueSize() const override { return m_maximumValueSize; }

    // The user's words for a failed file operation's errno.
    static QString describeError(int error);

private:
    QString pathFor(const QString& fileName) const;
    // 0, or the errno of what failed.
    int writeAtomically(const QString& fileName, const QByteArray& bytes);
    void removeStaleTemporaries(const QString& fileName);
    void setWriteProblem(const QString& key, const QString& problem);

    QString m_folder;
    qint64 m_maximumValueSize;
    mutable std::mutex m_problemsMutex;
    QHash<QString, QString> m_writeProblems;
};
