// The laboratory's pure rules, without widgets: the result flags, the result entries an order's
// tests become, the queue's step, lock and filters, and the printed results page. The queue screen
// calls them; tests call them directly.
#pragma once

#include "core/common.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace LabRules {

// ---- Flags ---------------------------------------------------------------------------------------

// NORMAL, LOW, HIGH or CRITICAL for the value against a range written as on a laboratory form
// ("<5", ">60", "12-16"); none when the range gives no rule (the caller keeps the flag it had).
std::optional<QString> flag(const QString &range, double value);
// The flag a qualitative answer gives: POSITIVE is HIGH, BORDERLINE LOW, anything else NORMAL.
QString qualitativeFlag(const QString &result);
// The text read as a decimal number (blanks around it, a sign, a point and an exponent allowed).
std::optional<double> readNumber(const QString &text);

// ---- Requested tests and result entries ------------------------------------------------------------

// The order's requested tests: record elements as they are, any other element as {name: text}.
Records tests(const json::object &order);
// A test's display name: testName, else name, else "".
QString testName(const json::object &test);

// The trimmed text; none when empty or written "na"/"n/a" in any case.
std::optional<QString> unit(const QString &value);
// Lower case, runs of white space as one blank, trimmed.
QString norm(const QString &text);
// Quick result values for a text parameter's range.
QStringList chips(const QString &range);

// The specimen types offered in result entry.
const QStringList &specimenTypes();

// The entries result entry starts from: one per requested test, filled from the laboratory's
// catalogue items and panel definitions.
Records buildEntries(const json::object &order, const Records &catalogue, const Records &panels);
// Puts back what the order's first result record holds: matched by testName, else by position.
void restoreEntries(Records &entries, const json::object &order);
// Whether an entry still needs a result (a panel: any parameter without one).
bool entryEmpty(const json::object &entry);
// Whether a single save has something to send for the entry (a panel: any parameter filled).
bool entryHasResult(const json::object &entry);

// Every result entry of every result record of the order, in order (a single record counts as a
// list of one); copies.
Records resultList(const json::object &order);

// ---- The queue ---------------------------------------------------------------------------------------

struct Step
{
    QString target;
    QString label;
};
// The next step of a status; none for COMPLETED, CANCELLED and statuses the queue does not know.
std::optional<Step> nextStep(const QString &status);
// The status for showing: each "_" as a blank.
QString statusText(const QString &status);
// A walk-in laboratory order waiting for its invoice to be paid before results may be entered.
bool locked(const json::object &order);
// The order's local creation day as "YYYY-MM-DD", none when it has no readable createdAt.
std::optional<QString> localDay(const json::object &order);
// The date filter: bounds inclusive, empty for none; an order without a readable date passes.
bool dateOk(const json::object &order, const QString &from, const QString &to);
// The search filter on the patient's names, code and phone; `term` is trimmed and lower case.
bool searchOk(const json::object &order, const QString &term);
// COMPLETED with a non-empty results list.
bool printable(const json::object &order);
// What one print of the order covers: every loaded order of its visit that is printable, in the
// loaded order; the order alone when it has no visit.
Records visitSet(const json::object &order, const Records &orders);

// ---- Printing ----------------------------------------------------------------------------------------

// The printed results page of the orders. Every value is escaped: a range such as "<200" prints as
// written and a name can never become markup.
QString html(const Records &orders);
// The selection of a selective print: for each result entry by position, the chosen parameter
// positions (a plain entry: {0} when chosen).
using Selection = QMap<int, QSet<int>>;
// Everything chosen.
Selection selectAll(const Records &entries);
int selectedCount(const Selection &selection);
// A copy of the order holding only the chosen entries, under a copy of its first result record.
json::object reducedOrder(const json::object &order, const Records &entries, const Selection &selection);

} // namespace LabRules
