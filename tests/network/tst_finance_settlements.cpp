// The finance tab's settlements, claims, disputes and exceptions against a scripted backend, in a
// small host that keeps their state and reads them as the tab does; and their rules without
// widgets. What matters most: a batch's action carries the version of the last read, a refused one
// reads the batch again (not the list) and keeps what was typed, a done payment empties its fields,
// a double press sends one request; a claim's text is sent as its action needs and emptied once
// done; a dispute's notes are left out when empty.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/busy_guard.h"
#include "kit/columns.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/network/finance_claims_disputes.h"
#include "screens/network/finance_settlement_rules.h"
#include "screens/network/finance_settlements.h"
#include "screens/network/finance_views.h"
#include "support/fake_backend.h"
#include "support/finance_views_host.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace NetFinance;

namespace {

// Scripts and expectations below are written as JSON literals and go through this one decoder.
// object() takes the result as an object, so a literal handed to it must have an object at its top
// level; a bare array goes through parse() or replyBytes() instead.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
json::object object(const char *text) { return parse(text).as_object(); }
// Bodies are compared as serialized text, so the order of the keys and the kind of each value are
// part of the expectation: a version of "7" and one of 7 would not compare equal.
QString written(const json::value &body) { return QString::fromUtf8(jsonio::serialize(body)); }

// The list path is also the stem of the paths for one batch and its actions, such as /s1 and
// /s1/approve. The tests count reads of the list and reads of one batch separately, so a request
// must be looked up by its full path.
const QString kSettlements = QStringLiteral("/api/network/finance/settlements");
const QString kClaims = QStringLiteral("/api/network/finance/claims");
const QString kDisputes = QStringLiteral("/api/network/finance/disputes");
const QString kExceptions = QStringLiteral("/api/network/finance/exceptions");

// The order of the members matters. The api is made from the backend and the host holds a plain
// pointer to the api, so they are built in that order and destroyed in reverse: host first,
// backend last.
struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<FinanceViewsHost> host;

    // Makes the host for one view but sends nothing yet. The second provider has a legal name and
    // no trading name, which prepare() uses to check the fallback. Replies are scripted between
    // this constructor and open().
    explicit Fixture(const QString &view)
    {
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        host = std::make_unique<FinanceViewsHost>(api.get());
        host->view = view;
        host->providerList = parse(R"([{"id":"p1","tradingName":"Mbale Imaging"},{"id":"p2","legalEntityName":"Sironko Clinic Ltd"}])").as_array();
    }
    void open()
    {
        // The load starts here, so the replies it needs must already be scripted.
        host->show();
        // The count is taken before the load is spawned; taken afterwards, a load that finished at
        // once would be missed and the wait would run out. A failed QVERIFY in this helper leaves
        // open() only, and the calling test carries on with the failure recorded.
        const int before = host->loads;
        spawn(host.get(), host->load());
        QVERIFY(QTest::qWaitFor([&] { return host->loads > before && !backend.requests().isEmpty(); }, 5000));
        // Later clicks are aimed at the positions of widgets, so the layouts have to be settled
        // before a test goes on.
        user_input_detail::settleLayouts();
    }
    // Waits until `n` requests of this method and path have arrived.
    bool waitFor(const QString &method, const QString &path, qsizetype n)
    {
        // The count runs from the start of the fixture and is a lower bound. To wait for one more
        // request, a caller takes the size beforehand and passes it plus one. To prove that no
        // further request came, a test must compare the exact size itself.
        return QTest::qWaitFor([&] { return backend.requestsTo(method, path).size() >= n; }, 5000);
    }
};

// The two rows mix the forms a field can take: amounts as text and as numbers, a period end with a
// time and one left out, a currency in lower case, and a dispute count as text and as a number. s1
// is also the batch that detailOf() describes, under the same reference.
const char *kList = R"({"rows":[
  {"id":"s1","reference":"ST-0001","providerName":"Mbale Imaging","periodStart":"2025-03-01","periodEnd":"2025-03-31T00:00:00Z",
   "currency":"UGX","netPayable":"1234567","paidAmount":0,"status":"DRAFT","openDisputes":"2"},
  {"id":"s2","reference":"ST-0002","providerName":"Sironko","periodStart":"2025-03","currency":"usd","netPayable":1234.5,
   "paidAmount":"1.005","status":"APPROVED","openDisputes":0}]})";

// One batch with fixed figures: 150000 gross less 5000 adjustment gives 145000 net. Only status
// and version vary, so paid stays 0 and outstanding 145000 even for PARTIALLY_PAID. The extra text
// lands inside the outer object just after the disputes array, so it must be empty or begin with a
// comma, as in ,"x":1.
json::object detailOf(const char *status, int version, const char *extra = "")
{
    const QString text = QStringLiteral(R"({"settlement":{"id":"s1","reference":"ST-0001","providerName":"Mbale Imaging","periodStart":"2025-03-01",
        "periodEnd":"2025-03-31","currency":"UGX","grossPayable":"150000","adjustmentsTotal":"-5000","netPayable":"145000","paidAmount":"0",
        "outstanding":"145000","status":"%1","version":%2},
      "lines":[{"serviceDate":"2025-03-04T08:00:00Z","serviceName":"Chest X-ray","referralReference":"RF-1","partnerAmount":"150000"}],
      "adjustments":[{"amount":"-5000","reason":"Late report"}],
      "payments":[],"disputes":[{"status":"OPEN","reason":"Short paid"}]%3})")
                             .arg(QString::fromLatin1(status))
                             .arg(version)
                             .arg(QString::fromLatin1(extra));
    return jsonDecodeBytes(text.toUtf8()).as_object();
}

// Whether the toast was shown for the screen's window (over a dialog or not), even if gone since.
bool toasted(QWidget *screen, const QString &text)
{
    // The text must match in full, including the "Error: " in front of a server's message. An
    // earlier toast with the same text satisfies the check too, so it proves that the text was
    // shown at least once, not that the latest action showed it.
    for (const auto &shown : kit_screen_detail::toastRecorder()->shown)
        if (shown.window == screen->window() && shown.text == text)
            return true;
    return false;
}

// The reference in the title comes from detailOf(), so this finds the dialog of s1 whichever way
// it was opened. Callers verify the pointer before they use it.
QDialog *settlementDialog() { return waitForDialog(QStringLiteral("Settlement ST-0001")); }

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of the same name. Each widget test builds its own Fixture, so
// requests, replies and typed text do not carry over from one to the next.
class TestFinanceSettlements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test calls this once, ahead of the first test, so the style sheet and the registered
        // views are in place for each Fixture built afterwards and no test has to repeat them.
        qApp->setStyleSheet(KitStyle::styleSheet());
        FinanceSettlements::registerView();
        FinanceClaimsDisputes::registerViews();
    }

    // ---- Rules ---------------------------------------------------------------------------------

    void disputeBadge_data()
    {
        // The count of open disputes may arrive as a number or as text, and both must give the
        // same answer. A missing count and a text that is no number mean no badge, not an error.
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("badge");
        QTest::newRow("2 as a number") << R"({"openDisputes":2})" << true;
        QTest::newRow("2 as a text") << R"({"openDisputes":"2"})" << true;
        QTest::newRow("0 as a number") << R"({"openDisputes":0})" << false;
        QTest::newRow("0 as a text") << R"({"openDisputes":"0"})" << false;
        QTest::newRow("missing") << R"({})" << false;
        QTest::newRow("no number") << R"({"openDisputes":"many"})" << false;
        // The rule is "more than zero", not "at least one": 0.5 gives a badge, while cutting it to
        // a whole number first would give 0 and hide it.
        QTest::newRow("a fraction") << R"({"openDisputes":"0.5"})" << true;
    }
    void disputeBadge()
    {
        QFETCH(QString, row);
        QFETCH(bool, badge);
        // The temporary byte array lives until the end of the full expression, so the pointer from
        // constData() stays valid while object() parses it. Stored in a variable first, that
        // pointer would dangle.
        QCOMPARE(batchDisputed(object(row.toUtf8().constData())), badge);
    }

    void texts()
    {
        // Each end is cut to its date and nothing is added: 2025-03 has no day and stays as it is,
        // while 2025-03-31T10:00:00Z loses its time. In the next check a null start and an absent
        // end both become a dash, so the line keeps its shape.
        QCOMPARE(batchPeriod(object(R"({"periodStart":"2025-03","periodEnd":"2025-03-31T10:00:00Z"})")), QStringLiteral("2025-03 – 2025-03-31"));
        QCOMPARE(batchPeriod(object(R"({"periodStart":null})")), QStringLiteral("— – —"));
        // 1.005 must round to 1.01. As a binary double it lies slightly below 1.005 and would come
        // out as 1.00, so the rounding has to work on the decimal digits. The payment names no
        // currency, so the caller passes the batch's; the last dash stands for the absent payment
        // date.
        QCOMPARE(paymentLine(object(R"({"amount":"1.005","paymentReference":"MM-1"})"), QStringLiteral("usd")),
                 QStringLiteral("Paid USD 1.01 · reference MM-1 · —"));
        // The minus goes in front of the currency code, and UGX is shown without decimals.
        QCOMPARE(adjustmentLine(object(R"({"amount":-5000,"reason":"Late"})"), QStringLiteral("UGX")), QStringLiteral("Adjustment -UGX 5,000 · Late"));
        // UGX has no decimals, so 12.495 becomes 12. The approved part is left off entirely when
        // the claim has no approved amount; the service date instead leaves a dash when absent, as
        // the next check shows.
        QCOMPARE(claimLine(object(R"({"serviceName":"MRI","providerName":"Mbale","serviceDate":"2025-03-04T08:00:00Z","claimedAmount":"12.495",
                                    "currency":"UGX"})")),
                 QStringLiteral("MRI · Mbale · 2025-03-04 · claimed UGX 12"));
        QCOMPARE(claimLine(object(R"({"serviceName":"MRI","providerName":"Mbale","claimedAmount":1500,"approvedAmount":"1000.5","currency":"USD"})")),
                 QStringLiteral("MRI · Mbale · — · claimed USD 1,500.00 · approved USD 1,000.50"));
        QCOMPARE(disputeHeader(object(R"({"providerName":"Mbale","type":"SHORT_PAYMENT"})")), QStringLiteral("Mbale · Short payment"));
        // The batch reference is optional: with none, the header ends after the type and no
        // separator is left hanging, unlike the exception line below.
        QCOMPARE(disputeHeader(object(R"({"providerName":"Mbale","type":"SHORT_PAYMENT","settlementReference":"ST-1"})")),
                 QStringLiteral("Mbale · Short payment · ST-1"));
        // An empty list and an absent one give the same line, which keeps its last separator with
        // nothing after it.
        QCOMPARE(exceptionRowLine(object(R"({"serviceName":"MRI","providerName":"Mbale","exceptions":[]})")), QStringLiteral("MRI · Mbale · "));
        QCOMPARE(exceptionRowLine(object(R"({"serviceName":"MRI","providerName":"Mbale","exceptions":["PRICE_MISSING","NO_INVOICE"]})")),
                 QStringLiteral("MRI · Mbale · Price missing, No invoice"));
        QCOMPARE(exceptionRowLine(object(R"({"serviceName":"MRI","providerName":"Mbale"})")), QStringLiteral("MRI · Mbale · "));
        // The empty notice depends on this. Absent, null and empty lists count alike as nothing to
        // show, and a single entry in one list is enough to turn the answer to false.
        QVERIFY(noExceptions(object(R"({})")));
        QVERIFY(noExceptions(object(R"({"unattributed":[],"rows":null})")));
        QVERIFY(!noExceptions(object(R"({"settlementMismatches":[{"reference":"ST-1","currency":"UGX"}]})")));
    }

    void bodies()
    {
        // The currency is put in upper case while the body is built, so the form may keep usd as
        // it was typed. Provider and dates pass through unchanged.
        QCOMPARE(written(settlementPrepareBody(QStringLiteral("p1"), QStringLiteral("usd"), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"))),
                 QStringLiteral(R"({"providerId":"p1","currency":"USD","periodStart":"2025-03-01","periodEnd":"2025-03-31"})"));
        QVERIFY(canPrepareBatch(QStringLiteral("p1"), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")));
        // Preparing needs a provider and a complete period; the currency is not asked about here.
        QVERIFY(!canPrepareBatch(QString(), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")));
        QVERIFY(!canPrepareBatch(QStringLiteral("p1"), QStringLiteral("2025-03-01"), QString()));
        // Typed texts go as typed; the version as it came.
        QCOMPARE(written(batchActionBody({{QStringLiteral("amount"), QStringLiteral(" -5,000 ")}}, object(R"({"version":"7"})"))),
                 QStringLiteral(R"({"amount":" -5,000 ","expectedVersion":"7"})"));
        QCOMPARE(written(batchActionBody({}, object(R"({"version":3})"))), QStringLiteral(R"({"expectedVersion":3})"));
        QCOMPARE(written(disputeBody(object(R"({"version":4})"), QStringLiteral("RESOLVED"), QString())),
                 QStringLiteral(R"({"status":"RESOLVED","expectedVersion":4})"));
        // Whether there are notes is judged on the untrimmed text: two spaces are not empty, so
        // they are sent as they stand, while the empty string above drops the key altogether.
        QCOMPARE(written(disputeBody(object(R"({"version":4})"), QStringLiteral("REJECTED"), QStringLiteral("  "))),
                 QStringLiteral(R"({"status":"REJECTED","notes":"  ","expectedVersion":4})"));
        // A dispute under review has two decisions left, and disputes() below presses both:
        // RESOLVED and REJECTED. A resolved one offers none, so its card has no buttons.
        QCOMPARE(disputeActions(QStringLiteral("UNDER_REVIEW")).size(), 2);
        QCOMPARE(disputeActions(QStringLiteral("OPEN")).first().second, QStringLiteral("Start review"));
        QVERIFY(disputeActions(QStringLiteral("RESOLVED")).isEmpty());
        QCOMPARE(batchOffer(QStringLiteral("PARTIALLY_PAID")), SettlementOffer::Payment);
        QCOMPARE(batchOffer(QStringLiteral("PAID")), SettlementOffer::Nothing);
        // A status the rules do not know is treated like a finished batch and offers nothing, so
        // an unexpected code from the server cannot bring up a money action.
        QCOMPARE(batchOffer(QStringLiteral("ODD")), SettlementOffer::Nothing);
    }

    // ---- The seeded stand-in's replies ----------------------------------------------------------

    void recordedReads()
    {
        // One host goes through all four views in turn, so the replies for the later views are
        // scripted here as well and wait until their view is loaded.
        Fixture f(QStringLiteral("settlements"));
        f.backend.replyRecorded(QStringLiteral("GET"), kSettlements, QStringLiteral("network-finance-settlements"));
        f.backend.replyRecorded(QStringLiteral("GET"), kSettlements + QStringLiteral("/demo-nst-3"), QStringLiteral("network-finance-settlement-part-paid"));
        f.backend.replyRecorded(QStringLiteral("GET"), kClaims, QStringLiteral("network-finance-claims"));
        f.backend.replyRecorded(QStringLiteral("GET"), kDisputes, QStringLiteral("network-finance-disputes"));
        f.backend.replyRecorded(QStringLiteral("GET"), kExceptions, QStringLiteral("network-finance-exceptions"));
        f.open();
        auto *table = waitShown<RecordsTable>(f.host.get(), QStringLiteral("settlements"));
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 5);
        // Column 3 holds the net payable and column 4 the paid amount, both written in the row's
        // own currency: USD and KES with two decimals, UGX with none.
        QCOMPARE(table->model()->index(3, 3).data().toString(), QStringLiteral("USD 95.25"));
        QCOMPARE(table->model()->index(4, 3).data().toString(), QStringLiteral("UGX 85,000"));
        QCOMPARE(table->model()->index(1, 4).data().toString(), QStringLiteral("KES 2,500.00"));
        QCOMPARE(f.host->findChildren<QLabel *>(QStringLiteral("disputeBadge")).size(), 2); // the paid and the part-paid batch
        shoot(f.host.get(), "finance-settlements");

        // The detail runs as a spawned task that works on the host by reference, so the test goes
        // on at once and has to wait for the dialog. The host must outlive the task.
        spawn(f.host.get(), FinanceSettlements::_settlementDetail(*f.host, QStringLiteral("demo-nst-3")));
        QDialog *dialog = waitForDialog(QStringLiteral("Settlement NST-DEMO-0003"));
        QVERIFY(dialog);
        // A part-paid batch still offers a payment. Waiting for that button also makes sure the
        // dialog's content is there before the labels are read.
        QVERIFY(waitShown<QPushButton>(dialog, QStringLiteral("recordPayment")));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("paymentLine"))->text(), QStringLiteral("Paid KES 500.00 · reference MPESA-QX81K · 2026-03-02"));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("disputeLine"))->text(), QStringLiteral("Two malaria tests are missing from the batch."));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("figureOutstanding"))->text(), QStringLiteral("KES 700.00"));
        shoot(dialog, "finance-settlement-part-paid");
        dialogButton(dialog, QStringLiteral("Close"))->click();

        // Setting the view sends nothing by itself; the load does. The test then waits for a card
        // named after a claim's id, because only the new view can show it.
        f.host->view = QStringLiteral("claims");
        spawn(f.host.get(), f.host->load());
        QVERIFY(waitShown<QWidget>(f.host.get(), QStringLiteral("claim-demo-ncl-4")));
        QCOMPARE(f.host->findChildren<TextField *>(QStringLiteral("claimField")).size(), 5); // the paid claim offers nothing
        QVERIFY(showsText(f.host.get(), QStringLiteral("Rejected: The member was not covered on the service date.")));
        // Buttons are named after their action, so the same name can occur on several claim cards.
        // The lookup is limited to this claim's card to be sure the button belongs to it.
        QVERIFY(shownIn<QPushButton>(shown<QWidget>(f.host.get(), QStringLiteral("claim-demo-ncl-4")), QStringLiteral("claim-MARK_PAID")));
        shoot(f.host.get(), "finance-claims");

        f.host->view = QStringLiteral("disputes");
        spawn(f.host.get(), f.host->load());
        QVERIFY(waitShown<QWidget>(f.host.get(), QStringLiteral("dispute-demo-ndp-1")));
        QCOMPARE(f.host->findChildren<TextField *>(QStringLiteral("disputeField")).size(), 2); // the open one and the one under review
        QVERIFY(showsText(f.host.get(), QStringLiteral("Mbale Regional Imaging Centre · Amount · NST-DEMO-0004")));
        shoot(f.host.get(), "finance-disputes");

        f.host->view = QStringLiteral("exceptions");
        spawn(f.host.get(), f.host->load());
        QVERIFY(waitShown<QPushButton>(f.host.get(), QStringLiteral("retry-demo-nref-8")));
        QVERIFY(showsText(f.host.get(), QStringLiteral("Delivery care · Kapchorwa Maternity Home · Claim approved unpaid")));
        QVERIFY(!shownIn<QLabel>(f.host.get(), QStringLiteral("noExceptions")));
        shoot(f.host.get(), "finance-exceptions");
    }

    // ---- Settlements -------------------------------------------------------------------------

    void settlementList()
    {
        Fixture f(QStringLiteral("settlements"));
        f.backend.replyBytes(QStringLiteral("GET"), kSettlements, 200, kList, "application/json");
        f.open();
        auto *table = waitShown<RecordsTable>(f.host.get(), QStringLiteral("settlements"));
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("2025-03-01 – 2025-03-31"));
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("UGX 1,234,567"));
        // This row has no period end at all, and its start has no day; both show as they do in
        // batchPeriod().
        QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("2025-03 – —"));
        QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("USD 1,234.50"));
        QCOMPARE(table->model()->index(1, 4).data().toString(), QStringLiteral("USD 1.01"));
        // Only s1 has open disputes, and its count came as the text "2"; the 0 of s2 must not draw
        // a badge.
        QCOMPARE(f.host->findChildren<QLabel *>(QStringLiteral("disputeBadge")).size(), 1);

        // "All statuses" sends no status; a status is sent as its code.
        QCOMPARE(f.backend.lastRequest().queryValue(QStringLiteral("status")), std::nullopt);
        QCOMPARE(f.backend.lastRequest().queryValue(QStringLiteral("limit")), QStringLiteral("50"));
        auto *filter = shown<QComboBox>(f.host.get(), QStringLiteral("settlementsStatus"));
        QCOMPARE(filter->itemText(3), QStringLiteral("Partially paid"));
        // Changing the index starts a read at once, just as a choice by the user does. Together
        // with the one from open() that makes two, hence the 2 in the wait.
        filter->setCurrentIndex(3);
        QVERIFY(f.waitFor(QStringLiteral("GET"), kSettlements, 2));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kSettlements).last().queryValue(QStringLiteral("status")), QStringLiteral("PARTIALLY_PAID"));

        // The empty reply is scripted before the filter changes, because the change sends the
        // request. The box is looked up anew so that the test does not rely on it surviving a
        // redraw.
        f.backend.reply(QStringLiteral("GET"), kSettlements, 200, json::object{{"rows", json::array()}});
        shown<QComboBox>(f.host.get(), QStringLiteral("settlementsStatus"))->setCurrentIndex(0);
        QVERIFY(waitShown<QLabel>(f.host.get(), QStringLiteral("noSettlements")));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kSettlements).last().queryValue(QStringLiteral("status")), std::nullopt);
    }

    void prepare()
    {
        Fixture f(QStringLiteral("settlements"));
        f.backend.reply(QStringLiteral("GET"), kSettlements, 200, json::object{{"rows", json::array()}});
        f.backend.reply(QStringLiteral("POST"), kSettlements, 201, object(R"({"id":"s1","status":"DRAFT"})"));
        f.backend.reply(QStringLiteral("GET"), kSettlements + QStringLiteral("/s1"), 200, detailOf("DRAFT", 1));
        f.open();
        QVERIFY(waitShown<QLabel>(f.host.get(), QStringLiteral("noSettlements")));
        // The button is looked up on each use, since the view is redrawn in between and an old
        // pointer might no longer be the button on screen.
        auto prepareButton = [&] { return shown<QPushButton>(f.host.get(), QStringLiteral("prepareSettlement")); };
        QVERIFY(!prepareButton()->isEnabled());
        auto *provider = shown<QComboBox>(f.host.get(), QStringLiteral("prepareProvider"));
        // Entry 0 is the placeholder, so the providers sit one place further down: index 1 is p1,
        // and index 2 is p2, shown by its legal name.
        QCOMPARE(provider->itemText(0), QStringLiteral("Provider…"));
        QCOMPARE(provider->itemText(2), QStringLiteral("Sironko Clinic Ltd"));
        provider->setCurrentIndex(1);
        QVERIFY(!prepareButton()->isEnabled());
        // The dates are put straight into the form the host keeps, without going through a date
        // picker. Nothing announces that change, so redraw() has to follow before the date button
        // and the enabled state of the prepare button can be checked.
        f.host->settlementForm().periodStart = QStringLiteral("2025-03-01");
        f.host->settlementForm().periodEnd = QStringLiteral("2025-03-31");
        f.host->redraw();
        QCOMPARE(shown<QPushButton>(f.host.get(), QStringLiteral("periodStart"))->text(), QStringLiteral("2025-03-01"));
        QVERIFY(prepareButton()->isEnabled());
        auto *currency = shownIn<TextField>(f.host.get(), QStringLiteral("prepareCurrency"));
        QCOMPARE(currency->text(), QStringLiteral("UGX"));
        replaceAsUser(currency->lineEdit(), QStringLiteral("usd"));
        clickAsUser(prepareButton());
        QVERIFY(f.waitFor(QStringLiteral("POST"), kSettlements, 1));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), kSettlements).first().jsonText(),
                 QStringLiteral(R"({"providerId":"p1","currency":"USD","periodStart":"2025-03-01","periodEnd":"2025-03-31"})"));
        // The list is read again, then the new batch opens.
        QDialog *dialog = settlementDialog();
        QVERIFY(dialog);
        // One read comes from open() and one from the successful prepare. The id in the reply to
        // the POST then leads to the read of /s1 that fills the dialog.
        QVERIFY(f.backend.requestsTo(QStringLiteral("GET"), kSettlements).size() >= 2);
        dialogButton(dialog, QStringLiteral("Close"))->click();
    }

    void detailActions()
    {
        Fixture f(QStringLiteral("settlements"));
        const QString one = kSettlements + QStringLiteral("/s1");
        f.backend.replyBytes(QStringLiteral("GET"), kSettlements, 200, kList, "application/json");
        f.backend.reply(QStringLiteral("GET"), one, 200, detailOf("DRAFT", 4));
        f.open();
        auto *table = waitShown<RecordsTable>(f.host.get(), QStringLiteral("settlements"));
        // Item views take mouse events on their viewport, so the click goes there, at the centre
        // of a cell of the first row in viewport coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
        QDialog *dialog = settlementDialog();
        QVERIFY(dialog);
        QVERIFY(waitShown<QPushButton>(dialog, QStringLiteral("approveSettlement")));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("settlementHeader"))->text(), QStringLiteral("Mbale Imaging · 2025-03-01 – 2025-03-31 · UGX"));
        // The dialog shows what its own read returned: the list gave 1,234,567 for this batch, the
        // detail gives 145,000.
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("figureNet"))->text(), QStringLiteral("UGX 145,000"));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("adjustmentLine"))->text(), QStringLiteral("Adjustment -UGX 5,000 · Late report"));
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("disputeLine"))->text(), QStringLiteral("Short paid"));
        auto *lines = shown<RecordsTable>(dialog, QStringLiteral("settlementLines"));
        QCOMPARE(lines->model()->index(0, 0).data().toString(), QStringLiteral("2025-03-04"));
        QCOMPARE(lines->model()->index(0, 3).data().toString(), QStringLiteral("UGX 150,000"));
        QVERIFY(!shownIn<TextField>(dialog, QStringLiteral("paymentAmount")));

        // Approve: the version of the last read; the dialog follows the batch to its payment row.
        f.backend.reply(QStringLiteral("POST"), one + QStringLiteral("/approve"), 200, object(R"({"ok":true})"));
        // Both replies are in place before the click, because the batch is read again right after
        // the approval. Scripted later, that read could still find the draft with version 4. A
        // reply stays in force until another replaces it.
        f.backend.reply(QStringLiteral("GET"), one, 200, detailOf("APPROVED", 5));
        const qsizetype listReads = f.backend.requestsTo(QStringLiteral("GET"), kSettlements).size();
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("approveSettlement")));
        QVERIFY(waitShown<QPushButton>(dialog, QStringLiteral("recordPayment")));
        // The body must carry 4, the version on screen when the button was pressed, although the
        // backend would already answer with 5.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), one + QStringLiteral("/approve")).first().jsonText(),
                 QStringLiteral(R"({"expectedVersion":4})"));
        QVERIFY(shown<QLabel>(dialog, QStringLiteral("approvalNote")));
        QVERIFY(!shownIn<TextField>(dialog, QStringLiteral("adjustmentAmount")));
        QVERIFY(f.waitFor(QStringLiteral("GET"), kSettlements, listReads + 1)); // the list behind follows

        // A refused payment: the batch read again, not the list; what was typed stays.
        const QString pay = one + QStringLiteral("/mark-paid");
        f.backend.reply(QStringLiteral("POST"), pay, 409, object(R"({"message":"You approved this settlement"})"));
        // These two pointers are used until the end of the test, across several reads of the
        // batch. The dialog must therefore keep its fields and update around them; rebuilding them
        // would lose the typed text and leave the pointers dangling.
        auto *amount = shownIn<TextField>(dialog, QStringLiteral("paymentAmount"));
        auto *reference = shownIn<TextField>(dialog, QStringLiteral("paymentReference"));
        typeAsUser(amount->lineEdit(), QStringLiteral("50000.50"));
        typeAsUser(reference->lineEdit(), QStringLiteral("MM-77"));
        // Both counts are taken just before the press. The detail count has to grow by one and the
        // list count has to stay the same.
        const qsizetype detailReads = f.backend.requestsTo(QStringLiteral("GET"), one).size();
        const qsizetype listBefore = f.backend.requestsTo(QStringLiteral("GET"), kSettlements).size();
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("recordPayment")));
        QVERIFY(f.waitFor(QStringLiteral("GET"), one, detailReads + 1));
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Error: You approved this settlement")));
        // A request that should not happen cannot be waited for. The pause gives a wrong read of
        // the list time to arrive before the exact count is compared.
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kSettlements).size(), listBefore);
        // The version is now 5, from the read after the approval. The amount goes as the typed
        // text, so 50000.50 keeps its final zero.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), pay).first().jsonText(),
                 QStringLiteral(R"({"amount":"50000.50","paymentReference":"MM-77","expectedVersion":5})"));
        QCOMPARE(amount->text(), QStringLiteral("50000.50"));
        QCOMPARE(reference->text(), QStringLiteral("MM-77"));

        // Done: the fields empty, so a second press cannot record the same payment again. Two
        // presses while the first is on its way send one request.
        f.backend.reply(QStringLiteral("POST"), pay, 200, object(R"({"ok":true})")).delay(300);
        f.backend.reply(QStringLiteral("GET"), one, 200, detailOf("PARTIALLY_PAID", 6));
        QPushButton *record = shown<QPushButton>(dialog, QStringLiteral("recordPayment"));
        clickAsUser(record);
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Payment recorded")));
        // The toast and the emptying of the fields need not come in the same moment, so the first
        // field is polled as well.
        QTRY_COMPARE(amount->text(), QString());
        QCOMPARE(reference->text(), QString());
        QTest::qWait(200);
        // Two in all: the refused payment from before and the one just done. A request from the
        // second press would make it three, and the pause above gives it time to show up.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), pay).size(), 2);
        dialogButton(dialog, QStringLiteral("Close"))->click();
    }

    void readOnlyBatch()
    {
        Fixture f(QStringLiteral("settlements"));
        f.backend.replyBytes(QStringLiteral("GET"), kSettlements, 200, kList, "application/json");
        // The extra key is one the detail does not otherwise contain; the batch must still open
        // normally with it there.
        f.backend.reply(QStringLiteral("GET"), kSettlements + QStringLiteral("/s1"), 200,
                        detailOf("CANCELLED", 2, R"(,"x":1)"));
        f.open();
        spawn(f.host.get(), FinanceSettlements::_settlementDetail(*f.host, QStringLiteral("s1")));
        QDialog *dialog = settlementDialog();
        QVERIFY(dialog);
        // The lines table has to be on screen first. In a dialog that is not yet drawn, the checks
        // for absent buttons would pass without proving anything.
        QVERIFY(waitShown<RecordsTable>(dialog, QStringLiteral("settlementLines")));
        for (const char *name : {"approveSettlement", "recordPayment", "addAdjustment", "cancelSettlement"})
            QVERIFY2(!shownIn<QPushButton>(dialog, QString::fromLatin1(name)), name);
        dialogButton(dialog, QStringLiteral("Close"))->click();

        // A first read that fails opens nothing.
        f.backend.reply(QStringLiteral("GET"), kSettlements + QStringLiteral("/s9"), 404, object(R"({"message":"Settlement not found"})"));
        spawn(f.host.get(), FinanceSettlements::_settlementDetail(*f.host, QStringLiteral("s9")));
        // The error toast marks the end of the failed read. Looking for a dialog before it would
        // find none simply because the read was still running.
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Error: Settlement not found")));
        QVERIFY(!dialogTitled(QStringLiteral("Settlement ")));
    }

    // ---- Claims --------------------------------------------------------------------------------

    void claimActions_data()
    {
        // A claim has a single text field, and the button decides what its text means: an amount
        // for APPROVE, a reason for REJECT and QUERY, a reference for MARK_PAID, and nothing for
        // SUBMIT. Each body also names the status the claim was shown with.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("body");
        // With the field empty the claimed amount is approved, sent as the number it came as:
        // 1500.5. A typed amount is trimmed and sent as text instead, so " 5000 " becomes "5000"
        // in the next row.
        QTest::newRow("approve, empty field") << "SUBMITTED" << "APPROVE" << ""
                                             << R"({"action":"APPROVE","expectedStatus":"SUBMITTED","amount":1500.5})";
        QTest::newRow("approve, typed amount") << "SUBMITTED" << "APPROVE" << " 5000 "
                                              << R"({"action":"APPROVE","expectedStatus":"SUBMITTED","amount":"5000"})";
        // An empty reason is still sent, as an empty string, unlike a dispute's notes, which are
        // left out.
        QTest::newRow("reject, empty field") << "SUBMITTED" << "REJECT" << "" << R"({"action":"REJECT","expectedStatus":"SUBMITTED","reason":""})";
        QTest::newRow("query") << "SUBMITTED" << "QUERY" << " Need notes " << R"({"action":"QUERY","expectedStatus":"SUBMITTED","reason":"Need notes"})";
        // The amount is the approved 1200, not the claimed 1500.5, and it keeps the text form it
        // arrived in; the typed text goes only into the reference.
        QTest::newRow("record payment") << "APPROVED" << "MARK_PAID" << "INS-99"
                                        << R"({"action":"MARK_PAID","expectedStatus":"APPROVED","amount":"1200","reference":"INS-99"})";
        QTest::newRow("submit") << "DRAFT" << "SUBMIT" << "" << R"({"action":"SUBMIT","expectedStatus":"DRAFT"})";
    }
    void claimActions()
    {
        QFETCH(QString, status);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, body);
        Fixture f(QStringLiteral("claims"));
        // Only the approved claim gets an approved amount, and it differs from the claimed one, so
        // the expected body shows which of the two was used.
        const QString approved = status == QLatin1String("APPROVED") ? QStringLiteral(R"(,"approvedAmount":"1200")") : QString();
        const QByteArray rows = QStringLiteral(R"({"rows":[{"id":"c1","claimNumber":"CL-1","schemeName":"Jubilee","status":"%1",
            "serviceName":"MRI","providerName":"Mbale","claimedAmount":1500.5,"currency":"UGX"%2}]})")
                                    .arg(status, approved)
                                    .toUtf8();
        // This reply is never changed, so the claim has the same status when it is read after the
        // action and its field stays on screen for the last check.
        f.backend.replyBytes(QStringLiteral("GET"), kClaims, 200, rows, "application/json");
        const QString action = kClaims + QStringLiteral("/c1/action");
        f.backend.reply(QStringLiteral("POST"), action, 200, object(R"({"ok":true})"));
        f.open();
        auto *field = waitShown<TextField>(f.host.get(), QStringLiteral("claimField"));
        QVERIFY(field);
        if (!typed.isEmpty())
            typeAsUser(field->lineEdit(), typed);
        clickAsUser(shown<QPushButton>(f.host.get(), QStringLiteral("claim-") + button));
        QVERIFY(f.waitFor(QStringLiteral("POST"), action, 1));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), action).first().jsonText(), body);
        // Done: the text served this action and is not sent again with the next.
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Claim updated")));
        QTRY_COMPARE(field->text(), QString());
    }

    void claimRefusedKeepsText()
    {
        Fixture f(QStringLiteral("claims"));
        // The first claim has a rejection reason while its status is SUBMITTED, so the "Rejected"
        // line must follow from the reason and not from the status. The second leaves out amounts,
        // currency and names, and must still be drawn.
        f.backend.replyBytes(QStringLiteral("GET"), kClaims, 200,
                             R"({"rows":[{"id":"c1","claimNumber":"CL-1","schemeName":"Jubilee","status":"SUBMITTED","rejectionReason":"Late",
                                 "claimedAmount":"10","currency":"UGX"},{"id":"c2","claimNumber":"CL-2","status":"PAID"}]})",
                             "application/json");
        f.backend.reply(QStringLiteral("POST"), kClaims + QStringLiteral("/c1/action"), 409, object(R"({"message":"The claim has changed"})"));
        f.open();
        auto *field = waitShown<TextField>(f.host.get(), QStringLiteral("claimField"));
        QVERIFY(showsText(f.host.get(), QStringLiteral("Rejected: Late")));
        QCOMPARE(f.host->findChildren<TextField *>(QStringLiteral("claimField")).size(), 1); // a paid claim has none
        typeAsUser(field->lineEdit(), QStringLiteral("5000"));
        const qsizetype reads = f.backend.requestsTo(QStringLiteral("GET"), kClaims).size();
        clickAsUser(shown<QPushButton>(f.host.get(), QStringLiteral("claim-APPROVE")));
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Error: The claim has changed")));
        // A refused claim action reads the whole list again, where a refused batch action reads
        // just the one batch.
        QVERIFY(f.waitFor(QStringLiteral("GET"), kClaims, reads + 1));
        QTRY_COMPARE(shownIn<TextField>(f.host.get(), QStringLiteral("claimField"))->text(), QStringLiteral("5000"));
        // The field must be the same object as before the refusal, not a new one filled with the
        // old text.
        QCOMPARE(shownIn<TextField>(f.host.get(), QStringLiteral("claimField")), field);
    }

    // ---- Disputes and exceptions ---------------------------------------------------------------

    void disputes()
    {
        Fixture f(QStringLiteral("disputes"));
        // Disputes arrive as a bare array, without the "rows" object around settlements and
        // claims. The second one is resolved and offers nothing, so the button and field names
        // looked up below belong to d1 alone.
        f.backend.replyBytes(QStringLiteral("GET"), kDisputes, 200,
                             R"([{"id":"d1","providerName":"Mbale","type":"SHORT_PAYMENT","status":"UNDER_REVIEW","reason":"Short paid",
                                  "version":3,"resolutionNotes":"Checking"},
                                 {"id":"d2","providerName":"Sironko","type":"OTHER","status":"RESOLVED","reason":"Done"}])",
                             "application/json");
        const QString resolve = kDisputes + QStringLiteral("/d1/resolve");
        f.backend.reply(QStringLiteral("POST"), resolve, 200, object(R"({"ok":true})"));
        f.open();
        auto *field = waitShown<TextField>(f.host.get(), QStringLiteral("disputeField"));
        QVERIFY(field);
        QVERIFY(showsText(f.host.get(), QStringLiteral("Resolution: Checking")));
        QVERIFY(!shownIn<QPushButton>(f.host.get(), QStringLiteral("dispute-UNDER_REVIEW")));
        clickAsUser(shown<QPushButton>(f.host.get(), QStringLiteral("dispute-RESOLVED")));
        QVERIFY(f.waitFor(QStringLiteral("POST"), resolve, 1));
        // The stored note "Checking" is shown on the card but not sent: only text typed into the
        // field counts as notes, and the field is still empty.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), resolve).first().jsonText(), QStringLiteral(R"({"status":"RESOLVED","expectedVersion":3})"));
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Dispute updated")));
        // The first read came from open(), the second follows the decision. The pause after it
        // lets that reply be drawn before the field is looked up again.
        QVERIFY(f.waitFor(QStringLiteral("GET"), kDisputes, 2));
        QTest::qWait(100);
        // Notes stay after a decision: they may serve the next one.
        typeAsUser(shownIn<TextField>(f.host.get(), QStringLiteral("disputeField"))->lineEdit(), QStringLiteral("Paid the balance"));
        clickAsUser(shown<QPushButton>(f.host.get(), QStringLiteral("dispute-REJECTED")));
        QVERIFY(f.waitFor(QStringLiteral("POST"), resolve, 2));
        // The version is 3 again because the scripted list still answers with 3; the body follows
        // the last read and does not count up by itself.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), resolve).last().jsonText(),
                 QStringLiteral(R"({"status":"REJECTED","notes":"Paid the balance","expectedVersion":3})"));
        QTest::qWait(200);
        QCOMPARE(shownIn<TextField>(f.host.get(), QStringLiteral("disputeField"))->text(), QStringLiteral("Paid the balance"));
    }

    void exceptions()
    {
        Fixture f(QStringLiteral("exceptions"));
        // Only one of the lists is in this reply, so the view has to cope with the others being
        // absent. The single mismatch is enough to keep the empty notice away.
        f.backend.reply(QStringLiteral("GET"), kExceptions, 200,
                        object(R"({"settlementMismatches":[{"reference":"ST-9","currency":"KES"}]})"));
        f.open();
        QVERIFY(waitShown<QLabel>(f.host.get(), QStringLiteral("mismatchLine")));
        QCOMPARE(shown<QLabel>(f.host.get(), QStringLiteral("mismatchLine"))->text(),
                 QStringLiteral("Settlement ST-9 (KES): totals do not match their lines or payments."));
        QVERIFY(!shownIn<QLabel>(f.host.get(), QStringLiteral("noExceptions")));
        QCOMPARE(f.backend.lastRequest().queryValue(QStringLiteral("exceptionsOnly")), QStringLiteral("true"));

        f.backend.reply(QStringLiteral("GET"), kExceptions, 200,
                        object(R"({"unattributed":[{"referralId":"r 1","referralReference":"RF-7","serviceName":"MRI","providerName":"Mbale"}]})"));
        // The id "r 1" holds a space on purpose: in the path it must be encoded as %20, which
        // gives r%201, while the button's name keeps the id as it is. An unencoded id would not
        // reach this reply.
        const QString attribute = QStringLiteral("/api/network/finance/referrals/r%201/attribute");
        f.backend.reply(QStringLiteral("POST"), attribute, 201, object(R"({"id":"t1"})"));
        spawn(f.host.get(), f.host->load());
        auto *retry = waitShown<QPushButton>(f.host.get(), QStringLiteral("retry-r 1"));
        QVERIFY(retry);
        QVERIFY(showsText(f.host.get(), QStringLiteral("MRI · Mbale · RF-7 — completed, no financial record (a price may be missing)")));
        // Scripted before the click, so that the read after the new record finds no exceptions
        // left and the empty notice can appear.
        f.backend.reply(QStringLiteral("GET"), kExceptions, 200, json::object());
        clickAsUser(retry);
        QVERIFY(f.waitFor(QStringLiteral("POST"), attribute, 1));
        // The referral is named in the path alone; the body is an empty object, but it is still
        // sent.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), attribute).first().jsonText(), QStringLiteral("{}"));
        QTRY_VERIFY(toasted(f.host.get(), QStringLiteral("Financial record created")));
        QVERIFY(waitShown<QLabel>(f.host.get(), QStringLiteral("noExceptions")));
    }
};

// Makes the application object that qApp refers to in initTestCase() and then runs the slots.
// Since the Q_OBJECT class is defined in this source file, its moc output has to be included after
// it, or the meta-object code would not be linked.
QTEST_MAIN(TestFinanceSettlements)
#include "tst_finance_settlements.moc"
