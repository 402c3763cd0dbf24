#pragma once

#include <QString>

#include <functional>
#include <optional>

// Whether an installation fits: the archive and the unpacked model where downloads are kept,
// and the model again where models go (usually the same file system). Quick: fine on the main
// thread.
class InstallSpace {
public:
    // Free bytes on the file system holding a folder that exists; QStorageInfo when absent.
    using FreeBytes = std::function<qint64(const QString& path)>;

    InstallSpace(QString downloadFolder, QString modelsRoot, FreeBytes freeBytes = {});

    // Nothing when `archiveBytes` still to download and `diskBytes` unpacked fit, else the
    // user's message saying where, how much and what to free.
    std::optional<QString> problem(qint64 archiveBytes, qint64 diskBytes) const;
    // Free bytes where `path` would be: measured at its nearest folder that exists, as the
    // models' folder may not be made yet. -1 when unknown.
    qint64 freeBytes(const QString& path) const;

private:
    QString m_downloadFolder;
    QString m_modelsRoot;
    FreeBytes m_freeBytes;
};
