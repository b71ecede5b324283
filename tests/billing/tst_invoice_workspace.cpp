// The invoice workspace against the fake backend: the load, what it shows and to whom, and
// collecting a payment (amounts, methods, references, the cashier's limit, approvals, and a
// second collection pressed while the first runs).
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "billing/workspace_steps.h"
#include "screens/billing/invoice_workspace.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// The base invoice, parsed afresh and partly overwritten by most tests. The lines add up to the
// total, 60,000 + 40,000 + 0 = 100,000, and a 20% copay makes the patient's share 20,000. L2 gives
// its quantity and line total as strings where L1 gives numbers, so both spellings must read
// alike. L3 is a zero line charged to the insurer, which the payment dialog must not offer.
const char *kInsured = R"({"id": "INV1", "invoiceNumber": "INV-0001", "status": "ISSUED", "totalAmount": 100000,
  "patient": {"id": "P1", "firstName": "Grace", "lastName": "Namubiru", "patientCode": "PT-1"},
  "visit": {"visitCode": "V-9", "billMode": "INSURANCE", "coPayPercent": 20, "billNo": "B-7",
            "claimReferenceNo": "CLM-1", "memberCardNo": "MC-1"},
  "items": [{"id": "L1", "description": "Consultation", "quantity": 1, "unitPrice": 60000, "lineTotal": 60000},
            {"id": "L2", "description": "X-ray", "quantity": "1", "unitPrice": 40000, "lineTotal": "40000"},
            {"id": "L3", "description": "Cover", "quantity": 1, "unitPrice": 0, "lineTotal": 0, "payerType": "INSURANCE"}],
  "payments": []})";

// Parses on each call, so a test can change its copy without touching another's. The text must
// hold an object at the top level.
json::object object(const char *text) { return json::parse(text).as_object(); }

// A backend that answers every GET a full load of INV1 makes. Tests build it before the dialog, so
// that the dialog, which is handed the bare api pointer, is destroyed first. A test that needs
// another answer registers the same path again, and the later answer is the one served.
struct Fixture
{
    explicit Fixture(const json::object &invoice)
    {
        backend.reply("GET", "/api/invoices/INV1", 200, invoice);
        backend.reply("GET", "/api/patients/P1/wallet", 200, object(R"({"balance": 15000})"));
        json::array tx;
        // Seven transactions, more than the five rows the workspace lists, so the cut-off shows up
        // in the row count.
        for (int i = 0; i < 7; ++i)
            tx.push_back(json::object{{"type", i == 0 ? "DEPOSIT" : "PAYMENT"}, {"description", "t" + std::to_string(i)}, {"amount", 1000}});
        backend.reply("GET", "/api/patients/P1/wallet/transactions", 200, tx);
        backend.reply("GET", "/api/patients/P1/insurance-summary", 200,
                      object(R"({"hasInsurance": true, "insurerName": "Jubilee", "policy": {"policyNumber": "JH-9"},
                                 "coveragePercentage": 80, "patientPercentage": 20})"));
        // One active and one suspended account: GA1 can be charged, while GA2 must be listed but
        // not selectable.
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200,
                      json::parse(R"([{"id": "GA1", "name": "Okello Family", "type": "FAMILY", "ownerName": "Moses",
                                       "status": "ACTIVE", "balance": 5000, "creditLimit": 1000},
                                      {"id": "GA2", "name": "Old", "type": "ANC", "status": "SUSPENDED", "balance": 0}])"));
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
        backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": null})"));
        api = backend.makeApi();
    }
    FakeBackend backend;
    // Declared after the backend it comes from, so it is destroyed before it.
    std::unique_ptr<DesktopApi> api;
};

QString textOf(const QWidget *root, const QString &name)
{
    auto *label = visible<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// The cards use the same label names inside, such as statValue, so the card is found first and the
// label is then looked up within it. Only the card goes through the visibility lookup; the inner
// label just has to exist.
QString card(const QWidget *root, const char *name, const char *part)
{
    auto *box = visible(root, QString::fromLatin1(name));
    if (!box)
        return QStringLiteral("<none>");
    auto *label = box->findChild<QLabel *>(QString::fromLatin1(part));
    return label ? label->text() : QStringLiteral("<none>");
}

// Reads the display text of one column from the table's model, top to bottom. Without a visible
// table the list is empty, which fails any comparison with expected rows.
QStringList column(const QWidget *root, int col)
{
    auto *table = visible<RecordsTable>(root, QStringLiteral("lineTable"));
    QStringList out;
    if (!table)
        return out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, col).data().toString();
    return out;
}

QStringList headers(const QWidget *root)
{
    auto *table = visible<RecordsTable>(root, QStringLiteral("lineTable"));
    QStringList out;
    // The null check sits in the loop condition, so a missing table gives an empty list here too.
    for (int c = 0; table && c < table->model()->columnCount(); ++c)
        out << table->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The payment dialog is a window of its own, so it is searched for among the application's
// top-level widgets. The visibility test skips a dialog that was closed but not yet deleted, which
// matters to tests that open a payment twice.
QDialog *payDialog(const QWidget *workspace)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d != workspace && d->isVisible() && d->windowTitle() == QLatin1String("Collect Payment"))
            return d;
    return nullptr;
}

// Presses "Collect Payment" and waits for the payment dialog it opens; none when it did not open.
QDialog *openPayment(InvoiceWorkspaceDialog &w)
{
    // The button must be on screen, since the lookup is dereferenced at once. A click on a
    // disabled button does nothing, and the wait below then runs its five seconds and gives null.
    visible<QPushButton>(&w, QStringLiteral("collectPayment"))->click();
    // Set by the wait's condition, so the result of the wait itself can be dropped: null already
    // means that it timed out.
    QDialog *d = nullptr;
    (void)QTest::qWaitFor([&] { return (d = payDialog(&w)) != nullptr; }, 5000);
    return d;
}

// Keeps the requests that change something, in the order they were sent. A collection is followed
// by a reload, so counting all requests would mix its GETs into the figure. The entries are copies
// and stay valid after the backend's record is cleared.
QList<FakeBackend::Request> posts(const FakeBackend &backend)
{
    QList<FakeBackend::Request> out;
    for (const auto &r : backend.requests())
        if (r.method == QLatin1String("POST"))
            out << r;
    return out;
}

// Comparing the serialized text pins down the order of the keys and the type of each value as
// well, for example that an amount travels as the string "20000" and not as a number. A request
// without a JSON body gives an empty string.
std::string body(const FakeBackend::Request &r) { return r.jsonBody ? json::serialize(*r.jsonBody) : std::string(); }

} // namespace

// The tests share no members: each builds its own backend and workspace. Those that collect follow
// one path: load, open the payment, fill it in, clear the recorded requests, press the action,
// then check what was posted. Clearing just before the press is what lets them count posts from
// zero.
class InvoiceWorkspace : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test. The style sheet is set on the application, so
    // it applies to every dialog built later.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void loadsInOrderAndShowsTheInvoice()
    {
        json::object invoice = object(kInsured);
        // The second entry is negative and has neither a date nor a reference. It lowers the paid
        // sum to 70,000 - 10,000 = 60,000, and its missing date has to show as a dash.
        invoice["payments"] = json::parse(R"([{"id": "PM1", "amount": 70000, "method": "CASH", "createdAt": "2025-03-07T09:00:00Z", "reference": "Bill No: B-7"},
                                              {"id": "PM2", "amount": -10000, "method": "CASH"}])");
        Fixture f(invoice);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        QStringList order;
        for (const auto &r : f.backend.requests())
            order << r.path;
        // The whole sequence is compared, so an extra, missing or reordered request fails. The
        // sites have to come before the dollar rate, because the rate is asked for with the id of
        // the site they return, here S1.
        QCOMPARE(order, (QStringList{"/api/invoices/INV1", "/api/patients/P1/wallet", "/api/patients/P1/wallet/transactions",
                                     "/api/patients/P1/insurance-summary", "/api/group-accounts/by-patient/P1", "/api/sites",
                                     "/api/finance/usd-rate"}));
        QCOMPARE(f.backend.requests().last().queryValue(QStringLiteral("site_id")), QStringLiteral("S1"));

        QCOMPARE(textOf(&w, QStringLiteral("workspaceTitle")), QStringLiteral("INV-0001  ·  Grace Namubiru  ·  Visit V-9"));
        QCOMPARE(textOf(&w, QStringLiteral("insuranceBand")), QStringLiteral("Jubilee  ·  Policy: JH-9  ·  80% Coverage, patient pays 20%"));
        QCOMPARE(card(&w, "card:insurer", "statLabel"), QStringLiteral("Insurance (80%)"));
        QCOMPARE(card(&w, "card:insurer", "statValue"), QStringLiteral("UGX 80,000"));
        QCOMPARE(card(&w, "card:patient", "statLabel"), QStringLiteral("Patient Copay (20%)"));
        // The copay is 20% of 100,000, so 20,000, and the 60,000 paid net covers it.
        QCOMPARE(card(&w, "card:patient", "copayNote"), QStringLiteral("Copay collected ✓"));
        QCOMPARE(card(&w, "card:wallet", "statValue"), QStringLiteral("UGX 15,000"));
        // 60,000 paid net over 60,000 / 40,000 / 0.
        QCOMPARE(headers(&w), (QStringList{"Description", "Qty", "Price", "Total", "Status", ""})); // the last: line voids
        QCOMPARE(column(&w, 4), (QStringList{"✓ PAID", "◌ BALANCE DUE", "✓ PAID"}));
        QCOMPARE(column(&w, 1), (QStringList{"1", "1", "1"}));
        QStringList payments;
        // findChildren also returns hidden labels, so each one is checked for visibility relative
        // to the workspace before its text counts.
        for (QLabel *l : w.findChildren<QLabel *>(QStringLiteral("payment")))
            if (l->isVisibleTo(&w))
                payments << l->text();
        QCOMPARE(payments, (QStringList{"UGX 70,000 via CASH", "UGX -10,000 via CASH"}));
        QStringList whens;
        for (QLabel *l : w.findChildren<QLabel *>(QStringLiteral("paymentWhen")))
            if (l->isVisibleTo(&w))
                whens << l->text();
        // Only the ending is compared, which leaves the test independent of how the date and time
        // before it are written.
        QVERIFY(whens.at(0).endsWith(QStringLiteral(" · Bill No: B-7")));
        QCOMPARE(whens.at(1), QStringLiteral("—"));
        int walletRows = 0;
        // Adds one for each visible label, as the bool converts to 0 or 1.
        for (QLabel *l : w.findChildren<QLabel *>(QStringLiteral("walletAmount")))
            walletRows += l->isVisibleTo(&w);
        QCOMPARE(walletRows, 5);
        QVERIFY(!visible(&w, QStringLiteral("fullyPaid")));
    }

    void theRecordedInvoiceShowsItsLinesAndPayments()
    {
        // A part-paid cash invoice as the seeded stand-in answers it; the patient's wallet and
        // accounts are empty here.
        const json::value invoice = FakeBackend::recorded("billing-invoice");
        // The expected texts below are worked out from the recording itself, so its names and
        // amounts may change without an edit here. The recording must still hold at least one
        // payment and leave the invoice open to collection, or the checks further down fail.
        const J inv(invoice);
        const QString id = inv["id"].str();
        const QString patient = inv["patient"]["id"].str();
        FakeBackend backend;
        backend.replyRecorded("GET", QStringLiteral("/api/invoices/") + id, "billing-invoice");
        // The recorded patient's id goes into these paths, as the workspace asks with the id it
        // finds in the invoice. A fixed id would leave those requests without an answer.
        backend.reply("GET", QStringLiteral("/api/patients/%1/wallet").arg(patient), 200, object(R"({"balance": 0})"));
        backend.reply("GET", QStringLiteral("/api/patients/%1/wallet/transactions").arg(patient), 200, json::array());
        backend.reply("GET", QStringLiteral("/api/patients/%1/insurance-summary").arg(patient), 200, object(R"({"hasInsurance": false})"));
        backend.reply("GET", QStringLiteral("/api/group-accounts/by-patient/") + patient, 200, json::array());
        backend.replyRecorded("GET", "/api/sites", "sites");
        backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": null})"));
        auto api = backend.makeApi();
        InvoiceWorkspaceDialog w(api.get(), id, QStringLiteral("CASHIER"));
        showLoaded(w, backend);

        QCOMPARE(textOf(&w, QStringLiteral("workspaceTitle")),
                 inv["invoiceNumber"].str() + QStringLiteral("  ·  ") + inv["patient"]["firstName"].str() + QLatin1Char(' ')
                     + inv["patient"]["lastName"].str() + QStringLiteral("  ·  Visit ") + inv["visit"]["visitCode"].str());
        QStringList descriptions;
        for (const json::value &line : inv["items"].value()->as_array())
            descriptions << J(line)["description"].str();
        QCOMPARE(column(&w, 0), descriptions);
        Money paid;
        QStringList payments;
        for (const json::value &p : inv["payments"].value()->as_array()) {
            paid = paid + Money::of(J(p)["amount"].value());
            payments << Money::of(J(p)["amount"].value()).ugx() + QStringLiteral(" via ") + J(p)["method"].str();
        }
        // Without this, a recording with no payments would compare two empty lists and pass
        // without checking anything.
        QVERIFY(!payments.isEmpty());
        QStringList shown;
        for (QLabel *l : w.findChildren<QLabel *>(QStringLiteral("payment")))
            if (l->isVisibleTo(&w))
                shown << l->text();
        QCOMPARE(shown, payments);
        QCOMPARE(card(&w, "card:paid", "statValue"), paid.ugx());
        QCOMPARE(card(&w, "card:balance", "statValue"), (Money::of(inv["totalAmount"].value()) - paid).ugx());
        QVERIFY(visible<QPushButton>(&w, QStringLiteral("collectPayment"))->isEnabled());
    }

    void partPaidAndFullyPaid()
    {
        json::object invoice = object(kInsured);
        invoice["visit"] = json::object{{"billMode", "CASH"}};
        // Money is spread over the lines from the top. Of the 30,000 paid, 10,000 settles the
        // first line, the remaining 20,000 goes towards the second line's 25,000, and nothing is
        // left for the third. The balance is 40,000 - 30,000 = 10,000.
        invoice["items"] = json::parse(R"([{"id": "a", "lineTotal": 10000}, {"id": "b", "lineTotal": 25000}, {"id": "c", "lineTotal": 5000}])");
        invoice["totalAmount"] = 40000;
        invoice["payments"] = json::parse(R"([{"amount": "30000", "method": "CASH"}])");
        {
            Fixture f(invoice);
            InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QString());
            showLoaded(w, f.backend);
            QCOMPARE(column(&w, 4), (QStringList{"✓ PAID", "~ PART PAID 20,000 of 25,000", "◌ BALANCE DUE"}));
            QCOMPARE(card(&w, "card:paid", "statValue"), QStringLiteral("UGX 30,000"));
            QCOMPARE(card(&w, "card:balance", "statValue"), QStringLiteral("UGX 10,000"));
        }
        // Overpaid: 40,000 - 50,000 gives -10,000. The balance is shown as a negative figure and
        // not cut off at zero, and the collect button stays visible but disabled.
        invoice["payments"] = json::parse(R"([{"amount": 50000, "method": "CASH"}])");
        invoice["status"] = "PAID";
        Fixture f(invoice);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QString());
        showLoaded(w, f.backend);
        QVERIFY(visible(&w, QStringLiteral("fullyPaid")));
        QVERIFY(visible(&w, QStringLiteral("paidBand")));
        QCOMPARE(card(&w, "card:balance", "statValue"), QStringLiteral("UGX -10,000"));
        QVERIFY(!visible<QPushButton>(&w, QStringLiteral("collectPayment"))->isEnabled());

        // Nothing paid: no Status column.
        invoice["payments"] = json::array();
        // The status is still PAID from above, so the missing Status column and the noPayments
        // label follow from the empty payment list and not from the invoice's status.
        Fixture g(invoice);
        InvoiceWorkspaceDialog none(g.api.get(), QStringLiteral("INV1"), QString());
        showLoaded(none, g.backend);
        QCOMPARE(headers(&none), (QStringList{"Description", "Qty", "Price", "Total"}));
        QVERIFY(visible(&none, QStringLiteral("noPayments")));
    }

    // Five statuses by four roles make twenty rows. The button is expected for ISSUED and PAID
    // with every listed role but NURSE, so in six rows. An empty role counts as allowed, and
    // appears as "none" in the row's name.
    void whoSeesCollectPayment_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        for (const char *status : {"ISSUED", "PAID", "VOID", "VOIDED", "CANCELLED"}) {
            const bool open = QByteArray(status) == "ISSUED" || QByteArray(status) == "PAID";
            for (const char *role : {"NURSE", "", "CASHIER", "ACCOUNTANT"})
                QTest::addRow("%s %s", role[0] ? role : "none", status)
                    << QString::fromLatin1(role) << QString::fromLatin1(status) << (open && QByteArray(role) != "NURSE");
        }
    }
    void whoSeesCollectPayment()
    {
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(bool, shown);
        json::object invoice = object(kInsured);
        invoice["status"] = status.toStdString();
        Fixture f(invoice);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), role);
        w.show();
        // Waits for the invoice alone and not for the rest of the load, since the status and the
        // role already decide whether the button is there.
        QTRY_VERIFY(w.invoice().has_value());
        // The lookup returns a pointer, and QCOMPARE needs both sides to have the same type, hence
        // the conversion to bool.
        QCOMPARE(bool(visible(&w, QStringLiteral("collectPayment"))), shown);
        QVERIFY(visible(&w, QStringLiteral("close")));
    }

    void firstLoadFailsWithTheBackendsMessage()
    {
        FakeBackend backend;
        // The only answer registered. The load has to stop at this failure, and the short wait at
        // the end gives a wrongly continued load time to show itself in the request count.
        backend.reply("GET", "/api/invoices/INV1", 404, object(R"({"message": "Invoice not found."})"));
        auto api = backend.makeApi();
        InvoiceWorkspaceDialog w(api.get(), QStringLiteral("INV1"), QString());
        w.show();
        QTRY_COMPARE(textOf(&w, QStringLiteral("loadError")), QStringLiteral("Invoice not found."));
        QVERIFY(visible(&w, QStringLiteral("close")));
        QTest::qWait(50);
        QCOMPARE(backend.requests().size(), 1); // nothing else is asked
    }

    void withoutPatientNothingPersonalIsAsked()
    {
        json::object invoice = object(kInsured);
        // Without a patient there is no id to build the wallet, insurance and account paths from.
        // The load must skip those four requests, still ask for the sites and the rate, and show
        // the wallet as zero.
        invoice.erase("patient");
        Fixture f(invoice);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QString());
        showLoaded(w, f.backend);
        QStringList order;
        for (const auto &r : f.backend.requests())
            order << r.path;
        QCOMPARE(order, (QStringList{"/api/invoices/INV1", "/api/sites", "/api/finance/usd-rate"}));
        QCOMPARE(card(&w, "card:wallet", "statValue"), QStringLiteral("UGX 0"));
    }

    void collectTheCopayInCash()
    {
        Fixture f(object(kInsured));
        f.backend.reply("POST", "/api/invoices/INV1/payments", 201, json::object());
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        QDialog *d = openPayment(w);
        QVERIFY(d);
        // The amount starts at the patient's share and not at the whole balance: 20% of 100,000
        // with nothing paid yet.
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("amount"))->text(), QStringLiteral("20000"));
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("method"))->currentText(), QStringLiteral("Cash (UGX)"));
        QCOMPARE(textOf(d, QStringLiteral("billingSetup")), QStringLiteral("Reception billing setup: Insurance\nMember Card: MC-1\nClaim Ref: CLM-1"));
        QCOMPARE(textOf(d, QStringLiteral("splitLine")), QStringLiteral("Insurance pays 80%: UGX 80,000  ·  Patient copay 20%: UGX 20,000"));
        // The insurer's line is never offered: two payable lines, so a list.
        QVERIFY(d->findChild<QCheckBox *>(QStringLiteral("item:L1")));
        QVERIFY(!d->findChild<QCheckBox *>(QStringLiteral("item:L3")));
        d->findChild<TextField *>(QStringLiteral("reference"))->setText(QStringLiteral("R-1"));
        f.backend.clear();
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(posts(f.backend).size(), 1);
        // The reference is put together from the bill number, the claim reference and the typed
        // text, in that order and separated by bars.
        QCOMPARE(body(posts(f.backend).at(0)),
                 std::string(R"({"amount":"20000","method":"CASH","reference":"Bill No: B-7 | Claim Ref: CLM-1 | R-1"})"));
        QTRY_COMPARE(lastToast(&w), QStringLiteral("Payment collected"));
        // The record was cleared before the press, so this GET can only come from the reload that
        // follows the payment.
        QTRY_VERIFY(std::any_of(f.backend.requests().begin(), f.backend.requests().end(),
                                [](const auto &r) { return r.path == QLatin1String("/api/invoices/INV1") && r.method == QLatin1String("GET"); }));
        // The workspace and the backend are locals, so the test stays until the collection and its
        // reload are over before they are destroyed.
        QTRY_VERIFY(!w.isMoving());
    }

    void amountsFromItemsAndDollars()
    {
        json::object invoice = object(kInsured);
        // Replacing the visit drops the insurance details. With no copay the amount starts at the
        // full 100,000, and no bill number or claim reference goes into the posted reference.
        invoice["visit"] = json::object{{"billMode", "MPESA"}};
        Fixture f(invoice);
        f.backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": "3650.5"})"));
        f.backend.reply("POST", "/api/invoices/INV1/payments", 201, json::object());
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        QDialog *d = openPayment(w);
        QVERIFY(d);
        auto *method = d->findChild<QComboBox *>(QStringLiteral("method"));
        QCOMPARE(method->currentText(), QStringLiteral("Mobile Money (MTN / Airtel)"));
        auto *amount = d->findChild<TextField *>(QStringLiteral("amount"));
        QCOMPARE(amount->text(), QStringLiteral("100000"));
        // Ticked lines set the amount to their sum: 40,000 for L2, then 100,000 with L1 added.
        // With none ticked it goes back to the balance.
        d->findChild<QCheckBox *>(QStringLiteral("item:L2"))->setChecked(true);
        QCOMPARE(amount->text(), QStringLiteral("40000"));
        d->findChild<QCheckBox *>(QStringLiteral("item:L1"))->setChecked(true);
        QCOMPARE(amount->text(), QStringLiteral("100000"));
        d->findChild<QCheckBox *>(QStringLiteral("item:L1"))->setChecked(false);
        d->findChild<QCheckBox *>(QStringLiteral("item:L2"))->setChecked(false);
        QCOMPARE(amount->text(), QStringLiteral("100000"));

        // A mobile number typed under Mobile Money still reaches the reference after a switch.
        d->findChild<TextField *>(QStringLiteral("mobile"))->setText(QStringLiteral("0772 000111"));
        method->setCurrentIndex(method->findText(QStringLiteral("USD Cash (Dollars)")));
        auto *rate = d->findChild<TextField *>(QStringLiteral("rate"));
        QCOMPARE(rate->text(), QStringLiteral("3650.5"));
        // The shilling amount follows the dollars times the rate: 50 x 3650.5 = 182,525. With the
        // fallback rate it is 50 x 3700 = 185,000.
        d->findChild<TextField *>(QStringLiteral("usd"))->setText(QStringLiteral("50"));
        QCOMPARE(amount->text(), QStringLiteral("182525"));
        QCOMPARE(textOf(d, QStringLiteral("usdLine")), QStringLiteral("= UGX 182,525 will be recorded"));
        rate->setText(QString());
        QCOMPARE(amount->text(), QStringLiteral("185000")); // 3700 when the rate does not read
        // Dollars that do not read as a number count as zero, and a zero amount switches the
        // action off.
        d->findChild<TextField *>(QStringLiteral("usd"))->setText(QStringLiteral("abc"));
        QCOMPARE(amount->text(), QStringLiteral("0"));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        d->findChild<TextField *>(QStringLiteral("usd"))->setText(QStringLiteral("50"));
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        f.backend.clear();
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(posts(f.backend).size(), 1);
        QCOMPARE(body(posts(f.backend).at(0)),
                 std::string(R"({"amount":"185000","method":"USD_CASH","reference":"USD 50.00 @  UGX/USD | Mobile: 0772 000111"})"));
        QTRY_VERIFY(!w.isMoving());
    }

    // The site's rate may arrive after the cashier opened the payment: it replaces the stand-in
    // figure there, but never a rate the cashier typed.
    void aRateArrivingLateReachesTheOpenPayment_data()
    {
        QTest::addColumn<bool>("dollars");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("amount");
        // Ten dollars at the late rate make 36,505, and at the cashier's own 3,600 they make
        // 36,000. In the last row the rate field is still updated, but an amount typed directly in
        // shillings must stay as it was.
        QTest::newRow("untouched") << true << QString() << QStringLiteral("3650.5") << QStringLiteral("36505");
        QTest::newRow("typed by the cashier") << true << QStringLiteral("3600") << QStringLiteral("3600") << QStringLiteral("36000");
        QTest::newRow("shillings typed") << false << QString() << QStringLiteral("3650.5") << QStringLiteral("12500.50");
    }
    void aRateArrivingLateReachesTheOpenPayment()
    {
        QFETCH(bool, dollars);
        QFETCH(QString, typed);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        Fixture f(object(kInsured));
        // The delay leaves time to open the payment before the rate arrives. For the same reason
        // the test waits for the button to appear instead of for the whole load.
        f.backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": "3650.5"})")).delay(1500);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        w.show();
        QPushButton *collect = nullptr;
        QTRY_VERIFY((collect = visible<QPushButton>(&w, QStringLiteral("collectPayment"))));
        collect->click();
        QDialog *d = nullptr;
        QTRY_VERIFY((d = payDialog(&w)));
        auto *field = d->findChild<TextField *>(QStringLiteral("rate"));
        QCOMPARE(field->text(), QStringLiteral("3700")); // the rate is still on its way
        if (dollars) {
            auto *method = d->findChild<QComboBox *>(QStringLiteral("method"));
            method->setCurrentIndex(method->findText(QStringLiteral("USD Cash (Dollars)")));
            if (!typed.isEmpty())
                field->setText(typed);
            d->findChild<TextField *>(QStringLiteral("usd"))->setText(QStringLiteral("10"));
        } else {
            d->findChild<TextField *>(QStringLiteral("amount"))->setText(QStringLiteral("12500.50"));
        }
        // The answer is held for 1,500 ms from its request, so the longer wait below is certain to
        // pass it only once that request has gone out.
        QTRY_VERIFY(!f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/finance/usd-rate")).isEmpty());
        QTest::qWait(2000); // past the held answer
        QCOMPARE(field->text(), rate);
        QCOMPARE(d->findChild<TextField *>(QStringLiteral("amount"))->text(), amount);
        d->reject();
    }

    void walletAccountAndTheCashiersLimit()
    {
        Fixture f(object(kInsured));
        f.backend.reply("POST", "/api/patients/P1/wallet/pay", 201, json::object());
        f.backend.reply("POST", "/api/group-accounts/GA1/charge", 201, json::object());
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);

        // Wallet.
        QDialog *d = openPayment(w);
        QVERIFY(d);
        auto *method = d->findChild<QComboBox *>(QStringLiteral("method"));
        QCOMPARE(method->itemText(4), QStringLiteral("Wallet — Balance: UGX 15,000"));
        QCOMPARE(method->itemText(5), QStringLiteral("ANC / Group Account"));
        // The amount starts at the 20,000 copay, more than the 15,000 in the wallet, so the line
        // warns at once.
        method->setCurrentIndex(4);
        QCOMPARE(textOf(d, QStringLiteral("walletLine")),
                 QStringLiteral("Available balance: UGX 15,000  ·  Insufficient wallet balance for this amount."));
        auto *amount = d->findChild<TextField *>(QStringLiteral("amount"));
        // The limit itself is allowed: exactly 2,000,000 gives no warning, and one hundredth more
        // does.
        amount->setText(QStringLiteral("2000000"));
        QVERIFY(!visible(d, QStringLiteral("cashierWarning")));
        amount->setText(QStringLiteral("2000000.01"));
        QVERIFY(visible(d, QStringLiteral("cashierWarning")));
        // The spaces around the figure must not reach the backend: the body below holds "15000".
        amount->setText(QStringLiteral(" 15000 "));
        f.backend.clear();
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(posts(f.backend).size(), 1);
        QCOMPARE(posts(f.backend).at(0).path, QStringLiteral("/api/patients/P1/wallet/pay"));
        QCOMPARE(body(posts(f.backend).at(0)), std::string(R"({"invoiceId":"INV1","amount":"15000"})"));
        // The collect button is disabled while a payment is moving, so the next payment can be
        // opened only after this.
        QTRY_VERIFY(!w.isMoving());

        // A group account: none chosen keeps the action off; a suspended one cannot be chosen.
        d = openPayment(w);
        QVERIFY(d);
        // A new payment dialog has new widgets, so the pointers from the first one must be fetched
        // again.
        method = d->findChild<QComboBox *>(QStringLiteral("method"));
        method->setCurrentIndex(5);
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        QVERIFY(!d->findChild<QRadioButton *>(QStringLiteral("account:GA2"))->isEnabled());
        d->findChild<QRadioButton *>(QStringLiteral("account:GA1"))->setChecked(true);
        QVERIFY(action->isEnabled());
        f.backend.clear();
        action->click();
        QTRY_COMPARE(posts(f.backend).size(), 1);
        QCOMPARE(posts(f.backend).at(0).path, QStringLiteral("/api/group-accounts/GA1/charge"));
        QCOMPARE(body(posts(f.backend).at(0)), std::string(R"({"invoiceId":"INV1","amount":"20000","patientId":"P1"})"));
        QTRY_VERIFY(!w.isMoving());
    }

    void aRefusalNamingApprovalBecomesARequest()
    {
        json::object invoice = object(kInsured);
        invoice["visit"] = json::object{};
        invoice["totalAmount"] = 3000000;
        Fixture f(invoice);
        // The first payment attempt gets the 403 and the next one the 400. Only the first message
        // mentions approval, and that decides between filing a request and showing an error.
        f.backend.reply("POST", "/api/invoices/INV1/payments", 403, object(R"({"message": "Needs APPROVAL from an accountant."})"))
            .then(400, object(R"({"message": "The amount is more than the balance due."})"));
        f.backend.reply("POST", "/api/payment-approvals", 201, json::object());
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        showLoaded(w, f.backend);
        for (int round = 0; round < 2; ++round) {
            QDialog *d = openPayment(w);
            QVERIFY(d);
            d->findChild<TextField *>(QStringLiteral("amount"))->setText(QStringLiteral(" 2500000 "));
            f.backend.clear();
            d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
            // Both conditions are needed: straight after the click nothing may be moving yet, so
            // the end of movement means something only once a post was recorded.
            QTRY_VERIFY(!w.isMoving() && !posts(f.backend).isEmpty());
            if (round == 0) {
                QTRY_COMPARE(posts(f.backend).size(), 2);
                // The refused payment is the first post and the approval request the second. It
                // carries the trimmed amount and a reason that names the limit.
                QCOMPARE(body(posts(f.backend).at(1)),
                         std::string(R"({"invoiceId":"INV1","requestedAmount":"2500000","reason":"Exceeds cashier limit of 2,000,000 UGX"})"));
                QTRY_COMPARE(lastToast(&w), QStringLiteral("Approval requested. An Accountant will review your request."));
            } else {
                QTRY_COMPARE(lastToast(&w), QStringLiteral("Error: The amount is more than the balance due."));
                // The refused payment is the only post, so an ordinary refusal files no approval
                // request.
                QCOMPARE(posts(f.backend).size(), 1);
            }
        }
    }

    void aSecondCollectionWaitsForTheFirst()
    {
        Fixture f(object(kInsured));
        f.backend.reply("POST", "/api/invoices/INV1/payments", 201, json::object()).delay(300);
        // Declared before the workspace, whose callback holds a reference to it, so it outlives
        // the dialog.
        int changed = 0;
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QString(), [&changed] { ++changed; });
        showLoaded(w, f.backend);
        QDialog *d = openPayment(w);
        QVERIFY(d);
        f.backend.clear();
        d->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_VERIFY(w.isMoving());
        QVERIFY(!visible<QPushButton>(&w, QStringLiteral("collectPayment"))->isEnabled());
        spawn(&w, w.pay()); // pressed again some other way: nothing opens, nothing is sent
        // Shorter than the 300 ms the first payment is held, so the check that no dialog opened is
        // made while that payment is still running.
        QTest::qWait(100);
        QVERIFY(!payDialog(&w));
        QTRY_VERIFY(!w.isMoving());
        QCOMPARE(posts(f.backend).size(), 1);
        QCOMPARE(changed, 1);
        // Held until the reloaded invoice had arrived.
        QVERIFY(std::any_of(f.backend.requests().begin(), f.backend.requests().end(),
                            [](const auto &r) { return r.path == QLatin1String("/api/finance/usd-rate"); }));
        QVERIFY(visible<QPushButton>(&w, QStringLiteral("collectPayment"))->isEnabled());
    }

    void anOlderLoadArrivingLastChangesNothing()
    {
        json::object older = object(kInsured);
        older["invoiceNumber"] = "OLD";
        Fixture f(older);
        // Answers the first load late. The wait below makes sure that its request has gone out
        // before the answer is replaced, or the first load could receive the newer invoice.
        f.backend.reply("GET", "/api/invoices/INV1", 200, older).delay(400);
        InvoiceWorkspaceDialog w(f.api.get(), QStringLiteral("INV1"), QString());
        w.show();
        QTRY_VERIFY(!f.backend.requests().isEmpty());
        json::object newer = object(kInsured);
        newer["invoiceNumber"] = "NEW";
        f.backend.reply("GET", "/api/invoices/INV1", 200, newer);
        // Starts a second load while the first is still held. Its answer is not delayed, so it
        // arrives first and fills the workspace.
        spawn(&w, w.load());
        QTRY_VERIFY(w.invoice().has_value());
        QCOMPARE(J(*w.invoice())["invoiceNumber"].str(), QStringLiteral("NEW"));
        // Longer than the 400 ms delay, so the older answer has come in by now and must have been
        // dropped.
        QTest::qWait(600);
        QCOMPARE(J(*w.invoice())["invoiceNumber"].str(), QStringLiteral("NEW"));
    }
};

// Supplies main with the application object that initTestCase and the dialogs need. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(InvoiceWorkspace)
#include "tst_invoice_workspace.moc"
