// The billing figures: amounts read and written exactly, one invoice's total, net paid, balance
// and co-pay shares, and how the money paid lies over the lines.
#include "screens/billing/invoice_figures.h"

#include <QtTest>

using namespace Billing;

namespace {

// The text must hold one JSON object at the top level, since the parsed value is taken as an
// object at once.
json::object object(const char *text) { return json::parse(text).as_object(); }

// Turns a line's state into plain text, so a whole invoice can be compared as a list of strings
// and a failed comparison can be read.
QString statusText(const LineStatus &s)
{
    switch (s.state) {
    case LineState::Paid:
        return QStringLiteral("PAID");
    // Both amounts are plain digits without grouping: 20,000 covered of a 25,000 line reads "PART
    // 20000/25000".
    case LineState::Part:
        return QStringLiteral("PART %1/%2").arg(s.covered.wholeText(), s.amount.wholeText());
    case LineState::Due:
        // Leaves the switch for the return below it, so the function gives a text on every path.
        break;
    }
    return QStringLiteral("DUE");
}

// Keeps the order of the invoice's lines, which matters because money covers them in that order.
QStringList statuses(const InvoiceFigures &f)
{
    QStringList out;
    for (const LineStatus &s : f.lines)
        out << statusText(s);
    return out;
}

} // namespace

class BillingFigures : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this table with moneyRules() by the _data suffix and runs that test once for
    // each row. Column names and types must match the QFETCH calls there.
    void moneyRules_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");  // money(): "UGX " and whole shillings
        QTest::addColumn<QString>("whole");  // rounded, plain digits
        // The quotes inside the raw string belong to the JSON, so this row is JSON text, while an
        // unquoted row such as 12500.5 is a JSON number.
        QTest::newRow("text with blanks") << R"(" 12 ")" << "UGX 12" << "12";
        QTest::newRow("grouped text is no number") << R"("1,500")" << "UGX 0" << "0";
        QTest::newRow("letters") << R"("UGX 100")" << "UGX 0" << "0";
        QTest::newRow("null") << "null" << "UGX 0" << "0";
        QTest::newRow("half up") << "12500.5" << "UGX 12,501" << "12501";
        // Halves go away from zero on both sides: 12500.5 becomes 12501 and -12500.5 becomes
        // -12501.
        QTest::newRow("half down") << R"("-12500.5")" << "UGX -12,501" << "-12501";
        QTest::newRow("finer digits") << R"("0.005")" << "UGX 0" << "0";
        // A fraction of .49 is below the half, so the amount stays at 2,000,000.
        QTest::newRow("large") << "2000000.49" << "UGX 2,000,000" << "2000000";
    }
    void moneyRules()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        QFETCH(QString, whole);
        // Parsing here, not in the table, keeps the difference between a number and the same
        // number sent as text.
        const json::value value = json::parse(json.toStdString());
        QCOMPARE(money(&value), shown);
        QCOMPARE(Money::of(value).rounded().wholeText(), whole);
    }

    void sumsAndProductsAreExact()
    {
        // Binary doubles would fail this, since there 0.1 + 0.2 is not equal to 0.3.
        QCOMPARE(*Money::parse(u"0.1") + *Money::parse(u"0.2"), *Money::parse(u"0.3"));
        // 80 % of 100,001 is 80,000.8: rounded once to 80,001.
        QCOMPARE(wholeOf(Money::shillings(100001).decimal() * Decimal(80) * Decimal::fromScaled(1, 2)).wholeText(),
                 QStringLiteral("80001"));
        // 24.99 × 50 % is 12.495: a double rounding (to 12.50, then 13) would be wrong.
        QCOMPARE(wholeOf(Money::parse(u"24.99")->decimal() * Decimal(50) * Decimal::fromScaled(1, 2)).wholeText(),
                 QStringLiteral("12"));
        // Each percentage is rounded on its own, half up: 12.5 reads 13 and the remaining 87.5
        // reads 88, so the two texts need not add up to 100.
        QCOMPARE(percentText(*Decimal::parse(u"12.5")), QStringLiteral("13"));
        QCOMPARE(percentText(Decimal(100) - *Decimal::parse(u"12.5")), QStringLiteral("88"));
        // The two writers differ in decimals: decimalText() gives one for a whole amount,
        // fixedText() gives two.
        QCOMPARE(Money::shillings(150000).decimalText(), QStringLiteral("150000.0"));
        QCOMPARE(Money::shillings(50000).fixedText(), QStringLiteral("50000.00"));
    }

    void figuresOfOneInvoice()
    {
        // Paid net of a refund; more paid than billed leaves a negative balance.
        const InvoiceFigures over(object(R"({"totalAmount": "100000", "payments": [
            {"amount": 80000}, {"amount": "50000"}, {"amount": -10000}, "not a record"]})"));
        // 80,000 + 50,000 - 10,000 is 120,000. The entry that is no record is skipped, and amounts
        // sent as text count like numbers.
        QCOMPARE(over.paid, Money::shillings(120000));
        QCOMPARE(over.balance, Money::shillings(-20000));
        // The balance keeps its sign, while outstanding() stops at zero, so an overpaid invoice
        // asks for nothing more.
        QCOMPARE(over.outstanding(), Money());
        QCOMPARE(money(over.balance), QStringLiteral("UGX -20,000"));

        // A payment and its refund: nothing paid, no line status.
        const InvoiceFigures undone(object(R"({"totalAmount": 100, "items": [{"lineTotal": 100}],
            "payments": [{"amount": 50000}, {"amount": -50000}]})"));
        QVERIFY(undone.paid.isZero());
        // Line statuses hang on the net amount paid, not on whether payment records exist.
        QVERIFY(undone.lines.empty());
        QCOMPARE(undone.balance, Money::shillings(100));

        const InvoiceFigures insured(object(R"({"totalAmount": 100001,
            "visit": {"billMode": "INSURANCE", "coPayPercent": 20}})"));
        // 80 % of 100,001 is 80,000.8, rounded to 80,001. The patient's 20,000 and this share add
        // back to the total exactly.
        QCOMPARE(insured.insurerAmount, Money::shillings(80001));
        QCOMPARE(insured.patientAmount, Money::shillings(20000));
        QVERIFY(insured.split);
        // With nothing paid yet, the dialog offers the patient's share, not the whole total.
        QCOMPARE(defaultPaymentAmount(insured), QStringLiteral("20000"));

        const InvoiceFigures textPercent(object(R"({"totalAmount": 1000, "visit": {"billMode": "INSURANCE", "coPayPercent": "25"}})"));
        QCOMPARE(textPercent.copayPercent, Decimal(25));
        QCOMPARE(textPercent.patientAmount, Money::shillings(250));

        // A share of 0 or 100 leaves nothing to divide, and a lower-case bill mode is not
        // insurance. The JSON itself is the failure message, so it names the case.
        for (const char *edge : {R"({"totalAmount": 1000, "visit": {"billMode": "INSURANCE", "coPayPercent": 0}})",
                                 R"({"totalAmount": 1000, "visit": {"billMode": "INSURANCE", "coPayPercent": 100}})",
                                 R"({"totalAmount": 1000, "visit": {"billMode": "insurance", "coPayPercent": 20}})"})
            QVERIFY2(!InvoiceFigures(object(edge)).split, edge);
        // The bill mode is matched by case: "insurance" leaves the patient owing the full 1,000
        // despite the 20 %.
        const InvoiceFigures lower(object(R"({"totalAmount": 1000, "visit": {"billMode": "insurance", "coPayPercent": 20}})"));
        QVERIFY(!lower.insured);
        QCOMPARE(lower.patientAmount, Money::shillings(1000));
        QVERIFY(InvoiceFigures(object(R"({"totalAmount": "1,500"})")).total.isZero());

        // Once the co-pay is in, the dialog proposes everything outstanding.
        const InvoiceFigures copaid(object(R"({"totalAmount": 100000, "payments": [{"amount": 20000}],
            "visit": {"billMode": "INSURANCE", "coPayPercent": 20}})"));
        // The 20 % co-pay of 100,000 is the 20,000 already paid, so the offer moves on to the
        // remaining 80,000.
        QCOMPARE(defaultPaymentAmount(copaid), QStringLiteral("80000"));
        // Nothing owed gives an empty text, not "0".
        QCOMPARE(defaultPaymentAmount(InvoiceFigures(object(R"({"totalAmount": 10, "payments": [{"amount": 10}]})"))), QString());
        // Whole shillings, never above what is owed: half a shilling left is offered exactly.
        QCOMPARE(defaultPaymentAmount(InvoiceFigures(object(R"({"totalAmount": 98000, "payments": [{"amount": "60000.50"}]})"))),
                 QStringLiteral("37999.5"));
        // Rounding down to 1,000 stays within the 1,000.40 owed, so the whole amount is offered.
        // In the case before, 37,999.5 would round up to 38,000, above the debt.
        QCOMPARE(defaultPaymentAmount(InvoiceFigures(object(R"({"totalAmount": "1000.40"})"))), QStringLiteral("1000"));
    }

    void lineStatus_data()
    {
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QStringList>("expected");
        // 30,000 pays the first 10,000, the remaining 20,000 goes into the 25,000 line, and the
        // last line gets nothing.
        QTest::newRow("covered in order") << R"({"items": [{"lineTotal": 10000}, {"lineTotal": "25000"}, {"lineTotal": 5000}],
            "payments": [{"amount": 30000}]})" << QStringList{"PAID", "PART 20000/25000", "DUE"};
        QTest::newRow("exactly the total") << R"({"items": [{"lineTotal": 10000}, {"lineTotal": 5000}],
            "payments": [{"amount": 10000}, {"amount": "5000"}]})" << QStringList{"PAID", "PAID"};
        // The first two lines count as zero and use up no money, so the single shilling paid
        // reaches the 500 line.
        QTest::newRow("zero and unreadable lines are paid") << R"({"items": [{"lineTotal": 0}, {"lineTotal": "n/a"}, {"lineTotal": 500}],
            "payments": [{"amount": 1}]})" << QStringList{"PAID", "PAID", "PART 1/500"};
        // 110 less 100 leaves 10. The -50 line adds 50, and the resulting 60 just covers the last
        // line.
        QTest::newRow("a negative line gives its size back") << R"({"items": [{"lineTotal": 100}, {"lineTotal": -50}, {"lineTotal": 60}],
            "payments": [{"amount": 110}]})" << QStringList{"PAID", "PAID", "PAID"};
        QTest::newRow("decimals add exactly") << R"({"items": [{"lineTotal": "0.3"}], "payments": [{"amount": "0.1"}, {"amount": "0.2"}]})"
                                              << QStringList{"PAID"};
        // The list is empty here, not a list of "DUE".
        QTest::newRow("nothing paid: no status") << R"({"items": [{"lineTotal": 100}]})" << QStringList{};
    }
    void lineStatus()
    {
        QFETCH(QString, invoice);
        QFETCH(QStringList, expected);
        QCOMPARE(statuses(InvoiceFigures(json::parse(invoice.toStdString()).as_object())), expected);
    }

    void deskReaders()
    {
        // The id inside the patient record wins over patientId, and a numeric id is read as text.
        QCOMPARE(patientId(object(R"({"patient": {"id": 7}, "patientId": "P2"})")), QStringLiteral("7"));
        // A patient record without an id falls back to patientId.
        QCOMPARE(patientId(object(R"({"patient": {"firstName": "A"}, "patientId": "P2"})")), QStringLiteral("P2"));
        QCOMPARE(patientName(object(R"({"patient": {"firstName": "Grace"}})")), QStringLiteral("Grace"));
        // Without a patient, the invoice number decides the text: the HIS- number reads as a
        // historical record, the INV- number as no patient.
        QCOMPARE(patientName(object(R"({"invoiceNumber": "HIS-001"})")), QStringLiteral("Historical record"));
        QCOMPARE(patientName(object(R"({"invoiceNumber": "INV-001"})")), QStringLiteral("No patient"));
        QCOMPARE(visitTypeOf(object(R"({})")), QStringLiteral("OPD"));
        QCOMPARE(visitCodeOf(object(R"({"visit": {"visitCode": "V-9"}})")), QStringLiteral("V-9"));
        for (const char *status : {"VOID", "VOIDED", "CANCELLED"})
            QVERIFY(isVoidStatus(QString::fromLatin1(status)));
        // The status is matched by case, so only the upper-case spellings above count.
        QVERIFY(!isVoidStatus(QStringLiteral("void")));
    }
};

// No widget is made here, so the test runs on a core application without a GUI.
QTEST_GUILESS_MAIN(BillingFigures)
#include "tst_billing_figures.moc"
