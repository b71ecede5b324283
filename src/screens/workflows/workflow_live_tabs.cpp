// The workflow builder's second and third tabs: the instances the backend is running, and the
// approvals waiting for a decision, each decided here with optional notes.
#include "screens/workflows/workflows_screen.h"

#include "core/session.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "kit/small_controls.h"
#include "screens/workflows/workflows_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace workflowrules;

namespace {

// A failed list load shows the failure's text alone, without the runner's "Error: ".
std::optional<Records> readList(WorkflowsScreen *screen, Outcome<json::object> got)
{
    // The reply is owned here, so its value is moved into the row list instead of copied; nothing
    // reads `got` after this.
    if (got.value)
        return rows(std::move(*got.value));
    screen->toast(failureText(got.failure));
    // Nullopt rather than an empty list lets the loads below tell a failed call from a reply
    // without rows, and keep the rows they already show.
    return std::nullopt;
}

} // namespace

// Fetches the instances and redraws. Several loads can overlap, so a reply counts only if no later
// load has started: when load A is followed by load B and A answers last, A's ticket is no longer
// the newest and its rows are dropped.
QCoro::Task<void> WorkflowsScreen::loadInst()
{
    // Taken before the request goes out, so that tickets follow the order in which loads were
    // started, not the order of their replies.
    const LoadTicket::Ticket ticket = m_instLoads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/workflows/instances"));
    Outcome<json::object> got = co_await std::move(reading);
    if (!m_instLoads.isNewest(ticket))
        co_return;
    // Comes after the ticket check, so an outdated load that failed shows no toast either.
    std::optional<Records> read = readList(this, std::move(got));
    if (!read)
        co_return;
    // The rows are stored before render(), since liveTab() reads them from the member.
    m_instances = std::move(*read);
    render();
}

// Works as loadInst() does but with its own ticket counter, so loading one tab's list never makes
// the other's reply outdated. Only requests with status PENDING are asked for.
QCoro::Task<void> WorkflowsScreen::loadAppr()
{
    const LoadTicket::Ticket ticket = m_apprLoads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/approvals", Query().add(QStringLiteral("status"), QStringLiteral("PENDING"))));
    Outcome<json::object> got = co_await std::move(reading);
    if (!m_apprLoads.isNewest(ticket))
        co_return;
    std::optional<Records> read = readList(this, std::move(got));
    if (!read)
        co_return;
    m_pending = std::move(*read);
    render();
}

// Builds a new card from m_instances at each call and makes no request itself. Without rows it
// returns early with a hint in place of the table.
QWidget *WorkflowsScreen::liveTab()
{
    QWidget *body = column(10);
    QVBoxLayout *col = columnOf(body);
    col->addWidget(kitText(QStringLiteral("Live Workflow Instances"), TextRole::CardTitle));
    if (m_instances.empty()) {
        QLabel *empty = kitText(QStringLiteral("No workflow instances found."), TextRole::Hint);
        empty->setObjectName(QStringLiteral("noInstances"));
        col->addWidget(empty);
        return webCard(body, 18);
    }
    QList<Column> columns{
        {.header = QStringLiteral("Workflow"), .flex = 3, .text = [](const json::object &i) { return J(i)["workflow_name"].str(); }, .bold = true},
        {.header = QStringLiteral("Entity Type"), .flex = 2, .text = [](const json::object &i) { return entityLabel(J(i)["entity_type"].str()); }},
        {.header = QStringLiteral("Current Stage"), .flex = 2,
         .text = [](const json::object &i) {
             // An instance without a stage name gets a dash, so that its badge is not blank.
             const J stage = J(i)["current_stage_name"];
             return stage.has() ? stage.str() : QStringLiteral("—");
         },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &) { return qMakePair(KitColors::white, KitColors::ink); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &i) { return J(i)["status"].str(); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &i) { return statusColors(J(i)["status"].str()); },
         .labels = {QStringLiteral("ACTIVE"), QStringLiteral("SUSPENDED"), QStringLiteral("OVERDUE"), QStringLiteral("COMPLETED")}},
        {.header = QStringLiteral("Started"), .flex = 2, .text = [](const json::object &i) { return jd(jf(i, "created_at"), true); }},
    };
    RecordsTable *instances = table(columns, m_instances);
    instances->setObjectName(QStringLiteral("instances"));
    col->addWidget(instances);
    return webCard(body, 18);
}

// Gives the one notes field of an approval, making it at first use. Because fields are kept by
// approval id and not by card, text typed before a redraw is still there after it.
TextField *WorkflowsScreen::notesOf(const QString &approvalId)
{
    // A reference into the map: an unknown id gets an empty entry here, and the assignment below
    // fills that same entry. The QPointer turns null if the field has been deleted, in which case
    // a new one is made.
    QPointer<TextField> &field = m_notes[approvalId];
    if (!field) {
        field = tf({.hint = QStringLiteral("Decision notes (optional)…"), .lines = 2});
        field->setObjectName(QStringLiteral("decisionNotes"));
        // The screen holds the field until a card takes it. It is hidden because a child widget
        // outside any layout would otherwise be drawn over the screen's corner.
        field->setParent(this);
        field->hide();
    }
    return field;
}

// Takes the notes fields out of their cards and gives them back to the screen. This has to happen
// before the cards are destroyed: Qt deletes children along with their parent, and the typed text
// would go with them.
void WorkflowsScreen::keepNotes()
{
    for (const QPointer<TextField> &field : std::as_const(m_notes))
        if (field) {
            field->hide();
            field->setParent(this);
        }
}

// Builds a card for each pending approval. The cards are throwaway; what must outlast them, the
// typed notes and the busy guard, is looked up by approval id through notesOf() and m_deciding.
QWidget *WorkflowsScreen::approvalsTab()
{
    QWidget *body = column(10);
    QVBoxLayout *col = columnOf(body);
    // The count stands in the title only when there is something to count: three requests give
    // "Pending Approvals (3)".
    col->addWidget(kitText(m_pending.empty() ? QStringLiteral("Pending Approvals")
                                             : QStringLiteral("Pending Approvals (%1)").arg(m_pending.size()),
                           TextRole::CardTitle));
    if (m_pending.empty()) {
        QLabel *empty = kitText(QStringLiteral("No pending approvals — all clear!"), TextRole::Hint);
        empty->setObjectName(QStringLiteral("noApprovals"));
        col->addWidget(empty);
        return webCard(body, 18);
    }
    for (const json::object &a : m_pending) {
        const J ap(a);
        const QString id = ap["id"].str();
        QWidget *box = noteBox(6);
        box->setObjectName(QStringLiteral("approval:") + id);
        QVBoxLayout *lines = columnOf(box);
        auto *top = new QHBoxLayout;
        QLabel *kind = webBadge(ap["entity_type"].str());
        kind->setObjectName(QStringLiteral("entityType"));
        top->addWidget(kind);
        top->addStretch(1);
        const auto [fill, ink] = statusColors(ap["status"].str());
        QLabel *status = webBadge(ap["status"].str(), fill, ink, false);
        status->setObjectName(QStringLiteral("status"));
        top->addWidget(status);
        lines->addLayout(top);
        auto *by = new QHBoxLayout;
        by->addWidget(kitText(QStringLiteral("Requested by "), TextRole::Body));
        QLabel *email = kitText(ap["requested_by_email"].str(), TextRole::Value);
        email->setObjectName(QStringLiteral("requestedBy"));
        by->addWidget(email);
        by->addStretch(1);
        lines->addLayout(by);
        lines->addWidget(kitText(jd(jf(a, "created_at"), true), TextRole::Note));
        const QStringList approvers = roleCodes(ap["approver_roles_json"]);
        if (!approvers.isEmpty()) {
            QLabel *who = kitText(QStringLiteral("Approvers: ") + roleLabels(approvers), TextRole::Hint);
            who->setObjectName(QStringLiteral("approvers"));
            lines->addWidget(who);
        }
        // Adding the field to this layout moves it from the screen into the card. It was hidden
        // explicitly, so it does not appear along with its new parent and needs its own show().
        TextField *notes = notesOf(id);
        lines->addWidget(notes);
        notes->show();
        // Both buttons join the guard of this approval, and decide() asks for the guard by the
        // same id. A running approval therefore holds Reject too, while other cards stay usable.
        const std::shared_ptr<BusyGuard> guard = m_deciding.of(id);
        auto *buttons = new QHBoxLayout;
        // The record is captured by copy, because a reload can replace m_pending while the button
        // still exists.
        QPushButton *approve = btn(QStringLiteral("Approve"), [this, a] { spawn(this, decide(a, true)); },
                                   {.primary = true, .color = KitColors::Tones::solidGreen.bg, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
        approve->setObjectName(QStringLiteral("approve"));
        QPushButton *reject = btn(QStringLiteral("Reject"), [this, a] { spawn(this, decide(a, false)); },
                                  {.danger = true, .icon = KitIcons::icon(Icon::Close, KitColors::white)});
        reject->setObjectName(QStringLiteral("reject"));
        guard->add(approve);
        guard->add(reject);
        buttons->addWidget(approve);
        buttons->addWidget(reject);
        buttons->addStretch(1);
        lines->addLayout(buttons);
        col->addWidget(box);
    }
    return webCard(body, 18);
}

// Posts one decision and then reloads the list. The record comes by value, so the coroutine has
// its own copy while it is suspended.
QCoro::Task<void> WorkflowsScreen::decide(json::object approval, bool approve)
{
    const QString id = J(approval)["id"].str();
    const std::shared_ptr<BusyGuard> guard = m_deciding.of(id);
    // Read before the first await, so what is sent is the text as it stood at the press.
    const QString typed = notesOf(id)->text();
    json::object sent;
    // An empty field goes as null. The text is not trimmed, so a field with only spaces is sent as
    // typed.
    sent["decisionNotes"] = typed.isEmpty() ? json::value(nullptr) : json::value_from(typed);
    // Held while the call runs: a second press on a request just decided would post again.
    auto sending = guarded(this, runHeld(*guard, [this, id, sent, approve] {
        if (approve)
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/approvals/{}/approve", id), json::value(sent)));
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/approvals/{}/reject", id), json::value(sent)));
    }, approve ? QStringLiteral("Approved successfully") : QStringLiteral("Rejected")));
    // The list is loaded again only after a successful post; otherwise the card and its notes stay
    // for another try.
    if (co_await std::move(sending))
        co_await guarded(this, loadAppr());
}
