// The finance office's rules without widgets: method labels, the cashbook's filter and figures,
// the refund dialog's arithmetic, the other-income conversion, the ledger's reason text, the
// sales report's filter, totals and pages. Money is exact throughout.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Finance {

// Search texts are lower-cased UTF-8, worked out once per record; a typed search is made a needle
// the same way and found in them.
void appendSearchText(std::string &out, const json::value *value);
std::string searchNeedle(const QString &typed);

// A payment-method code as the office shows it ("MOMO_MANUAL" → "Mobile Money"; an unknown code
// with "_" as blanks; "—" for an empty one).
QString methodText(const QString &code);
// The other-income list's method label; an unknown code unchanged.
QString incomeMethodLabel(const QString &code);

// A shift transaction's Description: "→ " + givenTo + " " before the description, else "-".
QString shiftTxDescription(const json::object &transaction);

// ---- Daily cashbook ------------------------------------------------------------------------------

// Who handled a cashbook movement: received_by, else issued_by, else recorded_by; "" for none.
QString byOf(const json::object &transaction);
// Whether a movement passes the search (trimmed, lower-cased by the caller) and the staff filter.
bool cashbookPasses(const json::object &transaction, const QString &query, const QString &staff);
// What the search looks in, lower-cased, one line per text: worked out once per reply.
std::string cashbookHaystack(const json::object &transaction);
// The same, with the movement's amount already read.
std::string cashbookHaystack(const json::object &transaction, const Money &amount);
// "from=…&to=…&localDate=…" values: the period texts with ":00" and ":59" seconds.
struct CashbookPeriod
{
    QString from;
    QString to;
    QString localDate;
};
CashbookPeriod cashbookPeriod(const QString &fromDate, const QString &fromTime, const QString &toDate,
                              const QString &toTime);
// The four figures and Net Cash = payments + other income − refunds − expenditures.
struct CashbookFigures
{
    Money payments;
    Money otherIncome;
    Money refunds;
    Money expenditures;
    Money net() const { return payments + otherIncome - refunds - expenditures; }
};
// The backend's totals of a reply.
CashbookFigures replyFigures(const json::object &reply);
// The sums of the shown movements by type, as they come (signs included).
CashbookFigures shownFigures(const Records &all, const std::vector<int> &shown);
// The preset's four texts at `now`: "full", "day" or "night".
struct PresetTexts
{
    QString fromDate, fromTime, toDate, toTime;
};
PresetTexts cashbookPreset(const QString &key, const QDateTime &now = QDateTime::currentDateTimeUtc());

// ---- Refund requests and the request dialog ------------------------------------------------------

bool canApprove(const QString &role);
bool canPay(const QString &role);
// The Invoice Ref column: the invoice id's first 8 characters in capitals (a shorter id whole),
// else invoiceRef, else "—"; `forSearch` gives "" in place of "—".
QString requestRef(const json::object &request, bool forSearch = false);
// Whether a request passes the status, inclusive day bounds of its createdAt and the search.
// The search looks in requestHaystack (lower-cased); requestInBounds is the rest.
bool requestInBounds(const json::object &request, const QString &status, const QString &from, const QString &to);
std::string requestHaystack(const json::object &request);
bool requestPasses(const json::object &request, const QString &status, const QString &from, const QString &to,
                   const QString &search);
// REQUESTED plus APPROVED.
int openRequestCount(const Records &requests);

enum class RefundMode
{
    Quantity,
    Price,
};
// A ticked line's value in a mode: units (read as a whole number, 1 when unreadable, at least 1
// and at most the line's whole quantity) × unit price, or an amount (0 when unreadable, at least 0
// and at most the line total). A line with no value between its bounds counts 0.
Money refundLineValue(RefundMode mode, const QString &qtyText, const QString &amountText, const json::object &line);
// The stored text of a typed quantity or amount, bounded as refundLineValue bounds it.
QString boundedQtyText(const QString &typed, const json::object &line);
QString boundedAmountText(const QString &typed, const json::object &line);
struct LineChoice
{
    bool included = false;
    QString reason;
    QString qty = QStringLiteral("1");
    QString amount;
};
// The refund total and the request's reason over the invoice's lines in order.
Money refundTotal(const json::object &invoice, RefundMode mode, const QHash<QString, LineChoice> &choices);
QString refundReason(const json::object &invoice, RefundMode mode, const QHash<QString, LineChoice> &choices);

// ---- Refund ledger -------------------------------------------------------------------------------

// The reason without a leading "REFUND: ", a leading "AUTO_REFUND: Item voided - " as "Voided: ".
QString cleanReason(const QString &reason);
bool ledgerPasses(const json::object &entry, const QString &search);
// What the ledger's search looks in, lower-cased.
std::string ledgerHaystack(const json::object &entry);

// ---- Other income --------------------------------------------------------------------------------

// The amount (UGX) text for the currency, tendered text and rate text; the rate text to show.
struct Converted
{
    QString amount;
    QString rate;
};
Converted recalc(const QString &currency, const QString &tendered, const QString &rate);
// The first day of the month of `now`, in UTC+3 from the local noon of that day.
QString monthStart(const QDateTime &now = QDateTime::currentDateTime());

// ---- Sales report --------------------------------------------------------------------------------

// The presets "today", "yesterday", "week" and "month" at a local moment: {from, to}.
QPair<QString, QString> salesPreset(const QString &key, const QDateTime &now = QDateTime::currentDateTime());
bool salesRowPasses(const json::object &row, const QString &query);
// Net cash: summary.netCash when present, else collected + other income − expenditure.
Money salesNetCash(const json::object &report);
constexpr int kSalesPageSize = 100;
int pageCount(int filtered);

// ---- Invoice search ------------------------------------------------------------------------------

// The search's query: the present criteria only, the text trimmed.
Query searchQuery(const QString &text, const QString &from, const QString &to);

// ---- Expenditures --------------------------------------------------------------------------------

// The 32 cost centres, in their order.
const QStringList &costCentres();
bool expenditurePasses(const json::object &record, const QString &from, const QString &to, const QString &category,
                       const QString &search);
// The same in two halves: the day bounds and cost centre, and what the search looks in (lower-cased).
bool expenditureInBounds(const json::object &record, const QString &from, const QString &to, const QString &category);
std::string expenditureHaystack(const json::object &record);

} // namespace Finance
