#pragma once

#include <QString>

// The system clipboard as the model needs it: cleared, then one plain-text string.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setText(const QString& text) = 0;
};
