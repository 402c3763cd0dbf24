#pragma once

#include <functional>

// Hand-off to the main thread, injectable so that tests control time.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Queues `task` on the main thread. Callable from any thread; tasks posted by one thread
    // run in the order they were posted.
    virtual void post(std::function<void()> task) = 0;
    // Runs `task` on the main thread `seconds` from now. Main thread only.
    virtual void postDelayed(double seconds, std::function<void()> task) = 0;
};
