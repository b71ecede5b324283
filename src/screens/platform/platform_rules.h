// The console's rules without widgets: its sections and their tabs, which list a reply shows as
// rows, which fields become columns, how a value and a key read, which tables get actions, and
// what the filter keeps. The page and the tests call them.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// One tab of a section: its title (also the key by which the console's operations know it) and
// the path it loads.
struct PTab
{
    QString title;
    QString path;
    friend bool operator==(const PTab &, const PTab &) = default;
};

constexpr int kHospitals = 101;
constexpr int kDocumentReview = 102;
constexpr int kUsers = 103;
constexpr int kRoles = 104;
constexpr int kPractices = 105;
constexpr int kEnquiries = 107;
constexpr int kSeo = 108;
constexpr int kLaunch = 109;
constexpr int kMarketplace = 110;
constexpr int kCompliance = 111;
constexpr int kNetworkDocs = 112;

// Every section's tabs in order (none for a section not in the table).
QList<PTab> sectionTabs(int section);
// The tabs the role sees: all of them, but "Overview" of the network documentation only for a
// platform role.
QList<PTab> _tabs(int section, const QString &role);

// The reply as the tab shows it: "Pattern reviews" and "Policy" read the reply's
// `patternReviews` or `policies` under `data` (an empty list when it has none).
json::object shapedReply(int section, const QString &tabTitle, json::object reply);

// The key whose list gives the rows: the first of `data`, `items`, `rows`, `results`, `cases`,
// `exceptions`, `documents`, `obligations` holding a list, even an empty one; none otherwise.
std::optional<QString> listKey(const json::object &reply);
// That list's object items, in order.
Records _list(const std::optional<json::object> &reply);

// A cell's or tile's text: "—" for null, "Yes"/"No", numbers as written, a date-time as the local
// day and time, a text over 60 characters cut to 57 and "…".
QString _show(const json::value *value);
inline QString _show(const json::value &value) { return _show(&value); }
// A key as a label: "verificationStatus" → "Verification Status", "created_at" → "Created at".
QString _label(const QString &key);

// Whether the value is null, a number, a boolean or a text (what a column, a tile or the filter
// reads).
bool isPlain(const json::value &value);
// The record table's columns: the first row's plain keys but ids (and, on the document reviews,
// the review's own fields), at most six.
QStringList columnKeys(int section, const QString &tabTitle, const json::object &firstRow);
// Whether the table gets an "Actions" column; `moreHasRowActions` is the extra operations' answer.
bool hasActions(int section, const QString &tabTitle, const std::optional<json::object> &reply, bool moreHasRowActions);

// The filter: a record's plain values as lower-case text, "\n" between them (a typed filter holds
// no line break, so no match runs across two values), null as "null"; worked out once per reply.
QString filterText(const json::object &row);
// Whether a row whose filterText is `folded` is kept by the filter `query` (kept when empty).
bool keeps(const QString &folded, const QString &query);

// The status of a website enquiry as its drop-down shows it: one of the three codes, else NEW.
QString enquiryStatus(const json::object &row);
const QList<QPair<QString, QString>> &enquiryStatuses();

// The credential decisions' scope: organizationId = the record's ownerOrganizationId when it names
// one, else nothing.
Query decisionQuery(const json::object &row);

} // namespace Platform
