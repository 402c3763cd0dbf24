#pragma once

#include "DictionaryEntry.h"
#include "Hotkey.h"

struct AppSettings {
    Hotkey hotkey = Hotkey::defaultHotkey();
    bool autoCopy = false;
    DictionaryEntries dictionary;
    bool compactPanel = false;
    // Put each result where the user is typing (in the window that has the keyboard).
    bool insertAtCursor = false;
    // Listen only while the shortcut is held down: press starts, release finishes.
    bool holdToTalk = false;
    // Free the recognizers' memory after a while without dictation; the next press loads them
    // again while it records.
    bool releaseModelsWhenIdle = true;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
