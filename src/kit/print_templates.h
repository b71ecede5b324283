// The printable invoice (A4) and cash receipt (narrow, monospaced) pages. Every value placed into
// the page is HTML-escaped; both pages print themselves when opened.
#pragma once

#include <QList>
#include <QString>

#include <optional>

struct PrintItem
{
    QString description;
    double quantity = 0;
    double unitPrice = 0;
    double lineTotal = 0;
};

struct PrintPayment
{
    double amount = 0; // refunds are negative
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
    double insurerPercentage = 0;
    double insurerAmount = 0;
    double patientAmount = 0;
    double total = 0;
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
    std::optional<double> coPayPercentage; // each line at quantity × unit price × % ÷ 100
    QString payDate;
    QString siteName;
    QList<PrintItem> lines;
    QString patientNumber;
    QString patientName;
    double amountPaid = 0;
    double amountDue = 0;
    QString paymentMethod;
    QList<PrintPayment> payments; // only positive amounts count as received
    QString receiptNumber;        // the page title is "Cash Receipt - " + the number
    std::optional<QString> visitNumber;
    QString visitDate;
};

QString invoiceHtml(const InvoicePrint &invoice);
QString receiptHtml(const ReceiptPrint &receipt);

// A whole number of shillings in English words ("One thousand two hundred shillings only").
QString amountInWords(double amount);
