#include "kit/newest_reply.h"

#include "core/async.h"
#include "kit/network_kit.h"

QCoro::Task<bool> NewestReply::apply(QObject *screen, QCoro::Task<json::object> reading)
{
    // Taken before the first await: loads take their turns in the order they are asked.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto waiting = outcome(screen, std::move(reading));
    Outcome<json::object> got = co_await std::move(waiting);
    // The screen is alive here (outcome ends the call otherwise), and so is this member of it.
    if (!m_loads.isNewest(ticket))
        co_return false;
    if (got.value) {
        m_reply = std::move(*got.value);
        m_error.reset();
    } else {
        m_error = NetKit::err(got.failure);
    }
    co_return true;
}
