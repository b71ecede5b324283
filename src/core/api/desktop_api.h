#pragma once

#include "core/api/generated_api.h"

// The REST client every screen receives from the screen that opens it; the start-up state owns it.
class DesktopApi : public GeneratedApi
{
    Q_OBJECT
public:
    using GeneratedApi::GeneratedApi;

    // The whole path with its query; a JSON list reply arrives under "data".
    QCoro::Task<json::object> getList(QString path);
    QCoro::Task<json::object> postJson(QString path, json::object body);
    QCoro::Task<json::object> patchJson(QString path, json::object body);
    QCoro::Task<json::object> deleteJson(QString path);

    // GET /api/sites; site records through rows(), each with at least id, name, code, organizationId.
    QCoro::Task<json::object> listSites();

    // The online review session and its queue of held records.
    QCoro::Task<json::object> reviewState();
    QCoro::Task<json::object> reviewUnlock(std::optional<QString> password = std::nullopt,
                                           std::optional<QString> mfaTicket = std::nullopt,
                                           std::optional<QString> mfaCode = std::nullopt);
    QCoro::Task<json::object> reviewLock();
    QCoro::Task<json::object> reviewList(Query query);
    QCoro::Task<json::object> reviewDetail(QString recordId);
    QCoro::Task<json::object> reviewAct(QString recordId, QString action, qint64 expectedVersion,
                                        std::optional<QString> reason = std::nullopt);
};
