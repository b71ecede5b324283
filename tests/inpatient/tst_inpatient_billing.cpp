// The chart's charges and bill against the fake backend: the tab starts both loads, exact line
// and pending totals, the bill's texts and balance colours, the add dialog's body and its pick
// cleared by a type change, catalogues asked for only while one is empty, and "Finalize Invoice"
// announcing the invoice, reloading both cards and never running twice at once.
#include "core/api/desktop_api.h"
#include "kit/list_row.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "inpatient/chart_fixture.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QDialog>
#include <QtTest>

using namespace chartfixture;

namespace {

// Gives null when no such button is shown, which tests below use to check that one is gone.
QPushButton *button(QWidget *in, const QString &name) { return shown<QPushButton>(in, name); }

// An absent label reads as an empty text, so a failed comparison prints both values instead of
// crashing on a null pointer. For the same reason, comparing with an empty text would not prove
// that the label is there.
QString textOf(QWidget *in, const QString &name)
{
    QLabel *l = shown<QLabel>(in, name);
    return l ? l->text() : QString();
}

// A nurse's chart in a window tall enough for the bill.
struct BillChart : Chart
{
    // The base class does the rest: it scripts the site on construction, and its destructor closes
    // open dialogs and waits before the screen, the api and the backend are destroyed in that
    // order.
    BillChart() : Chart(QStringLiteral("NURSE"), 1000) {}
};

const char *kAdmitted = R"({"id":"A1","status":"ADMITTED","patientId":"P1","patientName":"Ann","admissionDate":"2025-03-06T10:00:00"})";

const char *kBill = R"({"wardCharges":{"dailyRate":50000,"daysAdmitted":2,"total":100000},
  "invoices":[{"invoiceNumber":"INV-7","status":"PART_PAID","createdAt":"2025-03-07T10:00:00",
               "items":[{"description":"Ward Stay","quantity":2,"unit_price":50000,"line_total":100000}],
               "totalAmount":"103001","totalPaid":"50000.5","balance":"53000.5",
               "payments":[{"method":"CASH","reference":"","amount":"50000.5"},{"method":"MOMO","reference":"TX9","amount":"0"}]},
              {"invoiceNumber":"INV-8","status":"PAID","items":[],"totalAmount":10,"totalPaid":10,"balance":0,"payments":[]}],
  "invoicedTotal":"103011","totalPaid":"50010.5","totalBalance":"53000.5"})";

} // namespace

// Each test scripts its backend first and opens the chart afterwards, because a reply has to be in
// place before the click that asks for it.
class TestInpatientBilling : public QObject
{
    Q_OBJECT

private slots:
    // Checks the figures by hand-worked sums: 2 × 1500.5 is 3001, and with the bed's 1000 the
    // pending total is 4001. Rounding the unit price first would give 3002 and 4002.
    void chargesAndBill()
    {
        BillChart c;
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse(R"([{"id":"C1","chargeType":"CONSUMABLE","description":"Gloves","qty":"2","unitPrice":"1500.5"},
                                                                             {"id":"C2","chargeType":"BED_DAY","description":"Extra bed","qty":1,"unitPrice":1000}])"));
        // The delay keeps the bill on its way long enough for its loading text to be seen.
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200, parse(kBill)).delay(300);
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:charges")));
        // Both loads start at once; the bill says so while it is on its way.
        QTRY_COMPARE(c.backend.requestsTo("GET", "/api/inpatients/A1/bill").size(), 1);
        QCOMPARE(c.backend.requestsTo("GET", "/api/inpatients/A1/charges").size(), 1);
        QVERIFY(showsText(c.w(), QStringLiteral("Loading bill…")));
        QTRY_VERIFY(shown<QWidget>(c.w(), QStringLiteral("billTotals")));
        QCOMPARE(textOf(c.w(), QStringLiteral("pendingTotal")), QStringLiteral("Pending Total: UGX 4,001"));
        QCOMPARE(textOf(c.w(), QStringLiteral("pendingCount")), QStringLiteral("2 pending charges"));
        RecordsTable *pending = shown<RecordsTable>(c.w(), QStringLiteral("pendingCharges"));
        // Column 4 holds the line total.
        QCOMPARE(pending->model()->index(0, 4).data().toString(), QStringLiteral("UGX 3,001"));
        // Column 0 holds the charge type, with the underscore of BED_DAY shown as a space.
        QCOMPARE(pending->model()->index(1, 0).data().toString(), QStringLiteral("BED DAY"));

        // The label's text is compared as source, so the bold markup is part of what is expected.
        QCOMPARE(textOf(c.w(), QStringLiteral("wardFigures")), QStringLiteral("2 days × UGX 50,000 = <b>UGX 100,000</b>"));
        QStringList methods;
        for (QLabel *l : c.w()->findChildren<QLabel *>(QStringLiteral("paymentMethod")))
            methods << l->text();
        // The dash and reference follow the method when there is a reference; the cash payment's
        // empty one adds nothing.
        QCOMPARE(methods, (QStringList{"CASH", "MOMO — TX9"}));
        // The balance of 53000.5 is shown in whole shillings, with the half rounded up.
        QCOMPARE(textOf(c.w(), QStringLiteral("kv:Outstanding Balance")), QStringLiteral("UGX 53,001"));
        QList<QLabel *> due = c.w()->findChildren<QLabel *>(QStringLiteral("kv:Balance Due"));
        // One label for each invoice, in the order of the bill: 53000.5 still due first, then 0.
        QCOMPARE(due.size(), 2);
        // Due in red, settled in green.
        QVERIFY(due[0]->palette().color(QPalette::WindowText) != due[1]->palette().color(QPalette::WindowText));
        // The second invoice has no items, so it gets no table of lines.
        QCOMPARE(c.w()->findChildren<RecordsTable *>(QStringLiteral("billLines")).size(), 1);
        // Each invoice's status in its own tone, not all grey.
        QList<QPair<QString, QColor>> badges;
        for (QLabel *b : c.w()->findChildren<QLabel *>(QStringLiteral("billInvoiceStatus")))
            badges.append({b->text(), b->property("fg").value<QColor>()});
        // These are the text colours that invoiceStatusTones lists for the two statuses; both
        // tests need changing if a tone does.
        QCOMPARE(badges, (QList<QPair<QString, QColor>>{{"PART_PAID", QColor(0xA1, 0x62, 0x07)}, {"PAID", QColor(0x15, 0x80, 0x3D)}}));
        shoot(c.w(), "inpatient-bill-overview");
    }

    // The bill card's invoice badges by status; any other status grey.
    void invoiceStatusTones_data()
    {
        // The columns are read back by name and type in invoiceStatusTones, and each row below
        // must give its values in this order.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("fg");
        QTest::newRow("draft") << "DRAFT" << QColor(0xF3, 0xF4, 0xF6) << QColor(0x37, 0x41, 0x51);
        QTest::newRow("issued") << "ISSUED" << QColor(0xDB, 0xEA, 0xFE) << QColor(0x1D, 0x4E, 0xD8);
        QTest::newRow("part paid") << "PART_PAID" << QColor(0xFE, 0xF9, 0xC3) << QColor(0xA1, 0x62, 0x07);
        QTest::newRow("paid") << "PAID" << QColor(0xDC, 0xFC, 0xE7) << QColor(0x15, 0x80, 0x3D);
        QTest::newRow("void") << "VOID" << QColor(0xFE, 0xE2, 0xE2) << QColor(0xB9, 0x1C, 0x1C);
        // Statuses are matched by exact case: a lower-case "paid" gets the same grey as DRAFT, not
        // the green of PAID.
        QTest::newRow("other text") << "paid" << QColor(0xF3, 0xF4, 0xF6) << QColor(0x37, 0x41, 0x51);
    }
    // Runs once for each row of the data function, with a new chart and backend each time, so no
    // badge is carried over from the status before.
    void invoiceStatusTones()
    {
        QFETCH(QString, status);
        QFETCH(QColor, bg);
        QFETCH(QColor, fg);
        BillChart c;
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse("[]"));
        // The temporary byte array lives until the end of the whole statement, so its pointer is
        // still good while parse reads it.
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200,
                        parse(QStringLiteral(R"({"invoices":[{"invoiceNumber":"INV-1","status":"%1","items":[],"payments":[]}]})")
                                  .arg(status).toUtf8().constData()));
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:charges")));
        QLabel *badge = nullptr;
        // The assignment inside the condition keeps the label that the last retry found, so the
        // checks below use that very widget.
        QTRY_VERIFY((badge = shown<QLabel>(c.w(), QStringLiteral("billInvoiceStatus"))));
        // The status is shown as sent, with its underscore, unlike the charge types in the pending
        // table.
        QCOMPARE(badge->text(), status);
        QCOMPARE(badge->property("bg").value<QColor>(), bg);
        QCOMPARE(badge->property("fg").value<QColor>(), fg);
    }

    void anEmptyBillAndRemoval()
    {
        BillChart c;
        // The first load finds one charge and later ones find none, so the table can empty only if
        // the removal leads to a reload.
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse(R"([{"id":"C1","chargeType":"OTHER","description":"Report","qty":1,"unitPrice":100}])"))
            .then(200, parse("[]"));
        // An empty object counts as no bill: the card shows its prompt to refresh instead of
        // totals of zero.
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200, parse("{}"));
        c.backend.reply("DELETE", "/api/inpatients/charges/C1", 200, parse("{}"));
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:charges")));
        QTRY_VERIFY(shown<RecordsTable>(c.w(), QStringLiteral("pendingCharges")));
        QTRY_VERIFY(showsText(c.w(), QStringLiteral("Click Refresh to load bill summary.")));
        // The singular form for one charge; chargesAndBill checks the plural.
        QCOMPARE(textOf(c.w(), QStringLiteral("pendingCount")), QStringLiteral("1 pending charge"));
        RecordsTable *pending = shown<RecordsTable>(c.w(), QStringLiteral("pendingCharges"));
        const QModelIndex remove = pending->model()->index(0, 6);
        // The cell has no area until the table has been laid out, and a click aimed at an empty
        // rectangle would miss it.
        QTRY_VERIFY(!pending->visualRect(remove).isEmpty());
        // The cell's rectangle is in the viewport's coordinates, so the click goes to the viewport
        // and not to the table. Column 6 is the one that removes a charge.
        QTest::mouseClick(pending->viewport(), Qt::LeftButton, {}, pending->visualRect(remove).center());
        QTRY_COMPARE(c.backend.requestsTo("DELETE", "/api/inpatients/charges/C1").size(), 1);
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Charge removed"));
        QTRY_VERIFY(showsText(c.w(), QStringLiteral("No pending charges")));
        // On an admitted stay the button remains in view but is disabled when nothing is pending;
        // on a discharged stay it disappears.
        QVERIFY(!button(c.w(), QStringLiteral("finalizeInvoice"))->isEnabled());
    }

    // Follows one charge from the first pick to the request: pick a consumable, switch the type,
    // pick a procedure, change the quantity and add. The body must hold nothing of the first pick.
    void addChargeBody()
    {
        BillChart c;
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse("[]"));
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200, parse("{}"));
        c.backend.reply("GET", "/api/items", 200, parse(R"([{"name":"Gloves","sellingPrice":"1500.5"}])"));
        c.backend.reply("GET", "/api/procedures-catalog", 200, parse(R"([{"name":"Wound suturing","price":25000}])"));
        // Left empty on purpose, so that the dialog's second opening has a reason to load the
        // catalogues again.
        c.backend.reply("GET", "/api/extra-charges-catalog", 200, parse("[]"));
        c.backend.reply("POST", "/api/inpatients/A1/charges", 201, parse("{}"));
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("action:Add Consumable")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Inpatient Charge"));
        QVERIFY(dialog);
        // The consumables are asked for by item type and by the chart's site.
        QCOMPARE(c.backend.requestsTo("GET", "/api/items").first().rawQuery, QStringLiteral("item_type=CONSUMABLE&site_id=S1"));
        QPushButton *add = shown<QPushButton>(dialog, QStringLiteral("dialogAction"));
        // Nothing is picked yet, so there is nothing to add.
        QVERIFY(!add->isEnabled());
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("chargeSearch")), QStringLiteral("glo"));
        ListRow *row = nullptr;
        // The search fills its rows after the typing, so the row is looked up again on each try
        // until one is visible.
        QTRY_VERIFY((row = dialog->findChild<ListRow *>()) && row->isVisible());
        clickAsUser(row);
        QTRY_VERIFY(shown<QLabel>(dialog, QStringLiteral("pickedName")));
        // The price 1500.5 is shown rounded up; the two trailing spaces belong to the label's
        // text.
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("pickedPrice"))->text(), QStringLiteral("UGX 1,501  "));
        QVERIFY(add->isEnabled());
        // A new type forgets the pick and its price.
        QComboBox *type = shown<QComboBox>(dialog, QStringLiteral("chargeType"));
        // The text is looked up instead of an index being fixed, so the order of the types in the
        // box may change.
        type->setCurrentIndex(type->findText(QStringLiteral("PROCEDURE")));
        // Lets the event loop run, so that work queued by the type change is done before the pick
        // is checked.
        QTest::qWait(20);
        QVERIFY(!shown<QLabel>(dialog, QStringLiteral("pickedName")));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("chargePrice"))->text(), QString());
        QVERIFY(!add->isEnabled());
        typeAsUser(shown<QWidget>(dialog, QStringLiteral("chargeSearch")), QStringLiteral("wound"));
        QTRY_VERIFY((row = dialog->findChild<ListRow *>()) && row->isVisible());
        clickAsUser(row);
        QTRY_VERIFY(add->isEnabled());
        replaceAsUser(shown<QWidget>(dialog, QStringLiteral("chargeQty")), QStringLiteral("2"));
        clickAsUser(add);
        QTRY_COMPARE(c.backend.requestsTo("POST", "/api/inpatients/A1/charges").size(), 1);
        // The quantity and price go out as strings, although the catalogue gave the price as the
        // number 25000.
        QCOMPARE(c.backend.requestsTo("POST", "/api/inpatients/A1/charges").first().jsonText(),
                 QStringLiteral(R"({"chargeType":"PROCEDURE","description":"Wound suturing","qty":"2","unitPrice":"25000"})"));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Charge added"));

        // The extra charges came back empty: the next opening asks for all three again.
        clickAsUser(button(c.w(), QStringLiteral("action:Procedure")));
        QVERIFY(waitForDialog(QStringLiteral("Add Inpatient Charge")));
        // The first opening was for a consumable but had already asked for the procedures once, so
        // this second request comes from the reopening. It happens even though the procedures
        // themselves were not empty.
        QCOMPARE(c.backend.requestsTo("GET", "/api/procedures-catalog").size(), 2);
    }

    // Typing in the catalogue search retitles the rows it shows rather than building new ones;
    // a row narrowed or widened away from its first record still picks the record it now shows.
    void searchRowsFollowTheTypedText()
    {
        BillChart c;
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse("[]"));
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200, parse("{}"));
        // The raw string needs its own delimiter because "(pair)" followed by a quote would end a
        // plain one. The names are chosen so that "g" matches four, "gl" two and "glo" one; the
        // strip has no price.
        c.backend.reply("GET", "/api/items", 200,
                        parse(R"j([{"name":"Gauze roll","sellingPrice":"800"},{"name":"Gloves (pair)","sellingPrice":"500"},
                                    {"name":"Glucose strip"},{"name":"Syringe 5 ml","sellingPrice":"300"}])j"));
        c.backend.reply("GET", "/api/procedures-catalog", 200, parse(R"([{"name":"Dressing","price":5000}])"));
        c.backend.reply("GET", "/api/extra-charges-catalog", 200, parse(R"([{"name":"Oxygen","price":1000}])"));
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("action:Add Consumable")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Inpatient Charge"));
        QVERIFY(dialog);
        // Rows no longer needed stay in the dialog as hidden children, so titles are gathered from
        // the visible ones alone.
        const auto shownRows = [dialog] {
            QStringList titles;
            for (ListRow *r : dialog->findChildren<ListRow *>())
                if (r->isVisible())
                    titles << r->titleLabel()->text();
            return titles;
        };
        QWidget *search = shown<QWidget>(dialog, QStringLiteral("chargeSearch"));
        // Typing changes the rows in place, the first key too: the body stays, and the dialog
        // grows to show the rows whole.
        auto *box = dialog->findChild<QScrollArea *>(QStringLiteral("dialogBody"));
        // The guarded pointer turns null if the body is destroyed, so a new body that happened to
        // get the same address could not pass for the old one.
        QPointer<QWidget> body = box->widget();
        typeAsUser(search, QStringLiteral("g"));
        // The match ignores case and looks anywhere in the name: "Syringe" qualifies through the g
        // in its middle.
        QTRY_COMPARE(shownRows(), (QStringList{QStringLiteral("Gauze roll"), QStringLiteral("Gloves (pair)"), QStringLiteral("Glucose strip"),
                                               QStringLiteral("Syringe 5 ml")}));
        QCOMPARE(box->widget(), body.data());
        // A maximum of 0 means the scroll bar has nowhere to go, so the dialog's body is shown
        // whole.
        QTRY_COMPARE(box->verticalScrollBar()->maximum(), 0);
        auto *picker = shown<QScrollArea>(dialog, QStringLiteral("picker"));
        QVERIFY(picker);
        QTRY_COMPARE(picker->verticalScrollBar()->maximum(), 0); // four rows fit under its cap
        shoot(dialog, "inpatient-charge-dialog");
        // Taken while four rows are showing, hidden ones included, to compare with after the
        // search is narrowed.
        const QList<ListRow *> before = dialog->findChildren<ListRow *>();
        typeAsUser(search, QStringLiteral("l"));
        QTRY_COMPARE(shownRows(), (QStringList{QStringLiteral("Gloves (pair)"), QStringLiteral("Glucose strip")}));
        // The same pointers in the same order: narrowing to two matches neither created nor
        // destroyed a row.
        QCOMPARE(dialog->findChildren<ListRow *>(), before);
        // The unpriced record's row carries no chip left over from the priced one it replaced.
        ListRow *second = nullptr;
        // The strip was third and has moved up to second, the place that the gloves held with
        // their price of 500.
        for (ListRow *r : before)
            if (r->isVisible() && r->titleLabel()->text() == QLatin1String("Glucose strip"))
                second = r;
        QVERIFY(second);
        QVERIFY(!showsText(second, QStringLiteral("UGX 500")));
        // The search now reads "glzz", which matches nothing.
        typeAsUser(search, QStringLiteral("zz"));
        QTRY_VERIFY(shownRows().isEmpty());
        QVERIFY(showsText(dialog, QStringLiteral("No match found")));
        QCOMPARE(box->widget(), body.data());
        replaceAsUser(search, QStringLiteral("glo"));
        // Going from no match back to one must bring a hidden row into view again with the right
        // title.
        QTRY_COMPARE(shownRows(), QStringList{QStringLiteral("Gloves (pair)")});
        ListRow *gloves = nullptr;
        for (ListRow *r : dialog->findChildren<ListRow *>())
            if (r->isVisible())
                gloves = r;
        clickAsUser(gloves);
        QTRY_COMPARE(textOf(dialog, QStringLiteral("pickedName")), QStringLiteral("Gloves (pair)"));
        // The gauze roll, priced 800, headed the list at first. A price of 500 shows that the
        // click used the record the row shows now and not the one it started with.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("chargePrice"))->text(), QStringLiteral("500"));
        // Once a record is picked, the search results are put away.
        QVERIFY(shownRows().isEmpty());
    }

    // Holds the finalize request open while the button is pressed a second time, then checks the
    // order of the messages and that each card was reloaded once.
    void finalizeOnceAtATime()
    {
        BillChart c;
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse(R"([{"id":"C1","chargeType":"OTHER","description":"Report","qty":1,"unitPrice":100}])"));
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200, parse("{}"));
        // The delay keeps the first request in flight while the second click is made.
        c.backend.reply("POST", "/api/inpatients/A1/finalize-invoice", 200, parse(R"({"invoiceNumber":"INV-9","totalAmount":"150000.5"})")).delay(400);
        c.open(kAdmitted);
        clickAsUser(button(c.w(), QStringLiteral("chartTab:charges")));
        // The button is looked up before its state is read, because the lookup gives null until
        // the charges have loaded.
        QTRY_VERIFY(button(c.w(), QStringLiteral("finalizeInvoice")) && button(c.w(), QStringLiteral("finalizeInvoice"))->isEnabled());
        // The counts below start from here, so the requests of the first load do not add to them.
        // The bill and finalize replies scripted above still answer.
        c.backend.clear();
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse("[]"));
        clickAsUser(button(c.w(), QStringLiteral("finalizeInvoice")));
        // Checked with no wait: the button must be disabled by the click itself, not once the
        // answer arrives.
        QVERIFY(!button(c.w(), QStringLiteral("finalizeInvoice"))->isEnabled());
        QTest::mouseClick(button(c.w(), QStringLiteral("finalizeInvoice")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Done"));
        // The invoice's number is still there to be read under the success that followed it.
        QCOMPARE(toastsOf(c.w()->window()), (QStringList{"Invoice created: INV-9 — UGX 150,001", "Done"}));
        QCOMPARE(c.backend.requestsTo("POST", "/api/inpatients/A1/finalize-invoice").size(), 1);
        QStringList toasts;
        for (const auto &t : kit_screen_detail::toastRecorder()->shown)
            toasts << t.text;
        QVERIFY(toasts.contains(QStringLiteral("Invoice created: INV-9 — UGX 150,001")));
        // The number has to be announced before the closing "Done", so the position of the last
        // "Done" is the one compared.
        QVERIFY(toasts.indexOf(QStringLiteral("Invoice created: INV-9 — UGX 150,001")) < toasts.lastIndexOf(QStringLiteral("Done")));
        QCOMPARE(c.backend.requestsTo("GET", "/api/inpatients/A1/charges").size(), 1);
        QCOMPARE(c.backend.requestsTo("GET", "/api/inpatients/A1/bill").size(), 1);
        // The reload found no charges, so the button stays disabled after the work has ended.
        QTRY_VERIFY(!button(c.w(), QStringLiteral("finalizeInvoice"))->isEnabled());
    }

    // Charges left pending at discharge are still finalised from the discharged chart; nothing
    // new is added there.
    void aDischargedStayFinalisesWhatIsPending()
    {
        BillChart c;
        // The charge is there for the first load and gone for the reload that follows the invoice.
        c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse(R"([{"id":"C1","chargeType":"OTHER","description":"Report","qty":1,"unitPrice":100}])"))
            .then(200, parse("[]"));
        c.backend.reply("GET", "/api/inpatients/A1/bill", 200, parse("{}"));
        c.backend.reply("POST", "/api/inpatients/A1/finalize-invoice", 200, parse(R"({"invoiceNumber":"INV-9","totalAmount":"100"})"));
        c.open(R"({"id":"A1","status":"DISCHARGED","patientId":"P1","patientName":"Ann","admissionDate":"2025-03-06T10:00:00",
                   "dischargeDate":"2025-03-07T10:00:00"})");
        clickAsUser(button(c.w(), QStringLiteral("chartTab:charges")));
        QTRY_VERIFY(button(c.w(), QStringLiteral("finalizeInvoice")) && button(c.w(), QStringLiteral("finalizeInvoice"))->isEnabled());
        // The charges tab is already loaded at this point, so the button is absent by rule and not
        // because it is still to come.
        QVERIFY(!button(c.w(), QStringLiteral("addCharge")));
        clickAsUser(button(c.w(), QStringLiteral("finalizeInvoice")));
        QTRY_COMPARE(lastToast(c.w()), QStringLiteral("Done"));
        QCOMPARE(c.backend.requestsTo("POST", "/api/inpatients/A1/finalize-invoice").size(), 1);
        // Nothing is pending any more: the button goes with the charges.
        QTRY_VERIFY(!button(c.w(), QStringLiteral("finalizeInvoice")));
    }

    // The discharge dialog offers the invoice for the ward days, and for pending charges whatever
    // the rate; a stay at rate 0 with nothing pending is not offered one.
    void dischargeOffersTheInvoiceForPendingCharges()
    {
        // The two inputs that decide the offer, and the expected result.
        struct Case
        {
            const char *rate;
            const char *pending;
            bool offered;
        };
        // Rate 0 with a charge pending is offered an invoice, rate 0 with nothing pending is not,
        // and rate 45000 is offered one for the ward days alone.
        for (const Case &k : {Case{"0", R"([{"id":"C1","chargeType":"OTHER","description":"Report","qty":1,"unitPrice":100}])", true},
                              Case{"0", "[]", false}, Case{"45000", "[]", true}}) {
            // Made anew on each pass: its destructor closes what the last case left open, and the
            // request counts start at zero.
            BillChart c;
            c.backend.reply("GET", "/api/inpatients/A1/charges", 200, parse(k.pending));
            c.backend.reply("PATCH", "/api/admissions/A1", 200, parse("{}"));
            c.backend.reply("POST", "/api/inpatients/A1/finalize-invoice", 200, parse(R"({"invoiceNumber":"INV-9","totalAmount":"100"})"));
            c.open(qPrintable(QStringLiteral(R"({"id":"A1","status":"ADMITTED","patientName":"Ann","dailyRate":"%1","admissionDate":"2025-03-06T10:00:00Z"})")
                                  .arg(QString::fromLatin1(k.rate))));
            clickAsUser(button(c.w(), QStringLiteral("action:Discharge")));
            QDialog *dialog = waitForDialog(QStringLiteral("Discharge Patient"));
            QVERIFY(dialog);
            // The tick box is not shown at all when there is nothing to invoice, so a null pointer
            // is the expected result in the second case.
            auto *tick = shown<QCheckBox>(dialog, QStringLiteral("finalizeInvoice"));
            QCOMPARE(bool(tick), k.offered);
            // The box is left as it was found. An invoice is still requested where it was offered,
            // so it must start out ticked.
            clickAsUser(buttonWithText(dialog, QStringLiteral("Confirm Discharge")));
            // Both endings of the message share this beginning, so one wait serves the three
            // cases.
            QTRY_VERIFY(lastToast(c.w()).startsWith(QStringLiteral("Patient discharged.")));
            QCOMPARE(c.backend.requestsTo("POST", "/api/inpatients/A1/finalize-invoice").size(), k.offered ? 1 : 0);
            // With an invoice, its number and amount join the same message instead of following in
            // one of their own.
            QCOMPARE(lastToast(c.w()), k.offered ? QStringLiteral("Patient discharged. Invoice INV-9 created — UGX 100") : QStringLiteral("Patient discharged."));
        }
    }
};

QTEST_MAIN(TestInpatientBilling)
#include "tst_inpatient_billing.moc"
