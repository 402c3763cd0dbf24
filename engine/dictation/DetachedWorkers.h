#pragma once

#include <functional>

// Threads that outlive whoever started them (a model loading, a file being hashed, a decode
// finishing), counted so that the process can wait for them before it ends: the recognizer
// library tears down its own statics at exit and would crash under a thread still inside it.
namespace DetachedWorkers {

// Runs `work` on a detached thread that waitForAll() counts.
void run(std::function<void()> work);

// Waits until every worker of the process has ended. False on timeout.
bool waitForAll(int milliseconds);

constexpr int exitWaitMilliseconds = 2000;

// Ends the process with `status` once no worker runs, or, if one still does after a moment (a
// long decode, a model still loading), without running the static destructors. Whatever must
// be written is written before this is called.
[[noreturn]] void exitProcess(int status);

// Lowers the calling thread's scheduling priority for background work (the second pass,
// loading its model): threads it starts from now on inherit it, so a library's own thread pool
// made here runs below the live recognizer and the interface.
void lowerPriority();

} // namespace DetachedWorkers
