// Pictures of the billing pages with realistic data, drawn offscreen. With VELTORA_SCREENSHOT_DIR
// set, each is saved there as a PNG; without it the test only checks that every page draws.
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/billing/pesapal_screen.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QtTest>

namespace {

// A failed QVERIFY returns from this helper only: the failure is recorded, but the calling test
// runs on to its next step. The folder must already exist, since QPixmap does not create it and a
// failed save fails the test.
void save(QWidget *w, const char *name)
{
    const QPixmap picture = w->grab();
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(picture.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

// These four tables need eight entries each, because invoices() indexes them modulo 8. Status and
// type share the same index, so they always pair up the same way: the IPD invoices are the DRAFT
// ones.
const char *kFirst[] = {"Grace", "Moses", "Aisha", "Peter", "Ruth", "Joseph", "Sarah", "David"};
const char *kLast[] = {"Namubiru", "Okello", "Nakato", "Ssemwanga", "Atim", "Mugisha", "Achieng", "Kato"};
const char *kStatus[] = {"ISSUED", "PART_PAID", "PAID", "PAID", "DRAFT", "ISSUED", "VOID", "PART_PAID"};
const char *kType[] = {"OPD", "OPD", "EMERGENCY", "ANC", "IPD", "OPD", "OPD", "DENTAL"};

// Every value is computed from the index, with no clock or random source, so the desk gets the
// same data on each run.
json::array invoices()
{
    json::array list;
    for (int i = 0; i < 64; ++i) {
        // Spreads the totals between 20,000 and 199,999: invoice 1 gets 27,919, and invoice 23
        // wraps round to 22,137.
        const int total = 20000 + (i * 7919) % 180000;
        const char *status = kStatus[i % 8];
        // The QByteArray makes these comparisons of text, where two char pointers would compare
        // addresses. The third is an integer division: invoice 1 has 9,306 of 27,919 paid, and its
        // balance below is the difference, 18,613, so the figures always add up.
        const int paid = QByteArray(status) == "PAID" ? total : QByteArray(status) == "PART_PAID" ? total / 3 : 0;
        // The time is built from digits: the hour is 08 or 09 and the minute runs from 10 to 15,
        // so the fixed leading characters hold only for these ranges.
        list.push_back(json::object{{"id", "I" + std::to_string(i)},
                                    {"invoiceNumber", "INV-" + std::to_string(240100 + i)},
                                    {"status", status},
                                    {"visitId", "V" + std::to_string(i)},
                                    {"visitCode", "V-0" + std::to_string(2400 + i)},
                                    {"visitType", kType[i % 8]},
                                    {"patient", json::object{{"id", "P" + std::to_string(i % 20)},
                                                             {"firstName", kFirst[i % 8]},
                                                             {"lastName", kLast[(i * 3) % 8]},
                                                             {"patientCode", "PT-0" + std::to_string(1000 + i % 20)}}},
                                    {"createdAt", "2025-03-07T0" + std::to_string(8 + i % 2) + ":1" + std::to_string(i % 6) + ":00"},
                                    {"totalAmount", total},
                                    {"totalPaid", paid},
                                    {"balance", total - paid}});
    }
    return list;
}

// The J delimiter is needed because descriptions such as "Consultation (General OPD)" contain a
// bracket followed by a quote, which would end a plain raw string. The figures belong together:
// the six lines add up to the 185,000 total, and the first payment of 37,000 is exactly the 20 %
// co-pay. With the second, 62,000 is paid and 123,000 is left. Change one amount and the others
// must follow.
const char *kInvoice = R"J({"id": "INV1", "invoiceNumber": "INV-240117", "status": "PART_PAID", "totalAmount": 185000,
  "createdAt": "2025-03-07T09:12:00", "visitCode": "V-02417",
  "patient": {"id": "P1", "firstName": "Grace", "lastName": "Namubiru", "patientCode": "PT-01017"},
  "visit": {"visitCode": "V-02417", "billMode": "INSURANCE", "coPayPercent": 20, "billNo": "B-5531",
            "claimReferenceNo": "CLM-88412", "memberCardNo": "JH-004417"},
  "items": [{"id": "L1", "description": "Consultation (General OPD)", "quantity": 1, "unitPrice": 20000, "lineTotal": 20000},
            {"id": "L2", "description": "Full Blood Count", "quantity": 1, "unitPrice": 15000, "lineTotal": 15000},
            {"id": "L3", "description": "Chest X-ray", "quantity": 1, "unitPrice": 45000, "lineTotal": 45000},
            {"id": "L4", "description": "Amoxicillin 500mg x21", "quantity": 3, "unitPrice": 10500, "lineTotal": 31500},
            {"id": "L5", "description": "Ultrasound (Obstetric)", "quantity": 1, "unitPrice": 60000, "lineTotal": 60000},
            {"id": "L6", "description": "Dressing", "quantity": 1, "unitPrice": 13500, "lineTotal": 13500}],
  "payments": [{"id": "PMT-7A21", "amount": 37000, "method": "CASH", "receivedAt": "2025-03-07T09:30:00", "reference": "Bill No: B-5531"},
               {"id": "PMT-7A22", "amount": 25000, "method": "MOMO_MANUAL", "receivedAt": "2025-03-07T10:02:00",
                "reference": "Mobile: 0772 114 220 | MoMo Ref: MP250307.1002"}]})J";

// The paths carry the ids INV1 and P1 from kInvoice, so a changed id there must be changed here
// too.
void invoiceRoutes(FakeBackend &backend)
{
    backend.reply("GET", "/api/invoices/INV1", 200, json::parse(kInvoice));
    backend.reply("GET", "/api/patients/P1/wallet", 200, json::parse(R"({"balance": 150000})"));
    backend.reply("GET", "/api/patients/P1/wallet/transactions", 200, json::parse(R"([
        {"type": "DEPOSIT", "description": "Cash deposit", "amount": 170000},
        {"type": "PAYMENT", "description": "Invoice INV-239904", "amount": 20000}])"));
    // The 80/20 cover agrees with the coPayPercent of 20 in kInvoice.
    backend.reply("GET", "/api/patients/P1/insurance-summary", 200, json::parse(R"({"hasInsurance": true, "insurerName": "Jubilee Health",
        "policy": {"policyNumber": "JH-004417"}, "coveragePercentage": 80, "patientPercentage": 20})"));
    backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::parse(R"([
        {"id": "GA1", "name": "Okello Family", "type": "FAMILY", "ownerName": "Moses Okello", "status": "ACTIVE", "balance": 300000, "creditLimit": 100000}])"));
    backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
    backend.reply("GET", "/api/finance/usd-rate", 200, json::parse(R"({"rate": 3650})"));
}

} // namespace

class BillingPictures : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. Setting the style on the application also reaches dialogs that
    // open as windows of their own.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void desk()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
        backend.reply("GET", "/api/invoices", 200, invoices());
        backend.reply("GET", "/api/visits", 200, json::parse(R"([
            {"id": "W1", "status": "WAITING_BILLING", "visitCode": "V-02601", "visitType": "OPD",
             "patient": {"firstName": "Moses", "lastName": "Okello", "patientCode": "PT-01002"}},
            {"id": "W2", "status": "WAITING_BILLING", "visitCode": "V-02602", "visitType": "IPD", "ipdWard": "Ward B", "ipdBed": "12",
             "patient": {"firstName": "Sarah", "lastName": "Achieng", "patientCode": "PT-01007"}}])"));
        // The star stands for the patient id, so one route serves all twenty patients that
        // invoices() hands out.
        backend.reply("GET", "/api/group-accounts/by-patient/*", 200, json::parse(R"([{"id": "GA1", "name": "Family"}])"));
        // The page is given a bare pointer to this object. Locals are destroyed in reverse order,
        // so the page goes first, then the api, then the backend; keep them declared in this
        // order.
        auto api = backend.makeApi();
        BillingScreen page(api.get(), QStringLiteral("CASHIER"));
        page.resize(1200, 1300);
        page.show();
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("pager")));
        // The group-account probe has answered: the card offers "Pay".
        QTRY_VERIFY([&] {
            // The lambda is called afresh on each poll, so it sees buttons that appear late.
            // INV-240100 is the first invoice built: ISSUED, with its whole total still owed.
            for (const json::object &invoice : page.invoiceList()->recordsModel()->records())
                if (J(invoice)["invoiceNumber"].str() == QLatin1String("INV-240100"))
                    for (const CardButton &b : page.invoiceList()->buttonsOf(invoice))
                        if (b.text == QLatin1String("Pay"))
                            return true;
            return false;
        }());
        // Runs the event loop a little longer, so that pending layout and painting are done before
        // the picture.
        QTest::qWait(100);
        save(&page, "billing-desk");
    }

    void workspaceAndPayment()
    {
        FakeBackend backend;
        invoiceRoutes(backend);
        auto api = backend.makeApi();
        InvoiceWorkspaceDialog w(api.get(), QStringLiteral("INV1"), QStringLiteral("ACCOUNTANT"));
        w.show();
        QTRY_VERIFY(w.invoice().has_value());
        // This shows only that the rate was asked for, not that the answer was handled; the wait
        // after it gives the reply time to reach the page.
        QTRY_VERIFY(std::any_of(backend.requests().begin(), backend.requests().end(),
                                [](const auto &r) { return r.path == QLatin1String("/api/finance/usd-rate"); }));
        QTest::qWait(150);
        // Done after loading, because the size the dialog asks for depends on the content it now
        // shows.
        w.adjustSize();
        save(&w, "invoice-workspace");
        // The search below starts only after click() returns, so the payment dialog must open
        // without a nested event loop that holds the caller.
        w.findChild<QPushButton *>(QStringLiteral("collectPayment"))->click();
        QDialog *d = nullptr;
        // The dialog is looked up by its title among the visible top-level windows, and d stays
        // null until it appears.
        QTRY_VERIFY([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *x = qobject_cast<QDialog *>(top); x && x->isVisible() && x->windowTitle() == QLatin1String("Collect Payment"))
                    d = x;
            return d != nullptr;
        }());
        QTest::qWait(100);
        save(d, "collect-payment");
        // Closes the dialog without sending a payment, while the workspace it was opened from
        // still exists.
        d->reject();
    }

    void gateway()
    {
        FakeBackend backend;
        // Two countries are configured and five are not, so the page is drawn with both kinds.
        backend.reply("GET", "/api/pesapal/countries", 200, json::parse(R"([
            {"code": "UG", "name": "Uganda", "currency": "UGX", "configured": true},
            {"code": "KE", "name": "Kenya", "currency": "KES", "configured": true},
            {"code": "TZ", "name": "Tanzania", "currency": "TZS", "configured": false},
            {"code": "MW", "name": "Malawi", "currency": "MWK", "configured": false},
            {"code": "RW", "name": "Rwanda", "currency": "RWF", "configured": false},
            {"code": "ZM", "name": "Zambia", "currency": "ZMW", "configured": false},
            {"code": "ZW", "name": "Zimbabwe", "currency": "USD", "configured": false}])"));
        backend.reply("POST", "/api/pesapal/register-ipn", 200, json::parse(R"({"ipnId": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})"));
        auto api = backend.makeApi();
        PesapalScreen page(api.get());
        page.resize(1200, 1100);
        page.show();
        // Waits for the country list to arrive before registering one of its countries.
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("country:UG")));
        // Starts the registration directly on the page, without a button click. The wait below
        // needs the POST answer set up above.
        spawn(&page, page.registerIpn(QStringLiteral("UG")));
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("registered")));
        QTest::qWait(100);
        save(&page, "payment-gateway");
    }
};

// These tests draw widgets, so they need the full QApplication that this macro creates.
QTEST_MAIN(BillingPictures)
#include "tst_billing_pictures.moc"
