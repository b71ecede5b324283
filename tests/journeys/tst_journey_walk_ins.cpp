// Walk-ins from the front desk, read back where the pharmacy, the cashier and the laboratory
// look for them:
//   a pharmacy sale of two drugs; the pharmacist takes one off the request, and the cashier's
//   invoice no longer charges it; paid at the desk, the sale waits in the dispense queue and is
//   handed over;
//   a walk-in potassium test waits for its payment: the sample is collected, then the laboratory
//   is offered no step and the backend takes no result until the cashier has been paid; then the
//   result is entered.
#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/frontdesk/self_request_screen.h"
#include "screens/lab/lab_screen.h"
#include "screens/pharmacy/pharmacy_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/settle.h"
#include "journeys/journey_steps.h"

#include <QCheckBox>
#include <QFrame>

using namespace journey;

namespace {

// Builds a demo account's address from its role name, so "reception" becomes the address that
// session.client() signs in with. The name goes through fromLatin1, so it must stay plain ASCII or
// Latin-1.
QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// The n-th shown line of the walk-in form.
QWidget *lineRow(QWidget *screen, int n)
{
    // Hidden rows are skipped without being counted, because seen++ runs only once isVisible() has
    // passed. With line1 hidden and line2 and line3 shown, n = 0 gives line2 and n = 1 gives
    // line3. The order is that of the widget tree, not of the number in the name.
    int seen = 0;
    for (QWidget *w : screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^line\\d+$"))))
        if (w->isVisible() && seen++ == n)
            return w;
    // Fewer than n + 1 rows are shown. The callers poll for the row first, as a row may appear
    // some time after its button was pressed.
    return nullptr;
}

// The newest recent request's record (the list is newest first).
json::object newestRequest(SelfRequestScreen *screen)
{
    // An absent table and an empty one both give an empty object. The record is returned by value,
    // so a caller can keep it as a "before" picture while the list is reloaded.
    auto *recent = screen->findChild<RecordsTable *>(QStringLiteral("recent"));
    if (!recent || recent->recordsModel()->records().empty())
        return {};
    return recent->recordsModel()->records().front();
}

// Collects the whole balance of the invoice found by `search` in cash, at the cashier's desk.
void payInFull(DesktopApi *cashier, const QString &search, const QStringList &expectLines, const QStringList &expectNot)
{
    // The desk is local to the call, so each payment starts from a fresh billing window. A failed
    // check in here leaves only this function, not the test that called it, which is why both
    // callers look at QTest::currentTestFailed() straight afterwards.
    auto desk = window<BillingScreen>(QSize(1360, 900), cashier, QStringLiteral("CASHIER"));
    TextField *field = nullptr;
    // The assignment sits inside the retried expression, so the field is looked up again on each
    // try and is set once the wait succeeds. The later waits of this form work the same way.
    QTRY_VERIFY_WITH_TIMEOUT((field = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && field->isVisible(), kWait);
    typeIn(field->lineEdit(), search);
    // Exactly one invoice must remain after the search. That lets the click below accept whichever
    // card it meets without risking another patient's invoice.
    QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                 && desk->invoiceList()->recordsModel()->records().size() == 1, kWait);
    QVERIFY(clickCard(desk->invoiceList(), [](const json::object &) { return true; }));
    InvoiceWorkspaceDialog *workspace = nullptr;
    // The dialog can exist before its invoice has arrived, so both are awaited before the invoice
    // is dereferenced.
    QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), kWait);
    QStringList lines;
    for (const json::object &item : J(*workspace->invoice())["items"].objects())
        lines << J(item)["description"].str();
    // Descriptions are compared whole, not in part, and a failure prints the lines the invoice did
    // have. An empty list checks nothing, as with expectNot for the laboratory payment.
    for (const QString &want : expectLines)
        QVERIFY2(lines.contains(want), qPrintable(lines.join(", ")));
    for (const QString &gone : expectNot)
        QVERIFY2(!lines.contains(gone), qPrintable(lines.join(", ")));
    QPushButton *collect = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((collect = pressable(workspace, QStringLiteral("collectPayment"))), kWait);
    press(collect);
    QDialog *d = dialog(QStringLiteral("Collect Payment"));
    QVERIFY(d);
    // The amount is left as the dialog offers it. The wait for PAID below is what proves that it
    // covered the whole balance.
    press(action(d));
    // The badge is looked up on each try and may be absent for a moment. That reads as an empty
    // string, which fails the comparison and leads to another try instead of a null dereference.
    QTRY_COMPARE_WITH_TIMEOUT(shown<QLabel>(workspace, QStringLiteral("statusBadge"))
                                  ? shown<QLabel>(workspace, QStringLiteral("statusBadge"))->text() : QString(),
                              QStringLiteral("PAID"), kWait);
    QTRY_VERIFY(!workspace->isMoving());
    press(pressable(workspace, QStringLiteral("close")));
}

} // namespace

// One long test in which four accounts share a single demo session, each through its own client
// and window. The visit code read at the front desk is the thread between them: the pharmacist and
// the cashier find their work by it, while the laboratory searches by the patient's surname. Each
// step builds on the state left by the one before, so the blocks can't be reordered or run alone.
class JourneyWalkIns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the test function, so the style sheet is in place before the
    // first window is built.
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void pharmacySaleAndLabWalkIn()
    {
        // Declared before the clients and windows so that an early return destroys it last: the
        // windows go first, then the clients whose raw pointers they were given, then the session.
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("site.admin")), qPrintable(session.failure()));
        auto receptionApi = session.client(email("reception"));
        auto pharmacyApi = session.client(email("pharmacist"));
        auto cashierApi = session.client(email("cashier"));
        auto labApi = session.client(email("lab.technician"));
        // Of the four desk accounts only reception goes through choosePassword here. The null
        // check comes first so that a client that could not be made is not dereferenced.
        QVERIFY(receptionApi && choosePassword(receptionApi.get(), DemoSession::password, DemoSession::newPassword));
        QVERIFY2(receptionApi && pharmacyApi && cashierApi && labApi, qPrintable(session.failure()));

        auto walkIns = window<SelfRequestScreen>(QSize(1360, 900), receptionApi.get(), QStringLiteral("RECEPTION"));

        // ---- A pharmacy sale of two drugs --------------------------------------------------------
        QString saleCode;
        {
            // Two presses give two lines. The wait is for the second line to offer "ORS sachet",
            // since findText gives -1 until the drug list has been filled in.
            QPushButton *add = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((add = pressable(walkIns.get(), QStringLiteral("addLine"))), kWait);
            press(add);
            press(add);
            QTRY_VERIFY_WITH_TIMEOUT(lineRow(walkIns.get(), 1) && lineRow(walkIns.get(), 1)->findChild<QComboBox *>(QStringLiteral("item"))
                                         && lineRow(walkIns.get(), 1)->findChild<QComboBox *>(QStringLiteral("item"))->findText(QStringLiteral("ORS sachet")) >= 0,
                                     kWait);
            choose(lineRow(walkIns.get(), 0)->findChild<QComboBox *>(QStringLiteral("item")), QStringLiteral("Paracetamol 500mg"));
            typeIn(lineRow(walkIns.get(), 0)->findChild<TextField *>(QStringLiteral("days"))->lineEdit(), QStringLiteral("3"));
            choose(lineRow(walkIns.get(), 1)->findChild<QComboBox *>(QStringLiteral("item")), QStringLiteral("ORS sachet"));
            typeIn(lineRow(walkIns.get(), 1)->findChild<TextField *>(QStringLiteral("days"))->lineEdit(), QStringLiteral("2"));
            // Taken before the submit, because the new request is recognised by the first record
            // having changed. The wait also asks for a non-empty record: if the list were briefly
            // empty, {} would differ from the old record and pass for a new request.
            const json::object before = newestRequest(walkIns.get());
            press(pressable(walkIns.get(), QStringLiteral("submit")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(walkIns.get()), QStringLiteral("Pharmacy request created: sent to the cashier for payment"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!newestRequest(walkIns.get()).empty() && newestRequest(walkIns.get()) != before, kWait);
            const json::object made = newestRequest(walkIns.get());
            saleCode = J(made)["visitCode"].str();
            QVERIFY(!saleCode.isEmpty());
        }

        // The pharmacist checks it and takes the ORS off; then it goes to the cashier.
        auto pharmacy = window<PharmacyScreen>(QSize(1360, 900), pharmacyApi.get(), QStringLiteral("PHARMACIST"));
        {
            // The tab is found by the start of its label, so text after "Verification" does not
            // matter. The lambda is called inside the retried expression and therefore reads the
            // labels afresh on each try.
            int verifyTab = -1;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                for (int i = 0; i < pharmacy->tabLabels().size(); ++i)
                    if (pharmacy->tabLabels().at(i).startsWith(QLatin1String("Verification")))
                        verifyTab = i;
                return verifyTab >= 0;
            }(), kWait);
            pharmacy->selectTab(verifyTab);
            QFrame *request = nullptr;
            // The sale's lines as the page shows them now (the verification tab redraws its requests).
            const auto saleLines = [&]() -> RecordsTable * {
                for (QFrame *f : pharmacy->findChildren<QFrame *>())
                    if (f->isVisible() && f->objectName().startsWith(QLatin1String("request:")) && showsPart(f, saleCode))
                        return f->findChild<RecordsTable *>(QStringLiteral("lines"));
                return nullptr;
            };
            const auto ors = [](const json::object &l) { return J(l)["description"].str() == QLatin1String("ORS sachet"); };
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(saleLines(), ors) >= 0, kWait);
            // The lookup itself is handed over, not a table pointer, so the click can work on the
            // table as it stands at that moment. Column 6 holds the control that takes the line
            // off.
            clickCell(saleLines, ors, 6);
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Item removed"), kWait);
            // Success needs the sale's card to be there and the ORS to be gone from it; a card
            // missing during a redraw does not count. The pointer is cleared on each try so that
            // the press below gets the card from the try that succeeded.
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                request = nullptr;
                for (QFrame *f : pharmacy->findChildren<QFrame *>())
                    if (f->isVisible() && f->objectName().startsWith(QLatin1String("request:")) && showsPart(f, saleCode))
                        request = f;
                return request && rowOf(request->findChild<RecordsTable *>(QStringLiteral("lines")), [](const json::object &l) {
                                      return J(l)["description"].str() == QLatin1String("ORS sachet");
                                  }) < 0;
            }(), kWait);
            press(pressable(request, QStringLiteral("transfer")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Transferred to cashier"), kWait);
        }

        // The cashier's invoice charges the paracetamol alone; paid in full.
        payInFull(cashierApi.get(), saleCode, {QStringLiteral("Paracetamol 500mg")}, {QStringLiteral("ORS sachet")});
        // The checks inside payInFull can't end this function, so without this the journey would
        // carry on with an unpaid sale.
        if (QTest::currentTestFailed())
            return;

        // The paid sale waits in the dispense queue and is handed over.
        {
            pharmacy->selectTab(1);
            QWidget *queueView = pharmacy->findChild<QWidget *>(QStringLiteral("dispenseQueue"));
            QVERIFY(queueView);
            // The payment was made through another client, so the queue is asked for again before
            // the sale is looked for.
            press(onTop(queueView, QStringLiteral("refresh")));
            QString visitId;
            // While the screen is loading the queue is not searched at all. visitId stays empty
            // until an entry carries the sale's code.
            QTRY_VERIFY_WITH_TIMEOUT(!pharmacy->isLoading() && [&] {
                for (const json::object &e : pharmacy->queue())
                    if (J(e)["visitCode"].str() == saleCode)
                        visitId = J(e)["id"].str(); // an entry is its visit
                return !visitId.isEmpty();
            }(), kWait);
            QFrame *entry = nullptr;
            QPushButton *handOver = nullptr;
            // The card's object name is "entry:" followed by the visit's id, so this button
            // belongs to this sale and not to another one in the queue.
            QTRY_VERIFY_WITH_TIMEOUT((entry = pharmacy->findChild<QFrame *>(QStringLiteral("entry:") + visitId))
                                         && (handOver = pressable(entry, QStringLiteral("dispenseAll"))), kWait);
            press(handOver);
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(pharmacy.get())), kWait);
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Drugs dispensed. Stock has been reduced."), kWait);
        }

        // ---- A walk-in potassium test: no result until it is paid ------------------------------------
        QString labCode;
        {
            // The same front desk window is used again, switched to its second kind of request.
            press(walkIns->findChild<WebTabs *>(QStringLiteral("kinds"))->tabs()[1]);
            QCheckBox *fresh = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((fresh = shown<QCheckBox>(walkIns.get(), QStringLiteral("newPatient"))), kWait);
            tick(fresh);
            TextField *first = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((first = shown<TextField>(walkIns.get(), QStringLiteral("firstName"))), kWait);
            typeIn(first->lineEdit(), QStringLiteral("Amina"));
            // The surname is what the laboratory search below relies on to find exactly one order.
            typeIn(shown<TextField>(walkIns.get(), QStringLiteral("lastName"))->lineEdit(), QStringLiteral("Journeythree"));
            press(pressable(walkIns.get(), QStringLiteral("addLine")));
            // A laboratory line has a "service" box where a pharmacy line has "item", so this wait
            // can't be met by a line left from the sale.
            QTRY_VERIFY_WITH_TIMEOUT(lineRow(walkIns.get(), 0) && lineRow(walkIns.get(), 0)->findChild<QComboBox *>(QStringLiteral("service")), kWait);
            choose(lineRow(walkIns.get(), 0)->findChild<QComboBox *>(QStringLiteral("service")), QStringLiteral("Potassium"));
            const json::object before = newestRequest(walkIns.get());
            press(pressable(walkIns.get(), QStringLiteral("submit")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(walkIns.get()), QStringLiteral("Request created: invoice generated, patient pays at the cashier"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!newestRequest(walkIns.get()).empty() && newestRequest(walkIns.get()) != before, kWait);
            const json::object made = newestRequest(walkIns.get());
            labCode = J(made)["visitCode"].str();
        }
        auto lab = window<LabScreen>(QSize(1360, 900), labApi.get());
        QString orderId;
        {
            QTRY_VERIFY_WITH_TIMEOUT(lab->findChild<TextField *>(QStringLiteral("labSearch")), kWait);
            typeIn(lab->findChild<TextField *>(QStringLiteral("labSearch"))->lineEdit(), QStringLiteral("Journeythree"));
            // A single match is required because everything below reads the order as the first
            // shown record and clicks row 0.
            QTRY_VERIFY_WITH_TIMEOUT(lab->shown().size() == 1, kWait);
            orderId = J(lab->shown().front())["id"].str();
            auto *table = lab->findChild<RecordsTable *>(QStringLiteral("labTable"));
            // The sample may be taken before the payment; the results wait for it.
            QCOMPARE(cellText(table, 0, 5), QStringLiteral("Collect Sample"));
            clickCell(table, 0, 5);
            QTRY_COMPARE_WITH_TIMEOUT(J(lab->shown().front())["status"].str(), QStringLiteral("SAMPLE_COLLECTED"), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(cellText(table, 0, 5), QStringLiteral("Awaiting Payment"), kWait);
            // The baseline for the two checks that nothing moved: after the details are closed,
            // and after the refused result.
            const QString status = J(lab->shown().front())["status"].str();
            // Pressing it opens the order's details, which say why it waits; nothing moves.
            clickCell(table, 0, 5);
            QDialog *detail = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((detail = shownDialog(lab.get())), kWait);
            // Both halves matter: the note explaining the wait is shown, and the button that would
            // take the order further is not.
            QVERIFY(shown(detail, QStringLiteral("lockNote")));
            QVERIFY(!shown(detail, QStringLiteral("detailStep")));
            detail->reject();
            QTRY_VERIFY(!shownDialog(lab.get()));
            QCOMPARE(J(lab->shown().front())["status"].str(), status);
            // The lock is the backend's too, not the screen's alone: a result sent for the unpaid
            // order is refused and the order stays as it was.
            json::object body{{"resultJson", json::array{json::object{{"testName", "Potassium"}, {"result", "4.1"}}}}};
            // Sent with the technician's own client, past the screen. "finished" is checked apart
            // from "error" so that a request that merely ran out of time is not taken for a
            // refusal.
            auto posted = settle(labApi->sendJson(QStringLiteral("POST"), ApiPath("/api/lab-orders/{}/results", orderId), true, json::value(body)), kWait);
            QVERIFY(posted.finished);
            QVERIFY2(posted.error, "a result was taken for an unpaid walk-in order");
            lab->reload();
            // The old records still fill the list right after reload(), so the non-empty wait
            // alone could pass at once on stale data. The pause gives the new answer time to
            // arrive before the status and results are compared.
            QTest::qWait(500);
            QTRY_VERIFY_WITH_TIMEOUT(!lab->shown().empty(), kWait);
            QCOMPARE(J(lab->shown().front())["status"].str(), status);
            QVERIFY(J(lab->shown().front())["results"].size() == 0);
        }
        payInFull(cashierApi.get(), labCode, {QStringLiteral("Potassium")}, {});
        if (QTest::currentTestFailed())
            return;
        {
            lab->reload();
            auto *table = lab->findChild<RecordsTable *>(QStringLiteral("labTable"));
            // The payment flag and the table's text are both awaited. The text must also be
            // non-empty, since an empty cell differs from "Awaiting Payment" too and would let the
            // click go out early.
            QTRY_VERIFY_WITH_TIMEOUT(!lab->shown().empty() && J(lab->shown().front())["invoicePaid"].flag()
                                         && cellText(table, 0, 5) != QLatin1String("Awaiting Payment") && !cellText(table, 0, 5).isEmpty(),
                                     kWait);
            // Paid: the result is entered and the order completed.
            clickCell(table, 0, 5);
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(lab.get())) && d->findChild<QWidget *>(QStringLiteral("resultEntry")), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("field:result:0"))->lineEdit(), QStringLiteral("4.1"));
            // The dialog's main button is awaited after typing, so the press does not land on a
            // disabled button.
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(J(lab->shown().front())["status"].str(), QStringLiteral("COMPLETED"), kWait);
        }
        // Stopping is part of the test: a session that does not stop properly fails it even when
        // each step before passed.
        QVERIFY(session.stop());
    }
};

// Supplies main(), with the application object that qApp refers to in initTestCase.
QTEST_MAIN(JourneyWalkIns)
#include "tst_journey_walk_ins.moc"
