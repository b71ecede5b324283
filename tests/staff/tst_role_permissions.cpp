// The role catalogue and the role permissions screen: the edit rules of the module matrix and the
// tiles, what a load reads and a save sends, the role list and its filter, and custom roles.
#include "core/api/desktop_api.h"
#include "core/role_catalogue.h"
#include "core/json_view.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/staff/role_permissions_screen.h"
#include "screens/staff/staff_rules.h"
#include "shell/navigation.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace roles;
using namespace staffrules;

namespace {

// The parse result is dereferenced unchecked, so a text passed here has to be valid JSON.
json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// The painted role list: the row of a role (-1 when it is not listed), a cell of it as drawn, the
// captions over the groups, and a click on a role as a user makes it.
RecordsTable *roleListOf(QWidget *screen) { return screen->findChild<RecordsTable *>(QStringLiteral("roleList")); }
// Walks the model's rows and compares the role code held in the record, not the drawn label, so a
// renamed role is still found. A missing list ends the loop before it starts and gives -1, the
// same answer as an unlisted role.
int roleRow(QWidget *screen, const QString &role)
{
    RecordsTable *list = roleListOf(screen);
    for (int row = 0; list && row < list->model()->rowCount(); ++row)
        if (J(list->recordsModel()->record(row))["role"].str() == role)
            return row;
    return -1;
}
// The values double as column numbers in roleCell() and listedRoles(): Name is 0, ModifiedMark 1
// and Counts 2. They have to stay in the order of the list's columns.
enum RoleCell { Name, ModifiedMark, Counts };
// An unlisted role gives the text "(not listed)", so a failed comparison tells a missing row from
// a cell that is listed but blank.
QString roleCell(QWidget *screen, const QString &role, RoleCell cell)
{
    const int row = roleRow(screen, role);
    return row < 0 ? QStringLiteral("(not listed)") : roleListOf(screen)->model()->index(row, cell).data().toString();
}
// Reads the rows that listedRoles() skips, in list order. Tests use last() on the result, which
// relies on the custom roles' section coming at the end.
QStringList roleCaptions(QWidget *screen)
{
    QStringList out;
    RecordsTable *list = roleListOf(screen);
    for (int row = 0; list && row < list->model()->rowCount(); ++row)
        if (const auto section = list->sectionOf(row))
            out << section->note;
    return out;
}
// A failed wait returns from this helper alone: the test is marked failed, but its caller carries
// on with the next statement.
void clickRole(QWidget *screen, const QString &role)
{
    QTRY_VERIFY(roleRow(screen, role) >= 0 && roleListOf(screen)->isVisible());
    RecordsTable *list = roleListOf(screen);
    const QModelIndex index = list->model()->index(roleRow(screen, role), 0);
    // The row is brought into the viewport before its rectangle is asked for; the centre of a row
    // scrolled out of sight would lie outside the widget being clicked.
    list->scrollTo(index);
    user_input_detail::pressAndRelease(list->viewport(), list->visualRect(index).center());
    user_input_detail::settleBetweenKeys(); // the detail drawn before goes, as between a person's clicks
}

// Four built-in roles and one custom role, as the backend lists them.
const char *kPermissions = R"({"permissions":{
    "NURSE":[{"feature":"dashboard","canView":true,"canCreate":false,"canEdit":false,"canDelete":false,"fromDb":false},
             {"feature":"patients","canView":true,"canCreate":true,"canEdit":true,"canDelete":false,"fromDb":false},
             {"feature":"widget:triage-pending","canView":true,"canCreate":false,"canEdit":false,"canDelete":false,"fromDb":false}],
    "DOCTOR":[{"feature":"visits","canView":true,"canCreate":true,"canEdit":true,"canDelete":false,"fromDb":true}],
    "RECEPTION":[],
    "CASHIER_EXTRA":[{"feature":"billing","canView":true,"canCreate":true,"canEdit":false,"canDelete":false,"fromDb":false}],
    "NETWORK_PRACTITIONER":[],
    "CR_WARD_CLERK":[{"feature":"patients","canView":true,"canCreate":false,"canEdit":false,"canDelete":false,"fromDb":false}]},
  "customRoles":[{"id":"cr-1","roleName":"CR_WARD_CLERK","displayName":"Ward Clerk","siteId":"s9","baseRole":"RECEPTION"}]})";
// The ward clerk role's site, s9, is left out of these two on purpose of the checks below: it is
// drawn as "Specific Site", while a role on s1 is drawn with "Main Hospital".
const char *kSites = R"({"data":[{"id":"s1","name":"Main Hospital"},{"id":"s2","name":"Satellite Clinic"}]})";

// Builds grants from letters, V, C, E and D in any order; "VE" gives view and edit. The letters
// are stored as given, without the View rule of setFlag(), and an empty text still inserts an
// entry with the four flags off.
Grants grantsOf(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Grants g;
    for (const auto &[key, flags] : entries) {
        Grant e;
        const QString f = QString::fromLatin1(flags);
        e.view = f.contains(QLatin1Char('V'));
        e.create = f.contains(QLatin1Char('C'));
        e.edit = f.contains(QLatin1Char('E'));
        e.remove = f.contains(QLatin1Char('D'));
        g.insert(QString::fromLatin1(key), e);
    }
    return g;
}

// The inverse of grantsOf(), with the letters in the fixed order V, C, E, D whatever order they
// were given in. A key without an entry and an entry with no flags both read as an empty text.
QString flagsOf(const Grants &g, const QString &key)
{
    const Grant e = g.value(key);
    return QString(e.view ? QStringLiteral("V") : QString()) + (e.create ? QStringLiteral("C") : QString())
           + (e.edit ? QStringLiteral("E") : QString()) + (e.remove ? QStringLiteral("D") : QString());
}

// The button once it shows (widgets added to a shown page show on a later turn of the loop).
QPushButton *shownButton(QWidget *root, const QString &text)
{
    // Stays null when the wait runs out, so the result also serves to check that a button is
    // absent. Such a check takes the full three seconds.
    QPushButton *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = buttonWithText(root, text)) != nullptr; }, 3000);
    return found;
}

// A screen already loaded from scripted replies. The member order matters: members are destroyed
// in reverse, so the screen goes before the api it points to, and the api before the backend it
// was made from.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<RolePermissionsScreen> screen;

    // Returns once the first load is reported. A QVERIFY that fails in here marks the test failed
    // and leaves the constructor, but the test body still runs.
    explicit Opened(const char *permissions = kPermissions)
    {
        // The replies are in place before the screen is made, so its first load finds them.
        backend.reply("GET", "/api/admin/role-permissions", 200, j(permissions));
        backend.reply("GET", "/api/admin/sites", 200, j(kSites));
        // The default answer to a save is a success; saveFaults() scripts another one for the same
        // path.
        backend.reply("PUT", "/api/admin/role-permissions", 200, json::object());
        api = shortLimitApi(backend);
        screen = std::make_unique<RolePermissionsScreen>(api.get());
        screen->resize(1200, 800);
        // The spy is attached before show(), so the load's signal cannot slip by between showing
        // the screen and waiting for it.
        QSignalSpy loaded(screen.get(), &RolePermissionsScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    // The labels as drawn, in list order. Group headings are rows of the same model and have to be
    // skipped, or they would be taken for roles.
    QStringList listedRoles() const
    {
        QStringList out;
        RecordsTable *list = roleListOf(screen.get());
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            if (!list->sectionOf(row))
                out << list->model()->index(row, Name).data().toString();
        return out;
    }
    TickBox *box(const QString &name) const { return screen->findChild<TickBox *>(name); }
    // Clicks the role and then waits for its detail, because the detail's widgets are not there at
    // once. The label is looked up afresh on each try, so no pointer is held to one that a redraw
    // has removed.
    void choose(const QString &role) const
    {
        clickRole(screen.get(), role);
        QTRY_VERIFY(screen->findChild<QLabel *>(QStringLiteral("summary")) && screen->findChild<QLabel *>(QStringLiteral("summary"))->isVisible());
    }
    // Needs a role's detail on the screen: the label is dereferenced unchecked. Call choose()
    // first, or wait until the screen reports a selected role.
    QString summary() const { return screen->findChild<QLabel *>(QStringLiteral("summary"))->text(); }
    QPushButton *save() const { return screen->findChild<QPushButton *>(QStringLiteral("saveChanges")); }
};

} // namespace

// The slots share no state. Those that need a screen make their own backend and screen, so
// scripted replies and edits do not carry over from one test to the next and the order of the
// slots does not matter.
class TestRolePermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogue()
    {
        // These two counts reappear further down: 36 modules and 23 tiles make the 59 entries of a
        // save, and both figures stand in the summary line. A module or tile added to the
        // catalogue changes those expectations and the fixed entry positions too.
        QCOMPARE(permissionModules().size(), 36);
        QCOMPARE(dashboardTileKeys().size(), 23);
        // Summed over the groups, so a code put into two groups would count twice and break the
        // total.
        int roles = 0;
        for (const RoleGroup &g : roleGroups())
            roles += int(g.codes.size());
        QCOMPARE(roles, 28);
        QStringList moduleHeads, tileHeads;
        for (const auto &g : moduleGroups())
            moduleHeads << g.group.toUpper();
        for (const auto &g : tileGroups())
            tileHeads << g.group.toUpper();
        // Compares the order as well as the names, so moving a group fails here. Upper-casing
        // makes the check indifferent to the case the catalogue uses.
        QCOMPARE(moduleHeads, (QStringList{"CORE", "CLINICAL", "FINANCE", "DIAGNOSTICS", "RECEPTION", "OPERATIONS"}));
        QCOMPARE(tileHeads, (QStringList{"GENERAL", "PHARMACY", "LAB", "CLINICAL", "RECEPTION", "LISTS"}));
        // The sidebar shows and hides its rows by these keys: a key outside the catalogue could
        // never be granted.
        for (const Navigation::Entry &entry : Navigation::entries())
            for (const QString &key : entry.permissions)
                QVERIFY2(isModuleKey(key), qPrintable(entry.title + QStringLiteral(" names ") + key));
    }

    void roleLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // The records in roleLabels() also give this code the custom name "Till Two"; the fixed
        // label has to win over it.
        QTest::newRow("cashier extra, even with a custom role of that code") << "CASHIER_EXTRA" << "Cashier (Extra)";
        QTest::newRow("a custom role by its name") << "CR_WARD_CLERK" << "Ward Clerk";
        // No record in roleLabels() matches this code, yet it must read as words and not as the
        // raw code.
        QTest::newRow("outside the catalogue") << "NETWORK_PRACTITIONER" << "Network Practitioner";
        QTest::newRow("built in") << "LAB_TECHNICIAN" << "Lab Technician";
        QTest::newRow("administration") << "ORG_ADMIN" << "Org Admin";
    }
    void roleLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        // The second record claims a code that already has a fixed label, which is the clash the
        // first data row checks.
        const Records customs{j(R"({"roleName":"CR_WARD_CLERK","displayName":"Ward Clerk"})").as_object(),
                              j(R"({"roleName":"CASHIER_EXTRA","displayName":"Till Two"})").as_object()};
        QCOMPARE(roleText(code, customs), label);
    }

    // The matrix's rules: no Create, Edit or Delete without View; the group and column shortcuts.
    void matrixRules_data()
    {
        // The number picks the case in the switch of matrixRules(), so rows and cases have to be
        // kept in step. A number without a case would run no check and pass.
        QTest::addColumn<int>("which");
        QTest::newRow("delete on nothing gives View and Delete; View off clears it") << 0;
        QTest::newRow("create off keeps View") << 1;
        QTest::newRow("grant all on a mixed group takes Delete away") << 2;
        QTest::newRow("remove all on a group with View but no Create") << 3;
        QTest::newRow("delete column off keeps the rest") << 4;
        QTest::newRow("edit column on adds View everywhere") << 5;
        QTest::newRow("view column off clears every module") << 6;
    }
    void matrixRules()
    {
        QFETCH(int, which);
        Grants g;
        switch (which) {
        case 0:
            // Starting from nothing, Delete brings View along, giving VD. Turning View off must
            // then take Delete with it, or a module would be left deletable but not visible.
            setFlag(g, QStringLiteral("billing"), Flag::Delete, true);
            QCOMPARE(flagsOf(g, QStringLiteral("billing")), QStringLiteral("VD"));
            setFlag(g, QStringLiteral("billing"), Flag::View, false);
            QCOMPARE(flagsOf(g, QStringLiteral("billing")), QString());
            break;
        case 1:
            // Turning one flag off touches that flag alone: VCE becomes VE, because View depends
            // on none of the others.
            g = grantsOf({{"billing", "VCE"}});
            setFlag(g, QStringLiteral("billing"), Flag::Create, false);
            QCOMPARE(flagsOf(g, QStringLiteral("billing")), QStringLiteral("VE"));
            break;
        case 2:
            // Granting a group sets a fixed V, C, E on each of its modules instead of adding to
            // what is there. So billing goes from VD to VCE and loses Delete, and finance, with no
            // flags before, ends up the same.
            g = grantsOf({{"billing", "VD"}, {"finance", ""}});
            QVERIFY(!groupAll(g, QStringLiteral("Finance")));
            setGroup(g, QStringLiteral("Finance"), true);
            for (const char *key : {"billing", "finance", "expenditures", "claims", "schemes", "reports"})
                QCOMPARE(flagsOf(g, QString::fromLatin1(key)), QStringLiteral("VCE"));
            QVERIFY(groupAll(g, QStringLiteral("Finance")));
            QCOMPARE(flagsOf(g, QStringLiteral("lab-queue")), QString()); // another group untouched
            break;
        case 3:
            // View by itself makes a module count for groupAll(): two of these have just V, none
            // has Create, and the group still reads as fully granted. That is why the shortcut
            // must be able to remove from this state.
            g = grantsOf({{"lab-queue", "V"}, {"lab-inventory", "VE"}, {"pharmacy", "V"}});
            QVERIFY(groupAll(g, QStringLiteral("Diagnostics")));
            setGroup(g, QStringLiteral("Diagnostics"), false);
            QCOMPARE(flagsOf(g, QStringLiteral("lab-inventory")), QString());
            QVERIFY(!groupAll(g, QStringLiteral("Diagnostics")));
            break;
        case 4:
            // The key "x" is a throwaway, used to turn the letters into one Grant with the four
            // flags on, which is then stored under each real module key.
            for (const PermissionModule &m : permissionModules())
                g.insert(m.key, grantsOf({{"x", "VCED"}}).value(QStringLiteral("x")));
            QVERIFY(columnAll(g, Flag::Delete));
            setColumn(g, Flag::Delete, false);
            QVERIFY(!columnAll(g, Flag::Delete));
            QCOMPARE(flagsOf(g, QStringLiteral("sla")), QStringLiteral("VCE"));
            break;
        case 5:
            // Edit is added to what a module has: billing goes from VC to VCE, and dashboard, with
            // no entry at all, becomes VE. View is therefore on throughout the column afterwards,
            // while Create is still on billing alone.
            g = grantsOf({{"billing", "VC"}});
            setColumn(g, Flag::Edit, true);
            QCOMPARE(flagsOf(g, QStringLiteral("billing")), QStringLiteral("VCE"));
            QCOMPARE(flagsOf(g, QStringLiteral("dashboard")), QStringLiteral("VE"));
            QVERIFY(columnAll(g, Flag::View));
            QVERIFY(!columnAll(g, Flag::Create));
            break;
        case 6:
            // Modules and tiles live in the same Grants and differ by key. Clearing the View
            // column empties the modules but must leave the tile's entry as it is.
            g = grantsOf({{"billing", "VCED"}, {"widget:sla-summary", "V"}});
            setColumn(g, Flag::View, false);
            QCOMPARE(modulesGranted(g), 0);
            QCOMPARE(tilesGranted(g), 1); // tiles are not modules
            break;
        }
    }

    void recommendedTiles()
    {
        // SLA starts switched on and is not among reception's recommended tiles. Its absence from
        // the result shows that loading replaces the tile choice instead of adding to it.
        Grants g = grantsOf({{"widget:sla-summary", "V"}});
        loadRecommended(g, QStringLiteral("RECEPTION"));
        QStringList on;
        for (const DashboardTile &t : dashboardTileKeys())
            if (g.value(t.key).view)
                on << t.label;
        QCOMPARE(on, (QStringList{"Today's Visit Count", "Today's Appointments", "Visitor Passes Today",
                                  "Recent Visits Activity List", "Today's Appointments List"}));
        // One entry per tile, the switched-off ones included, and none for the modules: loading
        // recommendations leaves the module matrix alone.
        QCOMPARE(g.size(), 23);
        // A custom role's code has no recommended tiles, so loading switches off the five that
        // were on rather than leaving them.
        loadRecommended(g, QStringLiteral("CR_WARD_CLERK"));
        QCOMPARE(tilesGranted(g), 0);
    }

    void loadReading()
    {
        // Under `data`, or beside it: the object holding `permissions` counts.
        const RolePermissions wrapped = readRolePermissions(j(R"({"data":{"permissions":{"NURSE":[]},"customRoles":[{"roleName":"X"},3]}})").as_object());
        QCOMPARE(wrapped.order, QStringList{"NURSE"});
        // The stray 3 in the list is dropped, leaving one custom role.
        QCOMPARE(wrapped.customRoles.size(), std::size_t(1));
        // With permissions in both places the outer object wins, so NURSE under data is not read.
        const RolePermissions beside = readRolePermissions(j(R"({"permissions":{"DOCTOR":[]},"data":{"permissions":{"NURSE":[]}}})").as_object());
        QCOMPARE(beside.order, QStringList{"DOCTOR"});
        // A reply without permissions reads as no roles and does not throw, unlike a role whose
        // value has the wrong type, below.
        QVERIFY(readRolePermissions(j(R"({"customRoles":[]})").as_object()).perms.isEmpty());
        // The later entry of a feature wins; only JSON true is true; non-objects are skipped.
        const RolePermissions read = readRolePermissions(j(R"({"permissions":{"NURSE":[
            {"feature":"billing","canView":true,"canEdit":true},
            "junk",
            {"feature":"billing","canView":"true","canCreate":1,"canEdit":true,"fromDb":true}]}})").as_object());
        // The first entry had View on and the later one replaces it whole. There canView is the
        // text "true" and canCreate the number 1, so both read as false, while canEdit and fromDb
        // are real booleans and hold. A merge of the two entries would have kept View.
        const Grant billing = read.perms.value(QStringLiteral("NURSE")).value(QStringLiteral("billing"));
        QVERIFY(!billing.view && !billing.create && billing.edit && billing.fromDb);
        // An object where a role's array belongs is an error, not an empty role. loadFailures()
        // shows how the screen reports it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readRolePermissions(j(R"({"permissions":{"NURSE":{}}})").as_object()));
    }

    void saveBodies()
    {
        // Two keys are granted, yet the body must name the whole catalogue, so that whatever is
        // not granted is sent as false instead of being left out.
        const Grants edit = grantsOf({{"billing", "VE"}, {"widget:sla-summary", "V"}});
        const json::object body = saveBody(QStringLiteral("NURSE"), edit);
        QCOMPARE(J(body)["roleName"].str(), QStringLiteral("NURSE"));
        const json::array &entries = body.at("permissions").as_array();
        // 36 modules plus 23 tiles.
        QCOMPARE(entries.size(), std::size_t(59));
        // Modules fill positions 0 to 35 in catalogue order and the tiles follow from 36. The
        // positions used here and in editAndSave() depend on that order.
        QCOMPARE(J(entries.at(0))["feature"].str(), QStringLiteral("dashboard"));
        QCOMPARE(J(entries.at(35))["feature"].str(), QStringLiteral("sla"));
        QCOMPARE(J(entries.at(36))["feature"].str(), QStringLiteral("widget:today-visits"));
        // Compared as text, so the order of the fields counts too. The fromDb mark that a load
        // reads is not part of what is sent.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(entries.at(15))),
                 QStringLiteral(R"({"feature":"billing","canView":true,"canCreate":false,"canEdit":true,"canDelete":false})"));
        QCOMPARE(QString::fromUtf8(jsonio::serialize(entries.at(0))),
                 QStringLiteral(R"({"feature":"dashboard","canView":false,"canCreate":false,"canEdit":false,"canDelete":false})"));
        // Position 51 is 36 modules plus 15, the sixteenth tile.
        QVERIFY(J(entries.at(51))["canView"].flag()); // widget:sla-summary

        // The name is trimmed, and a description of blanks is left out. The two markers behave
        // differently: "__all__" is sent as an explicit null site, while "__none__" drops baseRole
        // from the body.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(customRoleBody(QStringLiteral("  Triage Nurse "), QStringLiteral("  "),
                                                                    QStringLiteral("__all__"), QStringLiteral("__none__")))),
                 QStringLiteral(R"({"displayName":"Triage Nurse","siteId":null})"));
        QCOMPARE(QString::fromUtf8(jsonio::serialize(customRoleBody(QStringLiteral("Clerk"), QStringLiteral(" Files "),
                                                                    QStringLiteral("s1"), QStringLiteral("NURSE")))),
                 QStringLiteral(R"({"displayName":"Clerk","description":"Files","siteId":"s1","baseRole":"NURSE"})"));
        QCOMPARE(createdRoleName(j(R"({"roleName":"CR_A"})").as_object()), QStringLiteral("CR_A"));
        QCOMPARE(createdRoleName(j(R"({"data":{"roleName":"CR_B"}})").as_object()), QStringLiteral("CR_B"));
        // A reply of an unexpected shape gives an empty name and no exception.
        QCOMPARE(createdRoleName(j(R"({"data":[]})").as_object()), QString());
    }

    void roleList()
    {
        Opened o;
        // The order is not that of the reply, where NURSE comes first. NETWORK_PRACTITIONER is in
        // the reply too but gets no row, as the exact comparison shows.
        QTRY_COMPARE(o.listedRoles(), (QStringList{"Doctor", "Nurse", "Cashier (Extra)", "Reception", "Ward Clerk"}));
        // The dot follows the fromDb mark: the doctor's entry has it set, and the nurse's three do
        // not.
        QCOMPARE(roleCell(o.screen.get(), QStringLiteral("DOCTOR"), ModifiedMark), QStringLiteral("●"));
        QCOMPARE(roleCell(o.screen.get(), QStringLiteral("NURSE"), ModifiedMark), QString());
        // Modules and widgets granted. A role with an empty array is still listed, with zeros.
        QCOMPARE(roleCell(o.screen.get(), QStringLiteral("RECEPTION"), Counts), QStringLiteral("0m 0w"));
        // Site s9 is not among the loaded sites, so the second line falls back to a general
        // wording instead of a name.
        QCOMPARE(cellLines(roleListOf(o.screen.get()), roleRow(o.screen.get(), QStringLiteral("CR_WARD_CLERK")), Name),
                 (QStringList{"Ward Clerk", "Specific Site"}));
        QTRY_COMPARE(shownTextIn(o.screen.get(), QStringLiteral("emptyDetail")), QStringLiteral("Select a role to configure permissions"));

        // Typed in lower case against the label "Nurse", so the filter has to ignore case.
        typeAsUser(o.screen->findChild<TextField *>(QStringLiteral("roleFilter"))->lineEdit(), QStringLiteral("nur"));
        QTRY_COMPARE(o.listedRoles(), QStringList{"Nurse"});
        // The custom roles' heading stays; a group with no match and the "none yet" note do not.
        QCOMPARE(roleCaptions(o.screen.get()).last(), QStringLiteral("CUSTOM ROLES"));
        QVERIFY(!roleCaptions(o.screen.get()).contains(QStringLiteral("DIAGNOSTICS")));
    }

    // Ticking follows the rules at once: Edit brings View, the counts follow the working copy, and
    // the save sends the role's 59 entries and selects it again from the reloaded grants.
    void editAndSave()
    {
        Opened o;
        o.choose(QStringLiteral("NURSE"));
        // From kPermissions: dashboard and patients are the two modules, and the triage tile is
        // the one widget. The 36 and 23 are the catalogue's sizes.
        QCOMPARE(o.summary(), QStringLiteral("2 of 36 modules · 1 of 23 widgets enabled"));
        QVERIFY(!o.save()->isEnabled());
        clickAsUser(o.box(QStringLiteral("billing:canEdit")));
        QVERIFY(o.box(QStringLiteral("billing:canView"))->isChecked());
        QCOMPARE(o.summary(), QStringLiteral("3 of 36 modules · 1 of 23 widgets enabled"));
        // The list row shows the unsaved edit as well: billing makes it three modules, in step
        // with the summary.
        QCOMPARE(roleCell(o.screen.get(), QStringLiteral("NURSE"), Counts), QStringLiteral("3m 1w"));
        QVERIFY(o.save()->isEnabled());
        QVERIFY(o.screen->findChild<QLabel *>(QStringLiteral("dirtyNote"))->isVisible());
        shoot(o.screen.get(), "admin-role-permissions");

        // The tiles: recommended ones loaded, SLA Alerts added.
        clickAsUser(o.screen->findChild<WebTabs *>(QStringLiteral("detailTabs"))->tabs()[1]);
        clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("loadRecommended")));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Widget defaults loaded. Review and save to apply."));
        clickAsUser(o.box(QStringLiteral("widget:sla-summary")));
        // Loading the recommendations gives six tiles, and SLA makes seven. The module figure
        // stays at three, so the billing edit survives work on the other tab.
        QCOMPARE(o.summary(), QStringLiteral("3 of 36 modules · 7 of 23 widgets enabled"));
        QVERIFY(o.screen->isAncestorOf(o.box(QStringLiteral("widget:triage-pending"))));
        QVERIFY(o.screen->findChild<QFrame *>(QStringLiteral("tile:widget:triage-pending"))->findChild<QLabel *>(QStringLiteral("recommended")));
        shoot(o.screen.get(), "admin-role-permissions-widgets");

        clickAsUser(o.save());
        // The request leaves on a later turn of the event loop, so the count is polled before the
        // first request is read.
        QTRY_COMPARE(o.backend.requestsTo("PUT", "/api/admin/role-permissions").size(), 1);
        const json::object sent = o.backend.requestsTo("PUT", "/api/admin/role-permissions").first().jsonBody->as_object();
        QCOMPARE(J(sent)["roleName"].str(), QStringLiteral("NURSE"));
        const json::array &entries = sent.at("permissions").as_array();
        QCOMPARE(entries.size(), std::size_t(59));
        QCOMPARE(QString::fromUtf8(jsonio::serialize(entries.at(15))),
                 QStringLiteral(R"({"feature":"billing","canView":true,"canCreate":false,"canEdit":true,"canDelete":false})"));
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Nurse permissions updated successfully."));
        // Selected again from the reload: clean, back on the first tab.
        QTRY_COMPARE(o.backend.requestsTo("GET", "/api/admin/role-permissions").size(), 2);
        // Looks the tabs up on each call, because the reload draws a new detail. While none is
        // shown it gives -1, which keeps the polling going instead of dereferencing null. The test
        // left off on tab 1, so a 0 means the detail was drawn anew.
        auto tab = [&] {
            WebTabs *tabs = shownIn<WebTabs>(o.screen.get(), QStringLiteral("detailTabs"));
            return tabs ? tabs->selected() : -1;
        };
        QTRY_COMPARE(tab(), 0);
        QVERIFY(!o.screen->isDirty());
        QVERIFY(!o.save()->isEnabled());
    }

    void groupAndColumnButtons()
    {
        Opened o;
        o.choose(QStringLiteral("NURSE"));
        // The pointer is used again after the click, so this relies on an edit updating the button
        // in place and not rebuilding the detail.
        QPushButton *core = o.screen->findChild<QPushButton *>(QStringLiteral("group:Core"));
        QCOMPARE(core->text(), QStringLiteral("Grant all"));
        clickAsUser(core);
        QCOMPARE(core->text(), QStringLiteral("Remove all"));
        // A group grant gives View, Create and Edit but leaves Delete off, as in case 2 of
        // matrixRules().
        QVERIFY(o.box(QStringLiteral("help:canEdit"))->isChecked());
        QVERIFY(!o.box(QStringLiteral("help:canDelete"))->isChecked());
        // Help and the rest of Core have View by now, but modules such as sla have nothing.
        // Ticking the Delete column has to bring View to those too, which is what ticks the View
        // column's own box.
        clickAsUser(o.box(QStringLiteral("all:canDelete")));
        QVERIFY(o.box(QStringLiteral("all:canDelete"))->isChecked());
        QVERIFY(o.box(QStringLiteral("all:canView"))->isChecked());
        QVERIFY(o.box(QStringLiteral("sla:canView"))->isChecked());
        clickAsUser(o.box(QStringLiteral("all:canView")));
        // Asks the working copy directly, so the check covers the data behind the boxes and not
        // just their drawing.
        QCOMPARE(modulesGranted(o.screen->workingCopy()), 0);
        QVERIFY(!o.box(QStringLiteral("sla:canDelete"))->isChecked());
        // Choosing the role again drops the edits without a question.
        o.choose(QStringLiteral("NURSE"));
        QVERIFY(!o.screen->isDirty());
        // The loaded figures are back, so the edits were made on a copy and the grants read by the
        // load were left untouched.
        QCOMPARE(o.summary(), QStringLiteral("2 of 36 modules · 1 of 23 widgets enabled"));
    }

    void customRoleDetail()
    {
        Opened o;
        o.choose(QStringLiteral("CR_WARD_CLERK"));
        // A custom role's summary goes on with its scope and base role: s9 has no known name, and
        // RECEPTION appears under its label.
        QCOMPARE(o.summary(), QStringLiteral("1 of 36 modules · 0 of 23 widgets enabled · Specific Site · Based on Reception"));
        QVERIFY(shownButton(o.screen.get(), QStringLiteral("Delete Role")));
        // A custom role is offered deletion in place of a reset. This absence check waits out the
        // three seconds of shownButton().
        QVERIFY(!shownButton(o.screen.get(), QStringLiteral("Reset to Defaults")));
        QVERIFY(showsText(o.screen.get(), QStringLiteral("Custom")));
    }

    void loadFailures()
    {
        FakeBackend backend;
        // The nurse's value is an object where an array is expected, which makes
        // readRolePermissions() throw.
        backend.reply("GET", "/api/admin/role-permissions", 200, j(R"({"permissions":{"NURSE":{"feature":"x"}}})"));
        backend.reply("GET", "/api/admin/sites", 200, j(kSites));
        auto api = backend.makeApi();
        RolePermissionsScreen screen(api.get());
        QSignalSpy loaded(&screen, &RolePermissionsScreen::loaded);
        screen.show();
        // The signal must come after a failed load as well; otherwise this wait would time out.
        QVERIFY(loaded.wait());
        const MessageBar *bar = screen.findChild<MessageBar *>();
        QVERIFY(bar->text().startsWith(QLatin1String("Something went wrong: ")));
        // The message has to name the role whose data could not be read.
        QVERIFY(bar->text().contains(QLatin1String("NURSE")));
    }

    // Loads overlap (a save's reload, a creation's): only the newest one's lists are shown.
    void olderLoadArrivingLast()
    {
        Opened o;
        // The first of the two loads gets the full list late, and the second gets a list with just
        // the nurse straight away, so the replies arrive in the reverse order of the requests.
        o.backend.reply("GET", "/api/admin/role-permissions", 200, j(kPermissions)).delay(600)
            .then(200, j(R"({"permissions":{"NURSE":[]},"customRoles":[]})"));
        QSignalSpy loaded(o.screen.get(), &RolePermissionsScreen::loaded);
        spawn(o.screen.get(), o.screen->_load());
        // The second load starts after the first request has reached the backend. Without this
        // wait the delayed reply could go to the newer load, and the test would check nothing.
        QVERIFY(o.backend.waitForRequests(o.backend.requests().size() + 1));
        spawn(o.screen.get(), o.screen->_load());
        // An outdated load reports itself too. Waiting for both signals makes sure the late reply
        // has come in before the list is looked at.
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(o.listedRoles(), QStringList{"Nurse"});
    }

    void createCustomRole()
    {
        Opened o;
        // The first attempt is refused and the second accepted, so one dialog goes through both
        // outcomes.
        o.backend.reply("POST", "/api/admin/custom-roles", 500, j(R"({"message":"A role of that name exists."})"))
            .then(201, j(R"({"data":{"id":"cr-2","roleName":"CR_TRIAGE_NURSE"}})"));
        clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("newCustomRole")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create Custom Role"));
        QVERIFY(dialog);
        QPushButton *create = dialogButton(dialog, QStringLiteral("Create Role"));
        QVERIFY(!create->isEnabled());
        // Blanks are not a name: the button has to judge the trimmed text.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("roleName"))->lineEdit(), QStringLiteral("   "));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Create Role"))->isEnabled());
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("roleName"))->lineEdit(), QStringLiteral("Triage Nurse "));
        // The second typing is added after the three blanks. The field keeps the text as typed,
        // and trimming happens when the body is built.
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("roleName"))->text(), QStringLiteral("   Triage Nurse "));
        QComboBox *sites = dialog->findChild<QComboBox *>(QStringLiteral("siteScope"));
        // The two sites of kSites and one entry for no particular site, which comes first. Index 1
        // is therefore s1, as the body sent below confirms.
        QCOMPARE(sites->count(), 3);
        sites->setCurrentIndex(1);
        QComboBox *base = dialog->findChild<QComboBox *>(QStringLiteral("baseRole"));
        QCOMPARE(base->count(), 14);
        QCOMPARE(base->itemText(5), QStringLiteral("Lab Technician"));
        // The third entry is the nurse, sent below as baseRole NURSE.
        base->setCurrentIndex(2);
        clickAsUser(dialogButton(dialog, QStringLiteral("Create Role")));
        // Refused: the toast names the reason, and the dialog is back with what was typed.
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Creation failed: A role of that name exists."));
        // The same dialog object has to come back, since the pointer from before the refusal is
        // used again here and for the second attempt.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("roleName"))->text(), QStringLiteral("   Triage Nurse "));
        // Scripted before the second attempt, because a successful creation reloads the lists at
        // once and the new role must be in them to be selected.
        o.backend.reply("GET", "/api/admin/role-permissions", 200, j(R"({"permissions":{"NURSE":[],"CR_TRIAGE_NURSE":[]},
            "customRoles":[{"id":"cr-2","roleName":"CR_TRIAGE_NURSE","displayName":"Triage Nurse","siteId":"s1","baseRole":"NURSE"}]})"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Create Role")));
        // The name to select comes from the creation's reply, where it sits under data.
        QTRY_COMPARE(o.screen->selected(), std::optional<QString>(QStringLiteral("CR_TRIAGE_NURSE")));
        const auto posts = o.backend.requestsTo("POST", "/api/admin/custom-roles");
        QCOMPARE(posts.size(), 2);
        // The name is trimmed, the untouched description is left out, and site and base role are
        // sent as codes and not as the labels shown.
        QCOMPARE(posts.last().jsonText(), QStringLiteral(R"({"displayName":"Triage Nurse","siteId":"s1","baseRole":"NURSE"})"));
        QCOMPARE(o.summary(), QStringLiteral("0 of 36 modules · 0 of 23 widgets enabled · Main Hospital · Based on Nurse"));
    }

    void deleteCustomRole()
    {
        Opened o;
        // The path takes the custom role's id, cr-1, and not its code CR_WARD_CLERK.
        o.backend.reply("DELETE", "/api/admin/custom-roles/cr-1", 200, json::object());
        o.choose(QStringLiteral("CR_WARD_CLERK"));
        clickAsUser(shownButton(o.screen.get(), QStringLiteral("Delete Role")));
        QDialog *confirm = waitForDialog(QStringLiteral("Delete custom role?"));
        QVERIFY(confirm);
        QVERIFY(showsText(confirm, QStringLiteral("Delete \"Ward Clerk\"? People using it lose its access.")));
        // Replaced after the screen has opened and before the deletion is confirmed: the first
        // load must still show the role, and the reload after it must not.
        o.backend.reply("GET", "/api/admin/role-permissions", 200, j(R"({"permissions":{"NURSE":[]},"customRoles":[]})"));
        clickAsUser(dialogButton(confirm, QStringLiteral("Delete")));
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("\"Ward Clerk\" has been removed."));
        QTRY_COMPARE(o.listedRoles(), QStringList{"Nurse"});
        // The selection has to be dropped along with the role, or the screen would go on pointing
        // to one that is no longer listed.
        QVERIFY(!o.screen->selected());
        QTRY_COMPARE(shownTextIn(o.screen.get(), QStringLiteral("emptyDetail")), QStringLiteral("Select a role to configure permissions"));
        QCOMPARE(roleCaptions(o.screen.get()).last(), QStringLiteral("No custom roles yet. Click New to create one."));
    }

    // The save's faults: a refusal keeps the edits for another try; Qt's resend answered is a save.
    void saveFaults_data()
    {
        QTest::addColumn<WriteFault>("fault");
        QTest::newRow("server error") << WriteFault::ServerError;
        QTest::newRow("dropped, resent") << WriteFault::DropThenAnswer;
        QTest::newRow("no reply") << WriteFault::NoReply;
    }
    void saveFaults()
    {
        QFETCH(WriteFault, fault);
        Opened o;
        // Comes after Opened, whose constructor scripts a plain success for the same request.
        scriptWriteFault(o.backend, QStringLiteral("PUT"), QStringLiteral("/api/admin/role-permissions"), fault, json::object());
        o.choose(QStringLiteral("NURSE"));
        clickAsUser(o.box(QStringLiteral("billing:canView")));
        // The signal marks the end of a save whatever its outcome, as the failing rows wait for it
        // too.
        QSignalSpy saved(o.screen.get(), &RolePermissionsScreen::saved);
        clickAsUser(o.save());
        // Allows more than the spy's default of five seconds, as the fault may take a while to
        // play out.
        QVERIFY(saved.wait(10000));
        checkSentOnce(o.backend, QStringLiteral("PUT"), QStringLiteral("/api/admin/role-permissions"), fault);
        // The write got its answer on the resend, so it counts as saved: the success toast appears
        // and no edits are left open.
        if (fault == WriteFault::DropThenAnswer) {
            QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Nurse permissions updated successfully."));
            QVERIFY(!o.screen->isDirty());
            return;
        }
        QVERIFY(lastToast(o.screen.get()).startsWith(QLatin1String("Save failed: ")));
        // Just the server error comes with a fixed message to compare; for the missing reply the
        // prefix is checked.
        if (fault == WriteFault::ServerError)
            QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Save failed: Database is locked"));
        // After a failure the tick, the unsaved state and a usable button with its normal caption
        // must remain, so the user can save again without redoing the edit.
        QVERIFY(o.screen->isDirty());
        QVERIFY(o.box(QStringLiteral("billing:canView"))->isChecked());
        QVERIFY(o.save()->isEnabled());
        QCOMPARE(o.save()->text(), QStringLiteral("Save Changes"));
    }

    void resetOneRole()
    {
        Opened o;
        o.backend.reply("POST", "/api/admin/role-permissions/reset-defaults", 200, json::object());
        o.choose(QStringLiteral("NURSE"));
        // None of the nurse's entries has the fromDb mark, so there is nothing to reset and the
        // button is disabled.
        QVERIFY(!shownButton(o.screen.get(), QStringLiteral("Reset to Defaults"))->isEnabled());
        // The doctor's single entry has the mark, which is what shows "Modified" and enables the
        // reset.
        o.choose(QStringLiteral("DOCTOR"));
        QVERIFY(showsText(o.screen.get(), QStringLiteral("Modified")));
        clickAsUser(shownButton(o.screen.get(), QStringLiteral("Reset to Defaults")));
        QDialog *confirm = waitForDialog(QStringLiteral("Reset to system defaults?"));
        QVERIFY(confirm);
        clickAsUser(dialogButton(confirm, QStringLiteral("Reset")));
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Doctor reverted to system defaults."));
        // The body names the role, which limits the reset to the doctor.
        QCOMPARE(o.backend.requestsTo("POST", "/api/admin/role-permissions/reset-defaults").first().jsonText(),
                 QStringLiteral(R"({"roleName":"DOCTOR"})"));
    }

    // The seeded organisation's grants, as the stand-in answers them: the built-in roles listed,
    // the nurse's counts on her tile and in her detail the same.
    void recordedGrants()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/admin/role-permissions", QStringLiteral("staff-role-permissions"));
        backend.replyRecorded("GET", "/api/admin/sites", QStringLiteral("staff-admin-sites"));
        auto api = shortLimitApi(backend);
        RolePermissionsScreen screen(api.get());
        screen.resize(1200, 800);
        QSignalSpy loaded(&screen, &RolePermissionsScreen::loaded);
        screen.show();
        QVERIFY(loaded.wait());
        QTRY_VERIFY(roleRow(&screen, QStringLiteral("NURSE")) >= 0);
        QVERIFY(roleRow(&screen, QStringLiteral("DOCTOR")) >= 0);
        const QString counts = roleCell(&screen, QStringLiteral("NURSE"), Counts);
        // Without this check, zeros in both places would pass the comparison at the end.
        QVERIFY2(counts != QLatin1String("0m 0w"), qPrintable(counts));
        clickRole(&screen, QStringLiteral("NURSE"));
        QLabel *summary = nullptr;
        // The pointer is assigned inside the polled condition, so after the wait it refers to the
        // label that was found visible.
        QTRY_VERIFY((summary = screen.findChild<QLabel *>(QStringLiteral("summary"))) && summary->isVisible());
        // Takes the list's text apart: "3m 1w" loses its last letter to become "3m 1", and
        // splitting at "m " leaves "3" and "1".
        const QStringList figures = counts.chopped(1).split(QStringLiteral("m "));
        QCOMPARE(summary->text(), QStringLiteral("%1 of 36 modules · %2 of 23 widgets enabled").arg(figures.at(0), figures.at(1)));
    }
};

// Supplies main() with an application object that can show widgets. The class has its Q_OBJECT in
// a .cpp file, so the generated moc code has to be included after it.
QTEST_MAIN(TestRolePermissions)
#include "tst_role_permissions.moc"
