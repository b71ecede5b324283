// The report catalogue without a screen: who is offered which report, the periods and presets,
// the requests each report sends, the shared routines, the builders' edge cases and the export rows.
#include "core/common.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "screens/reports/report_catalogue.h"
#include "support/fixed_time_zone.h"

#include <QTimeZone>
#include <QtTest>

using namespace Reports;

namespace {

// The text must decode to a JSON object, since as_object() is applied to the result without a
// check. A test that needs a list therefore wraps it in a member, as financeTotals() does with
// "rows".
json::object obj(const char *text) { return jsonDecodeBytes(QByteArray(text)).as_object(); }

// Keeps the order of the list it is given, so comparing two results checks the order of the
// reports as well as which ones are there.
QStringList keysOf(const QList<const _Rep *> &reports)
{
    QStringList keys;
    for (const _Rep *r : reports)
        keys << r->key;
    return keys;
}

// A local time on the given day. The default of ten in the morning stays well away from midnight,
// so the plain preset rows do not hang on a day boundary; rows that test one build their own
// QDateTime.
QDateTime at(int y, int m, int d, int h = 10) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

// Dereferences what reportOf() finds with no check, so the key has to be one the catalogue holds;
// a mistyped key stops the run instead of failing one comparison.
const _Rep &rep(const char *key) { return *reportOf(QString::fromLatin1(key)); }

// Runs a report's own tile builder on a reply written as JSON text. The decoded reply is a
// temporary that is gone once this returns, so nothing in the returned list may point into it.
// Reports without sub-tabs are called with an empty subTab.
QList<_Stat> statsOf(const char *key, const char *reply, const char *subTab = "")
{
    return rep(key).stats(obj(reply), QString::fromLatin1(subTab));
}

// The counterpart of statsOf() for the cards below the tiles, with the same limits on the key and
// on how long the decoded reply lives.
QList<_Sec> sectionsOf(const char *key, const char *reply, const char *subTab = "")
{
    return rep(key).sections(obj(reply), QString::fromLatin1(subTab));
}

// Reduces the tiles to one text apiece in the builder's order, so a single comparison catches a
// missing, extra or misplaced tile. values() and titles() do the same for tile values and card
// titles.
QStringList labels(const QList<_Stat> &stats)
{
    QStringList out;
    for (const _Stat &s : stats)
        out << s.label;
    return out;
}

QStringList values(const QList<_Stat> &stats)
{
    QStringList out;
    for (const _Stat &s : stats)
        out << s.value;
    return out;
}

QStringList titles(const QList<_Sec> &sections)
{
    QStringList out;
    for (const _Sec &s : sections)
        out << s.title;
    return out;
}

} // namespace

// Qt Test runs the private slots, and a slot with a partner ending in _data runs once for each row
// of that partner. The expected texts assume a local zone three hours ahead of UTC: the start of 1
// June is sent as 21:00Z on 31 May, and 07:30Z is shown as 10:30. In another zone these rows would
// no longer hold.
class ReportCatalogueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The long lists are derived from the full catalogue by taking keys out, so they follow its
    // order; the short ones are spelled out. A report added for the administrators needs no change
    // here, but one added for a nurse does.
    void rolesAreOfferedTheirReportsInOrder_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("keys");
        // No role at all yields the whole catalogue, which differs from a role that no report
        // names: the GARDENER row expects an empty list.
        const QStringList all = keysOf(visibleReports(std::nullopt));
        QStringList allButKpi = all;
        allButKpi.removeAll(QStringLiteral("org-kpi"));
        // Starts from the list that already lacks org-kpi, so the medical director is expected to
        // miss two reports, org-kpi and hiv-cohort.
        QStringList director = allButKpi;
        director.removeAll(QStringLiteral("hiv-cohort"));
        QTest::newRow("NURSE") << "NURSE"
                               << QStringList{"opd", "ipd", "pharmacy", "triage", "ipdcensus", "referrals", "dispensation", "nursing",
                                              "adr-returns"};
        QTest::newRow("ACCOUNTANT") << "ACCOUNTANT" << QStringList{"cashier", "finance", "cashier-daily", "finance-ext", "org-kpi"};
        QTest::newRow("RECEPTION") << "RECEPTION" << QStringList{"opd", "referrals"};
        QTest::newRow("RECORDS_OFFICER") << "RECORDS_OFFICER" << QStringList{"opd", "referrals"};
        QTest::newRow("MEDICAL_DIRECTOR") << "MEDICAL_DIRECTOR" << director;
        QTest::newRow("SITE_ADMIN") << "SITE_ADMIN" << allButKpi;
        QTest::newRow("ORG_ADMIN") << "ORG_ADMIN" << all;
        QTest::newRow("PLATFORM_SUPPORT_ADMIN") << "PLATFORM_SUPPORT_ADMIN" << all;
        QTest::newRow("NURSE_MANAGER") << "NURSE_MANAGER" << QStringList{"hiv-cohort"};
        QTest::newRow("a role no report lists") << "GARDENER" << QStringList();
    }
    void rolesAreOfferedTheirReportsInOrder()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, keys);
        QCOMPARE(keysOf(visibleReports(role)), keys);
    }

    // Pins the number of reports and the first key. The role rows above take their long lists from
    // visibleReports() itself, so they would not notice a report that vanished from the catalogue;
    // the fixed 22 does.
    void theCatalogueHoldsTwentyTwoReportsWithoutARoleTwice()
    {
        QCOMPARE(_reps().size(), 22);
        QCOMPARE(keysOf(visibleReports(std::nullopt)).size(), 22);
        QCOMPARE(keysOf(visibleReports(std::nullopt)).first(), QStringLiteral("opd"));
        // Removing duplicates from a copy shortens it if a role stands twice, so equal sizes prove
        // that the report names its roles once.
        for (const _Rep &r : _reps()) {
            QStringList seen = r.roles;
            seen.removeDuplicates();
            QCOMPARE(seen.size(), r.roles.size());
        }
        QVERIFY(choosesSite(QStringLiteral("ACCOUNTANT")));
        QVERIFY(!choosesSite(QStringLiteral("DOCTOR")));
        // A missing role counts as not choosing a site, although the same missing role is shown
        // the full catalogue by visibleReports().
        QVERIFY(!choosesSite(std::nullopt));
    }

    // The period ends today and its start depends on the report: the first day of the quarter for
    // hiv-cohort, the first of the month for ipd, today for opd. For 15 May the quarter starts on
    // 1 April; on 1 January start and end are the same day.
    void defaultPeriods_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("hiv-cohort in May: the quarter") << "hiv-cohort" << QDate(2026, 5, 15) << "2026-04-01" << "2026-05-15";
        QTest::newRow("hiv-cohort in August") << "hiv-cohort" << QDate(2026, 8, 15) << "2026-07-01" << "2026-08-15";
        QTest::newRow("hiv-cohort on 1 January") << "hiv-cohort" << QDate(2027, 1, 1) << "2027-01-01" << "2027-01-01";
        QTest::newRow("ipd: the month") << "ipd" << QDate(2026, 5, 15) << "2026-05-01" << "2026-05-15";
        QTest::newRow("ipd in August") << "ipd" << QDate(2026, 8, 15) << "2026-08-01" << "2026-08-15";
        QTest::newRow("opd: today") << "opd" << QDate(2026, 8, 15) << "2026-08-15" << "2026-08-15";
    }
    void defaultPeriods()
    {
        QFETCH(QString, key);
        QFETCH(QDate, today);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The clock is set to 23:30 to show that the end remains the local calendar day even late
        // in the evening.
        QCOMPARE(defaultPeriod(*reportOf(key), QDateTime(today, QTime(23, 30))), (Period{from, to}));
    }

    // Numeric presets count calendar days back from today, but "1" means yesterday alone, with
    // both ends on that day, whereas "7" and "30" run up to today. Weeks begin on Monday.
    void presets_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QDateTime monday = at(2026, 6, 15);
        QTest::newRow("Today") << "0" << monday << "2026-06-15" << "2026-06-15";
        QTest::newRow("Yesterday") << "1" << monday << "2026-06-14" << "2026-06-14";
        QTest::newRow("This Week on a Monday") << "this-week" << monday << "2026-06-15" << "2026-06-15";
        // Sunday closes the week that began on Monday 15 June. Were Sunday taken as the first day,
        // the start would be 21 June, and Last Week on that Sunday would move as well.
        QTest::newRow("This Week on a Sunday") << "this-week" << at(2026, 6, 21) << "2026-06-15" << "2026-06-21";
        QTest::newRow("Last Week") << "last-week" << monday << "2026-06-08" << "2026-06-14";
        QTest::newRow("Last Week on a Sunday") << "last-week" << at(2026, 6, 21) << "2026-06-08" << "2026-06-14";
        // Seven days back from 15 June is 8 June, and both ends are counted, which makes eight
        // days. By the same rule "30" covers 31 days, from 16 May to 15 June.
        QTest::newRow("7 Days: eight days") << "7" << monday << "2026-06-08" << "2026-06-15";
        QTest::newRow("30 Days") << "30" << monday << "2026-05-16" << "2026-06-15";
        QTest::newRow("This Month") << "this-month" << monday << "2026-06-01" << "2026-06-15";
        QTest::newRow("Last Month") << "last-month" << monday << "2026-05-01" << "2026-05-31";
        // The month before January lies in the previous year, so the year has to step back
        // together with the month.
        QTest::newRow("Last Month in January") << "last-month" << at(2026, 1, 20) << "2025-12-01" << "2025-12-31";
        QTest::newRow("This Quarter") << "this-quarter" << monday << "2026-04-01" << "2026-06-15";
        QTest::newRow("Yesterday on 1 March") << "1" << at(2026, 3, 1) << "2026-02-28" << "2026-02-28";
        QTest::newRow("Yesterday on 1 March of a leap year") << "1" << at(2028, 3, 1) << "2028-02-29" << "2028-02-29";
        // Just after the clocks went forward in London: seven 24-hour steps back land on 24 March
        // at 23:30, the wrong day; seven calendar days back is 25 March.
        const QDateTime afterChange(QDate(2026, 4, 1), QTime(0, 30), QTimeZone("Europe/London"));
        QTest::newRow("7 Days across summer time") << "7" << afterChange << "2026-03-25" << "2026-04-01";
        // The day the clocks go back lasts 25 hours in London. A 24-hour step back from 23:30
        // would land at 00:30 on the same 25 October, so yesterday has to be found by calendar
        // day, which gives 24 October.
        const QDateTime beforeChange(QDate(2026, 10, 25), QTime(23, 30), QTimeZone("Europe/London"));
        QTest::newRow("Yesterday after the clocks went back") << "1" << beforeChange << "2026-10-24" << "2026-10-24";
    }
    void presets()
    {
        QFETCH(QString, preset);
        QFETCH(QDateTime, now);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The expected period is wrapped in an optional to match the return type, so a preset that
        // is not recognised fails the comparison instead of being dereferenced.
        QCOMPARE(presetPeriod(preset, now), std::optional<Period>(Period{from, to}));
    }

    // The theatre report's presets are chosen by their visible wording, such as "Last 90 Days",
    // and not by the short ids that presetPeriod() takes.
    void theaterPresetsAndYears()
    {
        const QDateTime monday = at(2026, 6, 15);
        // Ninety days back from 15 June: 15 days reach 31 May, 31 more reach 30 April, 30 more
        // reach 31 March, and the last 14 reach 17 March.
        QCOMPARE(theaterPresetPeriod(QStringLiteral("Last 90 Days"), monday), std::optional<Period>(Period{"2026-03-17", "2026-06-15"}));
        QCOMPARE(theaterPresetPeriod(QStringLiteral("This Year"), monday), std::optional<Period>(Period{"2026-01-01", "2026-06-15"}));
        QCOMPARE(theaterPresetPeriod(QStringLiteral("Last Month"), at(2026, 1, 5)),
                 std::optional<Period>(Period{"2025-12-01", "2025-12-31"}));
        QCOMPARE(theaterPresetPeriod(QStringLiteral("This Month"), monday), std::optional<Period>(Period{"2026-06-01", "2026-06-15"}));
        // An unknown preset gives an empty optional, not a fallback period.
        QVERIFY(!presetPeriod(QStringLiteral("next-week"), monday));
        // Month and day are padded to two digits, but the year is written without padding, so the
        // year 999 keeps three digits.
        QCOMPARE(_ymd(QDate(999, 1, 2)), QStringLiteral("999-01-02"));
        QCOMPARE(_ymd(QDate(2026, 6, 5)), QStringLiteral("2026-06-05"));
    }

    // Reports differ in what they send: UTC instants, plain days or no dates, and the site goes
    // out as site_id or siteId. The expected text fixes the order of the parameters too, so
    // reordering them in a path builder fails here.
    void requestPaths_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("path");
        // The local day 1 June as UTC instants. It runs from 00:00:00 to 23:59:59 local time,
        // which is 21:00:00 on 31 May to 20:59:59 on 1 June, with the colons percent-encoded.
        const char *instants = "from=2026-05-31T21%3A00%3A00.000Z&to=2026-06-01T20%3A59%3A59.000Z";
        QTest::newRow("opd") << "opd" << "s1" << QStringLiteral("/api/reports/opd-summary?site_id=s1&") + instants;
        QTest::newRow("pharmacy: days") << "pharmacy" << "s1" << "/api/pharmacy/reports?site_id=s1&from=2026-06-01&to=2026-06-01";
        QTest::newRow("hiv-cohort: days")
            << "hiv-cohort" << "s1" << "/api/hiv/cohort-summary?quarter_start=2026-06-01&quarter_end=2026-06-01&site_id=s1";
        QTest::newRow("theater: siteId") << "theater" << "s1" << "/api/theatre/report?siteId=s1&from=2026-06-01&to=2026-06-01";
        // Takes the organisation's id and ignores the site. The blank in "o 1" has to arrive as
        // %20.
        QTest::newRow("org-kpi: the organisation")
            << "org-kpi" << "s1" << QStringLiteral("/api/reports/org-kpi?org_id=o%201&") + instants;
        QTest::newRow("lowstock: no dates") << "lowstock" << "s1" << "/api/reports/low-stock?site_id=s1";
        // Without encoding, the & would end the value and "b=c" would be read as a parameter of
        // its own. In the finance row a bare # would cut off the rest of the query as a fragment.
        QTest::newRow("an id holding & stays one value")
            << "lowstock" << "a&b=c" << "/api/reports/low-stock?site_id=a%26b%3Dc";
        QTest::newRow("finance with such an id")
            << "finance" << "x#1" << QStringLiteral("/api/reports/billing-detail?site_id=x%231&") + instants;
    }
    void requestPaths()
    {
        QFETCH(QString, key);
        QFETCH(QString, site);
        QFETCH(QString, path);
        // Start and end are the same day, so the two instants checked below must span that whole
        // day and not collapse to one moment.
        const PathArgs args = pathArgs(site, QStringLiteral("o 1"), Period{"2026-06-01", "2026-06-01"});
        QCOMPARE(args.fromUtc, QStringLiteral("2026-05-31T21:00:00.000Z"));
        QCOMPARE(args.toUtc, QStringLiteral("2026-06-01T20:59:59.000Z"));
        QCOMPARE(reportOf(key)->path(args).text(), path);
    }

    // "all" stands for no filter: the parameter is left out instead of being sent with that word.
    // The page number and the page size of 50 come after the filters.
    void staffActivityAndServerExports()
    {
        const PathArgs args = pathArgs(QStringLiteral("s1"), QString(), Period{"2026-06-01", "2026-06-15"});
        const QString range = QStringLiteral("from=2026-05-31T21%3A00%3A00.000Z&to=2026-06-15T20%3A59%3A59.000Z");
        QCOMPARE(staffActivityRequest(args, QStringLiteral("all"), QStringLiteral("all"), 1).text(),
                 QStringLiteral("/api/reports/staff-activity-records?site_id=s1&") + range + QStringLiteral("&page=1&page_size=50"));
        // The user id holds a blank and an &, and both are encoded so that the id stays one value
        // in front of activity_type.
        QCOMPARE(staffActivityRequest(args, QStringLiteral("u 1&x"), QStringLiteral("lab"), 3).text(),
                 QStringLiteral("/api/reports/staff-activity-records?site_id=s1&") + range
                     + QStringLiteral("&user_id=u%201%26x&activity_type=lab&page=3&page_size=50"));

        const auto lab = serverExport(QStringLiteral("lab"), args, QStringLiteral("all"), QStringLiteral("all"));
        QVERIFY(lab);
        QCOMPARE(lab->request.text(), QStringLiteral("/api/reports/lab-export?site_id=s1&") + range);
        QCOMPARE(lab->fileName, QStringLiteral("lab-report-2026-06-01-to-2026-06-15.csv"));
        // The report's key does not decide the names here: finance is fetched from
        // billing-detail-export and saved as billing-report. The file name carries the local days,
        // not the UTC instants of the request.
        const auto billing = serverExport(QStringLiteral("finance"), args, QStringLiteral("all"), QStringLiteral("all"));
        QCOMPARE(billing->request.text(), QStringLiteral("/api/reports/billing-detail-export?site_id=s1&") + range);
        QCOMPARE(billing->fileName, QStringLiteral("billing-report-2026-06-01-to-2026-06-15.csv"));
        // The whole period: filters, no paging.
        const auto staff = serverExport(QStringLiteral("staff-activity"), args, QStringLiteral("u1"), QStringLiteral("notes"));
        QCOMPARE(staff->request.text(), QStringLiteral("/api/reports/staff-activity-records-export?site_id=s1&") + range
                                            + QStringLiteral("&user_id=u1&activity_type=notes"));
        QCOMPARE(staff->fileName, QStringLiteral("staff-activity-2026-06-01-to-2026-06-15.csv"));
        // A report with no export on the server gives an empty optional, which a caller has to
        // test before reading the request or file name.
        QVERIFY(!serverExport(QStringLiteral("opd"), args, QStringLiteral("all"), QStringLiteral("all")));
    }

    // Missing, null, zero and unreadable values are kept apart because the routines treat them
    // differently: _s and _mins turn a missing value into a dash, _n and _u into a zero.
    void routines_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("value"); // JSON; empty for a missing value
        QTest::addColumn<QString>("text");
        QTest::newRow("_n missing") << "n" << "" << "0";
        QTest::newRow("_n null") << "n" << "null" << "0";
        QTest::newRow("_n 12") << "n" << "12" << "12";
        // A number keeps the form it had in the reply, so 12.0 is not shortened to 12; going
        // through a plain number type would lose that.
        QTest::newRow("_n 12.0 as written") << "n" << "12.0" << "12.0";
        QTest::newRow("_n 12.5") << "n" << "12.5" << "12.5";
        QTest::newRow("_s missing") << "s" << "" << "—";
        QTest::newRow("_s text") << "s" << "\"OPEN\"" << "OPEN";
        QTest::newRow("_u missing") << "u" << "" << "UGX 0";
        QTest::newRow("_u -2500") << "u" << "-2500" << "UGX -2,500";
        QTest::newRow("_u 1234567.5 rounds half up") << "u" << "1234567.5" << "UGX 1,234,568";
        QTest::newRow("_u a text amount") << "u" << "\"0.1\"" << "UGX 0";
        // A text with a grouping comma does not count as a number and becomes 0, not 1,500.
        QTest::newRow("_m not numeric") << "m" << "\"1,500\"" << "0";
        QTest::newRow("_mins missing") << "mins" << "" << "—";
        QTest::newRow("_mins 0") << "mins" << "0" << "0 min";
        QTest::newRow("_mins 42.4") << "mins" << "42.4" << "42 min";
        QTest::newRow("_mins 59.4") << "mins" << "59.4" << "59 min";
        // The unit is chosen before rounding: 59.6 is below 60, so it stays in minutes and then
        // rounds to "60 min", while exactly 60 is shown as "1.0 hrs".
        QTest::newRow("_mins 59.6") << "mins" << "59.6" << "60 min";
        QTest::newRow("_mins 60") << "mins" << "60" << "1.0 hrs";
        QTest::newRow("_mins 61") << "mins" << "61" << "1.0 hrs";
        // 63 / 60 is 1.05, and the half tenth goes up to 1.1; 61 / 60 is about 1.02 and stays at
        // 1.0.
        QTest::newRow("_mins 63: a half tenth up") << "mins" << "63" << "1.1 hrs";
        QTest::newRow("_mins 90") << "mins" << "90" << "1.5 hrs";
        QTest::newRow("_mins 95") << "mins" << "95" << "1.6 hrs";
        QTest::newRow("_mins 120") << "mins" << "120" << "2.0 hrs";
        // A value that is present but not numeric counts as zero minutes; the dash is for a
        // missing one.
        QTest::newRow("_mins abc") << "mins" << "\"abc\"" << "0 min";
    }
    void routines()
    {
        QFETCH(QString, routine);
        QFETCH(QString, value);
        QFETCH(QString, text);
        // An empty column gives an object without the member "v", so the lookup meets a truly
        // missing value; the text "null" gives a member that is present and null. The object is a
        // named local so that it outlives v.
        const json::object holder = value.isEmpty() ? json::object() : obj(("{\"v\":" + value.toUtf8() + "}").constData());
        const J v = J(holder)["v"];
        QString got;
        if (routine == QLatin1String("n"))
            got = _n(v);
        else if (routine == QLatin1String("s"))
            got = _s(v);
        else if (routine == QLatin1String("u"))
            got = _u(v);
        else if (routine == QLatin1String("m"))
            got = _m(v);
        else
            got = _mins(v);
        QCOMPARE(got, text);
    }

    // The 5 in the list is no object and is dropped, but a record whose fields are null stays as
    // an empty name with count 0. The text count "7" is read as a number, and the underscore in
    // the name becomes a blank.
    void barPairsSkipWhatIsNoRecord()
    {
        const json::object reply = obj(R"({"l":[{"name":"X_RAY","count":"7"},{"name":null,"count":null},5]})");
        const QList<BarPair> pairs = _tp(J(reply)["l"], "name");
        QCOMPARE(pairs, (QList<BarPair>{{"X RAY", 7, false}, {"", 0, false}}));
        // The flag in a pair picks how its number is written: without it a whole count shows one
        // decimal, "7.0"; with it 1500 stays "1500".
        QCOMPARE(pairs.first().numberText(), QStringLiteral("7.0"));
        QCOMPARE((BarPair{"x", 0.5, false}).numberText(), QStringLiteral("0.5"));
        QCOMPARE((BarPair{"x", 1500, true}).numberText(), QStringLiteral("1500"));
    }

    // Shows which empty cards stay and which go. Top Services and Consultations by Doctor appear
    // with no bars, while the referral card for an empty byType is left out.
    void outpatientBuilders()
    {
        // Status rows keep the reply's order and counts as written.
        const auto opd = sectionsOf("opd", R"({"totalVisits":12.0,"statusBreakdown":{"WAITING_DOCTOR":3,"CLOSED":10.0}})");
        QCOMPARE(titles(opd), (QStringList{"Top Services", "Visit Status Breakdown"}));
        QVERIFY(opd.at(0).isBarList() && opd.at(0).top.isEmpty());
        QCOMPARE(opd.at(1).cells, (Rows{{"WAITING DOCTOR", "3"}, {"CLOSED", "10.0"}}));
        QCOMPARE(values(statsOf("opd", R"({"totalVisits":12.0})")), (QStringList{"12.0", "—", "—", "—"}));
        QCOMPARE(statsOf("opd", "{}").first().color, KitColors::FigureHues::sky);
        // A breakdown that arrives as a list instead of an object gives a card without rows; the
        // card keeps its place at index 1.
        QVERIFY(sectionsOf("opd", R"({"statusBreakdown":[1]})").at(1).cells.isEmpty());

        // Temperature and pulse: the number zero or missing is a dash, the text "0" is not.
        QCOMPARE(values(statsOf("triage", R"({"avgTemp":0,"avgPulse":null})")).mid(2), (QStringList{"—", "—"}));
        QCOMPARE(values(statsOf("triage", R"({"avgTemp":36.8,"avgPulse":"0"})")).mid(2), (QStringList{"36.8°C", "0 bpm"}));
        QCOMPARE(values(statsOf("triage", R"({"avgTemp":0.0})")).at(2), QStringLiteral("—"));
        const auto nurses = sectionsOf("triage", R"({"byNurse":[{"nurse_name":"Ann","role":"NURSE_IN_CHARGE","triage_count":4}]})");
        QCOMPARE(nurses.first().top, (QList<BarPair>{{"Ann (NURSE IN CHARGE)", 4, false}}));

        QCOMPARE(values(statsOf("clinical", R"({"byDoctor":[]})")).last(), QStringLiteral("0"));
        // An empty code leaves the description alone; otherwise the label is the code, a dash and
        // the description. This keeps a bare " — " off the first bar.
        const auto clinical = sectionsOf(
            "clinical", R"({"topDiagnoses":[{"icd_code":"","description":"Malaria","count":2},{"icd_code":"J06","description":"URTI","count":1}]})");
        QCOMPARE(titles(clinical), (QStringList{"Consultations by Doctor", "Top Diagnoses"}));
        QVERIFY(clinical.first().top.isEmpty());
        QCOMPARE(clinical.at(1).top.at(0).label, QStringLiteral("Malaria"));
        QCOMPARE(clinical.at(1).top.at(1).label, QStringLiteral("J06 — URTI"));

        QCOMPARE(titles(sectionsOf("referrals", R"({"byType":[],"byDestination":[{"to_site":"KAMPALA_ROAD","count":2}]})")),
                 QStringList{"Top Destinations"});
        QCOMPARE(sectionsOf("referrals", R"({"byDestination":[{"to_site":"KAMPALA_ROAD","count":2}]})").first().top.first().label,
                 QStringLiteral("KAMPALA ROAD"));

        // With an empty reply the counts fall back to 0, but the suppression rate at index 12
        // shows a dash, because an unknown rate is not a rate of zero.
        const auto hiv = statsOf("hiv-cohort", "{}");
        QCOMPARE(hiv.size(), 14);
        QCOMPARE(values(hiv).count(QStringLiteral("0")), 13);
        QCOMPARE(hiv.at(12).value, QStringLiteral("—"));
        QCOMPARE(statsOf("hiv-cohort", R"({"vlSuppressionRate":87.5})").at(12).value, QStringLiteral("87.5%"));
        QVERIFY(sectionsOf("hiv-cohort", "{}").isEmpty());
        QCOMPARE(sectionsOf("hiv-cohort", R"({"regimenBreakdown":[{"regimenName":"TDF/3TC/DTG","regimenLine":"FIRST","count":4}]})")
                     .first()
                     .cells,
                 (Rows{{"TDF/3TC/DTG", "FIRST", "4"}}));
    }

    void inpatientBuilders()
    {
        QCOMPARE(statsOf("ipd", "{}").size(), 4);
        QVERIFY(sectionsOf("ipd", R"({"wardBreakdown":[]})").isEmpty());
        QCOMPARE(sectionsOf("ipd", R"({"wardBreakdown":[{"ward":"Ward A","count":4}]})").first().cells,
                 (Rows{{"Ward A", "4 patients"}}));
        QCOMPARE(statsOf("ipd", "{}").first().caption, std::optional<QString>("in period"));

        // The fourth tile is the length of periodAdmissions, so the two empty records count as
        // well and the value is 3. In the table, 07:30Z becomes 10:30 local time, and the missing
        // second field is an empty cell.
        const char *census = R"({"wardSummary":[{"ward_name":"A","occupied":3,"total_beds":5,"available_beds":2}],
            "periodAdmissions":[{"patient_name":"Ann","patient_code":"P1","status":"ADMITTED","admission_date":"2026-06-01T07:30:00Z"},{},{}]})";
        QCOMPARE(statsOf("ipdcensus", census).at(3).value, QStringLiteral("3"));
        const auto censusCards = sectionsOf("ipdcensus", census);
        QCOMPARE(censusCards.first().cells, (Rows{{"A", "3", "5", "2 available"}}));
        QCOMPARE(censusCards.at(1).cells.first(), (QStringList{"Ann (P1)", "", "ADMITTED", "01 Jun 2026, 10:30"}));

        // One reply serves three sub-tabs, and the subTab argument decides which part is read. The
        // list of nurses is empty, so that card is dropped and the status card stands alone.
        const char *nursing = R"({"mar":{"byNurse":[],"byStatus":[{"status":"GIVEN","count":3}]},
            "notes":{"byType":[{"note_type":"VITALS","count":9},{"note_type":"SHIFT","count":1}]},
            "carePlans":{"byStatus":[{"status":"COMPLETED","count":2},{"status":"ACTIVE","count":5}]}})";
        QCOMPARE(titles(sectionsOf("nursing", nursing, "mar")), QStringList{"Status Breakdown"});
        // The tiles read totals of their own, which this reply lacks, and do not add up the status
        // rows: three GIVEN entries still leave zeros.
        QCOMPARE(values(statsOf("nursing", nursing, "mar")), (QStringList{"0", "0", "0", "0%"}));
        // Counts the kinds of note, which are 2, not the notes themselves, which would be 10.
        QCOMPARE(values(statsOf("nursing", nursing, "notes")).last(), QStringLiteral("2"));
        QCOMPARE(labels(statsOf("nursing", nursing, "careplans")), (QStringList{"Total Care Plans", "Active Plans"}));
        // ACTIVE is the second row on purpose: the tile has to find its status by name, since
        // taking the first row would give 2. With no ACTIVE row the next check expects 0.
        QCOMPARE(statsOf("nursing", nursing, "careplans").at(1).value, QStringLiteral("5"));
        QCOMPARE(statsOf("nursing", R"({"carePlans":{"byStatus":[{"status":"COMPLETED","count":2}]}})", "careplans").at(1).value,
                 QStringLiteral("0"));
        QCOMPARE(titles(sectionsOf("nursing", nursing, "careplans")), QStringList{"Care Plans by Status"});

        // An empty summary leaves three tiles, and the booked entry adds a fourth. The label of
        // such a tile is made from the entry's key, so in_progress reads "In Progress".
        QCOMPARE(statsOf("theater", R"({"summary":{"booked":2}})").size(), 4);
        QCOMPARE(statsOf("theater", R"({"summary":{}})").size(), 3);
        QCOMPARE(labels(statsOf("theater", R"({"summary":{"booked":2,"in_progress":1}})")).last(), QStringLiteral("In Progress"));
        const auto theatre = sectionsOf(
            "theater", R"({"recent":[{"scheduled_for":"2026-06-02T06:00:00Z","patient_name":"Bo","patient_code":"P2","status":"BOOKED"}],
                           "bySurgeon":[{"total":1,"completed":0}]})");
        QCOMPARE(titles(theatre).size(), 4);
        QCOMPARE(theatre.at(1).cells.first().first(), QStringLiteral("Unassigned"));
        QCOMPARE(theatre.at(3).cells.first(), (QStringList{"02 Jun 2026", "Bo (P2)", "", "—", "Unassigned", "BOOKED"}));
    }

    // Covers the closing row of the billing table: singular or plural invoices, empty cells under
    // the text columns, and the three sums.
    void financeTotals_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("last");
        QTest::newRow("one row") << R"([{"totalAmount":50000,"amountPaid":20000,"amountDue":30000}])"
                                 << QStringList{"TOTAL — 1 invoice", "", "", "", "UGX 50,000", "UGX 20,000", "UGX 30,000", "", ""};
        // The two amounts are texts and add up to 200.5, shown as 201; rounding them one by one
        // would give 200. No due is above zero, so the due column shows a dash, while the missing
        // paid amounts still show UGX 0.
        QTest::newRow("dues 0 and -500") << R"([{"totalAmount":"100.25","amountDue":0},{"totalAmount":"100.25","amountDue":-500}])"
                                         << QStringList{"TOTAL — 2 invoices", "", "", "", "UGX 201", "UGX 0", "—", "", ""};
        // Summed exactly and rounded once: three halves are 1.5, not three rounded halves.
        QTest::newRow("sums rounded once")
            << R"([{"totalAmount":0.5,"amountDue":0.5},{"totalAmount":0.5,"amountDue":0.5},{"totalAmount":0.5,"amountDue":0.5}])"
            << QStringList{"TOTAL — 3 invoices", "", "", "", "UGX 2", "UGX 0", "UGX 2", "", ""};
    }
    void financeTotals()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, last);
        const json::object reply = obj(("{\"rows\":" + rows.toUtf8() + "}").constData());
        // Held by value, because last() refers into a list that is destroyed at the end of this
        // statement. The billing detail has to stay the last card, and the total its last row.
        const _Sec detail = rep("finance").sections(reply, {}).last();
        QCOMPARE(detail.title, QStringLiteral("Patient Billing Detail"));
        QCOMPARE(detail.cells.last(), last);
    }

    // Amounts in the invoice rows carry no currency, unlike the total row. A patient code that is
    // itself a dash is not put in brackets after the name.
    void financeBuilders()
    {
        const auto one = sectionsOf("finance", R"({"rows":[{"invoiceNumber":"INV-1","invoiceDate":"2026-06-01T09:00:00Z",
            "patientName":"Ann","patientCode":"—","payerType":"PRIVATE_CASH","totalAmount":50000,"amountPaid":20000,"amountDue":30000,
            "status":"PARTIAL"}]})");
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.first().cells.first(),
                 (QStringList{"INV-1", "01 Jun 2026", "Ann", "PRIVATE CASH", "50,000", "20,000", "30,000", "PARTIAL", ""}));
        // Without invoices the detail card still stands with its nine headers, but it gets no
        // total row.
        const auto none = sectionsOf("finance", R"({"rows":[],"paymentMethods":[{"method":"MOBILE_MONEY","amount":1500}]})");
        QCOMPARE(titles(none), (QStringList{"Collections by Payment Method", "Patient Billing Detail"}));
        QVERIFY(none.last().cells.isEmpty());
        QCOMPARE(none.last().headers.size(), 9);
        QCOMPARE(none.first().cells, (Rows{{"MOBILE MONEY", "UGX 1,500"}}));
        QCOMPARE(statsOf("finance", R"({"summary":{"invoiceCount":3}})").first().caption, std::optional<QString>("3 invoices"));

        // A full timestamp is cut to its date, while the shorter "2026-6-1" passes through
        // unchanged and is not normalised. The missing total becomes UGX 0 and the other missing
        // fields stay empty.
        QCOMPARE(sectionsOf("cashier-daily", R"({"dailyTotals":[{"day":"2026-06-01T00:00:00.000Z","total":1},{"day":"2026-6-1"}]})")
                     .first()
                     .cells,
                 (Rows{{"2026-06-01", "UGX 1", "", ""}, {"2026-6-1", "UGX 0", "", ""}}));

        // Zero pending refunds means no caption at all, which is an empty optional and not the
        // text "0 pending".
        QCOMPARE(statsOf("finance-ext", R"({"pendingRefunds":0})").at(2).caption, std::nullopt);
        QCOMPARE(statsOf("finance-ext", R"({"pendingRefunds":3})").at(2).caption, std::optional<QString>("3 pending"));
        // The category total is rounded before it goes into the bar, 1499.5 to 1500, and the flag
        // marks it as an amount so that it is written without a decimal.
        const auto spend = sectionsOf("finance-ext", R"({"expendByCategory":[{"category":"MEDICAL_SUPPLIES","total":1499.5}]})",
                                      "expenditure");
        QCOMPARE(spend.first().top, (QList<BarPair>{{"MEDICAL SUPPLIES", 1500, true}}));
        QCOMPARE(sectionsOf("finance-ext", R"({"refundRegister":[{"amount":200}]})", "refunds").first().cells.first().first(),
                 QStringLiteral("—"));
        QCOMPARE(titles(sectionsOf("finance-ext", "{}", "outstanding")),
                 (QStringList{"Outstanding by Payer Type", "Revenue by Payer Type (Period)"}));

        QCOMPARE(sectionsOf("org-kpi", R"({"sites":[{"site_name":"Main","site_code":"MH","outstanding":0,"revenue":10}]})")
                     .first()
                     .cells.first(),
                 (QStringList{"Main (MH)", "", "", "UGX 10", "UGX 0", "UGX 0", "—"}));
    }

    void pharmacyAndDiagnosticsBuilders()
    {
        // Reads the caption of the second tile, which has to be present because the optional is
        // dereferenced unchecked. A total of 0 must give 0% without dividing; 2 of 3 is 66.7,
        // shown as 67, and 1 of 8 is 12.5, rounded up to 13.
        auto rate = [](const char *reply) { return *statsOf("radiology", reply).at(1).caption; };
        QCOMPARE(rate(R"({"total":0,"completed":0})"), QStringLiteral("0% rate"));
        QCOMPARE(rate(R"({"total":3,"completed":2})"), QStringLiteral("67% rate"));
        QCOMPARE(rate(R"({"total":8,"completed":1})"), QStringLiteral("13% rate"));
        QCOMPARE(statsOf("radiology", R"({"ordered":4})").at(2).value, QStringLiteral("4"));

        QCOMPARE(statsOf("lab", R"({"avgTurnaroundMins":95})").at(4).value, QStringLiteral("1.6 hrs"));
        QCOMPARE(statsOf("lab", R"({"completionRate":75})").at(1).caption, std::optional<QString>("75% completion rate"));

        // Zero revenue and missing revenue look the same here, a dash, although _u() alone would
        // write UGX 0.
        QCOMPARE(statsOf("pharmacy", R"({"revenue":0})").at(2).value, QStringLiteral("—"));
        QCOMPARE(statsOf("pharmacy", "{}").at(2).value, QStringLiteral("—"));
        QCOMPARE(statsOf("pharmacy", R"({"revenue":125000.4})").at(2).value, QStringLiteral("UGX 125,000"));
        QVERIFY(sectionsOf("pharmacy", R"({"topDrugs":[]})").isEmpty());

        // The tiles come from byType, one for each row, with the underscore turned into a blank;
        // the type cell in the table keeps STOCK_IN as sent. The blank after the 5 belongs to the
        // expected text: it separates the quantity from a unit this record lacks.
        const char *stock = R"({"byType":[{"type":"STOCK_IN","count":12},{"type":"ADJUSTMENT","count":3}],
            "movements":[{"created_at":"2026-06-01T06:00:00Z","type":"STOCK_IN","item_name":"Gloves","sku":"","qty":5,"reason":""}]})";
        QCOMPARE(labels(statsOf("stock", stock)), (QStringList{"STOCK IN", "ADJUSTMENT"}));
        QCOMPARE(sectionsOf("stock", stock).first().cells.first(),
                 (QStringList{"01 Jun 2026, 09:00", "STOCK_IN", "Gloves", "5 ", "—", "—"}));
        QVERIFY(statsOf("stock", "{}").isEmpty());

        QCOMPARE(sectionsOf("lowstock", R"({"items":[{"name":"ORS","current_stock":3,"unit":"sachet","reorder_level":20}]})")
                     .first()
                     .cells.first(),
                 (QStringList{"ORS", "", "", "3 sachet", "≥20"}));

        const char *returns = R"({"returns":{"total":2,"recent":[]}})";
        QCOMPARE(values(statsOf("adr-returns", returns, "returns")), (QStringList{"2", "0", "0", "0"}));
        QVERIFY(sectionsOf("adr-returns", returns, "returns").isEmpty());
        QCOMPARE(labels(statsOf("adr-returns", "{}", "adr")).first(), QStringLiteral("Total ADRs"));
    }

    // Traces the flat layout shared by the exports: row 0 heads the tiles, rows 1 to 4 are the
    // four tiles, row 5 is empty, row 6 is the card's title, row 7 its headers, and row 8 the
    // first invoice. The comma in the name is untouched here, as quoting is left to csvText().
    void exportRowsAndCsvBytes()
    {
        const json::object reply = obj(R"({"summary":{"totalBilled":1000},"rows":[{"patientName":"Ward A, bed 3","totalAmount":1000}]})");
        const Rows rows = tableRows(rep("finance"), reply, {});
        QCOMPARE(rows.at(0), (QStringList{"Metric", "Value"}));
        QCOMPARE(rows.at(1), (QStringList{"Total Billed", "UGX 1,000"}));
        QCOMPARE(rows.at(5), QStringList());
        QCOMPARE(rows.at(6), QStringList{"Patient Billing Detail"});
        QCOMPARE(rows.at(8).at(2), QStringLiteral("Ward A, bed 3"));
        QCOMPARE(rows.last().first(), QStringLiteral("TOTAL — 1 invoice"));

        // No tiles still heads the rows; a card with neither pairs nor headers is a bar list.
        const Rows stock = tableRows(rep("stock"), obj("{}"), {});
        QCOMPARE(stock.first(), (QStringList{"Metric", "Value"}));
        const Rows triage = tableRows(rep("triage"), obj(R"({"byNurse":[{"nurse_name":"Ann","role":"NURSE","triage_count":7}]})"), {});
        QCOMPARE(triage.mid(triage.size() - 2), (Rows{{"Name", "Count"}, {"Ann (NURSE)", "7.0"}}));
        const Rows empty = tableRows(rep("lab"), obj("{}"), {});
        QCOMPARE(empty.last(), (QStringList{"Name", "Count"}));
    }

    // A cell is quoted when it holds a comma, a quote, a line feed or a carriage return, and the
    // quotes inside it are doubled.
    void csvCells_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Ann" << "Ann";
        QTest::newRow("comma") << "Ward A, bed 3" << "\"Ward A, bed 3\"";
        QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
        QTest::newRow("carriage return alone is quoted") << "a\rb" << "\"a\rb\"";
        // A leading = gets an apostrophe in front, so that a spreadsheet takes the cell as text;
        // the quoting is then put around the result. The next row starts with a minus but reads as
        // a number, so it gets no apostrophe and is quoted just for its comma.
        QTest::newRow("formula-like") << "=HYPERLINK(\"x\")" << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("a negative amount stays a number") << "-2,500" << "\"-2,500\"";
        QTest::newRow("the em dash") << "—" << "—";
    }
    void csvCells()
    {
        QFETCH(QString, cell);
        QFETCH(QString, written);
        QCOMPARE(WebKit::csvText({{cell}}), written);
        // Rows are joined with CR LF and none follows the last one. An empty row becomes a blank
        // line, which keeps the gap between the tiles and a card.
        QCOMPARE(WebKit::csvText({{"a", "b"}, {}, {"c"}}), QStringLiteral("a,b\r\n\r\nc"));
    }

    // The title is lower-cased, and a run of blanks and punctuation becomes a single hyphen, so "
    // / " and " - " leave one hyphen apiece and no slash reaches the file name.
    void fileBases()
    {
        QCOMPARE(fileBase(QStringLiteral("Finance Extended - Refunds"), "2026-06-01", "2026-06-15"),
                 QStringLiteral("finance-extended-refunds-2026-06-01-to-2026-06-15"));
        QCOMPARE(fileBase(QStringLiteral("Nursing / MAR - MAR Compliance"), "2026-06-01", "2026-06-15"),
                 QStringLiteral("nursing-mar-mar-compliance-2026-06-01-to-2026-06-15"));
    }

    // The page is rebuilt from the flat rows by position: an empty row closes the table, the row
    // after it becomes a heading, and the next one the header of a new table. Titles, headings and
    // cells are escaped, so "A<b>" is printed as text. The time is passed in, which keeps the
    // Generated text fixed.
    void printedPageWalksTheRows()
    {
        const Rows rows{{"Metric", "Value"}, {"A<b>", "1 & 2"}, {}, {"Top <Tests>"}, {"Name", "Count"}, {"X", "1.0"}};
        const QString html = WebKit::printRowsHtml(
            PageHead{"Lab & Co", "Main <Site>", {"Lab & Co", "Period: 2026-06-01 → 2026-06-15"}}, rows,
            QDateTime(QDate(2026, 6, 15), QTime(9, 5)));
        QVERIFY(html.contains(QStringLiteral("<title>Lab &amp; Co</title>")));
        QVERIFY(html.contains(QStringLiteral("<h1>Main &lt;Site&gt;</h1><p>Lab &amp; Co &nbsp;|&nbsp; Period: 2026-06-01 → 2026-06-15 "
                                             "&nbsp;|&nbsp; Generated: 2026-06-15 09:05</p>")));
        QVERIFY(html.contains(QStringLiteral("<table><thead><tr><th>Metric</th><th>Value</th></tr></thead><tbody>"
                                             "<tr><td>A&lt;b&gt;</td><td>1 &amp; 2</td></tr></tbody></table>"
                                             "<h2>Top &lt;Tests&gt;</h2><table><thead><tr><th>Name</th><th>Count</th></tr></thead>"
                                             "<tbody><tr><td>X</td><td>1.0</td></tr></tbody></table>")));
        QVERIFY(!html.contains(QStringLiteral("landscape")));
    }
};

// Supplies main() for this program. The moc output is included below because the Q_OBJECT class is
// defined in a source file, so its generated code has to be compiled after the class in the same
// unit.
QTEST_MAIN(ReportCatalogueTest)
#include "tst_report_catalogue.moc"
