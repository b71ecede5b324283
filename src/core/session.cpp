/*
 * Turns an access token into the few facts the screens show, and keeps the organisation a platform
 * user acts for. The token functions share one path: payload() splits and decodes the token afresh
 * on every call, textClaim() picks out a text claim, and a missing, malformed or non-text value
 * comes out as nullopt rather than an error. The role predicates compare exact codes or a prefix,
 * and a missing role answers false. ActAs keeps its state in two file-level variables with no
 * lock, so its calls belong on one thread; it updates header and state first and runs the
 * listeners last.
 */
#include "core/session.h"

#include "core/api/api_extras.h"
#include "core/json.h"

#include <QPointer>

namespace {

// The payload of a JWT-shaped token: its second segment, base64url, as a JSON object.
std::optional<json::object> payload(const std::optional<QString> &token)
{
    if (!token)
        return std::nullopt;
    const QStringList parts = token->split(QLatin1Char('.'));
    // Two segments are enough, so a token without a signature part is still read; the first
    // segment is not looked at.
    if (parts.size() < 2 || parts.at(1).isEmpty())
        return std::nullopt;
    // JWT segments come without '=' padding, hence OmitTrailingEquals; the abort flag turns a
    // stray character into a failed decode instead of having it skipped.
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    auto value = jsonio::parse(*decoded);
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(value->get_object());
}

std::optional<QString> textClaim(const json::object &claims, const char *key)
{
    const json::value *value = claims.if_contains(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return jsonio::str(value);
}

bool inList(const std::optional<QString> &role, std::initializer_list<const char *> roles)
{
    if (!role)
        return false;
    for (const char *r : roles)
        if (*role == QLatin1String(r))
            return true;
    return false;
}

struct Listener
{
    QPointer<QObject> context;
    std::function<void()> call;
};

std::optional<ActAs::Org> g_actingFor;
QList<Listener> g_listeners;

// Runs the live listeners in the order they were added. The context is tested twice: once to prune
// entries whose object is gone, and again in the loop because an earlier listener may have
// destroyed a later one's context.
void notify()
{
    g_listeners.removeIf([](const Listener &l) { return !l.context; });
    const auto listeners = g_listeners; // a listener may add or remove listeners
    for (const Listener &l : listeners)
        if (l.context)
            l.call();
}

} // namespace

std::optional<QString> roleFromToken(const std::optional<QString> &token)
{
    const auto claims = payload(token);
    return claims ? textClaim(*claims, "role") : std::nullopt;
}

std::optional<QString> userIdFromToken(const std::optional<QString> &token)
{
    const auto claims = payload(token);
    if (!claims)
        return std::nullopt;
    // userId when present; a non-text userId does not fall back to sub.
    if (claims->contains("userId"))
        return textClaim(*claims, "userId");
    return textClaim(*claims, "sub");
}

std::optional<QString> userNameFromToken(const std::optional<QString> &token)
{
    const auto claims = payload(token);
    if (!claims)
        return std::nullopt;
    auto name = textClaim(*claims, "name");
    // A blank name falls back to fullName, but a blank fullName survives to the split, where it
    // leaves no words and gives nullopt.
    if (!name || name->trimmed().isEmpty())
        name = textClaim(*claims, "fullName");
    if (!name)
        return std::nullopt;
    const QStringList words = name->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    return words.first();
}

std::optional<QString> siteIdFromToken(const std::optional<QString> &token)
{
    const auto claims = payload(token);
    return claims ? textClaim(*claims, "siteId") : std::nullopt;
}

QString roleLabel(const std::optional<QString> &role)
{
    if (!role)
        return QStringLiteral("Staff");
    // split() keeps empty parts, so the loop has to skip them: at(0) on an empty word is out of
    // range.
    QStringList words = role->toLower().split(QLatin1Char('_'));
    for (QString &word : words)
        if (!word.isEmpty())
            word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

bool usesAdminPortal(const std::optional<QString> &role)
{
    return inList(role, {"INSTITUTIONAL_OWNER", "ORG_ADMIN", "SITE_ADMIN"});
}

bool isAdminRole(const std::optional<QString> &role)
{
    return inList(role, {"PLATFORM_SUPER_ADMIN", "PLATFORM_SUPPORT_ADMIN", "INSTITUTIONAL_OWNER", "ORG_ADMIN",
                         "SITE_ADMIN", "MEDICAL_DIRECTOR"});
}

bool isPlatformRole(const std::optional<QString> &role)
{
    return role && role->startsWith(QLatin1String("PLATFORM_"));
}

const QStringList &builtInRoles()
{
    static const QStringList roles = {
        QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("PLATFORM_SUPPORT_ADMIN"),
        QStringLiteral("INSTITUTIONAL_OWNER"),  QStringLiteral("ORG_ADMIN"),
        QStringLiteral("SITE_ADMIN"),           QStringLiteral("MEDICAL_DIRECTOR"),
        QStringLiteral("DOCTOR"),               QStringLiteral("DENTIST"),
        QStringLiteral("CONSULTANT"),           QStringLiteral("THERAPIST"),
        QStringLiteral("ANAESTHESIOLOGIST"),    QStringLiteral("NURSE"),
        QStringLiteral("MIDWIFE"),              QStringLiteral("THEATRE_ASSISTANT"),
        QStringLiteral("PLASTICS_ASSISTANT"),   QStringLiteral("LAB_TECHNICIAN"),
        QStringLiteral("RADIOLOGIST"),          QStringLiteral("IMAGING"),
        QStringLiteral("PHARMACIST"),           QStringLiteral("PHARMACY_ADMIN"),
        QStringLiteral("CASHIER"),              QStringLiteral("CASHIER_EXTRA"),
        QStringLiteral("ACCOUNTANT"),           QStringLiteral("RECEPTION"),
        QStringLiteral("RECORDS_OFFICER"),      QStringLiteral("KITCHEN_STAFF"),
        QStringLiteral("SECURITY"),             QStringLiteral("GUEST"),
    };
    return roles;
}

std::optional<ActAs::Org> ActAs::current()
{
    return g_actingFor;
}

void ActAs::enter(const QString &id, const QString &name)
{
    // Header and state are both in place before notify(), so a listener that reloads at once asks
    // as the new organisation. Entering the same one again still notifies.
    ApiExtras::headers.set(QStringLiteral("X-Act-As-Org"), id);
    g_actingFor = Org{id, name};
    notify();
}

void ActAs::exit()
{
    ApiExtras::headers.remove(QStringLiteral("X-Act-As-Org"));
    // Remembered before the reset, so leaving when no organisation is set stays silent.
    const bool changed = g_actingFor.has_value();
    g_actingFor.reset();
    if (changed)
        notify();
}

void ActAs::listen(QObject *context, std::function<void()> listener)
{
    g_listeners.append({context, std::move(listener)});
}
