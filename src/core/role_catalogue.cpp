/*
 * Serves the fixed tables of roles, permission modules and dashboard tiles, and measures a set of
 * grants against them. Each table is a function-local static, built on its first call and handed
 * out by const reference from then on. The grouped views hold pointers into those tables instead
 * of copies, and the grant counts walk the tables instead of the grants, so the order and the key
 * spelling of the rows decide what both give back.
 */
#include "core/role_catalogue.h"

#include "core/json_view.h"
#include "core/session.h"

namespace roles {

const QList<RoleGroup> &roleGroups()
{
    // Groups, and the codes within them, keep the order written here. A code needs the same
    // spelling as in the tiles' recommended lists below, because recommendedFor() compares plain
    // text.
    static const QList<RoleGroup> groups = {
        {QStringLiteral("Platform"), {QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("PLATFORM_SUPPORT_ADMIN")}},
        {QStringLiteral("Administration"),
         {QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("ORG_ADMIN"), QStringLiteral("SITE_ADMIN")}},
        {QStringLiteral("Clinical"),
         {QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("DOCTOR"), QStringLiteral("DENTIST"), QStringLiteral("CONSULTANT"),
          QStringLiteral("THERAPIST"), QStringLiteral("ANAESTHESIOLOGIST"), QStringLiteral("NURSE"), QStringLiteral("MIDWIFE"),
          QStringLiteral("THEATRE_ASSISTANT"), QStringLiteral("PLASTICS_ASSISTANT")}},
        {QStringLiteral("Diagnostics"),
         {QStringLiteral("LAB_TECHNICIAN"), QStringLiteral("RADIOLOGIST"), QStringLiteral("IMAGING"), QStringLiteral("PHARMACIST"),
          QStringLiteral("PHARMACY_ADMIN")}},
        {QStringLiteral("Finance"), {QStringLiteral("CASHIER"), QStringLiteral("CASHIER_EXTRA"), QStringLiteral("ACCOUNTANT")}},
        {QStringLiteral("Support"),
         {QStringLiteral("RECEPTION"), QStringLiteral("RECORDS_OFFICER"), QStringLiteral("KITCHEN_STAFF"), QStringLiteral("SECURITY"),
          QStringLiteral("GUEST")}},
    };
    return groups;
}

const QList<PermissionModule> &permissionModules()
{
    // The lambda runs once, on the first call, and turns the literals into QStrings that later
    // calls share.
    static const QList<PermissionModule> modules = [] {
        // Columns are key, label and group. The key is what grants are looked up by, so changing
        // one detaches the grants stored under the old spelling; a label can change freely as far
        // as the lookups here go.
        const char *table[][3] = {
            {"dashboard", "Dashboard", "Core"},
            {"patients", "Patients", "Core"},
            {"visits", "Today's Queue", "Core"},
            {"queue", "Appointments Queue", "Core"},
            {"my-shift", "My Shift", "Core"},
            {"help", "Help / SOPs", "Core"},
            {"referrals", "Referrals & Bookings", "Clinical"},
            {"timeline", "Patient Timeline", "Clinical"},
            {"cds", "Clinical Decision Support", "Clinical"},
            {"telemedicine", "Telemedicine", "Clinical"},
            {"ai-assist", "AI Assist", "Clinical"},
            {"inpatient", "Inpatient / Wards", "Clinical"},
            {"handover", "Shift Handover", "Clinical"},
            {"radiology", "Radiology", "Clinical"},
            {"theatre", "Theatre / Surgery", "Clinical"},
            {"billing", "Billing", "Finance"},
            {"finance", "Finance+", "Finance"},
            {"expenditures", "Expenditures", "Finance"},
            {"claims", "Claims", "Finance"},
            {"schemes", "Schemes / Insurance", "Finance"},
            {"reports", "Reports", "Finance"},
            {"lab-queue", "Lab Queue", "Diagnostics"},
            {"lab-inventory", "Lab Inventory", "Diagnostics"},
            {"pharmacy", "Pharmacy", "Diagnostics"},
            {"self-request", "Walk-in Self-Request", "Reception"},
            {"appointments", "Appointments", "Reception"},
            {"check-in", "Check-In Board", "Reception"},
            {"network-bookings", "Veltora Network Bookings", "Reception"},
            {"home-visits", "Home visit requests", "Reception"},
            {"visitors", "Visitor Passes", "Reception"},
            {"shift-summary", "Shift Summary", "Reception"},
            {"incidents", "Incidents", "Operations"},
            {"equipment", "Equipment", "Operations"},
            {"tasks", "Tasks", "Operations"},
            {"approvals", "Approvals", "Operations"},
            {"sla", "SLA Monitor", "Operations"},
        };
        QList<PermissionModule> out;
        for (const auto &row : table)
            out.append({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
        return out;
    }();
    return modules;
}

const QList<DashboardTile> &dashboardTileKeys()
{
    // Built once like the modules. The "widget:" prefix keeps tile keys apart from module keys, so
    // one Grants can hold both. Labels are not unique ("Pending Lab Orders List" stands in both
    // Lab and Lists), so only the key identifies a tile.
    static const QList<DashboardTile> tiles = [] {
        struct Row
        {
            // recommended holds role codes separated by exactly one space; a doubled space would
            // leave an empty entry after the split.
            const char *key, *label, *description, *group, *recommended;
        };
        const Row table[] = {
            {"widget:today-visits", "Today's Visit Count", "Total visits registered today", "General",
             "DOCTOR NURSE RECEPTION SITE_ADMIN ORG_ADMIN MEDICAL_DIRECTOR MIDWIFE"},
            {"widget:daily-revenue", "Daily Revenue", "Revenue and collections summary for today", "General",
             "CASHIER CASHIER_EXTRA ACCOUNTANT SITE_ADMIN ORG_ADMIN PHARMACIST PHARMACY_ADMIN"},
            {"widget:open-invoices", "Open Invoices Count", "Draft, issued and part-paid invoices", "General",
             "CASHIER CASHIER_EXTRA ACCOUNTANT SITE_ADMIN ORG_ADMIN"},
            {"widget:pending-labs", "Pending Lab Orders", "Lab orders awaiting processing", "General",
             "DOCTOR NURSE SITE_ADMIN MEDICAL_DIRECTOR"},
            {"widget:pending-referrals", "Pending Referrals", "Open referrals and bookings", "General",
             "DOCTOR NURSE SITE_ADMIN MEDICAL_DIRECTOR CONSULTANT"},
            {"widget:telemed-today", "Telemedicine Today", "Scheduled telemed appointments today", "General",
             "DOCTOR CONSULTANT SITE_ADMIN MEDICAL_DIRECTOR"},
            {"widget:pharm-verify-queue", "Pharmacy Verify Queue", "Walk-ins awaiting pharmacist verification", "Pharmacy",
             "PHARMACIST PHARMACY_ADMIN"},
            {"widget:pharm-dispense-queue", "Pharmacy Dispense Queue", "Items ready for dispensing", "Pharmacy",
             "PHARMACIST PHARMACY_ADMIN"},
            {"widget:pharm-low-stock", "Low Stock Alerts", "Inventory items at or below reorder level", "Pharmacy",
             "PHARMACIST PHARMACY_ADMIN"},
            {"widget:lab-pending-list", "Pending Lab Orders List", "Ordered lab tests awaiting results", "Lab", "LAB_TECHNICIAN"},
            {"widget:lab-completed-count", "Lab Completed Today", "Lab orders completed today", "Lab", "LAB_TECHNICIAN"},
            {"widget:lab-walkin-count", "Lab Walk-in Count", "Anonymous/walk-in lab orders today", "Lab", "LAB_TECHNICIAN"},
            {"widget:doctor-queue", "Patients In Clinical Queue", "Patients waiting for or with doctor", "Clinical",
             "DOCTOR DENTIST CONSULTANT ANAESTHESIOLOGIST MEDICAL_DIRECTOR"},
            {"widget:triage-pending", "Triage Pending Count", "Patients registered but not yet triaged", "Clinical", "NURSE MIDWIFE"},
            {"widget:inpatient-count", "Inpatient Count", "Currently admitted patients", "Clinical",
             "DOCTOR NURSE MIDWIFE MEDICAL_DIRECTOR SITE_ADMIN"},
            {"widget:sla-summary", "SLA Alerts", "Breached or at-risk SLA items", "Clinical", "SITE_ADMIN ORG_ADMIN MEDICAL_DIRECTOR"},
            {"widget:appointments-today", "Today's Appointments", "Scheduled appointments for today", "Reception",
             "RECEPTION RECORDS_OFFICER SITE_ADMIN"},
            {"widget:visitor-count", "Visitor Passes Today", "Visitor passes issued today", "Reception", "SECURITY RECEPTION"},
            {"widget:recent-visits-list", "Recent Visits Activity List", "Last few visits registered today", "Lists",
             "DOCTOR NURSE RECEPTION SITE_ADMIN MEDICAL_DIRECTOR"},
            {"widget:recent-lab-list", "Pending Lab Orders List", "List of pending lab orders", "Lists", "LAB_TECHNICIAN"},
            {"widget:appt-list", "Today's Appointments List", "List of today's appointments", "Lists", "RECEPTION SITE_ADMIN"},
            {"widget:pharm-verify-list", "Pharmacy Pending List", "List of walk-ins awaiting verification", "Lists",
             "PHARMACIST PHARMACY_ADMIN"},
            {"widget:doc-queue-list", "Clinical Queue List", "List of patients waiting for clinical review", "Lists",
             "DOCTOR CONSULTANT MEDICAL_DIRECTOR"},
        };
        QList<DashboardTile> out;
        // The split makes whole codes of the last column: "PHARMACIST PHARMACY_ADMIN" becomes a
        // list of two entries.
        for (const Row &row : table)
            out.append({QString::fromUtf8(row.key), QString::fromUtf8(row.label), QString::fromUtf8(row.description),
                        QString::fromUtf8(row.group), QString::fromLatin1(row.recommended).split(QLatin1Char(' '))});
        return out;
    }();
    return tiles;
}

namespace {

// Gathers items by their group text, with groups in order of first appearance and members in table
// order. Rows of one group need not be adjacent, since each item is searched for among all groups
// found so far. The result points into `items`, which must outlive it and stay unchanged.
template<class T>
QList<Grouped<T>> grouped(const QList<T> &items)
{
    QList<Grouped<T>> out;
    // Taken by reference, so that &item further down is the address of the list's own element and
    // not of a loop copy.
    for (const T &item : items) {
        auto found = std::find_if(out.begin(), out.end(), [&](const Grouped<T> &g) { return g.group == item.group; });
        if (found == out.end()) {
            out.append({item.group, {}});
            // The append may move the list's storage and leaves the old iterator unusable, so it
            // is taken afresh at the new last group.
            found = out.end() - 1;
        }
        found->members.append(&item);
    }
    return out;
}

} // namespace

// The table passed in is static, so the member pointers stay good after the return. The groups
// come out as Core, Clinical, Finance, Diagnostics, Reception, Operations.
QList<Grouped<PermissionModule>> moduleGroups() { return grouped(permissionModules()); }
QList<Grouped<DashboardTile>> tileGroups() { return grouped(dashboardTileKeys()); }

// Exact, case-sensitive match against the module table; a tile key such as "widget:sla-summary"
// gives false, though "sla" gives true.
bool isModuleKey(const QString &key)
{
    for (const PermissionModule &m : permissionModules())
        if (m.key == key)
            return true;
    return false;
}

// Compares whole list entries, so CASHIER does not match an entry CASHIER_EXTRA.
bool recommendedFor(const DashboardTile &tile, const QString &role) { return tile.recommended.contains(role); }

const char *flagKey(Flag flag)
{
    switch (flag) {
    case Flag::View: return "canView";
    case Flag::Create: return "canCreate";
    case Flag::Edit: return "canEdit";
    case Flag::Delete: return "canDelete";
    }
    // Reached only by a value outside the four flags, which is read as View, as Grant's operator[]
    // does too.
    return "canView";
}

// Gives a reference to the field behind the flag, so a caller can assign through it. View leaves
// the switch for the shared return, which also gives values outside the enum a field to refer to.
bool &Grant::operator[](Flag flag)
{
    switch (flag) {
    case Flag::Create: return create;
    case Flag::Edit: return edit;
    case Flag::Delete: return remove;
    case Flag::View: break;
    }
    return view;
}

// Reuses the choice of field above. The cast holds because that overload only selects a field and
// writes nothing; it must stay so, as the Grant here may be const.
bool Grant::operator[](Flag flag) const { return const_cast<Grant &>(*this)[flag]; }

// Counts catalogue modules whose view flag is set; edit without view adds nothing. Walking the
// table leaves out tile keys and unknown keys: with view on "billing" and "widget:open-invoices",
// this gives 1 and tilesGranted() gives 1.
int modulesGranted(const Grants &grants)
{
    int n = 0;
    for (const PermissionModule &m : permissionModules())
        n += grants.value(m.key).view ? 1 : 0;
    return n;
}

int tilesGranted(const Grants &grants)
{
    int n = 0;
    // A key without an entry is read as a default Grant, and the lookup adds nothing to the
    // grants.
    for (const DashboardTile &t : dashboardTileKeys())
        n += grants.value(t.key).view ? 1 : 0;
    return n;
}

// Tries the fixed text first, then the custom roles, then roleLabel(). A custom role named
// CASHIER_EXTRA therefore never changes that text, while one named like another built-in role does
// replace its label.
QString roleText(const QString &code, const std::vector<json::object> &customRoles)
{
    if (code == QLatin1String("CASHIER_EXTRA"))
        return QStringLiteral("Cashier (Extra)");
    // The first match wins, and its displayName is returned as it reads, even when empty, without
    // going on to roleLabel().
    for (const json::object &custom : customRoles)
        if (J(custom)["roleName"].str() == code)
            return J(custom)["displayName"].str();
    return roleLabel(code);
}

} // namespace roles
