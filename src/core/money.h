// Exact money and exact decimals. UGX amounts are held as a signed 64-bit count of hundredths and
// read from a value's decimal text, never through a double, so sums, differences and comparisons
// are exact ("0.1" + "0.2" is "0.3") and a half is always a half when rounded.
//
// Arithmetic that would leave the range of the type throws std::overflow_error (over 92 million
// billion shillings: no real bill; a wrong figure must not be shown as a right one).
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

// An exact decimal for quantities, percentages and rates: an integer and a count of decimal
// places (at most 18; finer digits are rounded, halves away from zero).
class Decimal
{
public:
    static constexpr int maxScale = 18;

    constexpr Decimal() = default;
    // A whole number.
    template<std::integral T>
    constexpr Decimal(T whole) : m_units(static_cast<std::int64_t>(whole))
    {
    }

    // The text as a decimal number by the readers' rule: optional sign, digits with at most one
    // point, optional exponent, blanks around allowed; none for anything else ("1,234", "",
    // "NaN") and for magnitudes beyond what the type holds.
    static std::optional<Decimal> parse(QStringView text);
    // A JSON value's decimal text (a number as written, a string trimmed) read as parse() reads
    // it; 0 when absent, null, another kind or unreadable.
    static Decimal of(const json::value *value);
    // units ÷ 10^scale (scale 0 to 18), e.g. fromScaled(125, 1) is 12.5.
    static Decimal fromScaled(std::int64_t units, int scale);

    std::int64_t units() const { return m_units; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }

    // Shortest exact text: "2", "1.5", "-0.25", "12.5".
    QString text() const;

    friend Decimal operator+(Decimal a, Decimal b);
    friend Decimal operator-(Decimal a, Decimal b);
    friend Decimal operator*(Decimal a, Decimal b);
    Decimal operator-() const;
    friend bool operator==(Decimal a, Decimal b) { return (a <=> b) == 0; }
    friend std::strong_ordering operator<=>(Decimal a, Decimal b);

private:
    friend class Money;
    constexpr Decimal(std::int64_t units, int scale) : m_units(units), m_scale(scale) {}
    std::int64_t m_units = 0;
    int m_scale = 0;
};

class Money
{
public:
    constexpr Money() = default;

    static constexpr Money fromHundredths(std::int64_t hundredths) { return Money(hundredths); }
    // A whole number of shillings.
    static Money shillings(std::int64_t whole);
    // The text by the readers' rule (see Decimal::parse); digits finer than a hundredth are
    // rounded, halves away from zero. None when the text is no number or out of range.
    static std::optional<Money> parse(QStringView text);
    // A JSON value's decimal text read as parse() reads it; 0 when absent, null, another kind or
    // unreadable ("1,500", "UGX 100", true).
    static Money of(const json::value *value);
    static Money of(const json::value &value) { return of(&value); }

    std::int64_t hundredths() const { return m_hundredths; }
    bool isZero() const { return m_hundredths == 0; }
    bool isNegative() const { return m_hundredths < 0; }
    bool isPositive() const { return m_hundredths > 0; }
    Money abs() const;
    // The amount as an exact decimal (for percentages of it, shares …).
    Decimal decimal() const { return Decimal::fromScaled(m_hundredths, 2); }

    // Whole shillings, halves away from zero.
    Money rounded() const;
    std::int64_t wholeShillings() const;

    // × a quantity or rate, rounded once to the hundredth, halves away from zero.
    Money times(Decimal factor) const;
    // × percent ÷ 100, rounded once to the hundredth, halves away from zero.
    Money percent(Decimal percent) const;

    friend Money operator+(Money a, Money b);
    friend Money operator-(Money a, Money b);
    Money operator-() const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;

    // ---- Text forms --------------------------------------------------------------------------
    // Whole shillings with "," between groups of three digits, "-" before it when the amount is
    // below 0 (so -0.40 gives "-0"): what jfmt shows.
    QString grouped() const;
    // "UGX 1,234".
    QString ugx() const { return QStringLiteral("UGX ") + grouped(); }
    // Whole shillings as plain digits: "12501", "-12501" (no sign on a rounded 0).
    QString wholeText() const;
    // The shortest decimal with a fractional part: "150000.0", "1000.5", "0.25".
    QString decimalText() const;
    // The same text appended to `out` as bytes, for texts built without a QString each.
    void appendDecimalText(std::string &out) const;
    // Two decimals: "50000.00", "-0.50".
    QString fixedText() const;
    // A JSON number of the exact value: an integer when whole (60000), else the double nearest to
    // it, which JSON text shows as 1000.5.
    json::value toJson() const;

private:
    constexpr explicit Money(std::int64_t hundredths) : m_hundredths(hundredths) {}
    std::int64_t m_hundredths = 0;
};

// value_from(Money) is its JSON number, so json::object{{"amount", total}} is written directly.
void tag_invoke(const json::value_from_tag &, json::value &out, const Money &money);
