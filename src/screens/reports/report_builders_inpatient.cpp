// Inpatient, nursing and theatre reports: admissions and stays, the ward census, medication
// rounds, notes and care plans, and operations.
#include "screens/reports/report_builders.h"

#include "core/common.h"
#include "kit/palette.h"

namespace Reports {

namespace H = KitColors::FigureHues;

// Each tile reads one top-level field of the reply. A count that is missing shows as "—" through
// _s, so an unknown figure cannot be taken for zero. The second argument is the sub-tab, left
// unnamed because the catalogue gives this report no tabs.
QList<_Stat> ipdStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Admissions", _s(r["admissionsInPeriod"]), H::sky, QStringLiteral("in period")},
            {"Discharges", _s(r["dischargesInPeriod"]), H::green, QStringLiteral("in period")},
            {"Current Inpatients", _s(r["currentInpatients"]), H::amber, QStringLiteral("active now")},
            {"Avg. Length of Stay", r["avgLengthOfStay"].str() + QStringLiteral(" days"), H::violet,
             QStringLiteral("discharged patients")}};
}

// With no ward records the list of sections is empty, so an export made by tableRows ends after
// the tiles instead of carrying a heading with nothing under it.
QList<_Sec> ipdSections(const json::object &reply, const QString &)
{
    const J wards = J(reply)["wardBreakdown"];
    if (wards.objects().empty())
        return {};
    _Sec table{.title = "Current Inpatients by Ward", .headers = {"Ward", "Patients"}};
    for (const json::object &record : wards.objects())
        table.cells << QStringList{J(record)["ward"].str(), J(record)["count"].str() + QStringLiteral(" patients")};
    return {table};
}

// The last tile counts the records of periodAdmissions, the same list that ipdCensusSections
// prints, so the tile and the table always agree. A count is a number in every case, so this tile
// shows "0" where its neighbours would show "—".
QList<_Stat> ipdCensusStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Currently Admitted", _s(r["currentlyAdmitted"]), H::sky, {}},
            {"Avg LOS (days)", _s(r["avgLosDays"]), H::violet, {}},
            {"Discharges in Period", _s(r["dischargesInPeriod"]), H::green, {}},
            {"Admissions in Period", QString::number(countOf(r["periodAdmissions"])), H::emerald, {}}};
}

// The two tables are independent: each is added only when its own list has records, so the result
// holds none, one or both, with the wards first.
QList<_Sec> ipdCensusSections(const json::object &reply, const QString &)
{
    DateCells dates;
    const J r(reply);
    QList<_Sec> out;
    if (!r["wardSummary"].objects().empty()) {
        _Sec wards{.title = "Ward Occupancy", .headers = {"Ward", "Occupied", "Total Beds", "Available"}};
        for (const json::object &record : r["wardSummary"].objects()) {
            const J w(record);
            // Cells are matched to headers by position alone, so a new column needs its header and
            // its cell at the same place. Free beds come from the reply and are not worked out
            // from total less occupied.
            wards.cells << QStringList{w["ward_name"].str(), w["occupied"].str(), w["total_beds"].str(),
                                       w["available_beds"].str() + QStringLiteral(" available")};
        }
        out << wards;
    }
    if (!r["periodAdmissions"].objects().empty()) {
        _Sec admissions{.title = "Admissions in Period", .headers = {"Patient", "Ward", "Status", "Admitted"}};
        for (const json::object &record : r["periodAdmissions"].objects()) {
            const J a(record);
            // The code is put in brackets after the name by nameAndCode, which keeps patients with
            // the same name apart within one column.
            admissions.cells << QStringList{nameAndCode(a["patient_name"], a["patient_code"]), a["ward_name"].str(),
                                            a["status"].str(), dates(a["admission_date"].value(), true)};
        }
        out << admissions;
    }
    return out;
}

// The sub-tab picks which part of the reply is read. "mar" and "notes" are tested by name, and
// everything else, "careplans" included, falls through to the care plans. Figures go through _n,
// so a missing one reads "0" and not "—".
QList<_Stat> nursingStats(const json::object &reply, const QString &subTab)
{
    const J r(reply);
    if (subTab == QLatin1String("mar")) {
        const J mar = r["mar"];
        // The percent sign is added after _n has filled in a missing rate, so the tile then reads
        // "0%".
        return {{"Total Scheduled", _n(mar["total_scheduled"]), H::sky, {}},
                {"Administered", _n(mar["administered"]), H::green, {}},
                {"Missed", _n(mar["missed"]), H::red, {}},
                {"Compliance Rate", _n(mar["compliance_rate"]) + QLatin1Char('%'), H::emerald, {}}};
    }
    if (subTab == QLatin1String("notes")) {
        const J notes = r["notes"];
        // Note Types counts the records of byType, one for each type listed, and not the notes
        // themselves: 40 notes spread over three records give 3.
        return {{"Total Notes", _n(notes["total"]), H::sky, {}},
                {"Vital Recordings", _n(notes["vitalRecordings"]), H::violet, {}},
                {"Note Types", QString::number(countOf(notes["byType"])), H::emerald, {}}};
    }
    const J plans = r["carePlans"];
    // The reply has no single field for active plans, so the figure is searched for in the status
    // breakdown. It starts at "0" because a breakdown without an ACTIVE record has to show zero.
    QString active = QStringLiteral("0");
    // A match needs a JSON string that reads exactly ACTIVE, in capitals. The first one wins and
    // ends the search, so counts of repeated records are not added up.
    for (const json::object &record : plans["byStatus"].objects())
        if (J(record)["status"].str() == QLatin1String("ACTIVE") && J(record)["status"].isString()) {
            active = _n(J(record)["count"]);
            break;
        }
    return {{"Total Care Plans", _n(plans["total"]), H::sky, {}}, {"Active Plans", active, H::green, {}}};
}

// Tabs are chosen as in nursingStats, and the two functions must keep the same names and the same
// fallback, or the tiles and the tables would describe different tabs. The "mar" tab leaves out a
// part whose list is empty, while the other two tabs return their one section in any case.
QList<_Sec> nursingSections(const json::object &reply, const QString &subTab)
{
    const J r(reply);
    if (subTab == QLatin1String("mar")) {
        const J mar = r["mar"];
        QList<_Sec> out;
        if (!mar["byNurse"].objects().empty()) {
            _Sec nurses{.title = "Per-Nurse MAR Compliance",
                        .headers = {"Nurse", "Scheduled", "Administered", "Missed", "Compliance"}};
            for (const json::object &record : mar["byNurse"].objects()) {
                const J n(record);
                // Compliance per nurse is printed as the reply gives it, with a percent sign
                // added. It is not recalculated from the scheduled and administered columns beside
                // it.
                nurses.cells << QStringList{n["nurse_name"].str(), n["total"].str(), n["administered"].str(), n["missed"].str(),
                                            n["compliance_rate"].str() + QLatin1Char('%')};
            }
            out << nurses;
        }
        if (!mar["byStatus"].objects().empty())
            out << _Sec{.top = _tp(mar["byStatus"], "status"), .title = "Status Breakdown"};
        return out;
    }
    if (subTab == QLatin1String("notes"))
        return {{.top = _tp(r["notes"]["byType"], "note_type"), .title = "Notes by Type"}};
    return {{.top = _tp(r["carePlans"]["byStatus"], "status"), .title = "Care Plans by Status"}};
}

// Total, completed and cancelled have fixed tiles, with "—" for a missing value. Booked and in
// progress are added only when the reply carries them, so the number of tiles runs from three to
// five.
QList<_Stat> theaterStats(const json::object &reply, const QString &)
{
    const J s = J(reply)["summary"];
    QList<_Stat> out{{"Total", _s(s["total"]), H::sky, {}},
                     {"Completed", _s(s["completed"]), H::green, {}},
                     {"Cancelled", _s(s["cancelled"]), H::red, {}}};
    if (s["booked"].has())
        out << _Stat{"Booked", _s(s["booked"]), H::amber, {}};
    if (s["in_progress"].has())
        out << _Stat{"In Progress", _s(s["in_progress"]), H::violet, {}};
    return out;
}

// All four sections are returned even when their lists are empty, unlike in ipdCensusSections, so
// their order and number stay the same for every reply.
QList<_Sec> theaterSections(const json::object &reply, const QString &)
{
    DateCells dates;
    const J r(reply);
    // Both the surgeon table and the bookings table use this, so work without a surgeon carries
    // the same label in each. The choice rests on has() and not on whether the text is blank.
    auto orUnassigned = [](J surgeon) { return surgeon.has() ? surgeon.str() : QStringLiteral("Unassigned"); };
    _Sec procedures{.title = "Top Procedures", .headers = {"Procedure", "Total", "Completed", "Cancelled"}};
    for (const json::object &record : r["topProcedures"].objects()) {
        const J p(record);
        procedures.cells << QStringList{p["procedure_name"].str(), p["total"].str(), p["completed"].str(), p["cancelled"].str()};
    }
    _Sec surgeons{.title = "By Surgeon", .headers = {"Surgeon", "Total", "Completed"}};
    for (const json::object &record : r["bySurgeon"].objects()) {
        const J s(record);
        surgeons.cells << QStringList{orUnassigned(s["surgeon_name"]), s["total"].str(), s["completed"].str()};
    }
    // The twelve months in this title and the fifty bookings in the next one are not enforced by
    // the loops. They print every record the reply holds, in the order it holds them.
    _Sec months{.title = "Monthly Trend (last 12 months)", .headers = {"Month", "Total", "Completed"}};
    for (const json::object &record : r["byMonth"].objects()) {
        const J m(record);
        months.cells << QStringList{m["month"].str(), m["total"].str(), m["completed"].str()};
    }
    _Sec recent{.title = "Recent Bookings (last 50)", .headers = {"Date", "Patient", "Procedure", "Theatre", "Surgeon", "Status"}};
    for (const json::object &record : r["recent"].objects()) {
        const J b(record);
        // A booking without a theatre gets "—" to keep its cell. Dropping the cell would move the
        // surgeon and the status one column to the left.
        recent.cells << QStringList{dates(b["scheduled_for"].value()), nameAndCode(b["patient_name"], b["patient_code"]),
                                    b["procedure_name"].str(), b["theatre_name"].has() ? b["theatre_name"].str() : QStringLiteral("—"),
                                    orUnassigned(b["surgeon_name"]), b["status"].str()};
    }
    return {procedures, surgeons, months, recent};
}

} // namespace Reports
