// The navigation table: every item the home screen can show, who sees it, what gates it and how
// its page is built. The sidebar, the landing page and the group tabs are all read from here.
//
// A screens area adds its pages from its one registration function (see screen_areas.h):
//
//     void registerInpatientScreens()
//     {
//         Navigation::registerScreen(QStringLiteral("wards"),
//             [](const HomeContext &c) -> QWidget * { return new WardsScreen(c.api, c.role); });
//     }
//
// Until a row has a factory it is not shown anywhere. Group tabs register the same way with
// Navigation::registerTab("shifts", "Alerts", factory).
#pragma once

#include "core/json.h"
#include "kit/icons.h"
#include "shell/home_context.h"

#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace Navigation {

using Factory = std::function<QWidget *(const HomeContext &)>;

// Who may see a row in the sidebar (and open it).
enum class Audience {
    Permission,          // canView of one of the row's permission modules
    Everyone,            // every signed-in user
    AdminPortal,         // the administration sidebar: usesAdminPortal roles, a platform role while acting
    AdminRoles,          // isAdminRole roles (the admin-only items)
    AdminRolesNotPlatform, // isAdminRole roles other than the platform roles
    ClinicalStaff,       // the clinical roles, and the administration sidebar
    ClinicalAndCashiers, // ClinicalStaff, and CASHIER and ACCOUNTANT (the specialty page's charge queue)
    PlatformConsole,     // platform roles while they act for no organisation
    PlatformRoles,       // platform roles, acting or not
    PlatformOrAdminPortal, // the platform console and the administration sidebar
    OwnersAndOrgAdmins,  // INSTITUTIONAL_OWNER and ORG_ADMIN
    NetworkPractitioner, // NETWORK_PRACTITIONER
    Hidden,              // reached only from another page, never listed
};

// The sidebar's icons are the kit's icon set (kit/icons.h).
using Icon = ::Icon;

struct Gate
{
    QString flagKey; // a boolean of the site's settings.featureFlags
    QString title;   // what the "not enabled" text names
};

// A button the header shows while its row's page is shown; it acts on that page.
struct HeaderButton
{
    QString label;
    std::function<void(QWidget *page)> onPressed; // called only while the page exists
    std::optional<Icon> icon;
    bool primary = true;
};

struct Entry
{
    int id = 0;                    // what HomeScreen::open takes
    std::optional<int> item;       // the item number the program's pages refer to, when there is one
    QString name;                  // unique; registration by name (the section key when there is one)
    std::optional<QString> key;    // the navigation section key
    QStringList permissions;       // Audience::Permission: canView of any of these modules
    QString title;
    QString group;                 // the sidebar heading it is listed under
    Icon icon = Icon::Dashboard;
    Audience audience = Audience::Permission;
    std::optional<Gate> gate;      // shown through _gate
    bool needsInpatients = false;  // listed only while the flag inpatientsEnabled is true
    QString screen;                // the screen class it builds
    QString tabGroup;              // a group of tabs (GroupTabsScreen) instead of one screen
    Factory factory;               // empty until the screen exists
    QList<HeaderButton> headerButtons;
};

// What decides which rows a signed-in user sees.
struct Access
{
    std::optional<QString> role;
    QSet<QString> granted;               // features with canView
    bool actingFor = false;              // ActAs holds an organisation
    std::optional<json::object> flags;   // the site's feature flags; none until loaded
};

// The ids given to rows that have no item number of their own.
namespace Id {
inline constexpr int Sites = -1;
inline constexpr int Dashboard = 200;
inline constexpr int Help = 237;
inline constexpr int Profile = 238;
inline constexpr int Monitoring = 42;
inline constexpr int Backup = 9;
inline constexpr int Sync = 10;
inline constexpr int Updates = 12;
inline constexpr int MyNetworkProfile = 115;
} // namespace Id

// The sidebar headings in the order they are listed.
const QStringList &groups();
// Every row, in sidebar order within each heading.
const QList<Entry> &entries();
// The tabs of a tab group ("shifts", "sla") in order, registered or not.
struct Tab
{
    QString title;
    QString screen;
    Factory factory;
};
QList<Tab> tabs(const QString &group);

// Registration: the row (or the only row) with that id, or the row with that name. An empty
// factory removes a registration. False (with a warning) when nothing matches.
bool registerScreen(int id, Factory factory, QList<HeaderButton> headerButtons = {});
bool registerScreen(const QString &name, Factory factory, QList<HeaderButton> headerButtons = {});
bool registerTab(const QString &group, const QString &title, Factory factory);

// Whether a row is for this user: its audience and the inpatients rule; factories ignored.
bool allowed(const Entry &entry, const Access &access);
// Whether a row can be built now: its factory, or for a tab group any registered tab.
bool buildable(const Entry &entry);
// The ids of the rows the sidebar lists for this user, in order: allowed and buildable.
QList<int> visibleItems(const Access &access);
// The row a user opens with this id (allowed and buildable); null when there is none.
const Entry *find(int id, const Access &access);
// The first page after sign-in.
int landingItem(const Access &access);

// ---- Feature-flag gate -------------------------------------------------------------------
// True while the flags are unknown; once known only when the flag is the JSON value true.
bool flagAllows(const std::optional<json::object> &flags, const QString &flagKey);
// title + " module is not enabled for this site. Contact your administrator to enable it."
QString notEnabledText(const QString &title);
// The built screen when the flag allows it, else a centred grey text saying the module is off.
QWidget *_gate(const std::optional<json::object> &flags, const QString &flagKey, const QString &title,
               const std::function<QWidget *()> &build);

} // namespace Navigation
