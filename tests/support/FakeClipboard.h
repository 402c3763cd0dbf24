#pragma once

#include "Clipboard.h"

#include <QString>
#include <QStringList>

namespace TestSupport {

// A clipboard that remembers its text and what was done to it ("clear", "set:TEXT").
class FakeClipboard : public Clipboard {
public:
    void clear() override
    {
        text.clear();
        log << QStringLiteral("clear");
    }
    void setText(const QString& t) override
    {
        text = t;
        log << QStringLiteral("set:") + t;
    }
    QString text;
    QStringList log;
};

} // namespace TestSupport
