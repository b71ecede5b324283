// The payment-gateway settings page: the countries' cards and registering the payment
// notification, one registration at a time.
#include "kit/kit_style.h"
#include "screens/billing/pesapal_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Checks a page's text helpers, then drives the page itself against a fake backend. The second
// test loads two countries, one configured and one not, compares their cards, and starts the same
// registration three times while the backend's answer is held back. The result that matters is the
// number of POSTs the backend has seen by the end, so the reply delay and the final wait count as
// much as the clicks.
class PaymentGateway : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void texts()
    {
        // At most 12 characters of the ID are kept and the dots follow whatever its length, so
        // "abc" gives "abc..." and an empty ID gives the dots alone.
        QCOMPARE(PesapalScreen::registeredText(QStringLiteral("12345678901234567890")), QStringLiteral("IPN Registered\nID: 123456789012..."));
        QCOMPARE(PesapalScreen::registeredText(QStringLiteral("abc")), QStringLiteral("IPN Registered\nID: abc..."));
        QCOMPARE(PesapalScreen::registeredText(QString()), QStringLiteral("IPN Registered\nID: ..."));
        QCOMPARE(PesapalScreen::flagOf(QStringLiteral("UG")), QStringLiteral("🇺🇬"));
        QCOMPARE(PesapalScreen::flagOf(QStringLiteral("NG")), QStringLiteral("🏳️"));
    }

    void registerOnceAtATime()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/pesapal/countries", 200, json::parse(R"([
            {"code": "UG", "name": "Uganda", "currency": "UGX", "configured": true},
            {"code": "KE", "name": "Kenya", "currency": "KES", "configured": "true"}])"));
        backend.reply("POST", "/api/pesapal/register-ipn", 200, json::parse(R"({"ipnId": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})")).delay(200);
        auto api = backend.makeApi();
        PesapalScreen page(api.get());
        page.resize(1100, 900);
        page.show();
        QWidget *ug = nullptr;
        QTRY_VERIFY((ug = page.findChild<QWidget *>(QStringLiteral("country:UG"))));
        QWidget *ke = page.findChild<QWidget *>(QStringLiteral("country:KE"));
        // KE carries the text "true", not the JSON boolean, and that does not count as configured.
        QCOMPARE(ke->findChild<QLabel *>(QStringLiteral("state"))->text(), QStringLiteral("Missing"));
        QVERIFY(!ke->findChild<QPushButton *>(QStringLiteral("register"))->isEnabled());
        QCOMPARE(ug->findChild<QLabel *>(QStringLiteral("state"))->text(), QStringLiteral("Active"));
        // A configured country's card is drawn light green, a missing one light red.
        const auto fillOf = [](QWidget *card) { return card->grab().toImage().pixelColor(card->width() / 2, 8); };
        QCOMPARE(fillOf(ug), QColor(0xF0, 0xFD, 0xF4));
        QCOMPARE(fillOf(ke), QColor(0xFE, 0xF2, 0xF2));
        QPushButton *reg = ug->findChild<QPushButton *>(QStringLiteral("register"));
        reg->click();
        reg->click(); // a second press while the first runs
        // Goes round the button, so a disabled button alone would not stop this call: the page has
        // to refuse it while the first request waits out its 200 ms delay.
        spawn(&page, page.registerIpn(QStringLiteral("UG")));
        // The card is looked up afresh at each try, so nothing here relies on the earlier pointer
        // outliving the registration.
        QTRY_VERIFY((ug = page.findChild<QWidget *>(QStringLiteral("country:UG"))) && ug->findChild<QLabel *>(QStringLiteral("registered")));
        QCOMPARE(ug->findChild<QLabel *>(QStringLiteral("registered"))->text(), QStringLiteral("IPN Registered\nID: 0f1e2d3c-4b5..."));
        // Outlasts the 200 ms reply delay, so a registration queued behind the first would be
        // counted too.
        QTest::qWait(300);
        int posts = 0;
        for (const auto &r : backend.requests())
            posts += r.method == QLatin1String("POST");
        QCOMPARE(posts, 1);
        QCOMPARE(json::serialize(*backend.lastRequest().jsonBody), std::string(R"({"countryCode":"UG"})"));
    }
};

QTEST_MAIN(PaymentGateway)
#include "tst_payment_gateway.moc"
