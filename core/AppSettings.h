#pragma once

#include "DictionaryEntry.h"
#include "Hotkey.h"

struct AppSettings {
    Hotkey hotkey = Hotkey::defaultHotkey();
    bool autoCopy = false;
    DictionaryEntries dictionary;
    bool compactPanel = false;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
