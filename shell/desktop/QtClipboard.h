#pragma once

#include "Clipboard.h"

// The desktop clipboard (the CLIPBOARD selection on X11).
class QtClipboard final : public Clipboard {
public:
    void clear() override;
    void setText(const QString& text) override;
};
