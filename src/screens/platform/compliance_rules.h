// The compliance register's rules without widgets: what the document dialog reads of a document
// and offers for it, the new document's body, the assignment's choices and body, and the
// comparison's wordings, request and texts.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/web_kit.h"

#include <QPair>
#include <QString>

#include <optional>

namespace compliance {

// ---- A document ------------------------------------------------------------------------------

// `openVersion` or `published` when it holds an object; none for anything else.
std::optional<json::object> summaryOf(const json::object &document, const char *key);
// The version summaries (object elements of `versions`; none when it is no list).
Records versionsOf(const json::object &document);
// "<code> · <class in words> · <jurisdiction> · Not published" (or "Published v<label>").
QString headerLine(const json::object &document);
// "Create first draft" or "Create new version" for an active document without an open version;
// none otherwise.
std::optional<QString> createVersionLabel(const json::object &document);
// "Open v<label> (<status in words>)".
QString openVersionLabel(const json::object &open);
// Whether the enforcement mode can be set: a published version, and acceptance or
// acknowledgement required.
bool offersEnforcement(const json::object &document);
// The three enforcement modes with their words.
Options enforcementOptions();
// What a choice in the enforcement drop-down leads to.
enum class EnforcementStep
{
    Nothing, // none chosen, or the mode already in force
    Ask,     // ENFORCED: confirmed first
    Send,    // any other mode: sent at once
};
EnforcementStep enforcementStep(const std::optional<QString> &choice, const json::object &document);
// "v<label> · <status in words> · <classification in words>".
QString versionLine(const json::object &version);
// "Edit" for a draft, "View" for any other version.
QString versionAction(const json::object &version);

// ---- A new document ----------------------------------------------------------------------------

struct NewDocument
{
    QString code;
    QString title;
    QString documentClass = QStringLiteral("CONTROLLED_POLICY");
    QString audience = QStringLiteral("STAFF");
    bool acknowledgement = false;
    bool acceptance = false;
    bool publiclyVisible = false;
};
// Both the code and the title hold more than blanks.
bool ready(const NewDocument &form);
// code (trimmed, upper case), title (trimmed), documentClass, audiences [audience],
// requiresAcknowledgement, requiresAcceptance, publiclyVisible, in this order.
json::object creationBody(const NewDocument &form);
Options classOptions();
Options audienceOptions();

// ---- Assignment --------------------------------------------------------------------------------

// The twelve roles a document is assigned to, in words.
Options roleOptions();
// The user list of `GET /api/users`: rowsOf its `users` when that holds a value, else of the reply.
Records usersOf(const json::value &reply);
// "Choose…" (value empty), then each user: value its id as text, shown as "<name> (<email>)",
// the name being the first present of fullName, full_name, name.
Options userOptions(const Records &users);
// targets [{type, id}], and dueAt (trimmed) only when it holds more than blanks.
json::object assignmentBody(const QString &type, const QString &id, const QString &dueAt);
// "<created> assigned, <alreadyAssigned> already assigned."
QString assignedText(const json::object &reply);

// ---- Comparison --------------------------------------------------------------------------------

// One option per version ("version:<id>", "Version <label> (<status in words>)"), then one per
// review whose status is not exactly "REQUESTED" ("review:<id>", "Wording put to counsel: v<label>").
Options wordingOptions(const Records &versions, const Records &reviews);
// The references chosen at the start: earlier the second version, later the first (empty where
// there is none).
QPair<QString, QString> startingPair(const Records &versions);
// "/api/compliance/compare?a=<earlier>&b=<later>", each reference form-encoded (":" as "%3A", a
// blank as "+").
QString comparePath(const QString &earlier, const QString &later);
// "The two wordings are identical." or "<m> modified, <a> added, <r> removed, <u> unchanged clauses."
QString summaryLine(const json::object &result);
// "Changes touch: <topics>, … (detected from wording; read the clauses to confirm)."; none
// without topics.
std::optional<QString> topicsLine(const json::object &result);
// The clauses shown: the records of `rows`, without the UNCHANGED ones when `changedOnly`.
Records shownClauses(const json::object &result, bool changedOnly);
// "<heading> · <kind in words>" and " · <topics>" when the clause names some.
QString clauseLine(const json::object &clause);
// The paragraphs of a clause (its object elements).
Records paragraphsOf(const json::object &clause);
// A change-summary line of a paragraph: "+ <text>" for ADDED, "− <text>" for any other kind; none
// for SAME.
std::optional<QString> changeLine(const json::object &paragraph);

} // namespace compliance
