// The shift handover's rules without widgets: shift labels, which patient summaries a report
// carries, the report's body, and the printed "Clinical Shift Handover Report" page.
#pragma once

#include "core/common.h"

#include <QList>
#include <QString>

#include <optional>

namespace HandoverPage {

// "Morning (7am-1pm)", "Afternoon (1pm-7pm)", "Night (7pm-7am)"; another code as it is.
QString shiftLabel(const QString &code);
// The shift codes in their order.
const QStringList &shiftCodes();

// What was typed for one admitted patient.
struct Entry
{
    QString patientId, patientName, keyIssues, pendingActions, alerts;
};
// The summaries of the entries with something written (after trimming), the texts trimmed.
json::array summaries(const QList<Entry> &entries);

struct Report
{
    std::optional<QString> siteId, wardId;
    QString shiftDate, shiftType;
    std::optional<QString> byUserId, toUserId;
    QList<Entry> entries;
    QString generalNotes;
};
// The body sent to create a report: keys in their order; general notes none when blank.
json::object body(const Report &report);

// The nurse who handed over (`to` false) or took over, by name as the report carries it beside the
// id: never the id itself, which means nothing to a reader; "—" when the name is not there.
QString person(const json::object &report, bool to);

// The elements of a value that are records; none for anything but a list.
Records _l(const json::value *value);
// The number of summaries a listed report carries.
int summaryCount(const json::object &handover);

// The printed page: every record text escaped, "—" for an empty cell or a missing "To".
QString printHtml(const json::object &handover);

} // namespace HandoverPage
