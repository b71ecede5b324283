/*
 * Turns the JSON records of the compliance register into labels, drop-down options, request bodies
 * and small decisions, without touching a widget or the network. Nothing is kept between calls, so
 * the functions can be called in any order and work from the record they are given. Decisions
 * compare the raw codes, such as ACTIVE or REQUESTED, while friendlyText is used for what is
 * shown. In an option the first half is the code or prefixed id that goes back into a request, and
 * the second half is the text on screen.
 */
#include "screens/platform/compliance_rules.h"

#include "core/api/form_query.h"
#include "core/json_view.h"
#include "screens/platform/platform_more.h"

using platform_more::friendlyText;
using platform_more::s;

namespace compliance {

namespace {

// These codes travel unchanged into documentClass, and their order is the order of the drop-down.
// NewDocument starts with CONTROLLED_POLICY, so that code has to stay here for the initial choice
// to match an option.
const char *const kClasses[] = {"PUBLIC_LEGAL",       "PATIENT_CONSENT", "PRACTITIONER_AGREEMENT", "PROVIDER_AGREEMENT",
                                "DATA_GOVERNANCE_AGREEMENT", "CONTROLLED_POLICY", "SOP", "FINANCIAL_POLICY",
                                "CREDENTIAL_REQUIREMENT"};
const char *const kAudiences[] = {"PATIENT", "PRACTITIONER", "PROVIDER", "STAFF", "PUBLIC"};
const char *const kRoles[] = {"DOCTOR",     "NURSE",   "MIDWIFE",    "PHARMACIST", "LAB_TECHNICIAN", "RADIOLOGIST",
                              "RECEPTION",  "CASHIER", "ACCOUNTANT", "ORG_ADMIN",  "SITE_ADMIN",     "MEDICAL_DIRECTOR"};

// Taking the array by reference lets the compiler deduce its length, so lists of nine, five and
// twelve codes share this one function and a new code needs no count to be changed.
template<std::size_t N>
Options wordsOf(const char *const (&codes)[N])
{
    Options options;
    for (const char *code : codes)
        options << qMakePair(QString::fromLatin1(code), friendlyText(json::value(code)));
    return options;
}

QString words(const json::object &record, const char *key)
{
    return friendlyText(jf(record, key));
}

} // namespace

std::optional<json::object> summaryOf(const json::object &document, const char *key)
{
    const json::value *v = jf(document, key);
    // The pointer is tested before is_object, so an absent value, a JSON null and a value of
    // another type all end as nullopt. The object is copied out, so the result does not depend on
    // how long the document lives.
    if (v && v->is_object())
        return v->get_object();
    return std::nullopt;
}

Records versionsOf(const json::object &document)
{
    return jl(jf(document, "versions"));
}

QString headerLine(const json::object &document)
{
    const std::optional<json::object> published = summaryOf(document, "published");
    const QString state = published ? QStringLiteral("Published v") + s(jf(*published, "versionLabel")) : QStringLiteral("Not published");
    const QString dot = QStringLiteral(" · ");
    return s(jf(document, "code")) + dot + words(document, "documentClass") + dot + s(jf(document, "jurisdiction")) + dot + state;
}

std::optional<QString> createVersionLabel(const json::object &document)
{
    if (s(jf(document, "status")) != QLatin1String("ACTIVE") || summaryOf(document, "openVersion"))
        return std::nullopt;
    // Reached only when the document is active and has no open version, so an empty list means
    // nothing was ever written, while earlier versions make the next one a new version.
    return versionsOf(document).empty() ? QStringLiteral("Create first draft") : QStringLiteral("Create new version");
}

QString openVersionLabel(const json::object &open)
{
    return QStringLiteral("Open v") + s(jf(open, "versionLabel")) + QStringLiteral(" (") + words(open, "status") + QLatin1Char(')');
}

bool offersEnforcement(const json::object &document)
{
    const J doc(document);
    // One of the two flags is enough. With neither, a published version asks nobody for a
    // response, and there is nothing to enforce.
    return summaryOf(document, "published") && (doc["requiresAcceptance"].flag() || doc["requiresAcknowledgement"].flag());
}

Options enforcementOptions()
{
    // The words are written out instead of going through wordsOf because DRAFT is shown with
    // "(off)", which its code does not contain.
    return {{QStringLiteral("DRAFT"), QStringLiteral("Draft (off)")},
            {QStringLiteral("MONITOR_ONLY"), QStringLiteral("Monitor only")},
            {QStringLiteral("ENFORCED"), QStringLiteral("Enforced")}};
}

EnforcementStep enforcementStep(const std::optional<QString> &choice, const json::object &document)
{
    // The comparison with the current mode comes before the test for ENFORCED, so choosing
    // ENFORCED again on an enforced document gives Nothing and not a second confirmation.
    if (!choice || *choice == s(jf(document, "enforcement")))
        return EnforcementStep::Nothing;
    return *choice == QLatin1String("ENFORCED") ? EnforcementStep::Ask : EnforcementStep::Send;
}

QString versionLine(const json::object &version)
{
    const QString dot = QStringLiteral(" · ");
    return QStringLiteral("v") + s(jf(version, "versionLabel")) + dot + words(version, "status") + dot + words(version, "changeClassification");
}

QString versionAction(const json::object &version)
{
    return s(jf(version, "status")) == QLatin1String("DRAFT") ? QStringLiteral("Edit") : QStringLiteral("View");
}

bool ready(const NewDocument &form)
{
    // Trims exactly as creationBody does, so a form that passes here cannot produce an empty code
    // or title there.
    return !form.code.trimmed().isEmpty() && !form.title.trimmed().isEmpty();
}

json::object creationBody(const NewDocument &form)
{
    json::object body;
    // Trimmed first, then upper-cased: " pol-7 " is sent as "POL-7".
    body["code"] = form.code.trimmed().toUpper().toStdString();
    body["title"] = form.title.trimmed().toStdString();
    body["documentClass"] = form.documentClass.toStdString();
    // The form holds a single audience, but the request takes a list, so the one code is wrapped
    // in an array.
    body["audiences"] = json::array{json::value(form.audience.toStdString())};
    body["requiresAcknowledgement"] = form.acknowledgement;
    body["requiresAcceptance"] = form.acceptance;
    body["publiclyVisible"] = form.publiclyVisible;
    return body;
}

Options classOptions()
{
    return wordsOf(kClasses);
}

Options audienceOptions()
{
    return wordsOf(kAudiences);
}

Options roleOptions()
{
    return wordsOf(kRoles);
}

Records usersOf(const json::value &reply)
{
    if (reply.is_object()) {
        const json::value *users = jf(reply.get_object(), "users");
        // A `users` that is not null is final, even when it is of an unexpected type. Only an
        // absent or null one falls through to reading the reply itself as the list.
        if (users && !users->is_null())
            return platform_more::rowsOf(*users);
    }
    return platform_more::rowsOf(reply);
}

Options userOptions(const Records &users)
{
    Options options{{QString(), QStringLiteral("Choose…")}};
    for (const json::object &user : users) {
        QString name;
        // The order of the keys is the order of preference, and the break stops at the first one
        // present. A user with none of them keeps an empty name and is shown as " (<email>)".
        for (const char *key : {"fullName", "full_name", "name"}) {
            if (J(user)[key].has()) {
                name = s(jf(user, key));
                break;
            }
        }
        options << qMakePair(s(jf(user, "id")), name + QStringLiteral(" (") + s(jf(user, "email")) + QLatin1Char(')'));
    }
    return options;
}

json::object assignmentBody(const QString &type, const QString &id, const QString &dueAt)
{
    json::object target;
    target["type"] = type.toStdString();
    target["id"] = id.toStdString();
    json::object body;
    body["targets"] = json::array{json::value(std::move(target))};
    if (!dueAt.trimmed().isEmpty())
        body["dueAt"] = dueAt.trimmed().toStdString();
    return body;
}

QString assignedText(const json::object &reply)
{
    return s(jf(reply, "created")) + QStringLiteral(" assigned, ") + s(jf(reply, "alreadyAssigned")) + QStringLiteral(" already assigned.");
}

Options wordingOptions(const Records &versions, const Records &reviews)
{
    Options options;
    // The prefix keeps the two kinds of id apart in one drop-down: version 7 and review 7 become
    // "version:7" and "review:7". comparePath sends these references on as they are.
    for (const json::object &v : versions)
        options << qMakePair(QStringLiteral("version:") + s(jf(v, "id")),
                             QStringLiteral("Version ") + s(jf(v, "versionLabel")) + QStringLiteral(" (") + words(v, "status") + QLatin1Char(')'));
    for (const json::object &r : reviews) {
        // Only the exact status is left out: a wording still waiting for counsel.
        if (s(jf(r, "status")) == QLatin1String("REQUESTED"))
            continue;
        options << qMakePair(QStringLiteral("review:") + s(jf(r, "id")), QStringLiteral("Wording put to counsel: v") + s(jf(r, "versionLabel")));
    }
    return options;
}

QPair<QString, QString> startingPair(const Records &versions)
{
    // Relies on the list being ordered newest first. With a single version the earlier side stays
    // empty and only the later side is set.
    const QString earlier = versions.size() >= 2 ? QStringLiteral("version:") + s(jf(versions[1], "id")) : QString();
    const QString later = versions.empty() ? QString() : QStringLiteral("version:") + s(jf(versions[0], "id"));
    return {earlier, later};
}

QString comparePath(const QString &earlier, const QString &later)
{
    return QStringLiteral("/api/compliance/compare?")
           + QString::fromLatin1(formEncoded(Query{{QStringLiteral("a"), earlier}, {QStringLiteral("b"), later}}));
}

QString summaryLine(const json::object &result)
{
    const J r(result);
    // Tested first, so the counts in `summary` are not read for identical wordings.
    if (r["identical"].flag())
        return QStringLiteral("The two wordings are identical.");
    const J sum = r["summary"];
    return sum["modified"].str() + QStringLiteral(" modified, ") + sum["added"].str() + QStringLiteral(" added, ") + sum["removed"].str()
           + QStringLiteral(" removed, ") + sum["unchanged"].str() + QStringLiteral(" unchanged clauses.");
}

namespace {

// The texts of a list value, joined by ", "; none when it is no list or an empty one.
std::optional<QString> joinedTopics(J topics)
{
    // An empty list must not become an empty text, or clauseLine would end in a bare separator and
    // topicsLine would announce changes without naming a topic.
    if (!topics.isList() || topics.size() == 0)
        return std::nullopt;
    QStringList texts;
    for (std::size_t i = 0; i < topics.size(); ++i)
        texts << topics.at(i).str();
    return texts.join(QStringLiteral(", "));
}

} // namespace

std::optional<QString> topicsLine(const json::object &result)
{
    const std::optional<QString> topics = joinedTopics(J(result)["summary"]["topics"]);
    if (!topics)
        return std::nullopt;
    return QStringLiteral("Changes touch: ") + *topics + QStringLiteral(" (detected from wording; read the clauses to confirm).");
}

Records shownClauses(const json::object &result, bool changedOnly)
{
    Records clauses = jl(jf(result, "rows"));
    // Erases from the local list only, so the same result can be shown again in full when the
    // filter is switched off.
    if (changedOnly)
        std::erase_if(clauses, [](const json::object &c) { return s(jf(c, "kind")) == QLatin1String("UNCHANGED"); });
    return clauses;
}

QString clauseLine(const json::object &clause)
{
    QString line = s(jf(clause, "heading")) + QStringLiteral(" · ") + words(clause, "kind");
    if (const std::optional<QString> topics = joinedTopics(J(clause)["topics"]))
        line += QStringLiteral(" · ") + *topics;
    return line;
}

Records paragraphsOf(const json::object &clause)
{
    return jl(jf(clause, "paragraphs"));
}

std::optional<QString> changeLine(const json::object &paragraph)
{
    const QString kind = s(jf(paragraph, "kind"));
    // Paragraphs use SAME where clauses use UNCHANGED, so the two filters cannot share one code.
    if (kind == QLatin1String("SAME"))
        return std::nullopt;
    // The sign for the other kinds is the minus character U+2212, not a hyphen, so a search for "-
    // " does not find these lines.
    return (kind == QLatin1String("ADDED") ? QStringLiteral("+ ") : QStringLiteral("\u2212 ")) + s(jf(paragraph, "text"));
}

} // namespace compliance
