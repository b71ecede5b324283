// The reorder alerts tab against the fake backend.
#include "kit/records_table.h"
#include "screens/pharmacy/pharmacy_reorder_tab.h"
#include "support/fake_backend.h"
#include "support/recorded.h"

#include <QLabel>
#include <QtTest>

namespace {

// Checks which rows, suggested quantities and messages the reorder tab shows for given backend
// answers. Each test scripts the sites and the alerts, builds the tab on an api from that backend,
// and waits for the load to settle before reading the table. The all-clear label is checked in
// every test, since it may appear only after a load that succeeded with no alerts.
json::value parse(const char *text) { return json::parse(text); }

bool allClearShown(QWidget *tab)
{
    // Goes by visibility, not existence: a hidden label with this name does not count as shown.
    for (QLabel *l : tab->findChildren<QLabel *>(QStringLiteral("allClear")))
        if (l->isVisibleTo(tab))
            return true;
    return false;
}

} // namespace

class ReorderTest : public QObject
{
    Q_OBJECT

private slots:
    void tableAndQuery()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse("[]"));
        backend.reply("GET", "/api/inventory/reorder-alerts", 200, parse(R"([
          {"name": "ORS", "sku": "ORS-1", "current_stock": 5, "reorder_level": 30, "reorder_qty": 60},
          {"name": "Zinc", "current_stock": 0, "reorder_level": 10}])"));
        auto api = backend.makeApi();
        PharmacyReorder tab(api.get());
        tab.show();
        QTRY_COMPARE(tab.alerts().size(), size_t(2));
        // No site: the parameter goes with an empty value.
        QCOMPARE(backend.requests().last().rawQuery, QStringLiteral("site_id="));
        auto *table = tab.findChild<RecordsTable *>(QStringLiteral("alerts"));
        QVERIFY(table);
        auto cell = [table](int row, int column) { return table->model()->index(row, column).data().toString(); };
        QCOMPARE(cell(0, 4), QStringLiteral("60"));
        // Zinc has no SKU, and its cell stays empty.
        QCOMPARE(cell(1, 1), QString());
        QCOMPARE(cell(1, 4), QStringLiteral("10")); // no suggested quantity: the level
        QVERIFY(!allClearShown(&tab));
    }

    // The low items as the seeded stand-in answers them: a row each, the suggested quantity the
    // item's reorder quantity or, without one, its level.
    void theRecordedAlerts()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        backend.replyRecorded("GET", "/api/inventory/reorder-alerts", "pharmacy-reorder-alerts");
        auto api = backend.makeApi();
        PharmacyReorder tab(api.get());
        tab.show();
        const Records alerts = recorded::list("pharmacy-reorder-alerts");
        // An empty recording would let the loop below pass without comparing a single row.
        QVERIFY(!alerts.empty());
        // The expected rows come from the same recording the backend replays, so the count and
        // quantities follow it when it changes.
        QTRY_COMPARE(tab.alerts().size(), alerts.size());
        auto *table = tab.findChild<RecordsTable *>(QStringLiteral("alerts"));
        QVERIFY(table);
        for (int row = 0; row < int(alerts.size()); ++row) {
            const J a(alerts[std::size_t(row)]);
            QCOMPARE(table->model()->index(row, 4).data().toString(), a["reorder_qty"].has() ? a["reorder_qty"].str() : a["reorder_level"].str());
        }
        QVERIFY(!allClearShown(&tab));
    }

    void noAllClearBeforeASuccessfulLoad()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        backend.reply("GET", "/api/inventory/reorder-alerts", 500, parse(R"({"message": "Stock service down"})"));
        auto api = backend.makeApi();
        PharmacyReorder tab(api.get());
        tab.show();
        // No events have been processed since show(), so no answer can have been handled yet.
        QVERIFY(!allClearShown(&tab)); // still loading
        QTRY_COMPARE(tab.message().value_or(QString()), QStringLiteral("Stock service down"));
        QVERIFY(!allClearShown(&tab));
        // The empty list replaces the 500, and the same tab loads again: the all-clear must now
        // appear and the earlier error message must be gone.
        backend.reply("GET", "/api/inventory/reorder-alerts", 200, parse("[]"));
        spawn(&tab, tab._load());
        QTRY_VERIFY(allClearShown(&tab));
        QVERIFY(!tab.message());
    }
};

QTEST_MAIN(ReorderTest)
#include "tst_pharmacy_reorder.moc"
