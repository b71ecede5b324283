/*
 * Turns the texts and JSON values of ward records into the numbers, dates, labels and quantities
 * that screens show or send, with a set fallback for input that does not read. The history filters
 * work in two steps: itemKeys or bookingKeys reduces a record to HistoryKeys, and keysPass
 * compares those with normalized filters, so a list can be keyed once and filtered many times. A
 * dispensing quantity runs from _freqPerDay and _durDays through _autoQty to clampQty, which holds
 * the bounds. ListDates keeps state between calls and needs reset() before it can cache a list's
 * dates.
 */
#include "screens/inpatient/inpatient_rules.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <string_view>

#include <QRegularExpression>

namespace InpatientRules {

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// Works from the right, so an inserted comma does not shift the places still to come: "1234567"
// becomes "1234,567", then "1,234,567". It expects bare digits, since a minus sign would be
// counted as one ("-123" would give "-,123"); both _fmt functions add the sign afterwards.
QString groupDigits(QString digits)
{
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

} // namespace

qint64 wholeOf(const QString &raw)
{
    // The integer reading comes first because a double cannot hold every whole number above 2^53.
    // Only text that fails it is read as a decimal: "12.5" gives 13 and "-12.5" gives -13.
    const QString text = raw.trimmed();
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double d = text.toDouble(&ok);
    // Casting a double outside the range of qint64 is undefined, so anything past 9.0e18, a little
    // below that limit, reads as 0.
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e18)
        return 0;
    return static_cast<qint64>(std::round(d));
}

// Has no decimal fallback, unlike wholeOf. prescribedQty and recordableVolume build on it, so a
// typed "2.5" is refused instead of being rounded to 3.
std::optional<qint64> strictWhole(const QString &text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return whole;
}

qint64 _i(const json::value *value) { return wholeOf(J(value).str()); }

QString _fmt(double number)
{
    if (!std::isfinite(number))
        return QStringLiteral("0");
    const double rounded = std::round(number);
    if (rounded == 0)
        return QStringLiteral("0");
    // Format 'f' keeps large numbers out of exponent notation. The sign is taken off for the
    // grouping and put back after it: -1234.5 rounds to -1235, groups as "1,235" and returns
    // "-1,235".
    const QString digits = groupDigits(QString::number(std::fabs(rounded), 'f', 0));
    return rounded < 0 ? QLatin1Char('-') + digits : digits;
}

QString _fmt(Money amount)
{
    const std::int64_t whole = amount.wholeShillings();
    if (whole == 0)
        return QStringLiteral("0");
    const QString digits = groupDigits(QString::number(whole < 0 ? -whole : whole));
    return whole < 0 ? QLatin1Char('-') + digits : digits;
}

QString _dt(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).has() ? parseDate(J(value).str()) : std::nullopt;
    if (!at)
        return QStringLiteral("—");
    return at->toString(QStringLiteral("M/d/yyyy, HH:mm"));
}

// The zero-padded form matters beyond display: keysPass compares these days as plain text, and
// numericDay reads the year, month and day by their positions.
QString _ld(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).has() ? parseDate(J(value).str()) : std::nullopt;
    return at ? at->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

qint64 _days(const json::object &admission, const QDateTime &now)
{
    const json::value *admitted = J(admission)["admissionDate"].value();
    std::optional<QDateTime> start = admitted ? parseDate(J(admitted).str()) : std::nullopt;
    QDateTime end = now;
    if (str(admission, "status") == QLatin1String("DISCHARGED")) {
        const json::value *discharged = J(admission)["dischargeDate"].value();
        if (const std::optional<QDateTime> d = discharged ? parseDate(J(discharged).str()) : std::nullopt)
            end = *d;
    }
    // A stay of 47 hours holds one whole period and counts as 2 days; at 48 hours it becomes 3. An
    // unreadable admission date makes the start equal to now.
    const qint64 elapsedMs = (start ? *start : now).msecsTo(end);
    const qint64 days = elapsedMs / 86'400'000 + 1; // toward zero, as whole 24-hour periods
    // An admission dated after the end gives a negative span: -30 hours divides to -1, plus one is
    // 0, and the result is held at 1.
    return days < 1 ? 1 : days;
}

// Looks at the two dates alone, not at the status, and never falls back to the present as _days
// does. A discharge dated before the admission gives 1.
std::optional<qint64> pastStay(const json::object &admission)
{
    const std::optional<QDateTime> in = parseDate(str(admission, "admissionDate"));
    const std::optional<QDateTime> out = parseDate(str(admission, "dischargeDate"));
    if (!in || !out)
        return std::nullopt;
    const qint64 days = in->msecsTo(*out) / 86'400'000 + 1;
    return std::clamp<qint64>(days, 1, 100000);
}

// Empty pieces are kept and empty notes still give one empty piece, so a reader has to check the
// size before using the second or third, as itemKeys does.
QStringList _noteParts(const json::object &item) { return str(item, "notes").split(QLatin1Char(':')); }

std::vector<int> pickerMatches(const Records &records, const QString &query)
{
    std::vector<int> out;
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return out;
    // The scan stops as soon as the list is full, so a broad query gives the first matches in
    // catalogue order. The results are indices, valid only for the same unchanged records.
    for (int i = 0; i < int(records.size()) && out.size() < kPickerRows; ++i)
        if (str(records[size_t(i)], "name").toLower().contains(needle))
            out.push_back(i);
    return out;
}

int newWardBedCount(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // Clamped while still 64 bits wide, so a huge number becomes 50 and does not wrap when
    // narrowed to int. Text too long even for 64 bits counts as unreadable.
    return ok ? int(std::clamp<qint64>(n, 0, 50)) : 0;
}

int addBedCount(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // Adding means at least one bed, so 0, a negative number and unreadable text all give 1, while
    // 35 gives 20.
    return ok ? int(std::clamp<qint64>(n, 1, 20)) : 1;
}

qint64 startFrom(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= 1 ? n : 1;
}

// Prefix "B", start 5 and n 3 give B5, B6 and B7. Trimming also removes a space meant as a
// separator: "Bed " gives "Bed5". An n of 0 gives an empty list, for which newWardPreview shows
// its hint.
QStringList bedNames(const QString &prefix, qint64 start, int n)
{
    QStringList names;
    const QString p = prefix.trimmed();
    for (int i = 0; i < n; ++i)
        names << p + QString::number(start + i);
    return names;
}

QString newWardPreview(const QStringList &names)
{
    const qsizetype n = names.size();
    if (n == 0)
        return QStringLiteral("Set a number above to auto-create beds when ward is saved");
    QString text = QStringLiteral("Will create %1 bed%2: ").arg(n).arg(plural(n));
    // The names are appended after the arg() calls, so a "%1" typed in a prefix is not taken for a
    // placeholder. Up to six names are listed in full; from seven on, the last one follows the
    // ellipsis.
    text += names.mid(0, 6).join(QStringLiteral(", "));
    if (n >= 7)
        text += QStringLiteral(" … ") + names.last();
    return text;
}

QString resizeMessage(qint64 current, const QString &typed)
{
    bool ok = false;
    qint64 t = typed.trimmed().toLongLong(&ok);
    // Unreadable text, an emptied field included, counts as 0: with 5 beds now, the line says that
    // 5 will be removed.
    if (!ok)
        t = 0;
    if (t == current)
        return QStringLiteral("Currently %1 bed%2 — no change").arg(current).arg(plural(current));
    if (t > current)
        return QStringLiteral("+%1 bed%2 will be added").arg(t - current).arg(plural(t - current));
    return QStringLiteral("%1 available bed%2 will be removed").arg(current - t).arg(plural(current - t));
}

int occupancyPercent(qint64 occupied, qint64 total)
{
    if (total < 1)
        return 0;
    // 7 of 9 beds is 77.8 and shows as 78. More patients than beds, such as 11 of 10, is held at
    // 100.
    const double p = std::round(double(occupied) / double(total) * 100.0);
    return int(std::clamp(p, 0.0, 100.0));
}

int wardOccupancy(const json::object &ward, const json::object *dashboard)
{
    const json::object *entry = nullptr;
    if (dashboard)
        for (const json::object &w : J(*dashboard)["wards"].objects())
            if (str(w, "id") == str(ward, "id")) {
                entry = &w;
                break;
            }
    // Without a dashboard entry nothing is known to be occupied, so the ward shows 0 percent. The
    // first entry with the ward's id is the one used.
    const qint64 occupied = entry ? _i(J(*entry)["occupied_beds"].value()) : 0;
    const qint64 total = entry ? _i(J(*entry)["actual_beds"].value()) : _i(J(ward)["totalBeds"].value());
    return occupancyPercent(occupied, total);
}

BarTone barTone(int percent)
{
    // Both limits are exclusive: 80 is still Amber and 50 is still Base.
    if (percent > 80)
        return BarTone::Red;
    if (percent > 50)
        return BarTone::Amber;
    return BarTone::Base;
}

bool HistoryFilters::any() const
{
    return !round.trimmed().isEmpty() || datesOrLegacy();
}

// Leaves the round out, the one filter that bookings do not have: bookingPasses calls keysPass
// with withRound false.
bool HistoryFilters::datesOrLegacy() const
{
    return !from.trimmed().isEmpty() || !to.trimmed().isEmpty() || !legacy.trimmed().isEmpty();
}

QString numericDay(const QString &day)
{
    // "yyyy-MM-dd" as _ld writes it; the numbers without their leading zeros.
    bool ok = day.size() == 10 && day.at(4) == QLatin1Char('-') && day.at(7) == QLatin1Char('-');
    const int year = ok ? QStringView(day).left(4).toInt(&ok) : 0;
    const int month = ok ? QStringView(day).mid(5, 2).toInt(&ok) : 0;
    const int date = ok ? QStringView(day).mid(8, 2).toInt(&ok) : 0;
    // Numbers that read can still name no day: "2025-13-01" has the right shape but fails
    // isValid().
    if (!ok || !QDate(year, month, date).isValid())
        return QStringLiteral("—");
    return QString::number(month) + QLatin1Char('/') + QString::number(date) + QLatin1Char('/') + QString::number(year);
}

// List, key, texts and day reader change together, because each text belongs to the record at the
// same index. Only the pointer to the key is kept, so the key must outlive this object, as a
// string literal does.
void ListDates::reset(SharedRecords list, const char *key)
{
    m_list = std::move(list);
    m_key = key;
    m_texts.assign(m_list ? m_list->size() : 0, QString());
    m_days = DayReader();
}

QString ListDates::of(const json::object &record)
{
    const std::optional<size_t> place = m_list ? placeIn(*m_list, record) : std::nullopt;
    if (!place)
        return numericDate(J(record)[m_key].value());
    QString &text = m_texts[*place];
    // A null text marks a slot not read yet. numericDay returns a date or a dash and never a null
    // string, so each slot is filled only once, even for a record without a date.
    if (text.isNull())
        text = numericDay(m_days(J(record)[m_key].value()));
    return text;
}

// Of the notes' pieces the second is the type and the third the round: "x:CONSUMABLE:R2" gives the
// label "Consumable" and the round "r2". Round and legacy number are lowered to meet the
// normalized filters, while type and status keep their case for the badges. The values are
// positional and must follow the field order of HistoryKeys.
HistoryKeys itemKeys(const json::object &item, DayReader &days)
{
    const QStringList parts = _noteParts(item);
    return HistoryKeys{parts.size() >= 3 ? parts[2].toLower() : QString(), days(J(item)["created_at"].value()),
                       str(item, "legacy_admission_no").toLower(), historyTypeLabel(parts.size() >= 2 ? parts[1] : QString()),
                       str(item, "status")};
}

// For a single record; its reader is dropped at once. For a whole list, pass one shared DayReader
// so that days already worked out are used again.
HistoryKeys itemKeys(const json::object &item)
{
    DayReader days;
    return itemKeys(item, days);
}

// A booking's day is the one it is scheduled for, not the one it was created on. Its round stays
// empty, so keysPass must be called with withRound false, or any round filter would reject every
// booking.
HistoryKeys bookingKeys(const json::object &booking, DayReader &days)
{
    return HistoryKeys{QString(), days(J(booking)["scheduled_for"].value()), str(booking, "legacy_admission_no").toLower(), QString(),
                       str(booking, "status")};
}

HistoryKeys bookingKeys(const json::object &booking)
{
    DayReader days;
    return bookingKeys(booking, days);
}

HistoryFilters HistoryFilters::normalized() const
{
    return HistoryFilters{round.trimmed().toLower(), from.trimmed(), to.trimmed(), legacy.trimmed().toLower()};
}

// Neither trims nor lowers anything itself, so the filters must come from normalized(); a round
// typed as "R2" would otherwise never match the lowered key "r2".
bool keysPass(const HistoryKeys &keys, const HistoryFilters &f, bool withRound)
{
    if (withRound && !f.round.isEmpty() && !keys.round.contains(f.round))
        return false;
    // Year-first padded days sort as text in date order, and both ends are included. A record
    // without a day has an empty key, which sorts before every date and so fails any "from"
    // filter.
    if (!f.from.isEmpty() && keys.day < f.from)
        return false;
    if (!f.to.isEmpty() && keys.day > f.to)
        return false;
    return f.legacy.isEmpty() || keys.legacy.contains(f.legacy);
}

// Normalizes the filters and builds the keys again on each call, which suits one record; over a
// list, do both once and call keysPass directly.
bool itemPasses(const json::object &item, const HistoryFilters &filters)
{
    return keysPass(itemKeys(item), filters.normalized(), true);
}

bool bookingPasses(const json::object &booking, const HistoryFilters &filters)
{
    return keysPass(bookingKeys(booking), filters.normalized(), false);
}

QString historyTypeLabel(const QString &piece)
{
    if (piece == QLatin1String("CONSUMABLE"))
        return QStringLiteral("Consumable");
    if (piece == QLatin1String("PRESCRIPTION"))
        return QStringLiteral("Prescription");
    return piece;
}

// ---- Prescribing quantity ----------------------------------------------------------------------

namespace {

// One table serves both the suggestions and the exact match in _freqPerDay, so a new row appears
// in the dialog with its count already known. Hourly texts hold 24 divided by the interval: every
// 6 hours is 4 doses.
const QList<QPair<QString, double>> &frequencyTable()
{
    static const QList<QPair<QString, double>> table{
        {QStringLiteral("1×1 (OD)"), 1}, {QStringLiteral("1×2 (BD)"), 2}, {QStringLiteral("1×3 (TID)"), 3},
        {QStringLiteral("1×4 (QID)"), 4}, {QStringLiteral("Every 4 hours"), 6}, {QStringLiteral("Every 6 hours"), 4},
        {QStringLiteral("Every 8 hours"), 3}, {QStringLiteral("Every 12 hours"), 2}, {QStringLiteral("Mane (Morning)"), 1},
        {QStringLiteral("Nocte (Night)"), 1}, {QStringLiteral("PRN (as needed)"), 1}, {QStringLiteral("Immediately (STAT)"), 1},
    };
    return table;
}

constexpr double kMaxQty = 1'000'000;

// Held within 1 and a million. A number typed beyond any real quantity runs to infinity, which
// holds at the top; infinity times no days at all is no number, which holds at the bottom.
qint64 clampQty(double value)
{
    // Both comparisons are false for NaN, so without its own test it would reach the cast, which
    // is undefined for it. The cast drops fractions, which is why callers round first.
    if (std::isnan(value) || value < 1)
        return 1;
    if (value > kMaxQty)
        return qint64(kMaxQty);
    return qint64(value);
}

// The digits of a match read as a number; the match is digits with at most one point, so the
// only text that does not read is one too long for a double: infinity.
double digitsValue(const QString &digits)
{
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok && std::isfinite(v) ? v : std::numeric_limits<double>::infinity();
}

double roundAway(double v) { return std::round(v); }

} // namespace

const QStringList &frequencySuggestions()
{
    static const QStringList list = [] {
        QStringList l;
        for (const auto &[text, _] : frequencyTable())
            l << text;
        l << QStringLiteral("Twice weekly") << QStringLiteral("Weekly") << QStringLiteral("Monthly");
        return l;
    }();
    return list;
}

double _freqPerDay(const QString &frequency)
{
    // Exact texts come before the patterns because some cannot be worked out from them: "Every 4
    // hours" matches no pattern and would end at 1 instead of 6.
    for (const auto &[text, perDay] : frequencyTable())
        if (frequency == text)
            return perDay;
    QString f = frequency.toLower();
    // The multiplication sign and a typed x now read alike, in either case: "2 × 3" and "2X3" both
    // give 6.
    f.replace(QChar(0x00D7), QLatin1Char('x'));
    static const QRegularExpression times(QStringLiteral(R"((\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?))"));
    if (const auto m = times.match(f); m.hasMatch())
        return digitsValue(m.captured(1)) * digitsValue(m.captured(2));
    static const QRegularExpression count(QStringLiteral(R"((\d+)\s*times?)"));
    if (const auto m = count.match(f); m.hasMatch())
        return digitsValue(m.captured(1));
    // The word boundaries keep "od" from matching inside "period" or "food".
    static const QList<QPair<QRegularExpression, double>> words{
        {QRegularExpression(QStringLiteral(R"(\bod\b)")), 1}, {QRegularExpression(QStringLiteral(R"(\bbd\b)")), 2},
        {QRegularExpression(QStringLiteral(R"(\btds\b)")), 3}, {QRegularExpression(QStringLiteral(R"(\btid\b)")), 3},
        {QRegularExpression(QStringLiteral(R"(\bqid\b)")), 4},
    };
    for (const auto &[word, perDay] : words)
        if (word.match(f).hasMatch())
            return perDay;
    return 1;
}

qint64 _durDays(const QString &duration)
{
    const QString d = duration.trimmed().toLower();
    static const QRegularExpression number(QStringLiteral(R"((\d+(?:\.\d+)?))"));
    const auto m = number.match(d);
    if (!m.hasMatch())
        return 0;
    // "2 weeks" gives 14 and "10 days" or a bare "10" gives 10. Only the first number in the text
    // counts.
    double x = digitsValue(m.captured(1));
    if (d.contains(QLatin1String("week")))
        x *= 7;
    else if (d.contains(QLatin1String("month")))
        x *= 30;
    // Rounded after the unit is applied: "1.5 weeks" is 10.5 and gives 11, where rounding first
    // would give 14.
    x = roundAway(x);
    // A number of digits beyond any stay still gives a count the quantity then holds at its top.
    if (!std::isfinite(x) || x > 9.0e15)
        return qint64(9.0e15);
    return qint64(x);
}

// Takes one of three routes: bottles, millilitres, or a count of doses. An "ml" item without a
// usable dose falls through to the count.
qint64 _autoQty(const QString &dosage, const QString &unit, const QString &frequency, const QString &duration, double bottle)
{
    const double days = double(_durDays(duration));
    const double perDay = _freqPerDay(frequency);
    if (unit == QLatin1String("ml")) {
        bool ok = false;
        double dose = dosage.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(dose))
            dose = 0; // unreadable, or beyond any real dose

        // 10 ml three times a day for 7 days is 210 ml; from bottles of 100 that is 2.1, rounded
        // up to 3 so the course does not run short. With no duration the product is 0 and clampQty
        // gives 1.
        if (bottle > 0 && dose > 0)
            return clampQty(std::ceil(dose * perDay * days / bottle));
        if (dose > 0 && days > 0)
            return clampQty(std::ceil(dose * perDay * days));
    }
    if (days == 0)
        return 1;
    // Three doses a day for 5 days give 15; a "1.5x1" frequency over 5 days gives 7.5, rounded to
    // 8.
    return clampQty(roundAway(perDay * days));
}

std::optional<qint64> prescribedQty(const QString &text)
{
    const std::optional<qint64> n = strictWhole(text);
    if (!n || *n < 1)
        return std::nullopt;
    return n;
}

// ---- Fluid balance ------------------------------------------------------------------------------

FluidTotals fluidTotals(const Records &entries)
{
    FluidTotals t;
    // The condition picks which total the += changes. Entries of INTAKE 500 and two others of 200
    // and 150 give an intake of 500, an output of 350 and a net of 150.
    for (const json::object &e : entries)
        (J(e)["entryType"].str() == QLatin1String("INTAKE") ? t.intake : t.output) += _i(J(e)["volumeMl"].value());
    return t;
}

// Only the plus is added here, as a negative number brings its own minus.
QString netText(qint64 net) { return (net >= 0 ? QStringLiteral("+") : QString()) + QString::number(net) + QStringLiteral(" mL"); }

std::optional<qint64> recordableVolume(const QString &text)
{
    const std::optional<qint64> n = strictWhole(text);
    if (!n || *n < 1)
        return std::nullopt;
    return n;
}

// Doses, care plans and prescriptions share this one mapping, so a status word has the same colour
// on each. The match is exact, and an unlisted word turns grey.
KitColors::Tone chartStatusTone(const QString &s)
{
    using namespace KitColors;
    if (s == QLatin1String("SCHEDULED") || s == QLatin1String("ACTIVE"))
        return Tones::imagingRequested;
    if (s == QLatin1String("GIVEN") || s == QLatin1String("ACHIEVED") || s == QLatin1String("DISPENSED"))
        return Tones::imagingDone;
    if (s == QLatin1String("MISSED") || s == QLatin1String("CANCELLED"))
        return Tones::redDeep;
    if (s == QLatin1String("HELD") || s == QLatin1String("REVISED") || s == QLatin1String("PENDING"))
        return Tones::imagingScheduled;
    if (s == QLatin1String("REFUSED"))
        return Tones::orangeDeep;
    return Tones::grey;
}

} // namespace InpatientRules
