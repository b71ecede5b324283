// The finance office's accounts panel against scripted replies: who manages accounts, the arrears
// box and the account table with exact amounts, the search, the new-account dialog's keys as
// typed, an account that failed to load, and the wallet list's choice, tiles and search.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/accounts_rules.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// QByteArray reads the literal up to its terminating null, and the decoded value is what the
// scripted replies take as their body.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Row order matters, because the table checks address these accounts by index. Only a1 is below
// zero, so the arrears heading must count one. Its balance is a quoted string with a fraction
// while the others are plain numbers, so both forms have to be read. a2 and a3 carry no
// memberCount, and a3 no creditLimit either.
const char *kAccounts = R"([
  {"id":"a1","name":"Okello Family","type":"FAMILY","ownerName":"Moses Okello","balance":"-1500.4","creditLimit":0,"memberCount":3,"status":"OVERDUE"},
  {"id":"a2","name":"Riverside Traders","type":"CORPORATE","ownerName":"HR Office","balance":2000,"creditLimit":1000,"status":"ACTIVE"},
  {"id":"a3","name":"Zero Balance","type":"OTHER","ownerName":"Ann","balance":0,"status":"CLOSED"}])";

} // namespace

// QtTest calls the private slots one by one. A test that needs a panel builds its own backend, api
// and panel as locals, so no scripted reply or recorded request carries over to the next one; only
// the application's style sheet is shared.
class AccountListsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this once before the tests, so the panels are styled from the moment they are
    // built.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Fills the table that makes QtTest run whoManages once per row, with the role itself as the
    // row's name.
    void whoManages_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("manages");
        for (const char *role : {"CASHIER", "ACCOUNTANT", "SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN"})
            QTest::newRow(role) << role << true;
        // CASHIER_EXTRA begins with an accepted role, so a check by prefix would fail here. The
        // empty role needs a row name of its own: for "" the expression *role is the terminating
        // null, which picks "none".
        for (const char *role : {"CASHIER_EXTRA", "PLATFORM_SUPPORT_ADMIN", "DOCTOR", ""})
            QTest::newRow(*role ? role : "none") << role << false;
    }
    void whoManages()
    {
        QFETCH(QString, role);
        QFETCH(bool, manages);
        QCOMPARE(accounts::canManage(role), manages);
    }

    // Goes from the loaded list through the search to a detail that fails, all in one panel, so
    // the later steps depend on the state the earlier ones leave.
    void arrearsAndTableReadAmountsExactly()
    {
        QCOMPARE(accounts::arrearsHeading(1), QStringLiteral("1 account in arrears"));
        QCOMPARE(accounts::arrearsHeading(2), QStringLiteral("2 accounts in arrears"));
        FakeBackend backend;
        // Scripted before the panel is built, so the answer is ready whenever the panel asks for
        // its list.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse(kAccounts));
        auto api = backend.makeApi();
        // The panel holds a raw pointer to the api. Declaring backend, api and panel in this order
        // destroys them in reverse, so the panel goes first.
        AccountsPanel panel(api.get(), QStringLiteral("ACCOUNTANT"), std::nullopt);
        panel.resize(1200, 760);
        panel.show();
        // The reply arrives through the event loop, so this step waits; the lookups after it can
        // then read the widgets directly.
        QTRY_VERIFY(waitShown<QWidget>(&panel, QStringLiteral("arrearsBox")));
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("arrearsHeading"))->text(), QStringLiteral("1 account in arrears"));
        // The balance -1500.4 is rounded to whole shillings and loses its sign, since the word
        // "Owes" already says it.
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("owes"))->text(), QStringLiteral("Owes UGX 1,500"));
        auto *table = shown<RecordsTable>(&panel, QStringLiteral("groupAccountsTable"));
        QVERIFY(table);
        // The table keeps the sign that the arrears line drops.
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("UGX -1,500"));
        QCOMPARE(table->model()->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), KitColors::moneyDue);
        QCOMPARE(table->model()->index(2, 3).data().toString(), QStringLiteral("UGX 0"));
        // A balance of exactly 0 is not a debt and takes the paid colour.
        QCOMPARE(table->model()->index(2, 3).data(Qt::ForegroundRole).value<QColor>(), KitColors::moneyPaid);
        // Row 1 is a2, whose reply has no memberCount: the cell reads 0 and is not left blank.
        QCOMPARE(table->model()->index(1, 5).data().toString(), QStringLiteral("0"));
        shoot(&panel, "accounts-group");

        // By owner; a search that hides every account leaves the arrears box whole.
        auto *search = shown<TextField>(&panel, QStringLiteral("accountSearch"));
        // Only a2's owner "HR Office" contains this text, and only when case is ignored; its name
        // "Riverside Traders" does not, so the single hit proves that owners are searched.
        typeAsUser(search, QStringLiteral("HR OFF"));
        QTRY_COMPARE(shown<RecordsTable>(&panel, QStringLiteral("groupAccountsTable"))->model()->rowCount(), 1);
        replaceAsUser(search, QStringLiteral("nobody"));
        QTRY_VERIFY(showsText(&panel, QStringLiteral("No accounts match your search.")));
        QVERIFY(shown<QWidget>(&panel, QStringLiteral("arrearsBox")));

        // An account whose detail fails to load says why and offers the way back.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/a1"), 500, parse(R"({"message":"Down"})"));
        // a1 is the only account in arrears, so this line opens a1, whose detail has just been
        // scripted to answer 500.
        clickAsUser(shown<QWidget>(&panel, QStringLiteral("arrearsLine")));
        QTRY_VERIFY(waitShown<QLabel>(&panel, QStringLiteral("detailMessage")));
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("detailMessage"))->text(), QStringLiteral("Down"));
        // The loading label has to give way to the message, not stand beside it.
        QVERIFY(!shown<QLabel>(&panel, QStringLiteral("detailLoading")));
        clickAsUser(waitShown<QPushButton>(&panel, QStringLiteral("backToList")));
        QTRY_VERIFY(waitShown<QWidget>(&panel, QStringLiteral("arrearsBox")));
        QVERIFY(showsText(&panel, QStringLiteral("Down")));
    }

    // The body has seven keys and all their values are JSON strings, the credit limit included.
    void newAccountSendsSevenTexts()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse("[]"));
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/group-accounts"), 201, parse("{}"));
        auto api = backend.makeApi();
        {
            // The inner scope destroys this panel before the cashier's is built. The role DOCTOR
            // cannot manage accounts, so the button is absent even though the empty list's text
            // speaks of creating one.
            AccountsPanel readOnly(api.get(), QStringLiteral("DOCTOR"), std::nullopt);
            readOnly.show();
            QTRY_VERIFY(showsText(&readOnly, QStringLiteral("No group accounts yet. Create one to get started.")));
            QVERIFY(!shown<QPushButton>(&readOnly, QStringLiteral("newAccount")));
        }
        AccountsPanel panel(api.get(), QStringLiteral("CASHIER"), std::nullopt);
        panel.resize(1000, 700);
        panel.show();
        clickAsUser(waitShown<QPushButton>(&panel, QStringLiteral("newAccount")));
        QDialog *d = waitForDialog(QStringLiteral("New Group Account"));
        QVERIFY(d);
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // Two spaces do not count as a name, so the action stays disabled although the owner is
        // filled in.
        typeAsUser(shownIn<TextField>(d, QStringLiteral("accountName")), QStringLiteral("  "));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("accountOwner")), QStringLiteral("Ann"));
        QVERIFY(!action->isEnabled());
        // Typing adds to the two spaces already in the field, which makes the name "  Kato Family
        // ".
        typeAsUser(shownIn<TextField>(d, QStringLiteral("accountName")), QStringLiteral("Kato Family "));
        QTRY_VERIFY(action->isEnabled());
        shoot(d, "accounts-new-group");
        clickAsUser(action);
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts")).size(), 1);
        // Comparing the raw text fixes the key order as well as the values. The name keeps its
        // outer spaces, untouched fields go as empty strings, and the credit limit nobody typed
        // goes as "0".
        QCOMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts")).first().jsonText(),
                 QStringLiteral(R"({"name":"  Kato Family ","type":"FAMILY","ownerName":"Ann","ownerPhone":"","ownerEmail":"","creditLimit":"0","notes":""})"));
    }

    void walletsChoiceTilesAndSearch()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse("[]"));
        // The wallets come in three shapes: p1 has a nested patient, p2 has the names and phone on
        // the wallet itself, and p3 has no name or phone at all and gives its amounts as strings.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 200, parse(R"([
          {"patientId":"p1","balance":5000,"creditLimit":0,"patient":{"firstName":"Grace","lastName":"Namubiru","patientCode":"PT-001","phone":"+256700111222"}},
          {"patientId":"p2","balance":0,"creditLimit":-5,"firstName":"Moses","lastName":"Okello","phone":"0772000111"},
          {"patientId":"p3","balance":"-1200","creditLimit":"50000"}])"));
        auto api = backend.makeApi();
        AccountsPanel panel(api.get(), QStringLiteral("CASHIER"), QStringLiteral("site-1"));
        panel.resize(1200, 760);
        panel.show();
        // The panel starts on the group tab, which is why the group list above needs a reply too.
        panel.selectTab(2);
        QTRY_VERIFY(waitShown<RecordsTable>(&panel, QStringLiteral("walletsTable")));
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).last().queryValue(QStringLiteral("site_id")),
                 QStringLiteral("site-1"));
        // Only p1 with 5000 is counted; neither p2 at 0 nor p3 at -1200 has a balance in this
        // sense.
        QCOMPARE(shown<QPushButton>(&panel, QStringLiteral("withBalance"))->text(), QStringLiteral("With Balance (1)"));
        QCOMPARE(shown<QPushButton>(&panel, QStringLiteral("allWallets"))->text(), QStringLiteral("All (3)"));
        QVERIFY(labelsIn(shown<QWidget>(&panel, QStringLiteral("totalWallets"))).contains(QStringLiteral("3")));
        // 5000 + 0 - 1200 = 3800, so the overdrawn wallet reduces the total and its string amount
        // is included.
        QVERIFY(labelsIn(shown<QWidget>(&panel, QStringLiteral("totalBalance"))).contains(QStringLiteral("UGX 3,800")));
        QVERIFY(labelsIn(shown<QWidget>(&panel, QStringLiteral("overdrafts"))).contains(QStringLiteral("1")));
        auto *table = shown<RecordsTable>(&panel, QStringLiteral("walletsTable"));
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(table->model()->index(2, 0).data().toString(), QStringLiteral("Unknown Patient"));
        QCOMPARE(table->model()->index(2, 1).data().toString(), QStringLiteral("—"));
        QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("Moses Okello"));
        // p2's credit limit is -5, and a limit below zero reads as no limit.
        QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("None"));
        QCOMPARE(table->model()->index(2, 2).data(Qt::ForegroundRole).value<QColor>(), KitColors::red);
        shoot(&panel, "accounts-wallets");
        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("withBalance")));
        // The table is looked up again at each try, so the check holds whether the choice refilled
        // the table or replaced it.
        QTRY_COMPARE(shown<RecordsTable>(&panel, QStringLiteral("walletsTable"))->model()->rowCount(), 1);
        clickAsUser(waitShown<QPushButton>(&panel, QStringLiteral("allWallets")));
        QTRY_COMPARE(shown<RecordsTable>(&panel, QStringLiteral("walletsTable"))->model()->rowCount(), 3);
        // Digits match the phone as typed; capitals match names and codes in any case.
        auto *search = shown<TextField>(&panel, QStringLiteral("walletSearch"));
        // Only p2's phone, 0772000111, contains these digits; p1's number starts with +256.
        typeAsUser(search, QStringLiteral("0772"));
        QTRY_COMPARE(shown<RecordsTable>(&panel, QStringLiteral("walletsTable"))->model()->rowCount(), 1);
        replaceAsUser(search, QStringLiteral("PT-00"));
        // The previous search also left one row, so a row count could pass before the new search
        // took effect. The cell's text shows that the row is now Grace's.
        QTRY_COMPARE(shown<RecordsTable>(&panel, QStringLiteral("walletsTable"))->model()->index(0, 0).data().toString(),
                     QStringLiteral("Grace Namubiru  ·  PT-001"));
        // p1's phone is stored as +256700111222 without a space, so the space typed here prevents
        // a match.
        replaceAsUser(search, QStringLiteral("+256 700"));
        QTRY_VERIFY(showsText(&panel, QStringLiteral("No patient wallets found.")));
    }
};

QTEST_MAIN(AccountListsTest)
#include "tst_account_lists.moc"
