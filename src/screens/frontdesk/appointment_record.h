// What the appointments board, the arrival board and the requests queue share about an
// appointment: its id and status as the paths and tests read them, and the three types.
#pragma once

#include "core/common.h"
#include "kit/web_kit.h"

#include <memory>
#include <optional>

namespace Appointment {

// The id as text (a number as its decimal text); goes into the check-in and status paths.
inline QString id(const json::object &appointment) { return jtext(jf(appointment, "id")); }
// The status code, compared as exact upper-case text.
inline QString status(const json::object &appointment) { return jtext(jf(appointment, "status")); }

// The booking dialog's types, "In Person" first.
const Options &types();

// Every "_" replaced by a blank.
inline QString spaced(QString code) { return code.replace(QLatin1Char('_'), QLatin1Char(' ')); }

} // namespace Appointment

namespace FrontDesk {

// Awaits a request and keeps its reply in `out`, for actions run through attempt() or run(),
// which take no value back.
QCoro::Task<void> into(std::shared_ptr<std::optional<json::object>> out, QCoro::Task<json::object> request);

// GET `path` for the screen's site (`site_id` in the query). The site is the organisation's first,
// looked up once and kept in `site`, a member of `screen`: every await is guarded by the screen, so
// `site` is only touched while it lives. No site, no request and no reply.
QCoro::Task<std::optional<json::object>> siteList(WebKit &kit, QWidget *screen, std::optional<QString> &site, ApiPath path);

// Applies a site list's outcome: a reply replaces `records` and clears `message` (true); a
// failure becomes `message` and keeps the records shown.
bool applyList(Outcome<std::optional<json::object>> got, SharedRecords &records, std::optional<QString> &message);

} // namespace FrontDesk
