#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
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
    // read fully (or at all) is not lost when it is replaced. True when the copy is kept or
    // nothing is stored under the key; false when something is there that could not be kept,
    // and then it must not be replaced.
    virtual bool setAside(const QString& key) = 0;

    // Why the value under the key cannot be read although something is stored there, in words
    // for the user; nothing when it is absent or readable.
    virtual std::optional<QString> readProblem(const QString&) const { return std::nullopt; }
    // Why the last setData() of this key failed, in words for the user.
    virtual QString writeProblem(const QString&) const { return {}; }
    // Where the value is kept, as the user would look for it (a file path).
    virtual QString location(const QString& key) const { return key; }
    // The largest value setData() accepts.
    virtual qint64 maximumValueSize() const { return std::numeric_limits<qint64>::max(); }
};
