#pragma once

#include "ModelCatalog.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Whether an archive on disk is the one the catalog pins: its size first (a truncated or
// oversized file is told apart without reading it), then its SHA-256. Reads the whole file:
// a worker's, never the main thread's.
class ArchiveDigest {
public:
    enum class Verdict {
        Matches,
        Differs,    // another size or another SHA-256
        Unreadable, // see error
        Cancelled,
    };
    struct Result {
        Verdict verdict = Verdict::Differs;
        QString error; // why the file could not be read
    };

    // `progress` hears (bytes hashed, bytes in all) after each block; `cancelled` is looked at
    // before each one.
    static Result compare(const QString& path, qint64 bytes, const QByteArray& sha256Hex,
                          const std::atomic_bool& cancelled,
                          const std::function<void(qint64, qint64)>& progress = {});

    // What the installer says of `result` for `entry`'s archive at `path`: nothing when it
    // matches, an empty text when cancelled, else the user's message. `chosen` when the user
    // gave the file; otherwise it was downloaded, and the message says it is deleted.
    static std::optional<QString> failure(const Result& result, const QString& path,
                                          const ModelCatalog::Entry& entry, bool chosen);
};
