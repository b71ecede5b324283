// The workflow builder's rules without widgets: its vocabularies, how a workflow record and its
// stages and transitions read, the pipeline order, the stage dialog's defaults and parsing, and
// the editor's head line.
#pragma once

#include "core/json.h"
#include "core/json_view.h"
#include "kit/web_kit.h"

#include <QString>
#include <QStringList>

namespace workflowrules {

// Workflow entity types and scopes as [code, label], in the dialogs' order.
const Options &entityTypes();
const Options &scopes();
// The label of a code; the code itself when it is none of the table's.
QString entityLabel(const QString &code);
QString scopeLabel(const QString &code);
// The 27 role codes the role picker offers, in its order.
const QStringList &workflowRoles();

// A role list as stored: an array's elements as texts; a JSON text holding an array of texts is
// read as that array (a role list kept as text must not read as "every role"); anything else is
// none.
QStringList roleCodes(J value);
// The labels of the codes joined by ", ".
QString roleLabels(const QStringList &codes);

// Active only for the JSON value true.
bool isActive(const json::object &workflow);
// The object elements of `stages` and `transitions` (none when not a list).
Records stagesOf(const json::object &workflow);
Records transitionsOf(const json::object &workflow);
// The stages by `sort_order` read as a decimal (0 when unreadable), equal ones in reply order.
Records pipeline(const Records &stages);
// The stage dialog's sort order for a new stage: one past the largest whole sort order above 0.
int defaultSortOrder(const Records &stages);
// The Stage Key as sent: trimmed, lower-cased, every run of white space one "_".
QString stageKey(const QString &typed);
// The key offered from a name as typed: lower-cased, every run of white space one "_".
QString keyFromName(const QString &name);
// The Sort Order field: a whole number with an optional sign, blanks around it ignored; else 0.
int parseSortOrder(const QString &typed);
// "Clinical Visit · Organisation-wide · 1 stage · 0 transitions".
QString headLine(const json::object &workflow);
// The `stage_name` of the first stage with that id; "?" when none has it.
QString stageName(const Records &stages, const QString &id);
// The workflows of the list grouped by entity type in the table's order: [type code, indexes in
// the list]; a type no workflow has is left out, as is a workflow whose type is none of the table's.
QList<QPair<QString, QList<int>>> groups(const Records &workflows);

// A task's or approval's moment as the staff screens show it, in local time: "Mar 5, 09:07" (no
// year, the day without a leading zero); "" when the value is missing or no date-time.
QString md(J value);
// A status code with its first "_" as a blank (IN PROGRESS).
QString spacedStatus(const QString &status);

} // namespace workflowrules
