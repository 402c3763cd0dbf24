#pragma once

#include <QDateTime>
#include <QString>

// A date in words relative to now, in Korean: "지금", "3분 전", "어제", "2주 전".
// Uses the largest calendar unit that is not zero, with a day's own name where one exists.
namespace RelativeDate {

QString format(const QDateTime& date, const QDateTime& now);

} // namespace RelativeDate
