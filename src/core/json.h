// The program's one JSON value type. Boost.JSON keeps an object's keys in the order they were
// received or inserted and keeps a number's kind (12 vs 12.0), which Qt's JSON classes do not.
#pragma once

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>

namespace json = boost::json;

namespace jsonio {

// Parses UTF-8 JSON text; none when the bytes are not valid UTF-8 JSON (with the reason in `error`
// when one is given).
std::optional<json::value> parse(const QByteArray &bytes, std::string *error = nullptr);

// Serialises a value as compact JSON text (UTF-8).
QByteArray serialize(const json::value &value);

// A text value as QString (empty when the value is not a string).
QString str(const json::value *value);
inline QString str(const json::value &value) { return str(&value); }

// A Qt string as a JSON string value.
inline json::value js(const QString &s) { return json::value(json::string(s.toStdString())); }

// Field lookup that never throws; null when absent.
const json::value *find(const json::object &object, const char *key);

} // namespace jsonio
