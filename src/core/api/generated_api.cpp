/*
 * Turns typed calls into JSON requests to the local backend. Each method gathers its arguments
 * into a path, a query or a JSON body, hands them to sendJson() and returns the reply object
 * unchanged. Ids that belong in an address go through ApiPath, which encodes them, while optional
 * arguments are left out of the request when unset. No method checks its values or keeps state
 * between calls, so callers validate input and the backend has the last word.
 */
#include "core/api/generated_api.h"

#include <QUrl>


QCoro::Task<json::object> GeneratedApi::getStatus()
{
    co_return co_await sendJson("GET", "/api/desktop/status", true);
}

QCoro::Task<json::object> GeneratedApi::setupComputer(QString organizationName, QString fullName, QString email,
                                                      QString password)
{
    // Four texts in a row are passed by position, so the compiler does not notice two swapped
    // arguments; the field names here settle which is which.
    const json::object body = jobject({{"organizationName", organizationName},
                                       {"fullName", fullName},
                                       {"email", email},
                                       {"password", password}});
    // Setup, sign-in and the MFA step pass false as the third argument, where the other operations
    // here pass true.
    co_return co_await sendJson("POST", "/api/desktop/setup", false, body);
}

QCoro::Task<json::object> GeneratedApi::signIn(QString email, QString password)
{
    const json::object body = jobject({{"email", email}, {"password", password}});
    co_return co_await sendJson("POST", "/api/auth/login", false, body);
}

QCoro::Task<json::object> GeneratedApi::verifyMfa(QString mfaTicket, QString code)
{
    const json::object body = jobject({{"mfaTicket", mfaTicket}, {"code", code}});
    co_return co_await sendJson("POST", "/api/auth/mfa", false, body);
}

QCoro::Task<json::object> GeneratedApi::signOut()
{
    // No body is passed at all, which differs from passing an empty JSON object.
    co_return co_await sendJson("POST", "/api/auth/logout", true);
}

QCoro::Task<json::object> GeneratedApi::getMe()
{
    co_return co_await sendJson("GET", "/api/auth/me", true);
}

QCoro::Task<json::object> GeneratedApi::getMyPermissions()
{
    co_return co_await sendJson("GET", "/api/auth/permissions", true);
}

QCoro::Task<json::object> GeneratedApi::getSiteSettings(QString siteId)
{
    co_return co_await sendJson("GET", ApiPath("/api/sites/{}/settings", siteId), true);
}

QCoro::Task<json::object> GeneratedApi::getDashboardSummary(std::optional<QString> siteId)
{
    Query query;
    // An unset site leaves the parameter out altogether. A site that is set but empty is still
    // sent, as "site_id=", so a caller that means "no site" must pass nullopt.
    if (siteId)
        query.append({"site_id", *siteId});
    co_return co_await sendJson("GET", "/api/dashboard/summary", true, std::nullopt, query);
}

QCoro::Task<json::object> GeneratedApi::updateVisitStatus(QString visitId, QString status)
{
    const json::object body = jobject({{"status", status}});
    // The visit is named by the path and only the new status is in the body; an empty visit id
    // makes ApiPath record a refusal instead of addressing another resource.
    co_return co_await sendJson("PATCH", ApiPath("/api/visits/{}/status", visitId), true, body);
}

QCoro::Task<json::object> GeneratedApi::createLabOrder(QString visitId, json::array tests, QString urgency,
                                                       std::optional<QString> clinicalIndication)
{
    json::object body;
    // Moves the array out of the parameter, which must not be read afterwards. The field holds the
    // JSON array itself, not a text containing JSON, despite its name.
    body["testsJson"] = std::move(tests);
    body["urgency"] = json::value_from(urgency);
    // The field is absent, rather than null, when no indication was given.
    if (clinicalIndication)
        body["clinicalIndication"] = json::value_from(*clinicalIndication);
    co_return co_await sendJson("POST", ApiPath("/api/visits/{}/lab-orders", visitId), true, body);
}

QCoro::Task<json::object> GeneratedApi::listDispenseQueue()
{
    co_return co_await sendJson("GET", "/api/pharmacy/dispense-queue", true);
}

QCoro::Task<json::object> GeneratedApi::dispense(QString visitId, json::array items)
{
    json::object body;
    // The items go out in the order and shape the caller built them; an empty array is sent as an
    // empty array.
    body["items"] = std::move(items);
    co_return co_await sendJson("POST", ApiPath("/api/visits/{}/dispensations", visitId), true, body);
}

QCoro::Task<json::object> GeneratedApi::listItems(std::optional<QString> siteId)
{
    Query query;
    if (siteId)
        query.append({"site_id", *siteId});
    // The query is the fifth argument, so the body before it has to be given explicitly as
    // nullopt.
    co_return co_await sendJson("GET", "/api/items", true, std::nullopt, query);
}

QCoro::Task<json::object> GeneratedApi::listInventory(std::optional<QString> siteId)
{
    Query query;
    if (siteId)
        query.append({"site_id", *siteId});
    co_return co_await sendJson("GET", "/api/inventory", true, std::nullopt, query);
}

QCoro::Task<json::object> GeneratedApi::createItem(QString name, QString sku, QString unit,
                                                   std::optional<QString> sellingPrice,
                                                   std::optional<qint64> reorderLevel)
{
    json::object body;
    body["name"] = json::value_from(name);
    body["sku"] = json::value_from(sku);
    body["unit"] = json::value_from(unit);
    // Fixed for each item created here: the caller has no parameter for another type.
    body["itemType"] = "DRUG";
    // The price arrives as text and is never converted to a floating-point number here, so its
    // digits are not rounded.
    if (sellingPrice)
        body["sellingPrice"] = json::value_from(*sellingPrice);
    // Presence is tested, not the number: a level of 0 is sent as 0, while nullopt omits the
    // field.
    if (reorderLevel)
        body["reorderLevel"] = *reorderLevel;
    co_return co_await sendJson("POST", "/api/items", true, body);
}

QCoro::Task<json::object> GeneratedApi::receiveStock(QString itemId, QString batchNo, qint64 quantity,
                                                     std::optional<QString> expiryDate)
{
    json::object body;
    body["itemId"] = json::value_from(itemId);
    body["batchNo"] = json::value_from(batchNo);
    // The parameter is called quantity but the backend's field is "qtyOnHand". Zero and negative
    // numbers are passed on as they are.
    body["qtyOnHand"] = quantity;
    // The date is sent in whatever format the caller wrote it, since nothing here parses it.
    if (expiryDate)
        body["expiryDate"] = json::value_from(*expiryDate);
    co_return co_await sendJson("POST", "/api/inventory", true, body);
}

QCoro::Task<json::object> GeneratedApi::listStaff()
{
    co_return co_await sendJson("GET", "/api/admin/users", true);
}

QCoro::Task<json::object> GeneratedApi::createStaff(QString fullName, QString email, QString role,
                                                    QString password, QString siteId)
{
    // All five fields are always present; an empty site id goes out as an empty text and is not
    // dropped.
    const json::object body = jobject({{"fullName", fullName},
                                       {"email", email},
                                       {"role", role},
                                       {"password", password},
                                       {"siteId", siteId}});
    co_return co_await sendJson("POST", "/api/admin/users", true, body);
}

QCoro::Task<json::object> GeneratedApi::updateStaff(QString id, std::optional<bool> isActive,
                                                    std::optional<QString> password)
{
    json::object body;
    // Asks whether the optional holds a value, not whether that value is true. With isActive =
    // false the body gets "isActive": false; with nullopt the field is missing. Testing *isActive
    // instead would make it impossible to switch an account off.
    if (isActive)
        body["isActive"] = *isActive;
    if (password)
        body["password"] = json::value_from(*password);
    co_return co_await sendJson("PATCH", ApiPath("/api/admin/users/{}", id), true, body);
}

QCoro::Task<json::object> GeneratedApi::changePassword(QString currentPassword, QString newPassword)
{
    // Both passwords are always sent, and the new one is not compared with the old one or checked
    // for length here.
    const json::object body = jobject({{"currentPassword", currentPassword}, {"newPassword", newPassword}});
    co_return co_await sendJson("POST", "/api/auth/change-password", true, body);
}

QCoro::Task<json::object> GeneratedApi::getSyncStatus()
{
    co_return co_await sendJson("GET", "/api/desktop/sync/status", true);
}

QCoro::Task<json::object> GeneratedApi::getSyncConflicts()
{
    co_return co_await sendJson("GET", "/api/desktop/sync/conflicts", true);
}

QCoro::Task<json::object> GeneratedApi::getSyncBookings()
{
    co_return co_await sendJson("GET", "/api/desktop/sync/bookings", true);
}

QCoro::Task<json::object> GeneratedApi::getSyncQueue()
{
    co_return co_await sendJson("GET", "/api/desktop/sync/queue", true);
}

QCoro::Task<json::object> GeneratedApi::runSync()
{
    co_return co_await sendJson("POST", "/api/desktop/sync/run", true);
}

QCoro::Task<json::object> GeneratedApi::resolveSyncConflict(QString choice, QString conflictId)
{
    // The choice travels in the body and the conflict id in the path, although the choice comes
    // first in the parameter list.
    const json::object body = jobject({{"choice", choice}});
    co_return co_await sendJson("POST", ApiPath("/api/desktop/sync/conflicts/{}/resolve", conflictId),
                                true, body);
}

QCoro::Task<json::object> GeneratedApi::acknowledgeSyncBooking(QString cloudAppointmentId)
{
    co_return co_await sendJson(
        "POST", ApiPath("/api/desktop/sync/bookings/{}/acknowledge", cloudAppointmentId), true);
}

QCoro::Task<json::object> GeneratedApi::setSyncSharing(bool enabled, QString entity, bool includeSensitive)
{
    // Both flags are written on every call, so changing one means passing the current value of the
    // other as well; there is no way to leave one untouched.
    const json::object body = jobject({{"enabled", enabled}, {"includeSensitive", includeSensitive}});
    co_return co_await sendJson("PUT", ApiPath("/api/desktop/sync/settings/{}", entity), true, body);
}

QCoro::Task<json::object> GeneratedApi::getSmtpSettings()
{
    co_return co_await sendJson("GET", "/api/desktop/smtp", true);
}

QCoro::Task<json::object> GeneratedApi::saveSmtpSettings(QString host, int port, QString username,
                                                         std::optional<QString> password,
                                                         QString fromEmail, QString fromName)
{
    json::object body;
    body["host"] = json::value_from(host);
    body["port"] = port;
    body["username"] = json::value_from(username);
    // Without a password the field is omitted, whereas an empty password is sent as an empty text.
    // The other five fields are always written.
    if (password)
        body["password"] = json::value_from(*password);
    body["fromEmail"] = json::value_from(fromEmail);
    body["fromName"] = json::value_from(fromName);
    co_return co_await sendJson("PUT", "/api/desktop/smtp", true, body);
}

QCoro::Task<json::object> GeneratedApi::testSmtp()
{
    co_return co_await sendJson("POST", "/api/desktop/smtp/test", true);
}
