/*
 * Turns JSON records and typed form text into answers a screen can act on: which actions are open,
 * whether a form may be sent, what body it sends and how a record reads. Apart from the choice
 * lists, built once and then constant, nothing is kept between calls, so each answer depends on
 * its arguments alone. Form text passes a gate first and a body builder second; both trim it, so a
 * field that passed as filled is not sent blank. Status and decision codes are matched exactly, so
 * a renamed code has to change in the choice lists and the tests together.
 */
#include "screens/platform/compliance_review_rules.h"

#include "core/json_view.h"
#include "screens/platform/platform_more.h"

using platform_more::friendlyText;
using platform_more::s;

namespace review_rules {

namespace {

QString text(const json::object &record, const char *key)
{
    return s(jf(record, key));
}

} // namespace

bool takesGovernance(const QString &versionStatus)
{
    // APPROVED is in the list, so approval does not close a version to further reviews and
    // decisions. A status not named here, the empty one included, gives false.
    return versionStatus == QLatin1String("DRAFT") || versionStatus == QLatin1String("IN_REVIEW") || versionStatus == QLatin1String("APPROVED");
}

bool atLeast(const QString &value, int count)
{
    // Spaces inside the text count, those at the ends do not: "  looked ok  " gives 9. The size is
    // in UTF-16 units, so a character outside the basic plane counts as two.
    return value.trimmed().size() >= count;
}

bool isSet(const json::object &record, const char *key)
{
    // The text is not trimmed here, so a value made only of spaces counts as set.
    return !text(record, key).isEmpty();
}

// ---- Legal review records ---------------------------------------------------------------------

const Choices &resultDecisions()
{
    // The first value of each pair is what savesResult compares and resultBody sends; only the
    // label can be reworded freely.
    static const Choices choices{{QStringLiteral("REVIEW_COMPLETED"), QStringLiteral("Review completed (no outstanding amendments)")},
                                 {QStringLiteral("CHANGES_REQUIRED"), QStringLiteral("Changes required")}};
    return choices;
}

const Choices &evidenceBases()
{
    static const Choices choices{
        {QStringLiteral("EXTERNAL_OPINION"), QStringLiteral("External legal opinion with supporting evidence (needs a second administrator to verify)")},
        {QStringLiteral("INTERNAL_COUNSEL"), QStringLiteral("Internal counsel review")}};
    return choices;
}

bool savesResult(const ResultForm &form)
{
    // Qualification, amendments and evidence are left out of this list because they are needed
    // only in some cases, tested below. The licence reference is not tested at all.
    for (const QString *given : {&form.reviewerName, &form.reviewerDesignation, &form.reviewerOrganisation, &form.jurisdiction, &form.comments})
        if (given->trimmed().isEmpty())
            return false;
    // Only the date's length is asked for: the backend reads the day.
    if (form.reviewedOn.trimmed().size() != 10)
        return false;
    const bool changes = form.decision == QLatin1String("CHANGES_REQUIRED");
    if (changes && form.requiredAmendments.trimmed().isEmpty())
        return false;
    // With an external opinion and CHANGES_REQUIRED, a qualification and the amendments are enough
    // and the evidence may stay empty. Switching to REVIEW_COMPLETED drops the need for amendments
    // but asks for the evidence. INTERNAL_COUNSEL skips this whole block.
    if (form.evidenceBasis == QLatin1String("EXTERNAL_OPINION")) {
        if (form.reviewerQualification.trimmed().isEmpty())
            return false;
        if (form.decision == QLatin1String("REVIEW_COMPLETED") && form.evidenceReference.trimmed().isEmpty())
            return false;
    }
    return true;
}

json::object resultBody(const ResultForm &form)
{
    // The decision and the basis are codes from the choice lists, so they go untrimmed.
    return jobject({{"decision", form.decision},
                    {"reviewerName", form.reviewerName.trimmed()},
                    {"reviewerDesignation", form.reviewerDesignation.trimmed()},
                    {"reviewerQualification", form.reviewerQualification.trimmed()},
                    {"reviewerLicenceReference", form.reviewerLicenceReference.trimmed()},
                    {"evidenceBasis", form.evidenceBasis},
                    {"reviewerOrganisation", form.reviewerOrganisation.trimmed()},
                    {"jurisdiction", form.jurisdiction.trimmed()},
                    {"reviewedOn", form.reviewedOn.trimmed()},
                    {"comments", form.comments.trimmed()},
                    {"requiredAmendments", form.requiredAmendments.trimmed()},
                    {"evidenceReference", form.evidenceReference.trimmed()}});
}

json::object requestBody(const QString &reviewer, const QString &organisation, const QString &note)
{
    return jobject({{"assignedReviewerName", reviewer.trimmed()},
                    {"assignedReviewerOrganisation", organisation.trimmed()},
                    {"requestNote", note.trimmed()}});
}

ReviewActions reviewActions(const json::object &review)
{
    const QString status = text(review, "status");
    ReviewActions actions;
    actions.record = status == QLatin1String("REVIEW_REQUESTED");
    // The record is read by `evidenceClass`, while the form sends its choice as `evidenceBasis`:
    // the two keys are not interchangeable. An INTERNAL_COUNSEL record never gets this action, nor
    // does one already verified or invalidated.
    actions.verify = status == QLatin1String("REVIEW_COMPLETED") && text(review, "evidenceClass") == QLatin1String("EXTERNAL_OPINION")
                     && !isSet(review, "evidenceVerifiedAt") && !isSet(review, "invalidatedAt");
    // Tested by exclusion, so an invalidated record or one with an unfamiliar status can still be
    // withdrawn. A WITHDRAWN record ends up with no action at all.
    actions.withdraw = status != QLatin1String("WITHDRAWN");
    return actions;
}

bool offersReviewRequest(const QString &versionStatus, const Records &reviews)
{
    if (!takesGovernance(versionStatus))
        return false;
    // One open request is enough to block another. Completed or withdrawn records do not count, so
    // a DRAFT version with only those gets the offer, as does one with an empty list.
    for (const json::object &review : reviews)
        if (text(review, "status") == QLatin1String("REVIEW_REQUESTED"))
            return false;
    return true;
}

QString reviewerLine(const json::object &review)
{
    const QString name = text(review, "reviewerName");
    if (name.isEmpty())
        return QString();
    return name + QStringLiteral(", ") + text(review, "reviewerDesignation") + QStringLiteral(", ") + text(review, "reviewerOrganisation")
           + QStringLiteral(" (") + text(review, "jurisdiction") + QStringLiteral(") · reviewed ") + text(review, "reviewedOn");
}

// ---- Approvals ------------------------------------------------------------------------------------

const Choices &decisionOptions()
{
    // The code here is CHANGES_REQUESTED, whereas a legal result uses CHANGES_REQUIRED; mixing
    // them up makes the comparisons fail silently.
    static const Choices choices{{QStringLiteral("APPROVED"), QStringLiteral("Approve this exact wording")},
                                 {QStringLiteral("CHANGES_REQUESTED"), QStringLiteral("Request changes")},
                                 {QStringLiteral("COMMENT"), QStringLiteral("Comment only")}};
    return choices;
}

bool clinicalRequired(const json::object &governance)
{
    return J(governance)["clinical"]["required"].flag();
}

Records decisionsOf(const json::object &governance, const QString &approvalType)
{
    Records out;
    // Withdrawn decisions are kept in the result; decisionLine marks them instead.
    for (const json::object &decision : J(governance)["ownerRecords"].objects())
        if (text(decision, "approvalType") == approvalType)
            out.push_back(decision);
    return out;
}

QString decisionLine(const json::object &decision)
{
    QString line = friendlyText(jf(decision, "decision")) + QStringLiteral(" by ") + text(decision, "approverName") + QStringLiteral(" · ")
                   + jd(jf(decision, "decidedAt"), true);
    if (const QString comments = text(decision, "comments"); !comments.isEmpty())
        line += QStringLiteral(" · ") + comments;
    if (isSet(decision, "withdrawnAt"))
        line += QStringLiteral(" · WITHDRAWN");
    return line;
}

bool withdrawsDecision(const json::object &decision)
{
    return !isSet(decision, "withdrawnAt") && text(decision, "decision") != QLatin1String("COMMENT");
}

QString commentsLabel(const QString &decision)
{
    return decision == QLatin1String("APPROVED") ? QStringLiteral("Comments (optional)") : QStringLiteral("Comments");
}

bool recordsDecision(const QString &decision, const QString &comments)
{
    // Same test as in commentsLabel, so the field is called optional exactly when it may be left
    // empty. Comments made only of spaces do not count.
    return decision == QLatin1String("APPROVED") || !comments.trimmed().isEmpty();
}

json::object decisionBody(const QString &approvalType, const QString &decision, const std::optional<json::object> &governance,
                          const QString &comments, const QString &evidenceReference)
{
    // A reply without a hash sends null: the backend then binds the decision to the wording it
    // holds.
    json::value hash = nullptr;
    // Null remains in three cases: no governance reply, no `contentHash` key, or a JSON null under
    // it. The pointer is tested before it is read, since the key may be missing.
    if (governance)
        if (const json::value *given = jf(*governance, "contentHash"); given && !given->is_null())
            hash = json::value_from(s(given));
    return jobject({{"approvalType", approvalType},
                    {"decision", decision},
                    {"contentHash", hash},
                    {"comments", comments.trimmed()},
                    {"evidenceReference", evidenceReference.trimmed()}});
}

} // namespace review_rules
