/*
 * Keeps preferences in a hash, with public switches that make reads, writes or setting aside fail.
 * The switches are looked at on each call, so a test can flip them midway.
 */
#include "MemoryPreferences.h"

namespace TestSupport {

std::optional<QByteArray> MemoryPreferences::data(const QString& key) const
{
    const auto it = values.constFind(key);
    if (unreadable || it == values.constEnd())
        return std::nullopt;
    return it.value();
}

bool MemoryPreferences::setData(const QString& key, const QByteArray& value)
{
    if (!writeFailure.isEmpty())
        return false;
    values.insert(key, value);
    return true;
}

bool MemoryPreferences::boolValue(const QString& key) const
{
    return values.value(key) == "true";
}

void MemoryPreferences::setBool(const QString& key, bool value)
{
    values.insert(key, value ? "true" : "false");
}

bool MemoryPreferences::setAside(const QString& key)
{
    // With nothing stored there is nothing to keep, which counts as success even when asideWorks
    // is false.
    if (!values.contains(key))
        return true;
    if (!asideWorks)
        return false;
    keptAside.append(values.value(key));
    return true;
}

std::optional<QString> MemoryPreferences::readProblem(const QString& key) const
{
    // A missing key is no problem, which tells it from an unreadable one; data() gives nullopt for
    // both.
    if (unreadable && values.contains(key))
        return QStringLiteral("권한이 없습니다");
    return std::nullopt;
}

} // namespace TestSupport
