#pragma once

#include "TextInserting.h"

#include <QList>
#include <QString>

#include <utility>

namespace TestSupport {

// Records each insert; the test finishes it by calling `pending`.
class FakeInserter : public TextInserting {
public:
    void insert(const QString& text, bool keepOnClipboard, Done done) override
    {
        calls.append({text, keepOnClipboard});
        pending = std::move(done);
    }
    QList<std::pair<QString, bool>> calls;
    Done pending;
};

} // namespace TestSupport
