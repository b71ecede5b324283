// What the version editor's legal review and approvals sections decide without widgets: which
// buttons a record offers, when a dialog's action may be pressed, the bodies the dialogs send and
// the lines the records are shown in.
#pragma once

#include "core/common.h"
#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace review_rules {

// Drop-down choices as [value, label] pairs, in the order shown.
using Choices = QList<QPair<QString, QString>>;

// Whether a version in this status still takes review requests and approval decisions.
bool takesGovernance(const QString &versionStatus);
// Whether the text, trimmed, holds at least `count` characters.
bool atLeast(const QString &text, int count);
// Whether a record's key holds something (missing, null and empty text are not set).
bool isSet(const json::object &record, const char *key);

// ---- Legal review records -------------------------------------------------------------------

const Choices &resultDecisions(); // "Result"
const Choices &evidenceBases();   // "What is this record?"

// What the result dialog holds, as typed.
struct ResultForm
{
    QString decision = QStringLiteral("REVIEW_COMPLETED");
    QString reviewedOn;
    QString reviewerName;
    QString reviewerDesignation;
    QString reviewerQualification;
    QString reviewerLicenceReference;
    QString evidenceBasis = QStringLiteral("EXTERNAL_OPINION");
    QString reviewerOrganisation;
    QString jurisdiction;
    QString comments;
    QString requiredAmendments;
    QString evidenceReference;
};
// "Save result": the five texts given and a 10-character date; amendments when changes are
// required; an external opinion names the qualification and, when completed, the evidence.
bool savesResult(const ResultForm &form);
// The twelve keys, every text trimmed; the amendments go even while their field is hidden.
json::object resultBody(const ResultForm &form);
json::object requestBody(const QString &reviewer, const QString &organisation, const QString &note);

// The buttons under one review record.
struct ReviewActions
{
    bool record = false;   // "Record counsel's result…"
    bool verify = false;   // "Verify evidence…"
    bool withdraw = false; // "Withdraw"
};
ReviewActions reviewActions(const json::object &review);
// "Request legal review of this wording…": while the version takes it and no request is open.
bool offersReviewRequest(const QString &versionStatus, const Records &reviews);
// "name, designation, organisation (jurisdiction) · reviewed date"; empty without a name.
QString reviewerLine(const json::object &review);

// ---- Approvals -------------------------------------------------------------------------------

const Choices &decisionOptions(); // "Decision"

// Whether the clinical governance block shows: only the JSON value true counts.
bool clinicalRequired(const json::object &governance);
// The decisions of one approval type, in the reply's order (no list: none).
Records decisionsOf(const json::object &governance, const QString &approvalType);
// "Approved by Name · 07 Mar 2026, 14:05 · comments · WITHDRAWN".
QString decisionLine(const json::object &decision);
// A standing decision that is not a mere comment can be withdrawn.
bool withdrawsDecision(const json::object &decision);
// "Comments", with " (optional)" while approving.
QString commentsLabel(const QString &decision);
// "Record": an approval needs no comments; changes and comments do.
bool recordsDecision(const QString &decision, const QString &comments);
// The decision bound to the wording the governance reply names (null when it names none).
json::object decisionBody(const QString &approvalType, const QString &decision, const std::optional<json::object> &governance,
                          const QString &comments, const QString &evidenceReference);

} // namespace review_rules
