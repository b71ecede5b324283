// The fixed vocabulary of roles and grants: the built-in roles in their six groups, the permission
// modules a role is granted per action (their keys are the sidebar's section keys), and the
// dashboard tiles a role may show, with the roles each tile suits. Constants of the program, held
// once here for the role editor, the sidebar and the dashboard. No widgets.
#pragma once

#include "core/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace roles {

struct RoleGroup
{
    QString name;
    QStringList codes;
};

struct PermissionModule
{
    QString key;
    QString label;
    QString group;
};

struct DashboardTile
{
    QString key; // "widget:" + the tile's name
    QString label;
    QString description;
    QString group;
    QStringList recommended; // the role codes the tile suits
};

// The 28 built-in roles in their six groups, in the editor's order.
const QList<RoleGroup> &roleGroups();
// The 36 permission modules in table order.
const QList<PermissionModule> &permissionModules();
// The 23 dashboard tiles in table order.
const QList<DashboardTile> &dashboardTileKeys();

// A group and its members, the groups in order of first appearance.
template<class T>
struct Grouped
{
    QString group;
    QList<const T *> members;
};
QList<Grouped<PermissionModule>> moduleGroups();
QList<Grouped<DashboardTile>> tileGroups();

// Whether `key` is one of the 36 module keys.
bool isModuleKey(const QString &key);
// Whether the tile suits the role (exact codes); never for a custom role.
bool recommendedFor(const DashboardTile &tile, const QString &role);

// The four action flags of a grant, in column order.
enum class Flag { View, Create, Edit, Delete };
const char *flagKey(Flag flag); // "canView" …
inline constexpr Flag kFlags[] = {Flag::View, Flag::Create, Flag::Edit, Flag::Delete};

// One role's grants: feature → its four flags (and `fromDb` as loaded). A missing entry or flag
// is false.
struct Grant
{
    bool view = false, create = false, edit = false, remove = false;
    bool fromDb = false;
    bool &operator[](Flag flag);
    bool operator[](Flag flag) const;
};
using Grants = QHash<QString, Grant>;

// The modules (of the 36) and tiles (of the 23) whose View is granted; other keys are not counted.
int modulesGranted(const Grants &grants);
int tilesGranted(const Grants &grants);

// The role in words: "Cashier (Extra)" for CASHIER_EXTRA, else the displayName of the first custom
// role with that roleName, else the code in words.
QString roleText(const QString &code, const std::vector<json::object> &customRoles);

} // namespace roles
