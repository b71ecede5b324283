// The audit trail screen's frame (title, supervisor check, tabs) and its "Audit Log" tab: the
// filter bar, pages of 50 entries with their detail, and the exports.
#include "screens/audit/audit_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QFrame>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace AuditRules;

namespace {

// A grey plain-text line (explanations, times, captions).
QLabel *hint(const QString &text) { return kitText(text, TextRole::Hint); }

} // namespace

// Builds both tabs' widgets once; afterwards the methods below only refill, show or hide them. The
// order matters: m_search must exist before buildFilters moves it, both pages before _selectTab,
// and the count line, pager and other log widgets before renderLog. Loading starts last, when
// everything it redraws is there.
AuditScreen::AuditScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Audit Trail"), QStringLiteral("Track every action taken across the system")), 1);
    QPushButton *verify = btn(QStringLiteral("Verify Supervisor PIN"), [this] { spawn(this, _verifySupervisor()); },
                              {.icon = KitIcons::icon(Icon::Shield, KitColors::ink)});
    verify->setObjectName(QStringLiteral("verifySupervisor"));
    header->addWidget(verify, 0, Qt::AlignTop);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_tabs = webTabs({QStringLiteral("Audit Log"), QStringLiteral("Staff Report")}, 0, [this](int i) { _selectTab(i); });
    m_tabs->setObjectName(QStringLiteral("tabs"));
    page->addWidget(m_tabs);

    // ---- The log ----
    m_logPage = new QWidget;
    auto *log = new QVBoxLayout(m_logPage);
    log->setContentsMargins(0, 0, 0, 0);
    // Holds nothing but the filter bar, so buildFilters can replace the bar without touching the
    // rest of the log.
    m_filterSlot = new QVBoxLayout;
    m_filterSlot->setContentsMargins(0, 0, 0, 0);
    log->addLayout(m_filterSlot);
    // Each edit goes straight into m_filters, but nothing is loaded until a button asks for it.
    m_search = tf({.hint = QStringLiteral("e.g. Dr. Seyra, abc123…"),
                   .onChanged = [this](const QString &text) { m_filters.search = text; }});
    m_search->setObjectName(QStringLiteral("auditSearch"));
    // The staff and site lists are not read yet, so those two drop-downs start with their "all"
    // option alone; init builds the bar again.
    buildFilters();

    m_exportRow = new QWidget;
    auto *exports = new QHBoxLayout(m_exportRow);
    exports->setContentsMargins(0, 0, 0, 0);
    // The rows are gathered when the export asks for them, so it gets the page held at that moment
    // and not the one from construction.
    exports->addWidget(exportButtons(QStringLiteral("Audit Log"), QStringLiteral("Audit entries"), [this] { return _exportRows(); }));
    QPushButton *server = btn(QStringLiteral("Export all (server CSV)"), [this] { spawn(this, _serverCsv()); },
                              {.color = KitColors::Tones::solidGreen.bg, .icon = KitIcons::icon(Icon::Download, KitColors::Tones::solidGreen.bg)});
    server->setObjectName(QStringLiteral("serverCsv"));
    exports->addWidget(server);
    exports->addStretch(1);
    log->addWidget(m_exportRow);

    auto *card = new QWidget;
    auto *list = new QVBoxLayout(card);
    auto *headLine = new QHBoxLayout;
    QLabel *title = plainLabel(QStringLiteral("Audit Entries"));
    setTextRole(title, TextRole::ListTitle);
    headLine->addWidget(title);
    m_countLine = hint(QString());
    m_countLine->setObjectName(QStringLiteral("auditCount"));
    headLine->addWidget(m_countLine);
    m_spinner = new Spinner(18);
    m_spinner->setObjectName(QStringLiteral("auditSpinner"));
    headLine->addWidget(m_spinner);
    headLine->addStretch(1);
    list->addLayout(headLine);
    // Emptied and refilled with one row per entry at each renderLog.
    m_entries = new QVBoxLayout;
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(4);
    list->addLayout(m_entries);
    m_empty = center(QStringLiteral("No audit entries found. Apply filters and click \"Apply Filters\"."));
    m_empty->setObjectName(QStringLiteral("auditEmpty"));
    list->addWidget(m_empty);
    m_pager = new QWidget;
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    m_pageLine = hint(QString());
    m_pageLine->setObjectName(QStringLiteral("auditPageLine"));
    pager->addWidget(m_pageLine);
    pager->addStretch(1);
    // m_page is read at the click, and _load sets it before it waits. Two quick presses of "Next"
    // on page 1 of many therefore ask for page 2 and then page 3, not for page 2 twice.
    m_previous = btn(QStringLiteral("Previous"), [this] { spawn(this, _load(m_page - 1)); });
    m_previous->setObjectName(QStringLiteral("auditPrevious"));
    m_next = btn(QStringLiteral("Next"), [this] { spawn(this, _load(m_page + 1)); });
    m_next->setObjectName(QStringLiteral("auditNext"));
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    list->addWidget(m_pager);
    log->addWidget(webCard(card));
    page->addWidget(m_logPage);

    // ---- The staff report ----
    m_reportPage = staffReportPage();
    page->addWidget(m_reportPage);
    page->addStretch(1);

    // Puts tabs and pages in step before the first paint; without it both pages would be visible,
    // one under the other.
    _selectTab(0);
    renderLog();
    spawn(this, init());
}

AuditScreen::~AuditScreen() = default;

// Reads staff, then sites, then the first page of entries, each step waiting for the one before. A
// failed list does not stop the rest, so the log still loads without it.
QCoro::Task<void> AuditScreen::init()
{
    // Each list that cannot be read leaves its drop-down with its first option only.
    auto users = outcome(this, call(QStringLiteral("GET"), "/api/users"));
    Outcome<json::object> gotUsers = co_await std::move(users);
    if (gotUsers.value)
        m_users = rows(*gotUsers.value);
    auto sites = outcome(this, api()->listSites());
    Outcome<json::object> gotSites = co_await std::move(sites);
    if (gotSites.value)
        m_sites = rows(*gotSites.value);
    // Done once, after both lists have settled. The bar is rebuilt from m_filters, so choices made
    // during the wait are kept.
    buildFilters();
    renderStaffReport();
    auto loading = guarded(this, _load(1));
    co_await std::move(loading);
}

// Only visibility changes, so filters, loaded entries and the open entry survive a switch of tabs.
// Index 0 is the log and 1 the report, in the order the labels were given to webTabs.
void AuditScreen::_selectTab(int index)
{
    m_tab = index;
    m_tabs->setSelected(index);
    m_logPage->setVisible(index == 0);
    m_reportPage->setVisible(index == 1);
}

QWidget *AuditScreen::labelled(const QString &label, QWidget *control, int width)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel *caption = hint(label);
    // Ties the caption to its control for Qt's accessibility support, since the two are otherwise
    // separate widgets.
    caption->setBuddy(control);
    column->addWidget(caption);
    column->addWidget(control);
    // The control has the width; a longer caption widens its place rather than being cut.
    control->setFixedWidth(width);
    return w;
}

// Takes the date as a pair of functions and not as a value: the button outlives this call, and the
// picker must open on the date held when it is pressed.
QWidget *AuditScreen::dateField(const QString &label, const QString &name, std::function<QString()> value,
                                std::function<void(const QString &)> set)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *shown = plainLabel(value().isEmpty() ? QStringLiteral("—") : value());
    shown->setObjectName(name + QStringLiteral("Value"));
    row->addWidget(shown, 1);
    // The bar can be rebuilt while the picker is open, for instance when init's lists arrive, and
    // this label goes with the old bar. The guarded pointer lets the code after the wait see that.
    QPointer<QLabel> shownPtr(shown);
    QPushButton *pick = btn(QStringLiteral("Pick"), [this, value, set, shownPtr] {
        // This coroutine captures nothing and gets all it needs as parameters. Parameters are
        // copied into the coroutine's frame, whereas captures live in the lambda object, a
        // temporary that is gone once the first wait suspends.
        spawn(this, [](AuditScreen *self, std::function<QString()> current, std::function<void(const QString &)> apply,
                       QPointer<QLabel> label) -> QCoro::Task<void> {
            auto picking = guarded(self, self->pickDate(current()));
            const std::optional<QString> picked = co_await std::move(picking);
            // Without a picked date both the filter and the label stay as they were.
            if (!picked)
                co_return;
            apply(*picked);
            if (label)
                label->setText(*picked);
        }(this, value, set, shownPtr));
    });
    pick->setObjectName(name);
    row->addWidget(pick);
    return labelled(label, box, 180);
}

// Replaces the whole bar with one drawn from m_filters, m_users and m_sites. The constructor, init
// and _clear call it whenever those change other than through the bar itself. The drop-downs and
// dates are made anew each time; only the search field is carried over.
void AuditScreen::buildFilters()
{
    // Taken before the search leaves the bar: the staff and site lists land while the search may
    // be typed in, and must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    // The search field is the screen's own and survives the rebuild with what was typed.
    m_search->setParent(nullptr);
    dropContents(m_filterSlot);
    auto choice = [this](const QString &first, const QString &value, Options options, const QString &name,
                         std::function<void(const QString &)> set) {
        // "all" is the value that filterPairs skips. The options are taken by value, so the
        // caller's list is not changed.
        options.prepend({QStringLiteral("all"), first});
        // A drop-down that reports no value falls back to "all"; an empty string would be sent as
        // a filter.
        QComboBox *box = dd(value, options, [set](std::optional<QString> v) { set(v.value_or(QStringLiteral("all"))); });
        box->setObjectName(name);
        return box;
    };
    Options staff, resources, actions, sites;
    // The id is what gets sent, the name only what is shown.
    for (const json::object &u : m_users)
        staff.append({field(u, "id"), field(u, "fullName")});
    // Resource types, like the action codes below, are shown exactly as they are sent.
    for (const QString &t : resourceTypes())
        resources.append({t, t});
    for (const QString &a : actionCodes())
        actions.append({a, a});
    for (const json::object &s : m_sites)
        sites.append({field(s, "id"), field(s, "name")});
    QList<QWidget *> items{
        labelled(QStringLiteral("Staff Member"), choice(QStringLiteral("All Staff"), m_filters.userId, staff, QStringLiteral("filterStaff"),
                                                        [this](const QString &v) { m_filters.userId = v; })),
        labelled(QStringLiteral("Resource Type"), choice(QStringLiteral("All Resources"), m_filters.entity, resources,
                                                         QStringLiteral("filterEntity"), [this](const QString &v) { m_filters.entity = v; })),
        labelled(QStringLiteral("Action Type"), choice(QStringLiteral("All Actions"), m_filters.action, actions, QStringLiteral("filterAction"),
                                                       [this](const QString &v) { m_filters.action = v; }), 220),
        labelled(QStringLiteral("Site"), choice(QStringLiteral("All Sites"), m_filters.siteId, sites, QStringLiteral("filterSite"),
                                                [this](const QString &v) { m_filters.siteId = v; })),
        dateField(QStringLiteral("From"), QStringLiteral("auditFrom"), [this] { return m_filters.dateFrom; },
                  [this](const QString &d) { m_filters.dateFrom = d; }),
        dateField(QStringLiteral("To"), QStringLiteral("auditTo"), [this] { return m_filters.dateTo; },
                  [this](const QString &d) { m_filters.dateTo = d; }),
        labelled(QStringLiteral("Free-text Search (actor name, entity ID, action…)"), m_search, 300),
    };
    // Starts again at page 1, because the page now open may lie beyond the end of the newly
    // filtered list.
    QPushButton *apply = btn(QStringLiteral("Apply Filters"), [this] { spawn(this, _load(1)); },
                             {.primary = true, .icon = KitIcons::icon(Icon::Sliders, KitColors::white)});
    apply->setObjectName(QStringLiteral("applyFilters"));
    QPushButton *clear = btn(QStringLiteral("Clear"), [this] { _clear(); });
    clear->setObjectName(QStringLiteral("clearFilters"));
    items << apply << clear;
    QWidget *bar = flowRow(items, 12, 8);
    swapView(m_filterSlot, nullptr, bar); // shown at once, so the search has its focus back
    setFormDefault(bar, apply);
}

// Brings the log back to its unfiltered first page. The filters are reset first, so the rebuilt
// bar shows the defaults; without the rebuild the drop-downs and dates would still show the old
// picks. The search needs its own reset because its field survives buildFilters.
void AuditScreen::_clear()
{
    m_filters = Filters();
    m_search->setText(QString());
    buildFilters();
    spawn(this, _load(1));
}

// Fetches one page and redraws the log twice: at once, to show the spinner and the new page number
// over the old entries, and again when the reply is in. The query is built from m_filters before
// the wait, so later edits do not alter a request already on its way.
QCoro::Task<void> AuditScreen::_load(int page)
{
    // Only the newest load applies: "Next" pressed while "Apply Filters" still loads wins, and the
    // spinner stays until that one is in.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    m_page = page;
    renderLog();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/audit-logs", pageQuery(m_filters, page)));
    Outcome<json::object> got = co_await std::move(reading);
    // An overtaken load leaves without touching m_loading or m_error; those now belong to the
    // newer load, and clearing the flag here would hide its spinner early.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_logs = rows(*got.value, {QStringLiteral("rows"), QStringLiteral("data")});
        // Must follow the line above: when the reply carries no usable total, the number of rows
        // just stored stands in for it.
        m_total = totalOf(*got.value, int(m_logs.size()));
        m_error.reset();
    } else {
        // The entries and total of the last good load are kept, so a failure adds a message above
        // the list and does not empty it.
        m_error = failureText(got.failure);
    }
    m_loading = false;
    renderLog();
    // Sent after the redraw, for a failure as well as a success, but not for a load that was
    // overtaken.
    Q_EMIT loaded();
}

// The rows held for the current page, at most 50 when the reply keeps to the requested limit,
// under one row of headings. The values below must keep the order of the headings. Ids go out
// whole, not cut as on the screen.
Rows AuditScreen::_exportRows() const
{
    Rows out{{QStringLiteral("Time"), QStringLiteral("Action"), QStringLiteral("Resource"), QStringLiteral("Resource ID"), QStringLiteral("Staff"),
              QStringLiteral("Role"), QStringLiteral("IP")}};
    for (const json::object &e : m_logs)
        out.append({jd(jf(e, "createdAt"), true), field(e, "action"), field(e, "entity"), field(e, "entityId"),
                    actorOf(e), roleOf(e), field(e, "ip")});
    return out;
}

// Uses filterPairs and not pageQuery, so no limit or offset is sent and the export is not tied to
// the page shown.
QCoro::Task<void> AuditScreen::_serverCsv()
{
    // The filters as the bar shows them now, applied or not.
    const Query pairs = filterPairs(m_filters);
    const QString name = QStringLiteral("audit-export-") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".csv");
    // With no filter the request has no query at all (the empty "?" is not sent): every entry.
    auto saving = guarded(this, downloadServerFile(ApiPath("/api/audit-logs/export"), name, pairs));
    co_await std::move(saving);
}

// At most one id is held, so opening an entry closes the one open before, and tapping the open
// entry closes it. Loads do not clear the id: an entry that is still on the page after a reload
// stays open.
void AuditScreen::_toggle(const QString &id)
{
    // Must come before renderLog: id is a reference into the tapped row's own callback, and the
    // redraw drops that row.
    m_expanded = m_expanded == id ? std::nullopt : std::optional<QString>(id);
    renderLog();
}

// Draws the whole log from the members and changes none of them, so callers set their state first
// and then call this. It is used for loads and for opening an entry alike.
void AuditScreen::renderLog()
{
    m_messageBar->setMessage(m_error);
    m_countLine->setText(QStringLiteral("%1 total • showing %2").arg(m_total).arg(m_logs.size()));
    m_spinner->setVisible(m_loading);
    // With no entries held there is nothing to export, and the server export hides along with the
    // page's own.
    m_exportRow->setVisible(!m_logs.empty());
    dropContents(m_entries);
    for (const json::object &e : m_logs)
        m_entries->addWidget(entryRow(e));
    // Held back during a load, so the first fetch does not claim that nothing was found.
    m_empty->setVisible(!m_loading && m_logs.empty());
    const int pages = pageCount(m_total);
    // Agrees with pageCount: 50 entries fit on one page and need no pager, 51 make two pages and
    // show it.
    m_pager->setVisible(m_total > kPageSize);
    m_pageLine->setText(QStringLiteral("Page %1 of %2").arg(m_page).arg(pages));
    m_previous->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < pages);
}

// Builds one entry: a clickable frame with the badge line and the line of who and when, and below
// it the detail if this entry is open. Parts whose value is missing are left out, so the second
// line varies in length.
QWidget *AuditScreen::entryRow(const json::object &e)
{
    const QString id = field(e, "id");
    // With nothing open m_expanded holds no value and equals no id, not even an empty one.
    const bool open = m_expanded == id;
    const bool risky = isHighRisk(field(e, "action"));
    // The entry's two lines open and close it; its detail under them is read, not tapped.
    auto *entry = new QFrame;
    if (risky)
        tintCard(entry, KitColors::Tones::severitySevere);
    auto *column = new QVBoxLayout(entry);
    // The id is captured by value, because e refers into m_logs, which the next load replaces.
    auto *frame = new TapFrame([this, id] { _toggle(id); });
    frame->setObjectName(QStringLiteral("auditEntry-") + id);
    frame->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    // The leading square: a bolt, red on a red tint for a high-risk action.
    auto *bolt = new QFrame;
    bolt->setFixedSize(28, 28);
    tintCard(bolt, risky ? KitColors::Tones::red : KitColors::Tones::slate);
    auto *boltIcon = new QLabel(bolt);
    boltIcon->setPixmap(KitIcons::icon(Icon::Alert, risky ? KitColors::red : KitColors::grey).pixmap(16, 16));
    // The square has no layout, so the icon is placed by hand: (28 - 16) / 2 leaves 6 on each
    // side.
    boltIcon->setGeometry(6, 6, 16, 16);
    row->addWidget(bolt, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    QList<QWidget *> first{risky ? webBadge(field(e, "action"), KitColors::Tones::red.bg, KitColors::red) : webBadge(field(e, "action"))};
    QLabel *entity = plainLabel(field(e, "entity"));
    setTextRole(entity, TextRole::Value);
    first << entity;
    // Both a missing key and a null are left out; logIdCut would turn their empty text into a lone
    // "…".
    if (jf(e, "entityId") && !jf(e, "entityId")->is_null()) {
        QLabel *cut = hint(logIdCut(field(e, "entityId")));
        cut->setObjectName(QStringLiteral("entityIdCut"));
        // The label shows at most 12 characters of the id, so the whole of it is kept here.
        cut->setToolTip(plainToolTip(field(e, "entityId")));
        first << cut;
    }
    text->addWidget(flowRow(first, 6, 4));
    QList<QWidget *> second;
    const QString actor = actorOf(e);
    if (!actor.isEmpty()) {
        QLabel *who = plainLabel(actor);
        setTextRole(who, TextRole::Value);
        second << who;
    }
    const QString role = roleOf(e);
    if (!role.isEmpty())
        second << webBadge(role, KitColors::neutralBg, KitColors::neutralText);
    second << hint(jd(jf(e, "createdAt"), true));
    if (!field(e, "ip").isEmpty())
        second << hint(QStringLiteral("• ") + field(e, "ip"));
    if (jf(e, "approvedByUserId") && !jf(e, "approvedByUserId")->is_null())
        second << webBadge(QStringLiteral("✓ Supervisor approved"), KitColors::Tones::green.bg, KitColors::Tones::solidGreen.bg);
    // Shown on presence alone, so an entry can carry this badge and still have no changes table
    // when opened.
    if (hasDiff(e))
        second << webBadge(QStringLiteral("diff"));
    text->addWidget(flowRow(second, 6, 4));
    row->addLayout(text, 1);
    QLabel *arrow = new QLabel;
    arrow->setPixmap(KitIcons::icon(open ? Icon::ChevronDown : Icon::ChevronRight, KitColors::grey).pixmap(16, 16));
    row->addWidget(arrow, 0, Qt::AlignTop);
    column->addWidget(frame);
    // The detail is built only for the open entry, which spares comparing the fields of all the
    // others at each redraw.
    if (open)
        column->addWidget(entryDetail(e, true));
    return entry;
}

// Shows what changed as a table and then the context lines, each part only when there is something
// for it. logStyle selects the log's form, with a grey key beside its value and a closing note
// when nothing was recorded; otherwise key and value share one label and there is no note.
QWidget *AuditScreen::entryDetail(const json::object &e, bool logStyle)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("auditDetail"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(36, 4, 0, 4);
    const QList<Change> changes = changedFields(e);
    if (!changes.isEmpty()) {
        QLabel *line = plainLabel(changesLine(int(changes.size())));
        line->setObjectName(QStringLiteral("changesLine"));
        setTextRole(line, TextRole::Value);
        column->addWidget(line);
        Records table;
        // The changes are turned back into JSON records because the table's columns read their
        // text from such records through field. A side without the key becomes "—", while an empty
        // text stays blank.
        for (const Change &c : changes)
            table.push_back(jobject({{"field", c.key}, {"before", c.before.value_or(QStringLiteral("—"))},
                                     {"after", c.after.value_or(QStringLiteral("—"))}}));
        // Makes a column's reader for one key. The pointer is captured, not the text, which holds
        // because the keys passed below are string literals.
        auto text = [](const char *key) { return [key](const json::object &r) { return field(r, key); }; };
        // this-> is needed: the local records named table hide the method of the same name.
        RecordsTable *t = this->table({{.header = QStringLiteral("Field"), .flex = 2, .text = text("field"), .bold = true},
                                       {.header = QStringLiteral("Before"), .flex = 3, .text = text("before")},
                                       {.header = QStringLiteral("After"), .flex = 3, .text = text("after")}},
                                      std::move(table));
        t->setObjectName(QStringLiteral("changesTable"));
        column->addWidget(t);
    }
    const auto context = contextLines(e);
    // Tests whether a context exists, not whether it has lines, so an empty metaJson object still
    // gets the heading.
    if (context) {
        QLabel *heading = plainLabel(QStringLiteral("Context"));
        setTextRole(heading, TextRole::Value);
        column->addWidget(heading);
        for (const auto &[key, value] : *context) {
            auto *line = new QHBoxLayout;
            if (logStyle) {
                line->addWidget(hint(key));
                line->addWidget(plainLabel(value), 1);
            } else {
                // contextLines writes null as "—"; in this form it is turned back into nothing, so
                // a null reads as "key: ".
                line->addWidget(plainLabel(key + QStringLiteral(": ") + (value == QStringLiteral("—") ? QString() : value)), 1);
            }
            column->addLayout(line);
        }
    }
    // Needs all three to be missing. Equal before and after objects give neither a table nor this
    // note, since something was recorded.
    if (logStyle && !context && !jf(e, "beforeValue") && !jf(e, "afterValue"))
        column->addWidget(hint(QStringLiteral("No additional detail recorded for this entry.")));
    return w;
}
