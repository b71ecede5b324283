// The requests queue. No timer: it loads when it opens, on Refresh, on a filter change and after a
// status change; the newest load wins. The detail view shows the record as it was tapped, changed
// only by the status a move wrote.
#include "screens/frontdesk/appointments_queue_screen.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/table_card.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/appointment_record.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Draws a site's appointments as a filterable table and one tapped record as a detail page, the
// two pages of one stack. The members hold the state and render() paints the message, count, rows
// and visible page from them, so a handler changes a member first and then renders or loads.
// init() finds the site before its own load() asks for rows, and rebuilds the filter row once the
// departments are in. setStatus() sends a move, patches the tapped copy and then reloads the list,
// which is held apart from that copy.
QString patientOf(const json::object &appointment)
{
    const QString name = pname(jm(jf(appointment, "patient")));
    return name.isEmpty() ? QStringLiteral("Unknown Patient") : name;
}

// May come back empty; the Provider column then puts "No Provider" in its place.
QString providerOf(const json::object &appointment) { return J(appointment)["provider"]["displayName"].str(); }

// One labelled tile of the detail view, returned without a parent for the caller to lay out. The
// label also forms the object name, so "Site" gives "kv:Site", and the text inside is named
// "value" in each tile.
QWidget *kv(const QString &label, const QString &value)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("kv:") + label);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(2);
    column->addWidget(kitText(label, TextRole::Hint));
    auto *shown = kitText(value.isEmpty() ? QStringLiteral("—") : value, TextRole::Value);
    shown->setObjectName(QStringLiteral("value"));
    column->addWidget(shown);
    box->setMinimumWidth(150);
    return box;
}

} // namespace

// Any status outside the three named ones turns red: CANCELLED and NO_SHOW, but also an empty or
// unknown code. The table badge and the detail badge both take their colours from here, so they
// agree.
QPair<QColor, QColor> AppointmentsQueueScreen::statusColors(const QString &status)
{
    using namespace KitColors::Tones;
    const KitColors::Tone tone = status == QLatin1String("CONFIRMED")   ? blue
                                 : status == QLatin1String("COMPLETED") ? green
                                 : status == QLatin1String("REQUESTED") ? grey
                                                                        : red;
    return {tone.bg, tone.fg};
}

// Builds each widget that render() dereferences before calling it: the message bar, the count
// badge (made in renderDepartments()), the table and the two pages.
AppointmentsQueueScreen::AppointmentsQueueScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    m_views = new QStackedWidget;

    auto *listView = new QWidget;
    auto *list = new QVBoxLayout(listView);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Appointments Queue"), QStringLiteral("Requested, confirmed and completed appointments")), 1);
    header->addWidget(btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)}),
                      0, Qt::AlignTop);
    list->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    list->addWidget(m_messageBar);

    m_filters = new QWidget;
    auto *filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(12);
    list->addWidget(m_filters);
    // Runs before any department is known, so the row starts with "All Departments" alone. It also
    // creates m_count, which render() needs.
    renderDepartments();

    QList<Column> columns{
        {.header = QStringLiteral("Patient"), .flex = 4, .text = [](const json::object &a) { return patientOf(a); }, .bold = true},
        {.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &a) {
             const QString name = providerOf(a);
             return name.isEmpty() ? QStringLiteral("No Provider") : name;
         }},
        {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &a) { return jtext(jf(a, "appointmentType")); }},
        {.header = QStringLiteral("Scheduled"), .flex = 3, .text = [](const json::object &a) { return jd(jf(a, "scheduledFor"), true); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &a) { return Appointment::status(a); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &a) { return statusColors(Appointment::status(a)); },
         .labels = {QStringLiteral("REQUESTED"), QStringLiteral("CONFIRMED"), QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED"),
                    QStringLiteral("NO_SHOW")}},
    };
    m_list = new TableCard(QStringLiteral("No appointments found"), columns);
    m_list->setObjectName(QStringLiteral("queue"));
    // The row number is an index into m_appointments, which works because render() hands the table
    // that same list. The bounds check drops a tap that matches no record.
    m_list->table()->setOnTap([this](int row) {
        if (row < 0 || size_t(row) >= m_appointments->size())
            return;
        // A copy, not a reference: a later load swaps the whole list out, and the open detail must
        // outlive it.
        m_selected = m_appointments->at(size_t(row));
        render();
    });
    list->addWidget(m_list);
    list->addStretch(1);
    m_views->addWidget(listView);

    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("detail"));
    // The layout attaches itself to m_detail; renderDetail() fetches it from there and refills it.
    new QVBoxLayout(m_detail);
    m_detail->layout()->setContentsMargins(0, 0, 0, 0);
    // Added second, so it is index 1 and the list is index 0. render() picks the page by these
    // numbers.
    m_views->addWidget(m_detail);
    page->addWidget(m_views);
    page->addStretch(1);

    render();
    // Started last because a QCoro task runs at once up to its first suspension, so the widgets
    // must already be there.
    spawn(this, init());
}

AppointmentsQueueScreen::~AppointmentsQueueScreen() = default;

// Keeps the text as well as showing it, because the next render() writes m_message to the bar
// again.
void AppointmentsQueueScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    m_messageBar->setMessage(m_message);
}

// Rebuilds the whole filter row, once from the constructor and again when init() has the
// departments. The current choices live in m_department and m_status and are passed to the new
// boxes, so a status picked while the departments were loading survives.
void AppointmentsQueueScreen::renderDepartments()
{
    // The cast holds because the constructor gave m_filters a QHBoxLayout. The box type is needed
    // for adding a widget with a stretch.
    auto *filters = static_cast<QHBoxLayout *>(m_filters->layout());
    // Deleting a layout item does not delete its widget, so both are deleted; otherwise the old
    // boxes would stay on screen under the new ones.
    while (QLayoutItem *item = filters->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // "ALL" is a local marker: load() leaves the parameter out of the query when it sees it.
    Options departments{{QStringLiteral("ALL"), QStringLiteral("All Departments")}};
    for (const json::object &d : m_departments)
        departments.append({jtext(jf(d, "id")), jtext(jf(d, "name"))});
    m_departmentBox = dd(m_department, departments, [this](std::optional<QString> value) {
        m_department = value.value_or(QStringLiteral("ALL"));
        spawn(this, load());
    });
    m_departmentBox->setObjectName(QStringLiteral("departmentFilter"));
    filters->addWidget(m_departmentBox);
    Options statuses{{QStringLiteral("ALL"), QStringLiteral("All Statuses")}};
    for (const char *code : {"REQUESTED", "CONFIRMED", "CANCELLED", "COMPLETED", "NO_SHOW"})
        statuses.append({QString::fromLatin1(code), QString::fromLatin1(code)});
    QComboBox *status = dd(m_status, statuses, [this](std::optional<QString> value) {
        m_status = value.value_or(QStringLiteral("ALL"));
        spawn(this, load());
    });
    status->setObjectName(QStringLiteral("statusFilter"));
    filters->addWidget(status);
    m_count = webBadge(QString::number(m_appointments->size()) + QStringLiteral(" appointments"));
    m_count->setObjectName(QStringLiteral("count"));
    filters->addWidget(m_count);
    // An empty widget with stretch takes the spare width and keeps the filters to the left. Being
    // a widget, it is removed by the loop above like the others.
    filters->addWidget(new QWidget, 1);
}

// Safe to call after any state change, since it reads the members and sends no request. With a
// record selected it also rebuilds the detail page, so a load that ends while the detail is open
// redraws it from the same copy.
void AppointmentsQueueScreen::render()
{
    // load() changes m_message without touching the bar, so the text reaches the screen here.
    m_messageBar->setMessage(m_message);
    m_count->setText(QString::number(m_appointments->size()) + QStringLiteral(" appointments"));
    m_list->setRows(m_appointments);
    m_views->setCurrentIndex(m_selected ? 1 : 0);
    if (m_selected)
        renderDetail();
}

// Needs m_selected to be set; render() checks that before calling. Everything on the page is
// thrown away and built again, so no widget of it may be kept in a member.
void AppointmentsQueueScreen::renderDetail()
{
    QLayout *layout = m_detail->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const json::object a = *m_selected;
    const QString status = jtext(jf(a, "status"));

    auto *back = btn(QStringLiteral("Back to queue"), [this] {
        // With the selection gone, render() just switches pages and skips renderDetail(), so this
        // button is not deleted in the middle of its own click. The old detail widgets stay hidden
        // until the next record is opened.
        m_selected.reset();
        render();
    });
    back->setObjectName(QStringLiteral("back"));
    auto *backRow = new QWidget;
    auto *backLine = new QHBoxLayout(backRow);
    backLine->setContentsMargins(0, 0, 0, 0);
    backLine->addWidget(back);
    backLine->addStretch(1);
    layout->addWidget(backRow);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    auto *name = kitText(patientOf(a), TextRole::NameTitle);
    name->setObjectName(QStringLiteral("patientName"));
    top->addWidget(name, 1);
    const auto [bg, fg] = statusColors(status);
    QLabel *badge = webBadge(status, bg, fg, false);
    badge->setObjectName(QStringLiteral("status"));
    top->addWidget(badge);
    column->addLayout(top);
    auto *patientId = kitText(QStringLiteral("Patient ID: ") + jtext(jf(a, "patientId")), TextRole::Hint);
    patientId->setObjectName(QStringLiteral("patientId"));
    column->addWidget(patientId);

    const QString provider = jtext(jf(jm(jf(a, "provider")), "displayName"));
    const QString department = J(a)["department"]["name"].str();
    QList<QWidget *> tiles{kv(QStringLiteral("Appointment Type"), jtext(jf(a, "appointmentType"))),
                           kv(QStringLiteral("Scheduled For"), jd(jf(a, "scheduledFor"), true)),
                           kv(QStringLiteral("Provider"), provider.isEmpty() ? QStringLiteral("Not assigned") : provider),
                           kv(QStringLiteral("Department"), department.isEmpty() ? QStringLiteral("General") : department),
                           kv(QStringLiteral("Site"), J(a)["site"]["name"].str())};
    // The service tile is left out when the record has no service, whereas the other tiles stay
    // and show a fallback or a dash.
    if (J(a)["service"].has())
        tiles << kv(QStringLiteral("Service"), J(a)["service"]["name"].str());
    column->addWidget(flowRow(tiles, 12, 12));

    const QString reason = jtext(jf(a, "reason"));
    if (!reason.isEmpty()) {
        column->addWidget(kitText(QStringLiteral("Reason for Visit"), TextRole::Hint));
        auto *box = kitText(reason, TextRole::Body);
        box->setObjectName(QStringLiteral("reason"));
        box->setWordWrap(true);
        column->addWidget(webCard(box, 10));
    }
    const QString type = jtext(jf(a, "appointmentType"));
    // Payment is shown for the three remote types when the record carries a payment. An IN_PERSON
    // visit shows none, even if it has one.
    const bool remote = type == QLatin1String("VIDEO") || type == QLatin1String("AUDIO") || type == QLatin1String("CHAT");
    if (remote && J(a)["telemedPayment"].has()) {
        column->addWidget(kitText(QStringLiteral("Payment Status"), TextRole::Hint));
        QLabel *payment = webBadge(jtext(jf(jm(jf(a, "telemedPayment")), "status")));
        payment->setObjectName(QStringLiteral("paymentStatus"));
        auto *line = new QHBoxLayout;
        line->addWidget(payment);
        line->addStretch(1);
        column->addLayout(line);
    }
    column->addWidget(kitRule());

    QList<QWidget *> actions;
    const bool requested = status == QLatin1String("REQUESTED");
    const bool confirmed = status == QLatin1String("CONFIRMED");
    // Makes a click handler for one target status. It keeps the bare pointer, which is fine for
    // the string literals passed below because they live as long as the program.
    auto move = [this](const char *to) { return [this, to] { spawn(this, setStatus(QString::fromLatin1(to))); }; };
    // The moves on offer follow from the status: REQUESTED gives confirm, complete and cancel;
    // CONFIRMED gives complete, cancel and no-show; any other status gives no buttons, and the row
    // is left out.
    if (requested)
        actions << btn(QStringLiteral("Confirm Appointment"), move("CONFIRMED"), {.primary = true});
    if (requested || confirmed) {
        actions << btn(QStringLiteral("Mark Complete"), move("COMPLETED"));
        actions << btn(QStringLiteral("Cancel"), move("CANCELLED"), {.danger = true});
    }
    if (confirmed)
        actions << btn(QStringLiteral("Mark No Show"), move("NO_SHOW"));
    for (QWidget *action : actions)
        m_moving.add(action); // greyed while a move is on its way
    if (!actions.isEmpty())
        column->addWidget(flowRow(actions, 8, 8));
    layout->addWidget(webCard(content, 20));
}

// Runs once, from the constructor, in a fixed order: site, departments, then the first list.
QCoro::Task<void> AppointmentsQueueScreen::init()
{
    auto site = outcome(this, firstSiteId(api()));
    Outcome<QString> siteId = co_await std::move(site);
    // Without a site there is nothing to ask for, so the failure is shown and neither the
    // departments nor the list are requested.
    if (siteId.failure) {
        setMessage(failureText(siteId.failure));
        co_return;
    }
    m_siteId = *siteId.value;
    // Without departments only "All Departments" is offered.
    auto departments = outcome(this, call(QStringLiteral("GET"), "/api/departments"));
    Outcome<json::object> departmentsReply = co_await std::move(departments);
    if (departmentsReply.value) {
        m_departments = rows(*departmentsReply.value);
        renderDepartments();
    }
    auto loading = guarded(this, load());
    co_await std::move(loading);
}

QCoro::Task<void> AppointmentsQueueScreen::load()
{
    // Taken before the request goes out, so tickets follow the order in which loads started and
    // not the order of their replies.
    const LoadTicket::Ticket ticket = m_loads.take();
    Query query;
    query.add(QStringLiteral("site_id"), m_siteId);
    if (m_department != QLatin1String("ALL"))
        query.add(QStringLiteral("department_id"), m_department);
    if (m_status != QLatin1String("ALL"))
        query.add(QStringLiteral("status"), m_status);
    auto request = outcome(this, call(QStringLiteral("GET"), "/api/appointments", query));
    Outcome<json::object> reply = co_await std::move(request);
    // Example: the opening load is still out when the user picks CONFIRMED. The second load takes
    // a newer ticket, so the first reply is dropped whenever it arrives, and so is its failure
    // text.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (reply.value) {
        // A new list replaces the shared pointer; the old one is const and is not edited, so
        // whoever still holds it sees no change.
        m_appointments = std::make_shared<const Records>(rows(std::move(*reply.value)));
        m_message.reset();
    } else {
        // The old rows stay on screen under the failure text.
        m_message = failureText(reply.failure);
    }
    render();
}

QCoro::Task<void> AppointmentsQueueScreen::setStatus(QString status)
{
    if (!m_selected)
        co_return;
    // Read before the wait: the user may go back or open another record while the request is out,
    // and m_selected then no longer names this appointment.
    const QString id = Appointment::id(*m_selected);
    // Lower-cased first, so CONFIRMED goes into the sentence as "confirmed".
    const QString success = QStringLiteral("Appointment ") + Appointment::spaced(status.toLower());
    auto moving = guarded(this, runHeld(
                                    m_moving,
                                    [this, id, status] {
                                        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/appointments/{}/status", id),
                                                                    json::object{{"status", status.toStdString()}}));
                                    },
                                    success));
    // A move that did not go through leaves the detail and the list as they were.
    if (!co_await std::move(moving))
        co_return;
    // The id is compared again so that the new status is not written into another record opened
    // meanwhile. Rendering then swaps the badge and the buttons to match, for example from Confirm
    // to Mark No Show.
    if (m_selected && Appointment::id(*m_selected) == id) {
        (*m_selected)["status"] = status.toStdString();
        render();
    }
    // The reload obeys the filter: under REQUESTED, an appointment just confirmed is asked for no
    // more and can leave the table, while its detail stays open on the patched copy.
    spawn(this, load());
}
