// The pharmacy's stock tab against the fake backend: expiry states, totals, the item body and the
// receive and manual-dispense dialogs.
#include "kit/palette.h"
#include "kit/records_table.h"
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Checks the stock tab's arithmetic, its tables and its two dialogs against scripted or recorded
// replies. Tab sets up the backend, creates the widget and offers lookups into the item table,
// which shows items and, once opened, their batches as rows of one model. Tests wait for the items
// or a row to appear before they read cells, because loading runs through the event loop. Expiry
// state, on-hand tone and the item request body are static functions and are tested without a
// widget.
json::value parse(const char *text) { return json::parse(text); }

// Each test builds its own, so search text, opened items and recorded requests start out empty.
// The constructor returns while the tab is still loading.
struct Tab
{
    // Declared in the order of dependence: the tab is destroyed first, then the api it points to,
    // then the backend.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PharmacyStock> tab;
    // `recordedReads`: the items, batches and alerts as the seeded stand-in answers them.
    explicit Tab(bool recordedReads = false)
    {
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        // Item 7 has a number as its id while its batch says "7", so ids have to be compared as
        // text.
        backend.reply("GET", "/api/items", 200, parse(R"([
          {"id": "A", "name": "Amoxicillin", "sku": "AMX", "alternateName": "amoxil", "itemType": "DRUG", "sellingPrice": 1500},
          {"id": "B", "name": "Bandage", "sku": "BND", "categoryName": "Dressings"},
          {"id": 7, "name": "Seven", "sku": "S7"}])"));
        // Chosen for the edge cases: fractions, a batch with nothing left, a quantity given as
        // text, a batch without an expiry date, and one whose item Z is not in the list.
        backend.reply("GET", "/api/inventory", 200, parse(R"([
          {"id": "b1", "itemId": "A", "batchNo": "A-1", "qtyOnHand": 2.7, "expiryDate": "2020-01-01"},
          {"id": "b2", "itemId": "A", "batchNo": "A-2", "qtyOnHand": 2.7},
          {"id": "b3", "itemId": "A", "batchNo": "A-3", "qtyOnHand": 0},
          {"id": "b4", "itemId": "7", "batchNo": "S-1", "qtyOnHand": "11"},
          {"id": "b5", "itemId": "Z", "batchNo": "Z-1", "qtyOnHand": 10.5}])"));
        backend.reply("GET", "/api/inventory/alerts", 200, parse(R"({"lowStock": [{}, {}], "expiring": "none"})"));
        // These three replace the replies scripted just above. The site reply stays as it is.
        if (recordedReads) {
            backend.replyRecorded("GET", "/api/items", "pharmacy-items");
            backend.replyRecorded("GET", "/api/inventory", "pharmacy-inventory");
            backend.replyRecorded("GET", "/api/inventory/alerts", "pharmacy-inventory-alerts");
        }
        // From here on the tab may send requests, so every reply has to be scripted before this
        // point.
        api = backend.makeApi();
        tab = std::make_unique<PharmacyStock>(api.get());
        tab->resize(1100, 900);
        tab->show();
    }
    // The item table as shown now (a redraw's old body lingers until it is deleted).
    RecordsTable *items() const
    {
        // Several tables can carry the name "items" for a moment after a redraw. The one not
        // hidden within the tab is the current one; null means none is drawn yet.
        for (RecordsTable *t : tab->findChildren<RecordsTable *>(QStringLiteral("items")))
            if (t->isVisibleTo(tab.get()))
                return t;
        return nullptr;
    }
    // Gives -1 both when no table is drawn and when the id is not listed, so a filtered-out item
    // and a tab still loading look the same. Opened batches are rows too, with ids such as
    // "batch:b1".
    int row(const char *id) const
    {
        RecordsTable *t = items();
        if (!t)
            return -1;
        const Records &records = t->recordsModel()->records();
        for (size_t i = 0; i < records.size(); ++i)
            if (J(records[i])["id"].str() == QLatin1String(id))
                return int(i);
        return -1;
    }
    bool card(const char *id) const { return row(id) >= 0; }
    // Does not check for a missing table, so wait for card() before using it. Rows shift when an
    // item is opened or closed; fetch the index again afterwards.
    QModelIndex cell(const char *id, int column) const { return items()->model()->index(row(id), column); }
    // The batch rows shown under opened items.
    int batchLines() const
    {
        // Batch rows are told from item rows by the "__batch" flag in their record. With no table
        // drawn the count is 0.
        int n = 0;
        if (RecordsTable *t = items())
            for (const json::object &r : t->recordsModel()->records())
                n += J(r)["__batch"].flag() ? 1 : 0;
        return n;
    }
};

} // namespace

// The slots run in the order declared, each with its own fixture, so none depends on what an
// earlier one left behind.
class StockTabTest : public QObject
{
    Q_OBJECT

private slots:
    void expiryStates();
    void totalsBadgesAndTable();
    void theRecordedStockAddsUpEachItem();
    void searchAndBatchLines();
    void aReloadKeepsTheSearchBeingTyped();
    void itemBody();
    void receiveEnablementAndBody();
    void manualDispenseNeedsWholeQuantities();
};

// State 2 is expired, 1 is expiring within 90 days, and 0 is anything later as well as a missing
// or unreadable date.
void StockTabTest::expiryStates()
{
    const QDateTime now = QDateTime::currentDateTime();
    auto state = [&](const QString &expiry) {
        return PharmacyStock::_expState(json::object{{"expiryDate", expiry.toStdString()}}, now);
    };
    const QString today = now.date().toString(Qt::ISODate);
    QCOMPARE(state(now.date().addDays(-1).toString(Qt::ISODate)), 2);
    QCOMPARE(state(today), 2); // a date alone is its first moment
    // A date stands for its midnight, so 89 days ahead is safely inside the limit and 91 days
    // ahead safely beyond it at any time of day.
    QCOMPARE(state(now.date().addDays(89).toString(Qt::ISODate)), 1);
    // 7,776,000 seconds is 90 × 86,400. The minute on either side leaves room for the milliseconds
    // that the ISO text drops.
    QCOMPARE(state(now.addSecs(7776000 - 60).toUTC().toString(Qt::ISODate)), 1);
    QCOMPARE(state(now.addSecs(7776000 + 60).toUTC().toString(Qt::ISODate)), 0);
    QCOMPARE(state(now.date().addDays(91).toString(Qt::ISODate)), 0);
    QCOMPARE(state(QStringLiteral("soon")), 0);
    QCOMPARE(PharmacyStock::_expState(json::object(), now), 0);
}

void StockTabTest::totalsBadgesAndTable()
{
    Tab t;
    QTRY_COMPARE(t.tab->items().size(), size_t(3));
    // The third request has to carry the id that the sites reply gave, so the sites must have been
    // read before it was sent.
    QCOMPARE(t.backend.requests().at(2).rawQuery, QStringLiteral("site_id=S1"));
    // 2.7 + 2.7 counts 4; ids compare as text.
    QCOMPARE(t.tab->onHand(QStringLiteral("A")), 4);
    // Each batch is cut to a whole number before adding: 2 + 2 gives A its 4, where 5.4 cut at the
    // end would give 5. Here the quantity "11" is text and still counts.
    QCOMPARE(t.tab->onHand(QStringLiteral("7")), 11);
    // Exactly 0 is red and anything above 10 is green. The rest is amber, negative totals
    // included.
    const QList<QPair<qint64, QString>> tones = {{0, "red"}, {1, "amber"}, {10, "amber"}, {-2, "amber"}, {11, "green"}};
    for (const auto &[total, tone] : tones)
        QCOMPARE(PharmacyStock::onHandTone(total), tone);
    QTRY_VERIFY(t.card("A"));
    constexpr int kOnHand = 5;
    constexpr int kToggle = 6;
    QCOMPARE(t.cell("A", kOnHand).data().toString(), QStringLiteral("4"));
    // The empty batch A-3 is counted here although it stays hidden when the item is opened.
    QCOMPARE(t.cell("A", kToggle).data().toString(), QStringLiteral("▼ 3 batches"));
    QCOMPARE(t.cell("7", kToggle).data().toString(), QStringLiteral("▼ 1 batch"));
    QCOMPARE(t.items()->recordsModel()->kind(t.cell("A", kToggle)), CellKind::Chip);
    // An item without batches has nothing to open, so its cell is empty and is plain text instead
    // of a chip that could be pressed.
    QCOMPARE(t.cell("B", kToggle).data().toString(), QString());
    QCOMPARE(t.items()->recordsModel()->kind(t.cell("B", kToggle)), CellKind::Text);
    // The on-hand figure in the tone of its total: 0 red, 11 green, 4 amber.
    QCOMPARE(t.cell("B", kOnHand).data(RecordsModel::BadgeForegroundRole).value<QColor>(), KitColors::Tones::red.fg);
    QCOMPARE(t.cell("7", kOnHand).data(RecordsModel::BadgeForegroundRole).value<QColor>(), KitColors::Tones::green.fg);
    QCOMPARE(t.cell("A", kOnHand).data(RecordsModel::BadgeForegroundRole).value<QColor>(), KitColors::Tones::amber.fg);
    // The banner counts the lists; a value that is not a list counts none.
    QCOMPARE(t.tab->lowStockCount(), 2);
    QCOMPARE(t.tab->expiringCount(), 0);
    QVERIFY(t.tab->findChild<QWidget *>(QStringLiteral("alerts")));
    auto *table = t.tab->findChild<RecordsTable *>(QStringLiteral("batchTable"));
    // The batch table lists every batch of the reply in its order, the empty one and the one with
    // an unknown item included.
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(table->model()->index(3, 0).data().toString(), QStringLiteral("Seven"));
    QCOMPARE(table->model()->index(4, 0).data().toString(), QStringLiteral("Z")); // no such item
    // Row 1 is b2, the batch without an expiry date.
    QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("—"));
}

// Adds up the recording on its own and compares the result with what the tab reports for every
// item. The recorded quantities must be whole numbers, since they are read as integers.
void StockTabTest::theRecordedStockAddsUpEachItem()
{
    Tab t(true);
    const Records items = recorded::list("pharmacy-items");
    const Records batches = recorded::list("pharmacy-inventory");
    QTRY_COMPARE(t.tab->items().size(), items.size());
    for (const json::object &item : items) {
        const QString id = J(item)["id"].str();
        qint64 onHand = 0;
        for (const json::object &batch : batches)
            if (J(batch)["itemId"].str() == id)
                onHand += J(batch)["qtyOnHand"].value()->to_number<qint64>();
        QCOMPARE(t.tab->onHand(id), onHand);
    }
    const json::value alerts = FakeBackend::recorded("pharmacy-inventory-alerts");
    // The alerts are a separate request and may arrive after the items, hence the second wait.
    QTRY_COMPARE(t.tab->lowStockCount(), int(J(alerts)["lowStock"].size()));
    QCOMPARE(t.tab->expiringCount(), int(J(alerts)["expiring"].size()));
    auto *table = t.tab->findChild<RecordsTable *>(QStringLiteral("batchTable"));
    QTRY_VERIFY(table);
    QCOMPARE(table->model()->rowCount(), int(batches.size()));
}

void StockTabTest::searchAndBatchLines()
{
    Tab t;
    QTRY_VERIFY(t.card("A"));
    // The search is trimmed and ignores case, and it also looks at alternateName: "amoxil" appears
    // there and nowhere else.
    t.tab->setSearch(QStringLiteral("  AMOXIL "));
    QTRY_VERIFY(!t.card("B"));
    QVERIFY(t.card("A"));
    t.tab->setSearch(QString());
    // Checked without waiting, so clearing the search has to bring the item back at once.
    QVERIFY(t.card("B"));
    t.tab->toggleItem(QStringLiteral("A"));
    QTRY_COMPARE(t.batchLines(), 2); // the empty batch waits for the tick box
    QCOMPARE(t.cell("A", 6).data().toString(), QStringLiteral("▲ hide"));
    // The batches come right under their item.
    QCOMPARE(t.row("batch:b1"), t.row("A") + 1);
    // With empty batches allowed, A-3 joins the other two.
    t.tab->setShowEmpty(true);
    QTRY_COMPARE(t.batchLines(), 3);
    // b1's date lies in 2020. b2 has no date and therefore no mark.
    QCOMPARE(t.cell("batch:b1", 2).data().toString(), QStringLiteral("Expired"));
    QCOMPARE(t.cell("batch:b2", 2).data().toString(), QString());
    // Pressing the toggle closes the item again.
    const QModelIndex toggle = t.cell("A", 6);
    // An item view takes mouse events on its viewport, and the click has to hit the drawn control
    // inside the cell, so its rectangle is used instead of the middle of the cell.
    QTest::mouseClick(t.items()->viewport(), Qt::LeftButton, {}, t.items()->controlRect(toggle).center());
    QTRY_COMPARE(t.batchLines(), 0);
}

// A reload that lands while the user types in the search redraws the tab around the field: the
// keys that follow still go to the search, not to the tick box drawn beside it.
void StockTabTest::aReloadKeepsTheSearchBeingTyped()
{
    Tab t(true);
    QTRY_VERIFY(t.items() && t.tab->items().size() == recorded::list("pharmacy-items").size());
    // The pointer is used again after the reload, so the redraw must keep this very field and not
    // create a new one.
    auto *search = t.tab->findChild<TextField *>(QStringLiteral("search"));
    typeAsUser(search->lineEdit(), QStringLiteral("a"));
    // Waits until the reload is complete, so that the next keys come after the redraw.
    QVERIFY(settle(t.tab->_load()).finished);
    // The keys go to whichever widget has the focus, not to the search field by name; otherwise a
    // lost focus would go unnoticed. The final space matters because it would toggle a focused
    // check box.
    user_input_detail::typeIntoFocus(QStringLiteral("mox "));
    QCOMPARE(search->text(), QStringLiteral("amox "));
    const Records &listed = t.items()->recordsModel()->records();
    QVERIFY(!listed.empty());
    for (const json::object &item : listed)
        QVERIFY(J(item)["name"].str().startsWith(QStringLiteral("Amoxicillin")));
    auto *showEmpty = t.tab->findChild<QCheckBox *>(QStringLiteral("showEmpty"));
    QVERIFY(showEmpty && !showEmpty->isChecked()); // the space did not tick it
}

// The texts are matched by position: name, sku, alternate name, category, selling price, cost
// price, location, keeping unit. The name is trimmed, prices stay text, and empty fields are sent
// as "" instead of being left out.
void StockTabTest::itemBody()
{
    const QStringList texts = {QStringLiteral(" Amox "), QStringLiteral("AMX"), QString(), QStringLiteral("Antibiotics"),
                               QStringLiteral("1500"), QString(), QStringLiteral("Shelf A1"), QStringLiteral("100")};
    QCOMPARE(QString::fromStdString(json::serialize(PharmacyStock::itemBody(texts, QStringLiteral("Unit"), QStringLiteral("DRUG")))),
             QStringLiteral(R"({"name":"Amox","sku":"AMX","unit":"Unit","alternateName":"","categoryName":"Antibiotics",)"
                            R"("sellingPrice":"1500","costPrice":"","locationDetails":"Shelf A1","keepingUnit":"100","itemType":"DRUG"})"));
}

void StockTabTest::receiveEnablementAndBody()
{
    Tab t;
    QTRY_VERIFY(t.card("A"));
    t.backend.reply("POST", "/api/inventory", 201, parse("{}"));
    QTest::mouseClick(t.tab->findChild<QPushButton *>(QStringLiteral("receiveStock")), Qt::LeftButton);
    QDialog *dialog = childDialog(t.tab.get());
    QVERIFY(dialog);
    auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
    auto field = [dialog](const char *name) { return dialog->findChild<TextField *>(QLatin1String(name)); };
    // A valid quantity alone is not enough; the action also needs an item.
    field("quantity")->setText(QStringLiteral("5"));
    QTRY_VERIFY(!action->isEnabled()); // no item yet
    // Index 1 is the first real item, A; the box starts out with no item chosen.
    dialog->findChild<QComboBox *>(QStringLiteral("item"))->setCurrentIndex(1);
    QTRY_VERIFY(action->isEnabled());
    // Zero, negative and fractional quantities turn the action off again even with an item chosen.
    for (const char *bad : {"0", "-3", "2.5"}) {
        field("quantity")->setText(QLatin1String(bad));
        QTRY_VERIFY(!action->isEnabled());
    }
    field("quantity")->setText(QStringLiteral("40"));
    field("batchNo")->setText(QStringLiteral(" A-9 "));
    QTRY_VERIFY(action->isEnabled());
    QTest::mouseClick(action, Qt::LeftButton);
    QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Stock received"));
    // The batch number goes out trimmed, the untouched expiry date as an empty text, and the
    // quantity as a number.
    for (const FakeBackend::Request &r : t.backend.requests())
        if (r.method == QLatin1String("POST"))
            QCOMPARE(r.bodyText(), QStringLiteral(R"({"siteId":"S1","itemId":"A","batchNo":"A-9","expiryDate":"","qtyOnHand":40})"));
}

void StockTabTest::manualDispenseNeedsWholeQuantities()
{
    Tab t;
    QTRY_VERIFY(t.card("A"));
    // The visit is typed as " V 1 ": the outer spaces are trimmed and the inner one is encoded,
    // which gives V%201 in the path.
    t.backend.reply("POST", "/api/visits/V%201/dispensations", 201, parse("{}"));
    QTest::mouseClick(t.tab->findChild<QPushButton *>(QStringLiteral("dispenseManual")), Qt::LeftButton);
    QDialog *dialog = childDialog(t.tab.get());
    QVERIFY(dialog);
    auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
    QVERIFY(!action->isEnabled());
    dialog->findChild<TextField *>(QStringLiteral("visitId"))->setText(QStringLiteral(" V 1 "));
    // The visit id is all that was missing, so the first line's quantity already starts out valid.
    QTRY_VERIFY(action->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addLine")), Qt::LeftButton);
    QTRY_VERIFY(dialog->findChild<QComboBox *>(QStringLiteral("line1")));
    dialog->findChild<QComboBox *>(QStringLiteral("line0"))->setCurrentIndex(1);
    QList<TextField *> qty;
    // The quantity fields are the text fields left once the visit id is set aside, in the order of
    // the lines.
    for (TextField *f : dialog->findChildren<TextField *>())
        if (f->objectName() != QLatin1String("visitId"))
            qty << f;
    QCOMPARE(qty.size(), 2);
    // One bad quantity in any line is enough to turn the action off, here in the second line while
    // the first is still valid.
    for (const char *bad : {"-3", "2.5", "x", "0"}) {
        qty[1]->setText(QLatin1String(bad));
        QTRY_VERIFY(!action->isEnabled());
    }
    qty[0]->setText(QStringLiteral("2"));
    qty[1]->setText(QStringLiteral("3"));
    QTRY_VERIFY(action->isEnabled());
    QTest::mouseClick(action, Qt::LeftButton);
    QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Items dispensed successfully"));
    for (const FakeBackend::Request &r : t.backend.requests())
        if (r.method == QLatin1String("POST"))
            QCOMPARE(r.bodyText(), QStringLiteral(R"({"itemsJson":[{"itemId":"A","qty":2},{"itemId":"","qty":3}]})"));
}

// Provides main() for this test program; the .moc include below serves the Q_OBJECT class declared
// in this file.
QTEST_MAIN(StockTabTest)
#include "tst_pharmacy_stock_tab.moc"
