// The network finance and bookings rules without widgets: money and date texts, the overview's
// filter query and pager, and the tables that say which actions a record, a claim or a booking
// offers and what each sends. The screens and the tests call them.
#pragma once

#include "core/json.h"
#include "core/money.h"
#include "screens/network/network_rules.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace NetFinance {

// The network page's "Finance" tab (key "finance").
constexpr int kFinanceTab = 12;

// ---- Money and dates ---------------------------------------------------------------------------

// The currencies shown without decimals ("UGX", "RWF", "JPY" …); `code` upper-cased first.
bool zeroDecimal(const QString &code);

// An amount with its currency: "UGX 1,234,567", "USD 1,234.50", "-UGX 50", "1,000.00" without a
// currency. The value's text is read as an exact decimal and rounded once, halves away from
// zero, to hundredths (to whole units for a zero-decimal currency), so 1.005 USD is "USD 1.01"
// and 12.495 UGX is "UGX 12". "—" for an absent, empty or non-numeric value.
QString fmtMoney(const json::value *value, const QString &currency);
QString fmtMoney(const QString &text, const QString &currency);
QString fmtMoney(Decimal value, const QString &currency);
// The same with the currency read from a JSON value (absent: none).
QString fmtMoney(const json::value *value, const json::value *currency);

// The date part of a value: "—" when absent, else its text cut to its first 10 characters.
QString day(const json::value *value);

// A request's money: the amount's exact value rounded to whole units, halves away from zero,
// grouped by ",", after the currency ("UGX" when none): "UGX 1,234,568"; 0 for a non-number.
QString cur(const json::value *amount, const json::value *currency);

// A booking's date-time in local time, "Mar 5, 2025, 9:30 AM"; the value's own text when it is
// no date-time.
QString fmt(const json::value *value);

// Why a booking's handover looks unfinished at `now`, or none.
std::optional<QString> incomplete(const json::object &booking, const QDateTime &now);

// ---- The tab's views ---------------------------------------------------------------------------

// The view buttons in order: key and label.
const QList<QPair<QString, QString>> &views();

// ---- The overview ------------------------------------------------------------------------------

constexpr int kPageSize = 25;
constexpr long long kMaxPages = 100000;

// The filter query: the filters in the order their keys were first set, empty values left out,
// form-encoded ("currency=UGX&q=a+b"); "" for none.
QString filterQuery(const Network::Pairs &filters);
// The records list's query after its "?": the filter query, "&page=", the page and "&limit=25".
QString recordsQuery(const Network::Pairs &filters, long long page);
// Pages for a total: total ÷ 25 rounded up, kept within 1 and 100,000.
long long pageCount(long long total);
// The reply's `total` as a whole number (truncated; 0 when absent or no number).
long long totalOf(const json::object &reply);

// The filter dropdowns' codes (the labels are their words).
const QStringList &paymentStatuses();
const QStringList &settlementStatuses();
const QStringList &claimStatuses();
const QStringList &payorTypes();

// The providers of the providers reply: the list itself, or an object's `rows`, else its
// `providers`; anything else gives none.
json::array providersOf(const json::value &reply);
// A provider's name: `tradingName`, else `legalEntityName`.
QString providerLabel(const json::object &provider);

// "Checked completed services: 3 new financial record(s)" from the sync reply.
QString syncToast(const json::object &reply);

// ---- One financial record ----------------------------------------------------------------------

bool voided(const json::object &record);
// The words of a reconciliation exception code (a code not known: its words by the kit's rule).
QString exceptionText(const QString &code);

// Which of the record's own actions show.
struct RecordActions
{
    bool invoice = false; // "Create invoice"
    bool split = false;   // "Save split"
    bool claim = false;   // "Create claim"
    bool voidIt = false;  // "Void record"
    friend bool operator==(const RecordActions &, const RecordActions &) = default;
};
RecordActions recordActions(const json::object &record);
// Whether a payment of the record offers "Allocate": the record not voided, something of the
// payment not allocated anywhere and nothing of it allocated here.
bool canAllocate(const json::object &record, const json::object &payment);
// "allocated UGX 200" or "not allocated here".
QString allocationText(const json::object &payment, const QString &currency);
// "Corporate / other": the exact sum of the two parts (each 0 when absent), with its currency.
QString corporateOther(const json::object &record);

// The bodies, inputs sent as typed.
json::object invoiceBody(const QString &siteId);
json::object splitBody(const QString &patient, const QString &insurer, const QString &schemeId, const json::object &record);
json::object voidBody(const QString &reason, const json::object &record);

// ---- Claims ------------------------------------------------------------------------------------

struct ClaimAction
{
    QString code;  // "APPROVE"
    QString label; // "Approve"
};
// The actions a claim's status offers, in button order (none for a status not known).
QList<ClaimAction> claimActions(const QString &status);
// The body of a claim action from the claim as drawn and its field's text (trimmed here).
json::object claimBody(const json::object &claim, const QString &code, const QString &typed);

} // namespace NetFinance
