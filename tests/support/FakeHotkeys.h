#pragma once

#include "Hotkey.h"
#include "HotkeyRegistering.h"

#include <QList>
#include <QString>

#include <optional>

namespace TestSupport {

// Shortcut registrations that are recorded and answered as the test says: by `answers` in turn
// while there are any, then by `accept`.
class FakeHotkeys : public HotkeyRegistering {
public:
    FakeHotkeys() = default;
    explicit FakeHotkeys(QList<bool> scriptedAnswers) : answers(std::move(scriptedAnswers)) {}

    bool registerHotkey(const Hotkey& hotkey) override
    {
        registered.append(hotkey);
        current = hotkey;
        return answers.isEmpty() ? accept : answers.takeFirst();
    }
    void unregister() override
    {
        current.reset();
        ++unregisters;
    }
    Route route() const override { return routeNow; }
    QString triggerDescription() const override { return trigger; }

    // Every registration asked for, in order.
    QList<Hotkey> registered;
    // The registration in force: the last one asked for, until unregister().
    std::optional<Hotkey> current;
    QList<bool> answers;
    bool accept = true;
    int unregisters = 0;
    Route routeNow = Route::KeyGrab;
    QString trigger;
};

} // namespace TestSupport
