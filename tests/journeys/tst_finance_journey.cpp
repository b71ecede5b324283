// The finance office's day against the real program and the seeded stand-in, two staff at once:
// the demo cashier opens a shift with a 50,000 float, records an expenditure under it and asks
// for a refund of one unit of a paid invoice; the demo accountant finds the expenditure on the
// Expenditures screen and in the Full Day cashbook, and approves the request; the cashier sees it
// APPROVED and pays it out by Mobile Money, once however often pressed; the accountant finds it in
// the refund ledger's total and on the invoice, its paid amount less the refund. Last, a booking
// the main hospital refers to the clinic is paid at the main hospital: the accountant finds the
// settlement it raised among what the main hospital owes, and the organisation's administrator
// acknowledges it at the clinic.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/finance/expenditures_screen.h"
#include "screens/finance/finance_screen.h"
#include "screens/finance/settlements_screen.h"
#include "screens/frontdesk/referrals_screen.h"
#include "shell/home_screen.h"
#include "support/demo_session.h"
#include "support/fixed_time_zone.h" // the clinic's clock: the stand-in counts its days in East Africa Time
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Looks the button up by object name. It gives null for a dialog that has none and reads through
// `d` unchecked, so callers check the dialog first.
QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// Gives the first table that sits in a visible frame of this name, or null. The two helpers below
// take null, so callers can pass the result straight to them and poll until the screen has built
// its table.
RecordsTable *tableIn(QWidget *screen, const QString &frameName)
{
    // The search goes through all descendants and can meet several frames of one name. A hidden
    // one is passed over, and so is a visible one that holds no table yet.
    for (QWidget *frame : screen->findChildren<QWidget *>(frameName))
        if (frame->isVisible())
            if (auto *table = frame->findChild<RecordsTable *>())
                return table;
    return nullptr;
}

// Whether the row whose record has `id` shows a pressable button in `column`.
bool pressable(RecordsTable *table, const QString &id, int column)
{
    // A missing or hidden table counts as "not yet" rather than a failure, which lets a QTRY macro
    // ask again until it appears.
    if (!table || !table->isVisible())
        return false;
    // The index in the records is used as the model's row below, so this works only while the
    // model shows its records in that same order.
    const Records &records = table->recordsModel()->records();
    for (int row = 0; row < int(records.size()); ++row)
        if (J(records[size_t(row)])["id"].str() == id)
            return !table->controlRect(table->model()->index(row, column)).isEmpty();
    // The same answer covers a record that is not loaded and one whose cell has no button.
    return false;
}

// Clicks the painted button of the row whose record has `id`, in column `column`.
bool pressCell(RecordsTable *table, const QString &id, int column)
{
    // Unlike `pressable`, this does not look at visibility. Callers take the table from `tableIn`
    // or have asked `pressable` first.
    if (!table)
        return false;
    const Records &records = table->recordsModel()->records();
    for (int row = 0; row < int(records.size()); ++row) {
        if (J(records[size_t(row)])["id"].str() != id)
            continue;
        // An empty rectangle means the cell offers no button. The result is then false without any
        // click, and the journey uses that to show that a user is not offered an action.
        const QRect rect = table->controlRect(table->model()->index(row, column));
        if (rect.isEmpty())
            return false;
        // The click goes to the viewport, as the item view's own mouse events do, so the rectangle
        // has to be in viewport coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        // Leaves the loop at once: the click may set off a reload, and `records` refers to the
        // model's own list.
        return true;
    }
    return false;
}

// Two passes, because an invoice can have more than one request. One that is not PAID wins
// wherever it stands in the list: with a PAID request first and a REQUESTED one second, the second
// is returned. The result is a copy, so it stays valid when the screen reloads.
std::optional<json::object> requestFor(const FinanceScreen *screen, const QString &invoiceRef)
{
    for (const json::object &r : screen->requests())
        if (J(r)["invoiceRef"].str() == invoiceRef && J(r)["status"].str() != QLatin1String("PAID"))
            return r;
    // Reached when each request for the invoice is PAID, or there is none. Without this pass a
    // request would vanish from `statusOf` the moment it was paid out.
    for (const json::object &r : screen->requests())
        if (J(r)["invoiceRef"].str() == invoiceRef)
            return r;
    return std::nullopt;
}

// Gives an empty string when there is no request. That equals none of the statuses waited for, so
// a poll simply goes on through a moment when the list is empty.
QString statusOf(const FinanceScreen *screen, const QString &invoiceRef)
{
    const std::optional<json::object> r = requestFor(screen, invoiceRef);
    return r ? J(*r)["status"].str() : QString();
}

} // namespace

// Qt Test runs each private slot as a test of its own, and each starts its own `DemoSession`, so
// neither depends on what the other wrote.
class FinanceJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One long chain: the shift carries the expenditure, the request's id is followed from desk to
    // desk, and the settlement comes from the booking payment. A failed check returns from the
    // slot, so later steps never run on a state that was not reached.
    void cashierAndAccountantCloseTheDay()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("cashier@demo.veltora.test"), QStringLiteral("Main Hospital")),
                 qPrintable(session.failure()));
        auto *cashier = session.open<FinanceScreen>(QStringLiteral("finance"));
        QVERIFY(cashier);

        // The morning's shift is closed: the cashier opens one with a 50,000 float.
        QPushButton *open = nullptr;
        // The macro evaluates its expression again on each try, so the assignment inside it keeps
        // looking until the button exists. Waits on the server get 20 seconds in place of the
        // macro's default 5.
        QTRY_VERIFY_WITH_TIMEOUT((open = shown<QPushButton>(cashier, QStringLiteral("openShift"))), 20000);
        // Makes sure that the shift found after the dialog is the one opened here and not one left
        // from before.
        QVERIFY(!cashier->openShift());
        clickAsUser(open);
        QDialog *d = waitForDialog(QStringLiteral("Open Cashier Shift"));
        QVERIFY(d);
        auto *floatField = d->findChild<TextField *>(QStringLiteral("openingFloat"));
        // The field starts out as "0", which is why the next step replaces its text instead of
        // typing on to it.
        QCOMPARE(floatField->text(), QStringLiteral("0"));
        replaceAsUser(floatField->lineEdit(), QStringLiteral("50000"));
        clickAsUser(action(d));
        // Waits for the load to end as well as for the shift, so that the figures and the picture
        // are taken from a settled screen.
        QTRY_VERIFY_WITH_TIMEOUT(cashier->openShift().has_value() && !cashier->shiftLoading(), 20000);
        QCOMPARE(J(*cashier->openShift())["openingFloatAmount"].money(), Money::shillings(50000));
        shoot(cashier, "finance-shift-open");
        QCOMPARE(lastToast(cashier), QStringLiteral("Shift opened"));

        // An expenditure under it.
        QPushButton *record = nullptr;
        QTRY_VERIFY((record = shown<QPushButton>(cashier, QStringLiteral("recordTransaction"))));
        clickAsUser(record);
        QVERIFY((d = waitForDialog(QStringLiteral("Record Transaction"))));
        QVERIFY(!action(d)->isEnabled());
        typeAsUser(d->findChild<TextField *>(QStringLiteral("txAmount"))->lineEdit(), QStringLiteral("12500"));
        // The amount alone enables the button: this is checked before the category, the payee and
        // the description are filled in.
        QTRY_VERIFY(action(d)->isEnabled());
        typeAsUser(d->findChild<TextField *>(QStringLiteral("txCategory"))->lineEdit(), QStringLiteral("Fuel"));
        typeAsUser(d->findChild<TextField *>(QStringLiteral("txGivenTo"))->lineEdit(), QStringLiteral("Okello Fuel Station"));
        typeAsUser(d->findChild<TextField *>(QStringLiteral("txDescription"))->textEdit(), QStringLiteral("Generator diesel, journey"));
        clickAsUser(action(d));
        // The shift is new, so its list must hold this one entry and nothing else. `size_t(1)`
        // matches the type of `size()`, as QCOMPARE wants the same type on both sides.
        QTRY_COMPARE_WITH_TIMEOUT(cashier->shiftTransactions().size(), size_t(1), 20000);
        // The amount is typed as 12500 but the shift lists it as money going out, -12,500. The
        // Expenditures screen further down shows the same entry as a positive 12,500.
        QCOMPARE(J(cashier->shiftTransactions().front())["amount"].money(), Money::shillings(-12500));

        // A refund of one unit of the paid invoice's three, looked up as typed in lower case.
        cashier->selectTab(FinanceScreen::RefundsTab);
        QPushButton *ask = nullptr;
        QTRY_VERIFY((ask = shown<QPushButton>(cashier, QStringLiteral("requestRefund"))));
        clickAsUser(ask);
        QVERIFY((d = waitForDialog(QStringLiteral("Request Refund"))));
        // The spaces around the number are deliberate: the lookup has to cope with them as well as
        // with the lower case.
        typeAsUser(d->findChild<TextField *>(QStringLiteral("refundNumber"))->lineEdit(), QStringLiteral(" inv-002801 "));
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("lookupInvoice")));
        QCheckBox *tick = nullptr;
        // The box appears only once the invoice has been looked up. The null test comes first, so
        // `isVisible` is not called before then.
        QTRY_VERIFY_WITH_TIMEOUT((tick = d->findChild<QCheckBox *>(QStringLiteral("tick-bill-fin-i2"))) && tick->isVisible(), 20000);
        QVERIFY(!action(d)->isEnabled());
        // Being visible is not enough for a user's click, so this waits until the helper has no
        // reason left against it.
        QTRY_VERIFY(user_input_detail::whyNotClickable(tick).isEmpty());
        clickAsUser(tick);
        // A tick with no quantity typed comes to 10,500. The request, the ledger's total and the
        // invoice's paid amount are all held to this sum later.
        QTRY_COMPARE(d->findChild<QLabel *>(QStringLiteral("refundTotal"))->text(), QStringLiteral("To-Refund Amount: UGX 10,500"));
        QTRY_VERIFY(action(d)->isEnabled());
        shoot(d, "finance-refund-dialog");
        clickAsUser(action(d));
        std::optional<json::object> request;
        QTRY_VERIFY_WITH_TIMEOUT((request = requestFor(cashier, QStringLiteral("INV-002801")))
                                     && J(*request)["status"].str() == QLatin1String("REQUESTED"),
                                 20000);
        QCOMPARE(J(*request)["amount"].money(), Money::shillings(10500));
        QVERIFY(J(*request)["reason"].str().startsWith(QLatin1String("Amoxicillin 500mg x21: UGX 10,500")));
        // The id ties the journey together: both the cashier's and the accountant's tables are
        // searched for this row.
        const QString requestId = J(*request)["id"].str();
        // A cashier approves nothing.
        QTRY_VERIFY(tableIn(cashier, QStringLiteral("requestsTable")));
        // The table is waited for first, since `pressCell` is also false without one and the check
        // would then show nothing.
        QVERIFY(!pressCell(tableIn(cashier, QStringLiteral("requestsTable")), requestId, 7));

        // The accountant, at another desk.
        std::unique_ptr<DesktopApi> accountantApi = session.client(QStringLiteral("accountant@demo.veltora.test"));
        QVERIFY2(accountantApi, qPrintable(session.failure()));
        // The screen gets a raw pointer to the accountant's client. Locals are destroyed in
        // reverse order, so the client, declared earlier, outlives this screen and the one below;
        // keep that order.
        ExpendituresScreen expenditures(accountantApi.get());
        expenditures.resize(1300, 900);
        expenditures.show();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(expenditures.loaded().begin(), expenditures.loaded().end(),
                                             [](const json::object &e) {
                                                 return J(e)["description"].str() == QLatin1String("Generator diesel, journey");
                                             }),
                                 20000);
        // Text from the middle of the description, so the search must match inside it and not only
        // at its start.
        typeAsUser(expenditures.findChild<TextField *>(QStringLiteral("expenditureSearch"))->lineEdit(), QStringLiteral("diesel, journey"));
        QTRY_COMPARE(expenditures._filtered().size(), size_t(1));
        QCOMPARE(J(expenditures._filtered().front())["amount"].money(), Money::shillings(12500));
        shoot(&expenditures, "finance-expenditures");

        // A second finance screen with its own client. It shares no state with the cashier's, so
        // what one does reaches the other only through the server.
        FinanceScreen accountant(accountantApi.get(), QStringLiteral("ACCOUNTANT"));
        accountant.resize(1400, 900);
        accountant.show();
        accountant.selectTab(FinanceScreen::CashbookTab);
        QTRY_VERIFY_WITH_TIMEOUT(accountant.cashbookReply().has_value(), 20000);
        QTRY_VERIFY(shown<QPushButton>(&accountant, QStringLiteral("preset-full")));
        clickAsUser(shown<QPushButton>(&accountant, QStringLiteral("preset-full")));
        // A reply is already there from the first load, so having one does not show that the Full
        // Day range has arrived. The load button's ellipsis going away marks the end of the
        // reload.
        QTRY_VERIFY_WITH_TIMEOUT(accountant.cashbookReply() && !shown<QPushButton>(&accountant, QStringLiteral("cbLoad"))->text().contains(QStringLiteral("…")), 20000);
        // The entry was made by the cashier, so the accountant's cashbook must not be narrowed to
        // the accountant's own transactions.
        QVERIFY(!J(*accountant.cashbookReply())["scopedToUser"].flag());
        typeAsUser(accountant.findChild<TextField *>(QStringLiteral("cbSearch"))->lineEdit(), QStringLiteral("diesel, journey"));
        QTRY_COMPARE(accountant.cashbookShown().size(), size_t(1));
        QCOMPARE(accountant.cashbookFigures().expenditures, Money::shillings(12500));
        // With only the expenditure left by the search nothing comes in, so the net is 0 - 12,500
        // = -12,500.
        QCOMPARE(accountant.cashbookFigures().net(), Money::shillings(-12500));
        shoot(&accountant, "finance-cashbook-filtered");

        accountant.selectTab(FinanceScreen::RefundsTab);
        QTRY_VERIFY_WITH_TIMEOUT(requestFor(&accountant, QStringLiteral("INV-002801")).has_value(), 20000);
        // Polls with `pressable` and clicks once afterwards. A QTRY macro evaluates its expression
        // more than once, so a click placed inside it could be sent twice.
        QTRY_VERIFY_WITH_TIMEOUT(pressable(tableIn(&accountant, QStringLiteral("requestsTable")), requestId, 7), 20000);
        QVERIFY(pressCell(tableIn(&accountant, QStringLiteral("requestsTable")), requestId, 7));
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(&accountant, QStringLiteral("INV-002801")) == QLatin1String("APPROVED"), 20000);
        QTRY_COMPARE(lastToast(&accountant), QStringLiteral("Approved"));

        // The cashier sees it approved and pays it out by Mobile Money; a second press does nothing.
        clickAsUser(shown<QPushButton>(cashier, QStringLiteral("reqRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(cashier, QStringLiteral("INV-002801")) == QLatin1String("APPROVED"), 20000);
        // Column 7 offered the cashier nothing while the request was REQUESTED. Now that it is
        // APPROVED the same cell holds the payout button.
        QTRY_VERIFY_WITH_TIMEOUT(pressable(tableIn(cashier, QStringLiteral("requestsTable")), requestId, 7), 20000);
        QVERIFY(pressCell(tableIn(cashier, QStringLiteral("requestsTable")), requestId, 7));
        QVERIFY((d = waitForDialog(QStringLiteral("Disburse Refund"))));
        auto *method = d->findChild<QComboBox *>(QStringLiteral("payoutMethod"));
        QCOMPARE(method->currentData().toString(), QStringLiteral("CASH"));
        // Chosen by its code, not its label. `findData` gives -1 for an unknown code, which would
        // clear the choice; the ledger check for MOMO_MANUAL below depends on this selection.
        method->setCurrentIndex(method->findData(QStringLiteral("MOMO_MANUAL")));
        clickAsUser(action(d));
        // While the payout and its reload run, the row offers no second payout.
        pressCell(tableIn(cashier, QStringLiteral("requestsTable")), requestId, 7);
        // No open request is left for the invoice at this point, so `requestFor` finds the PAID
        // one in its second pass.
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(cashier, QStringLiteral("INV-002801")) == QLatin1String("PAID"), 20000);
        QTRY_COMPARE(lastToast(cashier), QStringLiteral("Refund disbursed"));
        // The extra press above has its result ignored on purpose; what counts is that it left no
        // second payout dialog open.
        QVERIFY(!dialogTitled(QStringLiteral("Disburse Refund")));
        QVERIFY(!pressCell(tableIn(cashier, QStringLiteral("requestsTable")), requestId, 7));

        // The accountant's ledger lists it in its total; the invoice's paid amount is less by it.
        QTRY_VERIFY(shown<QPushButton>(&accountant, QStringLiteral("viewLedger")));
        clickAsUser(shown<QPushButton>(&accountant, QStringLiteral("viewLedger")));
        auto refunded = [&accountant] {
            // Held in a local so that `begin` and `end` below come from one and the same list. The
            // lambda is run at each try, so it reads the ledger afresh.
            const Records shownNow = accountant.shownLedger();
            return std::any_of(shownNow.begin(), shownNow.end(), [](const json::object &e) {
                return J(e)["invoiceNumber"].str() == QLatin1String("INV-002801") && J(e)["method"].str() == QLatin1String("MOMO_MANUAL");
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(refunded(), 20000);
        typeAsUser(accountant.findChild<TextField *>(QStringLiteral("ledSearch"))->lineEdit(), QStringLiteral("inv-002801"));
        // One row, not two: a second payout for the invoice would show up here as well as in the
        // total.
        QTRY_COMPARE(accountant.shownLedger().size(), size_t(1));
        QTRY_VERIFY(shown<QLabel>(&accountant, QStringLiteral("ledTotal")));
        shoot(&accountant, "finance-ledger");
        QCOMPARE(shown<QLabel>(&accountant, QStringLiteral("ledTotal"))->text(), QStringLiteral("Total: UGX 10,500"));
        // Read straight from the server, past any screen. `waitFor` keeps the event loop running
        // until the reply is in.
        const json::object invoice = QCoro::waitFor(accountantApi->getList(QStringLiteral("/api/invoices/bill-fin-inv")));
        // 51,500 - 10,500 = 41,000. Had the refund been paid out twice, 30,500 would be left.
        QCOMPARE(J(invoice)["totalPaid"].money(), Money::shillings(51500 - 10500));
        QCOMPARE(J(invoice)["payments"].size(), size_t(2));

        // The seeded cross-site booking is paid at the main hospital, where it was made.
        std::unique_ptr<DesktopApi> siteAdminApi = session.client(QStringLiteral("site.admin@demo.veltora.test"));
        QVERIFY2(siteAdminApi, qPrintable(session.failure()));
        ReferralsScreen referrals(siteAdminApi.get(), QStringLiteral("SITE_ADMIN"));
        referrals.resize(1300, 900);
        referrals.show();
        // The booking is seeded, so its id is known beforehand, unlike the refund request's, which
        // had to be read from the reply.
        const QString bookingId = QStringLiteral("demo-ref-7");
        QTRY_VERIFY_WITH_TIMEOUT(pressable(tableIn(&referrals, QStringLiteral("referrals")), bookingId, 7), 20000);
        QVERIFY(pressCell(tableIn(&referrals, QStringLiteral("referrals")), bookingId, 7));
        QVERIFY((d = waitForDialog(QStringLiteral("Collect Booking Payment"))));
        // The settlement raised by this payment must carry the same 25,000.
        typeAsUser(d->findChild<TextField *>(QStringLiteral("amount"))->lineEdit(), QStringLiteral("25000"));
        QTRY_VERIFY(action(d)->isEnabled());
        clickAsUser(action(d));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&referrals), QStringLiteral("Booking payment collected"), 20000);

        // The accountant finds it among what the main hospital owes the clinic.
        SettlementsScreen owed(accountantApi.get(), QStringLiteral("ACCOUNTANT"));
        owed.resize(1300, 900);
        owed.show();
        auto *site = owed.findChild<QComboBox *>(QStringLiteral("siteChoice"));
        // `findText` gives -1 until the sites are loaded. Asking for more than 0 also requires
        // another entry to stand before the hospital.
        QTRY_VERIFY_WITH_TIMEOUT(site->findText(QStringLiteral("Main Hospital")) > 0, 20000);
        site->setCurrentIndex(site->findText(QStringLiteral("Main Hospital")));
        // Recognises the settlement by how its reason begins, since its id is not known yet. It
        // takes the list as an argument and so serves the payer's outgoing list and the clinic's
        // incoming one alike.
        auto raised = [](const Records &list) -> std::optional<json::object> {
            for (const json::object &s : list)
                if (J(s)["reason"].str().startsWith(QLatin1String("Booking payment collected for ")))
                    return s;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(raised(owed.outgoing()).has_value(), 20000);
        // A copy, needed further on: the clinic step takes the receiving site and the settlement's
        // id from it.
        const json::object settlement = *raised(owed.outgoing());
        QCOMPARE(J(settlement)["amount"].money(), Money::shillings(25000));
        QCOMPARE(J(settlement)["status"].str(), QStringLiteral("PENDING"));
        owed.selectTab(1);
        QTRY_VERIFY(owed.findChild<RecordsTable *>(QStringLiteral("outgoingTable")));
        shoot(&owed, "finance-settlement-raised");

        // The organisation's administrator acknowledges it at the clinic it is owed to.
        std::unique_ptr<DesktopApi> orgAdminApi = session.client(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(orgAdminApi, qPrintable(session.failure()));
        SettlementsScreen clinic(orgAdminApi.get(), QStringLiteral("ORG_ADMIN"));
        clinic.resize(1300, 900);
        clinic.show();
        auto *clinicSite = clinic.findChild<QComboBox *>(QStringLiteral("siteChoice"));
        QTRY_VERIFY_WITH_TIMEOUT(clinicSite->count() > 2, 20000);
        // The site comes from the settlement itself, so the step follows the money to wherever it
        // is owed instead of relying on a site's name.
        clinicSite->setCurrentIndex(clinicSite->findData(J(settlement)["toSiteId"].str()));
        const QString settlementId = J(settlement)["id"].str();
        RecordsTable *incoming = nullptr;
        // The order matters: the record must have loaded, then the table must exist, and only then
        // is its button looked for. `pressable` also rejects a table that is still hidden.
        QTRY_VERIFY_WITH_TIMEOUT(raised(clinic.incoming()).has_value()
                                     && (incoming = clinic.findChild<RecordsTable *>(QStringLiteral("incomingTable")))
                                     && pressable(incoming, settlementId, 5),
                                 20000);
        QVERIFY(pressCell(incoming, settlementId, 5));
        // Reads the incoming list anew at each call, and gives an empty string while a reload has
        // left it without the settlement.
        auto clinicStatus = [&] {
            const std::optional<json::object> now = raised(clinic.incoming());
            return now ? J(*now)["status"].str() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(clinicStatus(), QStringLiteral("ACKNOWLEDGED"), 20000);
        QTRY_COMPARE(lastToast(&clinic), QStringLiteral("Settlement acknowledged"));

        // Stopping is a check too: the journey passes only if the session reports that it ended
        // well.
        QVERIFY(session.stop());
    }

    // Pictures of the other tabs and the settlements screen over the demo data, for a look by eye:
    // only when VELTORA_SCREENSHOT_DIR asks for them.
    void picturesOfTheOffice()
    {
        if (qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR"))
            QSKIP("no pictures asked for");
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("accountant@demo.veltora.test")), qPrintable(session.failure()));
        auto *screen = session.open<FinanceScreen>(QStringLiteral("finance"));
        QVERIFY(screen);
        // Fixed waits are enough here, as the pictures are judged by eye and no figure is
        // compared.
        QTest::qWait(1500);
        shoot(screen, "finance-shift");
        screen->selectTab(FinanceScreen::CashbookTab);
        QTRY_VERIFY_WITH_TIMEOUT(screen->cashbookReply().has_value(), 20000);
        shoot(screen, "finance-cashbook");
        screen->selectTab(FinanceScreen::OtherIncomeTab);
        QTest::qWait(1500);
        shoot(screen, "finance-other-income");
        screen->selectTab(FinanceScreen::RefundsTab);
        QTest::qWait(1500);
        shoot(screen, "finance-requests");
        screen->selectTab(FinanceScreen::SearchTab);
        typeAsUser(screen->findChild<TextField *>(QStringLiteral("searchQuery"))->lineEdit(), QStringLiteral("INV-0000"));
        // The search is started by Return. No widget is named for the key, so it must follow
        // directly on the typing in the search field.
        pressKeyAsUser(Qt::Key_Return);
        QTest::qWait(1500);
        shoot(screen, "finance-search");
        screen->selectTab(FinanceScreen::SalesTab);
        clickAsUser(shown<QPushButton>(screen, QStringLiteral("sr-month")));
        // The report is asked for by the month button, so the picture waits for its reply.
        QTRY_VERIFY_WITH_TIMEOUT(screen->salesReport().has_value(), 20000);
        shoot(screen, "finance-sales");
        screen->selectTab(FinanceScreen::AccountsTab);
        shoot(screen, "finance-accounts");
        auto *settlements = session.open<SettlementsScreen>(QStringLiteral("settlements"));
        QVERIFY(settlements);
        QTest::qWait(1000);
        auto *site = settlements->findChild<QComboBox *>(QStringLiteral("siteChoice"));
        QTRY_VERIFY(site->count() > 1);
        // Takes the second entry, which the wait above has made sure exists; the summary waited
        // for next belongs to the chosen site.
        site->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(settlements->summary().has_value(), 20000);
        shoot(settlements, "finance-settlements");
        QVERIFY(session.stop());
    }
};

// Supplies `main` with the application object that widgets need. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit, below
// the class.
QTEST_MAIN(FinanceJourney)
#include "tst_finance_journey.moc"
