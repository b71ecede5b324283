// Outpatient and clinical reports: visits, triage, consultations and diagnoses, referrals, and the
// HIV cohort.
#include "screens/reports/report_builders.h"

#include "kit/palette.h"

namespace Reports {

namespace H = KitColors::FigureHues;

namespace {

// "name (ROLE SPACED)" over a decimal count: the clinician bar lists.
QList<BarPair> byPerson(J list, const char *nameKey, const char *countKey)
{
    // One bar per object of the list, in the list's own order: nothing is sorted, merged or cut
    // off here.
    QList<BarPair> out;
    for (const json::object &record : list.objects()) {
        const J r(record);
        // The label always carries the role in brackets, so two people of the same name but
        // different roles stay apart. The final false marks a plain count; wholeBar in the finance
        // builders passes true for rounded money.
        out << BarPair{r[nameKey].str() + QStringLiteral(" (") + spaced(r["role"]) + QLatin1Char(')'), r[countKey].num(), false};
    }
    return out;
}

} // namespace

QList<_Stat> opdStats(const json::object &reply, const QString &)
{
    const J r(reply);
    // The empty braces leave a card without its extra text, the field financeStats fills with the
    // invoice count.
    return {{"Total Visits", _s(r["totalVisits"]), H::sky, {}},
            {"OPD Visits", _s(r["opdVisits"]), H::blue, {}},
            {"Walk-in Requests", _s(r["selfRequestVisits"]), H::violet, {}},
            {"Unique Patients", _s(r["uniquePatients"]), H::emerald, {}}};
}

QList<_Sec> opdSections(const json::object &reply, const QString &)
{
    const J r(reply);
    _Sec status{.title = "Visit Status Breakdown", .headers = {"Status", "Count"}};
    // In the reply's own key order (the JSON object keeps it), each count as written.
    if (r["statusBreakdown"].isObject())
        for (const auto &entry : r["statusBreakdown"].object()) {
            // The key's length goes with its pointer, so the conversion ends with the key and does
            // not rely on a terminating zero.
            QString code = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
            // Every underscore goes and the case stays: IN_PROGRESS becomes "IN PROGRESS".
            code.replace(QLatin1Char('_'), QLatin1Char(' '));
            status.cells << QStringList{code, J(entry.value()).str()};
        }
    // Both sections are returned even when the reply has nothing for them; without a
    // statusBreakdown object the table keeps its headers and has no rows. referralsSections leaves
    // empty sections out instead.
    return {{.top = _tp(r["topServices"], "name"), .title = "Top Services"}, status};
}

QList<_Stat> triageStats(const json::object &reply, const QString &)
{
    const J r(reply);
    // An average that is missing or exactly zero shows as a dash with no unit; anything else is
    // shown as the reply writes it with the unit attached, so 36.8 becomes "36.8°C". The units for
    // pulse bring their own leading space.
    auto measure = [](J value, const QString &unit) {
        return !value.has() || isNumberZero(value) ? QStringLiteral("—") : value.str() + unit;
    };
    return {{"Total Triages", _s(r["total"]), H::sky, {}},
            {"Unique Patients", _s(r["uniquePatients"]), H::emerald, {}},
            {"Avg. Temperature", measure(r["avgTemp"], QStringLiteral("°C")), H::amber, {}},
            {"Avg. Pulse", measure(r["avgPulse"], QStringLiteral(" bpm")), H::violet, {}}};
}

QList<_Sec> triageSections(const json::object &reply, const QString &)
{
    // The nurse and doctor lists name their fields differently, so the keys are passed in; they
    // must match the reply's spelling exactly.
    return {{.top = byPerson(J(reply)["byNurse"], "nurse_name", "triage_count"), .title = "Triages by Nurse / Clinician"}};
}

QList<_Stat> clinicalStats(const json::object &reply, const QString &)
{
    const J r(reply);
    // The number of doctors is taken from the byDoctor list itself, the same list clinicalSections
    // draws its bars from, so card and chart follow one source.
    return {{"Total Consultations", _s(r["totalConsultations"]), H::sky, {}},
            {"Unique Patients", _s(r["uniquePatients"]), H::emerald, {}},
            {"Doctors Active", QString::number(countOf(r["byDoctor"])), H::violet, {}}};
}

QList<_Sec> clinicalSections(const json::object &reply, const QString &)
{
    const J r(reply);
    QList<BarPair> diagnoses;
    for (const json::object &record : r["topDiagnoses"].objects()) {
        const J d(record);
        const QString code = d["icd_code"].str();
        // Code B54 with the description Malaria gives "B54 — Malaria"; a missing or empty code
        // gives the description alone, so no label starts with a stray dash.
        const QString label = d["icd_code"].has() && !code.isEmpty() ? code + QStringLiteral(" — ") + d["description"].str()
                                                                     : d["description"].str();
        diagnoses << BarPair{label, d["count"].num(), false};
    }
    return {{.top = byPerson(r["byDoctor"], "doctor_name", "consultations"), .title = "Consultations by Doctor"},
            {.top = diagnoses, .title = "Top Diagnoses"}};
}

QList<_Stat> referralsStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Total Referrals", _s(r["total"]), H::sky, {}},
            {"Confirmed", _s(r["confirmed"]), H::green, {}},
            {"Completed", _s(r["completed"]), H::emerald, {}},
            {"Cancelled", _s(r["cancelled"]), H::red, {}}};
}

QList<_Sec> referralsSections(const json::object &reply, const QString &)
{
    const J r(reply);
    QList<_Sec> out;
    // Each section is added only when its list holds a record, so the result has two, one or no
    // sections, and a caller cannot rely on a section's position.
    if (!r["byType"].objects().empty())
        out << _Sec{.top = _tp(r["byType"], "booking_type"), .title = "By Type"};
    if (!r["byDestination"].objects().empty())
        out << _Sec{.top = _tp(r["byDestination"], "to_site"), .title = "Top Destinations"};
    return out;
}

QList<_Stat> hivCohortStats(const json::object &reply, const QString &)
{
    const J r(reply);
    // The rate is the reply's own figure, not worked out from the suppressed count below. Unlike
    // the averages in triageStats, only a missing rate turns into a dash: a rate of 0 is a real
    // result and shows as "0%".
    const J rate = r["vlSuppressionRate"];
    return {{"Total Ever Enrolled", _n(r["totalEverEnrolled"]), H::sky, {}},
            {"Currently Active on ART", _n(r["currentlyActive"]), H::green, {}},
            {"New This Quarter", _n(r["newThisQuarter"]), H::blue, {}},
            {"Lost to Follow-Up", _n(r["lostToFollowUp"]), H::amber, {}},
            {"Deaths", _n(r["dead"]), H::red, {}},
            {"Transferred Out", _n(r["transferredOut"]), H::violet, {}},
            {"TB / HIV Co-infected", _n(r["tbCoinfected"]), H::red, {}},
            {"PMTCT / ANC Linked", _n(r["pmtctLinked"]), H::rose, {}},
            {"First-Line Regimen", _n(r["onFirstLine"]), H::green, {}},
            {"Second-Line Regimen", _n(r["onSecondLine"]), H::amber, {}},
            {"Third-Line Regimen", _n(r["onThirdLine"]), H::red, {}},
            {"Virally Suppressed", _n(r["vlSuppressed"]), H::emerald, {}},
            {"VL Suppression Rate", rate.has() ? rate.str() + QLatin1Char('%') : QStringLiteral("—"), H::emerald, {}},
            {"CD4 < 200 cells/mm³", _n(r["cd4Below200"]), H::red, {}}};
}

QList<_Sec> hivCohortSections(const json::object &reply, const QString &)
{
    const J r(reply);
    // With no regimens there is no section at all, rather than a table of headers alone.
    if (r["regimenBreakdown"].objects().empty())
        return {};
    _Sec regimens{.title = "Regimen Distribution", .headers = {"Regimen", "Line", "Patients"}};
    for (const json::object &record : r["regimenBreakdown"].objects()) {
        const J g(record);
        // Cells are tied to the headers by position only, so a change to one list's order must be
        // made in the other too.
        regimens.cells << QStringList{g["regimenName"].str(), g["regimenLine"].str(), g["count"].str()};
    }
    return {regimens};
}

} // namespace Reports
