// The invoice and cash receipt pages. Plain tables and a small CSS subset only: the same text is
// shown by browsers and laid out by QTextDocument (for PDF), which knows no flex, grid or float.
#include "kit/print_templates.h"

#include "core/common.h"
#include "kit/kit_style.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// Every value that reaches a page goes through this; quotes too, so no value can ever end an
// attribute even if a later layout puts one there.
QString esc(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Printed amounts are the exact ones: whole shillings as "1,234", and the hundredths only where an
// amount has them ("59,504.20"), so every column adds up to its total as printed.
QString exact(Money amount)
{
    const std::int64_t h = amount.hundredths();
    const std::int64_t magnitude = h < 0 ? -h : h;
    QString text = Money::shillings(magnitude / 100).grouped();
    if (magnitude % 100)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return (h < 0 ? QStringLiteral("-") : QString()) + text;
}

QString money(Money amount) { return esc(QStringLiteral("UGX ") + exact(amount)); }

// Splits `target` over the lines in proportion to their exact shares, as a cashier writes a bill
// by hand: each line gets its share rounded down to the whole shilling (to the hundredth when
// the target itself has hundredths), and the shillings left over go one each to the lines that
// lost the most to rounding (the earlier line on a tie). The lines then add up to the target
// exactly and no line is more than one shilling off its exact share. When the shares cannot add
// up to the target (lines that do not make up the stored total), each line is rounded on its own.
QList<Money> splitOver(const QList<Decimal> &shares, Money target)
{
    const __int128 unit = target.hundredths() % 100 == 0 ? 100 : 1; // in hundredths
    struct Part
    {
        __int128 units; // whole units, rounded down
        __int128 rest;  // what rounding down dropped, in 1 / (unit × 10^scale)
        __int128 of;    // a whole unit in the same measure
    };
    QList<Part> parts;
    __int128 sum = 0;
    for (const Decimal &share : shares) {
        __int128 scale = 1;
        for (int i = 0; i < share.scale(); ++i)
            scale *= 10;
        const __int128 numerator = __int128(share.units()) * 100; // hundredths × scale
        const __int128 denominator = scale * unit;
        __int128 floor = numerator / denominator;
        __int128 rest = numerator % denominator;
        if (rest < 0) {
            --floor;
            rest += denominator;
        }
        parts.append({floor, rest, denominator});
        sum += floor;
    }
    const __int128 left = target.hundredths() / unit - sum;
    QList<Money> out;
    out.reserve(parts.size());
    if (left < 0 || left > parts.size()) {
        for (const Part &p : std::as_const(parts))
            out << Money::fromHundredths(std::int64_t((p.units + (2 * p.rest >= p.of ? 1 : 0)) * unit));
        return out;
    }
    QList<qsizetype> order(parts.size());
    std::iota(order.begin(), order.end(), 0);
    // Largest dropped fraction first, compared in billionths of a unit (exact enough to order
    // them, and no product of two large remainders to overflow).
    const auto fraction = [&parts](qsizetype i) { return parts[i].rest * 1000000000 / parts[i].of; };
    std::stable_sort(order.begin(), order.end(), [&fraction](qsizetype a, qsizetype b) { return fraction(a) > fraction(b); });
    for (qsizetype i = 0; i < qsizetype(left); ++i)
        ++parts[order[i]].units;
    for (const Part &p : std::as_const(parts))
        out << Money::fromHundredths(std::int64_t(p.units * unit));
    return out;
}

// The cashier's and the finance office's words for a payment method; any other code with its
// "_" as blanks, none as "—".
QString methodWords(const QString &code)
{
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("CASH"), QStringLiteral("Cash")},
        {QStringLiteral("USD_CASH"), QStringLiteral("USD Cash (Dollars)")},
        {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
        {QStringLiteral("MOMO"), QStringLiteral("Mobile Money")},
        {QStringLiteral("MOBILE_MONEY"), QStringLiteral("Mobile Money")},
        {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card")},
        {QStringLiteral("CARD"), QStringLiteral("Card")},
        {QStringLiteral("WALLET"), QStringLiteral("Wallet")},
        {QStringLiteral("ACCOUNT"), QStringLiteral("Group Account")},
        {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")},
        {QStringLiteral("CHEQUE"), QStringLiteral("Cheque")},
        {QStringLiteral("PESAPAL"), QStringLiteral("Pesapal")},
        {QStringLiteral("INSURANCE"), QStringLiteral("Insurance")},
        {QStringLiteral("OTHER"), QStringLiteral("Other")},
    };
    const QString trimmed = code.trimmed();
    for (const auto &[key, label] : labels)
        if (trimmed == key)
            return label;
    if (trimmed.isEmpty())
        return QStringLiteral("—");
    QString words = trimmed;
    return words.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Keeps a table's header on every printed page, a row on one page and a heading with what
// follows it, and wraps a long word inside its cell rather than pushing the table past the
// paper's edge, in browsers as in the program's own printing.
const QString pagedTables = QStringLiteral("thead{display:table-header-group}"
                                           "tr,td,th{page-break-inside:avoid;break-inside:avoid}"
                                           "h1,h2,h3{page-break-after:avoid;break-after:avoid}"
                                           "td,th{overflow-wrap:anywhere}");

// 2, 1.5, 0.25: no trailing zeros.
QString number(Decimal value) { return value.text(); }

// A line stored without a quantity (0) is one of its item.
Decimal printedQuantity(const PrintItem &item) { return item.quantity.isZero() ? Decimal(1) : item.quantity; }

QString dateText(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("—");
    // ISO dates read as local "07 Mar 2025, 14:05"; any other text is shown as it came.
    if (parseDate(*text))
        return jd(json::value(json::string(text->toStdString())), true);
    return *text;
}

QString orDash(const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("—") : text; }

struct PaymentSums
{
    Money received; // positive amounts only
    Money refunded; // the refunds' amounts, as positive numbers
};

PaymentSums sums(const QList<PrintPayment> &payments)
{
    PaymentSums s;
    for (const PrintPayment &p : payments) {
        if (p.amount.isPositive())
            s.received += p.amount;
        else if (p.amount.isNegative())
            s.refunded -= p.amount;
    }
    return s;
}

const QString printScript = QStringLiteral("<script>window.onload=function(){window.print();}</script>");

QString printedAt() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// ---- amount in words ---------------------------------------------------------------------------

const char *const ones[] = {"zero",    "one",     "two",       "three",    "four",     "five",    "six",
                            "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
                            "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
const char *const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
const char *const scales[] = {"", "thousand", "million", "billion", "trillion", "quadrillion", "quintillion"};

// 1 to 99.
QString belowHundred(int n)
{
    if (n < 20)
        return QString::fromLatin1(ones[n]);
    QString words = QString::fromLatin1(tens[n / 10]);
    if (n % 10)
        words += QLatin1Char('-') + QString::fromLatin1(ones[n % 10]);
    return words;
}

// 1 to 999, British style: "two hundred and fifty".
QString belowThousand(int n)
{
    QStringList parts;
    if (n >= 100)
        parts << QString::fromLatin1(ones[n / 100]) + QStringLiteral(" hundred");
    if (n % 100) {
        if (n >= 100)
            parts << QStringLiteral("and");
        parts << belowHundred(n % 100);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString amountInWords(Money amount)
{
    const std::int64_t whole = amount.wholeShillings();
    unsigned long long n = whole < 0 ? 0ULL - (unsigned long long)whole : (unsigned long long)whole;
    const bool negative = whole < 0;
    const bool one = n == 1;

    QString words;
    if (n == 0) {
        words = QStringLiteral("zero");
    } else {
        QStringList groups;
        int scale = 0;
        bool lowestSmall = false; // the last group is below 100 with higher groups before it
        const unsigned long long total = n;
        while (n > 0) {
            const int group = int(n % 1000);
            if (group) {
                QString text = belowThousand(group);
                if (scale > 0)
                    text += QLatin1Char(' ') + QString::fromLatin1(scales[scale]);
                groups.prepend(text);
            }
            if (scale == 0)
                lowestSmall = group > 0 && group < 100 && total >= 1000;
            n /= 1000;
            ++scale;
        }
        // "one million and five", as the hundreds rule would say it.
        if (lowestSmall)
            groups.last().prepend(QStringLiteral("and "));
        words = groups.join(QLatin1Char(' '));
    }
    if (negative)
        words.prepend(QStringLiteral("minus "));
    words[0] = words.at(0).toUpper();
    return words + (one ? QStringLiteral(" shilling only") : QStringLiteral(" shillings only"));
}

// ---- invoice -----------------------------------------------------------------------------------

QString invoiceHtml(const InvoicePrint &inv)
{
    const bool insurerBill = inv.insurerName && !inv.insurerName->trimmed().isEmpty();
    const Decimal insurerPct = inv.insurerPercentage;
    const Decimal patientPct = Decimal(100) - insurerPct;
    const PaymentSums paid = sums(inv.payments);
    // What the patient still owes: the patient's share on an insurer bill, else the whole total;
    // refunds gave money back, so they raise it again.
    const Money due = insurerBill ? inv.patientAmount : inv.total;
    const Money balance = due - (paid.received - paid.refunded);
    const QString title = (insurerBill ? QStringLiteral("Insurer Bill - ") : QStringLiteral("Invoice - ")) + inv.invoiceNumber;

    QString h;
    h += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + esc(title)
         + QStringLiteral("</title><style>"
                          "@page{size:A4;margin:15mm}"
                          "body{font-family:") + KitStyle::printFonts() + QStringLiteral(";font-size:12px;color:#111}"
                          "h1{font-size:20px;margin:0}"
                          "h2{font-size:16px;margin:0;color:#0e7490}"
                          "table{border-collapse:collapse}"
                          "table.grid{margin-top:10px}"
                          "table.grid th{background:#0e7490;color:#fff;text-align:left;padding:5px;border:1px solid #0e7490}"
                          "table.grid td{padding:5px;border:1px solid #ccc}"
                          "td.num,table.grid th.num{text-align:right}"
                          "td.label{color:#555;padding:2px 12px 2px 0}"
                          "td.value{padding:2px 24px 2px 0;font-weight:bold}"
                          "tr.total td{font-weight:bold;background:#f0f9ff}"
                          "p.words{margin-top:12px;font-style:italic}"
                          "p.foot{margin-top:24px;color:#555;font-size:11px}")
         + pagedTables + QStringLiteral("</style></head><body>");

    // Heading: the clinic on the left, the kind of page and its number on the right.
    h += QStringLiteral("<table width=\"100%\"><tr><td><h1>") + esc(inv.siteName)
         + QStringLiteral("</h1></td><td align=\"right\"><h2>")
         + (insurerBill ? QStringLiteral("INSURER BILL") : QStringLiteral("INVOICE")) + QStringLiteral("</h2>")
         + QStringLiteral("<div>No. ") + esc(inv.invoiceNumber) + QStringLiteral("</div></td></tr></table><hr>");

    // Details, two label/value pairs per row.
    QList<QPair<QString, QString>> details = {
        {QStringLiteral("Invoice No."), inv.invoiceNumber},   {QStringLiteral("Invoice Date"), inv.invoiceDate},
        {QStringLiteral("Patient"), inv.patientName},         {QStringLiteral("Patient No."), inv.patientNumber},
        {QStringLiteral("Visit No."), inv.visitNumber},       {QStringLiteral("Visit Date"), inv.visitDate},
        {QStringLiteral("Referring Doctor"), inv.referringDoctor}, {QStringLiteral("Status"), inv.status},
    };
    if (insurerBill) {
        details << qMakePair(QStringLiteral("Insurer"), *inv.insurerName)
                << qMakePair(QStringLiteral("Member No."), inv.memberNumber.value_or(QString()));
        if (inv.claimReference && !inv.claimReference->trimmed().isEmpty())
            details << qMakePair(QStringLiteral("Claim Reference"), *inv.claimReference);
    }
    h += QStringLiteral("<table>");
    for (qsizetype i = 0; i < details.size(); i += 2) {
        h += QStringLiteral("<tr>");
        for (qsizetype j = i; j < std::min(i + 2, details.size()); ++j)
            h += QStringLiteral("<td class=\"label\">") + esc(details[j].first) + QStringLiteral("</td><td class=\"value\">")
                 + esc(orDash(details[j].second)) + QStringLiteral("</td>");
        h += QStringLiteral("</tr>");
    }
    h += QStringLiteral("</table>");

    // Lines: an insurer bill splits each line's total into the insurer's and the patient's part.
    h += QStringLiteral("<table class=\"grid\" width=\"100%\"><thead><tr><th>#</th><th>Description</th><th class=\"num\">Qty</th>"
                        "<th class=\"num\">Unit Price</th><th class=\"num\">Amount</th>");
    if (insurerBill)
        h += QStringLiteral("<th class=\"num\">Insurer ") + esc(number(insurerPct))
             + QStringLiteral("%</th><th class=\"num\">Patient ") + esc(number(patientPct)) + QStringLiteral("%</th>");
    h += QStringLiteral("</tr></thead><tbody>");
    // The patient's column is the patient's amount split over the lines, the insurer's the rest of
    // each line, so both columns add up to their totals.
    QList<Money> patientParts;
    if (insurerBill) {
        QList<Decimal> shares;
        for (const PrintItem &item : inv.lines)
            shares << item.lineTotal.decimal() * patientPct * Decimal::fromScaled(1, 2);
        patientParts = splitOver(shares, inv.patientAmount);
    }
    int index = 0;
    for (const PrintItem &item : inv.lines) {
        h += QStringLiteral("<tr><td>") + QString::number(++index) + QStringLiteral("</td><td>") + esc(item.description)
             + QStringLiteral("</td><td class=\"num\">") + esc(number(printedQuantity(item)))
             + QStringLiteral("</td><td class=\"num\">") + money(item.unitPrice) + QStringLiteral("</td><td class=\"num\">")
             + money(item.lineTotal) + QStringLiteral("</td>");
        if (insurerBill) {
            const Money patientPart = patientParts.at(index - 1);
            h += QStringLiteral("<td class=\"num\">") + money(item.lineTotal - patientPart) + QStringLiteral("</td><td class=\"num\">")
                 + money(patientPart) + QStringLiteral("</td>");
        }
        h += QStringLiteral("</tr>");
    }
    if (inv.lines.isEmpty())
        h += QStringLiteral("<tr><td colspan=\"%1\">No items</td></tr>").arg(insurerBill ? 7 : 5);
    h += QStringLiteral("</tbody></table>");

    // Payments: refunds are listed so the page explains the balance, but are never received money.
    if (!inv.payments.isEmpty()) {
        h += QStringLiteral("<table class=\"grid\" width=\"100%\"><thead><tr><th>Payments</th><th>Date</th><th>Method</th>"
                            "<th class=\"num\">Amount</th></tr></thead><tbody>");
        for (const PrintPayment &p : inv.payments) {
            h += QStringLiteral("<tr><td>") + (p.amount.isNegative() ? QStringLiteral("Refund") : QStringLiteral("Payment"))
                 + QStringLiteral("</td><td>") + esc(dateText(p.receivedAt)) + QStringLiteral("</td><td>")
                 + esc(methodWords(p.method)) + QStringLiteral("</td><td class=\"num\">") + money(p.amount)
                 + QStringLiteral("</td></tr>");
        }
        h += QStringLiteral("</tbody></table>");
    }

    // Totals on the right.
    auto totalRow = [](const QString &label, const QString &value, bool strong = false) {
        return (strong ? QStringLiteral("<tr class=\"total\">") : QStringLiteral("<tr>")) + QStringLiteral("<td>")
               + esc(label) + QStringLiteral("</td><td class=\"num\">") + value + QStringLiteral("</td></tr>");
    };
    h += QStringLiteral("<table width=\"100%\"><tr><td width=\"50%\"></td><td width=\"50%\">"
                        "<table class=\"grid\" width=\"100%\">");
    h += totalRow(QStringLiteral("Total"), money(inv.total), !insurerBill);
    if (insurerBill) {
        h += totalRow(QStringLiteral("Insurer (%1%)").arg(number(insurerPct)), money(inv.insurerAmount), true);
        h += totalRow(QStringLiteral("Patient (%1%)").arg(number(patientPct)), money(inv.patientAmount));
    }
    h += totalRow(QStringLiteral("Received"), money(paid.received));
    if (paid.refunded.isPositive())
        h += totalRow(QStringLiteral("Refunded"), money(paid.refunded));
    h += totalRow(insurerBill ? QStringLiteral("Patient Balance") : QStringLiteral("Balance"), money(balance), true);
    h += QStringLiteral("</table></td></tr></table>");

    const Money inWords = insurerBill ? inv.insurerAmount : inv.total;
    h += QStringLiteral("<p class=\"words\">") + (insurerBill ? QStringLiteral("Amount claimed: ") : QStringLiteral("Amount: "))
         + esc(amountInWords(inWords)) + QStringLiteral("</p>");

    h += QStringLiteral("<p class=\"foot\">Printed by ") + esc(orDash(inv.printedBy)) + QStringLiteral(" on ")
         + esc(printedAt()) + QStringLiteral("</p>");
    h += printScript + QStringLiteral("</body></html>");
    return h;
}

// ---- cash receipt ------------------------------------------------------------------------------

QString receiptHtml(const ReceiptPrint &r)
{
    const PaymentSums paid = sums(r.payments);
    const Money balance = r.amountDue - r.amountPaid;
    const QString title = QStringLiteral("Cash Receipt - ") + r.receiptNumber;

    QString h;
    // 80 mm thermal paper: 72 mm of print width, one monospaced column.
    h += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + esc(title)
         + QStringLiteral("</title><style>"
                          "@page{size:80mm 297mm;margin:4mm}"
                          "body{font-family:") + KitStyle::printMonoFonts() + QStringLiteral(";font-size:11px;width:72mm;margin:0 auto;color:#000}"
                          "h1{font-size:14px;margin:0;text-align:center}"
                          "h2{font-size:12px;margin:4px 0;text-align:center}"
                          "p{margin:2px 0}"
                          "p.c{text-align:center}"
                          "table{border-collapse:collapse}"
                          "td{padding:1px 0;vertical-align:top}"
                          "hr{border:none;border-top:1px dashed #000}"
                          "td.r{text-align:right}"
                          "tr.strong td{font-weight:bold}")
         + pagedTables + QStringLiteral("</style></head><body>");
    const QString rule = QStringLiteral("<hr>");

    h += QStringLiteral("<h1>") + esc(r.siteName) + QStringLiteral("</h1><h2>CASH RECEIPT</h2>");
    h += QStringLiteral("<p class=\"c\">No. ") + esc(r.receiptNumber) + QStringLiteral("</p>");
    h += QStringLiteral("<p class=\"c\">") + esc(r.payDate) + QStringLiteral("</p>") + rule;

    auto pair = [](const QString &label, const QString &value, bool strong = false) {
        return (strong ? QStringLiteral("<tr class=\"strong\">") : QStringLiteral("<tr>")) + QStringLiteral("<td>")
               + esc(label) + QStringLiteral("</td><td class=\"r\">") + value + QStringLiteral("</td></tr>");
    };
    h += QStringLiteral("<table width=\"100%\">");
    h += pair(QStringLiteral("Patient"), esc(orDash(r.patientName)));
    h += pair(QStringLiteral("Patient No."), esc(orDash(r.patientNumber)));
    if (r.visitNumber && !r.visitNumber->trimmed().isEmpty())
        h += pair(QStringLiteral("Visit No."), esc(*r.visitNumber));
    h += pair(QStringLiteral("Visit Date"), esc(orDash(r.visitDate)));
    h += QStringLiteral("</table>") + rule;

    // Lines: with a co-pay the patient pays that share of each line.
    if (r.coPayPercentage)
        h += QStringLiteral("<p>Co-pay ") + esc(number(*r.coPayPercentage)) + QStringLiteral("% of each item</p>");
    // With a co-pay, the amount due split over the lines in proportion to quantity × price × %, so
    // the lines add up to it.
    QList<Money> coPayParts;
    if (r.coPayPercentage) {
        QList<Decimal> shares;
        for (const PrintItem &item : r.lines)
            shares << item.unitPrice.decimal() * printedQuantity(item) * *r.coPayPercentage * Decimal::fromScaled(1, 2);
        coPayParts = splitOver(shares, r.amountDue);
    }
    h += QStringLiteral("<table width=\"100%\">");
    qsizetype line = 0;
    for (const PrintItem &item : r.lines) {
        const Decimal quantity = printedQuantity(item);
        const Money amount = r.coPayPercentage ? coPayParts.at(line) : item.lineTotal;
        ++line;
        h += QStringLiteral("<tr><td colspan=\"2\">") + esc(item.description) + QStringLiteral("</td></tr>");
        h += QStringLiteral("<tr><td>&nbsp;&nbsp;") + esc(number(quantity)) + QStringLiteral(" x ") + esc(exact(item.unitPrice))
             + QStringLiteral("</td><td class=\"r\">") + esc(exact(amount)) + QStringLiteral("</td></tr>");
    }
    if (r.lines.isEmpty())
        h += QStringLiteral("<tr><td colspan=\"2\">No items</td></tr>");
    h += QStringLiteral("</table>") + rule;

    h += QStringLiteral("<table width=\"100%\">");
    h += pair(QStringLiteral("Amount Due"), money(r.amountDue), true);
    h += QStringLiteral("</table>");

    // Payments: refunds are shown, never added to what was received.
    if (!r.payments.isEmpty()) {
        h += QStringLiteral("<p>Payments:</p><table width=\"100%\">");
        for (const PrintPayment &p : r.payments) {
            const QString what = p.amount.isNegative() ? QStringLiteral("Refund ") + methodWords(p.method) : methodWords(p.method);
            const QString when = p.receivedAt && !p.receivedAt->trimmed().isEmpty()
                                     ? QStringLiteral("<br>&nbsp;&nbsp;") + esc(dateText(p.receivedAt))
                                     : QString();
            h += QStringLiteral("<tr><td>") + esc(what) + when + QStringLiteral("</td><td class=\"r\">") + esc(exact(p.amount))
                 + QStringLiteral("</td></tr>");
        }
        h += QStringLiteral("</table>");
    }
    h += QStringLiteral("<table width=\"100%\">");
    h += pair(QStringLiteral("Received"), money(paid.received));
    if (paid.refunded.isPositive())
        h += pair(QStringLiteral("Refunded"), money(paid.refunded));
    h += pair(QStringLiteral("Amount Paid"), money(r.amountPaid), true);
    h += pair(QStringLiteral("Balance"), money(balance), true);
    h += pair(QStringLiteral("Paid by"), esc(methodWords(r.paymentMethod)));
    h += QStringLiteral("</table>") + rule;

    h += QStringLiteral("<p>") + esc(amountInWords(r.amountPaid)) + QStringLiteral("</p>") + rule;
    h += QStringLiteral("<p class=\"c\">Printed ") + esc(printedAt()) + QStringLiteral("</p>");
    h += QStringLiteral("<p class=\"c\">Thank you. Keep this receipt.</p>");
    h += printScript + QStringLiteral("</body></html>");
    return h;
}

namespace PrintStyles {

QString clinicalSummary()
{
    return QStringLiteral("body{font-family:") + KitStyle::printFonts() + QStringLiteral(";font-size:12px;margin:20px;color:#111}"
                          "h1{color:#b91c1c;font-size:16px}"
                          "h2{font-size:13px;border-bottom:1px solid #ddd;padding-bottom:4px;margin-top:16px}"
                          "table{width:100%;border-collapse:collapse}"
                          "th{background:#f3f4f6;text-align:left;padding:4px 6px;font-size:11px}"
                          "td{padding:4px 6px;border-bottom:1px solid #f3f4f6;font-size:11px}");
}

QString clinicalFooter() { return QStringLiteral("margin-top:24px;font-size:10px;color:#9ca3af"); }

const Handover &handover()
{
    static const Handover styles{QStringLiteral("font-family:") + KitStyle::printFonts() + QStringLiteral(";font-size:12px;padding:20px"), QStringLiteral("font-size:16px"),
                                 QStringLiteral("color:#666"), QStringLiteral("font-size:14px"),
                                 QStringLiteral("width:100%;border-collapse:collapse"), QStringLiteral("border:1px solid #ccc;padding:6px")};
    return styles;
}

QString passCard()
{
    return QStringLiteral("body{font-family:") + KitStyle::printFonts() + QStringLiteral(";padding:20px}"
                          ".pass-card{border:2px solid #000;padding:20px;max-width:400px;margin:0 auto;border-radius:8px}"
                          ".header{text-align:center;border-bottom:1px solid #ccc;margin-bottom:15px;padding-bottom:10px}"
                          ".field{margin-bottom:10px}.label{font-weight:bold}");
}

} // namespace PrintStyles
