// The ward office's frame: start, refresh, loaders, the dashboard and the screen's own controls.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/inpatient/catalog_picker.h"
#include "screens/inpatient/inpatient_rules.h"
#include "screens/inpatient/ward_grid.h"

#include <QAction>
#include <QComboBox>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>


using namespace InpatientRules;

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }


} // namespace

// The order matters here: the kept fields exist before the first redraw, m_page exists before
// redraw() puts a view into it, and the site list is asked for last, so the frame stands while the
// loads are still on their way.
InpatientScreen::InpatientScreen(DesktopApi *api, std::optional<QString> siteId, std::optional<QString> role,
                                 QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role)),
      _fluidDate(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
{
    setObjectName(QStringLiteral("inpatientScreen"));
    // Kept inputs live as long as the screen; a redraw places them again.
    const auto kept = [this](const char *name, int lines = 1) {
        // The screen owns the field from the start, and it stays hidden until _tf() shows it in a
        // view. reclaimKept() brings it back to this same state.
        auto *f = new TextField(lines, this);
        f->setObjectName(QString::fromLatin1(name));
        f->hide();
        return f;
    };
    _pastSearch = kept("pastSearch");
    _pastSearch->setHint(QStringLiteral("e.g. Sarah, 25-1535, Malaria"));
    connect(_pastSearch, &TextField::submitted, this, [this] { spawn(this, _loadPast()); });
    // Typing rebuilds the page only while the past admissions are what shows. On another tab or
    // under an open chart the field is not in view, so there is nothing to bring up to date.
    connect(_pastSearch, &TextField::textChanged, this, [this] {
        // The "Clear" button follows the field.
        if (_tab == QLatin1String("past-admissions") && !_openAdmission)
            redraw();
    });
    _historyRound = kept("historyRound");
    _historyFrom = kept("historyFrom");
    _historyTo = kept("historyTo");
    _historyLegacy = kept("historyLegacy");
    _preInsurer = kept("preInsurer");
    _preNotes = kept("preNotes");
    _arriveSearch = kept("arriveSearch");
    _arriveSearch->setHint(QStringLiteral("Search patient by name or code"));
    connect(_arriveSearch, &TextField::textChanged, this, [this](const QString &t) { spawn(this, searchArrivals(t)); });
    // These two filters are typed, so each change of text filters the shown history again. The two
    // date fields are not bound here.
    for (TextField *f : {_historyRound.data(), _historyLegacy.data()})
        connect(f, &TextField::textChanged, this, [this] { refreshHistory(); });
    _historyRound->setHint(QStringLiteral("e.g. 3"));
    _historyLegacy->setHint(QStringLiteral("e.g. A-1234"));

    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    redraw();
    spawn(this, _init(std::move(siteId)));
}

InpatientScreen::~InpatientScreen() = default;

QString InpatientScreen::siteValue() const { return siteText(_site); }

void InpatientScreen::fail(const QString &text)
{
    _message = text;
    redraw();
}

// ---- start and refresh --------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_init(std::optional<QString> siteId)
{
    auto sites = outcome(this, api()->listSites());
    const auto got = co_await std::move(sites);
    // Three cases settle the site. If the site list fails, the caller's id is kept and the failure
    // is shown; a given id wins over the list; without one the first site is taken if it has an
    // id. With an empty list _site stays unset and the loads below start all the same.
    if (got.failure) {
        _site = siteId;
        fail(attemptMessage(got.failure));
    } else if (siteId) {
        _site = siteId;
    } else {
        const Records list = rows(*got.value);
        if (!list.empty() && J(list.front())["id"].has())
            _site = str(list.front(), "id");
    }
    // The loads start after the site is settled because they read siteValue() as they begin. Wards
    // and admissions run on their own while the dashboard is awaited, so none of the three waits
    // for another's answer.
    spawn(this, _loadWards());
    spawn(this, _loadAdms());
    auto dash = guarded(this, _loadDash());
    co_await std::move(dash);
}

QCoro::Task<void> InpatientScreen::_refresh()
{
    // While this flag is set, framePage() gives the Refresh button an empty handler, so the redraw
    // below keeps a second refresh from starting on top of this one.
    _refreshing = true;
    redraw();
    // A QCoro task begins running when it is called, so both requests are out before the first is
    // awaited, and the wait is that of the slower one, not the sum of both.
    auto wards = guarded(this, _loadWards());
    auto adms = guarded(this, _loadAdms());
    co_await std::move(wards);
    co_await std::move(adms);
    // The selected ward is read after the awaits above, so a ward chosen in the meantime is the
    // one whose beds are loaded.
    if (_selectedWard) {
        auto beds = guarded(this, _loadBeds(str(*_selectedWard, "id")));
        co_await std::move(beds);
    }
    // Other tabs can skip this read, since _tabTo() loads the dashboard anew whenever its tab is
    // chosen.
    if (_tab == QLatin1String("dashboard")) {
        auto dash = guarded(this, _loadDash());
        co_await std::move(dash);
    }
    // Clearing the flag alone would leave the drawn button without its handler; the redraw makes
    // it anew with one.
    _refreshing = false;
    redraw();
}

// ---- loaders ------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_loadWards()
{
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/wards"), Query{{QStringLiteral("site_id"), siteValue()}}));
    auto got = co_await std::move(read);
    // On a failure the wards read earlier stay in _wards, and the message appears above them.
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    _wards = rows(std::move(*got.value));
    // The dashboard reads no ward list: it stays as it is.
    if (!dashboardShown())
        redraw();
}

QCoro::Task<void> InpatientScreen::_loadBeds(QString wardId)
{
    // The ticket is taken before the request goes out, so it marks the order of asking, not of
    // answering. The ward id is compared as well, because the selection can change or be cleared
    // without a newer load having taken a ticket.
    const LoadTicket::Ticket ticket = m_bedLoads.take();
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/wards/{}/beds", wardId)));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    // Only the selected ward's newest list stands under its heading.
    if (!m_bedLoads.isNewest(ticket) || !_selectedWard || str(*_selectedWard, "id") != wardId)
        co_return;
    _beds = rows(std::move(*got.value));
    redraw();
}

QCoro::Task<void> InpatientScreen::_loadAdms()
{
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admissions"),
                                   Query{{QStringLiteral("site_id"), siteValue()}, {QStringLiteral("status"), QStringLiteral("ADMITTED")}}));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return fail(attemptMessage(got.failure));
    // A new list replaces the old one as a whole instead of being changed in place, so whoever
    // still shares the old list can go on reading it.
    _admissions = std::make_shared<const Records>(rows(std::move(*got.value)));
    // The card list is kept across redraws, so drawing the page again would not refill it; the new
    // rows have to be handed over here. Before the list is first built the cast gives null and
    // this step is skipped.
    if (auto *list = qobject_cast<CardList *>(m_currentList.data()))
        list->setRows(_admissions);
    // Over the dashboard only the tab's count changes.
    if (!dashboardShown()) {
        redraw();
        co_return;
    }
    // The button is found by the object name that framePage() gives it, so the two names must stay
    // the same.
    if (m_body)
        if (auto *tab = m_body->findChild<QPushButton *>(QStringLiteral("tab:admissions")))
            tab->setText(admissionsTabLabel());
}

QCoro::Task<void> InpatientScreen::_loadDash()
{
    // The flag is set before showDash() so that the loading line takes the place of the old
    // figures. The old reply stays in _dash and comes back into view if this load fails.
    _dashLoading = true;
    showDash();
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inpatients/dashboard"),
                                   Query{{QStringLiteral("siteId"), siteValue()}}));
    auto got = co_await std::move(read);
    const bool failed = bool(got.failure);
    if (failed) {
        _message = attemptMessage(got.failure);
    } else {
        // The current patients move out of the reply once; the table shows places in them.
        json::object dash = std::move(*got.value);
        Records current;
        // A reply without this list, or with something else under its key, leaves no current
        // patients. Entries that are not objects are dropped, so the count in the heading is that
        // of the rows shown.
        if (json::value *list = dash.if_contains("currentAdmissions"); list && list->is_array()) {
            current.reserve(list->as_array().size());
            for (json::value &entry : list->as_array())
                if (entry.is_object())
                    current.push_back(std::move(entry.as_object()));
            *list = json::array(); // what is left of the reply stays as it came
        }
        _dash = std::move(dash);
        m_dashCurrent = std::make_shared<const Records>(std::move(current));
        // The dates are tied to the new list before the table receives it, because the table's
        // "Admitted" column asks m_dashDates about the very records it shows.
        m_dashDates.reset(m_dashCurrent, "admission_date");
        // The ward cards are made again for this reply, once.
        if (m_dashWards) {
            // Clearing the pointer is what makes _dashboard() build a new grid. deleteLater()
            // leaves the old one alive until control is back in the event loop.
            m_dashWards->hide();
            m_dashWards->deleteLater();
            m_dashWards = nullptr;
        }
        // m_dashTable is the card around the table, so the table itself is looked up inside it. It
        // is refilled, not rebuilt, and so survives from one reply to the next.
        if (m_dashTable)
            if (auto *table = m_dashTable->findChild<RecordsTable *>())
                table->setRows(m_dashCurrent);
    }
    _dashLoading = false;
    // The message bar belongs to framePage(), not to the tab's part, so showDash() over the
    // dashboard would leave the failure unseen.
    if (failed)
        redraw(); // the message bar shows the failure
    else
        showDash();
}

bool InpatientScreen::dashboardShown() const
{
    // m_content is a QPointer: it is null before the first frame is built and turns null again
    // when the widget it points to is destroyed.
    return _tab == QLatin1String("dashboard") && !_openAdmission && m_content;
}

void InpatientScreen::showDash()
{
    // Over the dashboard its own part is made again, not the frame around it.
    if (dashboardShown())
        redrawContent();
    else
        redraw();
}

QString InpatientScreen::admissionsTabLabel() const
{
    // _admissions starts as an empty list and is not a null pointer, so the label reads "(0)"
    // until the first load answers.
    return QStringLiteral("Current Admissions (%1)").arg(_admissions->size());
}

QCoro::Task<void> InpatientScreen::_loadPast()
{
    // Two searches sent in quick succession may answer in either order. If "Sarah" takes the first
    // ticket and "Malaria" the second, a late answer for "Sarah" is dropped below.
    const LoadTicket::Ticket ticket = m_pastLoads.take();
    _pastLoading = true;
    redraw();
    Query q{{QStringLiteral("site_id"), siteValue()}, {QStringLiteral("status"), QStringLiteral("DISCHARGED")}};
    // The text is read once, as the load starts; what is typed later needs another load. A search
    // of blanks only is trimmed to nothing and sends no search term.
    const QString search = _pastSearch ? _pastSearch->text().trimmed() : QString();
    if (!search.isEmpty())
        q.add(QStringLiteral("search"), search);
    if (!_pastFrom.isEmpty())
        q.add(QStringLiteral("date_from"), _pastFrom);
    if (!_pastTo.isEmpty())
        q.add(QStringLiteral("date_to"), _pastTo);
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admissions"), q));
    auto got = co_await std::move(read);
    // The early return leaves _pastLoading alone, because the flag now belongs to the newer load,
    // which clears it when its own answer comes.
    if (!m_pastLoads.isNewest(ticket))
        co_return; // a newer search shows its own result
    if (got.failure) {
        // A failed search empties the list, so the results of an earlier search do not stand under
        // the new search text.
        _message = attemptMessage(got.failure);
        _pastAdmissions = std::make_shared<const Records>();
    } else {
        _pastAdmissions = std::make_shared<const Records>(rows(std::move(*got.value)));
    }
    if (auto *list = qobject_cast<CardList *>(m_pastList.data()))
        list->setRows(_pastAdmissions);
    // This is set after a failure too, so returning to the tab does not load by itself again;
    // submitting the search field does.
    _pastLoaded = true;
    _pastLoading = false;
    redraw();
}

// ---- frame --------------------------------------------------------------------------------------

void InpatientScreen::reclaimKept()
{
    // Kept inputs go back to the screen before the old view goes; the fresh view takes them again.
    for (TextField *f : {_pastSearch.data(), _historyRound.data(), _historyFrom.data(), _historyTo.data(),
                         _historyLegacy.data(), _preInsurer.data(), _preNotes.data(), _arriveSearch.data()})
        if (f) {
            // Qt deletes a widget's children along with it, so a field left inside the old view
            // would be destroyed with that view, and its text with it.
            f->setParent(this);
            f->hide();
        }
    // These fields are made as needed and held by key. A QPointer whose field is already gone
    // reads as null and is passed over.
    for (const QPointer<TextField> &f : std::as_const(_holdHours))
        if (f) {
            f->setParent(this);
            f->hide();
        }
    // So are the long lists, which keep their rows and scroll position.
    for (QWidget *kept : {m_dashTable.data(), m_dashWards.data(), m_currentList.data(), m_pastList.data()})
        if (kept) {
            // The ward cards and the lists may be absent from the next view. Hidden under the
            // screen they wait, with their content, until a view places them again.
            kept->setParent(this);
            kept->hide();
        }
    for (const QPointer<TextField> &f : std::as_const(_preRefs))
        if (f) {
            f->setParent(this);
            f->hide();
        }
}

void InpatientScreen::redrawContent()
{
    // Without a shown frame there is no host to put the tab's part into, so the whole page is
    // drawn instead. redraw() does not call back into this method.
    if (_openAdmission || !m_content)
        return redraw();
    // This object comes before reclaimKept(), since hiding a field takes the keyboard focus from
    // it, and it lives to the end of the method, when the new view is in place. Without it, typing
    // in a field that causes a redraw would be cut off.
    const KeepFocus keepFocus(this);
    // The fields must be taken back before tabContent() runs. Done afterwards, this would pull
    // them out of the fresh view that has just placed them.
    reclaimKept();
    auto *host = qobject_cast<QVBoxLayout *>(m_contentHost->layout());
    m_content = swapView(host, m_content, tabContent());
}

void InpatientScreen::redraw()
{
    const KeepFocus keepFocus(this);
    reclaimKept();
    // The new view is built completely while the old one still stands. An open chart takes the
    // place of the whole frame, tabs included, whichever tab is chosen.
    QWidget *fresh = _openAdmission ? _detail(*_openAdmission) : framePage();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("inpatientScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(fresh);
    // On the first draw m_body is null, so the cast gives null and the page starts at the top.
    QScrollArea *old = qobject_cast<QScrollArea *>(m_body);
    const int keepScroll = old ? old->verticalScrollBar()->value() : 0;
    m_body = swapView(m_page, m_body, scroll, 1);
    // The position was read before the swap took the old view away, and it is set once the new one
    // is in the layout. A scroll bar limits the value to its range, so a shorter page ends at its
    // own bottom.
    scroll->verticalScrollBar()->setValue(keepScroll);
}

QWidget *InpatientScreen::framePage()
{
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("inpatientFrame"));
    auto *col = columnOf(page);
    col->setContentsMargins(24, 24, 24, 24);
    MessageBar *bar = messageBar(_message);
    bar->setObjectName(QStringLiteral("message"));
    col->addWidget(bar);

    // An empty handler while a refresh runs means that another press starts nothing.
    QPushButton *refresh = _btn(QStringLiteral("Refresh"), _refreshing ? std::function<void()>() : [this] { spawn(this, _refresh()); },
                                BtnStyle{.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    refresh->setObjectName(QStringLiteral("refresh"));
    QPushButton *admit = _btn(QStringLiteral("Admit Patient"), [this] { spawn(this, _admit()); },
                              BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::white), .primary = true});
    admit->setObjectName(QStringLiteral("admitPatient"));
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Bed, KitColors::ink).pixmap(22, 22));
    head->addWidget(icon);
    head->addWidget(webTitle(QStringLiteral("Inpatient Management")), 1);
    head->addWidget(refresh);
    head->addWidget(admit);
    col->addLayout(head);

    const QList<QPair<QString, QString>> tabs{
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
        {QStringLiteral("wards"), QStringLiteral("Wards & Beds")},
        {QStringLiteral("admissions"), admissionsTabLabel()},
        {QStringLiteral("past-admissions"), QStringLiteral("Past Admissions")},
        {QStringLiteral("transfers"), QStringLiteral("Incoming transfers")},
    };
    QList<QWidget *> tabButtons;
    for (const auto &[key, label] : tabs) {
        // The key is copied into the handler, because the list of tabs is local and is gone by the
        // time the button is pressed.
        QPushButton *b = _btn(label, [this, key = key] { _tabTo(key); }, BtnStyle{.primary = key == _tab});
        b->setObjectName(QStringLiteral("tab:") + key);
        tabButtons << b;
    }
    col->addWidget(flowRow(tabButtons, 8, 8));

    // The tab's part sits in a host of its own, so it can be made again alone.
    m_contentHost = column(0);
    m_content = tabContent();
    columnOf(m_contentHost)->addWidget(m_content);
    col->addWidget(m_contentHost);
    col->addStretch(1);
    return page;
}

QWidget *InpatientScreen::tabContent()
{
    if (_tab == QLatin1String("wards"))
        return _wardsTab();
    if (_tab == QLatin1String("admissions"))
        return _admissionsTab();
    if (_tab == QLatin1String("past-admissions"))
        return _pastTab();
    if (_tab == QLatin1String("transfers"))
        return _transfersTab();
    // The dashboard is also what a key not named above shows, but dashboardShown() compares the
    // key itself and would stay false for it.
    return _dashboard();
}

void InpatientScreen::_tabTo(const QString &key)
{
    // The tab is set and drawn before its load starts, so what the load draws lands on the new
    // tab. Dashboard and transfers are read at each choice, past admissions until one load has
    // finished; wards and current admissions show the lists already in hand. An open chart is not
    // closed here.
    _tab = key;
    redraw();
    if (key == QLatin1String("dashboard"))
        spawn(this, _loadDash());
    else if (key == QLatin1String("past-admissions") && !_pastLoaded)
        spawn(this, _loadPast());
    else if (key == QLatin1String("transfers"))
        spawn(this, _loadTransfers());
}

// ---- dashboard ----------------------------------------------------------------------------------

QWidget *InpatientScreen::_stat(const QString &value, const QString &label, std::optional<QColor> colour)
{
    QWidget *box = column(2);
    auto *figure = kitText(value, TextRole::NameTitle);
    figure->setProperty("figure", true);
    if (colour) {
        QPalette p = figure->palette();
        p.setColor(QPalette::WindowText, *colour);
        figure->setPalette(p);
    }
    columnOf(box)->addWidget(figure);
    columnOf(box)->addWidget(kitText(label, TextRole::Note));
    return webCard(box, 16);
}

QWidget *InpatientScreen::_dashboard()
{
    // While loading, nothing of the old reply is placed, so the kept table and cards stay hidden
    // under the screen where reclaimKept() put them.
    if (_dashLoading)
        return center(QStringLiteral("Loading dashboard..."));
    if (!_dash || _dash->empty())
        return center(QStringLiteral("No dashboard data available."));
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("dashboard"));
    auto *col = columnOf(page);
    const json::object &dash = *_dash;
    // The bed tiles are summed over the wards, not read from the reply's stats. Two wards with 3
    // and 2 beds available and 7 and 8 occupied give tiles of 5 and 15.
    qint64 available = 0, occupied = 0;
    const auto wards = J(dash)["wards"].objects();
    for (const json::object &w : wards) {
        available += _i(J(w)["available_beds"].value());
        occupied += _i(J(w)["occupied_beds"].value());
    }
    const json::object &stats = jm(J(dash)["stats"].value());
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    const QList<std::tuple<QString, QString, std::optional<QColor>, const char *>> tileList{
        {QString::number(_i(J(stats)["currently_admitted"].value())), QStringLiteral("Currently Admitted"), KitColors::blue, "statAdmitted"},
        {QString::number(available), QStringLiteral("Available Beds"), KitColors::signalGreen, "statAvailable"},
        {QString::number(occupied), QStringLiteral("Occupied Beds"), KitColors::red, "statOccupied"},
        {QString::number(_i(J(stats)["total_discharged"].value())), QStringLiteral("Total Discharged"), std::nullopt, "statDischarged"},
    };
    for (const auto &[value, label, colour, name] : tileList) {
        QWidget *tile = _stat(value, label, colour);
        tile->setObjectName(QString::fromLatin1(name));
        tiles->addWidget(tile, 1);
    }
    col->addLayout(tiles);

    col->addWidget(heading(QStringLiteral("Ward Occupancy")));
    // The cards are built here only when there are none: the first time, or after _loadDash()
    // dropped those of the previous reply. Other redraws place the same widget again.
    if (!m_dashWards)
        m_dashWards = wardCards();
    col->addWidget(m_dashWards);
    // reclaimKept() hid the cards explicitly, and an explicitly hidden widget does not appear with
    // its new parent, so it has to be shown.
    m_dashWards->show();

    // With no current patients both heading and table are left out; a table built earlier stays
    // hidden and is used again when patients return.
    if (!m_dashCurrent->empty()) {
        col->addWidget(heading(QStringLiteral("Current Patients (%1)").arg(m_dashCurrent->size())));
        if (!m_dashTable)
            m_dashTable = currentPatientsTable();
        col->addWidget(m_dashTable);
        m_dashTable->show();
    }
    return page;
}

QWidget *InpatientScreen::wardCards()
{
    return new WardGrid(*_dash);
}

QWidget *InpatientScreen::currentPatientsTable()
{
    const auto orDash = [](const QString &t) { return t.isEmpty() ? QStringLiteral("—") : t; };
    QList<Column> columns{
        Column{.header = QStringLiteral("Patient"), .flex = 3,
               .text = [](const json::object &e) { return str(e, "patient_name") + QStringLiteral(" (") + str(e, "patient_code") + QLatin1Char(')'); },
               .kind = CellKind::Chip,
               .onPress = [this](int, const json::object &e) {
                   // The dashboard's row is not the record a chart is opened with, so the
                   // admission with the same id is looked up in the admissions list. If it is not
                   // there, for instance because that list has not answered yet, the admissions
                   // tab opens instead.
                   const QString id = str(e, "id");
                   for (const json::object &a : *_admissions)
                       if (str(a, "id") == id)
                           return _open(a);
                   _tabTo(QStringLiteral("admissions"));
               }},
        Column{.header = QStringLiteral("Ward"), .flex = 2, .text = [](const json::object &e) { return str(e, "ward_name"); }},
        Column{.header = QStringLiteral("Bed"), .flex = 1, .text = [](const json::object &e) { return str(e, "bed_number"); }},
        Column{.header = QStringLiteral("Doctor"), .flex = 2, .text = [orDash](const json::object &e) { return orDash(str(e, "doctor_name")); }},
        Column{.header = QStringLiteral("Admitted"), .flex = 2, .text = [this](const json::object &e) { return m_dashDates.of(e); }},
        Column{.header = QStringLiteral("Diagnosis"), .flex = 3, .text = [orDash](const json::object &e) { return orDash(str(e, "diagnosis")); }},
    };
    // As the kit's card table, with rows that are places in the parsed reply.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *table = new RecordsTable(columns, {}, content);
    table->setProperty("inCard", true);
    table->setFitToRows(true);
    // Qt style sheets do not notice a changed property on a widget that is already styled, so the
    // table is polished again after "inCard" is set.
    KitStyle::repolish(table);
    // The table gets the same shared list that m_dashDates was reset with, so the dates are asked
    // for by records of that list.
    table->setRows(m_dashCurrent);
    layout->addWidget(table);
    QFrame *card = webCard(content);
    card->setObjectName(QStringLiteral("currentPatients"));
    return card;
}

// ---- the screen's own controls ------------------------------------------------------------------

QPushButton *InpatientScreen::_btn(const QString &label, std::function<void()> onPressed, BtnStyle style)
{
    // A "&" is shown as itself, not taken as a shortcut mark.
    QString shownLabel = label;
    // "Wards & Beds" is passed on as "Wards && Beds", which Qt draws with a single "&".
    shownLabel.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Danger wins over primary: a style with both set makes a danger button only.
    return btn(shownLabel, std::move(onPressed),
               BtnOptions{.primary = style.primary && !style.danger, .danger = style.danger, .color = style.color, .icon = style.icon});
}

QPushButton *InpatientScreen::_btn(const QString &label, std::function<void()> onPressed)
{
    return _btn(label, std::move(onPressed), BtnStyle());
}

TextField *InpatientScreen::_tf(TextField *field, TfStyle style)
{
    field->show();
    if (style.date) {
        // The text cannot be typed, so it comes from the picker or from code and not in a form of
        // the user's own.
        field->setReadOnly(true);
        field->setHint(QStringLiteral("Pick a date"));
        // The calendar at the field's end opens the picker; a field placed again keeps its one.
        if (QLineEdit *line = field->lineEdit(); line && !field->property("datePicker").toBool()) {
            field->setProperty("datePicker", true);
            QAction *pick = line->addAction(KitIcons::icon(Icon::Calendar, KitColors::grey), QLineEdit::TrailingPosition);
            pick->setObjectName(QStringLiteral("pickDate"));
            pick->setToolTip(QStringLiteral("Pick a date"));
            // The time choice and the change handler are captured when the calendar is added. A
            // later call with another style for the same field does not replace them.
            connect(pick, &QAction::triggered, this, [this, f = QPointer<TextField>(field), withTime = style.withTime,
                                                     onChanged = style.onChanged] {
                // The coroutine receives its values as parameters, which are copied into its own
                // frame. Captures would belong to the temporary lambda, which is gone while the
                // picker is still open.
                spawn(this, [](InpatientScreen *self, QPointer<TextField> target, bool time,
                               std::function<void(const QString &)> changed) -> QCoro::Task<void> {
                    if (!target)
                        co_return;
                    auto picking = guarded(self, pickDateInto(self, target, time));
                    // The field may be destroyed while the picker is open, so it is checked again
                    // after the wait. A cancelled pick changes nothing and draws nothing.
                    if (!co_await std::move(picking) || !target)
                        co_return;
                    // The handler runs before the redraw, so the new view already shows what it
                    // changed.
                    if (changed)
                        changed(target->text());
                    self->redraw();
                }(this, f, withTime, onChanged));
            });
        }
        return field;
    }
    if (!style.hint.isEmpty())
        field->setHint(style.hint);
    // This is a hint to on-screen keyboards; it does not keep other characters out, so the text
    // still has to be checked where it is read.
    if (style.number && field->lineEdit())
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The mark keeps a field that is placed again from being connected twice, which would call the
    // handler twice per change. The first handler stays bound for the field's life.
    if (style.onChanged && !field->property("onChangedBound").toBool()) {
        field->setProperty("onChangedBound", true);
        connect(field, &TextField::textChanged, field, style.onChanged);
    }
    return field;
}

QComboBox *InpatientScreen::_dd(const std::optional<QString> &value, const Options &options,
                                std::function<void(std::optional<QString>)> onChanged, const QString &hint)
{
    Options withHint = options;
    bool known = false;
    // With options "a" and "b", the value "b" is known and shown, while "c" or no value leaves
    // this false and the hint is shown. The value is read below only when it is known, so an unset
    // one is not dereferenced.
    for (const auto &o : options)
        known = known || (value && o.first == *value);
    // A value no option carries shows nothing chosen: the hint, or an empty choice.
    withHint.prepend({QString(), hint});
    // Choosing the hint row, whose key is empty, is ignored: onChanged receives real choices only,
    // and a choice cannot be cleared through this box.
    QComboBox *box = dd(known ? *value : QString(), withHint, [onChanged](std::optional<QString> v) {
        if (v && !v->isEmpty())
            onChanged(v);
    });
    return box;
}

QCoro::Task<void> InpatientScreen::_dialog(QString title, BodyBuilder body, QString actionLabel, Action action,
                                           bool destructive, std::function<bool()> enabled)
{
    DialogOptions options;
    options.destructive = destructive;
    options.enabled = std::move(enabled);
    options.width = 480;
    auto shown = guarded(this, dialog(std::move(title), std::move(body), std::move(actionLabel), std::move(action), options));
    co_await std::move(shown);
}

QWidget *InpatientScreen::_picker(const Records &records, const QString &query, const QColor &colour,
                                  std::function<void(const json::object &)> onPick, bool showCode)
{
    auto *picker = new CatalogPicker(colour, std::move(onPick), showCode, center(QStringLiteral("No match found")));
    picker->setQuery(records, query);
    return picker;
}

QCoro::Task<bool> InpatientScreen::_run(Action action, QString successText, WriteCheck check)
{
    auto running = guarded(this, run(std::move(action), std::move(successText), std::move(check)));
    co_return co_await std::move(running);
}

QCoro::Task<void> InpatientScreen::_sendThenLoad(QCoro::Task<json::object> sending, std::function<QCoro::Task<void>()> load)
{
    // The write is already running when it is passed in, whereas the load comes as a function. A
    // load passed as a task would start at once and could read the data as it was before the
    // write.
    auto sent = guarded(this, std::move(sending));
    co_await std::move(sent);
    auto loading = guarded(this, load());
    co_await std::move(loading);
}

QWidget *InpatientScreen::_bar(int percent, std::optional<QColor> base)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("occupancyBar"));
    bar->setRange(0, 100);
    // QProgressBar ignores a value outside its range, so 120 percent must be cut to 100 for the
    // bar to appear full. The tone below is still chosen from the uncut figure.
    bar->setValue(std::clamp(percent, 0, 100));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    const BarTone tone = barTone(percent);
    // Red and amber come before the base colour. Otherwise a given base makes the bar "slate" and
    // none makes it "green"; which colour the base is plays no part.
    const char *name = tone == BarTone::Red ? "red" : tone == BarTone::Amber ? "amber" : base ? "slate" : "green";
    bar->setProperty("occupancy", QString::fromLatin1(name));
    return bar;
}
