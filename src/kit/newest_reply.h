// A tab's read of which only the newest load's reply applies. When a load's answer comes and no
// newer load has started meanwhile, a reply replaces the one kept and clears the error, and a
// failure keeps the last reply and gives the error to show; an older load's answer changes nothing.
//
//     auto applying = m_loaded.apply(this, call("GET", "/api/network/referrals", query));
//     if (co_await std::move(applying))
//         render();
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QObject;

class NewestReply
{
public:
    // Awaits the load for `screen`, of which this is a member (a closed screen ends the call
    // quietly); true when it applied, the newest load's answer.
    QCoro::Task<bool> apply(QObject *screen, QCoro::Task<json::object> reading);

    const std::optional<json::object> &reply() const { return m_reply; }
    const std::optional<QString> &error() const { return m_error; }

private:
    LoadTicket m_loads;
    std::optional<json::object> m_reply;
    std::optional<QString> m_error;
};
