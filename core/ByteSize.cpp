#include "ByteSize.h"

#include <algorithm>

namespace ByteSize {

QString text(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 KB");
    // Rounded to the unit's last digit first, so that 999 999 bytes reads "1.0 MB", not
    // "1000 KB".
    const qint64 kilobytes = std::max<qint64>(1, (bytes + 500) / 1000);
    if (kilobytes < 1000)
        return QStringLiteral("%1 KB").arg(kilobytes);
    const qint64 tenthsOfMegabytes = (bytes + 50'000) / 100'000;
    if (tenthsOfMegabytes < 10'000)
        return QStringLiteral("%1.%2 MB").arg(tenthsOfMegabytes / 10).arg(tenthsOfMegabytes % 10);
    const qint64 tenthsOfGigabytes = (bytes + 50'000'000) / 100'000'000;
    return QStringLiteral("%1.%2 GB").arg(tenthsOfGigabytes / 10).arg(tenthsOfGigabytes % 10);
}

} // namespace ByteSize
