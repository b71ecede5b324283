/*
 * Turns server replies into the values the staff and shift screens show, and edited grants back
 * into request bodies, without any widget. A role's grants go from readRolePermissions into a
 * Grants map, are changed in place by the set functions and loadRecommended, are summed up by the
 * All functions, and leave through saveBody. The map may lack keys: a missing feature reads as a
 * default grant with nothing allowed. The functions keep no state between calls, so the caller
 * owns the map. The later functions read shift times, coverage, alerts and attendance figures.
 */
#include "screens/staff/staff_rules.h"

#include <stdexcept>

namespace staffrules {

namespace {

// Only a JSON true counts. A missing key, null, the number 1 or the text "true" all give false, so
// a malformed reply can't grant anything.
bool isTrue(const json::object &o, const char *key)
{
    const json::value *v = jsonio::find(o, key);
    return v && v->is_bool() && v->get_bool();
}

} // namespace

RolePermissions readRolePermissions(const json::object &reply)
{
    const json::object *body = &reply;
    const json::value *permissions = jsonio::find(reply, "permissions");
    const json::value *data = jsonio::find(reply, "data");
    // The body moves to data only when the top level has no permissions object and data is an
    // object. Custom roles are then read from that same body, never from a mix of the two levels.
    if (!(permissions && permissions->is_object()) && data && data->is_object())
        body = &data->get_object();
    RolePermissions out;
    if (const json::value *p = jsonio::find(*body, "permissions"); p && p->is_object()) {
        for (const auto &[key, list] : p->get_object()) {
            const QString role = QString::fromUtf8(key.data(), qsizetype(key.size()));
            // Thrown rather than skipped: a role left out here would look like a role without any
            // grants, and saving it would write that back.
            if (!list.is_array())
                throw std::runtime_error("The grants of " + std::string(key) + " are not a list.");
            Grants grants;
            for (const json::value &element : list.get_array()) {
                if (!element.is_object())
                    continue;
                const json::object &e = element.get_object();
                roles::Grant g;
                g.view = isTrue(e, "canView");
                g.create = isTrue(e, "canCreate");
                g.edit = isTrue(e, "canEdit");
                g.remove = isTrue(e, "canDelete");
                g.fromDb = isTrue(e, "fromDb");
                grants.insert(J(e)["feature"].str(), g);
            }
            // The order takes a role once, before the insert makes it known, so a repeated key
            // can't list it twice. A role with an empty list still gets its place and an empty
            // map.
            if (!out.perms.contains(role))
                out.order << role;
            out.perms.insert(role, grants);
        }
    }
    if (const json::value *c = jsonio::find(*body, "customRoles"); c && c->is_array())
        for (const json::value &element : c->get_array())
            if (element.is_object())
                out.customRoles.push_back(element.get_object());
    return out;
}

void setFlag(Grants &edit, const QString &key, Flag flag, bool value)
{
    // Works on a copy that starts as a default grant when the key is new, and keeps the fields it
    // doesn't touch, fromDb among them.
    roles::Grant g = edit.value(key);
    g[flag] = value;
    // These two rules keep one invariant: no grant allows creating, editing or deleting without
    // viewing. From nothing, Edit on gives View and Edit; View off then clears both.
    if (flag == Flag::View && !value)
        g.create = g.edit = g.remove = false;
    if (flag != Flag::View && value)
        g.view = true;
    edit.insert(key, g);
}

void setGroup(Grants &edit, const QString &group, bool grant)
{
    for (const roles::PermissionModule &m : roles::permissionModules())
        if (m.group == group) {
            // Starts from a fresh grant instead of the stored one, so a Delete set earlier and the
            // fromDb mark are both dropped, whether granting or clearing.
            roles::Grant g;
            g.view = g.create = g.edit = grant;
            edit.insert(m.key, g);
        }
}

void setColumn(Grants &edit, Flag flag, bool value)
{
    // Going through setFlag carries its rules over to the whole column: Create on also turns View
    // on in every module, and View off empties every module's flags.
    for (const roles::PermissionModule &m : roles::permissionModules())
        setFlag(edit, m.key, flag, value);
}

bool columnAll(const Grants &edit, Flag flag)
{
    for (const roles::PermissionModule &m : roles::permissionModules())
        if (!edit.value(m.key)[flag])
            return false;
    return true;
}

bool groupAll(const Grants &edit, const QString &group)
{
    // Judged by View alone, so a group can count as complete while Create or Edit is off in it. A
    // group name that no module carries also gives true.
    for (const roles::PermissionModule &m : roles::permissionModules())
        if (m.group == group && !edit.value(m.key).view)
            return false;
    return true;
}

void setTile(Grants &edit, const QString &key, bool value)
{
    roles::Grant g;
    g.view = value;
    edit.insert(key, g);
}

bool tileGroupAll(const Grants &edit, const QString &group)
{
    for (const roles::DashboardTile &t : roles::dashboardTileKeys())
        if (t.group == group && !edit.value(t.key).view)
            return false;
    return true;
}

void loadRecommended(Grants &edit, const QString &role)
{
    // Replaces the grant of each tile, including tiles set by hand before. The module grants in
    // the same map stay as they are.
    for (const roles::DashboardTile &t : roles::dashboardTileKeys())
        setTile(edit, t.key, roles::recommendedFor(t, role));
}

bool hasOverrides(const Grants &grants)
{
    for (const roles::Grant &g : grants)
        if (g.fromDb)
            return true;
    return false;
}

json::object saveBody(const QString &role, const Grants &edit)
{
    // The entries follow the two tables and not the map. A feature missing from the map is sent
    // with all four flags false, and a key in the map that neither table knows is not sent.
    json::array entries;
    auto add = [&](const QString &key) {
        const roles::Grant g = edit.value(key);
        entries.push_back(jobject({{"feature", key}, {"canView", g.view}, {"canCreate", g.create}, {"canEdit", g.edit},
                                   {"canDelete", g.remove}}));
    };
    for (const roles::PermissionModule &m : roles::permissionModules())
        add(m.key);
    for (const roles::DashboardTile &t : roles::dashboardTileKeys())
        add(t.key);
    return jobject({{"roleName", role}, {"permissions", json::value(std::move(entries))}});
}

json::object customRoleBody(const QString &name, const QString &description, const QString &siteId, const QString &baseRole)
{
    json::object body = jobject({{"displayName", name.trimmed()}});
    if (!description.trimmed().isEmpty())
        body["description"] = json::value_from(description.trimmed());
    // The site key is always present: an empty id and the "__all__" choice both become null. The
    // base role below is different, as its key is left out when nothing was chosen.
    body["siteId"] = siteId.isEmpty() || siteId == QLatin1String("__all__") ? json::value(nullptr) : json::value_from(siteId);
    if (!baseRole.isEmpty() && baseRole != QLatin1String("__none__"))
        body["baseRole"] = json::value_from(baseRole);
    return body;
}

QString createdRoleName(const json::object &reply)
{
    // The presence of the key at the top level decides; data is not looked at then.
    if (jsonio::find(reply, "roleName"))
        return J(reply)["roleName"].str();
    if (const json::value *data = jsonio::find(reply, "data"); data && data->is_object())
        return J(data->get_object())["roleName"].str();
    return QString();
}

const QStringList &copyableRoles()
{
    static const QStringList codes = {
        QStringLiteral("DOCTOR"),     QStringLiteral("NURSE"),      QStringLiteral("MIDWIFE"),          QStringLiteral("PHARMACIST"),
        QStringLiteral("LAB_TECHNICIAN"), QStringLiteral("RADIOLOGIST"), QStringLiteral("CASHIER"),   QStringLiteral("ACCOUNTANT"),
        QStringLiteral("RECEPTION"),  QStringLiteral("SITE_ADMIN"), QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("CONSULTANT"),
        QStringLiteral("THERAPIST"),
    };
    return codes;
}

} // namespace staffrules

namespace staffrules {

QString hm(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).date();
    return at ? at->toLocalTime().toString(QStringLiteral("HH:mm")) : QStringLiteral("--");
}

QString typeTime(const json::object &type, bool start)
{
    // The spelling is chosen by which key exists, separately for start and end.
    const char *camel = start ? "defaultStartTime" : "defaultEndTime";
    const char *snake = start ? "default_start_time" : "default_end_time";
    return jsonio::find(type, camel) ? J(type)[camel].str() : J(type)[snake].str();
}

QTime pickStart(const QString &text)
{
    // Hour and minute fall back on their own: "7:5" gives 07:05, "abc" gives 08:00, "9:xx" gives
    // 09:00 and "14" gives 14:00.
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).toInt(&ok);
    if (!ok)
        hour = 8;
    int minute = parts.size() > 1 ? parts.value(1).toInt(&ok) : 0;
    if (parts.size() > 1 && !ok)
        minute = 0;
    return QTime(hour, minute);
}

} // namespace staffrules

namespace staffrules {

std::vector<CoverageRow> coverageRows(const json::object &status)
{
    const Records rules = jl(jsonio::find(status, "rules"));
    const Records live = jl(jsonio::find(status, "liveStaff"));
    std::vector<CoverageRow> out;
    for (const json::object &rule : rules) {
        CoverageRow row;
        row.dept = jsonio::find(rule, "department_name") ? J(rule)["department_name"].str() : J(rule)["department_id"].str();
        row.role = J(rule)["role"].str();
        row.required = J(rule)["minimum_required"].num();
        // Matching goes by department id, not name, together with the role. There is no break, so
        // a later match overwrites an earlier one: counts 2 and then 3 leave 3, not 5.
        for (const json::object &staff : live)
            if (J(staff)["department_id"].str() == J(rule)["department_id"].str() && J(staff)["role"].str() == row.role)
                row.active = J(staff)["active_count"].num();
        out.push_back(row);
    }
    return out;
}

QString alertText(const json::object &alert)
{
    QString text = J(alert)["message"].str();
    if (jsonio::find(alert, "department_name") && jsonio::find(alert, "department_id")) {
        const QString id = J(alert)["department_id"].str();
        // An empty id must not reach replace, because Qt matches an empty text between all
        // characters and would insert the name throughout the message.
        if (!id.isEmpty())
            text.replace(id, J(alert)["department_name"].str());
    }
    return text;
}

long long attendanceFigure(const Records &report, const QString &status)
{
    for (const json::object &row : report)
        if (J(row)["attendance_status"].str() == status)
            return std::llround(J(row)["count"].num());
    return 0;
}

int minimumOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // Text such as "", "abc" or "2.5" is no whole number and gives 1, while "0" is a valid number
    // and stays 0.
    return ok ? n : 1;
}

} // namespace staffrules
