#pragma once

#include "DictionaryEntry.h"
#include "Hotkey.h"

// The input to dictate from: a source of the sound server, by the name that stays the same
// across restarts and replugging. The description is how the user knows it, kept for when the
// device is not connected. No name means the server's default source.
struct MicrophoneChoice {
    QString source;
    QString description;

    bool isDefault() const { return source.isEmpty(); }
    friend bool operator==(const MicrophoneChoice&, const MicrophoneChoice&) = default;
};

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
    MicrophoneChoice microphone;
    // Said names of marks ("마침표", "줄 바꿈") become the marks.
    bool spokenPunctuation = true;
    // Spoken numbers become digits where Korean writing uses them ("세 시" → "3시").
    bool numbersAsDigits = true;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
