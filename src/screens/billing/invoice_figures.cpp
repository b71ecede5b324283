/*
 * Turns an invoice's JSON record into display text and exact money figures. The readers pick ids,
 * names and codes and fall back when a field is absent. The InvoiceFigures constructor sums the
 * payments, shares the total between insurer and patient through wholeOf, then spreads what was
 * paid over the item lines. The payment dialog's first amount is worked out from those finished
 * figures.
 */
#include "screens/billing/invoice_figures.h"

#include <stdexcept>

namespace Billing {

QString patientId(const json::object &record)
{
    const J patient = J(record)["patient"];
    if (patient.isObject() && patient["id"].has())
        return patient["id"].str();
    return J(record)["patientId"].str();
}

QString patientName(const json::object &invoice)
{
    const J patient = J(invoice)["patient"];
    if (patient.isObject())
        return (patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str()).trimmed();
    if (J(invoice)["invoiceNumber"].str().startsWith(QLatin1String("HIS-")))
        return QStringLiteral("Historical record");
    return QStringLiteral("No patient");
}

QString visitTypeOf(const json::object &invoice)
{
    const J type = J(invoice)["visitType"];
    return type.has() ? type.str() : QStringLiteral("OPD");
}

QString visitCodeOf(const json::object &invoice)
{
    const J own = J(invoice)["visitCode"];
    return own.has() ? own.str() : J(invoice)["visit"]["visitCode"].str();
}

QString money(const json::value *value) { return Money::of(value).rounded().ugx(); }

QString words(const QString &code)
{
    QString text = code;
    return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

Money wholeOf(Decimal exact)
{
    // Division truncates towards zero and the remainder keeps the sign: 12.5 is 125 over 10,
    // giving 12 rest 5, and 2 × 5 reaches 10, so the result is 13; -12.5 gives -13.
    __int128 units = exact.units();
    __int128 scale = 1;
    for (int i = 0; i < exact.scale(); ++i)
        scale *= 10;
    __int128 whole = units / scale;
    const __int128 rest = units % scale;
    if (2 * (rest < 0 ? -rest : rest) >= scale)
        whole += units < 0 ? -1 : 1;
    // Checked before the cast below, which would silently cut a value too large for 64 bits.
    if (whole > INT64_MAX / 100 || whole < INT64_MIN / 100)
        throw std::overflow_error("amount out of range");
    return Money::shillings(static_cast<std::int64_t>(whole));
}

QString percentText(Decimal percent) { return wholeOf(percent).wholeText(); }

InvoiceFigures::InvoiceFigures(const json::object &invoice)
{
    const J in(invoice);
    total = in["totalAmount"].money();
    for (const json::object &payment : in["payments"].objects())
        paid += J(payment)["amount"].money();
    balance = total - paid;

    const J visit = in["visit"];
    insured = visit["billMode"].str() == QLatin1String("INSURANCE");
    copayPercent = Decimal::of(visit["coPayPercent"].value());
    if (insured) {
        // (100 − co-pay) % of the total, rounded once; the patient takes the rest, so the two
        // shares always add up to the total.
        insurerAmount = wholeOf(total.decimal() * (Decimal(100) - copayPercent) * Decimal::fromScaled(1, 2));
        // With a total of 1,001 and a co-pay of 50 the insurer's 500.5 becomes 501 and the patient
        // is left 500.
        patientAmount = total - insurerAmount;
    } else {
        patientAmount = total;
    }
    split = insured && copayPercent > Decimal(0) && copayPercent < Decimal(100);

    if (!paid.isPositive())
        return;
    // Payments cover the lines from the top: 30 paid on lines of 20 and 20 makes the first Paid
    // and the second Part with 10 covered. A negative line counts as Paid and adds to what
    // remains.
    Money remaining = paid;
    for (const json::object &item : in["items"].objects()) {
        LineStatus line;
        line.amount = J(item)["lineTotal"].money();
        line.covered = remaining >= line.amount ? line.amount : remaining;
        line.state = line.covered == line.amount ? LineState::Paid
                     : line.covered.isPositive() ? LineState::Part
                                                 : LineState::Due;
        remaining -= line.covered;
        lines.push_back(line);
    }
}

QString offeredAmount(const Money &due)
{
    return due.rounded() > due ? due.decimalText() : due.rounded().wholeText();
}

QString defaultPaymentAmount(const InvoiceFigures &figures)
{
    // Once the co-pay is covered, a split bill falls back to the whole rest: 2,000 paid on 10,000
    // at 20 % offers 8,000.
    const Money due = figures.split && figures.copayDue().isPositive() ? figures.copayDue() : figures.outstanding();
    return due.isPositive() ? offeredAmount(due) : QString();
}

QCoro::Task<void> nothingMore() { co_return; }

bool isVoidStatus(const QString &status)
{
    return status == QLatin1String("VOID") || status == QLatin1String("VOIDED") || status == QLatin1String("CANCELLED");
}

} // namespace Billing
