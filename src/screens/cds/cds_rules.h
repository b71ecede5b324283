// The decision-support area's rules without widgets: the knowledge base's upload body and the
// texts its table shows.
#pragma once

#include "core/json.h"

#include <QStringList>

#include <optional>

#include "core/api/api_path.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace cdsrules {

// The knowledge base's multipart boundary and the upload's content type.
extern const QByteArray kbBoundary;
QString kbContentType();

// A file name as the upload's filename parameter carries it: double quotes dropped, and so are
// CR, LF and every other control character, which would otherwise start header lines of their own.
QString kbFileNameParam(const QString &name);

// The upload's multipart body: the title part, the department part only when one was chosen
// (`departmentId` not empty), then the file part as application/octet-stream, and the closing line.
QByteArray kbUploadBody(const QString &title, const QString &departmentId, const QString &fileName, const QByteArray &bytes);

// The title a chosen file proposes: its name without the last extension (the last "." and what
// follows, when that is at least one character and holds no "."); the whole name otherwise.
QString titleFromFileName(const QString &name);

// A document's chunk count: `chunkCount` as text when present; else the length of `chunks` when it
// is a list; else "0".
QString chunkCountText(const json::object &document);

// ---- Feedback and gap rules ------------------------------------------------------------------

// The ratings in their order, and each one's label.
const QStringList &ratings();
QString ratingLabel(const QString &rating);
// The dashboard's date query: dateFrom and dateTo, each only when set.
Query dashboardQuery(const QString &dateFrom, const QString &dateTo);
// The distribution's four weights (helpful, partially helpful, not helpful, harmful): each count
// / total × 1000, halves up. None when the total is not above 0.
std::optional<std::array<int, 4>> distributionWeights(const json::object &dashboard);
// Whether a feedback item passes the rating filter ("all", or one rating code).
bool ratingPasses(const json::object &item, const QString &filter);
// A gap rule is active only when `isActive` is the boolean true.
bool isActiveRule(const json::object &rule);
// "Gap Rules (2 active)", or "Gap Rules (2 active, 1 inactive)" when some are inactive.
QString gapRulesHeading(const std::vector<json::object> &rules);
// The five rule types in their order, and each one's description.
const QStringList &ruleTypes();
QString ruleTypeDescription(const QString &type);

// ---- Disease catalogue -------------------------------------------------------------------------

inline constexpr int kCatalogPage = 50;
// The catalogue list's query: page, limit, then q (as typed) when the search is not empty,
// category when one is chosen, and showHidden=true while hidden entries are shown.
Query catalogQuery(int page, const QString &search, const QString &category, bool showHidden);
// The page count of a total: the total / 50 rounded up.
int catalogPages(int total);
// "Showing 51–100 of 1,234 diseases" for the page; none while the total fits one page.
std::optional<QString> catalogFooter(int page, int total);
// Editing and hiding are for the platform roles only (none reads as no role).
bool isPlatformRole(const std::optional<QString> &role);

} // namespace cdsrules
