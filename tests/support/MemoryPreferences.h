#pragma once

#include "PreferencesStore.h"

#include <QByteArrayList>
#include <QHash>
#include <QString>

#include <optional>

namespace TestSupport {

// Preferences in memory, whose values can be made unreadable, impossible to set aside, or
// unwritable.
class MemoryPreferences : public PreferencesStore {
public:
    std::optional<QByteArray> data(const QString& key) const override;
    bool setData(const QString& key, const QByteArray& value) override;
    bool boolValue(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    // Keeps a copy of what is set aside in keptAside; the value itself stays.
    bool setAside(const QString& key) override;
    std::optional<QString> readProblem(const QString& key) const override;
    QString writeProblem(const QString&) const override { return writeFailure; }
    QString location(const QString& key) const override { return folder + key; }

    QHash<QString, QByteArray> values;
    QByteArrayList keptAside;
    // Where the values seem to live, as messages name it; empty: the key alone.
    QString folder;
    // Stored values cannot be read (permission denied).
    bool unreadable = false;
    bool asideWorks = true;
    // Why writes fail; empty: they succeed.
    QString writeFailure;
};

} // namespace TestSupport
