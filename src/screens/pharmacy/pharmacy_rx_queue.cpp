// The prescription queue tab: pending items by visit, and the dispensed history.
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "kit/plain_text.h"
#include "screens/pharmacy/pharmacy_rx_parts.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace rxparts;

namespace {

// Loads one site's prescriptions and draws them as a pending queue grouped by visit or as a
// filtered history. Booting fetches the site, the catalogue and the stock batches before the first
// pending load, because the query and the stock badges depend on them. Loaders and filters store
// their result in members and call redraw, which rebuilds the current view from those members.
// Buttons in the tables start the coroutines that write, and these return through the same
// loaders. Tickets keep a late answer from replacing a newer one.
const QString kAllStatuses = QStringLiteral("BILLED,DISPENSED,CANCELLED,RETURNED");

QString statusOf(const json::object &item) { return J(item)["status"].str(); }

// The non-empty ones of dosage, frequency and duration joined by " · ".
QString details(const json::object &item)
{
    QStringList parts;
    for (const char *key : {"dosage", "frequency", "duration"}) {
        const QString text = J(item)[key].str();
        if (J(item)[key].has() && !text.isEmpty())
            parts << text;
    }
    // A dosage of "500mg", no frequency and a duration of "5 days" give "500mg · 5 days", with no
    // separator for the missing part.
    return parts.join(QStringLiteral(" · "));
}

} // namespace

// Builds the parts that stay for the life of the tab, then draws and starts loading. The message
// bar, the tabs and the reason field must exist before the first redraw, which uses them without a
// null check.
PharmacyRxQueue::PharmacyRxQueue(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    m_page = scrollingPage(this);
    // Looks at m_historyView when pressed, so it reloads whichever list is on show at that moment.
    QPushButton *refresh = refreshBtn([this] { spawn(this, m_historyView ? _loadHistory() : _loadPending()); });
    m_page->addLayout(titleRow(QStringLiteral("Prescription Queue"), QStringLiteral("Manage and review doctor prescriptions"), {refresh}));
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    m_tabs = webTabs({QStringLiteral("Pending"), QStringLiteral("Dispensed History")}, 0,
                     [this](int index) { showHistory(index == 1); });
    m_page->addWidget(m_tabs);
    m_reasonField = tf(TfOptions{.hint = QStringLiteral("Filter by cancellation reason…"), .width = 160});
    m_reasonField->setObjectName(QStringLiteral("reasonFilter"));
    // A new reason takes effect at the next redraw.
    connect(m_reasonField, &TextField::textChanged, this, [this](const QString &text) { m_reason = text; });
    // Hidden until the history view takes the field into its filter row.
    m_reasonField->hide();
    redraw();
    spawn(this, _boot());
}

// ---- Loading ------------------------------------------------------------------------------------

QCoro::Task<void> PharmacyRxQueue::_boot()
{
    // If this fails or there are no sites, m_siteId stays unset: the lists are then asked for
    // without a site, and the bulk button is not offered. Otherwise the first site is used.
    try {
        auto sitesCall = guarded(this, api()->listSites());
        const json::object sites = co_await std::move(sitesCall);
        const Records list = rows(sites);
        if (!list.empty())
            m_siteId = J(list.front())["id"].str();
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
    }
    // A try block of its own, so a failure with the sites does not cost the stock data. The
    // catalogue is stored before the batches are asked for and therefore survives a failure of the
    // second call. Both feed only the stock badges, and the queue loads without them.
    try {
        auto itemsCall = guarded(this, api()->listItems());
        const json::object items = co_await std::move(itemsCall);
        m_catalogue = rows(items);
        auto batchesCall = guarded(this, api()->listInventory());
        const json::object batches = co_await std::move(batchesCall);
        m_batches = rows(batches);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
    }
    m_booted = true;
    // Comes last, when the site for the query and the stock for the badges are as complete as they
    // will get.
    auto pending = guarded(this, _loadPending());
    co_await std::move(pending);
}

// The part of the query that both loaders share; it is empty as long as no site is known.
Query PharmacyRxQueue::_q() const
{
    Query query;
    if (m_siteId)
        query.add(QStringLiteral("site_id"), *m_siteId);
    return query;
}

// Goes back whole spans of 24 hours and not calendar days: 7 days are 604800 seconds before now,
// at the same time of day in UTC. The cast makes the product 64 bits wide, so a large number of
// days does not overflow an int.
QString PharmacyRxQueue::dateFrom(int days, const QDateTime &now)
{
    return now.addSecs(-qint64(days) * 24 * 3600).toUTC().toString(Qt::ISODateWithMs);
}

QCoro::Task<void> PharmacyRxQueue::_loadPending()
{
    // Taken before the request. If another pending load starts in the meantime, this ticket is no
    // longer the newest and the answer is dropped below.
    const LoadTicket::Ticket ticket = m_pendingLoads.take();
    // Counts the running loads of both lists. With two under way, the first to end leaves 1 and
    // the loading sign stays; the second leaves 0 and clears it.
    ++m_running;
    m_loading = true;
    redraw();
    Query query = _q();
    // No window means no lower limit: date_from is then left out of the query.
    if (m_window)
        query.add(QStringLiteral("date_from"), dateFrom(*m_window, QDateTime::currentDateTime()));
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/prescription-items"), query));
    Outcome<json::object> got = co_await std::move(load);
    m_loading = --m_running > 0;
    // A late answer changes neither the rows nor the error, but the redraw below still runs,
    // because the loading state has changed.
    if (m_pendingLoads.isNewest(ticket))
        applyRows(std::move(got), m_pending, m_error);
    redraw();
}

// Loads the history for the chosen status and dates. The reason, site override and source filters
// are not part of the query; shownHistoryRows applies them to the rows that come back.
QCoro::Task<void> PharmacyRxQueue::_loadHistory()
{
    const LoadTicket::Ticket ticket = m_historyLoads.take();
    ++m_running;
    m_loading = true;
    redraw();
    Query query = _q();
    // "ALL" exists only in this tab's filter and is sent as the list of statuses that make up the
    // history, which leaves PENDING out.
    query.add(QStringLiteral("status"), m_status == QLatin1String("ALL") ? kAllStatuses : m_status);
    if (!m_from.isEmpty())
        query.add(QStringLiteral("date_from"), m_from);
    if (!m_to.isEmpty())
        query.add(QStringLiteral("date_to"), m_to);
    // The dates of this request. The user may pick others while it runs, and the subtitle has to
    // name the period of the rows on show.
    const QString from = m_from;
    const QString to = m_to;
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/prescription-items"), query));
    Outcome<json::object> got = co_await std::move(load);
    m_loading = --m_running > 0;
    Records history;
    // The ticket is tested first, so an outdated answer never reaches applyRows and cannot touch
    // m_error. The rows go into a local list, and the old history stays in place unless they were
    // applied.
    if (m_historyLoads.isNewest(ticket) && applyRows(std::move(got), history, m_error)) {
        // A new list takes the place of the old one instead of changing it. A table that still
        // shares the old list keeps valid rows until it is deleted.
        m_historyList = std::make_shared<const Records>(std::move(history));
        m_loadedFrom = from;
        m_loadedTo = to;
    }
    redraw();
}

// Switches the view and loads the history only if none is held. Coming back to a filled history
// shows the earlier rows until Search or Refresh; an empty one is asked for again.
void PharmacyRxQueue::showHistory(bool history)
{
    m_historyView = history;
    m_tabs->setSelected(history ? 1 : 0);
    redraw();
    if (history && m_historyList->empty())
        spawn(this, _loadHistory());
}

// The window is part of the server's query, so a change has to load again. The redraw before it
// marks the new button straight away.
void PharmacyRxQueue::setDayWindow(std::optional<int> days)
{
    m_window = days;
    redraw();
    spawn(this, _loadPending());
}

// Only stores the choice. The status goes out with the next history load, so the rows change after
// Search and not here.
void PharmacyRxQueue::setStatusFilter(const QString &status)
{
    m_status = status;
    redraw();
}

// Filters the rows already loaded, so the redraw is enough to apply it.
void PharmacyRxQueue::setSiteOverrideFilter(const QString &value)
{
    m_siteOverride = value;
    redraw();
}

// Like the site override, applied to the loaded rows by the redraw.
void PharmacyRxQueue::setSourceFilter(const QString &value)
{
    m_source = value;
    redraw();
}

// Like the status, the dates count from the next history load; until then historySubtitle goes on
// naming the loaded period.
void PharmacyRxQueue::setDates(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    redraw();
}

// ---- Drawing ------------------------------------------------------------------------------------

void PharmacyRxQueue::redraw()
{
    // Taken before the reason field leaves the old view: a list that lands while a reason is
    // typed must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    m_messageBar->setMessage(m_error);
    // Counts PENDING alone. With 3 pending and 2 billed items in the list the tab reads "Pending
    // (3)", though the view shows all five.
    int pendingCount = 0;
    for (const json::object &item : m_pending)
        pendingCount += statusOf(item) == QLatin1String("PENDING") ? 1 : 0;
    if (QPushButton *first = m_tabs->tabs().value(0))
        first->setText(pendingCount >= 1 ? QStringLiteral("Pending (%1)").arg(pendingCount) : QStringLiteral("Pending"));
    if (m_body) {
        // The reason field lives on across redraws.
        if (m_reasonField->parentWidget() && m_body->isAncestorOf(m_reasonField)) {
            // Moved back to the tab before the old body goes, because deleting the body deletes
            // its children and would take the field and its text along.
            m_reasonField->hide();
            m_reasonField->setParent(this);
        }
        m_page->removeWidget(m_body);
        m_body->hide();
        // Deleted later and not at once: a redraw can start from a button inside this very body,
        // whose signal is still being handled.
        m_body->deleteLater();
    }
    m_body = m_historyView ? historyViewWidget() : pendingView();
    // Placed by the position of the tabs, so the new body lands right under them.
    m_page->insertWidget(m_page->indexOf(m_tabs) + 1, m_body);
    m_body->show();
}

// Builds the pending view from m_pending and the stock lists. Only PENDING and BILLED items are
// shown; records with another status are passed over.
QWidget *PharmacyRxQueue::pendingView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("pendingView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The open items, by their place in the list (no copies of the records until the table's).
    std::vector<size_t> open;
    int bulkCount = 0;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const QString s = statusOf(m_pending[i]);
        if (s == QLatin1String("PENDING") || s == QLatin1String("BILLED"))
            open.push_back(i);
        // Narrower than the open items, since billed ones are not up for bulk dispensing: 3
        // PENDING and 2 BILLED give five open items and a bulk count of 3.
        bulkCount += s == QLatin1String("PENDING") ? 1 : 0;
    }

    // Window row.
    QList<QWidget *> windowRow;
    windowRow << kitText(QStringLiteral("Show:"), TextRole::Hint);
    // The empty entry stands for "All time". Two empty optionals compare equal, so its button is
    // the marked one when m_window is unset.
    const QList<std::optional<int>> windows = {7, 30, 90, std::nullopt};
    for (const std::optional<int> &w : windows) {
        const QString label = w ? QStringLiteral("Last %1d").arg(*w) : QStringLiteral("All time");
        const bool current = w == m_window;
        // The current window's button gets an empty function, so pressing it does not load the
        // same list again.
        QPushButton *b = btn(label, current ? std::function<void()>() : [this, w] { setDayWindow(w); },
                             BtnOptions{.primary = current});
        b->setObjectName(QStringLiteral("window:") + label);
        windowRow << b;
    }
    if (!m_window)
        windowRow << kitText(QStringLiteral("Showing most recent 500 items"), TextRole::Hint);
    layout->addWidget(flowRow(windowRow));
    // The bar is added above the rows already held, which stay on show during a reload.
    if (m_loading) {
        QProgressBar *bar = thinProgress(0);
        bar->setObjectName(QStringLiteral("loading"));
        layout->addWidget(bar);
    }

    // Held back while loading, since an empty list says nothing until the answer is in.
    if (open.empty() && !m_loading) {
        QString text = QStringLiteral("No pending prescriptions");
        if (m_window)
            text += QStringLiteral(" in the last %1 days").arg(*m_window);
        text += QStringLiteral(" for this site.");
        auto *inner = new QWidget;
        auto *innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(20, 20, 20, 20);
        QLabel *empty = grey(text);
        empty->setObjectName(QStringLiteral("emptyPending"));
        innerLayout->addWidget(empty);
        layout->addWidget(webCard(inner));
    }

    // Groups by visit, in the order their first items come: a heading row per visit, then its
    // items, all in one painted table (an "All time" queue holds hundreds of rows).
    QStringList order;
    // QHash keeps no order, so the list of keys beside it records the order in which the visits
    // first appear.
    QHash<QString, std::vector<size_t>> groups;
    for (size_t i : open) {
        const QString key = J(m_pending[i])["visitId"].str();
        auto found = groups.find(key);
        if (found == groups.end()) {
            order << key;
            found = groups.insert(key, {});
        }
        found->push_back(i);
    }
    // Built once for the whole view; building it for each row would go through the catalogue and
    // the batches every time.
    const StockLookup stock = stockLookup();
    Records listed;
    // Room for one row per item and one heading per visit.
    listed.reserve(open.size() + size_t(order.size()));
    for (const QString &key : order) {
        const std::vector<size_t> &items = groups[key];
        // The first item of a visit supplies the patient and visit shown in the heading. The
        // reference holds because m_pending is not changed while the view is built.
        const json::object &first = m_pending[items.front()];
        int pending = 0;
        int billed = 0;
        for (size_t i : items) {
            pending += statusOf(m_pending[i]) == QLatin1String("PENDING") ? 1 : 0;
            billed += statusOf(m_pending[i]) == QLatin1String("BILLED") ? 1 : 0;
        }
        const json::object &visit = jm(jf(first, "visit"));
        const QString visitLine = J(visit)["visitCode"].str() + QStringLiteral(" · ")
                                  + J(visit)["visitType"].str().replace(QLatin1Char('_'), QLatin1Char(' '))
                                  + QStringLiteral(" · ") + jd(jf(visit, "createdAt"));
        // Headings travel through the table as records like the items do. "__group" tells them
        // apart, and the "group:" prefix marks their ids as not being those of items. The keys
        // with two underscores exist for display only.
        listed.push_back(json::object{{"id", (QStringLiteral("group:") + key).toStdString()}, {"__group", true},
                                      {"__name", patientName(first).toStdString()}, {"__visit", visitLine.toStdString()},
                                      {"__pending", pending}, {"__billed", billed}});
        for (size_t i : items) {
            json::object row = m_pending[i];
            // Added to the copy and not to m_pending. _edit receives this row too, but editBody
            // builds its request from named fields, so the extra key is not sent.
            row["__stock"] = stockText(stock, row).toStdString();
            listed.push_back(std::move(row));
        }
    }
    if (!listed.empty())
        layout->addWidget(pendingTable(std::move(listed)), 1);

    // Needs a site as well as pending items, because _bulk returns at once without one.
    if (bulkCount > 0 && m_siteId) {
        QPushButton *bulk = btn(QStringLiteral("Bulk Confirm Dispensed (%1)").arg(bulkCount),
                                [this, bulkCount] { spawn(this, _bulk(bulkCount)); });
        bulk->setObjectName(QStringLiteral("bulk"));
        bulk->setEnabled(!m_bulkBusy);
        layout->addWidget(bulk, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    return view;
}

// Gathers what stockText needs: an item id for each lower-case name, and the stock on hand for
// each item id.
PharmacyRxQueue::StockLookup PharmacyRxQueue::stockLookup() const
{
    StockLookup lookup;
    for (const json::object &c : m_catalogue) {
        const QString name = J(c)["name"].str().toLower();
        if (!lookup.idByName.contains(name)) // the first item of a name counts
            lookup.idByName.insert(name, J(c)["id"].str());
    }
    for (const json::object &batch : m_batches) {
        // Adds up the batches of an item, creating its entry at the first one: batches of 40 and
        // 25 give 65.
        Decimal &total = lookup.onHand[J(batch)["itemId"].str()];
        total = total + Decimal::of(jf(batch, "qtyOnHand"));
    }
    return lookup;
}

// Finds the drug by its name, ignoring case, and not by an id. A name the catalogue does not hold
// gives no text at all, which is different from "Out of stock", the answer for a known item whose
// total is zero. A total of 65 gives "65 in stock".
QString PharmacyRxQueue::stockText(const StockLookup &lookup, const json::object &item)
{
    const auto id = lookup.idByName.constFind(J(item)["drugName"].str().toLower());
    if (id == lookup.idByName.constEnd())
        return {};
    const Decimal total = lookup.onHand.value(*id);
    return total.isZero() ? QStringLiteral("Out of stock") : total.text() + QStringLiteral(" in stock");
}

// Builds the whole lookup for one item. To label many rows, build it once and call stockText, as
// pendingView does.
QString PharmacyRxQueue::stockBadgeText(const json::object &item) const { return stockText(stockLookup(), item); }

// Defines the columns for headings and items in one table. The columns decide by row, through the
// small tests below, what to show and whether a press counts; an action that does not apply has
// empty text and cannot be pressed.
RecordsTable *PharmacyRxQueue::pendingTable(Records listed)
{
    auto isGroup = [](const json::object &r) { return J(r)["__group"].flag(); };
    // Headings are ruled out first, since they are display rows and carry no status of their own.
    auto isPending = [isGroup](const json::object &r) { return !isGroup(r) && statusOf(r) == QLatin1String("PENDING"); };
    auto isBilled = [isGroup](const json::object &r) { return !isGroup(r) && statusOf(r) == QLatin1String("BILLED"); };
    // Looks into m_busyItems when asked and not when the table is built, so it follows the set as
    // it is then.
    auto idle = [this](const json::object &r) { return !m_busyItems.contains(J(r)["id"].str()); };
    auto dimWhenBusy = [this](const json::object &r) {
        return m_busyItems.contains(J(r)["id"].str()) ? std::optional<QColor>(KitColors::grey) : std::nullopt;
    };
    QList<Column> columns;
    // Items are indented by four spaces to sit under the patient's name in the heading.
    columns << Column{.header = QStringLiteral("Prescription"), .flex = 6, .text = [isGroup](const json::object &r) {
        return isGroup(r) ? J(r)["__name"].str() : QStringLiteral("    ") + J(r)["drugName"].str();
    }, .bold = true};
    // One badge: a visit's counts, a pending item's stock, a billed item's status.
    columns << Column{.header = QStringLiteral("Stock / Status"), .flex = 5, .text = [isGroup, isBilled](const json::object &r) {
        if (isGroup(r)) {
            // Zero counts are left out: 2 pending and 1 billed give "2 pending · 1 billed", while
            // 2 and 0 give "2 pending".
            QStringList counts;
            if (jn(jf(r, "__pending")) > 0)
                counts << J(r)["__pending"].str() + QStringLiteral(" pending");
            if (jn(jf(r, "__billed")) > 0)
                counts << J(r)["__billed"].str() + QStringLiteral(" billed");
            return counts.join(QStringLiteral(" · "));
        }
        return isBilled(r) ? statusOf(r) : J(r)["__stock"].str();
    }, .kind = CellKind::Badge, .badgeColors = [isGroup, isBilled](const json::object &r) {
        // A heading is amber while its visit has something pending and blue otherwise. A billed
        // item is blue. A pending item is red when its text is exactly "Out of stock", so the
        // wording here must match stockText, and green otherwise, also when its name was not
        // found.
        const KitColors::Tone &tone = isGroup(r) ? (jn(jf(r, "__pending")) > 0 ? KitColors::Tones::amber : KitColors::Tones::blue)
                                      : isBilled(r) ? KitColors::Tones::blue
                                      : J(r)["__stock"].str() == QLatin1String("Out of stock") ? KitColors::Tones::red
                                                                                               : KitColors::Tones::green;
        return QPair<QColor, QColor>(tone.bg, tone.fg);
    }};
    columns << Column{.header = QStringLiteral("Details"), .flex = 8, .text = [isGroup, isBilled](const json::object &r) {
        if (isGroup(r))
            return J(r)["__visit"].str();
        QStringList parts;
        QString line = details(r);
        // A quantity of 1 goes without saying; 2 adds "Qty: 2".
        if (jn(jf(r, "quantity")) > 1)
            line += QStringLiteral(" · Qty: ") + J(r)["quantity"].str();
        // The site's effective price goes before the unit price when there is one. The "(site
        // price)" note depends on a flag of its own and not on which price was taken.
        const json::value *price = J(r)["effectiveSitePrice"].has() ? jf(r, "effectiveSitePrice") : jf(r, "unitPrice");
        if (J(price).has()) {
            line += QStringLiteral("  UGX ") + jfmt(Money::of(price));
            if (J(r)["hasSiteOverride"].flag())
                line += QStringLiteral(" (site price)");
        }
        if (!line.isEmpty())
            parts << line;
        if (const QString notes = J(r)["notes"].str(); !notes.isEmpty())
            parts << notes;
        QString by = QStringLiteral("By ") + _drToName(jf(r, "prescriberName"));
        if (J(r)["createdAt"].has())
            by += QStringLiteral(" · ") + jd(jf(r, "createdAt"), true);
        parts << by;
        if (isBilled(r))
            parts << QStringLiteral("Billed to invoice · awaiting cashier payment. Un-bill to modify.");
        return parts.join(QStringLiteral(" · "));
    }, .color = [isBilled](const json::object &r) { return isBilled(r) ? std::optional<QColor>(KitColors::amber) : std::nullopt; }};
    // Editing is offered for pending items only; a billed one has to be un-billed first.
    columns << Column{.header = QString(), .flex = 1, .text = [isPending](const json::object &r) {
        return isPending(r) ? QStringLiteral("Edit prescription") : QString();
    }, .color = dimWhenBusy, .kind = CellKind::IconButton, .onPress = [this](int, const json::object &r) { spawn(this, _edit(r)); },
       .pressable = [isPending, idle](const json::object &r) { return isPending(r) && idle(r); }, .icon = Icon::Pencil};
    // Posts to the same address as "Bill" but goes through _dispense, which has a fallback for a
    // patient without an invoice.
    columns << Column{.header = QString(), .flex = 5, .text = [isPending](const json::object &r) {
        return isPending(r) ? QStringLiteral("Dispense") : QString();
    }, .color = dimWhenBusy, .kind = CellKind::Button, .onPress = [this](int, const json::object &r) {
        spawn(this, _dispense(J(r)["id"].str()));
    }, .pressable = [isPending, idle](const json::object &r) { return isPending(r) && idle(r); }};
    // One column serves both directions: a pending item can be billed and a billed one un-billed.
    columns << Column{.header = QString(), .flex = 4, .text = [isPending, isBilled](const json::object &r) {
        return isPending(r) ? QStringLiteral("Bill") : isBilled(r) ? QStringLiteral("Un-bill") : QString();
    }, .color = dimWhenBusy, .kind = CellKind::Button, .onPress = [this, isPending](int, const json::object &r) {
        const QString id = J(r)["id"].str();
        // The else branch needs no test for BILLED, because the pressable rule lets through only
        // pending and billed rows.
        if (isPending(r))
            spawn(this, _post(id, QStringLiteral("bill"), QStringLiteral("Prescription billed. Drug added to patient invoice.")));
        else
            spawn(this, _post(id, QStringLiteral("unbill"), QStringLiteral("Item un-billed. Prescription moved back to pending.")));
    }, .pressable = [isPending, isBilled, idle](const json::object &r) { return (isPending(r) || isBilled(r)) && idle(r); }};
    // Offered on each row that is not a heading, billed items included. The icon is red, or grey
    // while the item is busy.
    columns << Column{.header = QString(), .flex = 1, .text = [isGroup](const json::object &r) {
        return isGroup(r) ? QString() : QStringLiteral("Cancel prescription");
    }, .color = [dimWhenBusy](const json::object &r) { return dimWhenBusy(r).value_or(KitColors::red); },
       .kind = CellKind::IconButton, .onPress = [this](int, const json::object &r) {
        spawn(this, _cancel(J(r)["id"].str()));
    }, .pressable = [isGroup, idle](const json::object &r) { return !isGroup(r) && idle(r); }, .icon = Icon::Close};
    // Read before the next line moves the rows away, as the size decides the height below.
    const size_t count = listed.size();
    RecordsTable *list = table(columns, std::move(listed));
    list->setObjectName(QStringLiteral("pending"));
    // A short queue shows whole inside the page; a long one scrolls in its own frame.
    if (count <= 14)
        list->setFitToRows(true);
    else
        list->setMinimumHeight(560);
    return list;
}

// ---- History ------------------------------------------------------------------------------------

std::vector<int> PharmacyRxQueue::shownHistoryRows() const
{
    // The typed reason matches anywhere in the stored one, without regard to case: " STOCK " finds
    // "Out of stock". An item with no reason drops out as soon as something is typed, while blank
    // text filters nothing.
    const QString reason = m_reason.trimmed().toLower();
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_historyList->size(); ++i) {
        const json::object &item = (*m_historyList)[i];
        if (!reason.isEmpty() && !J(item)["cancellationReason"].str().toLower().contains(reason))
            continue;
        // Only this value filters; "ALL" lets the rows through. The two source tests below work
        // the same way and are each other's opposite.
        if (m_siteOverride == QLatin1String("SITE_OVERRIDE") && !J(item)["hasSiteOverride"].flag())
            continue;
        if (m_source == QLatin1String("LIVE_ONLY") && _imported(item))
            continue;
        if (m_source == QLatin1String("IMPORTED_ONLY") && !_imported(item))
            continue;
        // Keeps the position in the loaded list and not the record, so historyTable can show the
        // rows without copying them.
        shown.push_back(int(i));
    }
    return shown;
}

// The same selection as shownHistoryRows, but as copies that do not depend on the loaded list.
Records PharmacyRxQueue::shownHistory() const
{
    Records shown;
    for (int i : shownHistoryRows())
        shown.push_back((*m_historyList)[std::size_t(i)]);
    return shown;
}

QString PharmacyRxQueue::historySubtitle() const { return historySubtitle(shownHistoryRows().size()); }

// Takes the number of rows so that a caller that has already filtered need not do it twice.
QString PharmacyRxQueue::historySubtitle(size_t shown) const
{
    // Uses the dates of the last applied load and not those now in the pickers. With no dates and
    // 12 rows it reads "Period: all – all   Records: 12".
    const QString from = m_loadedFrom.isEmpty() ? QStringLiteral("all") : m_loadedFrom;
    const QString to = m_loadedTo.isEmpty() ? QStringLiteral("all") : m_loadedTo;
    return QStringLiteral("Period: ") + from + QStringLiteral(" – ") + to + QStringLiteral("   Records: ")
           + QString::number(shown);
}

// Exports the rows that pass the filters, with the headings as the first row. The order of the
// values below must match the headings, so a new column has to be added in both places.
Rows PharmacyRxQueue::historyExportRows() const
{
    Rows out;
    out << QStringList{QStringLiteral("Visit Code"), QStringLiteral("Patient"), QStringLiteral("Drug"), QStringLiteral("Dosage"),
                       QStringLiteral("Qty"), QStringLiteral("Unit Price"), QStringLiteral("Status"), QStringLiteral("Return Reason"),
                       QStringLiteral("Cancellation Reason"), QStringLiteral("Prescriber"), QStringLiteral("Dispenser"),
                       QStringLiteral("Dispensed At"), QStringLiteral("Restored By"), QStringLiteral("Restored At"),
                       QStringLiteral("Source")};
    for (int i : shownHistoryRows()) {
        const json::object &item = (*m_historyList)[std::size_t(i)];
        const bool returned = statusOf(item) == QLatin1String("RETURNED");
        // One stored field serves two columns: it is the return reason of a RETURNED item and the
        // cancellation reason otherwise, and the other column stays empty.
        const QString reason = J(item)["cancellationReason"].str();
        // An item without a dispensing time is listed by its creation date.
        const QString at = J(item)["dispensedAt"].has() ? jd(jf(item, "dispensedAt"), true) : jd(jf(item, "createdAt"));
        out << QStringList{J(item)["visit"]["visitCode"].str(), patientName(item), J(item)["drugName"].str(),
                           J(item)["dosage"].str(), J(item)["quantity"].str(), J(item)["unitPrice"].str(), statusOf(item),
                           returned ? reason : QString(), returned ? QString() : reason, J(item)["prescriberName"].str(),
                           J(item)["dispenserName"].str(), at, J(item)["restoredByName"].str(),
                           J(item)["restoredAt"].has() ? jd(jf(item, "restoredAt"), true) : QString(),
                           _imported(item) ? QStringLiteral("Historical import") : QStringLiteral("Live")};
    }
    return out;
}

// Counts the reasons of cancelled items, largest first and at most eight. Spellings that differ
// only in case or outer spaces are one group, labelled as first seen: "Out of stock" and "out of
// stock " count 2 under "Out of stock".
QList<PharmacyRxQueue::Trend> PharmacyRxQueue::trends(const Records &history, int *total)
{
    QList<Trend> groups;
    QHash<QString, int> index;
    int n = 0;
    for (const json::object &item : history) {
        if (statusOf(item) != QLatin1String("CANCELLED"))
            continue;
        const QString reason = J(item)["cancellationReason"].str().trimmed();
        if (reason.isEmpty())
            continue;
        // Counts only cancelled items that give a reason, so the percentages are shares of those
        // and not of all cancellations.
        ++n;
        const QString key = reason.toLower();
        if (!index.contains(key)) {
            // Remembers the group's position, which holds only until the sort; no look-up may come
            // after it.
            index.insert(key, int(groups.size()));
            groups << Trend{reason, 0, 0};
        }
        ++groups[index.value(key)].count;
    }
    // A stable sort leaves reasons with equal counts in the order they were first seen.
    std::stable_sort(groups.begin(), groups.end(), [](const Trend &a, const Trend &b) { return a.count > b.count; });
    // The cut does not change n, so the percentages of the remaining groups may add up to less
    // than 100.
    if (groups.size() > 8)
        groups.resize(8);
    // Rounds in whole numbers: 1 of 8 is (200 + 8) / 16 = 13, and 1 of 3 is (200 + 3) / 6 = 33. If
    // n is 0 there are no groups, so nothing is divided by zero.
    for (Trend &t : groups)
        t.percent = int((t.count * 200 + n) / (2 * n)); // count / n × 100, halves up
    if (total)
        *total = n;
    return groups;
}

// Summarises the whole loaded history, whatever the local filters hide. Returns null when no
// cancelled item gives a reason, and the caller must check for that.
QWidget *PharmacyRxQueue::trendCard()
{
    int total = 0;
    const QList<Trend> groups = trends(*m_historyList, &total);
    if (groups.isEmpty())
        return nullptr;
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(16, 14, 16, 14);
    QLabel *head = kitText(QStringLiteral("Top Cancellation Reasons (%1 cancelled)").arg(total), TextRole::Error);
    head->setObjectName(QStringLiteral("trendHead"));
    layout->addWidget(head);
    // The groups come sorted, so the first has the largest count and sets the scale of the bars:
    // next to a count of 6, a count of 3 fills half.
    const int top = groups.front().count;
    for (const Trend &t : groups) {
        auto *row = new QHBoxLayout;
        QLabel *count = kitText(QString::number(t.count), TextRole::Value);
        count->setFixedWidth(32);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(count);
        auto *mid = new QVBoxLayout;
        mid->setSpacing(2);
        QLabel *label = kitText(t.label, TextRole::Body);
        label->setObjectName(QStringLiteral("trendLabel"));
        // Cut to 400 pixels with an ellipsis, so a long reason cannot stretch the card.
        label->setText(label->fontMetrics().elidedText(clipText(t.label), Qt::ElideRight, 400));
        mid->addWidget(label);
        QProgressBar *bar = thinProgress(top);
        bar->setValue(t.count);
        mid->addWidget(bar);
        row->addLayout(mid, 1);
        QLabel *share = kitText(QString::number(t.percent) + QLatin1Char('%'), TextRole::Hint);
        share->setObjectName(QStringLiteral("trendShare"));
        row->addWidget(share);
        layout->addLayout(row);
    }
    QFrame *card = webCard(inner);
    card->setObjectName(QStringLiteral("trends"));
    card->setProperty("tone", "paleRed");
    return card;
}

// Builds the filter row, the summary, the notes and the table from the current members. The status
// and dates wait for Search, while the other filters work on the rows already loaded.
QWidget *PharmacyRxQueue::historyViewWidget()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("historyView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Filtered once and used for the export, the empty text and the table alike.
    std::vector<int> shown = shownHistoryRows();

    auto field = [](const QString &label, QWidget *control) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        l->addWidget(kitText(label, TextRole::Note));
        control->setFixedWidth(160);
        l->addWidget(control);
        return box;
    };
    QList<QWidget *> filters;
    QPushButton *from = btn(m_from.isEmpty() ? QStringLiteral("Pick") : m_from, [this] { spawn(this, _pickDate(true)); });
    from->setObjectName(QStringLiteral("from"));
    QPushButton *to = btn(m_to.isEmpty() ? QStringLiteral("Pick") : m_to, [this] { spawn(this, _pickDate(false)); });
    to->setObjectName(QStringLiteral("to"));
    filters << field(QStringLiteral("From"), from) << field(QStringLiteral("To"), to);
    // The setter redraws and so replaces the view that holds this very combo box. The zero timer
    // lets the box finish its signal first, and with the tab as context the call is dropped if the
    // tab is gone by then. The other two boxes do the same.
    QComboBox *status = dd(m_status, {{QStringLiteral("ALL"), QStringLiteral("All")}, {QStringLiteral("BILLED"), QStringLiteral("Billed")},
                                      {QStringLiteral("DISPENSED"), QStringLiteral("Dispensed (Bulk)")},
                                      {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
                                      {QStringLiteral("RETURNED"), QStringLiteral("Returned")}},
                           [this](std::optional<QString> v) { if (v) QTimer::singleShot(0, this, [this, s = *v] { setStatusFilter(s); }); });
    status->setObjectName(QStringLiteral("statusFilter"));
    filters << field(QStringLiteral("Status"), status);
    // The redraw hid the field when it took it out of the old view, so it has to be shown again.
    m_reasonField->show();
    filters << field(QStringLiteral("Reason"), m_reasonField);
    QComboBox *site = dd(m_siteOverride, {{QStringLiteral("ALL"), QStringLiteral("All")}, {QStringLiteral("SITE_OVERRIDE"), QStringLiteral("Site override only")}},
                         [this](std::optional<QString> v) { if (v) QTimer::singleShot(0, this, [this, s = *v] { setSiteOverrideFilter(s); }); });
    site->setObjectName(QStringLiteral("siteFilter"));
    filters << field(QStringLiteral("Site Override"), site);
    QComboBox *source = dd(m_source, {{QStringLiteral("ALL"), QStringLiteral("All")}, {QStringLiteral("LIVE_ONLY"), QStringLiteral("Live only")},
                                      {QStringLiteral("IMPORTED_ONLY"), QStringLiteral("Imported only")}},
                           [this](std::optional<QString> v) { if (v) QTimer::singleShot(0, this, [this, s = *v] { setSourceFilter(s); }); });
    source->setObjectName(QStringLiteral("sourceFilter"));
    filters << field(QStringLiteral("Source"), source);
    QPushButton *search = btn(QStringLiteral("Search"), [this] { spawn(this, _loadHistory()); }, BtnOptions{.primary = true});
    search->setObjectName(QStringLiteral("search"));
    filters << search;
    // Offered only when there is at least one row to export. The rows are put together when the
    // export asks for them.
    if (!shown.empty())
        filters << exportButtons(QStringLiteral("Dispensation History Report"), historySubtitle(shown.size()),
                                 [this] { return historyExportRows(); });
    auto *filterBox = new QWidget;
    auto *filterLayout = new QVBoxLayout(filterBox);
    filterLayout->setContentsMargins(16, 14, 16, 14);
    filterLayout->addWidget(flowRow(filters, 12, 12));
    layout->addWidget(webCard(filterBox));

    if (QWidget *card = trendCard())
        layout->addWidget(card);
    // The note appears only for a role that may restore and a status choice that includes
    // cancelled items.
    if (_canRestore() && (m_status == QLatin1String("ALL") || m_status == QLatin1String("CANCELLED")))
        layout->addWidget(grey(QStringLiteral("Amber rows are cancelled prescriptions you can restore.")));
    if (m_loading)
        layout->addWidget(thinProgress(0));
    if (shown.empty() && !m_loading) {
        QLabel *empty = center(QStringLiteral("No prescriptions found."));
        empty->setObjectName(QStringLiteral("emptyHistory"));
        layout->addWidget(empty);
    }
    if (!shown.empty()) {
        // Hands the positions over to the table, so this must stay the last use of the list.
        RecordsTable *list = historyTable(std::move(shown));
        layout->addWidget(list, 1);
    }
    layout->addStretch(1);
    return view;
}

// The history as one painted table: thousands of rows cost no widget each, and the rows are
// the loaded list's own.
RecordsTable *PharmacyRxQueue::historyTable(std::vector<int> shown)
{
    auto cancelledRow = [](const json::object &item) { return statusOf(item) == QLatin1String("CANCELLED"); };
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Drug"), .flex = 6, .text = [](const json::object &item) {
        return J(item)["drugName"].str() + (_imported(item) ? QStringLiteral(" · Historical import") : QString());
    }, .bold = true, .color = [cancelledRow](const json::object &item) {
        return cancelledRow(item) ? std::optional<QColor>(KitColors::amber) : std::nullopt;
    }};
    columns << Column{.header = QStringLiteral("Status"), .flex = 5, .text = [](const json::object &item) { return statusOf(item); },
                      .kind = CellKind::Badge, .badgeColors = [](const json::object &item) { return statusColors(statusOf(item)); }};
    columns << Column{.header = QStringLiteral("Patient"), .flex = 5, .text = [](const json::object &item) {
        return patientName(item) + QStringLiteral(" · ") + J(item)["visit"]["visitCode"].str();
    }};
    columns << Column{.header = QStringLiteral("Details"), .flex = 8, .text = [cancelledRow](const json::object &item) {
        QString line = details(item) + QStringLiteral(" · Qty: ") + J(item)["quantity"].str();
        if (cancelledRow(item) && J(item)["cancellationReason"].has())
            line += QStringLiteral(" · Reason: ") + J(item)["cancellationReason"].str();
        // Shown when both the name and the time are known. It concerns an item that is cancelled
        // now but had been restored before.
        if (cancelledRow(item) && J(item)["restoredByName"].has() && J(item)["restoredAt"].has())
            line += QStringLiteral(" · Restored by ") + J(item)["restoredByName"].str() + QStringLiteral(" at ")
                    + jd(jf(item, "restoredAt"), true);
        // The site price comes first, with the base price in brackets only if the item has one.
        if (J(item)["hasSiteOverride"].flag()) {
            line += QStringLiteral(" · site price UGX ") + jfmt(Money::of(jf(item, "effectiveSitePrice")));
            if (J(item)["unitPrice"].has())
                line += QStringLiteral(" (base: UGX ") + jfmt(Money::of(jf(item, "unitPrice"))) + QLatin1Char(')');
        }
        return line;
    }};
    columns << Column{.header = QStringLiteral("When"), .flex = 6, .text = [cancelledRow](const json::object &item) {
        QString line = J(item)["dispensedAt"].has() ? jd(jf(item, "dispensedAt"), true) : jd(jf(item, "createdAt"));
        // The same stored name is worded by status: on a cancelled row it stands for the person
        // who cancelled.
        if (J(item)["dispenserName"].has())
            line += (cancelledRow(item) ? QStringLiteral(" · Cancelled by ") : QStringLiteral(" · By ")) + J(item)["dispenserName"].str();
        line += QStringLiteral(" · Rx: ") + _drToName(jf(item, "prescriberName"));
        if (J(item)["createdAt"].has())
            line += QStringLiteral(" · ") + jd(jf(item, "createdAt"), true);
        return line;
    }};
    const bool mayRestore = _canRestore();
    auto dispensedRow = [](const json::object &item) { return statusOf(item) == QLatin1String("DISPENSED"); };
    // "Restore" on a cancelled item, "Report ADR" on a dispensed one: never both on one row.
    columns << Column{.header = QString(), .flex = 6, .text = [cancelledRow, dispensedRow, mayRestore](const json::object &item) {
        return cancelledRow(item) && mayRestore ? QStringLiteral("Restore") : dispensedRow(item) ? QStringLiteral("Report ADR") : QString();
    }, .kind = CellKind::Button, .onPress = [this, dispensedRow](int, const json::object &item) {
        // The press handler has to make the same choice as the button's text. What is not
        // dispensed can only be a cancelled row here, since the pressable rule lets no other
        // status through.
        if (dispensedRow(item)) {
            spawn(this, _adr(item));
            return;
        }
        const QString id = J(item)["id"].str();
        spawn(this, _post(id, QStringLiteral("restore"), QStringLiteral("Prescription restored. Moved back to the pending queue.")));
    }, .pressable = [this, cancelledRow, dispensedRow, mayRestore](const json::object &item) {
        // Reporting a reaction asks for no special role. Restoring needs one, and also an item
        // that is not busy.
        return dispensedRow(item) || (cancelledRow(item) && mayRestore && !m_busyItems.contains(J(item)["id"].str()));
    }};
    // Returns are open to the same roles as restoring, and only for dispensed items.
    columns << Column{.header = QString(), .flex = 5, .text = [dispensedRow, mayRestore](const json::object &item) {
        return dispensedRow(item) && mayRestore ? QStringLiteral("Return") : QString();
    }, .kind = CellKind::Button, .onPress = [this](int, const json::object &item) { spawn(this, _return(item)); },
       .pressable = [dispensedRow, mayRestore](const json::object &item) { return dispensedRow(item) && mayRestore; }};
    RecordsTable *list = table(columns, {});
    // Gives the table the shared list and the positions to show. Sharing keeps the records alive
    // for the table even after a reload has put a new list into m_historyList.
    list->setRows(m_historyList, std::move(shown));
    list->setObjectName(QStringLiteral("history"));
    list->setMinimumHeight(520);
    return list;
}

// Sets one end of the period. Leaving the picker without a date changes nothing, and a picked date
// is only stored until Search loads with it.
QCoro::Task<void> PharmacyRxQueue::_pickDate(bool from)
{
    auto picking = guarded(this, pickDate(from ? m_from : m_to));
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked)
        co_return;
    (from ? m_from : m_to) = *picked;
    redraw();
}
// ---- Small readers ------------------------------------------------------------------------------

QString PharmacyRxQueue::_drToName(const json::value *name)
{
    if (!J(name).has())
        return QStringLiteral("Doctor");
    // Removes a title already in the name, so it is not doubled: "dr. A" and "DR A" both become
    // "Dr. A". The pattern wants a space after the title, so a name that merely starts with those
    // two letters keeps them. Being static, it is built once.
    static const QRegularExpression title(QStringLiteral("^Dr\\.?\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString text = J(name).str();
    text.remove(title);
    return QStringLiteral("Dr. ") + text;
}

// The set of roles is shared with the other prescription tabs, so a change there affects them as
// well.
bool PharmacyRxQueue::canRestore(const QString &role) { return kRestoreRoles.contains(role); }

// This marker in the notes is the only sign of an import. The source filter, the export's Source
// column and the label in the drug column all depend on it.
bool PharmacyRxQueue::_imported(const json::object &item)
{
    return J(item)["notes"].str().contains(QLatin1String("DISPENSE_VERIFICATION_IMPORT"));
}
