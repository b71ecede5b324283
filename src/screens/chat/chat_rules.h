// The staff chat's rules, without widgets: the site and user a token names, when a refresh sounds
// the alert, initials, the staff filter, the message headers and times.
#pragma once

#include "core/common.h"

#include <QString>

#include <optional>

namespace chatrules {

// The token's `siteId` when it is a non-empty text; none for no token, a token that does not
// decode to an object, or a `siteId` that is absent, empty or not a text.
std::optional<QString> siteIdOf(const std::optional<QString> &token);

// Whether a refresh that replaced `held` by `next` brought a colleague's new message: the list
// grew, and its last message is not the user's own.
bool beepIfNew(const Records &held, const Records &next, const std::optional<QString> &me);

// The first letters of the first two words of the name, in capitals; "??" when it has none.
QString initials(const QString &fullName);

// Whether the staff lists show this colleague for the search text: never the user; else when the
// name or, failing that, the department holds the text, ignoring case.
bool keepsStaff(const json::object &staff, const QString &search, const std::optional<QString> &me);

// Whether the message at `row` shows its sender's header: another's message that opens the list
// or follows a message of someone else.
bool showsHeader(const Records &messages, int row, const std::optional<QString> &me);

// The header above a message: "<name> · <role in words>".
QString headerText(const json::object &message);

// A time as "HH:mm" (24-hour, local); "" when it is absent or not a date-time.
QString time24(const json::value *value);

// A role code in words as the chat shows it: every "_" a blank.
QString roleWords(const QString &role);

} // namespace chatrules
