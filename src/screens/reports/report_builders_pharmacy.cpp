// Pharmacy, stock and diagnostics reports: laboratory and imaging orders, dispensing, adverse
// reactions and returns, stock movements and items below their reorder level.
#include "screens/reports/report_builders.h"

#include "core/common.h"
#include "kit/palette.h"

#include <cmath>

namespace Reports {

namespace H = KitColors::FigureHues;

namespace {

// The text, or "—" when it is missing or empty.
QString orDash(J value)
{
    // The test is on the text, where _s tests has(), so a value that is present but blank gets the
    // dash as well.
    const QString text = value.str();
    return text.isEmpty() ? QStringLiteral("—") : text;
}

} // namespace

// The completion rate comes ready from the reply, whereas radiologyStats has to work its own out.
// It is read once because two tiles show it: under the completed count and in a tile of its own.
QList<_Stat> labStats(const json::object &reply, const QString &)
{
    const J r(reply);
    const QString rate = r["completionRate"].str();
    return {{"Total Orders", _s(r["totalOrders"]), H::amber, {}},
            {"Completed", _s(r["completed"]), H::green, rate + QStringLiteral("% completion rate")},
            {"Pending", _s(r["pending"]), H::sky, {}},
            {"Cancelled", _s(r["cancelled"]), H::red, {}},
            {"Avg. Turnaround", _mins(r["avgTurnaroundMins"]), H::violet, QStringLiteral("completed orders")},
            {"Completion Rate", rate + QLatin1Char('%'), H::emerald, {}}};
}

// The section carries bars instead of headers and cells. The label of each comes from "name" and
// its length from "count", which _tp reads for every list.
QList<_Sec> labSections(const json::object &reply, const QString &)
{
    return {{.top = _tp(J(reply)["topTests"], "name"), .title = "Top Tests Ordered"}};
}

// Fields missing from the reply show as "—" in the count tiles, but the rate is calculated and so
// always shows a number. The Pending tile reads the field called "ordered", not "pending" as in
// labStats.
QList<_Stat> radiologyStats(const json::object &reply, const QString &)
{
    const J r(reply);
    const double total = r["total"].num();
    const double completed = r["completed"].num();
    // The guard keeps a total of zero from being divided by and gives 0% instead. Otherwise the
    // share is rounded to a whole percent: 2 completed of 3 is 66.67, which shows as 67.
    const qint64 rate = total > 0 ? qint64(std::round(completed / total * 100)) : 0;
    return {{"Total Orders", _s(r["total"]), H::sky, {}},
            {"Completed", _s(r["completed"]), H::green, QString::number(rate) + QStringLiteral("% rate")},
            {"Pending", _s(r["ordered"]), H::amber, {}},
            {"Avg. Turnaround", _mins(r["avgTurnaroundMins"]), H::violet, QStringLiteral("completed orders")}};
}

// The two breakdowns name their label fields differently, so each passes its own key to _tp. Both
// sections are returned even if their lists are empty.
QList<_Sec> radiologySections(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{.top = _tp(r["byType"], "exam_type"), .title = "Orders by Exam Type"},
            {.top = _tp(r["topBodyParts"], "body_part"), .title = "Top Body Parts Imaged"}};
}

QList<_Stat> pharmacyStats(const json::object &reply, const QString &)
{
    const J r(reply);
    const J revenue = r["revenue"];
    // Revenue shows "—" when it is missing and also when it is the number zero. Other values go to
    // _u for the currency prefix and digit grouping. The zero test accepts only a JSON number, so
    // a zero sent as text is formatted as an amount.
    return {{"Prescriptions", _s(r["totalPrescriptions"]), H::emerald, {}},
            {"Dispensed", _s(r["dispensed"]), H::green, {}},
            {"Revenue", !revenue.has() || isNumberZero(revenue) ? QStringLiteral("—") : _u(revenue), H::sky, {}},
            {"Pending", _s(r["pending"]), H::amber, {}}};
}

// No drugs means no section at all, so neither a heading nor an empty bar list is left behind.
QList<_Sec> pharmacySections(const json::object &reply, const QString &)
{
    const J drugs = J(reply)["topDrugs"];
    if (drugs.objects().empty())
        return {};
    return {{.top = _tp(drugs, "name"), .title = "Top Dispensed Drugs"}};
}

QList<_Stat> dispensationStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Total Dispensations", _s(r["total"]), H::emerald, {}},
            {"Unique Patients", _s(r["uniquePatients"]), H::sky, {}},
            {"Pharmacists Active", _s(r["uniquePharmacists"]), H::violet, {}}};
}

// Each of the two tables appears only when its list has records, pharmacists first. They come from
// separate lists in the reply, so one can be present without the other.
QList<_Sec> dispensationSections(const json::object &reply, const QString &)
{
    DateCells dates;
    const J r(reply);
    QList<_Sec> out;
    if (!r["byPharmacist"].objects().empty()) {
        _Sec people{.title = "By Pharmacist", .headers = {"Pharmacist", "Role", "Dispensations", "Patients"}};
        for (const json::object &record : r["byPharmacist"].objects()) {
            const J p(record);
            // Roles arrive with underscores, and spaced turns PHARMACY_ADMIN into "PHARMACY ADMIN"
            // for reading. The capitals stay as they are.
            people.cells << QStringList{p["pharmacist_name"].str(), spaced(p["role"]), p["dispensation_count"].str(),
                                        p["patient_count"].str()};
        }
        out << people;
    }
    if (!r["recent"].objects().empty()) {
        _Sec recent{.title = "Recent Dispensations", .headers = {"Patient", "By", "When"}};
        for (const json::object &record : r["recent"].objects()) {
            const J d(record);
            recent.cells << QStringList{nameAndCode(d["patient_name"], d["patient_code"]), d["pharmacist_name"].str(),
                                        dates(d["created_at"].value(), true)};
        }
        out << recent;
    }
    return out;
}

// Only "adr" is tested by name, and every other sub-tab shows the returns. Missing figures read
// "0" because both branches use _n.
QList<_Stat> adrReturnsStats(const json::object &reply, const QString &subTab)
{
    const J r(reply);
    if (subTab == QLatin1String("adr")) {
        const J adr = r["adr"];
        return {{"Total ADRs", _n(adr["total"]), H::red, {}},
                {"Unique Patients", _n(adr["unique_patients"]), H::sky, {}},
                {"Severe", _n(adr["severe"]), H::red, {}},
                {"Flagged on Patient", _n(adr["flagged"]), H::amber, {}}};
    }
    const J returns = r["returns"];
    return {{"Total Returns", _n(returns["total"]), H::sky, {}},
            {"Accepted", _n(returns["accepted"]), H::green, {}},
            {"Rejected", _n(returns["rejected"]), H::red, {}},
            {"Pending", _n(returns["pending"]), H::amber, {}}};
}

// The tab test has to stay the same as in adrReturnsStats so that tiles and records belong
// together. Either tab returns no section when it has no recent records.
QList<_Sec> adrReturnsSections(const json::object &reply, const QString &subTab)
{
    DateCells dates;
    const J r(reply);
    if (subTab == QLatin1String("adr")) {
        const J recent = r["adr"]["recent"];
        if (recent.objects().empty())
            return {};
        _Sec records{.title = "ADR Records", .headers = {"Drug", "Severity", "Reaction", "Patient", "Reported By", "Date"}};
        for (const json::object &record : recent.objects()) {
            const J a(record);
            // Six headers are matched by six cells, in order. The returns table below has seven,
            // because it also shows a quantity and a status, so the two row layouts cannot be
            // swapped.
            records.cells << QStringList{a["drug_name"].str(), a["severity"].str(), a["reaction_description"].str(),
                                         nameAndCode(a["patient_name"], a["patient_code"]), a["reported_by"].str(),
                                         dates(a["created_at"].value())};
        }
        return {records};
    }
    const J recent = r["returns"]["recent"];
    if (recent.objects().empty())
        return {};
    _Sec records{.title = "Return Records",
                 .headers = {"Drug", "Qty", "Reason", "Status", "Patient", "Requested By", "Date"}};
    for (const json::object &record : recent.objects()) {
        const J t(record);
        records.cells << QStringList{t["drug_name"].str(), t["quantity_returned"].str(), t["reason"].str(), t["status"].str(),
                                     nameAndCode(t["patient_name"], t["patient_code"]), t["requested_by"].str(),
                                     dates(t["created_at"].value())};
    }
    return {records};
}

QList<_Stat> stockStats(const json::object &reply, const QString &)
{
    QList<_Stat> out;
    // The tiles follow the data: one for each movement type in the reply, in its order, and none
    // when byType is empty. The type name doubles as the label once its underscores are replaced,
    // and the colour is the same for all because the types are not known in advance.
    for (const json::object &record : J(reply)["byType"].objects())
        out << _Stat{spaced(J(record)["type"]), _n(J(record)["count"]), H::sky, {}};
    return out;
}

// The log section is returned even without movements. The catalogue marks this report as
// searchable.
QList<_Sec> stockSections(const json::object &reply, const QString &)
{
    DateCells dates;
    _Sec log{.title = "Stock Movement Log", .headers = {"Date / Time", "Type", "Item", "Qty", "Reason", "Performed By"}};
    const J movements = J(reply)["movements"];
    // Each movement adds exactly one row, so the space is taken once instead of growing during the
    // loop. The cast gives reserve the signed size type it expects.
    log.cells.reserve(qsizetype(movements.size()));
    for (const json::object &record : movements.objects()) {
        const J m(record);
        const QString sku = m["sku"].str();
        QString item = m["item_name"].str();
        // The stock code is added only when there is one, so an item without it does not end in
        // empty brackets. Gauze with the code G12 reads "Gauze (G12)".
        if (!sku.isEmpty())
            item += QStringLiteral(" (") + sku + QLatin1Char(')');
        // Quantity and unit share a cell, as in "20 box". Reason and performer go through orDash,
        // so a blank one is visibly blank and not an empty cell.
        log.cells << QStringList{dates(m["created_at"].value(), true), m["type"].str(), item,
                                 m["qty"].str() + QLatin1Char(' ') + m["unit"].str(), orDash(m["reason"]),
                                 orDash(m["performed_by"])};
    }
    return {log};
}

// The catalogue marks this report as having no date range and sends only the site, so the two
// counts belong to no chosen period.
QList<_Stat> lowStockStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Low Stock Items", _s(r["totalLowStock"]), H::amber, {}}, {"Out of Stock", _s(r["outOfStock"]), H::red, {}}};
}

// No level is compared in this function: each item in the reply becomes a row, and the server
// decides which items belong in the list.
QList<_Sec> lowStockSections(const json::object &reply, const QString &)
{
    _Sec items{.title = "Items below reorder level", .headers = {"Item", "SKU", "Category", "Current stock", "Reorder level"}};
    for (const json::object &record : J(reply)["items"].objects()) {
        const J i(record);
        // The reorder level is shown as a threshold, so a level of 20 reads "≥20", next to the
        // current stock with its unit.
        items.cells << QStringList{i["name"].str(), i["sku"].str(), i["category_name"].str(),
                                   i["current_stock"].str() + QLatin1Char(' ') + i["unit"].str(),
                                   QStringLiteral("≥") + i["reorder_level"].str()};
    }
    return {items};
}

} // namespace Reports
