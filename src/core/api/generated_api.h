/*
 * Declares the typed backend calls that DesktopApi inherits, all of which end in ApiBase's
 * sendJson(). Each returns a task that has to be awaited for its JSON object, and failures reach
 * the caller at that await. Parameters are values, not references, so a caller's temporaries may
 * go away while a request is waiting. Optional parameters stand for fields or filters that can be
 * left out.
 */
#pragma once

#include "core/api/api_base.h"

// The typed operations of the local backend, mixed into DesktopApi. Every operation is
// authenticated and fails as ApiBase::sendJson does.
class GeneratedApi : public ApiBase
{
    Q_OBJECT
public:
    using ApiBase::ApiBase;

    QCoro::Task<json::object> getStatus();

    // Setting up this computer and signing in (the backend reaches the online service for these)
    QCoro::Task<json::object> setupComputer(QString organizationName, QString fullName, QString email,
                                            QString password);
    QCoro::Task<json::object> signIn(QString email, QString password);
    QCoro::Task<json::object> verifyMfa(QString mfaTicket, QString code);
    QCoro::Task<json::object> signOut();
    QCoro::Task<json::object> getMe();
    QCoro::Task<json::object> getMyPermissions();
    QCoro::Task<json::object> getSiteSettings(QString siteId);
    // nullopt sends no site filter; an empty text would send a blank one.
    QCoro::Task<json::object> getDashboardSummary(std::optional<QString> siteId = std::nullopt);

    // Visits, laboratory, dispensing
    QCoro::Task<json::object> updateVisitStatus(QString visitId, QString status);
    // The tests array is consumed by the call, so pass a copy if it is needed again.
    QCoro::Task<json::object> createLabOrder(QString visitId, json::array tests, QString urgency,
                                             std::optional<QString> clinicalIndication = std::nullopt);
    QCoro::Task<json::object> listDispenseQueue();
    QCoro::Task<json::object> dispense(QString visitId, json::array items);

    // Items and inventory
    QCoro::Task<json::object> listItems(std::optional<QString> siteId = std::nullopt);
    QCoro::Task<json::object> listInventory(std::optional<QString> siteId = std::nullopt);
    QCoro::Task<json::object> createItem(QString name, QString sku, QString unit,
                                         std::optional<QString> sellingPrice = std::nullopt,
                                         std::optional<qint64> reorderLevel = std::nullopt);
    QCoro::Task<json::object> receiveStock(QString itemId, QString batchNo, qint64 quantity,
                                           std::optional<QString> expiryDate = std::nullopt);

    // Staff and the signed-in user's password
    QCoro::Task<json::object> listStaff();
    QCoro::Task<json::object> createStaff(QString fullName, QString email, QString role,
                                          QString password, QString siteId);
    // With both optionals unset the request is still sent, with an empty object as its body.
    QCoro::Task<json::object> updateStaff(QString id, std::optional<bool> isActive = std::nullopt,
                                          std::optional<QString> password = std::nullopt);
    QCoro::Task<json::object> changePassword(QString currentPassword, QString newPassword);

    // Synchronisation with the online service
    QCoro::Task<json::object> getSyncStatus();
    QCoro::Task<json::object> getSyncConflicts();
    QCoro::Task<json::object> getSyncBookings();
    QCoro::Task<json::object> getSyncQueue();
    QCoro::Task<json::object> runSync();
    // Two texts with the choice first: swapping them compiles, and would put the choice into the
    // address.
    QCoro::Task<json::object> resolveSyncConflict(QString choice, QString conflictId);
    QCoro::Task<json::object> acknowledgeSyncBooking(QString cloudAppointmentId);
    QCoro::Task<json::object> setSyncSharing(bool enabled, QString entity, bool includeSensitive);

    // Outgoing mail
    QCoro::Task<json::object> getSmtpSettings();
    // The password is optional but has no default, so each caller has to decide between a text and
    // nullopt.
    QCoro::Task<json::object> saveSmtpSettings(QString host, int port, QString username,
                                               std::optional<QString> password, QString fromEmail,
                                               QString fromName);
    // Takes no settings and sends none, so values still being edited in a form are not part of the
    // request.
    QCoro::Task<json::object> testSmtp();
};
