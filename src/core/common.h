// Readers and formatters for JSON records, shared by every screen. No widgets here. The readers
// are short forms of the JSON view (core/json_view.h) with the same rules.
#pragma once

#include "core/json.h"
#include "core/json_view.h"
#include "core/money.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using Records = std::vector<json::object>;
// A list reply read once and shared: the screen keeps it, its lists show rows of it in place
// (by their places in it) rather than copies.
using SharedRecords = std::shared_ptr<const Records>;
// The place of `record` in `list` when it is one of the list's own records (a table's rows are
// such places), so what a screen worked out for each record once per reply is found beside it;
// none for a copy or another list's record.
inline std::optional<size_t> placeIn(const Records &list, const json::object &record)
{
    const std::less<const json::object *> before;
    const json::object *first = list.data();
    if (list.empty() || before(&record, first) || !before(&record, first + list.size()))
        return std::nullopt;
    return size_t(&record - first);
}

// Texts made from date-times, kept by UTC minute: every plain "YYYY-MM-DDTHH:MM[:SS[.fraction]]Z"
// of one minute reads as the same local minute, so a minute's text is made once; any other value
// is made on its own each time.
class MinuteTexts
{
public:
    QString operator()(const json::value *at, const std::function<QString(const json::value *)> &make);
    void clear() { m_byMinute.clear(); }

private:
    QHash<QString, QString> m_byMinute;
};

// Local days made from date-times, kept by UTC quarter hour: time zones differ from UTC by whole
// quarter hours, so every plain UTC time of one quarter hour (as MinuteTexts reads them) falls on
// the same local day, and a quarter hour's day is made once; any other value is made on its own
// each time, and a day that reads empty is not kept.
class QuarterHourDays
{
public:
    template<class Make>
    QString operator()(const json::value *at, Make &&make)
    {
        const std::optional<QString> quarter = quarterOf(at);
        if (!quarter)
            return make(at);
        if (const auto found = m_byQuarter.constFind(*quarter); found != m_byQuarter.constEnd())
            return *found;
        QString day = make(at);
        if (!day.isEmpty())
            m_byQuarter.insert(*quarter, day);
        return day;
    }
    void clear() { m_byQuarter.clear(); }

private:
    // "YYYY-MM-DDTHH" and the quarter's digit for a plain UTC time, read from the value's bytes.
    static std::optional<QString> quarterOf(const json::value *at);

    QHash<QString, QString> m_byQuarter;
};

// Local wall-clock times of plain UTC times (as QuarterHourDays reads them, straight from the
// value's bytes), the system's zone asked twice per UTC day rather than once per value: a day
// whose two ends have one offset keeps it throughout, a day with a change is asked per quarter
// hour. Each answer holds the local date and time as its fields (in a UTC date-time); none for
// any other value, which the caller reads as it always does.
class LocalWallClock
{
public:
    std::optional<QDateTime> operator()(const json::value *at);

private:
    int offsetAt(qint64 utcSeconds);

    QHash<qint64, std::optional<int>> m_dayOffset; // none: the offset changes that day
    QHash<qint64, int> m_quarterOffset;
};

// `text` lower-cased as QString::toLower does it, for a search worked out once per reply: the
// characters no case touches (ASCII, most names) are lowered without the general case tables.
QString searchFold(const QString &text);
// The texts of `parts` joined by `separator` (plain ASCII) in lower case, as a search compares
// them. Plain ASCII texts (nearly all) are joined and lowered in one pass; any other text, a number
// or a flag is read as J::str reads it and lowered by Qt's rules. An absent part is empty.
QString foldedJoin(std::initializer_list<J> parts, char separator);

// The records of the first of `keys` that holds a JSON list (object elements only, in order);
// empty when none does. A copy, for keeping in a screen's state; to read them in place use
// J(reply)[key].objects().
Records rows(const json::object &reply, const QStringList &keys = {QStringLiteral("data"), QStringLiteral("items"),
                                                                  QStringLiteral("patients")});
// The same, taking the records out of a reply nobody needs afterwards (no copies).
Records rows(json::object &&reply, const QStringList &keys = {QStringLiteral("data"), QStringLiteral("items"),
                                                             QStringLiteral("patients")});

// A value's object elements when it is a list; empty otherwise (also for an absent value).
Records jl(const json::value *value);
inline Records jl(const json::value &value) { return jl(&value); }

// The value when it is an object, else an empty object (shared, never copied).
inline const json::object &jm(const json::value *value) { return J(value).object(); }
inline const json::object &jm(const json::value &value) { return jm(&value); }
inline const json::object &jm(json::value &&) = delete; // would point into a temporary

// The value's text parsed as a decimal number; 0 when it does not parse ("1,234" and true give 0).
// For counts and measures; money is read with jmoney (or J(...).money()).
inline double jn(const json::value *value) { return J(value).num(); }
inline double jn(const json::value &value) { return jn(&value); }

// The value read as money by jn's rule, exactly.
inline Money jmoney(const json::value *value) { return Money::of(value); }
inline Money jmoney(const json::value &value) { return jmoney(&value); }

// The value's text: a string as itself, a number as written (12, 12.5, 12.0), true/false, ""
// for null or absent; objects and lists as compact JSON.
inline QString jtext(const json::value *value) { return J(value).str(); }
inline QString jtext(const json::value &value) { return jtext(&value); }

// A field of a record; null when absent.
const json::value *jf(const json::object &record, const char *key);

// Parses an ISO-8601 date or date-time; a text with a zone is turned to local time, a text
// without one is taken as local. None when the text is not a date.
std::optional<QDateTime> parseDate(const QString &text);
// A day typed by a person, in the forms the program shows and the usual local ones:
// "1990-03-15", "15/03/1990", "15-03-1990", "15.03.1990" (day first), "15 Mar 1990",
// "15 March 1990". None for anything else, or a day that does not exist ("31/02/1990").
std::optional<QDate> typedDate(const QString &text);
// What a date field says when its text is not a day.
QString typedDateMessage();

// "07 Mar 2025" (local), with ", HH:MM" when `time`, without the year when !`year`; "—" when the
// value is none or not a date.
QString jd(const json::value *value, bool time = false, bool year = true);
inline QString jd(const json::value &value, bool time = false, bool year = true) { return jd(&value, time, year); }
// The same text of a date-time's own date and time fields, as they stand.
QString dateText(const QDateTime &at, bool time = false, bool year = true);

// The number rounded to a whole number (halves away from zero) with "," between groups of three
// digits; "-" before it when the number is below 0 (so -0.4 gives "-0"). For counts; money has
// its own form below, which rounds the exact amount.
QString jfmt(double number);
inline QString jfmt(Money amount) { return amount.grouped(); }

// "UGX 1,234": money as every screen shows it.
inline QString ugx(Money amount) { return amount.ugx(); }
QString ugx(double) = delete; // money is never a double

// A patient record's first and last name, trimmed.
QString pname(const json::object &patient);

// Local "YYYY-MM-DD HH:MM"; "" when not a date.
QString shortDate(const json::value *value);
inline QString shortDate(const json::value &value) { return shortDate(&value); }

// "YYYY-MM-DD" of the date-time as given: no change of time zone.
QString ymd(const QDateTime &moment);
// "YYYY-MM-DD" of a day, the year unpadded (999-01-02).
QString ymd(const QDate &day);
// The calendar day in UTC+3 (the office's day) of a moment, the present one when none is given,
// as "YYYY-MM-DD"; the same in every time zone of this computer.
QString todayUtc3(const QDateTime &moment = QDateTime::currentDateTimeUtc());
// A date or date-time value as local month/day/year without leading zeros (3/7/2025); "—" when
// the value is none or not a date.
QString numericDate(const json::value *value);
inline QString numericDate(const json::value &value) { return numericDate(&value); }

// Local "7 March 2025"; "—" when not a date.
QString longDate(const json::value *value);
inline QString longDate(const json::value &value) { return longDate(&value); }

// A cashier's payment method code in words ("MOMO_MANUAL" → "Mobile Money"); others as themselves.
QString methodLabel(const QString &code);

// Strict UTF-8 then JSON; throws std::runtime_error when either fails.
json::value jsonDecodeBytes(const QByteArray &bytes);

// What a screen shows for a failure: an ApiException's or AgentFailure's message, otherwise the
// failure's text with its first "Exception: " removed; clipped as clipText does.
QString failureText(const std::exception_ptr &failure);

// How much of a text from outside (a backend message, a name in a record) a label, toast or
// message bar shows: laying out megabytes of text in one label freezes the window for minutes.
constexpr qsizetype kShownTextChars = 1000;

// The text when it is at most `maxChars` long; else its first `maxChars` characters (never half
// a character) and "…".
QString clipText(const QString &text, qsizetype maxChars = kShownTextChars);
