// The staff area's rules without widgets: reading and editing a role's grants, the body a save
// sends, and the texts of the staff and shift screens that tests check without a screen.
#pragma once

#include "core/common.h"
#include "core/role_catalogue.h"

#include <QHash>
#include <QTime>

#include <algorithm>
#include <vector>
#include <QString>

namespace staffrules {

using roles::Flag;
using roles::Grants;

// The role permissions reply: every role's grants and the custom roles, in reply order.
struct RolePermissions
{
    QHash<QString, Grants> perms;
    QStringList order; // the role codes as the reply lists them
    Records customRoles;
};
// Reads the reply (or the object under `data` when `permissions` is not an object). A role whose
// grants are not a list fails the whole reply (std::runtime_error); within a list only objects
// count, a later entry of a feature replaces an earlier one, and a flag is true only for JSON true.
RolePermissions readRolePermissions(const json::object &reply);

// One flag of one module; View off clears the rest, any other flag on turns View on.
void setFlag(Grants &edit, const QString &key, Flag flag, bool value);
// Every module of the group: View, Create and Edit (never Delete) when granting, nothing otherwise.
void setGroup(Grants &edit, const QString &group, bool grant);
// setFlag on every module, in table order.
void setColumn(Grants &edit, Flag flag, bool value);
// Every one of the 36 modules has the flag.
bool columnAll(const Grants &edit, Flag flag);
// Every module of the group has View.
bool groupAll(const Grants &edit, const QString &group);
// A tile: View as given, the other flags off.
void setTile(Grants &edit, const QString &key, bool value);
// Every tile of the tile group has View.
bool tileGroupAll(const Grants &edit, const QString &group);
// Every tile set to whether it suits the role (none suits a custom role).
void loadRecommended(Grants &edit, const QString &role);
// Any grant of the role is a stored override.
bool hasOverrides(const Grants &grants);

// The save body: the role and exactly 59 entries, the modules then the tiles in table order, each
// {feature, canView, canCreate, canEdit, canDelete}; fromDb is never sent.
json::object saveBody(const QString &role, const Grants &edit);
// The creation body of a custom role: the trimmed name, the trimmed description when not empty,
// the site (null for all sites) and the base role when one was chosen.
json::object customRoleBody(const QString &name, const QString &description, const QString &siteId,
                            const QString &baseRole);
// The new role's code from the creation reply: `roleName`, else `data.roleName`, else "".
QString createdRoleName(const json::object &reply);

// The built-in roles a custom role may copy, in the offered order.
const QStringList &copyableRoles();

} // namespace staffrules

namespace staffrules {

// A date-time's local "HH:MM"; "--" when absent or not a date-time.
QString hm(const json::value *value);
// A shift type's usual start or end: the camel-case key, else the snake-case one.
QString typeTime(const json::object &type, bool start);
// "HH:MM" typed by hand read for the time picker: the hour (8 when not a number) and minute (0).
QTime pickStart(const QString &text);

} // namespace staffrules

namespace staffrules {

// One department's staffing against its rule.
struct CoverageRow
{
    QString dept, role;
    double required = 0, active = 0;
    bool met() const { return active >= required; }
    double fill() const { return required <= 0 ? 1.0 : std::clamp(active / required, 0.0, 1.0); }
};
// The coverage status's rules joined with the live staff of the same department and role (the
// last such record counts; none is 0 active).
std::vector<CoverageRow> coverageRows(const json::object &status);
// The alert's message with its department's id replaced by the department's name, when both are given.
QString alertText(const json::object &alert);
// The report's figure for a status: the first row's count, rounded; 0 without one.
long long attendanceFigure(const Records &report, const QString &status);
// The rule form's minimum: the text as a whole number, else 1.
int minimumOf(const QString &text);

} // namespace staffrules
