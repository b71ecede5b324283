// The invoice workspace's printing: the invoice and the cash receipt, their values gathered from
// the invoice and the records read around it and handed to the kit's page templates.
#include "screens/billing/invoice_workspace.h"

#include "screens/billing/invoice_figures.h"

#include <QDateTime>

#include <algorithm>

using namespace Billing;

namespace {

// Used for both the invoice and the receipt, so the two list the same lines in the same order.
QList<PrintItem> printLines(const json::object &invoice)
{
    QList<PrintItem> lines;
    for (const json::object &item : J(invoice)["items"].objects()) {
        const J i(item);
        // A quantity that reads as zero is printed as 1. The line total is taken from the record
        // and not worked out again, so this does not alter any sum.
        const Decimal quantity = Decimal::of(i["quantity"].value());
        lines.append({i["description"].str(), quantity.isZero() ? Decimal(1) : quantity, i["unitPrice"].money(),
                      i["lineTotal"].money()});
    }
    return lines;
}

// Every payment is listed, refunds with their negative amounts included. A payment without a time
// of receipt keeps that value unset rather than as empty text.
QList<PrintPayment> printPayments(const json::object &invoice)
{
    QList<PrintPayment> payments;
    for (const json::object &payment : J(invoice)["payments"].objects()) {
        const J p(payment);
        payments.append({p["amount"].money(), p["method"].str(),
                         p["receivedAt"].has() ? std::optional<QString>(p["receivedAt"].str()) : std::nullopt});
    }
    return payments;
}

// For texts put together from several values, such as the patient's name, where testing one key is
// not enough.
QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

} // namespace

// Needs a loaded invoice, which printDoc() checks before calling.
InvoicePrint InvoiceWorkspaceDialog::invoicePrint() const
{
    const json::object &invoice = *m_invoice;
    const J in(invoice);
    const J visit = in["visit"];
    const InvoiceFigures f(invoice);
    InvoicePrint page;
    if (f.insured && visit["claimReferenceNo"].has())
        page.claimReference = visit["claimReferenceNo"].str();
    // The doctor the visit was booked to see comes first, then the visit's doctor, then a dash.
    page.referringDoctor = visit["toSeeDoctorName"].has() ? visit["toSeeDoctorName"].str()
                           : visit["doctorName"].has()    ? visit["doctorName"].str()
                                                          : QStringLiteral("—");
    // The name on the invoice wins over the one in its nested site; the workspace's own site name
    // is the last resort.
    page.siteName = in["siteName"].has() ? in["siteName"].str() : in["site"]["name"].has() ? in["site"]["name"].str() : m_siteName;
    if (f.insured) {
        // The insurance summary may not have been read. An empty reader stands in for it, and the
        // insurer's name and member number then come from the visit.
        const J summary = m_insurance ? J(*m_insurance) : J();
        const QString insurer = summary["insurerName"].has() ? summary["insurerName"].str() : visit["insurerName"].str();
        if (!insurer.isEmpty())
            page.insurerName = insurer;
        // The insurer's share is what the copay leaves: a copay of 20 gives 80.
        page.insurerPercentage = Decimal(100) - f.copayPercent;
        page.patientAmount = f.patientAmount;
        page.memberNumber = summary["policy"]["policyNumber"].has() ? summary["policy"]["policyNumber"].str()
                                                                     : visit["memberCardNo"].str();
    }
    page.invoiceDate = longDate(in["createdAt"].value());
    page.invoiceNumber = in["invoiceNumber"].str();
    page.insurerAmount = f.insurerAmount;
    page.total = f.total;
    page.lines = printLines(invoice);
    page.patientNumber = in["patient"]["patientCode"].has() ? in["patient"]["patientCode"].str() : QStringLiteral("—");
    // Trimming drops the stray space when one of the names is missing; with both missing the
    // result is empty and becomes a dash.
    page.patientName = orDash((in["patient"]["firstName"].str() + QLatin1Char(' ') + in["patient"]["lastName"].str()).trimmed());
    page.payments = printPayments(invoice);
    // Prints the user's role, not a person's name.
    page.printedBy = words(m_role);
    page.status = in["status"].str();
    page.visitNumber = visit["visitCode"].has() ? visit["visitCode"].str() : QStringLiteral("—");
    page.visitDate = visit["visitDate"].has() ? longDate(visit["visitDate"].value())
                     : visit["createdAt"].has() ? longDate(visit["createdAt"].value())
                                                : QStringLiteral("—");
    return page;
}

// Like invoicePrint(), relies on printDoc() having checked that an invoice is loaded.
ReceiptPrint InvoiceWorkspaceDialog::receiptPrint() const
{
    const json::object &invoice = *m_invoice;
    const J in(invoice);
    const InvoiceFigures f(invoice);
    ReceiptPrint page;
    if (f.insured)
        page.coPayPercentage = f.copayPercent;
    // The day of printing by this computer's clock. longDate() takes a pointer to a JSON value, so
    // the text is wrapped in one that has a name and an address.
    const json::value now(QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
    page.payDate = longDate(&now);
    page.siteName = in["siteName"].has() ? in["siteName"].str() : in["site"]["name"].has() ? in["site"]["name"].str() : m_siteName;
    page.lines = printLines(invoice);
    page.patientNumber = in["patient"]["patientCode"].has() ? in["patient"]["patientCode"].str() : QStringLiteral("—");
    page.patientName = orDash((in["patient"]["firstName"].str() + QLatin1Char(' ') + in["patient"]["lastName"].str()).trimmed());
    page.amountPaid = f.paid;
    // An insured patient owes only their own share: on a total of 100,000 with a patient share of
    // 20,000, the receipt shows 20,000 due.
    page.amountDue = f.insured ? f.patientAmount : f.total;
    page.payments = printPayments(invoice);
    // The receipt is for money received: its number and "Paid by" come from the last payment
    // that is not a refund (a refund is a negative payment), never from a refund made after it.
    const Records payments = jl(in["payments"].value());
    // Searches from the end of the list. With payments of 50,000, 30,000 and -30,000 it passes
    // over the refund and stops at the 30,000.
    const auto received = std::find_if(payments.rbegin(), payments.rend(),
                                       [](const json::object &p) { return J(p)["amount"].money().isPositive(); });
    // These stand when no money has been received, or when the payment found lacks a method or an
    // id.
    page.paymentMethod = QStringLiteral("CASH");
    page.receiptNumber = QStringLiteral("—");
    if (received != payments.rend()) {
        const J last(*received);
        if (!last["method"].str().isEmpty())
            page.paymentMethod = last["method"].str();
        // The first eight characters of the payment's id in capitals: 3f9a12bc-77d0 becomes
        // 3F9A12BC.
        if (last["id"].has())
            page.receiptNumber = last["id"].str().left(8).toUpper();
    }
    if (in["visitCode"].has())
        page.visitNumber = in["visitCode"].str();
    page.visitDate = longDate(in["createdAt"].value());
    return page;
}

void InvoiceWorkspaceDialog::printDoc(bool receipt)
{
    // Both page builders read the invoice without a test of their own, so this check has to come
    // first.
    if (!m_invoice)
        return;
    // The print dialog on the page itself, the receipt on its 80 mm roll: no browser needed.
    if (receipt) {
        // Kept in a variable because the window title needs the receipt number worked out for the
        // page.
        const ReceiptPrint page = receiptPrint();
        openPrintDialog(receiptHtml(page), QStringLiteral("Cash Receipt - ") + page.receiptNumber);
    } else {
        openPrintDialog(invoiceHtml(invoicePrint()), QStringLiteral("Invoice - ") + J(*m_invoice)["invoiceNumber"].str());
    }
}
