/*
 * Turns the gap between two moments into a Korean phrase by choosing one unit and handing ICU a
 * signed whole count. Gaps under an hour go by elapsed seconds, longer ones by the local calendar,
 * so both dates become local first. If ICU can't be set up or fails to format, a plain local date
 * and time is returned; an invalid date gives an empty string.
 */
#include "RelativeDate.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

const icu::RelativeDateTimeFormatter* formatter()
{
    // Built once, on the first call; a failed setup is kept as null, so later calls don't retry
    // it.
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> f = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale("ko"), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return f.get();
}

} // namespace

namespace RelativeDate {

QString format(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const QDateTime localDate = date.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Positive for dates in the past; the formatter wants the offset from now.
    const qint64 seconds = localDate.secsTo(localNow);
    const qint64 sign = seconds < 0 ? -1 : 1;
    const qint64 absSeconds = seconds * sign;

    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Two hours from 23:00 to 01:00 give 1 here and read as a day, not as hours. The floor of 1
    // below covers a 25-hour day, where 86400 seconds can pass on one date.
    const qint64 days = localDate.date().daysTo(localNow.date());
    if (absSeconds < 60) {
        offset = double(absSeconds);
        unit = UDAT_REL_UNIT_SECOND;
    } else if (absSeconds < 3600) {
        offset = double(absSeconds / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else if (absSeconds < 86400 && days == 0) {
        offset = double(absSeconds / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (qAbs(days) < 7) {
        // Counted in calendar days, so that last evening reads "어제" the next morning.
        offset = double(qMax<qint64>(1, qAbs(days)));
        unit = UDAT_REL_UNIT_DAY;
    } else {
        const QDate a = sign > 0 ? localDate.date() : localNow.date();
        const QDate b = sign > 0 ? localNow.date() : localDate.date();
        int months = (b.year() - a.year()) * 12 + (b.month() - a.month());
        // Only completed months count: 31 January to 1 March gives 2, then 1.
        if (b.day() < a.day())
            --months;
        if (months >= 12) {
            offset = months / 12;
            unit = UDAT_REL_UNIT_YEAR;
        } else if (months >= 1) {
            offset = months;
            unit = UDAT_REL_UNIT_MONTH;
        } else {
            offset = double(qAbs(days) / 7);
            unit = UDAT_REL_UNIT_WEEK;
        }
    }

    const icu::RelativeDateTimeFormatter* f = formatter();
    if (!f)
        return localDate.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    // ICU takes negative offsets as past, hence the flipped sign.
    f->format(-double(sign) * offset, unit, out, status);
    if (U_FAILURE(status))
        return localDate.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Both sides are UTF-16; the length is passed because the buffer need not be terminated.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace RelativeDate
