#pragma once

#include "AppSettings.h"
#include "SettingsStore.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes the settings document on its own thread: encoding a large dictionary and syncing
// it to disk take far longer than a frame, and an edit saves at every keystroke. Saves are
// written in order as soon as the thread is free; while one is being written only the newest
// waiting one is kept, as it holds every earlier change. Destruction waits until the last
// accepted save is on disk.
class SettingsSaver {
public:
    // `onWritten` is called on the saver's thread after each write with the store's problem
    // (empty when the document was written).
    explicit SettingsSaver(SettingsStore store,
                           std::function<void(const QString& problem)> onWritten = {});
    ~SettingsSaver();

    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    void save(const AppSettings& settings);
    // Blocks until everything accepted so far is written; for shutdown and tests.
    void flush();
    // How many documents were written, and how many of those writes failed.
    int written() const;
    int failed() const;
    // The problem of the last write; empty when it succeeded (or nothing was written yet).
    QString lastProblem() const;

private:
    void run();

    SettingsStore m_store;
    std::function<void(const QString&)> m_onWritten;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<AppSettings> m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    int m_written = 0;
    int m_failed = 0;
    QString m_lastProblem;
    std::thread m_thread;
};
