// The prescription queue tab: pending items by visit and the dispensed history, against the fake
// backend.
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }
json::object obj(const char *text) { return json::parse(text).as_object(); }

// P1 is the full record. P2 shares its visit but is billed and lacks patient, prescriber and visit
// details. P3 has a trailing blank in the drug name and a quantity that is no number. P4 is
// cancelled and must not be listed, and P5 has no visit at all.
const char *kPending = R"([
  {"id": "P1", "status": "PENDING", "visitId": "V1", "drugName": "amoxicillin 500MG", "quantity": 2,
   "effectiveSitePrice": 1500, "hasSiteOverride": true, "dosage": "1 cap", "frequency": "TID", "duration": "",
   "prescriberName": "dr.  Okot", "patient": {"firstName": "Grace", "lastName": "Namubiru"},
   "visit": {"visitCode": "V-1", "visitType": "OUT_PATIENT", "createdAt": "2025-03-07T08:00:00Z"}},
  {"id": "P2", "status": "BILLED", "visitId": "V1", "drugName": "ORS", "quantity": 1},
  {"id": "P3", "status": "PENDING", "visitId": "V2", "drugName": "Amoxicillin 500mg ", "quantity": "x"},
  {"id": "P4", "status": "CANCELLED", "visitId": "V2", "drugName": "Gone"},
  {"id": "P5", "status": "PENDING", "drugName": "Paracetamol"}
])";

// I2 and I3 differ only in case, and only I3 has a batch below. A lookup that takes the first
// match therefore finds no stock for paracetamol, while one that added up both would find 9.
const char *kCatalogue = R"([{"id": "I1", "name": "Amoxicillin 500mg"}, {"id": "I2", "name": "Paracetamol"},
                             {"id": "I3", "name": "paracetamol"}])";
// The two batches of I1 add up to 7 + 5 = 12, the figure the stock badge has to show.
const char *kBatches = R"([{"itemId": "I1", "qtyOnHand": 7}, {"itemId": "I1", "qtyOnHand": 5}, {"itemId": "I3", "qtyOnHand": 9}])";

void script(FakeBackend &backend, bool withSite = true)
{
    // The ampersand in the site id puts the encoding to the test: sent raw in a query, it would
    // end the parameter after "S".
    backend.reply("GET", "/api/sites", 200, withSite ? parse(R"([{"id": "S&1"}])") : parse("[]"));
    backend.reply("GET", "/api/items", 200, parse(kCatalogue));
    backend.reply("GET", "/api/inventory", 200, parse(kBatches));
    backend.reply("GET", "/api/prescription-items", 200, parse(kPending));
}

// Collects texts in the order findChildren returns the labels and leaves out those hidden below
// the root, so text from a hidden part of the tab cannot satisfy a check.
QStringList labelTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

// The shown empty-state text; "" while there is none.
QString emptyText(QWidget *tab)
{
    for (QLabel *l : tab->findChildren<QLabel *>(QStringLiteral("emptyPending")))
        if (l->isVisibleTo(tab))
            return l->text();
    return {};
}

// The shown table of that name (a redraw's old body lingers until it is deleted).
RecordsTable *shownTable(QWidget *tab, const char *name)
{
    for (RecordsTable *t : tab->findChildren<RecordsTable *>(QLatin1String(name)))
        if (t->isVisibleTo(tab))
            return t;
    return nullptr;
}

// The row of the record with that id; -1 when it is not listed.
int rowOf(RecordsTable *table, const char *id)
{
    // A missing table is treated like a missing record, so a QTRY condition may call this before
    // the table has been drawn.
    if (!table)
        return -1;
    const Records &records = table->recordsModel()->records();
    // The position in the records doubles as the model row: the helpers below pass it straight to
    // the model's index(), so the two orders have to agree.
    for (size_t i = 0; i < records.size(); ++i)
        if (J(records[i])["id"].str() == QLatin1String(id))
            return int(i);
    return -1;
}

// The table must not be null. An id that is not listed gives row -1 and no real cell, so make sure
// the row is there before expecting an empty text.
QString cellOf(RecordsTable *table, const char *id, int column) { return table->model()->index(rowOf(table, id), column).data().toString(); }

// Whether the record's painted button in that column can be pressed.
bool pressable(RecordsTable *table, const char *id, int column)
{
    // The buttons are painted into cells and are not widgets, so there is no enabled flag to ask.
    // The cell's kind tells whether a button is offered.
    const CellKind kind = table->recordsModel()->kind(table->model()->index(rowOf(table, id), column));
    return kind == CellKind::Button || kind == CellKind::IconButton;
}

// Scrolls first, because the click goes to the viewport and needs the button's rectangle inside
// it. An empty rectangle means that no button is painted there. A failing QVERIFY returns from
// this helper only: the failure is recorded, but the calling test goes on with its next line.
void press(RecordsTable *table, const char *id, int column)
{
    const QModelIndex index = table->model()->index(rowOf(table, id), column);
    table->scrollTo(index);
    const QRect rect = table->controlRect(index);
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

// Clicks the middle of a cell (on a button that is no longer offered, it is plain text).
void clickCell(RecordsTable *table, const char *id, int column)
{
    // Unlike press(), this neither scrolls nor asks for a button, so the row must already be in
    // view.
    const QModelIndex index = table->model()->index(rowOf(table, id), column);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
}

// The pending table's columns.
constexpr int kStockBadge = 1; // a visit's counts, a pending item's stock, a billed item's status
constexpr int kDetails = 2;
constexpr int kEdit = 3;
constexpr int kDispense = 4;
constexpr int kBill = 5;
constexpr int kCancel = 6;

// The history table's button columns: "Restore" and "Report ADR" share one (never on one row).
constexpr int kRestore = 5;
constexpr int kAdr = 5;
constexpr int kReturn = 6;

// Owns the whole setup of one test. The order of the members matters: they are destroyed from last
// to first, so the widget goes before the api whose raw pointer it was given, and the api before
// the backend that made it.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PharmacyRxQueue> tab;
    // `recordedReads`: the catalogue, stock and prescriptions as the seeded stand-in answers them.
    explicit Tab(bool withSite = true, const QString &role = QStringLiteral("PHARMACIST"), bool recordedReads = false)
    {
        // The replies are scripted before the widget exists, since it starts loading by itself
        // without a further call from the test.
        script(backend, withSite);
        // These replies take the place of the scripted ones for the same paths. The site list
        // stays scripted, so the site id is "S&1" here as well.
        if (recordedReads) {
            backend.replyRecorded("GET", "/api/items", "pharmacy-items");
            backend.replyRecorded("GET", "/api/inventory", "pharmacy-inventory");
            backend.replyRecorded("GET", "/api/prescription-items", "pharmacy-prescription-items");
        }
        api = backend.makeApi();
        tab = std::make_unique<PharmacyRxQueue>(api.get(), role);
        tab->resize(1100, 900);
        tab->show();
    }
    // Tests wait for this before they swap a reply; otherwise the first load could still be open
    // and be answered with the new data.
    bool settled() const { return tab->isBooted() && !tab->isLoading(); }
    // Looks the table up on each call, because a redraw replaces it. A pointer kept across a
    // reload may belong to the old body.
    RecordsTable *pending() const { return shownTable(tab.get(), "pending"); }
    // Whether the item is listed in the pending table now.
    bool row(const char *id) const { return rowOf(pending(), id) >= 0; }
};

} // namespace

// Each test that needs the widget builds its own Tab, so replies, request counts and filters do
// not carry over from one test to the next.
class RxQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void pendingQueryWindowsAndSite();
    void noSiteMeansNoSiteIdAndNoBulk();
    void groupsBadgesAndRows();
    void theRecordedQueueGroupsOpenItemsByVisit();
    void stockBadgeMatching();
    void dispenseFallsBackWhenThereIsNoInvoice();
    void billIsNotSentTwice();
    void editBodyAndPrescriberNames();
    void bulkConfirmation();
    void historyQueryFiltersAndExport();
    void aLateHistoryKeepsTheReasonBeingTyped();
    void trendCard();
    // QtTest pairs the rows with the test through the "_data" suffix, so the two names have to
    // change together.
    void restoreAndReturnByRole_data();
    void restoreAndReturnByRole();
    void returnAndReactionBodies();
};

void RxQueueTest::pendingQueryWindowsAndSite()
{
    Tab t;
    QTRY_VERIFY(t.settled());
    const auto loads = t.backend.requestsTo("GET", "/api/prescription-items");
    // Starting up makes one load, not a first one without the site and a second one with it.
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads[0].queryValue("site_id"), std::optional<QString>(QStringLiteral("S&1")));
    // queryValue() gives the decoded value, so only the raw query shows that "S&1" went out as
    // "S%261".
    QVERIFY(loads[0].rawQuery.startsWith(QLatin1String("site_id=S%261&date_from=")));
    const QString from = *loads[0].queryValue("date_from");
    QVERIFY(from.endsWith(QLatin1Char('Z')));
    const QDateTime at = QDateTime::fromString(from, Qt::ISODateWithMs);
    // The default window is 30 days, 2,592,000 seconds. The 60 seconds of slack cover the time
    // between building the request and this check.
    QVERIFY(std::abs(at.secsTo(QDateTime::currentDateTimeUtc()) - 30 * 24 * 3600) < 60);
    // With a fixed "now" the result is exact: 8 March at midnight UTC less 7 days is 1 March,
    // written with milliseconds and a "Z".
    QCOMPARE(PharmacyRxQueue::dateFrom(7, QDateTime(QDate(2025, 3, 8), QTime(0, 0), Qt::UTC)),
             QStringLiteral("2025-03-01T00:00:00.000Z"));

    // "All time": no date, the 500 note, and the empty text without a window.
    t.backend.reply("GET", "/api/prescription-items", 200, parse("[]"));
    QTest::mouseClick(t.tab->findChild<QPushButton *>(QStringLiteral("window:All time")), Qt::LeftButton);
    QTRY_COMPARE(emptyText(t.tab.get()), QStringLiteral("No pending prescriptions for this site."));
    // The parameter is left out altogether, not sent with an empty value.
    QVERIFY(!t.backend.requestsTo("GET", "/api/prescription-items").last().queryValue("date_from"));
    QVERIFY(labelTexts(t.tab.get()).contains(QStringLiteral("Showing most recent 500 items")));
    // The button of the window in use is disabled, so the same window cannot be picked again.
    QVERIFY(!t.tab->findChild<QPushButton *>(QStringLiteral("window:All time"))->isEnabled());
    QTest::mouseClick(t.tab->findChild<QPushButton *>(QStringLiteral("window:Last 7d")), Qt::LeftButton);
    QTRY_COMPARE(emptyText(t.tab.get()), QStringLiteral("No pending prescriptions in the last 7 days for this site."));
}

void RxQueueTest::noSiteMeansNoSiteIdAndNoBulk()
{
    Tab t(false);
    // An empty site list must not hold the queue back: it still loads and lists P1.
    QTRY_VERIFY(t.settled() && t.row("P1"));
    const auto load = t.backend.requestsTo("GET", "/api/prescription-items").last();
    QVERIFY(!load.queryValue("site_id"));
    // The date now opens the query, so no empty "site_id=" is left in front of it.
    QVERIFY(load.rawQuery.startsWith(QLatin1String("date_from=")));
    // The bulk confirmation covers a whole site: without one it is not offered.
    QVERIFY(!t.tab->findChild<QPushButton *>(QStringLiteral("bulk")));
}

void RxQueueTest::groupsBadgesAndRows()
{
    Tab t;
    QTRY_VERIFY(t.settled() && t.row("P1"));
    // Open items only, each under its visit's heading; groups in the order of their first items.
    RecordsTable *pending = t.pending();
    QStringList ids;
    for (const json::object &r : pending->recordsModel()->records())
        ids << J(r)["id"].str();
    // Headings are records of the same model, with "group:" and the visit id as their id. P4 is
    // dropped as cancelled, and P5, which has no visit, comes under the bare "group:".
    QCOMPARE(ids, (QStringList{"group:V1", "P1", "P2", "group:V2", "P3", "group:", "P5"}));
    // The name comes from P1, as P2 carries no patient.
    QCOMPARE(cellOf(pending, "group:V1", 0), QStringLiteral("Grace Namubiru"));
    QCOMPARE(cellOf(pending, "group:V1", kStockBadge), QStringLiteral("1 pending · 1 billed"));
    QCOMPARE(cellOf(pending, "group:V2", kStockBadge), QStringLiteral("1 pending"));
    // The visit type is shown with a blank for its underscore. The date goes through jd() here
    // too, so this check does not fix a date format of its own.
    QCOMPARE(cellOf(pending, "group:V1", kDetails), QStringLiteral("V-1 · OUT PATIENT · ") + jd(json::value("2025-03-07T08:00:00Z")));
    for (int column : {kEdit, kDispense, kBill, kCancel})
        QVERIFY(!pressable(pending, "group:V1", column));
    // The tab counts P1, P3 and P5. The billed P2 is listed but not counted.
    QCOMPARE(t.tab->findChild<WebTabs *>()->tabs().at(0)->text(), QStringLiteral("Pending (3)"));

    // A pending row: price with the site note, quantity above 1, one "Dr." title.
    QCOMPARE(cellOf(pending, "P1", kDetails), QStringLiteral("1 cap · TID · Qty: 2  UGX 1,500 (site price) · By Dr. Okot"));
    for (int column : {kEdit, kDispense, kBill, kCancel})
        QVERIFY(pressable(pending, "P1", column));
    // One column serves both directions: it reads "Bill" on a pending row and "Un-bill" on a
    // billed one, so the text has to be checked along with the button.
    QCOMPARE(cellOf(pending, "P1", kBill), QStringLiteral("Bill"));
    // Edit and cancel are icon buttons named by their tooltips.
    for (const auto &[column, tip] : {std::pair{kEdit, "Edit prescription"}, std::pair{kCancel, "Cancel prescription"}}) {
        const QModelIndex cell = pending->model()->index(rowOf(pending, "P1"), column);
        QCOMPARE(pending->recordsModel()->kind(cell), CellKind::IconButton);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QString::fromLatin1(tip));
        QCOMPARE(pending->controlRect(cell).size(), QSize(KitPaint::iconButtonSide, KitPaint::iconButtonSide));
    }
    // A billed row: "Un-bill" and cancel only, the amber line, no stock badge.
    QVERIFY(pressable(pending, "P2", kBill) && pressable(pending, "P2", kCancel));
    QCOMPARE(cellOf(pending, "P2", kBill), QStringLiteral("Un-bill"));
    QVERIFY(!pressable(pending, "P2", kEdit) && !pressable(pending, "P2", kDispense));
    QCOMPARE(cellOf(pending, "P2", kStockBadge), QStringLiteral("BILLED")); // its status, no stock
    // Without a prescriber the line says "By Doctor", and a quantity of 1 is not mentioned.
    QCOMPARE(cellOf(pending, "P2", kDetails), QStringLiteral("By Doctor · Billed to invoice · awaiting cashier payment. Un-bill to modify."));
    // The quantity "x" is no number, so the line has no "Qty" part, and fields that are missing
    // leave no stray separators.
    QCOMPARE(cellOf(pending, "P3", kDetails), QStringLiteral("By Doctor"));
    // The button's number matches the tab's count of pending items, so the billed P2 is left out
    // here as well.
    QCOMPARE(t.tab->findChild<QPushButton *>(QStringLiteral("bulk"))->text(), QStringLiteral("Bulk Confirm Dispensed (3)"));
}

// Works out the expected rows from the recording itself and then compares them with the table, so
// a new recording needs no change here as long as it holds a pending item whose drug is in stock.
void RxQueueTest::theRecordedQueueGroupsOpenItemsByVisit()
{
    Tab t(true, QStringLiteral("PHARMACIST"), true);
    // Pending and billed items stay in the queue, each visit's under its heading, visits in the
    // order of their first items; the stock badge adds up the batches of the drug's catalogue item.
    QStringList expected;
    // Remembers the visits in the order they first appear, which the hash below cannot do because
    // QHash keeps no order.
    QStringList visits;
    QHash<QString, QStringList> byVisit;
    int pending = 0;
    QString pendingId;
    QString pendingDrug;
    for (const json::object &item : recorded::list("pharmacy-prescription-items")) {
        const J i(item);
        const QString status = i["status"].str();
        if (status != "PENDING" && status != "BILLED")
            continue;
        if (!visits.contains(i["visitId"].str()))
            visits << i["visitId"].str();
        byVisit[i["visitId"].str()] << i["id"].str();
        if (status == "PENDING") {
            ++pending;
            // Overwritten on each pass, so the last pending item of the recording is the one whose
            // stock badge is checked at the end.
            pendingId = i["id"].str();
            pendingDrug = i["drugName"].str();
        }
    }
    for (const QString &visit : visits)
        expected << QStringLiteral("group:") + visit << byVisit.value(visit);
    // Without a pending item there would be no id to wait for and no drug to look up.
    QVERIFY(pending > 0);
    QTRY_VERIFY(t.settled() && t.row(pendingId.toUtf8().constData()));
    QStringList ids;
    for (const json::object &r : t.pending()->recordsModel()->records())
        ids << J(r)["id"].str();
    QCOMPARE(ids, expected);
    QCOMPARE(t.tab->findChild<WebTabs *>()->tabs().at(0)->text(), QStringLiteral("Pending (%1)").arg(pending));

    // Takes the first catalogue item whose name matches in any case, the same rule that
    // stockBadgeMatching checks on the badge.
    const json::object drug = recorded::first("pharmacy-items", [&pendingDrug](const J &item) {
        return item["name"].str().compare(pendingDrug, Qt::CaseInsensitive) == 0;
    });
    qint64 onHand = 0;
    // The quantity is dereferenced without a check, so each recorded batch of this item must carry
    // a number in "qtyOnHand".
    for (const json::object &batch : recorded::list("pharmacy-inventory"))
        if (J(batch)["itemId"].str() == J(drug)["id"].str())
            onHand += J(batch)["qtyOnHand"].value()->to_number<qint64>();
    // A total of zero would not test the sum, as the badge then reads "Out of stock" and shows no
    // number.
    QVERIFY(onHand > 0);
    QCOMPARE(cellOf(t.pending(), pendingId.toUtf8().constData(), kStockBadge), QStringLiteral("%1 in stock").arg(onHand));
}

void RxQueueTest::stockBadgeMatching()
{
    Tab t;
    QTRY_VERIFY(t.settled() && t.row("P1"));
    // Case does not matter, a trailing blank does; only the first same-named item counts.
    QCOMPARE(t.tab->stockBadgeText(obj(R"({"drugName": "AMOXICILLIN 500mg"})")), QStringLiteral("12 in stock"));
    // A drug that is not in the catalogue gets no badge at all, which is different from a known
    // drug without stock.
    QCOMPARE(t.tab->stockBadgeText(obj(R"({"drugName": "Amoxicillin 500mg "})")), QString());
    // The lookup stops at I2, which has no batches. The 9 units of I3 are not counted, although
    // its name differs only in case.
    QCOMPARE(t.tab->stockBadgeText(obj(R"({"drugName": "PARACETAMOL"})")), QStringLiteral("Out of stock"));
    QCOMPARE(t.tab->stockBadgeText(obj(R"({})")), QString());
    QCOMPARE(cellOf(t.pending(), "P1", kStockBadge), QStringLiteral("12 in stock"));
}

// Dispensing first tries to bill the item. When the backend refuses because the visit has no
// active invoice, the tab patches the item's status itself and tells the user to create the
// invoice by hand.
void RxQueueTest::dispenseFallsBackWhenThereIsNoInvoice()
{
    Tab t;
    QTRY_VERIFY(t.settled() && t.row("P1"));
    t.backend.reply("POST", "/api/prescription-items/P1/bill", 409, parse(R"({"message": "No active invoice for this visit."})"));
    t.backend.reply("PATCH", "/api/prescription-items/P1", 200, parse("{}"));
    // Taken before the press, so the checks below can ask for exactly one more load after each
    // attempt.
    const qsizetype loads = t.backend.requestsTo("GET", "/api/prescription-items").size();
    press(t.pending(), "P1", kDispense);
    QTRY_COMPARE(lastToast(t.tab.get()),
                 QStringLiteral("No invoice found. Prescription marked as dispensed. Please create an invoice manually."));
    const auto patch = t.backend.requestsTo("PATCH", "/api/prescription-items/P1");
    QCOMPARE(patch.size(), 1);
    QCOMPARE(patch[0].bodyText(), QStringLiteral(R"({"status":"BILLED"})"));
    // The billing request carries an empty JSON object: the item is named by the path alone.
    QCOMPARE(t.backend.requestsTo("POST", "/api/prescription-items/P1/bill")[0].bodyText(), QStringLiteral("{}"));
    QTRY_COMPARE(t.backend.requestsTo("GET", "/api/prescription-items").size(), loads + 1);

    // Another failure: the toast, and the list is reloaded all the same.
    t.backend.reply("POST", "/api/prescription-items/P1/bill", 500, parse(R"({"message": "Stock locked"})"));
    // The request count goes up when the reload is sent, not when its answer is drawn. The test
    // therefore waits until the row offers its button again before pressing it.
    QTRY_VERIFY(t.row("P1") && pressable(t.pending(), "P1", kDispense));
    press(t.pending(), "P1", kDispense);
    QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Dispense failed: Stock locked"));
    QTRY_COMPARE(t.backend.requestsTo("GET", "/api/prescription-items").size(), loads + 2);
    // Still the one patch from before: an error other than the missing invoice must not set the
    // status behind the backend's back.
    QCOMPARE(t.backend.requestsTo("PATCH", "/api/prescription-items/P1").size(), 1);
}

void RxQueueTest::billIsNotSentTwice()
{
    Tab t;
    QTRY_VERIFY(t.settled() && t.row("P1"));
    // The delay keeps the request open long enough to see the row with its buttons off.
    t.backend.reply("POST", "/api/prescription-items/P1/bill", 200, parse("{}")).delay(300);
    press(t.pending(), "P1", kBill);
    // The row is redrawn with its buttons off until the reload is in: pressing again sends nothing.
    QTRY_VERIFY(t.row("P1") && !pressable(t.pending(), "P1", kBill));
    QVERIFY(!pressable(t.pending(), "P1", kDispense));
    // press() would fail here because it insists on a painted button, so the bare cells are
    // clicked instead.
    clickCell(t.pending(), "P1", kBill);
    clickCell(t.pending(), "P1", kDispense);
    QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Prescription billed. Drug added to patient invoice."));
    QTRY_VERIFY(t.row("P1") && pressable(t.pending(), "P1", kBill));
    // Counted only after the buttons are back, when a second request from the extra clicks would
    // already be in the log.
    QCOMPARE(t.backend.requestsTo("POST", "/api/prescription-items/P1/bill").size(), 1);
}

void RxQueueTest::editBodyAndPrescriberNames()
{
    // The quantity and price as typed into the form, and the exact JSON expected for them.
    struct Case
    {
        const char *quantity;
        const char *price;
        const char *body;
    };
    // The quantity is held between 1 and 1,000,000: "0" and "abc" become 1, and "2000000" becomes
    // 1000000. A price is sent as a string with a decimal part, so "1500" becomes "1500.0"; an
    // empty or negative one is left out.
    const Case cases[] = {
        {"0", "", R"({"drugName":"Amox","quantity":1})"},
        {"2000000", "1500", R"({"drugName":"Amox","quantity":1000000,"unitPrice":"1500.0"})"},
        {"abc", "12.5", R"({"drugName":"Amox","quantity":1,"unitPrice":"12.5"})"},
        {" 3 ", "-4", R"({"drugName":"Amox","quantity":3})"},
    };
    for (const Case &c : cases) {
        // The drug name is trimmed, and the blank and empty texts passed beside it must leave no
        // keys in the body.
        const json::object body = PharmacyRxQueue::editBody(QStringLiteral(" Amox "), QStringLiteral("  "), QString(), QString(),
                                                            QString::fromUtf8(c.quantity), QString::fromUtf8(c.price), QString());
        // Comparing the serialized text also fixes the order of the keys and shows that the price
        // is a string while the quantity is a number.
        QCOMPARE(QString::fromStdString(json::serialize(body)), QString::fromUtf8(c.body));
    }
    // A title counts only when a blank follows it. "Dr Okot" is therefore rewritten to "Dr. Okot",
    // while "Drake Ayo" keeps its first letters and gets a title in front, as does "Dr.Okot".
    const QList<QPair<const char *, QString>> names = {
        {R"("Dr Okot")", QStringLiteral("Dr. Okot")},       {R"("dr.   Okot")", QStringLiteral("Dr. Okot")},
        {R"("Drake Ayo")", QStringLiteral("Dr. Drake Ayo")}, {R"("Dr.Okot")", QStringLiteral("Dr. Dr.Okot")},
        {"null", QStringLiteral("Doctor")},
    };
    for (const auto &[text, shown] : names) {
        const json::value v = parse(text);
        QCOMPARE(PharmacyRxQueue::_drToName(&v), shown);
    }
    // A missing field arrives as a null pointer and must read the same as a JSON null.
    QCOMPARE(PharmacyRxQueue::_drToName(nullptr), QStringLiteral("Doctor"));
}

void RxQueueTest::bulkConfirmation()
{
    // Only the noun changes with the count, "prescription" for 1 and "prescriptions" for 3.
    QVERIFY(PharmacyRxQueue::bulkText(1).startsWith(QStringLiteral("This will mark all 1 pending prescription for this site")));
    QVERIFY(PharmacyRxQueue::bulkText(3).startsWith(QStringLiteral("This will mark all 3 pending prescriptions for this site")));
    Tab t;
    QTRY_VERIFY(t.settled() && t.row("P1"));
    t.backend.reply("POST", "/api/prescription-items/bulk-dispense", 200, parse(R"({"count": 3})"));
    QTest::mouseClick(t.tab->findChild<QPushButton *>(QStringLiteral("bulk")), Qt::LeftButton);
    QDialog *dialog = childDialog(t.tab.get());
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
    QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Bulk dispense complete"));
    // One request covers the whole site and lists no items. Inside JSON the ampersand stays as it
    // is, unlike in the query string.
    QCOMPARE(t.backend.requestsTo("POST", "/api/prescription-items/bulk-dispense")[0].bodyText(),
             QStringLiteral(R"({"siteId":"S&1"})"));
}

void RxQueueTest::historyQueryFiltersAndExport()
{
    Tab t;
    QTRY_VERIFY(t.settled());
    // Both views read the same path, so this list replaces the queue's reply and must wait until
    // the first load is over.
    t.backend.reply("GET", "/api/prescription-items", 200, parse(R"([
      {"id": "H1", "status": "CANCELLED", "drugName": "A", "cancellationReason": "Out of STOCK", "quantity": 2,
       "unitPrice": 1500.0, "hasSiteOverride": true, "effectiveSitePrice": 1200, "dispenserName": "Ann"},
      {"id": "H2", "status": "RETURNED", "drugName": "B", "cancellationReason": "Wrong drug",
       "notes": "x DISPENSE_VERIFICATION_IMPORT", "patient": {"firstName": "Joe", "lastName": "Ok"}, "visit": {"visitCode": "V-9"}},
      {"id": "H3", "status": "DISPENSED", "drugName": "C", "dispensedAt": "2025-03-07T09:30:00Z"}
    ])"));
    t.tab->showHistory(true);
    QTRY_VERIFY(!t.tab->isLoading() && t.tab->historyList().size() == 3);
    auto last = t.backend.requestsTo("GET", "/api/prescription-items").last();
    // With no status chosen, the request names the four statuses of the history instead of leaving
    // the parameter out.
    QCOMPARE(last.queryValue("status"), std::optional<QString>(QStringLiteral("BILLED,DISPENSED,CANCELLED,RETURNED")));
    QVERIFY(!last.queryValue("date_from") && !last.queryValue("date_to"));

    // The status drop-down alone does not reload; "Search" does, with the dates as picked.
    const qsizetype loads = t.backend.requestsTo("GET", "/api/prescription-items").size();
    t.tab->setStatusFilter(QStringLiteral("CANCELLED"));
    t.tab->setDates(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"));
    // Gives an unwanted reload time to show up in the log before the count is compared.
    QTest::qWait(50);
    QCOMPARE(t.backend.requestsTo("GET", "/api/prescription-items").size(), loads);
    // The export still names the period of the rows shown, not the dates just picked.
    QCOMPARE(t.tab->historySubtitle(), QStringLiteral("Period: all – all   Records: 3"));
    QTest::mouseClick(t.tab->findChild<QPushButton *>(QStringLiteral("search")), Qt::LeftButton);
    QTRY_COMPARE(t.backend.requestsTo("GET", "/api/prescription-items").size(), loads + 1);
    last = t.backend.requestsTo("GET", "/api/prescription-items").last();
    QCOMPARE(last.queryValue("status"), std::optional<QString>(QStringLiteral("CANCELLED")));
    QCOMPARE(last.queryValue("date_from"), std::optional<QString>(QStringLiteral("2025-03-01")));
    QCOMPARE(last.queryValue("date_to"), std::optional<QString>(QStringLiteral("2025-03-31")));
    // Waits again, because the request is counted when it is sent, while the period changes only
    // with the rows that answer it.
    QTRY_COMPARE(t.tab->historySubtitle(), QStringLiteral("Period: 2025-03-01 – 2025-03-31   Records: 3"));

    // Client filters.
    auto shownIds = [&t] {
        QStringList ids;
        for (const json::object &item : t.tab->shownHistory())
            ids << J(item)["id"].str();
        return ids;
    };
    // The filter text is trimmed and matched anywhere in the reason without regard to case, so "
    // stock " finds "Out of STOCK" but not "Wrong drug".
    t.tab->setReasonFilter(QStringLiteral("  stock "));
    QCOMPARE(shownIds(), QStringList{QStringLiteral("H1")});
    // The filters add up, so the reason has to be cleared or H2 would stay hidden in the next
    // step.
    t.tab->setReasonFilter(QString());
    // H2 counts as imported because its notes contain the import marker, even with other text in
    // front of it.
    t.tab->setSourceFilter(QStringLiteral("IMPORTED_ONLY"));
    QCOMPARE(shownIds(), QStringList{QStringLiteral("H2")});
    // The export follows the filters in force. Row 0 is the header with its 15 columns, so row 1
    // is the first record shown.
    const Rows rows = t.tab->historyExportRows();
    QCOMPARE(rows[0].size(), 15);
    QCOMPARE(rows[1], (QStringList{QStringLiteral("V-9"), QStringLiteral("Joe Ok"), QStringLiteral("B"), QString(), QString(),
                                   QString(), QStringLiteral("RETURNED"), QStringLiteral("Wrong drug"), QString(), QString(),
                                   QString(), QStringLiteral("—"), QString(), QString(), QStringLiteral("Historical import")}));
    t.tab->setSourceFilter(QStringLiteral("LIVE_ONLY"));
    // The live filter leaves H1 and H3, and of these only H1 has a site price of its own.
    t.tab->setSiteOverrideFilter(QStringLiteral("SITE_OVERRIDE"));
    QCOMPARE(shownIds(), QStringList{QStringLiteral("H1")});
    const Rows live = t.tab->historyExportRows();
    // Compares columns 3 to 9, counted from 0. The price is the item's unit price, 1500.0, not the
    // site price of 1200. The reason of a cancelled item stands in column 8, while that of the
    // returned H2 above stood in column 7.
    QCOMPARE(live[1].mid(3, 7), (QStringList{QString(), QStringLiteral("2"), QStringLiteral("1500.0"), QStringLiteral("CANCELLED"),
                                              QString(), QStringLiteral("Out of STOCK"), QString()}));
    QTRY_COMPARE(rowOf(shownTable(t.tab.get(), "history"), "H1"), 0);
}

// The history that lands while the user types a reason redraws the view around the field: the
// keys that follow still go to the reason, not to the drop-down drawn beside it.
void RxQueueTest::aLateHistoryKeepsTheReasonBeingTyped()
{
    Tab t(true, QStringLiteral("PHARMACIST"), true);
    QTRY_VERIFY(t.settled());
    t.tab->showHistory(true);
    QTRY_VERIFY(!t.tab->isLoading() && !t.tab->historyList().empty());
    auto *reason = t.tab->findChild<TextField *>(QStringLiteral("reasonFilter"));
    // Leaves the field with the focus and one letter in it, the state in which the reload has to
    // find it.
    typeAsUser(reason->lineEdit(), QStringLiteral("o"));
    // Runs a second load to its end, so the redraw is over before the next key is typed.
    QVERIFY(settle(t.tab->_loadHistory()).finished);
    // Types into whatever widget has the focus instead of naming the field. Had the redraw moved
    // the focus to the status drop-down, these keys would have changed its choice, which the last
    // check would show.
    user_input_detail::typeIntoFocus(QStringLiteral("ut of"));
    QCOMPARE(reason->text(), QStringLiteral("out of"));
    QCOMPARE(t.tab->statusFilter(), QStringLiteral("ALL"));
}

void RxQueueTest::trendCard()
{
    auto cancelled = [](const char *reason) {
        return json::object{{"status", "CANCELLED"}, {"cancellationReason", reason}};
    };
    // Three of the five count: "Out of stock" twice, since case and outer blanks are ignored, and
    // "Patient declined" once. The dispensed item is left out in spite of its reason, and so is
    // the cancelled one whose reason is blank.
    Records history = {cancelled("Out of stock"), cancelled("out of stock "), cancelled("Patient declined"),
                       json::object{{"status", "DISPENSED"}, {"cancellationReason", "Out of stock"}}, cancelled("  ")};
    int total = 0;
    QList<PharmacyRxQueue::Trend> top = PharmacyRxQueue::trends(history, &total);
    QCOMPARE(total, 3);
    QCOMPARE(top.size(), 2);
    // The label keeps the spelling that came first, not the lower-case one that was merged into
    // it.
    QCOMPARE(top[0].label, QStringLiteral("Out of stock"));
    QCOMPARE(top[0].count, 2);
    // Shares are taken of the 3 counted items and rounded: 2 of 3 gives 67, and 1 of 3 gives 33.
    QCOMPARE(top[0].percent, 67);
    QCOMPARE(top[1].label, QStringLiteral("Patient declined"));
    QCOMPARE(top[1].percent, 33);
    // Nine reasons: the rarest one is cut.
    Records nine;
    // Reason i is added i + 2 times, so reason 0 comes twice and reason 8 ten times, except reason
    // 4, which comes once. The rarest thus sits in the middle, where merely cutting the ninth to
    // arrive would not remove it.
    for (int i = 0; i < 9; ++i)
        for (int n = 0; n <= (i == 4 ? 0 : i + 1); ++n)
            nine.push_back(cancelled(QStringLiteral("reason %1").arg(i).toUtf8().constData()));
    top = PharmacyRxQueue::trends(nine);
    QCOMPARE(top.size(), 8);
    for (const auto &trend : top)
        QVERIFY(trend.label != QLatin1String("reason 4"));
}

void RxQueueTest::restoreAndReturnByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("may");
    for (const char *role : {"PHARMACIST", "PHARMACY_ADMIN", "PHARMACY_TECH", "SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER",
                             "PLATFORM_SUPER_ADMIN"})
        QTest::newRow(role) << QString::fromLatin1(role) << true;
    // "Pharmacist" in mixed case must be refused: roles are compared exactly as written.
    for (const char *role : {"CASHIER", "NURSE", "Pharmacist", ""})
        QTest::newRow(*role ? role : "none") << QString::fromLatin1(role) << false;
}

void RxQueueTest::restoreAndReturnByRole()
{
    QFETCH(QString, role);
    QFETCH(bool, may);
    Tab t(true, role);
    QTRY_VERIFY(t.settled());
    t.backend.reply("GET", "/api/prescription-items", 200, parse(R"([
      {"id": "C1", "status": "CANCELLED"}, {"id": "D1", "status": "DISPENSED"},
      {"id": "B1", "status": "BILLED"}, {"id": "R1", "status": "RETURNED"}])"));
    t.tab->showHistory(true);
    QTRY_VERIFY(rowOf(shownTable(t.tab.get(), "history"), "D1") >= 0);
    // The pointer may be kept from here on, since nothing below starts another load.
    RecordsTable *history = shownTable(t.tab.get(), "history");
    QCOMPARE(pressable(history, "C1", kRestore), may);
    // Without the right to restore, the cell is empty; no greyed-out label is left.
    QCOMPARE(cellOf(history, "C1", kRestore), may ? QStringLiteral("Restore") : QString());
    QCOMPARE(pressable(history, "D1", kReturn), may);
    // Reporting a reaction is open to each role in the table, unlike restoring and returning.
    QVERIFY(pressable(history, "D1", kAdr));
    QCOMPARE(cellOf(history, "D1", kAdr), QStringLiteral("Report ADR"));
    QVERIFY(!pressable(history, "C1", kReturn));
    for (const char *row : {"B1", "R1"})
        for (int column : {kRestore, kReturn}) {
            // Billed and returned items offer neither action, whatever the role.
            QVERIFY(!pressable(history, row, column));
            QCOMPARE(cellOf(history, row, column), QString());
        }
    // The hint about amber rows follows the same roles as the button, so nobody is told of a
    // restore they cannot make.
    QCOMPARE(labelTexts(t.tab.get()).contains(QStringLiteral("Amber rows are cancelled prescriptions you can restore.")), may);
}

void RxQueueTest::returnAndReactionBodies()
{
    // The numeric id and the null item id show that both bodies pass the values on as they are: 7
    // stays a number and null stays null.
    const json::object item = obj(R"({"id": 7, "patientId": "P-1", "itemId": null, "drugName": "Amox", "quantity": 4})");
    // "2.5" is not a whole number, so the quantity falls back to 1 and is neither rounded nor cut.
    // The reason is trimmed.
    QCOMPARE(QString::fromStdString(json::serialize(PharmacyRxQueue::returnBody(item, QStringLiteral("2.5"), QStringLiteral(" spoilt ")))),
             QStringLiteral(R"({"prescriptionItemId":7,"patientId":"P-1","itemId":null,"quantityReturned":1,"reason":"spoilt"})"));
    // An action of blanks only is sent as null, not as an empty string.
    QCOMPARE(QString::fromStdString(json::serialize(PharmacyRxQueue::adrBody(item, QStringLiteral(" rash "), QStringLiteral("SEVERE"),
                                                                             QStringLiteral("  "), false))),
             QStringLiteral(R"({"prescriptionItemId":7,"patientId":"P-1","drugName":"Amox","reactionDescription":"rash",)"
                            R"("severity":"SEVERE","actionTaken":null,"flagOnPatient":false})"));

    // Through the dialog: the return cannot go without a reason.
    Tab t;
    QTRY_VERIFY(t.settled());
    t.backend.reply("GET", "/api/prescription-items", 200,
                    parse(R"([{"id": "D1", "status": "DISPENSED", "drugName": "Amox", "quantity": 4, "patientId": "P-1", "itemId": "I1"}])"));
    t.backend.reply("POST", "/api/pharmacy/returns", 201, parse("{}"));
    t.tab->showHistory(true);
    QTRY_VERIFY(rowOf(shownTable(t.tab.get(), "history"), "D1") >= 0);
    press(shownTable(t.tab.get(), "history"), "D1", kReturn);
    QDialog *dialog = childDialog(t.tab.get());
    QVERIFY(dialog);
    auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
    QVERIFY(!action->isEnabled());
    // The quantity is left untouched, so the 4 in the request below is the item's own quantity,
    // which the dialog offers as its default.
    dialog->findChild<TextField *>(QStringLiteral("returnReason"))->setText(QStringLiteral("Expired on shelf"));
    QTRY_VERIFY(action->isEnabled());
    QTest::mouseClick(action, Qt::LeftButton);
    QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Return requested"));
    QCOMPARE(t.backend.requestsTo("POST", "/api/pharmacy/returns")[0].bodyText(),
             QStringLiteral(R"({"prescriptionItemId":"D1","patientId":"P-1","itemId":"I1","quantityReturned":4,"reason":"Expired on shelf"})"));
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots in the order of
// their declaration.
QTEST_MAIN(RxQueueTest)
#include "tst_pharmacy_rx_queue.moc"
