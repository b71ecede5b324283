/*
 * Converts a loaded version into editor fields and back into a save body, and turns a status or a
 * refusal's text into the steps and forms to offer. formOf joins stored paragraphs into one text
 * per section, and saveBody cuts that text up again through sectionsForm and paragraphsOf.
 * holdsSaved sends a version through both and compares the outcome with an earlier save body.
 * Nothing but constant data is kept between calls, so they need no set order.
 */
#include "screens/platform/compliance_version_rules.h"

#include "core/common.h"
#include "core/json_view.h"
#include "screens/platform/platform_more.h"

#include <QRegularExpression>

using platform_more::friendlyText;
using platform_more::s;

namespace compliance_version {

namespace {

struct Classification
{
    const char *code;
    Reconfirm reconfirm;
};

// The flags are positional: reacceptance, reacknowledgement, reconsent. Reordering the members of
// Reconfirm would silently change what each row asks for. Row order is also the order of the codes
// and of the drop-down.
const Classification kClassifications[] = {
    {"EDITORIAL", {false, false, false}},
    {"MATERIAL_CONTRACTUAL", {true, false, false}},
    {"MATERIAL_PRIVACY", {false, false, false}},
    {"MATERIAL_CONSENT", {false, false, true}},
    {"SAFETY_CRITICAL", {false, true, false}},
    {"OPERATIONAL", {false, false, false}},
};

// These two phrases are searched for, case and all, inside the backend's refusal. If its wording
// changes, the matching form no longer opens.
const QString kDifferentPerson = QStringLiteral("different authorised person");
const QString kWaiverOnly = QStringLiteral("separately authorised waiver is permitted");

// Joins with the blank line that paragraphsOf splits at. The round trip is not exact: a stored
// paragraph that itself holds a blank line comes back as two. Anything but a list gives an empty
// body.
QString bodyOf(const J &paragraphs)
{
    if (!paragraphs.isList())
        return QString();
    QStringList pieces;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        pieces << paragraphs.at(i).str();
    return pieces.join(QStringLiteral("\n\n"));
}

} // namespace

const QStringList &classificationCodes()
{
    static const QStringList codes = [] {
        QStringList out;
        for (const Classification &c : kClassifications)
            out << QString::fromLatin1(c.code);
        return out;
    }();
    return codes;
}

QList<QPair<QString, QString>> classificationOptions()
{
    QList<QPair<QString, QString>> options;
    for (const Classification &c : kClassifications)
        options << qMakePair(QString::fromLatin1(c.code), friendlyText(json::value(c.code)));
    return options;
}

Reconfirm reconfirmFor(const QString &code)
{
    for (const Classification &c : kClassifications)
        if (code == QLatin1String(c.code))
            return c.reconfirm;
    return {};
}

VersionForm formOf(const json::object &version)
{
    const J v(version);
    VersionForm form;
    form.label = s(jf(version, "versionLabel"));
    const QString date = s(jf(version, "effectiveDate"));
    // Keeps the day and drops a time part: "2030-05-01T00:00:00Z" becomes "2030-05-01". Text
    // shorter than ten characters counts as no date.
    form.effectiveDate = date.size() >= 10 ? date.left(10) : QString();
    const QString code = s(jf(version, "changeClassification"));
    form.classification = code.isEmpty() ? QStringLiteral("EDITORIAL") : code;
    // Taken from the version itself, not from reconfirmFor, so stored flags that differ from the
    // table's row survive loading and saving.
    form.reconfirm = Reconfirm{v["reacceptanceRequired"].flag(), v["reacknowledgementRequired"].flag(), v["reconsentRequired"].flag()};
    for (const json::object &section : v["sections"].objects()) {
        const J sec(section);
        form.sections << SectionText{sec["heading"].str(), bodyOf(sec["paragraphs"])};
    }
    return form;
}

QStringList paragraphsOf(const QString &body)
{
    // The line feeds must be adjacent: "A\n\n\nB\nC" gives "A" and "B\nC", but "A\n \nB" stays one
    // paragraph because of the space.
    static const QRegularExpression breaks(QStringLiteral("\n{2,}"));
    QStringList out;
    for (const QString &piece : body.split(breaks)) {
        const QString kept = piece.trimmed();
        if (!kept.isEmpty())
            out << kept;
    }
    return out;
}

json::array sectionsForm(const QList<SectionText> &sections)
{
    json::array out;
    // A section whose body is blank is still sent, with an empty paragraph list, so the number and
    // order of sections stay as in the editor.
    for (const SectionText &section : sections) {
        json::array paragraphs;
        for (const QString &p : paragraphsOf(section.body))
            paragraphs.push_back(json::value_from(p));
        out.push_back(jobject({{"heading", section.heading}, {"paragraphs", json::value(std::move(paragraphs))}}));
    }
    return out;
}

json::object saveBody(const VersionForm &form)
{
    const QString date = form.effectiveDate.trimmed();
    return jobject({{"sections", json::value(sectionsForm(form.sections))},
                    {"versionLabel", form.label.trimmed()},
                    {"effectiveDate", date.isEmpty() ? std::optional<QString>() : std::optional<QString>(date)},
                    {"changeClassification", form.classification},
                    {"reacceptanceRequired", form.reconfirm.reacceptance},
                    {"reacknowledgementRequired", form.reconfirm.reacknowledgement},
                    {"reconsentRequired", form.reconfirm.reconsent}});
}

bool holdsSaved(const json::object &version, const json::object &sent)
{
    // The version's fields as the editor would send them again; the paragraphs as stored.
    const J v(version);
    json::array sections;
    for (const json::object &section : v["sections"].objects()) {
        const J sec(section);
        json::array paragraphs;
        for (std::size_t i = 0; i < sec["paragraphs"].size(); ++i)
            paragraphs.push_back(json::value_from(sec["paragraphs"].at(i).str()));
        sections.push_back(jobject({{"heading", sec["heading"].str()}, {"paragraphs", json::value(std::move(paragraphs))}}));
    }
    VersionForm form = formOf(version);
    json::object read = saveBody(form);
    // Replaces the sections that went through formOf, whose splitting and trimming would hide
    // differences. With ["A\n\nB"] stored and ["A", "B"] sent, the rebuilt sections would match,
    // while the stored ones rightly do not. Label and date keep the normalised form, so a stored
    // time part does not count as a difference.
    read["sections"] = std::move(sections);
    return read == sent;
}

QString titleLine(const json::object &version)
{
    return s(jf(version, "documentTitle")) + QStringLiteral(" — version ") + s(jf(version, "versionLabel")) + QStringLiteral(" (")
           + friendlyText(jf(version, "status")) + QLatin1Char(')');
}

QList<StepButton> stepButtonsFor(const QString &status)
{
    if (status == QLatin1String("DRAFT"))
        return {StepButton::SaveDraft, StepButton::Submit, StepButton::Discard};
    if (status == QLatin1String("IN_REVIEW"))
        return {StepButton::Return, StepButton::Approve};
    if (status == QLatin1String("APPROVED"))
        return {StepButton::Return, StepButton::Publish};
    if (status == QLatin1String("PUBLISHED") || status == QLatin1String("SUPERSEDED"))
        return {StepButton::Retire};
    // A status outside the five above offers no buttons.
    return {};
}

Step stepOf(StepButton button)
{
    switch (button) {
    case StepButton::Submit: return {QStringLiteral("submit"), QStringLiteral("Submitted for review."), QStringLiteral("the submission")};
    case StepButton::Return: return {QStringLiteral("return"), QStringLiteral("Returned to draft."), QStringLiteral("the return to draft")};
    case StepButton::Approve: return {QStringLiteral("approve"), QStringLiteral("Approved."), QStringLiteral("the approval")};
    case StepButton::Publish:
        return {QStringLiteral("publish"), QStringLiteral("Published. Any earlier published version is now superseded."), QStringLiteral("the publication")};
    case StepButton::Retire: return {QStringLiteral("retire"), QStringLiteral("Retired."), QStringLiteral("the retirement")};
    // These two have no life-cycle step and give an empty Step, so a caller must handle them
    // before using its action.
    case StepButton::SaveDraft:
    case StepButton::Discard: break;
    }
    return {};
}

// Shares its action with the plain approval; what sets the request apart is the body from
// overrideBody. waiverStep relates to publishing and waiverBody in the same way.
Step overrideStep() { return {QStringLiteral("approve"), QStringLiteral("Approved with audited override."), QStringLiteral("the approval")}; }
Step waiverStep()
{
    return {QStringLiteral("publish"), QStringLiteral("Published without recorded legal review (audited)."), QStringLiteral("the publication")};
}

bool asksOverride(const QString &error) { return error.contains(kDifferentPerson); }

bool asksWaiver(const QString &error, const QString &status)
{
    return status == QLatin1String("APPROVED") && error.contains(kWaiverOnly);
}

// Counts after trimming, as overrideBody trims too, so the length checked is the length sent: 19
// letters and a space are not enough.
bool overrideReady(const QString &reason) { return reason.trimmed().size() >= 20; }

bool waiverReady(const QString &reason, const QString &reference)
{
    return reason.trimmed().size() >= 20 && reference.trimmed().size() >= 6;
}

json::object overrideBody(const QString &reason) { return jobject({{"overrideReason", reason.trimmed()}}); }

json::object waiverBody(const QString &reason, const QString &reference)
{
    return jobject({{"waiveLegalReview", true}, {"waiverReason", reason.trimmed()}, {"waiverAuthorisationReference", reference.trimmed()}});
}

} // namespace compliance_version
