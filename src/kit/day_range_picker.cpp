/*
 * Asks for two days in turn on the calendar and gives a range when both were chosen.
 */
#include "kit/day_range_picker.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget *parent, DayRange days)
{
    const QPointer<QWidget> guard = parent;
    const std::optional<QDate> first = co_await pickDay(guard, QDate::currentDate(), days);
    // The parent can be destroyed during the wait, so the guard is checked again.
    if (!first || !guard)
        co_return std::nullopt;
    // The last day can be no earlier than the first.
    const std::optional<QDate> last = co_await pickDay(guard, *first, DayRange{*first, days.last});
    if (!last || !guard)
        co_return std::nullopt;
    co_return DayRange{*first, *last};
}
