// The visit's status vocabulary and the steps the workspace offers from each status.
#pragma once

#include <QString>
#include <QStringList>

namespace VisitFlow {

// The eight statuses in the order of progress.
const QStringList &statuses();
// The progress strip's seven steps: the statuses without LAB_REQUESTED.
const QStringList &stripSteps();
// The steps offered from a status, in order; none for CLOSED and for an unknown status.
QStringList steps(const QString &status);
// The statuses at which a visit without a triage record counts as triage-skipped.
bool pastTriage(const QString &status);

} // namespace VisitFlow
