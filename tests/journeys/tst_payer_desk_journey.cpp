// The payer desk against the real program and the seeded stand-in, two staff at once: the demo
// cashier gives part of an invoice to a seeded scheme with "Payer Split" on Billing; the demo
// accountant finds that portion unclaimed on Schemes & Claims, batches it with a seeded one,
// submits and approves the claim, which the cashier's Claims tab then lists APPROVED; the
// accountant enrols a patient, whom the cashier finds on Memberships; the accountant sets Main's
// official dollar rate from the live rate on Custom Fees / Tariff, and the cashier's "USD Cash"
// payment takes that rate; a scheme the accountant deactivates leaves the cashier's
// "Configure Payer Split".
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/patient_picker.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "journeys/journey_steps.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/insurance/custom_fees_screen.h"
#include "screens/insurance/scheme_claims_tab.h"
#include "screens/insurance/scheme_memberships_tab.h"
#include "screens/insurance/scheme_registry_tab.h"
#include "screens/insurance/schemes_screen.h"
#include "shell/home_screen.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/settle.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Looks the button up by object name anywhere below the dialog, shown or not. Gives null when the
// dialog has no such child, and the callers use the result directly.
QPushButton *action(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// The journeys wait as long for a widget as for the stand-in's replies.
constexpr int kShownWait = 20000;

// Matches on the label a person reads and passes over hidden buttons. Null means no such button is
// shown now, which the claim rows below use as their test for whether a step is on offer.
QPushButton *buttonIn(QWidget *in, const QString &text)
{
    for (auto *b : in->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Picks the scheme named `name` through the chooser, as a person does.
bool pickThrough(QWidget *tab, const QString &name)
{
    // Each stage gives false instead of failing the test itself, so callers wrap the whole pick in
    // QVERIFY. The tab's scheme list has to be loaded before this is called, or the picker has
    // nothing to match.
    QPushButton *chooser = waitShown<QPushButton>(tab, QStringLiteral("schemeChooser"), kShownWait);
    if (!chooser)
        return false;
    clickAsUser(chooser);
    QDialog *picker = waitForDialog(QStringLiteral("Choose a scheme..."));
    if (!picker)
        return false;
    typeAsUser(shownIn<TextField>(picker, QStringLiteral("schemeSearch")), name);
    auto *list = shownIn<QListView>(picker, QStringLiteral("schemeList"));
    QList<QModelIndex> matching;
    // The search hides rows instead of removing them, so the model's row count alone would count
    // schemes that no longer match. A missing list ends the loop at once and leaves nothing
    // matching, so the check below returns before the list is used.
    for (int i = 0; list && i < list->model()->rowCount(); ++i)
        if (!list->isRowHidden(i))
            matching << list->model()->index(i, 0);
    // The text typed may be just a part of the name, such as "Jubilee", but it must single out one
    // scheme. None or several is a failure, never a pick of the first.
    if (matching.size() != 1)
        return false;
    // Item views take mouse events on their viewport, and visualRect gives its answer in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(matching.first()).center());
    return true;
}

// The invoice's workspace on the cashier's desk, opened from its card once the search has narrowed
// the list to it; a workspace closed a moment ago has gone first.
InvoiceWorkspaceDialog *openInvoice(BillingScreen *desk, const QString &number)
{
    // The lookup at the end goes by type alone, so a workspace still closing would be found there
    // in place of the new one.
    if (!QTest::qWaitFor([desk] { return desk->findChild<InvoiceWorkspaceDialog *>() == nullptr; }, journey::kWait))
        return nullptr;
    TextField *field = nullptr;
    if (!QTest::qWaitFor([&] { return (field = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && field->isVisible(); },
                         journey::kWait))
        return nullptr;
    journey::retype(field->lineEdit(), number);
    // Waiting for a single record shows that the search has taken effect, so the card is not
    // clicked while the list is still changing.
    if (!QTest::qWaitFor([&] {
            return desk->invoiceList() && desk->invoiceList()->isVisible() && desk->invoiceList()->recordsModel()->records().size() == 1;
        }, journey::kWait))
        return nullptr;
    // One record left does not say which one it is, so the card is matched by its number too.
    if (!journey::clickCard(desk->invoiceList(), [&](const json::object &i) { return J(i)["invoiceNumber"].str() == number; }))
        return nullptr;
    // Set inside the wait below, which goes on until the workspace also holds its invoice, because
    // the test reads the invoice's total as soon as it has the pointer.
    InvoiceWorkspaceDialog *workspace = nullptr;
    (void)QTest::qWaitFor([&] { return (workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(); },
                          journey::kWait);
    return workspace;
}

// The workspace closed with its own "Close", as the cashier leaves an invoice.
bool closeInvoice(BillingScreen *desk, InvoiceWorkspaceDialog *workspace)
{
    // True only once the dialog object is gone from the desk, not merely hidden. The caller's
    // workspace pointer is dead from then on and has to be set again from openInvoice.
    QPushButton *close = nullptr;
    if (!QTest::qWaitFor([&] { return (close = journey::pressable(workspace, QStringLiteral("close"))) != nullptr; }, journey::kWait))
        return false;
    journey::press(close);
    return QTest::qWaitFor([desk] { return desk->findChild<InvoiceWorkspaceDialog *>() == nullptr; }, journey::kWait);
}

// The payer split dialog's portion fields, top to bottom.
QList<TextField *> portionsIn(QDialog *split)
{
    // The order carries meaning for the callers: index 0 is the patient's portion and index 1 the
    // first payer's.
    QList<TextField *> out;
    for (TextField *t : split->findChildren<TextField *>(QStringLiteral("portion")))
        if (t->isVisible())
            out << t;
    // findChildren follows the object tree, not the screen. Each field's own y() is relative to
    // its parent, so the positions are mapped to the dialog before they are compared.
    std::sort(out.begin(), out.end(), [split](TextField *a, TextField *b) {
        return a->mapTo(split, QPoint()).y() < b->mapTo(split, QPoint()).y();
    });
    return out;
}

// The schemes the payer split offers in its shown scheme choices.
QStringList schemesOffered(QDialog *split)
{
    // Joins the choices of all visible boxes and drops repeats. With no payer row shown the result
    // is empty, so a check that a scheme is missing means something only once a box is shown.
    QStringList out;
    for (QComboBox *box : split->findChildren<QComboBox *>(QStringLiteral("payerScheme")))
        if (box->isVisible())
            for (int i = 0; i < box->count(); ++i)
                if (!out.contains(box->itemText(i)))
                    out << box->itemText(i);
    return out;
}

// Blocks until the reply settles, for up to 20 seconds. A reply without a value comes back as an
// empty object.
json::object get(DesktopApi *api, const QString &path, Query query = {})
{
    auto done = settle(api->sendJson(QStringLiteral("GET"), ApiPath(path), true, std::nullopt, std::move(query)), 20000);
    return done.value.value_or(json::object());
}

} // namespace

// Qt Test runs each private slot as a test of its own. The journey is one slot because each part
// builds on what the parts before it left on the server: the split feeds the claim, and the rate
// feeds the payment.
class PayerDeskJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitClaimedEnrolledRatedAndSwitchedOff()
    {
        // Declared first so that it is destroyed last: the cashier's windows go before the client
        // they use, and that client goes before the session.
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(QStringLiteral("accountant@demo.veltora.test"));
        QVERIFY2(home, qPrintable(session.failure()));
        // The accountant works in the session's own home screen, while the cashier has a separate
        // client. What one of them sees of the other's work has therefore gone through the server.
        std::unique_ptr<DesktopApi> cashierApi = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(cashierApi, qPrintable(session.failure()));

        // The cashier opens the invoice on Billing and gives 60,000 of its 100,000 to Jubilee Health.
        auto desk = journey::window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
        InvoiceWorkspaceDialog *workspace = openInvoice(desk.get(), QStringLiteral("INV-002701"));
        QVERIFY2(workspace, "the cashier could not open the invoice");
        // The sums below rest on this total: 60,000 to the scheme leaves 40,000 for the patient.
        QCOMPARE(J(*workspace->invoice())["totalAmount"].money(), Money::shillings(100000));
        QPushButton *splitting = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((splitting = journey::pressable(workspace, QStringLiteral("payerSplit"))), journey::kWait);
        journey::press(splitting);
        QDialog *split = journey::dialog(QStringLiteral("Configure Payer Split"));
        QVERIFY(split);
        QCOMPARE(portionsIn(split).size(), 1); // the patient pays it all so far
        journey::press(journey::pressable(split, QStringLiteral("addPayer")));
        // The scheme box comes with the added payer row, so waiting for it also makes sure the
        // check on offered schemes does not run against an empty list.
        QComboBox *scheme = nullptr;
        QTRY_VERIFY((scheme = shownIn<QComboBox>(split, QStringLiteral("payerScheme"))));
        QVERIFY(!schemesOffered(split).contains(QStringLiteral("Retired Staff Scheme"))); // switched off in the demo
        journey::choose(scheme, QStringLiteral("Jubilee Health"));
        // Read again after the payer was added, as a list taken earlier would hold the patient's
        // field alone.
        QList<TextField *> portions = portionsIn(split);
        QCOMPARE(portions.size(), 2);
        journey::retype(portions[1]->lineEdit(), QStringLiteral("60000"));
        journey::press(journey::pressable(split, QStringLiteral("autoBalance")));
        // Balancing puts the rest on the patient's row at the top: 100,000 - 60,000 = 40,000. The
        // text is parsed so that amounts are compared, not their formatting.
        QCOMPARE(Money::parse(portions[0]->text()), std::optional<Money>(Money::shillings(40000)));
        shoot(split, "journey-payer-split");
        journey::press(journey::action(split));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Payer split saved"), journey::kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving(), journey::kWait);
        QVERIFY(closeInvoice(desk.get(), workspace));

        // The accountant batches it with a seeded portion, submits and approves the claim.
        auto *schemes = session.open<SchemesScreen>(QStringLiteral("schemes"));
        QVERIFY2(schemes, qPrintable(session.failure()));
        // Tabs are chosen by position: 0 is the registry, 1 the memberships and 2 the claims, for
        // both members of staff.
        schemes->selectTab(2);
        auto *claims = qobject_cast<ClaimsTab *>(schemes->currentTab());
        QVERIFY(claims);
        // The chooser offers what this list holds, so picking before it arrives would find no
        // match.
        QTRY_VERIFY_WITH_TIMEOUT(!claims->schemeList().empty(), 20000);
        QVERIFY(pickThrough(claims, QStringLiteral("Jubilee")));
        // Not loading could also be true before the pick has taken effect, so the scheme's id is
        // checked along with it.
        QTRY_VERIFY_WITH_TIMEOUT(!claims->loading() && claims->schemeId() == QLatin1String("bill-sch-jubilee"), 20000);
        // Counted after the scheme is chosen and before the wizard opens, so that exactly one more
        // claim can be expected later.
        const qsizetype before = qsizetype(claims->claims().size());
        clickAsUser(waitShown<QPushButton>(claims, QStringLiteral("createClaim"), kShownWait));
        QDialog *wizard = waitForDialog(QStringLiteral("Create Claim — Jubilee Health"));
        QVERIFY(wizard);
        RecordsTable *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = wizard->findChild<RecordsTable *>(QStringLiteral("unclaimedTable"))) && list->isVisible(), 20000);
        // Column 1 holds the invoice number. Staying at -1 means the cashier's portion never
        // reached the list of unclaimed ones.
        int ours = -1;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 1).data().toString() == QLatin1String("INV-002701"))
                ours = row;
        QVERIFY2(ours >= 0, "the new portion is not offered");
        // The row must carry the scheme's portion of 60,000, not the invoice's full 100,000.
        QCOMPARE(list->model()->index(ours, 5).data().toString(), QStringLiteral("UGX 60,000"));
        // Takes the first row that is not ours: with ours at 0 it is row 1, with ours at 3 it is
        // row 0.
        const int seeded = ours == 0 ? 1 : 0;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(ours, 1)).center());
        // The table is looked up afresh on each poll, so one that is replaced after the click is
        // still found. The second click waits until the first tick shows in column 0.
        QTRY_VERIFY((list = wizard->findChild<RecordsTable *>(QStringLiteral("unclaimedTable"))) && list->isVisible()
                    && list->model()->index(ours, 0).data().toString() == QStringLiteral("☑"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(seeded, 1)).center());
        // Qt reads a single & in a button's text as a shortcut marker, so the label holds && to
        // show one. The count of 2 confirms that both ticks were taken.
        QTRY_COMPARE(action(wizard)->text(), QStringLiteral("Batch && Create Claim (2 invoices)"));
        shoot(wizard, "journey-new-claim");
        clickAsUser(action(wizard));
        QTRY_VERIFY_WITH_TIMEOUT(qsizetype(claims->claims().size()) == before + 1 && !claims->loading(), 20000);
        // The new claim is known by being a draft with two items. Its id is kept because the
        // status changes with the next steps.
        QString claimId;
        for (const json::object &c : claims->claims())
            if (J(c)["status"].str() == QLatin1String("DRAFT") && J(c)["items"].size() == 2)
                claimId = J(c)["id"].str();
        QVERIFY(!claimId.isEmpty());
        // The order matters, as a claim is submitted before it is approved. For each press the row
        // is searched for again by claim id and by the button it offers, so the second round waits
        // until that row shows "Approve".
        for (const QString &press : {QStringLiteral("Submit"), QStringLiteral("Approve")}) {
            QWidget *row = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                         for (QWidget *r : claims->findChildren<QWidget *>(QStringLiteral("claimRow")))
                                             if (r->isVisible() && r->property("claimId").toString() == claimId && buttonIn(r, press))
                                                 row = r;
                                         return row != nullptr;
                                     }()),
                                     20000);
            clickAsUser(buttonIn(row, press));
            QTRY_VERIFY_WITH_TIMEOUT(!claims->loading(), 20000);
        }
        // Looks for the status on the claim itself, since a finished reload alone does not show
        // that the approval went through.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(claims->claims().begin(), claims->claims().end(), [&](const json::object &c) {
                                     return J(c)["id"].str() == claimId && J(c)["status"].str() == QLatin1String("APPROVED");
                                 }),
                                 20000);

        // The cashier's Claims tab lists it approved.
        SchemesScreen cashierDesk(cashierApi.get());
        cashierDesk.resize(1300, 900);
        cashierDesk.show();
        cashierDesk.selectTab(2);
        auto *cashierClaims = qobject_cast<ClaimsTab *>(cashierDesk.currentTab());
        QTRY_VERIFY_WITH_TIMEOUT(!cashierClaims->schemeList().empty(), 20000);
        QVERIFY(pickThrough(cashierClaims, QStringLiteral("Jubilee")));
        // Matched by the id taken from the accountant's list, so another approved claim of the
        // same scheme cannot satisfy this.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(cashierClaims->claims().begin(), cashierClaims->claims().end(), [&](const json::object &c) {
                                     return J(c)["id"].str() == claimId && J(c)["status"].str() == QLatin1String("APPROVED");
                                 }),
                                 20000);
        shoot(&cashierDesk, "journey-cashier-claims");

        // The accountant enrols a patient; the cashier finds the membership.
        schemes->selectTab(1);
        auto *members = qobject_cast<MembershipsTab *>(schemes->currentTab());
        QTRY_VERIFY_WITH_TIMEOUT(!members->schemeList().empty(), 20000);
        QVERIFY(pickThrough(members, QStringLiteral("AAR")));
        clickAsUser(waitShown<QPushButton>(members, QStringLiteral("assignPatient"), kShownWait));
        QDialog *assign = waitForDialog(QStringLiteral("Assign Patient to Scheme"));
        QVERIFY(assign);
        typeAsUser(shownIn<QLineEdit>(assign, QStringLiteral("patientSearch")), QStringLiteral("PT-01030"));
        chooseOffer(assign->findChild<PatientPicker *>(QStringLiteral("patientPicker")), QString()); // the one patient of that number
        // A check that fails inside a helper ends that helper only, and the test function would
        // carry on. This stops it here.
        if (QTest::currentTestFailed())
            return;
        // The button is expected to be enabled by the choice of patient, before a member number is
        // typed.
        QTRY_VERIFY(action(assign)->isEnabled());
        typeAsUser(shownIn<TextField>(assign, QStringLiteral("memberNo")), QStringLiteral("AAR-JOURNEY-1"));
        clickAsUser(action(assign));
        // The member number is typed by this test alone, so it serves as the mark by which both
        // staff's lists are searched.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(members->members().begin(), members->members().end(), [](const json::object &m) {
                                     return J(m)["memberNo"].str() == QLatin1String("AAR-JOURNEY-1");
                                 }),
                                 20000);
        cashierDesk.selectTab(1);
        auto *cashierMembers = qobject_cast<MembershipsTab *>(cashierDesk.currentTab());
        QTRY_VERIFY_WITH_TIMEOUT(!cashierMembers->schemeList().empty(), 20000);
        QVERIFY(pickThrough(cashierMembers, QStringLiteral("AAR")));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(cashierMembers->members().begin(), cashierMembers->members().end(), [](const json::object &m) {
                                     return J(m)["memberNo"].str() == QLatin1String("AAR-JOURNEY-1");
                                 }),
                                 20000);

        // The accountant makes the live rate Main's official one.
        const QString main = J(rows(get(cashierApi.get(), QStringLiteral("/api/sites"))).front())["id"].str();
        auto *fees = session.open<CustomFeesScreen>(QStringLiteral("custom-fees"));
        QVERIFY2(fees, qPrintable(session.failure()));
        QComboBox *site = nullptr;
        // findData gives -1 until the sites are in the box, so the wait covers both the box and
        // its contents.
        QTRY_VERIFY_WITH_TIMEOUT((site = waitShown<QComboBox>(fees, QStringLiteral("rateSite"), kShownWait)) && site->findData(main) >= 0, 20000);
        site->setCurrentIndex(site->findData(main));
        // The recorded rate has to be in before the live one is asked for, because the next wait
        // judges by the field's text changing.
        QTRY_VERIFY_WITH_TIMEOUT(fees->rateRecord().has_value(), 20000);
        clickAsUser(waitShown<QPushButton>(fees, QStringLiteral("liveRate"), kShownWait));
        // The text moving away from 3650 is the sign that the live rate has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(fees->rateField()->text() != QLatin1String("3650"), 20000);
        // Kept as text because the saved record, the cashier's rate field and the payment
        // reference are all compared with it letter for letter.
        const QString live = fees->rateField()->text();
        clickAsUser(waitShown<QPushButton>(fees, QStringLiteral("setOfficial"), kShownWait));
        // Read from the record, not the field, which already showed this text before the button
        // was pressed.
        QTRY_VERIFY_WITH_TIMEOUT(fees->rateRecord() && J(*fees->rateRecord())["rate"].str() == live, 20000);
        shoot(fees, "journey-rate-card");

        // The cashier takes ten dollars in cash on the invoice, within the patient's share (Jubilee Health is
        // asked for its own): the payment offers that rate.
        workspace = openInvoice(desk.get(), QStringLiteral("INV-002701"));
        QVERIFY2(workspace, "the cashier could not open the invoice again");
        QPushButton *collect = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((collect = journey::pressable(workspace, QStringLiteral("collectPayment"))), journey::kWait);
        journey::press(collect);
        QDialog *pay = journey::dialog(QStringLiteral("Collect Payment"));
        QVERIFY(pay);
        // The rate and dollar fields used below are looked up only after this method is chosen.
        journey::choose(shownIn<QComboBox>(pay, QStringLiteral("method")), QStringLiteral("USD Cash (Dollars)"));
        TextField *rateTyped = nullptr;
        QTRY_VERIFY((rateTyped = shownIn<TextField>(pay, QStringLiteral("rate"))));
        QTRY_COMPARE_WITH_TIMEOUT(rateTyped->text(), live, journey::kWait); // the site's rate may arrive after the dialog opened
        journey::typeIn(shownIn<TextField>(pay, QStringLiteral("usd"))->lineEdit(), QStringLiteral("10"));
        // Ten times the rate: at 3700, for example, the amount is 37,000, which fits in the
        // patient's 40,000. Any rate up to 4,000 does.
        const Money taken = Money::parse(live).value_or(Money()).times(Decimal(10));
        QTRY_COMPARE(Money::parse(shownIn<TextField>(pay, QStringLiteral("amount"))->text()), std::optional<Money>(taken));
        shoot(pay, "journey-usd-cash");
        journey::press(journey::action(pay));
        // The dollars are written with two decimals and the rate as it was read, giving for
        // example "USD 10.00 @ 3700 UGX/USD".
        const QString reference = QStringLiteral("USD 10.00 @ ") + live + QStringLiteral(" UGX/USD");
        // Method, amount and reference must all match on one payment. The invoice is checked for
        // presence first because it is read anew on each poll.
        QTRY_VERIFY_WITH_TIMEOUT(workspace->invoice() && !workspace->isMoving() && ([&] {
                                     for (const json::object &p : J(*workspace->invoice())["payments"].objects())
                                         if (J(p)["method"].str() == QLatin1String("USD_CASH") && J(p)["amount"].money() == taken
                                             && J(p)["reference"].str() == reference)
                                             return true;
                                     return false;
                                 }()),
                                 journey::kWait);
        // The record holding the payment is not enough: the reference must also be visible to the
        // cashier in the workspace.
        QTRY_VERIFY_WITH_TIMEOUT(journey::showsPart(workspace, reference), journey::kWait);
        QVERIFY(closeInvoice(desk.get(), workspace));

        // The accountant switches Jubilee Health off; the cashier's payer split no longer offers it.
        schemes = session.open<SchemesScreen>(QStringLiteral("schemes"));
        QVERIFY(schemes);
        schemes->selectTab(0);
        // The registry is built again once the sites are known: ask for the tab shown each time.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     auto *registry = qobject_cast<SchemesTab *>(schemes->currentTab());
                                     return registry && !registry->loading() && !registry->loaded().empty();
                                 }()),
                                 20000);
        // A finder instead of a pointer: each call looks up the table shown at that moment, so
        // none of the checks below holds on to one that has been rebuilt.
        const journey::TableFinder registry = [&] { return shown<RecordsTable>(schemes, QStringLiteral("schemesTable")); };
        // Matching by id leaves the name in column 0 free to be checked in its own right.
        const journey::RecordMatch isJubilee = [](const json::object &s) { return J(s)["id"].str() == QLatin1String("bill-sch-jubilee"); };
        QTRY_COMPARE_WITH_TIMEOUT(journey::cellText(registry(), journey::rowOf(registry(), isJubilee), 0), QStringLiteral("Jubilee Health"),
                                  journey::kWait);
        // Column 7 names what a click would do, so "Deactivate" means the scheme is on now. The
        // click must turn it into "Activate".
        QCOMPARE(journey::cellText(registry(), journey::rowOf(registry(), isJubilee), 7), QStringLiteral("Deactivate"));
        journey::clickCell(registry, isJubilee, 7);
        // The accountant's registry shows it switched off.
        QTRY_COMPARE_WITH_TIMEOUT(journey::cellText(registry(), journey::rowOf(registry(), isJubilee), 7), QStringLiteral("Activate"),
                                  journey::kWait);

        // The cashier's payer split offers it no more; the schemes still on are offered.
        workspace = openInvoice(desk.get(), QStringLiteral("INV-002701"));
        QVERIFY2(workspace, "the cashier could not open the invoice a third time");
        QTRY_VERIFY_WITH_TIMEOUT((splitting = journey::pressable(workspace, QStringLiteral("payerSplit"))), journey::kWait);
        journey::press(splitting);
        split = journey::dialog(QStringLiteral("Configure Payer Split"));
        QVERIFY(split);
        QCOMPARE(portionsIn(split).size(), 2); // the split saved before comes back
        journey::press(journey::pressable(split, QStringLiteral("addPayer")));
        // The patient, the saved payer and the new row make three. The new row brings a fresh
        // scheme choice to read.
        QTRY_COMPARE(portionsIn(split).size(), 3);
        const QStringList offered = schemesOffered(split);
        // Checked before the absence below, which an empty list of offers would pass as well.
        QVERIFY2(offered.contains(QStringLiteral("AAR Insurance")), qPrintable(offered.join(QStringLiteral(", "))));
        QVERIFY2(!offered.contains(QStringLiteral("Jubilee Health")), qPrintable(offered.join(QStringLiteral(", "))));
        shoot(split, "journey-payer-split-after");
        // Leaves the added row unsaved. The dialog must be gone and the workspace at rest before
        // the workspace itself is closed.
        journey::press(buttonIn(split, QStringLiteral("Cancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving() && !dialogTitled(QStringLiteral("Configure Payer Split")), journey::kWait);
        QVERIFY(closeInvoice(desk.get(), workspace));
        // Checked like any other step, so a session that does not stop properly fails the test.
        QVERIFY(session.stop());
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PayerDeskJourney)
#include "tst_payer_desk_journey.moc"
