/*
 * Shows the providers of one chosen site and, beside them, the weekly schedules of the selected
 * one, with dialogs and buttons that write changes to the backend. The constructor draws an empty
 * page and starts _init, which loads the sites and departments, picks the first site and then
 * loads its providers. Choosing a site or a provider clears what belonged to the old choice,
 * redraws and starts the matching load. After a write the lists are loaded again, not edited in
 * place. render rebuilds the whole view from the fields, so a changed field shows only after the
 * next render.
 */
#include "screens/orgsetup/providers_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Each string is both the label in the type drop-down and the value sent as providerType. The
// first entry is what a new provider starts with.
const QStringList ProvidersScreen::kProviderTypes = {
    QStringLiteral("DOCTOR"), QStringLiteral("DENTIST"), QStringLiteral("CONSULTANT"),
    QStringLiteral("NURSE"),  QStringLiteral("THERAPIST"), QStringLiteral("IMAGING"),
};

// The position is the number used for dayOfWeek, Sunday 0 to Saturday 6. dayLabel and _addSched
// both index by it, so the order must not change.
const QStringList ProvidersScreen::kDayNames = {
    QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
    QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
};

namespace {

using SetupParts::idOf;
using SetupParts::Redraw;
using SetupParts::iconButton;

} // namespace

ProvidersScreen::ProvidersScreen(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("providersScreen"));
    // render puts its view into this layout, so it has to exist before the first render.
    m_body = SetupParts::pageBody(this, 14);
    render();
    spawn(this, _init());
}

ProvidersScreen::~ProvidersScreen() = default;

QString ProvidersScreen::dayLabel(const json::object &schedule)
{
    // 3.9 becomes 3 and gives "Wed", 9 is held to 6 and gives "Sat", -2 is held to 0 and gives
    // "Sun". The finite test comes first because turning a NaN into an int is undefined; an
    // infinity also ends up as Sunday instead of being clamped.
    const double n = J(schedule)["dayOfWeek"].num();
    const int day = std::isfinite(n) ? int(std::clamp(std::trunc(n), 0.0, 6.0)) : 0;
    return kDayNames.at(day).left(3);
}

QPair<QString, QString> ProvidersScreen::slotPeriod(const QDateTime &start)
{
    // A start of 10:00 in a zone two hours ahead of UTC becomes 08:00 UTC, and the end is 08:00
    // UTC fourteen days later, whatever the local clock does in between.
    const QDateTime from = start.toUTC();
    const QDateTime to = from.addSecs(1'209'600);
    return {from.toString(Qt::ISODateWithMs), to.toString(Qt::ISODateWithMs)};
}

QString ProvidersScreen::selectedId() const
{
    // An empty string means no selection, so code that compares ids after a wait sees a dropped
    // selection as a change too.
    return m_selected ? idOf(*m_selected) : QString();
}

// ---- Loads --------------------------------------------------------------------------------------

QCoro::Task<void> ProvidersScreen::_init()
{
    // Each list on its own: a failed one stays empty and the next still loads.
    if (co_await SetupParts::loadSites(*this, &m_sites) && !m_sites.empty())
        m_siteId = idOf(m_sites.front());
    {
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/departments")));
        const Outcome<json::object> got = co_await std::move(asking);
        if (got.value)
            m_departments = rows(*got.value);
    }
    // Shows the site choice and gives "Add Provider" its handler before the providers have
    // arrived.
    render();
    co_await _load();
}

QCoro::Task<void> ProvidersScreen::_load()
{
    if (m_siteId.isEmpty())
        co_return;
    // The ticket is taken before the request goes out, so a load started later has a newer one and
    // this reply can be told apart as old.
    const LoadTicket::Ticket ticket = m_loads.take();
    // Copied because m_siteId can change while the reply is awaited.
    const QString site = m_siteId;
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/providers"), Query().add(QStringLiteral("site_id"), site)));
    const Outcome<json::object> got = co_await std::move(asking);
    // Only the newest load, for the site still chosen, is shown.
    if (!m_loads.isNewest(ticket) || site != m_siteId)
        co_return;
    // Runs for a failed reply too: m_error feeds the message bar that the following render draws.
    applyRows(got, m_providers, m_error);
    render();
}

QCoro::Task<void> ProvidersScreen::_loadSched()
{
    if (!m_selected) {
        // Makes a reply that is still on its way out of date, so it cannot fill the list again
        // after it was cleared here.
        m_schedLoads.dropAll();
        m_schedules.clear();
        render();
        co_return;
    }
    const LoadTicket::Ticket ticket = m_schedLoads.take();
    // Kept for the test after the wait. The ticket catches an older reply for the same provider;
    // the id catches a provider deselected or replaced meanwhile.
    const QString provider = selectedId();
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/providers/{}/schedules", provider)));
    const Outcome<json::object> got = co_await std::move(asking);
    // A failure keeps what is shown (nothing, for a provider just chosen); a reply for a provider
    // no longer chosen is dropped.
    if (!got.value || !m_schedLoads.isNewest(ticket) || provider != selectedId())
        co_return;
    m_schedules = rows(*got.value);
    render();
}

// ---- Choices ------------------------------------------------------------------------------------

void ProvidersScreen::chooseSite(const QString &siteId)
{
    m_siteId = siteId;
    m_selected.reset();
    m_schedules.clear();
    // A schedule reply for the old selection must not land in the emptied list.
    m_schedLoads.dropAll();
    render();
    spawn(this, _load());
}

void ProvidersScreen::selectProvider(const json::object &provider)
{
    // A copy of the whole record: detailColumn draws from it, so it does not depend on
    // m_providers, which the next load replaces.
    m_selected = provider;
    // Never another provider's schedules (and their "Delete") under this one's name.
    m_schedules.clear();
    // Draws the highlight and the name at once; the schedules follow when _loadSched has its
    // reply.
    render();
    spawn(this, _loadSched());
}

// ---- Actions ------------------------------------------------------------------------------------

QCoro::Task<void> ProvidersScreen::_add()
{
    // render gives the button no handler without a site; this covers a direct call.
    if (m_siteId.isEmpty())
        co_return;
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    form->addWidget(kitText(QStringLiteral("Create a new provider for the selected site."), TextRole::Hint));
    form->addWidget(lbl(QStringLiteral("Display Name")));
    TextField *name = tf({.hint = QStringLiteral("Dr. Name")});
    name->setObjectName(QStringLiteral("displayName"));
    form->addWidget(name);
    // The dialog's redraw function is known only when the dialog asks for its body. The fields are
    // therefore wired to this shared holder now, and the callback at the end puts the real
    // function in it.
    const Redraw again;
    const auto redraw = again.fn;
    connect(name, &TextField::textChanged, body, again);
    form->addWidget(lbl(QStringLiteral("Type")));
    // Shared by the drop-down's handler and the save action, both of which can run after this
    // block's locals would be out of reach. It starts on the same entry the drop-down shows.
    auto type = std::make_shared<QString>(kProviderTypes.first());
    Options types;
    for (const QString &t : kProviderTypes)
        types.append({t, t});
    QComboBox *typePick = dd(*type, types, [type](std::optional<QString> v) {
        if (v)
            *type = *v;
    });
    typePick->setObjectName(QStringLiteral("providerType"));
    form->addWidget(typePick);
    form->addWidget(lbl(QStringLiteral("Department")));
    // Empty until a department is picked, which is what keeps the save button off.
    auto dept = std::make_shared<QString>();
    Options depts{{QString(), QStringLiteral("Select department")}};
    // The departments come for every site the user works at, each site with its own "General
    // OPD": only the chosen site's (and any of no site) are the new provider's to join.
    for (const json::object &d : m_departments)
        if (!J(d)["siteId"].has() || jtext(jf(d, "siteId")) == m_siteId)
            depts.append({idOf(d), J(d)["name"].str()});
    // A pick can turn the save button on or off, so it redraws. The type's handler does not,
    // because the button does not depend on the type.
    QComboBox *deptPick = dd(QString(), depts, [dept, again](std::optional<QString> v) {
        *dept = v.value_or(QString());
        again();
    });
    deptPick->setObjectName(QStringLiteral("department"));
    form->addWidget(deptPick);

    DialogOptions options;
    // The type needs no test: it starts on the first entry and a pick without a value leaves it as
    // it was.
    options.enabled = [name, dept] { return !name->text().isEmpty() && !dept->isEmpty(); };
    // Fixed when the dialog opens, so the provider goes to the site whose departments were
    // offered, even if m_siteId changes before the save.
    const QString site = m_siteId;
    // Stays unset when the site is not among m_sites; the payload then carries organizationId as
    // null instead of leaving the key out.
    std::optional<QString> org;
    for (const json::object &s : m_sites)
        if (idOf(s) == site) {
            org = J(s)["organizationId"].str();
            break;
        }
    Action act = [this, name, type, dept, site, org]() -> QCoro::Task<void> {
        json::object payload = jobject({{"displayName", name->text()}, {"providerType", *type}, {"departmentId", *dept},
                                        {"specialtyId", QString()}, {"siteId", site}});
        payload["organizationId"] = org ? json::value_from(*org) : json::value(nullptr);
        // Held by m_creating, so the buttons added to that guard are off until the request ends.
        // Only a successful save loads the list again, which brings in the new record as the
        // backend stored it.
        auto saving = guarded(this, runHeld(m_creating, [this, payload]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/providers"), json::value(payload)));
        }, QStringLiteral("Provider added")));
        if (co_await std::move(saving))
            co_await _load();
    };
    co_await guarded(this, dialog(QStringLiteral("Add Provider"),
                                  [body, redraw](std::function<void()> r) -> QWidget * {
                                      *redraw = r;
                                      return body;
                                  },
                                  QStringLiteral("Save Provider"), act, options));
}

// Taken by value: the coroutine keeps its own copy across its waits, whatever happens to the row
// or lambda that started it.
QCoro::Task<void> ProvidersScreen::deleteProvider(json::object provider)
{
    const QString id = idOf(provider);
    // Uses run, not runHeld: m_creating is for writes that make records, so a delete does not
    // switch those buttons off.
    auto step = guarded(this, run([this, id]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/admin/providers/{}", id)));
    }, QStringLiteral("Provider deleted")));
    if (!co_await std::move(step))
        co_return;
    // Tested after the wait, because another provider may have been selected meanwhile, and that
    // one's details must stay.
    if (selectedId() == id) {
        m_selected.reset();
        m_schedules.clear();
        m_schedLoads.dropAll();
        // Takes the deleted provider's details off the screen now, without waiting for the list to
        // load.
        render();
    }
    co_await _load();
}

QCoro::Task<void> ProvidersScreen::generateSlots(json::object provider)
{
    const QString id = idOf(provider);
    // The clock is read once and both ends come from that reading, so the period keeps its exact
    // length. Nothing is loaded afterwards, as this page does not show slots.
    const auto [start, end] = slotPeriod(m_clock());
    auto step = guarded(this, runHeld(m_creating, [this, id, start, end]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/providers/{}/generate-slots", id),
                              jobject({{"startDate", start}, {"endDate", end}})));
    }, QStringLiteral("Slots generated for next 14 days")));
    co_await std::move(step);
}

QCoro::Task<void> ProvidersScreen::_addSched()
{
    if (!m_selected)
        co_return;
    // Fixed when the dialog opens: the schedule goes to this provider even if another is selected
    // before the save.
    const QString provider = selectedId();
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    form->addWidget(lbl(QStringLiteral("Day of Week")));
    // Must agree with the "1" given to the drop-down below, or saving without a pick would send a
    // day other than the one shown.
    auto day = std::make_shared<int>(1);
    Options days;
    // An option's value is its index as text, so picking Wednesday gives "3", which the handler
    // turns back into the number 3.
    for (int i = 0; i < kDayNames.size(); ++i)
        days.append({QString::number(i), kDayNames.at(i)});
    QComboBox *dayPick = dd(QStringLiteral("1"), days, [day](std::optional<QString> v) {
        bool ok = false;
        const int n = v ? v->toInt(&ok) : 0;
        // A missing or unreadable value leaves the last good day in place.
        if (ok)
            *day = n;
    });
    dayPick->setObjectName(QStringLiteral("dayOfWeek"));
    form->addWidget(dayPick);
    form->addWidget(lbl(QStringLiteral("Start Time (HH:MM)")));
    TextField *start = tf();
    start->setText(QStringLiteral("08:00"));
    start->setObjectName(QStringLiteral("startTime"));
    form->addWidget(start);
    form->addWidget(lbl(QStringLiteral("End Time (HH:MM)")));
    TextField *end = tf();
    end->setText(QStringLiteral("17:00"));
    end->setObjectName(QStringLiteral("endTime"));
    form->addWidget(end);
    form->addWidget(lbl(QStringLiteral("Slot Duration (minutes)")));
    TextField *minutes = tf({.number = true});
    minutes->setText(QStringLiteral("20"));
    minutes->setObjectName(QStringLiteral("slotMinutes"));
    form->addWidget(minutes);

    Action act = [this, provider, day, start, end, minutes]() -> QCoro::Task<void> {
        bool ok = false;
        // "30" is sent as 30. Empty text or text that is no whole number fails the conversion and
        // sends 20, the value the field starts with.
        const int typed = minutes->text().toInt(&ok);
        json::object payload;
        payload["dayOfWeek"] = *day;
        payload["startTime"] = json::value_from(start->text());
        payload["endTime"] = json::value_from(end->text());
        payload["slotMinutes"] = ok ? typed : 20;
        auto saving = guarded(this, runHeld(m_creating, [this, provider, payload]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/providers/{}/schedules", provider), json::value(payload)));
        }, QStringLiteral("Schedule added")));
        // If another provider is selected by now, the shown list is not touched by this write and
        // needs no load.
        if (co_await std::move(saving) && provider == selectedId())
            co_await _loadSched();
    };
    // The redraw function is ignored because no rule here ties the save button to the fields.
    co_await guarded(this, dialog(QStringLiteral("Add Schedule"), [body](std::function<void()>) -> QWidget * { return body; },
                                  QStringLiteral("Save Schedule"), act));
}

QCoro::Task<void> ProvidersScreen::deleteSchedule(json::object schedule)
{
    const QString id = idOf(schedule);
    auto step = guarded(this, run([this, id]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/admin/provider-schedules/{}", id)));
    }, QStringLiteral("Schedule deleted")));
    // Loads for whichever provider is selected at this moment; with none selected, _loadSched just
    // clears the list.
    if (co_await std::move(step))
        co_await _loadSched();
}

// ---- Drawing ------------------------------------------------------------------------------------

QWidget *ProvidersScreen::providerColumn()
{
    QWidget *w = column(8);
    // Relies on column() giving its widget a QVBoxLayout; another layout type would make this cast
    // invalid.
    auto *c = static_cast<QVBoxLayout *>(w->layout());
    QLabel *count = kitText(QStringLiteral("Providers (") + QString::number(m_providers.size()) + QLatin1Char(')'), TextRole::CardTitle);
    count->setObjectName(QStringLiteral("providerCount"));
    c->addWidget(count);
    if (m_providers.empty()) {
        QLabel *none = kitText(QStringLiteral("No providers found for this site."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noProviders"));
        c->addWidget(none);
        return w;
    }
    const QString chosen = selectedId();
    for (const json::object &p : m_providers) {
        const J j(p);
        // Queued because selectProvider redraws, which replaces the very row whose click is being
        // handled. The call runs after the handler has returned, and not at all if the screen is
        // destroyed first.
        ListRow *row = listRow(j["displayName"].str(), {}, [this, p] {
            QMetaObject::invokeMethod(this, [this, p] { selectProvider(p); }, Qt::QueuedConnection);
        });
        // The empty test keeps a record without an id from being highlighted when nothing is
        // selected.
        row->setHighlighted(!chosen.isEmpty() && idOf(p) == chosen);
        row->addTrailing(webBadge(j["providerType"].str()));
        QToolButton *generate = iconButton(Icon::Calendar, KitColors::ink, QStringLiteral("Generate Slots"), QStringLiteral("generateSlots"));
        connect(generate, &QToolButton::clicked, this, [this, p] { spawn(this, generateSlots(p)); });
        // Each render makes new buttons, so each new one has to be added to the guard again.
        m_creating.add(generate);
        row->addTrailing(generate);
        QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete"), QStringLiteral("delete"));
        connect(del, &QToolButton::clicked, this, [this, p] { spawn(this, deleteProvider(p)); });
        row->addTrailing(del);
        QFrame *card = listCard({row});
        card->setObjectName(QStringLiteral("provider:") + idOf(p));
        c->addWidget(card);
    }
    return w;
}

QWidget *ProvidersScreen::detailColumn()
{
    QWidget *w = column(8);
    auto *c = static_cast<QVBoxLayout *>(w->layout());
    // Without a selection there is no record to read, so everything below this block may use
    // *m_selected.
    if (!m_selected) {
        QLabel *none = kitText(QStringLiteral("Select a provider to view details and schedules"), TextRole::Hint);
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noSelection"));
        c->addSpacing(40);
        c->addWidget(none);
        return w;
    }
    const J p(*m_selected);
    auto *inner = new QWidget;
    auto *d = new QVBoxLayout(inner);
    d->setSpacing(10);
    QLabel *name = kitText(p["displayName"].str(), TextRole::NameTitle);
    name->setObjectName(QStringLiteral("providerName"));
    d->addWidget(name);
    auto *badges = new QHBoxLayout;
    badges->addWidget(webBadge(p["providerType"].str()));
    // Only a value that isFalse accepts is marked inactive; everything else shows as active.
    QLabel *status = p["isActive"].isFalse() ? webBadge(QStringLiteral("Inactive"), KitColors::red, KitColors::white, false)
                                             : webBadge(QStringLiteral("Active"));
    status->setObjectName(QStringLiteral("status"));
    badges->addWidget(status);
    badges->addStretch(1);
    d->addLayout(badges);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Weekly Schedule"), TextRole::ListTitle), 1);
    QPushButton *add = btn(QStringLiteral("Add Schedule"), [this] { spawn(this, _addSched()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addSchedule"));
    m_creating.add(add);
    head->addWidget(add);
    d->addLayout(head);
    if (m_schedules.empty()) {
        QLabel *none = kitText(QStringLiteral("No schedules configured."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noSchedules"));
        d->addWidget(none);
    }
    for (const json::object &s : m_schedules) {
        const J j(s);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("schedule:") + idOf(s));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel *day = kitText(dayLabel(s), TextRole::ListTitle);
        day->setObjectName(QStringLiteral("day"));
        day->setMinimumWidth(44);
        row->addWidget(day);
        QLabel *hours = kitText(j["startTime"].str() + QStringLiteral(" – ") + j["endTime"].str(), TextRole::Body);
        hours->setObjectName(QStringLiteral("hours"));
        row->addWidget(hours);
        QLabel *slot = kitText(QStringLiteral("(") + j["slotMinutes"].str() + QStringLiteral(" min slots)"), TextRole::Hint);
        slot->setObjectName(QStringLiteral("slots"));
        row->addWidget(slot);
        row->addStretch(1);
        // The record is captured by copy, since the next load replaces m_schedules.
        QPushButton *del = btn(QStringLiteral("Delete"), [this, s] { spawn(this, deleteSchedule(s)); }, {.color = KitColors::red});
        del->setObjectName(QStringLiteral("deleteSchedule"));
        row->addWidget(del);
        d->addWidget(line);
    }
    QFrame *card = webCard(inner, 12);
    card->setObjectName(QStringLiteral("providerDetail"));
    c->addWidget(card);
    return w;
}

void ProvidersScreen::render()
{
    // The new view is built in full beside the old one and takes its place only in the last step.
    QWidget *view = column(14);
    QVBoxLayout *page = columnOf(view);
    MessageBar *bar = messageBar(m_error);
    bar->setObjectName(QStringLiteral("message"));
    page->addWidget(bar);
    auto *top = new QHBoxLayout;
    Options sites;
    for (const json::object &s : m_sites)
        sites.append({idOf(s), J(s)["name"].str()});
    QComboBox *sitePick = dd(m_siteId, sites, [this](std::optional<QString> v) {
        // Later: the drop-down is rebuilt by the redraw this starts.
        const QString site = v.value_or(QString());
        QMetaObject::invokeMethod(this, [this, site] { chooseSite(site); }, Qt::QueuedConnection);
    });
    sitePick->setObjectName(QStringLiteral("site"));
    sitePick->setFixedWidth(300);
    top->addWidget(sitePick);
    top->addStretch(1);
    // Without a site the button gets an empty handler, because a new provider needs a site to
    // belong to.
    QPushButton *add = btn(QStringLiteral("Add Provider"), m_siteId.isEmpty() ? std::function<void()>() : [this] { spawn(this, _add()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addProvider"));
    m_creating.add(add);
    top->addWidget(add);
    page->addLayout(top);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(20);
    columns->addWidget(providerColumn(), 1, Qt::AlignTop);
    columns->addWidget(detailColumn(), 1, Qt::AlignTop);
    page->addLayout(columns);
    // m_content remembers the view now in place, so the next render knows which one to replace.
    m_content = swapView(m_body, m_content, view);
}
