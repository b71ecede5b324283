/*
 * Runs an administration page with three tabs: a live attendance board, one day's roster and the
 * shift types. The constructor builds the lasting widgets, then start() reads the sites and sets
 * off liveLoad() and rosterLoad(). Each load stores its reply in members and calls render(), which
 * rebuilds the tab bodies from those members and moves the card lists and the roster table into
 * them. Filters, the timer and successful changes lead back to a load, and a ticket for each kind
 * of load lets the newest one alone store its result. Both loads report through the same m_error.
 */
#include "screens/staff/shifts_admin_screen.h"

#include "core/api/desktop_api.h"
#include "core/session.h"
#include "kit/card_list.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/staff/staff_rules.h"

#include <QComboBox>
#include <QDate>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using staffrules::hm;
using staffrules::typeTime;

namespace {

// Serves rows that carry a flat field and rows that carry a nested object. Only the presence of
// the flat key is tested, so when it is there it wins whatever it holds, and the nested value is
// not consulted.
QString firstOf(const json::object &r, const char *key, const char *nested, const char *nestedKey)
{
    if (jsonio::find(r, key))
        return J(r)[key].str();
    return J(r)[nested][nestedKey].str();
}

} // namespace

// The order matters: render() uses the message bar, the pages, both lists and the table, so all of
// them must exist before it is called at the end.
ShiftsAdminScreen::ShiftsAdminScreen(DesktopApi *api, const QString &key, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(key);
    // The ISO form, such as 2024-03-09, is what the roster request sends as its date and what the
    // labels show.
    m_date = QDate::currentDate().toString(Qt::ISODate);
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Staff Shifts & Attendance"), QStringLiteral("Manage shift types, schedules, and monitor live attendance.")));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // The position of a title is its tab's index throughout: 0 is the live board, 1 the roster, 2
    // the types. The page lists, render() and the timer's test all rely on that order.
    m_tabs = webTabs({QStringLiteral("Live Dashboard"), QStringLiteral("Roster"), QStringLiteral("Shift Types")}, 0,
                     [this](int index) { selectTab(index); });
    m_tabs->setObjectName(QStringLiteral("shiftTabs"));
    page->addWidget(m_tabs);
    // Three lists in step, one entry per tab. The page and its layout stay for good, while the
    // body is replaced at each render; a null body tells the first render that there is nothing to
    // take away.
    for (int i = 0; i < 3; ++i) {
        auto *p = new QWidget;
        auto *column = new QVBoxLayout(p);
        column->setContentsMargins(0, 0, 0, 0);
        m_pages << p;
        m_pageLayouts << column;
        m_pageBodies << nullptr;
        page->addWidget(p);
    }
    // The long lists are painted cards and a records table, built once and given new rows.
    CardSpec presence;
    presence.title = [](const json::object &r) { return J(r)["user"]["fullName"].str(); };
    presence.lines = [](const json::object &r) {
        // An empty module name is shown as "Dashboard".
        const QString module = J(r)["currentModule"].str();
        return QStringList{module.isEmpty() ? QStringLiteral("Dashboard") : module};
    };
    presence.avatar = [](const json::object &r) {
        const QString name = J(r)["user"]["fullName"].str();
        // The avatar is the first character of the name, or "?" without one, and its colour tells
        // online from offline.
        return CardAvatar{name.isEmpty() ? QStringLiteral("?") : name.left(1),
                          J(r)["isOnline"].flag() ? KitColors::Tones::solidGreen : KitColors::Tones::grey};
    };
    presence.pills = [](const json::object &r) {
        return QList<Pill>{Pill{.text = QStringLiteral("Last Seen ") + hm(J(r)["lastSeenAt"].value()), .bg = KitColors::white,
                                .fg = KitColors::grey}};
    };
    m_presence = new CardList(presence);
    m_presence->setObjectName(QStringLiteral("presence"));
    m_presence->setEmptyText(QStringLiteral("No staff currently online."));
    CardSpec attendance;
    attendance.title = [](const json::object &r) { return J(r)["user"]["fullName"].str(); };
    attendance.lines = [](const json::object &r) {
        // A missing clock-in and a null one both mean "not yet" and show as --:--, so hm() is
        // given real values only.
        const json::value *in = jsonio::find(r, "clockInAt");
        return QStringList{J(r)["shiftType"]["name"].str(),
                           QStringLiteral("Clock In ") + (!in || in->is_null() ? QStringLiteral("--:--") : hm(in))};
    };
    // Matches the two strings that lines returns above; change both together.
    attendance.lineCount = 2;
    attendance.pills = [](const json::object &r) {
        // A record without a status counts as EXPECTED. LATE alone gets the filled red pill; other
        // values share the plain one.
        const QString status = jsonio::find(r, "attendanceStatus") ? J(r)["attendanceStatus"].str() : QStringLiteral("EXPECTED");
        return QList<Pill>{status == QLatin1String("LATE") ? Pill{.text = status, .bg = KitColors::red, .fg = KitColors::white, .outline = false}
                                                           : Pill{.text = status, .bg = KitColors::white, .fg = KitColors::ink}};
    };
    m_attendance = new CardList(attendance);
    m_attendance->setObjectName(QStringLiteral("attendance"));
    m_attendance->setEmptyText(QStringLiteral("No attendance records for today."));
    // The staff and shift type columns go through firstOf() because their values may come flat or
    // nested. The last column shows an icon button that hands its row's record to cancelShift().
    QList<Column> columns{
        {.header = QStringLiteral("Staff Member"), .flex = 3, .text = [](const json::object &s) { return firstOf(s, "staff_name", "user", "fullName"); },
         .bold = true, .subline = greySubline([](const json::object &s) { return J(s)["user"]["role"].str(); })},
        {.header = QStringLiteral("Shift Type"), .flex = 2, .text = [](const json::object &s) { return firstOf(s, "shift_type_name", "shiftType", "name"); }},
        {.header = QStringLiteral("Site"), .flex = 2, .text = [](const json::object &s) { return J(s)["site"]["name"].str(); }},
        {.header = QStringLiteral("Expected Time"), .flex = 2, .text = [](const json::object &s) {
             return hm(J(s)["expected_start_at"].value()) + QStringLiteral(" - ") + hm(J(s)["expected_end_at"].value());
         }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &s) { return J(s)["status"].str(); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &s) {
             // The pair is background first, then text. Every status other than SCHEDULED gets the
             // neutral colours.
             return J(s)["status"].str() == QLatin1String("SCHEDULED") ? qMakePair(KitColors::white, KitColors::ink)
                                                                       : qMakePair(KitColors::neutralBg, KitColors::neutralText);
         }},
        {.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Cancel shift"); },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); }, .kind = CellKind::IconButton,
         .onPress = [this](int, const json::object &s) { spawn(this, cancelShift(s)); }, .icon = Icon::Trash},
    };
    m_rosterTable = table(columns, {});
    m_rosterTable->setObjectName(QStringLiteral("roster"));
    // Added after the three pages, so spare height gathers below them.
    page->addStretch(1);

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    // Only the live board refreshes, and only while it is shown.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_tab == 0)
            spawn(this, liveLoad());
    });
    // Draws the page once with no data, so its tabs and buttons are there while the first loads
    // run.
    render();
    spawn(this, start());
    // The first tick comes a full interval later; the first live load is the one from start().
    m_timer->start();
}

// The timer is a child and is deleted by the base class, after this class's own members are gone.
// Stopping it here ends the ticks while those members still exist.
ShiftsAdminScreen::~ShiftsAdminScreen() { m_timer->stop(); }

// Waits for the sites before starting the loads, because their renders decide from m_sites whether
// to show the site choosers. If the read fails, m_sites stays empty, the choosers are left out and
// both loads still run.
QCoro::Task<void> ShiftsAdminScreen::start()
{
    auto sites = outcome(this, api()->listSites());
    Outcome<json::object> got = co_await std::move(sites);
    if (got.value)
        m_sites = rows(*got.value);
    spawn(this, liveLoad());
    spawn(this, rosterLoad());
}

// All three bodies stay built, so switching is a matter of visibility. m_tab also gates the timer:
// back on the live board, the user sees the last figures until the next tick.
void ShiftsAdminScreen::selectTab(int index)
{
    // Each tab shows what the last loads brought; choosing one loads nothing.
    m_tab = index;
    m_tabs->setSelected(index);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == m_tab);
}

// "all" stands for no filter, and the loads leave siteId out when they see it. A cleared choice is
// turned into "all" too, so the callback gets a usable value each time.
QWidget *ShiftsAdminScreen::siteChooser(const QString &value, std::function<void(QString)> onChanged)
{
    Options options{{QStringLiteral("all"), QStringLiteral("All Sites")}};
    for (const json::object &site : m_sites)
        options.append({J(site)["id"].str(), J(site)["name"].str()});
    QComboBox *choice = dd(value, options, [onChanged](std::optional<QString> v) { onChanged(v.value_or(QStringLiteral("all"))); });
    choice->setFixedWidth(200);
    return choice;
}

// Draws everything again from the members and loads nothing. It takes the old bodies away, puts in
// new ones and fills them, so the blocks below can count on an empty body for each tab.
void ShiftsAdminScreen::render()
{
    m_messageBar->setMessage(m_error);
    // Repeated from selectTab() because the constructor does not call that; the first render is
    // what hides the second and third pages.
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == m_tab);
    for (int i = 0; i < 3; ++i) {
        // A widget deletes its children, so the lists and the table must be taken out of the old
        // body before it is scheduled for deletion. They have no parent from here until a block
        // below adds them to a new layout.
        if (m_pageBodies[i]) {
            // The long lists live on; only what is around them is drawn again.
            for (QWidget *kept : {static_cast<QWidget *>(m_presence), static_cast<QWidget *>(m_attendance),
                                  static_cast<QWidget *>(m_rosterTable)})
                if (m_pageBodies[i]->isAncestorOf(kept))
                    kept->setParent(nullptr);
            m_pageBodies[i]->hide(); // gone for the user now, deleted once the press that redraws has ended
            m_pageBodies[i]->deleteLater();
        }
        m_pageBodies[i] = new QWidget;
        m_pageLayouts[i]->addWidget(m_pageBodies[i]);
    }

    // Live board.
    {
        auto *column = new QVBoxLayout(m_pageBodies[0]);
        column->setContentsMargins(0, 0, 0, 0);
        // With fewer than two sites there is nothing to choose between, so the filter is left out.
        if (m_sites.size() >= 2) {
            auto *row = new QHBoxLayout;
            row->addWidget(plainLabel(QStringLiteral("Site:  ")));
            // The handler just records the site and starts a load. The render after the reply
            // builds a new chooser, which opens on m_liveSite.
            QWidget *chooser = siteChooser(m_liveSite, [this](QString v) {
                m_liveSite = v;
                spawn(this, liveLoad());
            });
            chooser->setObjectName(QStringLiteral("liveSite"));
            row->addWidget(chooser);
            row->addStretch(1);
            column->addLayout(row);
        }
        auto *tiles = new QHBoxLayout;
        // Before the first reply m_live has no stats, and the tiles below then show zeros.
        const J stats = J(m_live)["stats"];
        // Listed in screen order. The key is both the field read from stats and the end of the
        // tile's object name, so renaming one changes the other.
        const QList<std::tuple<QString, const char *, QColor>> figures = {
            {QStringLiteral("Scheduled"), "scheduled", KitColors::runningBlue}, {QStringLiteral("Clocked In"), "clockedIn", KitColors::green},
            {QStringLiteral("Late"), "late", KitColors::deepOrange},            {QStringLiteral("Absent"), "absent", KitColors::red},
            {QStringLiteral("Online Now"), "online", KitColors::green}};
        for (const auto &[label, key, colour] : figures) {
            // A missing figure and a null one are shown as 0, so a tile is never blank for those.
            const QString value = stats[key].value() && !stats[key].value()->is_null() ? stats[key].str() : QStringLiteral("0");
            QWidget *tile = stat(label, value, colour);
            tile->setObjectName(QStringLiteral("stat:") + QLatin1String(key));
            tiles->addWidget(tile, 1);
        }
        column->addLayout(tiles);
        // Captures by reference because it is called only within this block. It places an existing
        // list in a new card and does not create one.
        auto card = [&](const QString &title, const QString &line, CardList *list, const Records &records) {
            auto *content = new QWidget;
            auto *lines = new QVBoxLayout(content);
            lines->addWidget(kitText(title, TextRole::CardTitle));
            lines->addWidget(kitText(line, TextRole::Note));
            list->setRecords(records);
            // Comes after setRecords() because the height depends on the records. Rows needing 300
            // make the list 300 high, so the page scrolls and not the list; with none it keeps 48,
            // which leaves room for the empty text.
            list->setFixedHeight(qMax(list->cardsHeight(), 48));
            lines->addWidget(list);
            column->addWidget(webCard(content, 14));
        };
        card(QStringLiteral("Real-time Presence"), QStringLiteral("Staff currently logged in and active"), m_presence,
             jl(jsonio::find(m_live, "presence")));
        card(QStringLiteral("Today's Attendance"), QStringLiteral("Arrival and departure status for scheduled shifts"), m_attendance,
             jl(jsonio::find(m_live, "attendance")));
    }

    // Roster.
    {
        auto *column = new QVBoxLayout(m_pageBodies[1]);
        column->setContentsMargins(0, 0, 0, 0);
        auto *tools = new QHBoxLayout;
        auto *dateBox = new QVBoxLayout;
        dateBox->addWidget(kitText(QStringLiteral("View Date"), TextRole::Caption));
        auto *dateRow = new QHBoxLayout;
        QLabel *date = plainLabel(m_date);
        date->setObjectName(QStringLiteral("rosterDate"));
        dateRow->addWidget(date);
        dateRow->addWidget(btn(QStringLiteral("Pick"), [this] {
            spawn(this, [](ShiftsAdminScreen *self) -> QCoro::Task<void> {
                // The wait is guarded by the screen, which is used again after it. The screen is
                // passed as a parameter so that it lives in the coroutine's own frame.
                auto picking = guarded(self, self->pickDate(self->m_date));
                const std::optional<QString> day = co_await std::move(picking);
                if (!day)
                    co_return;
                // Set before both calls: render() shows the new date at once, and rosterLoad()
                // puts the same date in its request. The table's rows follow when the reply
                // arrives.
                self->m_date = *day;
                self->render();
                spawn(self, self->rosterLoad());
            }(this));
        }));
        dateBox->addLayout(dateRow);
        tools->addLayout(dateBox);
        if (m_sites.size() >= 2) {
            auto *siteBox = new QVBoxLayout;
            siteBox->addWidget(kitText(QStringLiteral("Site"), TextRole::Caption));
            // No render is needed here, since the drop-down already shows the new choice; the load
            // renders when it is done.
            QWidget *chooser = siteChooser(m_rosterSite, [this](QString v) {
                m_rosterSite = v;
                spawn(this, rosterLoad());
            });
            chooser->setObjectName(QStringLiteral("rosterSite"));
            siteBox->addWidget(chooser);
            tools->addLayout(siteBox);
        }
        tools->addStretch(1);
        QPushButton *assign = btn(QStringLiteral("Assign Shift"), [this] { spawn(this, _assign()); },
                                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        assign->setObjectName(QStringLiteral("assignShift"));
        tools->addWidget(assign, 0, Qt::AlignBottom);
        column->addLayout(tools);
        m_rosterTable->setRecords(m_roster);
        // An empty roster hides the table and shows a line of text in its place. The table is
        // still added to the body, so it has a parent and the next render finds and keeps it.
        m_rosterTable->setVisible(!m_roster.empty());
        column->addWidget(m_rosterTable);
        if (m_roster.empty())
            column->addWidget(center(QStringLiteral("No shifts assigned for this date.")));
    }

    // Shift types.
    {
        auto *column = new QVBoxLayout(m_pageBodies[2]);
        column->setContentsMargins(0, 0, 0, 0);
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(QStringLiteral("Configured Shift Types"), TextRole::CardTitle), 1);
        QPushButton *add = btn(QStringLiteral("New Shift Type"), [this] { spawn(this, _typeForm(std::nullopt)); },
                               {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("newShiftType"));
        head->addWidget(add);
        column->addLayout(head);
        if (m_types.empty())
            column->addWidget(center(QStringLiteral("No shift types yet.")));
        QList<QWidget *> cards;
        for (const json::object &type : m_types) {
            // The same rule as in _typeForm(): only a stored boolean false makes a type inactive.
            // Keep the two alike, or the badge and the value sent on Save would disagree.
            const bool active = !(jsonio::find(type, "isActive") && jsonio::find(type, "isActive")->is_bool()
                                  && !jsonio::find(type, "isActive")->get_bool());
            auto *content = new QWidget;
            auto *lines = new QVBoxLayout(content);
            auto *top = new QHBoxLayout;
            auto *names = new QVBoxLayout;
            QLabel *name = plainLabel(J(type)["name"].str());
            setTextRole(name, TextRole::Value);
            names->addWidget(name);
            names->addWidget(kitText(J(type)["code"].str(), TextRole::Note));
            top->addLayout(names, 1);
            top->addWidget(active ? webBadge(QStringLiteral("Active")) : toneBadge(QStringLiteral("Inactive"), KitColors::Tones::grey),
                           0, Qt::AlignTop);
            lines->addLayout(top);
            auto *bottom = new QHBoxLayout;
            QLabel *times = kitText(typeTime(type, true) + QStringLiteral(" - ") + typeTime(type, false), TextRole::Hint);
            times->setObjectName(QStringLiteral("typeTimes"));
            bottom->addWidget(times, 1);
            // The handler holds its own copy of the type, because a roster load can replace
            // m_types while this button is still on screen.
            QPushButton *edit = btn(QString(), [this, type] { spawn(this, _typeForm(type)); },
                                    {.icon = KitIcons::icon(Icon::Pencil, KitColors::ink)});
            edit->setToolTip(QStringLiteral("Edit ") + J(type)["name"].str());
            edit->setObjectName(QStringLiteral("editType"));
            bottom->addWidget(edit);
            lines->addLayout(bottom);
            QFrame *card = webCard(content, 12);
            // One width for all cards, so they line up when the flow row places them.
            card->setFixedWidth(280);
            if (!active) {
                // Fades the whole card, edit button included, but does not disable it: an inactive
                // type can still be opened. The card takes ownership of the effect.
                auto *faded = new QGraphicsOpacityEffect(card);
                faded->setOpacity(0.6);
                card->setGraphicsEffect(faded);
            }
            cards << card;
        }
        // The cards are gathered first and handed over together, and with none of them the line
        // above stands alone.
        if (!cards.isEmpty())
            column->addWidget(flowRow(cards, 10, 10));
    }
}

// Reads the live board for the chosen site, stores it and renders. It is started by start(), the
// timer and the site chooser, so several can be under way at once.
QCoro::Task<void> ShiftsAdminScreen::liveLoad()
{
    // Taken before the first wait, so what counts is the order in which loads began and not the
    // order in which replies arrive.
    const LoadTicket::Ticket ticket = m_liveLoads.take();
    // Stays empty for "all", which asks for the board without a site filter.
    Query query;
    if (m_liveSite != QLatin1String("all"))
        query = Query{{QStringLiteral("siteId"), m_liveSite}};
    auto loading = outcome(this, call(QStringLiteral("GET"), "/api/shifts/live", query));
    Outcome<json::object> got = co_await std::move(loading);
    // A reply for the site chosen before, arriving after the newer one, changes nothing.
    if (!m_liveLoads.isNewest(ticket))
        co_return;
    // Success also clears an earlier message. A failure leaves m_live alone, so the last good
    // board stays visible under the new message.
    if (got.value) {
        m_live = std::move(*got.value);
        m_error.reset();
    } else {
        m_error = failureText(got.failure);
    }
    render();
    // Emitted after the render, so a listener finds the widgets already up to date. A load that
    // was overtaken returns earlier and emits nothing.
    Q_EMIT liveLoaded();
}

// Makes up to three reads in a row: the shifts, the types, then the staff. Each starts only if the
// one before brought a value, and the members are written at the end, so a load that fails or is
// overtaken leaves the old rows in place.
QCoro::Task<void> ShiftsAdminScreen::rosterLoad()
{
    const LoadTicket::Ticket ticket = m_rosterLoads.take();
    // The date and site are read when the load starts. A later pick does not alter this request;
    // it starts another one, with a newer ticket.
    Query query{{QStringLiteral("date"), m_date}};
    if (m_rosterSite != QLatin1String("all"))
        query.append({QStringLiteral("siteId"), m_rosterSite});
    auto shifts = outcome(this, call(QStringLiteral("GET"), "/api/shifts", query));
    Outcome<json::object> roster = co_await std::move(shifts);
    // Stays without a value when the shifts could not be read, which the tests below take as
    // "types not loaded".
    Outcome<json::object> types;
    if (roster.value) {
        auto typeRead = outcome(this, call(QStringLiteral("GET"), "/api/shifts/types"));
        types = co_await std::move(typeRead);
    }
    // Starts empty and is stored even when the staff read fails: that failure is not reported, and
    // the roster and the types are still shown.
    Records staff;
    if (types.value) {
        // Without the staff list the assign dialog offers only "Select Staff".
        auto staffRead = outcome(this, call(QStringLiteral("GET"), "/api/admin/users"));
        Outcome<json::object> got = co_await std::move(staffRead);
        if (got.value)
            staff = rows(*got.value);
    }
    // One check after the last wait is enough, because nothing has been stored yet. If day A is
    // asked for and then day B, A's load ends here even when its replies come last.
    if (!m_rosterLoads.isNewest(ticket))
        co_return;
    // The shifts and the types are stored together or not at all, so both come from the same load.
    if (roster.value && types.value) {
        m_roster = rows(*roster.value);
        m_types = rows(*types.value);
        m_staff = std::move(staff);
        m_error.reset();
    } else {
        // Reports the read that failed first: if the shifts arrived, the types are what went
        // wrong; otherwise the types were never asked for.
        m_error = failureText(roster.value ? types.failure : roster.failure);
    }
    render();
    Q_EMIT rosterLoaded();
}

// Takes the record by value, so the coroutine has its own copy while the dialog is open and the
// table may be given new rows. Only the id is used.
QCoro::Task<void> ShiftsAdminScreen::cancelShift(json::object shift)
{
    const QString id = J(shift)["id"].str();
    // Run by the dialog, not here. It hands the id to a coroutine as a parameter, so the request
    // does not depend on this lambda's captures.
    auto action = [this, id]() -> QCoro::Task<void> {
        return [](ShiftsAdminScreen *self, QString id) -> QCoro::Task<void> {
            auto cancelling = guarded(self, self->run([self, id] {
                return discarded(self->call(QStringLiteral("DELETE"), ApiPath("/api/shifts/{}", id)));
            }, QStringLiteral("Shift cancelled")));
            // A cancellation that failed leaves the roster as it is; after success the rows are
            // read from the server again and not edited locally.
            if (co_await std::move(cancelling))
                spawn(self, self->rosterLoad());
        }(this, id);
    };
    // The body ignores the redraw function it is given, since a fixed question has nothing to
    // update.
    auto asking = guarded(this, dialog(QStringLiteral("Cancel shift"), [](std::function<void()>) -> QWidget * {
        return plainLabel(QStringLiteral("Are you sure you want to cancel this shift?"));
    }, QStringLiteral("Cancel shift"), action, {.destructive = true}));
    co_await std::move(asking);
}
