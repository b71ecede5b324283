// The workflow builder's frame, its list of workflows (create, rename, switch on and off, delete)
// and the head of the editor of the selected one.
#include "screens/workflows/workflows_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"
#include "screens/workflows/workflows_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using SetupParts::iconButton;
using SetupParts::Redraw;
using namespace workflowrules;

namespace {

// The small round mark of a workflow's state.
QPixmap dotPixmap(const QColor &colour)
{
    // A new pixmap's pixels are undefined, so it is filled as transparent before painting. The
    // circle is 8 wide inside 10, which leaves one pixel on each side for the smoothed edge.
    QPixmap dot(10, 10);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 8, 8));
    return dot;
}

} // namespace

// Builds the parts that stay for the screen's life (spinner, title, message bar, tabs) and an
// empty content layout that render() refills. The first render() uses all of these members, so it
// must come after they are set; m_loading starts true, so it shows the spinner until the load
// spawned last has ended.
WorkflowsScreen::WorkflowsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = centredSpinner();
    m_spinner->setObjectName(QStringLiteral("loading"));
    outer->addWidget(m_spinner);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("page"));
    outer->addWidget(m_page);
    QVBoxLayout *page = scrollingPage(m_page);
    page->addWidget(webTitle(QStringLiteral("Workflow Builder"),
                             QStringLiteral("Design entity lifecycles, pipeline stages, and approval rules.")));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_tabs = webTabs({QStringLiteral("Workflow Definitions"), QStringLiteral("Live Instances"), QStringLiteral("Pending Approvals")},
                     0, [this](int index) { selectTab(index); });
    m_tabs->setObjectName(QStringLiteral("tabs"));
    page->addWidget(m_tabs);
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    page->addWidget(content);
    page->addStretch(1);
    render();
    spawn(this, loadWf());
}

WorkflowsScreen::~WorkflowsScreen() = default;

// Looks the id up afresh on each call and returns a copy, so the result outlives a reload that
// replaces m_workflows. The id itself stays in m_selected even when the list no longer has it.
std::optional<json::object> WorkflowsScreen::cur() const
{
    if (!m_selected)
        return std::nullopt;
    for (const json::object &w : m_workflows)
        if (J(w)["id"].str() == *m_selected)
            return w;
    return std::nullopt;
}

// The id is not checked against the list: with an unknown one the editor shows its "Select a
// workflow" prompt until a load brings that workflow in.
void WorkflowsScreen::select(const QString &id)
{
    m_selected = id;
    render();
}

// Draws before loading, so the tab shows at once what the last load left and is filled in when the
// new one ends. The first tab starts no load; its list is reloaded by the actions that change it.
void WorkflowsScreen::selectTab(int index)
{
    m_tab = index;
    m_tabs->setSelected(index);
    render();
    if (index == 1)
        spawn(this, loadInst());
    else if (index == 2)
        spawn(this, loadAppr());
}

// Reads the workflow list and redraws. The ticket is taken before the request goes out, so tickets
// follow the order in which loads started, not the order in which replies arrive. After a failure
// the previous list stays on the page under the error text. Every load that runs to its end, even
// an outdated one, clears the spinner, redraws and emits loaded().
QCoro::Task<void> WorkflowsScreen::loadWf()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/admin/workflows"));
    Outcome<json::object> got = co_await std::move(reading);
    // An older load that ends last does not put its list back over a newer one.
    if (m_loads.isNewest(ticket)) {
        if (got.value) {
            m_workflows = rows(std::move(*got.value));
            m_error.reset();
        } else {
            m_error = failureText(got.failure);
        }
    }
    m_loading = false;
    render();
    Q_EMIT loaded();
}

// Redraws the page from the members: anything that changes them calls this, and the content below
// the tabs is built anew each time. Widgets made here must therefore not be held across a redraw,
// and state that has to survive one belongs in a member, as the selected id and the notes fields
// do.
void WorkflowsScreen::render()
{
    // A reload that lands while notes are typed gives the keys back to the same field, not to
    // the tabs (where a typed space would press one).
    const KeepFocus keepFocus(this);
    m_spinner->setVisible(m_loading);
    m_page->setVisible(!m_loading);
    m_messageBar->setMessage(m_error);
    // Updated on every tab, since the tab bar is not rebuilt. The count is that of the last
    // approvals held, so with three of them it reads "Pending Approvals (3)".
    m_tabs->tabs()[2]->setText(m_pending.empty() ? QStringLiteral("Pending Approvals")
                                                 : QStringLiteral("Pending Approvals (%1)").arg(m_pending.size()));
    // Must run before the contents are dropped, or the notes fields would go with them and the
    // typed text would be lost.
    keepNotes();
    dropContents(m_content);
    if (m_tab == 1 || m_tab == 2) {
        auto *bar = new QHBoxLayout;
        bar->addStretch(1);
        // One button serves both tabs: m_tab is read when it is pressed, and only the loader of
        // that tab is started.
        QPushButton *refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, m_tab == 1 ? loadInst() : loadAppr()); },
                                   {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
        refresh->setObjectName(QStringLiteral("refresh"));
        bar->addWidget(refresh);
        m_content->addLayout(bar);
        swapView(m_content, nullptr, m_tab == 1 ? liveTab() : approvalsTab()); // shown at once: the notes typed in keep the focus
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    QWidget *left = list();
    // The name's elision width in list() is chosen for this column width; change the two together.
    left->setFixedWidth(280);
    row->addWidget(left, 0, Qt::AlignTop);
    row->addWidget(editor(), 1, Qt::AlignTop);
    m_content->addLayout(row);
}

// Builds the left card: a heading with "New", then one tappable row per workflow under its entity
// type. Rows are built anew on each redraw, so the selected look comes from comparing ids here and
// needs no update elsewhere.
QWidget *WorkflowsScreen::list()
{
    QWidget *body = column(6);
    QVBoxLayout *col = columnOf(body);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Layers, KitColors::grey).pixmap(16, 16));
    head->addWidget(icon);
    head->addWidget(kitText(QStringLiteral("Workflows"), TextRole::CardTitle), 1);
    QPushButton *add = btn(QStringLiteral("New"), [this] { spawn(this, newWf()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newWorkflow"));
    head->addWidget(add);
    col->addLayout(head);
    if (m_workflows.empty())
        col->addWidget(kitText(QStringLiteral("No workflows yet."), TextRole::Hint));
    for (const auto &[code, members] : groups(m_workflows)) {
        QLabel *group = kitText(entityLabel(code).toUpper(), TextRole::Caption);
        group->setObjectName(QStringLiteral("group"));
        col->addWidget(group);
        for (int i : members) {
            // This reference is good only while the row is being built, as a reload replaces
            // m_workflows. The handlers below therefore capture the id or the whole record by
            // value.
            const json::object &w = m_workflows[std::size_t(i)];
            const QString id = J(w)["id"].str();
            // With nothing selected the optional is empty and equals no id, so no row is marked.
            const bool selected = m_selected == id;
            auto *rowWidget = new TapFrame([this, id] { select(id); });
            rowWidget->setObjectName(QStringLiteral("workflow:") + id);
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(6, 4, 4, 4);
            auto *dot = new QLabel;
            dot->setObjectName(QStringLiteral("dot"));
            dot->setPixmap(dotPixmap(isActive(w) ? KitColors::signalGreen : KitColors::faintText));
            dot->setToolTip(isActive(w) ? QStringLiteral("Active") : QStringLiteral("Inactive"));
            row->addWidget(dot);
            // The text role sets the font, and the selected row has another one. The label is made
            // first and its own metrics then measure the cut, so the same name may be shortened at
            // a different letter once selected.
            QLabel *name = kitText(J(w)["name"].str(), selected ? TextRole::ListTitle : TextRole::Body);
            name->setObjectName(QStringLiteral("name"));
            // One line, cut with an ellipsis to what the 280-wide column leaves; the whole name
            // in the tooltip.
            const QString elided = name->fontMetrics().elidedText(J(w)["name"].str(), Qt::ElideRight, 110);
            name->setText(elided);
            // The minimum width keeps the layout from squeezing the already shortened text a
            // second time; the 2 is slack on top of the measured width.
            name->setMinimumWidth(name->fontMetrics().horizontalAdvance(elided) + 2);
            name->setToolTip(plainToolTip(J(w)["name"].str()));
            row->addWidget(name, 1);
            QLabel *count = kitText(QStringLiteral("%1s").arg(stagesOf(w).size()), TextRole::Note);
            count->setObjectName(QStringLiteral("stageCount"));
            row->addWidget(count);
            QToolButton *edit = iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Rename"), QStringLiteral("rename"));
            connect(edit, &QToolButton::clicked, this, [this, w] { spawn(this, rename(w)); });
            row->addWidget(edit);
            QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete"), QStringLiteral("delete"));
            connect(del, &QToolButton::clicked, this, [this, w] { spawn(this, removeWorkflow(w)); });
            row->addWidget(del);
            if (selected)
                tintCard(rowWidget, KitColors::Tones::blue);
            col->addWidget(rowWidget);
        }
    }
    return webCard(body, 14);
}

// Builds the right card for the selected workflow: name, state badge, head line and switch here,
// then stages and transitions through addPipeline().
QWidget *WorkflowsScreen::editor()
{
    QWidget *body = column(10);
    body->setObjectName(QStringLiteral("editor"));
    QVBoxLayout *col = columnOf(body);
    const std::optional<json::object> current = cur();
    // Reached when nothing is selected and also when the selected id is missing from the list, so
    // everything below can rely on a record.
    if (!current) {
        auto *icon = new QLabel;
        icon->setPixmap(KitIcons::icon(Icon::Flow, KitColors::faintText).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        col->addWidget(icon);
        QLabel *title = kitText(QStringLiteral("Select a workflow to edit"), TextRole::CardTitle);
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        QLabel *hint = kitText(QStringLiteral("Pick one from the list, or create a new workflow."), TextRole::Hint);
        hint->setAlignment(Qt::AlignCenter);
        col->addWidget(hint);
        return webCard(body, 24);
    }
    const json::object &w = *current;
    const bool active = isActive(w);
    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    QLabel *name = kitText(J(w)["name"].str(), TextRole::NameTitle);
    name->setObjectName(QStringLiteral("workflowName"));
    nameRow->addWidget(name);
    QLabel *badge = active ? webBadge(QStringLiteral("Active"), KitColors::ink, KitColors::white, false)
                           : webBadge(QStringLiteral("Inactive"), KitColors::Tones::grey.bg, KitColors::Tones::grey.fg, false);
    badge->setObjectName(QStringLiteral("activeBadge"));
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    QLabel *line = kitText(headLine(w), TextRole::Hint);
    line->setObjectName(QStringLiteral("headLine"));
    texts->addWidget(line);
    head->addLayout(texts, 1);
    head->addWidget(kitText(active ? QStringLiteral("Active") : QStringLiteral("Inactive"), TextRole::Hint));
    auto *toggleBox = new TickBox(QString());
    toggleBox->setObjectName(QStringLiteral("activeSwitch"));
    toggleBox->setAccessibleName(QStringLiteral("Active"));
    toggleBox->setChecked(active);
    // Each redraw makes a new box, so each one has to be added to the guard; toggle() runs its
    // call under that guard, which is what holds the box meanwhile.
    m_toggling.add(toggleBox);
    // The record is captured by value, so toggle() works from the state that was on show when this
    // box was drawn.
    connect(toggleBox, &TickBox::clicked, this, [this, w] { spawn(this, toggle(w)); });
    head->addWidget(toggleBox, 0, Qt::AlignTop);
    col->addLayout(head);
    col->addWidget(kitRule());
    addPipeline(col, w);
    return webCard(body, 18);
}

// Shows the create dialog, sends the new workflow, reloads the list and selects the new entry. The
// dialog's action does all the work after the button press; this coroutine only builds the body
// and waits for the dialog.
QCoro::Task<void> WorkflowsScreen::newWf()
{
    QWidget *body = column(6);
    QVBoxLayout *col = columnOf(body);
    col->addWidget(kitText(QStringLiteral("Define the workflow template. Add stages and transitions after creation."), TextRole::Hint));
    col->addWidget(lbl(QStringLiteral("Workflow Name")));
    TextField *name = tf({.hint = QStringLiteral("e.g. Visit Approval Flow")});
    name->setObjectName(QStringLiteral("workflowName"));
    col->addWidget(name);
    // Shared pointers, because the drop-down's handler writes the choice and the action reads it
    // later. The starting codes must be rows of entityTypes() and scopes(), as they are also what
    // is sent when the user leaves the drop-downs alone.
    auto entity = std::make_shared<QString>(QStringLiteral("VISIT"));
    auto scope = std::make_shared<QString>(QStringLiteral("ORG"));
    col->addWidget(lbl(QStringLiteral("Entity Type")));
    // Clearing a drop-down keeps the value it had.
    QComboBox *entityBox = dd(*entity, entityTypes(), [entity](std::optional<QString> v) {
        if (v && !v->isEmpty())
            *entity = *v;
    });
    entityBox->setObjectName(QStringLiteral("entityType"));
    col->addWidget(entityBox);
    col->addWidget(lbl(QStringLiteral("Scope")));
    QComboBox *scopeBox = dd(*scope, scopes(), [scope](std::optional<QString> v) {
        if (v && !v->isEmpty())
            *scope = *v;
    });
    scopeBox->setObjectName(QStringLiteral("scope"));
    col->addWidget(scopeBox);
    const Redraw again;
    // The button's enabled test depends on the text, so each edit has to trigger a redraw of the
    // dialog.
    connect(name, &TextField::textChanged, body, again);
    DialogOptions options;
    // A name of blanks only does not count as a name. The test trims a copy; the field keeps what
    // was typed.
    options.enabled = [name] { return !name->text().trimmed().isEmpty(); };
    Action act = [this, name, entity, scope]() -> QCoro::Task<void> {
        // The name goes as typed; the reply's id is selected once the list has reloaded.
        const json::object sent = jobject({{"name", name->text()}, {"entityType", *entity}, {"scope", *scope}});
        // Carries the new id out of the inner coroutine to the lines after it. It stays empty when
        // the call fails or the reply has no id.
        auto created = std::make_shared<QString>();
        auto sending = guarded(this, run([this, sent, created]() -> QCoro::Task<void> {
            const json::object reply = co_await call(QStringLiteral("POST"), "/api/admin/workflows", json::value(sent));
            *created = J(reply)["id"].str();
        }, QStringLiteral("Workflow created")));
        // On failure nothing was created, so there is neither a reload nor a change of selection.
        if (!co_await std::move(sending))
            co_return;
        // The reload comes before select(), since the editor finds the workflow in m_workflows;
        // the other way round it would show the empty prompt first.
        co_await guarded(this, loadWf());
        if (!created->isEmpty())
            select(*created);
    };
    co_await guarded(this, dialog(QStringLiteral("Create New Workflow"), keptBody(body, again.fn), QStringLiteral("Create Workflow"), act,
                                  options));
}

// Takes the record by value: the coroutine is suspended while the dialog is open, and a reload in
// that time may replace the list it came from.
QCoro::Task<void> WorkflowsScreen::rename(json::object workflow)
{
    QWidget *body = column(6);
    TextField *name = tf();
    name->setObjectName(QStringLiteral("newName"));
    name->setAccessibleName(QStringLiteral("Name"));
    // The current name is filled in before the signal is connected, so this first text does not
    // set off a redraw.
    name->setText(J(workflow)["name"].str());
    columnOf(body)->addWidget(name);
    const Redraw again;
    connect(name, &TextField::textChanged, body, again);
    DialogOptions options;
    options.enabled = [name] { return !name->text().trimmed().isEmpty(); };
    const QString id = J(workflow)["id"].str();
    Action act = [this, name, id]() -> QCoro::Task<void> {
        // Trimmed here, unlike in newWf(): " ER flow " is sent as "ER flow". Only the name is in
        // the body.
        const json::object sent = jobject({{"name", name->text().trimmed()}});
        auto sending = guarded(this, run([this, id, sent] {
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/workflows/{}", id), json::value(sent)));
        }, QStringLiteral("Workflow renamed")));
        // The list is not changed locally; the new name appears through the reload, which runs
        // only when the write succeeded.
        if (co_await std::move(sending))
            co_await guarded(this, loadWf());
    };
    co_await guarded(this, dialog(QStringLiteral("Rename workflow"), keptBody(body, again.fn), QStringLiteral("Save"), act, options));
}

QCoro::Task<void> WorkflowsScreen::toggle(json::object workflow)
{
    const QString id = J(workflow)["id"].str();
    // Worded before the call from the state on show: an active workflow is about to be switched
    // off, so its message reads "Workflow deactivated".
    const QString done = isActive(workflow) ? QStringLiteral("Workflow deactivated") : QStringLiteral("Workflow activated");
    // Held while the call runs: the backend flips the flag, so a second press would flip it back.
    auto sending = guarded(this, runHeld(m_toggling, [this, id] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/workflows/{}/toggle", id)));
    }, done));
    // Success reloads the list, so the new state comes from the backend. After a failure the
    // redraw is still needed: the press may have changed the box, and building it again from
    // m_workflows puts it back.
    const bool ok = co_await std::move(sending);
    if (ok)
        co_await guarded(this, loadWf());
    else
        render(); // the switch shows the state the list holds
}

// Asks with the workflow's name in the question, deletes, then reloads. Unless the removal reports
// success, neither the selection nor the list is touched.
QCoro::Task<void> WorkflowsScreen::removeWorkflow(json::object workflow)
{
    const QString id = J(workflow)["id"].str();
    auto removing = SetupParts::removeRecord(*this, QStringLiteral("Delete workflow \"") + J(workflow)["name"].str()
                                                 + QStringLiteral("\"? All stages and transitions will be removed."),
                                             QStringLiteral("/api/admin/workflows"), id, QStringLiteral("Workflow deleted"));
    if (!co_await guarded(this, std::move(removing)))
        co_return;
    // Compared only now, because another workflow may have been selected while the removal ran,
    // and that choice must stay. Clearing before the reload lets its redraw show the empty editor.
    if (m_selected == id)
        m_selected.reset();
    co_await guarded(this, loadWf());
}
