#pragma once

#include "ModelCatalog.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// A model's release archive read with libarchive: the catalog's files taken out under their
// installed names, never anything outside the destination. Blocking: for worker threads.
namespace ModelArchive {

// Makes `folder` anew with the entry's files, bpe.vocab (from bpe.model) and manifest.txt.
// Nothing on success, else the user's message; an archive with a member that escapes (an
// absolute path, "..", a link pointing out) is refused as a whole. Stops soon after
// `cancelled` is set (the folder is then incomplete). `progress` gets the archive bytes read
// and the archive's size.
std::optional<QString> unpack(const QString& archive, const ModelCatalog::Entry& entry,
                              const QString& folder, const std::atomic_bool& cancelled,
                              const std::function<void(qint64, qint64)>& progress = {});

// The name of the archive's first member's top folder; empty when it cannot be read.
QString topFolder(const QString& archive);

} // namespace ModelArchive
