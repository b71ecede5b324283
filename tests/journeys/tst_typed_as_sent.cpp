// What a person types reaches the backend as typed: an amount with its cents is not rounded, and a
// search text full of the characters a query treats specially goes out as one parameter beside the
// filters. Both once passed every test while broken, so each is typed here through the real screen
// against the fake backend.
#include "kit/kit_style.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/patients/patients_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::object object(const char *text) { return json::parse(text).as_object(); }

QDialog *dialogTitled(const QWidget *besides, const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d != besides && d->isVisible() && d->windowTitle() == title)
            return d;
    return nullptr;
}

QList<FakeBackend::Request> requestsOf(const FakeBackend &backend, const QString &method, const QString &path)
{
    return backend.requestsTo(method, path);
}

} // namespace

class TypedAsSent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The cashier types the amount with its cents; the body carries exactly that text.
    void paymentKeepsItsCents_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("two decimals") << QStringLiteral("1000.50") << QStringLiteral("1000.50");
        QTest::newRow("one cent") << QStringLiteral("999.99") << QStringLiteral("999.99");
        QTest::newRow("whole") << QStringLiteral("1000") << QStringLiteral("1000");
    }
    void paymentKeepsItsCents()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        FakeBackend backend;
        backend.reply("GET", "/api/invoices/INV1", 200, object(R"({"id": "INV1", "invoiceNumber": "INV-0001",
            "status": "ISSUED", "totalAmount": 20000, "paidAmount": 0,
            "patient": {"id": "P1", "firstName": "Grace", "lastName": "Namubiru", "patientCode": "PT-1"},
            "visit": {"visitCode": "V-9", "billMode": "CASH"},
            "items": [{"id": "L1", "description": "Consultation", "quantity": 1, "unitPrice": 20000, "lineTotal": 20000}],
            "payments": []})"));
        backend.reply("GET", "/api/patients/P1/wallet", 200, object(R"({"balance": 0})"));
        backend.reply("GET", "/api/patients/P1/wallet/transactions", 200, json::array());
        backend.reply("GET", "/api/patients/P1/insurance-summary", 200, object(R"({"hasInsurance": false})"));
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::array());
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main Hospital"}])"));
        backend.reply("GET", "/api/finance/usd-rate", 200, object(R"({"rate": null})"));
        backend.reply("POST", "/api/invoices/INV1/payments", 201, object(R"({"id": "PM1"})"));
        auto api = backend.makeApi();

        InvoiceWorkspaceDialog workspace(api.get(), QStringLiteral("INV1"), QStringLiteral("CASHIER"));
        workspace.resize(1100, 800);
        workspace.show();
        QTRY_VERIFY(workspace.invoice().has_value());
        QTRY_VERIFY(!requestsOf(backend, QStringLiteral("GET"), QStringLiteral("/api/finance/usd-rate")).isEmpty());
        QPushButton *collect = nullptr;
        QTRY_VERIFY((collect = workspace.findChild<QPushButton *>(QStringLiteral("collectPayment"))) && collect->isVisible()
                    && collect->isEnabled());
        clickAsUser(collect);
        QDialog *pay = nullptr;
        QTRY_VERIFY((pay = dialogTitled(&workspace, QStringLiteral("Collect Payment"))));
        auto *amount = pay->findChild<TextField *>(QStringLiteral("amount"));
        QVERIFY(amount);
        replaceAsUser(amount->lineEdit(), typed);
        QCOMPARE(amount->text(), typed);
        clickAsUser(pay->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE(requestsOf(backend, QStringLiteral("POST"), QStringLiteral("/api/invoices/INV1/payments")).size(), 1);
        const FakeBackend::Request posted = requestsOf(backend, QStringLiteral("POST"), QStringLiteral("/api/invoices/INV1/payments")).first();
        QVERIFY(posted.jsonBody && posted.jsonBody->is_object());
        QCOMPARE(J(posted.jsonBody->as_object())["amount"].str(), sent);
        QTRY_COMPARE(lastToast(&workspace), QStringLiteral("Payment collected"));
    }

    // A search typed with an apostrophe, an ampersand, a plus and blanks, under two filters: one
    // `q` that reads back as typed, and the filters as their own parameters.
    void registerSearchIsOneParameter()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/patients", 200, json::parse(R"({"patients": [], "total": 0})"));
        backend.reply("GET", "/api/patients/*", 200, json::array());
        backend.reply("GET", "/api/group-accounts/*", 200, json::array());
        backend.reply("GET", "/api/insurers", 200, json::array());
        backend.reply("GET", "/api/custom-fees/accounts", 200, json::array());
        backend.reply("GET", "/api/sites", 200, json::parse(R"([{"id": "S1", "name": "Main", "code": "MAIN"}])"));
        backend.reply("GET", "/api/departments", 200, json::array());
        auto api = backend.makeApi();

        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The filters first: each search since goes out with them.
        auto *gender = screen.findChild<QComboBox *>(QStringLiteral("genderFilter"));
        QVERIFY(gender);
        gender->setCurrentIndex(gender->findData(QStringLiteral("F")));
        auto *insured = screen.findChild<QComboBox *>(QStringLiteral("insuranceFilter"));
        QVERIFY(insured);
        insured->setCurrentIndex(insured->findData(QStringLiteral("true")));

        const QString typed = QStringLiteral("O'Brien & Co +256");
        auto *search = screen.findChild<TextField *>(QStringLiteral("patientSearch"));
        QVERIFY(search);
        backend.clear();
        typeAsUser(search->lineEdit(), typed);
        QCOMPARE(search->text(), typed);
        // The search after the pause carries the whole text.
        const auto last = [&]() -> std::optional<FakeBackend::Request> {
            const QList<FakeBackend::Request> searches = requestsOf(backend, QStringLiteral("GET"), QStringLiteral("/api/patients"));
            if (searches.isEmpty())
                return std::nullopt;
            return searches.last();
        };
        QTRY_VERIFY_WITH_TIMEOUT(last() && last()->queryValue(QStringLiteral("q")) == typed, 5000);
        const FakeBackend::Request sent = *last();
        int qs = 0;
        for (const auto &[key, value] : sent.query)
            qs += key == QLatin1String("q") ? 1 : 0;
        QCOMPARE(qs, 1);
        QCOMPARE(sent.queryValue(QStringLiteral("sex")), std::optional<QString>(QStringLiteral("F")));
        QCOMPARE(sent.queryValue(QStringLiteral("insured")), std::optional<QString>(QStringLiteral("true")));
        // Nothing of the text leaks out as a parameter of its own.
        QStringList keys;
        for (const auto &[key, value] : sent.query)
            keys << key;
        keys.sort();
        QCOMPARE(keys, (QStringList{"insured", "limit", "q", "sex"}));
        // The characters that would split or change the query are escaped on the wire.
        QVERIFY2(!sent.rawQuery.contains(QLatin1Char(' ')) && !sent.rawQuery.contains(QLatin1Char('+')),
                 qPrintable(sent.rawQuery));
    }
};

QTEST_MAIN(TypedAsSent)
#include "tst_typed_as_sent.moc"
