#include "screens/frontdesk/appointment_record.h"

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

QCoro::Task<void> into(std::shared_ptr<std::optional<json::object>> out, QCoro::Task<json::object> request)
{
    json::object reply = co_await std::move(request);
    *out = std::move(reply);
}

QCoro::Task<void> sent(QCoro::Task<json::object> request)
{
    co_await std::move(request);
}

} // namespace FrontDesk
