// Small readers the staff screens share beside the JSON view: the site a screen works for, and a
// JSON value as readable indented text. A value's plain text is jtext (core/common.h).
#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class DesktopApi;

// The id of the first site GET /api/sites lists, as text; "" when it lists none. A failed call
// reaches the caller. Callers await it through guarded().
QCoro::Task<QString> firstSiteId(DesktopApi *api);
// The same, but "" when the sites cannot be read either: for screens that go on without a site.
QCoro::Task<QString> firstSiteIdIfAny(DesktopApi *api);
// The site the signed-in user works at in this session: `sessionSite` (the home screen's) when it
// is given, else the access token's site, else the first listed site as firstSiteIdIfAny. The site
// list holds every site, so its first one is the main hospital's even for a clinic's staff.
QCoro::Task<QString> sessionSiteIdIfAny(DesktopApi *api, std::optional<QString> sessionSite);
// `chosen` when it is not empty; else the first site's id, as firstSiteId.
QCoro::Task<QString> chosenOrFirstSiteId(DesktopApi *api, QString chosen);

// The `name` of the first site among `sites` whose `id` reads as the same text as `id`, else `id`
// itself. Ids are compared as texts, so a number in one list matches its text in another.
QString siteNameIn(const std::vector<json::object> &sites, const QString &id);

// A text unchanged; any other value (record, list, number, boolean, null) as JSON indented by two
// blanks per level, one member or element per line.
QString prettyJson(const json::value *value);
inline QString prettyJson(const json::value &value) { return prettyJson(&value); }
