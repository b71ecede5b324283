/*
 * Reads SLA rules and metrics out of JSON and turns them into texts, form values, request bodies
 * and bar sizes, without touching a widget. Rule fields go through one reader that accepts two
 * spellings of a key, while a body is written with the camel-case spelling only. The metrics
 * functions start from the lists in the reply, and the breach rate is built on the per-status
 * counts.
 */
#include "screens/workflows/sla_rules.h"

#include "core/common.h"
#include "screens/workflows/workflows_rules.h"

#include <cmath>

namespace slarules {

const QStringList &scopes()
{
    static const QStringList codes{QStringLiteral("ORG"), QStringLiteral("SITE"), QStringLiteral("DEPARTMENT")};
    return codes;
}

const QStringList &entityTypes()
{
    static const QStringList codes{QStringLiteral("VISIT"),           QStringLiteral("APPOINTMENT"),      QStringLiteral("LAB_ORDER"),
                                   QStringLiteral("IMAGING_REQUEST"), QStringLiteral("REFERRAL_BOOKING"), QStringLiteral("ADMISSION")};
    return codes;
}

const QStringList &escalationRoles()
{
    static const QStringList codes{
        QStringLiteral("RECEPTION"), QStringLiteral("NURSE"),       QStringLiteral("DOCTOR"),         QStringLiteral("DENTIST"),
        QStringLiteral("CONSULTANT"), QStringLiteral("THERAPIST"),   QStringLiteral("IMAGING"),        QStringLiteral("PHARMACIST"),
        QStringLiteral("LAB_TECHNICIAN"), QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"),     QStringLiteral("SITE_ADMIN"),
        QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return codes;
}

// The camel-case key wins whenever it is set; the snake-case one is read only when it is not.
J field(const json::object &rule, const char *camel, const char *snake)
{
    const J value = J(rule)[camel];
    return value.has() ? value : J(rule)[snake];
}

bool isActive(const json::object &rule)
{
    // Only an explicit false switches a rule off, so a rule without the field counts as active.
    return !field(rule, "isActive", "is_active").isFalse();
}

QStringList escalation(const json::object &rule)
{
    return workflowrules::roleCodes(field(rule, "escalationRolesJson", "escalation_roles_json"));
}

// Minutes after which the warning is due: a target of 60 with a lead of 15 gives 45. Nothing is
// clamped, so a lead longer than the target gives a negative number.
long long warnPoint(const json::object &rule)
{
    // A null counts as 0 and so does a text that is no number: num() reads both so.
    const double target = field(rule, "targetMinutes", "target_minutes").num();
    const double lead = field(rule, "warnBeforeMinutes", "warn_before_minutes").num();
    return std::llround(target - lead);
}

QString ruleLine(const json::object &rule)
{
    QString line = QStringLiteral("Warn at %1m  •  Scope: %2").arg(warnPoint(rule)).arg(J(rule)["scope"].str());
    // The stage key is chosen when it is set at all, even as empty text: then no key is shown.
    const J stage = field(rule, "stageKey", "stage_key");
    const J chosen = stage.has() ? stage : field(rule, "statusKey", "status_key");
    if (chosen.has() && !chosen.str().isEmpty())
        line += QStringLiteral("  •  Key: ") + chosen.str();
    return line;
}

// A null rule means a new one and gets the form's own defaults. For an existing rule, a missing
// scope becomes "ORG" and task creation stays on unless it is explicitly false.
RuleForm formOf(const json::object *rule)
{
    RuleForm form;
    if (!rule)
        return form;
    const json::object &r = *rule;
    const J scope = J(r)["scope"];
    form.scope = scope.has() ? scope.str() : QStringLiteral("ORG");
    form.entityType = field(r, "entityType", "entity_type").str();
    form.stageKey = field(r, "stageKey", "stage_key").str();
    form.statusKey = field(r, "statusKey", "status_key").str();
    form.target = field(r, "targetMinutes", "target_minutes").str();
    form.warnBefore = field(r, "warnBeforeMinutes", "warn_before_minutes").str();
    form.roles = escalation(r);
    form.createTask = !field(r, "createTaskOnBreach", "create_task_on_breach").isFalse();
    form.siteId = field(r, "siteId", "site_id").str();
    form.departmentId = field(r, "departmentId", "department_id").str();
    return form;
}

bool targetValid(const QString &typed)
{
    // Zero and negative targets are refused. ruleBody() reads the text with the same parser, so
    // the number checked is the number sent.
    return workflowrules::parseSortOrder(typed) > 0;
}

json::object ruleBody(const RuleForm &form)
{
    json::array roles;
    for (const QString &code : form.roles)
        roles.emplace_back(json::value_from(code));
    json::object body = jobject({{"scope", form.scope},
                                 {"siteId", form.siteId},
                                 {"departmentId", form.departmentId},
                                 {"entityType", form.entityType},
                                 {"stageKey", form.stageKey},
                                 {"statusKey", form.statusKey},
                                 {"targetMinutes", workflowrules::parseSortOrder(form.target)},
                                 {"warnBeforeMinutes", workflowrules::parseSortOrder(form.warnBefore)}});
    body["escalationRolesJson"] = std::move(roles);
    body["createTaskOnBreach"] = form.createTask;
    return body;
}

// Works on its own copy of the list and returns it. Ticking a code already present changes
// nothing, unticking removes every occurrence, and the order of the rest is kept.
QStringList toggledRole(QStringList roles, const QString &code, bool ticked)
{
    if (ticked) {
        if (!roles.contains(code))
            roles.append(code);
    } else {
        roles.removeAll(code);
    }
    return roles;
}

// The first row with exactly this status decides; a status without a row counts as 0.
long long stateCount(const json::object &metrics, const QString &status)
{
    for (const json::object &row : jl(jf(metrics, "summary")))
        if (J(row)["status"].str() == status)
            return std::llround(J(row)["count"].num());
    return 0;
}

// The share of breached records among the four states added here. With 3 breached, 5 active, 2
// warned and 10 resolved it is 3 of 20, "15.0%"; a total of 0 gives "0.0%" without dividing.
QString breachRate(const json::object &metrics)
{
    const long long breached = stateCount(metrics, QStringLiteral("BREACHED"));
    const long long total = stateCount(metrics, QStringLiteral("ACTIVE")) + stateCount(metrics, QStringLiteral("WARNED")) + breached
                            + stateCount(metrics, QStringLiteral("RESOLVED"));
    const double rate = total > 0 ? double(breached) / double(total) * 100.0 : 0.0;
    return QString::number(rate, 'f', 1) + QLatin1Char('%');
}

// The plain mean of the rows' averages, each row weighing the same whatever its count: 30 and 61
// give 45.5, shown as "46m".
QString averageResolution(const json::object &metrics)
{
    const Records rows = jl(jf(metrics, "avgResolution"));
    if (rows.empty())
        return QStringLiteral("N/A");
    double sum = 0;
    for (const json::object &row : rows)
        sum += J(row)["avg_resolution_minutes"].num();
    return QString::number(std::llround(sum / double(rows.size()))) + QLatin1Char('m');
}

QList<double> trendHeights(const Records &trends)
{
    // Starting at 1 avoids a division by zero when no day has a breach; such days still get the 2
    // added below, and the largest count reaches 102.
    double scale = 1;
    for (const json::object &row : trends)
        scale = std::max(scale, J(row)["breach_count"].num());
    QList<double> heights;
    for (const json::object &row : trends)
        heights << J(row)["breach_count"].num() * 100.0 / scale + 2.0;
    return heights;
}

QList<double> bottleneckFills(const Records &bottlenecks)
{
    QList<double> fills;
    if (bottlenecks.empty())
        return fills;
    // The first row sets the full length, and a later, larger one is cut to 1: counts of 8, 2 and
    // 10 give 1, 0.25 and 1. A first count of 0 is replaced by 1 to keep the division valid.
    double reference = J(bottlenecks.front())["breach_count"].num();
    if (reference == 0)
        reference = 1;
    for (const json::object &row : bottlenecks)
        fills << std::clamp(J(row)["breach_count"].num() / reference, 0.0, 1.0);
    return fills;
}

// The stage key comes before the status key, and the caller's fallback is used only when neither
// is set.
QString stageOf(const json::object &row, const QString &none)
{
    const J stage = J(row)["stage_key"];
    if (stage.has())
        return stage.str();
    const J status = J(row)["status_key"];
    return status.has() ? status.str() : none;
}

} // namespace slarules
