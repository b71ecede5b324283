/*
 * Implements the lookups and readers of a view over JSON held elsewhere. A view holds a pointer to
 * a value, a pointer to an object, or neither, and the methods here check which before reading.
 * Lookups return further views, so a missing step passes an absent view down the chain until a
 * reader turns it into its default. Text conversion is shared: str serves date, and parseDecimal
 * serves num.
 */
#include "core/json_view.h"

#include "core/common.h"
#include "core/money.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace {

QString fromJson(const json::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A decimal number: optional sign, digits with at most one point (at least one digit), optional
// exponent. Thousands separators, "NaN", "Infinity" and hexadecimal are not numbers here.
std::optional<double> parseDecimal(const QString &text)
{
    // Accepts "5." and ".5" but not "." alone. Checking the form first keeps out words such as
    // "inf" and "nan", which from_chars would take.
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const std::string s = text.toStdString();
    const char *first = s.data();
    if (*first == '+') // from_chars takes no leading plus
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value);
    // Out-of-range numbers such as 1e999 give none, as does any text not consumed to its end.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const json::object &emptyObject()
{
    // Static, so the reference object() hands out stays valid after the view is gone.
    static const json::object empty;
    return empty;
}

} // namespace

J J::operator[](std::string_view key) const
{
    const json::object *object = m_object;
    // An object reached by a lookup arrives as m_value, one passed in directly as m_object; both
    // are searched alike.
    if (!object && m_value && m_value->is_object())
        object = &m_value->get_object();
    if (!object)
        return {};
    // if_contains gives null for a missing key, and a J made from null is absent.
    return J(object->if_contains(json::string_view(key.data(), key.size())));
}

J J::operator[](const QString &key) const
{
    // The bytes need to live only during the lookup: the returned view points into the JSON, not
    // at the key.
    const QByteArray utf8 = key.toUtf8();
    return (*this)[std::string_view(utf8.constData(), std::size_t(utf8.size()))];
}

J J::at(std::size_t index) const
{
    if (!m_value || !m_value->is_array())
        return {};
    const json::array &array = m_value->get_array();
    return index < array.size() ? J(&array[index]) : J();
}

QString J::str() const
{
    if (m_object)
        return QString::fromUtf8(jsonio::serialize(*m_object));
    if (!m_value)
        return {};
    switch (m_value->kind()) {
    case json::kind::null: return {};
    case json::kind::bool_: return m_value->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::kind::int64: return QString::number(m_value->get_int64());
    case json::kind::uint64: return QString::number(m_value->get_uint64());
    // Uses the same text as serialize, so 12.0 reads "12.0", not "12".
    case json::kind::double_: return QString::fromStdString(jsonio::doubleText(m_value->get_double()));
    case json::kind::string: return fromJson(m_value->get_string());
    case json::kind::array:
    case json::kind::object: return QString::fromUtf8(jsonio::serialize(*m_value));
    }
    return {};
}

double J::num() const
{
    if (!m_value)
        return 0;
    switch (m_value->kind()) {
    // Integers beyond 2^53 may lose their last digits in a double.
    case json::kind::int64: return double(m_value->get_int64());
    case json::kind::uint64: return double(m_value->get_uint64());
    case json::kind::double_: return m_value->get_double();
    case json::kind::string:
        // Blanks around the number are allowed (" 12 " is 12): values typed into forms and sent
        // back as text often carry them, and nothing else could be meant.
        return parseDecimal(fromJson(m_value->get_string()).trimmed()).value_or(0);
    default: return 0; // null, true/false, objects and lists have no decimal text
    }
}

// For a view of an object m_value is null, which Money::of reads as zero.
Money J::money() const { return Money::of(m_value); }

std::optional<QDateTime> J::date() const
{
    // Leaves early for an object view, which str() would otherwise serialise just to be parsed as
    // a date.
    if (!m_value || m_value->is_null() || m_object)
        return std::nullopt;
    return parseDate(str());
}

const json::object &J::object() const
{
    if (m_object)
        return *m_object;
    if (m_value && m_value->is_object())
        return m_value->get_object();
    return emptyObject();
}

std::size_t J::size() const
{
    if (m_object)
        return m_object->size();
    if (m_value && m_value->is_array())
        return m_value->get_array().size();
    if (m_value && m_value->is_object())
        return m_value->get_object().size();
    return 0;
}

J::Objects J::objects() const
{
    if (!m_value || !m_value->is_array())
        return {};
    const json::array &array = m_value->get_array();
    // Only the array's bounds are passed on; the iterator skips elements that are not objects.
    // Changing the array while looping would leave these pointers dangling.
    return Objects(array.data(), array.data() + array.size());
}
