// Words for the codes of the records the online service holds back for review: a status's label,
// how serious it is, whether a reviewer may decide on it or apply it, and a record type's label.
#pragma once

#include <QString>

#include <optional>

namespace ReviewLabels {

// The eight statuses and eleven record types in the order the filters offer them.
inline constexpr const char *kStatuses[] = {"AWAITING_REVIEW", "READY", "MISSING_DEPENDENCY", "DUPLICATE_SUSPECTED",
                                            "CONFLICT", "DEFERRED", "APPLIED", "REJECTED"};
inline constexpr const char *kEntities[] = {"patients", "visits", "appointments", "doctor_notes", "prescription_items", "lab_orders",
                                            "lab_results", "invoices", "payments", "stock_movements", "care_releases"};

// "Ready to apply" …; an unknown status or none reads "Awaiting review".
QString statusLabel(const std::optional<QString> &status);
// "Patient" …; an unknown code as itself, none as "Record".
QString entityLabel(const std::optional<QString> &entity);
// 0 fine, 1 waiting, 2 a problem; an unknown status or none is a problem.
int statusSeverity(const std::optional<QString> &status);
// False only once the record was applied or rejected.
bool canDecideStatus(const std::optional<QString> &status);
// True only for a record ready to apply.
bool canApplyStatus(const std::optional<QString> &status);
// A history entry's action in words ("Applied" …); any other code as sent.
QString historyWords(const QString &action);

} // namespace ReviewLabels
