// Supervised changes and printing in the invoice workspace: voiding and reducing a line, refunds,
// the supervisor's one-time verification, and the invoice and receipt pages.
#include "kit/kit_style.h"
#include "kit/page_printer.h"
#include "kit/web_kit.h"
#include "screens/billing/invoice_workspace.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recording_printing.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// The figures are chosen to be told apart: lines of 30,000 + 100,000 + 0 make the total of
// 130,000, and 100,000 paid less 30,000 refunded leaves 70,000. One quantity is text, one is zero.
// The payment has only createdAt and the refund only receivedAt, so a mix-up of the two shows.
const char *kInvoice = R"({"id": "INV1", "invoiceNumber": "INV/2024 001", "status": "PART_PAID", "totalAmount": 130000,
  "createdAt": "2025-03-07T09:00:00Z", "visitCode": "VC-1",
  "patient": {"id": "P1", "firstName": "Grace", "lastName": "Namubiru", "patientCode": "PT-1"},
  "visit": {"visitCode": "V-9", "billMode": "INSURANCE", "coPayPercent": 20, "toSeeDoctorName": "Dr. Kato"},
  "items": [{"id": "L1", "description": "Amoxicillin", "quantity": 3, "unitPrice": 10000, "lineTotal": 30000},
            {"id": "L2", "description": "Dressing", "quantity": "2.5", "unitPrice": 40000, "lineTotal": 100000},
            {"id": "L3", "description": "Consultation", "quantity": 0, "unitPrice": 0, "lineTotal": 0}],
  "payments": [{"id": "pmt-20xk-77", "amount": 100000, "method": "CASH", "createdAt": "2025-03-07T09:30:00Z"},
               {"id": "r1", "amount": -30000, "method": "CASH", "receivedAt": "2025-03-07T10:00:00Z"}]})";

// Distinctive enough to be searched for in log lines and toasts without a chance match.
const QString kPassword = QStringLiteral("s3cret-supervisor-pw");

json::object object(const char *text) { return json::parse(text).as_object(); }

QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// Found by its label, as the dialog's other buttons are not told apart here by object name. Null
// when no button says exactly "Cancel".
QPushButton *cancel(QDialog *d)
{
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Cancel"))
            return b;
    return nullptr;
}

// Gives the body as text, so comparisons are strict about the order of keys and about 70000
// against "70000". A request without a JSON body gives an empty string, which matches none of the
// expected bodies.
std::string body(const FakeBackend::Request &r) { return r.jsonBody ? json::serialize(*r.jsonBody) : std::string(); }

// A backend with every reply the workspace loads, and the workspace shown on it. The constructor
// returns before loading is over, so a test calls settle() before it looks at anything.
struct Workspace
{
    explicit Workspace(const QString &role, const char *invoice = kInvoice)
    {
        backend.reply("GET", "/api/invoices/INV1", 200, object(invoice));
        backend.reply("GET", "/api/patients/P1/wallet", 200, object(R"({"balance": 2500})"));
        backend.reply("GET", "/api/patients/P1/wallet/transactions", 200, json::array());
        backend.reply("GET", "/api/patients/P1/insurance-summary", 200, object(R"({"hasInsurance": false})"));
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::array());
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
        backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": 3700})"));
        api = backend.makeApi();
        dialog = std::make_unique<InvoiceWorkspaceDialog>(api.get(), QStringLiteral("INV1"), role);
        dialog->show();
    }
    // Waits for the invoice, then for the exchange rate to have been asked for, and then a little
    // longer for answers still being handled. A QTRY_VERIFY that fails returns from this method
    // only, so the test marks the failure but runs on.
    void settle()
    {
        QTRY_VERIFY(dialog->invoice().has_value());
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/finance/usd-rate").isEmpty());
        QTest::qWait(20);
    }
    // The order matters: members are destroyed from the last to the first, so the dialog goes
    // before the api it points to, and the api before its backend.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<InvoiceWorkspaceDialog> dialog;
};

// Presses the bin of line `id` and waits for the "Void Line Item" dialog; none when it did not open.
QDialog *openVoid(Workspace &w, const char *id)
{
    // The line must have a bin, so the role has to be one that may edit lines; for a NURSE there
    // is no such button to press.
    w.dialog->findChild<QToolButton *>(QStringLiteral("voidLine:") + QLatin1String(id))->click();
    QDialog *line = nullptr;
    (void)QTest::qWaitFor([&] { return (line = dialogTitled(QStringLiteral("Void Line Item"))) != nullptr; }, 5000);
    return line;
}

// Catches the addresses the program would open in the browser while it lives.
struct CaughtAddresses
{
    // The opener holds `this`, so the object has to stay where it was made. Declared before the
    // Workspace in a test, it outlives the dialog, and its destructor puts an empty opener back so
    // that no later test calls into a dead object.
    CaughtAddresses()
    {
        WebKit::setOpenerForTests([this](const QUrl &url) {
            opened << url;
            // Tells the caller that the address was opened, so the program goes on as after a
            // success.
            return true;
        });
    }
    ~CaughtAddresses() { WebKit::setOpenerForTests({}); }
    QList<QUrl> opened;
};

// Verifies in the open supervisor dialog; answers the dialog.
QDialog *verifyWith(const char *reply, FakeBackend &backend)
{
    QDialog *d = nullptr;
    // On failure QTRY_VERIFY executes a plain return, which a function that returns a pointer
    // cannot contain. The lambda takes that return, and the null check below passes the failure on
    // to the caller.
    [&] { QTRY_VERIFY((d = dialogTitled(QStringLiteral("Supervisor approval required")))); }();
    if (!d)
        return nullptr;
    // Scripted anew on each call, so one dialog can be refused and later approved with different
    // answers.
    backend.reply("POST", "/api/audit/verify-supervisor", 200, json::parse(reply));
    // The spaces around the address are on purpose: the expected request bodies have it without
    // them.
    d->findChild<TextField *>(QStringLiteral("supervisorEmail"))->setText(QStringLiteral("  boss@clinic.test "));
    d->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->setText(kPassword);
    // The answer has not arrived when this returns. Callers wait for the error text, the name or
    // the enabled button before they go on.
    d->findChild<QPushButton *>(QStringLiteral("verifySupervisor"))->click();
    return d;
}

} // namespace

// Most checks here compare whole request bodies, so a field that is added, renamed or sent in
// another type fails a test.
class InvoiceChanges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Takes two changes through the same workspace, the void of L1 and the reduction of L2, to
    // show that each one needs its own verification.
    void reduceThenVoidUnderAFreshVerification()
    {
        FailureLog failures;
        Workspace w(QStringLiteral("CASHIER"));
        w.settle();
        w.backend.reply("DELETE", "/api/invoice-items/L1", 200, json::object());
        w.backend.reply("PATCH", "/api/invoice-items/L2/qty", 200, json::object());

        // Quantity 3: reducing offers 2; ticked and then unticked again voids the whole line.
        QDialog *line = openVoid(w, "L1");
        QVERIFY(line);
        QCOMPARE(line->findChild<QLabel *>(QStringLiteral("currentLine"))->text(), QStringLiteral("Current: Qty 3 × UGX 10,000 = UGX 30,000"));
        auto *reduce = line->findChild<QCheckBox *>(QStringLiteral("reduce"));
        QVERIFY(reduce);
        reduce->setChecked(true);
        QCOMPARE(line->findChild<TextField *>(QStringLiteral("newQuantity"))->text(), QStringLiteral("2"));
        reduce->setChecked(false);
        // Unticking leaves a void of the whole line, which still lacks a reason. Spaces alone do
        // not count as one, and the spaces round "Not given" are gone from the body that is sent.
        QVERIFY(!action(line)->isEnabled());
        line->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("   "));
        QVERIFY(!action(line)->isEnabled());
        line->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("  Not given  "));
        QVERIFY(action(line)->isEnabled());
        action(line)->click();

        // A refusal without a message, a "true" that is text, then the real thing.
        QDialog *sup = verifyWith(R"({"verified": false})", w.backend);
        QTRY_COMPARE(sup->findChild<QLabel *>(QStringLiteral("supervisorError"))->text(), QStringLiteral("Verification failed"));
        QVERIFY(!action(sup)->isEnabled());
        // Only a real JSON true approves. This answer even carries a token, T0, yet it is treated
        // as a refusal and its message is shown; the void below goes out with T1.
        sup = verifyWith(R"({"verified": "true", "verificationToken": "T0", "message": "Try again"})", w.backend);
        QTRY_COMPARE(sup->findChild<QLabel *>(QStringLiteral("supervisorError"))->text(), QStringLiteral("Try again"));
        sup = verifyWith(R"({"verified": true, "verificationToken": "T1", "supervisorName": "Ruth Atim"})", w.backend);
        QTRY_COMPARE(sup->findChild<QLabel *>(QStringLiteral("supervisorVerified"))->text(), QStringLiteral("Verified: Ruth Atim"));
        // Once verified, the entry fields are hidden, so the name shown stays tied to the details
        // that were checked.
        QVERIFY(!sup->findChild<TextField *>(QStringLiteral("supervisorEmail"))->isVisibleTo(sup));
        QVERIFY(action(sup)->isEnabled());
        // Three verifications have been sent by now; the last is the one that was approved.
        const auto check = w.backend.requestsTo("POST", "/api/audit/verify-supervisor").last();
        // The approval is asked for this change: the line's void.
        QCOMPARE(body(check), (R"({"supervisorEmail":"boss@clinic.test","password":")" + kPassword.toStdString()
                               + R"(","action":"VOID_LINE","subjectId":"L1"})"));
        action(sup)->click();
        QTRY_COMPARE(w.backend.requestsTo("DELETE", "/api/invoice-items/L1").size(), 1);
        // The void carries the token of the approval just given and the trimmed reason, and no
        // quantity.
        QCOMPARE(body(w.backend.requestsTo("DELETE", "/api/invoice-items/L1").at(0)), std::string(R"({"supervisorToken":"T1","reason":"Not given"})"));
        QTRY_COMPARE(lastToast(w.dialog.get()), QStringLiteral("Item updated"));
        QTRY_VERIFY(!w.dialog->isMoving());

        // Quantity "2.5": the new quantity starts at 1; a cleared one is sent as 1; a new token is asked.
        w.backend.clear();
        line = openVoid(w, "L2");
        QVERIFY(line);
        // L2 has its quantity as the text "2.5", so this also shows that a number sent as text is
        // understood.
        line->findChild<QCheckBox *>(QStringLiteral("reduce"))->setChecked(true);
        QCOMPARE(line->findChild<TextField *>(QStringLiteral("newQuantity"))->text(), QStringLiteral("1"));
        line->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("Half used"));
        // A part or a figure with an exponent is no quantity: "Next" stays off.
        for (const QString &slip : {QStringLiteral("1.5"), QStringLiteral("1e3"), QStringLiteral("-1")}) {
            line->findChild<TextField *>(QStringLiteral("newQuantity"))->setText(slip);
            QTRY_VERIFY(!action(line)->isEnabled());
        }
        line->findChild<TextField *>(QStringLiteral("newQuantity"))->setText(QString());
        QTRY_VERIFY(action(line)->isEnabled());
        action(line)->click();
        sup = verifyWith(R"({"verified": true, "verificationToken": "T2", "supervisorName": "Ruth Atim"})", w.backend);
        QTRY_VERIFY(action(sup)->isEnabled());
        action(sup)->click();
        QTRY_COMPARE(w.backend.requestsTo("PATCH", "/api/invoice-items/L2/qty").size(), 1);
        // The quantity goes as a JSON number, while a refund's amount goes as text; the comparison
        // holds both to that.
        QCOMPARE(body(w.backend.requestsTo("PATCH", "/api/invoice-items/L2/qty").at(0)),
                 std::string(R"({"newQuantity":1,"supervisorToken":"T2","reason":"Half used"})"));
        // Exactly one new verification since the record was emptied: T1 was not used again for
        // this line, and T2 was not asked for twice.
        QCOMPARE(w.backend.requestsTo("POST", "/api/audit/verify-supervisor").size(), 1);
        QTRY_VERIFY(!w.dialog->isMoving());

        // The password reached the one request body and nothing the user or the log sees.
        for (const QString &line : failures.lines())
            QVERIFY(!line.contains(kPassword));
        for (QLabel *toast : w.dialog->window()->findChildren<QLabel *>(QStringLiteral("toast")))
            QVERIFY(!toast->text().contains(kPassword));
    }

    // A supervisor whose account has an authenticator is asked for its code: the field appears, and
    // the code typed there goes with the next verification (and never before it was asked for).
    void aSupervisorsCodeIsAskedWhenTheAccountHasOne()
    {
        Workspace w(QStringLiteral("CASHIER"));
        w.settle();
        QDialog *line = openVoid(w, "L1");
        QVERIFY(line);
        typeAsUser(line->findChild<TextField *>(QStringLiteral("reason")), QStringLiteral("Not given"));
        clickAsUser(action(line));

        const QString asked = QStringLiteral("Enter the 6-digit code from the supervisor\u2019s authenticator app.");
        // Kept in a named string, because verifyWith receives only a pointer into it and the text
        // has to live until the call is over.
        const std::string askReply = json::serialize(jobject({{"verified", false}, {"codeRequired", true}, {"message", asked}}));
        QDialog *sup = verifyWith(askReply.c_str(), w.backend);
        auto *code = sup->findChild<TextField *>(QStringLiteral("supervisorCode"));
        QVERIFY(code);
        QTRY_VERIFY(code->isVisibleTo(sup));
        QCOMPARE(sup->findChild<QLabel *>(QStringLiteral("supervisorError"))->text(), asked);
        QVERIFY(!action(sup)->isEnabled());
        // The key must be absent altogether from the first request, not present and empty.
        QVERIFY(!json::parse(body(w.backend.requestsTo("POST", "/api/audit/verify-supervisor").last())).as_object().contains("code"));

        // Spaces and dashes are dropped and the rest is cut at six digits: "12 34-567" holds
        // 1234567, of which 123456 stays.
        typeAsUser(code, QStringLiteral("12 34-567"));
        QCOMPARE(code->text(), QStringLiteral("123456"));
        w.backend.reply("POST", "/api/audit/verify-supervisor", 200,
                        json::parse(R"({"verified": true, "verificationToken": "T9", "supervisorName": "Ruth Atim"})"));
        // Pressed directly and not through verifyWith, which would fill in the address and
        // password again. The request below shows that both were kept from the first try.
        clickAsUser(sup->findChild<QPushButton *>(QStringLiteral("verifySupervisor")));
        QTRY_COMPARE(sup->findChild<QLabel *>(QStringLiteral("supervisorVerified"))->text(), QStringLiteral("Verified: Ruth Atim"));
        QCOMPARE(body(w.backend.requestsTo("POST", "/api/audit/verify-supervisor").last()),
                 R"({"supervisorEmail":"boss@clinic.test","password":")" + kPassword.toStdString()
                     + R"(","action":"VOID_LINE","subjectId":"L1","code":"123456"})");
    }

    // Shows that an approval changes nothing by itself: the token has been given, yet cancelling
    // the dialog sends no delete.
    void cancelAfterVerifyingAbandonsTheChange()
    {
        Workspace w(QStringLiteral("ACCOUNTANT"));
        w.settle();
        QDialog *line = openVoid(w, "L3");
        QVERIFY(line);
        QVERIFY(!line->findChild<QCheckBox *>(QStringLiteral("reduce"))); // quantity 0: only a void
        line->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("Duplicate"));
        action(line)->click();
        QDialog *sup = verifyWith(R"({"verified": true, "verificationToken": "T9", "supervisorName": "Ruth"})", w.backend);
        QTRY_VERIFY(action(sup)->isEnabled());
        cancel(sup)->click();
        QTRY_VERIFY(!w.dialog->isMoving());
        // Leaves time for a delete that wrongly follows the cancel; without the wait the empty
        // record would prove little.
        QTest::qWait(50);
        QVERIFY(w.backend.requestsTo("DELETE", "/api/invoice-items/L3").isEmpty());
        // Line editors see the bins; a NURSE does not, nor a refund.
        Workspace nurse(QStringLiteral("NURSE"));
        // The buttons must be looked for after loading is over, since before that their absence
        // says nothing about the role.
        nurse.settle();
        QVERIFY(!nurse.dialog->findChild<QToolButton *>(QStringLiteral("voidLine:L1")));
        QVERIFY(!nurse.dialog->findChild<QPushButton *>(QStringLiteral("refund")));
        Workspace cashier(QStringLiteral("CASHIER"));
        cashier.settle();
        // A cashier may void lines, as the first test does, but is not offered refunds.
        QVERIFY(!cashier.dialog->findChild<QPushButton *>(QStringLiteral("refund")));
    }

    // The amount offered is what was paid less what was already refunded: 100,000 - 30,000 =
    // 70,000. The total of 130,000 plays no part in it.
    void refundTheNetAmountPaid()
    {
        Workspace w(QStringLiteral("ACCOUNTANT"));
        w.settle();
        w.backend.reply("POST", "/api/invoices/INV1/refund", 201, json::object());
        QPushButton *refund = shownIn<QPushButton>(w.dialog.get(), QStringLiteral("refund"));
        QVERIFY(refund);
        refund->click();
        QDialog *d = nullptr;
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Process Refund"))));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("refundAmount"))->text(), QStringLiteral("UGX 70,000"));
        // The balance of 2,500 comes from the wallet reply in Workspace and is only shown; it does
        // not change what is refunded.
        QCOMPARE(d->findChild<QCheckBox *>(QStringLiteral("toWallet"))->text(),
                 QStringLiteral("Also credit refund amount to patient wallet (bal: UGX 2,500)"));
        QVERIFY(!action(d)->isEnabled());
        d->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral(" Overcharged "));
        d->findChild<QCheckBox *>(QStringLiteral("toWallet"))->setChecked(true);
        action(d)->click();
        QDialog *sup = verifyWith(R"({"verified": true, "verificationToken": "R1", "supervisorName": "Ruth"})", w.backend);
        QTRY_VERIFY(action(sup)->isEnabled());
        action(sup)->click();
        QTRY_COMPARE(w.backend.requestsTo("POST", "/api/invoices/INV1/refund").size(), 1);
        // The amount goes as text without separators, although the dialog shows it as "UGX
        // 70,000".
        QCOMPARE(body(w.backend.requestsTo("POST", "/api/invoices/INV1/refund").at(0)),
                 std::string(R"({"amount":"70000","reason":"Overcharged","refundToWallet":true,"method":"CASH","supervisorToken":"R1"})"));
        QTRY_COMPARE(lastToast(w.dialog.get()), QStringLiteral("Refund processed"));
        QTRY_VERIFY(!w.dialog->isMoving());
    }

    // Whole shillings round up past what was paid: the refund offers and sends the amount paid itself.
    void refundOfAHalfShillingNeverExceedsThePaidAmount()
    {
        // The odd half shilling is the point: 12,500.5 in whole shillings is 12,501, half a
        // shilling more than was ever paid. The request has to carry "12500.5".
        Workspace w(QStringLiteral("ACCOUNTANT"), R"({"id": "INV1", "invoiceNumber": "INV-9", "status": "PAID",
          "totalAmount": 12500.5, "patient": {"id": "P1", "firstName": "Grace", "lastName": "N"},
          "items": [{"id": "L1", "description": "Dressing", "quantity": 1, "unitPrice": 12500.5, "lineTotal": 12500.5}],
          "payments": [{"id": "p1", "amount": 12500.5, "method": "CASH"}]})");
        w.settle();
        w.backend.reply("POST", "/api/invoices/INV1/refund", 201, json::object());
        QPushButton *refund = shownIn<QPushButton>(w.dialog.get(), QStringLiteral("refund"));
        QVERIFY(refund);
        clickAsUser(refund);
        QDialog *d = nullptr;
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Process Refund"))));
        typeAsUser(d->findChild<TextField *>(QStringLiteral("reason")), QStringLiteral("Duplicate charge"));
        QTRY_VERIFY(action(d)->isEnabled());
        clickAsUser(action(d));
        QDialog *sup = verifyWith(R"({"verified": true, "verificationToken": "R2", "supervisorName": "Ruth"})", w.backend);
        QVERIFY(sup);
        QTRY_VERIFY(action(sup)->isEnabled());
        clickAsUser(action(sup));
        QTRY_COMPARE(w.backend.requestsTo("POST", "/api/invoices/INV1/refund").size(), 1);
        QCOMPARE(body(w.backend.requestsTo("POST", "/api/invoices/INV1/refund").at(0)),
                 std::string(R"({"amount":"12500.5","reason":"Duplicate charge","refundToWallet":false,"method":"CASH","supervisorToken":"R2"})"));
        // The supervisor approved this refund of this invoice, by the amount it sends.
        const json::object asked = json::parse(body(w.backend.requestsTo("POST", "/api/audit/verify-supervisor").last())).as_object();
        QCOMPARE(json::serialize(json::object{{"action", asked.at("action")}, {"subjectId", asked.at("subjectId")}, {"amount", asked.at("amount")}}),
                 std::string(R"({"action":"REFUND","subjectId":"INV1","amount":"12500.5"})"));
        QTRY_VERIFY(!w.dialog->isMoving());
    }

    // Checks the figures first and the printed pages after, then loads the invoice again with
    // other payments to see where the receipt takes its number and method from.
    void printedPages()
    {
        CaughtAddresses browser;
        // Installed before the workspace is made, so both pages are recorded here and no print
        // dialog opens.
        RecordingPrinting *printing = RecordingPrinting::install();
        Workspace w(QStringLiteral("SITE_ADMIN"));
        w.settle();
        const ReceiptPrint receipt = w.dialog->receiptPrint();
        // Numbered from the last payment that is not a refund: the refund r1 after it numbers nothing.
        QCOMPARE(receipt.receiptNumber, QStringLiteral("PMT-20XK"));
        QCOMPARE(receipt.lines.at(2).quantity, Decimal(1));     // quantity 0 prints as 1
        QCOMPARE(receipt.lines.at(1).quantity, *Decimal::parse(u"2.5"));
        QCOMPARE(receipt.coPayPercentage, std::optional<Decimal>(Decimal(20)));
        // Net of the refund: 100,000 - 30,000.
        QCOMPARE(receipt.amountPaid, Money::shillings(70000));
        // The patient's share and not what is left to pay: 20% of 130,000 is 26,000. The 70,000
        // already received is not taken off.
        QCOMPARE(receipt.amountDue, Money::shillings(26000));
        QCOMPARE(receipt.siteName, QStringLiteral("Main Hospital"));
        // The first payment has only createdAt, so the receipt leaves its time empty.
        QVERIFY(!receipt.payments.at(0).receivedAt); // no fall-back to createdAt
        const InvoicePrint invoice = w.dialog->invoicePrint();
        // The role is printed with its underscore turned into a space.
        QCOMPARE(invoice.printedBy, QStringLiteral("SITE ADMIN"));
        // The other side of the split: 130,000 - 26,000 = 104,000, which is 100 - 20 = 80 percent.
        QCOMPARE(invoice.insurerAmount, Money::shillings(104000));
        QCOMPARE(invoice.insurerPercentage, Decimal(80));
        QCOMPARE(invoice.referringDoctor, QStringLiteral("Dr. Kato"));
        // The visit in kInvoice has no date. A dash is printed, and the invoice's own createdAt
        // does not stand in for it.
        QCOMPARE(invoice.visitDate, QStringLiteral("—"));

        // Both open the print dialog on their page, no browser: the invoice on A4, the receipt on
        // its 80 mm roll.
        w.dialog->findChild<QPushButton *>(QStringLiteral("printInvoice"))->click();
        QTRY_COMPARE(printing->printed.size(), 1);
        // The workspace is the parent, so the print dialog belongs to the window the user pressed
        // the button in.
        QCOMPARE(printing->printed.at(0).parent.data(), static_cast<QWidget *>(w.dialog.get()));
        QVERIFY(printing->printed.at(0).html.contains(QStringLiteral("INV/2024 001")));
        QCOMPARE(printing->printed.at(0).title, QStringLiteral("Invoice - INV/2024 001"));
        // The paper is worked out from the page's own HTML, so each document carries its size with
        // it.
        QCOMPARE(PagePrinter::suggestedLayout(printing->printed.at(0).html).pageSize().id(), QPageSize::A4);
        shown<QPushButton>(w.dialog.get(), QStringLiteral("printReceipt"))->click();
        QTRY_COMPARE(printing->printed.size(), 2);
        QCOMPARE(printing->printed.at(1).title, QStringLiteral("Cash Receipt - PMT-20XK"));
        const QPageLayout roll = PagePrinter::suggestedLayout(printing->printed.at(1).html);
        // Half a millimetre of tolerance allows for rounding when the page size is converted
        // between units.
        QVERIFY2(std::abs(roll.fullRect(QPageLayout::Millimeter).width() - 80) < 0.5,
                 qPrintable(QString::number(roll.fullRect(QPageLayout::Millimeter).width())));
        QVERIFY(browser.opened.isEmpty());

        // The receipt number from the first 8 characters of the last received payment's id, and
        // "Paid by" from its method, never from a refund made after it.
        json::object one = object(kInvoice);
        one["payments"] = json::parse(R"([{"id": "pmt-20xk-77", "amount": 1000, "method": "MOMO_MANUAL"},
                                          {"id": "ref-7a1c", "amount": -500, "method": "CARD_MANUAL"}])");
        // Replaces the reply and loads again in the open dialog; spawn starts the load and does
        // not wait for its end.
        w.backend.reply("GET", "/api/invoices/INV1", 200, one);
        spawn(w.dialog.get(), w.dialog->load());
        // The wait is on the method because that is what changes, from CASH to MOMO_MANUAL. The
        // receipt number is the same before and after, so waiting on it would pass on the old
        // invoice.
        QTRY_COMPARE(w.dialog->receiptPrint().paymentMethod, QStringLiteral("MOMO_MANUAL"));
        QCOMPARE(w.dialog->receiptPrint().receiptNumber, QStringLiteral("PMT-20XK"));
    }

    void payerSplit()
    {
        Workspace w(QStringLiteral("CASHIER"));
        w.settle();
        // With no payers stored, the dialog starts with a single row that carries the whole
        // 130,000.
        w.backend.reply("GET", "/api/invoices/INV1/payers", 200, json::array());
        w.backend.reply("GET", "/api/schemes", 200, json::parse(R"([{"id": "S1", "name": "Jubilee", "isActive": true},
                                                                   {"id": "S2", "name": "Old", "isActive": false}])"));
        w.backend.reply("PUT", "/api/invoices/INV1/payers", 200, json::array());
        w.dialog->findChild<QPushButton *>(QStringLiteral("payerSplit"))->click();
        QDialog *d = nullptr;
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Configure Payer Split"))));
        // Collected afresh on each call, since rows are added during the test. Hidden rows are
        // passed over, so an index counts only the rows the user sees.
        auto portions = [d] {
            QList<TextField *> out;
            for (QWidget *row : d->findChildren<QWidget *>(QStringLiteral("payerRow")))
                if (row->isVisibleTo(d))
                    out << row->findChild<TextField *>(QStringLiteral("portion"));
            return out;
        };
        QCOMPARE(portions().size(), 1);
        // The opening figure has one decimal place; a balanced one, further down, has two. Both
        // are compared as text.
        QCOMPARE(portions().at(0)->text(), QStringLiteral("130000.0"));
        d->findChild<QPushButton *>(QStringLiteral("addPayer"))->click();
        d->findChild<QPushButton *>(QStringLiteral("addPayer"))->click();
        QTRY_COMPARE(portions().size(), 3);
        // The dialog grows with its rows: every row shows, none behind a scroll bar.
        const auto allRowsShown = [d] {
            // A row counts as shown when it is at least as high as it asks to be and its lower
            // edge, measured in the viewport, does not lie below the viewport's own.
            QWidget *view = d->findChild<QScrollArea *>(QStringLiteral("dialogBody"))->viewport();
            for (QWidget *row : d->findChildren<QWidget *>(QStringLiteral("payerRow")))
                if (row->isVisibleTo(d)
                    && (row->height() < row->sizeHint().height() || row->mapTo(view, QPoint(0, row->height())).y() > view->height()))
                    return false;
            return true;
        };
        QTRY_VERIFY(allRowsShown());
        // Two of three: one row always keeps its place, so the split cannot be left without a
        // payer.
        int removable = 0;
        for (QPushButton *b : d->findChildren<QPushButton *>(QStringLiteral("removePayer")))
            removable += b->isVisibleTo(d);
        QCOMPARE(removable, 2);
        QComboBox *scheme = nullptr;
        for (QComboBox *c : d->findChildren<QComboBox *>(QStringLiteral("payerScheme")))
            if (c->isVisibleTo(d) && !scheme)
                scheme = c; // the second row's
        QCOMPARE(scheme->count(), 2); // "Choose..." and the one active scheme
        scheme->setCurrentIndex(1);
        portions().at(1)->setText(QStringLiteral("20000"));
        portions().at(2)->setText(QStringLiteral("30,000")); // counts as 0, sent as typed
        // Balancing sets the first row to the total less the others: 130,000 - 20,000 - 0 =
        // 110,000. "30,000" with its comma is no plain number and so adds nothing.
        d->findChild<QPushButton *>(QStringLiteral("autoBalance"))->click();
        QCOMPARE(portions().at(0)->text(), QStringLiteral("110000.00"));
        portions().at(2)->setText(QStringLiteral("200000"));
        // The others now come to 20,000 + 200,000, which is 90,000 over the total. The first row
        // stops at 0.00 and does not go negative.
        d->findChild<QPushButton *>(QStringLiteral("autoBalance"))->click();
        QCOMPARE(portions().at(0)->text(), QStringLiteral("0.00"));
        // Put back without balancing again, so the first row still holds 0.00 when the split is
        // sent.
        portions().at(2)->setText(QStringLiteral("30,000"));
        action(d)->click();
        QTRY_COMPARE(w.backend.requestsTo("PUT", "/api/invoices/INV1/payers").size(), 1);
        // The patient's row has null for its scheme, while the scheme row where none was chosen
        // has an empty text. Portions go as the text in the fields, unchanged.
        QCOMPARE(body(w.backend.requestsTo("PUT", "/api/invoices/INV1/payers").at(0)),
                 std::string(R"({"payers":[{"payerType":"PATIENT","schemeId":null,"portionAmount":"0.00"},)"
                             R"({"payerType":"SCHEME","schemeId":"S1","portionAmount":"20000"},)"
                             R"({"payerType":"SCHEME","schemeId":"","portionAmount":"30,000"}]})"));
        QTRY_COMPARE(lastToast(w.dialog.get()), QStringLiteral("Payer split saved"));
        QTRY_VERIFY(!w.dialog->isMoving());
    }

    void itemsAndDeposits()
    {
        Workspace w(QStringLiteral("CASHIER"));
        w.settle();
        w.backend.reply("GET", "/api/service-catalog", 200, json::parse(R"([{"id": 7, "name": "Malaria RDT", "price": "5000"},
                                                                           {"id": 8, "name": "Review", "price": null}])"));
        w.backend.reply("POST", "/api/invoices/INV1/items", 201, json::object());
        w.backend.reply("POST", "/api/patients/P1/wallet/deposit", 201, json::object());
        // The first round takes a service from the catalogue, the second types an item by hand in
        // a newly opened dialog.
        for (int round = 0; round < 2; ++round) {
            w.dialog->findChild<QPushButton *>(QStringLiteral("addItem"))->click();
            QDialog *d = nullptr;
            QTRY_VERIFY((d = dialogTitled(QStringLiteral("Add Invoice Item"))));
            auto *service = d->findChild<QComboBox *>(QStringLiteral("itemService"));
            // Entry 0 stands for no service, so the catalogue starts at 1.
            QCOMPARE(service->itemText(1), QStringLiteral("Malaria RDT — UGX 5,000"));
            if (round == 0) {
                // Choosing a priced service fills in the description and locks the price: the
                // label takes the place of the field, so the cashier cannot change it.
                service->setCurrentIndex(1);
                QCOMPARE(d->findChild<TextField *>(QStringLiteral("itemDescription"))->text(), QStringLiteral("Malaria RDT"));
                QVERIFY(d->findChild<QLabel *>(QStringLiteral("lockedPrice"))->isVisibleTo(d));
                QVERIFY(!d->findChild<TextField *>(QStringLiteral("itemPrice"))->isVisibleTo(d));
                // A part of a test is no quantity: named, and nothing can be sent until it is whole.
                d->findChild<TextField *>(QStringLiteral("itemQuantity"))->setText(QStringLiteral("2.5"));
                QTRY_VERIFY(!action(d)->isEnabled());
                QCOMPARE(d->findChild<QLabel *>(QStringLiteral("itemProblem"))->text(), QStringLiteral("Quantity: enter a whole number."));
                d->findChild<TextField *>(QStringLiteral("itemQuantity"))->setText(QStringLiteral("1"));
                QTRY_VERIFY(action(d)->isEnabled());
            } else {
                // The price of Review is null, so there is nothing to lock and the field comes
                // back.
                service->setCurrentIndex(2); // no price: editable
                QVERIFY(d->findChild<TextField *>(QStringLiteral("itemPrice"))->isVisibleTo(d));
                // Going back to entry 0 drops the service again; that is why the second request
                // has no serviceId.
                service->setCurrentIndex(0);
                d->findChild<TextField *>(QStringLiteral("itemDescription"))->setText(QStringLiteral(" Dressing "));
                d->findChild<TextField *>(QStringLiteral("itemPrice"))->setText(QStringLiteral("1500"));
                d->findChild<TextField *>(QStringLiteral("itemQuantity"))->setText(QStringLiteral("3"));
            }
            action(d)->click();
            // The record is not cleared between rounds, so the count grows to 1 and then to 2.
            QTRY_COMPARE(w.backend.requestsTo("POST", "/api/invoices/INV1/items").size(), round + 1);
            QTRY_VERIFY(!w.dialog->isMoving());
        }
        const auto items = w.backend.requestsTo("POST", "/api/invoices/INV1/items");
        // The catalogue has id 7 as a number, but it is sent as the text "7". The quantity is a
        // number and the price is text.
        QCOMPARE(body(items.at(0)), std::string(R"({"description":"Malaria RDT","quantity":1,"unitPrice":"5000","serviceId":"7"})"));
        QCOMPARE(body(items.at(1)), std::string(R"({"description":"Dressing","quantity":3,"unitPrice":"1500"})"));
        // The dialog was opened twice and the catalogue fetched once, so a change to it is not
        // seen until a new workspace is opened.
        QCOMPARE(w.backend.requestsTo("GET", "/api/service-catalog").size(), 1); // kept for the workspace's life

        w.dialog->findChild<QPushButton *>(QStringLiteral("deposit"))->click();
        QDialog *d = nullptr;
        QTRY_VERIFY((d = dialogTitled(QStringLiteral("Deposit to Patient Wallet"))));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("depositBalance"))->text(), QStringLiteral("Current balance: UGX 2,500"));
        // An exponent is refused here as it is in the payment dialog, so 1e9 never becomes a
        // thousand million.
        d->findChild<TextField *>(QStringLiteral("depositAmount"))->setText(QStringLiteral("1e9"));
        QTRY_VERIFY(!action(d)->isEnabled());
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("depositProblem"))->text(), QStringLiteral("Amount: enter a plain number such as 12.5."));
        // Spaces round a good number are accepted and do not reach the request.
        d->findChild<TextField *>(QStringLiteral("depositAmount"))->setText(QStringLiteral(" 5000 "));
        QTRY_VERIFY(action(d)->isEnabled());
        action(d)->click();
        QTRY_COMPARE(w.backend.requestsTo("POST", "/api/patients/P1/wallet/deposit").size(), 1);
        // Fields left untouched are sent as empty texts, not left out.
        QCOMPARE(body(w.backend.requestsTo("POST", "/api/patients/P1/wallet/deposit").at(0)),
                 std::string(R"({"amount":"5000","description":"","reference":""})"));
        QTRY_COMPARE(lastToast(w.dialog.get()), QStringLiteral("Deposit successful"));
        QTRY_VERIFY(!w.dialog->isMoving());
    }

    void onlinePaymentOrder()
    {
        CaughtAddresses browser;
        Workspace w(QStringLiteral("CASHIER"));
        w.settle();
        // Every reply comes with status 200, so success is judged by the body alone. No address, a
        // file: address and a bare path all count as failures; only the https address is opened.
        const QList<QPair<const char *, QString>> replies = {
            {R"({"message": null})", QStringLiteral("Error: Failed to initiate Pesapal payment")},
            {R"({"message": "Gateway down"})", QStringLiteral("Error: Gateway down")},
            {"{\"redirectUrl\": \"file:///etc/passwd\"}", QStringLiteral("Error: Failed to initiate Pesapal payment")},
            {R"({"redirectUrl": "/tmp/page.html"})", QStringLiteral("Error: Failed to initiate Pesapal payment")},
            {"{\"redirectUrl\": \"https://pay.example/checkout?x=1\"}", QStringLiteral("Pesapal payment page opened in your browser")},
        };
        for (const auto &[reply, toast] : replies) {
            w.backend.reply("POST", "/api/pesapal/submit-order", 200, json::parse(reply));
            w.dialog->findChild<QPushButton *>(QStringLiteral("pesapal"))->click();
            // The third and fourth replies give the same toast, so a toast left over from one
            // could satisfy the other; the count of five orders below shows that each press did
            // send its own.
            QTRY_COMPARE(lastToast(w.dialog.get()), toast);
            QTRY_VERIFY(!w.dialog->isMoving());
        }
        // Compares the whole list, so this also proves that the four failed replies opened
        // nothing.
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://pay.example/checkout?x=1"))});
        const auto orders = w.backend.requestsTo("POST", "/api/pesapal/submit-order");
        QCOMPARE(orders.size(), 5);
        // Asks for what is still owed: 130,000 less the 70,000 net paid is 60,000, sent as a
        // number. The patient in kInvoice has no phone or email, so both go as empty texts.
        QCOMPARE(body(orders.at(0)),
                 std::string(R"({"amount":60000,"currency":"UGX","countryCode":"UG","invoiceId":"INV1","patientId":null,)"
                             R"("phone":"","email":"","firstName":"Grace","lastName":"Namubiru","description":"Invoice INV/2024 001"})"));
    }
};

// The test class stands in this source file, so its .moc has to be included after it for the
// private slots to be found and run.
QTEST_MAIN(InvoiceChanges)
#include "tst_invoice_changes.moc"
