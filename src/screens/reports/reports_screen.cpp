/*
 * Draws the reports page for one role and runs the chosen report against the backend. A load sends
 * the chosen site, period and filters, then keeps the reply in m_data beside m_loaded, the choices
 * it was asked with. rebuildFigures turns that reply into tiles and cards through the catalogue's
 * builders, and the redraw methods make widgets from them, so it has to run after a change of
 * report, sub-tab or reply and before the redraw. Staff activity skips the figures and is drawn
 * straight from the reply, one page at a time. Searching narrows tables already drawn, while
 * exports read the reply itself and keep to the period it was loaded for.
 */
#include "screens/reports/reports_screen.h"

#include "core/api/desktop_api.h"
#include "core/common.h"
#include "kit/bar_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Reports;

// One card of the shown report. A table's rows are places in its cells (the records hold only
// their row number), with each row's texts folded once for the search.
struct ReportsScreen::Card
{
    // For a table the cells are moved out into `cells` below, so this keeps just the title and
    // headers; a bar list stays here whole.
    _Sec sec;
    // Shared with the column functions of the drawn table, which may outlive this card; null for a
    // bar list.
    std::shared_ptr<const Rows> cells;
    SharedRecords places;
    QStringList folded;
    // The three widgets belong to the page's layout, not to the card. QPointer turns null when one
    // is destroyed, and they stay null for a bar list, which is how applySearch knows to pass a
    // card by.
    QPointer<RecordsTable> table;
    QPointer<QLabel> empty;
    QPointer<TextField> search;
};

namespace {

constexpr int kTableCap = 480;  // a long table scrolls inside its card past this height
constexpr int kFittedRows = 12; // up to this many rows a table shows them all

// A table as tall as its rows, or of kTableCap with its own scroll bar when they are many. Too
// narrow for its columns, the table scrolls sideways itself (figures and dates are never cut).
void sizeTable(RecordsTable *table, int rows)
{
    // The count is of the rows shown, not the rows held: a table of 300 rows searched down to 5
    // shrinks to those 5, and takes the capped height again when the search is cleared.
    if (rows <= kFittedRows) {
        table->setFitToRows(true);
        return;
    }
    table->setFitToRows(false);
    table->setFixedHeight(kTableCap);
}

} // namespace

ReportsScreen::ReportsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("reportsScreen"));
    QVBoxLayout *page = scrollingPage(this);

    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Reports"),
                               QStringLiteral("Role-specific reports — select a tab, choose a date range, and click Load Report")),
                      1);
    // The chooser is made empty here; redrawHeader fills it and decides whether it shows once the
    // sites are known.
    m_siteBox = new QWidget;
    auto *siteRow = new QHBoxLayout(m_siteBox);
    siteRow->setContentsMargins(0, 0, 0, 0);
    siteRow->addWidget(kitText(QStringLiteral("Site:  "), TextRole::Value));
    m_siteChoice = dd(QString(), {}, [this](std::optional<QString> value) {
        if (value)
            _chooseSite(*value);
    });
    m_siteChoice->setObjectName(QStringLiteral("reportSite"));
    m_siteChoice->setFixedWidth(240);
    siteRow->addWidget(m_siteChoice);
    header->addWidget(m_siteBox, 0, Qt::AlignTop);
    page->addLayout(header);

    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    // The chips are made once, in the order of _visible(). redrawHeader pairs chip and report by
    // position, so the role must not change after this.
    QList<QWidget *> chips;
    for (const _Rep *rep : _visible()) {
        auto *chip = new Chip(rep->title);
        chip->setObjectName(QStringLiteral("report-") + rep->key);
        const QString key = rep->key;
        connect(chip, &QPushButton::clicked, this, [this, key] { _selectTab(key); });
        m_chips << chip;
        chips << chip;
    }
    m_chipRow = flowRow(chips);
    page->addWidget(m_chipRow);

    // Filters, sub-tabs and body each have a holder that is emptied and refilled on its own, so a
    // new period redraws the filters without rebuilding the tables below.
    m_filterHolder = new QVBoxLayout;
    page->addLayout(m_filterHolder);
    m_subTabHolder = new QVBoxLayout;
    page->addLayout(m_subTabHolder);
    m_bodyHolder = new QVBoxLayout;
    m_bodyHolder->setSpacing(16);
    page->addLayout(m_bodyHolder);
    page->addStretch(1);

    // _selectTab ends in a redraw of its own; a role with no reports needs the plain redraw to put
    // the header and the hint in place.
    const QList<const _Rep *> visible = _visible();
    if (!visible.isEmpty())
        _selectTab(visible.first()->key);
    else
        redraw();
    // Started last, because _init redraws and so needs the widgets and the chosen report set up
    // above.
    spawn(this, _init());
}

ReportsScreen::~ReportsScreen() = default;

// ---- Reading the state -------------------------------------------------------------------------

QList<const _Rep *> ReportsScreen::_visible() const { return visibleReports(m_role); }

// Null until a report is chosen. The catalogue list is built once, so the pointer stays good
// across redraws and waits.
const _Rep *ReportsScreen::_rep() const { return m_tab.isEmpty() ? nullptr : reportOf(m_tab); }

QString ReportsScreen::_title() const
{
    const _Rep *rep = _rep();
    if (!rep)
        return {};
    // With a sub-tab the title reads "Title - Label"; a report without sub-tabs, or a key that
    // matches none, gives the title alone.
    QString title = rep->title;
    for (const auto &tab : rep->tabs)
        if (tab.first == m_subTab)
            return title + QStringLiteral(" - ") + tab.second;
    return title;
}

QString ReportsScreen::_siteName() const
{
    // Gives an empty name when no listed site has the chosen id, as before the sites have arrived.
    for (const json::object &site : m_sites)
        if (J(site)["id"].str() == m_site)
            return J(site)["name"].str();
    return {};
}

// ---- Start-up and loads ------------------------------------------------------------------------

QCoro::Task<void> ReportsScreen::_init()
{
    std::optional<json::object> reply;
    try {
        reply = co_await guarded(this, api()->listSites());
    } catch (const ScreenClosed &) {
        // Has to be caught ahead of the catch-all, which would take a closed screen for a failed
        // request and go on to write members and redraw.
        throw;
    } catch (...) {
        m_error = attemptMessage(std::current_exception());
        redraw();
        co_return;
    }
    // With no sites m_site stays empty, and _load then turns away the reports that need one.
    Records sites = rows(std::move(*reply));
    if (sites.empty())
        co_return;
    m_sites = std::move(sites);
    m_site = J(m_sites.front())["id"].str();
    m_org = J(m_sites.front())["organizationId"].str();
    // Redrawn before the staff list is fetched, so the site chooser does not wait for a second
    // request.
    redraw();
    co_await _loadStaff();
}

QCoro::Task<void> ReportsScreen::_loadStaff()
{
    if (m_site.isEmpty())
        co_return;
    // Taken before the request goes out. If site A's list is still on its way when site B is
    // chosen, B's ticket is the newer one and A's late reply is dropped.
    const LoadTicket::Ticket ticket = m_staffLoads.take();
    try {
        const json::object reply = co_await guarded(
            this, call(QStringLiteral("GET"), ApiPath("/api/reports/staff-list"), Query{{QStringLiteral("site_id"), m_site}}));
        // The list of the site chosen last; a failure leaves the old one.
        if (!m_staffLoads.isNewest(ticket))
            co_return;
        m_staff = rows(reply);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        co_return;
    }
    // The staff names appear only in the filter panel, so the body and its tables are left alone.
    redrawFilters();
}

QCoro::Task<void> ReportsScreen::_load(int page)
{
    const _Rep *rep = _rep();
    if (!rep)
        co_return;
    // Only the organisation report can run with no site chosen; for the others a load without one
    // ends here, with no request and no message.
    if (m_site.isEmpty() && rep->key != QLatin1String("org-kpi"))
        co_return;
    const LoadTicket::Ticket ticket = m_loads.take();
    // Counted apart from the tickets, because dropAll outdates a ticket without starting a load.
    // If load 1 is running when another report is chosen, its ticket is stale but the count is
    // still 1, so its reply ends the loading state though its figures are thrown away.
    const int started = ++m_loadsStarted;
    m_loading = true;
    // Only the message is cleared. The former reply stays in m_data, so after a failed load the
    // earlier figures come back under the error.
    m_error.reset();
    redraw();

    const bool staff = rep->key == QLatin1String("staff-activity");
    // A snapshot of the choices as sent. The user may change days or filters during the wait, and
    // the reply must be labelled with what was asked, not with what is chosen by then.
    const Loaded loaded{pathArgs(m_site, m_org, {m_from, m_to}), m_userFilter, m_typeFilter};
    // Staff activity is the one report sent with filters and a page number; the others take their
    // whole request from the arguments and leave `page` unused.
    const ReportRequest request = staff ? staffActivityRequest(loaded.args, loaded.userFilter, loaded.typeFilter, page)
                                        : rep->path(loaded.args);
    std::optional<json::object> reply;
    std::optional<QString> failure;
    try {
        reply = co_await guarded(this, call(QStringLiteral("GET"), ApiPath(request.path), request.query));
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // Loading ends with the load started last; a reply applies only while it is the newest load
    // of the report and site still chosen (choosing another outdates it), so a late reply is never
    // drawn under another report's title.
    if (started == m_loadsStarted)
        m_loading = false;
    if (m_loads.isNewest(ticket)) {
        if (reply) {
            // Reply, page and snapshot are replaced together, so the page number and the export
            // period always belong to the figures on show. The cards are rebuilt before the redraw
            // below reads them.
            m_data = std::move(*reply);
            m_page = page;
            m_loaded = loaded;
            rebuildFigures();
        } else {
            m_error = failure;
        }
    }
    // Runs for an outdated reply too, since the loading line and the idle Load button may still
    // have to be taken back.
    redraw();
}

// ---- Choices -----------------------------------------------------------------------------------

void ReportsScreen::_selectTab(const QString &key, const QDateTime &now)
{
    const _Rep *rep = reportOf(key);
    if (!rep)
        return;
    // Outdates a request still on its way before the key changes; otherwise the old report's reply
    // would be stored and read by the new report's builders.
    m_loads.dropAll();
    m_tab = key;
    m_data.reset();
    m_loaded.reset();
    m_search.clear();
    m_page = 1;
    m_error.reset();
    m_subTab = rep->tabs.isEmpty() ? QString() : rep->tabs.first().first;
    // Each report starts with its own period, so days set for the previous report are not carried
    // over.
    const Period period = defaultPeriod(*rep, now);
    m_from = period.from;
    m_to = period.to;
    // With m_data gone this just empties the tiles and cards, and the body falls back to the hint.
    rebuildFigures();
    redraw();
}

void ReportsScreen::_selectSubTab(const QString &key)
{
    // Sends no request: the reply already held is cut again for the new sub-tab, and a search text
    // stays in force.
    m_subTab = key;
    rebuildFigures();
    redraw();
}

void ReportsScreen::_chooseSite(const QString &siteId)
{
    // Choosing the same site again keeps the loaded figures instead of throwing them away.
    if (siteId.isEmpty() || siteId == m_site)
        return;
    // The figures belong to the former site, so both the pending replies and the held one go
    // before the redraw.
    m_loads.dropAll();
    m_site = siteId;
    m_data.reset();
    m_loaded.reset();
    rebuildFigures();
    redraw();
    spawn(this, _loadStaff());
}

void ReportsScreen::_setPeriod(const QString &from, const QString &to)
{
    // Figures on show stay until the next load. They are still exported under their own days,
    // which m_loaded holds.
    m_from = from;
    m_to = to;
    redrawFilters();
}

void ReportsScreen::_preset(const QString &value, const QDateTime &now)
{
    // A value that is no preset leaves the period as it was.
    if (const auto period = presetPeriod(value, now))
        _setPeriod(period->from, period->to);
}

void ReportsScreen::_theaterPreset(const QString &label, const QDateTime &now)
{
    if (const auto period = theaterPresetPeriod(label, now))
        _setPeriod(period->from, period->to);
}

QCoro::Task<void> ReportsScreen::_pickDate(bool isFrom)
{
    // No day back from the picker means no change; otherwise just the end that was clicked moves
    // and the other is passed on as it stands.
    const std::optional<QString> day = co_await guarded(this, pickDate(isFrom ? m_from : m_to));
    if (!day)
        co_return;
    if (isFrom)
        _setPeriod(*day, m_to);
    else
        _setPeriod(m_from, *day);
}

void ReportsScreen::_setSearch(const QString &text)
{
    m_search = text;
    // Filters the tables in place instead of redrawing the body, which would replace the very
    // field the user is typing in.
    applySearch();
}

// ---- Exports -----------------------------------------------------------------------------------

Rows ReportsScreen::_tableRows() const
{
    // Read from the reply and not from the cards, so a search does not shorten an export. For
    // staff activity that means the records of the loaded page.
    const _Rep *rep = _rep();
    if (!rep || !m_data)
        return {};
    if (rep->key == QLatin1String("staff-activity"))
        return staffActivityRows(*m_data);
    return tableRows(*rep, *m_data, m_subTab);
}

QString ReportsScreen::_fileBase() const
{
    // Names the file after the loaded days. With May loaded and the To day then moved into June,
    // the name still says May, as the rows do.
    return m_loaded ? fileBase(_title(), m_loaded->args.fromDay, m_loaded->args.toDay) : fileBase(_title(), m_from, m_to);
}

void ReportsScreen::_exportCsv()
{
    const _Rep *rep = _rep();
    if (!rep || !m_data || !m_loaded)
        return;
    // Reports the backend exports are downloaded with the arguments and filters of the loaded
    // reply. For staff activity the request leaves paging out, so the file can hold more records
    // than the page on show. The others are written here from the reply.
    if (const auto server = serverExport(rep->key, m_loaded->args, m_loaded->userFilter, m_loaded->typeFilter)) {
        spawn(this, downloadServerFile(ApiPath(server->request.path), server->fileName, server->request.query));
        return;
    }
    saveCsvFile(_fileBase(), _tableRows());
}

QWidget *ReportsScreen::_exportBar()
{
    // The contents are passed as functions, so title, period and rows are read from the state at
    // the time of the call, not when the bar is drawn.
    QWidget *bar = exportButtons(
        [this] {
            // The same choice of days as in _fileBase, so the heading in the document and the file
            // name agree.
            const Period period = m_loaded ? Period{m_loaded->args.fromDay, m_loaded->args.toDay} : Period{m_from, m_to};
            const QString title = _title();
            return PageExport{PageHead{title, _siteName(),
                                       {title, QStringLiteral("Period: ") + period.from + QStringLiteral(" → ") + period.to}},
                              _tableRows(), _fileBase(), _fileBase()};
        },
        [this] { _exportCsv(); });
    bar->setObjectName(QStringLiteral("reportExports"));
    return bar;
}

// ---- Drawing -----------------------------------------------------------------------------------

void ReportsScreen::redraw()
{
    // Each part draws from the members alone and sends nothing, so this can be called in any
    // state, also before the sites arrive.
    redrawHeader();
    redrawFilters();
    redrawBody();
}

void ReportsScreen::redrawHeader()
{
    m_messageBar->setMessage(m_error);
    // Roles that do not choose a site see the box only while none is set, and nobody sees it
    // before there are sites to list.
    const bool chooser = !m_sites.empty() && (choosesSite(m_role) || m_site.isEmpty());
    m_siteBox->setVisible(chooser);
    if (chooser) {
        // Clearing and refilling a combo box changes its current index. The blocker keeps those
        // signals from reaching _chooseSite, which would take them for the user's choice and drop
        // the loaded figures.
        const QSignalBlocker quiet(m_siteChoice);
        m_siteChoice->clear();
        for (const json::object &site : m_sites) {
            const J s(site);
            m_siteChoice->addItem(s["name"].str() + QStringLiteral(" (") + s["code"].str() + QLatin1Char(')'), s["id"].str());
        }
        // An id that is not in the list gives -1, which leaves the box with nothing selected.
        m_siteChoice->setCurrentIndex(m_siteChoice->findData(m_site));
    }
    const QList<const _Rep *> visible = _visible();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(visible.at(i)->key == m_tab);
    m_chipRow->setVisible(!m_chips.isEmpty());
}

void ReportsScreen::redrawFilters()
{
    dropContents(m_filterHolder);
    dropContents(m_subTabHolder);
    const _Rep *rep = _rep();
    if (!rep)
        return;
    m_filterHolder->addWidget(_filters(*rep));
    if (rep->tabs.isEmpty())
        return;
    QList<QWidget *> chips;
    for (const auto &tab : rep->tabs) {
        auto *chip = new Chip(tab.second, tab.first == m_subTab);
        chip->setObjectName(QStringLiteral("subTab-") + tab.first);
        const QString key = tab.first;
        connect(chip, &QPushButton::clicked, this, [this, key] { _selectSubTab(key); });
        chips << chip;
    }
    m_subTabHolder->addWidget(flowRow(chips));
}

QWidget *ReportsScreen::_filters(const _Rep &report)
{
    QList<QWidget *> controls;
    // `controls` is held by reference, as this helper is used only inside this call. The click
    // handler outlives it and so copies `isFrom`.
    auto dayButton = [this, &controls](const QString &label, bool isFrom) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(kitText(label, TextRole::Note));
        BtnOptions look;
        look.icon = KitIcons::icon(Icon::Calendar, KitColors::grey);
        QPushButton *day = btn(isFrom ? m_from : m_to, [this, isFrom] { spawn(this, _pickDate(isFrom)); }, look);
        day->setObjectName(isFrom ? QStringLiteral("reportFrom") : QStringLiteral("reportTo"));
        day->setAccessibleName(label);
        column->addWidget(day);
        controls << box;
    };
    // A report without a range gets neither the day buttons nor the common presets.
    if (!report.noRange) {
        dayButton(QStringLiteral("From"), true);
        dayButton(QStringLiteral("To"), false);
        // The theatre report has presets of its own below; the HIV cohort gets just the two days
        // and starts from its default period.
        if (report.key != QLatin1String("theater") && report.key != QLatin1String("hiv-cohort"))
            for (const auto &preset : reportPresets()) {
                const QString value = preset.second;
                QPushButton *b = btn(preset.first, [this, value] { _preset(value); });
                b->setObjectName(QStringLiteral("preset-") + value);
                controls << b;
            }
    }
    if (report.key == QLatin1String("theater"))
        for (const QString &label : theaterPresets()) {
            QPushButton *b = btn(label, [this, label] { _theaterPreset(label); });
            b->setObjectName(QStringLiteral("theaterPreset-") + _fileSafe(label));
            controls << b;
        }
    if (report.key == QLatin1String("staff-activity")) {
        // "all" is the value staffActivityRequest reads as no filter, so it must stay the key of
        // this first entry.
        Options staff{{QStringLiteral("all"), QStringLiteral("All Staff")}};
        for (const json::object &member : m_staff) {
            const J m(member);
            // The name is accepted under either spelling of the key, with the first preferred when
            // it is there.
            const QString name = m["fullName"].has() ? m["fullName"].str() : m["full_name"].str();
            staff << qMakePair(m["id"].str(), name + QStringLiteral(" (") + m["role"].str() + QLatin1Char(')'));
        }
        // The filter is only stored and takes effect with the next load; a cleared choice counts
        // as "all".
        QComboBox *who = dd(m_userFilter, staff, [this](std::optional<QString> v) { m_userFilter = v.value_or(QStringLiteral("all")); });
        who->setObjectName(QStringLiteral("staffFilter"));
        who->setFixedWidth(220);
        QComboBox *what = dd(m_typeFilter, activityTypes(),
                             [this](std::optional<QString> v) { m_typeFilter = v.value_or(QStringLiteral("all")); });
        what->setObjectName(QStringLiteral("activityFilter"));
        what->setFixedWidth(180);
        controls << who << what;
    }
    BtnOptions primary;
    primary.primary = true;
    primary.icon = KitIcons::icon(Icon::Sync, KitColors::white);
    // While a load runs the button is given an empty handler, so it cannot start a second one.
    QPushButton *load = btn(m_loading ? QStringLiteral("Loading…") : QStringLiteral("Load Report"),
                            m_loading ? std::function<void()>() : [this] { spawn(this, _load(1)); }, primary);
    load->setObjectName(QStringLiteral("loadReport"));
    controls << load;

    auto *panel = webCard(flowRow(controls), 12);
    tintCard(panel, KitColors::Tones::filterPanel);
    panel->setObjectName(QStringLiteral("reportFilters"));
    return panel;
}

void ReportsScreen::rebuildFigures()
{
    // Cleared before the early return, so no card of a former report or reply is left when there
    // is nothing to build.
    m_stats.clear();
    m_cards.clear();
    const _Rep *rep = _rep();
    if (!rep || !m_data || rep->key == QLatin1String("staff-activity"))
        return;
    m_stats = rep->stats(*m_data, m_subTab);
    for (_Sec &sec : rep->sections(*m_data, m_subTab)) {
        auto card = std::make_shared<Card>();
        card->sec = std::move(sec);
        if (!card->sec.isBarList()) {
            auto cells = std::make_shared<Rows>();
            // Moves the rows out without copying them. The headers stay in `sec`, so isBarList
            // still answers no afterwards.
            cells->swap(card->sec.cells);
            auto places = std::make_shared<Records>();
            places->reserve(size_t(cells->size()));
            card->folded.reserve(cells->size());
            // Each record is just a row number: row 7 becomes {"i": 7}, and the column functions
            // look up cells 7 with it. The texts are held once, however the table is filtered.
            for (qsizetype i = 0; i < cells->size(); ++i) {
                json::object place;
                place["i"] = i;
                places->push_back(std::move(place));
                // Cells are joined with a control character so that a match cannot run across two
                // of them: "ab" beside "cd" is not found by "bc". Folding here leaves each
                // keystroke with a plain text comparison.
                card->folded << searchFold(cells->at(i).join(QChar(0x1F)));
            }
            card->cells = std::move(cells);
            card->places = std::move(places);
        }
        m_cards << card;
    }
}

void ReportsScreen::redrawBody()
{
    dropContents(m_bodyHolder);
    const _Rep *rep = _rep();
    // Tested before the data, because the former reply is still held during a load and must not be
    // shown as the new one.
    if (m_loading) {
        m_bodyHolder->addWidget(center(QStringLiteral("Loading report...")));
        return;
    }
    if (!m_data || !rep) {
        QLabel *hint = center(rep && rep->key == QLatin1String("lowstock") ? QStringLiteral("Click \"Load Report\"")
                                                                         : QStringLiteral("Select a date range and click \"Load Report\""));
        hint->setObjectName(QStringLiteral("reportHint"));
        m_bodyHolder->addWidget(hint);
        return;
    }
    m_bodyHolder->addWidget(_exportBar());
    if (rep->key == QLatin1String("staff-activity")) {
        m_bodyHolder->addWidget(_staffActivity());
        return;
    }
    m_bodyHolder->addWidget(statGrid());
    for (int i = 0; i < m_cards.size(); ++i)
        m_bodyHolder->addWidget(_secView(i));
    // Has to follow the cards: it applies a search kept from before to the new tables, and sets
    // the text and visibility of their empty labels, which are made blank.
    applySearch();
}

QWidget *ReportsScreen::statGrid()
{
    QList<QWidget *> tiles;
    for (const _Stat &s : std::as_const(m_stats)) {
        QWidget *tile = stat(s.label, s.value, s.color);
        tile->setFixedWidth(230);
        if (s.caption) {
            QLabel *caption = kitText(*s.caption, TextRole::Note);
            caption->setObjectName(QStringLiteral("statCaption"));
            tile->layout()->addWidget(caption);
        }
        tiles << tile;
    }
    // One height for the row: a tile with a caption line sets it for those without.
    int tallest = 0;
    // Measured in a pass of its own, after the captions have been added: tiles wanting 70, 70 and
    // 90 all become 90 high.
    for (QWidget *tile : std::as_const(tiles))
        tallest = std::max(tallest, tile->sizeHint().height());
    for (QWidget *tile : std::as_const(tiles))
        tile->setFixedHeight(tallest);
    QWidget *grid = flowRow(tiles, 12, 12);
    grid->setObjectName(QStringLiteral("reportTiles"));
    return grid;
}

QWidget *ReportsScreen::_secView(int index)
{
    // Held by reference, since the widgets made below are noted in the card for applySearch to
    // find.
    Card &card = *m_cards[index];
    const _Rep *rep = _rep();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    QLabel *title = kitText(card.sec.title, TextRole::CardTitle);
    title->setObjectName(QStringLiteral("sectionTitle"));
    head->addWidget(title, 1);
    if (rep && rep->searchable && !card.sec.headers.isEmpty()) {
        TfOptions look;
        look.hint = QStringLiteral("Search…");
        look.width = 260;
        look.onChanged = [this](const QString &text) { _setSearch(text); };
        card.search = tf(look);
        card.search->setObjectName(QStringLiteral("reportSearch"));
        // The field is new after each redraw, so the search in force is put back into it.
        card.search->setText(m_search);
        card.search->lineEdit()->setAccessibleName(QStringLiteral("Search ") + card.sec.title);
        head->addWidget(card.search);
    }
    column->addLayout(head);

    if (card.sec.isBarList()) {
        if (card.sec.top.isEmpty()) {
            column->addWidget(center(QStringLiteral("No data")));
        } else {
            auto *bars = new BarList;
            QList<QPair<QString, double>> pairs;
            pairs.reserve(card.sec.top.size());
            for (const BarPair &pair : std::as_const(card.sec.top))
                pairs << qMakePair(pair.label, pair.number);
            bars->setBars(std::move(pairs));
            column->addWidget(bars);
        }
    } else {
        QList<Column> columns;
        // The column functions hold their own share of the rows. rebuildFigures drops the cards
        // before the old tables are removed, and until then those tables must still be able to
        // read their texts.
        const std::shared_ptr<const Rows> cells = card.cells;
        for (int c = 0; c < card.sec.headers.size(); ++c) {
            // Wider texts (names, descriptions) take a larger share than codes and counts, read
            // from the first rows.
            qsizetype chars = card.sec.headers.at(c).size();
            // At most 100 rows are read, which bounds the work for a long table; the header's own
            // length counts too.
            const qsizetype sample = std::min<qsizetype>(cells->size(), 100);
            for (qsizetype r = 0; r < sample; ++r)
                chars = std::max(chars, cells->at(r).value(c).size());
            // One share per ten characters, kept between 1 and 4: a longest text of 8 gives 1, of
            // 27 gives 2, and of 60 gives 4.
            columns << Column{.header = card.sec.headers.at(c), .flex = int(std::clamp<qsizetype>(chars / 10, 1, 4)),
                              .text = [cells, c](const json::object &place) {
                                  // value() returns an empty text for a row with fewer cells than
                                  // headers, where at() would go out of range.
                                  return cells->at(qsizetype(place.at("i").to_number<qint64>())).value(c);
                              }};
        }
        card.table = new RecordsTable(columns, {});
        card.table->setObjectName(QStringLiteral("sectionTable"));
        card.table->setRows(card.places);
        sizeTable(card.table, int(card.places->size()));
        card.empty = center(QString());
        card.empty->setObjectName(QStringLiteral("sectionEmpty"));
        column->addWidget(card.table);
        column->addWidget(card.empty);
    }
    QFrame *frame = webCard(content);
    frame->setObjectName(QStringLiteral("reportSection"));
    return frame;
}

void ReportsScreen::applySearch()
{
    const _Rep *rep = _rep();
    const bool searching = rep && rep->searchable && !m_search.isEmpty();
    const QString needle = searchFold(m_search);
    for (const auto &card : std::as_const(m_cards)) {
        // Bar lists have no table, and neither has a card that is not drawn yet.
        if (!card->table)
            continue;
        // Tables of one report share a single search text, so the other fields are brought in line
        // with the one typed in. That one already matches and is left alone, which keeps its
        // cursor in place; the blocker stops the change from starting another search.
        if (card->search && card->search->text() != m_search) {
            const QSignalBlocker quiet(card->search);
            card->search->setText(m_search);
        }
        std::vector<int> shown;
        // Collects the places of matching rows in their order: with "para" found in rows 0 and 2
        // of three, the list is 0, 2.
        if (searching) {
            for (int i = 0; i < card->folded.size(); ++i)
                if (card->folded.at(i).contains(needle))
                    shown.push_back(i);
        } else {
            shown = RecordsModel::everyPlace(card->places);
        }
        // Both are taken now because `shown` is moved into the table next and can no longer be
        // counted.
        const bool none = shown.empty();
        const int count = int(shown.size());
        // The records stay the same; only the list of places to show changes.
        card->table->setRows(card->places, std::move(shown));
        sizeTable(card->table, count);
        card->table->setVisible(!none);
        card->empty->setText(searching ? QStringLiteral("No records match your search.") : QStringLiteral("No records found."));
        card->empty->setVisible(none);
    }
}

QWidget *ReportsScreen::_staffActivity()
{
    const J reply(*m_data);
    const Records records = jl(reply["records"].value());
    // Without a total the records at hand are counted instead.
    const qint64 total = reply["total"].isNumber() ? qint64(reply["total"].num()) : qint64(records.size());
    qint64 pageSize = reply["pageSize"].has() ? qint64(reply["pageSize"].num()) : 50;
    // A page size of 0 or less counts no pages: read as the 50 a page holds.
    if (pageSize <= 0)
        pageSize = 50;
    // Rounds up: with 50 to a page, 100 records give 149 / 50 = 2 pages and 101 give 150 / 50 = 3.
    const qint64 pages = (total + pageSize - 1) / pageSize;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    QLabel *title = kitText(QStringLiteral("Staff Activity Records (%1)").arg(total), TextRole::CardTitle);
    title->setObjectName(QStringLiteral("sectionTitle"));
    column->addWidget(title);
    if (records.empty()) {
        column->addWidget(center(QStringLiteral("No activity records found for this period.")));
    } else {
        QList<Column> columns;
        // The first row made for an empty reply is the heading, so the table and the export take
        // their column names from one place.
        const QStringList headers = staffActivityRows(json::object()).first();
        for (int c = 0; c < headers.size(); ++c)
            columns << Column{.header = headers.at(c),
                              .text = [c](const json::object &record) { return staffActivityCells(record).value(c); }};
        // This table holds the records themselves, and its columns turn each into texts when
        // asked.
        auto *table = new RecordsTable(columns, records);
        table->setObjectName(QStringLiteral("staffActivityTable"));
        sizeTable(table, int(records.size()));
        column->addWidget(table);
    }
    // Compares the total and not the records at hand, so a last page with few records keeps its
    // paging.
    if (total > pageSize) {
        auto *paging = new QHBoxLayout;
        paging->addStretch(1);
        // On the first page the button gets an empty handler, so no page 0 can be asked for; the
        // Next button does the same on the last page.
        QPushButton *prev = btn(QStringLiteral("← Prev"), m_page > 1 ? std::function<void()>([this] { spawn(this, _load(m_page - 1)); })
                                                                  : std::function<void()>());
        prev->setObjectName(QStringLiteral("pagePrev"));
        QLabel *where = kitText(QStringLiteral("Page %1 of %2").arg(m_page).arg(pages), TextRole::Value);
        where->setObjectName(QStringLiteral("pageText"));
        // m_page changes only when a reply is applied, so after a failed step the number still
        // fits the records on show and the same step can be tried again.
        QPushButton *next = btn(QStringLiteral("Next →"), m_page < pages ? std::function<void()>([this] { spawn(this, _load(m_page + 1)); })
                                                                       : std::function<void()>());
        next->setObjectName(QStringLiteral("pageNext"));
        paging->addWidget(prev);
        paging->addWidget(where);
        paging->addWidget(next);
        paging->addStretch(1);
        column->addLayout(paging);
    }
    QFrame *frame = webCard(content);
    frame->setObjectName(QStringLiteral("staffActivity"));
    return frame;
}
