// The pharmacy's reports tab.
#include "screens/pharmacy/pharmacy_reports_tab.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each pair is a period's key and its label. The list order is the order of the buttons in
// _dispensing, and periodLabel searches the same list. The key itself goes to the backend as the
// period parameter. "custom" is also compared by name in setPeriod, fetch and _dispensing, so
// renaming it here means changing it there too.
const QList<QPair<QString, QString>> kPeriods = {
    {QStringLiteral("today"), QStringLiteral("Today")},       {QStringLiteral("week"), QStringLiteral("This Week")},
    {QStringLiteral("month"), QStringLiteral("This Month")},  {QStringLiteral("year"), QStringLiteral("This Year")},
    {QStringLiteral("custom"), QStringLiteral("Custom Range")},
};

// The filter, the category list, the table and the export all read the category through here. That
// is why rows without a category can be picked as "Uncategorized" like any other group.
QString categoryOf(const json::object &row)
{
    return J(row)["category_name"].has() ? J(row)["category_name"].str() : QStringLiteral("Uncategorized");
}

// A count as sent ("0" when missing).
QString countText(const json::value *value) { return J(value).has() ? J(value).str() : QStringLiteral("0"); }

QLabel *grey(const QString &text) { return kitText(clipText(text), TextRole::Hint); }

} // namespace

// The search field is made once and hidden, because _inventory only places it when there is a
// report to search. The page and the field must exist before the first redraw. The first load is
// for the consumption tab, since m_tab starts at 0; the dispensing report is fetched when
// selectTab first opens it.
PharmacyReports::PharmacyReports(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    const QDateTime now = QDateTime::currentDateTime();
    // 2592000 seconds are 30 days of 86400 seconds, so the default range runs from 30 days ago up
    // to today.
    m_from = _isoDay(now.addSecs(-2592000));
    m_to = _isoDay(now);
    m_page = scrollingPage(this);
    m_searchField = tf(TfOptions{.hint = QStringLiteral("Search by name or SKU…"), .width = 280});
    m_searchField->setObjectName(QStringLiteral("search"));
    // Typing and calls from code take the same path through setSearch, which keeps m_search and
    // the field equal.
    connect(m_searchField, &TextField::textChanged, this, [this](const QString &text) { setSearch(text); });
    m_searchField->hide();
    redraw();
    spawn(this, _load());
}

// The ISO form is the date, a "T" and the time, so its first ten characters are the date. The
// conversion to local time comes first because near midnight the UTC day can differ from the
// user's. An invalid moment gives an empty string.
QString PharmacyReports::_isoDay(const QDateTime &at) { return at.toLocalTime().toString(Qt::ISODate).left(10); }

QString PharmacyReports::periodLabel(const QString &period)
{
    for (const auto &[key, label] : kPeriods)
        if (key == period)
            return label;
    // An unknown key is shown as it stands.
    return period;
}

QString PharmacyReports::adrCaption(const json::object &summary)
{
    QStringList parts;
    // Anything but an object counts as no severities, and so does an object without entries: both
    // end as "No ADRs". The key is passed with its length because it is a view into the JSON and
    // not a zero-terminated string.
    if (J(summary)["adrBySeverity"].isObject())
        for (const auto &entry : jm(jf(summary, "adrBySeverity")))
            parts << QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())) + QStringLiteral(": ") + jtext(entry.value());
    return parts.isEmpty() ? QStringLiteral("No ADRs") : parts.join(QStringLiteral(" · "));
}

// m_tab is set before the load is started because _load reads it to decide which report to fetch.
void PharmacyReports::selectTab(int index)
{
    if (index < 0 || index > 1)
        return;
    m_tab = index;
    redraw();
    // Only a tab without a report loads by itself. One that has been loaded shows its kept report
    // again at once, until the user asks for a new one.
    if (!(index == 0 ? m_consumption.has_value() : m_dispensing.has_value()))
        spawn(this, _load());
}

// Only the picks change here. The report on show, and the dates its export carries, stay as loaded
// until the next _load.
void PharmacyReports::setDates(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    redraw();
}

// Nothing is fetched here: the dates go out with the next load, which the Apply button starts.
void PharmacyReports::setCustomDates(const QString &from, const QString &to)
{
    m_customFrom = from;
    m_customTo = to;
    redraw();
}

void PharmacyReports::setSearch(const QString &text)
{
    m_search = text;
    // When code sets the text, the field's textChanged signal leads back into this method. By then
    // the field already holds the same text, so this test ends the round trip. When the user
    // types, the field matches from the start.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    applyFilter();
}

// An empty category means no filter. The dropdown's handler also passes an empty string when
// nothing is chosen, so both end as "ALL", the value that _filtered lets every row through for.
void PharmacyReports::setCategory(const QString &category)
{
    m_category = category.isEmpty() ? QStringLiteral("ALL") : category;
    applyFilter();
}

void PharmacyReports::setPeriod(const QString &period)
{
    m_period = period;
    redraw();
    // A custom range waits for its dates and the Apply button. The other periods need nothing more
    // and load at once, also when the current one is clicked again.
    if (period != QLatin1String("custom"))
        spawn(this, _load());
}

// Settles m_siteId before a report is asked for. Both tabs can load at the same time and both can
// wait here, so the member is tested again after the await and the first answer is kept. The
// result is false when there is still no site.
QCoro::Task<bool> PharmacyReports::_ensureSite()
{
    auto siteCall = guarded(this, chosenOrFirstSiteId(api(), m_siteId));
    const QString found = co_await std::move(siteCall);
    if (m_siteId.isEmpty()) // a site chosen meanwhile stays
        m_siteId = found;
    co_return !m_siteId.isEmpty();
}

// The picks are taken by value, so the coroutine's own frame holds them while it is suspended.
// References could dangle or show what the user picked later.
QCoro::Task<json::object> PharmacyReports::fetch(int tab, QString from, QString to, QString period, QString customFrom,
                                                 QString customTo)
{
    auto siteCall = guarded(this, _ensureSite());
    // Without a site neither request can be built. The exception ends the fetch, and _load
    // receives it through outcome as a failure and shows it as the error.
    if (!co_await std::move(siteCall))
        throw std::runtime_error("No site");
    if (tab == 1) {
        Query query = Query().add(QStringLiteral("site_id"), m_siteId).add(QStringLiteral("period"), period);
        // The custom dates are sent only as a pair. If just one has been picked, the request
        // carries period=custom without any dates. The parameter names also differ from those of
        // the consumption request below: dateFrom and dateTo here, from and to there.
        if (period == QLatin1String("custom") && !customFrom.isEmpty() && !customTo.isEmpty())
            query.add(QStringLiteral("dateFrom"), customFrom).add(QStringLiteral("dateTo"), customTo);
        auto load = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/pharmacy/reports"), query));
        co_return co_await std::move(load);
    }
    auto load = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/reports/inventory-consumption"),
                                   Query().add(QStringLiteral("site_id"), m_siteId).add(QStringLiteral("from"), from)
                                       .add(QStringLiteral("to"), to)));
    co_return co_await std::move(load);
}

// Loads the report of the tab that is open at the start, and stores it under that tab even if the
// user has switched meanwhile. The redraw before the await shows the busy view, the one after it
// the result.
QCoro::Task<void> PharmacyReports::_load()
{
    const int tab = m_tab;
    // Each tab has its own tickets, so a load on one tab does not make a running load on the other
    // look outdated.
    LoadTicket &tickets = tab == 1 ? m_dispensingLoads : m_consumptionLoads;
    const LoadTicket::Ticket ticket = tickets.take();
    // What this load asks for, fixed now: later picks do not change what it reports.
    const QString from = m_from;
    const QString to = m_to;
    const QString period = m_period;
    const QString customFrom = m_customFrom;
    const QString customTo = m_customTo;
    // This counts the running loads of both tabs, outdated ones included. With two quick clicks it
    // goes to 2, drops to 1 when the first answer comes and the view stays busy, and reaches 0
    // with the second.
    ++m_running;
    redraw();
    auto load = outcome(this, fetch(tab, from, to, period, customFrom, customTo));
    Outcome<json::object> got = co_await std::move(load);
    // The count goes down before the ticket is tested. If only the newest load did this, every
    // overtaken one would leave isBusy true for good.
    --m_running;
    // An overtaken load changes neither the report nor the error, so a slow old answer cannot
    // replace a newer one.
    if (tickets.isNewest(ticket)) {
        // A failure leaves the previous report and its loaded dates in place and only sets the
        // message. Both tabs share m_error, so the next successful load on either of them clears
        // it.
        if (got.failure) {
            m_error = failureText(got.failure);
        } else if (tab == 1) {
            m_dispensing = std::move(*got.value);
            m_error.reset();
        } else {
            m_consumption = std::move(*got.value);
            // The dates are stored together with the report they belong to, from the values fixed
            // at the start. The export title therefore fits the rows even when the pickers have
            // moved on.
            m_loadedFrom = from;
            m_loadedTo = to;
            m_error.reset();
        }
    }
    // An overtaken load redraws too, because its end may be what brings the busy count to 0.
    redraw();
}

// Gives copies of the matching rows, so a caller can add fields to them without changing the
// loaded report. Without a report the result is empty.
Records PharmacyReports::_filtered() const
{
    Records out;
    if (!m_consumption)
        return out;
    const QString search = m_search.toLower();
    for (const json::object &row : jl(jf(*m_consumption, "items"))) {
        // The search ignores case and looks for the text anywhere in the name or the SKU: "AMOX"
        // finds "Amoxicillin". The text is not trimmed, so a blank typed at the end has to match
        // as well.
        const bool found = search.isEmpty() || J(row)["name"].str().toLower().contains(search)
                           || J(row)["sku"].str().toLower().contains(search);
        if (found && (m_category == QLatin1String("ALL") || categoryOf(row) == m_category))
            out.push_back(row);
    }
    return out;
}

// Reads the whole report and not the filtered rows, so the dropdown keeps offering every category
// while a search or another category is active.
QStringList PharmacyReports::categories() const
{
    QStringList out = {QStringLiteral("ALL")};
    if (m_consumption)
        for (const json::object &row : jl(jf(*m_consumption, "items")))
            if (!out.contains(categoryOf(row)))
                out << categoryOf(row);
    return out;
}

QString PharmacyReports::exportTitle() const
{
    return QStringLiteral("Inventory Consumption ") + m_loadedFrom + QStringLiteral(" to ") + m_loadedTo;
}

QString PharmacyReports::exportSubtitle() const
{
    return QStringLiteral("Period: ") + m_loadedFrom + QStringLiteral(" to ") + m_loadedTo;
}

// Exports what the current search and category let through, numbered from 1. The quantities are
// written as the reply has them, while the table formats them. The heading row and the value rows
// are matched by position only, so a new column must go into both at the same place.
Rows PharmacyReports::exportRows() const
{
    Rows out;
    out << QStringList{QStringLiteral("#"),        QStringLiteral("Item Name"), QStringLiteral("SKU"),
                       QStringLiteral("Category"), QStringLiteral("Unit"),      QStringLiteral("Received"),
                       QStringLiteral("Consumed"), QStringLiteral("Returned"),  QStringLiteral("Current Stock")};
    int n = 0;
    for (const json::object &row : _filtered())
        out << QStringList{QString::number(++n), J(row)["name"].str(), J(row)["sku"].str(), categoryOf(row), J(row)["unit"].str(),
                           J(row)["received_qty"].str(), J(row)["consumed_qty"].str(), J(row)["returned_qty"].str(),
                           J(row)["current_stock"].str()};
    return out;
}

// 0 and 1 are the consumption dates, 2 is the custom start, and any other number is the custom
// end. The new date is only stored and shown; loading stays with the Load Report or Apply button.
QCoro::Task<void> PharmacyReports::pick(int which)
{
    QString *target = which == 0 ? &m_from : which == 1 ? &m_to : which == 2 ? &m_customFrom : &m_customTo;
    const QString current = *target;
    auto picking = guarded(this, pickDate(current));
    const std::optional<QString> picked = co_await std::move(picking);
    // Without a picked date the old one stays and nothing is redrawn.
    if (!picked)
        co_return;
    // The member again after the await: the screen is alive, and the pointer is into it.
    QString *again = which == 0 ? &m_from : which == 1 ? &m_to : which == 2 ? &m_customFrom : &m_customTo;
    *again = *picked;
    redraw();
}

QWidget *PharmacyReports::_kpi(const QString &label, const QString &value, const QString &caption)
{
    QWidget *tile = stat(label, value);
    tile->setFixedWidth(190);
    // The tile has a fixed width, so a long caption such as the list of ADR severities has to
    // wrap.
    QLabel *note = kitText(clipText(caption), TextRole::Note);
    note->setObjectName(QStringLiteral("statCaption"));
    note->setWordWrap(true);
    // This relies on stat returning a tile that already has a layout.
    tile->layout()->addWidget(note);
    tile->setObjectName(QStringLiteral("kpi:") + label);
    return tile;
}

// Builds the whole view anew from the members and swaps it in for the old one. Anything that must
// survive has to be kept in a member, because the widgets of the old view do not.
void PharmacyReports::redraw()
{
    // The search field lives on across redraws: it leaves the old view before that view is deleted.
    if (m_body && m_body->isAncestorOf(m_searchField)) {
        m_searchField->hide();
        m_searchField->setParent(this);
    }
    // These three point into the view that is about to go. applyFilter takes a null m_table to
    // mean there is nothing to fill, and _inventory sets them again only when it really builds the
    // table.
    m_table = nullptr;
    m_count = nullptr;
    m_noRows = nullptr;
    QWidget *view = column(14);
    QVBoxLayout *layout = columnOf(view);
    layout->addWidget(messageBar(m_error));
    // Choosing a tab redraws the screen and so replaces the tab bar that is just reporting the
    // click. The queued call lets the bar finish its signal first, and Qt drops the call if this
    // widget is gone by then.
    WebTabs *tabs = webTabs({QStringLiteral("Inventory Consumption"), QStringLiteral("Dispensing Summary")}, m_tab,
                            [this](int index) { QMetaObject::invokeMethod(this, [this, index] { selectTab(index); }, Qt::QueuedConnection); });
    tabs->setObjectName(QStringLiteral("reportTabs"));
    layout->addWidget(tabs);
    layout->addWidget(m_tab == 1 ? _dispensing() : _inventory());
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}

// Builds the view in stages: the date controls are there in any case, then a progress bar while
// busy, or the figures, filters and table once a report exists. The early returns leave m_table
// null and the search field hidden.
QWidget *PharmacyReports::_inventory()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("consumptionView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    QList<QWidget *> controls;
    controls << grey(QStringLiteral("From"));
    QPushButton *fromButton = btn(m_from, [this] { spawn(this, pick(0)); });
    fromButton->setObjectName(QStringLiteral("from"));
    controls << fromButton << grey(QStringLiteral("→")) << grey(QStringLiteral("To"));
    QPushButton *toButton = btn(m_to, [this] { spawn(this, pick(1)); });
    toButton->setObjectName(QStringLiteral("to"));
    controls << toButton;
    QPushButton *loadButton = btn(QStringLiteral("Load Report"), [this] { spawn(this, _load()); },
                                  BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Sync, KitColors::white)});
    loadButton->setObjectName(QStringLiteral("loadReport"));
    controls << loadButton;
    if (m_consumption) {
        // The title is fixed when the view is built, but the rows are asked for through the
        // callback, so they follow the search and category at the moment of export.
        QWidget *exports = exportButtons(exportTitle(), exportSubtitle(), [this] { return exportRows(); });
        exports->setObjectName(QStringLiteral("exports"));
        controls << exports;
    }
    layout->addWidget(flowRow(controls));
    // isBusy covers both tabs, so a dispensing load that is still running also shows the progress
    // bar here.
    if (isBusy()) {
        layout->addWidget(thinProgress(0));
        return view;
    }
    if (!m_consumption)
        return view;
    const json::object &reply = *m_consumption;
    const json::object &summary = jm(jf(reply, "summary"));
    auto figure = [&summary](const char *key) { return jfmt(jn(jf(summary, key))); };
    QList<QWidget *> tiles;
    tiles << _kpi(QStringLiteral("Total Received"), figure("total_received"), QStringLiteral("Units stocked in"));
    tiles << _kpi(QStringLiteral("Total Consumed"), figure("total_consumed"), QStringLiteral("Units dispensed"));
    tiles << _kpi(QStringLiteral("Total Returned"), figure("total_returned"), QStringLiteral("Units back in stock"));
    tiles << _kpi(QStringLiteral("Current Remaining"), figure("total_remaining"), QStringLiteral("All-time balance"));
    // Counts all items of the reply. The count beside the filters is the one that follows the
    // search.
    tiles << _kpi(QStringLiteral("Items with Activity"), QString::number(jl(jf(reply, "items")).size()), QStringLiteral("In this period"));
    layout->addWidget(flowRow(tiles, 10, 10));

    auto *filters = new QHBoxLayout;
    filters->setSpacing(10);
    // The constructor and redraw hide the field, so it has to be shown again here. Reusing the
    // same field keeps the typed text across redraws.
    m_searchField->show();
    filters->addWidget(m_searchField);
    Options options;
    for (const QString &c : categories())
        options << QPair<QString, QString>(c, c);
    QComboBox *category = dd(m_category, options, [this](std::optional<QString> v) { setCategory(v.value_or(QString())); });
    category->setObjectName(QStringLiteral("category"));
    category->setFixedWidth(200);
    filters->addWidget(category);
    m_count = grey(QString());
    m_count->setObjectName(QStringLiteral("count"));
    filters->addWidget(m_count);
    filters->addStretch(1);
    layout->addLayout(filters);

    QList<Column> columns;
    // "__n" is not part of the reply: applyFilter writes it into its copies of the rows.
    columns << Column{.header = QStringLiteral("#"), .flex = 1, .text = [](const json::object &r) { return J(r)["__n"].str(); }};
    columns << Column{.header = QStringLiteral("Item Name"), .flex = 4, .text = [](const json::object &r) { return J(r)["name"].str(); }};
    columns << Column{.header = QStringLiteral("SKU"), .flex = 2, .text = [](const json::object &r) { return J(r)["sku"].str(); }};
    columns << Column{.header = QStringLiteral("Category"), .flex = 3, .text = [](const json::object &r) { return categoryOf(r); }};
    columns << Column{.header = QStringLiteral("Unit"), .flex = 2, .text = [](const json::object &r) { return J(r)["unit"].str(); }};
    for (const auto &[header, key] : QList<QPair<QString, const char *>>{{QStringLiteral("Received"), "received_qty"},
                                                                           {QStringLiteral("Consumed"), "consumed_qty"},
                                                                           {QStringLiteral("Returned"), "returned_qty"},
                                                                           {QStringLiteral("Current Stock"), "current_stock"}}) {
        // The pair belongs to a temporary list that is gone after the loop, while the column's
        // function is called later. Copying the pointer is enough because string literals last as
        // long as the program.
        const char *field = key;
        columns << Column{.header = header, .flex = 2, .text = [field](const json::object &r) { return jfmt(jn(jf(r, field))); },
                          .align = Qt::AlignRight | Qt::AlignVCenter};
    }
    m_table = table(columns, {});
    m_table->setObjectName(QStringLiteral("consumption"));
    m_table->setFitToRows(true);
    layout->addWidget(m_table);
    m_noRows = center(QStringLiteral("No items with activity in this period"));
    m_noRows->setObjectName(QStringLiteral("noRows"));
    layout->addWidget(m_noRows);
    // The table starts empty and is filled here. This must come after the count and the
    // empty-table label are set, since applyFilter tests only m_table but uses all three.
    applyFilter();
    return view;
}

// A keystroke or a category only refills the table and the count: the rest of the view stays.
void PharmacyReports::applyFilter()
{
    // There is no table while the dispensing tab is open, during a load or before the first
    // report. The pick is already stored in its member and takes effect when the table is next
    // built.
    if (!m_table)
        return;
    Records shown = _filtered();
    int n = 0;
    for (json::object &row : shown)
        row["__n"] = ++n; // the running number over the filtered rows
    // The number is taken before the rows are moved into the table, because it is still needed
    // below.
    const qsizetype count = qsizetype(shown.size());
    m_count->setText(QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"))
                     + QStringLiteral(" shown"));
    m_table->setRecords(std::move(shown));
    // Exactly one of the table and the empty note is visible.
    m_table->setVisible(count > 0);
    m_noRows->setVisible(count == 0);
}

// Follows the same stages as _inventory: the controls, then the loading note or, if there is a
// report, its figures and top drugs. It leaves m_table null, so the consumption filter has nothing
// to touch here.
QWidget *PharmacyReports::_dispensing()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("dispensingView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    QList<QWidget *> controls;
    for (const auto &[key, label] : kPeriods) {
        const QString period = key;
        QPushButton *b = btn(label, [this, period] { setPeriod(period); }, BtnOptions{.primary = period == m_period});
        b->setObjectName(QStringLiteral("period:") + period);
        controls << b;
    }
    if (m_period == QLatin1String("custom")) {
        // The buttons show the picked dates, and "From" or "To" as long as the date is empty.
        QPushButton *fromButton = btn(m_customFrom.isEmpty() ? QStringLiteral("From") : m_customFrom, [this] { spawn(this, pick(2)); });
        fromButton->setObjectName(QStringLiteral("customFrom"));
        QPushButton *toButton = btn(m_customTo.isEmpty() ? QStringLiteral("To") : m_customTo, [this] { spawn(this, pick(3)); });
        toButton->setObjectName(QStringLiteral("customTo"));
        QPushButton *apply = btn(QStringLiteral("Apply"), [this] { spawn(this, _load()); });
        apply->setObjectName(QStringLiteral("apply"));
        controls << fromButton << grey(QStringLiteral("→")) << toButton << apply;
    }
    QPushButton *refresh = btn(QString(), [this] { spawn(this, _load()); }, BtnOptions{.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    // The button has only an icon, so screen readers need this name.
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    controls << refresh;
    layout->addWidget(flowRow(controls));
    if (isBusy()) {
        QLabel *loading = center(QStringLiteral("Loading dispensing report…"));
        loading->setObjectName(QStringLiteral("loading"));
        layout->addWidget(loading);
        return view;
    }
    if (!m_dispensing)
        return view;
    const json::object &reply = *m_dispensing;
    const json::object &summary = jm(jf(reply, "summary"));
    const Records drugs = jl(jf(reply, "topDrugs"));
    QList<QWidget *> tiles;
    tiles << _kpi(QStringLiteral("Dispensations"), countText(jf(summary, "totalDispensations")), periodLabel(m_period));
    tiles << _kpi(QStringLiteral("Revenue"), QStringLiteral("UGX ") + jfmt(jmoney(jf(summary, "totalRevenue"))),
                  QStringLiteral("Drug sales (invoice items)"));
    tiles << _kpi(QStringLiteral("Unique Drugs Sold"), QString::number(drugs.size()), QStringLiteral("Distinct drug types"));
    tiles << _kpi(QStringLiteral("Invoice Line Items"), countText(jf(summary, "totalItems")), QStringLiteral("Pharmacy invoice lines"));
    tiles << _kpi(QStringLiteral("ADR Reports"), countText(jf(summary, "totalAdrs")), adrCaption(summary));
    tiles << _kpi(QStringLiteral("Returns"), countText(jf(summary, "totalReturns")),
                  countText(jf(summary, "pendingReturns")) + QStringLiteral(" pending review"));
    layout->addWidget(flowRow(tiles, 10, 10));
    // Without drugs the heading is left out along with the table.
    if (!drugs.empty()) {
        layout->addWidget(heading(QStringLiteral("Top Drugs by Quantity Dispensed")));
        // The running number goes into a copy, in the order the reply lists the drugs.
        Records numbered = drugs;
        int n = 0;
        for (json::object &row : numbered)
            row["__n"] = ++n;
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("#"), .flex = 1, .text = [](const json::object &r) { return J(r)["__n"].str(); }};
        columns << Column{.header = QStringLiteral("Drug"), .flex = 5, .text = [](const json::object &r) {
            // The name comes from "name", else from "itemName", else a dash is shown.
            return J(r)["name"].has() ? J(r)["name"].str() : J(r)["itemName"].has() ? J(r)["itemName"].str() : QStringLiteral("—");
        }};
        columns << Column{.header = QStringLiteral("Qty Dispensed"), .flex = 3,
                          .text = [](const json::object &r) { return jfmt(jn(jf(r, "totalQty"))); }};
        columns << Column{.header = QStringLiteral("Est. Revenue (UGX)"), .flex = 3,
                          .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(jmoney(jf(r, "totalRevenue"))); }};
        RecordsTable *t = table(columns, numbered);
        t->setObjectName(QStringLiteral("topDrugs"));
        t->setFitToRows(true);
        layout->addWidget(t);
    }
    // These dates come from the reply and not from the pickers, so they tell which range the
    // figures cover. The line is left out when the reply has no period object.
    if (J(reply)["period"].isObject()) {
        QLabel *line = grey(QStringLiteral("Period: ") + jd(J(reply)["period"]["from"].value()) + QStringLiteral(" – ")
                            + jd(J(reply)["period"]["to"].value()));
        line->setObjectName(QStringLiteral("periodLine"));
        layout->addWidget(line);
    }
    return view;
}
