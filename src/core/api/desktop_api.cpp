/*
 * Sends the general-purpose requests and those of the online review through the inherited
 * sendJson(), which does the actual work. Each method picks the verb, path, body and query, awaits
 * the reply object and returns it; a failure of the awaited call passes through to the caller.
 * Parameters are taken by value so that the coroutine frame owns them while it is suspended.
 */
#include "core/api/desktop_api.h"


QCoro::Task<json::object> DesktopApi::getList(QString path)
{
    // The path is not encoded here, so a caller that puts an id into it encodes the id first, for
    // example with ApiPath.
    co_return co_await sendJson("GET", path, true);
}

QCoro::Task<json::object> DesktopApi::postJson(QString path, json::object body)
{
    co_return co_await sendJson("POST", path, true, json::value(std::move(body)));
}

QCoro::Task<json::object> DesktopApi::patchJson(QString path, json::object body)
{
    co_return co_await sendJson("PATCH", path, true, json::value(std::move(body)));
}

QCoro::Task<json::object> DesktopApi::deleteJson(QString path)
{
    co_return co_await sendJson("DELETE", path, true);
}

QCoro::Task<json::object> DesktopApi::listSites()
{
    co_return co_await sendJson("GET", "/api/sites", true);
}

QCoro::Task<json::object> DesktopApi::reviewState()
{
    co_return co_await sendJson("GET", "/api/desktop/review/state", true);
}

QCoro::Task<json::object> DesktopApi::reviewUnlock(std::optional<QString> password,
                                                   std::optional<QString> mfaTicket,
                                                   std::optional<QString> mfaCode)
{
    json::object body;
    // Tests whether a value was given, not whether it is blank: an empty password is still sent,
    // and with none of the three the body is an empty object.
    if (password)
        body["password"] = json::value_from(*password);
    if (mfaTicket)
        body["mfaTicket"] = json::value_from(*mfaTicket);
    if (mfaCode)
        body["mfaCode"] = json::value_from(*mfaCode);
    co_return co_await sendJson("POST", "/api/desktop/review/unlock", true, json::value(std::move(body)));
}

QCoro::Task<json::object> DesktopApi::reviewLock()
{
    co_return co_await sendJson("POST", "/api/desktop/review/lock", true, json::value(json::object()));
}

QCoro::Task<json::object> DesktopApi::reviewList(Query query)
{
    // The nullopt fills the place of the body, so that the query lands in the parameter after it.
    co_return co_await sendJson("GET", "/api/desktop/review/records", true, std::nullopt, query);
}

// Record ids and actions go into the path as single encoded segments, so an id holding "/", "?",
// "#" or ".." cannot point the request at another resource.
QCoro::Task<json::object> DesktopApi::reviewDetail(QString recordId)
{
    co_return co_await sendJson("GET", ApiPath("/api/desktop/review/records/{}", recordId), true);
}

QCoro::Task<json::object> DesktopApi::reviewAct(QString recordId, QString action, qint64 expectedVersion,
                                                std::optional<QString> reason)
{
    json::object body;
    body["expectedVersion"] = expectedVersion;
    if (reason)
        body["reason"] = json::value_from(*reason);
    // Both texts become path segments: record "a/b" with action "hold" gives
    // "/api/desktop/review/records/a%2Fb/hold".
    co_return co_await sendJson("POST",
                                ApiPath("/api/desktop/review/records/{}/{}", recordId, action),
                                true, json::value(std::move(body)));
}
