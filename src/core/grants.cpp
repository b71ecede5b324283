/*
 * Turns the backend's permission list into a table of four flags per feature, keeps one such table
 * per api object, and words the refusal of an action. A reply goes through fromReply, is stored by
 * set under the session's api, and is fetched as a copy by of. refusal then weighs it together
 * with the user's role. Until a reply has been read, allows and refusal let everything through.
 */
#include "core/grants.h"

#include "core/json_view.h"
#include "core/session.h"

Grants Grants::fromReply(const json::object &reply)
{
    Grants g;
    g.m_read = true;
    for (const json::object &entry : J(reply)["permissions"].objects()) {
        const J e(entry);
        // A feature listed twice keeps its last entry, because insert replaces the value already
        // under that key.
        g.m_flags.insert(e["feature"].str(), Flags{.view = e["canView"].flag(),
                                                   .create = e["canCreate"].flag(),
                                                   .edit = e["canEdit"].flag(),
                                                   .remove = e["canDelete"].flag()});
    }
    return g;
}

namespace {
// One table shared by of and set. It has no lock, so both calls and the destruction of an api
// belong on one thread.
QHash<const QObject *, Grants> &byApi()
{
    static QHash<const QObject *, Grants> grants;
    return grants;
}
} // namespace

Grants Grants::of(const QObject *api)
{
    // An api without an entry yields a default Grants, whose read() is false.
    return byApi().value(api);
}

void Grants::set(QObject *api, Grants grants)
{
    if (!api)
        return;
    // Connected only while the api has no entry, so setting grants again adds no second
    // connection. Without the removal, a new object created at the same address would inherit the
    // old grants.
    if (!byApi().contains(api))
        QObject::connect(api, &QObject::destroyed, [api] { byApi().remove(api); });
    byApi().insert(api, std::move(grants));
}

bool Grants::allows(const QStringList &features, Right right) const
{
    if (!m_read)
        return true;
    for (const QString &feature : features) {
        const auto it = m_flags.constFind(feature);
        if (it == m_flags.constEnd())
            continue;
        switch (right) {
        case Right::View: if (it->view) return true; break;
        case Right::Create: if (it->create) return true; break;
        case Right::Edit: if (it->edit) return true; break;
        case Right::Delete: if (it->remove) return true; break;
        }
    }
    // An empty feature list also ends here as false; refusal therefore tests for it before asking.
    return false;
}

QSet<QString> Grants::viewable() const
{
    // Empty both when nothing may be viewed and when nothing was read; read() tells the two apart.
    QSet<QString> out;
    for (auto it = m_flags.constBegin(); it != m_flags.constEnd(); ++it)
        if (it->view)
            out.insert(it.key());
    return out;
}

std::optional<QString> refusal(const Grants &grants, const std::optional<QString> &role, const Needs &needs)
{
    if (!grants.read())
        return std::nullopt;
    const QString who = QStringLiteral("Your role (%1)").arg(roleLabel(role));
    // Roles come before grants: with a role list set, a missing or unlisted role is refused even
    // if the feature flag is on.
    if (!needs.onlyRoles.isEmpty() && !(role && needs.onlyRoles.contains(*role)))
        return needs.rolesWhy.isEmpty() ? who + QStringLiteral(" may not do this.") : needs.rolesWhy;
    if (needs.features.isEmpty() || grants.allows(needs.features, needs.right))
        return std::nullopt;
    switch (needs.right) {
    case Right::View: return who + QStringLiteral(" may not open this.");
    case Right::Create: return who + QStringLiteral(" may view here but not add.");
    case Right::Edit: return who + QStringLiteral(" may view here but not make changes.");
    case Right::Delete: return who + QStringLiteral(" may not remove records here.");
    }
    return std::nullopt;
}

const QStringList &clinicalRecordRoles()
{
    static const QStringList roles{
        QStringLiteral("DOCTOR"),        QStringLiteral("DENTIST"),       QStringLiteral("CONSULTANT"),
        QStringLiteral("THERAPIST"),     QStringLiteral("ANAESTHESIOLOGIST"), QStringLiteral("RADIOLOGIST"),
        QStringLiteral("IMAGING"),       QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("NURSE"),
        QStringLiteral("MIDWIFE"),       QStringLiteral("SITE_ADMIN"),    QStringLiteral("ORG_ADMIN"),
        QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return roles;
}

const QStringList &imagingOrderRoles()
{
    static const QStringList roles{QStringLiteral("DOCTOR"), QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
                                   QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return roles;
}
