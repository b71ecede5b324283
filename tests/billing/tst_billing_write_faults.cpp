// Payments and refunds when the network or the backend fails as real ones do: what the backend
// received and under which request keys, what the cashier is told, and what stays typed for a
// second try. A press whose answer did not arrive is checked by reloading the invoice.
#include "kit/kit_style.h"
#include "billing/workspace_steps.h"
#include "screens/billing/invoice_workspace.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// An issued invoice with one line of 50,000 and nothing paid. The ids INV1 and P1 also stand in
// the routes of Fixture and in kPayments and kRefund, so they have to change together.
const char *kInvoice = R"({"id": "INV1", "invoiceNumber": "INV-0001", "status": "ISSUED", "totalAmount": 50000,
  "patient": {"id": "P1", "firstName": "Grace", "lastName": "Namubiru", "patientCode": "PT-1"},
  "visit": {"visitCode": "V-9"},
  "items": [{"id": "L1", "description": "Consultation", "quantity": 1, "unitPrice": 50000, "lineTotal": 50000}],
  "payments": []})";

const QString kPayments = QStringLiteral("/api/invoices/INV1/payments");
const QString kRefund = QStringLiteral("/api/invoices/INV1/refund");

json::object object(const char *text) { return json::parse(text).as_object(); }

// Parses kInvoice afresh and replaces only its payments; status and totalAmount stay as they were.
// An invoice built with kPaid therefore still says ISSUED, and the tests tell paid from unpaid by
// the payments list alone.
json::object invoiceWith(std::initializer_list<json::object> payments)
{
    json::object invoice = object(kInvoice);
    json::array list;
    for (const json::object &p : payments)
        list.push_back(p);
    invoice["payments"] = list;
    return invoice;
}

// kRefunded is the exact negative of kPaid, so an invoice holding both nets to 50,000 - 50,000 =
// 0.
const json::object kPaid{{"id", "PM1"}, {"amount", 50000}, {"method", "CASH"}};
const json::object kRefunded{{"id", "RFD-1"}, {"amount", -50000}, {"method", "CASH"}};
// Holds the same 15,000 that typePayment types, so it can serve both as the backend's answer and
// as the payment found on a reload.
const json::object kCollected{{"id", "PM9"}, {"amount", 15000}, {"method", "CASH"}};

// Declare it before the dialog in a test: the dialog keeps a raw pointer to api, and locals are
// destroyed in reverse order.
struct Fixture
{
    explicit Fixture(const json::object &invoice)
    {
        backend.reply("GET", "/api/invoices/INV1", 200, invoice);
        backend.reply("GET", "/api/patients/P1/wallet", 200, object(R"({"balance": 0})"));
        backend.reply("GET", "/api/patients/P1/wallet/transactions", 200, json::array{});
        backend.reply("GET", "/api/patients/P1/insurance-summary", 200, json::object{});
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::array{});
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
        backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": 3700})"));
        // Stays in force for the whole test, so a refund that has to ask the supervisor a second
        // time is approved again.
        backend.reply("POST", "/api/audit/verify-supervisor", 200,
                      object(R"({"verified": true, "verificationToken": "T1", "supervisorName": "Sam Supervisor"})"));
        api = backend.makeApi();
        // Cut down before any dialog uses the api, so that a fault in which no answer comes ends
        // within the test's own waits.
        api->setHeadTimeouts(kShortLimit, kShortLimit);
        api->setReplyTimeouts(kShortLimit, kShortLimit);
    }
    // Declared before api, so the api made from it is destroyed first.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
};

// Searches the top-level windows on every call, so it can be polled while dialogs open and close.
// Closed dialogs may still exist, hence the test for visibility; `besides` leaves out the
// workspace itself. Returns null when nothing matches.
QDialog *shownTitled(const QString &title, const QWidget *besides = nullptr)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(top); d && d != besides && d->isVisible() && d->windowTitle() == title)
            return d;
    return nullptr;
}

// Opens the payment dialog and types an amount and a reference as the cashier does.
QDialog *typePayment(InvoiceWorkspaceDialog &w)
{
    clickAsUser(visible<QPushButton>(&w, QStringLiteral("collectPayment")));
    QDialog *d = nullptr;
    // A QVERIFY cannot stand here, since on failure it returns without a value. The helper returns
    // null instead, and each caller checks for that before it uses the dialog.
    if (!QTest::qWaitFor([&] { return (d = shownTitled(QStringLiteral("Collect Payment"), &w)) != nullptr; }))
        return nullptr;
    // The amount is replaced and not added to, so text already in the field cannot join with
    // 15000. The payment test expects both entries back word for word when the dialog opens again.
    replaceAsUser(d->findChild<TextField *>(QStringLiteral("amount")), QStringLiteral("15000"));
    typeAsUser(d->findChild<TextField *>(QStringLiteral("reference")), QStringLiteral("R-1"));
    return d;
}

// Checks the shape only: lower-case hex in groups of 8-4-4-4-12, anchored at both ends. A key in
// braces, in capitals or with anything around it does not match.
bool looksLikeUuid(const QString &key)
{
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(key).hasMatch();
}

} // namespace

// Each test builds its own backend and workspace, so scripted replies and recorded requests never
// pass from one test to the next.
class BillingWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Payments and refunds run through the same rows. QFETCH finds the columns by name, so the
    // shared table has to provide `fault` and `savedOnReload`.
    void payment_data() { addWriteFaultRows(); }
    void payment()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f(object(kInvoice));
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        // Scripted only after showLoaded has taken the unpaid invoice, so the payment is found by
        // the reload that follows the fault and not by the first load.
        if (savedOnReload)
            f.backend.reply("GET", "/api/invoices/INV1", 200, invoiceWith({kCollected}));
        scriptWriteFault(f.backend, "POST", kPayments, fault, kCollected);

        QDialog *d = typePayment(w);
        QVERIFY(d);
        // From here the recorded requests are those of this press and whatever follows from it.
        f.backend.clear();
        clickAsUser(actionOf(d));
        // Close stays off until the payment has its answer.
        QTRY_VERIFY(w.isMoving());
        QVERIFY(!visible<QPushButton>(&w, QStringLiteral("close"))->isEnabled());
        // Rejecting the dialog is the way out that does not use the Close button; it too must
        // leave the workspace open while the payment is on its way.
        w.reject();
        QVERIFY(w.isVisible());
        // Longer than the default five seconds, because a fault can take a time limit to show and
        // then a reload of the invoice on top.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isMoving(), 10000);

        const auto sent = f.backend.requestsTo("POST", kPayments);
        // The connection's own resend is the one case with two requests. A second request under
        // any other fault would mean that the payment was repeated without the cashier asking.
        QCOMPARE(sent.size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
        QVERIFY(looksLikeUuid(keysOf(sent).first()));
        // Qt's resend is the same request under the same key: the backend can answer it once.
        QCOMPARE(distinctKeys(sent), 1);
        QCOMPARE(sent.last().jsonText(), sent.first().jsonText());
        QTRY_COMPARE(lastToast(&w), toldAfterWrite(fault, savedOnReload, QStringLiteral("Payment collected"),
                                              QStringLiteral("the payment"), QStringLiteral("nothing was charged")));

        // The payment counts as made in two cases: the resend was answered, or the answer was
        // unclear and the reload shows it. A refusal is not done even in a row with savedOnReload
        // set, and an unclear answer with nothing on reload brings the dialog back.
        const bool done = fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload);
        if (done) {
            // An absent dialog would pass at once, so time is given for one that wrongly opens
            // again to appear.
            QTest::qWait(100);
            QVERIFY(!shownTitled(QStringLiteral("Collect Payment"), &w));
            QVERIFY(visible<QPushButton>(&w, QStringLiteral("close"))->isEnabled());
            return;
        }
        // The dialog opens again with what was typed; the retry is the same request under the same
        // key after an unclear answer, a new request after a refusal.
        QTRY_VERIFY((d = shownTitled(QStringLiteral("Collect Payment"), &w)));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("amount"))->text(), QStringLiteral("15000"));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("reference"))->text(), QStringLiteral("R-1"));
        // Takes the place of the scripted fault, so the second try succeeds.
        f.backend.reply("POST", kPayments, 201, kCollected);
        clickAsUser(actionOf(d));
        // The record was not cleared after the first press, so 2 means one faulty try and one
        // retry. The fault that sends twice by itself has already returned above.
        QTRY_COMPARE(f.backend.requestsTo("POST", kPayments).size(), 2);
        const auto both = f.backend.requestsTo("POST", kPayments);
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
        // Compares two truths: the keys are equal exactly when the outcome was unclear. If the
        // first try did reach the backend, the repeated key lets it recognise the payment; after a
        // refusal there is nothing to recognise.
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_COMPARE(lastToast(&w), QStringLiteral("Payment collected"));
        QTRY_VERIFY(!w.isMoving());
        QVERIFY(!shownTitled(QStringLiteral("Collect Payment"), &w));
    }

    void refund_data() { addWriteFaultRows(); }
    // Takes the same faults through two dialogs, the refund and then the supervisor's approval.
    // `d` is pointed at each in turn, and the refund is sent only once the second is confirmed.
    void refund()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f(invoiceWith({kPaid}));
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("ACCOUNTANT"));
        showLoaded(w, f.backend);
        if (savedOnReload)
            f.backend.reply("GET", "/api/invoices/INV1", 200, invoiceWith({kPaid, kRefunded}));
        // A refund is answered with the whole invoice, where a payment is answered with the
        // payment alone.
        scriptWriteFault(f.backend, "POST", kRefund, fault, invoiceWith({kPaid, kRefunded}));

        clickAsUser(visible<QPushButton>(&w, QStringLiteral("refund")));
        QDialog *d = nullptr;
        QTRY_VERIFY((d = shownTitled(QStringLiteral("Process Refund"), &w)));
        typeAsUser(d->findChild<TextField *>(QStringLiteral("reason")), QStringLiteral("Charged twice"));
        clickAsUser(actionOf(d));
        QTRY_VERIFY((d = shownTitled(QStringLiteral("Supervisor approval required"), &w)));
        typeAsUser(d->findChild<TextField *>(QStringLiteral("supervisorEmail")), QStringLiteral("sam@clinic.test"));
        typeAsUser(d->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->lineEdit(), QStringLiteral("pw"));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("verifySupervisor")));
        // The button comes on only when the verification has been answered, so this waits for that
        // answer.
        QTRY_VERIFY(actionOf(d)->isEnabled());
        f.backend.clear();
        clickAsUser(actionOf(d));
        // Waits for the request itself, because isMoving() is no sign of it here: a refund already
        // counts as moving while its dialogs are open, as the check on the reopened dialog below
        // shows.
        QTRY_VERIFY_WITH_TIMEOUT(!f.backend.requestsTo("POST", kRefund).isEmpty(), 5000);
        QVERIFY(!visible<QPushButton>(&w, QStringLiteral("close"))->isEnabled());

        const QString told = toldAfterWrite(fault, savedOnReload, QStringLiteral("Refund processed"), QStringLiteral("the refund"),
                                       QStringLiteral("nothing was paid out"));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&w), told, 10000);
        const auto sent = f.backend.requestsTo("POST", kRefund);
        QCOMPARE(sent.size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
        QCOMPARE(distinctKeys(sent), 1);

        const bool done = fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload);
        if (done) {
            QTRY_VERIFY(!w.isMoving());
            QVERIFY(!shownTitled(QStringLiteral("Process Refund"), &w));
            return;
        }
        // Opens again as typed. After an unclear answer the supervisor's approval goes with the
        // same key; after a refusal the supervisor is asked again and a new key goes.
        QTRY_VERIFY((d = shownTitled(QStringLiteral("Process Refund"), &w)));
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("reason"))->text(), QStringLiteral("Charged twice"));
        QVERIFY(w.isMoving());
        f.backend.reply("POST", kRefund, 201, invoiceWith({kPaid, kRefunded}));
        // Taken before the second press, so that the comparison below counts only the
        // verifications this retry causes.
        const auto verifiesBefore = f.backend.requestsTo("POST", "/api/audit/verify-supervisor").size();
        clickAsUser(actionOf(d));
        if (!uncertain(fault)) {
            QTRY_VERIFY((d = shownTitled(QStringLiteral("Supervisor approval required"), &w)));
            // Nothing is typed again: the verification is expected to go through with the fields
            // as the dialog brings them up.
            clickAsUser(d->findChild<QPushButton *>(QStringLiteral("verifySupervisor")));
            QTRY_VERIFY(actionOf(d)->isEnabled());
            clickAsUser(actionOf(d));
        }
        QTRY_COMPARE(f.backend.requestsTo("POST", kRefund).size(), 2);
        // An unclear answer adds no verification, a refusal adds exactly one.
        QCOMPARE(f.backend.requestsTo("POST", "/api/audit/verify-supervisor").size(), verifiesBefore + (uncertain(fault) ? 0 : 1));
        const auto both = f.backend.requestsTo("POST", kRefund);
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_COMPARE(lastToast(&w), QStringLiteral("Refund processed"));
        QTRY_VERIFY(!w.isMoving());
    }

    // Two presses of "Collect Payment" in the dialog before it closes make one payment.
    void doublePressPaysOnce()
    {
        Fixture f(object(kInvoice));
        // The delay keeps the first payment unanswered for a while, so a second one would have
        // time to overlap it.
        f.backend.reply("POST", kPayments, 201, kCollected).delay(300);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        QDialog *d = typePayment(w);
        QVERIFY(d);
        QPushButton *action = actionOf(d);
        f.backend.clear();
        // Two direct clicks leave no turn of the event loop between them, so the second comes
        // before the first press has been carried through.
        action->click();
        action->click();
        // The payment goes out once the dialog has closed; wait for it, then for its end, then
        // make sure no second one follows.
        QTRY_COMPARE(f.backend.requestsTo("POST", kPayments).size(), 1);
        QTRY_VERIFY(!w.isMoving());
        QTest::qWait(300);
        QCOMPARE(f.backend.requestsTo("POST", kPayments).size(), 1);
    }

    // A payment whose workspace is closed while it is on its way still reaches the cashier: the
    // log and a toast on the window now shown.
    void anOutcomeAfterTheWorkspaceClosedIsReported()
    {
        FailureLog failures;
        Fixture f(object(kInvoice));
        f.backend.reply("POST", kPayments, 201, kCollected).delay(400);
        QWidget desk;
        desk.resize(800, 600);
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        // On the heap so that the test can destroy it in mid-payment, while the api and the
        // backend in `f` live on.
        auto *w = new InvoiceWorkspaceDialog(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(*w, f.backend);
        QDialog *d = typePayment(*w);
        QVERIFY(d);
        clickAsUser(actionOf(d));
        // The request has to have reached the backend before the workspace goes; otherwise the
        // test would be about a payment that was never sent.
        QTRY_COMPARE(f.backend.requestsTo("POST", kPayments).size(), 1);
        delete w;
        desk.activateWindow();
        QTRY_VERIFY(failures.lines().contains(QStringLiteral("Payment collected")));
    }

    // What the payment dialog refuses before anything is sent, and says why.
    void slipsInTheAmountAreToldBeforeSending_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::newRow("exponent") << "1e9" << "Amount: enter a plain number such as 12.5.";
        QTest::newRow("negative") << "-5" << "Amount cannot be negative.";
        // The comma is neither read as a decimal point (12.5) nor dropped (1250); the entry is
        // refused.
        QTest::newRow("comma for the point") << "12,50" << "Amount: enter a plain number such as 12.5.";
        // Above 9,223,372,036,854,775,807, the largest signed 64-bit number, so it must be refused
        // and not wrap round.
        QTest::newRow("twenty digits") << "12345678901234567890" << "Amount is too large.";
        QTest::newRow("three places") << "10.005" << "Amount: at most 2 decimal places.";
        QTest::newRow("zero") << "0" << "Amount: enter a number above 0.";
        QTest::newRow("hex") << "0x10" << "Amount: enter a plain number such as 12.5.";
    }
    void slipsInTheAmountAreToldBeforeSending()
    {
        QFETCH(QString, typed);
        QFETCH(QString, told);
        Fixture f(object(kInvoice));
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        clickAsUser(visible<QPushButton>(&w, QStringLiteral("collectPayment")));
        QDialog *d = nullptr;
        QTRY_VERIFY((d = shownTitled(QStringLiteral("Collect Payment"), &w)));
        replaceAsUser(d->findChild<TextField *>(QStringLiteral("amount")), typed);
        // The lookup gives null while no problem is shown, and QTRY_COMPARE evaluates this again
        // and again as it waits. An empty text stands in until the label appears.
        QTRY_COMPARE(visible<QLabel>(d, QStringLiteral("amountProblem")) ? visible<QLabel>(d, QStringLiteral("amountProblem"))->text()
                                                                           : QString(),
                     told);
        QVERIFY(!actionOf(d)->isEnabled());
        // Two decimal places are still allowed, and correcting the entry in the same dialog has to
        // clear the message and bring the button back.
        replaceAsUser(d->findChild<TextField *>(QStringLiteral("amount")), QStringLiteral("15000.50"));
        QTRY_VERIFY(!visible<QLabel>(d, QStringLiteral("amountProblem")));
        QVERIFY(actionOf(d)->isEnabled());
        d->reject();
        QVERIFY(f.backend.requestsTo("POST", kPayments).isEmpty());
    }
};

// Creates the application object that qApp refers to in initTestCase. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(BillingWriteFaults)
#include "tst_billing_write_faults.moc"
