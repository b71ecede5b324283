// The tasks screen: filters and the task list on the left, the selected task's details and
// comments on the right.
#include "screens/workflows/tasks_screen.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/staff_text.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/workflows/workflows_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace workflowrules;

namespace {

// Shows a filtered task list beside the selected task's details and comments, and sends status
// changes and new comments to the backend. A filter writes its member and starts load(); a tapped
// card goes through selectTask() to loadComments(). The members are the state, and render()
// redraws both columns from them. List and comments have a ticket counter each, so a load of one
// does not make a reply of the other stale. m_selected is a copy kept apart from m_tasks, so the
// details stay up when a reload no longer returns that task.
const Options kStatuses{{QStringLiteral("ALL"), QStringLiteral("All Statuses")},
                        {QStringLiteral("TODO"), QStringLiteral("To Do")},
                        {QStringLiteral("IN_PROGRESS"), QStringLiteral("In Progress")},
                        {QStringLiteral("DONE"), QStringLiteral("Done")}};
// "ALL" is a value of the filter only: taskQuery() leaves the parameter out instead of sending it.
const Options kPriorities{{QStringLiteral("ALL"), QStringLiteral("All Priorities")},
                          {QStringLiteral("HIGH"), QStringLiteral("High")},
                          {QStringLiteral("MEDIUM"), QStringLiteral("Medium")},
                          {QStringLiteral("LOW"), QStringLiteral("Low")}};

// The pill shows the code as stored. LOW shares the neutral look with an empty or unknown
// priority, so a new code still gets a readable pill.
Pill priorityPill(const QString &priority)
{
    if (priority == QLatin1String("HIGH"))
        return {priority, KitColors::red, KitColors::white, false, QColor()};
    if (priority == QLatin1String("MEDIUM"))
        return {priority, KitColors::blue, KitColors::white, false, QColor()};
    return {priority, KitColors::chipBg, KitColors::ink, false, QColor()};
}

// The caller picks the text for a missing date: "No deadline" on the cards, "Not set" in the
// details.
QString dueText(const json::object &task, const QString &none)
{
    const J due = J(task)["due_at"];
    return due.has() ? md(due) : none;
}

QLabel *caption(const QString &text)
{
    QLabel *l = kitText(text, TextRole::Caption);
    return l;
}

} // namespace

TasksScreen::TasksScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    page->addLayout(columns);

    QWidget *left = column(12);
    QVBoxLayout *leftCol = columnOf(left);
    QWidget *filters = column(8);
    QVBoxLayout *f = columnOf(filters);
    f->addWidget(heading(QStringLiteral("Filters"), KitIcons::icon(Icon::Sliders, KitColors::grey)));
    auto *mineRow = new QHBoxLayout;
    mineRow->addWidget(kitText(QStringLiteral("Assigned to Me"), TextRole::Value), 1);
    m_mineRow = new QHBoxLayout;
    mineRow->addLayout(m_mineRow);
    f->addLayout(mineRow);
    f->addWidget(caption(QStringLiteral("Status")));
    // A change without a value keeps the last filter and starts no load. Otherwise the member must
    // be set first, because load() reads it for the query.
    QComboBox *status = dd(m_status, kStatuses, [this](std::optional<QString> v) {
        if (!v)
            return;
        m_status = *v;
        spawn(this, load());
    });
    status->setObjectName(QStringLiteral("status"));
    f->addWidget(status);
    f->addWidget(caption(QStringLiteral("Priority")));
    QComboBox *priority = dd(m_priority, kPriorities, [this](std::optional<QString> v) {
        if (!v)
            return;
        m_priority = *v;
        spawn(this, load());
    });
    priority->setObjectName(QStringLiteral("priority"));
    f->addWidget(priority);
    leftCol->addWidget(webCard(filters, 14));

    m_loadingText = center(QStringLiteral("Loading tasks..."));
    m_loadingText->setObjectName(QStringLiteral("loadingTasks"));
    leftCol->addWidget(m_loadingText);
    m_empty = kitText(QStringLiteral("No tasks found"), TextRole::Hint);
    m_empty->setObjectName(QStringLiteral("noTasks"));
    m_empty->setAlignment(Qt::AlignCenter);
    leftCol->addWidget(m_empty);
    CardSpec spec;
    spec.title = [](const json::object &t) { return J(t)["title"].str(); };
    spec.pills = [](const json::object &t) {
        return QList<Pill>{priorityPill(J(t)["priority"].str()),
                           Pill{spacedStatus(J(t)["status"].str()), KitColors::white, KitColors::ink, true, QColor()}};
    };
    spec.lines = [](const json::object &t) { return QStringList{dueText(t, QStringLiteral("No deadline"))}; };
    // Ids are compared because m_selected is a copy and a reload replaces the records behind the
    // cards.
    spec.highlight = [this](const json::object &t) { return m_selected && J(*m_selected)["id"].str() == J(t)["id"].str(); };
    spec.onTap = [this](int, const json::object &t) { selectTask(t); };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("tasks"));
    leftCol->addWidget(m_list);
    columns->addWidget(left, 1, Qt::AlignTop);

    auto *detail = new QWidget;
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    // Stretch 2 against the list's 1 gives the details about two thirds of the width.
    columns->addWidget(detail, 2, Qt::AlignTop);
    page->addStretch(1);

    // Made once and moved in and out of the details by renderDetail(), so a half-typed comment
    // outlives a redraw. The post button is rebuilt each time, so it is looked up by name here; a
    // stored pointer would dangle. With no task selected there may be no such button, hence the
    // check.
    m_commentInput = tf({.hint = QStringLiteral("Add a comment..."), .lines = 3, .onChanged = [this](const QString &) {
                             if (auto *postButton = findChild<QPushButton *>(QStringLiteral("postComment")))
                                 postButton->setEnabled(!m_commentInput->text().trimmed().isEmpty());
                         }});
    m_commentInput->setObjectName(QStringLiteral("comment"));
    // The screen owns the field while no details card holds it.
    m_commentInput->setParent(this);
    m_commentInput->hide();
    // The list, the texts, the bar and the comment field must all exist by now, since render()
    // touches each of them.
    render();
    spawn(this, init());
}

TasksScreen::~TasksScreen() = default;

// Builds the query from its arguments alone. With mine off, no site, status DONE and priority ALL
// it holds assignedToMe=0 and status=DONE.
Query TasksScreen::taskQuery(bool mine, const std::optional<QString> &siteId, const QString &status, const QString &priority)
{
    Query query;
    query.add(QStringLiteral("assignedToMe"), mine ? QStringLiteral("1") : QStringLiteral("0"));
    query.addIfSet(QStringLiteral("siteId"), siteId);
    if (status != QLatin1String("ALL"))
        query.add(QStringLiteral("status"), status);
    if (priority != QLatin1String("ALL"))
        query.add(QStringLiteral("priority"), priority);
    return query;
}

// The site is settled before the list is asked for, because load() reads m_siteId when it builds
// the query. If a filter is changed during that wait, its load goes out without the site, and the
// load started here takes a later ticket and replaces it.
QCoro::Task<void> TasksScreen::init()
{
    // No site selector: the first site, when the list can be read; without one, no siteId.
    const QString site = co_await guarded(this, firstSiteIdIfAny(api()));
    if (!site.isEmpty())
        m_siteId = site;
    co_await guarded(this, load());
}

// Sends the filters as they stand at the call. A failure keeps the old tasks and shows its
// message. An overtaken load returns with m_loading still true, since the newer one will clear it.
QCoro::Task<void> TasksScreen::load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    render();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/tasks", taskQuery(m_mine, m_siteId, m_status, m_priority)));
    Outcome<json::object> got = co_await std::move(reading);
    // A reply overtaken by a newer load of the list is dropped.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        // A new record set replaces the old one instead of changing it in place: m_list was handed
        // the old pointer, and render() gives it the new one.
        m_tasks = std::make_shared<const Records>(rows(std::move(*got.value)));
        // Clears any earlier text too, so "Task updated" from setStatus() stands only until the
        // reload succeeds.
        m_message.reset();
    } else {
        m_message = attemptMessage(got.failure);
    }
    m_loading = false;
    render();
    Q_EMIT loaded();
}

// The task is copied before anything else, since the reference may point into records that a
// reload replaces. The comments are emptied before render(), so the previous task's comments never
// stand under the new header; the heading reads "Comments (0)" until the reply is in.
void TasksScreen::selectTask(const json::object &task)
{
    m_selected = task;
    m_comments.clear();
    render();
    spawn(this, loadComments(J(task)["id"].str()));
}

// The id is taken by value because it is needed again after the wait. A failure leaves m_comments
// as it was and puts its text in the message bar.
QCoro::Task<void> TasksScreen::loadComments(QString id)
{
    const LoadTicket::Ticket ticket = m_commentLoads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/tasks/{}/comments", id)));
    Outcome<json::object> got = co_await std::move(reading);
    // The comments of a task no longer selected are not shown under another's header.
    if (!m_commentLoads.isNewest(ticket) || !m_selected || J(*m_selected)["id"].str() != id)
        co_return;
    if (got.value)
        m_comments = rows(std::move(*got.value));
    else
        m_message = attemptMessage(got.failure);
    render();
    Q_EMIT commentsLoaded();
}

// Takes its texts by value because the button that started it is dropped by the next redraw. A
// failure's text arrives through the second callback, so the failing branch only has to render;
// the selected task keeps its old status.
QCoro::Task<void> TasksScreen::setStatus(QString id, QString status)
{
    const bool done = co_await guarded(this, attempt(this, [this, id, status] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/tasks/{}", id), json::value(jobject({{"status", status}}))));
    }, [this](const QString &text) { m_message = text; }));
    if (!done) {
        render();
        co_return;
    }
    // Another card may have been chosen while the call ran, so the id is compared with the present
    // selection before the copy is changed.
    m_message = QStringLiteral("Task updated");
    // The detail changes at once; the reloaded list may no longer hold the task.
    if (m_selected && J(*m_selected)["id"].str() == id)
        (*m_selected)["status"] = json::value_from(status);
    // Drawn before the reload so the header buttons follow the new status without waiting for the
    // list: after DONE both are gone.
    render();
    co_await guarded(this, load());
}

// Text and task id are read before the wait, so the request and the reload of the comments name
// the task that was selected at the press. Trimming serves only the test for emptiness; the
// comment is sent with its spaces as typed.
QCoro::Task<void> TasksScreen::post()
{
    const QString text = m_commentInput->text();
    if (text.trimmed().isEmpty() || !m_selected)
        co_return;
    const QString id = J(*m_selected)["id"].str();
    const bool done = co_await guarded(this, attempt(this, [this, id, text] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/tasks/{}/comments", id), json::value(jobject({{"body", text}}))));
    }, [this](const QString &failure) { m_message = failure; }));
    if (!done) {
        render();
        co_return;
    }
    // Cleared only after a success, so a comment that failed to send stays in the field for
    // another try.
    m_commentInput->setText(QString());
    render();
    co_await guarded(this, loadComments(id));
}

// Brings the page in line with the members and starts no request itself. It may run at any time
// after the constructor has built the widgets, also in the middle of a load.
void TasksScreen::render()
{
    m_messageBar->setMessage(m_message);
    // The switch: a filled "Yes" while on, an outlined "No" while off.
    dropContents(m_mineRow);
    // Built anew because text and fill are given to btn() at creation. The handler captures no
    // value of m_mine, so it flips the one current at the click, and load() then reads the new
    // one.
    QPushButton *mine = btn(m_mine ? QStringLiteral("Yes") : QStringLiteral("No"), [this] {
        m_mine = !m_mine;
        render();
        spawn(this, load());
    }, {.primary = m_mine});
    mine->setObjectName(QStringLiteral("mine"));
    m_mineRow->addWidget(mine);
    // Exactly one of loading text, empty text and list is visible. While loading, the list is
    // hidden even though m_tasks still holds the rows of the last load.
    m_loadingText->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_tasks->empty());
    m_list->setVisible(!m_loading && !m_tasks->empty());
    m_list->setRows(m_tasks);
    // Must follow setRows(), so that the height is that of the new rows and not of the last ones.
    m_list->setFixedHeight(m_list->cardsHeight());
    renderDetail();
}

// Rebuilds the right column from m_selected and m_comments. Without a selection it shows a hint
// and returns, leaving the comment field hidden under the screen with its text intact.
void TasksScreen::renderDetail()
{
    // Comes before the field is hidden, because Qt takes the focus away from a widget that is
    // hidden.
    KeepFocus keep(this);
    m_commentInput->hide();
    // Must come before dropContents(): the field sits inside the old card and would be destroyed
    // with it, and the typed text too. Hidden, it does not show up loose on the screen while no
    // layout holds it.
    m_commentInput->setParent(this);
    dropContents(m_detail);
    if (!m_selected) {
        QWidget *box = noteBox(10, QMargins(24, 40, 24, 40));
        QLabel *icon = new QLabel;
        icon->setPixmap(KitIcons::icon(Icon::Mail, KitColors::faintText).pixmap(48, 48));
        icon->setAlignment(Qt::AlignCenter);
        columnOf(box)->addWidget(icon);
        QLabel *hint = kitText(QStringLiteral("Select a task to view details and comments"), TextRole::Hint);
        hint->setAlignment(Qt::AlignCenter);
        columnOf(box)->addWidget(hint);
        m_detail->addWidget(box);
        return;
    }
    const json::object &t = *m_selected;
    const J task(t);
    // A copy, not a view into m_selected: the button handlers capture it and run long after this
    // method, when another task may be selected.
    const QString id = task["id"].str();
    const QString status = task["status"].str();
    QWidget *body = column(12);
    body->setObjectName(QStringLiteral("detail"));
    QVBoxLayout *col = columnOf(body);
    auto *head = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    auto *kind = new QHBoxLayout;
    QLabel *entity = webBadge(task["entity_type"].str(), KitColors::runningBlue, KitColors::white, false);
    entity->setObjectName(QStringLiteral("entityType"));
    kind->addWidget(entity);
    QLabel *entityId = kitText(task["entity_id"].str(), TextRole::Note);
    entityId->setObjectName(QStringLiteral("entityId"));
    kind->addWidget(entityId);
    kind->addStretch(1);
    names->addLayout(kind);
    QLabel *title = kitText(task["title"].str(), TextRole::NameTitle);
    title->setObjectName(QStringLiteral("taskTitle"));
    title->setWordWrap(true);
    names->addWidget(title);
    head->addLayout(names, 1);
    if (status != QLatin1String("IN_PROGRESS") && status != QLatin1String("DONE")) {
        QPushButton *start = btn(QStringLiteral("Start Task"), [this, id] { spawn(this, setStatus(id, QStringLiteral("IN_PROGRESS"))); },
                                 {.primary = true});
        start->setObjectName(QStringLiteral("startTask"));
        head->addWidget(start, 0, Qt::AlignTop);
    }
    if (status != QLatin1String("DONE")) {
        QPushButton *done = btn(QStringLiteral("Mark Done"), [this, id] { spawn(this, setStatus(id, QStringLiteral("DONE"))); },
                                {.color = KitColors::green, .icon = KitIcons::icon(Icon::Check, KitColors::green)});
        done->setObjectName(QStringLiteral("markDone"));
        head->addWidget(done, 0, Qt::AlignTop);
    }
    col->addLayout(head);
    col->addWidget(kitRule());
    col->addWidget(caption(QStringLiteral("DESCRIPTION")));
    const QString description = task["description"].str();
    QLabel *text = kitText(description.isEmpty() ? QStringLiteral("No description provided.") : description, TextRole::Body);
    text->setObjectName(QStringLiteral("description"));
    text->setWordWrap(true);
    col->addWidget(text);
    QWidget *facts = noteBox(8);
    // Makes one cell, caption in capitals over the value, and leaves placing it to the caller. The
    // name becomes the value label's object name.
    auto pair = [&](const QString &label, const QString &value, const char *name) {
        QWidget *cell = column(2);
        columnOf(cell)->addWidget(caption(label.toUpper()));
        QLabel *v = kitText(value, TextRole::Value);
        v->setObjectName(QString::fromLatin1(name));
        columnOf(cell)->addWidget(v);
        return cell;
    };
    // The email comes first, then the role, then the fixed text: a task given to a role and to no
    // person shows the role.
    QString assigned = task["assigned_to_email"].str();
    if (assigned.isEmpty())
        assigned = task["assigned_role"].str();
    if (assigned.isEmpty())
        assigned = QStringLiteral("Unassigned");
    auto *line1 = new QHBoxLayout;
    line1->addWidget(pair(QStringLiteral("Created By"), task["created_by_email"].str(), "createdBy"), 1);
    line1->addWidget(pair(QStringLiteral("Assigned To"), assigned, "assignedTo"), 1);
    auto *line2 = new QHBoxLayout;
    line2->addWidget(pair(QStringLiteral("Status"), spacedStatus(status), "detailStatus"), 1);
    line2->addWidget(pair(QStringLiteral("Due Date"), dueText(t, QStringLiteral("Not set")), "dueDate"), 1);
    columnOf(facts)->addLayout(line1);
    columnOf(facts)->addLayout(line2);
    col->addWidget(facts);
    // Counts the comments held here, so it reads 0 while the first reply is awaited or after it
    // failed.
    QWidget *commentsHead = heading(QStringLiteral("Comments (%1)").arg(m_comments.size()), KitIcons::icon(Icon::Mail, KitColors::grey));
    commentsHead->setObjectName(QStringLiteral("commentsHeading"));
    col->addWidget(commentsHead);
    // Drawn in the order of the reply; nothing is sorted here.
    for (const json::object &c : m_comments) {
        const J comment(c);
        QWidget *box = noteBox(4);
        box->setObjectName(QStringLiteral("commentBox"));
        auto *top = new QHBoxLayout;
        QLabel *author = kitText(comment["author_first_name"].str() + QLatin1Char(' ') + comment["author_last_name"].str(), TextRole::Value);
        author->setObjectName(QStringLiteral("author"));
        top->addWidget(author, 1);
        QLabel *when = kitText(md(comment["created_at"]), TextRole::Note);
        when->setObjectName(QStringLiteral("commentTime"));
        top->addWidget(when);
        columnOf(box)->addLayout(top);
        QLabel *bodyText = kitText(comment["body"].str(), TextRole::Body);
        bodyText->setWordWrap(true);
        columnOf(box)->addWidget(bodyText);
        col->addWidget(box);
    }
    // Adding the field to the layout makes it a child of the new card; it was hidden above, so it
    // has to be shown again.
    col->addWidget(m_commentInput);
    m_commentInput->show();
    QPushButton *postButton = btn(QStringLiteral("Post Comment"), [this] { spawn(this, post()); }, {.primary = true});
    // The comment field's change handler finds the button by this name, so the two must stay the
    // same.
    postButton->setObjectName(QStringLiteral("postComment"));
    // The change handler runs only on a change, so a text kept across a redraw has to enable the
    // new button here.
    postButton->setEnabled(!m_commentInput->text().trimmed().isEmpty());
    col->addWidget(postButton);
    swapView(m_detail, nullptr, webCard(body, 18)); // shown at once, so the comment typed in has its focus back
}
