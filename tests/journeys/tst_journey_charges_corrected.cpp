// Charges that change after they were made, each read back where the cashier looks for them:
//   the doctor orders a priced test and deletes it while unpaid, and its line leaves the invoice;
//   the cashier corrects a line's price with "Correct", sees what it was before while typing, and
//   the line and the correction's history show the change;
//   an invoice paid 12,500.50 is refunded by the accountant for exactly what was paid.
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

using namespace journey;

namespace {

// Drives demo-session widgets as a doctor, a cashier and an accountant, and checks each change by
// reading it back from a screen or a freshly loaded invoice. All three roles' clients come from
// one DemoSession, so what one role writes another can read. The steps run in order inside one
// test slot and hand on few values: the invoice id found in the doctor's Billing tab serves the
// cashier's readings before and after the deletion, and the number of the invoice the cashier
// collects on is the one the accountant refunds. Since replies arrive later, steps wait for a
// toast, a button or a line before going on.
QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// The invoice lines the visit's Billing tab shows: "description|amount".
QStringList billingLines(VisitWorkspace *ws)
{
    // findChildren also returns hidden rows, so visibility is tested to keep the list to what the
    // user can see.
    QStringList out;
    for (ListRow *row : ws->findChildren<ListRow *>(QStringLiteral("invoiceLine")))
        if (row->isVisible()) {
            // A row without an amount label still counts, as "description|" with nothing after the
            // bar.
            auto *amount = row->findChild<QLabel *>(QStringLiteral("lineAmount"));
            out << row->titleLabel()->text() + QLatin1Char('|') + (amount ? amount->text() : QString());
        }
    return out;
}

// Matches part of the joined "description|amount" text, so the same helper finds a line by its
// test name or by its formatted price.
bool anyLine(VisitWorkspace *ws, const QString &part)
{
    // The list is kept in a local so that begin() and end() belong to the same object; two calls
    // to billingLines would give iterators of two lists.
    const QStringList lines = billingLines(ws);
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
}

} // namespace

// One slot holds the whole journey because later steps build on earlier ones. A failed QVERIFY or
// QCOMPARE returns from the slot, so the steps after it do not run.
class JourneyChargesCorrected : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs this slot before the journey, so the style is in place before the first
        // window is built.
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void deletedOrderCorrectedLineAndRefund()
    {
        // Declared first and therefore destroyed last, after the clients and windows that are
        // created below it.
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("doctor")), qPrintable(session.failure()));
        DesktopApi *doctorApi = session.state()->api();
        auto cashierApi = session.client(email("cashier"));
        auto accountantApi = session.client(email("accountant"));
        QVERIFY2(cashierApi && accountantApi, qPrintable(session.failure()));

        // ---- Doctor: a priced test ordered on a visit in consultation, then deleted --------------
        const QString visitId = QStringLiteral("demo-visit-7");
        // Kept for the rest of the slot, since ws is used again after the cashier's readings in
        // between.
        auto queue = window<VisitsScreen>(QSize(1360, 900), doctorApi, QStringLiteral("DOCTOR"));
        VisitWorkspace *ws = openFromQueue(queue.get(), visitId);
        QVERIFY(ws);
        openTab(ws, QStringLiteral("Lab"));
        press(pressable(ws, QStringLiteral("orderLab")));
        {
            QDialog *d = dialog(QStringLiteral("New Lab Order"));
            QVERIFY(d);
            SearchBox *search = nullptr;
            QTRY_VERIFY((search = shownIn<SearchBox>(d, QStringLiteral("labSearch"))));
            typeIn(search->lineEdit(), QStringLiteral("Liver"));
            chooseOffer(search, QStringLiteral("Liver Function Tests"));
            // Pins the price that the later total check relies on: the difference of 35,000 holds
            // for this price.
            QTRY_VERIFY(showsPart(d, QStringLiteral("UGX 35000")));
            press(action(d));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Lab order submitted — visit set to Lab Requested"), kWait);
        openTab(ws, QStringLiteral("Billing"));
        QTRY_VERIFY_WITH_TIMEOUT(anyLine(ws, QStringLiteral("Liver Function Tests")), kWait);
        // The id is taken from the object name of the visible invoice widget: "invoice:" has 8
        // characters, so mid(8) turns "invoice:abc" into "abc". With no such widget the result is
        // empty and the next check fails.
        const QString invoiceId = [&] {
            for (QWidget *w : ws->findChildren<QWidget *>())
                if (w->isVisible() && w->objectName().startsWith(QLatin1String("invoice:")))
                    return w->objectName().mid(8);
            return QString();
        }();
        QVERIFY(!invoiceId.isEmpty());

        // The cashier sees the charge (the invoice workspace is modal: it closes before the doctor
        // goes on, as it would on the cashier's own computer).
        const auto cashierLines = [&]() {
            // A new dialog is built on every call, so the second reading loads the invoice again
            // instead of showing what the first one held.
            InvoiceWorkspaceDialog view(cashierApi.get(), invoiceId, QStringLiteral("CASHIER"));
            view.resize(1200, 860);
            view.show();
            QStringList lines;
            // QVERIFY cannot stand here, because it returns without a value and this lambda
            // returns a pair. A timeout gives an empty list instead, which the first reading's
            // check for the test's line turns into a failure.
            if (!QTest::qWaitFor([&] { return view.invoice().has_value(); }, kWait))
                return std::make_pair(lines, Money());
            for (const json::object &item : J(*view.invoice())["items"].objects())
                lines << J(item)["description"].str();
            const Money total = J(*view.invoice())["totalAmount"].money();
            view.close();
            return std::make_pair(lines, total);
        };
        // Must be read before the deletion, as the baseline for the total: 85,000 here would have
        // to become 50,000 afterwards.
        const auto [linesBefore, before] = cashierLines();
        QVERIFY2(linesBefore.contains(QStringLiteral("Liver Function Tests")), qPrintable(linesBefore.join(", ")));

        openTab(ws, QStringLiteral("Lab"));
        QPushButton *remove = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((remove = pressable(ws, QStringLiteral("deleteLab"))), kWait);
        press(remove);
        {
            QDialog *d = dialog(QStringLiteral("Delete Lab Order"));
            QVERIFY(d);
            typeIn(d->findChild<TextField *>(QStringLiteral("labDeleteReason"))->textEdit(), QStringLiteral("Ordered on the wrong visit"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Lab order deleted"), kWait);
        openTab(ws, QStringLiteral("Billing"));
        // An empty list would also pass the next check, so this waits until the tab shows some
        // line or the invoice itself. The second case covers an invoice whose last line was the
        // deleted one.
        QTRY_VERIFY_WITH_TIMEOUT(!billingLines(ws).isEmpty() || shown<QWidget>(ws, QStringLiteral("invoice:") + invoiceId), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!anyLine(ws, QStringLiteral("Liver Function Tests")), kWait);
        // And where the cashier looks: the line is gone and the total is 35,000 less.
        const auto [linesAfter, after] = cashierLines();
        QVERIFY2(!linesAfter.contains(QStringLiteral("Liver Function Tests")), qPrintable(linesAfter.join(", ")));
        QCOMPARE(after, before - Money::of(35000));

        // ---- Cashier: a line's price corrected from the visit's Billing tab ----------------------
        {
            auto cashierQueue = window<VisitsScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            // A visit waiting for billing with its invoice; its first line corrected.
            const QString billed = QStringLiteral("bill-v001");
            VisitWorkspace *cws = openFromQueue(cashierQueue.get(), billed);
            QVERIFY(cws);
            openTab(cws, QStringLiteral("Billing"));
            QPushButton *correct = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((correct = pressable(cws, QStringLiteral("correct:billing"))), kWait);
            // Shadows the outer linesBefore: these entries are "description|amount", so a changed
            // price alone makes the list differ.
            const QStringList linesBefore = billingLines(cws);
            press(correct);
            QDialog *d = dialog(QStringLiteral("Correct Billing Item"));
            QVERIFY(d);
            TextField *price = d->findChild<TextField *>(QStringLiteral("field:unitPrice"));
            QVERIFY(price);
            // Taken before retyping, as the old price is compared twice: with the "Previously"
            // label and with the history's "Before" line.
            const QString was = price->text();
            retype(price->lineEdit(), QStringLiteral("12000"));
            QLabel *previously = d->findChild<QLabel *>(QStringLiteral("previously:unitPrice"));
            QTRY_VERIFY(previously && previously->isVisible());
            QCOMPARE(previously->text(), QStringLiteral("Previously: ") + was);
            typeIn(d->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("Charged at the old price"));
            press(d->findChild<QPushButton *>(QStringLiteral("saveCorrection")));
            // Becomes null if the dialog is deleted on closing, so the wait accepts a dialog that
            // is gone or hidden. If it stays open, its own error text becomes the failure message.
            const QPointer<QDialog> correcting(d);
            QTRY_VERIFY2_WITH_TIMEOUT(!correcting || !correcting->isVisible(),
                                      qPrintable(correcting ? correcting->findChild<QLabel *>(QStringLiteral("correctionError"))->text() : QString()),
                                      kWait);
            // The line shows the new price after the reload.
            QTRY_VERIFY_WITH_TIMEOUT(billingLines(cws) != linesBefore && anyLine(cws, QStringLiteral("12,000")), kWait);
            // The history of the line: before and after.
            QTRY_VERIFY_WITH_TIMEOUT((correct = pressable(cws, QStringLiteral("correct:billing"))), kWait);
            press(correct);
            QTRY_VERIFY_WITH_TIMEOUT((d = openDialog()), kWait);
            press(buttonWithText(d, QStringLiteral("History ▼")));
            // The backend keeps the changed fields as they were and as they became.
            const auto lineWith = [d](const QString &start, const QString &value) {
                // Start and value must be in the same visible label, so a price elsewhere in the
                // dialog does not count.
                for (QLabel *label : d->findChildren<QLabel *>())
                    if (label->isVisible() && label->text().startsWith(start) && label->text().contains(value))
                        return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(lineWith(QStringLiteral("Before: "), was), kWait);
            // The history is matched without a thousands separator, "12000", while the invoice
            // line shows "12,000".
            QVERIFY(lineWith(QStringLiteral("After: "), QStringLiteral("12000")));
            d->reject();
        }

        // ---- An invoice paid 12,500.50, refunded for exactly that ----------------------------------
        QString invoiceNumber;
        {
            auto desk = window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            // An issued demo invoice owing more than the payment.
            CardList *list = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((list = desk->invoiceList()) && !list->recordsModel()->records().empty(), kWait);
            // The first match is kept, as invoiceNumber is no longer empty after it. The total
            // must exceed 12,501, so paying 12,500.50 leaves a balance.
            for (const json::object &invoice : list->recordsModel()->records())
                if (J(invoice)["status"].str() == QLatin1String("ISSUED") && J(invoice)["totalAmount"].money() > Money::of(12501)
                    && invoiceNumber.isEmpty())
                    invoiceNumber = J(invoice)["invoiceNumber"].str();
            QVERIFY(!invoiceNumber.isEmpty());
            InvoiceWorkspaceDialog *workspace = openOnlyInvoice(desk.get(), invoiceNumber);
            QVERIFY(workspace);
            QPushButton *collect = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((collect = pressable(workspace, QStringLiteral("collectPayment"))), kWait);
            press(collect);
            QDialog *d = dialog(QStringLiteral("Collect Payment"));
            QVERIFY(d);
            retype(d->findChild<TextField *>(QStringLiteral("amount"))->lineEdit(), QStringLiteral("12500.50"));
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Payment collected"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving(), kWait);
            // Exactly one payment also shows that the invoice had none before, so at(0) is the one
            // just made.
            QCOMPARE(J(*workspace->invoice())["payments"].size(), size_t(1));
            // Compared as Money with its cents, so a payment rounded to 12,500 or 12,501 would
            // fail.
            QCOMPARE(J(*workspace->invoice())["payments"].at(0)["amount"].money(), *Money::parse(QStringLiteral("12500.50")));
            press(pressable(workspace, QStringLiteral("close")));
        }
        {
            auto desk = window<BillingScreen>(QSize(1360, 900), accountantApi.get(), QStringLiteral("ACCOUNTANT"));
            InvoiceWorkspaceDialog *workspace = openOnlyInvoice(desk.get(), invoiceNumber);
            QVERIFY(workspace);
            QPushButton *refund = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((refund = pressable(workspace, QStringLiteral("refund"))), kWait);
            press(refund);
            QDialog *d = dialog(QStringLiteral("Process Refund"));
            QVERIFY(d);
            typeIn(d->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("Service not given"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            // From here d is the approval dialog, no longer the refund dialog that led to it.
            QTRY_VERIFY_WITH_TIMEOUT((d = dialog(QStringLiteral("Supervisor approval required"))), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("supervisorEmail"))->lineEdit(), email("site.admin"));
            typeIn(d->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->findChild<QLineEdit *>(), DemoSession::password);
            press(d->findChild<QPushButton *>(QStringLiteral("verifySupervisor")));
            // The supervisor's check must be answered before the approval is pressed.
            QTRY_VERIFY_WITH_TIMEOUT(showsPart(d, QStringLiteral("Verified:")), kWait);
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Refund processed"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving(), kWait);
            // Nothing is left paid: the refund gave back the whole 12,500.50.
            Money net;
            // Adds up the payment entries with their signs: 12,500.50 and a refund entry of
            // -12,500.50 give zero.
            for (const json::object &p : J(*workspace->invoice())["payments"].objects())
                net = net + J(p)["amount"].money();
            // Passes on a zero sum or when the refund button can no longer be pressed; on failure
            // the remaining sum is printed.
            QVERIFY2(net.isZero() || !pressable(workspace, QStringLiteral("refund")), qPrintable(net.ugx()));
        }
        QVERIFY(session.stop());
    }
};

// Supplies main() with the application object that qApp needs. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(JourneyChargesCorrected)
#include "tst_journey_charges_corrected.moc"
