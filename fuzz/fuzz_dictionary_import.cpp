#include "DictionaryTransfer.h"

#include <cstdint>
#include <cstdlib>

using namespace DictionaryTransfer;

namespace {

bool sameTexts(const DictionaryEntries& a, const DictionaryEntries& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].spoken != b[i].spoken || a[i].written != b[i].written ||
            a[i].category != b[i].category)
            return false;
    }
    return true;
}

} // namespace

// Any file: the import never crashes, and what it adds survives export and import unchanged
// (formula guards included), with the export of the result byte for byte the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Parsed parsed = parse(bytes);
    if (parsed.error) {
        if (!parsed.rows.isEmpty())
            abort();
        return 0;
    }
    const ImportResult imported = merge({}, parsed.rows);
    if (imported.added + imported.skipped.size() != parsed.rows.size() ||
        imported.entries.size() != imported.added)
        abort();
    (void)report(imported);

    const QByteArray csv = toCsv(imported.entries);
    const Parsed again = parse(csv);
    if (again.error)
        abort();
    const ImportResult reimported = merge({}, again.rows);
    if (!reimported.skipped.isEmpty() || !sameTexts(imported.entries, reimported.entries))
        abort();
    if (toCsv(reimported.entries) != csv)
        abort();
    return 0;
}
