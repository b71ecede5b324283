/*
 * Turns one table of report definitions into what the reports screen works with: who may see a
 * report, what it requests, which dates it starts on and how its reply becomes rows for export.
 * Local calendar days form a Period, pathArgs adds the matching UTC instants, and the path
 * function of a report picks the form its endpoint takes. The reply then passes through the stats
 * and sections functions of that report, and tableRows joins their results. The table is built on
 * first use and never changed afterwards, so pointers to its entries stay good while the program
 * runs. The short cell routines at the end are shared by the builder functions, which keeps
 * missing values, money and names alike across reports.
 */
#include "screens/reports/report_catalogue.h"
#include "screens/reports/report_builders.h"

#include "core/common.h"
#include "core/money.h"

#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <cmath>

namespace Reports {

namespace {

// Starts from a copy of the shared base roles, so appending the extra ones cannot alter the list
// that reportRoles hands out. Duplicates are not removed, which does no harm because the list is
// only searched with contains.
QStringList withBase(std::initializer_list<const char *> extra)
{
    QStringList roles = reportRoles();
    for (const char *role : extra)
        roles << QString::fromLatin1(role);
    return roles;
}

// The three query styles of the report endpoints. Every value travels encoded as a query
// component, so a site id holding "&" or "#" stays one value.
ReportRequest instants(const char *path, const PathArgs &a)
{
    // These names suit the endpoints reached through q(). Endpoints that want plain days, another
    // spelling or an organisation build their own Query in the catalogue.
    return {QString::fromLatin1(path), Query{{QStringLiteral("site_id"), a.siteId}, {QStringLiteral("from"), a.fromUtc},
                                             {QStringLiteral("to"), a.toUtc}}};
}

// The returned function keeps the pointer and not a copy of the text, so the path must live as
// long as the catalogue does. String literals meet that.
std::function<ReportRequest(const PathArgs &)> q(const char *path)
{
    return [path](const PathArgs &a) { return instants(path, a); };
}

// The order of the calls is the order in which visibleReports lists the reports. Keys must be
// unique, since reportOf stops at the first match. Some keys are also compared as text further
// down ("lab", "finance", "staff-activity" and "hiv-cohort"), so renaming one means changing those
// places too.
QList<_Rep> buildCatalogue()
{
    QList<_Rep> out;
    // Takes each definition by value and moves it into the list, which saves copying its role
    // lists and functions a second time.
    auto add = [&out](_Rep rep) { out << std::move(rep); };
    add({.key = "opd", .title = "OPD",
         .roles = withBase({"DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT", "DENTIST", "THERAPIST", "RECEPTION", "RECORDS_OFFICER"}),
         .path = q("/api/reports/opd-summary"), .stats = opdStats, .sections = opdSections});
    add({.key = "ipd", .title = "IPD",
         .roles = withBase({"DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT", "ANAESTHESIOLOGIST", "THEATRE_ASSISTANT"}),
         .path = q("/api/reports/ipd-summary"), .stats = ipdStats, .sections = ipdSections, .monthStart = true});
    add({.key = "lab", .title = "Lab", .roles = withBase({"LAB_TECHNICIAN", "DOCTOR", "CONSULTANT"}),
         .path = q("/api/reports/lab-summary"), .stats = labStats, .sections = labSections});
    add({.key = "pharmacy", .title = "Pharmacy",
         .roles = withBase({"PHARMACIST", "PHARMACY_ADMIN", "DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT"}),
         .path =
             [](const PathArgs &a) {
                 // This endpoint is given the calendar days as they were chosen, not UTC instants,
                 // so no time zone shift is applied on this side.
                 return ReportRequest{QStringLiteral("/api/pharmacy/reports"),
                                      Query{{QStringLiteral("site_id"), a.siteId}, {QStringLiteral("from"), a.fromDay},
                                            {QStringLiteral("to"), a.toDay}}};
             },
         .stats = pharmacyStats, .sections = pharmacySections});
    add({.key = "cashier", .title = "Cashier", .roles = withBase({"CASHIER", "CASHIER_EXTRA", "ACCOUNTANT"}),
         .path = q("/api/reports/cashier-summary"), .stats = cashierStats, .sections = cashierSections});
    add({.key = "finance", .title = "Finance / Billing", .roles = withBase({"CASHIER", "CASHIER_EXTRA", "ACCOUNTANT"}),
         .path = q("/api/reports/billing-detail"), .stats = financeStats, .sections = financeSections, .searchable = true});
    add({.key = "radiology", .title = "Radiology",
         .roles = withBase({"RADIOLOGIST", "IMAGING", "DOCTOR", "CONSULTANT", "DENTIST"}),
         .path = q("/api/reports/radiology-summary"), .stats = radiologyStats, .sections = radiologySections});
    add({.key = "triage", .title = "Triage",
         .roles = withBase({"NURSE", "MIDWIFE", "DOCTOR", "CONSULTANT", "ANAESTHESIOLOGIST"}),
         .path = q("/api/reports/triage-summary"), .stats = triageStats, .sections = triageSections});
    add({.key = "clinical", .title = "Clinical",
         .roles = withBase({"DOCTOR", "DENTIST", "CONSULTANT", "THERAPIST", "ANAESTHESIOLOGIST"}),
         .path = q("/api/reports/clinical-summary"), .stats = clinicalStats, .sections = clinicalSections});
    add({.key = "stock", .title = "Stock Movements", .roles = withBase({"PHARMACIST", "PHARMACY_ADMIN", "LAB_TECHNICIAN"}),
         .path = q("/api/reports/stock-movement-log"), .stats = stockStats, .sections = stockSections, .searchable = true});
    add({.key = "lowstock", .title = "Low Stock Alert", .roles = withBase({"PHARMACIST", "PHARMACY_ADMIN", "LAB_TECHNICIAN"}),
         .path =
             [](const PathArgs &a) {
                 // Only the site is sent, because the list has no period. The noRange flag below
                 // states the same to users of the entry, and the two have to agree.
                 return ReportRequest{QStringLiteral("/api/reports/low-stock"), Query{{QStringLiteral("site_id"), a.siteId}}};
             },
         .stats = lowStockStats, .sections = lowStockSections, .noRange = true});
    add({.key = "theater", .title = "Theater",
         .roles = withBase({"THEATRE_ASSISTANT", "PLASTICS_ASSISTANT", "ANAESTHESIOLOGIST", "DOCTOR"}),
         .path =
             [](const PathArgs &a) {
                 // The theatre endpoint spells its parameter "siteId", unlike the "site_id" of the
                 // others, and takes plain days.
                 return ReportRequest{QStringLiteral("/api/theatre/report"),
                                      Query{{QStringLiteral("siteId"), a.siteId}, {QStringLiteral("from"), a.fromDay},
                                            {QStringLiteral("to"), a.toDay}}};
             },
         .stats = theaterStats, .sections = theaterSections, .monthStart = true});
    add({.key = "ipdcensus", .title = "IPD Census",
         .roles = withBase({"DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT", "ANAESTHESIOLOGIST"}),
         .path = q("/api/reports/ipd-census"), .stats = ipdCensusStats, .sections = ipdCensusSections});
    add({.key = "referrals", .title = "Referrals",
         .roles = withBase({"DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT", "RECEPTION", "RECORDS_OFFICER"}),
         .path = q("/api/reports/referrals-summary"), .stats = referralsStats, .sections = referralsSections});
    add({.key = "dispensation", .title = "Dispensations",
         .roles = withBase({"PHARMACIST", "PHARMACY_ADMIN", "DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT"}),
         .path = q("/api/reports/dispensation-log"), .stats = dispensationStats, .sections = dispensationSections});
    // The first text of each tab is the key passed on as subTab, and the second is its label.
    // Labels can change freely, but "mar" and "notes" are compared in nursingStats and
    // nursingSections, where a key that matches neither shows the care plans.
    add({.key = "nursing", .title = "Nursing / MAR",
         .roles = withBase({"NURSE", "MIDWIFE", "DOCTOR", "CONSULTANT", "ANAESTHESIOLOGIST"}),
         .path = q("/api/reports/nursing-summary"), .stats = nursingStats, .sections = nursingSections,
         .tabs = {{"mar", "MAR Compliance"}, {"notes", "Notes"}, {"careplans", "Care Plans"}}});
    add({.key = "cashier-daily", .title = "Daily Cashbook", .roles = withBase({"CASHIER", "CASHIER_EXTRA", "ACCOUNTANT"}),
         .path = q("/api/reports/cashier-daily"), .stats = cashierDailyStats, .sections = cashierDailySections});
    add({.key = "finance-ext", .title = "Finance Extended", .roles = withBase({"CASHIER", "CASHIER_EXTRA", "ACCOUNTANT"}),
         .path = q("/api/reports/finance-extended"), .stats = financeExtStats, .sections = financeExtSections,
         .tabs = {{"expenditure", "Expenditure"}, {"other-income", "Other Income"}, {"refunds", "Refunds"},
                  {"outstanding", "Outstanding"}}});
    add({.key = "adr-returns", .title = "ADR / Returns",
         .roles = withBase({"PHARMACIST", "PHARMACY_ADMIN", "DOCTOR", "NURSE", "MIDWIFE", "CONSULTANT"}),
         .path = q("/api/reports/adr-returns"), .stats = adrReturnsStats, .sections = adrReturnsSections,
         .tabs = {{"adr", "ADR"}, {"returns", "Pharmacy Returns"}}});
    // The roles are written out because withBase would also admit SITE_ADMIN and MEDICAL_DIRECTOR.
    // The report covers an organisation, so its request carries org_id and no site.
    add({.key = "org-kpi", .title = "Org KPI",
         .roles = {"ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "PLATFORM_SUPPORT_ADMIN", "ACCOUNTANT"},
         .path =
             [](const PathArgs &a) {
                 return ReportRequest{QStringLiteral("/api/reports/org-kpi"),
                                      Query{{QStringLiteral("org_id"), a.orgId}, {QStringLiteral("from"), a.fromUtc},
                                            {QStringLiteral("to"), a.toUtc}}};
             },
         .stats = orgKpiStats, .sections = orgKpiSections, .monthStart = true});
    // Staff activity has neither tiles nor sections; its rows come from staffActivityRows. The two
    // functions still exist and return empty lists because tableRows calls both without checking
    // them first.
    add({.key = "staff-activity", .title = "Staff Activity", .roles = reportRoles(),
         .path = q("/api/reports/staff-activity-records"),
         .stats = [](const json::object &, const QString &) { return QList<_Stat>(); },
         .sections = [](const json::object &, const QString &) { return QList<_Sec>(); }});
    // The roles are listed in full because this report leaves out MEDICAL_DIRECTOR, which withBase
    // would add.
    add({.key = "hiv-cohort", .title = "HIV / ART",
         .roles = {"SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "PLATFORM_SUPPORT_ADMIN", "DOCTOR",
                   "NURSE_MANAGER", "CONSULTANT", "CLINICAL_OFFICER", "MEDICAL_OFFICER"},
         .path =
             [](const PathArgs &a) {
                 // The quarter bounds are simply the days of the chosen period and are not moved
                 // to the edges of a quarter. It is defaultPeriod that makes the first view start
                 // on a quarter.
                 return ReportRequest{QStringLiteral("/api/hiv/cohort-summary"),
                                      Query{{QStringLiteral("quarter_start"), a.fromDay},
                                            {QStringLiteral("quarter_end"), a.toDay},
                                            {QStringLiteral("site_id"), a.siteId}}};
             },
         .stats = hivCohortStats, .sections = hivCohortSections, .monthStart = true});
    return out;
}

// The conversion must come before the formatting: the quoted Z is plain text in the pattern and
// would be printed after a local time just the same.
QString utcText(const QDateTime &local)
{
    return local.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// Text that is not an ISO day gives an invalid QDate, which fromInstant and toInstant check for.
QDate dayOf(const QString &text) { return QDate::fromString(text, Qt::ISODate); }

// The integer division drops the remainder and so finds the quarter. For August, (8 - 1) / 3 is 2,
// and 2 * 3 + 1 gives month 7, so the quarter starts on 1 July.
QDate quarterStart(const QDate &day) { return QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1); }

// Replaces underscores only and leaves the case alone, so IN_PROGRESS becomes "IN PROGRESS".
QString plain(J value)
{
    QString text = value.str();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

} // namespace

// ---- Catalogue ---------------------------------------------------------------------------------

const QStringList &reportRoles()
{
    // A role added to this list gains every report built with withBase, and staff activity as
    // well, but not the reports that list their roles in full.
    static const QStringList roles{"SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "MEDICAL_DIRECTOR",
                                   "PLATFORM_SUPPORT_ADMIN"};
    return roles;
}

const QList<_Rep> &_reps()
{
    // Built on the first call and then shared. It must stay constant, because reportOf and
    // visibleReports hand out pointers to its elements, and a change to the list could move them.
    static const QList<_Rep> catalogue = buildCatalogue();
    return catalogue;
}

// Returns null for an unknown key, so a caller with a key from elsewhere has to check. The pointer
// belongs to the catalogue and must not be deleted.
const _Rep *reportOf(const QString &key)
{
    for (const _Rep &rep : _reps())
        if (rep.key == key)
            return &rep;
    return nullptr;
}

// No role at all means no filter, so every report is returned. A role that appears in no list gets
// an empty result.
QList<const _Rep *> visibleReports(const std::optional<QString> &role)
{
    QList<const _Rep *> out;
    for (const _Rep &rep : _reps())
        if (!role || rep.roles.contains(*role))
            out << &rep;
    return out;
}

bool choosesSite(const std::optional<QString> &role)
{
    // A missing role gives false, the opposite of visibleReports, where it lifts the restriction.
    // SITE_ADMIN and MEDICAL_DIRECTOR are absent although they are base report roles.
    static const QStringList roles{"ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "PLATFORM_SUPPORT_ADMIN",
                                   "ACCOUNTANT"};
    return role && roles.contains(*role);
}

// ---- Periods -----------------------------------------------------------------------------------

const QList<QPair<QString, QString>> &reportPresets()
{
    // The first text is the label and the second is the value that presetPeriod understands:
    // either one of its keywords or a whole number of days to go back.
    static const QList<QPair<QString, QString>> presets{
        {"Today", "0"},           {"Yesterday", "1"},           {"This Week", "this-week"},
        {"Last Week", "last-week"}, {"7 Days", "7"},             {"30 Days", "30"},
        {"This Month", "this-month"}, {"Last Month", "last-month"}, {"This Quarter", "this-quarter"}};
    return presets;
}

const QStringList &theaterPresets()
{
    // These labels are also the values theaterPresetPeriod compares, so a changed wording has to
    // be changed there too, or the preset gives no period.
    static const QStringList presets{"This Month", "Last Month", "Last 90 Days", "This Year"};
    return presets;
}

const QList<QPair<QString, QString>> &activityTypes()
{
    // The first entry is special: addStaffFilters treats "all" as no filter and leaves the
    // parameter out of the request.
    static const QList<QPair<QString, QString>> types{{"all", "All Activities"},
                                                      {"triage", "Triage"},
                                                      {"notes", "Doctor Notes"},
                                                      {"lab", "Lab Results"},
                                                      {"dispensations", "Dispensations"}};
    return types;
}

QString _ymd(const QDate &day) { return ymd(day); }

// Both ends of the result are local days and both are included. Text that is neither a known
// keyword nor a whole number gives no period, which the caller must handle.
std::optional<Period> presetPeriod(const QString &value, const QDateTime &now)
{
    // Whole calendar days from the local day: across a change to or from summer time "n days ago"
    // is still the day n days back, where subtracting n × 24 hours can land on the day after.
    const QDate today = now.date();
    const QString t = _ymd(today);
    // Qt numbers Monday 1 and Sunday 7, so 1 - dayOfWeek steps back to Monday: by 2 days on a
    // Wednesday, 0 on a Monday and 6 on a Sunday. The week ends today, not on the coming Sunday.
    if (value == QLatin1String("this-week"))
        return Period{_ymd(today.addDays(1 - today.dayOfWeek())), t};
    if (value == QLatin1String("last-week")) {
        // Goes back to this week's Monday and seven days more in one step. A Wednesday is 3, so 3
        // + 6 = 9 days back is the Monday before, and six days after that is its Sunday.
        const QDate monday = today.addDays(-(today.dayOfWeek() + 6));
        return Period{_ymd(monday), _ymd(monday.addDays(6))};
    }
    if (value == QLatin1String("this-month"))
        return Period{_ymd(QDate(today.year(), today.month(), 1)), t};
    if (value == QLatin1String("last-month")) {
        // Stepping back from the first of the month avoids a day that the shorter month lacks, and
        // January moves to December of the year before. The last day is the length less one after
        // the first: 29 days in February add 28.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return Period{_ymd(first), _ymd(first.addDays(first.daysInMonth() - 1))};
    }
    if (value == QLatin1String("this-quarter"))
        return Period{_ymd(quarterStart(today)), t};
    bool ok = false;
    // The count is how far back the start lies, so on the 15th "7" runs from the 8th to the 15th,
    // and "0" is today alone.
    const int n = value.toInt(&ok);
    if (!ok)
        return std::nullopt;
    const QString from = _ymd(today.addDays(-n));
    // "Yesterday" is that one day; every other count runs to today.
    return Period{from, n == 1 ? from : t};
}

// The two month labels are passed to presetPeriod, so the theatre report and the others share one
// definition of a month. An unknown label gives no period.
std::optional<Period> theaterPresetPeriod(const QString &label, const QDateTime &now)
{
    const QDate today = now.date();
    if (label == QLatin1String("This Month") || label == QLatin1String("Last Month"))
        return presetPeriod(label == QLatin1String("This Month") ? QStringLiteral("this-month") : QStringLiteral("last-month"), now);
    if (label == QLatin1String("Last 90 Days"))
        return Period{_ymd(today.addDays(-90)), _ymd(today)};
    if (label == QLatin1String("This Year"))
        return Period{_ymd(QDate(today.year(), 1, 1)), _ymd(today)};
    return std::nullopt;
}

// Reports without monthStart open on today alone. With it they start on the first of the month,
// except the "hiv-cohort" report, which starts on the first day of the quarter. The end is today
// in every case.
Period defaultPeriod(const _Rep &report, const QDateTime &now)
{
    const QDate today = now.date();
    QDate from = today;
    if (report.monthStart)
        from = report.key == QLatin1String("hiv-cohort") ? quarterStart(today) : QDate(today.year(), today.month(), 1);
    return {_ymd(from), _ymd(today)};
}

// Takes the day as local midnight and converts it. On a clock three hours ahead of UTC, the 10th
// starts at 21:00 UTC on the 9th. A day that cannot be read gives an empty string.
QString fromInstant(const QString &day)
{
    const QDate d = dayOf(day);
    return d.isValid() ? utcText(QDateTime(d, QTime(0, 0, 0))) : QString();
}

// Uses the last whole second of the local day, so the instant ends in 59.000. The 10th on a clock
// three hours ahead of UTC ends at 20:59:59 UTC.
QString toInstant(const QString &day)
{
    const QDate d = dayOf(day);
    return d.isValid() ? utcText(QDateTime(d, QTime(23, 59, 59))) : QString();
}

// Carries the period in both forms, since some endpoints take days and others instants. A day that
// cannot be read is still passed on as text, while its instant is empty.
PathArgs pathArgs(const QString &siteId, const QString &orgId, const Period &period)
{
    return {siteId, orgId, period.from, period.to, fromInstant(period.from), toInstant(period.to)};
}

namespace {
// "all" is a choice on the screen and not a value for the server, so it is expressed by leaving
// the parameter out.
void addStaffFilters(Query &query, const QString &userFilter, const QString &typeFilter)
{
    if (userFilter != QLatin1String("all"))
        query.add(QStringLiteral("user_id"), userFilter);
    if (typeFilter != QLatin1String("all"))
        query.add(QStringLiteral("activity_type"), typeFilter);
}
} // namespace

// A page number asks for one page of 50 records. Without one, the same period and filters go to
// the export endpoint and no paging parameters are added.
ReportRequest staffActivityRequest(const PathArgs &args, const QString &userFilter, const QString &typeFilter,
                                   std::optional<int> page)
{
    // Starting from the catalogue entry keeps site and period the same for the list and its
    // export. The lookup is used without a null check, so the "staff-activity" key must remain in
    // the catalogue.
    ReportRequest request = reportOf(QStringLiteral("staff-activity"))->path(args);
    if (!page)
        request.path = QStringLiteral("/api/reports/staff-activity-records-export");
    addStaffFilters(request.query, userFilter, typeFilter);
    if (page)
        request.query.add(QStringLiteral("page"), *page).add(QStringLiteral("page_size"), 50);
    return request;
}

// Gives a request and a file name for the three reports whose export is made by the server, and
// nothing for other keys. The two filters matter to staff activity alone.
std::optional<ServerExport> serverExport(const QString &key, const PathArgs &args, const QString &userFilter,
                                         const QString &typeFilter)
{
    const QString period = args.fromDay + QStringLiteral("-to-") + args.toDay + QStringLiteral(".csv");
    if (key == QLatin1String("lab") || key == QLatin1String("finance")) {
        const bool lab = key == QLatin1String("lab");
        // The export gets the same site, from and to as the report itself, so the file covers the
        // period on the screen.
        ReportRequest request = instants(lab ? "/api/reports/lab-export" : "/api/reports/billing-detail-export", args);
        return ServerExport{request, (lab ? QStringLiteral("lab-report-") : QStringLiteral("billing-report-")) + period};
    }
    // Passing no page is what selects the export endpoint in staffActivityRequest.
    if (key == QLatin1String("staff-activity"))
        return ServerExport{staffActivityRequest(args, userFilter, typeFilter, std::nullopt),
                            QStringLiteral("staff-activity-") + period};
    return std::nullopt;
}

// ---- Export rows -------------------------------------------------------------------------------

QString BarPair::numberText() const
{
    // Whole numbers are printed as integers, which drops a fraction. Otherwise the shared JSON
    // number formatting is used, and that is the path of every pair made by _tp, which sets whole
    // to false.
    if (whole)
        return QString::number(qint64(number));
    return QString::fromStdString(jsonio::doubleText(number));
}

// Lays the report out as one sheet: a Metric and Value header, a row for each tile, then the
// sections one after another. Rows differ in length, so a reader cannot assume a fixed number of
// columns. The sub-tab goes to both functions, so tiles and sections match.
Rows tableRows(const _Rep &report, const json::object &reply, const QString &subTab)
{
    Rows out;
    out << QStringList{QStringLiteral("Metric"), QStringLiteral("Value")};
    for (const _Stat &tile : report.stats(reply, subTab))
        out << QStringList{tile.label, tile.value};
    for (const _Sec &section : report.sections(reply, subTab)) {
        // The empty row separates a section from what stands before it, and its title then takes a
        // row of one cell.
        out << QStringList();
        out << QStringList{section.title};
        // A bar list has no headers of its own, so it gets Name and Count. Other sections bring
        // their headers and finished cells, which are copied unchanged.
        if (section.isBarList()) {
            out << QStringList{QStringLiteral("Name"), QStringLiteral("Count")};
            for (const BarPair &pair : section.top)
                out << QStringList{pair.label, pair.numberText()};
        } else {
            out << section.headers;
            out.append(section.cells);
        }
    }
    return out;
}

// The order of the cells must follow the header row written in staffActivityRows. Role and
// activity lose their underscores, while names and the visit code are shown as received.
QStringList staffActivityCells(const json::object &record)
{
    const J r(record);
    return {r["staffName"].str(), plain(r["staffRole"]), plain(r["activityType"]), r["patientName"].str(),
            r["visitCode"].str(), jd(r["createdAt"].value(), true)};
}

// The header row is written even when there are no records. Only the records in the given reply
// are covered, so a paged reply yields the rows of that page.
Rows staffActivityRows(const json::object &reply)
{
    Rows out;
    out << QStringList{QStringLiteral("Staff"), QStringLiteral("Role"), QStringLiteral("Activity"),
                       QStringLiteral("Patient"), QStringLiteral("Visit Code"), QStringLiteral("Date / Time")};
    for (const json::object &record : J(reply)["records"].objects())
        out << staffActivityCells(record);
    return out;
}

QString fileBase(const QString &title, const QString &from, const QString &to)
{
    // A run of other characters becomes a single hyphen, so "Finance / Billing" ends up as
    // "finance-billing". The expression is static so that it is compiled once. No extension is
    // added.
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9]+"));
    QString base = title;
    base.replace(others, QStringLiteral("-"));
    return base.toLower() + QLatin1Char('-') + from + QStringLiteral("-to-") + to;
}

// ---- Shared routines ---------------------------------------------------------------------------

QString _n(J value) { return value.has() ? value.str() : QStringLiteral("0"); }

// A dash marks a figure that is not known, where _n shows "0" for the same gap. Which of the two a
// tile uses decides how missing data reads.
QString _s(J value) { return value.has() ? value.str() : QStringLiteral("—"); }

QString _m(J value) { return value.money().grouped(); }

// Adds the currency to the grouped amount from _m. It has no case for a missing value, so
// pharmacyStats checks for one before calling it.
QString _u(J value) { return QStringLiteral("UGX ") + _m(value); }

QString spaced(J value) { return plain(value); }

// The brackets are written whatever the code holds, so this suits records that have one.
// stockSections builds its own text because its code can be blank.
QString nameAndCode(J name, J code) { return name.str() + QStringLiteral(" (") + code.str() + QLatin1Char(')'); }

int countOf(J list) { return int(list.objects().count()); }

// The type is tested first so that only a true JSON number counts as zero, and not text or a
// missing value.
bool isNumberZero(J value) { return value.isNumber() && value.num() == 0; }

// Keeps the order of the reply and does not sort or limit it. The label field varies with the list
// and is passed in, but the figure must be called "count" in every record.
QList<BarPair> _tp(J list, const char *labelKey)
{
    QList<BarPair> out;
    for (const json::object &record : list.objects()) {
        const J r(record);
        out << BarPair{spaced(r[labelKey]), r["count"].num(), false};
    }
    return out;
}

// A missing duration gives "—". Below 60 the value is rounded to whole minutes, and from 60 on it
// is shown in hours with one decimal.
QString _mins(J value)
{
    if (!value.has())
        return QStringLiteral("—");
    const double x = value.num();
    if (x >= 60) {
        // Tenths of an hour: x ÷ 6 is exact where x ÷ 60 × 10 is not (63 minutes is 10.5 tenths).
        const double tenths = std::round(x / 6.0);
        // For 63 minutes the 10.5 tenths round away from zero to 11, which shows as "1.1 hrs". The
        // fixed single decimal makes 120 minutes read "2.0 hrs".
        return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" hrs");
    }
    return QString::number(qint64(std::round(x))) + QStringLiteral(" min");
}

} // namespace Reports
