/*
 * Turns a section number, a role and a JSON reply into plain data that a page can draw, with no
 * widgets and no state beyond a few constant tables. A section first yields its tabs; the reply to
 * a tab's path is then reshaped, its list of rows is found, and the first row decides the columns.
 * Cell text, labels and filter text are worked out from single values and rows. Tab titles double
 * as keys here, so the same spelling has to be used in the tab table and in the later comparisons.
 */
#include "screens/platform/platform_rules.h"

#include "core/session.h"

#include <QRegularExpression>

namespace Platform {

namespace {
PTab tab(const char *title, const char *path)
{
    return PTab{QString::fromUtf8(title), QString::fromUtf8(path)};
}
} // namespace

// A title changed here must also be changed where shapedReply, columnKeys and hasActions compare
// it, or the tab silently loses its special handling.
QList<PTab> sectionTabs(int section)
{
    switch (section) {
    case kHospitals:
        return {tab("Hospitals", "/api/platform/hospitals")};
    case kDocumentReview:
        // The query is part of the path, so this tab asks for pending reviews and leaves type and
        // search text blank.
        return {tab("Document reviews", "/api/platform/document-reviews?status=PENDING&type=&q="),
                tab("Requests to hospitals", "/api/platform/document-requests")};
    case kUsers:
        return {tab("Platform users", "/api/platform/users")};
    case kRoles:
        return {tab("Roles & permissions", "/api/platform/roles")};
    case kPractices:
        return {tab("Independent practices", "/api/platform/practices")};
    case kEnquiries:
        return {tab("Website enquiries", "/api/admin/enquiries")};
    case kSeo:
        return {tab("SEO Intelligence", "/api/platform/seo/intelligence")};
    case kLaunch:
        return {tab("Launch switches", "/api/platform/launch-switches")};
    case kMarketplace:
        return {tab("Pilot readiness", "/api/network/marketplace/pilot-readiness"),
                tab("Medicines", "/api/network/pharmacy/medicines"), tab("Partners", "/api/network/pharmacy/partners"),
                tab("Image submissions", "/api/network/pharmacy/image-submissions")};
    case kCompliance:
        return {tab("Dashboard", "/api/compliance/dashboard"), tab("Assignments", "/api/compliance/assignments"),
                tab("Consents", "/api/compliance/consents"), tab("Audit", "/api/compliance/audit"),
                tab("Documents", "/api/compliance/documents"), tab("Assignment rules", "/api/compliance/assignment-rules")};
    case kNetworkDocs:
        // "Cases" and "Pattern reviews" load the same path; shapedReply later picks a different
        // part of the reply for the second.
        return {tab("Overview", "/api/network-documentation/overview"), tab("Cases", "/api/network-documentation/cases"),
                tab("Exceptions", "/api/network-documentation/exceptions"),
                tab("Obligations", "/api/network-documentation/obligations"),
                tab("Pattern reviews", "/api/network-documentation/cases"), tab("Policy", "/api/network-documentation/config")};
    default:
        return {};
    }
}

QList<PTab> _tabs(int section, const QString &role)
{
    QList<PTab> tabs = sectionTabs(section);
    // Removing the first tab shifts the others: without a platform role, index 0 is "Cases". A tab
    // index therefore belongs to this filtered list, not to sectionTabs.
    if (section == kNetworkDocs && !isPlatformRole(role))
        tabs.removeIf([](const PTab &t) { return t.title == QLatin1String("Overview"); });
    return tabs;
}

json::object shapedReply(int section, const QString &tabTitle, json::object reply)
{
    if (section != kNetworkDocs)
        return reply;
    // With {"cases": [a], "patternReviews": [b]}, "Cases" passes through and listKey finds a,
    // while "Pattern reviews" becomes {"data": [b]} and shows b.
    const char *key = tabTitle == QLatin1String("Pattern reviews") ? "patternReviews"
                      : tabTitle == QLatin1String("Policy")        ? "policies"
                                                                   : nullptr;
    if (!key)
        return reply;
    json::object shaped;
    auto found = reply.find(key);
    // The reply came by value, so its part can be moved out. A part that is not a list is kept
    // under "data" as it is, and listKey then finds no rows.
    shaped["data"] = found != reply.end() ? std::move(found->value()) : json::value(json::array());
    return shaped;
}

std::optional<QString> listKey(const json::object &reply)
{
    // The order decides when a reply holds several lists. A key holding something else is passed
    // over: {"data": {}, "items": []} gives "items".
    static const char *const keys[] = {"data", "items", "rows", "results", "cases", "exceptions", "documents", "obligations"};
    for (const char *key : keys) {
        const auto found = reply.find(key);
        if (found != reply.end() && found->value().is_array())
            return QString::fromLatin1(key);
    }
    return std::nullopt;
}

Records _list(const std::optional<json::object> &reply)
{
    if (!reply)
        return {};
    const std::optional<QString> key = listKey(*reply);
    if (!key)
        return {};
    // at() throws for a missing key, but listKey has just found this one.
    return jl(reply->at(key->toStdString()));
}

bool isPlain(const json::value &value)
{
    return value.is_null() || value.is_number() || value.is_bool() || value.is_string();
}

QString _show(const json::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("—");
    if (value->is_bool())
        return value->as_bool() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (!value->is_string())
        return jtext(value);
    const QString text = jtext(value);
    // The "T" is required, so "2024-05-01" stays plain text while "2024-05-01T09:30" goes through
    // jd.
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"));
    if (dateTime.match(text).hasMatch())
        return jd(value, true);
    if (text.size() <= 60)
        return text;
    // A text of 61 characters comes out as 58: the first 57 and the ellipsis.
    return text.left(57) + QStringLiteral("…");
}

QString _label(const QString &key)
{
    QString out;
    out.reserve(key.size() + 4);
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        out += c == QLatin1Char('_') ? QChar(QLatin1Char(' ')) : c;
        // A space goes in only between a lower-case and an upper-case letter, so "ownerID" reads
        // "Owner ID" and a run of capitals stays together.
        if (c.isLower() && i + 1 < key.size() && key.at(i + 1).isUpper())
            out += QLatin1Char(' ');
    }
    if (out.isEmpty())
        return key;
    out[0] = out.at(0).toUpper();
    return out;
}

QStringList columnKeys(int section, const QString &tabTitle, const json::object &firstRow)
{
    static const QStringList reviewOwn{QStringLiteral("verificationNotes"), QStringLiteral("verifiedAt"),
                                       QStringLiteral("uploadedBy"), QStringLiteral("uploadedOnBehalf"),
                                       QStringLiteral("replaced")};
    const bool reviews = section == kDocumentReview && tabTitle == QLatin1String("Document reviews");
    QStringList keys;
    // Null counts as plain, so a field that is null in the first row still gets a column. Skipped
    // fields do not count towards the six.
    for (const auto &field : firstRow) {
        if (keys.size() == 6)
            break;
        if (!isPlain(field.value()))
            continue;
        const QString key = QString::fromUtf8(field.key().data(), qsizetype(field.key().size()));
        if (key.toLower().endsWith(QLatin1String("id")))
            continue;
        if (reviews && reviewOwn.contains(key))
            continue;
        keys << key;
    }
    return keys;
}

bool hasActions(int section, const QString &tabTitle, const std::optional<json::object> &reply, bool moreHasRowActions)
{
    // Without a canReview of true the function goes on, so the further operations can still bring
    // the column.
    if (section == kDocumentReview && tabTitle == QLatin1String("Document reviews")) {
        const json::value *canReview = reply ? jsonio::find(*reply, "canReview") : nullptr;
        if (canReview && canReview->is_bool() && canReview->as_bool())
            return true;
    }
    if (section == kCompliance && tabTitle == QLatin1String("Assignment rules"))
        return true;
    if (section == kNetworkDocs && (tabTitle == QLatin1String("Exceptions") || tabTitle == QLatin1String("Cases")))
        return true;
    if (section == kMarketplace && (tabTitle == QLatin1String("Medicines") || tabTitle == QLatin1String("Image submissions")))
        return true;
    if (moreHasRowActions)
        return true;
    return section == kHospitals || section == kUsers || section == kEnquiries;
}

QString filterText(const json::object &row)
{
    QString folded;
    // Works on the raw values of every plain field, ids included. A text that _show cuts is thus
    // still found by its end, and a field without a column can match too.
    for (const auto &field : row) {
        const json::value &v = field.value();
        if (!isPlain(v))
            continue;
        if (!folded.isEmpty())
            folded += QLatin1Char('\n');
        folded += v.is_null() ? QStringLiteral("null") : jtext(v);
    }
    return searchFold(folded);
}

bool keeps(const QString &folded, const QString &query)
{
    // Both sides must have gone through searchFold, since the comparison itself is case-sensitive.
    return query.isEmpty() || folded.contains(query);
}

const QList<QPair<QString, QString>> &enquiryStatuses()
{
    // The order here is the order of the drop-down's menu.
    static const QList<QPair<QString, QString>> statuses{{QStringLiteral("NEW"), QStringLiteral("New")},
                                                         {QStringLiteral("IN_PROGRESS"), QStringLiteral("In progress")},
                                                         {QStringLiteral("CLOSED"), QStringLiteral("Closed")}};
    return statuses;
}

QString enquiryStatus(const json::object &row)
{
    const json::value *status = jf(row, "status");
    const QString code = status && status->is_string() ? jtext(status) : QString();
    // The match is exact, so "closed" in lower case, a missing status and a number all give NEW.
    for (const auto &s : enquiryStatuses())
        if (s.first == code)
            return code;
    return QStringLiteral("NEW");
}

Query decisionQuery(const json::object &row)
{
    const json::value *owner = jf(row, "ownerOrganizationId");
    // An empty query leaves the parameter out altogether instead of sending it blank.
    if (!owner || owner->is_null())
        return {};
    return Query{{QStringLiteral("organizationId"), jtext(owner)}};
}

} // namespace Platform
