#include "DetachedWorkers.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Niceness of background threads: below the live pass, above idle work.
constexpr int backgroundNice = 5;

std::mutex g_workersMutex;
std::condition_variable g_workersDone;
int g_workers = 0;

struct WorkerCount {
    WorkerCount()
    {
        std::lock_guard lock(g_workersMutex);
        ++g_workers;
    }
    ~WorkerCount()
    {
        {
            std::lock_guard lock(g_workersMutex);
            --g_workers;
        }
        g_workersDone.notify_all();
    }
};

} // namespace

namespace DetachedWorkers {

void run(std::function<void()> work)
{
    // Counted before the thread starts, so that a wait right after this call already sees it.
    std::thread([work = std::move(work), counted = std::make_unique<WorkerCount>()]() mutable {
        work();
        work = nullptr;
        counted.reset();
    }).detach();
}

bool waitForAll(int milliseconds)
{
    std::unique_lock lock(g_workersMutex);
    return g_workersDone.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [] { return g_workers == 0; });
}

void exitProcess(int status)
{
    const bool idle = waitForAll(exitWaitMilliseconds);
    std::fflush(nullptr);
    if (idle)
        std::exit(status);
    std::_Exit(status);
}

void lowerPriority()
{
    // Per thread on Linux; lowering needs no privilege. Best effort: at worst the work competes
    // as an equal.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)));
    if (errno == 0 && current < backgroundNice)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), backgroundNice);
}

} // namespace DetachedWorkers
