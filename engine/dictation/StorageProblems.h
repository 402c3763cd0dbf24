#pragma once

#include <QString>

#include <optional>

// Why the settings or the history could not be read or written, and whether a change is
// therefore only in memory. Shown together, settings first.
struct StorageProblems {
    QString settings;
    QString history;
    bool settingsUnsaved = false;
    bool historyUnsaved = false;

    QString text() const
    {
        if (settings.isEmpty())
            return history;
        if (history.isEmpty())
            return settings;
        return settings + QLatin1Char(' ') + history;
    }
    // What the user would lose by quitting now, if anything.
    std::optional<QString> unsavedChanges() const
    {
        if (!settingsUnsaved && !historyUnsaved)
            return std::nullopt;
        return text();
    }
};
