#include "core/api/generated_api.h"

#include <QUrl>

using jsonio::js;

QCoro::Task<json::object> GeneratedApi::getStatus()
{
    co_return co_await sendJson("GET", "/api/desktop/status", true);
}

QCoro::Task<json::object> GeneratedApi::setupComputer(QString organizationName, QString fullName, QString email,
                                                      QString password)
{
    json::object body;
    body["organizationName"] = js(organizationName);
    body["fullName"] = js(fullName);
    body["email"] = js(email);
    body["password"] = js(password);
    co_return co_await sendJson("POST", "/api/desktop/setup", false, body);
}

QCoro::Task<json::object> GeneratedApi::signIn(QString email, QString password)
{
    json::object body;
    body["email"] = js(email);
    body["password"] = js(password);
    co_return co_await sendJson("POST", "/api/auth/login", false, body);
}

QCoro::Task<json::object> GeneratedApi::verifyMfa(QString mfaTicket, QString code)
{
    json::object body;
    body["mfaTicket"] = js(mfaTicket);
    body["code"] = js(code);
    co_return co_await sendJson("POST", "/api/auth/mfa", false, body);
}

QCoro::Task<json::object> GeneratedApi::signOut()
{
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
    if (siteId)
        query.append({"site_id", *siteId});
    co_return co_await sendJson("GET", "/api/dashboard/summary", true, std::nullopt, query);
}

QCoro::Task<json::object> GeneratedApi::updateVisitStatus(QString visitId, QString status)
{
    json::object body;
    body["status"] = js(status);
    co_return co_await sendJson("PATCH", ApiPath("/api/visits/{}/status", visitId), true, body);
}

QCoro::Task<json::object> GeneratedApi::createLabOrder(QString visitId, json::array tests, QString urgency,
                                                       std::optional<QString> clinicalIndication)
{
    json::object body;
    body["testsJson"] = std::move(tests);
    body["urgency"] = js(urgency);
    if (clinicalIndication)
        body["clinicalIndication"] = js(*clinicalIndication);
    co_return co_await sendJson("POST", ApiPath("/api/visits/{}/lab-orders", visitId), true, body);
}

QCoro::Task<json::object> GeneratedApi::listDispenseQueue()
{
    co_return co_await sendJson("GET", "/api/pharmacy/dispense-queue", true);
}

QCoro::Task<json::object> GeneratedApi::dispense(QString visitId, json::array items)
{
    json::object body;
    body["items"] = std::move(items);
    co_return co_await sendJson("POST", ApiPath("/api/visits/{}/dispensations", visitId), true, body);
}

QCoro::Task<json::object> GeneratedApi::listItems(std::optional<QString> siteId)
{
    Query query;
    if (siteId)
        query.append({"site_id", *siteId});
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
    body["name"] = js(name);
    body["sku"] = js(sku);
    body["unit"] = js(unit);
    body["itemType"] = "DRUG";
    if (sellingPrice)
        body["sellingPrice"] = js(*sellingPrice);
    if (reorderLevel)
        body["reorderLevel"] = *reorderLevel;
    co_return co_await sendJson("POST", "/api/items", true, body);
}

QCoro::Task<json::object> GeneratedApi::receiveStock(QString itemId, QString batchNo, qint64 quantity,
                                                     std::optional<QString> expiryDate)
{
    json::object body;
    body["itemId"] = js(itemId);
    body["batchNo"] = js(batchNo);
    body["qtyOnHand"] = quantity;
    if (expiryDate)
        body["expiryDate"] = js(*expiryDate);
    co_return co_await sendJson("POST", "/api/inventory", true, body);
}

QCoro::Task<json::object> GeneratedApi::listStaff()
{
    co_return co_await sendJson("GET", "/api/admin/users", true);
}

QCoro::Task<json::object> GeneratedApi::createStaff(QString fullName, QString email, QString role,
                                                    QString password, QString siteId)
{
    json::object body;
    body["fullName"] = js(fullName);
    body["email"] = js(email);
    body["role"] = js(role);
    body["password"] = js(password);
    body["siteId"] = js(siteId);
    co_return co_await sendJson("POST", "/api/admin/users", true, body);
}

QCoro::Task<json::object> GeneratedApi::updateStaff(QString id, std::optional<bool> isActive,
                                                    std::optional<QString> password)
{
    json::object body;
    if (isActive)
        body["isActive"] = *isActive;
    if (password)
        body["password"] = js(*password);
    co_return co_await sendJson("PATCH", ApiPath("/api/admin/users/{}", id), true, body);
}

QCoro::Task<json::object> GeneratedApi::changePassword(QString currentPassword, QString newPassword)
{
    json::object body;
    body["currentPassword"] = js(currentPassword);
    body["newPassword"] = js(newPassword);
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
    json::object body;
    body["choice"] = js(choice);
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
    json::object body;
    body["enabled"] = enabled;
    body["includeSensitive"] = includeSensitive;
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
    body["host"] = js(host);
    body["port"] = port;
    body["username"] = js(username);
    if (password)
        body["password"] = js(*password);
    body["fromEmail"] = js(fromEmail);
    body["fromName"] = js(fromName);
    co_return co_await sendJson("PUT", "/api/desktop/smtp", true, body);
}

QCoro::Task<json::object> GeneratedApi::testSmtp()
{
    co_return co_await sendJson("POST", "/api/desktop/smtp/test", true);
}
