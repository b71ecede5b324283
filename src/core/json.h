// The program's one JSON value type. Boost.JSON keeps an object's keys in the order they were
// received or inserted and keeps a number's kind (12 vs 12.0), which Qt's JSON classes do not.
#pragma once

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace json = boost::json;

namespace jsonio {

// Parses UTF-8 JSON text; none when the bytes are not valid UTF-8 JSON (with the reason in `error`
// when one is given).
std::optional<json::value> parse(const QByteArray &bytes, std::string *error = nullptr);

// Serialises a value as compact JSON text (UTF-8). A double is written as its shortest exact
// decimal (1000.5, 12.0), as the backend's own JSON does, not in Boost's exponent form (1.0005E3).
QByteArray serialize(const json::value &value);

// A double as it reads when written back: the shortest text that gives the same number, with ".0"
// kept on whole numbers; only very large or very small magnitudes take an exponent.
std::string doubleText(double d);

// A text value as QString (empty when the value is not a string).
QString str(const json::value *value);
inline QString str(const json::value &value) { return str(&value); }

// Field lookup that never throws; null when absent.
const json::value *find(const json::object &object, const char *key);

} // namespace jsonio

// QString and JSON convert both ways through value_from / value_to. A std::optional<QString> gives
// null when it holds none. value_to<QString> takes a JSON string only (anything else throws, as
// value_to<std::string> does); screens read values through J instead.
void tag_invoke(const json::value_from_tag &, json::value &out, const QString &text);
void tag_invoke(const json::value_from_tag &, json::value &out, const std::optional<QString> &text);
QString tag_invoke(const json::value_to_tag<QString> &, const json::value &value);

// One value of a body written in place: anything json::value_from takes (QString, an optional
// QString, Money, numbers, bool, nullptr, JSON values).
class JsonArg
{
public:
    template<typename T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, JsonArg>)
    JsonArg(const T &value) : m_value(json::value_from(value))
    {
    }
    JsonArg(const char *text) : m_value(json::string_view(text)) {}
    const json::value &value() const { return m_value; }

private:
    json::value m_value;
};

// Bodies written directly, without converting each text by hand:
//     jobject({{"email", email}, {"siteId", siteId}, {"amount", total}})
// (Boost 1.81's own json::object{{…}} takes only values a json::value can be built from, which a
// QString is not.) Keys keep the order given.
json::object jobject(std::initializer_list<std::pair<std::string_view, JsonArg>> fields);
json::array jarray(std::initializer_list<JsonArg> elements);
