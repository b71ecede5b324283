// The SLA screens' rules without widgets: their vocabularies, how a rule record reads (camel case
// first, snake case when that is missing), the rule card's lines, the rule body sent, and the
// figures the metrics page derives from the backend's counts.
#pragma once

#include "core/json.h"
#include "core/json_view.h"
#include "kit/web_kit.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace slarules {

// The codes as the dropdowns show them, in their order.
const QStringList &scopes();
const QStringList &entityTypes();
// The 15 role codes offered as escalation roles, in the grid's order.
const QStringList &escalationRoles();

// A rule's field: the camel-case key's value, or the snake-case key's when that is null or missing.
J field(const json::object &rule, const char *camel, const char *snake);
// Switched off only when the active value is false; a missing one counts as active.
bool isActive(const json::object &rule);
// The escalation role codes as stored (a JSON text holding a list of texts reads as that list;
// anything else that is not a list is none).
QStringList escalation(const json::object &rule);
// The card's grey line: "Warn at 50m  •  Scope: ORG  •  Key: WAITING_DOCTOR".
QString ruleLine(const json::object &rule);
// The target minus the warning lead, each read as a decimal (0 when unreadable), rounded.
long long warnPoint(const json::object &rule);

// What the rule dialog holds.
struct RuleForm
{
    QString scope = QStringLiteral("ORG");
    QString entityType = QStringLiteral("VISIT");
    QString stageKey;
    QString statusKey;
    QString target = QStringLiteral("60");
    QString warnBefore = QStringLiteral("10");
    QStringList roles; // in the order kept by tick and untick
    bool createTask = true;
    QString siteId;
    QString departmentId;
};
// A new rule's form, or an existing one's as stored.
RuleForm formOf(const json::object *rule);
// The action is offered only while the target reads as a whole number above 0.
bool targetValid(const QString &typed);
// The body of a create or update: all ten keys, the keys as typed, unreadable warn-before 0.
json::object ruleBody(const RuleForm &form);
// The ordered role set after a tick box changed: a tick appends, an untick removes.
QStringList toggledRole(QStringList roles, const QString &code, bool ticked);

// ---- Metrics --------------------------------------------------------------------------------
// The count of the first summary row with that status, rounded; 0 when none has it.
long long stateCount(const json::object &metrics, const QString &status);
// BREACHED over the four states' total as "30.0%"; "0.0%" when the total is 0 or less.
QString breachRate(const json::object &metrics);
// The plain mean of the rows' averages, rounded, as "20m"; "N/A" with no rows.
QString averageResolution(const json::object &metrics);
// Each trend bar's height: count × 100 / scale + 2, the scale the largest count but at least 1.
QList<double> trendHeights(const Records &trends);
// Each bottleneck's fill (0..1) against the first row's count (1 when that is 0).
QList<double> bottleneckFills(const Records &bottlenecks);
// A row's stage: its stage key, else its status key, else `none`.
QString stageOf(const json::object &row, const QString &none);

} // namespace slarules
