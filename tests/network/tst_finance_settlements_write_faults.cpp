// The finance views' named writes through the faults a write meets: a batch's payment and approval
// from its dialog, a claim's action and a dispute's decision from their cards. Each is sent once
// under one request key, the user is told what happened (the batch or list read back after an
// unclear answer), and a payment not done keeps what was typed for a second press, which after an
// unclear answer reuses the first one's key.
#include "core/api/desktop_api.h"
#include "screens/network/finance_claims_disputes.h"
#include "screens/network/finance_settlements.h"
#include "support/fake_backend.h"
#include "support/finance_views_host.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

namespace {

// Puts one write at a time from the settlement, claim and dispute views through a scripted fault,
// and checks the toast, the requests sent and what stays on the form. A row first scripts the
// reads with the state before the write, opens the view or the batch's dialog, and finds its
// button. It then swaps the reads for what the backend holds after the fault, scripts the POST,
// and only then presses. That order matters, since a view that reloads after an unclear answer
// must find the new state, while its first load must not.
json::object object(const QString &text) { return jsonDecodeBytes(text.toUtf8()).as_object(); }

const QString kSettlements = QStringLiteral("/api/network/finance/settlements");
const QString kOne = QStringLiteral("/api/network/finance/settlements/s1");
const QString kClaims = QStringLiteral("/api/network/finance/claims");
const QString kDisputes = QStringLiteral("/api/network/finance/disputes");

// Only the status and version vary; the amounts stay at 1000 owed and 0 paid even for a batch read
// back as PARTIALLY_PAID, so a check on the amounts would need more parameters.
json::object batch(const QString &status, int version)
{
    return object(QStringLiteral(R"({"settlement":{"id":"s1","reference":"ST-1","providerName":"Mbale","currency":"UGX","status":"%1","version":%2,
        "netPayable":1000,"paidAmount":0,"outstanding":1000},"lines":[]})")
                      .arg(status)
                      .arg(version));
}

json::object claims(const QString &status)
{
    return object(QStringLiteral(R"({"rows":[{"id":"c1","claimNumber":"CL-1","schemeName":"Jubilee","status":"%1","claimedAmount":500,"currency":"UGX"}]})")
                      .arg(status));
}

// The reply's top level is an array, which object() above cannot hold, so this one goes out as raw
// bytes with its content type given by the caller.
QByteArray disputes(int version)
{
    return QStringLiteral(R"([{"id":"d1","providerName":"Mbale","type":"AMOUNT","status":"OPEN","reason":"Short","version":%1}])").arg(version).toUtf8();
}

struct Write
{
    QString path;
    QString success;
    QString what;
};

// Maps a data row's write name to its endpoint and wording: "payment" gives
// .../settlements/s1/mark-paid. An unknown name falls through to the dispute, so a new row name
// needs its own branch here.
Write writeNamed(const QString &name)
{
    if (name == QLatin1String("payment"))
        return {kOne + QStringLiteral("/mark-paid"), QStringLiteral("Payment recorded"), QStringLiteral("the payment")};
    if (name == QLatin1String("approval"))
        return {kOne + QStringLiteral("/approve"), QStringLiteral("Settlement approved"), QStringLiteral("the approval")};
    if (name == QLatin1String("claim"))
        return {kClaims + QStringLiteral("/c1/action"), QStringLiteral("Claim updated"), QStringLiteral("the claim's change")};
    return {kDisputes + QStringLiteral("/d1/resolve"), QStringLiteral("Dispute updated"), QStringLiteral("the dispute's change")};
}

} // namespace

class TestFinanceSettlementsWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The views must be registered before a host is asked to show them by name.
        FinanceSettlements::registerView();
        FinanceClaimsDisputes::registerViews();
    }

    void faults_data() { addWriteFaultRowsFor({"payment", "approval", "claim", "dispute"}); }
    void faults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const Write w = writeNamed(write);
        FakeBackend backend;
        std::unique_ptr<DesktopApi> api = shortLimitApi(backend);
        // The host holds a plain pointer to the api, so it is declared after the api and the
        // backend and is destroyed before them.
        FinanceViewsHost host(api.get());
        const bool inDialog = write == QLatin1String("payment") || write == QLatin1String("approval");
        // The status in which the wanted button is offered: a payment needs an approved batch, an
        // approval a draft one. Claims and disputes do not use it.
        const QString before = write == QLatin1String("payment") ? QStringLiteral("APPROVED") : QStringLiteral("DRAFT");
        host.view = inDialog ? QStringLiteral("settlements") : write == QLatin1String("claim") ? QStringLiteral("claims") : QStringLiteral("disputes");
        // The list is empty because the batch's dialog is opened directly by its id below, not
        // from a row.
        backend.reply(QStringLiteral("GET"), kSettlements, 200, json::object{{"rows", json::array()}});
        backend.reply(QStringLiteral("GET"), kOne, 200, batch(before, 3));
        backend.reply(QStringLiteral("GET"), kClaims, 200, claims(QStringLiteral("SUBMITTED")));
        backend.replyBytes(QStringLiteral("GET"), kDisputes, 200, disputes(1), "application/json");
        host.show();
        spawn(&host, host.load());

        QDialog *dialog = nullptr;
        QPushButton *press = nullptr;
        TextField *amount = nullptr;
        if (inDialog) {
            QVERIFY(waitShown<QWidget>(&host, QStringLiteral("prepareCard")));
            // Started without waiting for it to end, because the dialog has to stay open while the
            // test types and presses in it.
            spawn(&host, FinanceSettlements::_settlementDetail(host, QStringLiteral("s1")));
            QVERIFY((dialog = waitForDialog(QStringLiteral("Settlement ST-1"))));
            if (write == QLatin1String("payment")) {
                QVERIFY((press = waitShown<QPushButton>(dialog, QStringLiteral("recordPayment"))));
                amount = shownIn<TextField>(dialog, QStringLiteral("paymentAmount"));
                // 400 of the 1000 outstanding is a part payment, which is why a saved payment
                // reads back as PARTIALLY_PAID below.
                typeAsUser(amount->lineEdit(), QStringLiteral("400"));
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("paymentReference"))->lineEdit(), QStringLiteral("MM-1"));
            } else {
                QVERIFY((press = waitShown<QPushButton>(dialog, QStringLiteral("approveSettlement"))));
            }
        } else if (write == QLatin1String("claim")) {
            QVERIFY((press = waitShown<QPushButton>(&host, QStringLiteral("claim-APPROVE"))));
        } else {
            QVERIFY((press = waitShown<QPushButton>(&host, QStringLiteral("dispute-RESOLVED"))));
        }

        // What the backend holds from now on.
        const bool saved = doneAtFirst(fault, savedOnReload);
        // The reads change before the press, so a reload straight after the fault already sees the
        // outcome. The batch goes from version 3 to 4 and the dispute from 1 to 2; when nothing
        // was saved the first replies stand.
        if (saved) {
            backend.reply(QStringLiteral("GET"), kOne, 200, batch(write == QLatin1String("payment") ? QStringLiteral("PARTIALLY_PAID") : QStringLiteral("APPROVED"), 4));
            backend.reply(QStringLiteral("GET"), kClaims, 200, claims(QStringLiteral("APPROVED")));
            backend.replyBytes(QStringLiteral("GET"), kDisputes, 200, disputes(2), "application/json");
        }
        const json::value answer = json::object{{"ok", true}};
        scriptWriteFault(backend, QStringLiteral("POST"), w.path, fault, answer);
        clickAsUser(press);
        // The wait is longer than Qt's default of five seconds, as the toast may come only after a
        // time limit and a reload.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&host), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        checkSentOnce(backend, QStringLiteral("POST"), w.path, fault);
        if (write != QLatin1String("payment")) {
            QTest::qWait(200);
            if (dialog)
                dialogButton(dialog, QStringLiteral("Close"))->click();
            return;
        }
        // A payment done empties its fields; one not done keeps them, and a second press sends
        // the same body (under the same key after an unclear answer).
        if (saved) {
            QTRY_COMPARE(amount->text(), QString());
        } else {
            QTest::qWait(200);
            // Checked after a pause, since a field emptied late would still read 400 straight
            // after the toast.
            QCOMPARE(amount->text(), QStringLiteral("400"));
            QPushButton *again = nullptr;
            // The button is looked up again by name and must be enabled, because the second press
            // means nothing while the first is still being handled.
            QTRY_VERIFY((again = shown<QPushButton>(dialog, QStringLiteral("recordPayment"))) && again->isEnabled());
            checkPressedAgain(backend, QStringLiteral("POST"), w.path, again, fault, answer);
        }
        QTest::qWait(200);
        dialogButton(dialog, QStringLiteral("Close"))->click();
    }
};

QTEST_MAIN(TestFinanceSettlementsWriteFaults)
#include "tst_finance_settlements_write_faults.moc"
