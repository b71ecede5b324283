/*
 * Answers the chat's questions about its records and turns their fields into display text, without
 * keeping any state. Several functions take the user's id as an optional: without one, no message
 * or colleague counts as the user's own.
 */
#include "screens/chat/chat_rules.h"

#include "core/json_view.h"
#include "core/session.h"

namespace chatrules {

std::optional<QString> siteIdOf(const std::optional<QString> &token)
{
    std::optional<QString> site = siteIdFromToken(token);
    if (site && site->isEmpty())
        return std::nullopt;
    return site;
}

bool beepIfNew(const Records &held, const Records &next, const std::optional<QString> &me)
{
    // Only growth counts: going from 3 messages to 3 others is silent, while 3 to 4 goes on to
    // look at the sender of the last.
    if (next.size() <= held.size() || next.empty())
        return false;
    return !me || J(next.back())["from_user_id"].str() != *me;
}

QString initials(const QString &fullName)
{
    QString letters;
    for (const QString &word : fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        letters += word.at(0);
    return letters.isEmpty() ? QStringLiteral("??") : letters.left(2).toUpper();
}

bool keepsStaff(const json::object &staff, const QString &search, const std::optional<QString> &me)
{
    const J s(staff);
    if (me && s["id"].str() == *me)
        return false;
    const QString needle = search.toLower();
    // An empty search text is contained in every name, so it keeps everyone but the user.
    return s["full_name"].str().toLower().contains(needle) || s["department"].str().toLower().contains(needle);
}

bool showsHeader(const Records &messages, int row, const std::optional<QString> &me)
{
    const QString from = J(messages.at(size_t(row)))["from_user_id"].str();
    if (me && from == *me)
        return false;
    // The test for row 0 comes first, so the row before is never looked up for the first message.
    return row == 0 || J(messages.at(size_t(row - 1)))["from_user_id"].str() != from;
}

QString headerText(const json::object &message)
{
    const J m(message);
    return m["from_user_name"].str() + QStringLiteral(" · ") + roleWords(m["from_user_role"].str());
}

QString time24(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).date();
    // A date written as YYYY-MM-DD is exactly 10 characters long.
    if (!at || !at->isValid() || J(value).str().size() <= 10) // a date alone has no time to show
        return QString();
    return at->toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString roleWords(const QString &role)
{
    QString out = role;
    return out.replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace chatrules
