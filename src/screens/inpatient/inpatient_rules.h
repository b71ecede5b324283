// The ward office's pure rules: how its records' numbers, dates and stays read, the catalogue
// picker's match, the names new beds get, occupancy, and the imported history's filters. No
// widgets here, so every rule is tested on its own.
#pragma once

#include "core/common.h"
#include "kit/palette.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace InpatientRules {

// A whole number: the value's text as an integer, else as a decimal rounded halves away from
// zero, else 0 (none reads as 0).
qint64 _i(const json::value *value);
inline qint64 _i(const json::value &value) { return _i(&value); }
// The same rule for a typed text.
qint64 wholeOf(const QString &text);
// The typed text read as a whole number, none when it is not one ("12.5", "", "x").
std::optional<qint64> strictWhole(const QString &text);

// Money text without currency: rounded (halves away from zero), grouped by "," and "-" only in
// front of a number that is not 0 once rounded (-0.4 gives "0").
QString _fmt(double number);
QString _fmt(Money amount);

// Local "M/D/YYYY, HH:MM"; "—" when the value is no date-time.
QString _dt(const json::value *value);
inline QString _dt(const json::value &value) { return _dt(&value); }
// Local "YYYY-MM-DD"; "" when the value is no date-time.
QString _ld(const json::value *value);
inline QString _ld(const json::value &value) { return _ld(&value); }

// Whole 24-hour periods of the stay, plus one, at least 1: from admissionDate (now when
// unreadable) to dischargeDate when DISCHARGED with a readable one, else to now.
qint64 _days(const json::object &admission, const QDateTime &now);
// A past stay's days, held within 1 and 100000; none unless both dates read.
std::optional<qint64> pastStay(const json::object &admission);

// The pieces of an imported item's notes, split at every ":".
QStringList _noteParts(const json::object &item);

// How many catalogue rows a search shows at most.
inline constexpr size_t kPickerRows = 50;

// The indices of the catalogue records whose name holds the trimmed query, case-insensitively;
// at most 50, in order; none for a blank query.
std::vector<int> pickerMatches(const Records &records, const QString &query);

// ---- Bed names -----------------------------------------------------------------------------
// "Number of Beds" held within 0 and 50 (unreadable: 0).
int newWardBedCount(const QString &text);
// "How Many" held within 1 and 20 (unreadable: 1).
int addBedCount(const QString &text);
// "Start From": a whole number of at least 1, else 1.
qint64 startFrom(const QString &text);
// prefix (trimmed) + (start + i) for i below n.
QStringList bedNames(const QString &prefix, qint64 start, int n);
// "Will create 7 beds: B1, B2, B3, B4, B5, B6 … B7"; for n = 0 the hint to set a number.
QString newWardPreview(const QStringList &names);
// The edit dialog's line about the change of the bed count from `current` to the typed text.
QString resizeMessage(qint64 current, const QString &typed);

// ---- Occupancy -----------------------------------------------------------------------------
// occupied / total × 100 rounded, held within 0 and 100; 0 when total is below 1.
int occupancyPercent(qint64 occupied, qint64 total);
// The ward card's percentage, from the dashboard summary's entry for the ward (or its own
// totalBeds when the summary has none).
int wardOccupancy(const json::object &ward, const json::object *dashboard);
// The bar's tone: above 80 red, above 50 amber, else the base.
enum class BarTone { Base, Amber, Red };
BarTone barTone(int percent);

// ---- Imported history --------------------------------------------------------------------
struct HistoryFilters
{
    QString round, from, to, legacy; // as typed; read trimmed (round and legacy in lower case)
    bool any() const;
    bool datesOrLegacy() const;
    // Trimmed, the round and legacy number in lower case: as keysPass reads them.
    HistoryFilters normalized() const;
};
bool itemPasses(const json::object &item, const HistoryFilters &filters);
bool bookingPasses(const json::object &booking, const HistoryFilters &filters);
// What the filters read of one record, worked out once when the history arrives: the round (the
// notes' third piece) and the legacy number in lower case, the local day; and what its badges
// show: the type's label and the status.
struct HistoryKeys
{
    QString round, day, legacy, type, status;
};
// _ld over a whole list, each UTC quarter hour's day read once.
class DayReader
{
public:
    QString operator()(const json::value *value) { return m_days(value, [](const json::value *v) { return _ld(v); }); }

private:
    QuarterHourDays m_days;
};
// A local day "2025-03-07" as numericDate shows it ("3/7/2025"); "—" for no day.
QString numericDay(const QString &day);
// The numeric local dates of one list's records under `key`, each read when a table first asks
// for it (the rows it measures and paints, never all of them) and kept, through one DayReader.
class ListDates
{
public:
    void reset(SharedRecords list, const char *key);
    // The date of `record`, one of the list's; another record is read on its own.
    QString of(const json::object &record);

private:
    SharedRecords m_list;
    const char *m_key = "";
    std::vector<QString> m_texts;
    DayReader m_days;
};
HistoryKeys itemKeys(const json::object &item);
HistoryKeys itemKeys(const json::object &item, DayReader &days);
HistoryKeys bookingKeys(const json::object &booking);
HistoryKeys bookingKeys(const json::object &booking, DayReader &days);
// The normalized filters over those keys; the round counts only for items.
bool keysPass(const HistoryKeys &keys, const HistoryFilters &filters, bool withRound);
// "Consumable" for CONSUMABLE, "Prescription" for PRESCRIPTION, others unchanged.
QString historyTypeLabel(const QString &piece);

// ---- Prescribing quantity ----------------------------------------------------------------
// Doses a day of a typed frequency: the known texts, "A x B", "N times", the od/bd/tds/tid/qid
// words, else 1.
double _freqPerDay(const QString &frequency);
// Days of a typed duration: its first number, times 7 for weeks and 30 for months, rounded
// halves away from zero; 0 without a number.
qint64 _durDays(const QString &duration);
// The quantity to dispense, 1 to 1,000,000: doses (per day × days), or for "ml" with a dose the
// millilitres, or bottles when a bottle size is given. A step that is not finite gives the
// bound it ran past.
qint64 _autoQty(const QString &dosage, const QString &unit, const QString &frequency, const QString &duration, double bottle);
// The frequency texts the prescribing dialog suggests, in order.
const QStringList &frequencySuggestions();
// A typed quantity that may be sent: a whole number of at least 1.
std::optional<qint64> prescribedQty(const QString &text);

// ---- Fluid balance --------------------------------------------------------------------------
struct FluidTotals
{
    qint64 intake = 0, output = 0;
    qint64 net() const { return intake - output; }
};
// Entries whose entryType is exactly "INTAKE" add to the intake, all others to the output, each
// by _i of its volumeMl.
FluidTotals fluidTotals(const Records &entries);
// "+300 mL", "+0 mL", "-250 mL".
QString netText(qint64 net);
// The net box turns red beyond 1000 mL either way.
inline bool netOutOfRange(qint64 net) { return net > 1000 || net < -1000; }
// A volume that may be recorded: a whole number of mL above 0.
std::optional<qint64> recordableVolume(const QString &text);

// The chart status colours of a dose, a care plan or a prescription.
KitColors::Tone chartStatusTone(const QString &status);

// "s" unless the count is 1.
inline QString plural(qint64 n) { return n == 1 ? QString() : QStringLiteral("s"); }

// The site value the loaders send: the site's id, or the text "null" when none is known.
inline QString siteText(const std::optional<QString> &site) { return site.value_or(QStringLiteral("null")); }

} // namespace InpatientRules
