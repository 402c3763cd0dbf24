#pragma once

#include "MainLoop.h"

#include <QList>

#include <functional>

// A main loop whose clock only moves when the test says so. Posted tasks run on runPending().
class TestMainLoop : public MainLoop {
public:
    void post(std::function<void()> task) override { m_queued.append(std::move(task)); }
    void postDelayed(double seconds, std::function<void()> task) override
    {
        m_delayed.append({m_now + seconds, std::move(task)});
    }

    int pendingCount() const { return int(m_queued.size()); }
    int delayedCount() const { return int(m_delayed.size()); }

    void runPending()
    {
        while (!m_queued.isEmpty())
            m_queued.takeFirst()();
    }
    // Moves the clock and runs every delayed task that has come due, in time order.
    void advance(double seconds)
    {
        m_now += seconds;
        for (;;) {
            qsizetype due = -1;
            for (qsizetype i = 0; i < m_delayed.size(); ++i)
                if (m_delayed[i].at <= m_now + 1e-9 &&
                    (due < 0 || m_delayed[i].at < m_delayed[due].at))
                    due = i;
            if (due < 0)
                break;
            m_delayed.takeAt(due).task();
        }
    }

private:
    struct Delayed {
        double at;
        std::function<void()> task;
    };
    double m_now = 0;
    QList<std::function<void()>> m_queued;
    QList<Delayed> m_delayed;
};
