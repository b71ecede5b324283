/*
 * Turns workflow records, held as JSON, into the labels, order, counts and defaults that the
 * workflow builder shows and sends. Two fixed tables of codes and labels are the base: the label
 * lookups, the head line and the grouping of the list read them, so a row added there reaches all
 * of these. Nothing is kept between calls except constants built on first use. Odd input gets a
 * plain fallback (the code itself, 0, "?" or an empty result) instead of an error.
 */
#include "screens/workflows/workflows_rules.h"

#include "core/session.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace workflowrules {

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// row order matters beyond the dialogs: groups() walks this table, so it also orders the sections
// of the workflow list.
const Options &entityTypes()
{
    static const Options options{{QStringLiteral("VISIT"), QStringLiteral("Clinical Visit")},
                                 {QStringLiteral("APPOINTMENT"), QStringLiteral("Appointment")},
                                 {QStringLiteral("ADMISSION"), QStringLiteral("Inpatient Admission")},
                                 {QStringLiteral("IMAGING_REQUEST"), QStringLiteral("Imaging Request")},
                                 {QStringLiteral("REFUND"), QStringLiteral("Refund")},
                                 {QStringLiteral("EXPENDITURE"), QStringLiteral("Expenditure")}};
    return options;
}

const Options &scopes()
{
    static const Options options{{QStringLiteral("ORG"), QStringLiteral("Organisation-wide")},
                                 {QStringLiteral("SITE"), QStringLiteral("Site-specific")},
                                 {QStringLiteral("DEPARTMENT"), QStringLiteral("Department-specific")}};
    return options;
}

// The match is exact and minds case: "visit" is not "VISIT" and comes back as "visit". Returning
// the code keeps an unknown value readable on the page instead of blank.
static QString labelIn(const Options &options, const QString &code)
{
    for (const auto &[value, label] : options)
        if (value == code)
            return label;
    return code;
}

QString entityLabel(const QString &code) { return labelIn(entityTypes(), code); }
QString scopeLabel(const QString &code) { return labelIn(scopes(), code); }

const QStringList &workflowRoles()
{
    static const QStringList roles{
        QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("DOCTOR"), QStringLiteral("DENTIST"), QStringLiteral("CONSULTANT"),
        QStringLiteral("THERAPIST"), QStringLiteral("ANAESTHESIOLOGIST"), QStringLiteral("NURSE"), QStringLiteral("MIDWIFE"),
        QStringLiteral("LAB_TECHNICIAN"), QStringLiteral("RADIOLOGIST"), QStringLiteral("IMAGING"), QStringLiteral("PHARMACIST"),
        QStringLiteral("PHARMACY_ADMIN"), QStringLiteral("THEATRE_ASSISTANT"), QStringLiteral("PLASTICS_ASSISTANT"),
        QStringLiteral("CASHIER"), QStringLiteral("CASHIER_EXTRA"), QStringLiteral("ACCOUNTANT"), QStringLiteral("RECEPTION"),
        QStringLiteral("RECORDS_OFFICER"), QStringLiteral("KITCHEN_STAFF"), QStringLiteral("SECURITY"), QStringLiteral("GUEST"),
        QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"),
        QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return roles;
}

QStringList roleCodes(J value)
{
    QStringList codes;
    if (value.isList()) {
        // In a real array each element is read as text whatever its type. The text form further
        // down is stricter: one element that is no string empties the whole result.
        for (const json::value &element : value.value()->as_array())
            codes << J(element).str();
        return codes;
    }
    if (!value.isString())
        return codes;
    // The text ["NURSE","DOCTOR"] gives two codes. Text that does not parse, or parses to
    // something other than an array, gives none.
    const std::optional<json::value> parsed = jsonio::parse(value.str().toUtf8());
    if (!parsed || !parsed->is_array())
        return codes;
    for (const json::value &element : parsed->as_array()) {
        if (!element.is_string())
            return {}; // not a list of role codes: read as none, as any other text is
        codes << J(element).str();
    }
    return codes;
}

QString roleLabels(const QStringList &codes)
{
    QStringList labels;
    for (const QString &code : codes)
        labels << roleLabel(code);
    return labels.join(QStringLiteral(", "));
}

bool isActive(const json::object &workflow) { return J(workflow)["is_active"].flag(); }

Records stagesOf(const json::object &workflow) { return jl(jf(workflow, "stages")); }
Records transitionsOf(const json::object &workflow) { return jl(jf(workflow, "transitions")); }

Records pipeline(const Records &stages)
{
    Records ordered = stages;
    // The sort has to be stable: orders 20, 10, 10 become 10, 10, 20 with the two tens still as
    // they came, which std::sort would not promise.
    std::stable_sort(ordered.begin(), ordered.end(), [](const json::object &a, const json::object &b) {
        return J(a)["sort_order"].num() < J(b)["sort_order"].num();
    });
    return ordered;
}

// Starting at 0 makes negative orders count for nothing: no stages, or a single one at -5, gives
// 1. Orders 10 and 20.7 give 21, as 20.7 is cut to 20 before the 1 is added.
int defaultSortOrder(const Records &stages)
{
    int highest = 0;
    for (const json::object &stage : stages) {
        const double order = J(stage)["sort_order"].num();
        if (order > highest)
            highest = int(order); // cut towards zero
    }
    return highest + 1;
}

static const QRegularExpression &whiteRuns()
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return runs;
}

// Trimming comes first so that blanks at the ends do not become underscores: "  Lab  Review "
// gives "lab_review".
QString stageKey(const QString &typed) { return typed.trimmed().toLower().replace(whiteRuns(), QStringLiteral("_")); }

// Unlike stageKey() this does not trim, so "Lab " gives "lab_".
QString keyFromName(const QString &name) { return name.toLower().replace(whiteRuns(), QStringLiteral("_")); }

int parseSortOrder(const QString &typed)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = typed.trimmed();
    if (!whole.match(text).hasMatch())
        return 0;
    bool ok = false;
    // A number too long for an int passes the pattern but fails here: 99999999999 leaves ok false
    // and gives 0.
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Only exactly 1 goes without the "s", so 0 reads "0 stages".
static QString counted(qsizetype n, const QString &word)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(word, n == 1 ? QString() : QStringLiteral("s"));
}

QString headLine(const json::object &workflow)
{
    const J w(workflow);
    return QStringList{entityLabel(w["entity_type"].str()), scopeLabel(w["scope"].str()),
                       counted(qsizetype(stagesOf(workflow).size()), QStringLiteral("stage")),
                       counted(qsizetype(transitionsOf(workflow).size()), QStringLiteral("transition"))}
        .join(QStringLiteral(" · "));
}

QString stageName(const Records &stages, const QString &id)
{
    for (const json::object &stage : stages)
        if (J(stage)["id"].str() == id)
            return J(stage)["stage_name"].str();
    return QStringLiteral("?");
}

// Holds positions, not copies, so the result is good only for the same unchanged list. Each type
// takes one pass over the list, which keeps the list's order inside a group.
QList<QPair<QString, QList<int>>> groups(const Records &workflows)
{
    QList<QPair<QString, QList<int>>> out;
    for (const auto &[code, label] : entityTypes()) {
        QList<int> members;
        for (int i = 0; i < int(workflows.size()); ++i)
            if (J(workflows[std::size_t(i)])["entity_type"].str() == code)
                members << i;
        if (!members.isEmpty())
            out.append({code, members});
    }
    return out;
}

QString md(J value)
{
    const std::optional<QDateTime> at = value.date();
    if (!at)
        return QString();
    // A fixed table keeps the month names English whatever the system language; month() runs from
    // 1 to 12, hence the minus one at the lookup.
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = at->toLocalTime();
    return QStringLiteral("%1 %2, %3:%4")
        .arg(QLatin1String(months[local.date().month() - 1]))
        .arg(local.date().day())
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

// Later underscores stay: "A_B_C" gives "A B_C".
QString spacedStatus(const QString &status)
{
    QString out = status;
    const qsizetype at = out.indexOf(QLatin1Char('_'));
    if (at >= 0)
        out[at] = QLatin1Char(' ');
    return out;
}

} // namespace workflowrules
