/*
 * Keeps the records of one reply behind a shared pointer, beside a parallel vector of facts worked
 * out once per record. take() replaces both, and filters then speak in places, which are indexes
 * into either one. The Finance functions make the facts, each filling only the fields its list
 * filters or sums by.
 */
#include "screens/finance/finance_list.h"

#include "screens/finance/finance_rules.h"

FinanceList::FinanceList(Facts facts) : m_factsOf(std::move(facts)), m_all(std::make_shared<const Records>()) {}

void FinanceList::take(Records records)
{
    m_facts.clear();
    m_facts.reserve(records.size());
    for (const json::object &r : records)
        m_facts.push_back(m_factsOf ? m_factsOf(r) : RecordFacts());
    // A new vector replaces the old one instead of changing it, so whoever still holds the earlier
    // shared pointer keeps reading the earlier records.
    m_all = std::make_shared<const Records>(std::move(records));
}

std::vector<int> FinanceList::passing(const std::function<bool(int)> &keep) const
{
    std::vector<int> out;
    out.reserve(m_all->size());
    for (int i = 0; i < size(); ++i)
        if (keep(i))
            out.push_back(i);
    return out;
}

Records FinanceList::copies(const std::vector<int> &places) const
{
    Records out;
    out.reserve(places.size());
    for (int i : places)
        out.push_back((*m_all)[size_t(i)]);
    return out;
}

Records takeRecords(json::object &reply, const char *key)
{
    json::value *list = reply.if_contains(key);
    if (!list)
        return {};
    json::object holder;
    holder[key] = std::move(*list);
    *list = nullptr;
    return rows(std::move(holder), {QString::fromLatin1(key)});
}

namespace Finance {

namespace {

// The day part of a date or date-time text.
QString dayOf(const J &value)
{
    QString day = value.str();
    // "2024-03-05T10:15:00Z" becomes "2024-03-05", which compares as text in date order; a text
    // without a T stays whole.
    if (const qsizetype t = day.indexOf(QLatin1Char('T')); t >= 0)
        day.truncate(t);
    return day;
}

} // namespace

RecordFacts cashbookFacts(const json::object &movement)
{
    const J t(movement);
    const Money amount = t["amount"].money();
    return {.search = cashbookHaystack(movement, amount), .tag = byOf(movement), .kind = t["type"].str(), .amount = amount};
}

RecordFacts requestFacts(const json::object &request)
{
    const J r(request);
    return {.search = requestHaystack(request), .tag = r["status"].str(), .day = dayOf(r["createdAt"])};
}

RecordFacts ledgerFacts(const json::object &entry)
{
    return {.search = ledgerHaystack(entry), .amount = J(entry)["amount"].money()};
}

RecordFacts expenditureFacts(const json::object &expenditure)
{
    const J r(expenditure);
    // The creation time stands in only where the record has no expenditure date.
    return {.search = expenditureHaystack(expenditure), .tag = r["category"].str(),
            .day = dayOf(r["expenditureDate"].has() ? r["expenditureDate"] : r["createdAt"]), .amount = r["amount"].money()};
}

} // namespace Finance
