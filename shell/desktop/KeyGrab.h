#pragma once

#include "Hotkey.h"

#include <functional>
#include <memory>

// The window system's own system-wide key grab; the build picks the implementation (X11: a grab
// on every root window through xcb). Each press reaches `onPress` once, later on the main thread,
// and letting the key go again reaches `onRelease`; auto-repeat reaches neither.
class KeyGrab {
public:
    explicit KeyGrab(std::function<void()> onPress, std::function<void()> onRelease = {});
    // Releases the grab and stops listening, so no press arrives afterwards.
    ~KeyGrab();

    KeyGrab(const KeyGrab&) = delete;
    KeyGrab& operator=(const KeyGrab&) = delete;

    // Replaces the current grab; false without a display, for a key without a name, or when
    // another client holds the combination.
    bool grab(const Hotkey& hotkey);
    void release();

private:
    class Private;
    std::unique_ptr<Private> d;
};
