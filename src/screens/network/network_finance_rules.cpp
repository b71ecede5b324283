/*
 * Turns the network finance replies into what the screen shows and builds the bodies it sends
 * back. Amounts are read from JSON as Decimal, rounded once as 128-bit integers and only then
 * written with commas, so no amount passes through a floating-point number. Records and claims are
 * checked by status and amounts to decide which actions are offered, and the body builders copy
 * the version or status last read into the request. The functions keep no state beyond constant
 * tables, so they can be called in any order.
 */
#include "screens/network/network_finance_rules.h"

#include "core/api/form_query.h"
#include "core/common.h"
#include "core/json_view.h"

#include <array>
#include <cmath>
#include <limits>

namespace NetFinance {

namespace {

using u128 = unsigned __int128;

// Gives 1 for zero or a negative n. The result fits in 128 bits up to 10^38.
u128 pow10(int n)
{
    u128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// |value| rounded once to `places` decimals, halves away from zero, as a count of 10^-places.
u128 roundedMagnitude(Decimal value, int places)
{
    const std::int64_t units = value.units();
    // Widened before the sign is turned, because the lowest 64-bit value has no positive
    // counterpart in 64 bits and negating it there would overflow.
    const u128 magnitude = units < 0 ? u128(-(__int128(units))) : u128(units);
    // With no more decimals than asked for, the value is only scaled up and nothing is rounded:
    // 12.5 at 2 places is 125 × 10 = 1250.
    if (value.scale() <= places)
        return magnitude * pow10(places - value.scale());
    // Otherwise the surplus decimals are divided off. For 12.345 at 2 places the divisor is 10,
    // the quotient 1234 and the remainder 5; 5 × 2 reaches 10, so the result is 1235.
    const u128 divisor = pow10(value.scale() - places);
    u128 quotient = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor)
        ++quotient;
    return quotient;
}

// Written by hand because QString::number takes no 128-bit integer. Zero needs its own case, as
// the loop would leave the text empty.
QString digits(u128 value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString out;
    while (value > 0) {
        out.prepend(QChar(u'0' + int(value % 10)));
        value /= 10;
    }
    return out;
}

// "1234567" → "1,234,567".
QString grouped(const QString &plain)
{
    QString out;
    out.reserve(plain.size() + plain.size() / 3);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: before positions
        // 1 and 4 of "1234567". The test for i > 0 keeps "123456" from starting with a comma.
        if (i > 0 && (plain.size() - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(plain.at(i));
    }
    return out;
}

// Reads an amount that may come as a number or as text. Absent, null, blank and other JSON types
// give no value, which lets fmtMoney show a dash instead of a zero that was never sent.
std::optional<Decimal> decimalOf(const json::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_number() && !value->is_string())
        return std::nullopt;
    const QString text = J(value).str();
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return Decimal::parse(text);
}

// A value read as a number for comparing: 0 when absent or not a number.
Decimal orZero(const json::value *value) { return decimalOf(value).value_or(Decimal()); }

const QString kVoided = QStringLiteral("VOIDED");

} // namespace

// ---- Money and dates ---------------------------------------------------------------------------

bool zeroDecimal(const QString &code)
{
    static const QStringList codes = {
        QStringLiteral("UGX"), QStringLiteral("RWF"), QStringLiteral("JPY"), QStringLiteral("KRW"), QStringLiteral("XOF"),
        QStringLiteral("XAF"), QStringLiteral("BIF"), QStringLiteral("CLP"), QStringLiteral("DJF"), QStringLiteral("GNF"),
        QStringLiteral("ISK"), QStringLiteral("KMF"), QStringLiteral("PYG"), QStringLiteral("VND"), QStringLiteral("VUV"),
    };
    // Compared in capitals, so "ugx" counts too. An empty or unlisted code is not zero-decimal and
    // its amounts get two decimals.
    const QString upper = code.toUpper();
    return !upper.isEmpty() && codes.contains(upper);
}

// The core the other overloads end in. The sign stands before the currency: -1234.5 in "usd" gives
// "-USD 1,234.50", while 1234567.5 in UGX rounds to "UGX 1,234,568".
QString fmtMoney(Decimal value, const QString &currency)
{
    const QString code = currency.toUpper();
    const bool whole = zeroDecimal(code);
    const u128 count = roundedMagnitude(value, whole ? 0 : 2);
    QString out;
    if (value.isNegative())
        out.append(QLatin1Char('-'));
    if (!code.isEmpty())
        out.append(code).append(QLatin1Char(' '));
    if (whole)
        return out + grouped(digits(count));
    // The count is in hundredths here: 123405 splits into 1234 and 5, and the padding turns the 5
    // into "05".
    const int cents = int(count % 100);
    return out + grouped(digits(count / 100)) + QLatin1Char('.') + QString::number(cents).rightJustified(2, QLatin1Char('0'));
}

QString fmtMoney(const QString &text, const QString &currency)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("—");
    // Text that does not parse as a decimal shows the same dash as blank text.
    const std::optional<Decimal> value = Decimal::parse(text);
    return value ? fmtMoney(*value, currency) : QStringLiteral("—");
}

QString fmtMoney(const json::value *value, const QString &currency)
{
    const std::optional<Decimal> parsed = decimalOf(value);
    return parsed ? fmtMoney(*parsed, currency) : QStringLiteral("—");
}

QString fmtMoney(const json::value *value, const json::value *currency)
{
    return fmtMoney(value, J(currency).str());
}

// Cuts the first ten characters, so "2024-05-01T22:30:00Z" shows "2024-05-01". It does no time
// zone conversion, unlike fmt(), so the two can show different days for one moment.
QString day(const json::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("—");
    const QString text = J(value).str();
    return text.size() >= 10 ? text.left(10) : text;
}

// A shorter form in whole units for every currency, including those with cents. Unlike fmtMoney it
// shows a missing amount as 0 and a missing currency as UGX, and it puts the sign after the code:
// -1500 gives "UGX -1,500".
QString cur(const json::value *amount, const json::value *currency)
{
    const Decimal value = orZero(amount);
    QString code = J(currency).str();
    if (code.isEmpty())
        code = QStringLiteral("UGX");
    const u128 whole = roundedMagnitude(value, 0);
    // The sign is dropped when the amount rounds to nothing, so -0.4 shows as "0" and not "-0".
    const QString sign = value.isNegative() && whole != 0 ? QStringLiteral("-") : QString();
    return code + QLatin1Char(' ') + sign + grouped(digits(whole));
}

// Shows a moment in the computer's local time, such as "May 1, 2024, 3:05 PM". Text that is not a
// date is returned unchanged.
QString fmt(const json::value *value)
{
    const QString text = J(value).str();
    const std::optional<QDateTime> when = parseDate(text);
    if (!when)
        return text;
    static const std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = when->toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Midnight and noon both leave 0 after the division by 12 and must read as 12; 13 becomes 1.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1 %2, %3, %4:%5 %6")
        .arg(QLatin1String(months[std::size_t(date.month() - 1)]))
        .arg(date.day())
        .arg(date.year())
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// Explains why a booking looks stuck, or gives nothing when it does not. The current time is
// passed in, so the answer depends only on the arguments.
std::optional<QString> incomplete(const json::object &booking, const QDateTime &now)
{
    const J b(booking);
    const QString status = b["bookingStatus"].str();
    if (status == QLatin1String("CHECKED_IN") && !b["visitId"].has())
        return QStringLiteral("Checked in but no visit is linked. Contact support with the reference.");
    if (status == QLatin1String("ACCEPTED")) {
        const std::optional<QDateTime> when = parseDate(b["scheduledFor"].str());
        // The patient gets two hours (7200 seconds) of grace: a 10:00 appointment is reported
        // after 12:00, not at 12:00 exactly. A time that cannot be read is never reported.
        if (when && *when < now.addSecs(-7200))
            return QStringLiteral("Appointment time has passed and the patient was not checked in.");
    }
    return std::nullopt;
}

// ---- The tab's views ---------------------------------------------------------------------------

const QList<QPair<QString, QString>> &views()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("overview"), QStringLiteral("Overview")},       {QStringLiteral("claims"), QStringLiteral("Claims")},
        {QStringLiteral("settlements"), QStringLiteral("Settlements")}, {QStringLiteral("disputes"), QStringLiteral("Disputes")},
        {QStringLiteral("exceptions"), QStringLiteral("Exceptions")},   {QStringLiteral("policy"), QStringLiteral("Policy")},
    };
    return list;
}

// ---- The overview ------------------------------------------------------------------------------

QString filterQuery(const Network::Pairs &filters)
{
    Query query;
    // Filters left empty are dropped, so an unset filter puts no key in the query.
    for (const auto &[key, value] : filters)
        if (!value.isEmpty())
            query.add(key, value);
    return QString::fromLatin1(formEncoded(query));
}

QString recordsQuery(const Network::Pairs &filters, long long page)
{
    return filterQuery(filters) + QStringLiteral("&page=") + QString::number(page) + QStringLiteral("&limit=")
           + QString::number(kPageSize);
}

// Rounds up, so with a page size of 50 a total of 101 would give (101 + 49) / 50 = 3 pages. An
// empty list still has one page, and kMaxPages is the upper limit.
long long pageCount(long long total)
{
    if (total <= 0)
        return 1;
    return std::clamp((total + kPageSize - 1) / kPageSize, 1LL, kMaxPages);
}

long long totalOf(const json::object &reply)
{
    const double total = J(reply)["total"].num();
    if (!std::isfinite(total) || total <= 0)
        return 0;
    // Tested before the cast, since converting a double too large for the integer is undefined.
    // Stopping at half the range also leaves pageCount room to add the page size without overflow.
    if (total >= double(std::numeric_limits<long long>::max() / 2))
        return std::numeric_limits<long long>::max() / 2;
    return (long long)std::trunc(total);
}

const QStringList &paymentStatuses()
{
    static const QStringList list = {QStringLiteral("UNBILLED"), QStringLiteral("INVOICED"), QStringLiteral("PARTIALLY_PAID"),
                                     QStringLiteral("PAID"),     QStringLiteral("REFUNDED"), QStringLiteral("VOIDED")};
    return list;
}

const QStringList &settlementStatuses()
{
    static const QStringList list = {QStringLiteral("ACCRUED"), QStringLiteral("IN_SETTLEMENT"), QStringLiteral("SETTLED")};
    return list;
}

const QStringList &claimStatuses()
{
    static const QStringList list = {QStringLiteral("DRAFT"),    QStringLiteral("SUBMITTED"), QStringLiteral("QUERIED"),
                                     QStringLiteral("APPROVED"), QStringLiteral("PAID"),      QStringLiteral("REJECTED")};
    return list;
}

const QStringList &payorTypes()
{
    static const QStringList list = {QStringLiteral("PATIENT_SELF_PAY"), QStringLiteral("MIXED"), QStringLiteral("INSURER"),
                                     QStringLiteral("CORPORATE_ACCOUNT")};
    return list;
}

// Accepts a bare array or an object with the list under "rows" or "providers". "rows" wins
// whenever the key is present: if it holds something other than an array the result is empty, and
// "providers" is not tried.
json::array providersOf(const json::value &reply)
{
    if (reply.is_array())
        return reply.get_array();
    if (!reply.is_object())
        return {};
    const json::object &object = reply.get_object();
    const json::value *list = object.if_contains("rows");
    if (!list)
        list = object.if_contains("providers");
    return list && list->is_array() ? list->get_array() : json::array();
}

QString providerLabel(const json::object &provider)
{
    const J p(provider);
    return p["tradingName"].has() ? p["tradingName"].str() : p["legalEntityName"].str();
}

QString syncToast(const json::object &reply)
{
    // A reply without a count is worded as 0 new records.
    const J created = J(reply)["created"];
    const QString count = created.has() ? created.str() : QStringLiteral("0");
    return QStringLiteral("Checked completed services: ") + count + QStringLiteral(" new financial record(s)");
}

// ---- One financial record ----------------------------------------------------------------------

bool voided(const json::object &record) { return J(record)["status"].str() == kVoided; }

QString exceptionText(const QString &code)
{
    static const QList<QPair<QString, QString>> texts = {
        {QStringLiteral("OVERPAID"), QStringLiteral("Collected more than the service value")},
        {QStringLiteral("PAYABLE_MISSING"), QStringLiteral("Provider payable could not be calculated (agreement or terms missing)")},
        {QStringLiteral("CLAIM_APPROVED_UNPAID"), QStringLiteral("Claim approved but not fully paid")},
        {QStringLiteral("INVOICE_TOTAL_MISMATCH"), QStringLiteral("Invoice total differs from the service value")},
        {QStringLiteral("REFERRAL_CANCELLED_ACTIVE"), QStringLiteral("Referral cancelled but financial record still active")},
        {QStringLiteral("REFUND_EXCEEDS_COLLECTED"), QStringLiteral("Refunds exceed money collected")},
        {QStringLiteral("COMPLETED_UNATTRIBUTED"), QStringLiteral("Service completed but no financial record exists")},
        {QStringLiteral("SETTLEMENT_MISMATCH"), QStringLiteral("Settlement totals do not match its lines, adjustments or payments")},
    };
    // A code not in the table falls through to the general label, so a new kind of exception still
    // shows some text.
    for (const auto &[known, text] : texts)
        if (known == code)
            return text;
    return Network::enumLabel(code);
}

// Decides which buttons a record offers. A voided record gets the default set; any other can be
// voided, invoiced or not. An invoice number takes away both invoicing and splitting.
RecordActions recordActions(const json::object &record)
{
    const J r(record);
    if (voided(record))
        return {};
    RecordActions out;
    const bool invoiced = r["invoiceNumber"].has();
    out.invoice = !invoiced;
    out.split = !invoiced;
    // A claim needs an insurer's share above zero and no claim yet. A missing or unreadable share
    // counts as zero and offers none.
    out.claim = !r["claim"].has() && orZero(r["insurerAmount"].value()) > Decimal();
    out.voidIt = true;
    return out;
}

// A payment can be allocated only while it has money left and none of it is on this record: 500
// unallocated and 0 here passes, 300 unallocated and 200 here does not.
bool canAllocate(const json::object &record, const json::object &payment)
{
    const J p(payment);
    return !voided(record) && orZero(p["unallocated"].value()) > Decimal() && orZero(p["allocatedHere"].value()).isZero();
}

QString allocationText(const json::object &payment, const QString &currency)
{
    const J here = J(payment)["allocatedHere"];
    if (here.has() && !orZero(here.value()).isZero())
        return QStringLiteral("allocated ") + fmtMoney(here.value(), currency);
    return QStringLiteral("not allocated here");
}

// Either part may be missing and then counts as zero, so this shows a zero amount where fmtMoney
// alone would show a dash.
QString corporateOther(const json::object &record)
{
    const J r(record);
    return fmtMoney(orZero(r["corporateAmount"].value()) + orZero(r["otherAmount"].value()), r["currency"].str());
}

json::object invoiceBody(const QString &siteId)
{
    json::object body;
    if (!siteId.isEmpty())
        body["siteId"] = siteId.toStdString();
    return body;
}

// The patient's share is always sent, as "0" when left blank, while a blank insurer amount or
// scheme is left out. Typed amounts go as text, which keeps their digits exact.
json::object splitBody(const QString &patient, const QString &insurer, const QString &schemeId, const json::object &record)
{
    json::object body;
    body["patientAmount"] = patient.isEmpty() ? std::string("0") : patient.toStdString();
    if (!insurer.isEmpty())
        body["schemeAmount"] = insurer.toStdString();
    if (!schemeId.isEmpty())
        body["schemeId"] = schemeId.toStdString();
    // The version of the record as it was read goes along as the expected one; a record without a
    // version sends null, so the key is present either way.
    const json::value *version = record.if_contains("version");
    body["expectedVersion"] = version ? *version : json::value(nullptr);
    return body;
}

json::object voidBody(const QString &reason, const json::object &record)
{
    json::object body;
    body["reason"] = reason.toStdString();
    const json::value *version = record.if_contains("version");
    body["expectedVersion"] = version ? *version : json::value(nullptr);
    return body;
}

// ---- Claims ------------------------------------------------------------------------------------

QList<ClaimAction> claimActions(const QString &status)
{
    // The claim's path by status: a draft is submitted, a submitted claim is queried, approved or
    // rejected, a queried or rejected one can be resubmitted, and an approved one can be paid.
    // PAID and unknown statuses offer nothing.
    const ClaimAction submit{QStringLiteral("SUBMIT"), QStringLiteral("Submit")};
    const ClaimAction query{QStringLiteral("QUERY"), QStringLiteral("Mark queried")};
    const ClaimAction approve{QStringLiteral("APPROVE"), QStringLiteral("Approve")};
    const ClaimAction reject{QStringLiteral("REJECT"), QStringLiteral("Reject")};
    const ClaimAction resubmit{QStringLiteral("RESUBMIT"), QStringLiteral("Resubmit")};
    const ClaimAction paid{QStringLiteral("MARK_PAID"), QStringLiteral("Record payment")};
    if (status == QLatin1String("DRAFT"))
        return {submit};
    if (status == QLatin1String("SUBMITTED"))
        return {query, approve, reject};
    if (status == QLatin1String("QUERIED"))
        return {resubmit, reject};
    if (status == QLatin1String("APPROVED"))
        return {paid};
    if (status == QLatin1String("REJECTED"))
        return {resubmit};
    return {};
}

// One typed text serves several actions: it is the reason for REJECT and QUERY, the amount for
// APPROVE and the reference for MARK_PAID. SUBMIT and RESUBMIT ignore it and send only the action
// and the expected status.
json::object claimBody(const json::object &claim, const QString &code, const QString &typed)
{
    const QString text = typed.trimmed();
    json::object body;
    body["action"] = code.toStdString();
    const json::value *status = claim.if_contains("status");
    body["expectedStatus"] = status ? *status : json::value(nullptr);
    // Hands back the claim's own JSON value in the type it arrived in, or null when the key is
    // absent.
    auto asSent = [&](const char *key) {
        const json::value *value = claim.if_contains(key);
        return value ? *value : json::value(nullptr);
    };
    if (code == QLatin1String("REJECT") || code == QLatin1String("QUERY")) {
        body["reason"] = text.toStdString();
    } else if (code == QLatin1String("APPROVE")) {
        // A blank amount approves what was claimed: with 80000 claimed, blank sends 80000 and a
        // typed 75000 sends the text "75000".
        body["amount"] = text.isEmpty() ? asSent("claimedAmount") : json::value(text.toStdString());
    } else if (code == QLatin1String("MARK_PAID")) {
        const json::value *approved = claim.if_contains("approvedAmount");
        // The payment is recorded for the approved amount, or for the claimed one when no approved
        // amount is there; the user types only the reference.
        body["amount"] = approved && !approved->is_null() ? *approved : asSent("claimedAmount");
        body["reference"] = text.toStdString();
    }
    return body;
}

} // namespace NetFinance
