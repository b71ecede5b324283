// The suppliers and purchase orders tabs against the fake backend.
#include "kit/records_table.h"
#include "screens/pharmacy/pharmacy_purchase_orders.h"
#include "screens/pharmacy/pharmacy_suppliers_tab.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Gives back whatever JSON value the text holds, so it suits the array replies as well as "{}".
// The helper below it goes on to as_object() and so takes only text whose top level is an object.
json::value parse(const char *text) { return json::parse(text); }
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Picks out the recorded requests by HTTP method alone, keeping their order, so first() is the
// earliest one. Paths are not compared: a test that posts to two addresses gets both in one list.
// The result is a copy taken at the time of the call, so waiting for a request means calling this
// again, as QTRY_COMPARE does with its expression.
QList<FakeBackend::Request> sent(const FakeBackend &backend, const char *method)
{
    QList<FakeBackend::Request> out;
    for (const FakeBackend::Request &r : backend.requests())
        if (r.method == QLatin1String(method))
            out << r;
    return out;
}

// Reads the model's display text and not the painted pixels. The row is the one in the table as
// currently filtered, not the position in the backend's reply.
QString cell(RecordsTable *table, int row, int column) { return table->model()->index(row, column).data().toString(); }

// Selects by the entry's stored data, such as an id, and not by its visible text. Changing the
// index emits the combo box's signals, so the dialog reacts as it would to a user's choice.
void choose(QComboBox *box, const QString &value)
{
    const int index = box->findData(value);
    // findData() answers -1 for an unknown value, and setCurrentIndex(-1) would quietly clear the
    // selection. The check stops before that and prints the value looked for.
    QVERIFY2(index >= 0, qPrintable(value));
    box->setCurrentIndex(index);
}

// The text of the shown label of that name (a redraw's old body may linger until deleted).
QString shownText(QWidget *tab, const char *name)
{
    // isVisibleTo() asks whether the label would show if the tab did, so a hidden leftover with
    // the same name is passed over without depending on the state of the window itself.
    for (QLabel *l : tab->findChildren<QLabel *>(QLatin1String(name)))
        if (l->isVisibleTo(tab))
            return l->text();
    // With no shown label the answer is an empty string and not a null pointer, so a caller inside
    // QTRY_COMPARE simply keeps polling until the redraw is done.
    return QString();
}

// Clicks the middle of the row's first cell. visualRect() is in viewport coordinates, so the click
// has to go to the viewport and not to the table, and the table must be shown and laid out first.
void tapRow(RecordsTable *table, int row)
{
    const QRect rect = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

// The detail reply for order O1. Its first line is part received (4 of 10) and its second
// untouched, which is where the expected "4/10" and "Remaining: 6.0" come from. The figures agree
// with each other: 10 x 1100 + 500 x 100 = 61000, the total in the list reply too.
const char *kOrder = R"({"id": "O1", "poNumber": "PO-00003", "supplierName": "NMS", "status": "ORDERED", "totalAmount": 61000,
  "requestedByName": "Pat", "approvedByName": "Ann", "approvedAt": "2025-03-05T10:00:00Z", "orderedAt": null, "notes": "",
  "items": [{"id": "L1", "itemId": "I1", "itemName": "Amoxicillin", "qtyOrdered": 10, "qtyReceived": 4, "unitCost": 1100, "totalCost": 11000},
            {"id": "L2", "itemId": "I2", "itemName": "Paracetamol", "qtyOrdered": 500, "qtyReceived": 0, "unitCost": 100, "totalCost": 50000}],
  "grns": [{"grnNumber": "GRN-00001", "receivedAt": "2025-03-06T09:00:00Z"}]})";

} // namespace

// Each private slot is run by Qt Test as a test of its own. The first two call static functions
// directly; the others build their own backend, client and tab, so no slot depends on what another
// left behind. Those tabs load asynchronously, so the tests wait with the QTRY macros, which keep
// the event loop running, before they read a result.
class SupplyTest : public QObject
{
    Q_OBJECT

private slots:
    // Needs no backend or widget, since the functions under test turn text or JSON straight into a
    // result.
    void readersOfTypedFigures()
    {
        // Unit cost and lead time: whole numbers, anything else 0.
        const QList<QPair<QString, qint64>> whole = {{"12", 12}, {"12.5", 0}, {"abc", 0}, {"", 0}, {" 7 ", 7}};
        // "12.5" is refused and not cut to 12, while blanks around a whole number do no harm: " 7
        // " gives 7.
        for (const auto &[text, value] : whole)
            QCOMPARE(PharmacySuppliers::wholeOr0(text), value);
        // Comparing serialized text also fixes the order of the keys and the types. Both unusable
        // figures are sent as the number 0 and not left out or sent as text.
        QCOMPARE(json::serialize(PharmacySuppliers::linkBody("I1", "12.5", "abc")), std::string(R"({"itemId":"I1","unitCost":0,"leadTimeDays":0})"));
        // What is still to come, with at least one decimal place.
        QCOMPARE(PharmacyPurchaseOrders::remaining(obj(R"({"qtyOrdered": 10, "qtyReceived": 4})")), QStringLiteral("6.0"));
        // Quantities may arrive as text or as numbers, even mixed in one record: "5" less 2.5 is
        // "2.5".
        QCOMPARE(PharmacyPurchaseOrders::remaining(obj(R"({"qtyOrdered": "5", "qtyReceived": 2.5})")), QStringLiteral("2.5"));
        // Missing quantities count as 0, so an empty record gives "0.0" and not a blank.
        QCOMPARE(PharmacyPurchaseOrders::remaining(obj(R"({})")), QStringLiteral("0.0"));
    }

    void orderShaping()
    {
        // Lines without an item or a whole quantity above 0 are left out; an empty cost is 0; the
        // notes go as typed.
        const json::object body = PharmacyPurchaseOrders::createBody(
            "S1", " as typed ", {{"I1", "5", ""}, {"", "3", "10"}, {"I2", "2.5", "10"}, {"I3", "0", "1"}, {"I4", "7", "300"}});
        // Two of the five lines survive. The second has no item id, "2.5" is not whole and "0" is
        // not above 0, so I1 and I4 remain, in their typed order and with their figures as JSON
        // numbers.
        QCOMPARE(json::serialize(body), std::string(R"({"supplierId":"S1","notes":" as typed ","items":[)"
                                                    R"({"itemId":"I1","qtyOrdered":5,"unitCost":0},{"itemId":"I4","qtyOrdered":7,"unitCost":300}]})"));
        // When no line is usable the "items" key stays, holding an empty array.
        QCOMPARE(json::serialize(PharmacyPurchaseOrders::createBody("S1", "", {{"", "", ""}})),
                 std::string(R"({"supplierId":"S1","notes":"","items":[]})"));
        // Receipt lines: only those with a quantity above 0 and a batch number, in the keys' order.
        const Records lines = {obj(R"({"id": "L1", "itemId": "I1", "itemName": "Amox", "qtyOrdered": "10.0"})"),
                               obj(R"({"id": "L2", "itemId": "I2", "itemName": "Para", "qtyOrdered": 500})"),
                               obj(R"({"id": "L3", "itemId": "I3", "qtyOrdered": 5})")};
        // Entries belong to order lines by position. L1 passes, with its batch and expiry trimmed,
        // the typed "5" sent as a number and the ordered "10.0" handed on as the text it was. L2
        // falls out because its batch is only blanks, L3 because "x" is no quantity.
        const json::array receipt = PharmacyPurchaseOrders::receiptLines(lines, {{"5", " B1 ", " 2030-01-31 "}, {"3", "  ", ""}, {"x", "B3", ""}});
        QCOMPARE(json::serialize(receipt), std::string(R"([{"purchaseOrderItemId":"L1","itemId":"I1","itemName":"Amox","qtyOrdered":"10.0",)"
                                                       R"("qtyReceived":5,"batchNo":"B1","expiryDate":"2030-01-31"}])"));
        // Buttons by status.
        using Actions = QList<QPair<QString, QString>>;
        const QPair<QString, QString> cancel("Cancel", "CANCELLED");
        // Each action pairs a button's label with the status it leads to. "Receive Goods" has an
        // empty status: as the receipt test below shows, it opens a dialog that posts to the
        // order's own receive address. A status outside the known set still offers Cancel, while
        // the two finished ones offer nothing.
        const QList<QPair<QString, Actions>> table = {
            {"DRAFT", {{"Submit for Approval", "PENDING_APPROVAL"}, cancel}},
            {"PENDING_APPROVAL", {{"Approve", "APPROVED"}, cancel}},
            {"APPROVED", {{"Mark Ordered", "ORDERED"}, cancel}},
            {"ORDERED", {{"Receive Goods", ""}, cancel}},
            {"PARTIALLY_RECEIVED", {{"Receive Goods", ""}, cancel}},
            {"RECEIVED", {}},
            {"CANCELLED", {}},
            {"on_hold", {cancel}},
        };
        // Lists compare element by element, so the order of the buttons is checked along with
        // their presence.
        for (const auto &[status, actions] : table)
            QCOMPARE(PharmacyPurchaseOrders::actionsFor(status), actions);
    }

    // Takes the suppliers tab through its list, the toggle painted in a row and the add dialog,
    // checking both what is shown and what is sent.
    void supplierListToggleAndAdd()
    {
        FakeBackend backend;
        // The second supplier is odd on purpose: its isActive is the text "true" and it has no
        // phone, which leads to the "Inactive" and the dash expected below.
        backend.reply("GET", "/api/suppliers", 200, parse(R"([{"id": "A", "name": "Acme", "isActive": true, "phone": "0700"},
                                                              {"id": "B", "name": "Bee", "isActive": "true"}])"));
        backend.reply("GET", "/api/items", 200, parse("[]"));
        backend.reply("PATCH", "/api/suppliers/B", 200, parse("{}"));
        backend.reply("POST", "/api/suppliers", 201, parse("{}"));
        auto api = backend.makeApi();
        // The tab gets a raw pointer, so the client has to outlive it. Locals are destroyed in
        // reverse order, which takes the tab first, then the client, then the backend; keep the
        // declarations in this order.
        PharmacySuppliers tab(api.get());
        // The clicks below aim at rectangles taken from the laid-out table, so the tab needs a
        // real size and has to be shown.
        tab.resize(1100, 800);
        tab.show();
        // The replies come in through the event loop. Reading cells before both suppliers have
        // arrived would look at rows that do not exist yet.
        QTRY_COMPARE(tab.suppliers().size(), size_t(2));
        QTRY_COMPARE(shownText(&tab, "subtitle"), QStringLiteral("2 registered suppliers"));
        auto *table = tab.findChild<RecordsTable *>(QStringLiteral("suppliers"));
        QVERIFY(table);
        QCOMPARE(cell(table, 0, 2), QStringLiteral("0700"));
        QCOMPARE(cell(table, 1, 1), QStringLiteral("—"));
        QCOMPARE(cell(table, 0, 3), QStringLiteral("Active"));
        QCOMPARE(cell(table, 1, 3), QStringLiteral("Inactive")); // only true counts, not "true"
        // The row's actions are painted within its lines: a toggle and a trash button named "Delete".
        QCOMPARE(cell(table, 0, 4), QStringLiteral("Deactivate"));
        QCOMPARE(cell(table, 1, 4), QStringLiteral("Activate"));
        QCOMPARE(table->model()->index(1, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("Delete"));
        // Clicks are sent to the middle of a control's rectangle, so a control reaching outside
        // its cell could be hit in the wrong row or column.
        for (int column : {4, 5}) {
            const QModelIndex index = table->model()->index(1, column);
            QVERIFY(table->visualRect(index).contains(table->controlRect(index)));
        }
        QCOMPARE(table->recordsModel()->kind(table->model()->index(1, 5)), CellKind::IconButton);
        // The toggle is painted and not a widget of its own, so there is no button to find and
        // click. The position comes from controlRect(), here for Bee's "Activate".
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(table->model()->index(1, 4)).center());
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Supplier updated"));
        // The toggle sends the opposite of the state shown. Bee was shown as inactive, so a real
        // boolean true goes out, although the reply had held the text "true".
        QCOMPARE(sent(backend, "PATCH").first().bodyText(), QStringLiteral(R"({"isActive":true})"));

        // Add: a name of blanks keeps the action off; texts go trimmed, blanks as "".
        QTRY_VERIFY(tab.findChild<QPushButton *>(QStringLiteral("addSupplier")));
        tab.findChild<QPushButton *>(QStringLiteral("addSupplier"))->click();
        QDialog *dialog = childDialog(&tab);
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        dialog->findChild<TextField *>(QStringLiteral("name"))->setText(QStringLiteral("   "));
        QTRY_VERIFY(!action->isEnabled());
        dialog->findChild<TextField *>(QStringLiteral("name"))->setText(QStringLiteral("  Kampala Pharma "));
        dialog->findChild<TextField *>(QStringLiteral("paymentTerms"))->setText(QStringLiteral(" Net 30"));
        QTRY_VERIFY(action->isEnabled());
        action->click();
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Supplier added"));
        // This is the test's one POST, since the toggle went out as a PATCH, so first() can only
        // be the add request.
        QCOMPARE(sent(backend, "POST").first().bodyText(),
                 QStringLiteral(R"({"name":"Kampala Pharma","contactPerson":"","email":"","phone":"","address":"","paymentTerms":"Net 30"})"));
    }

    // The suppliers and orders as the seeded stand-in answers them.
    void theRecordedSuppliersAndOrders()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        backend.replyRecorded("GET", "/api/suppliers", "pharmacy-suppliers");
        backend.replyRecorded("GET", "/api/items", "pharmacy-items");
        backend.replyRecorded("GET", "/api/purchase-orders", "pharmacy-purchase-orders");
        auto api = backend.makeApi();
        // The expected values are read from the same recording the backend answers with, so the
        // checks follow its contents and need no fixed counts.
        const Records suppliers = recorded::list("pharmacy-suppliers");
        {
            // The inner scope ends the suppliers tab before the orders tab is made, while both use
            // the same client and backend.
            PharmacySuppliers tab(api.get());
            tab.resize(1100, 800);
            tab.show();
            QTRY_COMPARE(tab.suppliers().size(), suppliers.size());
            QTRY_COMPARE(shownText(&tab, "subtitle"), QStringLiteral("%1 registered suppliers").arg(suppliers.size()));
            auto *table = tab.findChild<RecordsTable *>(QStringLiteral("suppliers"));
            // Rows are compared by position, so the table must keep the order of the reply.
            for (int row = 0; row < int(suppliers.size()); ++row)
                QCOMPARE(cell(table, row, 3), J(suppliers[std::size_t(row)])["isActive"].flag() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
        }
        const Records orders = recorded::list("pharmacy-purchase-orders");
        PharmacyPurchaseOrders tab(api.get());
        tab.resize(1100, 900);
        tab.show();
        QTRY_COMPARE(tab.orders().size(), orders.size());
        auto *table = tab.findChild<RecordsTable *>(QStringLiteral("orders"));
        QCOMPARE(table->model()->rowCount(), int(orders.size()));
        // The status column shows the raw status with its underscores as blanks, for example
        // "PARTIALLY RECEIVED".
        for (int row = 0; row < int(orders.size()); ++row)
            QCOMPARE(cell(table, row, 2), J(orders[std::size_t(row)])["status"].str().replace(QLatin1Char('_'), QLatin1Char(' ')));
    }

    // Opens A, goes back and opens B while A's links are still on their way, then lets them
    // arrive. B's page must keep its own link.
    void aLateLinkReplyNeverShowsUnderAnotherSupplier()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/suppliers", 200, parse(R"([{"id": "A", "name": "Acme", "isActive": true}, {"id": "B", "name": "Bee"}])"));
        backend.reply("GET", "/api/items", 200, parse(R"([{"id": "I1", "name": "Amoxicillin", "sku": "AMX"}])"));
        backend.reply("GET", "/api/suppliers/A/items", 200,
                      parse(R"([{"id": "K1", "itemId": "I1", "unitCost": 1200, "leadTimeDays": 3, "isPreferred": true}])")).delay(400);
        // B's only link exercises the fallbacks: an item missing from the catalogue, a cost that
        // is no number, a lead time of 0 and no isPreferred at all.
        backend.reply("GET", "/api/suppliers/B/items", 200, parse(R"([{"id": "K2", "itemId": "I9", "unitCost": "abc", "leadTimeDays": 0}])"));
        auto api = backend.makeApi();
        PharmacySuppliers tab(api.get());
        tab.resize(1100, 800);
        tab.show();
        QTRY_COMPARE(tab.suppliers().size(), size_t(2));
        tapRow(tab.findChild<RecordsTable *>(QStringLiteral("suppliers")), 0);
        // Suppliers, items and A's links make three requests. Waiting for the third makes sure A's
        // request is really out before the test leaves the page; otherwise there would be no late
        // reply to test.
        QVERIFY(backend.waitForRequests(3));
        QTRY_VERIFY(tab.findChild<QPushButton *>(QStringLiteral("back")));
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("noLinks")));
        tab.findChild<QPushButton *>(QStringLiteral("back"))->click();
        QTRY_VERIFY(tab.findChild<RecordsTable *>(QStringLiteral("suppliers")));
        tapRow(tab.findChild<RecordsTable *>(QStringLiteral("suppliers")), 1);
        // Both suppliers have exactly one link, so the count alone does not tell whose it is. The
        // id check after the wait does.
        QTRY_COMPARE(tab.links().size(), size_t(1));
        // Has to stay longer than the 400 ms delay set on A's reply, or the checks below would run
        // before that reply came in and prove nothing.
        QTest::qWait(600); // A's links arrive now, late
        QCOMPARE(J(tab.links().front())["id"].str(), QStringLiteral("K2"));
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("supplierName"))->text(), QStringLiteral("Bee"));
        auto *links = tab.findChild<RecordsTable *>(QStringLiteral("links"));
        QVERIFY(links);
        QCOMPARE(links->model()->rowCount(), 1);
        QCOMPARE(cell(links, 0, 0), QStringLiteral("I9"));       // not in the catalogue: the id
        // "abc" cannot be read as a cost and shows as 0, whereas the lead time of 0 in the next
        // column shows as a dash.
        QCOMPARE(cell(links, 0, 1), QStringLiteral("0 UGX"));
        QCOMPARE(cell(links, 0, 2), QStringLiteral("—"));
        QCOMPARE(cell(links, 0, 3), QStringLiteral("—"));
    }

    // Follows one order from the filtered list to its detail page and through two receipts: one
    // with nothing filled in, one with a single usable line.
    void ordersFilterDetailAndReceipt()
    {
        FakeBackend backend;
        // The slash in the site id is there to show that it is percent-encoded in the orders
        // query, as S%2F1.
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S/1"}])"));
        backend.reply("GET", "/api/purchase-orders", 200, parse(R"([
          {"id": "O1", "poNumber": "PO-00003", "supplierName": "NMS", "status": "ORDERED", "totalAmount": 61000, "createdAt": "2025-03-05T10:00:00Z"},
          {"id": "O2", "poNumber": "PO-00004", "status": "PARTIALLY_RECEIVED", "totalAmount": "1500.50"},
          {"id": "O3", "poNumber": "PO-00005", "status": "DRAFT"}])"));
        backend.reply("GET", "/api/suppliers", 200, parse("[]"));
        backend.reply("GET", "/api/items", 200, parse("[]"));
        backend.reply("GET", "/api/purchase-orders/O1", 200, parse(kOrder));
        // The delay leaves time to look at the tab while the receipt is still in flight.
        backend.reply("POST", "/api/purchase-orders/O1/receive", 200, parse("{}")).delay(300);
        auto api = backend.makeApi();
        PharmacyPurchaseOrders tab(api.get());
        tab.resize(1100, 900);
        tab.show();
        QTRY_COMPARE(tab.orders().size(), size_t(3));
        // Index 1 is the second request. The orders are asked for after the sites, because the
        // query carries the id of the site received.
        QCOMPARE(backend.requests().at(1).rawQuery, QStringLiteral("site_id=S%2F1"));
        tab.findChild<QPushButton *>(QStringLiteral("filter:PARTIALLY_RECEIVED"))->click();
        QTRY_COMPARE(tab.findChild<RecordsTable *>(QStringLiteral("orders"))->model()->rowCount(), 1);
        auto *orders = tab.findChild<RecordsTable *>(QStringLiteral("orders"));
        QCOMPARE(cell(orders, 0, 2), QStringLiteral("PARTIALLY RECEIVED"));
        // The total arrived as the text "1500.50"; it is rounded to whole shillings and grouped,
        // giving 1,501.
        QCOMPARE(cell(orders, 0, 3), QStringLiteral("1,501 UGX"));
        // The button of the filter in force is switched off, so it cannot be chosen again.
        QVERIFY(!tab.findChild<QPushButton *>(QStringLiteral("filter:PARTIALLY_RECEIVED"))->isEnabled());
        QTRY_COMPARE(shownText(&tab, "subtitle"), QStringLiteral("1 orders"));
        // No order has exactly this status. PARTIALLY_RECEIVED contains the word but must not
        // match, so the empty notice appears.
        tab.setFilter(QStringLiteral("RECEIVED"));
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("noOrders")));
        // Row numbers count filtered rows, so the filter has to be lifted before row 0 is O1
        // again.
        tab.setFilter(QStringLiteral("ALL"));
        tapRow(tab.findChild<RecordsTable *>(QStringLiteral("orders")), 0);
        QTRY_VERIFY(tab.openOrder());
        QTRY_VERIFY(tab.findChild<QPushButton *>(QStringLiteral("action:Receive Goods")));
        QVERIFY(tab.findChild<QPushButton *>(QStringLiteral("action:Cancel")));
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("poNumber"))->text(), QStringLiteral("PO #PO-00003"));
        auto *lines = tab.findChild<RecordsTable *>(QStringLiteral("orderLines"));
        QCOMPARE(cell(lines, 0, 2), QStringLiteral("4/10"));
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("grnTitle"))->text(), QStringLiteral("GRN #GRN-00001  ·  06 Mar 2025"));

        // Nothing usable: nothing is sent.
        tab.findChild<QPushButton *>(QStringLiteral("action:Receive Goods"))->click();
        QDialog *dialog = childDialog(&tab);
        QVERIFY(dialog);
        // The 0 in the name is the line's position. Its caption shows what is still to come: 10
        // ordered less 4 received is 6.0.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("receiveCaption0"))->text(), QStringLiteral("Amoxicillin (Remaining: 6.0)"));
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("No items to receive"));
        QVERIFY(sent(backend, "POST").isEmpty());

        // One line with a batch, one without: only the first goes; the button stays off until the
        // reloads after the receipt are in.
        QTRY_VERIFY(tab.findChild<QPushButton *>(QStringLiteral("action:Receive Goods"))->isEnabled());
        tab.findChild<QPushButton *>(QStringLiteral("action:Receive Goods"))->click();
        // Opening the receipt again needs a fresh lookup; the pointer from the first dialog is not
        // used any further.
        dialog = childDialog(&tab);
        QVERIFY(dialog);
        dialog->findChild<TextField *>(QStringLiteral("receiveQty0"))->setText(QStringLiteral("5"));
        dialog->findChild<TextField *>(QStringLiteral("receiveBatch0"))->setText(QStringLiteral("B-77"));
        dialog->findChild<TextField *>(QStringLiteral("receiveQty1"))->setText(QStringLiteral("3"));
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        // Waits for the request and not for the toast, because the toast comes only with the
        // delayed reply, and the two checks below need the receipt still pending.
        QTRY_COMPARE(sent(backend, "POST").size(), 1);
        QVERIFY(tab.isReceiving());
        QVERIFY(!tab.findChild<QPushButton *>(QStringLiteral("action:Receive Goods"))->isEnabled());
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Goods received successfully"));
        // The success toast can appear before the reloads have finished, so the end of the
        // receiving state is waited for separately.
        QTRY_VERIFY(!tab.isReceiving());
        QVERIFY(tab.findChild<QPushButton *>(QStringLiteral("action:Receive Goods"))->isEnabled());
        const json::value body = *sent(backend, "POST").first().jsonBody;
        QCOMPARE(body.as_object().at("items").as_array().size(), size_t(1));
        QCOMPARE(json::serialize(body.as_object().at("items").as_array().at(0)),
                 std::string(R"({"purchaseOrderItemId":"L1","itemId":"I1","itemName":"Amoxicillin","qtyOrdered":10,"qtyReceived":5,)"
                             R"("batchNo":"B-77","expiryDate":""})"));
        // Reloaded after: the list and the order.
        int orderLoads = 0;
        for (const FakeBackend::Request &r : backend.requests())
            orderLoads += r.path == QLatin1String("/api/purchase-orders/O1") ? 1 : 0;
        // One load came from opening the order and one from the receipt. The attempt that sent
        // nothing must not add a third.
        QCOMPARE(orderLoads, 2);
    }

    // Builds an order in the dialog, adding and removing lines on the way, and checks that what
    // was typed in the remaining line is what gets sent.
    void createDialog()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse("[]"));
        backend.reply("GET", "/api/purchase-orders", 200, parse("[]"));
        // S2 has no isActive, so it counts towards the tab's two suppliers but is not offered in
        // the dialog.
        backend.reply("GET", "/api/suppliers", 200, parse(R"([{"id": "S1", "name": "NMS", "isActive": true}, {"id": "S2", "name": "Old"}])"));
        backend.reply("GET", "/api/items", 200, parse(R"([{"id": "I1", "name": "Amoxicillin", "sku": "AMX"}, {"id": "I2", "name": "ORS"}])"));
        backend.reply("POST", "/api/purchase-orders", 201, parse("{}"));
        auto api = backend.makeApi();
        PharmacyPurchaseOrders tab(api.get());
        tab.resize(1100, 800);
        tab.show();
        QTRY_COMPARE(tab.suppliers().size(), size_t(2));
        // With no site in the reply, the orders are still asked for, with an empty site_id.
        QCOMPARE(backend.requests().at(1).rawQuery, QStringLiteral("site_id="));
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("noOrders")));
        tab.findChild<QPushButton *>(QStringLiteral("createPo"))->click();
        QDialog *dialog = childDialog(&tab);
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("supplier"))->count(), 2); // "Select supplier" and the one active supplier
        // Index 2 is the second catalogue item, as index 0 comes before the items. ORS has no sku,
        // which leaves the brackets empty.
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("lineItem0"))->itemText(2), QStringLiteral("ORS ()"));
        // A single line cannot be removed; the button appears on both lines once there is a
        // second.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("removeLine0")));
        dialog->findChild<QPushButton *>(QStringLiteral("addLine"))->click();
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("removeLine1")));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("removeLine0")));
        choose(dialog->findChild<QComboBox *>(QStringLiteral("lineItem1")), QStringLiteral("I1"));
        // Choosing an item may redraw the dialog, so the drop-down is looked up again and the
        // choice checked on the current one.
        QTRY_COMPARE(dialog->findChild<QComboBox *>(QStringLiteral("lineItem1"))->currentData().toString(), QStringLiteral("I1"));
        dialog->findChild<TextField *>(QStringLiteral("lineQty1"))->setText(QStringLiteral("12"));
        // Removing the first line moves the second up to position 0. Its item I1 and quantity 12
        // must move with it, which the request body at the end confirms.
        dialog->findChild<QPushButton *>(QStringLiteral("removeLine0"))->click();
        QTRY_VERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("removeLine0")));
        // The dialog's body is built anew at each redraw: its drop-downs are found again.
        choose(dialog->findChild<QComboBox *>(QStringLiteral("supplier")), QStringLiteral("S1"));
        QTRY_VERIFY(action->isEnabled());
        action->click();
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Purchase order created"));
        QCOMPARE(sent(backend, "POST").first().bodyText(),
                 QStringLiteral(R"({"supplierId":"S1","notes":"","items":[{"itemId":"I1","qtyOrdered":12,"unitCost":0}]})"));
    }
};

// Supplies main() with the application object that widgets need and runs the slots. The moc
// include after it is required because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(SupplyTest)
#include "tst_pharmacy_supply.moc"
