/*
 * Computes what the decision-support screens send and show, from plain strings and JSON records:
 * request queries, a multipart upload body, labels, headings and page counts. No function keeps
 * state between calls beyond constant lists built on first use. Rating codes and rule types are
 * matched by position with their labels and descriptions, so an entry added or moved in one list
 * must be added or moved in its partner. The upload's content type and body are built from the
 * same boundary constant and have to travel together.
 */
#include "screens/cds/cds_rules.h"

#include "core/common.h"

#include <algorithm>
#include <cmath>

namespace cdsrules {

const QByteArray kbBoundary = QByteArrayLiteral("----veltorakb7d3f");

QString kbContentType() { return QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(kbBoundary); }

QString kbFileNameParam(const QString &name)
{
    QString kept;
    kept.reserve(name.size());
    // Letters outside ASCII are kept; kbUploadBody encodes the result as UTF-8.
    for (const QChar c : name)
        if (c != QLatin1Char('"') && c.category() != QChar::Other_Control)
            kept.append(c);
    return kept;
}

QByteArray kbUploadBody(const QString &title, const QString &departmentId, const QString &fileName, const QByteArray &bytes)
{
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    // A delimiter line is two hyphens and the boundary, while the content type names the boundary
    // without those hyphens.
    const QByteArray open = QByteArrayLiteral("--") + kbBoundary + crlf;
    QByteArray body;
    // The extra 512 is only an allowance for headers and text fields; the array grows if they need
    // more.
    body.reserve(bytes.size() + 512);
    body += open + QByteArrayLiteral("Content-Disposition: form-data; name=\"title\"") + crlf + crlf + title.toUtf8() + crlf;
    if (!departmentId.isEmpty())
        body += open + QByteArrayLiteral("Content-Disposition: form-data; name=\"departmentId\"") + crlf + crlf + departmentId.toUtf8() + crlf;
    body += open + QByteArrayLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"") + kbFileNameParam(fileName).toUtf8()
            + QByteArrayLiteral("\"") + crlf + QByteArrayLiteral("Content-Type: application/octet-stream") + crlf + crlf;
    // The bytes go in raw, with no transfer encoding. The CRLF that follows belongs to the closing
    // delimiter, not to the file.
    body += bytes;
    body += crlf + QByteArrayLiteral("--") + kbBoundary + QByteArrayLiteral("--") + crlf;
    return body;
}

QString titleFromFileName(const QString &name)
{
    // "scan.v2.pdf" gives "scan.v2", "notes." stays whole because nothing follows its dot, and
    // ".pdf" gives an empty title.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

QString chunkCountText(const json::object &document)
{
    // A `chunkCount` of 0 is still an answer and wins over the list; only an absent or null one
    // falls through.
    if (const json::value *count = jf(document, "chunkCount"); count && !count->is_null())
        return jtext(count);
    if (const json::value *chunks = jf(document, "chunks"); chunks && chunks->is_array())
        return QString::number(chunks->as_array().size());
    return QStringLiteral("0");
}

const QStringList &ratings()
{
    static const QStringList all{QStringLiteral("HELPFUL"), QStringLiteral("PARTIALLY_HELPFUL"), QStringLiteral("NOT_HELPFUL"),
                                 QStringLiteral("HARMFUL")};
    return all;
}

QString ratingLabel(const QString &rating)
{
    static const QStringList labels{QStringLiteral("Helpful"), QStringLiteral("Partially Helpful"), QStringLiteral("Not Helpful"),
                                    QStringLiteral("Harmful")};
    const qsizetype at = ratings().indexOf(rating);
    // An unknown rating code is shown as it came.
    return at < 0 ? rating : labels[at];
}

Query dashboardQuery(const QString &dateFrom, const QString &dateTo)
{
    Query query;
    if (!dateFrom.isEmpty())
        query.add(QStringLiteral("dateFrom"), dateFrom);
    if (!dateTo.isEmpty())
        query.add(QStringLiteral("dateTo"), dateTo);
    return query;
}

std::optional<std::array<int, 4>> distributionWeights(const json::object &dashboard)
{
    const double total = jn(jf(dashboard, "total"));
    // Written as a negation so that a NaN total is refused too.
    if (!(total > 0))
        return std::nullopt;
    std::array<int, 4> weights{};
    const char *keys[] = {"helpful", "partiallyHelpful", "notHelpful", "harmful"};
    for (int i = 0; i < 4; ++i)
        weights[size_t(i)] = int(std::floor(jn(jf(dashboard, keys[i])) / total * 1000 + 0.5));
    return weights;
}

bool ratingPasses(const json::object &item, const QString &filter)
{
    return filter == QLatin1String("all") || jtext(jf(item, "rating")) == filter;
}

bool isActiveRule(const json::object &rule)
{
    const json::value *active = jf(rule, "isActive");
    // The text "true" or the number 1 does not count as active.
    return active && active->is_bool() && active->get_bool();
}

QString gapRulesHeading(const std::vector<json::object> &rules)
{
    qsizetype active = 0;
    for (const json::object &r : rules)
        if (isActiveRule(r))
            ++active;
    // Found by subtraction, so a rule without `isActive` lands among the inactive ones.
    const qsizetype inactive = qsizetype(rules.size()) - active;
    QString heading = QStringLiteral("Gap Rules (%1 active").arg(active);
    if (inactive > 0)
        heading += QStringLiteral(", %1 inactive").arg(inactive);
    return heading + QLatin1Char(')');
}

const QStringList &ruleTypes()
{
    static const QStringList all{QStringLiteral("MISSING_FIELD"), QStringLiteral("LAB_THRESHOLD"), QStringLiteral("LAB_TREND"),
                                 QStringLiteral("MED_CONTRAINDICATION"), QStringLiteral("NOTE_INCONSISTENCY")};
    return all;
}

QString ruleTypeDescription(const QString &type)
{
    static const QStringList descriptions{
        QStringLiteral("Fires when a required clinical field is absent (vitals, complaints, etc.)"),
        QStringLiteral("Fires when a lab value falls outside a configured threshold range"),
        QStringLiteral("Fires when a lab value trend is clinically significant"),
        QStringLiteral("Fires when a medication may be contraindicated given the clinical context"),
        QStringLiteral("Fires when clinical notes are inconsistent with other data")};
    const qsizetype at = ruleTypes().indexOf(type);
    // An unknown type gets an empty description, whereas ratingLabel falls back to the code.
    return at < 0 ? QString() : descriptions[at];
}

Query catalogQuery(int page, const QString &search, const QString &category, bool showHidden)
{
    Query query;
    query.add(QStringLiteral("page"), page).add(QStringLiteral("limit"), kCatalogPage);
    if (!search.isEmpty())
        query.add(QStringLiteral("q"), search);
    if (!category.isEmpty())
        query.add(QStringLiteral("category"), category);
    // Left out altogether when off, rather than sent as false.
    if (showHidden)
        query.add(QStringLiteral("showHidden"), QStringLiteral("true"));
    return query;
}

// Adding 49 before the integer division rounds up: 100 gives 149 / 50 = 2 pages, 101 gives 150 /
// 50 = 3.
int catalogPages(int total) { return total <= 0 ? 0 : (total + kCatalogPage - 1) / kCatalogPage; }

std::optional<QString> catalogFooter(int page, int total)
{
    if (total <= kCatalogPage)
        return std::nullopt;
    // Pages count from 1. Page 3 of 120 entries starts at 2 × 50 + 1 = 101 and ends at 120,
    // because the total caps the 150.
    const int first = (page - 1) * kCatalogPage + 1;
    const int last = std::min(page * kCatalogPage, total);
    return QStringLiteral("Showing %1–%2 of %3 diseases").arg(first).arg(last).arg(jfmt(double(total)));
}

// A missing role becomes an empty text, which lacks the prefix and so is refused.
bool isPlatformRole(const std::optional<QString> &role) { return role.value_or(QString()).startsWith(QLatin1String("PLATFORM_")); }

} // namespace cdsrules
