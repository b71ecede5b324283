// The invoice and cash receipt pages: escaping of every value, the insurer and co-pay arithmetic,
// payments and refunds, the balance, the amount in words, and that Qt's rich text can lay them out.
#include "kit/print_templates.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

// Each test fills an InvoicePrint or ReceiptPrint in memory, passes it to invoiceHtml or
// receiptHtml and checks the HTML text that comes back. The sample builders return a fresh,
// complete page by value, so a test changes just the fields it is about and no state passes
// between tests. Two regular-expression readers pick cells out of the page, and exact fragments
// are searched for where the markup itself matters. Slots ending in _data supply the rows for the
// slot of the same name, which runs once per row. The last tests cover the amount in words on its
// own and the pages as QTextDocument reads them.
Q_DECLARE_METATYPE(std::optional<Decimal>)
Q_DECLARE_METATYPE(Money)

namespace {

Money ugxOf(std::int64_t shillings) { return Money::shillings(shillings); }

// The line total is passed in rather than worked out, so a test can store one that disagrees with
// quantity × price, such as 3 × 1,500 stored as 4,400.
PrintItem line(const QString &description, Decimal quantity, std::int64_t unitPrice, std::int64_t lineTotal)
{
    return {description, quantity, ugxOf(unitPrice), ugxOf(lineTotal)};
}

// A negative amount stands for a refund. Without a received time the invoice shows "—" in the time
// cell.
PrintPayment payment(std::int64_t amount, const QString &method, std::optional<QString> receivedAt)
{
    return {ugxOf(amount), method, std::move(receivedAt)};
}

const QString hostile = QStringLiteral("<script>alert(1)</script>");
// Only the angle brackets change; the brackets and the slash of the script text stay as they are.
const QString hostileEscaped = QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;");

// The text of the cell right after the cell reading `label` ("" when there is none).
QString valueAfter(const QString &html, const QString &label)
{
    // The label is escaped because labels such as "Insurer (80%)" and "Member No." hold characters
    // with a meaning in a regular expression. The value must be plain text up to its closing tag:
    // a cell with markup inside does not match. The first match on the page wins.
    const QRegularExpression rx(QStringLiteral("<td[^>]*>") + QRegularExpression::escape(label)
                                + QStringLiteral("</td><td[^>]*>([^<]*)</td>"));
    return rx.match(html).captured(1);
}

// The cells of every table row whose first cell is `first`.
QStringList rowCells(const QString &html, const QString &first)
{
    // The row must open with a bare <tr><td> and sit on one line, since "." does not match a line
    // break. The lazy group stops at the first </tr>, so later rows do not leak in. Just the first
    // matching row is read: with two "Payment" rows, the earlier one is returned.
    const QRegularExpression row(QStringLiteral("<tr><td>") + QRegularExpression::escape(first) + QStringLiteral("</td>(.*?)</tr>"));
    // This runs over what follows the first cell, so index 0 of the result is the row's second
    // column. Attributes on the cell are allowed, as the number columns have them.
    const QRegularExpression cell(QStringLiteral("<td[^>]*>([^<]*)</td>"));
    QStringList cells;
    auto it = cell.globalMatch(row.match(html).captured(1));
    while (it.hasNext())
        cells << it.next().captured(1);
    return cells;
}

// The total agrees with the lines: 1 × 20,000 + 2 × 20,000 = 60,000. Insurer and payments are left
// unset, so a test that needs them adds them itself.
InvoicePrint invoice()
{
    InvoicePrint inv;
    inv.referringDoctor = QStringLiteral("Dr. Mugisha");
    inv.siteName = QStringLiteral("Kisenyi Health Centre");
    inv.invoiceDate = QStringLiteral("7 March 2025");
    inv.invoiceNumber = QStringLiteral("INV-0042");
    inv.total = ugxOf(60000);
    inv.lines = {line(QStringLiteral("Consultation"), 1, 20000, 20000), line(QStringLiteral("Malaria test"), 2, 20000, 40000)};
    inv.patientNumber = QStringLiteral("P-1001");
    inv.patientName = QStringLiteral("Nakato Sarah");
    inv.printedBy = QStringLiteral("CASHIER");
    inv.status = QStringLiteral("PARTIAL");
    inv.visitNumber = QStringLiteral("V-77");
    inv.visitDate = QStringLiteral("7 March 2025");
    return inv;
}

// A receipt settled in full, 20,000 due and 20,000 paid, with no co-pay, no payments list and no
// visit number.
ReceiptPrint receipt()
{
    ReceiptPrint r;
    r.payDate = QStringLiteral("8 March 2025");
    r.siteName = QStringLiteral("Kisenyi Health Centre");
    r.lines = {line(QStringLiteral("Consultation"), 1, 20000, 20000)};
    r.patientNumber = QStringLiteral("P-1001");
    r.patientName = QStringLiteral("Nakato Sarah");
    r.amountPaid = ugxOf(20000);
    r.amountDue = ugxOf(20000);
    r.paymentMethod = QStringLiteral("CASH");
    r.receiptNumber = QStringLiteral("PMT-20XK");
    r.visitDate = QStringLiteral("7 March 2025");
    return r;
}

// Compared as exact text, so a change to the pages' print call has to be repeated here.
const QString printScript = QStringLiteral("<script>window.onload=function(){window.print();}</script>");

} // namespace

class TestPrintTemplates : public QObject
{
    Q_OBJECT

private slots:
    // Every text value of both pages at once holds markup: none of it may reach the page as markup,
    // so the only script left is the page's own print call.
    void everyValueIsEscaped()
    {
        InvoicePrint inv = invoice();
        inv.claimReference = hostile;
        inv.referringDoctor = inv.siteName = inv.invoiceDate = inv.invoiceNumber = hostile;
        // The insurer name together with the percentage turns the page into an insurer bill, which
        // brings the insurer's own fields onto it.
        inv.insurerName = hostile;
        inv.insurerPercentage = 80;
        inv.memberNumber = hostile;
        inv.patientNumber = inv.patientName = inv.printedBy = inv.status = inv.visitNumber = inv.visitDate = hostile;
        inv.lines = {line(hostile, 1, 100, 100)};
        // One payment and one refund, so both kinds of row are covered. The received time is free
        // text as well, and here it is not a date at all.
        inv.payments = {payment(50, hostile, hostile), payment(-10, hostile, std::nullopt)};

        ReceiptPrint r = receipt();
        r.payDate = r.siteName = r.patientNumber = r.patientName = r.paymentMethod = r.receiptNumber = r.visitDate = hostile;
        r.visitNumber = hostile;
        r.lines = {line(hostile, 1, 100, 100)};
        r.payments = {payment(50, hostile, hostile)};

        for (const QString &page : {invoiceHtml(inv), receiptHtml(r)}) {
            // The print call accounts for the single "<script"; one unescaped value would raise
            // the count to two or more.
            QCOMPARE(page.count(QStringLiteral("<script")), 1);
            QCOMPARE(page.count(printScript), 1);
            QVERIFY(page.contains(hostileEscaped));
            // Looks at the closing half as well, which would catch a value whose opening tag alone
            // was escaped.
            QVERIFY(!page.contains(QStringLiteral("alert(1)</script>")));
        }
        // The title is checked apart, because the escaped text found above could have come from
        // anywhere in the page.
        QVERIFY(receiptHtml(r).contains(QStringLiteral("<title>Cash Receipt - ") + hostileEscaped + QStringLiteral("</title>")));
    }

    void invoiceTotalsPaymentsAndRefunds()
    {
        InvoicePrint inv = invoice();
        // Received is 50,000 + 5,000 = 55,000 and refunded is 10,000, so 45,000 counts as paid and
        // the balance is 60,000 - 45,000 = 15,000.
        inv.payments = {payment(50000, QStringLiteral("CASH"), QStringLiteral("2025-03-07T10:30:00")),
                        payment(-10000, QStringLiteral("CASH"), std::nullopt),
                        payment(5000, QStringLiteral("MOMO_MANUAL"), QStringLiteral("2025-03-08T09:00:00"))};
        const QString html = invoiceHtml(inv);

        QVERIFY(html.contains(QStringLiteral("<title>Invoice - INV-0042</title>")));
        QCOMPARE(valueAfter(html, QStringLiteral("Total")), QStringLiteral("UGX 60,000"));
        // Refunds are listed and lower what was paid, but never count as received.
        QCOMPARE(valueAfter(html, QStringLiteral("Received")), QStringLiteral("UGX 55,000"));
        QCOMPARE(valueAfter(html, QStringLiteral("Refunded")), QStringLiteral("UGX 10,000"));
        QCOMPARE(valueAfter(html, QStringLiteral("Balance")), QStringLiteral("UGX 15,000"));
        // The row keeps the refund's minus sign, while the "Refunded" total above is printed
        // without one.
        QCOMPARE(rowCells(html, QStringLiteral("Refund")), (QStringList{"—", "Cash", "UGX -10,000"}));
        // The time cell is dropped with mid(1), and what remains belongs to the first payment.
        QCOMPARE(rowCells(html, QStringLiteral("Payment")).mid(1), (QStringList{"Cash", "UGX 50,000"}));
        // The second payment is out of reach of rowCells, so its cells are searched for directly.
        // This also covers the printed form of the time.
        QVERIFY(html.contains(QStringLiteral("<td>08 Mar 2025, 09:00</td><td>Mobile Money</td>")));
        QVERIFY(html.contains(QStringLiteral("Amount: Sixty thousand shillings only")));
        // The time of printing follows this text and differs on each run, so the check stops
        // before it.
        QVERIFY(html.contains(QStringLiteral("Printed by CASHIER on ")));
        QVERIFY(html.contains(printScript));
        // A plain invoice has no insurer columns.
        QVERIFY(!html.contains(QStringLiteral("Insurer")));
        // Invoice rows start with the line's number, so "2" finds the second line.
        QCOMPARE(rowCells(html, QStringLiteral("2")), (QStringList{"Malaria test", "2", "UGX 20,000", "UGX 40,000"}));
    }

    void insurerBillSplitsEveryLine()
    {
        InvoicePrint inv = invoice();
        inv.insurerName = QStringLiteral("Jubilee Health");
        inv.memberNumber = QStringLiteral("JH-5521");
        inv.claimReference = QStringLiteral("CLM-9");
        inv.insurerPercentage = 80;
        // The first line divides evenly: 80 % of 12,500 is 10,000, leaving 2,500. The second does
        // not, so its two shares have to be rounded and still add up to 3,333.
        inv.lines = {line(QStringLiteral("Consultation"), 1, 12500, 12500), line(QStringLiteral("X-ray"), 0, 3333, 3333)};
        // The bill's figures agree with its lines: 12,500 + 3,333 = 15,833, the insurer's 10,000 +
        // 2,666 = 12,666 and the patient's 2,500 + 667 = 3,167.
        inv.total = ugxOf(15833);
        inv.insurerAmount = ugxOf(12666);
        inv.patientAmount = ugxOf(3167);
        inv.payments = {payment(2000, QStringLiteral("CASH"), std::nullopt)};
        const QString html = invoiceHtml(inv);

        QVERIFY(html.contains(QStringLiteral("<title>Insurer Bill - INV-0042</title>")));
        QVERIFY(html.contains(QStringLiteral("<th class=\"num\">Insurer 80%</th><th class=\"num\">Patient 20%</th>")));
        QCOMPARE(rowCells(html, QStringLiteral("1")),
                 (QStringList{"Consultation", "1", "UGX 12,500", "UGX 12,500", "UGX 10,000", "UGX 2,500"}));
        // A line without a quantity prints as one; 80 % of 3,333 is 2,666.4.
        QCOMPARE(rowCells(html, QStringLiteral("2")),
                 (QStringList{"X-ray", "1", "UGX 3,333", "UGX 3,333", "UGX 2,666", "UGX 667"}));
        QCOMPARE(valueAfter(html, QStringLiteral("Insurer (80%)")), QStringLiteral("UGX 12,666"));
        QCOMPARE(valueAfter(html, QStringLiteral("Patient (20%)")), QStringLiteral("UGX 3,167"));
        // Payments are set against the patient's share alone: 3,167 - 2,000 = 1,167.
        QCOMPARE(valueAfter(html, QStringLiteral("Patient Balance")), QStringLiteral("UGX 1,167"));
        QCOMPARE(valueAfter(html, QStringLiteral("Member No.")), QStringLiteral("JH-5521"));
        QCOMPARE(valueAfter(html, QStringLiteral("Claim Reference")), QStringLiteral("CLM-9"));
        // On an insurer bill the words give the insurer's share, not the total of 15,833.
        QVERIFY(html.contains(QStringLiteral("Amount claimed: Twelve thousand six hundred and sixty-six shillings only")));

        // An empty insurer name is an ordinary invoice.
        inv.insurerName = QStringLiteral("  ");
        // A name of spaces counts as empty. The percentage and both shares are still set here, so
        // the name alone decides which kind of page is printed.
        QVERIFY(!invoiceHtml(inv).contains(QStringLiteral("Insurer")));
    }

    void receiptLinesAndPayments_data()
    {
        // A std::optional<Decimal> can be a column type because it is declared as a metatype at
        // the top.
        QTest::addColumn<std::optional<Decimal>>("coPay");
        QTest::addColumn<QStringList>("amounts"); // the printed amount of each line
        // Stored totals differ from quantity × price on purpose: the co-pay is computed, not read.
        QTest::newRow("no co-pay: stored totals") << std::optional<Decimal>() << QStringList{"4,400", "7,000"};
        // 20 % of 3 × 1,500 is 900; taken from the stored 4,400 it would be 880.
        QTest::newRow("co-pay 20%") << std::optional<Decimal>(20) << QStringList{"900", "1,400"};
        // 12.5 % of 4,500 is 562.5, which rounds up to 563; 12.5 % of 7,000 is exactly 875.
        QTest::newRow("co-pay 12.5%") << Decimal::parse(u"12.5") << QStringList{"563", "875"};
    }
    void receiptLinesAndPayments()
    {
        QFETCH(std::optional<Decimal>, coPay);
        QFETCH(QStringList, amounts);
        ReceiptPrint r = receipt();
        r.coPayPercentage = coPay;
        // The second line has quantity 0, which is printed and charged as one: "1 x 7,000", with a
        // 20 % co-pay of 1,400.
        r.lines = {line(QStringLiteral("Paracetamol"), 3, 1500, 4400), line(QStringLiteral("Dressing"), 0, 7000, 7000)};
        // Due 30,000, paid 20,000 - 5,000 = 15,000, balance 15,000. The co-pay shares come nowhere
        // near the amount due, so each line is rounded on its own.
        r.amountDue = ugxOf(30000);
        r.amountPaid = ugxOf(15000);
        r.paymentMethod = QStringLiteral("MOMO_MANUAL");
        r.payments = {payment(20000, QStringLiteral("CASH"), std::nullopt), payment(-5000, QStringLiteral("CASH"), std::nullopt)};
        const QString html = receiptHtml(r);

        QVERIFY(html.contains(QStringLiteral("<td>&nbsp;&nbsp;3 x 1,500</td><td class=\"r\">") + amounts[0]));
        QVERIFY(html.contains(QStringLiteral("<td>&nbsp;&nbsp;1 x 7,000</td><td class=\"r\">") + amounts[1]));
        QCOMPARE(html.contains(QStringLiteral("Co-pay ")), coPay.has_value());
        QCOMPARE(valueAfter(html, QStringLiteral("Amount Due")), QStringLiteral("UGX 30,000"));
        QCOMPARE(valueAfter(html, QStringLiteral("Received")), QStringLiteral("UGX 20,000"));
        QCOMPARE(valueAfter(html, QStringLiteral("Refunded")), QStringLiteral("UGX 5,000"));
        QCOMPARE(valueAfter(html, QStringLiteral("Amount Paid")), QStringLiteral("UGX 15,000"));
        QCOMPARE(valueAfter(html, QStringLiteral("Balance")), QStringLiteral("UGX 15,000"));
        // "Paid by" comes from the receipt's own method, not from the payments, which are all cash
        // here.
        QCOMPARE(valueAfter(html, QStringLiteral("Paid by")), QStringLiteral("Mobile Money"));
        QVERIFY(html.contains(QStringLiteral("Refund Cash")));
        QVERIFY(html.contains(QStringLiteral("Fifteen thousand shillings only")));
        QVERIFY(html.contains(QStringLiteral("<title>Cash Receipt - PMT-20XK</title>")));
        QVERIFY(html.contains(QStringLiteral("monospace")));
        QVERIFY(html.contains(printScript));
    }

    // With a co-pay the receipt's lines are the amount due split over them: whole shillings,
    // each within a shilling of its exact share, the leftovers to the lines that lost most to
    // rounding; hundredths only when the amount due has them. Shares that cannot make up the
    // amount due (lines that do not make up the bill) are each rounded on their own.
    void coPayLinesAddUpToTheAmountDue_data()
    {
        QTest::addColumn<QStringList>("prices"); // one line each, quantity 1 unless "q×price"
        QTest::addColumn<QString>("coPay");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QStringList>("amounts");
        // The shares are 1,249.95, 1,851.75 and 1,166.55. Cut to whole shillings they make 4,266,
        // and the two missing shillings go to the .95 and the .75.
        QTest::newRow("each rounded apart would be 4,269") << QStringList{"8333", "12345", "7777"} << "15" << "4268"
                                                           << QStringList{"1,250", "1,852", "1,166"};
        // Each share is 33.33, so 99 is handed out and one shilling is left. The dropped fractions
        // are equal, and the earlier line wins the tie.
        QTest::newRow("thirds: the leftover to the first") << QStringList{"100", "100", "100"} << "33.33" << "100"
                                                           << QStringList{"34", "33", "33"};
        // 10.5, 10.9 and 10.1: the two leftover shillings to the .9 and the .5.
        QTest::newRow("largest dropped fraction first") << QStringList{"105", "109", "101"} << "10" << "32"
                                                        << QStringList{"11", "11", "10"};
        // 7 × 8,500.60 is 59,504.20, and 10 % of that is exactly 5,950.42.
        QTest::newRow("hundredths where the amount due has them") << QStringList{"7x8500.60"} << "10" << "5950.42"
                                                                  << QStringList{"5,950.42"};
        // A negative line takes a negative share: 500 - 166.50 = 333.50.
        QTest::newRow("a credit line") << QStringList{"1000", "-333"} << "50" << "333.50"
                                       << QStringList{"500", "-166.50"};
        // The shares are 500 and 500.50, about 4,000 short of the amount due, so nothing is spread
        // over them and 500.50 simply rounds to 501.
        QTest::newRow("shares that cannot make up the amount due") << QStringList{"1000", "1001"} << "50" << "5000"
                                                                   << QStringList{"500", "501"};
    }
    void coPayLinesAddUpToTheAmountDue()
    {
        QFETCH(QStringList, prices);
        QFETCH(QString, coPay);
        QFETCH(QString, due);
        QFETCH(QStringList, amounts);
        ReceiptPrint r = receipt();
        r.coPayPercentage = Decimal::parse(coPay);
        r.lines.clear();
        for (const QString &price : prices) {
            // "7x8500.60" gives quantity 7 and price 8,500.60. A text without "x" stays one part,
            // so last() is still the price and the quantity falls back to 1.
            const QStringList parts = price.split(QLatin1Char('x'));
            const Decimal quantity = parts.size() > 1 ? *Decimal::parse(parts.first()) : Decimal(1);
            // The parsed value is used unchecked, so the prices in the table must be well-formed
            // amounts.
            const Money unit = *Money::parse(parts.last());
            r.lines << PrintItem{QStringLiteral("Item"), quantity, unit, unit.times(quantity)};
        }
        r.amountDue = *Money::parse(due);
        // The two hard spaces and the " x " single out the quantity rows, so totals and payments
        // are not picked up.
        static const QRegularExpression lineRx(QStringLiteral("<td>&nbsp;&nbsp;[^<]* x [^<]*</td><td class=\"r\">([^<]*)</td>"));
        QStringList printed;
        // The page is a temporary, which works because globalMatch on a QString keeps the text it
        // searches.
        for (auto it = lineRx.globalMatch(receiptHtml(r)); it.hasNext();)
            printed << it.next().captured(1);
        QCOMPARE(printed, amounts);
    }

    // "Paid by" and the payments list print a method in words, never as its code.
    void methodsPrintInWords_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");
        QTest::newRow("cash") << "CASH" << "Cash";
        QTest::newRow("dollars") << "USD_CASH" << "USD Cash (Dollars)";
        QTest::newRow("mobile money") << "MOMO_MANUAL" << "Mobile Money";
        QTest::newRow("card") << "CARD_MANUAL" << "Card";
        QTest::newRow("wallet") << "WALLET" << "Wallet";
        QTest::newRow("group account") << "ACCOUNT" << "Group Account";
        QTest::newRow("bank") << "BANK" << "Bank Transfer";
        // A code with no wording of its own is printed with its underscore turned into a space.
        QTest::newRow("unknown code") << "PAY_LATER" << "PAY LATER";
        QTest::newRow("none") << "" << "—";
    }
    void methodsPrintInWords()
    {
        QFETCH(QString, code);
        QFETCH(QString, words);
        ReceiptPrint r = receipt();
        r.paymentMethod = code;
        r.payments = {payment(20000, code, std::nullopt)};
        // From here on this name hides the receipt() builder, which is why r is built first.
        const QString receipt = receiptHtml(r);
        QCOMPARE(valueAfter(receipt, QStringLiteral("Paid by")), words);
        InvoicePrint inv = invoice();
        inv.payments = r.payments;
        const QString page = invoiceHtml(inv);
        QVERIFY2(page.contains(QStringLiteral("<td>") + words + QStringLiteral("</td>")), qPrintable(page));
        // The condition also keeps out the empty code, which contains() would find in any text.
        if (code.contains(QLatin1Char('_')))
            QVERIFY(!receipt.contains(code) && !page.contains(code));
    }

    void amountInWords_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("0") << "0" << "Zero shillings only";
        QTest::newRow("1") << "1" << "One shilling only";
        QTest::newRow("15") << "15" << "Fifteen shillings only";
        QTest::newRow("100") << "100" << "One hundred shillings only";
        // "And" comes only before a final part below one hundred: none here, but "two hundred and
        // thirty-four" and "one million and five" below.
        QTest::newRow("1,200") << "1200" << "One thousand two hundred shillings only";
        QTest::newRow("1,234") << "1234" << "One thousand two hundred and thirty-four shillings only";
        QTest::newRow("1,000,000") << "1000000" << "One million shillings only";
        QTest::newRow("1,000,005") << "1000005" << "One million and five shillings only";
        QTest::newRow("2,500,750") << "2500750" << "Two million five hundred thousand seven hundred and fifty shillings only";
        QTest::newRow("3,000,000,019") << "3000000019" << "Three billion and nineteen shillings only";
        // The amount is rounded to whole shillings before it is put into words, so 99.5 reads as
        // one hundred.
        QTest::newRow("halves away from zero") << "99.5" << "One hundred shillings only";
        QTest::newRow("below a half") << "0.4" << "Zero shillings only";
        QTest::newRow("negative") << "-250" << "Minus two hundred and fifty shillings only";
        // -0.5 rounds to -1, and the singular "shilling" holds for minus one too.
        QTest::newRow("negative half") << "-0.5" << "Minus one shilling only";
        // In hundredths this is 9,223,372,036,854,775,807, the top of a signed 64-bit integer, so
        // rounding has no room to add a half first. The .07 is dropped.
        QTest::newRow("the largest amount")
            << "92233720368547758.07"
            << "Ninety-two quadrillion two hundred and thirty-three trillion seven hundred and twenty billion three "
               "hundred and sixty-eight million five hundred and forty-seven thousand seven hundred and fifty-eight "
               "shillings only";
    }
    void amountInWords()
    {
        QFETCH(QString, amount);
        QFETCH(QString, words);
        // The leading :: is needed: inside the class the plain name finds this test slot, which
        // takes no arguments.
        QCOMPARE(::amountInWords(*Money::parse(amount)), words);
    }

    // The pages are also turned to PDF through QTextDocument: its layout must show the content and
    // never the print script as text.
    void richTextShowsThePages()
    {
        InvoicePrint inv = invoice();
        inv.payments = {payment(50000, QStringLiteral("CASH"), std::nullopt)};
        for (const QString &html : {invoiceHtml(inv), receiptHtml(receipt())}) {
            QTextDocument document;
            document.setHtml(html);
            // The plain text holds what the document took in as content, so script or style text
            // found here would also appear in the PDF.
            const QString text = document.toPlainText();
            QVERIFY(text.contains(QStringLiteral("Kisenyi Health Centre")));
            QVERIFY(text.contains(QStringLiteral("Nakato Sarah")));
            QVERIFY2(!text.contains(QStringLiteral("window.print")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("font-family")));
        }
    }
};

// The test class is declared in this source file, so its moc output has to be included after it;
// without that the Q_OBJECT members would have no definitions.
QTEST_MAIN(TestPrintTemplates)
#include "tst_print_templates.moc"
