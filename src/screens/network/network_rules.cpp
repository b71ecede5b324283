/*
 * Turns the network page's replies and form state into the words, choices, queries and request
 * bodies it uses, without touching a widget or sending anything. Replies are wrapped in J and read
 * into labels, lines and lists, mostly with a dash or a fixed phrase where a value is absent.
 * Edits go the other way: a form is filled from a record, checked, and then written out as a JSON
 * body. The check has to come before the body, because the number readers here turn unreadable
 * text into null without reporting it. Status codes decide which steps are offered. Nothing is
 * kept between calls except constant tables.
 */
#include "screens/network/network_rules.h"

#include "core/api/form_query.h"
#include "core/common.h"
#include "core/json_view.h"
#include "core/money.h"
#include "kit/number_input.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace Network {

namespace {

// Makes a code readable: everything goes to lower case, underscores become blanks and the first
// letter is raised, so "UNDER_REVIEW" reads "Under review". An abbreviation loses its capitals
// too: "SLA" becomes "Sla".
QString words(const QString &text)
{
    QString out = text.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    // An empty text has no first character to raise, so indexing it would be out of range.
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

// Index 0 (the command centre) has no key: nothing navigates to it.
const QStringList kKeys{QString(),
                        QStringLiteral("practitioners"),
                        QStringLiteral("credentials"),
                        QStringLiteral("licensing"),
                        QStringLiteral("contracts"),
                        QStringLiteral("providers"),
                        QStringLiteral("hospitals"),
                        QStringLiteral("agreements"),
                        QStringLiteral("services"),
                        QStringLiteral("consent"),
                        QStringLiteral("continuity"),
                        QStringLiteral("referrals"),
                        QStringLiteral("finance"),
                        QStringLiteral("responsibility"),
                        QStringLiteral("ai")};

} // namespace

// An absent or empty code stays an empty text here; pretty() is the variant that puts a dash in
// its place.
QString enumLabel(const json::value *value) { return words(J(value).str()); }
QString enumLabel(const QString &code) { return words(code); }

QString pretty(const json::value *value)
{
    const QString out = words(J(value).str());
    return out.isEmpty() ? QStringLiteral("—") : out;
}

namespace {

// A date-time text as a moment; none when absent or not a date-time.
std::optional<QDateTime> momentOf(const json::value *value)
{
    const J v(value);
    if (!v.isString())
        return std::nullopt;
    // Fractions of a second are accepted. Qt reads a text without an offset as local time, which
    // matters to when() because it converts the moment to UTC.
    const QDateTime at = QDateTime::fromString(v.str().trimmed(), Qt::ISODateWithMs);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

} // namespace

// Shown in UTC and marked as such, so the text is the same on every machine:
// "2024-05-01T10:30:00+03:00" gives "2024-05-01 07:30 UTC". localDateTime() is the counterpart in
// the machine's own zone.
QString when(const json::value *value)
{
    const std::optional<QDateTime> at = momentOf(value);
    return at ? at->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC") : QStringLiteral("—");
}

// The position in this list is the tab number, and it has to match kKeys entry for entry: position
// 5 is "Partner Providers" here and "providers" there. A tab added to or moved in one list must be
// changed in the other as well.
const QStringList &tabLabels()
{
    static const QStringList labels{QStringLiteral("Command Centre"),    QStringLiteral("Practitioners"),
                                    QStringLiteral("Credential Review"), QStringLiteral("Licensing"),
                                    QStringLiteral("Contracts"),         QStringLiteral("Partner Providers"),
                                    QStringLiteral("Hospitals"),         QStringLiteral("Provider Agreements"),
                                    QStringLiteral("Service Directory"), QStringLiteral("Consent & Access"),
                                    QStringLiteral("Care Continuity"),   QStringLiteral("Referrals"),
                                    QStringLiteral("Finance"),           QStringLiteral("Care responsibility"),
                                    QStringLiteral("AI advisory")};
    return labels;
}

// Gives the tab number for a navigation key, or nothing for a key that leads nowhere. The number
// is the key's position in kKeys.
std::optional<int> tabForKey(const QString &key)
{
    // The command centre's entry in kKeys is an empty text, so an empty key would match it.
    if (key.isEmpty())
        return std::nullopt;
    const qsizetype at = kKeys.indexOf(key);
    // Covers both -1 for an unknown key and 0 for the command centre, which is not a target.
    if (at <= 0)
        return std::nullopt;
    return int(at);
}

// Works out where a navigation request leads: the tab, plus the record to focus or open there. An
// unknown key gives nothing, so the caller can tell it from a move to a tab. The id has an effect
// on the providers, referrals and practitioners tabs and is dropped on the others.
std::optional<GoResult> go(const QString &key, const std::optional<QString> &id)
{
    const std::optional<int> tab = tabForKey(key);
    if (!tab)
        return std::nullopt;
    GoResult out;
    out.state.tab = *tab;
    // The id is copied even when there is none, so going to the tab without an id leaves the focus
    // unset.
    if (*tab == kProvidersTab)
        out.state.providerFocus = id;
    if (*tab == kReferralsTab)
        out.state.referralFocus = id;
    // Unlike the two focus fields, a practitioner is handed back as something to open, next to the
    // state, and just when an id came along.
    if (*tab == kPractitionersTab && id)
        out.openPractitioner = id;
    return out;
}

// Replaces the value of an existing key where it stands, or appends a new pair. The order of the
// pairs therefore stays stable, and a list built through this function holds each key once.
void setPair(Pairs &pairs, const QString &key, const QString &value)
{
    for (auto &pair : pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    pairs.append({key, value});
}

// Returns the first match. A key that is missing and a key set to an empty value look the same to
// the caller.
QString pairValue(const Pairs &pairs, const QString &key)
{
    for (const auto &pair : pairs)
        if (pair.first == key)
            return pair.second;
    return {};
}

// Builds a query with its leading "?" from the filters and some extra pairs. An extra pair
// replaces a filter of the same key: filters status=ACTIVE and page=1 with extra page=2 send
// status=ACTIVE and page=2. With withFilters false the filters are ignored.
QString queryText(const Pairs &filters, const Pairs &extra, bool withFilters)
{
    Pairs merged;
    if (withFilters)
        merged = filters;
    // An empty extra value is skipped rather than merged, so it cannot be used to clear a filter.
    for (const auto &pair : extra)
        if (!pair.second.isEmpty())
            setPair(merged, pair.first, pair.second);
    Query query;
    for (const auto &pair : merged)
        if (!pair.second.isEmpty())
            query.add(pair.first, pair.second);
    // Without this, a query with no pairs would be a lone "?".
    if (query.isEmpty())
        return {};
    return QStringLiteral("?") + QString::fromLatin1(formEncoded(query));
}

// Reads the paging figures of a reply. The page number is the caller's own and is not limited to
// the number of pages worked out here.
PagerState pagerOf(const json::object &reply, long long page)
{
    const J r(reply);
    PagerState out;
    out.total = (long long)std::trunc(r["total"].num());
    // Held to at least 1 because it is the divisor below; a reply with no limit would otherwise
    // divide by zero.
    out.limit = std::clamp((long long)std::trunc(r["limit"].num()), 1LL, 1000LL);
    out.page = page;
    // Division rounded up: 51 rows at 25 a page give (51 + 24) / 25 = 3 pages, while 50 rows give
    // 74 / 25 = 2.
    const long long pages = out.total <= 0 ? 0 : (out.total + out.limit - 1) / out.limit;
    // An empty list still counts as one page, so the pager reads "page 1 of 1" and not "of 0".
    out.pages = std::clamp(pages, 1LL, 100000LL);
    return out;
}

QString pagerText(const PagerState &pager)
{
    return QStringLiteral("%1 total · page %2 of %3").arg(pager.total).arg(pager.page).arg(pager.pages);
}

// Decides which tab and record a clicked list row leads to, going by the kind of the list. A kind
// that is not named here is treated as a row about a referral and needs a referralId; without one
// the row leads nowhere.
std::optional<OpenTarget> listRowTarget(const QString &kind, const json::object &row)
{
    const J r(row);
    if (kind == QLatin1String("resp"))
        return OpenTarget{QStringLiteral("responsibility"), r["id"].str()};
    // A location row opens the provider it belongs to through providerId. When a row has no
    // providerId, its own id is taken as the provider's.
    if (kind == QLatin1String("provider") || kind == QLatin1String("location")) {
        const QString provider = r["providerId"].str();
        return OpenTarget{QStringLiteral("providers"), provider.isEmpty() ? r["id"].str() : provider};
    }
    if (kind == QLatin1String("practitioner"))
        return OpenTarget{QStringLiteral("practitioners"), r["id"].str()};
    // A transfer leads to the continuity tab as a whole, with no record picked out.
    if (kind == QLatin1String("transfer"))
        return OpenTarget{QStringLiteral("continuity"), std::nullopt};
    if (!r["referralId"].has() || r["referralId"].str().isEmpty())
        return std::nullopt;
    return OpenTarget{QStringLiteral("referrals"), r["referralId"].str()};
}

// The first text of each pair is the key that viewShows() tests. A new button whose key
// viewShows() does not name is governed by the operations flag.
const QList<QPair<QString, QString>> &viewButtons()
{
    static const QList<QPair<QString, QString>> buttons{
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("attention"), QStringLiteral("Attention")},
        {QStringLiteral("flow"), QStringLiteral("Flow")},
        {QStringLiteral("providers"), QStringLiteral("Providers")},
        {QStringLiteral("practitioners"), QStringLiteral("Practitioners")},
        {QStringLiteral("services"), QStringLiteral("Services")},
        {QStringLiteral("metrics"), QStringLiteral("Metrics")},
        {QStringLiteral("compliance"), QStringLiteral("Compliance")},
        {QStringLiteral("finance"), QStringLiteral("Finance")},
        {QStringLiteral("activity"), QStringLiteral("Activity")}};
    return buttons;
}

// Tells whether a view's button is shown, from the sections the summary reports.
bool viewShows(const QString &key, const json::object *summary)
{
    // These two do not depend on the summary, so they are there even before one has arrived.
    if (key == QLatin1String("home") || key == QLatin1String("activity"))
        return true;
    // Without a summary the rights are unknown, so the views that depend on it stay hidden.
    if (!summary)
        return false;
    const J s(*summary);
    if (key == QLatin1String("attention"))
        return s["attention"].has();
    if (key == QLatin1String("compliance"))
        return s["sections"]["compliance"].flag();
    if (key == QLatin1String("finance"))
        return s["sections"]["finance"].flag();
    // The remaining keys, such as "flow", "providers" and "metrics", share the operations flag. So
    // does a key this function does not know.
    return s["sections"]["operations"].flag();
}

// Splits a view name at its first colon: "providers:ACTIVE" gives "providers" and "ACTIVE".
// Further colons stay in the second part, and without a colon the second part is empty.
QPair<QString, QString> splitView(const QString &view)
{
    const qsizetype colon = view.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {view, QString()};
    return {view.left(colon), view.mid(colon + 1)};
}

// Looks a code up in one group of the labels sent by the server. When the entry is missing or is
// not a text, the code itself is shown, so a new code still appears.
QString labelOf(const json::object &labels, const char *group, const QString &code)
{
    const J entry = J(labels)[group][code];
    return entry.isString() ? entry.str() : code;
}

// Gives the codes of one group in the order the server sent them, or an empty list when the group
// is not a list.
QStringList codesOf(const json::object &labels, const char *group)
{
    QStringList out;
    const J list = J(labels)[group];
    if (!list.isList())
        return out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out << list.at(i).str();
    return out;
}

// Writes a number of seconds in the unit that suits its size: 90 gives "2 min" (1.5 rounded), 5400
// gives "1.5 h" and 129600 gives "1.5 d". Seconds and minutes are whole; hours and days have one
// decimal.
QString duration(const json::value *seconds)
{
    const J v(seconds);
    if (!v.isNumber())
        return QStringLiteral("N/A");
    const double s = v.num();
    // Written as a negation so that NaN is caught along with negative values; s < 0 would let NaN
    // through.
    if (!(s >= 0))
        return QStringLiteral("N/A");
    if (s < 60)
        return QString::number(std::llround(s)) + QStringLiteral(" s");
    if (s < 3600)
        return QString::number(std::llround(s / 60)) + QStringLiteral(" min");
    if (s < 86400)
        return QString::number(s / 3600, 'f', 1) + QStringLiteral(" h");
    return QString::number(s / 86400, 'f', 1) + QStringLiteral(" d");
}

// Shows a median with the size of its sample: a median of 5400 over 12 cases reads "1.5 h (n=12)".
// A sample of zero gives "N/A" even if a median was sent. A missing n is not taken as zero.
QString medianText(const json::value *record)
{
    const J r(record);
    if (!r.isObject() || !r["median"].has() || (r["n"].isNumber() && r["n"].num() == 0))
        return QStringLiteral("N/A");
    return duration(r["median"].value()) + QStringLiteral(" (n=") + r["n"].str() + QLatin1Char(')');
}

// Takes a fraction, not a percentage: 0.256 becomes 25.6 and shows as "26%".
QString percent(const json::value *fraction)
{
    const J v(fraction);
    if (!v.isNumber())
        return QStringLiteral("N/A");
    return QString::number(std::llround(v.num() * 100)) + QLatin1Char('%');
}

long long wholeCount(const json::value *value)
{
    const J v(value);
    if (!v.isNumber())
        return 0;
    const double n = v.num();
    // Cuts towards zero, so 3.9 gives 3. Converting NaN or infinity to an integer is undefined in
    // C++, hence the test before the cast.
    return std::isfinite(n) ? static_cast<long long>(std::trunc(n)) : 0;
}

QString dateOnly(const json::value *value)
{
    const QString text = J(value).str();
    // Takes the first ten characters without reading the date, so no time zone can move the day:
    // "2024-05-01T23:30:00Z" stays "2024-05-01".
    return text.isEmpty() ? QStringLiteral("—") : text.left(10);
}

// Works out a bar length, up to 120, and a percentage for each stage. Lengths are relative to the
// largest count and percentages to the first: counts of 200 and 50 give 120 with "100%" and 30
// with "25%". A later stage larger than the first therefore shows more than 100%.
QList<FunnelStage> funnelStages(const QList<double> &counts)
{
    // Starts at 1 so that a list of zeros gives bars of length 0 rather than a division by zero.
    double largest = 1;
    for (double c : counts)
        largest = std::max(largest, c);
    // With no counts or a first count of zero there is nothing to compare with, and the
    // percentages read "N/A".
    const double first = counts.isEmpty() ? 0 : counts.first();
    QList<FunnelStage> out;
    for (double c : counts)
        out.append({c / largest * 120, first > 0 ? QString::number(std::llround(c / first * 100)) + QLatin1Char('%') : QStringLiteral("N/A")});
    return out;
}

// Finds what an activity row links to. Finance has no single record to show, so its id is dropped;
// a link type not named here makes the row lead nowhere.
std::optional<OpenTarget> activityTarget(const json::object &row)
{
    const J r(row);
    const QString type = r["linkType"].str();
    const QString id = r["linkId"].str();
    if (type == QLatin1String("referral"))
        return OpenTarget{QStringLiteral("referrals"), id};
    if (type == QLatin1String("responsibility"))
        return OpenTarget{QStringLiteral("responsibility"), id};
    if (type == QLatin1String("provider"))
        return OpenTarget{QStringLiteral("providers"), id};
    if (type == QLatin1String("finance"))
        return OpenTarget{QStringLiteral("finance"), std::nullopt};
    return std::nullopt;
}

Query referralQuery(const QString &status, const QString &urgency, const QString &search, bool needsAttention)
{
    Query query;
    if (!status.isEmpty())
        query.add(QStringLiteral("status"), status);
    if (!urgency.isEmpty())
        query.add(QStringLiteral("urgency"), urgency);
    if (!search.trimmed().isEmpty())
        query.add(QStringLiteral("q"), search.trimmed());
    // The key is left out when the box is off. Sending "false" would be a different request from
    // not asking.
    if (needsAttention)
        query.add(QStringLiteral("actionRequired"), QStringLiteral("true"));
    return query;
}

// Builds the figures above the referral list. Some tiles add up two statuses: 3 SENT and 4
// RECEIVED show as "7" under "Sent / received". A status missing from the counts adds nothing.
QList<QPair<QString, QString>> referralTiles(const json::object &reply)
{
    const J counts = J(reply)["counts"];
    auto sum = [&counts](std::initializer_list<const char *> codes) {
        double total = 0;
        for (const char *code : codes)
            total += counts[code].num();
        return QString::number(std::llround(total));
    };
    // Comes as a figure of its own beside the counts and is not a sum of statuses, so it can
    // overlap the other tiles.
    const J needs = J(reply)["actionRequired"];
    return {{QStringLiteral("Awaiting patient"), sum({"PATIENT_SELECTION_REQUIRED", "PATIENT_CONSENT_REQUIRED"})},
            {QStringLiteral("Sent / received"), sum({"SENT", "RECEIVED"})},
            {QStringLiteral("Accepted / scheduled"), sum({"ACCEPTED", "APPOINTMENT_SCHEDULED"})},
            {QStringLiteral("In progress"), sum({"PATIENT_ARRIVED", "SERVICE_IN_PROGRESS"})},
            {QStringLiteral("Result pending"), sum({"RESULT_PENDING"})},
            {QStringLiteral("Declined"), sum({"DECLINED"})},
            {QStringLiteral("Closed"), sum({"CLOSED"})},
            {QStringLiteral("Needs attention"), needs.has() ? needs.str() : QStringLiteral("0")}};
}

bool referralSchedulable(const QString &status) { return status == QLatin1String("ACCEPTED"); }

bool referralCancellable(const QString &status)
{
    static const QStringList ended{QStringLiteral("CLOSED"), QStringLiteral("CANCELLED"), QStringLiteral("RESULT_PENDING"),
                                   QStringLiteral("SERVICE_COMPLETED")};
    // The list names what can no longer be cancelled, so a status it does not name, including one
    // unknown here, counts as cancellable.
    return !ended.contains(status);
}

// Turns a date and a time chosen in the given zone into the UTC text to send: "2024-07-01" and
// "10:30" in a zone three hours ahead give "2024-07-01T07:30:00.000Z".
QString scheduledAt(const QString &date, const QString &time, const QTimeZone &zone)
{
    const QDate day = QDate::fromString(date, Qt::ISODate);
    // An empty time means nine in the morning, the same default appointmentWithDate() uses. A time
    // that is filled in but not in this form is not replaced by the default; it fails the check
    // below.
    const QTime at = QTime::fromString(time.isEmpty() ? QStringLiteral("09:00") : time, QStringLiteral("HH:mm"));
    // An empty result tells the caller that the date or the time did not read.
    if (!day.isValid() || !at.isValid())
        return QString();
    // The zone's own rules for that date: summer time shifts the offset.
    return QDateTime(day, at, zone).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString localDateTime(const json::value *value)
{
    const std::optional<QDateTime> at = momentOf(value);
    return at ? at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("—");
}

// Changes the date of a "date time" text and keeps what follows the first blank. An appointment
// with no time yet gets 09:00, so choosing a date alone gives a complete appointment.
QString appointmentWithDate(const QString &appointment, const QString &date)
{
    const qsizetype blank = appointment.indexOf(QLatin1Char(' '));
    return date + QLatin1Char(' ') + (blank >= 0 ? appointment.mid(blank + 1) : QStringLiteral("09:00"));
}

// The counterpart of appointmentWithDate(): it keeps the date and changes the time. With no
// appointment yet the date is the caller's today, so choosing a time first also works.
QString appointmentWithTime(const QString &appointment, const QTime &time, const QString &today)
{
    const QString date = appointment.isEmpty() ? today : appointment.section(QLatin1Char(' '), 0, 0);
    return date + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm"));
}

// Always asks for 25 rows a page. The text comes without a leading "?", unlike that of
// queryText(), so the caller has to add it.
QString responsibilityQuery(int page, const QString &bucket, const QString &type, const QString &search)
{
    Query query{{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("limit"), QStringLiteral("25")}};
    if (!bucket.isEmpty())
        query.add(QStringLiteral("bucket"), bucket);
    if (!type.isEmpty())
        query.add(QStringLiteral("type"), type);
    if (!search.trimmed().isEmpty())
        query.add(QStringLiteral("q"), search.trimmed());
    return QString::fromLatin1(formEncoded(query));
}

// Shows a time as the server wrote it, with no conversion: "2024-05-01T10:30:00Z" becomes
// "2024-05-01 10:30". The cut at 16 characters drops the seconds and the zone mark.
QString timeAsSent(const json::value *value)
{
    const J v(value);
    if (!v.has())
        return QStringLiteral("—");
    QString text = v.str();
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t >= 0)
        text[t] = QLatin1Char(' ');
    return text.left(16);
}

// A handover is offered when three things hold together: the responsibility is of one of two
// types, it is still open in one of three statuses, and no handover is already under way. Anything
// missing from the record counts against the offer, except handoverTo, which has to be missing.
bool handoverOffered(const json::object &detail)
{
    const J d(detail);
    const QString type = d["type"].str();
    const QString status = d["status"].str();
    return (type == QLatin1String("FOLLOW_UP") || type == QLatin1String("RESULT_REVIEW"))
           && (status == QLatin1String("ACTIVE") || status == QLatin1String("ACCEPTED") || status == QLatin1String("REASSIGNMENT_REQUIRED"))
           && !d["handoverTo"].has();
}

// ---- Partner providers: words --------------------------------------------------------------------

const QStringList &providerTypes()
{
    // Built on the first call and handed out by reference for the rest of the run. typesOffered()
    // takes its choices from here, in this order.
    static const QStringList codes = {
        QStringLiteral("HOSPITAL"),       QStringLiteral("CLINIC"),           QStringLiteral("LABORATORY"),
        QStringLiteral("IMAGING_CENTRE"), QStringLiteral("PHARMACY"),         QStringLiteral("PHYSIOTHERAPY"),
        QStringLiteral("SPECIALIST_CENTRE"), QStringLiteral("HOME_CARE"),     QStringLiteral("DENTAL_CLINIC"),
        QStringLiteral("MENTAL_ZEZAZO_SERVICE"), QStringLiteral("EYE_CARE_CENTRE"),
        QStringLiteral("AMBULANCE_SERVICE"), QStringLiteral("OTHER"),
    };
    return codes;
}

// Two codes need wording that enumLabel() cannot derive from the code itself; the rest are turned
// into words by it.
QString providerTypeLabel(const QString &code)
{
    if (code == QLatin1String("AMBULANCE_SERVICE"))
        return QStringLiteral("Ambulance service (no dispatch or arrival times)");
    if (code == QLatin1String("MENTAL_ZEZAZO_SERVICE"))
        return QStringLiteral("Mental health service");
    return enumLabel(code);
}

const QStringList &credentialTypes()
{
    // Each code here has its own wording in credentialTypeLabel(). A code added without an entry
    // there is still shown, in the words enumLabel() makes of it.
    static const QStringList codes = {
        QStringLiteral("FACILITY_LICENCE"),        QStringLiteral("BUSINESS_REGISTRATION"),
        QStringLiteral("LABORATORY_LICENCE"),      QStringLiteral("PHARMACY_LICENCE"),
        QStringLiteral("PHARMACIST_REGISTRATION"), QStringLiteral("DIAGNOSTIC_OR_IMAGING_LICENCE"),
        QStringLiteral("AMBULANCE_LICENCE"),       QStringLiteral("PROFESSIONAL_INDEMNITY"),
        QStringLiteral("OTHER_REGULATORY_LICENCE"), QStringLiteral("OTHER"),
    };
    return codes;
}

// The table holds wordings that differ from the plain reading of the code: PHARMACIST_REGISTRATION
// would otherwise read "Pharmacist registration", without "Responsible".
QString credentialTypeLabel(const QString &code)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("FACILITY_LICENCE"), QStringLiteral("Facility licence")},
        {QStringLiteral("BUSINESS_REGISTRATION"), QStringLiteral("Business registration")},
        {QStringLiteral("LABORATORY_LICENCE"), QStringLiteral("Laboratory licence")},
        {QStringLiteral("PHARMACY_LICENCE"), QStringLiteral("Pharmacy licence")},
        {QStringLiteral("PHARMACIST_REGISTRATION"), QStringLiteral("Responsible pharmacist registration")},
        {QStringLiteral("DIAGNOSTIC_OR_IMAGING_LICENCE"), QStringLiteral("Diagnostic / imaging licence")},
        {QStringLiteral("AMBULANCE_LICENCE"), QStringLiteral("Ambulance service licence")},
        {QStringLiteral("PROFESSIONAL_INDEMNITY"), QStringLiteral("Professional indemnity")},
        {QStringLiteral("OTHER_REGULATORY_LICENCE"), QStringLiteral("Other regulatory licence")},
        {QStringLiteral("OTHER"), QStringLiteral("Other document")},
    };
    const auto found = labels.constFind(code);
    return found != labels.constEnd() ? *found : enumLabel(code);
}

// The day part of a date text. Just an absent or null value gives the dash here; an empty text
// stays empty, unlike in dateOnly().
QString dayText(const json::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("—");
    return J(value).str().left(10);
}

// ---- Partner providers: the list ----------------------------------------------------------------

namespace {

// The one source for both the eligibility codes and their labels. eligibilityCodes() takes the
// first text of each pair, so adding a pair here is enough to extend both, in the same order.
const QList<QPair<QString, QString>> &eligibilityTable()
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("ELIGIBLE"), QStringLiteral("Eligible")},
        {QStringLiteral("EXPIRING"), QStringLiteral("Eligible – renewal due")},
        {QStringLiteral("INELIGIBLE_CREDENTIAL_EXPIRED"), QStringLiteral("Ineligible – credential expired")},
        {QStringLiteral("INELIGIBLE_MISSING_CREDENTIAL"), QStringLiteral("Ineligible – credential missing")},
        {QStringLiteral("SUSPENDED"), QStringLiteral("Suspended")},
        {QStringLiteral("TERMINATED"), QStringLiteral("Terminated")},
        {QStringLiteral("NOT_ACTIVE"), QStringLiteral("Not active yet")},
        {QStringLiteral("INELIGIBLE_AGREEMENT_REQUIRED"), QStringLiteral("Ineligible – agreement required")},
        {QStringLiteral("INELIGIBLE_AGREEMENT_EXPIRED"), QStringLiteral("Ineligible – agreement expired")},
    };
    return table;
}

QStringList firstsOf(const QList<QPair<QString, QString>> &table)
{
    QStringList out;
    for (const auto &pair : table)
        out << pair.first;
    return out;
}
} // namespace

const QStringList &providerStatuses()
{
    static const QStringList codes{QStringLiteral("DRAFT"),    QStringLiteral("APPLICATION_SUBMITTED"), QStringLiteral("UNDER_REVIEW"),
                                   QStringLiteral("VERIFIED"), QStringLiteral("ACTIVE"),                QStringLiteral("SUSPENDED"),
                                   QStringLiteral("EXPIRED"),  QStringLiteral("REJECTED"),              QStringLiteral("TERMINATED")};
    return codes;
}

const QStringList &eligibilityCodes()
{
    static const QStringList codes = firstsOf(eligibilityTable());
    return codes;
}

// An empty code is read as NOT_ACTIVE and shows "Not active yet". A code missing from the table is
// shown as it came.
QString eligibilityLabel(const QString &code)
{
    const QString status = code.isEmpty() ? QStringLiteral("NOT_ACTIVE") : code;
    for (const auto &[known, label] : eligibilityTable())
        if (known == status)
            return label;
    return status;
}

QString eligibilityLabel(const json::value *value) { return eligibilityLabel(J(value).str()); }

// Each key names a figure in the summary that tileFigure() looks up, so it has to match the
// server's spelling. A key that is not in the summary shows "0".
const QList<QPair<QString, QString>> &providerTiles()
{
    static const QList<QPair<QString, QString>> tiles{
        {QStringLiteral("total"), QStringLiteral("Total")},
        {QStringLiteral("draft"), QStringLiteral("Draft")},
        {QStringLiteral("awaitingReview"), QStringLiteral("Awaiting review")},
        {QStringLiteral("verified"), QStringLiteral("Verified")},
        {QStringLiteral("active"), QStringLiteral("Active")},
        {QStringLiteral("suspended"), QStringLiteral("Suspended")},
        {QStringLiteral("expired"), QStringLiteral("Expired")},
        {QStringLiteral("missingRequiredCredential"), QStringLiteral("Missing required credential")},
        {QStringLiteral("renewalPending"), QStringLiteral("Renewal pending")},
    };
    return tiles;
}

QString tileFigure(const json::object &summary, const QString &key)
{
    const J figure = J(summary)[key];
    return figure.has() ? figure.str() : QStringLiteral("0");
}

// Words for the three statuses in which an application waits on a decision. They are the same
// three for which statusSteps() offers REJECT; the others give nothing.
std::optional<QString> decisionPhrase(const QString &networkStatus)
{
    if (networkStatus == QLatin1String("APPLICATION_SUBMITTED"))
        return QStringLiteral("Review not started");
    if (networkStatus == QLatin1String("UNDER_REVIEW"))
        return QStringLiteral("Under review, ready to verify");
    if (networkStatus == QLatin1String("VERIFIED"))
        return QStringLiteral("Verified, ready to activate");
    return std::nullopt;
}

// One is singular and everything else plural, zero included: "1 application", "0 applications".
QString awaitingHeading(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" application") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" waiting for your decision");
}

QString providerQuery(const Pairs &filters) { return queryText(filters); }

// Goes by the values and not by the number of pairs, since a filter that was cleared can stay in
// the list with an empty value.
bool anyFilterSet(const Pairs &filters)
{
    return std::any_of(filters.begin(), filters.end(), [](const auto &pair) { return !pair.second.isEmpty(); });
}

// Tells apart a search that found nothing and a network that has no providers yet, which call for
// different advice.
QString noProvidersText(const Pairs &filters)
{
    return anyFilterSet(filters) ? QStringLiteral("No providers match these filters.")
                                 : QStringLiteral("No partner providers yet. Add the first facility to begin onboarding.");
}

// The trading name goes first and the legal name stands in for it. providerLegalUnder() makes the
// same test, so the two have to change together.
QString providerName(const json::object &row)
{
    const J r(row);
    return r["tradingName"].has() ? r["tradingName"].str() : r["legalEntityName"].str();
}

// The legal name as a second line, given just when the first line shows the trading name.
// Otherwise the legal name would appear twice.
QString providerLegalUnder(const json::object &row)
{
    const J r(row);
    return r["tradingName"].has() ? r["legalEntityName"].str() : QString();
}

// Names the primary location and how many others there are. Without a primary location the text is
// "None", whatever the count says.
QString primaryLocationText(const json::object &row)
{
    const J r(row);
    const J primary = r["primaryLocation"];
    if (!primary.has())
        return QStringLiteral("None");
    QString text = primary["locationName"].str() + QStringLiteral(", ") + primary["cityOrDistrict"].str();
    // A count sent as text or not at all reads as a number as it can (0 when it cannot).
    const double count = r["locationCount"].isString() || r["locationCount"].isNumber() ? r["locationCount"].num() : 0;
    // The count includes the primary location already named, so 3 locations read "+2" and a single
    // one adds nothing.
    if (count > 1)
        text += QStringLiteral(" +") + QString::number(qint64(count) - 1);
    return text;
}

QString requiredCredentialsText(const json::object &row)
{
    const J required = J(row)["requiredCredentials"];
    return required["valid"].str() + QStringLiteral("/") + required["total"].str() + QStringLiteral(" valid");
}

QString licenceExpiryText(const json::object &row)
{
    const J expiry = J(row)["licenceExpiry"]["expiryDate"];
    return expiry.has() ? expiry.str().left(10) : QStringLiteral("—");
}

QString outstandingActionsText(const json::object &row)
{
    // Worked out for every row when the table sizes its rows: one string, no list of lines.
    const J actions = J(row)["outstandingActions"];
    if (!actions.isList() || actions.size() == 0)
        return QStringLiteral("None");
    QString out;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // The line break goes before each action except the first, so the text does not end in an
        // empty line.
        if (i)
            out += QLatin1Char('\n');
        out += QStringLiteral("• ");
        out += actions.at(i).str();
    }
    return out;
}

// The organisations a user may switch between. Nothing is returned when the context has not
// arrived, the user may not choose, or no list was sent, which is different from a list holding
// just the user's own.
std::optional<QList<QPair<QString, QString>>> organisationChoices(const json::object *context)
{
    if (!context)
        return std::nullopt;
    const J ctx(*context);
    if (!ctx["canChooseOrganisation"].flag() || !ctx["organisations"].has())
        return std::nullopt;
    const QString own = ctx["organization"]["id"].str();
    // The user's own organisation leads the list with an empty id, so choosing it means no other
    // organisation is asked for.
    QList<QPair<QString, QString>> choices{{QString(), ctx["organization"]["name"].str() + QStringLiteral(" (my organisation)")}};
    // The own organisation is already in the list, so it is skipped here; otherwise it would be
    // offered twice, once with an empty id and once with its real one.
    for (const json::object &org : ctx["organisations"].objects())
        if (J(org)["id"].str() != own)
            choices.append({J(org)["id"].str(), J(org)["name"].str()});
    return choices;
}

// ---- Listing readiness ---------------------------------------------------------------------------

QString readinessSentence(const json::object &reply)
{
    const J r(reply);
    return r["listedPublicly"].str() + QStringLiteral(" of ") + r["total"].str()
           + QStringLiteral(" providers appear in public Find care. Nothing here changes a provider; complete the items below "
                            "through the normal verification steps.");
}

bool readinessHasNoProviders(const json::object &reply) { return J(reply)["total"].num() == 0; }

} // namespace Network

// ---- Partner providers: the provider detail ------------------------------------------------------

#include "kit/network_kit.h"
#include "kit/number_input.h"

namespace Network {

namespace {

// Looks a code up in a small table and gives the caller's own fallback text when it is not there.
QString labelIn(const QList<QPair<QString, QString>> &table, const QString &code, const QString &otherwise)
{
    for (const auto &[c, label] : table)
        if (c == code)
            return label;
    return otherwise;
}

// Sends an empty box as JSON null, so a cleared value differs from a text. It does not trim: a box
// holding blanks is sent as text unless the caller trims it first.
json::value textOrNull(const QString &text) { return text.isEmpty() ? json::value(nullptr) : json::value(text.toStdString()); }

// A coordinate as typed: a whole number as an integer, a decimal as a number; null when empty or
// not a number (the editor holds Save back while it is not one).
json::value coordinate(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || numberProblem(text, NumberRule{.field = QString(), .decimals = 7, .negative = true, .digits = 3}))
        return nullptr;
    // "12" is sent as the integer 12 and "0.3476" as a decimal number. A whole number that does
    // not convert falls through to the reading below.
    if (!text.contains(QLatin1Char('.'))) {
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return json::value(std::int64_t(whole));
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? json::value(number) : json::value(nullptr);
}

} // namespace

QString requiredStateLabel(const QString &state)
{
    static const QList<QPair<QString, QString>> table{{QStringLiteral("VALID"), QStringLiteral("Valid")},
                                                      {QStringLiteral("EXPIRING"), QStringLiteral("Expiring soon")},
                                                      {QStringLiteral("EXPIRED"), QStringLiteral("Expired")},
                                                      {QStringLiteral("MISSING"), QStringLiteral("Missing")},
                                                      {QStringLiteral("PENDING"), QStringLiteral("Awaiting verification")}};
    return labelIn(table, state, state);
}

// The steps open to a provider in each status, in the order they are shown. DRAFT leads through
// review and verification to ACTIVE, which can then be suspended or ended. Rejecting, suspending
// and terminating carry a true mark that the forward steps leave at its default.
QList<ProviderStep> statusSteps(const QString &networkStatus)
{
    const ProviderStep reject{QStringLiteral("REJECT"), QStringLiteral("Reject"), true};
    const ProviderStep suspend{QStringLiteral("SUSPEND"), QStringLiteral("Suspend"), true};
    const ProviderStep terminate{QStringLiteral("TERMINATE"), QStringLiteral("Terminate"), true};
    if (networkStatus == QLatin1String("DRAFT"))
        return {{QStringLiteral("SUBMIT"), QStringLiteral("Submit for review")}};
    if (networkStatus == QLatin1String("APPLICATION_SUBMITTED"))
        return {{QStringLiteral("START_REVIEW"), QStringLiteral("Start review")}, reject};
    if (networkStatus == QLatin1String("UNDER_REVIEW"))
        return {{QStringLiteral("VERIFY"), QStringLiteral("Verify provider")}, reject};
    if (networkStatus == QLatin1String("VERIFIED"))
        return {{QStringLiteral("ACTIVATE"), QStringLiteral("Activate in network")}, reject};
    if (networkStatus == QLatin1String("ACTIVE"))
        return {suspend, terminate};
    if (networkStatus == QLatin1String("SUSPENDED"))
        return {{QStringLiteral("REINSTATE"), QStringLiteral("Reinstate")}, terminate};
    // Uses the same code as for a suspended provider under another label, since the request is the
    // same and just the wording differs.
    if (networkStatus == QLatin1String("EXPIRED"))
        return {{QStringLiteral("REINSTATE"), QStringLiteral("Reactivate")}, suspend, terminate};
    // REJECTED and TERMINATED end here with no steps, and so does a status this function does not
    // know.
    return {};
}

// Names the steps that need the right to verify. SUBMIT, SUSPEND and TERMINATE are not among them,
// so offeredSteps() gives those to other users too.
bool verifierOnlyStep(const QString &code)
{
    static const QStringList codes{QStringLiteral("START_REVIEW"), QStringLiteral("VERIFY"), QStringLiteral("REJECT"),
                                   QStringLiteral("ACTIVATE"), QStringLiteral("REINSTATE")};
    return codes.contains(code);
}

// Leaves out the steps the user may not take and notes that some were left out. Without the right
// to verify, UNDER_REVIEW gives no steps with awaitingVerification set, while EXPIRED still gives
// Suspend and Terminate with the same mark.
OfferedSteps offeredSteps(const QString &networkStatus, bool canVerify)
{
    OfferedSteps out;
    for (const ProviderStep &step : statusSteps(networkStatus)) {
        if (canVerify || !verifierOnlyStep(step.code))
            out.steps << step;
        else
            out.awaitingVerification = true;
    }
    return out;
}

// Describes an invitation by its strongest fact, so the order of the tests matters: an accepted
// invitation stays accepted even if it was later revoked or its time ran out. The caller passes in
// the present moment, which keeps the result repeatable.
QString invitationState(const json::object &representative, const QDateTime &now)
{
    const J inv = J(representative)["invitation"];
    const J invitation = J(inv.object()); // anything but an object reads as an empty one
    if (invitation["acceptedAt"].has())
        return QStringLiteral("Accepted ") + dayText(invitation["acceptedAt"].value());
    if (invitation["revokedAt"].has())
        return QStringLiteral("Superseded");
    if (!inv.has())
        return QStringLiteral("Invited");
    // A missing or unreadable expiry does not count as expired; the text stays "Invited".
    if (invitation["expiresAt"].isString()) {
        const QDateTime expires = QDateTime::fromString(invitation["expiresAt"].str(), Qt::ISODateWithMs);
        if (expires.isValid() && expires < now)
            return QStringLiteral("Invitation expired");
    }
    return QStringLiteral("Invited");
}

// The optional text fields of the profile. profileBody() walks this list too, so a row added here
// is also sent under the same key. The legal name and the notes are not in it because
// profileBody() writes them itself.
const QList<QPair<QString, QString>> &profileFields()
{
    static const QList<QPair<QString, QString>> fields{
        {QStringLiteral("tradingName"), QStringLiteral("Trading name")},
        {QStringLiteral("registrationNumber"), QStringLiteral("Registration number")},
        {QStringLiteral("regulatoryAuthority"), QStringLiteral("Regulatory authority")},
        {QStringLiteral("website"), QStringLiteral("Website")},
        {QStringLiteral("primaryContactName"), QStringLiteral("Primary contact name")},
        {QStringLiteral("primaryContactEmail"), QStringLiteral("Primary contact email")},
        {QStringLiteral("primaryContactPhone"), QStringLiteral("Primary contact phone")},
        {QStringLiteral("clinicalContactName"), QStringLiteral("Clinical contact name")},
        {QStringLiteral("clinicalContactEmail"), QStringLiteral("Clinical contact email")},
        {QStringLiteral("clinicalContactPhone"), QStringLiteral("Clinical contact phone")},
        {QStringLiteral("billingContactName"), QStringLiteral("Billing contact name")},
        {QStringLiteral("billingContactEmail"), QStringLiteral("Billing contact email")},
        {QStringLiteral("billingContactPhone"), QStringLiteral("Billing contact phone")},
        {QStringLiteral("supervisingPractitionerName"), QStringLiteral("Supervising practitioner")},
        {QStringLiteral("supervisingPractitionerRegistration"), QStringLiteral("Supervising practitioner registration")},
    };
    return fields;
}

// Writes the whole profile, not just what changed. An emptied field goes out as null, and so does
// a field missing from the texts, so the caller has to pass every field it wants kept.
json::object profileBody(const QHash<QString, QString> &texts, bool hidden)
{
    json::object body;
    // The legal name is sent as text even when it is empty, since textOrNull() is not used for it.
    body["legalEntityName"] = texts.value(QStringLiteral("legalEntityName")).toStdString();
    body["notes"] = textOrNull(texts.value(QStringLiteral("notes")));
    for (const auto &field : profileFields())
        body[field.first.toStdString()] = textOrNull(texts.value(field.first));
    // The form asks whether to hide the provider while the server stores whether it is listed, so
    // the value is turned round.
    body["publicDirectoryListed"] = !hidden;
    return body;
}

const QStringList &locationCountries()
{
    static const QStringList countries{
        QStringLiteral("Uganda"),         QStringLiteral("Kenya"),         QStringLiteral("Tanzania"),
        QStringLiteral("Rwanda"),         QStringLiteral("Burundi"),       QStringLiteral("South Sudan"),
        QStringLiteral("DR Congo"),       QStringLiteral("Ethiopia"),      QStringLiteral("Somalia"),
        QStringLiteral("Nigeria"),        QStringLiteral("Ghana"),         QStringLiteral("South Africa"),
        QStringLiteral("United Kingdom"), QStringLiteral("United States"), QStringLiteral("India"),
        QStringLiteral("China"),          QStringLiteral("United Arab Emirates")};
    return countries;
}

// The rule has to stay the same as the one in coordinate(): up to 7 decimals, 3 digits, negative
// allowed. If this one were looser, a text could pass the check and then be sent as null.
std::optional<QString> coordinateProblem(const QString &label, const QString &text)
{
    return numberProblem(text, NumberRule{.field = label, .decimals = 7, .negative = true, .digits = 3});
}

// Writes a location for sending. The name, first address line, town and country are sent as typed;
// the optional texts are trimmed first, so a box holding just blanks becomes null.
json::object locationBody(const LocationForm &form)
{
    json::object body;
    body["locationName"] = form.locationName.toStdString();
    body["addressLine1"] = form.addressLine1.toStdString();
    body["addressLine2"] = textOrNull(form.addressLine2.trimmed());
    body["cityOrDistrict"] = form.cityOrDistrict.toStdString();
    body["region"] = textOrNull(form.region.trimmed());
    body["country"] = form.country.toStdString();
    body["telephone"] = textOrNull(form.telephone.trimmed());
    body["email"] = textOrNull(form.email.trimmed());
    body["latitude"] = coordinate(form.latitude);
    body["longitude"] = coordinate(form.longitude);
    // The hours are free text but travel inside an object under "text"; no hours are sent as null
    // rather than as an object with an empty text.
    if (form.hours.isEmpty())
        body["operatingHours"] = nullptr;
    else
        body["operatingHours"] = json::object{{"text", form.hours.toStdString()}};
    body["isPrimary"] = form.isPrimary;
    body["isActive"] = form.isActive;
    return body;
}

QString locationAddress(const json::object &location)
{
    const J l(location);
    QStringList parts;
    // In the order an address is written. Missing and empty parts are skipped, so the joined line
    // has no doubled commas.
    for (const char *key : {"addressLine1", "addressLine2", "cityOrDistrict", "region", "country"})
        if (const QString text = l[key].str(); l[key].has() && !text.isEmpty())
            parts << text;
    return parts.join(QStringLiteral(", "));
}

// The form fields that go along with an uploaded document. The credential type is in the list even
// when empty; the others are left out when empty, because a form part has no null to send.
QList<QPair<QString, QString>> uploadParts(const UploadForm &form)
{
    QList<QPair<QString, QString>> parts{{QStringLiteral("credentialType"), form.credentialType}};
    auto add = [&parts](const char *key, const QString &value) {
        if (!value.isEmpty())
            parts.append({QString::fromLatin1(key), value});
    };
    add("credentialNumber", form.credentialNumber);
    add("issuingAuthority", form.issuingAuthority);
    add("issuedDate", form.issuedDate);
    add("expiryDate", form.expiryDate);
    add("locationId", form.locationId);
    // The key differs from the form's field name: it names the credential that this upload
    // replaces.
    add("replacesCredentialId", form.replaces);
    return parts;
}

QString credentialNumberLine(const json::object &credential)
{
    const J c(credential);
    auto dash = [](const J &v) { return v.has() ? v.str() : QStringLiteral("—"); };
    return QStringLiteral("No. ") + dash(c["credentialNumber"]) + QStringLiteral(" · ") + dash(c["issuingAuthority"])
           + QStringLiteral(" · issued ") + dayText(c["issuedDate"].value()) + QStringLiteral(" · expires ")
           + dayText(c["expiryDate"].value());
}

QString credentialVerifiedLine(const json::object &credential)
{
    const J c(credential);
    // Kept in lower case because it stands in the middle of a sentence: DOCUMENT_REVIEW gives
    // "Verified … by document review". Without a method the line says "by review".
    const QString method = c["verificationMethod"].has()
                               ? c["verificationMethod"].str().toLower().replace(QLatin1Char('_'), QLatin1Char(' '))
                               : QStringLiteral("review");
    QString line = QStringLiteral("Verified ") + dayText(c["verifiedAt"].value()) + QStringLiteral(" by ") + method;
    if (c["verificationSource"].has())
        line += QStringLiteral(" (") + c["verificationSource"].str() + QLatin1Char(')');
    return line;
}

} // namespace Network

namespace Network {

// ---- Partner providers: adding one ----------------------------------------------------------------

const QList<QPair<QString, QString>> &ownershipChoices()
{
    // The first texts are the relationship codes the add form works with. The functions below
    // compare against these exact codes, so renaming one means changing them too.
    static const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("HOSPITAL"), QStringLiteral("The hospital itself (registered under this institution)")},
        {QStringLiteral("OWNED"), QStringLiteral("Hospital-owned department or service")},
        {QStringLiteral("AFFILIATE"), QStringLiteral("Independent affiliate working with the hospital")},
        {QStringLiteral("EXTERNAL"), QStringLiteral("External partner (not part of this institution)")},
    };
    return choices;
}

QString ownershipLabel(const QString &relationship)
{
    for (const auto &[code, label] : ownershipChoices())
        if (code == relationship)
            return label;
    return relationship;
}

// For the hospital itself the type is fixed, whatever the form still holds.
QString effectiveProviderType(const NewProvider &form)
{
    return form.relationship == QLatin1String("HOSPITAL") ? QStringLiteral("HOSPITAL") : form.type;
}

bool isChildProvider(const NewProvider &form)
{
    return form.relationship == QLatin1String("OWNED") || form.relationship == QLatin1String("AFFILIATE");
}

// Holds the create button back until the legal name has at least two characters after trimming
// and, for an owned or affiliated provider, a parent has been chosen.
bool canCreateProvider(const NewProvider &form)
{
    return form.legalName.trimmed().size() >= 2 && (!isChildProvider(form) || !form.parentProviderId.isEmpty());
}

// The provider types to choose from under a relationship. The hospital itself has no choice to
// make, so its list is empty; an external partner can be of any type; an owned or affiliated
// provider can be anything but a hospital.
QStringList typesOffered(const QString &relationship)
{
    if (relationship == QLatin1String("HOSPITAL"))
        return {};
    if (relationship == QLatin1String("EXTERNAL"))
        return providerTypes();
    QStringList out = providerTypes();
    out.removeAll(QStringLiteral("HOSPITAL"));
    return out;
}

// Puts a new relationship into the form and resets what depends on it. Passing none keeps the
// relationship but still resets the type and parent.
void chooseRelationship(NewProvider &form, const std::optional<QString> &relationship)
{
    if (relationship)
        form.relationship = *relationship;
    // Each starting type is one that typesOffered() lists for the relationship, so the form does
    // not keep a type its list no longer contains, such as HOSPITAL after a change to OWNED.
    form.type = form.relationship == QLatin1String("HOSPITAL")   ? QStringLiteral("HOSPITAL")
                : form.relationship == QLatin1String("EXTERNAL") ? QStringLiteral("CLINIC")
                                                                 : QStringLiteral("PHARMACY");
    // A parent chosen under the earlier relationship is not carried over, so canCreateProvider()
    // asks for it again.
    form.parentProviderId.clear();
}

// Picks the credentials a new provider of this type needs before activation, from the requirement
// rows in the context. A row counts when it is both active and required for activation.
QStringList requiredCredentialTypes(const json::object &context, const QString &type)
{
    QStringList out;
    for (const json::object &row : J(context)["requirements"]["rows"].objects()) {
        const J r(row);
        if (!r["active"].flag() || !r["requiredForActivation"].flag())
            continue;
        // A row without a provider type applies to every type, so just a row naming a different
        // type is passed over.
        if (r["providerType"].has() && r["providerType"].str() != type)
            continue;
        out << r["credentialType"].str();
    }
    return out;
}

// Builds the body for a new provider. Which links it carries depends on the relationship: the
// hospital and its own departments are tied to the organisation and site, owned and affiliated
// providers to a parent, and an external partner to none of them.
json::object newProviderBody(const NewProvider &form, const json::object &context)
{
    const bool institution = form.relationship == QLatin1String("HOSPITAL") || form.relationship == QLatin1String("OWNED");
    const bool child = isChildProvider(form);
    auto orNull = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    const J organization = J(context)["organization"];
    std::optional<QString> orgId;
    if (institution && organization["id"].has())
        orgId = organization["id"].str();
    // Just OWNED and AFFILIATE have an ownership type, under names that differ from the
    // relationship codes. The hospital itself and external partners leave it unset.
    std::optional<QString> ownership;
    if (form.relationship == QLatin1String("OWNED"))
        ownership = QStringLiteral("HOSPITAL_OWNED");
    else if (form.relationship == QLatin1String("AFFILIATE"))
        ownership = QStringLiteral("INDEPENDENT_AFFILIATED");
    return jobject({
        {"legalEntityName", form.legalName.trimmed()},
        {"providerType", effectiveProviderType(form)},
        {"tradingName", orNull(form.tradingName)},
        {"primaryContactEmail", orNull(form.email)},
        {"notes", orNull(form.notes)},
        {"linkedOrganizationId", orgId},
        {"linkedSiteId", institution ? orNull(form.linkedSiteId) : std::nullopt},
        {"parentProviderId", child ? orNull(form.parentProviderId) : std::nullopt},
        {"ownershipType", ownership},
    });
}

// Looks for a provider that already has this legal name, ignoring case. The whole name has to
// match, and the result is empty both for no match and for more than one.
std::optional<QString> existingProviderId(const Records &rows, const QString &name)
{
    std::optional<QString> found;
    for (const json::object &row : rows) {
        const J r(row);
        if (r["legalEntityName"].str().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt; // two of that name: which one is meant cannot be told
        found = r["id"].str();
    }
    return found;
}

// ---- Partner providers: credential review ------------------------------------------------------------

namespace {

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

// The rows about credentials carry the provider's names under their own keys, so providerName()
// cannot read them. The trading name is preferred here as well.
QString providerShownName(const J &row)
{
    const QString trading = row["providerTradingName"].str();
    return trading.isEmpty() ? row["providerName"].str() : trading;
}

} // namespace

QString pendingCredentialLine(const json::object &row)
{
    const J r(row);
    return providerShownName(r) + QStringLiteral(" — ") + credentialTypeLabel(r["credentialType"].str())
           + QStringLiteral(" · No. ") + orDash(r["credentialNumber"].str()) + QStringLiteral(" · expires ")
           + dayText(r["expiryDate"].value());
}

QString reviewSubtitle(const json::object &credential)
{
    const J c(credential);
    QString out;
    // The provider part is dropped as a whole when the credential names no provider, so the line
    // starts with the number instead of a stray separator.
    if (c["providerName"].has())
        out = providerShownName(c) + QStringLiteral(" · ");
    return out + QStringLiteral("No. ") + orDash(c["credentialNumber"].str()) + QStringLiteral(" · expires ")
           + dayText(c["expiryDate"].value());
}

const QStringList &verificationMethods()
{
    static const QStringList methods = {QStringLiteral("DOCUMENT_REVIEW"), QStringLiteral("REGULATOR_REGISTER_CHECK"),
                                        QStringLiteral("PHONE_CONFIRMATION"), QStringLiteral("OTHER")};
    return methods;
}

// The source and notes are left out when empty, not sent as null, while the method is always
// there.
json::object verifyBody(const QString &method, const QString &source, const QString &notes)
{
    json::object body = jobject({{"method", method}});
    if (!source.isEmpty())
        body["source"] = json::value_from(source);
    if (!notes.isEmpty())
        body["notes"] = json::value_from(notes);
    return body;
}

// Both keys are sent even when the notes are empty; unlike canCreateProvider() and its kind,
// nothing here checks that a reason was given.
json::object rejectBody(const QString &notes, bool requestReplacement)
{
    return jobject({{"notes", notes}, {"requestReplacement", requestReplacement}});
}

QString reviewDoneText(bool verify, bool requestReplacement)
{
    if (verify)
        return QStringLiteral("Credential verified");
    return requestReplacement ? QStringLiteral("Replacement requested") : QStringLiteral("Credential rejected");
}

// ---- Partner providers: credential requirements ----------------------------------------------------

const QStringList &requirementProviderTypes()
{
    static const QStringList codes = {
        QStringLiteral("HOSPITAL"),          QStringLiteral("CLINIC"),           QStringLiteral("LABORATORY"),
        QStringLiteral("PHARMACY"),          QStringLiteral("DIAGNOSTIC_CENTRE"), QStringLiteral("IMAGING_CENTRE"),
        QStringLiteral("AMBULANCE_SERVICE"), QStringLiteral("SPECIALIST_PRACTICE"), QStringLiteral("OTHER"),
    };
    return codes;
}

// Reads the comma-separated days of a requirement. Pieces that are not whole numbers above zero
// are dropped without notice, so "60, x, 0, 7" gives 60 and 7. The order and any repeats stay as
// typed.
json::array warningDays(const QString &text)
{
    json::array out;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        bool ok = false;
        const qlonglong days = piece.trimmed().toLongLong(&ok, 10);
        if (ok && days > 0)
            out.emplace_back(static_cast<std::int64_t>(days));
    }
    return out;
}

// The way back from warningDays(): the list 60, 30, 7 becomes "60, 30, 7". Anything that is not a
// list gives an empty text.
QString warningDaysText(const json::value *days)
{
    if (!days || !days->is_array())
        return {};
    QStringList parts;
    for (const json::value &day : days->get_array())
        parts << J(day).str();
    return parts.join(QStringLiteral(", "));
}

// Prepares a stored requirement for editing by adding its warning days as text under "days".
// requirementsBody() reads that key back and does not look at the original "warningDays", so a row
// that skipped this step would be sent with no warning days.
json::object requirementWorkingRow(const json::object &record)
{
    json::object row = record;
    row["days"] = json::value_from(warningDaysText(jsonio::find(record, "warningDays")));
    return row;
}

// A new row in the same shape requirementWorkingRow() gives, with the days as text. Its empty
// provider type is sent as null by requirementsBody(), which makes the rule apply to all types.
json::object newRequirementRow()
{
    return jobject({
        {"providerType", ""},
        {"credentialType", "FACILITY_LICENCE"},
        {"requiredForActivation", true},
        {"mustHaveExpiryDate", true},
        {"active", true},
        {"days", "60, 30, 14, 7, 1"},
    });
}

// Writes all the rows as one body. Each row is built afresh from named keys, so "days" and
// anything else added for editing does not reach the server.
json::object requirementsBody(const Records &rows)
{
    json::array out;
    for (const json::object &row : rows) {
        const J r(row);
        const QString type = r["providerType"].str();
        json::object sent;
        sent["providerType"] = type.isEmpty() ? json::value(nullptr) : json::value_from(type);
        // The stored value is copied as it is, which keeps a null or an unusual value unchanged
        // instead of turning it into text.
        const json::value *credential = jsonio::find(row, "credentialType");
        sent["credentialType"] = credential ? *credential : json::value(nullptr);
        sent["requiredForActivation"] = r["requiredForActivation"].flag();
        sent["mustHaveExpiryDate"] = r["mustHaveExpiryDate"].flag();
        // A row that says nothing about being active is sent as active; the two flags above need
        // an explicit yes.
        sent["active"] = !r["active"].isFalse();
        sent["warningDays"] = warningDays(r["days"].str());
        out.emplace_back(std::move(sent));
    }
    json::object body;
    body["rows"] = std::move(out);
    return body;
}


// ---- Provider services: the offerings of one provider ------------------------------------------

QString offeringName(const json::object &offering)
{
    // The provider's own name for a service goes before the catalogue's name for it.
    const J o(offering);
    return o["providerServiceName"].has() ? o["providerServiceName"].str() : o["serviceName"].str();
}

// Prepares one lower-case search text per offering from its two names, category and location. The
// results stand in the same order as the offerings, and shownOfferings() relies on that, so they
// have to be rebuilt whenever the offerings change.
std::vector<QString> offeringHaystacks(const Records &all)
{
    std::vector<QString> out;
    out.reserve(all.size());
    for (const json::object &offering : all) {
        const J o(offering);
        out.push_back((o["providerServiceName"].str() + QLatin1Char(' ') + o["serviceName"].str() + QLatin1Char(' ') + o["serviceCategory"].str()
                       + QLatin1Char(' ') + o["locationName"].str())
                          .toLower());
    }
    return out;
}

// Returns the positions in the full list of the offerings that pass both the status and the
// search. They are positions and not copies, so they hold just as long as that list is unchanged.
std::vector<int> shownOfferings(const Records &all, const std::vector<QString> &haystacks, const QString &search, const QString &status)
{
    const QString query = search.trimmed().toLower();
    // Converted once before the loop, so each status can be compared in the JSON library's own
    // string form without making a QString per row.
    const std::string wanted = status.toStdString();
    std::vector<int> out;
    out.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!status.isEmpty()) {
            const json::value *s = all[i].if_contains("status");
            if (!s || !s->is_string() || s->get_string() != wanted)
                continue;
        }
        // The bounds test guards the index: an offering that has no search text counts as not
        // matching. With an empty search the texts are not looked at.
        if (!query.isEmpty() && (i >= haystacks.size() || !haystacks[i].contains(query)))
            continue;
        out.push_back(int(i));
    }
    return out;
}

// Counts the offerings that still need a step before they are active. These are the statuses for
// which offeringDecisions() gives Activate or Approve, so the two should be changed together.
int offeringsToActivate(const Records &all)
{
    static const QStringList waiting{QStringLiteral("DRAFT"), QStringLiteral("INACTIVE"), QStringLiteral("REJECTED"),
                                     QStringLiteral("PENDING_APPROVAL")};
    return int(std::count_if(all.begin(), all.end(), [](const json::object &o) { return waiting.contains(J(o)["status"].str()); }));
}

int offeringsBooking(const Records &all)
{
    return int(std::count_if(all.begin(), all.end(), [](const json::object &o) { return J(o)["acceptsRequests"].flag(); }));
}

QString offeringPrice(const json::object &offering)
{
    const J o(offering);
    if (!o["cashPrice"].has())
        return QStringLiteral("Not set");
    // The trim removes the blank left at the end when no currency was sent.
    return (o["cashPrice"].str() + QLatin1Char(' ') + o["currency"].str()).trimmed();
}

QString offeringTurnaround(const json::object &offering)
{
    const J o(offering);
    if (!o["estimatedTurnaroundValue"].has())
        return QStringLiteral("Not set");
    // The unit is lowered again because words() raises its first letter: 24 and HOURS read "24
    // hours".
    return o["estimatedTurnaroundValue"].str() + QLatin1Char(' ') + words(o["estimatedTurnaroundUnit"].str()).toLower();
}

QString offeringBooking(const json::object &offering)
{
    return J(offering)["acceptsRequests"].flag() ? QStringLiteral("Online booking") : QStringLiteral("No online booking");
}

// Empty when the server sent no verdict, so that a missing answer does not read as "Ineligible".
QString offeringEligibility(const json::object &offering)
{
    const J e = J(offering)["eligibility"];
    if (!e.has())
        return QString();
    return e["eligible"].flag() ? QStringLiteral("Eligible") : QStringLiteral("Ineligible");
}

// The decisions open for an offering, each a label with the action to send. Waiting changes and
// the status are looked at separately, so an active offering with waiting changes gives "Approve
// changes", "Reject" and "Deactivate".
QList<OfferingDecision> offeringDecisions(const json::object &offering)
{
    const J o(offering);
    const QString status = o["status"].str();
    const bool pending = o["hasPendingChanges"].flag();
    QList<OfferingDecision> out;
    if (status == QLatin1String("PENDING_APPROVAL") || pending) {
        // Both labels send the same "approve" action; the wording tells whether a new service or a
        // change to an existing one is being approved.
        out.append({pending ? QStringLiteral("Approve changes") : QStringLiteral("Approve"), QStringLiteral("approve")});
        out.append({QStringLiteral("Reject"), QStringLiteral("reject")});
    }
    if (status == QLatin1String("DRAFT") || status == QLatin1String("INACTIVE") || status == QLatin1String("REJECTED"))
        out.append({QStringLiteral("Activate"), QStringLiteral("activate")});
    if (status == QLatin1String("ACTIVE"))
        out.append({QStringLiteral("Deactivate"), QStringLiteral("deactivate")});
    return out;
}

QString decisionDoneText(const QString &action)
{
    // Forms the past tense from the action: "approve" and "activate" end in e and take "d", while
    // "reject" takes "ed" and gives "Service rejected".
    return QStringLiteral("Service ") + action + (action.endsWith(QLatin1Char('e')) ? QStringLiteral("d") : QStringLiteral("ed"));
}

// Explains why a hospital is not taking part. Just the first obstacle is named, in the order in
// which they have to be cleared: network enabled, hospital verified, participation accepted. The
// closing advice is added in every case.
QStringList participationReasons(const json::object &participation)
{
    const J p(participation);
    const bool on = p["networkEnabled"].flag();
    const bool verified = p["verified"].flag();
    QStringList out;
    if (!on)
        out << QStringLiteral("The Zezazocare Network is not enabled for this hospital.");
    else if (!verified)
        out << QStringLiteral("The hospital is not verified for network bookings")
                   + (p["verificationBlocker"].has() ? QStringLiteral(": ") + p["verificationBlocker"].str() : QString())
                   + QLatin1Char('.');
    else if (p["status"].str() != QLatin1String("ACCEPTED"))
        out << QStringLiteral("Status: ")
                   + (p["status"].str() == QLatin1String("NOT_ACCEPTED") ? QStringLiteral("not accepted") : p["status"].str().toLower())
                   + QLatin1Char('.');
    out << QStringLiteral("The hospital's administrator can press Accept network participation under Network Bookings, or a platform "
                          "administrator can do it here when the hospital asks.");
    return out;
}

// Accepting is possible once the first two obstacles in participationReasons() are gone. It does
// not look at whether participation was already accepted.
bool participationCanAccept(const json::object &participation)
{
    const J p(participation);
    return p["networkEnabled"].flag() && p["verified"].flag();
}

namespace {

// A count from a reply, written as it came.
QString replied(const json::object &reply, const char *key) { return J(reply)[key].str(); }

} // namespace

// Describes the buttons that act on many offerings at once: label, question, address, and a
// function that words the reply. The count is written into the texts here, so the list has to be
// made again when the selection changes.
QList<BulkOfferingAction> bulkOfferingActions(qsizetype count, bool filtered)
{
    const QString n = QString::number(count);
    const QString page = QStringLiteral("Public Find care page");
    const QString booking = QStringLiteral("Online booking");
    const QString visibility = QStringLiteral("services/visibility");
    const QString visible = QStringLiteral("visible");
    const QString accepts = QStringLiteral("acceptsRequests");
    // The first four share one address and differ in the flag they set and its value. Removing has
    // its own address and an empty flag key, which is how bulkOfferingBody() knows to send the ids
    // alone.
    return {
        {QStringLiteral("bulkShow"), QStringLiteral("Show on public site (") + n + QLatin1Char(')'), page,
         QStringLiteral("Show ") + n + QStringLiteral(" services on the public Find care page?"), visibility, visible, true, false,
         [](const json::object &r) { return replied(r, "updated") + QStringLiteral(" services shown on the public page"); }},
        {QStringLiteral("bulkHide"), QStringLiteral("Hide from public site"), page,
         QStringLiteral("Hide ") + n + QStringLiteral(" services from the public Find care page?"), visibility, visible, false, false,
         [](const json::object &r) { return replied(r, "updated") + QStringLiteral(" services hidden from the public page"); }},
        {QStringLiteral("bulkAllowBooking"), QStringLiteral("Allow online booking (") + n + QLatin1Char(')'), booking,
         QStringLiteral("Allow online booking requests for ") + n + QStringLiteral(" services?"), visibility, accepts, true, false,
         [](const json::object &r) { return replied(r, "updated") + QStringLiteral(" services now accept online booking requests"); }},
        {QStringLiteral("bulkStopBooking"), QStringLiteral("Stop online booking"), booking,
         QStringLiteral("Stop online booking requests for ") + n + QStringLiteral(" services?"), visibility, accepts, false, false,
         [](const json::object &r) { return replied(r, "updated") + QStringLiteral(" services no longer accept online booking requests"); }},
        {QStringLiteral("bulkRemove"),
         QStringLiteral("Remove ") + (filtered ? QStringLiteral("all matching") : QStringLiteral("all")) + QStringLiteral(" (") + n + QLatin1Char(')'),
         QStringLiteral("Remove services"),
         QStringLiteral("Remove ") + n
             + QStringLiteral(" services from this hospital? This deletes the offering completely. Services already used by a referral or "
                              "payment record are kept; set those to inactive instead."),
         QStringLiteral("services/remove"), QString(), false, true, removalText},
    };
}

// Writes the ids and, where the action has one, its flag: hiding sends the ids with "visible"
// false, and removing sends just the ids.
json::object bulkOfferingBody(const BulkOfferingAction &action, const QStringList &ids)
{
    json::array list;
    list.reserve(std::size_t(ids.size()));
    for (const QString &id : ids)
        list.emplace_back(json::value_from(id));
    json::object body;
    body["ids"] = std::move(list);
    if (!action.visibilityKey.isEmpty())
        body[action.visibilityKey.toStdString()] = action.on;
    return body;
}

// Mentions the services that were kept just when there are some: "5 removed, 2 kept because they
// are in use" or simply "5 removed".
QString removalText(const json::object &reply)
{
    const J r(reply);
    QString out = r["removed"].str() + QStringLiteral(" removed");
    if (r["kept"].num() > 0)
        out += QStringLiteral(", ") + r["kept"].str() + QStringLiteral(" kept because they are in use");
    return out;
}

QString addAllText(const json::object &reply)
{
    const J r(reply);
    return r["offered"].num() > 0 ? r["offered"].str() + QStringLiteral(" services added as drafts") : QStringLiteral("Nothing new to add");
}

std::optional<json::object> firstActiveLocation(const Records &locations)
{
    // A location with no isActive value counts as active; just an explicit false rules it out.
    for (const json::object &l : locations)
        if (!J(l)["isActive"].isFalse())
            return l;
    return std::nullopt;
}

const QList<QPair<QString, QString>> &pricingTypes()
{
    static const QList<QPair<QString, QString>> types{
        {QStringLiteral("FIXED"), QStringLiteral("Fixed price")},
        {QStringLiteral("FROM"), QStringLiteral("Starting from (final price after assessment)")},
        {QStringLiteral("PER_KM"), QStringLiteral("Base fee + per kilometre (ambulance)")},
        {QStringLiteral("PER_VISIT"), QStringLiteral("Price per visit (home care)")},
        {QStringLiteral("PER_DAY"), QStringLiteral("Price per day (home care)")},
        {QStringLiteral("QUOTE_ONLY"), QStringLiteral("Quote only (no price shown)")},
    };
    return types;
}

// The label of the price box, which also tells whether there is one: an empty text means this
// pricing type has no single price. Types not named here, FIXED among them, get the optional cash
// price.
QString priceFieldLabel(const QString &pricingType)
{
    if (pricingType == QLatin1String("FROM"))
        return QStringLiteral("Starting price");
    if (pricingType == QLatin1String("PER_VISIT"))
        return QStringLiteral("Price per visit");
    if (pricingType == QLatin1String("PER_DAY"))
        return QStringLiteral("Price per day");
    if (pricingType == QLatin1String("PER_KM") || pricingType == QLatin1String("QUOTE_ONLY"))
        return QString();
    return QStringLiteral("Cash price (optional)");
}

const QStringList &offeringAvailability()
{
    static const QStringList codes{QStringLiteral("ALWAYS"), QStringLiteral("BUSINESS_HOURS"), QStringLiteral("SCHEDULED"),
                                   QStringLiteral("ON_REQUEST"), QStringLiteral("EMERGENCY_24_7")};
    return codes;
}

namespace {

// The term boxes of the offering form. offeringForm() puts an entry in for each of them, so the
// form holds every key even when the offering has no such term.
const char *const kTermKeys[] = {"baseFee", "perKm", "minCharge", "maxDistanceKm", "waitingPerHour", "surchargeValue", "surchargeLabel",
                                 "minUnits", "maxUnits"};

bool perKm(const QString &type) { return type == QLatin1String("PER_KM"); }
bool units(const QString &type) { return type == QLatin1String("PER_VISIT") || type == QLatin1String("PER_DAY"); }
// These types have no single cash price: per kilometre is worked out from its terms, and quote
// only shows none.
bool noPrice(const QString &type) { return perKm(type) || type == QLatin1String("QUOTE_ONLY"); }

// A figure box read: none when empty (or, never reached past the Save check, not a number); an
// exact decimal otherwise, whole numbers as integers.
json::value figure(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return nullptr;
    const std::optional<Money> m = Money::parse(t);
    return m ? m->toJson() : json::value(nullptr);
}

} // namespace

// Fills the offering form. Without an offering it returns the starting values for a new one; with
// an offering it reads the stored values over them. A field that is missing from the record mostly
// keeps the form's own default.
OfferingForm offeringForm(const std::optional<json::object> &offering, const Records &locations)
{
    OfferingForm f;
    if (const std::optional<json::object> first = firstActiveLocation(locations))
        f.locationId = J(*first)["id"].str();
    for (const char *key : kTermKeys)
        f.terms.insert(QString::fromLatin1(key), QString());
    if (!offering)
        return f;
    const J o(*offering);
    if (o["pricingType"].has())
        f.pricingType = o["pricingType"].str();
    f.pricePublic = o["pricePublic"].flag();
    // Taking requests is on unless the record says otherwise, whereas the flags around it need an
    // explicit yes.
    f.acceptsRequests = !o["acceptsRequests"].isFalse();
    if (o["availabilityType"].has())
        f.availabilityType = o["availabilityType"].str();
    f.bookingRequired = o["bookingRequired"].flag();
    f.referralRequired = o["referralRequired"].flag();
    if (o["estimatedTurnaroundUnit"].has())
        f.estimatedTurnaroundUnit = o["estimatedTurnaroundUnit"].str();
    // The surcharge is an object inside the pricing terms. It is spread over two text boxes and a
    // kind here, and offeringBody() puts it together again.
    const J config(o["pricingConfig"].object());
    const J surcharge(config["surcharge"].object());
    if (surcharge["kind"].has())
        f.surchargeKind = surcharge["kind"].str();
    f.cashPrice = o["cashPrice"].str();
    f.currency = o["currency"].has() ? o["currency"].str() : QStringLiteral("UGX");
    f.turnaround = o["estimatedTurnaroundValue"].str();
    f.notes = o["notes"].str();
    for (const char *key : {"baseFee", "perKm", "minCharge", "maxDistanceKm", "waitingPerHour", "minUnits", "maxUnits"})
        f.terms[QString::fromLatin1(key)] = config[key].str();
    f.terms[QStringLiteral("surchargeValue")] = surcharge["value"].str();
    f.terms[QStringLiteral("surchargeLabel")] = surcharge["label"].str();
    return f;
}

// The number boxes for a pricing type, in the order shown. PER_VISIT gives minimum, maximum, price
// and turnaround. offeringCanSave() checks this same list, so a box added here is also checked
// before saving; its key has to be one boxText() can find.
QList<QPair<QString, QString>> offeringFigureBoxes(const QString &pricingType)
{
    QList<QPair<QString, QString>> out;
    if (perKm(pricingType))
        out << std::pair{QStringLiteral("baseFee"), QStringLiteral("Base fee")} << std::pair{QStringLiteral("perKm"), QStringLiteral("Price per km")}
            << std::pair{QStringLiteral("minCharge"), QStringLiteral("Minimum charge")}
            << std::pair{QStringLiteral("maxDistanceKm"), QStringLiteral("Maximum distance km")}
            << std::pair{QStringLiteral("waitingPerHour"), QStringLiteral("Waiting charge per hour")}
            << std::pair{QStringLiteral("surchargeValue"), QStringLiteral("Surcharge value")};
    if (units(pricingType))
        out << std::pair{QStringLiteral("minUnits"), QStringLiteral("Minimum")} << std::pair{QStringLiteral("maxUnits"), QStringLiteral("Maximum")};
    if (!noPrice(pricingType))
        out << std::pair{QStringLiteral("cashPrice"), priceFieldLabel(pricingType)};
    out << std::pair{QStringLiteral("turnaround"), QStringLiteral("Estimated turnaround")};
    return out;
}

// Zero is allowed and minus is not, with up to 2 decimals and 12 digits. The rule is the same for
// every figure in the offering form, the turnaround included.
std::optional<QString> offeringFigureProblem(const QString &label, const QString &text)
{
    return numberProblem(text, NumberRule{.field = label, .decimals = 2, .negative = false, .zero = true, .digits = 12});
}

namespace {
// The price and the turnaround are fields of their own while the other figures sit in the terms;
// this hides the difference from the check.
QString boxText(const OfferingForm &f, const QString &key)
{
    if (key == QLatin1String("cashPrice"))
        return f.cashPrice;
    if (key == QLatin1String("turnaround"))
        return f.turnaround;
    return f.terms.value(key);
}
} // namespace

// Tells whether the form may be saved. Just the boxes of the current pricing type are checked, so
// text left in a box that is no longer shown does not hold the save back.
bool offeringCanSave(const OfferingForm &form, bool adding)
{
    for (const auto &[key, label] : offeringFigureBoxes(form.pricingType))
        if (offeringFigureProblem(label, boxText(form, key)))
            return false;
    if (!adding)
        return true;
    // A new offering also needs a location and a service, from either the catalogue or the
    // hospital's own list. When editing, these are already settled and are not sent.
    return !form.locationId.isEmpty() && (!form.catalogServiceId.isEmpty() || !form.internalServiceId.isEmpty());
}

// Writes the offering form as a body. figure() turns unreadable text into null, so
// offeringCanSave() has to pass first or a mistyped price would be sent as no price.
json::object offeringBody(const OfferingForm &f, bool adding)
{
    const QString type = f.pricingType;
    const QString currency = f.currency.trimmed().toUpper();
    json::object body;
    body["availabilityType"] = json::value_from(f.availabilityType);
    body["bookingRequired"] = f.bookingRequired;
    body["notes"] = textOrNull(f.notes.trimmed());
    body["cashPrice"] = figure(f.cashPrice);
    // A currency without a price means nothing, so the two are null together. The types without a
    // price are handled further down and do send one.
    body["currency"] = f.cashPrice.trimmed().isEmpty() ? json::value(nullptr) : json::value_from(currency);
    body["estimatedTurnaroundValue"] = figure(f.turnaround);
    body["estimatedTurnaroundUnit"] = f.turnaround.trimmed().isEmpty() ? json::value(nullptr) : json::value_from(f.estimatedTurnaroundUnit);
    body["pricingType"] = json::value_from(type);
    body["pricePublic"] = f.pricePublic;
    body["acceptsRequests"] = f.acceptsRequests;
    body["referralRequired"] = f.referralRequired;
    json::object config;
    const auto term = [&f](const char *key) { return f.terms.value(QString::fromLatin1(key)); };
    if (perKm(type)) {
        const json::value base = figure(term("baseFee"));
        // An empty base fee is sent as 0, whereas the other terms stay null when empty.
        config["baseFee"] = base.is_null() ? json::value(0) : base;
        for (const char *key : {"perKm", "minCharge", "maxDistanceKm", "waitingPerHour"})
            config[key] = figure(term(key));
        const json::value value = figure(term("surchargeValue"));
        // A surcharge of zero is treated like none, so the body has null instead of an object that
        // adds nothing.
        const bool none = value.is_null() || Money::parse(term("surchargeValue").trimmed()).value_or(Money()).isZero();
        if (none) {
            config["surcharge"] = nullptr;
        } else {
            // A surcharge needs a name to be shown under, so an empty label gets a general one.
            const QString label = term("surchargeLabel").trimmed();
            config["surcharge"] = json::object{
                {"label", json::value_from(label.isEmpty() ? QStringLiteral("Night/emergency surcharge") : label)},
                {"kind", json::value_from(f.surchargeKind)},
                {"value", value},
            };
        }
    } else if (units(type)) {
        config["minUnits"] = figure(term("minUnits"));
        config["maxUnits"] = figure(term("maxUnits"));
    }
    // For types without terms, such as FIXED, this is an empty object, so terms typed under an
    // earlier pricing type are not sent along.
    body["pricingConfig"] = std::move(config);
    // Overrides the price and currency written above, and so has to come after them. A price typed
    // before the type was changed is dropped, while the currency is kept because the terms are
    // amounts too; it falls back to UGX.
    if (noPrice(type)) {
        body["cashPrice"] = nullptr;
        body["currency"] = json::value_from(currency.isEmpty() ? QStringLiteral("UGX") : currency);
    }
    if (adding) {
        // When both ids are filled in, the hospital's own service wins and the catalogue id is not
        // sent.
        if (!f.internalServiceId.isEmpty())
            body["internalServiceId"] = json::value_from(f.internalServiceId);
        else
            body["catalogServiceId"] = json::value_from(f.catalogServiceId);
        body["locationId"] = json::value_from(f.locationId);
    }
    return body;
}

} // namespace Network

// ---- Provider agreements ----------------------------------------------------------------------------

#include "kit/network_kit.h"

namespace Network {

namespace {

QString orDashText(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

} // namespace

const QStringList &agreementTypes()
{
    static const QStringList codes{QStringLiteral("NETWORK_PARTICIPATION_AGREEMENT"), QStringLiteral("REFERRAL_PARTNER_AGREEMENT"),
                                   QStringLiteral("DIAGNOSTIC_SERVICES_AGREEMENT"),   QStringLiteral("HOSPITAL_PARTNERSHIP_AGREEMENT"),
                                   QStringLiteral("DATA_SHARING_AGREEMENT"),          QStringLiteral("SERVICE_LEVEL_AGREEMENT"),
                                   QStringLiteral("COMMERCIAL_AGREEMENT"),            QStringLiteral("OTHER")};
    return codes;
}

const QStringList &agreementStatuses()
{
    static const QStringList codes{QStringLiteral("DRAFT"),  QStringLiteral("SENT"),     QStringLiteral("VIEWED"),  QStringLiteral("ACCEPTED"),
                                   QStringLiteral("SIGNED"), QStringLiteral("ACTIVE"),   QStringLiteral("EXPIRING"), QStringLiteral("EXPIRED"),
                                   QStringLiteral("TERMINATED"), QStringLiteral("CANCELLED")};
    return codes;
}

const QStringList &commercialModels()
{
    static const QStringList codes{QStringLiteral("NO_COMMERCIAL_FEE"), QStringLiteral("PLATFORM_FEE"),     QStringLiteral("FIXED_SERVICE_FEE"),
                                   QStringLiteral("SUBSCRIPTION"),      QStringLiteral("REVENUE_SHARE"),    QStringLiteral("COORDINATION_FEE"),
                                   QStringLiteral("CUSTOM")};
    return codes;
}

QString agreementTypeShort(const QString &code)
{
    // Drops the ending that most types share, which is 10 characters long: DATA_SHARING_AGREEMENT
    // is cut to DATA_SHARING before it is put into words. A type without the ending, such as
    // OTHER, passes whole.
    QString cut = code;
    if (cut.endsWith(QLatin1String("_AGREEMENT")))
        cut.chop(10);
    return NetKit::friendly(cut);
}

QString agreementProviderLabel(const json::object &provider)
{
    const J p(provider);
    // The first name that is not empty wins, in this order. Testing for empty text also passes
    // over a trading name that was sent but left blank.
    for (const char *key : {"tradingName", "legalEntityName", "name"})
        if (!p[key].str().isEmpty())
            return p[key].str();
    return {};
}

// The text comes without a leading "?", and filters left blank are not in it.
QString agreementListQuery(const AgreementFilters &filters)
{
    Query query;
    query.addIfNotBlank(QStringLiteral("providerId"), filters.providerId)
        .addIfNotBlank(QStringLiteral("providerType"), filters.providerType)
        .addIfNotBlank(QStringLiteral("type"), filters.type)
        .addIfNotBlank(QStringLiteral("status"), filters.status)
        .addIfNotBlank(QStringLiteral("expiryDays"), filters.expiryDays);
    return QString::fromLatin1(query.encoded());
}

const QList<QPair<QString, QString>> &agreementTiles()
{
    // The keys name figures in the server's summary, so they have to keep its spelling; the labels
    // are free to change.
    static const QList<QPair<QString, QString>> tiles{
        {QStringLiteral("active"), QStringLiteral("Active")},
        {QStringLiteral("awaitingPartner"), QStringLiteral("Awaiting partner")},
        {QStringLiteral("expiring60"), QStringLiteral("Expiring ≤60d")},
        {QStringLiteral("expiring30"), QStringLiteral("Expiring ≤30d")},
        {QStringLiteral("expiring14"), QStringLiteral("Expiring ≤14d")},
        {QStringLiteral("expiring7"), QStringLiteral("Expiring ≤7d")},
        {QStringLiteral("expired"), QStringLiteral("Expired")},
        {QStringLiteral("terminated"), QStringLiteral("Terminated")},
        {QStringLiteral("missingRequiredAgreement"), QStringLiteral("Missing required")},
    };
    return tiles;
}

QString agreementPolicyLine(bool required, bool satisfied)
{
    if (!required)
        return QStringLiteral("No agreement is required by network policy.");
    return QStringLiteral("Agreement required by policy — ") + (satisfied ? QStringLiteral("satisfied") : QStringLiteral("not satisfied"))
           + QLatin1Char('.');
}

// The documents an agreement can have, each with a mark for whether it is already there. The main
// agreement and the signed copy are in the list every time, while the data-sharing and
// service-level documents appear just when the agreement requires them.
QList<AgreementDoc> agreementDocs(const json::object &agreement)
{
    const J a(agreement);
    QList<AgreementDoc> out{{QStringLiteral("MAIN"), QStringLiteral("Main agreement"), a["hasMainDocument"].flag()}};
    if (a["dataSharingRequired"].flag())
        out.append({QStringLiteral("DATA_SHARING"), QStringLiteral("Data-sharing document"), a["hasDataSharingDocument"].flag()});
    if (a["slaRequired"].flag())
        out.append({QStringLiteral("SLA"), QStringLiteral("Service-level document"), a["hasSlaDocument"].flag()});
    out.append({QStringLiteral("SIGNED"), QStringLiteral("Signed copy"), a["hasSignedDocument"].flag()});
    return out;
}

// A signed copy can be uploaded once the agreement has been sent, up to and including EXPIRING.
// The other kinds can be changed just while it is a draft, so what the partner was sent stays as
// it was.
bool agreementUploadAllowed(const QString &kind, const QString &status)
{
    if (kind == QLatin1String("SIGNED")) {
        static const QStringList after{QStringLiteral("SENT"),   QStringLiteral("VIEWED"), QStringLiteral("ACCEPTED"),
                                       QStringLiteral("SIGNED"), QStringLiteral("ACTIVE"), QStringLiteral("EXPIRING")};
        return after.contains(status);
    }
    return status == QLatin1String("DRAFT");
}

// The actions open in each status: a draft can be sent or cancelled, one that is sent or viewed
// can be cancelled, one that is accepted or signed can be activated, and an active or expiring one
// can be terminated. Ended agreements give an empty list.
QStringList agreementActions(const QString &status, bool terminating)
{
    QStringList out;
    if (status == QLatin1String("DRAFT"))
        out << QStringLiteral("send");
    if (status == QLatin1String("ACCEPTED") || status == QLatin1String("SIGNED"))
        out << QStringLiteral("activate");
    // Left out while a termination is already in progress on the page, so it is not offered a
    // second time.
    if ((status == QLatin1String("ACTIVE") || status == QLatin1String("EXPIRING")) && !terminating)
        out << QStringLiteral("terminate");
    if (status == QLatin1String("DRAFT") || status == QLatin1String("SENT") || status == QLatin1String("VIEWED"))
        out << QStringLiteral("cancel");
    return out;
}

QString agreementFactsLine(const json::object &agreement)
{
    const J a(agreement);
    return QStringLiteral("Version ") + orDashText(a["agreementVersion"].str()) + QStringLiteral(" · Effective ") + jd(a["effectiveDate"].value())
           + QStringLiteral(" · Expires ") + jd(a["expiryDate"].value());
}

// The commercial terms in words, with the percentage and the amount added where they exist.
// Without a commercial model the line is empty, even if terms were sent.
QString agreementCommercialLine(const json::object &agreement)
{
    const J a(agreement);
    if (a["commercialModel"].str().isEmpty())
        return {};
    QString line = QStringLiteral("Commercial model: ") + NetKit::friendly(a["commercialModel"].str());
    const J terms = a["commercialTerms"];
    if (terms["percentage"].has())
        line += QStringLiteral(" · ") + terms["percentage"].str() + QLatin1Char('%');
    if (terms["amount"].has())
        line += QStringLiteral(" · ") + terms["amount"].str();
    return line;
}

QString agreementSentLine(const json::object &agreement)
{
    const J a(agreement);
    QString line = QStringLiteral("Sent: ") + jd(a["sentAt"].value()) + QStringLiteral(" · Viewed: ");
    // Without a viewing date the line ends in a dash and the viewer's name is not looked at.
    if (!a["viewedAt"].has())
        return line + QStringLiteral("—");
    line += jd(a["viewedAt"].value());
    if (!a["viewedByName"].str().isEmpty())
        line += QStringLiteral(" by ") + a["viewedByName"].str();
    return line;
}

// Shows who accepted the agreement and from where, followed by the start of the document's digest.
QString agreementAcceptedLine(const json::object &agreement)
{
    const J a(agreement);
    QString line = QStringLiteral("Accepted: ");
    if (!a["acceptedAt"].has()) {
        line += QStringLiteral("—");
    } else {
        line += jd(a["acceptedAt"].value());
        if (!a["acceptedByName"].str().isEmpty())
            line += QStringLiteral(" by ") + a["acceptedByName"].str();
        // Stands inside the accepted branch, so an agreement not yet accepted shows no address at
        // all, while an accepted one without an address shows "n/a".
        line += QStringLiteral(" (IP ") + (a["acceptedIp"].str().isEmpty() ? QStringLiteral("n/a") : a["acceptedIp"].str()) + QLatin1Char(')');
    }
    const QString digest = a["acceptedDocumentSha256"].str();
    // The first 12 characters are enough to compare by eye; the dots show that the value is cut.
    if (!digest.isEmpty())
        line += QStringLiteral(" · document ") + digest.left(12) + QStringLiteral("…");
    return line;
}

QString agreementTerminatedLine(const json::object &agreement)
{
    const J a(agreement);
    if (a["terminationReason"].str().isEmpty())
        return {};
    return QStringLiteral("Terminated ") + jd(a["terminationDate"].value()) + QStringLiteral(": ") + a["terminationReason"].str();
}

QString agreementHistoryLine(const json::object &event)
{
    const J e(event);
    QString line = jd(e["createdAt"].value()) + QStringLiteral(" — ") + NetKit::friendly(e["eventType"].str());
    // A named person goes before the role, so "(system)" appears just for events that carry no
    // name.
    if (!e["actorName"].str().isEmpty())
        line += QStringLiteral(" by ") + e["actorName"].str();
    else if (e["actorRole"].str() == QLatin1String("SYSTEM"))
        line += QStringLiteral(" (system)");
    return line;
}

// The status an action leads to. "terminate" has no test of its own, so any action other than the
// three above also ends up as TERMINATED.
QString agreementStatusAfter(const QString &action)
{
    if (action == QLatin1String("send"))
        return QStringLiteral("SENT");
    if (action == QLatin1String("activate"))
        return QStringLiteral("ACTIVE");
    if (action == QLatin1String("cancel"))
        return QStringLiteral("CANCELLED");
    return QStringLiteral("TERMINATED");
}

// The reference needs at least two characters after trimming, the same measure canCreateProvider()
// uses for a name.
bool canCreateAgreement(const NewAgreement &form) { return !form.providerId.isEmpty() && form.reference.trimmed().size() >= 2; }

json::object newAgreementBody(const NewAgreement &form)
{
    json::object body;
    body["agreementReference"] = form.reference.toStdString();
    body["agreementType"] = form.type.toStdString();
    body["agreementVersion"] = form.version.toStdString();
    body["effectiveDate"] = form.effective.toStdString();
    // An open-ended agreement has no expiry key at all; the other texts are sent even when they
    // are empty.
    if (!form.expiry.isEmpty())
        body["expiryDate"] = form.expiry.toStdString();
    body["commercialModel"] = form.model.toStdString();
    body["dataSharingRequired"] = form.dataSharing;
    body["slaRequired"] = form.sla;
    body["digitalAcceptanceRequired"] = form.digital;
    return body;
}

} // namespace Network

// ---- The service directory -------------------------------------------------------------------------

#include "core/money.h"
#include "kit/number_input.h"

namespace Network {

namespace {

// The terms per kilometre that the directory's editor has boxes for. They have to match the PER_KM
// list in pricingConfigBoxes(): directoryEditBody() copies stored terms that are not named here,
// so a box missing from this list would have its new value overwritten by the old one.
const QStringList kShownKmTerms{QStringLiteral("baseFee"), QStringLiteral("perKm"), QStringLiteral("minCharge"), QStringLiteral("maxDistanceKm"),
                                QStringLiteral("waitingPerHour")};

// A box's number read exactly: null when empty or when it does not read.
json::value exactNumber(const QString &text)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    const std::optional<Decimal> read = Decimal::parse(text.trimmed());
    // Its own decimal text read as JSON: a whole number stays an integer.
    return read ? jsonDecodeBytes(read->text().toUtf8()) : json::value(nullptr);
}

} // namespace

// Without a leading "?", unlike queryText(). Pairs are added in the order of the filters and empty
// ones are skipped.
QString directoryQuery(const Pairs &filters)
{
    Query query;
    for (const auto &[key, value] : filters)
        if (!value.isEmpty())
            query.add(key, value);
    return QString::fromLatin1(formEncoded(query));
}

// Just the encoded search text, without a key or "="; the caller writes those itself.
QString catalogQuery(const QString &search)
{
    return QString::fromLatin1(formEncodePart(search));
}

QString directoryTurnaround(const json::object &offering)
{
    const J o(offering);
    const QString value = o["estimatedTurnaroundValue"].str();
    // Zero counts as not set here, whereas offeringTurnaround() would show it as a figure.
    if (!o["estimatedTurnaroundValue"].has() || value == QLatin1String("0"))
        return QStringLiteral("Not set");
    return value + QLatin1Char(' ') + NetKit::friendly(o["estimatedTurnaroundUnit"].str()).toLower();
}

QString directoryPrice(const json::object &offering)
{
    const J o(offering);
    if (!o["cashPrice"].has())
        return QStringLiteral("Not set");
    return (jfmt(o["cashPrice"].num()) + QLatin1Char(' ') + o["currency"].str()).trimmed();
}

// The server's reasons in words. A reason that is not in the table is shown as its code.
QString eligibilityReasonWords(const QString &code)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("PROVIDER_INELIGIBLE"), QStringLiteral("Provider ineligible")},
        {QStringLiteral("PROVIDER_SUSPENDED"), QStringLiteral("Provider suspended")},
        {QStringLiteral("FACILITY_LICENCE_EXPIRED"), QStringLiteral("Facility licence expired")},
        {QStringLiteral("AGREEMENT_REQUIRED"), QStringLiteral("Agreement required")},
        {QStringLiteral("AGREEMENT_EXPIRED"), QStringLiteral("Agreement expired")},
        {QStringLiteral("SERVICE_INACTIVE"), QStringLiteral("Service not active")},
        {QStringLiteral("LOCATION_INACTIVE"), QStringLiteral("Location inactive")},
    };
    return words.value(code, code);
}

// The verdict with its reasons. Nothing is returned when the verdict is missing or is an empty
// object, so an unchecked offering is not shown as ineligible.
std::optional<OfferingEligibility> directoryEligibility(const json::object &offering)
{
    const J e = J(offering)["eligibility"];
    if (!e.isObject() || e.size() == 0)
        return std::nullopt;
    OfferingEligibility out;
    out.eligible = e["eligible"].flag();
    // Reasons are read just for an ineligible offering; an eligible one keeps an empty list even
    // if the server sent some.
    if (!out.eligible)
        for (const json::object &reason : jl(e["reasons"].value()))
            out.reasons << eligibilityReasonWords(J(reason)["code"].str());
    return out;
}

// The extra boxes a pricing type needs in the directory's editor. The editor's check and its body
// both walk this list, so a key added here is checked and sent without further changes. Types
// priced by a single figure, and quote only, have no extra boxes.
QList<QPair<QString, QString>> pricingConfigBoxes(const QString &pricingType)
{
    if (pricingType == QLatin1String("PER_KM"))
        return {{QStringLiteral("baseFee"), QStringLiteral("Base fee")},
                {QStringLiteral("perKm"), QStringLiteral("Price per km")},
                {QStringLiteral("minCharge"), QStringLiteral("Minimum charge (optional)")},
                {QStringLiteral("maxDistanceKm"), QStringLiteral("Maximum distance km (optional)")},
                {QStringLiteral("waitingPerHour"), QStringLiteral("Waiting charge per hour (optional)")}};
    if (pricingType == QLatin1String("PER_VISIT") || pricingType == QLatin1String("PER_DAY")) {
        const QString unit = pricingType == QLatin1String("PER_VISIT") ? QStringLiteral("visits") : QStringLiteral("days");
        return {{QStringLiteral("minUnits"), QStringLiteral("Minimum (optional) ") + unit},
                {QStringLiteral("maxUnits"), QStringLiteral("Maximum (optional) ") + unit}};
    }
    return {};
}

// Nothing is returned for the types without a price box, and directoryEditProblem() uses that to
// leave the price unchecked for them.
std::optional<QString> priceLabel(const QString &pricingType)
{
    if (pricingType == QLatin1String("PER_KM") || pricingType == QLatin1String("QUOTE_ONLY"))
        return std::nullopt;
    if (pricingType == QLatin1String("PER_VISIT"))
        return QStringLiteral("Price per visit");
    if (pricingType == QLatin1String("PER_DAY"))
        return QStringLiteral("Price per day");
    if (pricingType == QLatin1String("FROM"))
        return QStringLiteral("Starting price");
    return QStringLiteral("Cash price (optional)");
}

// Fills the directory's editor from an offering. Empty codes are replaced by starting values so
// that the choices have something selected, and the texts are kept as the server wrote them.
DirectoryEdit directoryEdit(const json::object &offering)
{
    const J o(offering);
    DirectoryEdit edit;
    edit.availability = o["availabilityType"].str().isEmpty() ? QStringLiteral("AVAILABLE") : o["availabilityType"].str();
    edit.pricingType = o["pricingType"].str().isEmpty() ? QStringLiteral("FIXED") : o["pricingType"].str();
    edit.unit = o["estimatedTurnaroundUnit"].str().isEmpty() ? QStringLiteral("HOURS") : o["estimatedTurnaroundUnit"].str();
    edit.bookingRequired = o["bookingRequired"].flag();
    edit.referralRequired = o["referralRequired"].flag();
    edit.pricePublic = o["pricePublic"].flag();
    edit.acceptsRequests = !o["acceptsRequests"].isFalse();
    edit.price = o["cashPrice"].str();
    edit.currency = o["currency"].str().isEmpty() ? QStringLiteral("UGX") : o["currency"].str();
    edit.turnaround = o["estimatedTurnaroundValue"].str();
    edit.notes = o["notes"].str();
    const J config = o["pricingConfig"];
    // The stored terms are kept whole beside the boxes, because directoryEditBody() needs the ones
    // that have no box.
    if (config.isObject())
        edit.loadedConfig = config.object();
    // The keys of all the pricing types are filled and not just the current one's, so changing the
    // type in the editor finds a text for each box.
    for (const char *key : {"baseFee", "perKm", "minCharge", "maxDistanceKm", "waitingPerHour", "minUnits", "maxUnits"})
        edit.config.insert(QString::fromLatin1(key), config.isObject() ? config[key].str() : QString());
    // Remembers the type as loaded, since edit.pricingType changes with the user's choice; the
    // stored terms are carried over just when both are PER_KM.
    edit.loadedType = edit.pricingType;
    return edit;
}

// Returns the first problem found, in the order price, turnaround, terms, or nothing when the form
// can be sent. Boxes that do not belong to the pricing type are not checked.
std::optional<QString> directoryEditProblem(const DirectoryEdit &edit)
{
    if (const std::optional<QString> label = priceLabel(edit.pricingType))
        if (auto problem = numberProblem(edit.price, NumberRule{.field = *label}))
            return problem;
    if (auto problem = numberProblem(edit.turnaround, NumberRule{.field = QStringLiteral("Estimated turnaround"), .digits = 6}))
        return problem;
    for (const auto &[key, label] : pricingConfigBoxes(edit.pricingType))
        if (auto problem = numberProblem(edit.config.value(key), NumberRule{.field = label}))
            return problem;
    return std::nullopt;
}

// Writes the directory's edit as a body. directoryEditProblem() has to pass first, since a number
// that does not read becomes null here.
json::object directoryEditBody(const DirectoryEdit &edit)
{
    const bool km = edit.pricingType == QLatin1String("PER_KM");
    const bool quote = edit.pricingType == QLatin1String("QUOTE_ONLY");
    json::object body;
    body["availabilityType"] = edit.availability.toStdString();
    body["bookingRequired"] = edit.bookingRequired;
    body["notes"] = edit.notes.isEmpty() ? json::value(nullptr) : json::value(edit.notes.toStdString());
    // Stays null when the box is empty or the type has no single price, so a price typed before
    // the type was changed is not sent.
    json::value price = nullptr;
    if (!edit.price.isEmpty() && !km && !quote)
        if (const std::optional<Money> read = Money::parse(edit.price.trimmed()))
            price = json::value_from(*read);
    // A currency goes out with a price, and also for the per-kilometre and quote-only types, which
    // have no price of their own here. In the remaining case both are null.
    const bool currency = !price.is_null() || km || quote;
    body["cashPrice"] = price;
    body["currency"] = currency ? json::value((edit.currency.isEmpty() ? QStringLiteral("UGX") : edit.currency).toStdString()) : json::value(nullptr);
    body["estimatedTurnaroundValue"] = exactNumber(edit.turnaround);
    body["estimatedTurnaroundUnit"] = edit.turnaround.isEmpty() ? json::value(nullptr) : json::value(edit.unit.toStdString());
    body["pricingType"] = edit.pricingType.toStdString();
    body["pricePublic"] = edit.pricePublic;
    body["acceptsRequests"] = edit.acceptsRequests;
    body["referralRequired"] = edit.referralRequired;
    json::object config;
    for (const auto &[key, label] : pricingConfigBoxes(edit.pricingType)) {
        json::value read = exactNumber(edit.config.value(key));
        // An empty base fee is sent as 0 while the other terms stay null, as in offeringBody().
        if (key == QLatin1String("baseFee") && read.is_null())
            read = 0;
        config[key.toStdString()] = read;
    }
    // The terms this editor does not show stay as they were (an ambulance's night surcharge).
    if (km && edit.loadedType == QLatin1String("PER_KM"))
        for (const auto &[key, value] : edit.loadedConfig)
            if (!kShownKmTerms.contains(QString::fromUtf8(key.data(), qsizetype(key.size()))))
                config[key] = value;
    body["pricingConfig"] = std::move(config);
    return body;
}

json::object catalogEntryBody(const QString &code, const QString &name, const QString &type, const QString &category,
                              const QString &specialty, const QString &description)
{
    json::object body;
    body["serviceCode"] = code.toStdString();
    body["serviceName"] = name.toStdString();
    body["serviceType"] = type.toStdString();
    body["serviceCategory"] = category.toStdString();
    body["specialty"] = specialty.isEmpty() ? json::value(nullptr) : json::value(specialty.toStdString());
    body["description"] = description.isEmpty() ? json::value(nullptr) : json::value(description.toStdString());
    return body;
}

// Words the result of publishing to the catalogue. The negated test sends NaN to "Nothing new to
// add" together with zero and negative figures, which keeps the cast below away from it.
QString publishedText(const json::value *imported)
{
    const double n = J(imported).num();
    if (!(n > 0))
        return QStringLiteral("Nothing new to add");
    return QString::number(static_cast<long long>(std::trunc(n))) + QStringLiteral(" services added to the network catalogue");
}

} // namespace Network
