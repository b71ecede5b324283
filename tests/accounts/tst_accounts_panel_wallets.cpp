// The seeded wallets of both sites as recorded, and a patient wallet's detail against scripted
// replies: the card at 0 and in overdraft, who may drain, the limit that waits for a number, the
// deposit's body and new balance (also without one in the reply, and with a reload that fails after
// the deposit was recorded), the drain's reason.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/wallet_accounts.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the wallet tab of an accounts panel over a fake backend: a test scripts replies by method
// and path, shows the panel, acts as a user and compares widgets, dialogs and the requests
// received. OpenWallet serves the tests that need one wallet with a history; the recorded lists
// are tried on a panel built for them alone. A reply has to be in place before the step that asks
// for it, so OpenWallet scripts the first reads before it builds the panel, and a test adds its
// writes before it presses the button that sends them.
json::value parse(const QString &text) { return jsonDecodeBytes(text.toUtf8()); }

QColor tint(QLabel *label) { return label ? label->property("tint").value<QColor>() : QColor(); }

// Both figures are pasted in as JSON source, so the caller picks their type: -5000 becomes a
// number, while "1500.5" with its own quotes becomes a string. Text that is not valid JSON would
// spoil the whole record.
QString wallet(const QString &balance, const QString &limit)
{
    return QStringLiteral(R"({"patientId":"p7","balance":%1,"creditLimit":%2,
      "patient":{"firstName":"Esther","lastName":"Opio","patientCode":"PT-01007","phone":"+256700555001"}})")
        .arg(balance, limit);
}

// A panel on the wallet tab with the one wallet open.
struct OpenWallet
{
    // Members are destroyed in reverse order: the panel goes first, then the api whose raw pointer
    // it was given, then the backend that made the api. Another order would leave the panel with a
    // pointer to something already gone.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AccountsPanel> panel;

    OpenWallet(const QString &role, const QString &record)
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse(QStringLiteral("[]")));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 200, parse(QLatin1Char('[') + record + QLatin1Char(']')));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/patients/p7/wallet/transactions"), 200, parse(QStringLiteral(R"([
          {"type":"DEPOSIT","amount":20000,"createdAt":"2026-03-01T10:00:00","description":"Cash deposit","reference":"R-9"},
          {"type":"PAYMENT","amount":"7500.5","createdAt":"2026-03-02T10:00:00","description":"Invoice INV-7"},
          {"type":"DEBIT","amount":-100,"createdAt":"2026-03-03T10:00:00"}])")));
        api = backend.makeApi();
        panel = std::make_unique<AccountsPanel>(api.get(), role, QStringLiteral("site-1"));
        panel->resize(1280, 900);
        panel->show();
        panel->selectTab(2);
    }
    WalletAccounts *wallets() const { return qobject_cast<WalletAccounts *>(panel->current()); }
    // Hands row 0 of the list straight to _open() instead of clicking it, then waits for the
    // history table as the sign that the detail page is up. False means that one of the two tables
    // did not appear.
    bool open()
    {
        auto *table = waitShown<RecordsTable>(panel.get(), QStringLiteral("walletsTable"));
        if (!table)
            return false;
        wallets()->_open(table->recordsModel()->record(0));
        return waitShown<RecordsTable>(panel.get(), QStringLiteral("walletHistory")) != nullptr;
    }
    QPushButton *button(const QString &name) const { return shown<QPushButton>(panel.get(), name); }
    // Polls for up to 5 seconds until the deposit button is there and enabled. The lookup is
    // repeated on each poll, since a card built anew would leave an old pointer dangling. For a
    // role without that button the wait ends in false.
    bool waitIdle() const
    {
        return QTest::qWaitFor([this] {
            auto *b = button(QStringLiteral("addDeposit"));
            return b && b->isEnabled();
        }, 5000);
    }
};

} // namespace

class AccountsPanelWalletsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The seeded wallets of each site as the stand-in answers them: in credit, at 0 and overdrawn.
    void recordedAtEachSite_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("withBalance");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("overdrafts");
        // The figures hang together: 7 wallets less 4 with a balance and 2 in overdraft leave one
        // at 0. In the clinic's row, 3 less 1 and 1 leave one as well.
        QTest::newRow("main") << "insurance-wallet-accounts" << "With Balance (4)" << "All (7)" << "UGX 213,800" << "2";
        QTest::newRow("clinic") << "insurance-wallet-accounts-clinic" << "With Balance (1)" << "All (3)" << "UGX 42,000" << "1";
    }
    void recordedAtEachSite()
    {
        QFETCH(QString, reply);
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/group-accounts"), 200, parse(QStringLiteral("[]")));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), reply);
        auto api = backend.makeApi();
        AccountsPanel panel(api.get(), QStringLiteral("CASHIER"), QStringLiteral("site-1"));
        panel.resize(1200, 760);
        panel.show();
        panel.selectTab(2);
        QVERIFY(waitShown<RecordsTable>(&panel, QStringLiteral("walletsTable")));
        QTEST(shown<QPushButton>(&panel, QStringLiteral("withBalance"))->text(), "withBalance");
        QTEST(shown<QPushButton>(&panel, QStringLiteral("allWallets"))->text(), "all");
        QFETCH(QString, total);
        QFETCH(QString, overdrafts);
        QVERIFY(labelsIn(shown<QWidget>(&panel, QStringLiteral("totalBalance"))).contains(total));
        QVERIFY(labelsIn(shown<QWidget>(&panel, QStringLiteral("overdrafts"))).contains(overdrafts));
        // "All" shows each wallet once; "With Balance" leaves out the one at 0 and the overdrawn ones.
        QCOMPARE(shown<RecordsTable>(&panel, QStringLiteral("walletsTable"))->model()->rowCount(), int(recorded::list(reply).size()));
        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("withBalance")));
        // The filter may take effect after the click returns, so the table is looked up and
        // counted until it fits. isPositive() is false for 0 and below.
        QTRY_COMPARE(shown<RecordsTable>(&panel, QStringLiteral("walletsTable"))->model()->rowCount(),
                     recorded::count(reply, [](const J &w) { return w["balance"].money().isPositive(); }));
        shoot(&panel, (QByteArray("accounts-wallets-recorded-") + QTest::currentDataTag()).constData());
    }

    void card_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("overdraft");
        QTest::addColumn<QString>("limitButton");
        // A limit of 0 counts as no limit, so the button says Set; with 20000 it says Update. The
        // balance decides the colour: grey at 0, red below, the paid colour above.
        QTest::newRow("empty") << "0" << "0" << "UGX 0" << KitColors::grey << false << "Set Overdraft Limit";
        QTest::newRow("in overdraft") << "-5000" << "20000" << "UGX -5,000" << KitColors::red << true << "Update Overdraft Limit";
        // A balance sent as text is read like a number, and 1500.5 is shown as 1,501: whole
        // shillings, with the half rounded up.
        QTest::newRow("in credit") << "\"1500.5\"" << "0" << "UGX 1,501" << KitColors::moneyPaid << false << "Set Overdraft Limit";
    }
    void card()
    {
        QFETCH(QString, balance);
        QFETCH(QString, limit);
        QFETCH(QString, shown);
        QFETCH(QColor, colour);
        QFETCH(bool, overdraft);
        QFETCH(QString, limitButton);
        OpenWallet f(QStringLiteral("CASHIER"), wallet(balance, limit));
        QVERIFY(f.open());
        QWidget *page = f.panel.get();
        QCOMPARE(::shown<QLabel>(page, QStringLiteral("walletBalance"))->text(), shown);
        QCOMPARE(tint(::shown<QLabel>(page, QStringLiteral("walletBalance"))), colour);
        QCOMPARE(::shown<QLabel>(page, QStringLiteral("overdraftWord")) != nullptr, overdraft);
        // The limit label exists only where a limit is set; a limit of 0 leaves it out instead of
        // showing UGX 0.
        QCOMPARE(::shown<QLabel>(page, QStringLiteral("walletLimit")) != nullptr, limit != QLatin1String("0"));
        QCOMPARE(f.button(QStringLiteral("overdraftLimit"))->text(), limitButton);
        QVERIFY(!f.button(QStringLiteral("drainBalance")));
        auto *history = ::shown<RecordsTable>(page, QStringLiteral("walletHistory"));
        QCOMPARE(history->model()->index(0, 1).data().toString(), QStringLiteral("Cash deposit  ·  R-9"));
        QCOMPARE(history->model()->index(0, 2).data().toString(), QStringLiteral("+UGX 20,000"));
        // The sign comes from the kind of entry: the payment's amount is positive, yet it is shown
        // with a minus. U+2212 is the true minus sign, not the hyphen that the balance on the card
        // uses.
        QCOMPARE(history->model()->index(1, 2).data().toString(), QString(QChar(0x2212)) + QStringLiteral("UGX 7,501"));
        QCOMPARE(history->model()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), KitColors::red);
        QCOMPARE(history->model()->index(2, 1).data().toString(), QStringLiteral("DEBIT"));
        // An amount of -100 gets one minus, not two: the figure is shown without its own sign.
        QCOMPARE(history->model()->index(2, 2).data().toString(), QString(QChar(0x2212)) + QStringLiteral("UGX 100"));
        if (overdraft) {
            QCOMPARE(::shown<QLabel>(page, QStringLiteral("walletLimit"))->text(), QStringLiteral("UGX 20,000"));
            shoot(page, "accounts-wallet-detail");
            clickAsUser(f.button(QStringLiteral("addDeposit")));
            QDialog *d = waitForDialog(QStringLiteral("Deposit — Esther Opio"));
            QVERIFY(d);
            QCOMPARE(shownIn<QLabel>(d, QStringLiteral("overdraftBoxText"))->text(), QStringLiteral("Current balance: UGX -5,000 (overdraft)"));
            d->reject();
            QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit — Esther Opio")));
            // Gives the code that waited on the dialog time to finish before f is destroyed at the
            // end of the test.
            QTest::qWait(100);
        }
    }

    void whoMayDrain_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("drain");
        QTest::addColumn<bool>("manage");
        // Draining needs both an entitled role and a balance above 0: the first three rows differ
        // only in role, the next two keep ORG_ADMIN and change only the balance.
        QTest::newRow("org admin, positive") << "ORG_ADMIN" << "5000" << true << true;
        QTest::newRow("owner, positive") << "INSTITUTIONAL_OWNER" << "5000" << true << true;
        QTest::newRow("super admin, positive") << "PLATFORM_SUPER_ADMIN" << "5000" << true << true;
        QTest::newRow("org admin, zero") << "ORG_ADMIN" << "0" << false << true;
        QTest::newRow("org admin, overdrawn") << "ORG_ADMIN" << "-10" << false << true;
        // From here on the balance is positive, so the role alone decides: SITE_ADMIN and CASHIER
        // may deposit and set the limit but not drain, CASHIER_EXTRA may do none of it.
        QTest::newRow("site admin") << "SITE_ADMIN" << "5000" << false << true;
        QTest::newRow("cashier") << "CASHIER" << "5000" << false << true;
        QTest::newRow("cashier extra") << "CASHIER_EXTRA" << "5000" << false << false;
    }
    void whoMayDrain()
    {
        QFETCH(QString, role);
        QFETCH(QString, balance);
        QFETCH(bool, drain);
        QFETCH(bool, manage);
        OpenWallet f(role, wallet(balance, QStringLiteral("0")));
        QVERIFY(f.open());
        QCOMPARE(f.button(QStringLiteral("drainBalance")) != nullptr, drain);
        QCOMPARE(f.button(QStringLiteral("addDeposit")) != nullptr, manage);
        QCOMPARE(f.button(QStringLiteral("overdraftLimit")) != nullptr, manage);
    }

    // "Save" waits for a number; the number goes as a JSON number, the card shows it at once.
    void overdraftLimit()
    {
        OpenWallet f(QStringLiteral("CASHIER"), wallet(QStringLiteral("0"), QStringLiteral("0")));
        QVERIFY(f.open());
        f.backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/patients/p7/wallet/credit-limit"), 200, parse(QStringLiteral("{}")));
        clickAsUser(f.button(QStringLiteral("overdraftLimit")));
        QDialog *d = waitForDialog(QStringLiteral("Set Overdraft Limit"));
        QVERIFY(d);
        auto *save = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        auto *field = shownIn<TextField>(d, QStringLiteral("limitField"));
        QCOMPARE(field->text(), QStringLiteral("0"));
        // "20,000" is refused although amounts are shown that way: a grouping comma does not pass
        // as part of a number. Empty text does not count as 0, and a negative limit is refused
        // too.
        for (const char *text : {"abc", "20,000", "", "-5"}) {
            replaceAsUser(shownIn<TextField>(d, QStringLiteral("limitField")), QString::fromUtf8(text));
            QTRY_VERIFY2(!save->isEnabled(), text);
        }
        replaceAsUser(shownIn<TextField>(d, QStringLiteral("limitField")), QStringLiteral("25000"));
        QTRY_VERIFY(save->isEnabled());
        clickAsUser(save);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/patients/p7/wallet/credit-limit")).size(), 1);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/patients/p7/wallet/credit-limit")).first().jsonText(),
                 QStringLiteral(R"({"creditLimit":25000})"));
        // The button can be missing for a moment while the card is built anew; the empty string
        // then stands for "not yet", and the check is tried again.
        QTRY_COMPARE(f.button(QStringLiteral("overdraftLimit")) ? f.button(QStringLiteral("overdraftLimit"))->text() : QString(),
                     QStringLiteral("Update Overdraft Limit"));
        QTRY_VERIFY(shown<QLabel>(f.panel.get(), QStringLiteral("walletLimit")));
        // The reply to the PATCH is {} and the list was scripted with a limit of 0, so 25,000 can
        // only come from the number typed.
        QCOMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("walletLimit"))->text(), QStringLiteral("UGX 25,000"));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).size(), 2);
        QVERIFY(f.waitIdle());
    }

    // The body as the wallet takes it, the new balance from the reply or worked out without one,
    // and a reload that fails after the deposit was recorded is no "Error:".
    void depositRecordsOnce()
    {
        OpenWallet f(QStringLiteral("CASHIER"), wallet(QStringLiteral("-5000"), QStringLiteral("20000")));
        QVERIFY(f.open());
        // The reply names its figure balance, not newBalance, so the new balance has to be worked
        // out. The delay keeps the request open for 300 ms, which leaves room for the second
        // attempt below.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/deposit"), 201, parse(QStringLiteral(R"({"balance":7500.5})")))
            .delay(300);
        // Scripted only after the first load, so the wallet could be opened and the read that
        // follows the deposit meets the 500.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts"), 500, parse(QStringLiteral(R"({"message":"Down for a moment"})")));
        clickAsUser(f.button(QStringLiteral("addDeposit")));
        QDialog *d = waitForDialog(QStringLiteral("Deposit — Esther Opio"));
        QVERIFY(d);
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        for (const char *text : {"12,500", "abc", "0"}) {
            replaceAsUser(shownIn<TextField>(d, QStringLiteral("depositAmount")), QString::fromUtf8(text));
            QTRY_VERIFY2(!action->isEnabled(), text);
        }
        replaceAsUser(shownIn<TextField>(d, QStringLiteral("depositAmount")), QStringLiteral("12500.5"));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("depositReference")), QStringLiteral("R-10"));
        QTRY_VERIFY(action->isEnabled());
        clickAsUser(action);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/deposit")).size(), 1);
        QVERIFY(!f.button(QStringLiteral("addDeposit")) || !f.button(QStringLiteral("addDeposit"))->isEnabled());
        // Calls the action past the disabled button while the first deposit is still unanswered.
        // It must end without a second POST, or the money would be booked twice.
        spawn(f.wallets(), f.wallets()->_deposit());
        QDialog *result = waitForDialog(QStringLiteral("Deposit Recorded"));
        QVERIFY(result);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/deposit")).size(), 1);
        // The amount goes as a number with its fraction kept; rounding applies only to what is
        // shown.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/deposit")).first().jsonText(),
                 QStringLiteral(R"({"amount":12500.5,"description":"Wallet deposit","reference":"R-10"})"));
        QVERIFY(showsText(result, QStringLiteral("✓ Wallet deposit successful")));
        QVERIFY(showsText(result, QStringLiteral("UGX 12,501")));
        QVERIFY(showsText(result, QStringLiteral("UGX 7,501"))); // -5,000 + 12,500.5 without a newBalance
        QVERIFY(showsText(result, QStringLiteral("Cash")));
        // A failed reload must not read as a failed deposit, or the user might record the same
        // money again.
        QVERIFY(!showsText(f.panel.get(), QStringLiteral("Error:")));
        // The card cannot take this from the list, whose reload failed: it carries the balance
        // worked out from -5,000 and 12,500.5.
        QTRY_COMPARE(shown<QLabel>(f.panel.get(), QStringLiteral("walletBalance")) ? shown<QLabel>(f.panel.get(), QStringLiteral("walletBalance"))->text()
                                                                                 : QString(),
                     QStringLiteral("UGX 7,501"));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/patients/p7/wallet/transactions")).size(), 2);
        result->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit Recorded")));
        QVERIFY(f.waitIdle());
    }

    void drainNeedsAReason()
    {
        OpenWallet f(QStringLiteral("ORG_ADMIN"), wallet(QStringLiteral("12000"), QStringLiteral("0")));
        QVERIFY(f.open());
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/drain"), 200,
                        parse(QStringLiteral(R"({"previousBalance":12000,"balance":0})")));
        clickAsUser(f.button(QStringLiteral("drainBalance")));
        QDialog *d = waitForDialog(QStringLiteral("Drain Wallet Balance"));
        QVERIFY(d);
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("drainFiguresText"))->text(), QStringLiteral("Current balance: UGX 12,000 → will become UGX 0"));
        auto *action = d->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("drainReason")), QStringLiteral("   "));
        QTRY_VERIFY(!action->isEnabled());
        // The trailing blank is typed on purpose; the body checked below holds the reason without
        // it. Blanks alone, as typed before, do not count as a reason.
        typeAsUser(shownIn<TextField>(d, QStringLiteral("drainReason")), QStringLiteral("Entered twice "));
        QTRY_VERIFY(action->isEnabled());
        shoot(d, "accounts-wallet-drain");
        clickAsUser(action);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/drain")).size(), 1);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p7/wallet/drain")).first().jsonText(),
                 QStringLiteral(R"({"reason":"Entered twice"})"));
        // Back on the list, read again.
        QTRY_VERIFY(waitShown<RecordsTable>(f.panel.get(), QStringLiteral("walletsTable")));
        // After a drain no wallet stays selected, so the page returns to the list instead of
        // showing a card.
        QVERIFY(!f.wallets()->selected());
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet-accounts")).size(), 2);
        QTest::qWait(100);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated meta-object code has to be
// included after it; without the .moc line the program would not link.
QTEST_MAIN(AccountsPanelWalletsTest)
#include "tst_accounts_panel_wallets.moc"
