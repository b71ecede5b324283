/*
 * Supplies the appointment type list and the steps for loading one site's records: siteList finds
 * the site and fetches, and applyList puts the outcome into the caller's records or message.
 */
#include "screens/frontdesk/appointment_record.h"
#include "kit/staff_text.h"

namespace Appointment {

const Options &types()
{
    static const Options list{{QStringLiteral("IN_PERSON"), QStringLiteral("In Person")},
                              {QStringLiteral("VIDEO"), QStringLiteral("Video Call")},
                              {QStringLiteral("AUDIO"), QStringLiteral("Phone Call")}};
    return list;
}

} // namespace Appointment

namespace FrontDesk {

// The shared pointer is held by value, so the target lives as long as the request. If the request
// throws, the target is left untouched.
QCoro::Task<void> into(std::shared_ptr<std::optional<json::object>> out, QCoro::Task<json::object> request)
{
    json::object reply = co_await std::move(request);
    *out = std::move(reply);
}

QCoro::Task<std::optional<json::object>> siteList(WebKit &kit, QWidget *screen, std::optional<QString> &site, ApiPath path)
{
    if (!site) {
        auto lookup = guarded(screen, firstSiteId(kit.api()));
        const QString id = co_await std::move(lookup);
        if (!id.isEmpty())
            site = id;
    }
    if (!site)
        co_return std::nullopt;
    auto list = guarded(screen, kit.call(QStringLiteral("GET"), std::move(path), Query().add(QStringLiteral("site_id"), *site)));
    co_return co_await std::move(list);
}

bool applyList(Outcome<std::optional<json::object>> got, SharedRecords &records, std::optional<QString> &message)
{
    // A value can itself be empty, when siteList found no site. That is neither failure nor reply:
    // records and message stay as they are and the result is false.
    if (got.failure) {
        message = attemptMessage(got.failure);
    } else if (got.value && *got.value) {
        records = std::make_shared<const Records>(rows(std::move(**got.value)));
        message.reset();
        return true;
    }
    return false;
}

} // namespace FrontDesk
