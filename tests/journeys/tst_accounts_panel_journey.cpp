// The finance office's accounts panel against the real program and the seeded stand-in, two staff
// at once: the demo cashier on Finance+ → Group Accounts opens a new family account, which starts at
// 0, then deposits 80,000 by Mobile Money into the overdue family account, reads the breakdown,
// the numbered receipt, the statement and the list, and adds a patient with an open invoice as a
// member of the new account (an overdue account is not charged); the demo accountant opens that
// invoice on her Billing desk, pays part of it from the new account in the payment dialog and
// refunds it under a supervisor's approval, which credits the account; the cashier's statement
// then shows the charge and the refund with their invoice number and the balance after each. The
// cashier then enrols a mother in an antenatal package (package, amount, due date and opening
// deposit) on "ANC Accounts", and the accountant's invoice workspace for her offers "ANC / Group
// Account".
#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "journeys/journey_steps.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/finance/finance_screen.h"
#include "screens/accounts/accounts_panel.h"
#include "shell/home_screen.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/settle.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

namespace {

// Does no null check of its own: the dialog is dereferenced at once, so every caller here verifies
// the dialog first. journey::action, which the Billing desk steps use, returns nullptr for a null
// dialog instead.
QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// The journeys wait as long for a widget as for the stand-in's replies.
constexpr int kShownWait = 20000;

// Sends one request and waits up to 20 seconds for its reply. A failed or unfinished request comes
// back as an empty object, with no error to look at, so callers judge by the content. A step that
// expects a refusal calls settle itself.
json::object request(DesktopApi *api, const QString &method, const ApiPath &path, std::optional<json::value> body = std::nullopt,
                     Query query = {})
{
    auto done = settle(api->sendJson(method, path, true, std::move(body), std::move(query)), 20000);
    return done.value.value_or(json::object());
}

// Finds the first row whose displayed text in that column equals `text` exactly. A null table
// gives -1 just as a missing row does, so the waits below can call it while the page is between
// two tables.
int rowWith(RecordsTable *table, int column, const QString &text)
{
    for (int row = 0; table && row < table->model()->rowCount(); ++row)
        if (table->model()->index(row, column).data().toString() == text)
            return row;
    return -1;
}

// Looks the table up by name at each call, so a retried check reads the table the page shows now
// and not one it has replaced. A hidden table or a row past the end gives an empty string, which
// lets a wait keep trying until the entry arrives.
QString cellText(QWidget *in, const QString &tableName, int row, int column)
{
    auto *table = shown<RecordsTable>(in, tableName);
    return table && row < table->model()->rowCount() ? table->model()->index(row, column).data().toString() : QString();
}

} // namespace

// One slot carries the whole run, since each stage needs what the one before left behind: the new
// account's id, its member, the open invoice and the balances. Splitting it would mean building
// that state again.
class AccountsPanelJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A failing QVERIFY or QCOMPARE written here ends the slot at once. One inside a journey
    // helper returns only from that helper, with the test marked failed, and the slot runs on to
    // its next own check.
    void depositMemberChargeAndStatement()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        // The accountant works through a second client beside the cashier's signed-in session. It
        // is declared after `session` and so destroyed before it.
        std::unique_ptr<DesktopApi> accountant = session.client(QStringLiteral("accountant@demo.veltora.test"));
        QVERIFY2(accountant, qPrintable(session.failure()));

        // An invoice of the main site with something left to pay, and its patient.
        const json::value sites = request(accountant.get(), QStringLiteral("GET"), ApiPath("/api/sites"));
        QString mainId;
        for (const json::object &s : rows(sites.is_object() ? sites.as_object() : json::object{{"data", sites}}))
            if (J(s)["name"].str() == QLatin1String("Main Hospital"))
                mainId = J(s)["id"].str();
        QVERIFY(!mainId.isEmpty());
        // Limits the invoice list to the main site. The same query serves again further down, when
        // a patient for the antenatal account is sought.
        Query byMain;
        byMain.add(QStringLiteral("site_id"), mainId);
        // The last such invoice that no scheme shares, so the patient's side owes all of it.
        const auto unshared = [&accountant](const QString &id) {
            return rows(request(accountant.get(), QStringLiteral("GET"), ApiPath("/api/invoices/{}/payers", id))).empty();
        };
        json::object open;
        // The floor of 10,000 is the sum later paid from the account, so the invoice can take it
        // whole. `unshared` stands last in the condition because it sends a request for each
        // invoice it is asked about. There is no break, so a later match replaces an earlier one.
        for (const json::object &v : rows(request(accountant.get(), QStringLiteral("GET"), ApiPath("/api/invoices"), std::nullopt, byMain)))
            if (J(v)["status"].str() == QLatin1String("ISSUED") && J(v)["balance"].money() >= Money::shillings(10000)
                && J(v)["patient"]["patientCode"].has() && unshared(J(v)["id"].str()))
                open = v;
        QVERIFY2(!open.empty(), "no open invoice to pay from the account");
        // Kept because two later steps need it: the charge that must be refused names this
        // patient, and the search for a patient without an account has to pass this one over.
        const QString patientId = J(open)["patientId"].str();
        const QString patientCode = J(open)["patient"]["patientCode"].str();

        // Finance+ → Group Accounts: the overdrawn family account.
        auto *finance = session.open<FinanceScreen>(QStringLiteral("finance"));
        QVERIFY(finance);
        // The tab is chosen before the panel is looked for, as the wait below accepts the panel
        // only once it is shown.
        finance->selectTab(FinanceScreen::AccountsTab);
        auto *panel = waitShown<AccountsPanel>(finance, QStringLiteral("accountsPanel"), kShownWait);
        QVERIFY(panel);
        auto *list = waitShown<RecordsTable>(panel, QStringLiteral("groupAccountsTable"), kShownWait);
        QVERIFY(list);
        // `row` and `list` are assigned inside the retried conditions below, so after each wait
        // they hold the table and row of the last try. Using them after a step that reloads the
        // list, without such a wait, could reach a table that no longer exists.
        int row = -1;

        // A new family account opens at 0, active, at the cashier's site.
        clickAsUser(waitShown<QPushButton>(panel, QStringLiteral("newAccount"), kShownWait));
        QDialog *made = waitForDialog(QStringLiteral("New Group Account"));
        QVERIFY(made);
        typeAsUser(shownIn<TextField>(made, QStringLiteral("accountName")), QStringLiteral("Kyomuhendo Family"));
        typeAsUser(shownIn<TextField>(made, QStringLiteral("accountOwner")), QStringLiteral("Agnes Kyomuhendo"));
        replaceAsUser(shownIn<TextField>(made, QStringLiteral("accountLimit")), QStringLiteral("50000"));
        // The action is awaited, not assumed: it has to be enabled before the click, which a
        // disabled button would not take.
        QTRY_VERIFY(action(made)->isEnabled());
        clickAsUser(action(made));
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(panel, QStringLiteral("groupAccountsTable")))
                                     && (row = rowWith(list, 0, QStringLiteral("Kyomuhendo Family"))) >= 0,
                                 20000);
        QCOMPARE(list->model()->index(row, 3).data().toString(), QStringLiteral("UGX 0"));
        json::object opened;
        for (const json::object &a : rows(request(accountant.get(), QStringLiteral("GET"), ApiPath("/api/group-accounts"))))
            if (J(a)["name"].str() == QLatin1String("Kyomuhendo Family"))
                opened = a;
        QCOMPARE(J(opened)["status"].str(), QStringLiteral("ACTIVE"));
        // The dialog is given no site. The account takes the one the cashier signed in at, Main
        // Hospital.
        QCOMPARE(J(opened)["siteId"].str(), mainId);
        QCOMPARE(J(opened)["creditLimit"].money(), Money::shillings(50000));
        QCOMPARE(J(opened)["memberCount"].str(), QStringLiteral("0"));

        QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(panel, QStringLiteral("groupAccountsTable")))
                                     && (row = rowWith(list, 0, QStringLiteral("Nalwoga Family"))) >= 0,
                                 20000);
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // table widget itself. Clicking the row opens the account's detail.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QVERIFY(waitShown<QWidget>(panel, QStringLiteral("groupDetail"), kShownWait));
        QVERIFY(showsText(panel, QStringLiteral("Account is overdrawn")));

        // The deposit: the breakdown while typing, then the receipt.
        clickAsUser(waitShown<QPushButton>(panel, QStringLiteral("depositButton"), kShownWait));
        QDialog *d = waitForDialog(QStringLiteral("Deposit to Nalwoga Family"));
        QVERIFY(d);
        typeAsUser(shownIn<TextField>(d, QStringLiteral("depositAmount")), QStringLiteral("80000"));
        QTRY_VERIFY(shownIn<QLabel>(d, QStringLiteral("breakdownAfter")));
        // The account starts at -150,000, as the figures imply: -150,000 + 80,000 = -70,000. It
        // stays below zero, so the whole deposit counts as debt cleared.
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("breakdownCleared"))->text(), QStringLiteral("UGX 80,000"));
        // The breakdown writes a negative amount with the Unicode minus sign before the currency,
        // while the receipt and the statement put a plain hyphen after it. The two forms are
        // different strings, so one expected text cannot serve both.
        QCOMPARE(shownIn<QLabel>(d, QStringLiteral("breakdownAfter"))->text(), QString(QChar(0x2212)) + QStringLiteral("UGX 70,000"));
        auto *method = shownIn<QComboBox>(d, QStringLiteral("paymentMethod"));
        // Set by index without opening the list. The receipt must name Mobile Money further down,
        // which shows that the choice was carried through with the deposit.
        method->setCurrentIndex(method->findText(QStringLiteral("Mobile Money")));
        typeAsUser(shownIn<TextField>(d, QStringLiteral("depositReference")), QStringLiteral("MM-240611"));
        shoot(d, "journey-accounts-deposit");
        clickAsUser(action(d));
        QDialog *receipt = waitForDialog(QStringLiteral("Deposit Successful"), 20000);
        QVERIFY(receipt);
        QVERIFY(showsText(receipt, QStringLiteral("Mobile Money")));
        QVERIFY(showsText(receipt, QStringLiteral("UGX 80,000")));
        QVERIFY(showsText(receipt, QStringLiteral("UGX -70,000")));
        shoot(receipt, "journey-accounts-receipt");
        receipt->reject();
        // The statement lists the newest entry first, so the deposit is awaited in row 0. Column 1
        // holds the kind of entry, column 2 its reference and column 5 the balance after it.
        QTRY_VERIFY_WITH_TIMEOUT(cellText(panel, QStringLiteral("statementTable"), 0, 1) == QLatin1String("DEPOSIT"), 20000);
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 0, 2), QStringLiteral("MM-240611"));
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 0, 5), QStringLiteral("UGX -70,000"));

        // A patient with an open invoice joins the new account.
        clickAsUser(waitShown<QPushButton>(panel, QStringLiteral("backToList"), kShownWait));
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(panel, QStringLiteral("groupAccountsTable")))
                                     && (row = rowWith(list, 0, QStringLiteral("Kyomuhendo Family"))) >= 0,
                                 20000);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QVERIFY(waitShown<QWidget>(panel, QStringLiteral("groupDetail"), kShownWait));
        // The button may be shown before it is enabled, so both are awaited. The first lookup
        // guards the second, since either may find no button while the detail is loading.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(panel, QStringLiteral("addMemberButton"))
                                     && shown<QPushButton>(panel, QStringLiteral("addMemberButton"))->isEnabled(),
                                 20000);
        clickAsUser(shown<QPushButton>(panel, QStringLiteral("addMemberButton")));
        QDialog *pick = waitForDialog(QStringLiteral("Add Member"));
        QVERIFY(pick);
        typeAsUser(pick->findChild<QLineEdit *>(QStringLiteral("patientSearch")), patientCode);
        chooseOffer(pick->findChild<SearchBox *>(QStringLiteral("patientPicker")), QString());
        // The count has to go from 0 to 1 before the accountant begins, because her invoice
        // workspace reads the patient's accounts when it opens and would otherwise miss this one.
        QTRY_VERIFY_WITH_TIMEOUT(showsText(panel, QStringLiteral("Members (1)")), 20000);
        const QString accountId = J(opened)["id"].str();

        // An overdue account is not charged, whatever it holds.
        {
            // The charge is sent straight through the client, not through a screen and not through
            // `request`, which would reduce the expected refusal to an empty object and lose its
            // code.
            json::object tried;
            tried["invoiceId"] = J(open)["id"].str().toStdString();
            tried["amount"] = "1000";
            tried["patientId"] = patientId.toStdString();
            auto refused = settle(accountant->sendJson(QStringLiteral("POST"), ApiPath("/api/group-accounts/bill-ga-arrears/charge"), true,
                                                       json::value(tried)),
                                  20000);
            // Checked before the code is read: a charge that went through, a timeout or an error
            // of another kind gives no ApiException here and fails the test at the next line.
            const auto refusal = refused.errorAs<ApiException>();
            QVERIFY(refusal);
            QCOMPARE(refusal->code.value_or(QString()), QStringLiteral("ACCOUNT_NOT_ACTIVE"));
        }

        // The accountant, on her Billing desk, opens the member's invoice and pays 10,000 of it from the
        // new family account through the payment dialog, then refunds it.
        {
            const QString number = J(open)["invoiceNumber"].str();
            // The block owns the desk. The invoice workspace is found among the desk's children,
            // so both are gone at the closing brace, before the cashier's steps resume.
            auto desk = journey::window<BillingScreen>(QSize(1360, 900), accountant.get(), QStringLiteral("ACCOUNTANT"));
            TextField *search = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((search = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && search->isVisible(), journey::kWait);
            journey::retype(search->lineEdit(), number);
            // The list must have narrowed to one card before the click. A card clicked while the
            // search was still running could move or vanish under the pointer.
            QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                         && desk->invoiceList()->recordsModel()->records().size() == 1,
                                     journey::kWait);
            QVERIFY(journey::clickCard(desk->invoiceList(), [&](const json::object &i) { return J(i)["invoiceNumber"].str() == number; }));
            InvoiceWorkspaceDialog *workspace = nullptr;
            // The dialog exists before its invoice has loaded, so finding it is not enough: the
            // steps below dereference the invoice.
            QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), journey::kWait);
            // The patient's accounts are read after the invoice; she pays once the page has them.
            QTRY_VERIFY_WITH_TIMEOUT(!workspace->groupAccounts().empty(), journey::kWait);
            QPushButton *collect = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((collect = journey::pressable(workspace, QStringLiteral("collectPayment"))), journey::kWait);
            journey::press(collect);
            QDialog *pay = journey::dialog(QStringLiteral("Collect Payment"));
            QVERIFY(pay);
            // The account the member joined a moment ago is offered as a way to pay.
            QComboBox *method = shownIn<QComboBox>(pay, QStringLiteral("method"));
            QVERIFY(method);
            // Found by its stored value and not its label. The check also keeps the next line from
            // asking for the text of entry -1, which would be empty.
            QVERIFY2(method->findData(QStringLiteral("ACCOUNT")) >= 0, "the payment offers no group account");
            journey::choose(method, method->itemText(method->findData(QStringLiteral("ACCOUNT"))));
            QRadioButton *family = nullptr;
            // Each account's radio button carries the account's id in its object name, so this
            // finds the very account opened above and not another one the patient might belong to.
            QTRY_VERIFY_WITH_TIMEOUT((family = shownIn<QRadioButton>(pay, QStringLiteral("account:") + accountId)), journey::kWait);
            QCOMPARE(family->text(), QStringLiteral("Kyomuhendo Family"));
            // Pressed on its round mark, as a person picks the account (a wide button takes clicks only there and on its text).
            QVERIFY(journey::revealed(family));
            // initFrom copies the button's rectangle, state and direction into the option. Without
            // it the style would place the round mark inside an empty rectangle and the click
            // would miss.
            QStyleOptionButton mark;
            mark.initFrom(family);
            user_input_detail::pressAndRelease(family, family->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &mark, family).center());
            user_input_detail::settleBetweenKeys();
            QTRY_VERIFY(family->isChecked());
            journey::retype(shownIn<TextField>(pay, QStringLiteral("amount")), QStringLiteral("10000"));
            QTRY_VERIFY(journey::action(pay)->isEnabled());
            shoot(pay, "journey-accounts-charge");
            journey::press(journey::action(pay));
            // The payment must stand on the invoice itself, with both its method and its amount
            // right, and the workspace must have stopped moving. The invoice is read afresh at
            // each try, and the first operand keeps an absent one from being dereferenced.
            QTRY_VERIFY_WITH_TIMEOUT(workspace->invoice() && !workspace->isMoving() && ([&] {
                                         for (const json::object &p : J(*workspace->invoice())["payments"].objects())
                                             if (J(p)["method"].str() == QLatin1String("ACCOUNT") && J(p)["amount"].money() == Money::shillings(10000))
                                                 return true;
                                         return false;
                                     }()),
                                     journey::kWait);
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(desk.get()), QStringLiteral("Payment collected"), journey::kWait);

            // The refund of what the account paid goes back to the account, not out of the till.
            QPushButton *refund = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((refund = journey::pressable(workspace, QStringLiteral("refund"))), journey::kWait);
            journey::press(refund);
            QDialog *back = journey::dialog(QStringLiteral("Process Refund"));
            QVERIFY(back);
            journey::typeIn(back->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("Paid by the family twice"));
            QTRY_VERIFY(journey::action(back)->isEnabled());
            journey::press(journey::action(back));
            // `back` is pointed at the approval dialog from here on, so the action pressed further
            // down approves the refund and is not the refund dialog's own button.
            QTRY_VERIFY_WITH_TIMEOUT((back = journey::dialog(QStringLiteral("Supervisor approval required"))), journey::kWait);
            journey::typeIn(back->findChild<TextField *>(QStringLiteral("supervisorEmail"))->lineEdit(), QStringLiteral("site.admin@demo.veltora.test"));
            journey::typeIn(back->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->findChild<QLineEdit *>(), DemoSession::password);
            journey::press(back->findChild<QPushButton *>(QStringLiteral("verifySupervisor")));
            // The supervisor's sign-in is checked by a request of its own, so the approval waits
            // for its answer to show before the action is pressed.
            QTRY_VERIFY_WITH_TIMEOUT(journey::showsPart(back, QStringLiteral("Verified:")), journey::kWait);
            journey::press(journey::action(back));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Refund processed"), journey::kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving(), journey::kWait);
            // A refund is recorded as a payment with a negative amount. Adding up all of them
            // proves the total as well as the sign: a refund booked twice would give -20,000 and
            // fail.
            Money refunded;
            for (const json::object &p : J(*workspace->invoice())["payments"].objects())
                if (J(p)["amount"].money().isNegative()) {
                    QCOMPARE(J(p)["method"].str(), QStringLiteral("ACCOUNT"));
                    refunded = refunded + J(p)["amount"].money();
                }
            QCOMPARE(refunded, Money::shillings(-10000));
        }

        // The cashier reads the charge and the refund in the statement and the balance in the list.
        clickAsUser(waitShown<QPushButton>(panel, QStringLiteral("backToList"), kShownWait));
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(panel, QStringLiteral("groupAccountsTable")))
                                     && (row = rowWith(list, 0, QStringLiteral("Nalwoga Family"))) >= 0,
                                 20000);
        // Still -70,000, as the deposit left it, so the refused charge and the other account's
        // payment changed nothing here.
        QCOMPARE(list->model()->index(row, 3).data().toString(), QStringLiteral("UGX -70,000"));
        // The charge and the refund were made through another client, so the cashier's list is
        // reloaded to take them in. The new account then stands at 0 - 10,000 + 10,000 = 0.
        clickAsUser(shown<QPushButton>(panel, QStringLiteral("refresh")));
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(panel, QStringLiteral("groupAccountsTable")))
                                     && (row = rowWith(list, 0, QStringLiteral("Kyomuhendo Family"))) >= 0
                                     && list->model()->index(row, 3).data().toString() == QLatin1String("UGX 0"),
                                 20000);
        QCOMPARE(list->model()->index(rowWith(list, 0, QStringLiteral("Nalwoga Family")), 3).data().toString(), QStringLiteral("UGX -70,000"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        // Waiting for REFUND in row 0 also waits for the new account's statement to load, since
        // the detail opens before its entries arrive.
        QTRY_VERIFY_WITH_TIMEOUT(cellText(panel, QStringLiteral("statementTable"), 0, 1) == QLatin1String("REFUND"), 20000);
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 0, 2), J(open)["invoiceNumber"].str());
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 0, 5), QStringLiteral("UGX 0"));
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 1, 1), QStringLiteral("CHARGE"));
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 1, 2), J(open)["invoiceNumber"].str());
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 1, 4), QStringLiteral("UGX 10,000"));
        // Read from the bottom up: the charge takes the account from 0 to -10,000, inside its
        // credit limit of 50,000, and the refund above it brings the balance back to 0.
        QCOMPARE(cellText(panel, QStringLiteral("statementTable"), 1, 5), QStringLiteral("UGX -10,000"));
        shoot(panel, "journey-accounts-statement");

        // A mother with an open invoice and no account yet.
        json::object mothers;
        // The first fitting invoice is enough here, and no least balance is asked for, because the
        // payment dialog is only opened for it and never completed.
        for (const json::object &v : rows(request(accountant.get(), QStringLiteral("GET"), ApiPath("/api/invoices"), std::nullopt, byMain))) {
            const QString pid = J(v)["patientId"].str();
            if (J(v)["status"].str() != QLatin1String("ISSUED") || pid == patientId || !J(v)["patient"]["patientCode"].has())
                continue;
            // Asked only for invoices that passed the checks above, as it costs a request for each
            // patient. The loop stops at the first patient who has no account.
            const json::object held = request(accountant.get(), QStringLiteral("GET"), ApiPath("/api/group-accounts/by-patient/{}", pid));
            if (rows(held).empty()) {
                mothers = v;
                break;
            }
        }
        QVERIFY2(!mothers.empty(), "no open invoice of a patient without an account");
        const QString motherCode = J(mothers)["patient"]["patientCode"].str();

        // The cashier enrols her on "ANC Accounts".
        panel->selectTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(panel, QStringLiteral("enrollButton")), 20000);
        clickAsUser(shown<QPushButton>(panel, QStringLiteral("enrollButton")));
        QDialog *enrol = waitForDialog(QStringLiteral("Enroll ANC Patient"));
        QVERIFY(enrol);
        // The patient is picked in a second dialog while the enrolment stays open beneath it. The
        // name appearing in the enrolment shows that the choice has come back.
        clickAsUser(shownIn<QPushButton>(enrol, QStringLiteral("choosePatient")));
        QDialog *search = openDialog(enrol);
        QVERIFY(search);
        typeAsUser(search->findChild<QLineEdit *>(QStringLiteral("patientSearch")), motherCode);
        chooseOffer(search->findChild<SearchBox *>(QStringLiteral("patientPicker")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(shownIn<QLabel>(enrol, QStringLiteral("chosenName")), 20000);
        auto *package = shownIn<QComboBox>(enrol, QStringLiteral("packageChoice"));
        package->setCurrentIndex(package->findText(QStringLiteral("ANC Package 1")));
        typeAsUser(shownIn<TextField>(enrol, QStringLiteral("packageAmount")), QStringLiteral("300000"));
        clickAsUser(shownIn<QPushButton>(enrol, QStringLiteral("eddButton")));
        // Counted from today so that the due date lies ahead whenever the test runs: a run on 1
        // March picks 30 April. The button must then show that date in ISO form.
        const QDate due = QDate::currentDate().addDays(60);
        QCalendarWidget *calendar = nullptr;
        // The calendar sits in a modal dialog of its own, so it is sought under whichever modal
        // widget is active at each try. The check for none covers the moment before it opens.
        QTRY_VERIFY_WITH_TIMEOUT((calendar = QApplication::activeModalWidget()
                                                 ? QApplication::activeModalWidget()->findChild<QCalendarWidget *>(QStringLiteral("datePicker"))
                                                 : nullptr),
                                 20000);
        calendar->setSelectedDate(due);
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("OK")));
        QTRY_VERIFY_WITH_TIMEOUT(shownIn<QPushButton>(enrol, QStringLiteral("eddButton"))
                                     && shownIn<QPushButton>(enrol, QStringLiteral("eddButton"))->text() == due.toString(Qt::ISODate),
                                 20000);
        typeAsUser(shownIn<TextField>(enrol, QStringLiteral("openingDeposit")), QStringLiteral("100000"));
        shoot(enrol, "journey-anc-enrolment");
        QTRY_VERIFY(action(enrol)->isEnabled());
        clickAsUser(action(enrol));
        QDialog *created = waitForDialog(QStringLiteral("ANC Account Created"), 20000);
        QVERIFY(created);
        QVERIFY(showsText(created, QStringLiteral("UGX 100,000")));
        created->reject();
        // The confirmation is modal, so it must be gone before the panel behind it is used again.
        QTRY_VERIFY_WITH_TIMEOUT(!dialogTitled(QStringLiteral("ANC Account Created")), 20000);
        // Built as the ANC table writes it in column 0, first name, space, last name. Any other
        // form would find no row.
        const QString motherName = J(mothers)["patient"]["firstName"].str() + QLatin1Char(' ') + J(mothers)["patient"]["lastName"].str();
        QTRY_VERIFY_WITH_TIMEOUT((list = shown<RecordsTable>(panel, QStringLiteral("ancTable"))) && rowWith(list, 0, motherName) >= 0, 20000);
        // The balance is the opening deposit of 100,000. The package price of 300,000 is not
        // booked against it.
        QCOMPARE(list->model()->index(rowWith(list, 0, motherName), 3).data().toString(), QStringLiteral("UGX 100,000"));

        // The accountant's invoice workspace for her offers the antenatal account.
        InvoiceWorkspaceDialog workspace(accountant.get(), J(mothers)["id"].str(), QStringLiteral("ACCOUNTANT"));
        workspace.show();
        QTRY_VERIFY_WITH_TIMEOUT(workspace.invoice().has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(&workspace, QStringLiteral("collectPayment")), 20000);
        // The accounts are read after the invoice, the wallet and the cover.
        QTRY_VERIFY_WITH_TIMEOUT(!workspace.groupAccounts().empty(), 20000);
        clickAsUser(shown<QPushButton>(&workspace, QStringLiteral("collectPayment")));
        QDialog *pay = waitForDialog(QStringLiteral("Collect Payment"), 20000);
        QVERIFY(pay);
        auto *methods = pay->findChild<QComboBox *>(QStringLiteral("method"));
        QVERIFY(methods);
        // Looked up by its visible label this time, so the wording the accountant reads is checked
        // too. The dialog is then dismissed and nothing is charged.
        QVERIFY(methods->findText(QStringLiteral("ANC / Group Account")) >= 0);
        pay->reject();
        workspace.reject();
        // Both dialogs are closed before the session stops, and a session that does not stop
        // properly fails the test.
        QVERIFY(session.stop());
    }
};

// Supplies the main function and the application object. The class is declared in a source file,
// so its moc output has to be included below for the build to link.
QTEST_MAIN(AccountsPanelJourney)
#include "tst_accounts_panel_journey.moc"
