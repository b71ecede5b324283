// Newest load wins. A screen takes a ticket before each load or search and applies the reply only
// while that ticket is still the newest, so an older reply that arrives last is dropped:
//
//     const LoadTicket::Ticket ticket = m_loads.take();
//     const json::object reply = co_await guarded(this, call("GET", "/api/visits", query));
//     if (!m_loads.isNewest(ticket))
//         co_return;  // a newer load has started meanwhile
//
// Member of the screen; check it only after a guarded await (the screen is alive then).
#pragma once

#include <QtGlobal>

class LoadTicket
{
public:
    class Ticket
    {
    public:
        Ticket() = default;
        friend bool operator==(Ticket, Ticket) = default;

    private:
        friend class LoadTicket;
        explicit Ticket(quint64 number) : m_number(number) {}
        quint64 m_number = 0;
    };

    // A new ticket; every ticket taken before it is outdated from now on.
    Ticket take() { return Ticket(++m_newest); }
    bool isNewest(Ticket ticket) const { return ticket.m_number == m_newest && m_newest != 0; }
    // Outdates every ticket taken so far (the screen shows something else now).
    void dropAll() { ++m_newest; }

private:
    quint64 m_newest = 0;
};
