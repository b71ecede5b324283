/*
 * Shows visits as cards, narrowed by status, period, department and search text, and opens one in
 * a workspace stacked over the list. Changing the status, department or a preset period sends a
 * request through _load, which stores the records and a parallel table of facts; the search works
 * on those facts without a request. redraw copies member state into the widgets, so handlers
 * change a member and then call redraw or _load. buildList has to run before the first redraw,
 * which writes to the widgets it makes.
 */
#include "screens/visits/visits_screen.h"
#include "core/clock_text.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/visit_look.h"
#include "kit/web_ui.h"
#include "screens/visits/visit_flow.h"
#include "screens/visits/visit_workspace.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These keys serve as chip identity, as part of the object name and, for real statuses, as the
// query value. ALL and TRIAGE_SKIPPED are not sent as a status: queueQuery leaves the first out
// and turns the second into its own parameter.
const QStringList kStatusChips{
    QStringLiteral("ALL"),           QStringLiteral("REGISTERED"),      QStringLiteral("WAITING_NURSE"),
    QStringLiteral("IN_TRIAGE"),     QStringLiteral("WAITING_DOCTOR"),  QStringLiteral("IN_CONSULT"),
    QStringLiteral("LAB_REQUESTED"), QStringLiteral("WAITING_BILLING"), QStringLiteral("CLOSED"),
    QStringLiteral("TRIAGE_SKIPPED"),
};

// The first text is the mode kept in m_dateMode. "48" and "72" are also sent unchanged as the
// number of hours, so another hour period needs just a row here; a mode that is not a number needs
// its own branch in queueQuery.
const QList<QPair<QString, QString>> kPeriods{
    {QStringLiteral("today"), QStringLiteral("Today")},   {QStringLiteral("48"), QStringLiteral("Last 48h")},
    {QStringLiteral("72"), QStringLiteral("Last 72h")},   {QStringLiteral("all"), QStringLiteral("All Time")},
    {QStringLiteral("custom"), QStringLiteral("Custom Date")},
};

QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// A status chip's label; the selected "Triage Skipped" chip counts the visits held.
QString chipLabel(const QString &key, bool selected, qsizetype held)
{
    if (key == QLatin1String("TRIAGE_SKIPPED")) {
        // The count is shown only while the chip is chosen, because the visits held then are the
        // ones this filter kept. Seven visits give "Triage Skipped (7)"; none gives the plain
        // label.
        if (selected && held != 0)
            return QStringLiteral("Triage Skipped (%1)").arg(held);
        return QStringLiteral("Triage Skipped");
    }
    return statusWords(key);
}

} // namespace

// The list page is built and drawn before _boot starts, so the screen appears with its controls
// while the first request is still to come.
VisitsScreen::VisitsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_listPage = buildList();
    m_stack->addWidget(m_listPage);
    redraw();
    spawn(this, _boot());
}

QWidget *VisitsScreen::buildList()
{
    // The page scrolls as a whole and each list is as tall as its cards, so none is cut.
    auto *page = new QWidget;
    QVBoxLayout *layout = scrollingPage(page);
    layout->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(webTitle(QStringLiteral("Today's Visit Queue")), 1);
    auto *refresh = btn(QString(), [this] { spawn(this, _load()); });
    refresh->setIcon(KitIcons::icon(Icon::Sync, KitColors::grey));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refresh"));
    titleRow->addWidget(refresh);
    // One create at a time: a double press opens one dialog and makes one visit.
    auto *add = btn(QStringLiteral("New Visit"), nullptr,
                    BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newVisit"));
    add->setEnabled(true);
    m_creating.attach(add, this, [this] { return _newVisit(); });
    titleRow->addWidget(add);
    layout->addLayout(titleRow);

    m_message = messageBar(std::nullopt);
    layout->addWidget(m_message);

    auto *filterRow = new QHBoxLayout;
    // Starts with the one entry that needs no data. The departments are added by
    // rebuildDepartments once their request has been answered.
    m_departmentBox = dd(QStringLiteral("ALL"), {{QStringLiteral("ALL"), QStringLiteral("All Departments")}},
                         [this](std::optional<QString> v) { setDepartment(v.value_or(QStringLiteral("ALL"))); });
    m_departmentBox->setObjectName(QStringLiteral("departmentFilter"));
    filterRow->addWidget(m_departmentBox);
    m_searchField = tf(TfOptions{.hint = QStringLiteral("Search patient name or number..."),
                                 .onChanged = [this](const QString &t) { setSearch(t); }});
    m_searchField->setObjectName(QStringLiteral("search"));
    filterRow->addWidget(m_searchField, 1);
    layout->addLayout(filterRow);

    QList<QWidget *> statusChips;
    for (const QString &key : kStatusChips) {
        auto *chip = new Chip(chipLabel(key, false, 0), key == m_status);
        chip->setObjectName(QStringLiteral("status:") + key);
        if (key == QLatin1String("TRIAGE_SKIPPED"))
            chip->setProperty("tone", "warn"); // amber text while not chosen
        connect(chip, &QPushButton::clicked, this, [this, key] { setStatusFilter(key); });
        m_statusChips.append({key, chip});
        statusChips << chip;
    }
    layout->addWidget(flowRow(statusChips));

    QList<QWidget *> periodRow{kitText(QStringLiteral("Show:"), TextRole::Hint)};
    for (const auto &[key, label] : kPeriods) {
        auto *chip = new Chip(label, key == m_dateMode);
        chip->setObjectName(QStringLiteral("period:") + key);
        connect(chip, &QPushButton::clicked, this, [this, key] { setDateMode(key); });
        m_dateChips.append({key, chip});
        periodRow << chip;
    }
    layout->addWidget(flowRow(periodRow));

    // Shown in custom mode alone. Picking a date just fills its button; Apply sends the request,
    // so choosing both ends does not cost a load for each.
    m_customRow = new QWidget;
    auto *custom = new QHBoxLayout(m_customRow);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(kitText(QStringLiteral("From: "), TextRole::Hint));
    m_fromButton = btn(QStringLiteral("Pick"), [this] { spawn(this, pickInto(true)); });
    custom->addWidget(m_fromButton);
    custom->addWidget(kitText(QStringLiteral("To: "), TextRole::Hint));
    m_toButton = btn(QStringLiteral("Pick"), [this] { spawn(this, pickInto(false)); });
    custom->addWidget(m_toButton);
    custom->addWidget(btn(QStringLiteral("Apply"), [this] { spawn(this, _load()); }, BtnOptions{.primary = true}));
    custom->addStretch(1);
    layout->addWidget(m_customRow);

    m_progress = thinProgress(0);
    layout->addWidget(m_progress);

    m_empty = center(QString());
    m_empty->setObjectName(QStringLiteral("emptyText"));
    layout->addWidget(m_empty);

    // One specification serves the open and the closed list, which differ just in the handler set
    // before each is built. That handler must name its own list, since statusMenu uses it to find
    // where the pressed button lies.
    CardSpec spec;
    spec.title = [](const json::object &v) { return _name(v); };
    spec.lineCount = 3;
    spec.lines = [](const json::object &v) {
        const QString first = str(v, "visitCode") + QStringLiteral(" · ") + str(v, "visitType");
        const QString created = str(v, "createdAt");
        // Two lines are certain; a third is added when a doctor, ward or bed is known, for example
        // "→ name    ward · Bed 4". lineCount above allows for that fullest case.
        QStringList lines{first, _time(created) + QStringLiteral("  ") + _ago(created)};
        QStringList extra;
        if (J(v)["toSeeDoctorName"].has())
            extra << QStringLiteral("→ ") + str(v, "toSeeDoctorName");
        QStringList place;
        if (J(v)["ipdWard"].has())
            place << str(v, "ipdWard");
        if (J(v)["ipdBed"].has())
            place << QStringLiteral("Bed ") + str(v, "ipdBed");
        if (!place.isEmpty())
            extra << place.join(QStringLiteral(" · "));
        if (!extra.isEmpty())
            lines << extra.join(QStringLiteral("    "));
        return lines;
    };
    // The next step, in its own colour, after the code and type.
    spec.firstLineTail = [](const json::object &v) {
        QColor colour;
        const QString hint = visitStatusHint(str(v, "status"), &colour);
        return QPair<QString, QColor>(hint, colour);
    };
    spec.avatar = [](const json::object &v) { return CardAvatar{_ini(v), visitStatusTone(str(v, "status"))}; };
    spec.pills = [](const json::object &v) {
        const QString status = str(v, "status");
        const KitColors::Tone tone = visitStatusTone(status);
        QList<Pill> pills{Pill{statusWords(status), tone.bg, tone.fg, false, {}}};
        if (triageSkipped(v))
            pills << Pill{QStringLiteral("Triage skipped"), KitColors::white, triageSkippedInk, true, {}};
        return pills;
    };
    // A send button when the patient has a phone, then the status drop-down.
    spec.buttons = [](const json::object &v) {
        // The order is a contract with cardButton, which gets just the index. With a phone, 0 is
        // the message button and 1 the status; without one, 0 is the status. Both places ask
        // hasPhone, so they must keep using the same test.
        QList<CardButton> buttons;
        if (hasPhone(v))
            buttons << CardButton{.text = QStringLiteral("Send SMS"), .icon = Icon::Send, .iconColor = KitColors::blue};
        const QString status = str(v, "status");
        // A status outside the known ones is labelled with the plain word "status", and the menu
        // can still be opened to set a known one.
        buttons << CardButton{VisitFlow::statuses().contains(status) ? statusWords(status).toLower() + QStringLiteral(" ▾")
                                                                     : QStringLiteral("status ▾")};
        return buttons;
    };
    spec.onTap = [this](int, const json::object &v) { open(str(v, "id")); };
    spec.onButton = [this](int row, const json::object &v, int button) { cardButton(m_openList, row, v, button); };
    m_openList = new CardList(spec);
    m_openList->setObjectName(QStringLiteral("openVisits"));
    layout->addWidget(m_openList);
    m_closedCaption = kitText(QString(), TextRole::Caption);
    layout->addWidget(m_closedCaption);
    spec.onButton = [this](int row, const json::object &v, int button) { cardButton(m_closedList, row, v, button); };
    m_closedList = new CardList(spec);
    m_closedList->setObjectName(QStringLiteral("closedVisits"));
    layout->addWidget(m_closedList);
    return page;
}

// Looks up the site first because queueQuery puts it into the request. The departments are fetched
// in a separate task, so the queue does not wait for them and still loads if they fail.
QCoro::Task<void> VisitsScreen::_boot()
{
    // No site: the queue is read without one.
    auto site = guarded(this, firstSiteIdIfAny(api()));
    const QString id = co_await std::move(site);
    if (!id.isEmpty())
        m_siteId = id;
    // The lambda captures nothing and receives the screen as a parameter, which the coroutine
    // keeps in its frame; the lambda object itself is a temporary that is gone while the task
    // still runs.
    spawn(this, [](VisitsScreen *self) -> QCoro::Task<void> {
        auto departments = outcome(self, self->call(QStringLiteral("GET"), ApiPath("/api/departments")));
        Outcome<json::object> reply = co_await std::move(departments);
        if (!reply.value)
            co_return; // only "All Departments" is offered
        self->m_departments = rows(*reply.value);
        self->rebuildDepartments();
    }(this));
    co_await _load();
}

void VisitsScreen::rebuildDepartments()
{
    Options options{{QStringLiteral("ALL"), QStringLiteral("All Departments")}};
    for (const json::object &d : m_departments)
        options.append({str(d, "id"), str(d, "name")});
    // Clearing and refilling the box moves its current index, which would otherwise reach
    // setDepartment and start needless loads.
    QSignalBlocker block(m_departmentBox);
    m_departmentBox->clear();
    for (const auto &[value, label] : options)
        m_departmentBox->addItem(label, value);
    // findData gives -1 when the chosen department is not in the new list; max turns that into 0,
    // the "All Departments" entry.
    m_departmentBox->setCurrentIndex(std::max(0, m_departmentBox->findData(m_department)));
}

// Turns the filters into request parameters, leaving out those set to ALL. The triage-skipped
// filter with "48" sends triage_skipped=true and hours=48. The search text is not among them,
// since shown applies it to the visits already held.
Query VisitsScreen::queueQuery() const
{
    Query query;
    if (m_siteId)
        query.add(QStringLiteral("site_id"), *m_siteId);
    if (m_status == QLatin1String("TRIAGE_SKIPPED"))
        query.add(QStringLiteral("triage_skipped"), "true");
    else if (m_status != QLatin1String("ALL"))
        query.add(QStringLiteral("status"), m_status);
    if (m_department != QLatin1String("ALL"))
        query.add(QStringLiteral("department_id"), m_department);
    if (m_dateMode == QLatin1String("today")) {
        query.add(QStringLiteral("date"), _today());
    } else if (m_dateMode == QLatin1String("custom")) {
        // Either end may be blank and is then left out, so a range can be open on one side; with
        // both blank no date limit is sent.
        query.addIfNotBlank(QStringLiteral("dateFrom"), m_dateFrom);
        query.addIfNotBlank(QStringLiteral("dateTo"), m_dateTo);
    } else if (m_dateMode != QLatin1String("all")) {
        query.add(QStringLiteral("hours"), m_dateMode);
    }
    return query;
}

// Fetches the queue for the present filters. The redraw before the request shows the chosen chips
// and the progress bar at once. On failure the earlier visits stay on screen beneath the error
// message.
QCoro::Task<void> VisitsScreen::_load()
{
    // Only the newest load's reply is applied, and the loading flag follows that load.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    const bool triageFilter = m_status == QLatin1String("TRIAGE_SKIPPED");
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits"), queueQuery()));
    Outcome<json::object> reply = co_await std::move(request);
    // An outdated reply leaves without touching m_loading, because the newer load is still running
    // and will clear the flag itself.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (reply.value) {
        Records loaded = rows(std::move(*reply.value), {QStringLiteral("data"), QStringLiteral("rows")});
        if (triageFilter) {
            Records kept;
            for (json::object &v : loaded) {
                // The reply is filtered again here, and strictly: hasTriage must be a real boolean
                // false and the status past triage. A record where the flag is missing or of
                // another type is dropped.
                const J has = J(v)["hasTriage"];
                if (has.value() && has.value()->is_bool() && !has.flag() && VisitFlow::pastTriage(str(v, "status")))
                    kept.push_back(std::move(v));
            }
            loaded = std::move(kept);
        }
        // m_facts runs parallel to the visits: entry i describes record i, and shown returns such
        // indexes for the lists. Both are replaced without a wait in between, and the facts are
        // read before the records are moved away below.
        m_facts.clear();
        m_facts.reserve(loaded.size());
        for (const json::object &v : loaded) {
            // A query matches within one part (the parts' lines keep it from spanning two).
            const J patient = J(v)["patient"];
            // First and last name are joined by a space, so a full name can be typed; the codes
            // stand on lines of their own. Without a patient object just the visit code can be
            // searched.
            QString haystack = patient.isObject()
                                   ? foldedJoin({patient["firstName"], patient["lastName"]}, ' ') + QLatin1Char('\n')
                                         + foldedJoin({patient["patientCode"], J(v)["visitCode"]}, '\n')
                                   : foldedJoin({J(v)["visitCode"]}, '\n');
            m_facts.push_back(Facts{std::move(haystack), J(v)["isIPD"].flag(), str(v, "status") == QLatin1String("CLOSED")});
        }
        m_visits = std::make_shared<const Records>(std::move(loaded));
        m_error.reset();
    } else {
        m_error = failureText(reply.failure);
    }
    m_loading = false;
    redraw();
}

// Splits the held visits into the two lists as indexes, without copying records. Inpatients are
// left out. Closed visits get their own list just under the ALL filter; when CLOSED itself is
// chosen they fill the main list, which would otherwise be empty.
VisitsScreen::Shown VisitsScreen::shown() const
{
    Shown result;
    const QString query = m_search.trimmed().toLower();
    const bool all = m_status == QLatin1String("ALL");
    for (std::size_t i = 0; i < m_facts.size(); ++i) {
        const Facts &f = m_facts[i];
        if (f.inpatient || (!query.isEmpty() && !f.haystack.contains(query)))
            continue;
        (all && f.closed ? result.closed : result.open).push_back(int(i));
    }
    return result;
}

// Brings the widgets in line with the members and sends no request, so it can be called after any
// change of state.
void VisitsScreen::redraw()
{
    m_message->setMessage(m_error);
    for (const auto &[key, chip] : m_statusChips) {
        chip->setSelected(key == m_status);
        chip->setText(chipLabel(key, key == m_status, qsizetype(m_visits->size())));
    }
    for (const auto &[key, chip] : m_dateChips)
        chip->setSelected(key == m_dateMode);
    m_customRow->setVisible(m_dateMode == QLatin1String("custom"));
    m_fromButton->setText(m_dateFrom.isEmpty() ? QStringLiteral("Pick") : m_dateFrom);
    m_toButton->setText(m_dateTo.isEmpty() ? QStringLiteral("Pick") : m_dateTo);
    m_progress->setVisible(m_loading);

    Shown lists = shown();
    QString empty;
    // While a load runs with nothing held, no text is shown, as "No visits found." would be
    // premature. The second text is for visits that are held but none of which gets into either
    // list.
    if (m_visits->empty() && !m_loading)
        empty = QStringLiteral("No visits found.");
    else if (!m_visits->empty() && lists.open.empty() && lists.closed.empty())
        empty = QStringLiteral("No visits match \"%1\"").arg(m_search);
    m_empty->setText(empty);
    m_empty->setVisible(!empty.isEmpty());
    m_openList->setVisible(!lists.open.empty());
    m_closedCaption->setText(QStringLiteral("Closed (%1)").arg(lists.closed.size()));
    m_closedCaption->setVisible(!lists.closed.empty());
    m_closedList->setVisible(!lists.closed.empty());
    // The index lists are moved away here, so their sizes have to be read before this point. The
    // heights follow after setRows because they depend on the new cards.
    m_openList->setRows(m_visits, std::move(lists.open));
    m_closedList->setRows(m_visits, std::move(lists.closed));
    m_openList->setFixedHeight(m_openList->cardsHeight());
    m_closedList->setFixedHeight(m_closedList->cardsHeight());
}

void VisitsScreen::setStatusFilter(const QString &key)
{
    m_status = key;
    spawn(this, _load());
}

// A preset period loads at once. Custom just reveals its date row and leaves the present visits in
// place until Apply is pressed.
void VisitsScreen::setDateMode(const QString &mode)
{
    m_dateMode = mode;
    if (mode == QLatin1String("custom"))
        redraw();
    else
        spawn(this, _load());
}

void VisitsScreen::setDepartment(const QString &id)
{
    m_department = id;
    spawn(this, _load());
}

// No request is sent: each change narrows the visits already held, so typing gets an immediate
// answer.
void VisitsScreen::setSearch(const QString &text)
{
    m_search = text;
    redraw();
}

// Fills the start or the end of the custom range. A cancelled picker leaves the earlier date as it
// was.
QCoro::Task<void> VisitsScreen::pickInto(bool from)
{
    auto pick = guarded(this, pickDate(from ? m_dateFrom : m_dateTo));
    const std::optional<QString> picked = co_await std::move(pick);
    if (!picked)
        co_return;
    (from ? m_dateFrom : m_dateTo) = *picked;
    redraw();
}

// Offers the known statuses under the pressed button, with the present one ticked. The actions
// hold their own copies of the visit, since exec runs an event loop in which a finishing load may
// replace the records.
void VisitsScreen::statusMenu(CardList *list, int row, const json::object &visit)
{
    QMenu menu(this);
    const QString current = str(visit, "status");
    for (const QString &status : VisitFlow::statuses()) {
        QAction *action = menu.addAction(statusWords(status).toLower());
        action->setCheckable(true);
        action->setChecked(status == current);
        connect(action, &QAction::triggered, this, [this, visit, status] { changeStatus(visit, status); });
    }
    const QRect at = list->actionRect(list->model()->index(row, 0));
    menu.exec(list->viewport()->mapToGlobal(at.bottomLeft()));
}

void VisitsScreen::cardButton(CardList *list, int row, const json::object &visit, int button)
{
    // The send button comes first when there is one; the status drop-down is always last.
    if (hasPhone(visit) && button == 0)
        spawn(this, _sms(J(visit)["patient"].object()));
    else
        statusMenu(list, row, visit);
}

bool VisitsScreen::hasPhone(const json::object &visit)
{
    const J patient = J(visit)["patient"];
    return patient.isObject() && !patient["phone"].str().isEmpty();
}

void VisitsScreen::changeStatus(const json::object &visit, const QString &status)
{
    // Choosing the ticked status again changes nothing, so no request is sent.
    if (status == str(visit, "status"))
        return;
    spawn(this, changeStatusTask(str(visit, "id"), status));
}

// The outcome of the update is not looked at before reloading: after a success or a reported
// failure the queue is fetched again, so the cards show the status the server holds.
QCoro::Task<void> VisitsScreen::changeStatusTask(QString visitId, QString status)
{
    auto step = guarded(this, run(
                                  [this, visitId, status]() -> QCoro::Task<void> {
                                      return [](DesktopApi *api, QString id, QString to) -> QCoro::Task<void> {
                                          co_await api->updateVisitStatus(id, to);
                                      }(api(), visitId, status);
                                  },
                                  QStringLiteral("Status updated to ") + statusWords(status)));
    co_await std::move(step);
    co_await _load();
}

// Replaces an open workspace, if there is one, so at most one is held at a time. The callback
// given to the new workspace brings the list page back and reloads the queue, because the visit
// may have changed meanwhile.
void VisitsScreen::open(const QString &visitId)
{
    if (visitId.isEmpty())
        return;
    closeWorkspace();
    m_selected = visitId;
    m_workspace = new VisitWorkspace(api(), visitId, m_role.value_or(QString()), [this] {
        // Leaving happens from inside the workspace's own handlers: remove it once they return.
        closeWorkspace();
        m_selected.reset();
        m_stack->setCurrentWidget(m_listPage);
        redraw();
        spawn(this, _load());
    });
    m_stack->addWidget(m_workspace);
    m_stack->setCurrentWidget(m_workspace);
}

// Does nothing when no workspace is open. deleteLater puts the deletion off until control is back
// in the event loop, while the pointer is cleared at once so that later calls do not see the old
// workspace.
void VisitsScreen::closeWorkspace()
{
    if (m_workspace) {
        m_stack->removeWidget(m_workspace);
        m_workspace->hide();
        m_workspace->deleteLater();
        m_workspace = nullptr;
    }
}

QString VisitsScreen::_name(const json::object &visit)
{
    const J patient = J(visit)["patient"];
    if (patient.isObject())
        return patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str();
    return str(visit, "patientId");
}

// The avatar's letters: the first of each name in capitals, so "ann" and "lee" give "AL". A
// missing name gives a blank in its place, and a visit without a patient object gives a question
// mark.
QString VisitsScreen::_ini(const json::object &visit)
{
    const J patient = J(visit)["patient"];
    if (!patient.isObject())
        return QStringLiteral("?");
    const QString first = patient["firstName"].str();
    const QString last = patient["lastName"].str();
    return (QString(first.isEmpty() ? QChar(' ') : first.at(0)) + (last.isEmpty() ? QChar(' ') : last.at(0))).toUpper();
}

QString VisitsScreen::_time(const QString &value) { return timeOfDay(value); }

// Gives the age in whole units, rounded down: 59 seconds is "just now", 90 minutes "1 h ago", 1439
// minutes "23 h ago" and 1440 "1 d ago". A time in the future also reads "just now", since its
// minutes fall below 1. Text that is not a date gives an empty string.
QString VisitsScreen::_ago(const QString &value, const QDateTime &now)
{
    const std::optional<QDateTime> at = parseDate(value);
    if (!at)
        return {};
    const qint64 minutes = at->secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QStringLiteral("%1 min ago").arg(minutes);
    if (minutes < 1440)
        return QStringLiteral("%1 h ago").arg(minutes / 60);
    return QStringLiteral("%1 d ago").arg(minutes / 1440);
}

// The calendar day by this computer's clock and time zone, in the form the date parameter is sent.
QString VisitsScreen::_today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Decides the "Triage skipped" pill. A missing triage counts just when the status is past that
// stage, so a visit still waiting for the nurse is not marked.
bool VisitsScreen::triageSkipped(const json::object &visit)
{
    return !J(visit)["hasTriage"].flag() && VisitFlow::pastTriage(str(visit, "status"));
}
