// The money figures of one invoice and the readers the billing desk shares with the invoice
// workspace. Everything is exact (Money, Decimal) and worked out afresh from the record received:
// no screen keeps a figure of its own.
#pragma once

#include "core/common.h"
#include "core/money.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace Billing {

// ---- Readers of an invoice row ------------------------------------------------------------------

// The patient id: the nested patient's `id` when there is one, else `patientId`; as text.
QString patientId(const json::object &record);
// The patient's name; "Historical record" for an "HIS-" invoice without a patient, else "No patient".
QString patientName(const json::object &invoice);
// The visit type, a missing one counting as "OPD".
QString visitTypeOf(const json::object &invoice);
// The visit code of the row, else of its nested visit.
QString visitCodeOf(const json::object &invoice);
// "UGX 1,234" of the value read as money, rounded to whole shillings.
QString money(const json::value *value);
inline QString money(Money amount) { return amount.ugx(); }
// A code with "_" turned into blanks.
QString words(const QString &code);

// An exact decimal rounded to whole shillings, halves away from zero: the one rounding of a
// product (share of a total, dollars at a rate).
Money wholeOf(Decimal exact);
// A percentage shown without decimals (12.5 → "13").
QString percentText(Decimal percent);

// ---- Figures of one invoice --------------------------------------------------------------------

enum class LineState
{
    Paid,
    Part,
    Due,
};

struct LineStatus
{
    LineState state = LineState::Due;
    Money covered; // of the line's amount
    Money amount;  // the line's `lineTotal`
};

struct InvoiceFigures
{
    explicit InvoiceFigures(const json::object &invoice);

    Money total;
    Money paid;      // net: refunds are negative payments
    Money balance;   // total − paid, not clamped
    bool insured = false;
    Decimal copayPercent;
    Money insurerAmount; // the insurer's share, rounded to whole shillings
    Money patientAmount; // total − the insurer's share
    bool split = false;  // insured with a co-pay strictly between 0 and 100
    // One per record of `items`, in order; empty when nothing has been paid.
    std::vector<LineStatus> lines;

    // The patient's co-pay still due (patient amount − paid).
    Money copayDue() const { return patientAmount - paid; }
    // total − paid, never below 0.
    Money outstanding() const { return balance.isNegative() ? Money() : balance; }
};

// The payment dialog's first amount: the co-pay still due on a split bill, else what is
// outstanding; whole shillings as plain digits, empty for 0.
// An amount offered in a payment field: whole shillings, but never above `due` (rounding
// 22,999.5 up would ask for more than is owed, so such an amount is offered exactly).
QString offeredAmount(const Money &due);
QString defaultPaymentAmount(const InvoiceFigures &figures);

// A task that has nothing to do (an action whose work follows the dialog).
QCoro::Task<void> nothingMore();

// Whether the status makes the invoice void (VOID, VOIDED, CANCELLED).
bool isVoidStatus(const QString &status);

} // namespace Billing
