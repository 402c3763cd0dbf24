/*
 * Both methods name m_context as receiver, which ties each task to that object's thread and
 * lifetime.
 */
#include "QtMainLoop.h"

#include <QTimer>

#include <cmath>

QtMainLoop::QtMainLoop() : m_context(std::make_unique<QObject>())
{}

QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

void QtMainLoop::postDelayed(double seconds, std::function<void()> task)
{
    // 0.25 becomes 250 ms; a negative delay becomes 0.
    const int ms = int(std::lround(std::max(0.0, seconds) * 1000.0));
    QTimer::singleShot(ms, Qt::PreciseTimer, m_context.get(), std::move(task));
}
