// The equipment screen's shift reports and equipment requests tabs: every role files a report or a
// request; the managing roles approve or reject a pending request.
#include "screens/frontdesk/equipment_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/staff_screen_parts.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace staffparts;

// Builds the tab's column from top to bottom: the button that opens the report form, the table,
// then the empty text. It only creates m_reportsTable and m_noReports and puts no rows in. The
// returned layout has no parent yet, so the caller must set it on a widget or add it to another
// layout, which then takes over its widgets.
QVBoxLayout *EquipmentScreen::reportsPage()
{
    auto *reportsColumn = new QVBoxLayout;
    addButton(reportsColumn, QStringLiteral("Submit Shift Report"), "submitShiftReport", [this] { spawn(this, submitShiftReport()); });
    // The date goes through jd instead of showing the raw field, and the notes column has the
    // largest flex because its text runs longest.
    m_reportsTable = table({{.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &r) { return jd(jf(r, "shiftDate")); }},
                            textColumn(QStringLiteral("Shift"), "shiftType"), textColumn(QStringLiteral("Notes"), "notes", 5)},
                           {});
    m_reportsTable->setObjectName(QStringLiteral("shiftReports"));
    reportsColumn->addWidget(m_reportsTable);
    m_noReports = center(QStringLiteral("No shift reports yet"));
    reportsColumn->addWidget(m_noReports);

    return reportsColumn;
}

// Builds the requests column in the same shape as reportsPage. The two decision columns are added
// for every role; what differs by role is whether their cells hold a button.
QVBoxLayout *EquipmentScreen::requestsPage()
{
    auto *requestsColumn = new QVBoxLayout;
    addButton(requestsColumn, QStringLiteral("New Request"), "newRequest", [this] { spawn(this, newRequest()); });
    // Copied into a local so that the cell callbacks, which outlive this method, hold the value
    // itself. The role is therefore fixed when the page is built.
    const bool managing = m_manages;
    // Makes one button column, for approving or for rejecting. The same test feeds both the label
    // and the pressable state, so the two cannot disagree: a PENDING row shows "Approve" to a
    // managing role, while an APPROVED row gives an empty text and cannot be pressed.
    auto decision = [this, managing](const QString &label, bool approve) {
        auto open = [managing](const json::object &r) { return managing && str(r, "status") == QLatin1String("PENDING"); };
        Column c{.header = QString(), .flex = 2, .text = [open, label](const json::object &r) { return open(r) ? label : QString(); },
                 .align = Qt::AlignCenter, .kind = CellKind::Button,
                 .onPress = [this, approve](int, const json::object &r) { spawn(this, decide(str(r, "id"), approve)); },
                 .pressable = open};
        // Only Reject sets a colour of its own; Approve keeps the column's default.
        if (!approve)
            c.color = [](const json::object &) { return std::optional<QColor>(KitColors::red); };
        return c;
    };
    Column priority = badgeColumn(QStringLiteral("Priority"), "priority", false);
    Column requestStatus = badgeColumn(QStringLiteral("Status"), "status", false);
    m_requestsTable = table({textColumn(QStringLiteral("Equipment"), "equipmentName", 3), textColumn(QStringLiteral("Type"), "requestType"), priority,
                             textColumn(QStringLiteral("Justification"), "justification", 3), requestStatus,
                             decision(QStringLiteral("Approve"), true), decision(QStringLiteral("Reject"), false)},
                            {});
    m_requestsTable->setObjectName(QStringLiteral("requests"));
    requestsColumn->addWidget(m_requestsTable);
    m_noRequests = center(QStringLiteral("No requests"));
    requestsColumn->addWidget(m_noRequests);

    return requestsColumn;
}

QCoro::Task<void> EquipmentScreen::submitShiftReport()
{
    // The site is copied when the form opens, so a later change of m_siteId does not move a
    // half-filled report to another site.
    const QString site = m_siteId;
    const std::string day = today(); // taken when the form opens
    auto asking = guarded(this, form(QStringLiteral("Shift report"),
                                     {QStringLiteral("Shift (MORNING/AFTERNOON/NIGHT)"), QStringLiteral("Date (YYYY-MM-DD)"), QStringLiteral("Notes")},
                                     [site, day](const QHash<QString, QString> &v) {
                                         // The form's answers are keyed by the label text. These
                                         // strings must match the field list above letter for
                                         // letter, because QHash::value returns an empty string
                                         // for an unknown key and the default would then be sent
                                         // without any error.
                                         const QString shift = v.value(QStringLiteral("Shift (MORNING/AFTERNOON/NIGHT)"));
                                         const QString date = v.value(QStringLiteral("Date (YYYY-MM-DD)"));
                                         // A blank date becomes the day the form opened: a night
                                         // report opened at 23:50 and sent at 00:10 still carries
                                         // the earlier day. The reportData list is sent empty, as
                                         // the form has no field for it.
                                         return json::object{{"shiftType", orElse(shift, QStringLiteral("MORNING")).toStdString()},
                                                             {"shiftDate", date.isEmpty() ? day : date.toStdString()},
                                                             {"reportData", json::array()},
                                                             {"notes", v.value(QStringLiteral("Notes")).toStdString()},
                                                             {"siteId", site.toStdString()}};
                                     },
                                     [this](json::value b) { return call(QStringLiteral("POST"), "/api/shift-reports", std::move(b)); },
                                     QStringLiteral("Shift report submitted")));
    co_await std::move(asking);
}

QCoro::Task<void> EquipmentScreen::newRequest()
{
    const QString site = m_siteId;
    auto asking = guarded(this, form(QStringLiteral("Equipment request"),
                                     {QStringLiteral("Equipment name"), QStringLiteral("Type (REPAIR/REPLACEMENT/NEW)"),
                                      QStringLiteral("Priority (LOW/MEDIUM/HIGH)"), QStringLiteral("Justification")},
                                     [site](const QHash<QString, QString> &v) {
                                         // Blank type and priority fall back to REPAIR and MEDIUM,
                                         // while the name and justification are sent as typed. As
                                         // in the shift report, each key repeats its field's label
                                         // exactly.
                                         return json::object{
                                             {"equipmentName", v.value(QStringLiteral("Equipment name")).toStdString()},
                                             {"requestType", orElse(v.value(QStringLiteral("Type (REPAIR/REPLACEMENT/NEW)")), QStringLiteral("REPAIR")).toStdString()},
                                             {"priority", orElse(v.value(QStringLiteral("Priority (LOW/MEDIUM/HIGH)")), QStringLiteral("MEDIUM")).toStdString()},
                                             {"justification", v.value(QStringLiteral("Justification")).toStdString()},
                                             {"siteId", site.toStdString()}};
                                     },
                                     [this](json::value b) { return call(QStringLiteral("POST"), "/api/equipment-requests", std::move(b)); },
                                     QStringLiteral("Request submitted")));
    co_await std::move(asking);
}

// Sends one decision and then reloads the lists. The id is taken by value because the coroutine
// goes on after the pressed row's record may have been replaced.
QCoro::Task<void> EquipmentScreen::decide(QString id, bool approve)
{
    // The hold is a local, so it lasts until the coroutine returns, reload included. A second
    // press in that time gets no hold and sends nothing, which keeps a double click from deciding
    // twice.
    auto hold = m_deciding.tryHold();
    if (!hold)
        co_return;
    const json::object sent{{"status", approve ? "APPROVED" : "REJECTED"}};
    auto sending = guarded(this, run([this, id, sent] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/equipment-requests/{}", id), json::value(sent)));
    }, approve ? QStringLiteral("Request approved") : QStringLiteral("Request rejected")));
    // When the request did not go through, the lists stay as they are and no reload is made.
    if (!co_await std::move(sending))
        co_return;
    // The reload brings the row's new status, and with it the row loses its two buttons.
    auto reload = guarded(this, load());
    co_await std::move(reload);
}
