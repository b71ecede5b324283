/*
 * Does exact decimal arithmetic on 64-bit integers: a Decimal is units with a number of places, a
 * Money is a count of hundredths. Text and JSON values are taken apart by scan and brought to the
 * wanted number of places by scaled. Arithmetic runs in 128 bits, is rounded half away from zero
 * where digits must go, and returns to 64 bits through narrow. Results too large throw in
 * arithmetic, while the parse methods answer none and the of methods zero.
 */
#include "core/money.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using i128 = __int128;
// The accepted range is symmetric, -kMax to kMax, leaving out the lowest 64-bit value because its
// negation would not fit.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void tooLarge() { throw std::overflow_error("The amount is too large to be held exactly."); }

// A decimal number taken apart: sign, its significant digits and the power of ten they stand
// for (value = digits × 10^exponent).
struct Scanned
{
    bool negative = false;
    std::string digits; // no leading zeros; empty for zero
    // "12.50" is held as digits 1250 and exponent -2, "0.05" as digits 5 and exponent -2, "1e3" as
    // digits 1 and exponent 3.
    long long exponent = 0;
};

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The readers' grammar: [+-] (digits [. digits] | . digits) [(e|E) [+-] digits], blanks around
// allowed. Thousands separators, "NaN", "Infinity", hexadecimal and other digits are no number.
std::optional<Scanned> scan(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    Scanned out;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        out.negative = text[i++] == QLatin1Char('-');
    std::string all;
    qsizetype whole = 0, fraction = 0;
    while (i < n && isDigit(text[i])) {
        all += char(text[i++].unicode());
        ++whole;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i])) {
            all += char(text[i++].unicode());
            ++fraction;
        }
    }
    // At least one digit is needed on either side of the point, so "", "+" and "." are refused.
    if (whole + fraction == 0)
        return std::nullopt;
    long long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            negativeExponent = text[i++] == QLatin1Char('-');
        // An "e" without digits after it, as in "12e", makes the whole text invalid.
        if (i >= n || !isDigit(text[i]))
            return std::nullopt;
        while (i < n && isDigit(text[i])) {
            // Beyond a billion the value is 0 or out of range either way.
            if (exponent < 1000000000)
                exponent = exponent * 10 + (text[i].unicode() - '0');
            // Advances even once the exponent is capped, so that the remaining digits are still
            // consumed and the end check below holds.
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over, such as the comma in "1,234", refuses the text rather than cutting it
    // short.
    if (i != n)
        return std::nullopt;
    const std::size_t first = all.find_first_not_of('0');
    out.digits = first == std::string::npos ? std::string() : all.substr(first);
    // Each digit after the point lowers the power by one: "1.25e3" has exponent 3 - 2 = 1, that is
    // 125 × 10.
    out.exponent = exponent - fraction;
    return out;
}

// The value × 10^scale as an integer, rounded half away from zero; none beyond 64 bits.
std::optional<std::int64_t> scaled(const Scanned &s, int scale)
{
    // Zero leaves first, so "0e999" is 0 and not out of range.
    if (s.digits.empty())
        return 0;
    const long long shift = s.exponent + scale;
    std::string kept = s.digits;
    bool roundUp = false;
    if (shift >= 0) {
        // Digits have no leading zeros, so more than 19 of them cannot fit 64 bits. The test must
        // precede the append, which a huge exponent would otherwise turn into billions of zeros.
        if (shift + (long long)kept.size() > 19)
            return std::nullopt;
        kept.append(std::size_t(shift), '0');
    } else {
        const long long drop = -shift;
        // Dropping more digits than there are means the value is below a tenth of a unit, which
        // rounds to 0.
        if (drop > (long long)kept.size()) {
            kept.clear();
        } else {
            // The first dropped digit alone decides. At scale 2, "12.345" has digits 12345 and
            // drops one: the 5 rounds 1234 up to 1235. For "0.005" the only digit is dropped, and
            // rounding up gives 1.
            roundUp = kept[kept.size() - std::size_t(drop)] >= '5';
            kept.resize(kept.size() - std::size_t(drop));
        }
    }
    std::int64_t value = 0;
    for (char c : kept) {
        // Catches the 19-digit numbers that are still above the 64-bit maximum.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (roundUp && __builtin_add_overflow(value, 1, &value))
        return std::nullopt;
    // The sign is applied after rounding, which makes halves go away from zero: "-12.345" gives
    // -1235.
    return s.negative ? -value : value;
}

i128 pow10(int n)
{
    // 128 bits hold powers up to 10^38. The largest asked for here is 10^20, by percent with an
    // 18-place factor.
    i128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// p ÷ d rounded half away from zero (d > 0).
i128 roundedDivision(i128 p, i128 d)
{
    i128 q = p / d;
    const i128 r = p % d;
    // Division truncates toward zero and the remainder takes the sign of p, hence its absolute
    // value. For -1250 ÷ 100, q is -12 and r is -50; 2 × 50 reaches 100, so the result is -13.
    if (2 * (r < 0 ? -r : r) >= d)
        q += p < 0 ? -1 : 1;
    return q;
}

std::int64_t narrow(i128 v)
{
    if (v > kMax || v < -kMax)
        tooLarge();
    return std::int64_t(v);
}

// A JSON value's decimal text: a string trimmed, a number as written (a double as its shortest
// exact text); none for the other kinds.
std::optional<Scanned> scanValue(const json::value *value)
{
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case json::kind::int64:
    case json::kind::uint64: {
        const std::string text = value->is_int64() ? std::to_string(value->get_int64()) : std::to_string(value->get_uint64());
        return scan(QString::fromLatin1(text.data(), qsizetype(text.size())));
    }
    case json::kind::double_: {
        char buffer[64];
        // The shortest text is read as decimal, so a double written 1.005 rounds to 1.01 as money,
        // although its binary value lies slightly below. NaN and infinities come out as words,
        // which scan refuses.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value->get_double()).ptr;
        return scan(QString::fromLatin1(buffer, end - buffer));
    }
    case json::kind::string: {
        const json::string &s = value->get_string();
        return scan(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    default: return std::nullopt;
    }
}

QString digitsOf(std::uint64_t magnitude) { return QString::number(magnitude); }

// Whole and fractional digits of |units| ÷ 10^scale.
QString plainDecimal(std::int64_t units, int scale, int minFraction)
{
    const bool negative = units < 0;
    // Negating as unsigned is defined even for the lowest 64-bit value.
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    QString fraction;
    for (int i = 0; i < scale; ++i) {
        // Takes exactly scale digits from the right, so zeros after the point survive: -5 at scale
        // 2 gives "05" and then "-0.05".
        fraction.prepend(QLatin1Char(char('0' + magnitude % 10)));
        magnitude /= 10;
    }
    // With 1250 at scale 2, minFraction 0 gives "12.5" and minFraction 2 gives "12.50".
    while (fraction.size() > minFraction && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString text = digitsOf(magnitude);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace

// ---- Decimal ---------------------------------------------------------------------------------

Decimal Decimal::fromScaled(std::int64_t units, int scale)
{
    if (scale < 0 || scale > maxScale)
        throw std::invalid_argument("A decimal has 0 to 18 places.");
    // Trailing zeros are removed so that equal values share one form: 1250 at scale 2 becomes 125
    // at scale 1, and zero ends at scale 0.
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    return Decimal(units, scale);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    const std::optional<Scanned> s = scan(text);
    if (!s)
        return std::nullopt;
    // As many places as the text has, from 0 to maxScale: "0.1250" takes 4 and "1e3" takes 0.
    // Digits past the 18th place are rounded by scaled.
    const long long places = std::min<long long>(std::max<long long>(-s->exponent, 0), maxScale);
    const std::optional<std::int64_t> units = scaled(*s, int(places));
    if (!units)
        return std::nullopt;
    return fromScaled(*units, int(places));
}

Decimal Decimal::of(const json::value *value)
{
    const std::optional<Scanned> s = scanValue(value);
    if (!s)
        return {};
    const long long places = std::min<long long>(std::max<long long>(-s->exponent, 0), maxScale);
    const std::optional<std::int64_t> units = scaled(*s, int(places));
    // A missing value, a wrong kind and a number out of range all become zero; parse is the one
    // that tells failure from a real zero.
    return units ? fromScaled(*units, int(places)) : Decimal();
}

QString Decimal::text() const { return plainDecimal(m_units, m_scale, 0); }

namespace {
// Both at the larger scale.
std::pair<i128, i128> aligned(Decimal a, Decimal b, int scale)
{
    // A 64-bit number times at most 10^18 stays well inside 128 bits, with room left for a sum.
    return {i128(a.units()) * pow10(scale - a.scale()), i128(b.units()) * pow10(scale - b.scale())};
}
} // namespace

Decimal operator+(Decimal a, Decimal b)
{
    const int scale = std::max(a.m_scale, b.m_scale);
    const auto [x, y] = aligned(a, b, scale);
    // 1.5 + 0.25 is added as 150 + 25 at scale 2, giving 1.75. The sum must fit 64 bits at that
    // scale, before fromScaled removes zeros.
    return Decimal::fromScaled(narrow(x + y), scale);
}

Decimal operator-(Decimal a, Decimal b) { return a + (-b); }

Decimal Decimal::operator-() const { return Decimal(narrow(-i128(m_units)), m_scale); }

Decimal operator*(Decimal a, Decimal b)
{
    i128 product = i128(a.m_units) * b.m_units;
    int scale = a.m_scale + b.m_scale;
    // Scales add up to 36 at most; the places past 18 are rounded off in 128 bits before the
    // result is narrowed.
    if (scale > Decimal::maxScale) {
        product = roundedDivision(product, pow10(scale - Decimal::maxScale));
        scale = Decimal::maxScale;
    }
    return Decimal::fromScaled(narrow(product), scale);
}

std::strong_ordering operator<=>(Decimal a, Decimal b)
{
    // Compares the 128-bit values directly, so no narrowing is needed and no ordering throws.
    const auto [x, y] = aligned(a, b, std::max(a.m_scale, b.m_scale));
    return x <=> y;
}

// ---- Money -----------------------------------------------------------------------------------

Money Money::shillings(std::int64_t whole)
{
    std::int64_t hundredths = 0;
    if (__builtin_mul_overflow(whole, 100, &hundredths) || hundredths == std::numeric_limits<std::int64_t>::min())
        tooLarge();
    return Money(hundredths);
}

std::optional<Money> Money::parse(QStringView text)
{
    const std::optional<Scanned> s = scan(text);
    if (!s)
        return std::nullopt;
    // Always two places, so further digits are rounded here: "12.345" becomes 12.35.
    const std::optional<std::int64_t> hundredths = scaled(*s, 2);
    if (!hundredths)
        return std::nullopt;
    return Money(*hundredths);
}

Money Money::of(const json::value *value)
{
    const std::optional<Scanned> s = scanValue(value);
    if (!s)
        return {};
    return Money(scaled(*s, 2).value_or(0));
}

Money Money::abs() const { return m_hundredths < 0 ? -*this : *this; }

std::int64_t Money::wholeShillings() const { return std::int64_t(roundedDivision(m_hundredths, 100)); }

Money Money::rounded() const { return Money(narrow(roundedDivision(m_hundredths, 100) * 100)); }

Money Money::times(Decimal factor) const
{
    // Multiplies in full and rounds once, at the end: 10.50 × 0.125 is 1050 × 125 ÷ 1000 = 131.25,
    // kept as 1.31.
    return Money(narrow(roundedDivision(i128(m_hundredths) * factor.units(), pow10(factor.scale()))));
}

Money Money::percent(Decimal percent) const
{
    // The two extra powers of ten are the division by 100: 16 percent of 999.99 is 99999 × 16 ÷
    // 100 = 15999.84, kept as 160.00.
    return Money(narrow(roundedDivision(i128(m_hundredths) * percent.units(), pow10(percent.scale() + 2))));
}

Money operator+(Money a, Money b) { return Money(narrow(i128(a.m_hundredths) + b.m_hundredths)); }

Money operator-(Money a, Money b) { return Money(narrow(i128(a.m_hundredths) - b.m_hundredths)); }

// Needs no check as long as the hundredths stay within the symmetric range narrow enforces.
Money Money::operator-() const { return Money(-m_hundredths); }

QString Money::grouped() const
{
    const i128 whole = roundedDivision(m_hundredths, 100);
    const QString digits = digitsOf(std::uint64_t(whole < 0 ? -whole : whole));
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (m_hundredths < 0)
        out += QLatin1Char('-');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: "1234568"
        // gets one at i = 1 and i = 4, giving "1,234,568".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString Money::wholeText() const { return QString::number(wholeShillings()); }

QString Money::decimalText() const
{
    std::string text;
    appendDecimalText(text);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void Money::appendDecimalText(std::string &out) const
{
    // Whole shillings, a point and the hundredths without a trailing zero (".0" for none).
    const std::uint64_t magnitude = m_hundredths < 0 ? std::uint64_t(0) - std::uint64_t(m_hundredths) : std::uint64_t(m_hundredths);
    if (m_hundredths < 0)
        out.push_back('-');
    out += std::to_string(magnitude / 100);
    const auto cents = unsigned(magnitude % 100);
    out.push_back('.');
    // The tens digit is written even when zero, the last only when it counts: 1205 gives "12.05",
    // 1250 "12.5" and 1200 "12.0".
    out.push_back(char('0' + cents / 10));
    if (cents % 10 != 0)
        out.push_back(char('0' + cents % 10));
}

QString Money::fixedText() const { return plainDecimal(m_hundredths, 2, 2); }

json::value Money::toJson() const
{
    // Whole amounts go out as JSON integers: 1200 hundredths is written 12, not 12.0.
    if (m_hundredths % 100 == 0)
        return json::value(m_hundredths / 100);
    // Division of two exactly held integers is correctly rounded: the double nearest the amount,
    // whose shortest text is the amount's own (1000.5).
    return json::value(double(m_hundredths) / 100.0);
}

// Found by json::value_from, which lets a Money stand directly in a jobject or jarray body.
void tag_invoke(const json::value_from_tag &, json::value &out, const Money &money) { out = money.toJson(); }
