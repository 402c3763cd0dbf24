#pragma once

#include "MainLoop.h"

#include <QObject>

#include <memory>

// The application's event loop. Create it on the main thread; tasks still queued when it is
// destroyed are dropped.
class QtMainLoop : public MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;

    void post(std::function<void()> task) override;
    void postDelayed(double seconds, std::function<void()> task) override;

private:
    std::unique_ptr<QObject> m_context;
};
