// The schemes screen against replies recorded from the seeded stand-in, and scripted ones for what
// the demo cannot show: scheme cells by balance and flag, the site filter, the form's keys as
// typed, the picker, memberships of one scheme only, the patient search's late replies, claim
// actions and rows, and the new-claim dialog's selection, total and failure.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/patient_picker.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/insurance/scheme_claims_tab.h"
#include "screens/insurance/scheme_memberships_tab.h"
#include "screens/insurance/scheme_registry_tab.h"
#include "screens/insurance/schemes_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/recorded.h"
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

// Copies the literal into a byte array and decodes it. The result can be an object or a list, so
// reply bodies such as "[]" and "{}" both go through here.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Two sites inside a "data" wrapper. Recorded schemes refer to site-main, while site-empty is
// there so that a filter can match nothing.
const char *kSites = R"({"data":[{"id":"site-main","name":"Main Hospital"},{"id":"site-empty","name":"Quiet Clinic"}]})";

// For literals whose top level is an object; a list literal has to go through parse() instead.
json::object obj(const char *text) { return parse(text).as_object(); }

// Searches the whole tree below the given widget and skips hidden tables, because a redraw can
// leave an old and a new table with the same name for a moment. Gives null when none is showing,
// so callers can poll it with QTRY_VERIFY. Look the table up afresh after anything that may redraw
// the screen rather than keeping the pointer.
RecordsTable *visibleTable(QWidget *in, const QString &name)
{
    for (auto *t : in->findChildren<RecordsTable *>(name))
        if (t->isVisible())
            return t;
    return nullptr;
}

// Selects a row the way a mouse would. The cell's rectangle is in viewport coordinates, so the
// click has to go to the viewport and not to the table itself, and the row must be scrolled into
// view.
void tapRow(RecordsTable *table, int row)
{
    // Column 1 is just the spot that gets clicked; the row number decides which record is meant.
    const QRect r = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
}

// Clicks the control drawn inside a cell, such as Suspend or the one that opens the edit form.
// Such a control is painted by the table and is no QPushButton, so buttonIn() can't find it.
void pressCell(RecordsTable *table, int row, int column)
{
    // Asks for the control's own rectangle, not the cell's; an empty one means that the cell has
    // nothing to press, and the check below then fails the test.
    const QRect r = table->controlRect(table->model()->index(row, column));
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
}

// The named widget once it shows (a redraw shows its new controls at the next turn of the loop).
QPushButton *dialogAction(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("dialogAction")); }

// Matches the whole caption exactly and takes the first visible button in child order. With
// several claims in draft, "Submit" therefore means the first of them.
QPushButton *buttonIn(QWidget *in, const QString &text)
{
    for (auto *b : in->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Turns one key of a request's JSON body into text that keeps three cases apart: a missing key, an
// explicit null and a value. An empty string comes back empty, so comparing with QString() also
// proves that the key was sent. A request without a JSON object as its body counts as having no
// key.
QString bodyKey(const FakeBackend::Request &r, const char *key)
{
    const json::value *v = r.jsonBody && r.jsonBody->is_object() ? r.jsonBody->as_object().if_contains(key) : nullptr;
    if (!v)
        return QStringLiteral("<absent>");
    if (v->is_null())
        return QStringLiteral("<null>");
    return J(v).str();
}

// The schemes screen over a fake backend that answers the sites and, unless told otherwise, the
// schemes recorded from the stand-in; the test scripts the rest before it opens the screen.
struct Opened
{
    // The order of these three members matters: they are destroyed from last to first, so the
    // screen goes before the api it points to, and the api before the backend that made it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<SchemesScreen> screen;

    // Pass false when the test scripts its own answer for /api/schemes, so that the recorded list
    // isn't registered beside it.
    explicit Opened(bool recordedSchemes = true)
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        if (recordedSchemes)
            backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/schemes"), QStringLiteral("insurance-schemes"));
    }
    // Meant to be called once per Opened: the screen keeps a raw pointer to api, and a second call
    // would replace api while the earlier screen still existed. The returned reference lives as
    // long as this object.
    SchemesScreen &open(int width = 1200)
    {
        api = backend.makeApi();
        screen = std::make_unique<SchemesScreen>(api.get());
        screen->resize(width, 800);
        screen->show();
        return *screen;
    }
};

// A Memberships or Claims tab of a fresh screen, with its schemes loaded.
template<typename Tab>
Tab *openTab(SchemesScreen &screen, int index)
{
    // The index must suit the type asked for: 1 goes with MembershipsTab and 2 with ClaimsTab. A
    // mismatch makes the cast below fail and the function give null.
    screen.selectTab(index);
    auto *tab = qobject_cast<Tab *>(screen.currentTab());
    // Waits up to five seconds for the schemes to arrive. Callers check the result with QVERIFY,
    // so a wrong tab and a list that never loads both end the test there instead of crashing it
    // later.
    if (!tab || !QTest::qWaitFor([tab] { return !tab->schemeList().empty(); }, 5000))
        return nullptr;
    return tab;
}

} // namespace

// Qt Test runs each private slot as a test of its own, initTestCase first. The tests that need a
// screen each build their own Opened, so requests, replies and selections don't carry over from
// one to the next; only the application's style sheet is shared. schemeCells and textsOfRows call
// the formatting functions directly and need no screen.
class SchemesScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's look, so pictures show the screens as users see them.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Each row gives a scheme record and what its balance, colour, limit and active cells should
    // say. Numbers appear both as JSON numbers and as text, and the flag under both isActive and
    // is_active.
    void schemeCells_data()
    {
        // The column names and types must match the QFETCH lines in schemeCells, and the values of
        // each row must follow this order.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("active");
        QTest::newRow("deficit") << R"({"account_balance":-1500,"account_credit_limit":5000,"isActive":true})" << "UGX 1,500 ▾" << "due"
                                 << "UGX 5,000" << true;
        // The sign is taken from the exact amount, not the rounded one: -0.4 is shown as 0 yet
        // keeps the marker and the due colour. There is no limit key here, hence the dash.
        QTest::newRow("under a shilling owed") << R"({"account_balance":"-0.4","is_active":true})" << "UGX 0 ▾" << "due" << "—" << true;
        // A credit limit of 0 reads as no limit and shows a dash. Without either flag key the
        // scheme counts as inactive.
        QTest::newRow("in credit") << R"({"account_balance":2500,"account_credit_limit":0})" << "UGX 2,500" << "paid" << "—" << false;
        // A balance of zero is still an amount and shows "UGX 0"; the next row's null balance
        // shows a dash. Both are grey.
        QTest::newRow("zero") << R"({"account_balance":0})" << "UGX 0" << "grey" << "—" << false;
        QTest::newRow("no account") << R"({"account_balance":null})" << "—" << "grey" << "—" << false;
        // The text "true" under is_active, beside a false isActive, must not make the scheme
        // active.
        QTest::newRow("flag as text") << R"({"is_active":"true","isActive":false})" << "—" << "grey" << "—" << false;
    }
    void schemeCells()
    {
        QFETCH(QString, record);
        QFETCH(QString, balance);
        QFETCH(QString, colour);
        QFETCH(QString, limit);
        QFETCH(bool, active);
        // The byte array from toUtf8() lives until the end of this statement, which is long enough
        // because obj() has decoded it by then.
        const json::object r = obj(record.toUtf8().constData());
        QCOMPARE(schemes::balanceText(r), balance);
        // The data rows name colours by a word. Any word other than "due" and "paid" ends up as
        // grey, so a misspelt one would be compared with grey.
        const QColor expected = colour == QLatin1String("due") ? KitColors::moneyDue : colour == QLatin1String("paid") ? KitColors::moneyPaid : KitColors::grey;
        QCOMPARE(schemes::balanceColour(r), expected);
        QCOMPARE(schemes::limitText(r), limit);
        QCOMPARE(schemes::isActive(r), active);
    }

    void textsOfRows()
    {
        // An empty string doesn't count as a text: the empty contact_name is passed over and the
        // e-mail is taken.
        QCOMPARE(schemes::firstText(obj(R"({"contact_name":"","contact_email":"a@b"})"), {"contact_name", "contact_email"}), QStringLiteral("a@b"));
        // With one key null and the other missing there is no text at all, and the result tests as
        // false.
        QVERIFY(!schemes::firstText(obj(R"({"contact_name":null})"), {"contact_name", "contact_email"}));
        // The id is cut after eight characters: "bill-p004x" becomes "bill-p00" plus the ellipsis.
        QCOMPARE(schemes::shortPatientId(obj(R"({"patientId":"bill-p004x"})")), QStringLiteral("bill-p00…"));
        // A numeric id is turned into text first, and the ellipsis is added even though 12345 is
        // shorter than eight characters.
        QCOMPARE(schemes::shortPatientId(obj(R"({"patientId":12345})")), QStringLiteral("12345…"));
        QCOMPARE(schemes::claimLineText(obj(R"({"invoice_id":"abcdefghijk","amount":1})")), QStringLiteral("Invoice abcdefgh…"));
        // Without an invoice id the line keeps its "Invoice" word and the ellipsis with nothing
        // between them.
        QCOMPARE(schemes::claimLineText(obj(R"({"amount":1})")), QStringLiteral("Invoice …"));
        // A description wins over the invoice id.
        QCOMPARE(schemes::claimLineText(obj(R"({"description":"Ward stay","invoice_id":"x"})")), QStringLiteral("Ward stay"));
        const Records invoices = {obj(R"({"invoice_id":"a","portion_amount":1000.4})"), obj(R"({"invoice_id":"b","portion_amount":"2000.2"})"),
                                  obj(R"({"invoice_id":"c","portion_amount":7})")};
        // Only the chosen ids count, so the 7 of "c" stays out, and the text amount "2000.2" is
        // added as a number. 1000.4 + 2000.2 = 3000.6, which shows as 3,001; rounding each amount
        // before adding would give 3,000.
        QCOMPARE(jfmt(schemes::claimTotal(invoices, {QStringLiteral("b"), QStringLiteral("a")})), QStringLiteral("3,001"));
    }

    // Walks the registry from no filter, through a site with schemes, to a site without any.
    // Expected counts are worked out from the recording, so a new recording needs no change here.
    void siteFilterHidesOrgWideSchemes()
    {
        Opened o;
        SchemesScreen &screen = o.open();
        const Records all = recorded::list(QStringLiteral("insurance-schemes"));
        QTRY_VERIFY(visibleTable(&screen, QStringLiteral("schemesTable")));
        QTRY_VERIFY(shown<QComboBox>(&screen, QStringLiteral("siteFilter")));
        // The registry is drawn again once the sites arrive: its new table shows a turn later.
        const auto rowsShown = [&screen] {
            // Finds the table anew at each poll, since a redraw replaces it. The -1 keeps "no
            // table on show" apart from a table with no rows, which the last part of this test
            // relies on.
            RecordsTable *table = visibleTable(&screen, QStringLiteral("schemesTable"));
            return table ? table->model()->rowCount() : -1;
        };
        QTRY_COMPARE(rowsShown(), int(all.size()));
        shoot(&screen, "schemes-registry");

        // Main's schemes only: the org-wide ones leave the list.
        auto *tab = qobject_cast<SchemesTab *>(screen.currentTab());
        QVERIFY(tab);
        // Sets the filter through the tab by site id; the second filter below goes through the
        // drop-down instead, so both ways are covered.
        tab->setFilter(QStringLiteral("site-main"));
        int atMain = 0;
        // Schemes whose site_id is null or missing don't match, which leaves the org-wide ones out
        // of the expected count.
        for (const json::object &s : all)
            atMain += J(s)["site_id"].str() == QLatin1String("site-main") ? 1 : 0;
        QTRY_COMPARE(int(tab->filtered().size()), atMain);
        // A site without schemes keeps the table's header and shows no rows.
        QTRY_VERIFY(shown<QComboBox>(&screen, QStringLiteral("siteFilter")));
        // Fetched only now, after the wait, because the redraw that followed the first filter can
        // have replaced the drop-down.
        auto *filter = shown<QComboBox>(&screen, QStringLiteral("siteFilter"));
        // The item is found by the site id stored as its data, so the order and wording of the
        // entries don't matter.
        filter->setCurrentIndex(filter->findData(QStringLiteral("site-empty")));
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Scheme Registry (0)")));
        QTRY_COMPARE(rowsShown(), 0);
        // That message is for a registry with no schemes at all. Here schemes exist and the filter
        // merely hides them, so it must not appear.
        QVERIFY(!showsText(&screen, QStringLiteral("No schemes registered yet.")));
        QCOMPARE(WebKit::autoRows(tab->filtered()).size(), 0);
    }

    // Creates a scheme and then edits one, checking the exact JSON keys and values. Records come
    // in with names such as billing_cycle and site_id, while the form sends billingCycle and
    // siteId.
    void formSendsItsKeysAsTyped()
    {
        Opened o(false);
        FakeBackend &backend = o.backend;
        // One scheme whose type HMO has no entry in the form's drop-down, for the edit in the
        // second half. Being the only scheme, it sits in row 0 of the table.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes"), 200,
                      parse(R"([{"id":"s1","name":"Odd","type":"HMO","billing_cycle":"DAILY","site_id":"site-main","isActive":true}])"));
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/schemes"), 201, parse("{}"));
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/schemes/s1"), 200, parse("{}"));
        SchemesScreen &screen = o.open();
        QTRY_VERIFY(shown<QComboBox>(&screen, QStringLiteral("siteFilter")));
        QTRY_VERIFY(visibleTable(&screen, QStringLiteral("schemesTable")));

        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("addScheme")));
        QDialog *form = waitForDialog(QStringLiteral("New Scheme"));
        QVERIFY(form);
        auto *name = shownIn<TextField>(form, QStringLiteral("schemeName"));
        // Spaces alone don't count as a name, so the action stays disabled.
        typeAsUser(name, QStringLiteral("   "));
        QVERIFY(!dialogAction(form)->isEnabled());
        // Typing adds to what is in the field, so the name is now three spaces, "Harbour" and two
        // more spaces.
        typeAsUser(name, QStringLiteral("Harbour  "));
        QTRY_VERIFY(dialogAction(form)->isEnabled());
        QCOMPARE(dialogAction(form)->text(), QStringLiteral("Create Scheme"));
        typeAsUser(shownIn<TextField>(form, QStringLiteral("schemeContactName")), QStringLiteral(" Ann "));
        clickAsUser(dialogAction(form));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/schemes")).size(), 1);
        const FakeBackend::Request made = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/schemes")).first();
        // The check for an empty name ignores spaces, but the value sent keeps them: trimming is
        // not the form's job.
        QCOMPARE(bodyKey(made, "name"), QStringLiteral("   Harbour  "));
        QCOMPARE(bodyKey(made, "contactName"), QStringLiteral(" Ann "));
        // No site was chosen, and that goes out as an explicit null, not as an empty string or a
        // missing key.
        QCOMPARE(bodyKey(made, "siteId"), QStringLiteral("<null>"));
        // The type and cycle were never touched, so these are the form's starting values.
        QCOMPARE(bodyKey(made, "type"), QStringLiteral("INSURER"));
        QCOMPARE(bodyKey(made, "billingCycle"), QStringLiteral("MONTHLY"));
        // Fields left blank are sent as empty strings. A missing key would read "<absent>" here
        // and a null "<null>", so this also proves that the keys are present.
        for (const char *key : {"contactEmail", "contactPhone", "address"})
            QCOMPARE(bodyKey(made, key), QString());

        // An edit sends back a type, a cycle and a site that the drop-downs do not offer.
        QTRY_VERIFY(visibleTable(&screen, QStringLiteral("schemesTable")));
        // Column 6 of the registry holds the control that opens the edit form.
        pressCell(visibleTable(&screen, QStringLiteral("schemesTable")), 0, 6);
        QDialog *edit = waitForDialog(QStringLiteral("Edit Scheme"));
        QVERIFY(edit);
        // Nothing is selected because HMO is not among the entries. The value sent back further
        // down therefore can't come from the drop-down's current item; it has to be kept from the
        // record.
        QCOMPARE(shownIn<QComboBox>(edit, QStringLiteral("schemeType"))->currentIndex(), -1);
        QCOMPARE(dialogAction(edit)->text(), QStringLiteral("Update Scheme"));
        clickAsUser(dialogAction(edit));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/schemes/s1")).size(), 1);
        const FakeBackend::Request changed = backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/schemes/s1")).first();
        QCOMPARE(bodyKey(changed, "type"), QStringLiteral("HMO"));
        QCOMPARE(bodyKey(changed, "billingCycle"), QStringLiteral("DAILY"));
        QCOMPARE(bodyKey(changed, "siteId"), QStringLiteral("site-main"));
    }

    // Works the scheme picker's search and then leaves it by Cancel, which must neither choose a
    // scheme nor send a request.
    void pickerSearchesAnyCaseAndCancelChangesNothing()
    {
        Opened o;
        FakeBackend &backend = o.backend;
        SchemesScreen &screen = o.open();
        auto *tab = openTab<MembershipsTab>(screen, 1);
        QVERIFY(tab);
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Select a scheme to view its memberships.")));
        // There is nothing to assign a patient to until a scheme is chosen, so the button isn't
        // offered.
        QVERIFY(!shown<QPushButton>(&screen, QStringLiteral("assignPatient")));
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("schemeChooser")));
        // A QPointer, because closing may delete the dialog: it then turns null by itself, and the
        // wait after Cancel accepts a deleted dialog as well as a hidden one.
        QPointer<QDialog> picker = waitForDialog(QStringLiteral("Choose a scheme..."));
        QVERIFY(picker);
        auto *list = shownIn<QListView>(picker, QStringLiteral("schemeList"));
        // The search hides rows and leaves the model as it is, so rowCount() alone would still
        // count every scheme; hidden rows have to be skipped.
        auto shownNames = [list] {
            QStringList out;
            for (int i = 0; i < list->model()->rowCount(); ++i)
                if (!list->isRowHidden(i))
                    out << list->model()->index(i, 0).data().toString();
            return out;
        };
        QCOMPARE(shownNames().size(), qsizetype(tab->schemeList().size()));
        typeAsUser(shownIn<TextField>(picker, QStringLiteral("schemeSearch")), QStringLiteral("JUB"));
        QCOMPARE(shownNames(), QStringList{QStringLiteral("Jubilee Health")});
        // Replaces the text where typeAsUser would add to it, giving "zzz" and not "JUBzzz".
        replaceAsUser(shownIn<TextField>(picker, QStringLiteral("schemeSearch")), QStringLiteral("zzz"));
        QVERIFY(shownIn<QLabel>(picker, QStringLiteral("noScheme")));
        // Cleared, the search lists every scheme again.
        replaceAsUser(shownIn<TextField>(picker, QStringLiteral("schemeSearch")), QString());
        QCOMPARE(shownNames().size(), qsizetype(tab->schemeList().size()));
        // Counted just before Cancel, so requests made while the screen loaded don't matter to the
        // comparison at the end.
        const qsizetype before = backend.requests().size();
        clickAsUser(buttonIn(picker, QStringLiteral("Cancel")));
        QTRY_VERIFY(!picker || !picker->isVisible());
        QVERIFY(tab->schemeId().isEmpty());
        QCOMPARE(backend.requests().size(), before);
    }

    // Chooses a scheme through the picker, checks its rows, suspends a member, then switches to a
    // scheme whose reply doesn't come.
    void membershipsOfTheChosenSchemeOnly()
    {
        Opened o;
        FakeBackend &backend = o.backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/schemes/bill-sch-jubilee/memberships"), QStringLiteral("insurance-memberships"));
        // Left without an answer so that the tab stays in its loading state, where leftovers of
        // the earlier scheme would be seen.
        backend.silent(QStringLiteral("GET"), QStringLiteral("/api/schemes/bill-sch-aar/memberships"));
        // The path has a literal x where a patient id would go; the star stands for the
        // membership's id.
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/patients/x/schemes/*"), 200, parse("{}"));
        SchemesScreen &screen = o.open();
        auto *tab = openTab<MembershipsTab>(screen, 1);
        QVERIFY(tab);
        // Chosen through the picker, as a person would.
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("schemeChooser")));
        QDialog *picker = waitForDialog(QStringLiteral("Choose a scheme..."));
        typeAsUser(shownIn<TextField>(picker, QStringLiteral("schemeSearch")), QStringLiteral("jubilee"));
        auto *list = shownIn<QListView>(picker, QStringLiteral("schemeList"));
        QModelIndex first;
        // Takes the first row that the search has left visible; its index in the full list can be
        // any number.
        for (int i = 0; i < list->model()->rowCount() && !first.isValid(); ++i)
            if (!list->isRowHidden(i))
                first = list->model()->index(i, 0);
        QVERIFY(first.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        QTRY_VERIFY(visibleTable(&screen, QStringLiteral("membersTable")));
        // The chooser's tooltip carries the name of the chosen scheme.
        QCOMPARE(shown<QPushButton>(&screen, QStringLiteral("schemeChooser"))->toolTip(), QStringLiteral("Jubilee Health"));
        const Records members = recorded::list(QStringLiteral("insurance-memberships"));
        RecordsTable *table = visibleTable(&screen, QStringLiteral("membersTable"));
        QCOMPARE(table->model()->rowCount(), int(members.size()));
        shoot(&screen, "schemes-memberships");
        // Patient ids cut to eight, no expiry shown as None, buttons by status.
        int noExpiry = -1, active = -1;
        // The table must keep the recording's order, as row i is compared with member i. The
        // recording has to hold a member without an expiry date and an ACTIVE one, because the
        // checks after the loop use both.
        for (int i = 0; i < int(members.size()); ++i) {
            const J m(members[size_t(i)]);
            QCOMPARE(table->model()->index(i, 0).data().toString(), m["patientId"].str().left(8) + QStringLiteral("…"));
            if (!m["expiryDate"].has())
                noExpiry = i;
            if (m["status"].str() == QLatin1String("ACTIVE") && active < 0)
                active = i;
            const QString action = table->model()->index(i, 4).data().toString();
            const QString status = m["status"].str();
            // ACTIVE offers Suspend and SUSPENDED offers Reactivate; a member with some other
            // status has no action, and the cell's text is empty.
            QCOMPARE(action, status == QLatin1String("ACTIVE") ? QStringLiteral("Suspend")
                             : status == QLatin1String("SUSPENDED") ? QStringLiteral("Reactivate") : QString());
        }
        QVERIFY(noExpiry >= 0);
        QCOMPARE(table->model()->index(noExpiry, 2).data().toString(), QStringLiteral("None"));
        pressCell(table, active, 4);
        // The last part of the path is the membership's own id, not the patient's.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/patients/x/schemes/") + J(members[size_t(active)])["id"].str()).size(), 1);
        QCOMPARE(bodyKey(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/patients/x/schemes/") + J(members[size_t(active)])["id"].str()).first(), "status"),
                 QStringLiteral("SUSPENDED"));

        // Another scheme whose members have not come: none of the first scheme's stay on show.
        QTRY_VERIFY(!tab->loading());
        // Loading had ended just before this, so the loading state awaited next belongs to this
        // scheme and not to a refresh after the suspension.
        tab->chooseScheme(QStringLiteral("bill-sch-aar"));
        QTRY_VERIFY(tab->loading());
        QVERIFY(tab->members().empty());
        QVERIFY(!visibleTable(&screen, QStringLiteral("membersTable")));
    }

    // Types a search letter by letter while the first reply is held back, then assigns the patient
    // found with the other fields left blank.
    void assignTakesTheLatestSearchAndSendsNullExpiry()
    {
        Opened o;
        FakeBackend &backend = o.backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes/bill-sch-aar/memberships"), 200, parse("[]"));
        // The answer for "Gr" comes after the one for "Gra".
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/patients"), 200,
                      parse(R"({"patients":[{"id":"old-1","firstName":"Stale","lastName":"Answer","patientCode":"PT-1"}]})"))
            .delay(600)
            .then(200, parse(R"({"patients":[{"id":"p-9","firstName":"Grace","lastName":"Atim","patientCode":"PT-9"}]})"));
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/patients/p-9/schemes"), 201, parse("{}"));
        SchemesScreen &screen = o.open();
        auto *tab = openTab<MembershipsTab>(screen, 1);
        QVERIFY(tab);
        tab->chooseScheme(QStringLiteral("bill-sch-aar"));
        QTRY_VERIFY(shown<QPushButton>(&screen, QStringLiteral("assignPatient")));
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("assignPatient")));
        QDialog *d = waitForDialog(QStringLiteral("Assign Patient to Scheme"));
        QVERIFY(d);
        auto *search = shownIn<QLineEdit>(d, QStringLiteral("patientSearch"));
        typeAsUser(search, QStringLiteral("G"));
        // One letter is too short to search with: after 400 ms there is still no request.
        QTest::qWait(400);
        QVERIFY(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/patients")).isEmpty());
        typeAsUser(search, QStringLiteral("r"));
        // Waiting for this request before typing on keeps "Gr" and "Gra" as two searches. Typed in
        // one go they could end up as one, and no reply would be late.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/patients")).size(), 1);
        typeAsUser(search, QStringLiteral("a"));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/patients")).size(), 2);
        auto *picker = d->findChild<PatientPicker *>(QStringLiteral("patientPicker"));
        QVERIFY(picker);
        QTRY_VERIFY(picker->offersShown());
        // Longer than the 600 ms delay, so the late reply has come in by now and would have
        // replaced Grace if the picker took it.
        QTest::qWait(900);
        QCOMPARE(picker->offersModel()->rowCount(), 1);
        QCOMPARE(picker->offersModel()->index(0, 0).data().toString(), QStringLiteral("Grace Atim — PT-9"));
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/patients")).last().queryValue(QStringLiteral("q")), QStringLiteral("Gra"));
        // Search text and an open list of offers are no choice yet; the action needs a patient to
        // be picked.
        QVERIFY(!dialogAction(d)->isEnabled());
        chooseOffer(picker, QStringLiteral("Grace"));
        QTRY_VERIFY(dialogAction(d)->isEnabled());
        clickAsUser(dialogAction(d));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p-9/schemes")).size(), 1);
        const FakeBackend::Request sent = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p-9/schemes")).first();
        QCOMPARE(bodyKey(sent, "schemeId"), QStringLiteral("bill-sch-aar"));
        // The two blank fields differ: an empty member number goes out as an empty string, an
        // empty expiry date as null.
        QCOMPARE(bodyKey(sent, "memberNo"), QString());
        QCOMPARE(bodyKey(sent, "expiryDate"), QStringLiteral("<null>"));
    }

    // The patient search worked by the keys alone: Down and Up through the offers (at most ten,
    // each with the patient's number and, where known, age and sex), the highlighted one readable,
    // Escape closing the offers only, Enter picking; the keys then go on to the member number, and
    // the choice stays while the search text changes.
    void assignPicksThePatientFromTheKeyboard()
    {
        Opened o;
        FakeBackend &backend = o.backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes/bill-sch-aar/memberships"), 200, parse("[]"));
        // Builds eleven patients, one more than the list of offers shows, so the cut to ten can be
        // seen. The first two share a name and differ by patient code.
        json::array found;
        found.push_back(parse(R"({"id":"p-1","firstName":"Grace","lastName":"Atim","patientCode":"PT-1","sex":"F","dob":"1990-03-01"})"));
        found.push_back(parse(R"({"id":"p-2","firstName":"Grace","lastName":"Atim","patientCode":"PT-2","sex":"M"})"));
        for (int i = 3; i <= 11; ++i)
            found.push_back(json::object{{"id", "p-" + std::to_string(i)}, {"firstName", "Greta"}, {"lastName", "Obbo"},
                                         {"patientCode", "PT-" + std::to_string(i)}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/patients"), 200, json::object{{"patients", found}});
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/patients/p-2/schemes"), 201, parse("{}"));
        SchemesScreen &screen = o.open();
        auto *tab = openTab<MembershipsTab>(screen, 1);
        QVERIFY(tab);
        tab->chooseScheme(QStringLiteral("bill-sch-aar"));
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("assignPatient")));
        QDialog *d = waitForDialog(QStringLiteral("Assign Patient to Scheme"));
        QVERIFY(d);
        auto *picker = d->findChild<PatientPicker *>(QStringLiteral("patientPicker"));
        QVERIFY(picker);
        typeAsUser(shownIn<QLineEdit>(d, QStringLiteral("patientSearch")), QStringLiteral("Gr"));
        QTRY_VERIFY(picker->offersShown() && picker->offersModel()->rowCount() == 10);
        QCOMPARE(picker->offersModel()->index(1, 0).data().toString(), QStringLiteral("Grace Atim — PT-2"));
        // Column 1 holds the details. This patient has a sex but no date of birth, so no age is
        // shown.
        QCOMPARE(picker->offersModel()->index(1, 1).data().toString(), QStringLiteral("Male"));

        // This helper leaves the highlight on the second offer, which is the one that Enter picks
        // below.
        walkOffersByKeys(picker, d);
        // A failed check inside a helper returns from the helper only, so the test has to stop
        // here by itself.
        if (QTest::currentTestFailed())
            return;
        shoot(d, "schemes-assign-offers");
        QVERIFY(!dialogAction(d)->isEnabled());
        // Enter belongs to the offers while they are open: it picks the highlighted patient and
        // closes the list, but must not submit or close the dialog.
        pressKeyAsUser(Qt::Key_Return);
        QVERIFY(d->isVisible());
        QVERIFY(!picker->offersShown());
        QCOMPARE(shownIn<QLineEdit>(d, QStringLiteral("patientSearch"))->text(), QStringLiteral("Grace Atim — PT-2"));
        QTRY_VERIFY(dialogAction(d)->isEnabled());
        auto *memberNo = shownIn<TextField>(d, QStringLiteral("memberNo"));
        QVERIFY(memberNo);
        // The keyboard focus sits on a widget inside the TextField, hence the ancestor check. The
        // null check comes first because for a moment no widget may have the focus.
        QTRY_VERIFY(QApplication::focusWidget() && memberNo->isAncestorOf(QApplication::focusWidget()));
        typeAsUser(memberNo, QStringLiteral("AAR-7"));
        // A changed search keeps the patient chosen.
        typeAsUser(shownIn<QLineEdit>(d, QStringLiteral("patientSearch")), QStringLiteral("x"));
        QVERIFY(dialogAction(d)->isEnabled());
        clickAsUser(dialogAction(d));
        // The id in the path shows that the second Grace is still the one chosen, even though the
        // search text now ends in "x".
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p-2/schemes")).size(), 1);
        const FakeBackend::Request sent = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/patients/p-2/schemes")).first();
        QCOMPARE(bodyKey(sent, "memberNo"), QStringLiteral("AAR-7"));
    }

    // Checks which buttons each recorded claim gets, that opening one row closes the other, and
    // what Submit sends.
    void claimActionsByStatusAndOneOpenRow()
    {
        Opened o;
        FakeBackend &backend = o.backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/claims/by-scheme/bill-sch-jubilee"), QStringLiteral("insurance-claims"));
        backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/claims/*"), 200, parse("{}"));
        SchemesScreen &screen = o.open(1280);
        auto *tab = openTab<ClaimsTab>(screen, 2);
        QVERIFY(tab);
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Select a scheme to view claims.")));
        QVERIFY(!shown<QPushButton>(&screen, QStringLiteral("createClaim")));
        tab->chooseScheme(QStringLiteral("bill-sch-jubilee"));
        QTRY_VERIFY(shown<QWidget>(&screen, QStringLiteral("claimsTable")));
        const Records claims = recorded::list(QStringLiteral("insurance-claims"));
        const QList<QWidget *> rowsShown = shown<QWidget>(&screen, QStringLiteral("claimsTable"))->findChildren<QWidget *>(QStringLiteral("claimRow"));
        QCOMPARE(rowsShown.size(), qsizetype(claims.size()));
        for (QWidget *row : rowsShown) {
            // Each row carries its claim's id as a property, which ties it to the recorded claim
            // whose status decides the expected buttons.
            const QString id = row->property("claimId").toString();
            QString status;
            for (const json::object &c : claims)
                if (J(c)["id"].str() == id)
                    status = J(c)["status"].str();
            QStringList buttons;
            for (auto *b : row->findChildren<QPushButton *>())
                buttons << b->text();
            // The payment label must be there for APPROVED claims and for no other status.
            const bool owed = row->findChild<QLabel *>(QStringLiteral("paymentOutstanding")) != nullptr;
            if (status == QLatin1String("DRAFT"))
                QCOMPARE(buttons, QStringList{QStringLiteral("Submit")});
            else if (status == QLatin1String("SUBMITTED"))
                QCOMPARE(buttons, (QStringList{QStringLiteral("Approve"), QStringLiteral("Reject")}));
            else
                QVERIFY2(buttons.isEmpty(), qPrintable(status));
            QCOMPARE(owed, status == QLatin1String("APPROVED"));
        }
        // One row open at a time.
        clickAsUser(rowsShown.at(0)->findChild<QLabel *>(QStringLiteral("claimNumber")));
        // The first row has to be the first recorded claim, so the display keeps the order of the
        // reply.
        QTRY_COMPARE(tab->expanded(), J(claims[0])["id"].str());
        QTRY_COMPARE(shown<QWidget>(&screen, QStringLiteral("claimsTable"))->findChildren<QWidget *>(QStringLiteral("claimInvoices")).size(), 1);
        // The rows are looked up again because opening one redraws the table, and the pointers in
        // rowsShown may no longer be valid.
        QList<QWidget *> again = shown<QWidget>(&screen, QStringLiteral("claimsTable"))->findChildren<QWidget *>(QStringLiteral("claimRow"));
        clickAsUser(again.at(1)->findChild<QLabel *>(QStringLiteral("claimNumber")));
        QTRY_COMPARE(tab->expanded(), J(claims[1])["id"].str());
        QTRY_COMPARE(shown<QWidget>(&screen, QStringLiteral("claimsTable"))->findChildren<QWidget *>(QStringLiteral("claimInvoices")).size(), 1);
        shoot(&screen, "schemes-claims");

        // Takes the first Submit on show. Only draft claims have one, so the recording must hold
        // at least one draft.
        QPushButton *submit = buttonIn(&screen, QStringLiteral("Submit"));
        QVERIFY(submit);
        clickAsUser(submit);
        QList<FakeBackend::Request> patches;
        QTRY_VERIFY(QTest::qWaitFor([&] {
            // Refilled from scratch at each poll, or the same request would be counted again. It
            // goes by method alone, as the test doesn't know which claim's Submit it pressed.
            patches.clear();
            for (const auto &r : backend.requests())
                if (r.method == QLatin1String("PATCH"))
                    patches << r;
            return !patches.isEmpty();
        }));
        QTest::qWait(200);
        QCOMPARE(patches.size(), 1);
        QVERIFY(patches.first().path.endsWith(QStringLiteral("/status")));
        QCOMPARE(bodyKey(patches.first(), "status"), QStringLiteral("SUBMITTED"));
    }

    // Selects invoices in several ways, has the first attempt refused and sends again, checking
    // that the selection and its order survive the refusal.
    void newClaimSelectsTotalsAndKeepsItsSelection()
    {
        Opened o;
        FakeBackend &backend = o.backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/claims/by-scheme/bill-sch-aar"), 200, parse("[]"));
        // Each invoice has a full amount and a portion, and the two differ for the first two. The
        // claim is totalled from the portions: i1 and i2 give 3,001, where the full amounts would
        // give 10,000. One patient name is null and three are missing, which the table must cope
        // with.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/schemes/bill-sch-aar/unclaimed-invoices"), 200, parse(R"([
            {"invoice_id":"i1","invoice_number":"INV-1","patient_name":"A","total_amount":5000,"portion_amount":1000.4},
            {"invoice_id":"i2","invoice_number":"INV-2","patient_name":null,"total_amount":5000,"portion_amount":"2000.2"},
            {"invoice_id":"i3","invoice_number":"INV-3","total_amount":1,"portion_amount":1},
            {"invoice_id":"i4","invoice_number":"INV-4","total_amount":1,"portion_amount":1},
            {"invoice_id":"i5","invoice_number":"INV-5","total_amount":1,"portion_amount":1}])"));
        // The first attempt is refused as a conflict, the second accepted.
        backend.reply(QStringLiteral("POST"), QStringLiteral("/api/claims/batch"), 409, parse(R"({"message":"Already claimed."})"))
            .then(201, parse("{}"));
        SchemesScreen &screen = o.open(1280);
        auto *tab = openTab<ClaimsTab>(screen, 2);
        QVERIFY(tab);
        tab->chooseScheme(QStringLiteral("bill-sch-aar"));
        QTRY_VERIFY(showsText(&screen, QStringLiteral("No claims for this scheme yet.")));
        clickAsUser(waitShown<QPushButton>(&screen, QStringLiteral("createClaim")));
        QDialog *d = waitForDialog(QStringLiteral("Create Claim — AAR Insurance"));
        QVERIFY(d);
        QTRY_VERIFY(visibleTable(d, QStringLiteral("unclaimedTable")));
        // In a Qt button text "&&" is drawn as one ampersand, while a single one would mark a
        // shortcut key. text() gives back the doubled form.
        QTRY_COMPARE(dialogAction(d)->text(), QStringLiteral("Batch && Create Claim (0 invoices)"));
        QVERIFY(!dialogAction(d)->isEnabled());
        // Second row, then the first: sent in that order.
        tapRow(visibleTable(d, QStringLiteral("unclaimedTable")), 1);
        QTRY_COMPARE(shownIn<QLabel>(d, QStringLiteral("selectedCount"))->text(), QStringLiteral("Selected: 1 of 5 invoices"));
        tapRow(visibleTable(d, QStringLiteral("unclaimedTable")), 0);
        QTRY_COMPARE(shownIn<QLabel>(d, QStringLiteral("claimTotalValue"))->text(), QStringLiteral("UGX 3,001"));
        shoot(d, "schemes-new-claim");
        QTRY_COMPARE(dialogAction(d)->text(), QStringLiteral("Batch && Create Claim (2 invoices)"));
        tapRow(visibleTable(d, QStringLiteral("unclaimedTable")), 4);
        QTRY_COMPARE(shownIn<QLabel>(d, QStringLiteral("selectedCount"))->text(), QStringLiteral("Selected: 3 of 5 invoices"));
        // With three of five selected, the box first completes the selection; only a click with
        // all five selected clears it.
        clickAsUser(shownIn<QCheckBox>(d, QStringLiteral("selectAll")));
        QTRY_COMPARE(shownIn<QLabel>(d, QStringLiteral("selectedCount"))->text(), QStringLiteral("Selected: 5 of 5 invoices"));
        clickAsUser(shownIn<QCheckBox>(d, QStringLiteral("selectAll")));
        QTRY_COMPARE(shownIn<QLabel>(d, QStringLiteral("selectedCount"))->text(), QStringLiteral("Selected: 0 of 5 invoices"));
        // Selected anew after the clearing, again second row first, so that the order sent can be
        // told from the order of the table.
        tapRow(visibleTable(d, QStringLiteral("unclaimedTable")), 1);
        QTRY_COMPARE(shownIn<QLabel>(d, QStringLiteral("selectedCount"))->text(), QStringLiteral("Selected: 1 of 5 invoices"));
        tapRow(visibleTable(d, QStringLiteral("unclaimedTable")), 0);
        QTRY_COMPARE(dialogAction(d)->text(), QStringLiteral("Batch && Create Claim (2 invoices)"));
        clickAsUser(dialogAction(d));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/claims/batch")).size(), 1);
        // Refused: the dialog is there again with its selection.
        QDialog *back = waitForDialog(QStringLiteral("Create Claim — AAR Insurance"));
        QVERIFY(back);
        // From here on the dialog found by its title is used and not d, which may be gone after
        // the first attempt.
        QTRY_COMPARE(shownIn<QLabel>(back, QStringLiteral("selectedCount"))->text(), QStringLiteral("Selected: 2 of 5 invoices"));
        clickAsUser(dialogAction(back));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/claims/batch")).size(), 2);
        const FakeBackend::Request sent = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/claims/batch")).last();
        // The retry's body in full: ids in the order they were tapped, i2 before i1, and nothing
        // left from i5 or from selecting all.
        QCOMPARE(sent.jsonText(), QStringLiteral(R"({"schemeId":"bill-sch-aar","invoiceIds":["i2","i1"]})"));
    }
};

// Supplies main(), which creates the application and runs the test slots. The include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SchemesScreenTest)
#include "tst_schemes_screen.moc"
