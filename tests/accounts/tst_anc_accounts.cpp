// The antenatal accounts tab: the due-date countdown and its colours, the funding line, the list
// as the stand-in answers it with its search and read-only face, enrolment (body, amount rules,
// result box or toast), opening an account that keeps the row's id and mother and refuses another
// account's reply, deposits that need an amount above 0 and go once, and covered services that
// arrive for an account no longer open.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/accounts_rules.h"
#include "screens/accounts/anc_accounts.h"
#include "support/fake_backend.h"
#include "support/offers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Checks the antenatal rules as plain functions and the tab as its user meets it. The countdown,
// due-date and funding tests call the accounts functions with fixed values; the rest show a panel
// over a fake backend and compare its tables, labels, dialogs and the requests received. Tab holds
// that setup: its constructor only scripts replies, start() builds the panel and waits for the
// list, and open() works on the panel that start() made. A test therefore scripts first, then
// starts, then opens a row. Replies chained with then() let one path answer differently the second
// time.
json::value parse(const QString &text) { return jsonDecodeBytes(text.toUtf8()); }

// A panel whose list reads the reply given; start() opens its antenatal tab for a role.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AccountsPanel> panel;

    // No panel is built here, so a test can still add replies or replace one of these before
    // anything is asked for; staleCoveredServices replaces the package services.
    explicit Tab(const QString &list)
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts"), 200, parse(list));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-package-services"), 200, parse(QStringLiteral("[]")));
        api = backend.makeApi();
    }
    // Null when tab 1 is not the antenatal one. The result of the wait is dropped: after 5 seconds
    // without a finished load the tab is returned all the same, and it is left to the checks that
    // follow to notice.
    AncAccounts *start(const QString &role)
    {
        panel = std::make_unique<AccountsPanel>(api.get(), role, std::nullopt);
        panel->resize(1280, 900);
        panel->show();
        panel->selectTab(1);
        AncAccounts *anc = qobject_cast<AncAccounts *>(panel->current());
        if (anc)
            (void)QTest::qWaitFor([anc] { return !anc->loading(); }, 5000);
        return anc;
    }
    // Opens the list's row as a tap does; false without the tab or its table.
    bool open(int row)
    {
        auto *anc = qobject_cast<AncAccounts *>(panel->current());
        auto *table = waitShown<RecordsTable>(panel.get(), QStringLiteral("ancTable"));
        if (!anc || !table)
            return false;
        // Only starts the opening: the request may still be out when this returns true, so callers
        // wait for the detail page or a button on it.
        spawn(anc, anc->_openAcc(table->recordsModel()->record(row)));
        return true;
    }
};

// The row used by the tests that open an account: patient m1 leads to the path
// /api/anc-accounts/patient/m1, and a package of 500000 with 200000 paid leaves 300000 due.
const char *kAccount = R"({"id":"a1","name":"ANC — Joan Auma","status":"ACTIVE","linkedPatientId":"m1",
  "patient":{"id":"m1","firstName":"Joan","lastName":"Auma","phone":"0772000222"},"balance":200000,"txCount":1,
  "ancPackageName":"ANC Package 1","ancPackageAmount":500000,"dueDate":"2027-03-14"})";

} // namespace

class AncAccountsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Hours to the date divided by 24, rounded half away from zero; a bare date is local midnight.
    void days_data()
    {
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<int>("days");
        // 40 / 24 is 1.67 and gives 2, while 30 / 24 is 1.25 and gives 1.
        QTest::newRow("40 h ahead") << qint64(40) << 2;
        QTest::newRow("30 h ahead") << qint64(30) << 1;
        // Exactly half a day, 0.5, rounds up to 1, while 10 hours, 0.42, is still 0.
        QTest::newRow("12 h ahead") << qint64(12) << 1;
        QTest::newRow("10 h ahead") << qint64(10) << 0;
        QTest::newRow("10 h past") << qint64(-10) << 0;
        QTest::newRow("72 h past") << qint64(-72) << -3;
        QTest::newRow("80 h past") << qint64(-80) << -3;
    }
    void days()
    {
        QFETCH(qint64, hours);
        QFETCH(int, days);
        // A fixed moment in UTC: the ISO text made from it ends in Z, so the result does not
        // depend on the time zone of the machine.
        const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
        // The extra 59 seconds must not tip a result: 10 h and 59 s is still 0 days, and 72 h past
        // becomes 71 h 59 min 1 s past and is still -3.
        const json::value at(now.addSecs(hours * 3600 + 59).toString(Qt::ISODate).toStdString());
        QCOMPARE(accounts::days(&at, now), std::optional<int>(days));
    }
    void daysOfBareAndBadDates()
    {
        // Local time here, because a bare date is taken as local midnight. At 08:00 today's date
        // lies 8 hours back, -0.33 days, which rounds to 0.
        const QDateTime morning(QDate(2026, 3, 2), QTime(8, 0));
        const json::value today("2026-03-02");
        const json::value inThree("2026-03-05");
        const json::value bad("14/03/2027");
        QCOMPARE(accounts::days(&today, morning), std::optional<int>(0)); // the due morning is today, not "1d"
        // Midnight of 5 March is 64 hours away; 64 / 24 is 2.67 and rounds to 3.
        QCOMPARE(accounts::days(&inThree, morning), std::optional<int>(3));
        // Text that is no ISO date gives no value, and neither does a missing one; a 0 here would
        // read as due today.
        QCOMPARE(accounts::days(&bad, morning), std::nullopt);
        QCOMPARE(accounts::days(nullptr, morning), std::nullopt);
    }

    void eddLines_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QColor>("listColour");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QColor>("detailColour");
        // 14 days still takes the warning colours and 15 is already grey. The list and the detail
        // page each have their own wording and colours.
        QTest::newRow("14") << 14 << "14d" << KitColors::tileOrange << "14d to go" << KitColors::moneyDue;
        QTest::newRow("15") << 15 << "15d" << KitColors::grey << "15d to go" << KitColors::grey;
        QTest::newRow("0") << 0 << "Due today" << KitColors::tileOrange << "Due today!" << KitColors::moneyDue;
        QTest::newRow("past") << -3 << "3d past EDD" << KitColors::tileRed << "3d overdue" << KitColors::red;
    }
    void eddLines()
    {
        QFETCH(int, days);
        QFETCH(QString, list);
        QFETCH(QColor, listColour);
        QFETCH(QString, detail);
        QFETCH(QColor, detailColour);
        // The extra parentheses keep the comma in QPair<QString, QColor> from splitting the
        // macro's arguments.
        QCOMPARE(accounts::eddListLine(days), (QPair<QString, QColor>(list, listColour)));
        QCOMPARE(accounts::eddDetailLine(days), (QPair<QString, QColor>(detail, detailColour)));
    }

    void funding_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("line");
        QTest::newRow("still due") << R"({"ancPackageAmount":500000,"balance":200000})" << "Still due: UGX 300,000";
        // A balance equal to the amount counts as funded, also when the backend sends it as text.
        QTest::newRow("equal") << R"({"ancPackageAmount":500000,"balance":"500000"})" << "Package fully funded ✓";
        QTest::newRow("more") << R"({"ancPackageAmount":400000,"balance":500000})" << "Package fully funded ✓";
        // With a null amount there is nothing to fund, so no line is returned; the empty text
        // stands for that here.
        QTest::newRow("no amount") << R"({"ancPackageAmount":null,"balance":0})" << "";
    }
    void funding()
    {
        QFETCH(QString, account);
        QFETCH(QString, line);
        const auto got = accounts::fundingLine(parse(account).as_object());
        QCOMPARE(got ? got->first : QString(), line);
        if (got)
            QCOMPARE(got->second, line.startsWith(QLatin1String("Still")) ? KitColors::moneyDue : KitColors::signalGreen);
    }

    // The seeded list read-only: every account counted while a search hides some, the countdown
    // under each due date, balances at 0 in red, no enrolment and no package manager.
    void seededListReadOnly()
    {
        FakeBackend backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts"), QStringLiteral("insurance-anc-accounts"));
        auto api = backend.makeApi();
        AccountsPanel panel(api.get(), QStringLiteral("CASHIER_EXTRA"), std::nullopt);
        panel.resize(1280, 900);
        panel.show();
        panel.selectTab(1);
        auto *anc = qobject_cast<AncAccounts *>(panel.current());
        QVERIFY(anc);
        QTRY_VERIFY(!anc->loading());
        const int all = int(anc->loaded().size());
        // A floor of 5 keeps the loop below from passing on an empty or nearly empty list.
        QVERIFY(all >= 5);
        auto *table = waitShown<RecordsTable>(&panel, QStringLiteral("ancTable"));
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), all);
        QVERIFY(!shown<QPushButton>(&panel, QStringLiteral("enrollButton")));
        QVERIFY(!shown<QWidget>(&panel, QStringLiteral("ancPackageManager")));
        for (int row = 0; row < all; ++row) {
            const json::object &r = table->recordsModel()->record(row);
            const QColor balance = table->model()->index(row, 3).data(Qt::ForegroundRole).value<QColor>();
            // Red covers 0 as well as anything below it: only a positive balance gets the paid
            // colour.
            QCOMPARE(balance, J(r)["balance"].money().isPositive() ? KitColors::moneyPaid : KitColors::red);
            // The countdown under the date exists exactly when the record has a due date; without
            // one the cell itself says "Not set".
            const auto sub = table->recordsModel()->columns().at(2).subline(r);
            QCOMPARE(sub.has_value(), J(r)["dueDate"].has());
            if (!J(r)["dueDate"].has())
                QCOMPARE(table->model()->index(row, 2).data().toString(), QStringLiteral("Not set"));
        }
        shoot(&panel, "anc-accounts-list");
        typeAsUser(shown<TextField>(&panel, QStringLiteral("ancSearch")), QStringLiteral("prossy"));
        QTRY_COMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Prossy Namatovu"));
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("ancCount"))->text(), QString::number(all));
        typeAsUser(shown<TextField>(&panel, QStringLiteral("ancSearch")), QStringLiteral("zz"));
        QTRY_VERIFY(showsText(&panel, QStringLiteral("No ANC accounts match your search.")));
    }

    // A record without a mother shows its owner and is found by part of its name.
    void ownerWithoutPatient()
    {
        Tab f(QStringLiteral(R"([{"id":"x","name":"Maternity Fund Kireka","ownerName":"Kireka Women Group",
            "patient":null,"balance":0,"status":"SUSPENDED"}])"));
        AncAccounts *anc = f.start(QStringLiteral("CASHIER"));
        QVERIFY(anc);
        auto *table = waitShown<RecordsTable>(f.panel.get(), QStringLiteral("ancTable"));
        // With patient null the first column falls back to ownerName, and the second shows a dash.
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Kireka Women Group"));
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("—"));
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("0"));
        // The search text spans two words of "Maternity Fund Kireka" and differs in case. The
        // owner shown in the table does not contain it, so the match has to come from the name.
        typeAsUser(shown<TextField>(f.panel.get(), QStringLiteral("ancSearch")), QStringLiteral("fund kir"));
        QTRY_COMPARE(anc->filtered().size(), size_t(1));
        QCOMPARE(table->model()->rowCount(), 1);
    }

    // The body as typed, amounts that hold text keep "Enroll Patient" off, and an opening deposit
    // above 0 ends in the result box while none ends in the toast.
    void enrolment_data()
    {
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<bool>("box");
        QTest::newRow("opening deposit") << "150000" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
    }
    void enrolment()
    {
        QFETCH(QString, deposit);
        QFETCH(bool, box);
        Tab f(QStringLiteral("[]"));
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/patients"), 200,
                        parse(QStringLiteral(R"({"patients":[{"id":"m1","firstName":"Joan","lastName":"Auma","phone":"0772000222"}]})")));
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/anc-accounts"), 201, parse(QStringLiteral(R"({"id":"a1"})")));
        AncAccounts *anc = f.start(QStringLiteral("CASHIER"));
        QVERIFY(anc);
        QTRY_VERIFY(showsText(f.panel.get(), QStringLiteral("No ANC accounts enrolled yet. Click \"Enroll ANC Patient\" to get started.")));
        clickAsUser(waitShown<QPushButton>(f.panel.get(), QStringLiteral("enrollButton")));
        QDialog *d = waitForDialog(QStringLiteral("Enroll ANC Patient"));
        QVERIFY(d);
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        clickAsUser(shownIn<QPushButton>(d, QStringLiteral("choosePatient")));
        QDialog *search = openDialog(d);
        QVERIFY(search);
        typeAsUser(search->findChild<QLineEdit *>(QStringLiteral("patientSearch")), QStringLiteral("Joan"));
        auto *picker = search->findChild<SearchBox *>(QStringLiteral("patientPicker"));
        QTRY_COMPARE(picker->offersModel()->rowCount(), 1);
        chooseOffer(picker, QStringLiteral("Joan"));
        QTRY_VERIFY(shownIn<QLabel>(d, QStringLiteral("chosenName")));
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("chosenName"))->text(), QStringLiteral("Joan Auma"));
        // A chosen patient is enough to enable the action: due date and notes may stay empty, as
        // the body below shows.
        QTRY_VERIFY(action->isEnabled());
        auto *package = shownIn<QComboBox>(d, QStringLiteral("packageChoice"));
        package->setCurrentIndex(package->findText(QStringLiteral("ANC Package 2")));
        // Text that is no number keeps the action off, in either amount.
        replaceAsUser(shownIn<TextField>(d, QStringLiteral("packageAmount")), QStringLiteral("abc"));
        QTRY_VERIFY(!action->isEnabled());
        // The package amount is made valid again first, so that only the opening deposit can keep
        // the action off next.
        replaceAsUser(shownIn<TextField>(d, QStringLiteral("packageAmount")), QStringLiteral("450000"));
        replaceAsUser(shownIn<TextField>(d, QStringLiteral("openingDeposit")), QStringLiteral("12,500"));
        QTRY_VERIFY(!action->isEnabled());
        replaceAsUser(shownIn<TextField>(d, QStringLiteral("openingDeposit")), deposit);
        QTRY_VERIFY(action->isEnabled());
        typeAsUser(shownIn<TextField>(d, QStringLiteral("depositReference")), QStringLiteral("MM-9"));
        if (box)
            shoot(d, "anc-enrolment");
        clickAsUser(action);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/anc-accounts")).size(), 1);
        // Both amounts go as text, just as typed: an empty deposit is sent as "" and 0 as "0".
        // Empty due date and notes are sent too instead of being left out, and the order of the
        // keys counts because the body is compared as text.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/anc-accounts")).first().jsonText(),
                 QStringLiteral(R"({"patientId":"m1","dueDate":"","notes":"","initialDeposit":"%1","depositMethod":"CASH",)"
                                R"("depositReference":"MM-9","ancPackageName":"ANC Package 2","ancPackageAmount":"450000"})")
                     .arg(deposit));
        // The list is read again after the enrolment.
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts")).size(), 2);
        if (box) {
            QDialog *result = waitForDialog(QStringLiteral("ANC Account Created"));
            QVERIFY(result);
            QVERIFY(showsText(result, QStringLiteral("UGX 150,000")));
            QVERIFY(showsText(result, QStringLiteral("Joan Auma")));
            QVERIFY(showsText(result, QStringLiteral("MM-9")));
            result->reject();
            QTRY_VERIFY(!dialogTitled(QStringLiteral("ANC Account Created")));
        } else {
            // Without an opening deposit there is no money to confirm in a box, so the toast alone
            // tells that the account exists.
            QTRY_COMPARE(toastOf(f.panel->window()), QStringLiteral("ANC account created: account opened for Joan Auma"));
            QVERIFY(!dialogTitled(QStringLiteral("ANC Account Created")));
        }
        QTest::qWait(100);
    }

    // The open account keeps the row's id and mother, takes the reply's figures and history; a
    // reply for another account is refused and the row's record is shown with the reason.
    void openKeepsTheRowsAccount()
    {
        Tab f(QStringLiteral("[") + QString::fromUtf8(kAccount) + QStringLiteral("]"));
        // The first opening gets the right account with another mother's name in it, the second a
        // reply for account a9.
        f.backend
            .reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts/patient/m1"), 200,
                   parse(QStringLiteral(R"({"id":"a1","patient":{"firstName":"Someone","lastName":"Else"},"balance":500000,
                       "transactions":[{"type":"DEPOSIT","amount":500000,"createdAt":"2026-03-01T10:00:00","balanceAfter":500000,"notes":"Opening deposit"},
                                       {"type":"CHARGE","amount":-5000,"createdAt":"2026-03-02T10:00:00","balanceAfter":495000}]})")))
            .then(200, parse(QStringLiteral(R"({"id":"a9","balance":999,"transactions":[{"type":"DEPOSIT","amount":999}]})")));
        AncAccounts *anc = f.start(QStringLiteral("CASHIER"));
        QVERIFY(anc);
        QVERIFY(f.open(0));
        QVERIFY(waitShown<QWidget>(f.panel.get(), QStringLiteral("ancDetail")));
        QCOMPARE(J(*anc->selected())["id"].str(), QStringLiteral("a1"));
        QCOMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("holderName"))->text(), QStringLiteral("Joan Auma"));
        // The balance is the reply's 500,000, not the row's 200,000, although the name above it
        // stays the row's.
        QCOMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("ancBalance"))->text(), QStringLiteral("UGX 500,000"));
        // The reply has no package amount, so the row's 500,000 is kept and set against the new
        // balance: nothing is left to pay.
        QCOMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("packageFunding"))->text(), QStringLiteral("Package fully funded ✓"));
        auto *history = shown<RecordsTable>(f.panel.get(), QStringLiteral("ancHistory"));
        QCOMPARE(history->model()->index(0, 2).data().toString(), QStringLiteral("Opening deposit"));
        // The charge of -5000 loses its sign in the cell; the red colour checked next tells that
        // the money went out.
        QCOMPARE(history->model()->index(1, 3).data().toString(), QStringLiteral("UGX 5,000"));
        QCOMPARE(history->model()->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), KitColors::red);
        QVERIFY(!shown<QLabel>(f.panel.get(), QStringLiteral("detailMessage")));
        shoot(f.panel.get(), "anc-account-detail");

        clickAsUser(shown<QPushButton>(f.panel.get(), QStringLiteral("backToList")));
        QTRY_VERIFY(shown<RecordsTable>(f.panel.get(), QStringLiteral("ancTable")));
        QVERIFY(f.open(0));
        QVERIFY(waitShown<QWidget>(f.panel.get(), QStringLiteral("ancDetail")));
        QCOMPARE(J(*anc->selected())["id"].str(), QStringLiteral("a1"));
        // Neither the 999 nor the transaction of the refused reply shows: balance, funding line
        // and history fall back to the row, which carries no transactions.
        QCOMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("ancBalance"))->text(), QStringLiteral("UGX 200,000"));
        QCOMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("packageFunding"))->text(), QStringLiteral("Still due: UGX 300,000"));
        QVERIFY(shown<QLabel>(f.panel.get(), QStringLiteral("detailMessage")));
        QVERIFY(shown<QLabel>(f.panel.get(), QStringLiteral("noTransactions")));
        QVERIFY(shown<QPushButton>(f.panel.get(), QStringLiteral("backToList")));
    }

    // "Record Deposit" waits for an amount above 0; a double press sends once; the receipt; the
    // deposit goes to the row's account.
    void depositOnce()
    {
        Tab f(QStringLiteral("[") + QString::fromUtf8(kAccount) + QStringLiteral("]"));
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts/patient/m1"), 200, parse(QString::fromUtf8(kAccount)));
        // An antenatal account takes its deposits through the group-accounts path, under the row's
        // id.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/a1/deposit"), 201,
                        parse(QStringLiteral(R"({"transaction":{"id":"tx9k2m7q-1111-2222-3333-444455556666"},"newBalance":220000})")))
            .delay(400);
        AncAccounts *anc = f.start(QStringLiteral("CASHIER"));
        QVERIFY(anc);
        QVERIFY(f.open(0));
        clickAsUser(waitShown<QPushButton>(f.panel.get(), QStringLiteral("addDeposit")));
        QDialog *d = waitForDialog(QStringLiteral("Deposit to ANC Account"));
        QVERIFY(d);
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        auto *amount = shownIn<TextField>(d, QStringLiteral("depositAmount"));
        for (const char *text : {"12,500", "abc", "0"}) {
            replaceAsUser(amount, QString::fromUtf8(text));
            QTRY_VERIFY2(!action->isEnabled(), text);
        }
        replaceAsUser(amount, QStringLiteral("20000"));
        QTRY_VERIFY(action->isEnabled());
        clickAsUser(action);
        // Waiting for the request first makes sure that the second attempt falls into the 400 ms
        // before the answer.
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/a1/deposit")).size(), 1);
        spawn(anc, anc->_deposit());
        // 100 ms gives a second dialog time to open if the call were let through, and is short
        // enough to end before the answer comes.
        QTest::qWait(100);
        QVERIFY(!dialogTitled(QStringLiteral("Deposit to ANC Account")));
        QDialog *receipt = waitForDialog(QStringLiteral("Deposit Recorded"));
        QVERIFY(receipt);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/a1/deposit")).size(), 1);
        // The amount goes as text here, and the empty reference and notes are sent along.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/a1/deposit")).first().jsonText(),
                 QStringLiteral(R"({"amount":"20000","method":"CASH","reference":"","notes":""})"));
        // The receipt shows the first part of the transaction's id in capitals: tx9k2m7q becomes
        // TX9K2M7Q.
        QVERIFY(showsText(receipt, QStringLiteral("TX9K2M7Q")));
        QVERIFY(showsText(receipt, QStringLiteral("UGX 20,000")));
        QVERIFY(showsText(receipt, QStringLiteral("UGX 220,000")));
        QVERIFY(!showsText(f.panel.get(), QStringLiteral("Error:")));
        // The list and the open account were read again.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts")).size(), 2);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts/patient/m1")).size(), 2);
        receipt->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit Recorded")));
        QTest::qWait(100);
    }

    // Covered services that arrive after their account was closed and another opened change nothing.
    void staleCoveredServices()
    {
        const QString other = QStringLiteral(R"({"id":"a2","name":"ANC — Rita Opio","ownerName":"Rita Opio","patient":null,"balance":0,
            "ancPackageName":"ANC Package 2"})");
        Tab f(QStringLiteral("[") + QString::fromUtf8(kAccount) + QStringLiteral(",") + other + QStringLiteral("]"));
        // The details of m1 are not found, which still leaves the account open from its row; the
        // test only needs its covered services to be asked for.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/anc-accounts/patient/m1"), 404, parse(QStringLiteral(R"({"message":"Not found"})")));
        // Replaces the empty reply from Tab's constructor. The first answer, s1, is held back for
        // 600 ms and the next, s2, is given no such delay, so the older answer comes in last.
        f.backend
            .reply(QStringLiteral("GET"), QStringLiteral("/api/anc-package-services"), 200,
                   parse(QStringLiteral(R"([{"id":"s1","serviceType":"LAB","serviceName":"Full Blood Count"}])")))
            .delay(600)
            .then(200, parse(QStringLiteral(R"([{"id":"s2","serviceType":"DRUG","serviceName":"Folic acid"}])")));
        AncAccounts *anc = f.start(QStringLiteral("CASHIER"));
        QVERIFY(anc);
        QVERIFY(f.open(0));
        QVERIFY(waitShown<QWidget>(f.panel.get(), QStringLiteral("ancDetail")));
        clickAsUser(shown<QPushButton>(f.panel.get(), QStringLiteral("backToList")));
        QTRY_VERIFY(shown<RecordsTable>(f.panel.get(), QStringLiteral("ancTable")));
        QVERIFY(f.open(1));
        QTRY_COMPARE(anc->covered().size(), size_t(1));
        QCOMPARE(J(anc->covered().front())["id"].str(), QStringLiteral("s2"));
        // 800 ms is longer than the 600 ms delay, so s1 has been answered by the time the services
        // are checked again.
        QTest::qWait(800);
        QCOMPARE(J(anc->covered().front())["id"].str(), QStringLiteral("s2"));
        QCOMPARE(J(*anc->selected())["id"].str(), QStringLiteral("a2"));
        // The last request must name the package of the account now open, not that of the one
        // left.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/anc-package-services")).last().queryValue(QStringLiteral("packageName")),
                 std::optional<QString>(QStringLiteral("ANC Package 2")));
    }
};

QTEST_MAIN(AncAccountsTest)
#include "tst_anc_accounts.moc"
