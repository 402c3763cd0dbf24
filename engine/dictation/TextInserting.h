#pragma once

#include <QString>

#include <functional>
#include <optional>

// Puts a result where the user is typing: into the window that has the keyboard, at its cursor.
// The desktop decides how (a synthetic paste key on X11, the desktop's remote-desktop service on
// Wayland), so the model only asks and hears back.
class TextInserting {
public:
    // Why an insert did not happen, as the panel shows it; nothing when the text went in (or
    // there was nowhere it should go, such as one of our own windows).
    using Done = std::function<void(const std::optional<QString>& failure)>;

    virtual ~TextInserting() = default;

    // Inserts `text`; `done` follows later on the main thread. With `keepOnClipboard` the text
    // is on the clipboard afterwards whatever happens; otherwise the clipboard and the primary
    // selection get back what they held before, once the target has taken the text.
    virtual void insert(const QString& text, bool keepOnClipboard, Done done) = 0;
};
