#pragma once

#include "PreferencesStore.h"

#include <QString>

// One file per key in a private folder. Writes are atomic: a temporary file in the same
// folder is synced and renamed over the old one, so a crash leaves the old or the new value.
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

    QString folder() const { return m_folder; }

    std::optional<QByteArray> data(const QString& key) const override;
    bool setData(const QString& key, const QByteArray& value) override;
    bool boolValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setAside(const QString& key) override;

private:
    QString pathFor(const QString& fileName) const;
    bool writeAtomically(const QString& fileName, const QByteArray& bytes);

    QString m_folder;
    qint64 m_maximumValueSize;
};
