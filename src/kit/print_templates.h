// The printable invoice (A4) and cash receipt (narrow, monospaced) pages. Every value placed into
// the page is HTML-escaped; both pages print themselves when opened.
#pragma once

#include "core/money.h"

#include <QList>
#include <QString>

#include <optional>

// Amounts are exact (Money); quantities and percentages exact decimals. Stored amounts print as
// they are (hundredths shown only where an amount has them); the shares a page works out itself
// (the insurer's and patient's part of each line, a receipt's co-pay lines) are the printed
// totals split over the lines, so every column adds up to its total.
struct PrintItem
{
    QString description;
    Decimal quantity;
    Money unitPrice;
    Money lineTotal;
};

struct PrintPayment
{
    Money amount; // refunds are negative
    QString method;    // payment method code
    std::optional<QString> receivedAt;
};

// The 19 values of an invoice page, in their order.
struct InvoicePrint
{
    std::optional<QString> claimReference;
    QString referringDoctor;
    QString siteName;
    std::optional<QString> insurerName; // non-empty: the page is an insurer bill
    QString invoiceDate;
    QString invoiceNumber;
    Decimal insurerPercentage;
    Money insurerAmount;
    Money patientAmount;
    Money total;
    QList<PrintItem> lines;
    std::optional<QString> memberNumber;
    QString patientNumber;
    QString patientName;
    QList<PrintPayment> payments; // only positive amounts count as received
    QString printedBy;
    QString status;
    QString visitNumber;
    QString visitDate;
};

// The 13 values of a cash receipt, in their order.
struct ReceiptPrint
{
    std::optional<Decimal> coPayPercentage; // each line's share of the amount due by quantity × unit price × %
    QString payDate;
    QString siteName;
    QList<PrintItem> lines;
    QString patientNumber;
    QString patientName;
    Money amountPaid;
    Money amountDue;
    QString paymentMethod;        // printed in words ("CARD_MANUAL" as "Card")
    QList<PrintPayment> payments; // only positive amounts count as received
    QString receiptNumber;        // the page title is "Cash Receipt - " + the number
    std::optional<QString> visitNumber;
    QString visitDate;
};

QString invoiceHtml(const InvoicePrint &invoice);
QString receiptHtml(const ReceiptPrint &receipt);

// The look of the printed pages that screens compose themselves, kept here with the templates:
// the <style> content of a confidential clinical summary (red title, ruled sections, light tables)
// and of a visitor pass card, and the style attribute of the summary's small grey footer.
namespace PrintStyles {
QString clinicalSummary();
QString clinicalFooter();
QString passCard();
// The inline style attributes of the clinical shift handover report.
struct Handover
{
    QString page, title, line, section, table, cell;
};
const Handover &handover();
} // namespace PrintStyles

// The amount in whole shillings (halves away from zero), in English words ("One thousand two
// hundred shillings only").
QString amountInWords(Money amount);
