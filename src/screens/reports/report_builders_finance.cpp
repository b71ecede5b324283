// Finance and cashier reports: collections, the billing detail with its totals row, the daily
// cashbook, expenditure, other income, refunds and outstanding amounts, and the organisation's
// figures by site. Every amount is read and summed exactly (Money) and rounded once, when shown.
#include "screens/reports/report_builders.h"

#include "core/common.h"
#include "core/money.h"
#include "kit/palette.h"

namespace Reports {

namespace H = KitColors::FigureHues;

namespace {

// The currency goes into the cell's own text. The billing detail's rows and the other-income table
// call _m directly and leave the currency to their headers.
QString ugxCell(J amount) { return QStringLiteral("UGX ") + _m(amount); }

// A money figure rounded to whole shillings as a bar's number (written "1500" in an export).
BarPair wholeBar(const QString &label, J amount)
{
    // Rounding happens in Money, before the change to double, so the bar's number is already
    // whole: 1499.6 becomes 1500. A double holds whole numbers exactly up to 2^53. The true marks
    // the figure as whole money, where the clinical bars pass false.
    return BarPair{label, double(amount.money().wholeShillings()), true};
}

} // namespace

QList<_Stat> cashierStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Total Collected", _u(r["totalCollected"]), H::green, {}},
            {"Invoices Settled", _s(r["invoiceCount"]), H::sky, {}},
            {"Payment Records", _s(r["paymentCount"]), H::violet, {}}};
}

QList<_Sec> cashierSections(const json::object &reply, const QString &)
{
    const J r(reply);
    QList<_Sec> out;
    // Each table is added only when its list holds a record, so a reply with neither list gives no
    // sections.
    if (!r["byMethod"].objects().empty()) {
        _Sec methods{.title = "Collections by Payment Method", .headers = {"Method", "Total", "Transactions"}};
        for (const json::object &record : r["byMethod"].objects()) {
            const J m(record);
            methods.cells << QStringList{spaced(m["method"]), ugxCell(m["total"]), m["count"].str()};
        }
        out << methods;
    }
    if (!r["byCashier"].objects().empty()) {
        _Sec cashiers{.title = "Collections by Cashier",
                      .headers = {"Cashier", "Role", "Total Collected (UGX)", "Invoice Count", "Payment Count"}};
        for (const json::object &record : r["byCashier"].objects()) {
            const J c(record);
            // Five cells in the order of the five headers above; position alone links them.
            cashiers.cells << QStringList{c["name"].str(), spaced(c["role"]), ugxCell(c["total"]), c["invoiceCount"].str(),
                                          c["paymentCount"].str()};
        }
        out << cashiers;
    }
    return out;
}

QList<_Stat> financeStats(const json::object &reply, const QString &)
{
    // The cards show the backend's summary, while the totals row in financeSections is added up
    // from the rows. The two are separate figures, and changing one does not change the other.
    const J s = J(reply)["summary"];
    return {{"Total Billed", _u(s["totalBilled"]), H::sky, s["invoiceCount"].str() + QStringLiteral(" invoices")},
            {"Collected", _u(s["totalCollected"]), H::green, {}},
            {"Outstanding", _u(s["totalOutstanding"]), H::red, {}},
            {"Refunded", _u(s["totalRefunded"]), H::amber, {}}};
}

QList<_Sec> financeSections(const json::object &reply, const QString &)
{
    // One DateCells serves the whole table, so invoices of the same moment share one conversion.
    // Made inside the loop, it would start empty for each row and save nothing.
    DateCells dates;
    const J r(reply);
    QList<_Sec> out;
    if (!r["paymentMethods"].objects().empty()) {
        _Sec methods{.title = "Collections by Payment Method", .headers = {"Method", "Amount"}};
        for (const json::object &record : r["paymentMethods"].objects())
            methods.cells << QStringList{spaced(J(record)["method"]), ugxCell(J(record)["amount"])};
        out << methods;
    }
    // Unlike the payment methods, this table is added even when there are no rows; it then has
    // headers only, without a totals row.
    _Sec detail{.title = "Patient Billing Detail",
                .headers = {"Invoice No.", "Date", "Patient", "Payer", "Billed (UGX)", "Paid (UGX)", "Due (UGX)", "Status", "Method"}};
    // The sums run over the exact amounts, not the text in the cells: adding rounded cells would
    // add up each row's rounding error as well.
    Money billed;
    Money paid;
    Money due;
    int count = 0;
    for (const json::object &record : r["rows"].objects()) {
        const J row(record);
        // Kept once, because the cell, the test and the sum below must all use the same amount.
        const Money rowDue = row["amountDue"].money();
        QString patient = row["patientName"].str();
        // The code follows the name in brackets, as in "Jane (P12)". A code that is just a dash is
        // a placeholder in the reply and is left out like a missing one.
        if (row["patientCode"].has() && row["patientCode"].str() != QStringLiteral("—"))
            patient += QStringLiteral(" (") + row["patientCode"].str() + QLatin1Char(')');
        detail.cells << QStringList{row["invoiceNumber"].str(),
                                    dates(row["invoiceDate"].value()),
                                    patient,
                                    spaced(row["payerType"]),
                                    _m(row["totalAmount"]),
                                    _m(row["amountPaid"]),
                                    rowDue.isPositive() ? rowDue.grouped() : QStringLiteral("—"),
                                    row["status"].str(),
                                    row["paymentMethods"].str()};
        billed += row["totalAmount"].money();
        paid += row["amountPaid"].money();
        // Only positive dues count, matching the dash such a row shows in its own cell. Dues of
        // 500 and -200 total 500, not 300: one invoice's overpayment does not lower what the
        // others owe. For the same reason billed minus paid need not equal the due total.
        if (rowDue.isPositive())
            due += rowDue;
        ++count;
    }
    // The totals row is an ordinary last row of cells, so code that goes through the cells meets
    // it as one more row. The empty texts hold the places of date, patient, payer, status and
    // method, which keeps the sums under Billed, Paid and Due. One row gives "TOTAL — 1 invoice",
    // three give "TOTAL — 3 invoices".
    if (count > 0)
        detail.cells << QStringList{QStringLiteral("TOTAL — %1 invoice%2").arg(count).arg(count == 1 ? "" : "s"),
                                    QString(),
                                    QString(),
                                    QString(),
                                    billed.ugx(),
                                    paid.ugx(),
                                    due.isPositive() ? due.ugx() : QStringLiteral("—"),
                                    QString(),
                                    QString()};
    out << detail;
    return out;
}

QList<_Stat> cashierDailyStats(const json::object &reply, const QString &)
{
    const J r(reply);
    return {{"Total Collected", _u(r["totalCollected"]), H::green, {}},
            {"Other Income", _u(r["totalOtherIncome"]), H::emerald, {}},
            {"Refunds Paid", _u(r["totalRefunds"]), H::red, {}},
            {"Expenditure", _u(r["totalExpenditure"]), H::amber, {}}};
}

QList<_Sec> cashierDailySections(const json::object &reply, const QString &)
{
    DateCells dates;
    const J r(reply);
    QList<_Sec> out;
    if (!r["dailyTotals"].objects().empty()) {
        _Sec days{.title = "Daily Breakdown", .headers = {"Date", "Collected (UGX)", "Payments", "Invoices"}};
        for (const json::object &record : r["dailyTotals"].objects()) {
            const J d(record);
            // The day is cut from the text, not converted: "YYYY-MM-DDThh:mm" keeps its first ten
            // characters, and a shorter text stays whole. No time zone is applied, so a daily
            // total cannot slip to the neighbouring day.
            days.cells << QStringList{d["day"].str().left(10), ugxCell(d["total"]), d["payments"].str(), d["invoices"].str()};
        }
        out << days;
    }
    if (!r["shiftSummary"].objects().empty()) {
        _Sec shifts{.title = "Cashier Shift Summary", .headers = {"Cashier", "Status", "Collected", "Opened"}};
        for (const json::object &record : r["shiftSummary"].objects()) {
            const J s(record);
            // The true asks for the time along with the day, in local time; the other date columns
            // in these finance tables show the day only.
            shifts.cells << QStringList{s["cashier_name"].str(), s["status"].str(), ugxCell(s["collected"]),
                                        dates(s["opened_at"].value(), true)};
        }
        out << shifts;
    }
    return out;
}

QList<_Stat> financeExtStats(const json::object &reply, const QString &)
{
    const J r(reply);
    // Stays unset unless some refunds are pending, so the card has no extra text at zero; 3 gives
    // "3 pending".
    std::optional<QString> pending;
    if (r["pendingRefunds"].num() > 0)
        pending = r["pendingRefunds"].str() + QStringLiteral(" pending");
    return {{"Total Expenditure", _u(r["totalExpenditure"]), H::red, {}},
            {"Other Income", _u(r["totalOtherIncome"]), H::emerald, {}},
            {"Refunds Paid", _u(r["totalRefundsPaid"]), H::amber, pending},
            {"Outstanding", _u(r["totalOutstanding"]), H::sky, {}}};
}

QList<_Sec> financeExtSections(const json::object &reply, const QString &subTab)
{
    DateCells dates;
    const J r(reply);
    // The sub-tab's name chooses what is built, and each branch returns only its own section, even
    // when its list is empty. The names must match exactly, since any other value falls through to
    // the payer charts at the end.
    if (subTab == QLatin1String("expenditure")) {
        QList<BarPair> bars;
        for (const json::object &record : r["expendByCategory"].objects())
            bars << wholeBar(spaced(J(record)["category"]), J(record)["total"]);
        return {{.top = bars, .title = "Expenditure by Category"}};
    }
    if (subTab == QLatin1String("other-income")) {
        _Sec income{.title = "Other Income by Source", .headers = {"Source", "Method", "Total (UGX)", "Count"}};
        for (const json::object &record : r["otherIncomeBySource"].objects()) {
            const J i(record);
            income.cells << QStringList{i["source"].str(), i["method"].str(), _m(i["total"]), i["count"].str()};
        }
        return {income};
    }
    if (subTab == QLatin1String("refunds")) {
        _Sec refunds{.title = "Refund Register", .headers = {"Invoice", "Amount", "Status", "Requested By", "Date"}};
        for (const json::object &record : r["refundRegister"].objects()) {
            const J f(record);
            refunds.cells << QStringList{_s(f["invoice_number"]), ugxCell(f["amount"]), f["status"].str(), f["requested_by"].str(),
                                         dates(f["created_at"].value())};
        }
        return {refunds};
    }
    // Reached for every sub-tab not matched above, an empty name included.
    QList<BarPair> owed;
    for (const json::object &record : r["outstandingByPayer"].objects())
        owed << wholeBar(spaced(J(record)["payer"]), J(record)["outstanding"]);
    QList<BarPair> revenue;
    for (const json::object &record : r["revenueByPayer"].objects())
        revenue << wholeBar(spaced(J(record)["payer"]), J(record)["total"]);
    // The two charts come from separate lists and are not lined up: a payer may appear in one and
    // be absent from the other.
    return {{.top = owed, .title = "Outstanding by Payer Type"}, {.top = revenue, .title = "Revenue by Payer Type (Period)"}};
}

QList<_Stat> orgKpiStats(const json::object &reply, const QString &)
{
    // The organisation's totals are read from the reply, not summed from the sites listed by
    // orgKpiSections.
    const J t = J(reply)["totals"];
    return {{"Total Revenue", _u(t["revenue"]), H::green, {}},
            {"Net Revenue", _u(t["netRevenue"]), H::emerald, {}},
            {"Total Expenditure", _u(t["expenditure"]), H::red, {}},
            {"Total Visits", _n(t["visits"]), H::sky, {}},
            {"Total Admissions", _n(t["admissions"]), H::violet, {}},
            {"Outstanding", _u(t["outstanding"]), H::amber, {}}};
}

QList<_Sec> orgKpiSections(const json::object &reply, const QString &)
{
    _Sec sites{.title = "Site-by-Site Comparison",
               .headers = {"Site", "OPD", "Admits", "Revenue (UGX)", "Expenditure", "Net", "Outstanding"}};
    for (const json::object &record : J(reply)["sites"].objects()) {
        const J s(record);
        // An outstanding amount of zero or less shows as a dash, as in the billing detail;
        // revenue, expenditure and net are written whatever their sign, so a site's loss stays
        // visible.
        sites.cells << QStringList{nameAndCode(s["site_name"], s["site_code"]),
                                   s["opd_visits"].str(),
                                   s["admissions"].str(),
                                   ugxCell(s["revenue"]),
                                   ugxCell(s["expenditure"]),
                                   ugxCell(s["netRevenue"]),
                                   s["outstanding"].money().isPositive() ? ugxCell(s["outstanding"]) : QStringLiteral("—")};
    }
    return {sites};
}

} // namespace Reports
