// The accounts panel's tabs and a group account's detail against scripted replies: who manages,
// what a new role or site changes in the live panel, the tiles and debt notice, the deposit's
// breakdown, amount rules, body, receipt and single send, and every action on the account it was
// started on.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/accounts_rules.h"
#include "screens/accounts/group_accounts.h"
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

// Takes a QString because the account replies are put together at run time; the text is encoded as
// UTF-8 before decoding.
json::value parse(const QString &text) { return jsonDecodeBytes(text.toUtf8()); }

// A missing tile or label gives an empty string, so a comparison fails with both values printed
// where a null pointer would crash the run.
QString statValue(QWidget *tile)
{
    auto *value = tile ? tile->findChild<QLabel *>(QStringLiteral("statValue")) : nullptr;
    return value ? value->text() : QString();
}

// The colour is read from the label's "tint" property and not from rendered pixels. A missing tile
// or label gives an invalid colour, which equals none of the palette's.
QColor statColour(QWidget *tile)
{
    auto *value = tile ? tile->findChild<QLabel *>(QStringLiteral("statValue")) : nullptr;
    return value ? value->property("tint").value<QColor>() : QColor();
}

QColor tint(QLabel *label) { return label ? label->property("tint").value<QColor>() : QColor(); }

// U+2212 is the typographic minus, which the deposit's breakdown puts before the currency. The
// tiles write a plain hyphen after it, as in "UGX -50,000", so the two forms are not
// interchangeable in the expected texts.
const QString kMinus(QChar(0x2212));

// Balance and limit go into the JSON unquoted, so the caller decides their type: -50000 becomes a
// number, while "\"2500.5\"" becomes a string.
QString account(const QString &id, const QString &balance, const QString &limit, const QString &status = QStringLiteral("ACTIVE"))
{
    // The second member has only a patientId, and the deposit has a reference but no invoice,
    // patient or performer, so the fallbacks have something to act on. The placeholders are filled
    // by number, so %4 may stand before %2, and the four-argument form does not expand
    // placeholders inside the inserted values.
    return QStringLiteral(R"({"id":"%1","name":"Nalwoga Family","type":"FAMILY","status":"%4","ownerName":"Lydia Nalwoga",
      "ownerPhone":"+256772555010","balance":%2,"creditLimit":%3,
      "members":[{"patientId":"p1","patient":{"firstName":"Amara","lastName":"Nalwoga","patientNumber":"MAIN-000021","phone":"0772000111"}},
                 {"patientId":"p9"}],
      "transactions":[{"type":"CHARGE","amount":-20000,"createdAt":"2026-03-04T09:15:00","invoiceNumber":"INV-0042","patientName":"Amara Nalwoga",
                       "balanceAfter":-50000,"performerName":"Ann Cashier"},
                      {"type":"DEPOSIT","amount":30000,"createdAt":"2026-03-01T10:00:00","reference":"MM-1","balanceAfter":-30000}]})")
        .arg(id, balance, limit, status);
}

// ga1 is the account the fixture opens. Its detail is scripted separately, so a test can give it a
// balance or status that differs from this list.
const char *kList = R"([{"id":"ga1","name":"Nalwoga Family","ownerName":"Lydia Nalwoga","balance":-50000,"creditLimit":100000,"status":"ACTIVE"},
  {"id":"ga2","name":"Okello Family","ownerName":"Moses Okello","balance":3000,"creditLimit":0,"status":"ACTIVE"}])";

// A panel on the group tab with account `id` open.
struct OpenAccount
{
    // Members are destroyed in reverse order: first the panel, which uses the api, then the api,
    // then the backend that made it. Reordering them would break that.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AccountsPanel> panel;

    // Scripts both reads before the panel exists, then shows the panel on its list. No account is
    // open until open() is called.
    OpenAccount(const QString &role, const QString &detail)
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse(QString::fromUtf8(kList)));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/ga1"), 200, parse(detail));
        api = backend.makeApi();
        panel = std::make_unique<AccountsPanel>(api.get(), role, std::nullopt);
        panel->resize(1280, 900);
        panel->show();
    }
    // Gives null when another tab is current, because the cast then fails. Ask again after a tab
    // switch, since the switch builds a new view.
    GroupAccounts *group() const { return qobject_cast<GroupAccounts *>(panel->current()); }
    // Must be called while the group tab is current, because group() is used without a null check.
    // It returns false when the list is still loading after five seconds or the detail does not
    // appear.
    bool open()
    {
        if (!QTest::qWaitFor([this] { return !group()->loading(); }, 5000))
            return false;
        // Opens the account by id without a click on the table; the id passed here is the one
        // later actions must use.
        group()->_open(QStringLiteral("ga1"));
        return waitShown<QWidget>(panel.get(), QStringLiteral("groupDetail")) != nullptr;
    }
};

} // namespace

// Most tests here start from OpenAccount and then replace or add replies on its backend while the
// panel is live, so the order of scripting and clicking matters.
class AccountsPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The three tabs carry their icons, white on the chosen tab and dark on the others.
    void tabsCarryTheirIcons()
    {
        OpenAccount f(QStringLiteral("CASHIER"), account(QStringLiteral("ga1"), QStringLiteral("0"), QStringLiteral("0")));
        auto *strip = f.panel->findChild<WebTabs *>();
        QVERIFY(strip);
        const QList<Icon> icons{Icon::Users, Icon::Heart, Icon::Wallet};
        // Compares the icons as rendered 14 by 14 images, which covers shape and colour together.
        // The null check comes first so that a tab without an icon is rejected outright.
        const auto looksLike = [](QPushButton *tab, Icon icon, const QColor &colour) {
            return !tab->icon().isNull()
                   && tab->icon().pixmap(14, 14).toImage() == KitIcons::icon(icon, colour).pixmap(14, 14).toImage();
        };
        // Choosing the first and then the last tab shows both of them in each state; the middle
        // tab is seen only as not chosen.
        for (int chosen : {0, 2}) {
            // Tab 2 reads the wallets as soon as it is selected, so the reply has to be in place
            // before that.
            f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 200, parse(QStringLiteral("[]")));
            f.panel->selectTab(chosen);
            QCOMPARE(strip->tabs().size(), 3);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(looksLike(strip->tabs().at(i), icons.at(i), i == chosen ? KitColors::white : KitColors::ink),
                         qPrintable(QStringLiteral("tab %1 with tab %2 chosen").arg(i).arg(chosen)));
        }
        shoot(f.panel.get(), "accounts-panel-tabs");
    }

    // A new role reaches the tab shown without rebuilding it; a tab switch rebuilds, pressing the
    // selected tab keeps an open account; the wallet asks for the panel's site at its next load.
    void rolesSitesAndTabs()
    {
        // Starts with a role that may manage, so the deposit button is there to be taken away by
        // the role change.
        OpenAccount f(QStringLiteral("ACCOUNTANT"), account(QStringLiteral("ga1"), QStringLiteral("-50000"), QStringLiteral("100000")));
        QVERIFY(f.open());
        QVERIFY(shown<QPushButton>(f.panel.get(), QStringLiteral("depositButton")));
        // Kept to tell an update from a rebuild: the same pointer afterwards means the view
        // survived.
        GroupAccounts *before = f.group();
        f.panel->setRole(QStringLiteral("CASHIER_EXTRA"));
        QCOMPARE(f.group(), before);
        QTRY_VERIFY(shown<QWidget>(f.panel.get(), QStringLiteral("groupDetail")));
        QVERIFY(!shown<QPushButton>(f.panel.get(), QStringLiteral("depositButton")));
        QVERIFY(!shown<QPushButton>(f.panel.get(), QStringLiteral("removeMember")));
        // Without the right to manage, the members table has three columns; a cashier gets a
        // fourth, as the seeded account's test checks.
        QCOMPARE(shown<RecordsTable>(f.panel.get(), QStringLiteral("membersTable"))->model()->columnCount(), 3);
        // Tab 0 is already selected, so this must neither rebuild the view nor close ga1.
        f.panel->selectTab(0);
        QCOMPARE(f.group(), before);
        QCOMPARE(f.group()->selected(), std::optional<QString>(QStringLiteral("ga1")));

        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 200, parse(QStringLiteral("[]")));
        f.panel->selectTab(2);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).size(), 1);
        // With no site the parameter is left out altogether; queryValue returns an empty optional,
        // which is not the same as an empty string.
        QVERIFY(!f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).last().queryValue(QStringLiteral("site_id")));
        f.panel->setSiteId(QStringLiteral("site-2"));
        // Setting the site sends nothing by itself; the count stays at 1 until the refresh below.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).size(), 1);
        clickAsUser(waitShown<QPushButton>(f.panel.get(), QStringLiteral("refresh")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).size(), 2);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).last().queryValue(QStringLiteral("site_id")),
                 std::optional<QString>(QStringLiteral("site-2")));
        // An empty site id means no site. Were it sent as an empty parameter, the optional would
        // hold a value and the last check of this block would fail.
        f.panel->setSiteId(QString());
        clickAsUser(waitShown<QPushButton>(f.panel.get(), QStringLiteral("refresh")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).size(), 3);
        QVERIFY(!f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).last().queryValue(QStringLiteral("site_id")));

        // Back on the group tab: a new view on its list, the account no longer open.
        f.panel->selectTab(0);
        // The view has to be fetched again, since the earlier pointer belonged to the view that
        // the tab switch replaced.
        QVERIFY(f.group() != nullptr);
        QVERIFY(!f.group()->selected());
        QTRY_VERIFY(waitShown<RecordsTable>(f.panel.get(), QStringLiteral("groupAccountsTable")));
    }

    // The available amount is the credit limit plus the balance, and it turns red as soon as it is
    // 0 or less. The notice is expected only for a negative balance.
    void tilesAndNotice_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("available");
        QTest::addColumn<QColor>("availableColour");
        QTest::addColumn<QString>("notice");
        // 100000 - 50000 leaves 50,000, which appears both in the tile and as the headroom in the
        // notice.
        QTest::newRow("overdrawn within limit") << "-50000" << "100000" << "UGX 50,000" << KitColors::ink
                                                << "This account owes UGX 50,000 to the hospital. New charges are only possible up to the "
                                                   "remaining credit headroom of UGX 50,000. Request a deposit to clear the debt.";
        // With a limit of 0 the sum is -50,000, and the notice repeats that negative headroom
        // unchanged.
        QTest::newRow("overdrawn, no limit") << "-50000" << "0" << "UGX -50,000" << KitColors::red
                                             << "This account owes UGX 50,000 to the hospital. New charges are only possible up to the "
                                                "remaining credit headroom of UGX -50,000. Request a deposit to clear the debt.";
        // The inner quotes make the balance a JSON string; 2500.5 is rounded up to 2,501.
        QTest::newRow("in credit") << "\"2500.5\"" << "0" << "UGX 2,501" << KitColors::ink << "";
        // Nothing is owed, so there is no notice and the balance has the paid colour, yet the
        // available amount of 0 is red.
        QTest::newRow("nothing left") << "0" << "0" << "UGX 0" << KitColors::red << "";
    }
    void tilesAndNotice()
    {
        QFETCH(QString, balance);
        QFETCH(QString, limit);
        QFETCH(QString, available);
        QFETCH(QColor, availableColour);
        QFETCH(QString, notice);
        OpenAccount f(QStringLiteral("DOCTOR"), account(QStringLiteral("ga1"), balance, limit));
        QVERIFY(f.open());
        QWidget *page = f.panel.get();
        // Looks at the raw text of the data row. The quoted balance starts with a quotation mark,
        // so it rightly counts as not owing.
        const bool owes = balance.startsWith(QLatin1Char('-'));
        QCOMPARE(statColour(shown<QWidget>(page, QStringLiteral("balanceTile"))), owes ? KitColors::moneyDue : KitColors::moneyPaid);
        QCOMPARE(statValue(shown<QWidget>(page, QStringLiteral("availableTile"))), available);
        QCOMPARE(statColour(shown<QWidget>(page, QStringLiteral("availableTile"))), availableColour);
        // Without a debt the label is not shown, and the empty string used in its place matches
        // the row's empty notice.
        auto *text = shown<QLabel>(page, QStringLiteral("debtText"));
        QCOMPARE(text ? text->text() : QString(), notice);
        // Read-only: the lists, no actions.
        QVERIFY(!shown<QPushButton>(page, QStringLiteral("depositButton")));
        // The members and transactions are the same in all four rows, so one row is enough to
        // check the lists and take the picture.
        if (owes && limit == QLatin1String("100000")) {
            QCOMPARE(statValue(shown<QWidget>(page, QStringLiteral("balanceTile"))), QStringLiteral("UGX -50,000"));
            auto *members = shown<RecordsTable>(page, QStringLiteral("membersTable"));
            // Member p9 has no patient record, so the id stands in for the name and the next
            // column shows a dash.
            QCOMPARE(members->model()->index(1, 0).data().toString(), QStringLiteral("p9"));
            QCOMPARE(members->model()->index(1, 1).data().toString(), QStringLiteral("—"));
            auto *statement = shown<RecordsTable>(page, QStringLiteral("statementTable"));
            QCOMPARE(statement->model()->index(0, 2).data().toString(), QStringLiteral("INV-0042"));
            // The charge is -20000 in the reply; the statement drops the sign and marks it by the
            // red colour, while the deposit below gets a plus sign.
            QCOMPARE(statement->model()->index(0, 4).data().toString(), QStringLiteral("UGX 20,000"));
            QCOMPARE(statement->model()->index(0, 4).data(Qt::ForegroundRole).value<QColor>(), KitColors::red);
            QCOMPARE(statement->model()->index(1, 4).data().toString(), QStringLiteral("+UGX 30,000"));
            // Column 2 showed the invoice number for the charge; the deposit has none and shows
            // its reference there.
            QCOMPARE(statement->model()->index(1, 2).data().toString(), QStringLiteral("MM-1"));
            QCOMPARE(statement->model()->index(1, 3).data().toString(), QStringLiteral("—"));
            QVERIFY(showsText(page, QStringLiteral("Statement (2 entries)")));
            shoot(page, "accounts-group-detail");
        }
    }

    // The seeded family account as the stand-in answers it: members from the register, owner and
    // debt notice.
    void seededAccount()
    {
        FakeBackend backend;
        // These replies come from named recordings, so the expected amounts, phone and member
        // count below depend on the recorded data and have to change with it.
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), QStringLiteral("insurance-group-accounts"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/bill-ga-arrears"), QStringLiteral("insurance-group-account"));
        auto api = backend.makeApi();
        AccountsPanel panel(api.get(), QStringLiteral("CASHIER"), std::nullopt);
        panel.resize(1280, 900);
        panel.show();
        auto *group = qobject_cast<GroupAccounts *>(panel.current());
        // The list must have finished loading before the account is opened directly, as in
        // OpenAccount::open().
        QTRY_VERIFY(!group->loading());
        group->_open(QStringLiteral("bill-ga-arrears"));
        QVERIFY(waitShown<QWidget>(&panel, QStringLiteral("groupDetail")));
        QCOMPARE(statValue(shown<QWidget>(&panel, QStringLiteral("balanceTile"))), QStringLiteral("UGX -150,000"));
        QCOMPARE(statValue(shown<QWidget>(&panel, QStringLiteral("availableTile"))), QStringLiteral("UGX 50,000"));
        QVERIFY(showsText(&panel, QStringLiteral("Members (2)")));
        QVERIFY(showsText(&panel, QStringLiteral("+256772555010")));
        auto *members = shown<RecordsTable>(&panel, QStringLiteral("membersTable"));
        // A member without a patient record is listed by id, as p9 is above. A first cell that
        // does not begin with "bill-" shows that the name was found.
        QVERIFY(!members->model()->index(0, 0).data().toString().startsWith(QLatin1String("bill-")));
        QCOMPARE(members->model()->columnCount(), 4);
    }

    // A breakdown exists only for a negative opening balance and an amount that reads as a number
    // above 0. The cleared part is the smaller of debt and deposit, and the rest is opening plus
    // amount.
    void breakdown_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("cleared");
        QTest::addColumn<QString>("after");
        // 30000 paid against 50000 owed clears 30,000 and leaves 20,000 owing, shown with the
        // typographic minus.
        QTest::newRow("part of the debt") << "-50000" << "30000" << true << "UGX 30,000" << kMinus + "UGX 20,000";
        // The debt of 50000 limits the cleared part, and 80000 - 50000 = 30,000 remains as credit.
        QTest::newRow("more than the debt") << "-50000" << "80000" << true << "UGX 50,000" << "UGX 30,000";
        // Paying exactly the debt ends at 0, which carries no minus.
        QTest::newRow("the whole debt") << "-50000" << "50000" << true << "UGX 50,000" << "UGX 0";
        QTest::newRow("nothing owed") << "0" << "80000" << false << "" << "";
        QTest::newRow("in credit") << "1000" << "80000" << false << "" << "";
        // A comma makes the text no amount at all; it is not read as 12500 or cut to 12.
        QTest::newRow("commas are no amount") << "-50000" << "12,500" << false << "" << "";
        QTest::newRow("zero") << "-50000" << "0" << false << "" << "";
    }
    void breakdown()
    {
        QFETCH(QString, opening);
        QFETCH(QString, amount);
        // This local hides the shown<>() lookup helper inside this function, so a widget lookup
        // cannot be added here without renaming it.
        QFETCH(bool, shown);
        QFETCH(QString, cleared);
        QFETCH(QString, after);
        // The opening is dereferenced unchecked, so it must be a parsable amount in each data row;
        // the typed amount is passed as text and may be invalid.
        const auto p = accounts::depositBreakdown(*Money::parse(opening), amount);
        QCOMPARE(p.has_value(), shown);
        if (p) {
            QCOMPARE(ugx(p->cleared), cleared);
            QCOMPARE(accounts::signedUgx(p->after), after);
            // The debt is fixed at 50,000 because all rows with a breakdown open at -50000. A row
            // with another debt would need its own column for this.
            QCOMPARE(accounts::signedUgx(-p->owed), kMinus + QStringLiteral("UGX 50,000"));
        }
    }

    // The receipt number is the first eight characters of the transaction's id in capitals.
    void receiptNumbers_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("receipt");
        QTest::newRow("long id") << R"({"transaction":{"id":"tx9k2m7q-4411-aa"}})" << "TX9K2M7Q";
        // An id shorter than eight characters is used whole, without padding.
        QTest::newRow("short id") << R"({"transaction":{"id":"ab1"}})" << "AB1";
        // A numeric id is turned into text first, so 123456789 is cut to 12345678.
        QTest::newRow("numeric id") << R"({"transaction":{"id":123456789}})" << "12345678";
        QTest::newRow("no transaction") << R"({"newBalance":5})" << "—";
    }
    void receiptNumbers()
    {
        QFETCH(QString, reply);
        QFETCH(QString, receipt);
        QCOMPARE(accounts::receiptNumber(parse(reply).as_object()), receipt);
    }

    // The dialog's preview and amount rules, the body as typed, one send for a double press,
    // the receipt, and the reloads of the account it was started on.
    void depositSendsOnceAndGivesAReceipt()
    {
        // The account owes 50000, so a larger deposit gives a breakdown with both a cleared part
        // and a remaining credit.
        OpenAccount f(QStringLiteral("CASHIER"), account(QStringLiteral("ga1"), QStringLiteral("-50000"), QStringLiteral("100000")));
        QVERIFY(f.open());
        // The reply is held back for 400 ms. That leaves a window in which the checks below can
        // see the deposit still under way.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/ga1/deposit"), 201,
                        parse(QStringLiteral(R"({"transaction":{"id":"tx9k2m7q-77"},"newBalance":30000})")))
            .delay(400);
        clickAsUser(waitShown<QPushButton>(f.panel.get(), QStringLiteral("depositButton")));
        QDialog *d = waitForDialog(QStringLiteral("Deposit to Nalwoga Family"));
        QVERIFY(d);
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        auto *amount = shownIn<TextField>(d, QStringLiteral("depositAmount"));
        // A comma, letters and zero are all refused in the same way: the action is disabled and no
        // breakdown is shown. The text is passed as the failure message to tell which one broke.
        for (const char *text : {"12,500", "abc", "0"}) {
            replaceAsUser(amount, QString::fromUtf8(text));
            QTRY_VERIFY(!action->isEnabled());
            QVERIFY2(!shownIn<QWidget>(d, QStringLiteral("depositBreakdown")), text);
        }
        // 80000 against the 50000 owed: 50,000 is cleared and 30,000 is left over, which the next
        // checks follow line by line.
        replaceAsUser(amount, QStringLiteral("80000"));
        QTRY_VERIFY(action->isEnabled());
        QTRY_VERIFY(shownIn<QWidget>(d, QStringLiteral("depositBreakdown")));
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("breakdownOwed"))->text(), kMinus + QStringLiteral("UGX 50,000"));
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("breakdownCleared"))->text(), QStringLiteral("UGX 50,000"));
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("breakdownAfter"))->text(), QStringLiteral("UGX 30,000"));
        QCOMPARE(tint(shownIn<QLabel>(d, QStringLiteral("breakdownAfter"))), KitColors::moneyPaid);
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("breakdownCredit"))->text(), QStringLiteral("UGX 30,000 will remain as available credit."));
        auto *method = shownIn<QComboBox>(d, QStringLiteral("paymentMethod"));
        // The entry is chosen by its label, while the body sent later carries the code MOMO_MANUAL
        // for it. A label that is not found gives index -1, which clears the choice.
        method->setCurrentIndex(method->findText(QStringLiteral("Mobile Money")));
        // The trailing space is deliberate: both the body and the receipt must keep it.
        typeAsUser(shownIn<TextField>(d, QStringLiteral("depositReference")), QStringLiteral("MM-77 "));
        shoot(d, "accounts-group-deposit");
        clickAsUser(action);

        // While the deposit is on its way the account's actions wait.
        QTRY_VERIFY(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/ga1/deposit")).size() == 1);
        // While waiting, the button may be hidden or disabled; either is accepted, but an enabled
        // one is not.
        if (auto *again = shown<QPushButton>(f.panel.get(), QStringLiteral("depositButton")))
            QVERIFY(!again->isEnabled());
        // Starts the deposit a second time without the button, so the guard inside the action
        // itself is tested and not just the disabled state.
        spawn(f.group(), f.group()->_deposit());
        // Long enough for a second dialog to appear if the guard let it through, and well inside
        // the 400 ms before the reply.
        QTest::qWait(100);
        QVERIFY(!dialogTitled(QStringLiteral("Deposit to Nalwoga Family")));
        QDialog *receipt = waitForDialog(QStringLiteral("Deposit Successful"));
        QVERIFY(receipt);
        // Counted only after the receipt is up, when a second send would already have been
        // recorded.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/ga1/deposit")).size(), 1);
        // The amount travels as the text typed, not as a number, and the empty notes are sent as
        // well.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/ga1/deposit")).first().jsonText(),
                 QStringLiteral(R"({"amount":"80000","method":"MOMO_MANUAL","reference":"MM-77 ","notes":""})"));
        // The reply's id tx9k2m7q-77 is cut to eight characters and capitalised.
        QVERIFY(showsText(receipt, QStringLiteral("TX9K2M7Q")));
        QVERIFY(showsText(receipt, QStringLiteral("Mobile Money")));
        QVERIFY(showsText(receipt, QStringLiteral("MM-77 ")));
        QVERIFY(showsText(receipt, QStringLiteral("UGX 80,000")));
        // Equals the newBalance of 30000 in the reply, which is also -50000 + 80000.
        QVERIFY(showsText(receipt, QStringLiteral("UGX 30,000")));
        QVERIFY(!showsText(f.panel.get(), QStringLiteral("Error:")));
        // The account and the list were read again after the deposit.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/ga1")).size(), 2);
        // One read from the first load and one after the deposit; a third would mean a needless
        // reload.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/group-accounts")).size(), 2);
        shoot(receipt, "accounts-group-receipt");
        receipt->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit Successful")));
        // Keeps the event loop running briefly, so work that continues after the receipt closes
        // has time to end before the fixture is destroyed.
        QTest::qWait(100);
    }

    // Members, suspension and deposit all go to the account open when they were started, even when
    // the detail names another id.
    void actionsUseTheOpenAccount()
    {
        // The detail served for ga1 calls itself other-id. An action that took its id from the
        // reply would go to the wrong address and miss the requests counted below.
        OpenAccount f(QStringLiteral("CASHIER"), account(QStringLiteral("other-id"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("SUSPENDED")));
        QVERIFY(f.open());
        // Answers the PATCH and DELETE below with one wildcard. It also matches the GET of ga1, so
        // that reply is scripted again right after it; otherwise a reload could receive the empty
        // object.
        f.backend.reply(QStringLiteral("*"), QStringLiteral("/api/group-accounts/ga1*"), 200, parse(QStringLiteral("{}")));
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts/ga1"), 200,
                        parse(account(QStringLiteral("other-id"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("SUSPENDED"))));
        auto *toggle = waitShown<QPushButton>(f.panel.get(), QStringLiteral("suspendButton"));
        // The button names the change it makes, so a SUSPENDED account offers "Reinstate" and the
        // request then sends ACTIVE.
        QCOMPARE(toggle->text(), QStringLiteral("Reinstate"));
        clickAsUser(toggle);
        QDialog *ask = waitForDialog(QStringLiteral("Reinstate Account?"));
        QVERIFY(ask);
        clickAsUser(ask->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/ga1")).size(), 1);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/group-accounts/ga1")).first().jsonText(),
                 QStringLiteral(R"({"status":"ACTIVE"})"));

        // The actions wait while the previous one is being finished, and the button may be missing
        // for a moment, so its presence is tested before it is asked whether it is enabled.
        QTRY_VERIFY(shown<QPushButton>(f.panel.get(), QStringLiteral("removeMember"))
                    && shown<QPushButton>(f.panel.get(), QStringLiteral("removeMember"))->isEnabled());
        clickAsUser(shown<QPushButton>(f.panel.get(), QStringLiteral("removeMember")));
        QDialog *remove = waitForDialog(QStringLiteral("Remove this patient from the account?"));
        QVERIFY(remove);
        clickAsUser(remove->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        // The path joins the id the account was opened with and the patientId of the member on the
        // first row.
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/group-accounts/ga1/members/p1")).size(), 1);

        // A refused deposit says why and shows no receipt.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/ga1/deposit"), 400,
                        parse(QStringLiteral(R"({"message":"Enter the deposit as a number above 0 (no commas)."})")));
        // The same wait as for the member's button: the deposit can start only once the removal
        // has finished and the button is enabled again.
        QTRY_VERIFY(waitShown<QPushButton>(f.panel.get(), QStringLiteral("depositButton"))
                    && shown<QPushButton>(f.panel.get(), QStringLiteral("depositButton"))->isEnabled());
        clickAsUser(shown<QPushButton>(f.panel.get(), QStringLiteral("depositButton")));
        QDialog *d = waitForDialog(QStringLiteral("Deposit to Nalwoga Family"));
        QVERIFY(d);
        typeAsUser(shownIn<TextField>(d, QStringLiteral("depositAmount")), QStringLiteral("100"));
        // The balance is 0, so even a valid amount of 100 has no debt to break down.
        QVERIFY(!shownIn<QWidget>(d, QStringLiteral("depositBreakdown")));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/ga1/deposit")).size(), 1);
        // Nothing may go to the id named inside the detail.
        QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/group-accounts/other-id/deposit")).isEmpty());
        // The dialog comes back with what was typed; no receipt.
        QDialog *reopened = waitForDialog(QStringLiteral("Deposit to Nalwoga Family"));
        // The refused dialog and the reopened one share a title, so the kept amount of 100 is
        // checked as well.
        QVERIFY(reopened);
        QVERIFY(!dialogTitled(QStringLiteral("Deposit Successful")));
        QCOMPARE(shownIn<TextField>(reopened, QStringLiteral("depositAmount"))->text(), QStringLiteral("100"));
        reopened->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit to Nalwoga Family")));
        // As after the receipt, this leaves time for work that follows the closing of the dialog
        // before the panel and its backend go away.
        QTest::qWait(100);
    }
};

QTEST_MAIN(AccountsPanelTest)
#include "tst_accounts_panel.moc"
