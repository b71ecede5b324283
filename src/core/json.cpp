/*
 * Reads and writes JSON text and carries QString values in and out of Boost.JSON. Incoming bytes
 * pass through parse; outgoing bodies are built with jobject and jarray, whose JsonArg elements
 * are converted through the tag_invoke overloads, and leave through serialize. Writing walks the
 * tree itself so that doubles take the form doubleText gives them, while the remaining scalars go
 * to Boost.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>

namespace jsonio {

std::optional<json::value> parse(const QByteArray &bytes, std::string *error)
{
    boost::system::error_code ec;
    json::parse_options options;
    options.allow_invalid_utf8 = false;
    // The overload taking an error code reports bad input through ec instead of throwing.
    json::value value = json::parse(json::string_view(bytes.constData(), size_t(bytes.size())), ec,
                                    json::storage_ptr(), options);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return value;
}

std::string doubleText(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-Infinity" : "Infinity";
    char buffer[400];
    const double magnitude = std::fabs(d);
    // Zero is kept out of this branch, since its magnitude is below 1e-6 yet it must read "0.0".
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific).ptr;
        // "1e-07" → "1e-7", "1e+21" stays "1e+21".
        std::string text(buffer, end);
        // Skips the "e" and its sign, which to_chars always writes: in "1e-07" e is 1, the
        // exponent "07" becomes "7", and "1e-" is put back in front.
        const auto e = text.find('e');
        std::string exponent = text.substr(e + 2);
        while (exponent.size() > 1 && exponent.front() == '0')
            exponent.erase(0, 1);
        return text.substr(0, e + 2) + exponent;
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    // A whole number comes out of to_chars without a point, so 12 becomes "12.0" and still reads
    // back as a double, not an integer.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

namespace {

// Calls itself for elements and members, because a double may sit at any depth and handing a whole
// container to Boost would write it in exponent form.
void write(std::string &out, const json::value &value)
{
    switch (value.kind()) {
    case json::kind::double_:
        // JSON has no NaN or infinities: they go out as null.
        out += std::isfinite(value.get_double()) ? doubleText(value.get_double()) : std::string("null");
        return;
    case json::kind::array: {
        out += '[';
        bool first = true;
        for (const json::value &element : value.get_array()) {
            if (!first)
                out += ',';
            first = false;
            write(out, element);
        }
        out += ']';
        return;
    }
    case json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto &member : value.get_object()) {
            if (!first)
                out += ',';
            first = false;
            // Keys go through Boost's serializer too, which adds the quotes and escapes.
            out += json::serialize(json::string_view(member.key()));
            out += ':';
            write(out, member.value());
        }
        out += '}';
        return;
    }
    // Null, booleans, integers and strings: none can contain a double.
    default: out += json::serialize(value); return;
    }
}

} // namespace

QByteArray serialize(const json::value &value)
{
    std::string text;
    write(text, value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString str(const json::value *value)
{
    if (!value || !value->is_string())
        return {};
    const json::string &s = value->get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

const json::value *find(const json::object &object, const char *key)
{
    return object.if_contains(key);
}

} // namespace jsonio

void tag_invoke(const json::value_from_tag &, json::value &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Built with an explicit length, so a NUL character inside the text does not cut it short.
    out = json::string(json::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void tag_invoke(const json::value_from_tag &tag, json::value &out, const std::optional<QString> &text)
{
    if (text)
        tag_invoke(tag, out, *text);
    else
        out = nullptr;
}

QString tag_invoke(const json::value_to_tag<QString> &, const json::value &value)
{
    // as_string throws for any other kind, unlike jsonio::str, which answers with an empty text.
    const json::string &s = value.as_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

json::object jobject(std::initializer_list<std::pair<std::string_view, JsonArg>> fields)
{
    json::object object;
    object.reserve(fields.size());
    // A repeated key keeps its first position and takes the last value: a=1, b=2, a=3 gives
    // {"a":3,"b":2}.
    for (const auto &[key, value] : fields)
        object.insert_or_assign(json::string_view(key.data(), key.size()), value.value());
    return object;
}

json::array jarray(std::initializer_list<JsonArg> elements)
{
    json::array array;
    array.reserve(elements.size());
    for (const JsonArg &element : elements)
        array.push_back(element.value());
    return array;
}
