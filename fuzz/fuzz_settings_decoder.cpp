#include "SettingsStore.h"

#include <cstdint>
#include <cstdlib>

// Any bytes: decoding never crashes, always yields a valid shortcut, and what it yields
// survives being saved and read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<SettingsStore::Decoded> decoded = SettingsStore::decode(bytes);
    if (!decoded)
        return 0;
    if (!decoded->settings.hotkey.isValid())
        abort();
    const std::optional<SettingsStore::Decoded> again =
        SettingsStore::decode(SettingsStore::encode(decoded->settings));
    if (!again || !again->clean || !(again->settings == decoded->settings))
        abort();
    return 0;
}
