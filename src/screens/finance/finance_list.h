// What the finance office keeps of each load: whether it runs, whether it ran once, and the
// newest-load ticket, so only the newest reply applies and ends the loading. A list it loads
// whole and narrows on screen keeps besides the reply's records read once and shared (tables
// show places in them, never copies), and what each record is filtered and summed by, worked out
// once per reply so that a keystroke reads no JSON.
#pragma once

#include "core/common.h"
#include "kit/load_ticket.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

struct FinanceLoad
{
    // True from the start of a load until the newest one has ended.
    bool loading = false;
    // A load has started once.
    bool loaded = false;
    LoadTicket loads;
};

// What one record is filtered and summed by; a list fills what it uses.
struct RecordFacts
{
    std::string search; // lower-cased UTF-8 (Finance::searchNeedle makes the typed text alike)
    QString tag;        // a text a filter compares whole: the staff, the status, the cost centre
    QString day;        // "YYYY-MM-DD" for a day filter
    QString kind;       // the type a total sorts by
    Money amount;
};

class FinanceList : public FinanceLoad
{
public:
    using Facts = std::function<RecordFacts(const json::object &)>;
    explicit FinanceList(Facts facts = {});

    const Records &records() const { return *m_all; }
    const SharedRecords &shared() const { return m_all; }
    int size() const { return int(m_all->size()); }
    bool empty() const { return m_all->empty(); }
    const RecordFacts &facts(int place) const { return m_facts[size_t(place)]; }
    bool found(int place, const std::string &needle) const
    {
        return needle.empty() || m_facts[size_t(place)].search.find(needle) != std::string::npos;
    }

    // Keeps these records (moved in) and works out their facts.
    void take(Records records);
    void clear() { take({}); }
    // The places of the records `keep` lets through, in order.
    std::vector<int> passing(const std::function<bool(int place)> &keep) const;
    // Copies of the records at these places (for readers that want records, not places).
    Records copies(const std::vector<int> &places) const;

private:
    Facts m_factsOf;
    SharedRecords m_all;
    std::vector<RecordFacts> m_facts;
};

// The records of a reply's list under `key`, moved out of it (the key is left holding null).
Records takeRecords(json::object &reply, const char *key);

namespace Finance {
// What the office's lists filter and sum each record by.
RecordFacts cashbookFacts(const json::object &movement);
RecordFacts requestFacts(const json::object &request);
RecordFacts ledgerFacts(const json::object &entry);
RecordFacts expenditureFacts(const json::object &expenditure);
} // namespace Finance
