// Exact money: reading amounts from text and JSON by the readers' rule, sums a double gets wrong,
// halves rounded away from zero, shares and co-payments rounded once, and every text form.
#include "core/common.h"
#include "core/money.h"

#include <QtTest>

#include <limits>
#include <stdexcept>

namespace {

json::value parsed(const char *text) { return *jsonio::parse(text); }

Money m(const char *text)
{
    const std::optional<Money> money = Money::parse(QString::fromUtf8(text));
    if (!money)
        qFatal("not an amount in a test: %s", text);
    return *money;
}

Decimal d(const char *text) { return *Decimal::parse(QString::fromUtf8(text)); }

} // namespace

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    // A JSON value read as money: its decimal text, never a double; what does not read is 0.
    void readsTheValuesDecimalText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("hundredths");

        QTest::newRow("whole number") << "150000" << qint64(15000000);
        QTest::newRow("real number with .0") << "150000.0" << qint64(15000000);
        QTest::newRow("text with .0") << R"("150000.0")" << qint64(15000000);
        QTest::newRow("a double's shortest text") << "0.1" << qint64(10);
        // The double nearest 2.675 lies below it (2.67499…): read as a double it would give 2.67.
        QTest::newRow("2.675 as written") << "2.675" << qint64(268);
        QTest::newRow("blanks around") << R"(" 12 ")" << qint64(1200);
        QTest::newRow("negative half") << R"("-0.5")" << qint64(-50);
        QTest::newRow("plus sign") << R"("+7")" << qint64(700);
        QTest::newRow("leading point") << R"(".25")" << qint64(25);
        QTest::newRow("exponent") << R"("1.5e3")" << qint64(150000);
        QTest::newRow("negative exponent") << R"("15e-1")" << qint64(150);
        QTest::newRow("finer digits round half away from zero") << R"("12.345")" << qint64(1235);
        QTest::newRow("… below zero too") << R"("-12.345")" << qint64(-1235);
        QTest::newRow("just below a half") << R"("0.00499999")" << qint64(0);
        QTest::newRow("beyond a double's precision") << R"("9007199254740993.01")" << qint64(900719925474099301);
        QTest::newRow("largest amount") << R"("92233720368547758.07")" << qint64(9223372036854775807);
        QTest::newRow("one hundredth more is out of range") << R"("92233720368547758.08")" << qint64(0);
        QTest::newRow("huge exponent") << R"("1e999")" << qint64(0);
        QTest::newRow("tiny exponent") << R"("1e-999")" << qint64(0);
        QTest::newRow("thousands separator") << R"("50,000")" << qint64(0);
        QTest::newRow("\"1,500\"") << R"("1,500")" << qint64(0);
        QTest::newRow("currency") << R"("UGX 100")" << qint64(0);
        QTest::newRow("letters") << R"("12abc")" << qint64(0);
        QTest::newRow("empty text") << R"("")" << qint64(0);
        QTest::newRow("NaN text") << R"("NaN")" << qint64(0);
        QTest::newRow("non-ASCII digits") << R"("١٢")" << qint64(0);
        QTest::newRow("true") << "true" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("list") << "[5]" << qint64(0);
        QTest::newRow("object") << R"({"amount":5})" << qint64(0);
    }
    void readsTheValuesDecimalText()
    {
        QFETCH(QString, json);
        QFETCH(qint64, hundredths);
        QCOMPARE(Money::of(parsed(json.toUtf8().constData())).hundredths(), hundredths);
    }

    void absentIsZero()
    {
        QCOMPARE(Money::of(nullptr), Money());
        QCOMPARE(J()["amount"].money(), Money());
        // A form's text that is no amount is none, so a screen can tell it from 0.
        QVERIFY(!Money::parse(u"1,500"));
        QVERIFY(!Money::parse(u""));
        QCOMPARE(*Money::parse(u"0"), Money());
    }

    // Sums a double gets wrong are exact.
    void sumsAreExact()
    {
        QVERIFY(0.1 + 0.2 != 0.3); // the fault this type exists for
        QCOMPARE(m("0.1") + m("0.2"), m("0.3"));
        Money total;
        for (int i = 0; i < 10; ++i)
            total += m("0.1");
        QCOMPARE(total, Money::shillings(1));
        // "Covered equals the amount": three shares of an invoice add up to it exactly.
        QCOMPARE(m("33333.33") + m("33333.33") + m("33333.34"), Money::shillings(100000));
        QCOMPARE(m("1000.10") - m("1000.09"), m("0.01"));
        QVERIFY(m("0.01") > Money());
        QVERIFY(m("-0.01").isNegative());
        QCOMPARE((-m("5")).abs(), m("5"));
    }

    void overflowThrows()
    {
        const Money largest = Money::fromHundredths(std::numeric_limits<std::int64_t>::max());
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, largest + m("0.01"));
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, -largest - m("0.01"));
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, largest.times(2));
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, Money::shillings(std::numeric_limits<std::int64_t>::max()));
        QCOMPARE(largest.wholeShillings(), qint64(92233720368547758));
    }

    // Whole shillings, halves away from zero.
    void rounding_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("12,500.5") << "12500.5" << qint64(12501);
        QTest::newRow("-12,500.5") << "-12500.5" << qint64(-12501);
        QTest::newRow("12,500.49") << "12500.49" << qint64(12500);
        QTest::newRow("-12,500.49") << "-12500.49" << qint64(-12500);
        QTest::newRow("0.5") << "0.5" << qint64(1);
        QTest::newRow("-0.5") << "-0.5" << qint64(-1);
        QTest::newRow("-0.4") << "-0.4" << qint64(0);
    }
    void rounding()
    {
        QFETCH(QString, amount);
        QFETCH(qint64, whole);
        const Money money = *Money::parse(amount);
        QCOMPARE(money.wholeShillings(), whole);
        QCOMPARE(money.rounded(), Money::shillings(whole));
    }

    // × a quantity or a percentage: exact, then one rounding to the hundredth.
    void sharesAreRoundedOnce_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("expected"); // two decimals
        QTest::addColumn<QString>("shown");

        QTest::newRow("80 % of 100,001") << "100001" << "80" << true << "80000.80" << "80,001";
        QTest::newRow("80 % of 3,333") << "3333" << "80" << true << "2666.40" << "2,666";
        QTest::newRow("12.5 % of 4,500") << "4500" << "12.5" << true << "562.50" << "563";
        QTest::newRow("a half hundredth rounds away") << "0.05" << "50" << true << "0.03" << "0";
        QTest::newRow("… below zero too") << "-0.05" << "50" << true << "-0.03" << "-0";
        QTest::newRow("quantity 3 × 1,500") << "1500" << "3" << false << "4500.00" << "4,500";
        QTest::newRow("quantity 1.5 × 333.33") << "333.33" << "1.5" << false << "500.00" << "500";
        QTest::newRow("rate 3,650.25 per dollar × 12.34") << "12.34" << "3650.25" << false << "45044.09" << "45,044";
    }
    void sharesAreRoundedOnce()
    {
        QFETCH(QString, amount);
        QFETCH(QString, factor);
        QFETCH(bool, percent);
        QFETCH(QString, expected);
        QFETCH(QString, shown);
        const Money money = *Money::parse(amount);
        const Decimal f = *Decimal::parse(factor);
        const Money result = percent ? money.percent(f) : money.times(f);
        QCOMPARE(result.fixedText(), expected);
        QCOMPARE(jfmt(result), shown);
    }

    // quantity × price × percentage ÷ 100 rounds once, not after each step.
    void coPayOfAQuantityRoundsOnce()
    {
        // 3 × 0.35 × 50 % = 0.525 → 0.53; rounding 3 × 0.35 × 0.5 per unit first would give 0.54.
        QCOMPARE(m("0.35").percent(Decimal(3) * d("50")), m("0.53"));
        QCOMPARE(d("0.1") + d("0.2"), d("0.3"));
        QCOMPARE(Decimal(100) - d("12.5"), d("87.5"));
        QCOMPARE((d("1.5") * d("2.25")).text(), "3.375");
    }

    void textForms_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("grouped");
        QTest::addColumn<QString>("ugx");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("whole") << "150000" << "150,000" << "UGX 150,000" << "150000" << "150000.0" << "150000.00" << QByteArray("150000");
        QTest::newRow("half") << "1000.5" << "1,001" << "UGX 1,001" << "1001" << "1000.5" << "1000.50" << QByteArray("1000.5");
        QTest::newRow("hundredths") << "12500.25" << "12,500" << "UGX 12,500" << "12500" << "12500.25" << "12500.25" << QByteArray("12500.25");
        QTest::newRow("millions") << "-1234567.49" << "-1,234,567" << "UGX -1,234,567" << "-1234567" << "-1234567.49" << "-1234567.49" << QByteArray("-1234567.49");
        QTest::newRow("below zero, rounds to 0") << "-0.4" << "-0" << "UGX -0" << "0" << "-0.4" << "-0.40" << QByteArray("-0.4");
        QTest::newRow("zero") << "0" << "0" << "UGX 0" << "0" << "0.0" << "0.00" << QByteArray("0");
        QTest::newRow("largest") << "92233720368547758.07" << "92,233,720,368,547,758" << "UGX 92,233,720,368,547,758"
                                 << "92233720368547758" << "92233720368547758.07" << "92233720368547758.07"
                                 << QByteArray(); // beyond a double's exact reach
    }
    void textForms()
    {
        QFETCH(QString, amount);
        QFETCH(QString, grouped);
        QFETCH(QString, ugx);
        QFETCH(QString, whole);
        QFETCH(QString, decimal);
        QFETCH(QString, fixed);
        QFETCH(QByteArray, json);
        const Money money = *Money::parse(amount);
        QCOMPARE(money.grouped(), grouped);
        QCOMPARE(jfmt(money), grouped);
        QCOMPARE(::ugx(money), ugx);
        QCOMPARE(money.wholeText(), whole);
        QCOMPARE(money.decimalText(), decimal);
        std::string bytes = "x";
        money.appendDecimalText(bytes);
        QCOMPARE(QString::fromStdString(bytes), QLatin1Char('x') + decimal);
        QCOMPARE(money.fixedText(), fixed);
        // The JSON number reads back as the same amount (within a double's reach).
        if (!json.isEmpty()) {
            QCOMPARE(jsonio::serialize(money.toJson()), json);
            QCOMPARE(Money::of(money.toJson()), money);
        }
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
