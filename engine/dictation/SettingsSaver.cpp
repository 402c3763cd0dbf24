/*
 * One thread loops in run(), taking the waiting settings from m_pending and writing them. m_mutex
 * guards the state shared with callers; m_wake tells the thread of work or stopping, and m_idle
 * tells flush() that nothing is waiting or being written.
 */
#include "SettingsSaver.h"

SettingsSaver::SettingsSaver(SettingsStore store,
                             std::function<void(const QString& problem)> onWritten)
    : m_store(store), m_onWritten(std::move(onWritten)), m_thread([this] { run(); })
{}

SettingsSaver::~SettingsSaver()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // The thread writes what is still waiting before it ends.
    m_thread.join();
}

void SettingsSaver::save(const AppSettings& settings)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = settings; // shares the data: no copy of the dictionary here
    }
    m_wake.notify_one();
}

void SettingsSaver::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
}

int SettingsSaver::written() const
{
    const std::lock_guard lock(m_mutex);
    return m_written;
}

int SettingsSaver::failed() const
{
    const std::lock_guard lock(m_mutex);
    return m_failed;
}

QString SettingsSaver::lastProblem() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastProblem;
}

void SettingsSaver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return; // stopping with nothing left to write
        // Emptying m_pending lets a save() made during the write leave newer settings for the next
        // round.
        const AppSettings settings = *std::exchange(m_pending, std::nullopt);
        m_writing = true;
        // Unlocked so that save() never waits for the disk.
        lock.unlock();
        const bool ok = m_store.save(settings);
        const QString problem = m_store.problem();
        // m_writing is still set here, so flush() returns only after this callback; calling
        // flush() from inside it would wait forever.
        if (m_onWritten)
            m_onWritten(problem);
        lock.lock();
        m_writing = false;
        ++m_written;
        m_lastProblem = problem;
        if (!ok)
            ++m_failed;
        if (!m_pending)
            m_idle.notify_all();
    }
}
