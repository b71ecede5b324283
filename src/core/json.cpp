#include "core/json.h"

namespace jsonio {

std::optional<json::value> parse(const QByteArray &bytes, std::string *error)
{
    boost::system::error_code ec;
    json::parse_options options;
    options.allow_invalid_utf8 = false;
    json::value value = json::parse(json::string_view(bytes.constData(), size_t(bytes.size())), ec,
                                    json::storage_ptr(), options);
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return value;
}

QByteArray serialize(const json::value &value)
{
    const std::string text = json::serialize(value);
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
