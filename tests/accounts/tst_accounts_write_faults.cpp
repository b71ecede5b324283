// A group account's deposit when the network or the backend fails as real ones do: what the
// backend received and under which request keys, what the user is told, what stays typed in the
// dialog for a second try, and the outcome told after the accounts page was closed.
#include "kit/kit_style.h"
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/group_accounts.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QtTest>

namespace {

// Puts a group account's deposit through the failures that the shared write-fault helpers script.
// Fixture answers the list and the account, and fill() brings the dialog to the point where its
// action can be pressed. groupDeposit then scripts one fault, presses, and checks the toast, the
// requests received and the dialog; unless the first press already counted as done, it presses
// again and expects the receipt. afterThePageClosed starts from the same dialog but destroys the
// panel after the press.
json::value parse(const QString &text) { return json::parse(text.toStdString()); }

const QString kPath = QStringLiteral("/api/group-accounts/ga1/deposit");
// Dialogs are found by title, so this has to carry the same account name as the replies below.
const QString kTitle = QStringLiteral("Deposit to Nalwoga Family");

// Only the balance varies: -50000 before the deposit and 30000 after it, since 80000 is paid in.
QString account(int balance)
{
    return QStringLiteral(R"({"id":"ga1","name":"Nalwoga Family","type":"FAMILY","status":"ACTIVE","ownerName":"Lydia Nalwoga",
      "balance":%1,"creditLimit":100000,"members":[],"transactions":[]})")
        .arg(balance);
}

struct Fixture
{
    // The panel is destroyed first and the backend last, so the raw api pointer given to the panel
    // stays valid for its whole life.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AccountsPanel> panel;

    Fixture()
    {
        backend.reply("GET", "/api/group-accounts", 200,
                      parse(QStringLiteral(R"([{"id":"ga1","name":"Nalwoga Family","balance":-50000,"creditLimit":100000,"status":"ACTIVE"}])")));
        backend.reply("GET", "/api/group-accounts/ga1", 200, parse(account(-50000)));
        api = shortLimitApi(backend);
        panel = std::make_unique<AccountsPanel>(api.get(), QStringLiteral("CASHIER"), std::nullopt);
        panel->resize(1280, 900);
        panel->show();
    }
    // No tab is selected in the constructor: the group accounts are the tab a new panel starts
    // with.
    GroupAccounts *group() const { return qobject_cast<GroupAccounts *>(panel->current()); }

    // Opens the account and its deposit dialog, and types 80,000 by mobile money.
    QDialog *fill()
    {
        // The account is opened only after the list has loaded. Null from here or from a later
        // step stops the test at its QVERIFY.
        if (!QTest::qWaitFor([this] { return !group()->loading(); }))
            return nullptr;
        group()->_open(QStringLiteral("ga1"));
        QPushButton *deposit = waitShown<QPushButton>(panel.get(), QStringLiteral("depositButton"));
        if (!deposit || !QTest::qWaitFor([&] { return deposit->isEnabled(); }))
            return nullptr;
        clickAsUser(deposit);
        QDialog *dialog = waitForDialog(kTitle);
        if (!dialog)
            return nullptr;
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("depositAmount")), QStringLiteral("80000"));
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("depositReference")), QStringLiteral("MM-77"));
        if (!QTest::qWaitFor([&] { return actionOf(dialog)->isEnabled(); }))
            return nullptr;
        return dialog;
    }
};

} // namespace

class AccountsWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void groupDeposit_data() { addWriteFaultRowsWithSavedTimeout(); }
    void groupDeposit()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptWriteFault(f.backend, "POST", kPath, fault, parse(QStringLiteral(R"({"transaction":{"id":"tx9k2m7q"},"newBalance":30000})")));
        // Here the account read again shows the money as booked, 30000 instead of -50000, so the
        // outcome can be told from the reload.
        if (savedOnReload)
            f.backend.reply("GET", "/api/group-accounts/ga1", 200, parse(account(30000)));
        clickAsUser(actionOf(dialog));
        if (fault == WriteFault::ServerError || uncertain(fault))
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.panel.get()),
                                      toldAfterWrite(fault, savedOnReload, QString(), QStringLiteral("the deposit"),
                                                     QStringLiteral("nothing was deposited")),
                                      5000);
        checkSentOnce(f.backend, "POST", kPath, fault);
        // Where the first press counts as done, the deposit dialog gives way to the receipt and
        // there is nothing to send again.
        if (doneAtFirst(fault, savedOnReload)) {
            QDialog *receipt = waitForDialog(QStringLiteral("Deposit Successful"));
            QVERIFY(receipt);
            QVERIFY(!dialogTitled(kTitle));
            receipt->reject();
            QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit Successful")));
            return;
        }
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialogTitled(QStringLiteral("Deposit Successful")));
        QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("depositAmount"))->text(), QStringLiteral("80000"));
        QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("depositReference"))->text(), QStringLiteral("MM-77"));
        // The second press is given a good reply, so the test ends in the receipt that the first
        // press did not reach.
        checkPressedAgain(f.backend, "POST", kPath, actionOf(dialog), fault,
                          parse(QStringLiteral(R"({"transaction":{"id":"tx9k2m7q"},"newBalance":30000})")));
        QDialog *receipt = waitForDialog(QStringLiteral("Deposit Successful"));
        QVERIFY(receipt);
        receipt->reject();
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Deposit Successful")));
    }

    // The accounts page closed while the deposit was on its way: the deposit saved is told as
    // saved (the page's receipt is gone with it), a refusal as refused.
    void afterThePageClosed_data() { addScreenClosedRows(); }
    void afterThePageClosed()
    {
        QFETCH(bool, saved);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptLateAnswer(f.backend, "POST", kPath, saved, parse(QStringLiteral(R"({"newBalance":30000})")));
        // The callback destroys the panel alone. The api and the backend stay alive in f, so the
        // late answer can still arrive and be told without the page.
        pressThenClose(f.backend, "POST", kPath, actionOf(dialog), [&f] { f.panel.reset(); },
                       toldAfterClosing(saved, QStringLiteral("The deposit was saved.")));
    }
};

QTEST_MAIN(AccountsWriteFaults)
#include "tst_accounts_write_faults.moc"
