// The pharmacy reports tab against the fake backend.
#include "kit/records_table.h"
#include "screens/pharmacy/pharmacy_reports_tab.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Checks the two reports of the pharmacy reports tab: consumption, loaded when the tab is shown,
// and dispensing, loaded when its own tab is selected. Replies are scripted before the widget is
// built, and each test waits until the tab is no longer busy before it reads tiles, tables or the
// recorded query. The site list comes first, because its id goes into each report query. Filters
// act on the loaded rows, while dates and periods go to the backend.
json::value parse(const char *text) { return json::parse(text); }
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Deliberately uneven data: quantities come as integers, decimals and strings, Paracetamol has no
// category or unit, and Cotrimoxazole has no SKU or unit.
const char *kConsumption = R"({"summary": {"total_received": 1500, "total_consumed": "20", "total_returned": 4, "total_remaining": 12345.6},
  "items": [
    {"name": "Amoxicillin", "sku": "AMX-500", "category_name": "Antibiotics", "unit": "capsule", "received_qty": 1500.0,
     "consumed_qty": 12, "returned_qty": 0, "current_stock": 1488},
    {"name": "Paracetamol", "sku": "PCM", "received_qty": "40", "consumed_qty": 8, "returned_qty": 4, "current_stock": 36},
    {"name": "Cotrimoxazole", "category_name": "Antibiotics", "received_qty": 0, "consumed_qty": 0, "returned_qty": 0, "current_stock": 9}]})";

// Returns the first label of that name visible within the tab. An empty result means that none is
// visible, or that the visible one has no text.
QString shownText(QWidget *tab, const char *name)
{
    for (QLabel *l : tab->findChildren<QLabel *>(QLatin1String(name)))
        if (l->isVisibleTo(tab))
            return l->text();
    return QString();
}

// Joins a visible tile's value and caption as "value | caption", so one comparison covers both; a
// tile that is missing or hidden gives an empty string.
QString tileValue(QWidget *tab, const QString &label)
{
    for (QWidget *tile : tab->findChildren<QWidget *>(QStringLiteral("kpi:") + label))
        if (tile->isVisibleTo(tab))
            return tile->findChild<QLabel *>(QStringLiteral("statValue"))->text() + QStringLiteral(" | ")
                   + tile->findChild<QLabel *>(QStringLiteral("statCaption"))->text();
    return QString();
}

} // namespace

class ReportsTest : public QObject
{
    Q_OBJECT

private slots:
    void readers()
    {
        // One minute before midnight must still give the same calendar day.
        QCOMPARE(PharmacyReports::_isoDay(QDateTime(QDate(2025, 3, 7), QTime(23, 59))), QStringLiteral("2025-03-07"));
        QCOMPARE(PharmacyReports::adrCaption(obj(R"({"adrBySeverity": {"MILD": 2, "SEVERE": 1}})")), QStringLiteral("MILD: 2 · SEVERE: 1"));
        QCOMPARE(PharmacyReports::adrCaption(obj(R"({"adrBySeverity": {}})")), QStringLiteral("No ADRs"));
        // A list where an object is expected reads the same as no reactions at all.
        QCOMPARE(PharmacyReports::adrCaption(obj(R"({"adrBySeverity": [1]})")), QStringLiteral("No ADRs"));
        QCOMPARE(PharmacyReports::periodLabel(QStringLiteral("custom")), QStringLiteral("Custom Range"));
    }

    void consumptionFiltersAndExport()
    {
        FakeBackend backend;
        // The space in the site id makes the query check below cover percent-encoding: "S 1" has
        // to go out as S%201.
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S 1"}])"));
        backend.reply("GET", "/api/reports/inventory-consumption", 200, parse(kConsumption));
        auto api = backend.makeApi();
        PharmacyReports tab(api.get());
        tab.resize(1200, 900);
        tab.show();
        // Both conditions are needed: the report must have arrived, and the tab must have finished
        // with it.
        QTRY_VERIFY(tab.consumption() && !tab.isBusy());
        const QDateTime now = QDateTime::currentDateTime();
        // 2592000 seconds are 30 days of 86400, so the default range runs from 30 days ago to
        // today.
        QCOMPARE(tab.from(), PharmacyReports::_isoDay(now.addSecs(-2592000)));
        QCOMPARE(tab.to(), PharmacyReports::_isoDay(now));
        QCOMPARE(backend.lastRequest().rawQuery,
                 QStringLiteral("site_id=S%201&from=") + tab.from() + QStringLiteral("&to=") + tab.to());
        // 12345.6 is rounded to a whole number and grouped by thousands, giving 12,346.
        QCOMPARE(tileValue(&tab, QStringLiteral("Current Remaining")), QStringLiteral("12,346 | All-time balance"));
        // The total arrives as the string "20" and must read like a number.
        QCOMPARE(tileValue(&tab, QStringLiteral("Total Consumed")), QStringLiteral("20 | Units dispensed"));
        // Two items share Antibiotics, which is listed once; Paracetamol, having no category, adds
        // Uncategorized.
        QCOMPARE(tab.categories(), (QStringList{"ALL", "Antibiotics", "Uncategorized"}));
        QCOMPARE(shownText(&tab, "count"), QStringLiteral("3 items shown"));
        auto *table = tab.findChild<RecordsTable *>(QStringLiteral("consumption"));
        QCOMPARE(table->model()->index(0, 5).data().toString(), QStringLiteral("1,500"));
        QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("Uncategorized"));

        // Search (lower-cased, name or SKU) and category; the count's singular; the tile counts all.
        tab.setSearch(QStringLiteral("AMX"));
        QCOMPARE(shownText(&tab, "count"), QStringLiteral("1 item shown"));
        tab.setSearch(QString());
        tab.setCategory(QStringLiteral("Antibiotics"));
        // Amoxicillin and Cotrimoxazole remain. The latter was third in the full list and must now
        // be numbered 2.
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("2")); // numbered over the filtered rows
        tab.setSearch(QStringLiteral("zzz"));
        QCOMPARE(shownText(&tab, "count"), QStringLiteral("0 items shown"));
        QCOMPARE(shownText(&tab, "noRows"), QStringLiteral("No items with activity in this period"));
        QCOMPARE(tileValue(&tab, QStringLiteral("Items with Activity")), QStringLiteral("3 | In this period"));
        // Clears only the search; the Antibiotics category stays chosen and shapes the export
        // below.
        tab.setSearch(QString());

        // The export carries the values as received and names the dates the rows were loaded for,
        // even after new dates are picked without loading.
        const QString loadedFrom = tab.from();
        const QString loadedTo = tab.to();
        tab.setDates(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
        QCOMPARE(tab.exportTitle(), QStringLiteral("Inventory Consumption ") + loadedFrom + QStringLiteral(" to ") + loadedTo);
        QCOMPARE(tab.exportSubtitle(), QStringLiteral("Period: ") + loadedFrom + QStringLiteral(" to ") + loadedTo);
        const Rows rows = tab.exportRows();
        QCOMPARE(rows.size(), 3); // header and the two antibiotics
        QCOMPARE(rows[0].join(','), QStringLiteral("#,Item Name,SKU,Category,Unit,Received,Consumed,Returned,Current Stock"));
        // The quantity stays 1500.0 as the backend sent it, where the table shows 1,500.
        QCOMPARE(rows[1].join(','), QStringLiteral("1,Amoxicillin,AMX-500,Antibiotics,capsule,1500.0,12,0,1488"));
        // The missing SKU and unit leave empty fields, so the later columns keep their places.
        QCOMPARE(rows[2].join(','), QStringLiteral("2,Cotrimoxazole,,Antibiotics,,0,0,0,9"));
        // A load for the new dates renames it.
        backend.reply("GET", "/api/reports/inventory-consumption", 200, parse(R"({"items": []})"));
        tab.findChild<QPushButton *>(QStringLiteral("loadReport"))->click();
        QTRY_COMPARE(tab.exportTitle(), QStringLiteral("Inventory Consumption 2025-01-01 to 2025-01-31"));
        QCOMPARE(backend.lastRequest().queryValue(QStringLiteral("from")), QStringLiteral("2025-01-01"));
        QTRY_VERIFY(!tab.isBusy());
        // The chosen category stays though the new report has none.
        QCOMPARE(tab.exportRows().size(), 1);
    }

    void dispensingPeriods()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        // An empty object still counts as a loaded consumption report, which is all this test
        // needs before it changes tabs.
        backend.reply("GET", "/api/reports/inventory-consumption", 200, parse("{}"));
        backend.reply("GET", "/api/pharmacy/reports", 200, parse(R"({"summary": {"totalDispensations": 7, "totalRevenue": "150000.50",
          "totalItems": 9, "adrBySeverity": {"MILD": 1}, "totalAdrs": 1, "pendingReturns": 2},
          "topDrugs": [{"itemName": "ORS", "totalQty": 1200, "totalRevenue": 600000}, {"totalQty": 1}],
          "period": {"from": "2025-03-01", "to": "2025-03-31"}})"));
        auto api = backend.makeApi();
        PharmacyReports tab(api.get());
        tab.resize(1200, 900);
        tab.show();
        QTRY_VERIFY(tab.consumption() && !tab.isBusy());
        // Selecting the tab is what requests the dispensing report, with the period at its default
        // of month.
        tab.selectTab(1);
        QTRY_VERIFY(tab.dispensing() && !tab.isBusy());
        QCOMPARE(backend.lastRequest().rawQuery, QStringLiteral("site_id=S1&period=month"));
        QCOMPARE(tileValue(&tab, QStringLiteral("Dispensations")), QStringLiteral("7 | This Month"));
        // The string "150000.50" is rounded up to whole shillings: 150,001.
        QCOMPARE(tileValue(&tab, QStringLiteral("Revenue")), QStringLiteral("UGX 150,001 | Drug sales (invoice items)"));
        // The 2 matches the two entries in topDrugs, not the totalItems of 9.
        QCOMPARE(tileValue(&tab, QStringLiteral("Unique Drugs Sold")), QStringLiteral("2 | Distinct drug types"));
        QCOMPARE(tileValue(&tab, QStringLiteral("ADR Reports")), QStringLiteral("1 | MILD: 1"));
        // The summary carries no total of returns, so the value falls back to 0 while the caption
        // still shows the pending ones.
        QCOMPARE(tileValue(&tab, QStringLiteral("Returns")), QStringLiteral("0 | 2 pending review"));
        auto *drugs = tab.findChild<RecordsTable *>(QStringLiteral("topDrugs"));
        QCOMPARE(drugs->model()->index(0, 1).data().toString(), QStringLiteral("ORS"));
        // The second drug has no name, and a dash stands in its place.
        QCOMPARE(drugs->model()->index(1, 1).data().toString(), QStringLiteral("—"));
        QCOMPARE(drugs->model()->index(0, 2).data().toString(), QStringLiteral("1,200"));
        QCOMPARE(shownText(&tab, "periodLine"), QStringLiteral("Period: 01 Mar 2025 – 31 Mar 2025"));

        // Custom: no reload on choosing it; "Apply" with one date sends neither; both send both.
        const qsizetype before = backend.requests().size();
        tab.setPeriod(QStringLiteral("custom"));
        // Gives an unwanted request time to go out before the count is compared.
        QTest::qWait(50);
        QCOMPARE(backend.requests().size(), before);
        // The caption follows the chosen period at once, while the 7 still comes from the report
        // already loaded.
        QCOMPARE(tileValue(&tab, QStringLiteral("Dispensations")), QStringLiteral("7 | Custom Range"));
        tab.setCustomDates(QStringLiteral("2025-02-01"), QString());
        tab.findChild<QPushButton *>(QStringLiteral("apply"))->click();
        QTRY_COMPARE(backend.requests().size(), before + 1);
        QCOMPARE(backend.lastRequest().rawQuery, QStringLiteral("site_id=S1&period=custom"));
        QTRY_VERIFY(!tab.isBusy());
        tab.setCustomDates(QStringLiteral("2025-02-01"), QStringLiteral("2025-02-28"));
        tab.findChild<QPushButton *>(QStringLiteral("apply"))->click();
        QTRY_COMPARE(backend.requests().size(), before + 2);
        QCOMPARE(backend.lastRequest().rawQuery, QStringLiteral("site_id=S1&period=custom&dateFrom=2025-02-01&dateTo=2025-02-28"));
        // Back to the consumption tab: its report is kept, not loaded again.
        QTRY_VERIFY(!tab.isBusy());
        tab.selectTab(0);
        QTest::qWait(50);
        QCOMPARE(backend.requests().size(), before + 2);
    }

    void noSite()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse("[]"));
        auto api = backend.makeApi();
        PharmacyReports tab(api.get());
        tab.show();
        QTRY_COMPARE(tab.error().value_or(QString()), QStringLiteral("No site"));
        QVERIFY(!tab.isBusy());
        // The one request is the site list: without a site, no report is asked for.
        QCOMPARE(backend.requests().size(), 1);
    }
};

QTEST_MAIN(ReportsTest)
#include "tst_pharmacy_reports.moc"
