#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The per-user key-value store that holds all persistent state.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The stored bytes, or nothing when the key is absent or unreadable.
    virtual std::optional<QByteArray> data(const QString& key) const = 0;
    // Replaces the value; false when it was not written (then the old value stays as it was).
    // A value that would not read back is never written.
    virtual bool setData(const QString& key, const QByteArray& value) = 0;
    virtual bool boolValue(const QString& key) const = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    // Keeps a copy of the value under the key beside it, so that a document that could not be
    // read fully (or at all) is not lost when it is replaced.
    virtual void setAside(const QString& key) = 0;
};
