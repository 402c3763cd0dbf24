#pragma once

#include <QString>

// The members of a headless run's JSON report that the installer's model check reads: what the
// recognizer heard, and why it could not finish (null when it did). Written by the program's
// check and file modes, read by the installer in another process: one spelling for both.
namespace ReportKeys {
inline const QString raw = QStringLiteral("raw");
inline const QString failure = QStringLiteral("failure");
} // namespace ReportKeys
