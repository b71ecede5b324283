/*
 * Turns what was typed for a shift handover into the JSON that creates a report, and reads a
 * stored report back as names, a count and a printable page. On the way out body() calls
 * summaries(), which leaves out patients with nothing written; on the way in summaryCount() and
 * printHtml() take the same patientSummaries key apart with _l(). The functions share no changing
 * state, so they can be called in any order.
 */
#include "screens/inpatient/handover_page.h"

#include "kit/print_templates.h"
#include "kit/web_kit.h"

namespace HandoverPage {

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

// An absent value becomes JSON null rather than a missing key, so body() writes the same set of
// keys for every report.
json::value optText(const std::optional<QString> &v) { return v ? json::value(v->toStdString()) : json::value(nullptr); }

QString esc(const QString &text) { return WebKit::_htmlEsc(text); }

} // namespace

const QStringList &shiftCodes()
{
    static const QStringList codes{QStringLiteral("MORNING"), QStringLiteral("AFTERNOON"), QStringLiteral("NIGHT")};
    return codes;
}

QString shiftLabel(const QString &code)
{
    if (code == QLatin1String("MORNING"))
        return QStringLiteral("Morning (7am-1pm)");
    if (code == QLatin1String("AFTERNOON"))
        return QStringLiteral("Afternoon (1pm-7pm)");
    if (code == QLatin1String("NIGHT"))
        return QStringLiteral("Night (7pm-7am)");
    // An unknown code comes back as raw record text, which is why printHtml() escapes the label
    // after this call.
    return code;
}

json::array summaries(const QList<Entry> &entries)
{
    json::array out;
    for (const Entry &e : entries) {
        // Trimming comes before the test, so spaces alone count as nothing written. With issues "
        // ", pending "CBC due " and no alerts, the entry is kept with keyIssues "" and
        // pendingActions "CBC due".
        const QString issues = e.keyIssues.trimmed(), pending = e.pendingActions.trimmed(), alerts = e.alerts.trimmed();
        if (issues.isEmpty() && pending.isEmpty() && alerts.isEmpty())
            continue;
        out.push_back(json::value(json::object{{"patientId", e.patientId.toStdString()},
                                               {"patientName", e.patientName.toStdString()},
                                               {"keyIssues", issues.toStdString()},
                                               {"pendingActions", pending.toStdString()},
                                               {"alerts", alerts.toStdString()}}));
    }
    return out;
}

json::object body(const Report &r)
{
    const QString notes = r.generalNotes.trimmed();
    return json::object{{"siteId", optText(r.siteId)},
                        {"wardId", optText(r.wardId)},
                        {"shiftDate", r.shiftDate.toStdString()},
                        {"shiftType", r.shiftType.toStdString()},
                        {"handoverByUserId", optText(r.byUserId)},
                        {"handoverToUserId", optText(r.toUserId)},
                        {"patientSummaries", json::value(summaries(r.entries))},
                        {"generalNotes", notes.isEmpty() ? json::value(nullptr) : json::value(notes.toStdString())}};
}

QString person(const json::object &report, bool to)
{
    // The trim makes a name of spaces count as missing, so it gives the dash too.
    const QString name = J(report)[to ? "handoverToName" : "handoverByName"].str().trimmed();
    return name.isEmpty() ? QStringLiteral("—") : name;
}

Records _l(const json::value *value) { return jl(value); }

int summaryCount(const json::object &handover) { return int(_l(J(handover)["patientSummaries"].value()).size()); }

QString printHtml(const json::object &h)
{
    const PrintStyles::Handover &style = PrintStyles::handover();
    // Opens a cell and leaves it open: whoever appends this must also append the closing td tag
    // after the cell's text.
    const QString cellStart = QStringLiteral("<td style=\"") + style.cell + QStringLiteral("\">");
    QString html = QStringLiteral("<html><body style=\"") + style.page + QStringLiteral("\"><h1 style=\"") + style.title +
                   QStringLiteral("\">Clinical Shift Handover Report</h1><p style=\"") + style.line + QStringLiteral("\">Date: ");
    html += esc(str(h, "shiftDate")) + QStringLiteral(" | Shift: ") + esc(shiftLabel(str(h, "shiftType")));
    html += QStringLiteral("</p><p style=\"") + style.line + QStringLiteral("\">Handed over by: ") + esc(person(h, false)) +
            QStringLiteral(" | To: ") + esc(person(h, true)) + QStringLiteral("</p>");
    const Records list = _l(J(h)["patientSummaries"].value());
    if (!list.empty()) {
        html += QStringLiteral("<h2 style=\"") + style.section + QStringLiteral("\">Patient Summaries</h2><table style=\"") + style.table +
                QStringLiteral("\"><tr><th>Patient</th><th>Key Issues</th><th>Pending Actions</th><th>Alerts</th></tr>");
        for (const json::object &s : list) {
            // The patient cell stays open here. Each pass of the inner loop closes the cell before
            // it and opens its own, and the line after the loop closes the last, so three keys
            // give four cells, matching the four headings.
            html += QStringLiteral("<tr>") + cellStart + esc(J(s)["patientName"].has() ? str(s, "patientName") : str(s, "patientId"));
            for (const char *key : {"keyIssues", "pendingActions", "alerts"}) {
                const QString value = str(s, key);
                // summaries() stores a text left blank as an empty string, so a patient with only
                // an alert prints dashes in the two middle columns.
                html += QStringLiteral("</td>") + cellStart + (value.isEmpty() ? QStringLiteral("—") : esc(value));
            }
            html += QStringLiteral("</td></tr>");
        }
        html += QStringLiteral("</table>");
    }
    if (J(h)["generalNotes"].has())
        html += QStringLiteral("<h2 style=\"") + style.section + QStringLiteral("\">General Notes</h2><p>") + esc(str(h, "generalNotes")) +
                QStringLiteral("</p>");
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace HandoverPage
