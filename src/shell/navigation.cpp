/*
 * Holds the table of sidebar rows and decides which of them a signed-in user can see, open and
 * land on. The table is built on first use from rows written in order, and the areas then attach
 * their screen factories to it through registerScreen and registerTab. A row is usable once two
 * independent tests pass: allowed() checks the role, granted modules and site flags, and
 * buildable() checks that something has been registered to show. visibleItems(), find() and
 * landingItem() combine those tests over the one shared table. Optional modules have a separate
 * gate that leaves their row listed and swaps the page for a notice when the site has the module
 * switched off.
 */
#include "shell/navigation.h"
#include "kit/plain_text.h"

#include "shell/group_tabs_screen.h"
#include "shell/screen_areas.h"
#include "core/json_view.h"
#include "core/session.h"
#include "kit/web_kit.h"

#include <QDebug>
#include <QHash>
#include <QLabel>

namespace Navigation {

namespace {

// These strings are both the headings of groups() and the keys rows are matched on. visibleItems()
// walks groups(), so a row whose group is not in that list passes allowed() and still never
// reaches the sidebar.
const QString kPlatform = QStringLiteral("Platform");
const QString kAdministration = QStringLiteral("Administration");
const QString kCore = QStringLiteral("Core");
const QString kClinical = QStringLiteral("Clinical");
const QString kFinance = QStringLiteral("Finance");
const QString kDiagnostics = QStringLiteral("Diagnostics");
const QString kReception = QStringLiteral("Reception");
const QString kOperations = QStringLiteral("Operations");
const QString kGovernance = QStringLiteral("Governance");
const QString kNetwork = QStringLiteral("Network");
const QString kSystem = QStringLiteral("System");
const QString kAccount = QStringLiteral("Account");

// The one table behind the namespace. Rows and tabs are appended only while makeRegistry() runs;
// registration afterwards changes fields in place. find() hands out pointers into entries, so
// adding or removing rows later could leave those pointers dangling.
struct Registry
{
    QList<Entry> entries;
    // A flat list rather than a map: the order of the tabs within a group is the order they were
    // added, which tabs() keeps.
    QList<QPair<QString, Tab>> tabs; // (group, tab) in order
};

// One row; the builder calls below fill in what differs from the common case.
struct Row
{
    // Moved out into Registry::entries once the rows are written, so the builder itself does not
    // outlive makeRegistry().
    Entry e;
    // Sets what each row must have; key, permissions, gate, tab group and factory stay at their
    // defaults. Where an item number is given it equals the id, and the lookups here go by id or
    // name, not by item. The screen argument is a plain string: it creates nothing, and the row
    // stays unbuildable until a factory is set. A row with the Permission audience also needs
    // module() or permissions(), because an empty module list matches nobody.
    Row(int id, std::optional<int> item, const QString &name, const QString &title, const QString &group, Icon icon,
        Audience audience, const QString &screen)
    {
        e.id = id;
        e.item = item;
        e.name = name;
        e.title = title;
        e.group = group;
        e.icon = icon;
        e.audience = audience;
        e.screen = screen;
    }
    // A section key that is also the permission module of the row.
    Row &module(const QString &key)
    {
        // Replaces the permission list instead of adding to it, so a row that several modules can
        // open has to use permissions().
        e.key = key;
        e.permissions = {key};
        return *this;
    }
    // Sets the section key without granting anything. It suits rows whose audience is decided by
    // role, such as Physiotherapy, where the permission list is not consulted.
    Row &key(const QString &key)
    {
        e.key = key;
        return *this;
    }
    // Holding one of these modules is enough; they are alternatives, not a set that must be
    // complete. The call overwrites what module() stored, so in a chain the later of the two wins.
    Row &permissions(const QStringList &modules)
    {
        e.permissions = modules;
        return *this;
    }
    // Only stores the flag and the module's title. allowed() does not look at the gate, so a gated
    // row stays in the sidebar even while its flag is off. The title can differ from the row's
    // own: My Shift is gated as "Staff Shifts".
    Row &gate(const QString &flag, const QString &title)
    {
        e.gate = Gate{flag, title};
        return *this;
    }
    // Stricter than gate(): allowed() hides the row unless the site flags have been read and
    // inpatientsEnabled is on.
    Row &inpatients()
    {
        e.needsInpatients = true;
        return *this;
    }
    // Changes how the row is treated in two places: setFactory() refuses to replace its factory,
    // and buildable() looks at the group's tabs instead of the row itself.
    Row &tabGroup(const QString &group)
    {
        e.tabGroup = group;
        return *this;
    }
    // Sets the factory while the table is written. Tab group rows need this, since
    // registerScreen() turns them away.
    Row &build(Factory factory)
    {
        e.factory = std::move(factory);
        return *this;
    }
};

// Writes the rows in display order: within a group, the sidebar follows the order of the add()
// calls. Nothing here may call registry(), directly or through a helper, because this function is
// the initializer of the static that registry() returns, and entering it again during
// initialization is undefined. The factories below are stored, not run, so they are free to use
// the table later.
Registry makeRegistry()
{
    using A = Audience;
    const auto P = A::Permission;
    QList<Row> rows;
    // Takes the row by value on purpose. The builder calls return a reference to a temporary that
    // dies at the end of the statement, so the row is copied into the parameter first and then
    // moved into the list.
    auto add = [&rows](Row row) { rows.append(std::move(row)); };
    // Derives the row name from the id, so 101 becomes "plat101", and uses the id as the item
    // number too. The sections name the same screen but are separate rows, so each needs its own
    // registration before it shows.
    auto platformSection = [&](int id, const QString &title, Icon icon) {
        add(Row(id, id, QStringLiteral("plat%1").arg(id), title, kPlatform, icon, A::PlatformConsole,
                QStringLiteral("PlatformScreen")));
    };

    // ---- Platform console -------------------------------------------------------------------
    platformSection(101, QStringLiteral("Hospitals"), Icon::Building);
    platformSection(102, QStringLiteral("Document review"), Icon::Search);
    platformSection(103, QStringLiteral("Users"), Icon::Users);
    platformSection(104, QStringLiteral("Roles & permissions"), Icon::Key);
    platformSection(105, QStringLiteral("Independent Practices"), Icon::Stethoscope);
    platformSection(107, QStringLiteral("Website Enquiries"), Icon::Mail);
    platformSection(108, QStringLiteral("SEO Intelligence"), Icon::Chart);
    platformSection(109, QStringLiteral("Launch switches"), Icon::Sliders);
    platformSection(110, QStringLiteral("Marketplace"), Icon::Tag);
    platformSection(111, QStringLiteral("Compliance"), Icon::Shield);

    // ---- Administration: the admin portal's own pages ----------------------------------------
    const auto admin = A::AdminPortal;
    add(Row(Id::Sites, std::nullopt, QStringLiteral("sites"), QStringLiteral("Sites"), kAdministration,
            Icon::Building, admin, QStringLiteral("SitesScreen")));
    add(Row(7, 7, QStringLiteral("staff"), QStringLiteral("Staff"), kAdministration, Icon::Users, admin,
            QStringLiteral("StaffScreen")));
    add(Row(39, 39, QStringLiteral("role-permissions"), QStringLiteral("Roles & Permissions"), kAdministration,
            Icon::Key, admin, QStringLiteral("RolePermissionsScreen")));
    add(Row(228, std::nullopt, QStringLiteral("departments"), QStringLiteral("Departments"), kAdministration,
            Icon::Layers, admin, QStringLiteral("DepartmentsScreen")));
    add(Row(229, std::nullopt, QStringLiteral("providers"), QStringLiteral("Providers"), kAdministration,
            Icon::Stethoscope, admin, QStringLiteral("ProvidersScreen")));
    add(Row(230, std::nullopt, QStringLiteral("services"), QStringLiteral("Service Catalog"), kAdministration,
            Icon::Tag, admin, QStringLiteral("ServicesScreen")));
    add(Row(33, 33, QStringLiteral("templates"), QStringLiteral("Site Templates"), kAdministration, Icon::Copy,
            admin, QStringLiteral("TemplatesScreen")));
    add(Row(231, std::nullopt, QStringLiteral("workflows"), QStringLiteral("Workflows"), kAdministration,
            Icon::Flow, admin, QStringLiteral("WorkflowsScreen")));
    add(Row(232, std::nullopt, QStringLiteral("practice"), QStringLiteral("My Practice"), kAdministration,
            Icon::Heart, admin, QStringLiteral("PracticeScreen")));
    add(Row(36, 36, QStringLiteral("config-builder"), QStringLiteral("Config Builder"), kAdministration,
            Icon::Sliders, admin, QStringLiteral("ConfigBuilderScreen")));
    // The same builder under a second item number, opened from other pages only.
    add(Row(37, 37, QStringLiteral("config-builder-37"), QStringLiteral("Config Builder"), kAdministration,
            Icon::Sliders, A::Hidden, QStringLiteral("ConfigBuilderScreen")));
    // The group name appears three times and must agree: in tabGroup(), in the screen's argument
    // and in the tab() calls at the end of this function. The row has a factory from the start but
    // stays out of the sidebar until at least one tab of "shifts" is registered.
    add(Row(227, std::nullopt, QStringLiteral("shifts"), QStringLiteral("Shifts & Rosters"), kAdministration,
            Icon::Clock, admin, QStringLiteral("GroupTabsScreen"))
            .tabGroup(QStringLiteral("shifts"))
            .build([](const HomeContext &c) -> QWidget * { return new GroupTabsScreen(c, QStringLiteral("shifts")); }));
    // Tab groups and row names are separate sets of names. "sla" here is a tab group, while the
    // row named "sla" is the SLA Monitor, item 99. Registering a screen under "sla" therefore
    // reaches the monitor, and registering a tab under "sla" reaches this page.
    add(Row(236, std::nullopt, QStringLiteral("sla-setup"), QStringLiteral("SLA Rules & Metrics"), kAdministration,
            Icon::Gauge, admin, QStringLiteral("GroupTabsScreen"))
            .tabGroup(QStringLiteral("sla"))
            .build([](const HomeContext &c) -> QWidget * { return new GroupTabsScreen(c, QStringLiteral("sla")); }));
    add(Row(224, std::nullopt, QStringLiteral("data-import"), QStringLiteral("Data Import"), kAdministration,
            Icon::Upload, admin, QStringLiteral("DataImportScreen")));
    add(Row(225, std::nullopt, QStringLiteral("data-browser"), QStringLiteral("Data Browser"), kAdministration,
            Icon::Database, admin, QStringLiteral("DataBrowserScreen")));

    // ---- Core ---------------------------------------------------------------------------------
    add(Row(Id::Dashboard, std::nullopt, QStringLiteral("dashboard"), QStringLiteral("Dashboard"), kCore,
            Icon::Dashboard, P, QStringLiteral("DashboardScreen"))
            .module(QStringLiteral("dashboard")));
    add(Row(201, std::nullopt, QStringLiteral("patients"), QStringLiteral("Patients"), kCore, Icon::Patients, P,
            QStringLiteral("PatientsScreen"))
            .module(QStringLiteral("patients")));
    add(Row(1, 1, QStringLiteral("visits"), QStringLiteral("Today's Queue"), kCore, Icon::Queue, P,
            QStringLiteral("VisitsScreen"))
            .module(QStringLiteral("visits")));
    add(Row(205, std::nullopt, QStringLiteral("queue"), QStringLiteral("Appointments Queue"), kCore, Icon::Clock, P,
            QStringLiteral("AppointmentsQueueScreen"))
            .module(QStringLiteral("queue")));
    add(Row(226, std::nullopt, QStringLiteral("my-shift"), QStringLiteral("My Shift"), kCore, Icon::Clipboard, P,
            QStringLiteral("MyShiftScreen"))
            .module(QStringLiteral("my-shift"))
            .gate(QStringLiteral("staffShiftsEnabled"), QStringLiteral("Staff Shifts")));
    add(Row(Id::Help, std::nullopt, QStringLiteral("help"), QStringLiteral("Help / SOPs"), kCore, Icon::Help, P,
            QStringLiteral("HelpScreen"))
            .module(QStringLiteral("help")));

    // ---- Clinical -----------------------------------------------------------------------------
    add(Row(73, 73, QStringLiteral("referrals"), QStringLiteral("Referrals & Bookings"), kClinical, Icon::Referral,
            P, QStringLiteral("ReferralsScreen"))
            .module(QStringLiteral("referrals")));
    add(Row(202, std::nullopt, QStringLiteral("timeline"), QStringLiteral("Patient Timeline"), kClinical,
            Icon::Timeline, P, QStringLiteral("TimelineScreen"))
            .module(QStringLiteral("timeline")));
    add(Row(95, 95, QStringLiteral("cds"), QStringLiteral("Clinical Decision Support"), kClinical, Icon::Bulb, P,
            QStringLiteral("CdsScreen"))
            .module(QStringLiteral("cds")));
    add(Row(235, std::nullopt, QStringLiteral("telemedicine"), QStringLiteral("Telemedicine"), kClinical,
            Icon::Video, P, QStringLiteral("TelemedScreen"))
            .module(QStringLiteral("telemedicine"))
            .gate(QStringLiteral("telemedEnabled"), QStringLiteral("Telemedicine")));
    add(Row(94, 94, QStringLiteral("ai-assist"), QStringLiteral("AI Assist"), kClinical, Icon::Sparkle, P,
            QStringLiteral("AiAssistScreen"))
            .module(QStringLiteral("ai-assist")));
    add(Row(217, std::nullopt, QStringLiteral("inpatient"), QStringLiteral("Inpatient / Wards"), kClinical,
            Icon::Bed, P, QStringLiteral("InpatientScreen"))
            .module(QStringLiteral("inpatient"))
            .inpatients());
    // Opened by the inpatient module, so a role granted that module needs no second grant for this
    // page.
    add(Row(219, std::nullopt, QStringLiteral("wards"), QStringLiteral("Wards & Beds"), kClinical, Icon::Building,
            P, QStringLiteral("WardsScreen"))
            .permissions({QStringLiteral("inpatient")}));
    add(Row(218, std::nullopt, QStringLiteral("handover"), QStringLiteral("Shift Handover"), kClinical,
            Icon::Handover, P, QStringLiteral("HandoverScreen"))
            .module(QStringLiteral("handover")));
    add(Row(212, std::nullopt, QStringLiteral("radiology"), QStringLiteral("Radiology"), kClinical, Icon::Scan, P,
            QStringLiteral("RadiologyScreen"))
            .module(QStringLiteral("radiology"))
            .gate(QStringLiteral("radiologyEnabled"), QStringLiteral("Radiology / Imaging")));
    add(Row(82, 82, QStringLiteral("theatre"), QStringLiteral("Theatre"), kClinical, Icon::Theatre, P,
            QStringLiteral("TheatreScreen"))
            .module(QStringLiteral("theatre"))
            .gate(QStringLiteral("theatreEnabled"), QStringLiteral("Theatre")));
    // The audience decides access by role, so key() is used in place of module(): a granted
    // "physio" module would not open this row.
    add(Row(83, 83, QStringLiteral("physio"), QStringLiteral("Physiotherapy"), kClinical, Icon::Activity,
            A::ClinicalStaff, QStringLiteral("PhysioScreen"))
            .key(QStringLiteral("physio")));
    add(Row(84, 84, QStringLiteral("mortuary"), QStringLiteral("Mortuary"), kClinical, Icon::Cross,
            A::ClinicalStaff, QStringLiteral("MortuaryScreen"))
            .key(QStringLiteral("mortuary")));
    add(Row(86, 86, QStringLiteral("specialty"), QStringLiteral("Specialty Care"), kClinical, Icon::Heart,
            A::ClinicalAndCashiers, QStringLiteral("SpecialtyScreen"))
            .key(QStringLiteral("specialty")));

    // ---- Finance ------------------------------------------------------------------------------
    add(Row(209, std::nullopt, QStringLiteral("billing"), QStringLiteral("Billing"), kFinance, Icon::Receipt, P,
            QStringLiteral("BillingScreen"))
            .module(QStringLiteral("billing")));
    add(Row(220, std::nullopt, QStringLiteral("finance"), QStringLiteral("Finance+"), kFinance, Icon::Chart, P,
            QStringLiteral("FinanceScreen"))
            .module(QStringLiteral("finance")));
    add(Row(221, std::nullopt, QStringLiteral("expenditures"), QStringLiteral("Expenditures"), kFinance,
            Icon::Wallet, P, QStringLiteral("ExpendituresScreen"))
            .module(QStringLiteral("expenditures")));
    // Follows the finance module, so Finance+ and Settlements are granted together.
    add(Row(222, std::nullopt, QStringLiteral("settlements"), QStringLiteral("Settlements"), kFinance,
            Icon::Handshake, P, QStringLiteral("SettlementsScreen"))
            .permissions({QStringLiteral("finance")}));
    // The schemes screen holds the claims tab, so either module opens it.
    add(Row(25, 25, QStringLiteral("schemes"), QStringLiteral("Schemes & Claims"), kFinance, Icon::Shield, P,
            QStringLiteral("SchemesScreen"))
            .key(QStringLiteral("schemes"))
            .permissions({QStringLiteral("schemes"), QStringLiteral("claims")}));
    // Takes the same pair of modules as Schemes & Claims, so whoever may open one may open the
    // other.
    add(Row(24, 24, QStringLiteral("insurance"), QStringLiteral("Insurance"), kFinance, Icon::Card, P,
            QStringLiteral("InsuranceScreen"))
            .permissions({QStringLiteral("schemes"), QStringLiteral("claims")}));
    // Either module is enough. A user granted only billing gets Billing and this page, but not
    // Finance+ or Settlements, which ask for finance.
    add(Row(23, 23, QStringLiteral("custom-fees"), QStringLiteral("Custom Fees / Tariff"), kFinance, Icon::Tag, P,
            QStringLiteral("CustomFeesScreen"))
            .permissions({QStringLiteral("finance"), QStringLiteral("billing")}));
    // The group only decides where a row is listed. This one sits under Finance but follows the
    // admin portal audience, so holding the finance or billing module does not open it.
    add(Row(210, std::nullopt, QStringLiteral("payment-gateway"), QStringLiteral("Payment Gateway"), kFinance,
            Icon::Globe, admin, QStringLiteral("PesapalScreen")));
    add(Row(223, std::nullopt, QStringLiteral("reports"), QStringLiteral("Reports"), kFinance, Icon::Report, P,
            QStringLiteral("ReportsScreen"))
            .module(QStringLiteral("reports")));

    // ---- Diagnostics --------------------------------------------------------------------------
    add(Row(211, std::nullopt, QStringLiteral("lab-queue"), QStringLiteral("Lab Queue"), kDiagnostics, Icon::Flask,
            P, QStringLiteral("LabScreen"))
            .module(QStringLiteral("lab-queue")));
    // Uses the lab queue's module, so access to the queue brings the critical results with it.
    add(Row(213, std::nullopt, QStringLiteral("critical-results"), QStringLiteral("Critical Results"), kDiagnostics,
            Icon::Alert, P, QStringLiteral("CriticalResultsScreen"))
            .permissions({QStringLiteral("lab-queue")}));
    add(Row(214, std::nullopt, QStringLiteral("lab-inventory"), QStringLiteral("Lab Inventory"), kDiagnostics,
            Icon::Box, P, QStringLiteral("LabInventoryScreen"))
            .module(QStringLiteral("lab-inventory")));
    add(Row(215, std::nullopt, QStringLiteral("pharmacy"), QStringLiteral("Pharmacy"), kDiagnostics, Icon::Pill, P,
            QStringLiteral("PharmacyScreen"))
            .module(QStringLiteral("pharmacy")));
    // Shares the pharmacy module with the row above; there is no separate grant for stock.
    add(Row(216, std::nullopt, QStringLiteral("stock"), QStringLiteral("Stock"), kDiagnostics, Icon::Box, P,
            QStringLiteral("StockScreen"))
            .permissions({QStringLiteral("pharmacy")}));

    // ---- Reception ----------------------------------------------------------------------------
    add(Row(207, std::nullopt, QStringLiteral("self-request"), QStringLiteral("Walk-in Self-Request"), kReception,
            Icon::Hand, P, QStringLiteral("SelfRequestScreen"))
            .module(QStringLiteral("self-request")));
    add(Row(203, std::nullopt, QStringLiteral("appointments"), QStringLiteral("Appointments"), kReception,
            Icon::Calendar, P, QStringLiteral("AppointmentsScreen"))
            .module(QStringLiteral("appointments")));
    add(Row(204, std::nullopt, QStringLiteral("check-in"), QStringLiteral("Check-In Board"), kReception,
            Icon::CheckIn, P, QStringLiteral("CheckInScreen"))
            .module(QStringLiteral("check-in")));
    add(Row(76, 76, QStringLiteral("network-bookings"), QStringLiteral("Veltora Network Bookings"), kReception,
            Icon::Globe, P, QStringLiteral("NetworkBookingsScreen"))
            .module(QStringLiteral("network-bookings")));
    add(Row(77, 77, QStringLiteral("home-visits"), QStringLiteral("Home visit requests"), kReception, Icon::House, P,
            QStringLiteral("HomeVisitsScreen"))
            .module(QStringLiteral("home-visits")));
    add(Row(87, 87, QStringLiteral("visitors"), QStringLiteral("Visitor Passes"), kReception, Icon::Badge, P,
            QStringLiteral("VisitorsScreen"))
            .module(QStringLiteral("visitors")));
    add(Row(206, std::nullopt, QStringLiteral("shift-summary"), QStringLiteral("Shift Summary"), kReception,
            Icon::Clipboard, P, QStringLiteral("ShiftSummaryScreen"))
            .module(QStringLiteral("shift-summary")));

    // ---- Operations ---------------------------------------------------------------------------
    add(Row(29, 29, QStringLiteral("incidents"), QStringLiteral("Incidents"), kOperations, Icon::Alert, P,
            QStringLiteral("IncidentsAdminScreen"))
            .module(QStringLiteral("incidents")));
    add(Row(208, std::nullopt, QStringLiteral("equipment"), QStringLiteral("Equipment"), kOperations, Icon::Wrench,
            P, QStringLiteral("EquipmentScreen"))
            .module(QStringLiteral("equipment")));
    // Tasks and Approvals share one site flag but have separate modules: the flag switches both
    // pages together, while a role can be granted just one of them.
    add(Row(233, std::nullopt, QStringLiteral("tasks"), QStringLiteral("Tasks"), kOperations, Icon::Tasks, P,
            QStringLiteral("TasksScreen"))
            .module(QStringLiteral("tasks"))
            .gate(QStringLiteral("workflowBuilderEnabled"), QStringLiteral("Workflow Builder")));
    add(Row(234, std::nullopt, QStringLiteral("approvals"), QStringLiteral("Approvals"), kOperations, Icon::Approve,
            P, QStringLiteral("ApprovalsScreen"))
            .module(QStringLiteral("approvals"))
            .gate(QStringLiteral("workflowBuilderEnabled"), QStringLiteral("Workflow Builder")));
    add(Row(99, 99, QStringLiteral("sla"), QStringLiteral("SLA Monitor"), kOperations, Icon::Gauge, P,
            QStringLiteral("SlaLiveScreen"))
            .module(QStringLiteral("sla"))
            .gate(QStringLiteral("slaEngineEnabled"), QStringLiteral("SLA Engine")));

    // ---- Governance: the admin-only items -----------------------------------------------------
    const auto governance = A::AdminRoles;
    add(Row(30, 30, QStringLiteral("audit-logs"), QStringLiteral("Audit Logs"), kGovernance, Icon::Lock, governance,
            QStringLiteral("AuditScreen")));
    add(Row(11, 11, QStringLiteral("record-review"), QStringLiteral("Record Review"), kGovernance, Icon::Search,
            governance, QStringLiteral("ReviewScreen")));
    add(Row(31, 31, QStringLiteral("disease-catalogue"), QStringLiteral("Disease Catalogue"), kGovernance,
            Icon::Book, governance, QStringLiteral("DiseaseCatalogScreen")));
    add(Row(38, 38, QStringLiteral("knowledge-base"), QStringLiteral("Knowledge Base"), kGovernance, Icon::Book,
            governance, QStringLiteral("KnowledgeBaseScreen")));
    add(Row(51, 51, QStringLiteral("cds-feedback"), QStringLiteral("Decision Support Feedback"), kGovernance,
            Icon::Bulb, governance, QStringLiteral("CdsFeedbackScreen")));

    // ---- Network ------------------------------------------------------------------------------
    add(Row(59, 59, QStringLiteral("network"), QStringLiteral("Zezazocare Network"), kNetwork, Icon::Globe, admin,
            QStringLiteral("ZezazocareNetworkScreen")));
    // Named in the pattern of the platform sections but written out, because its group and
    // audience differ: it is also open to the admin sidebar, including a platform role that is
    // acting for a site.
    add(Row(112, 112, QStringLiteral("plat112"), QStringLiteral("Network Documentation"), kNetwork, Icon::Book,
            A::PlatformOrAdminPortal, QStringLiteral("PlatformScreen")));
    add(Row(113, 113, QStringLiteral("my-agreements"), QStringLiteral("My Agreements"), kNetwork, Icon::Handshake,
            A::OwnersAndOrgAdmins, QStringLiteral("MyAgreementsScreen")));
    add(Row(114, 114, QStringLiteral("hospital-verification"), QStringLiteral("Hospital verification"), kNetwork,
            Icon::Shield, admin, QStringLiteral("HospitalVerificationScreen")));
    add(Row(Id::MyNetworkProfile, Id::MyNetworkProfile, QStringLiteral("my-network-profile"),
            QStringLiteral("My network profile"), kNetwork, Icon::User, A::NetworkPractitioner,
            QStringLiteral("MyNetworkProfileScreen")));

    // ---- System: this computer ----------------------------------------------------------------
    // Item 42 is the maintenance page for the platform roles and this computer's monitoring page
    // for everyone else who sees it.
    add(Row(Id::Monitoring, Id::Monitoring, QStringLiteral("monitoring"), QStringLiteral("Monitoring"), kSystem,
            Icon::Activity, A::AdminRolesNotPlatform, QStringLiteral("MonitoringScreen")));
    // Shares its id with the row above. Their audiences exclude each other, one requiring a
    // platform role and the other ruling it out, so find() can match at most one for a given user.
    // Because the id is ambiguous, these two screens have to be registered by name, "monitoring"
    // and "cache-reset".
    add(Row(Id::Monitoring, Id::Monitoring, QStringLiteral("cache-reset"), QStringLiteral("Cache & Reset"), kSystem,
            Icon::Database, A::PlatformRoles, QStringLiteral("CacheResetScreen")));
    add(Row(Id::Sync, Id::Sync, QStringLiteral("sync"), QStringLiteral("Online Sync"), kSystem, Icon::Sync,
            A::Everyone, QStringLiteral("SyncScreen")));
    add(Row(Id::Backup, Id::Backup, QStringLiteral("backup"), QStringLiteral("Backups"), kSystem, Icon::Database,
            governance, QStringLiteral("BackupScreen")));
    add(Row(Id::Updates, Id::Updates, QStringLiteral("updates"), QStringLiteral("Updates"), kSystem, Icon::Download,
            governance, QStringLiteral("UpdateScreen")));
    add(Row(8, 8, QStringLiteral("mail-settings"), QStringLiteral("Email Settings"), kSystem, Icon::Mail, admin,
            QStringLiteral("MailSettingsScreen")));

    // ---- Account ------------------------------------------------------------------------------
    add(Row(Id::Profile, std::nullopt, QStringLiteral("profile"), QStringLiteral("My profile"), kAccount, Icon::User,
            A::Everyone, QStringLiteral("ProfileScreen")));

    Registry registry;
    // Only the entries are kept; moving them leaves the builder rows empty, and they are discarded
    // on return.
    for (Row &row : rows)
        registry.entries.append(std::move(row.e));

    // Adds a tab with an empty factory. registerTab() fills it in later, and until then the tab
    // does not count towards making its group buildable.
    auto tab = [&registry](const QString &group, const QString &title, const QString &screen) {
        registry.tabs.append({group, Tab{title, screen, {}}});
    };
    tab(QStringLiteral("shifts"), QStringLiteral("Shifts & rosters"), QStringLiteral("ShiftsAdminScreen"));
    // Three tabs name the same screen and differ only in title. registerTab() matches on group and
    // title, so each of them needs its own call.
    tab(QStringLiteral("shifts"), QStringLiteral("Alerts"), QStringLiteral("ShiftsIntelligenceScreen"));
    tab(QStringLiteral("shifts"), QStringLiteral("Coverage"), QStringLiteral("ShiftsIntelligenceScreen"));
    tab(QStringLiteral("shifts"), QStringLiteral("Attendance report"), QStringLiteral("ShiftsIntelligenceScreen"));
    tab(QStringLiteral("sla"), QStringLiteral("Rules"), QStringLiteral("SlaRulesScreen"));
    tab(QStringLiteral("sla"), QStringLiteral("Metrics"), QStringLiteral("SlaMetricsScreen"));
    return registry;
}

// Every access to the table goes through here, so the first caller, whoever it is, triggers both
// building and registration. The two steps are kept apart because the areas call back in, which is
// only allowed once the static has finished initializing.
Registry &registry()
{
    // Built on first use; the areas then register their screens into it, once. Registration calls
    // back into registry(), which by then returns the table without registering again.
    static Registry r = makeRegistry();
    static bool registered = false;
    if (!registered) {
        // Set before the call, not after it: registerAreaScreens() comes back through
        // registerScreen() and registerTab(), and with the flag still false that would recurse
        // without end.
        registered = true;
        registerAreaScreens();
    }
    return r;
}

// Compares the exact, upper-case role code. A session without a role is not clinical.
bool isClinicalRole(const std::optional<QString> &role)
{
    static const QStringList clinical = {
        QStringLiteral("MEDICAL_DIRECTOR"),  QStringLiteral("DOCTOR"),   QStringLiteral("DENTIST"),
        QStringLiteral("CONSULTANT"),        QStringLiteral("THERAPIST"), QStringLiteral("ANAESTHESIOLOGIST"),
        QStringLiteral("NURSE"),             QStringLiteral("MIDWIFE"),   QStringLiteral("THEATRE_ASSISTANT"),
        QStringLiteral("PLASTICS_ASSISTANT"),
    };
    return role && clinical.contains(*role);
}

// True for roles that use the admin portal, and for a platform role while it is acting for a site.
// For such a platform role, setting actingFor swaps the sidebar: the PlatformConsole rows go away
// and the AdminPortal rows come in.
bool adminSidebar(const Access &access)
{
    return usesAdminPortal(access.role) || (isPlatformRole(access.role) && access.actingFor);
}

// Answers only the question of who the user is and what they were granted. Site flags, hidden rows
// and missing factories are dealt with by the callers. The switch has no default, so compilers
// that warn about unhandled enumerators will point here when an audience is added.
bool audienceAllows(const Entry &entry, const Access &access)
{
    const auto &role = access.role;
    switch (entry.audience) {
    case Audience::Permission:
        // One match is enough. With an empty permission list the loop does nothing and access is
        // refused.
        for (const QString &module : entry.permissions)
            if (access.granted.contains(module))
                return true;
        return false;
    case Audience::Everyone: return true;
    case Audience::AdminPortal:
    // A hidden row has the same access rule as an admin portal row. It is visibleItems() that
    // leaves it out of the sidebar, so find() can still open item 37 for these users.
    case Audience::Hidden: return adminSidebar(access);
    case Audience::AdminRoles: return isAdminRole(role);
    case Audience::AdminRolesNotPlatform: return isAdminRole(role) && !isPlatformRole(role);
    case Audience::ClinicalStaff: return isClinicalRole(role) || adminSidebar(access);
    // Widens the clinical audience by two finance roles that isClinicalRole() does not include.
    case Audience::ClinicalAndCashiers:
        return isClinicalRole(role) || adminSidebar(access)
               || (role && (*role == QLatin1String("CASHIER") || *role == QLatin1String("ACCOUNTANT")));
    // Console rows apply only while the platform role acts for nobody; PlatformRoles below holds
    // in both situations.
    case Audience::PlatformConsole: return isPlatformRole(role) && !access.actingFor;
    case Audience::PlatformRoles: return isPlatformRole(role);
    case Audience::PlatformOrAdminPortal: return (isPlatformRole(role) && !access.actingFor) || adminSidebar(access);
    case Audience::OwnersAndOrgAdmins:
        return role && (*role == QLatin1String("INSTITUTIONAL_OWNER") || *role == QLatin1String("ORG_ADMIN"));
    case Audience::NetworkPractitioner: return role && *role == QLatin1String("NETWORK_PRACTITIONER");
    }
    // Reached only by a value that has no case above. Such a row is refused rather than shown.
    return false;
}

} // namespace

// Sets the order of the sidebar's sections. A new group needs its constant added here as well as
// in its rows.
const QStringList &groups()
{
    static const QStringList list = {kPlatform,    kAdministration, kCore,       kClinical,
                                     kFinance,     kDiagnostics,    kReception,  kOperations,
                                     kGovernance,  kNetwork,        kSystem,     kAccount};
    return list;
}

// Returns the live table, not a copy, so later registrations show through the reference. It holds
// rows for all audiences; filter with allowed() and buildable() before showing them.
const QList<Entry> &entries()
{
    return registry().entries;
}

// Returns copies in the order the tabs were added, including tabs whose factory is still empty. An
// unknown group gives an empty list.
QList<Tab> tabs(const QString &group)
{
    QList<Tab> list;
    for (const auto &[g, tab] : std::as_const(registry().tabs))
        if (g == group)
            list.append(tab);
    return list;
}

namespace {
// The common end of both registerScreen() forms. Registering a row again replaces its earlier
// factory and header buttons.
bool setFactory(Entry &entry, Factory factory, QList<HeaderButton> headerButtons)
{
    if (!entry.tabGroup.isEmpty()) {
        qWarning("Navigation: %s is a tab group; register its tabs instead", qPrintable(entry.name));
        return false;
    }
    entry.factory = std::move(factory);
    // Tests entry.factory because the parameter has just been moved from. Passing an empty factory
    // clears the screen: the buttons are dropped with it, buildable() turns false and the row
    // leaves the sidebar, yet the call still returns true.
    entry.headerButtons = entry.factory ? std::move(headerButtons) : QList<HeaderButton>();
    return true;
}
} // namespace

// Scans the whole table before changing anything, so an id shared by two rows is refused with
// neither of them altered.
bool registerScreen(int id, Factory factory, QList<HeaderButton> headerButtons)
{
    Entry *match = nullptr;
    for (Entry &entry : registry().entries) {
        if (entry.id != id)
            continue;
        // A second row with the same id, as with Id::Monitoring, means the number cannot say which
        // screen is meant.
        if (match) {
            qWarning("Navigation: item %d has several rows; register it by name", id);
            return false;
        }
        match = &entry;
    }
    if (!match) {
        qWarning("Navigation: no item %d", id);
        return false;
    }
    return setFactory(*match, std::move(factory), std::move(headerButtons));
}

// The way to register rows that share an id. It stops at the first match, so row names must stay
// unique in the table.
bool registerScreen(const QString &name, Factory factory, QList<HeaderButton> headerButtons)
{
    for (Entry &entry : registry().entries)
        if (entry.name == name)
            return setFactory(entry, std::move(factory), std::move(headerButtons));
    qWarning("Navigation: no item named %s", qPrintable(name));
    return false;
}

// The title is the displayed text and also the lookup key. Rewording a tab in makeRegistry()
// without changing its registration leaves that tab without a factory, with only the warning below
// to show for it.
bool registerTab(const QString &group, const QString &title, Factory factory)
{
    for (auto &[g, tab] : registry().tabs) {
        if (g == group && tab.title == title) {
            tab.factory = std::move(factory);
            return true;
        }
    }
    qWarning("Navigation: no tab %s in group %s", qPrintable(title), qPrintable(group));
    return false;
}

// The access test alone: a true result does not mean that a screen exists, that the row is listed,
// or that the module behind its gate is switched on.
bool allowed(const Entry &entry, const Access &access)
{
    if (!audienceAllows(entry, access))
        return false;
    // Unlike the _gate rows, the inpatient screen is listed only once the flag is known to be on.
    if (entry.needsInpatients) {
        // Flags that have not been read count as off here, whereas flagAllows() treats them as on.
        if (!access.flags)
            return false;
        return J(*access.flags)["inpatientsEnabled"].flag();
    }
    return true;
}

// Keeps rows without a registered screen out of the sidebar and out of find(). For a tab group the
// row's own factory is ignored, since it is set from the start and says nothing about whether
// there are tabs to show.
bool buildable(const Entry &entry)
{
    if (!entry.tabGroup.isEmpty()) {
        for (const Tab &tab : tabs(entry.tabGroup))
            if (tab.factory)
                return true;
        return false;
    }
    return bool(entry.factory);
}

// The outer loop gives the section order and the inner one the table order within a section. With
// the screens registered, a user granted only billing, whose role opens nothing more, gets 209 and
// 23 from Finance, then Id::Sync from System and Id::Profile from Account.
QList<int> visibleItems(const Access &access)
{
    QList<int> ids;
    for (const QString &group : groups())
        for (const Entry &entry : std::as_const(registry().entries))
            if (entry.group == group && entry.audience != Audience::Hidden && allowed(entry, access)
                && buildable(entry))
                ids.append(entry.id);
    return ids;
}

// Applies the same tests as the sidebar except that hidden rows are found too. Returns null when
// the id is unknown, when access is refused or when no screen is registered, so callers must
// check. Passing the access also picks the right row where an id occurs twice.
const Entry *find(int id, const Access &access)
{
    // The const view keeps the loop from detaching the shared list, which matters because the
    // returned pointer refers to an element inside it.
    for (const Entry &entry : std::as_const(registry().entries))
        if (entry.id == id && allowed(entry, access) && buildable(entry))
            return &entry;
    return nullptr;
}

// Chooses from the visible items, so a preferred page that is not registered or not granted is
// passed over.
int landingItem(const Access &access)
{
    const QList<int> visible = visibleItems(access);
    // Returns the first preference that is visible, in the order given and regardless of sidebar
    // order. For an admin, {Sites, Dashboard} gives Sites; if Sites has no screen it gives
    // Dashboard, and if that is not granted either the result is empty and the profile is used.
    auto first = [&visible](std::initializer_list<int> preferred) -> std::optional<int> {
        for (int id : preferred)
            if (visible.contains(id))
                return id;
        return std::nullopt;
    };
    // The admin test comes first, so a platform role acting for a site lands as an administrator
    // of that site would.
    std::optional<int> landing;
    if (adminSidebar(access))
        landing = first({Id::Sites, Id::Dashboard});
    else if (access.role && *access.role == QLatin1String("NETWORK_PRACTITIONER"))
        landing = first({Id::MyNetworkProfile, Id::Dashboard});
    else
        landing = first({Id::Dashboard});
    // A role granted no dashboard starts on its own profile, which every user has.
    return landing.value_or(Id::Profile);
}

// Flags that have not been read let the page through, so a module is not reported as disabled
// merely because its state is still unknown.
bool flagAllows(const std::optional<json::object> &flags, const QString &flagKey)
{
    if (!flags)
        return true;
    return J(*flags)[flagKey].flag();
}

// The title starts the sentence, so pass the module's name: "Staff Shifts" gives "Staff Shifts
// module is not enabled for this site."
QString notEnabledText(const QString &title)
{
    return title + QStringLiteral(" module is not enabled for this site. Contact your administrator to enable it.");
}

// Calls build only when the flag allows it, so a switched-off module's page is never constructed
// and does none of its work. Otherwise the result is a plain notice. The decision is made once per
// call: a flag that changes later has no effect until the page is built again.
QWidget *_gate(const std::optional<json::object> &flags, const QString &flagKey, const QString &title,
               const std::function<QWidget *()> &build)
{
    if (flagAllows(flags, flagKey))
        return build();
    auto *text = plainLabel(notEnabledText(title));
    // A fixed object name lets the notice be told apart from a real page, for example with
    // findChild().
    text->setObjectName(QStringLiteral("moduleNotEnabled"));
    // Qt style sheets can select on a dynamic property. Setting it before the label is first shown
    // means the style applies without a repolish.
    text->setProperty("kit", "center");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setContentsMargins(24, 24, 24, 24);
    return text;
}

} // namespace Navigation
