/*
 * Turns a date text into local hours and minutes through parseDate.
 */
#include "core/clock_text.h"

#include "core/common.h"

QString timeOfDay(const QString &value)
{
    const std::optional<QDateTime> at = parseDate(value);
    return at ? at->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}
