/*
 * Finds the site id a screen works with and renders JSON values as text. The site lookups all end
 * in firstSiteId, which asks the API for the list: sessionSiteIdIfAny tries two local sources
 * first, and chosenOrFirstSiteId skips the request when a choice exists. The IfAny variants turn a
 * failed request into an empty id. prettyJson handles null pointers and top-level strings itself
 * and leaves the rest to the recursive write.
 */
#include "kit/staff_text.h"

#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/session.h"

namespace {

// The caller has already indented the value's first line, so only inner lines and the closing
// bracket are padded here: at depth 1, members get four blanks and the bracket two.
void write(QString &out, const json::value &value, int depth)
{
    const QString pad(2 * (depth + 1), QLatin1Char(' '));
    const QString close(2 * depth, QLatin1Char(' '));
    if (value.is_object()) {
        const json::object &object = value.get_object();
        if (object.empty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        bool first = true;
        for (const auto &member : object) {
            if (!first)
                out += QStringLiteral(",\n");
            first = false;
            // The key goes through the serialiser so that quotes and control characters in it are
            // escaped.
            out += pad + QString::fromStdString(json::serialize(json::value(member.key()))) + QStringLiteral(": ");
            write(out, member.value(), depth + 1);
        }
        out += QLatin1Char('\n') + close + QLatin1Char('}');
    } else if (value.is_array()) {
        const json::array &array = value.get_array();
        if (array.empty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (i)
                out += QStringLiteral(",\n");
            out += pad;
            write(out, array[i], depth + 1);
        }
        out += QLatin1Char('\n') + close + QLatin1Char(']');
    } else {
        out += QString::fromStdString(json::serialize(value));
    }
}

} // namespace

QCoro::Task<QString> firstSiteId(DesktopApi *api)
{
    const json::object reply = co_await api->listSites();
    const Records sites = rows(reply);
    co_return sites.empty() ? QString() : jtext(jf(sites.front(), "id"));
}

QCoro::Task<QString> firstSiteIdIfAny(DesktopApi *api)
{
    // Nothing here is guarded, so no ScreenClosed can pass through this catch.
    try {
        // Awaiting here, inside the try, is what lets the catch see a failed request.
        co_return co_await firstSiteId(api);
    } catch (...) {
    }
    co_return QString();
}

QCoro::Task<QString> sessionSiteIdIfAny(DesktopApi *api, std::optional<QString> sessionSite)
{
    if (sessionSite && !sessionSite->isEmpty())
        co_return *sessionSite;
    if (const std::optional<QString> claimed = siteIdFromToken(api->accessToken()); claimed && !claimed->isEmpty())
        co_return *claimed;
    co_return co_await firstSiteIdIfAny(api);
}

QCoro::Task<QString> chosenOrFirstSiteId(DesktopApi *api, QString chosen)
{
    if (!chosen.isEmpty())
        co_return chosen;
    co_return co_await firstSiteId(api);
}

QString prettyJson(const json::value *value)
{
    if (!value)
        return QStringLiteral("null");
    // Only a top-level string goes out this way; strings inside an array or object keep their JSON
    // quotes.
    if (value->is_string())
        return jtext(value);
    QString out;
    write(out, *value, 0);
    return out;
}

QString siteNameIn(const std::vector<json::object> &sites, const QString &id)
{
    for (const json::object &site : sites) {
        const J s(site);
        // A site without an id is passed over, so an empty `id` cannot match it.
        if (s["id"].has() && s["id"].str() == id)
            return s["name"].str();
    }
    return id;
}
