// Who is signed in, as far as the screens need to know: the access token's claims, the role
// predicates, and the organisation a platform user acts for.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The claims are read without checking the signature: they only decide what is shown; the backend
// refuses what a role may not do.
std::optional<QString> roleFromToken(const std::optional<QString> &token);
std::optional<QString> userIdFromToken(const std::optional<QString> &token);
// The first word of the `name` claim, else of `fullName`.
std::optional<QString> userNameFromToken(const std::optional<QString> &token);
// The `siteId` claim, when the backend put one in.
std::optional<QString> siteIdFromToken(const std::optional<QString> &token);

// "MEDICAL_DIRECTOR" → "Medical Director"; none → "Staff".
QString roleLabel(const std::optional<QString> &role);
bool usesAdminPortal(const std::optional<QString> &role);
bool isAdminRole(const std::optional<QString> &role);
bool isPlatformRole(const std::optional<QString> &role);

// The 28 built-in role codes, in their groups' order.
const QStringList &builtInRoles();

// The organisation a platform user currently acts for. Entering sets the X-Act-As-Org header on
// every authenticated request; exiting removes it. Listeners are told of every change.
class ActAs
{
public:
    struct Org
    {
        QString id;
        QString name;
    };
    static std::optional<Org> current();
    static void enter(const QString &id, const QString &name);
    static void exit();
    // The listener is dropped when `context` is destroyed.
    static void listen(QObject *context, std::function<void()> listener);
};

#include "core/json.h"
#include "core/common.h"

// What a successful sign-in gives the home screen.
struct SignedInSession
{
    QString accessToken;
    QString via;           // "online" or "offline"
    QString message;       // what the backend said about how the user signed in
    json::object user;     // id, fullName, email, role, siteId
    Records sites;         // the sites the user may work at
    std::optional<QString> siteId; // the chosen site (clinic), when one was chosen
};
