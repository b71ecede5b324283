// The network area's rules without widgets: words for codes, the tab table and where a key leads,
// the command centre's query text, pager and list routing. The screens and the tests call them.
#pragma once

#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace Network {

// ---- Words -----------------------------------------------------------------------------------

// A code in words: "UNDER_REVIEW" → "Under review"; "" stays "".
QString enumLabel(const json::value *value);
QString enumLabel(const QString &code);
// The same, but "—" for an absent or empty value (the command centre's cells).
QString pretty(const json::value *value);
// A date-time in UTC as "YYYY-MM-DD HH:MM UTC"; "—" when absent or not a date-time.
QString when(const json::value *value);

// ---- The network page's tabs -------------------------------------------------------------------

constexpr int kTabCount = 15;
constexpr int kCommandTab = 0;
constexpr int kPractitionersTab = 1;
constexpr int kReviewTab = 2;
constexpr int kLicensingTab = 3;
constexpr int kContractsTab = 4;
constexpr int kProvidersTab = 5;
constexpr int kReferralsTab = 11;
// The tab buttons' texts in order.
const QStringList &tabLabels();
// The tab a navigation key names ("practitioners" 1 … "ai" 14); none for any other key, the
// command centre's own tab included.
std::optional<int> tabForKey(const QString &key);

// Where a navigation key and id lead from the page as it is.
struct GoState
{
    int tab = kPractitionersTab;
    std::optional<QString> providerFocus;
    std::optional<QString> referralFocus;
};
struct GoResult
{
    GoState state;
    std::optional<QString> openPractitioner; // the detail to open over the register
};
// None when the key names no tab: nothing changes.
std::optional<GoResult> go(const QString &key, const std::optional<QString> &id);

// ---- The command centre ------------------------------------------------------------------------

// Filters in the order their keys were first set.
using Pairs = QList<QPair<QString, QString>>;
// Sets a key in place (a new key goes last).
void setPair(Pairs &pairs, const QString &key, const QString &value);
QString pairValue(const Pairs &pairs, const QString &key);
// The query text of a command call: the filters (when `withFilters`) with the extra pairs set over
// them, empty values dropped; "" when nothing is left, else "?" and the form-encoded pairs.
QString queryText(const Pairs &filters, const Pairs &extra = {}, bool withFilters = true);

// The pager of a paged reply.
struct PagerState
{
    long long total = 0;
    long long limit = 1;
    long long page = 1;
    long long pages = 1;
};
PagerState pagerOf(const json::object &reply, long long page);
// "51 total · page 2 of 3".
QString pagerText(const PagerState &pager);

// Where a list row's "Open" leads: a tab key and the id to focus; none when it leads nowhere.
struct OpenTarget
{
    QString key;
    std::optional<QString> id;
    friend bool operator==(const OpenTarget &, const OpenTarget &) = default;
};
std::optional<OpenTarget> listRowTarget(const QString &kind, const json::object &row);

// The view buttons in order: key and text.
const QList<QPair<QString, QString>> &viewButtons();
// Whether a view button shows, from the main reply (none while it has not come).
bool viewShows(const QString &key, const json::object *summary);
// The first part of a view key ("exception:ex-1" → "exception") and the rest ("ex-1").
QPair<QString, QString> splitView(const QString &view);

// ---- Label tables ------------------------------------------------------------------------------

// A code's words in one group of a label table; the code itself when the group or entry is missing.
QString labelOf(const json::object &labels, const char *group, const QString &code);
// A group that lists codes, as texts; empty when missing.
QStringList codesOf(const json::object &labels, const char *group);

} // namespace Network
