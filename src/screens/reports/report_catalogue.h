// The report catalogue: the 22 reports staff may run, who may run them, the request each sends,
// and how each reply turns into figure tiles, ranked bar lists and tables. Free of widgets, so
// every rule here is tested as a table of cases; the reports screen only draws what it returns.
#pragma once

#include "core/api/api_path.h"
#include "core/json.h"
#include "core/json_view.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

using Rows = QList<QStringList>; // as kit/web_kit.h has it

namespace Reports {

// A figure tile: the label over the value in its colour, and an optional grey line under it.
struct _Stat
{
    QString label;
    QString value;
    QColor color;
    std::optional<QString> caption;

    friend bool operator==(const _Stat &, const _Stat &) = default;
};

// One line of a ranked bar list. `whole` marks a number rounded to a whole amount, which an
// export writes as "1500"; a count read as a decimal number is written as it reads ("7.0").
struct BarPair
{
    QString label;
    double number = 0;
    bool whole = false;

    // The number's plain text as exports write it.
    QString numberText() const;
    friend bool operator==(const BarPair &, const BarPair &) = default;
};

// A report's card: a bar list (`top` filled, or no `headers`) or a table of texts.
struct _Sec
{
    QList<BarPair> top;
    QString title;
    QStringList headers;
    Rows cells;

    bool isBarList() const { return !top.isEmpty() || headers.isEmpty(); }
};

// What a report's request is made from: the chosen site, the organisation, the From and To days
// and the same days as UTC instants (From at local 00:00:00, To at local 23:59:59).
struct PathArgs
{
    QString siteId;
    QString orgId;
    QString fromDay;
    QString toDay;
    QString fromUtc;
    QString toUtc;
};

// A GET: the path and its parameters, each encoded once when sent.
struct ReportRequest
{
    QString path;
    Query query;
    // The address as sent: "/api/reports/opd-summary?site_id=s1&from=…".
    QString text() const { return query.appendTo(path); }
};

using Tabs = QList<QPair<QString, QString>>; // [key, label]

struct _Rep
{
    QString key;
    QString title;
    QStringList roles;
    std::function<ReportRequest(const PathArgs &)> path;
    std::function<QList<_Stat>(const json::object &reply, const QString &subTab)> stats;
    std::function<QList<_Sec>(const json::object &reply, const QString &subTab)> sections;
    Tabs tabs; // empty: no sub-tabs
    bool monthStart = false;
    bool searchable = false;
    bool noRange = false;
};

// The 22 reports, in the order they are offered; built once.
const QList<_Rep> &_reps();
// The roles every report but two is offered to.
const QStringList &reportRoles();
// The report of that key; null when there is none.
const _Rep *reportOf(const QString &key);
// The reports a role may run, in catalogue order; every report when there is no role.
QList<const _Rep *> visibleReports(const std::optional<QString> &role);
// Whether the role chooses the site itself (the chooser shows for it whatever site is set).
bool choosesSite(const std::optional<QString> &role);

// ---- Periods ---------------------------------------------------------------------------------

struct Period
{
    QString from;
    QString to;
    friend bool operator==(const Period &, const Period &) = default;
};

// [label, value] of the common presets, in order.
const QList<QPair<QString, QString>> &reportPresets();
// The theatre report's own presets (label and value are the same).
const QStringList &theaterPresets();
// [value, text] of the staff activity filter, in order.
const QList<QPair<QString, QString>> &activityTypes();

// "YYYY-MM-DD" with the year unpadded.
QString _ymd(const QDate &day);
// The days a common preset gives on `now`'s local day, counted in calendar days (a day that is 23
// or 25 hours long is still one day); none for a value that is no preset.
std::optional<Period> presetPeriod(const QString &value, const QDateTime &now);
std::optional<Period> theaterPresetPeriod(const QString &label, const QDateTime &now);
// The period a report starts with when chosen on `now`: today, or from the first of the month (of
// the quarter for the HIV cohort) when the report counts by month.
Period defaultPeriod(const _Rep &report, const QDateTime &now);

// Local 00:00:00 of the From day and 23:59:59 of the To day as UTC instants with milliseconds and
// a Z ("2026-05-31T21:00:00.000Z"); empty for a text that is no day.
QString fromInstant(const QString &day);
QString toInstant(const QString &day);
// The request arguments for a site, organisation and period.
PathArgs pathArgs(const QString &siteId, const QString &orgId, const Period &period);

// The staff activity request for a page: the report's path with the staff and activity filters
// ("all" sends none) and the paging; `page` none leaves paging out (the whole-period export).
ReportRequest staffActivityRequest(const PathArgs &args, const QString &userFilter, const QString &typeFilter,
                                   std::optional<int> page);
// The three reports exported by the backend: the request and the file name, or none.
struct ServerExport
{
    ReportRequest request;
    QString fileName;
};
std::optional<ServerExport> serverExport(const QString &key, const PathArgs &args, const QString &userFilter,
                                         const QString &typeFilter);

// ---- Export rows ----------------------------------------------------------------------------

// The report as rows: "Metric", "Value", one row per tile, then per card an empty row, its title,
// and its "Name", "Count" pairs or its table (every row, whatever a search shows).
Rows tableRows(const _Rep &report, const json::object &reply, const QString &subTab);
// The staff activity page as rows, headed by its six column names.
Rows staffActivityRows(const json::object &reply);
// One staff activity record as the table's six texts.
QStringList staffActivityCells(const json::object &record);
// `title` made file-safe, then "-<from>-to-<to>".
QString fileBase(const QString &title, const QString &from, const QString &to);

// ---- Shared routines of the builders ----------------------------------------------------------

QString _n(J value);    // the value's text, "0" when missing
QString _s(J value);    // the value's text, "—" when missing
QString _m(J value);    // the amount rounded to whole shillings with "," groups
QString _u(J value);    // "UGX " + _m
QList<BarPair> _tp(J list, const char *labelKey);
QString _mins(J value); // minutes as "45 min" or "1.5 hrs"; "—" when missing
QString spaced(J value);                 // the text with every "_" as a blank
QString nameAndCode(J name, J code);     // "name (code)"
int countOf(J list);                     // object records in the list
bool isNumberZero(J value);              // a JSON number equal to 0

} // namespace Reports
