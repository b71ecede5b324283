// The workspace's orders and money against the fake backend: charges and the one invoice they go
// to, the billing correction, lab orders with their charges, and the Billing tab.
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/search_box.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "visits/visit_fixture.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QtTest>

namespace {

// Adds one step to VisitFixture that several tests share: filling in and submitting the charge
// dialog. Qt Test's QVERIFY and QTRY macros return from the function they stand in, so charge()
// has to stay void, and a failure inside it ends the helper while the calling test records it and
// goes on.
struct Fixture : VisitFixture
{
    using VisitFixture::VisitFixture;
    // Opens a charge dialog, fills it and adds; waits for the dialog to close.
    void charge(const QString &quantity, const QString &price)
    {
        // The charge flow is started without waiting for its end, since it stays open until the
        // dialog is answered and the lines below have to do the answering.
        spawn(ws.get(), ws->_addCharge(QStringLiteral("Procedure")));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->findChild<TextField *>(QStringLiteral("chargeDescription"))->setText(QStringLiteral("Suturing"));
        dialog->findChild<TextField *>(QStringLiteral("chargeQuantity"))->setText(quantity);
        dialog->findChild<TextField *>(QStringLiteral("chargePrice"))->setText(price);
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // QTRY_VERIFY polls while it runs the event loop, so the action may become enabled some
        // time after the fields are set.
        QTRY_VERIFY(action->isEnabled());
        QTest::mouseClick(action, Qt::LeftButton);
        // Waiting for the dialog to go lets a test call charge() twice in a row: the second call
        // must not meet the first dialog still on screen. It says nothing about the requests,
        // which may still be running here.
        QTRY_VERIFY(!dialog->isVisible());
    }
};

} // namespace

// Each test makes its own fixture and fake backend, so canned replies and recorded requests do not
// carry over from one test to the next. The usual order is to register replies, open the
// workspace, act through the widgets, wait for a toast or a request, and then compare the bodies
// sent.
class TestVisitOrders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test, so the widgets the tests build get
    // the kit's style from the start.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // No invoice: one is made, then the line; a quantity that is not whole sends 1; the catalogue
    // fills description and price.
    void chargeMakesTheInvoiceFirst_data()
    {
        // The column types must match the QFETCH types in the test of the same name without
        // "_data". The row "2.5" expects 1 and not 2 or 3, which shows that a decimal is neither
        // cut nor rounded but replaced, just like "abc".
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<int>("sentQuantity");
        QTest::newRow("whole") << "3" << 3;
        QTest::newRow("decimal") << "2.5" << 1;
        QTest::newRow("text") << "abc" << 1;
    }
    void chargeMakesTheInvoiceFirst()
    {
        QFETCH(QString, quantity);
        QFETCH(int, sentQuantity);
        Fixture f(visitWith(R"({"invoices": []})"));
        f.backend.reply("GET", "/api/procedures-catalog", 200, json::array{});
        // The id holds a blank on purpose: the line must then go to /api/invoices/I%209/items,
        // which shows that the id is percent-encoded when it is put into the path.
        f.backend.reply("POST", "/api/invoices", 201, parse(R"({"id": "I 9"})"));
        f.backend.reply("POST", "/api/invoices/I%209/items", 201, json::object{});
        f.open();
        f.charge(quantity, QStringLiteral("15000"));
        // The toast is awaited before the recorded requests are read, because at(0) on a list that
        // is still empty would abort the run instead of failing the check.
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Procedure added to invoice"));
        QCOMPARE(jsonio::serialize(*f.backend.requestsTo("POST", "/api/invoices").at(0).jsonBody), QByteArray(R"({"visitId":"V1"})"));
        const auto lines = f.backend.requestsTo("POST", "/api/invoices/I%209/items");
        QCOMPARE(lines.size(), 1);
        // Bodies are compared as text, so key order and value kinds are part of the check: for the
        // row "whole" the quantity goes as the number 3, while the price goes as the string
        // "15000", as typed. The site S1 is added without the dialog being given it.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(*lines.at(0).jsonBody)),
                 QStringLiteral(R"({"description":"Suturing","quantity":%1,"unitPrice":"15000","revenueSiteId":"S1"})").arg(sentQuantity));
    }

    // Two charges before the invoice exists make one invoice: the second waits for the first's.
    void twoQuickChargesMakeOneInvoice()
    {
        Fixture f(visitWith(R"({"invoices": []})"));
        f.backend.reply("GET", "/api/procedures-catalog", 200, json::array{});
        // The delay is there so that the second charge can be entered while the first still waits
        // for its invoice. With an instant reply the invoice could already exist by then, and the
        // shared wait would not be exercised.
        f.backend.reply("POST", "/api/invoices", 201, parse(R"({"id": "I1"})")).delay(500);
        f.backend.reply("POST", "/api/invoices/I1/items", 201, json::object{});
        f.open();
        f.charge(QStringLiteral("1"), QStringLiteral("100"));
        f.charge(QStringLiteral("1"), QStringLiteral("200"));
        // Both lines are awaited first and the invoices counted after that. By then the second
        // charge has found its invoice, so a second POST made for it would already be in the list.
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 2);
        QCOMPARE(f.backend.requestsTo("POST", "/api/invoices").size(), 1);
    }

    // An existing first invoice takes the charge, whatever its status.
    void firstInvoiceTakesTheCharge()
    {
        // The paid invoice stands first and one without a status second, so a choice by status
        // would pick B and miss the expected path.
        Fixture f(visitWith(R"({"invoices": [{"id": "A", "status": "PAID"}, {"id": "B"}]})"));
        f.backend.reply("GET", "/api/procedures-catalog", 200, parse(R"([{"description": "Dressing", "defaultPrice": 5000}])"));
        f.backend.reply("POST", "/api/invoices/A/items", 201, json::object{});
        f.open();
        spawn(f.ws.get(), f.ws->_addCharge(QStringLiteral("Procedure")));
        QDialog *dialog = openDialog();
        // The one catalogue entry sits at index 1, so index 0 of this box is not a catalogue
        // entry. The lab and radiology dialogs have boxes of their own with other rules.
        dialog->findChild<QComboBox *>(QStringLiteral("chargeCatalogue"))->setCurrentIndex(1);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("chargeDescription"))->text(), QStringLiteral("Dressing"));
        // The catalogue gives the price as the number 5000 and the field shows the plain text
        // "5000", without separators, so it can be edited and sent like a typed price.
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("chargePrice"))->text(), QStringLiteral("5000"));
        // The quantity is left as the dialog opened it, and the click must still go through, so
        // the opening quantity has to be one the dialog accepts.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/invoices/A/items").size(), 1);
        // The count of 0 beside the one line sent to /api/invoices/A/items also shows that
        // requestsTo compares the whole path and not its beginning.
        QCOMPARE(f.backend.requestsTo("POST", "/api/invoices").size(), 0);
    }

    // The correction opens on the visit's cover (co-pay 20 → 80 %); a mode switch empties the
    // inputs; every key is sent.
    void billingCorrection()
    {
        // The visit carries a bill number, a customer name and a claim reference, so that there is
        // something for the mode switch to empty. The coverage is the rest of the co-pay: 100 - 20
        // = 80.
        Fixture f(visitWith(R"({"billMode": "INSURANCE", "coPayPercent": 20, "billNo": "B-1", "billCustomerName": "Jubilee",
            "claimReferenceNo": "CL-9"})"));
        f.backend.reply("PATCH", "/api/visits/V1/billing", 200, json::object{});
        f.open(QStringLiteral("ACCOUNTANT"));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("correctBilling")), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("billing:insuranceCoverage"))->text(), QStringLiteral("80"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("copay"))->text(), QStringLiteral("Patient co-pays: 20%"));
        // Opening the dialog on the present cover is not enough to send it: the action stays off
        // until the new number and the reason have been entered below.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        // The mode is picked by its position, so the order of the entries matters here; the body
        // checked at the end, with "billMode":"ACCOUNT", confirms that index 2 is the one meant.
        dialog->findChild<QComboBox *>(QStringLiteral("billMode"))->setCurrentIndex(2); // ACCOUNT
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("billing:billNo"))->text(), QString());
        dialog->findChild<TextField *>(QStringLiteral("billing:billNo"))->setText(QStringLiteral("ACC-7"));
        dialog->findChild<TextField *>(QStringLiteral("billing:correctionReason"))->setText(QStringLiteral("Scheme member "));
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QTRY_VERIFY(action->isEnabled());
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Billing corrected"));
        // "Jubilee" and "CL-9" must come out as empty strings and not be left out, so that the old
        // cover is overwritten. The coverage is "100" though nothing typed it, and the reason
        // keeps its trailing blank.
        QCOMPARE(jsonio::serialize(*f.backend.requestsTo("PATCH", "/api/visits/V1/billing").at(0).jsonBody),
                 QByteArray(R"({"billMode":"ACCOUNT","insuranceCoverage":"100","billNo":"ACC-7","billCustomerName":"","mainMemberName":"","claimReferenceNo":"","correctionReason":"Scheme member "})"));
    }

    // Lab: blank rows are skipped and testsJson is a list; the client sends no charge of its own.
    void labOrderAndCharges()
    {
        const QString toast = QStringLiteral("Lab order submitted — visit set to Lab Requested");
        Fixture f(visitWith(R"({"invoices": [{"id": "I1"}]})"));
        // The catalogue fails on purpose: the dialog must still open, with free-text rows in place
        // of the search that labFromCatalogue uses.
        f.backend.reply("GET", "/api/service-catalog", 500, parse(R"({"message": "down"})"));
        f.backend.reply("POST", "/api/visits/V1/lab-orders", 201, json::object{});
        f.open();
        spawn(f.ws.get(), f.ws->_orderLab());
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // With a single row there is nothing to remove, and with no test named there is nothing to
        // order, so both buttons start disabled.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("removeLabRow"))->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        // The dialog opens with one row, so two clicks give three. The button is looked up again
        // for the second click, which keeps the test right even if adding a row rebuilds the form.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addLabRow")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addLabRow")), Qt::LeftButton);
        auto names = dialog->findChildren<TextField *>(QStringLiteral("labTestName"));
        QCOMPARE(names.size(), 3);
        names.at(0)->setText(QStringLiteral(" Malaria RDT "));
        // The fields are looked up again after each edit, so no pointer from before a change is
        // used if the dialog redraws its rows.
        names = dialog->findChildren<TextField *>(QStringLiteral("labTestName"));
        names.at(1)->setText(QStringLiteral("   "));
        names = dialog->findChildren<TextField *>(QStringLiteral("labTestName"));
        names.at(2)->setText(QStringLiteral("FBC"));
        // Notes made of blanks must not reach the order: the body compared below holds testsJson
        // and nothing else.
        dialog->findChildren<TextField *>(QStringLiteral("labNotes")).at(0)->setText(QStringLiteral("  "));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), toast);
        const auto order = f.backend.requestsTo("POST", "/api/visits/V1/lab-orders");
        QCOMPARE(order.size(), 1);
        // Three rows become two entries: " Malaria RDT " is trimmed, the row of blanks is dropped,
        // and "FBC" keeps its place. Without a catalogue the code and price are still sent, as
        // empty strings.
        QCOMPARE(jsonio::serialize(*order.at(0).jsonBody),
                 QByteArray(R"({"testsJson":[{"name":"Malaria RDT","code":"","price":""},{"name":"FBC","code":"","price":""}]})"));
        // The visit has an invoice I1 that could take a charge, so a line sent by the client would
        // show up here.
        QCOMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 0);
    }

    // With a catalogue, a test is chosen from the offers; its code and price go with the order,
    // which the backend charges: the client sends no invoice line itself, so nothing is billed twice.
    void labFromCatalogue()
    {
        const QString toast = QStringLiteral("Lab order submitted — visit set to Lab Requested");
        Fixture f(visitWith(R"({"invoices": [{"id": "I1"}]})"));
        // Just one of the three names contains "blood", so the search below must end with a single
        // offer. The price is a number here and goes out as the string "15000".
        f.backend.reply("GET", "/api/service-catalog", 200, parse(R"([
            {"name": "Full Blood Count", "serviceCode": "FBC", "price": 15000, "labDepartment": "haematology"},
            {"name": "Chest X-ray", "category": "Radiology", "price": 40000},
            {"name": "Urinalysis", "category": "Lab tests", "price": 0}])"));
        f.backend.reply("POST", "/api/visits/V1/lab-orders", 201, json::object{});
        int loads = 0;
        f.open();
        // The visit reads made by opening are counted as a baseline, so that the check at the end
        // can tell a reload from the first load.
        for (const auto &r : f.backend.requests())
            loads += r.path == QLatin1String("/api/visits/V1") ? 1 : 0;
        spawn(f.ws.get(), f.ws->_orderLab());
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(f.backend.requestsTo("GET", "/api/service-catalog").at(0).rawQuery, QStringLiteral("site_id=S1"));
        auto *box = dialog->findChild<SearchBox *>(QStringLiteral("labSearch"));
        QVERIFY(box);
        typeAsUser(box->lineEdit(), QStringLiteral("blood"));
        // The offers have to be on screen before the Down key is sent; pressed earlier, it would
        // find no list to move in. Down marks the one offer and Return takes it.
        QTRY_VERIFY(box->offersShown());
        QCOMPARE(box->offersModel()->rowCount(), 1);
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // The dialog shows the price ungrouped, "UGX 15000", unlike the invoice cards in
        // billingTab, which group thousands. The label also signals that the choice has been taken
        // in, so the order can be sent.
        QTRY_COMPARE(dialog->findChild<QLabel *>(QStringLiteral("labPrice"))->text(), QStringLiteral("UGX 15000"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), toast);
        QCOMPARE(jsonio::serialize(*f.backend.requestsTo("POST", "/api/visits/V1/lab-orders").at(0).jsonBody),
                 QByteArray(R"({"testsJson":[{"name":"Full Blood Count","code":"FBC","price":"15000"}]})"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/invoices/I1/items").size(), 0);
        // The visit is reloaded, so the charge and the new status show.
        int after = 0;
        // QTRY_VERIFY evaluates its expression again on each poll, and the lambda is called inside
        // it, so the requests are recounted each time. The counter has to go back to 0 first, or
        // the polls would add up and pass without a reload.
        QTRY_VERIFY([&] {
            after = 0;
            for (const auto &r : f.backend.requests())
                after += r.path == QLatin1String("/api/visits/V1") ? 1 : 0;
            return after > loads;
        }());
    }

    // Only orders not started (PENDING, no status, ORDERED) offer deletion; the reason goes trimmed.
    void labDeletion()
    {
        Fixture f(visitWith(R"({})"));
        // L1 is ORDERED and L2 has no status, so these two may be deleted; L3 is DONE and L4 is
        // IN_PROGRESS, which gives the two buttons expected below. L3 also carries a result with a
        // flag, to check how its line is put together.
        f.backend.reply("GET", "/api/visits/V1/lab-orders", 200, parse(R"([
            {"id": "L1", "testName": "FBC", "status": "ORDERED"}, {"id": "L2", "testName": "RDT"},
            {"id": "L3", "testName": "LFT", "status": "DONE", "results": [{"parameterName": "ALT", "value": "40", "unit": "U/L", "flag": "H"}]},
            {"id": "L4", "testName": "U&E", "status": "IN_PROGRESS"}])"));
        f.backend.reply("DELETE", "/api/lab-orders/L1", 200, json::object{});
        f.open();
        f.ws->selectTab(6);
        QTRY_COMPARE(f.ws->findChildren<QPushButton *>(QStringLiteral("deleteLab")).size(), 2);
        // The result line joins name, value, unit and flag as "ALT: 40 U/L [H]". The labels are
        // searched by text, so the check does not depend on where the line stands in the row.
        bool result = false;
        for (auto *l : f.ws->findChildren<QLabel *>())
            result = result || l->text() == QStringLiteral("ALT: 40 U/L [H]");
        QVERIFY(result);
        // The first button belongs to L1, the first order in the reply; the DELETE path checked
        // below relies on that order.
        QTest::mouseClick(f.ws->findChildren<QPushButton *>(QStringLiteral("deleteLab")).at(0), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        dialog->findChild<TextField *>(QStringLiteral("labDeleteReason"))->setText(QStringLiteral(" wrong patient "));
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Lab order deleted"));
        QCOMPARE(jsonio::serialize(*f.backend.requestsTo("DELETE", "/api/lab-orders/L1").at(0).jsonBody), QByteArray(R"({"reason":"wrong patient"})"));

        Fixture c(visitWith(R"({"status": "CLOSED"})"));
        // L1 has no status, which in an open visit would offer deletion, so its missing button is
        // due to the closed visit.
        c.backend.reply("GET", "/api/visits/V1/lab-orders", 200, parse(R"([{"id": "L1"}])"));
        c.open();
        c.ws->selectTab(6);
        // Absence cannot be polled for, since it holds before anything has loaded. The fixed wait
        // gives the orders time to arrive and be drawn before the buttons are looked for.
        QTest::qWait(100);
        QVERIFY(!c.ws->findChild<QPushButton *>(QStringLiteral("orderLab")));
        QVERIFY(c.ws->findChildren<QPushButton *>(QStringLiteral("deleteLab")).isEmpty());
    }

    // The lab and imaging orders of a visit as the seeded stand-in answers them: each lab order
    // by its tests, a completed order's results on their lines, a reported study with its report.
    // The stand-in's replies do not yet carry the keys this tab reads (testName, flat results with
    // parameterName/value, findings or reportText on the order): each such check is marked as an
    // expected failure until the replies are re-recorded from a stand-in that answers them, when
    // the mark turns into an unexpected pass and must go.
    void recordedLabAndImagingOrders()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.replyRecorded("GET", "/api/visits/V1/lab-orders", "visits-lab-orders");
        f.backend.replyRecorded("GET", "/api/radiology-orders", "visits-radiology-reported");
        f.open();
        f.ws->selectTab(6);
        // The expected values are read from the same recording that the fake backend answers with,
        // so a new recording changes both sides together. The cast to qsizetype is needed because
        // QCOMPARE wants both sides of one type.
        const Records orders = recorded::list("visits-lab-orders");
        QTRY_COMPARE(f.ws->findChildren<QWidget *>(QStringLiteral("labRow")).size(), qsizetype(orders.size()));
        QStringList shown;
        for (auto *l : f.ws->findChildren<QLabel *>())
            shown << l->text();
        QVERIFY2(!shown.contains(QStringLiteral("Lab Test")), qPrintable(shown.join(" | ")));
        // The first plain result of a completed order, in either shape the stand-in has given it.
        const json::object completed = recorded::first("visits-lab-orders", [](const J &o) { return o["status"].str() == "COMPLETED"; });
        // The expected line is built from the first usable result. In the nested shape, entries
        // marked isPanel are passed over and testName, result and unit are read; in the flat shape
        // it is parameterName, value and unit. The isEmpty() checks keep the first hit when more
        // results follow.
        QString line;
        for (const json::object &r : J(completed)["results"].objects()) {
            const J result(r);
            if (result["resultJson"].isList()) {
                for (const json::object &e : result["resultJson"].objects())
                    if (line.isEmpty() && !J(e)["isPanel"].flag())
                        line = J(e)["testName"].str() + QStringLiteral(": ") + J(e)["result"].str() + QLatin1Char(' ') + J(e)["unit"].str();
            } else if (line.isEmpty()) {
                line = result["parameterName"].str() + QStringLiteral(": ") + result["value"].str() + QLatin1Char(' ') + result["unit"].str();
            }
        }
        // This guard has to come before the search: startsWith() with an empty string is true for
        // any label, so a recording without a usable result would otherwise pass.
        QVERIFY(!line.trimmed().isEmpty());
        // The label is matched by its beginning, because a flag such as " [H]" may follow the
        // unit.
        QVERIFY2(std::any_of(shown.begin(), shown.end(), [&line](const QString &t) { return t.startsWith(line); }), qPrintable(line));

        f.ws->selectTab(7);
        const Records studies = recorded::list("visits-radiology-reported");
        QTRY_COMPARE(f.ws->findChildren<QWidget *>(QStringLiteral("radOrder")).size(), qsizetype(studies.size()));
        const json::object reported = recorded::first("visits-radiology-reported", [](const J &o) { return o["status"].str() == "REPORTED"; });
        const J r(reported);
        // The report text is taken from the first place that has it: reportText on the order, then
        // findings, then the first entry of reports.
        const QString report = r["reportText"].has() ? r["reportText"].str()
                               : r["findings"].has() ? r["findings"].str()
                                                     : r["reports"].at(0)["reportText"].str();
        QVERIFY(!report.isEmpty());
        // The list still holds the lab tab's labels and has to be filled afresh, now that the
        // radiology tab is selected.
        shown.clear();
        for (auto *l : f.ws->findChildren<QLabel *>())
            shown << l->text();
        QVERIFY2(std::any_of(shown.begin(), shown.end(), [&report](const QString &t) { return t.contains(report); }), qPrintable(report));
    }

    // Billing: "Create Invoice" sends once however often it is pressed while the request runs;
    // invoice cards show figures and lines.
    void billingTab()
    {
        Fixture f(visitWith(R"({"invoices": []})"));
        // The delay keeps the request running while the second click lands. The double click is
        // only meaningful as long as the first POST has not been answered.
        f.backend.reply("POST", "/api/invoices", 201, parse(R"({"id": "I1"})")).delay(400);
        f.open(QStringLiteral("CASHIER"));
        f.ws->selectTab(8);
        auto *create = f.ws->findChild<QPushButton *>(QStringLiteral("createInvoice"));
        QVERIFY(create);
        // The visit's reply is swapped after the tab is open and before the click, so the first
        // load sees no invoice and the reload after creating sees I1.
        f.backend.reply("GET", "/api/visits/V1", 200, visitWith(R"({"invoices": [{"id": "I1", "invoiceNumber": "INV-1", "status": "OPEN",
            "totalAmount": "15000.5", "paidAmount": 0, "balance": "15000.5",
            "items": [{"description": "FBC", "quantity": 1, "unitPrice": 15000.5}]}]})"));
        QTest::mouseClick(create, Qt::LeftButton);
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Invoice created"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/invoices").size(), 1);
        QTRY_VERIFY(f.ws->findChild<QWidget *>(QStringLiteral("invoice:I1")));
        // Once the visit has an invoice the create button goes, so a second one cannot be made
        // from here.
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("createInvoice")));
        QStringList texts;
        for (auto *l : f.ws->findChild<QWidget *>(QStringLiteral("invoice:I1"))->findChildren<QLabel *>())
            texts << l->text();
        // The amount 15000.5 is shown rounded to whole units and grouped, as 15,001. The totals
        // arrive as text and the unit price as a number, so the fixture covers both kinds.
        QVERIFY2(texts.contains(QStringLiteral("UGX 15,001")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Invoice INV-1")));
    }
    // Rx: every line not dispensed and with an id offers "Correct"; a closed visit hides
    // "Prescribe Drug"; the quantity falls back to qty in the correction.
    void prescriptions()
    {
        Fixture f(visitWith(R"({"status": "CLOSED"})"));
        // R1 has no status and R4 is cancelled, and both can be corrected. R2 is dispensed and ORS
        // has no id to send a correction to, so two buttons remain, while the tab label still
        // counts all four lines.
        f.backend.reply("GET", "/api/prescription-items", 200, parse(R"([
            {"id": "R1", "drugName": "Amoxicillin", "dosage": "500mg", "frequency": "TDS", "qty": 10},
            {"id": "R2", "drugName": "Paracetamol", "status": "DISPENSED"},
            {"drugName": "ORS", "status": "BILLED"},
            {"id": "R4", "itemName": "Zinc", "status": "CANCELLED"}])"));
        f.open(QStringLiteral("CASHIER"));
        QTRY_COMPARE(f.ws->tabLabels().at(5), QStringLiteral("Rx (4)"));
        f.ws->selectTab(5);
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("prescribe")));
        const auto corrects = f.ws->findChildren<QPushButton *>(QStringLiteral("correct:prescription"));
        QCOMPARE(corrects.size(), 2);
        // The duration is missing from R1, so the title must end after "TDS" without a trailing
        // separator.
        bool titled = false;
        for (auto *l : f.ws->findChildren<QLabel *>())
            titled = titled || l->text() == QStringLiteral("Amoxicillin · 500mg · TDS");
        QVERIFY(titled);
        QTest::mouseClick(corrects.at(0), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("field:quantity"))->text(), QStringLiteral("10"));
        // The dialog is closed without sending, so that it is not left open when the fixture goes
        // out of scope.
        dialog->reject();
    }
    // The Rx tab over a visit's prescriptions as the seeded stand-in answers them: counted in the
    // tab, each titled by drug, dosage, frequency and duration, each not yet dispensed open to correction.
    void recordedPrescriptions()
    {
        Fixture f(visitWith(R"({})"));
        f.backend.replyRecorded("GET", "/api/prescription-items", "visits-prescription-items");
        f.open(QStringLiteral("CASHIER"));
        const Records items = recorded::list("visits-prescription-items");
        // An empty recording would let the loop below pass without checking a single line.
        QVERIFY(!items.empty());
        QTRY_COMPARE(f.ws->tabLabels().at(5), QStringLiteral("Rx (%1)").arg(items.size()));
        f.ws->selectTab(5);
        QStringList shown;
        for (auto *l : f.ws->findChildren<QLabel *>())
            shown << l->text();
        int correctable = 0;
        for (const json::object &item : items) {
            const J i(item);
            // The title is built as the tab should build it: the drug, then those of dosage,
            // frequency and duration that are present, joined by " · ".
            QString title = i["drugName"].str();
            for (const char *part : {"dosage", "frequency", "duration"})
                if (i[part].has())
                    title += QStringLiteral(" · ") + i[part].str();
            QVERIFY2(shown.contains(title), qPrintable(title));
            // A line without a status counts as correctable too. Ids are not looked at, so the
            // count holds as long as each recorded line has one.
            correctable += i["status"].str() != "DISPENSED" ? 1 : 0;
        }
        QCOMPARE(f.ws->findChildren<QPushButton *>(QStringLiteral("correct:prescription")).size(), correctable);
    }

    // Radiology: the catalogue's category sets the exam type; ten keys go, absent ones null; done,
    // reported and cancelled studies take no action; a nurse only reads.
    void radiology()
    {
        // The visit's own organisation is null and the patient's is O1, so the posted order shows
        // the fall-back to the patient.
        Fixture f(visitWith(R"({"organizationId": null, "patient": {"id": "P1", "organizationId": "O1"}})"));
        // X1 and X4 are still open, which gives two cancel buttons; of these, X1 alone has a
        // price, which gives one invoice button. X2 and X3 are finished and offer neither.
        f.backend.reply("GET", "/api/radiology-orders", 200, parse(R"([
            {"id": "X1", "examType": "CT", "urgency": "URGENT", "price": "40000", "status": "REQUESTED"},
            {"id": "X2", "bodyPart": "Chest", "status": "REPORTED", "findings": "Clear"},
            {"id": "X3", "bodyPart": "Abdomen", "status": "DONE"},
            {"id": "X4", "bodyPart": "Knee"}])"));
        f.backend.reply("GET", "/api/radiology-catalog", 200, parse(R"([{"id": 7, "name": "Pelvic scan", "price": 30000, "category": "Ultrasound Services"}])"));
        f.backend.reply("POST", "/api/radiology-orders", 201, json::object{});
        f.backend.reply("POST", "/api/radiology-orders/X1/add-to-invoice", 200, json::object{}).delay(300);
        f.open(QStringLiteral("DOCTOR"));
        f.ws->selectTab(7);
        QTRY_COMPARE(f.ws->findChildren<QWidget *>(QStringLiteral("radOrder")).size(), 4);
        QCOMPARE(f.ws->findChildren<QPushButton *>(QStringLiteral("cancelRad")).size(), 2);
        const auto toInvoice = f.ws->findChildren<QPushButton *>(QStringLiteral("radToInvoice"));
        QCOMPARE(toInvoice.size(), 1);
        bool titled = false;
        // X1 has an exam type but no body part, and its title then shows the exam type in both
        // places.
        for (auto *l : f.ws->findChildren<QLabel *>())
            titled = titled || l->text() == QStringLiteral("CT · CT");
        QVERIFY(titled);
        // The reply is delayed by 300 ms, so the second click falls into the running request and
        // must not send a second one.
        QTest::mouseClick(toInvoice.at(0), Qt::LeftButton);
        QTest::mouseClick(toInvoice.at(0), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Added to invoice"));
        QCOMPARE(f.backend.requestsTo("POST", "/api/radiology-orders/X1/add-to-invoice").size(), 1);

        spawn(f.ws.get(), f.ws->_newRadOrder());
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        // Here index 0 is already the catalogue entry. Choosing it fills the exam type from
        // "Ultrasound Services" and the body part from the entry's name, which is enough to enable
        // the action.
        dialog->findChild<QComboBox *>(QStringLiteral("radCatalogue"))->setCurrentIndex(0);
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("radExamType"))->currentText(), QStringLiteral("ULTRASOUND"));
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/radiology-orders").size(), 1);
        // The body is copied into a value of its own, so that J reads from something that lives to
        // the end of the test.
        const json::value posted = *f.backend.requestsTo("POST", "/api/radiology-orders").at(0).jsonBody;
        const J body(posted);
        // The count of ten keys together with the null check below shows that an empty indication
        // is sent as null and not left out.
        QCOMPARE(body.size(), std::size_t(10));
        QCOMPARE(body["organizationId"].str(), QStringLiteral("O1"));
        QVERIFY(body["clinicalIndication"].isNull());
        QCOMPARE(body["price"].str(), QStringLiteral("30000"));
        // The catalogue's price is the number 30000; this pins that it leaves as a string, which
        // the comparison of the text alone does not say.
        QVERIFY(body["price"].isString());
        QCOMPARE(body["bodyPart"].str(), QStringLiteral("Pelvic scan"));

        Fixture n(visitWith(R"({})"));
        // An unfinished study with a price would offer a doctor its actions, so the missing
        // buttons below come from the nurse's role. The row is awaited first, so their absence is
        // checked on a loaded tab.
        n.backend.reply("GET", "/api/radiology-orders", 200, parse(R"([{"id": "X4", "bodyPart": "Knee", "price": 1}])"));
        n.open(QStringLiteral("NURSE"));
        n.ws->selectTab(7);
        QTRY_COMPARE(n.ws->findChildren<QWidget *>(QStringLiteral("radOrder")).size(), 1);
        QVERIFY(!n.ws->findChild<QPushButton *>(QStringLiteral("newRadOrder")));
        QVERIFY(!n.ws->findChild<QPushButton *>(QStringLiteral("cancelRad")));
    }
};

// QTEST_MAIN supplies main() with a QApplication, as the widgets need. The .moc include has to
// follow, because the Q_OBJECT class is defined in this .cpp, and its name must match the source
// file's.
QTEST_MAIN(TestVisitOrders)
#include "tst_visit_orders.moc"
