// The audit trail's rules without widgets: the filters as the query sends them, the cuts of record
// ids, the fields an entry changed, the staff report's breakdown and sensitive count, and the
// supervisor check's answer in words.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace AuditRules {

inline constexpr int kPageSize = 50;

// The resource types and action codes the log's filter offers, in its order.
const QStringList &resourceTypes();
const QStringList &actionCodes();
// The six actions the log shows in red.
bool isHighRisk(const QString &action);
// The ten actions the staff report counts and shows in red (the first ten action codes).
bool isSensitive(const QString &action);

// The log's filters as the bar shows them; "all" and empty are no filter.
struct Filters
{
    QString userId = QStringLiteral("all");
    QString entity = QStringLiteral("all");
    QString action = QStringLiteral("all");
    QString siteId = QStringLiteral("all");
    QString dateFrom;
    QString dateTo;
    QString search;
};
// The filter pairs, in their fixed order, each only when set (the search trimmed).
Query filterPairs(const Filters &filters);
// One page's query: limit 50, the page's offset, then the filter pairs.
Query pageQuery(const Filters &filters, int page);
// Pages of 50 for `total` entries (at least 1).
int pageCount(int total);
// The reply's `total` when it is a number (truncated), else the number of entries received.
int totalOf(const json::object &reply, int received);

// An entity id as the log shows it: padded to 12, cut to 12, blanks at the end dropped, then "…".
QString logIdCut(const QString &id);
// As the staff report shows it: whole up to 12 characters, else 12 and "…".
QString reportIdCut(const QString &id);

// A record's field as text (J's rule: objects and lists as JSON, none as "").
inline QString field(const json::object &record, const char *key) { return J(record)[key].str(); }

// Who acted (`actorName`, else `userName`) and in which role (`userRoleName`, else `userRole`).
QString actorOf(const json::object &entry);
QString roleOf(const json::object &entry);

// A value's text: objects and lists as JSON, none as "", anything else as itself.
QString valueText(const json::value *value);

// One changed field: its key and the two sides (none where missing).
struct Change
{
    QString key;
    std::optional<QString> before;
    std::optional<QString> after;
};
// The fields whose JSON text differs between the entry's before and after objects: the before
// object's keys in order, then the after object's new ones; each side cut to 120 characters.
QList<Change> changedFields(const json::object &entry);
// "Changes (1 field)", "Changes (3 fields)".
QString changesLine(int count);
// The entry's context lines (`metaJson` as an object): key and value, "—" for none, the value cut
// to 200 characters; none when `metaJson` is not an object.
std::optional<QList<QPair<QString, QString>>> contextLines(const json::object &entry);
// Whether the entry has a before or an after value of any kind (the "diff" badge).
bool hasDiff(const json::object &entry);

// The staff report's breakdown: each action's count, most first, ties in the order first seen.
QList<QPair<QString, int>> breakdown(const Records &rows);
// How many of the rows are sensitive actions.
int sensitiveCount(const Records &rows);
// "1 sensitive action performed in this period", "<n> sensitive actions …"; empty for none.
QString sensitiveLine(int count);

// The toast of a supervisor check's reply.
QString supervisorToast(const json::object &reply);

} // namespace AuditRules
