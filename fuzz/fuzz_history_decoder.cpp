#include "HistoryStore.h"

#include <cstdint>
#include <cstdlib>

// Any bytes: decoding never crashes, keeps the history's limits, and what it yields survives
// being saved and read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const HistoryStore::Decoded decoded = HistoryStore::decode(bytes);
    const auto& entries = decoded.history.entries();
    if (entries.size() > TranscriptHistory::limit)
        abort();
    for (const HistoryEntry& e : entries)
        if (e.text.isEmpty() || !e.date.isValid())
            abort();
    const HistoryStore::Decoded again = HistoryStore::decode(HistoryStore::encode(decoded.history));
    if (!again.clean || !(again.history == decoded.history))
        abort();
    return 0;
}
