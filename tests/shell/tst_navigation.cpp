// The navigation table: which rows each role sees and in what order, the feature-flag gate, the
// inpatients rule, registration of later screens, and the group tabs.
#include "core/api/desktop_api.h"
#include "shell/group_tabs_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"
#include "kit/web_ui.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace Navigation;

namespace {

// Shared by the cashier's and the doctor's grants below; the administrator's list spells out the
// same five names itself. The order here has no effect, because grants() returns a set.
const QStringList kCommon = {"dashboard", "help", "my-shift", "incidents", "tasks"};

// The module grants the stand-in gives these roles by default (tiles left out: they do not touch
// the sidebar).
QSet<QString> grants(const QString &role)
{
    // A role with no branch below keeps this list empty, which is how WARD_CLERK comes to stand
    // for a custom role holding no modules.
    QStringList modules;
    if (role == "CASHIER")
        modules = kCommon + QStringList{"patients", "visits", "billing", "finance", "claims", "schemes", "reports",
                                        "self-request"};
    else if (role == "DOCTOR")
        modules = kCommon + QStringList{"patients", "visits", "queue", "referrals", "timeline", "cds", "telemedicine",
                                        "ai-assist", "inpatient", "handover", "lab-queue", "radiology", "theatre",
                                        "pharmacy", "appointments", "home-visits", "shift-summary"};
    else if (role == "ORG_ADMIN")
        modules = {"dashboard", "patients", "visits", "queue", "my-shift", "help", "referrals", "timeline", "cds",
                   "telemedicine", "ai-assist", "inpatient", "handover", "radiology", "theatre", "billing", "finance",
                   "expenditures", "claims", "schemes", "reports", "lab-queue", "lab-inventory", "pharmacy",
                   "self-request", "appointments", "check-in", "network-bookings", "home-visits", "visitors",
                   "shift-summary", "incidents", "equipment", "tasks", "approvals", "sla"};
    else if (role == "PLATFORM_SUPER_ADMIN")
        modules = {"dashboard", "help", "reports", "sla"};
    else if (role == "NETWORK_PRACTITIONER")
        modules = {"dashboard", "help", "patients", "referrals", "telemedicine", "network-bookings"};
    // Turning the list into a set drops order and duplicates, so the row order the tests expect
    // can only come from the navigation table. NETWORK_PRACTITIONER names help before patients
    // here, yet its sidebar has patients first.
    return QSet<QString>(modules.begin(), modules.end());
}

// Leaving out flags means they have not been loaded, which is a different case from an empty
// object, meaning loaded with nothing switched on. The gate and inpatients tests depend on that
// difference.
Access accessFor(const QString &role, bool acting = false, std::optional<json::object> flags = std::nullopt)
{
    return Access{role, grants(role), acting, std::move(flags)};
}

// Turns item numbers into row names for one viewer. The access is needed because a number can
// belong to two rows, as 42 does, and the role picks between them. The result of find() is used
// unchecked, so the ids must come from visibleItems() called with the same access.
QStringList names(const QList<int> &ids, const Access &access)
{
    QStringList list;
    for (int id : ids)
        list << find(id, access)->name;
    return list;
}

// Gives every row and tab without a screen a dummy one for the test's lifetime, so the table's
// audience rules can be read in full; the screens the program already has keep their own.
class RegisterAll
{
public:
    // A failed QVERIFY in here marks the test as failed and by default just returns from the
    // constructor, so the object still counts as built and its destructor still runs. A name is
    // noted only after its registration succeeded, so the cleanup touches nothing else.
    RegisterAll()
    {
        // Rows that front a tab group are passed over: they refuse a screen of their own and count
        // as present once one of their tabs has a factory. Registration goes by name because a
        // number shared by two rows is refused.
        for (const Entry &entry : entries())
            if (!entry.factory && entry.tabGroup.isEmpty()) {
                QVERIFY(registerScreen(entry.name, dummy()));
                m_rows << entry.name;
            }
        // The groups are spelled out, so a new tab group has to be added here before its row can
        // appear in the full sidebars. The sla group belongs to the row named sla-setup; the row
        // named sla is a separate page.
        for (const QString group : {"shifts", "sla"})
            for (const Tab &tab : tabs(group))
                if (!tab.factory) {
                    QVERIFY(registerTab(group, tab.title, dummy()));
                    m_tabs << qMakePair(group, tab.title);
                }
    }
    // An empty factory takes a registration away again. Only the recorded rows and tabs are
    // emptied, and since this runs at scope exit, a check that returns early from a test still
    // leaves the table as it was found.
    ~RegisterAll()
    {
        for (const QString &name : std::as_const(m_rows))
            registerScreen(name, {});
        for (const auto &[group, title] : std::as_const(m_tabs))
            registerTab(group, title, {});
    }
    static Factory dummy()
    {
        return [](const HomeContext &) -> QWidget * { return new QWidget; };
    }

private:
    QStringList m_rows;
    QList<QPair<QString, QString>> m_tabs;
};

// The parse result is used without a check, so callers must pass valid JSON whose outermost value
// is an object.
json::object flagsOf(const char *json)
{
    return jsonio::parse(json)->as_object();
}

} // namespace

// Lets the flags travel through QTest::addColumn and QFETCH, which store values by metatype. The
// macro has to stand at file scope, outside the anonymous namespace, and ahead of the test
// functions that use the type.
Q_DECLARE_METATYPE(std::optional<json::object>)

class TestNavigation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableIsConsistent()
    {
        // One pass over the table fills these sets: the first two catch repeats, the third gathers
        // the modules that open at least one row for the reverse check at the end.
        QSet<QString> names;
        QSet<QString> keys;
        QSet<QString> modules;
        for (const Entry &entry : entries()) {
            QVERIFY2(!names.contains(entry.name), qPrintable(entry.name));
            names << entry.name;
            // A key is optional, so rows without one are skipped and only keys that are set must
            // differ from each other.
            if (entry.key) {
                QVERIFY2(!keys.contains(*entry.key), qPrintable(*entry.key));
                keys << *entry.key;
            }
            QVERIFY2(groups().contains(entry.group), qPrintable(entry.group));
            QVERIFY(!entry.title.isEmpty());
            // The equality works both ways: a row shown by permission must name at least one
            // module, and a row with another audience must name none.
            QCOMPARE(entry.audience == Audience::Permission, !entry.permissions.isEmpty());
            for (const QString &m : entry.permissions)
                modules << m;
        }
        // Every one of the 36 modules opens something, except none.
        const QStringList all = grants("ORG_ADMIN").values();
        // The names come out of a set, so a module listed twice in grants() would bring the count
        // below 36 and fail here, before the loop could pass on an incomplete list.
        QCOMPARE(all.size(), 36);
        for (const QString &m : all)
            QVERIFY2(modules.contains(m), qPrintable(m));
    }

    // With every screen present, the whole sidebar of each role, in order.
    void sidebarByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("acting");
        QTest::addColumn<QStringList>("expected");
        // Row names need not match module names. The cashier holds claims but has no row called
        // that, while settlements, insurance and custom-fees are listed without a grant of the
        // same name.
        QTest::newRow("cashier") << "CASHIER" << false
                                 << QStringList{"dashboard", "patients", "visits", "my-shift", "help", "specialty", "billing",
                                                "finance", "settlements", "schemes", "insurance", "custom-fees",
                                                "reports", "self-request", "incidents", "tasks", "sync", "profile"};
        // The doctor holds the inpatient module, yet no inpatient row is expected: accessFor()
        // leaves the flags unloaded here, and that row needs its flag to be true. The wards row
        // does not.
        QTest::newRow("doctor") << "DOCTOR" << false
                                << QStringList{"dashboard", "patients", "visits", "queue", "my-shift", "help",
                                               "referrals", "timeline", "cds", "telemedicine", "ai-assist", "wards",
                                               "handover", "radiology", "theatre", "physio", "mortuary", "specialty",
                                               "lab-queue", "critical-results", "pharmacy", "stock", "appointments",
                                               "home-visits", "shift-summary", "incidents", "tasks", "sync",
                                               "profile"};
        QTest::newRow("org admin") << "ORG_ADMIN" << false
                                   << QStringList{"sites", "staff", "role-permissions", "departments", "providers",
                                                  "services", "templates", "workflows", "practice", "config-builder",
                                                  "shifts", "sla-setup", "data-import", "data-browser", "dashboard",
                                                  "patients", "visits", "queue", "my-shift", "help", "referrals",
                                                  "timeline", "cds", "telemedicine", "ai-assist", "wards", "handover",
                                                  "radiology", "theatre", "physio", "mortuary", "specialty", "billing",
                                                  "finance", "expenditures", "settlements", "schemes", "insurance",
                                                  "custom-fees", "payment-gateway", "reports", "lab-queue",
                                                  "critical-results", "lab-inventory", "pharmacy", "stock",
                                                  "self-request", "appointments", "check-in", "network-bookings",
                                                  "home-visits", "visitors", "shift-summary", "incidents", "equipment",
                                                  "tasks", "approvals", "sla", "audit-logs", "record-review",
                                                  "disease-catalogue", "knowledge-base", "cds-feedback", "network",
                                                  "plat112", "my-agreements", "hospital-verification", "monitoring",
                                                  "sync", "backup", "updates", "mail-settings", "profile"};
        // Just four of these rows, dashboard, help, reports and sla, share a name with the role's
        // four grants; the others come with the role itself.
        QTest::newRow("platform") << "PLATFORM_SUPER_ADMIN" << false
                                  << QStringList{"plat101", "plat102", "plat103", "plat104", "plat105", "plat107",
                                                 "plat108", "plat109", "plat110", "plat111", "dashboard", "help",
                                                 "reports", "sla", "audit-logs", "record-review", "disease-catalogue",
                                                 "knowledge-base", "cds-feedback", "plat112", "cache-reset", "sync",
                                                 "backup", "updates", "profile"};
        // Acting for an organisation: its administration pages instead of the console.
        QTest::newRow("platform acting") << "PLATFORM_SUPER_ADMIN" << true
                                         << QStringList{"sites", "staff", "role-permissions", "departments",
                                                        "providers", "services", "templates", "workflows", "practice",
                                                        "config-builder", "shifts", "sla-setup", "data-import",
                                                        "data-browser", "dashboard", "help", "physio", "mortuary",
                                                        "specialty", "payment-gateway", "reports", "sla",
                                                        "audit-logs", "record-review", "disease-catalogue",
                                                        "knowledge-base", "cds-feedback", "network", "plat112",
                                                        "hospital-verification", "cache-reset", "sync", "backup",
                                                        "updates", "mail-settings", "profile"};
        QTest::newRow("network practitioner")
            << "NETWORK_PRACTITIONER" << false
            << QStringList{"dashboard", "patients", "help", "referrals", "telemedicine", "network-bookings",
                           "my-network-profile", "sync", "profile"};
        // Sync and profile remain even with an empty grant set, so they do not hang on any module.
        QTest::newRow("custom role without grants") << "WARD_CLERK" << false << QStringList{"sync", "profile"};
    }

    void sidebarByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, acting);
        QFETCH(QStringList, expected);
        // Has to exist before visibleItems() is called and until the comparison is done, because
        // rows without a screen are left out of the sidebar.
        RegisterAll all;
        const Access access = accessFor(role, acting);
        // Comparing whole lists checks order as well as membership, so moving a row in the table
        // fails this test even when the same rows are shown.
        QCOMPARE(names(visibleItems(access), access), expected);
    }

    // What the program shows today: only the screens that exist, and later screens once they
    // register.
    void onlyBuiltScreensAreListed_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("withBilling");
        QTest::newRow("cashier") << "CASHIER" << QStringList{"dashboard", "help", "profile"}
                                 << QStringList{"dashboard", "help", "billing", "profile"};
        // Both lists are the same because the doctor has no billing module: registering the screen
        // does not widen the audience of its row.
        QTest::newRow("doctor") << "DOCTOR" << QStringList{"dashboard", "help", "profile"}
                                << QStringList{"dashboard", "help", "profile"};
        // Billing appears between help and monitoring rather than at the end, since a screen
        // registered later takes its row's place in the table.
        QTest::newRow("org admin") << "ORG_ADMIN" << QStringList{"dashboard", "help", "monitoring", "profile"}
                                   << QStringList{"dashboard", "help", "billing", "monitoring", "profile"};
        // Item 42 is the maintenance page for the platform.
        QTest::newRow("platform") << "PLATFORM_SUPER_ADMIN" << QStringList{"dashboard", "help", "cache-reset", "profile"}
                                  << QStringList{"dashboard", "help", "cache-reset", "profile"};
    }

    void onlyBuiltScreensAreListed()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, withBilling);
        // No RegisterAll in this test, as dummy screens would hide which rows really have one.
        const Access access = accessFor(role);
        // The home pages' rows and billing's, which this test takes away and gives back; the other
        // areas' tests check the rows they register.
        static const QStringList watched = {"dashboard", "help", "billing", "monitoring", "cache-reset", "profile"};
        // Filters the sidebar down to the watched names and keeps its order, giving for instance
        // "dashboard,help,billing,profile" for a cashier once billing is registered.
        const auto shown = [&access] {
            QStringList out;
            for (const QString &name : names(visibleItems(access), access))
                if (watched.contains(name))
                    out << name;
            return out.join(QLatin1Char(','));
        };
        // A copy of the row, taken before its factory is emptied below, so that the original
        // factory and header buttons are still at hand for putting back.
        Entry billing;
        for (const Entry &entry : entries())
            if (entry.name == QLatin1String("billing"))
                billing = entry;
        // Billing may already have a screen, so it is emptied first to give a known start. The
        // checks then go from absent to present to absent, which shows that registering and
        // withdrawing both take effect at the next call of visibleItems().
        QVERIFY(registerScreen(QStringLiteral("billing"), {}));
        QCOMPARE(shown(), expected.join(QLatin1Char(',')));
        QVERIFY(registerScreen(QStringLiteral("billing"), RegisterAll::dummy()));
        QCOMPARE(shown(), withBilling.join(QLatin1Char(',')));
        QVERIFY(registerScreen(QStringLiteral("billing"), {}));
        QCOMPARE(shown(), expected.join(QLatin1Char(',')));
        // The header buttons are handed over along with the factory, because they are an argument
        // of the same registration. If there was no screen to begin with, the row simply stays
        // empty.
        if (billing.factory)
            QVERIFY(registerScreen(QStringLiteral("billing"), billing.factory, billing.headerButtons));
    }

    void monitoringItemDependsOnRole()
    {
        // find() passes over rows that have no screen, so both rows numbered 42 need one before
        // the choice between them can be tested.
        RegisterAll all;
        QCOMPARE(find(Id::Monitoring, accessFor("ORG_ADMIN"))->screen, QStringLiteral("MonitoringScreen"));
        QCOMPARE(find(Id::Monitoring, accessFor("PLATFORM_SUPER_ADMIN"))->screen, QStringLiteral("CacheResetScreen"));
        QCOMPARE(find(Id::Monitoring, accessFor("PLATFORM_SUPER_ADMIN"))->title, QStringLiteral("Cache & Reset"));
        // The doctor belongs to the audience of neither row, so the number finds nothing rather
        // than falling back to one of them.
        QVERIFY(!find(Id::Monitoring, accessFor("DOCTOR")));
        // Two rows share the number: registering by number is refused, by name it works.
        QTest::ignoreMessage(QtWarningMsg, "Navigation: item 42 has several rows; register it by name");
        // The expected warning must be announced before the call that causes it, and QtTest also
        // fails the test if the message never comes.
        QVERIFY(!registerScreen(Id::Monitoring, RegisterAll::dummy()));
    }

    void landing_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("acting");
        // Decides whether landing() fills the table with dummy screens or leaves it with those the
        // program registered itself.
        QTest::addColumn<bool>("everything");
        QTest::addColumn<int>("landing");
        // The landing page is not simply the first visible row. The platform role has ten console
        // rows ahead of dashboard and still lands on dashboard, and WARD_CLERK lands on profile
        // although sync is listed before it.
        QTest::newRow("doctor") << "DOCTOR" << false << true << int(Id::Dashboard);
        QTest::newRow("org admin, sites page there") << "ORG_ADMIN" << false << true << int(Id::Sites);
        QTest::newRow("org admin, only the pages that exist") << "ORG_ADMIN" << false << false << int(Id::Sites);
        QTest::newRow("platform acting") << "PLATFORM_SUPER_ADMIN" << true << true << int(Id::Sites);
        QTest::newRow("platform") << "PLATFORM_SUPER_ADMIN" << false << true << int(Id::Dashboard);
        // This role can see dashboard, the first row of its sidebar, but its own profile page
        // takes precedence as the landing page.
        QTest::newRow("network practitioner") << "NETWORK_PRACTITIONER" << false << true << int(Id::MyNetworkProfile);
        QTest::newRow("no dashboard grant") << "WARD_CLERK" << false << true << int(Id::Profile);
        QTest::newRow("nothing at all") << "WARD_CLERK" << false << false << int(Id::Profile);
    }

    void landing()
    {
        QFETCH(QString, role);
        QFETCH(bool, acting);
        QFETCH(bool, everything);
        QFETCH(int, landing);
        // The optional allows the dummies to be created on a condition and still live until the
        // comparison. A local object inside the if would be destroyed, and its screens withdrawn,
        // before landingItem() ran.
        std::optional<RegisterAll> all;
        if (everything)
            all.emplace();
        QCOMPARE(landingItem(accessFor(role, acting)), landing);
    }

    void gate_data()
    {
        QTest::addColumn<std::optional<json::object>>("flags");
        QTest::addColumn<bool>("shown");
        // Flags that have not been loaded leave the gate open. The inpatients row takes the
        // opposite view and stays hidden in that case.
        QTest::newRow("flags not loaded") << std::optional<json::object>() << true;
        QTest::newRow("true") << std::optional(flagsOf(R"({"theatreEnabled":true})")) << true;
        QTest::newRow("false") << std::optional(flagsOf(R"({"theatreEnabled":false})")) << false;
        // Only the JSON boolean true opens the gate once flags are loaded; text and numbers that
        // merely look true keep it closed.
        QTest::newRow("the text true") << std::optional(flagsOf(R"({"theatreEnabled":"true"})")) << false;
        QTest::newRow("the number 1") << std::optional(flagsOf(R"({"theatreEnabled":1})")) << false;
        QTest::newRow("absent") << std::optional(flagsOf(R"({"radiologyEnabled":true})")) << false;
        // An empty object counts as loaded, so the flag is absent and the gate is closed, unlike
        // the first case, which has no object at all.
        QTest::newRow("no flags at all") << std::optional(json::object()) << false;
    }

    void gate()
    {
        QFETCH(std::optional<json::object>, flags);
        QFETCH(bool, shown);
        // Stays null until the factory runs, so it tells whether the screen was built.
        QPointer<QWidget> screen;
        // The result has no parent, whether it is the screen or the notice, so the unique_ptr
        // deletes it on each way out, including the early return for an open gate.
        std::unique_ptr<QWidget> result(_gate(flags, QStringLiteral("theatreEnabled"), QStringLiteral("Theatre"), [&] {
            screen = new QWidget;
            return screen.data();
        }));
        // flagAllows() has to agree with what _gate() did, so that code asking only about the flag
        // reaches the same decision.
        QCOMPARE(flagAllows(flags, QStringLiteral("theatreEnabled")), shown);
        if (shown) {
            QVERIFY(screen);
            // An open gate hands back the very widget the factory made, not a wrapper around it.
            QCOMPARE(result.get(), screen.data());
            return;
        }
        QVERIFY(!screen); // the screen is never built behind a closed gate
        auto *label = qobject_cast<QLabel *>(result.get());
        QVERIFY(label);
        // The sentence is built from the display name passed in, "Theatre"; the flag's key does
        // not appear in it.
        QCOMPARE(label->text(),
                 QStringLiteral("Theatre module is not enabled for this site. Contact your administrator to enable it."));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }

    void inpatientsOnlyWhileEnabled_data()
    {
        QTest::addColumn<std::optional<json::object>>("flags");
        QTest::addColumn<bool>("listed");
        // The row stays out until the flags arrive, whereas gate_data() expects a gated screen to
        // open in the same situation.
        QTest::newRow("flags not loaded") << std::optional<json::object>() << false;
        QTest::newRow("true") << std::optional(flagsOf(R"({"inpatientsEnabled":true})")) << true;
        QTest::newRow("false") << std::optional(flagsOf(R"({"inpatientsEnabled":false})")) << false;
        QTest::newRow("the text true") << std::optional(flagsOf(R"({"inpatientsEnabled":"true"})")) << false;
        QTest::newRow("absent") << std::optional(json::object()) << false;
    }

    void inpatientsOnlyWhileEnabled()
    {
        QFETCH(std::optional<json::object>, flags);
        QFETCH(bool, listed);
        RegisterAll all;
        // The doctor is used because that role is granted the inpatient module, leaving the flag
        // as the one thing that decides.
        const Access doctor = accessFor("DOCTOR", false, flags);
        const QStringList seen = names(visibleItems(doctor), doctor);
        QCOMPARE(seen.contains("inpatient"), listed);
        // The position matters too. Without the flag the doctor's list runs ai-assist, wards; with
        // it the row slips in between, giving ai-assist, inpatient, wards.
        if (listed)
            QCOMPARE(seen.indexOf("inpatient"), seen.indexOf("ai-assist") + 1);
        // Without the module the flag does not help.
        Access cashier = accessFor("CASHIER", false, flags);
        // The cashier is not granted the inpatient module, so both the grant and the flag are
        // required, even in the case where the flag is true.
        QVERIFY(!names(visibleItems(cashier), cashier).contains("inpatient"));
        // The wards page is not behind the flag.
        QVERIFY(seen.contains("wards"));
    }

    void registration()
    {
        // Each refusal below returns false and logs a warning naming the cause. The text is
        // matched in full, so rewording a message in the navigation code breaks this test.
        QTest::ignoreMessage(QtWarningMsg, "Navigation: no item named nothing-like-this");
        QVERIFY(!registerScreen(QStringLiteral("nothing-like-this"), RegisterAll::dummy()));
        QTest::ignoreMessage(QtWarningMsg, "Navigation: no item 9999");
        QVERIFY(!registerScreen(9999, RegisterAll::dummy()));
        QTest::ignoreMessage(QtWarningMsg, "Navigation: shifts is a tab group; register its tabs instead");
        // The row exists, but its content is its tabs, so giving it a screen directly is refused.
        QVERIFY(!registerScreen(QStringLiteral("shifts"), RegisterAll::dummy()));
        QTest::ignoreMessage(QtWarningMsg, "Navigation: no tab Rota in group shifts");
        QVERIFY(!registerTab(QStringLiteral("shifts"), QStringLiteral("Rota"), RegisterAll::dummy()));

        // A group is listed once one of its tabs exists: the SLA group's tabs are taken out for
        // this, and put back after.
        const Access admin = accessFor("ORG_ADMIN");
        // Held by value, so the titles and factories survive while the loop below empties the real
        // tabs, and can be registered again at the end.
        const QList<Tab> sla = tabs(QStringLiteral("sla"));
        for (const Tab &tab : sla)
            QVERIFY(registerTab(QStringLiteral("sla"), tab.title, {}));
        QVERIFY(!names(visibleItems(admin), admin).contains("sla-setup"));
        // One tab is enough to bring the group's row back; the other tabs of the group are still
        // empty here.
        QVERIFY(registerTab(QStringLiteral("sla"), QStringLiteral("Metrics"), RegisterAll::dummy()));
        QVERIFY(names(visibleItems(admin), admin).contains("sla-setup"));
        QVERIFY(registerTab(QStringLiteral("sla"), QStringLiteral("Metrics"), {}));
        QVERIFY(!names(visibleItems(admin), admin).contains("sla-setup"));
        // A tab that had no factory before gets an empty one again, which registerTab() accepts,
        // so the group ends up as it started.
        for (const Tab &tab : sla)
            QVERIFY(registerTab(QStringLiteral("sla"), tab.title, tab.factory));

        // By number, with the page's header buttons.
        QVERIFY(registerScreen(7, RegisterAll::dummy(), {HeaderButton{QStringLiteral("Add User"), {}, {}, true}}));
        // The lookup goes through the administrator's access, so it also shows that this role may
        // see the row.
        QCOMPARE(find(7, admin)->headerButtons.size(), 1);
        // With an empty factory find() no longer returns the row, even for a role that is entitled
        // to it.
        QVERIFY(registerScreen(7, {}));
        QVERIFY(!find(7, admin));
    }

    void groupTabsBuildOnlyTheChosenTab()
    {
        // A group whose every tab the test stands in for, so no area's own screens are built.
        int built = 0;
        // Holds the pages in the order they were built, each entry turning null when its widget is
        // deleted: 0 is the first rules page, 1 the first metrics page and 2 the second metrics
        // page.
        QList<QPointer<QWidget>> pages;
        auto factory = [&](const QString &name) -> Factory {
            // The name is captured by value because the outer lambda's parameter is gone by the
            // time a tab is opened. The counter and the page list are captured by reference, so
            // these factories must not outlive this function.
            return [&, name](const HomeContext &) -> QWidget * {
                ++built;
                auto *page = new QWidget;
                page->setObjectName(name);
                pages << page;
                return page;
            };
        };
        QVERIFY(registerTab(QStringLiteral("sla"), QStringLiteral("Rules"), factory("rules")));
        QVERIFY(registerTab(QStringLiteral("sla"), QStringLiteral("Metrics"), factory("metrics")));
        // Declared ahead of the context and the screen, so the object behind the context's pointer
        // is destroyed after both.
        DesktopApi api(1, QStringLiteral("token"));
        HomeContext context;
        context.api = &api;
        {
            // Lives in its own block so that its destruction can be checked right after the
            // closing brace.
            GroupTabsScreen screen(context, QStringLiteral("sla"));
            // Only the tabs that exist, in the group's order.
            QCOMPARE(screen.tabTitles(), (QStringList{"Rules", "Metrics"}));
            // Creating the screen builds the first tab's page at once, and no page for the second.
            QCOMPARE(built, 1);
            QCOMPARE(screen.currentPage()->objectName(), QStringLiteral("rules"));
            auto *tabs = screen.findChild<WebTabs *>();
            QVERIFY(tabs);
            QCOMPARE(tabs->tabs().size(), 2);

            tabs->tabs().at(1)->click();
            QCOMPARE(built, 2);
            // The old page must still exist at this point, merely hidden. Its deletion waits for
            // the event loop, which QTRY_VERIFY keeps running on the next line, so these two
            // checks cannot change places.
            QVERIFY(pages.at(0) && pages.at(0)->isHidden()); // out of sight at once,
            QTRY_VERIFY(pages.at(0).isNull());                // then gone
            // The screen's index and the tab bar's selection are kept separately, and both have to
            // follow the click.
            QCOMPARE(screen.currentTab(), 1);
            QCOMPARE(tabs->selected(), 1);
            QCOMPARE(screen.currentPage()->objectName(), QStringLiteral("metrics"));

            tabs->tabs().at(1)->click(); // the same tab again: a fresh screen
            // Clicking the selected tab is not ignored: the factory runs a third time and the page
            // it replaces is deleted in the same delayed way.
            QCOMPARE(built, 3);
            QTRY_VERIFY(pages.at(1).isNull());
            QVERIFY(pages.at(2));
        }
        // Destroying the screen takes its current page with it, so no page is left for the caller
        // to delete.
        QVERIFY(pages.at(2).isNull());
        // Both factories refer to local variables of this function, so they have to leave the
        // table before it returns; a later call would reach variables that no longer exist.
        QVERIFY(registerTab(QStringLiteral("sla"), QStringLiteral("Rules"), {}));
        QVERIFY(registerTab(QStringLiteral("sla"), QStringLiteral("Metrics"), {}));
    }
};

// Supplies main() with an application object, which the widgets built in these tests need. The moc
// file included after it is required because the test class, with its Q_OBJECT macro, is defined
// in a source file rather than a header.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
