// What the signed-in user's role may do, module by module, as the backend grants it
// (GET /api/auth/permissions), and the work the backend keeps to named roles whatever is granted.
// The client reads them to show an action it would refuse as disabled, saying why, rather than
// letting the user fill a form the backend then turns down.
#pragma once

#include "core/json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

enum class Right { View, Create, Edit, Delete };

class Grants
{
public:
    // None read yet (or the read failed): nothing is refused here, the backend decides.
    Grants() = default;
    // The reply's "permissions" list: one entry per feature with canView, canCreate, canEdit and
    // canDelete; a flag counts only when it is JSON true.
    static Grants fromReply(const json::object &reply);

    // The grants of the session an api carries: the home screen sets them after sign-in, every
    // page reads them through the api it was given; none read for an api never set (or gone).
    static Grants of(const QObject *api);
    static void set(QObject *api, Grants grants);

    bool read() const { return m_read; }
    // Whether any of `features` grants `right`; true while no grants were read.
    bool allows(const QStringList &features, Right right) const;
    // The features the role may view (modules and dashboard tiles).
    QSet<QString> viewable() const;

private:
    struct Flags
    {
        bool view = false;
        bool create = false;
        bool edit = false;
        bool remove = false;
    };
    QHash<QString, Flags> m_flags;
    bool m_read = false;
};

// What an action asks of the user, in the backend's terms: a right on any of the features, and,
// for work kept to named roles, one of those roles.
struct Needs
{
    QStringList features;
    Right right = Right::Create;
    QStringList onlyRoles; // empty: any role the grant allows
    QString rolesWhy;      // said when the role is not among `onlyRoles`, e.g. "Only clinical staff record diagnoses."
};

// Why the user may not do it, or none when they may (or the grants were never read).
std::optional<QString> refusal(const Grants &grants, const std::optional<QString> &role, const Needs &needs);

// The roles the backend lets work a visit's clinical record (diagnoses, prescriptions, lab orders).
const QStringList &clinicalRecordRoles();
// The roles the backend lets order imaging.
const QStringList &imagingOrderRoles();
