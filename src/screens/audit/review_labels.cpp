/*
 * Maps the codes of reviewed records to display words, a severity number and yes/no answers on
 * what may be done with them. The functions hold no state. statusLabel() and statusSeverity() look
 * up one shared table through statusRow(), while canDecideStatus() and canApplyStatus() compare
 * the code themselves, so a new status has to be considered in both places.
 */
#include "screens/audit/review_labels.h"

#include <utility>

namespace ReviewLabels {

namespace {

struct StatusRow
{
    const char *code;
    const char *label;
    int severity;
};

constexpr StatusRow kStatusRows[] = {
    {"AWAITING_REVIEW", "Awaiting review", 1},   {"READY", "Ready to apply", 0},          {"MISSING_DEPENDENCY", "Missing dependency", 1},
    {"DUPLICATE_SUSPECTED", "Duplicate suspected", 2}, {"CONFLICT", "Conflict", 2}, {"DEFERRED", "Deferred", 1},
    {"APPLIED", "Applied", 0},                   {"REJECTED", "Rejected", 1},
};

constexpr std::pair<const char *, const char *> kEntityRows[] = {
    {"patients", "Patient"},          {"visits", "Visit"},           {"appointments", "Appointment"},
    {"doctor_notes", "Clinical note"}, {"prescription_items", "Prescription"}, {"lab_orders", "Lab request"},
    {"lab_results", "Lab result"},    {"invoices", "Invoice"},       {"payments", "Payment"},
    {"stock_movements", "Stock movement"}, {"care_releases", "Care released before payment"},
};

const StatusRow *statusRow(const std::optional<QString> &status)
{
    if (!status)
        return nullptr;
    for (const StatusRow &row : kStatusRows)
        if (*status == QLatin1String(row.code))
            return &row;
    return nullptr;
}

} // namespace

// No status and an unknown one both read as AWAITING_REVIEW does.
QString statusLabel(const std::optional<QString> &status)
{
    const StatusRow *row = statusRow(status);
    return QString::fromUtf8(row ? row->label : "Awaiting review");
}

QString entityLabel(const std::optional<QString> &entity)
{
    if (!entity)
        return QStringLiteral("Record");
    for (const auto &[code, label] : kEntityRows)
        if (*entity == QLatin1String(code))
            return QString::fromUtf8(label);
    // An unlisted entity comes back as its raw code, so a new kind still shows something.
    return *entity;
}

// A missing or unknown status ranks 2, level with CONFLICT.
int statusSeverity(const std::optional<QString> &status)
{
    const StatusRow *row = statusRow(status);
    return row ? row->severity : 2;
}

// APPLIED and REJECTED are final here; a missing or unknown status can still be decided.
bool canDecideStatus(const std::optional<QString> &status)
{
    return !status || (*status != QLatin1String("APPLIED") && *status != QLatin1String("REJECTED"));
}

bool canApplyStatus(const std::optional<QString> &status) { return status && *status == QLatin1String("READY"); }

QString historyWords(const QString &action)
{
    if (action == QLatin1String("DESKTOP_SYNC_MERGE"))
        return QStringLiteral("Applied");
    if (action == QLatin1String("DESKTOP_SYNC_REJECT"))
        return QStringLiteral("Rejected");
    if (action == QLatin1String("DESKTOP_SYNC_DEFER"))
        return QStringLiteral("Deferred");
    // An unlisted action passes through unchanged.
    return action;
}

} // namespace ReviewLabels
