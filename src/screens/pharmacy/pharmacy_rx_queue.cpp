// The prescription queue tab: pending items by visit, and the dispensed history.
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "kit/plain_text.h"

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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString kAllStatuses = QStringLiteral("BILLED,DISPENSED,CANCELLED,RETURNED");

const QSet<QString> kRestoreRoles = {
    QStringLiteral("PHARMACIST"), QStringLiteral("PHARMACY_ADMIN"), QStringLiteral("PHARMACY_TECH"),
    QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),      QStringLiteral("INSTITUTIONAL_OWNER"),
    QStringLiteral("PLATFORM_SUPER_ADMIN"),
};

QString statusOf(const json::object &item) { return J(item)["status"].str(); }

QString patientName(const json::object &item)
{
    if (!J(item)["patient"].isObject())
        return QStringLiteral("Unknown Patient");
    return J(item)["patient"]["firstName"].str() + QLatin1Char(' ') + J(item)["patient"]["lastName"].str();
}

// The non-empty ones of dosage, frequency and duration joined by " · ".
QString details(const json::object &item)
{
    QStringList parts;
    for (const char *key : {"dosage", "frequency", "duration"}) {
        const QString text = J(item)[key].str();
        if (J(item)[key].has() && !text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(" · "));
}

QLabel *grey(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::Note);
    label->setWordWrap(true);
    return label;
}

} // namespace

PharmacyRxQueue::PharmacyRxQueue(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    m_page = scrollingPage(this);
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
    m_reasonField->hide();
    redraw();
    spawn(this, _boot());
}

// ---- Loading ------------------------------------------------------------------------------------

QCoro::Task<void> PharmacyRxQueue::_boot()
{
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
    auto pending = guarded(this, _loadPending());
    co_await std::move(pending);
}

Query PharmacyRxQueue::_q() const
{
    Query query;
    if (m_siteId)
        query.add(QStringLiteral("site_id"), *m_siteId);
    return query;
}

QString PharmacyRxQueue::dateFrom(int days, const QDateTime &now)
{
    return now.addSecs(-qint64(days) * 24 * 3600).toUTC().toString(Qt::ISODateWithMs);
}

QCoro::Task<void> PharmacyRxQueue::_loadPending()
{
    const LoadTicket::Ticket ticket = m_pendingLoads.take();
    ++m_running;
    m_loading = true;
    redraw();
    Query query = _q();
    if (m_window)
        query.add(QStringLiteral("date_from"), dateFrom(*m_window, QDateTime::currentDateTime()));
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/prescription-items"), query));
    Outcome<json::object> got = co_await std::move(load);
    m_loading = --m_running > 0;
    if (m_pendingLoads.isNewest(ticket))
        applyRows(std::move(got), m_pending, m_error);
    redraw();
}

QCoro::Task<void> PharmacyRxQueue::_loadHistory()
{
    const LoadTicket::Ticket ticket = m_historyLoads.take();
    ++m_running;
    m_loading = true;
    redraw();
    Query query = _q();
    query.add(QStringLiteral("status"), m_status == QLatin1String("ALL") ? kAllStatuses : m_status);
    if (!m_from.isEmpty())
        query.add(QStringLiteral("date_from"), m_from);
    if (!m_to.isEmpty())
        query.add(QStringLiteral("date_to"), m_to);
    const QString from = m_from;
    const QString to = m_to;
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/prescription-items"), query));
    Outcome<json::object> got = co_await std::move(load);
    m_loading = --m_running > 0;
    Records history;
    if (m_historyLoads.isNewest(ticket) && applyRows(std::move(got), history, m_error)) {
        m_historyList = std::make_shared<const Records>(std::move(history));
        m_loadedFrom = from;
        m_loadedTo = to;
    }
    redraw();
}

void PharmacyRxQueue::showHistory(bool history)
{
    m_historyView = history;
    m_tabs->setSelected(history ? 1 : 0);
    redraw();
    if (history && m_historyList->empty())
        spawn(this, _loadHistory());
}

void PharmacyRxQueue::setDayWindow(std::optional<int> days)
{
    m_window = days;
    redraw();
    spawn(this, _loadPending());
}

void PharmacyRxQueue::setStatusFilter(const QString &status)
{
    m_status = status;
    redraw();
}

void PharmacyRxQueue::setSiteOverrideFilter(const QString &value)
{
    m_siteOverride = value;
    redraw();
}

void PharmacyRxQueue::setSourceFilter(const QString &value)
{
    m_source = value;
    redraw();
}

void PharmacyRxQueue::setDates(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    redraw();
}

// ---- Drawing ------------------------------------------------------------------------------------

void PharmacyRxQueue::redraw()
{
    m_messageBar->setMessage(m_error);
    int pendingCount = 0;
    for (const json::object &item : m_pending)
        pendingCount += statusOf(item) == QLatin1String("PENDING") ? 1 : 0;
    if (QPushButton *first = m_tabs->tabs().value(0))
        first->setText(pendingCount >= 1 ? QStringLiteral("Pending (%1)").arg(pendingCount) : QStringLiteral("Pending"));
    if (m_body) {
        // The reason field lives on across redraws.
        if (m_reasonField->parentWidget() && m_body->isAncestorOf(m_reasonField)) {
            m_reasonField->hide();
            m_reasonField->setParent(this);
        }
        m_page->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = m_historyView ? historyViewWidget() : pendingView();
    m_page->insertWidget(m_page->indexOf(m_tabs) + 1, m_body);
    m_body->show();
}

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
        bulkCount += s == QLatin1String("PENDING") ? 1 : 0;
    }

    // Window row.
    QList<QWidget *> windowRow;
    windowRow << kitText(QStringLiteral("Show:"), TextRole::Hint);
    const QList<std::optional<int>> windows = {7, 30, 90, std::nullopt};
    for (const std::optional<int> &w : windows) {
        const QString label = w ? QStringLiteral("Last %1d").arg(*w) : QStringLiteral("All time");
        const bool current = w == m_window;
        QPushButton *b = btn(label, current ? std::function<void()>() : [this, w] { setDayWindow(w); },
                             BtnOptions{.primary = current});
        b->setObjectName(QStringLiteral("window:") + label);
        windowRow << b;
    }
    if (!m_window)
        windowRow << kitText(QStringLiteral("Showing most recent 500 items"), TextRole::Hint);
    layout->addWidget(flowRow(windowRow));
    if (m_loading) {
        QProgressBar *bar = thinProgress(0);
        bar->setObjectName(QStringLiteral("loading"));
        layout->addWidget(bar);
    }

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
    const StockLookup stock = stockLookup();
    Records listed;
    listed.reserve(open.size() + size_t(order.size()));
    for (const QString &key : order) {
        const std::vector<size_t> &items = groups[key];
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
        listed.push_back(json::object{{"id", (QStringLiteral("group:") + key).toStdString()}, {"__group", true},
                                      {"__name", patientName(first).toStdString()}, {"__visit", visitLine.toStdString()},
                                      {"__pending", pending}, {"__billed", billed}});
        for (size_t i : items) {
            json::object row = m_pending[i];
            row["__stock"] = stockText(stock, row).toStdString();
            listed.push_back(std::move(row));
        }
    }
    if (!listed.empty())
        layout->addWidget(pendingTable(std::move(listed)), 1);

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

PharmacyRxQueue::StockLookup PharmacyRxQueue::stockLookup() const
{
    StockLookup lookup;
    for (const json::object &c : m_catalogue) {
        const QString name = J(c)["name"].str().toLower();
        if (!lookup.idByName.contains(name)) // the first item of a name counts
            lookup.idByName.insert(name, J(c)["id"].str());
    }
    for (const json::object &batch : m_batches) {
        Decimal &total = lookup.onHand[J(batch)["itemId"].str()];
        total = total + Decimal::of(jf(batch, "qtyOnHand"));
    }
    return lookup;
}

QString PharmacyRxQueue::stockText(const StockLookup &lookup, const json::object &item)
{
    const auto id = lookup.idByName.constFind(J(item)["drugName"].str().toLower());
    if (id == lookup.idByName.constEnd())
        return {};
    const Decimal total = lookup.onHand.value(*id);
    return total.isZero() ? QStringLiteral("Out of stock") : total.text() + QStringLiteral(" in stock");
}

QString PharmacyRxQueue::stockBadgeText(const json::object &item) const { return stockText(stockLookup(), item); }

RecordsTable *PharmacyRxQueue::pendingTable(Records listed)
{
    auto isGroup = [](const json::object &r) { return J(r)["__group"].flag(); };
    auto isPending = [isGroup](const json::object &r) { return !isGroup(r) && statusOf(r) == QLatin1String("PENDING"); };
    auto isBilled = [isGroup](const json::object &r) { return !isGroup(r) && statusOf(r) == QLatin1String("BILLED"); };
    auto idle = [this](const json::object &r) { return !m_busyItems.contains(J(r)["id"].str()); };
    auto dimWhenBusy = [this](const json::object &r) {
        return m_busyItems.contains(J(r)["id"].str()) ? std::optional<QColor>(KitColors::grey) : std::nullopt;
    };
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Prescription"), .flex = 6, .text = [isGroup](const json::object &r) {
        return isGroup(r) ? J(r)["__name"].str() : QStringLiteral("    ") + J(r)["drugName"].str();
    }, .bold = true};
    // One badge: a visit's counts, a pending item's stock, a billed item's status.
    columns << Column{.header = QStringLiteral("Stock / Status"), .flex = 5, .text = [isGroup, isBilled](const json::object &r) {
        if (isGroup(r)) {
            QStringList counts;
            if (jn(jf(r, "__pending")) > 0)
                counts << J(r)["__pending"].str() + QStringLiteral(" pending");
            if (jn(jf(r, "__billed")) > 0)
                counts << J(r)["__billed"].str() + QStringLiteral(" billed");
            return counts.join(QStringLiteral(" · "));
        }
        return isBilled(r) ? statusOf(r) : J(r)["__stock"].str();
    }, .kind = CellKind::Badge, .badgeColors = [isGroup, isBilled](const json::object &r) {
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
        if (jn(jf(r, "quantity")) > 1)
            line += QStringLiteral(" · Qty: ") + J(r)["quantity"].str();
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
    columns << Column{.header = QString(), .flex = 1, .text = [isPending](const json::object &r) {
        return isPending(r) ? QStringLiteral("Edit prescription") : QString();
    }, .color = dimWhenBusy, .kind = CellKind::IconButton, .onPress = [this](int, const json::object &r) { spawn(this, _edit(r)); },
       .pressable = [isPending, idle](const json::object &r) { return isPending(r) && idle(r); }, .icon = Icon::Pencil};
    columns << Column{.header = QString(), .flex = 5, .text = [isPending](const json::object &r) {
        return isPending(r) ? QStringLiteral("Dispense") : QString();
    }, .color = dimWhenBusy, .kind = CellKind::Button, .onPress = [this](int, const json::object &r) {
        spawn(this, _dispense(J(r)["id"].str()));
    }, .pressable = [isPending, idle](const json::object &r) { return isPending(r) && idle(r); }};
    columns << Column{.header = QString(), .flex = 4, .text = [isPending, isBilled](const json::object &r) {
        return isPending(r) ? QStringLiteral("Bill") : isBilled(r) ? QStringLiteral("Un-bill") : QString();
    }, .color = dimWhenBusy, .kind = CellKind::Button, .onPress = [this, isPending](int, const json::object &r) {
        const QString id = J(r)["id"].str();
        if (isPending(r))
            spawn(this, _post(id, QStringLiteral("bill"), QStringLiteral("Prescription billed. Drug added to patient invoice.")));
        else
            spawn(this, _post(id, QStringLiteral("unbill"), QStringLiteral("Item un-billed. Prescription moved back to pending.")));
    }, .pressable = [isPending, isBilled, idle](const json::object &r) { return (isPending(r) || isBilled(r)) && idle(r); }};
    columns << Column{.header = QString(), .flex = 1, .text = [isGroup](const json::object &r) {
        return isGroup(r) ? QString() : QStringLiteral("Cancel prescription");
    }, .color = [dimWhenBusy](const json::object &r) { return dimWhenBusy(r).value_or(KitColors::red); },
       .kind = CellKind::IconButton, .onPress = [this](int, const json::object &r) {
        spawn(this, _cancel(J(r)["id"].str()));
    }, .pressable = [isGroup, idle](const json::object &r) { return !isGroup(r) && idle(r); }, .icon = Icon::Close};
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
    const QString reason = m_reason.trimmed().toLower();
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_historyList->size(); ++i) {
        const json::object &item = (*m_historyList)[i];
        if (!reason.isEmpty() && !J(item)["cancellationReason"].str().toLower().contains(reason))
            continue;
        if (m_siteOverride == QLatin1String("SITE_OVERRIDE") && !J(item)["hasSiteOverride"].flag())
            continue;
        if (m_source == QLatin1String("LIVE_ONLY") && _imported(item))
            continue;
        if (m_source == QLatin1String("IMPORTED_ONLY") && !_imported(item))
            continue;
        shown.push_back(int(i));
    }
    return shown;
}

Records PharmacyRxQueue::shownHistory() const
{
    Records shown;
    for (int i : shownHistoryRows())
        shown.push_back((*m_historyList)[std::size_t(i)]);
    return shown;
}

QString PharmacyRxQueue::historySubtitle() const { return historySubtitle(shownHistoryRows().size()); }

QString PharmacyRxQueue::historySubtitle(size_t shown) const
{
    const QString from = m_loadedFrom.isEmpty() ? QStringLiteral("all") : m_loadedFrom;
    const QString to = m_loadedTo.isEmpty() ? QStringLiteral("all") : m_loadedTo;
    return QStringLiteral("Period: ") + from + QStringLiteral(" – ") + to + QStringLiteral("   Records: ")
           + QString::number(shown);
}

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
        const QString reason = J(item)["cancellationReason"].str();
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
        ++n;
        const QString key = reason.toLower();
        if (!index.contains(key)) {
            index.insert(key, int(groups.size()));
            groups << Trend{reason, 0, 0};
        }
        ++groups[index.value(key)].count;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Trend &a, const Trend &b) { return a.count > b.count; });
    if (groups.size() > 8)
        groups.resize(8);
    for (Trend &t : groups)
        t.percent = int((t.count * 200 + n) / (2 * n)); // count / n × 100, halves up
    if (total)
        *total = n;
    return groups;
}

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

QWidget *PharmacyRxQueue::historyViewWidget()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("historyView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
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
    QComboBox *status = dd(m_status, {{QStringLiteral("ALL"), QStringLiteral("All")}, {QStringLiteral("BILLED"), QStringLiteral("Billed")},
                                      {QStringLiteral("DISPENSED"), QStringLiteral("Dispensed (Bulk)")},
                                      {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
                                      {QStringLiteral("RETURNED"), QStringLiteral("Returned")}},
                           [this](std::optional<QString> v) { if (v) QTimer::singleShot(0, this, [this, s = *v] { setStatusFilter(s); }); });
    status->setObjectName(QStringLiteral("statusFilter"));
    filters << field(QStringLiteral("Status"), status);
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
        if (cancelledRow(item) && J(item)["restoredByName"].has() && J(item)["restoredAt"].has())
            line += QStringLiteral(" · Restored by ") + J(item)["restoredByName"].str() + QStringLiteral(" at ")
                    + jd(jf(item, "restoredAt"), true);
        if (J(item)["hasSiteOverride"].flag()) {
            line += QStringLiteral(" · site price UGX ") + jfmt(Money::of(jf(item, "effectiveSitePrice")));
            if (J(item)["unitPrice"].has())
                line += QStringLiteral(" (base: UGX ") + jfmt(Money::of(jf(item, "unitPrice"))) + QLatin1Char(')');
        }
        return line;
    }};
    columns << Column{.header = QStringLiteral("When"), .flex = 6, .text = [cancelledRow](const json::object &item) {
        QString line = J(item)["dispensedAt"].has() ? jd(jf(item, "dispensedAt"), true) : jd(jf(item, "createdAt"));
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
        if (dispensedRow(item)) {
            spawn(this, _adr(item));
            return;
        }
        const QString id = J(item)["id"].str();
        spawn(this, _post(id, QStringLiteral("restore"), QStringLiteral("Prescription restored. Moved back to the pending queue.")));
    }, .pressable = [this, cancelledRow, dispensedRow, mayRestore](const json::object &item) {
        return dispensedRow(item) || (cancelledRow(item) && mayRestore && !m_busyItems.contains(J(item)["id"].str()));
    }};
    columns << Column{.header = QString(), .flex = 5, .text = [dispensedRow, mayRestore](const json::object &item) {
        return dispensedRow(item) && mayRestore ? QStringLiteral("Return") : QString();
    }, .kind = CellKind::Button, .onPress = [this](int, const json::object &item) { spawn(this, _return(item)); },
       .pressable = [dispensedRow, mayRestore](const json::object &item) { return dispensedRow(item) && mayRestore; }};
    RecordsTable *list = table(columns, {});
    list->setRows(m_historyList, std::move(shown));
    list->setObjectName(QStringLiteral("history"));
    list->setMinimumHeight(520);
    return list;
}

QCoro::Task<void> PharmacyRxQueue::_pickDate(bool from)
{
    auto picking = guarded(this, pickDate(from ? m_from : m_to));
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked)
        co_return;
    (from ? m_from : m_to) = *picked;
    redraw();
}

// ---- Actions ------------------------------------------------------------------------------------

bool PharmacyRxQueue::startItemWork(const QString &id)
{
    if (m_busyItems.contains(id))
        return false;
    m_busyItems.insert(id);
    redraw();
    return true;
}

void PharmacyRxQueue::endItemWork(const QString &id)
{
    m_busyItems.remove(id);
    redraw();
}

QCoro::Task<void> PharmacyRxQueue::_post(QString id, QString action, QString successText)
{
    // One write per item at a time: its buttons stay off until the reload after it.
    if (!startItemWork(id))
        co_return;
    const bool history = m_historyView;
    auto sent = guarded(this, run([this, id, action]() -> QCoro::Task<void> {
        if (action == QLatin1String("bill")) {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/bill", id), json::value(json::object()));
            co_await std::move(posting);
        } else if (action == QLatin1String("unbill")) {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/unbill", id));
            co_await std::move(posting);
        } else {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/restore", id));
            co_await std::move(posting);
        }
    }, successText));
    const bool ok = co_await std::move(sent);
    if (ok) {
        auto reload = guarded(this, history ? _loadHistory() : _loadPending());
        co_await std::move(reload);
    }
    endItemWork(id);
}

QCoro::Task<void> PharmacyRxQueue::_dispense(QString id)
{
    if (!startItemWork(id))
        co_return;
    std::exception_ptr failure;
    try {
        auto billing = guarded(this, call(QStringLiteral("POST"), ApiPath("/api/prescription-items/{}/bill", id),
                                          json::value(json::object())));
        co_await std::move(billing);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        toast(QStringLiteral("Prescription dispensed. Medication added to the patient's invoice."));
    } else {
        const QString message = failureText(failure);
        if (message.contains(QLatin1String("No active invoice"))) {
            try {
                auto marking = guarded(this, call(QStringLiteral("PATCH"), ApiPath("/api/prescription-items/{}", id),
                                                  json::value(json::object{{"status", "BILLED"}})));
                co_await std::move(marking);
                toast(QStringLiteral("No invoice found. Prescription marked as dispensed. Please create an invoice manually."));
            } catch (const ScreenClosed &) {
                throw;
            } catch (...) {
                toast(QStringLiteral("Dispense failed: ") + failureText(std::current_exception()));
            }
        } else {
            toast(QStringLiteral("Dispense failed: ") + message);
        }
    }
    auto reload = guarded(this, _loadPending());
    co_await std::move(reload);
    endItemWork(id);
}

json::object PharmacyRxQueue::editBody(const QString &drugName, const QString &dosage, const QString &frequency,
                                       const QString &duration, const QString &quantity, const QString &unitPrice,
                                       const QString &notes)
{
    json::object body;
    auto putText = [&body](const char *key, const QString &text) {
        if (!text.trimmed().isEmpty())
            body[key] = text.trimmed().toStdString();
    };
    putText("drugName", drugName);
    putText("dosage", dosage);
    putText("frequency", frequency);
    putText("duration", duration);
    bool ok = false;
    qint64 qty = quantity.trimmed().toLongLong(&ok);
    if (!ok)
        qty = 1;
    body["quantity"] = std::clamp<qint64>(qty, 1, 1000000);
    if (const std::optional<Decimal> price = Decimal::parse(unitPrice.trimmed()); price && *price > Decimal(0)) {
        QString text = price->text();
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        body["unitPrice"] = text.toStdString();
    }
    putText("notes", notes);
    return body;
}

QCoro::Task<void> PharmacyRxQueue::_edit(json::object item)
{
    auto start = [&item](const char *key, const QString &fallback = QString()) {
        if (!J(item)[key].has())
            return fallback;
        const QString text = J(item)[key].str();
        return text == QLatin1String("null") ? QString() : text;
    };
    TextField *drug = tf();
    drug->setText(start("drugName"));
    TextField *dosage = tf();
    dosage->setText(start("dosage"));
    TextField *frequency = tf();
    frequency->setText(start("frequency", QStringLiteral("1×3 (TID)")));
    TextField *duration = tf();
    duration->setText(start("duration"));
    TextField *quantity = tf(TfOptions{.number = true});
    quantity->setText(start("quantity", QStringLiteral("1")));
    TextField *price = tf(TfOptions{.number = true});
    price->setText(start("unitPrice"));
    TextField *notes = tf(TfOptions{.lines = 2});
    notes->setText(start("notes"));
    const QList<QPointer<TextField>> fields = {drug, dosage, frequency, duration, quantity, price, notes};
    const QStringList labels = {QStringLiteral("Drug / Item Name"), QStringLiteral("Dosage"), QStringLiteral("Frequency"),
                                QStringLiteral("Duration"), QStringLiteral("Quantity"), QStringLiteral("Unit Price (UGX)"),
                                QStringLiteral("Notes")};
    BodyBuilder body = [this, fields, labels](std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < fields.size(); ++i) {
            layout->addWidget(lbl(labels[i]));
            if (fields[i])
                layout->addWidget(fields[i]);
        }
        return box;
    };
    const QString id = J(item)["id"].str();
    Action save = [this, fields, id]() -> QCoro::Task<void> {
        auto text = [&fields](int i) { return fields[i] ? fields[i]->text() : QString(); };
        const json::object patch = editBody(text(0), text(1), text(2), text(3), text(4), text(5), text(6));
        if (!startItemWork(id))
            co_return;
        auto sent = guarded(this, run([this, id, patch]() -> QCoro::Task<void> {
            auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/prescription-items/{}", id), json::value(patch));
            co_await std::move(patching);
        }, QStringLiteral("Prescription updated")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadPending());
            co_await std::move(reload);
        }
        endItemWork(id);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Edit Prescription"), body, QStringLiteral("Save Changes"), save,
                                      DialogOptions{.width = 460, .awaitAction = true}));
    co_await std::move(shown);
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

QCoro::Task<void> PharmacyRxQueue::_cancel(QString id)
{
    QPointer<TextField> reason = tf(TfOptions{.hint = QStringLiteral("e.g. Out of stock, patient declined..."), .lines = 3});
    BodyBuilder body = [this, reason](std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grey(QStringLiteral("This prescription will be removed from the pending queue.")));
        layout->addWidget(lbl(QStringLiteral("Cancellation Reason (optional)")));
        if (reason)
            layout->addWidget(reason);
        return box;
    };
    Action confirm = [this, reason, id]() -> QCoro::Task<void> {
        const QString text = reason ? reason->text().trimmed() : QString();
        if (!startItemWork(id))
            co_return;
        auto sent = guarded(this, run([this, id, text]() -> QCoro::Task<void> {
            auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/prescription-items/{}", id),
                                 json::value(json::object{{"cancellationReason", text.toStdString()}}));
            co_await std::move(deleting);
        }, QStringLiteral("Prescription cancelled")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadPending());
            co_await std::move(reload);
        }
        endItemWork(id);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Cancel Prescription"), body, QStringLiteral("Cancel Prescription"), confirm,
                                      DialogOptions{.destructive = true, .awaitAction = true}));
    co_await std::move(shown);
    if (reason && !reason->parentWidget())
        delete reason.data();
}

QString PharmacyRxQueue::bulkText(int count)
{
    return QStringLiteral("This will mark all %1 pending prescription%2 for this site as Dispensed (across all time, not just the current date range).")
               .arg(count)
               .arg(count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral("\n\nUse this only for historical imports where items were dispensed in the previous system. This action cannot be undone in bulk.");
}

QCoro::Task<void> PharmacyRxQueue::_bulk(int count)
{
    if (!m_siteId)
        co_return;
    const QString siteId = *m_siteId;
    BodyBuilder body = [count](std::function<void()>) -> QWidget * { return grey(bulkText(count)); };
    Action confirm = [this, siteId]() -> QCoro::Task<void> {
        if (m_bulkBusy)
            co_return;
        m_bulkBusy = true;
        redraw();
        auto sent = guarded(this, run([this, siteId]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/prescription-items/bulk-dispense"),
                                json::value(json::object{{"siteId", siteId.toStdString()}}));
            co_await std::move(posting);
        }, QStringLiteral("Bulk dispense complete")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadPending());
            co_await std::move(reload);
        }
        m_bulkBusy = false;
        redraw();
    };
    auto shown = guarded(this, dialog(QStringLiteral("Bulk Confirm as Dispensed"), body, QStringLiteral("Confirm All Dispensed"),
                                      confirm, DialogOptions{.destructive = true}));
    co_await std::move(shown);
}

json::object PharmacyRxQueue::returnBody(const json::object &item, const QString &quantity, const QString &reason)
{
    json::object body;
    const json::value *id = jf(item, "id");
    body["prescriptionItemId"] = id ? *id : json::value(nullptr);
    const json::value *patient = jf(item, "patientId");
    body["patientId"] = patient ? *patient : json::value(nullptr);
    const json::value *itemId = jf(item, "itemId");
    body["itemId"] = itemId ? *itemId : json::value(nullptr);
    bool ok = false;
    const qint64 qty = quantity.trimmed().toLongLong(&ok);
    body["quantityReturned"] = ok ? qty : 1;
    body["reason"] = reason.trimmed().toStdString();
    return body;
}

json::object PharmacyRxQueue::adrBody(const json::object &item, const QString &description, const QString &severity,
                                      const QString &actionTaken, bool flag)
{
    json::object body;
    for (const char *key : {"id", "patientId", "drugName"}) {
        const json::value *v = jf(item, key);
        body[std::string_view(key) == "id" ? "prescriptionItemId" : key] = v ? *v : json::value(nullptr);
    }
    body["reactionDescription"] = description.trimmed().toStdString();
    body["severity"] = severity.toStdString();
    if (actionTaken.trimmed().isEmpty())
        body["actionTaken"] = nullptr;
    else
        body["actionTaken"] = actionTaken.trimmed().toStdString();
    body["flagOnPatient"] = flag;
    return body;
}

QCoro::Task<void> PharmacyRxQueue::_return(json::object item)
{
    QPointer<TextField> quantity = tf(TfOptions{.number = true});
    quantity->setText(J(item)["quantity"].has() ? J(item)["quantity"].str() : QStringLiteral("1"));
    QPointer<TextField> reason = tf(TfOptions{.lines = 3});
    reason->setObjectName(QStringLiteral("returnReason"));
    BodyBuilder body = [this, item, quantity, reason](std::function<void()> redrawDialog) -> QWidget * {
        if (reason && !reason->property("wired").toBool()) {
            reason->setProperty("wired", true);
            connect(reason.data(), &TextField::textChanged, reason.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grey(QStringLiteral("Return ") + J(item)["drugName"].str() + QStringLiteral(" (dispensed qty: ")
                               + J(item)["quantity"].str() + QStringLiteral(").")));
        layout->addWidget(lbl(QStringLiteral("Quantity to Return")));
        if (quantity)
            layout->addWidget(quantity);
        layout->addWidget(lbl(QStringLiteral("Reason *")));
        if (reason)
            layout->addWidget(reason);
        return box;
    };
    const QString id = J(item)["id"].str();
    Action submit = [this, item, quantity, reason, id]() -> QCoro::Task<void> {
        const json::object request = returnBody(item, quantity ? quantity->text() : QString(), reason ? reason->text() : QString());
        if (!startItemWork(id))
            co_return;
        auto sent = guarded(this, run([this, request]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/pharmacy/returns"), json::value(request));
            co_await std::move(posting);
        }, QStringLiteral("Return requested")));
        const bool ok = co_await std::move(sent);
        if (ok) {
            auto reload = guarded(this, _loadHistory());
            co_await std::move(reload);
        }
        endItemWork(id);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Request Pharmacy Return"), body, QStringLiteral("Submit Return"), submit,
                                      DialogOptions{.enabled = [reason] { return reason && !reason->text().trimmed().isEmpty(); },
                                                    .awaitAction = true}));
    co_await std::move(shown);
    for (const QPointer<TextField> &f : {quantity, reason})
        if (f && !f->parentWidget())
            delete f.data();
}

QCoro::Task<void> PharmacyRxQueue::_adr(json::object item)
{
    QPointer<TextField> description = tf(TfOptions{.lines = 3});
    description->setObjectName(QStringLiteral("adrDescription"));
    QPointer<TextField> action = tf(TfOptions{.lines = 2});
    action->setObjectName(QStringLiteral("adrAction"));
    auto severity = std::make_shared<QString>(QStringLiteral("MODERATE"));
    auto flag = std::make_shared<bool>(true);
    BodyBuilder body = [this, item, description, action, severity, flag](std::function<void()> redrawDialog) -> QWidget * {
        if (description && !description->property("wired").toBool()) {
            description->setProperty("wired", true);
            connect(description.data(), &TextField::textChanged, description.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(J(item)["drugName"].str(), TextRole::Value));
        layout->addWidget(lbl(QStringLiteral("Reaction Description *")));
        if (description)
            layout->addWidget(description);
        layout->addWidget(lbl(QStringLiteral("Severity")));
        QComboBox *level = dd(*severity, {{QStringLiteral("MILD"), QStringLiteral("Mild")}, {QStringLiteral("MODERATE"), QStringLiteral("Moderate")},
                                          {QStringLiteral("SEVERE"), QStringLiteral("Severe")},
                                          {QStringLiteral("LIFE_THREATENING"), QStringLiteral("Life Threatening")}},
                              [severity](std::optional<QString> v) { if (v) *severity = *v; });
        level->setObjectName(QStringLiteral("adrSeverity"));
        layout->addWidget(level);
        layout->addWidget(lbl(QStringLiteral("Action Taken")));
        if (action)
            layout->addWidget(action);
        auto *tick = new TickBox(QStringLiteral("Flag on patient record"));
        tick->setObjectName(QStringLiteral("adrFlag"));
        tick->setChecked(*flag);
        QObject::connect(tick, &QCheckBox::toggled, tick, [flag](bool on) { *flag = on; });
        layout->addWidget(tick);
        return box;
    };
    Action submit = [this, item, description, action, severity, flag]() -> QCoro::Task<void> {
        const json::object report = adrBody(item, description ? description->text() : QString(), *severity,
                                            action ? action->text() : QString(), *flag);
        auto sent = guarded(this, run([this, report]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/adverse-drug-reactions"), json::value(report));
            co_await std::move(posting);
        }, QStringLiteral("Adverse drug reaction reported")));
        co_await std::move(sent);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Report Adverse Drug Reaction"), body, QStringLiteral("Submit Report"), submit,
                                      DialogOptions{.enabled = [description] { return description && !description->text().trimmed().isEmpty(); },
                                                    .awaitAction = true}));
    co_await std::move(shown);
    for (const QPointer<TextField> &f : {description, action})
        if (f && !f->parentWidget())
            delete f.data();
}

// ---- Small readers ------------------------------------------------------------------------------

QString PharmacyRxQueue::_drToName(const json::value *name)
{
    if (!J(name).has())
        return QStringLiteral("Doctor");
    static const QRegularExpression title(QStringLiteral("^Dr\\.?\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString text = J(name).str();
    text.remove(title);
    return QStringLiteral("Dr. ") + text;
}

bool PharmacyRxQueue::canRestore(const QString &role) { return kRestoreRoles.contains(role); }

bool PharmacyRxQueue::_imported(const json::object &item)
{
    return J(item)["notes"].str().contains(QLatin1String("DISPENSE_VERIFICATION_IMPORT"));
}

// ---- Returns review -----------------------------------------------------------------------------

PharmacyReturns::PharmacyReturns(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    m_page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    head->addWidget(webTitle(QStringLiteral("Pharmacy Returns"), QStringLiteral("Review return requests for dispensed medication")), 1);
    QComboBox *status = dd(m_status, {{QStringLiteral("PENDING"), QStringLiteral("Pending")},
                                      {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted")},
                                      {QStringLiteral("REJECTED"), QStringLiteral("Rejected")}},
                           [this](std::optional<QString> v) { if (v) setStatusFilter(*v); });
    status->setObjectName(QStringLiteral("statusFilter"));
    status->setFixedWidth(160);
    head->addWidget(status, 0, Qt::AlignTop);
    m_page->addLayout(head);
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    redraw();
    spawn(this, _load());
}

bool PharmacyReturns::mayDecide(const QString &role) { return kRestoreRoles.contains(role); }

void PharmacyReturns::setStatusFilter(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    // The rows of another status never stay on show with their buttons while this one loads.
    m_returns.clear();
    redraw();
    spawn(this, _load());
}

QCoro::Task<void> PharmacyReturns::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/pharmacy/returns"),
                                   Query().add(QStringLiteral("status"), m_status)));
    Outcome<json::object> got = co_await std::move(load);
    if (!m_loads.isNewest(ticket))
        co_return;
    applyRows(std::move(got), m_returns, m_message);
    m_loading = false;
    redraw();
}

void PharmacyReturns::redraw()
{
    m_messageBar->setMessage(m_message);
    QWidget *view = column(10);
    QVBoxLayout *layout = columnOf(view);
    if (m_loading)
        layout->addWidget(thinProgress(0));
    if (m_returns.empty() && !m_loading) {
        QLabel *empty = center(QStringLiteral("No ") + m_status.toLower() + QStringLiteral(" returns."));
        empty->setObjectName(QStringLiteral("emptyReturns"));
        layout->addWidget(empty);
    }
    for (const json::object &request : m_returns)
        layout->addWidget(card(request));
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}

QWidget *PharmacyReturns::card(const json::object &request)
{
    const QString id = J(request)["id"].str();
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(14, 10, 14, 10);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    QString name = J(request)["drugName"].has() ? J(request)["drugName"].str()
                   : J(request)["itemName"].has() ? J(request)["itemName"].str()
                                                  : QStringLiteral("Item");
    auto *line1 = new QHBoxLayout;
    line1->addWidget(kitText(clipText(name), TextRole::Value));
    line1->addWidget(statusBadge(J(request)["status"].str()));
    line1->addStretch(1);
    left->addLayout(line1);
    QLabel *detail = grey(J(request)["patientName"].str() + QStringLiteral(" · Qty returned: ") + J(request)["quantityReturned"].str()
                          + QStringLiteral(" · ") + jd(jf(request, "createdAt"), true));
    detail->setObjectName(QStringLiteral("detail"));
    left->addWidget(detail);
    left->addWidget(grey(QStringLiteral("Reason: ") + J(request)["reason"].str()));
    if (J(request)["processedNotes"].has())
        left->addWidget(grey(QStringLiteral("Notes: ") + J(request)["processedNotes"].str()));
    row->addLayout(left, 1);
    if (J(request)["status"].str() == QLatin1String("PENDING") && mayDecide(m_role)) {
        const bool busy = m_busy.contains(id);
        QPushButton *accept = btn(QStringLiteral("Accept"), [this, id] {
            spawn(this, _process(id, QStringLiteral("ACCEPTED"), std::nullopt));
        }, BtnOptions{.primary = true});
        accept->setObjectName(QStringLiteral("accept"));
        QPushButton *reject = btn(QStringLiteral("Reject"), [this, id] { spawn(this, _reject(id)); },
                                  BtnOptions{.color = KitColors::red});
        reject->setObjectName(QStringLiteral("reject"));
        for (QPushButton *b : {accept, reject}) {
            b->setEnabled(!busy);
            row->addWidget(b, 0, Qt::AlignTop);
        }
    }
    QFrame *frame = webCard(inner);
    frame->setObjectName(QStringLiteral("return:") + id);
    return frame;
}

QCoro::Task<void> PharmacyReturns::_process(QString id, QString status, std::optional<QString> processedNotes)
{
    // One decision per return: its buttons stay off until the reload after it (accepting puts
    // the stock back, so twice would count it twice).
    if (m_busy.contains(id))
        co_return;
    m_busy.insert(id);
    redraw();
    json::object body{{"status", status.toStdString()}};
    if (processedNotes)
        body["processedNotes"] = processedNotes->toStdString();
    auto sent = guarded(this, run([this, id, body]() -> QCoro::Task<void> {
        auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/pharmacy/returns/{}", id), json::value(body));
        co_await std::move(patching);
    }, status == QLatin1String("ACCEPTED") ? QStringLiteral("Return accepted") : QStringLiteral("Return rejected")));
    const bool ok = co_await std::move(sent);
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
    m_busy.remove(id);
    redraw();
}

QCoro::Task<void> PharmacyReturns::_reject(QString id)
{
    QPointer<TextField> reason = tf(TfOptions{.lines = 3});
    reason->setObjectName(QStringLiteral("rejectReason"));
    BodyBuilder body = [this, reason](std::function<void()> redrawDialog) -> QWidget * {
        if (reason && !reason->property("wired").toBool()) {
            reason->setProperty("wired", true);
            connect(reason.data(), &TextField::textChanged, reason.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lbl(QStringLiteral("Reason for rejection *")));
        if (reason)
            layout->addWidget(reason);
        return box;
    };
    Action confirm = [this, reason, id]() -> QCoro::Task<void> {
        const QString text = reason ? reason->text().trimmed() : QString();
        auto processing = guarded(this, _process(id, QStringLiteral("REJECTED"), text));
        co_await std::move(processing);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Reject Return"), body, QStringLiteral("Reject"), confirm,
                                      DialogOptions{.destructive = true,
                                                    .enabled = [reason] { return reason && !reason->text().trimmed().isEmpty(); },
                                                    .awaitAction = true}));
    co_await std::move(shown);
    if (reason && !reason->parentWidget())
        delete reason.data();
}

// ---- Legacy verification ------------------------------------------------------------------------

PharmacyVerify::PharmacyVerify(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    m_page->addLayout(titleRow(QStringLiteral("Pharmacy Verification"),
                               QStringLiteral("Review pending self-requests and transfer to cashier once verified"),
                               {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    redraw();
    spawn(this, _load());
}

QCoro::Task<json::object> PharmacyVerify::fetch()
{
    auto siteCall = guarded(this, chosenOrFirstSiteId(api(), m_siteId));
    const QString found = co_await std::move(siteCall);
    if (m_siteId.isEmpty()) // a site chosen meanwhile stays
        m_siteId = found;
    auto load = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/pharmacy/verify-queue"),
                                   Query().add(QStringLiteral("site_id"), m_siteId)));
    co_return co_await std::move(load);
}

QCoro::Task<void> PharmacyVerify::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    auto load = outcome(this, fetch());
    Outcome<json::object> got = co_await std::move(load);
    if (!m_loads.isNewest(ticket))
        co_return;
    applyRows(std::move(got), m_requests, m_error);
    m_loading = false;
    redraw();
}

QString PharmacyVerify::_part(const json::object &line, const QString &label)
{
    const QStringList pieces = J(line)["notes"].str().split(QStringLiteral(" | "));
    for (QString piece : pieces)
        if (piece.startsWith(label + QLatin1Char(':'))) {
            const qsizetype at = piece.indexOf(label + QStringLiteral(": "));
            if (at >= 0)
                piece.remove(at, label.size() + 2);
            return piece;
        }
    return QStringLiteral("—");
}

Money PharmacyVerify::grandTotal(const json::object &request)
{
    Money total;
    for (const json::object &line : jl(jf(request, "invoiceItems")))
        total += Money::of(jf(line, "lineTotal"));
    return total;
}

void PharmacyVerify::redraw()
{
    m_messageBar->setMessage(m_error);
    QWidget *view = column(12);
    QVBoxLayout *layout = columnOf(view);
    if (m_loading) {
        layout->addWidget(centredSpinner());
    } else if (m_requests.empty()) {
        QLabel *empty = center(QStringLiteral("No pending requests to verify"));
        empty->setObjectName(QStringLiteral("emptyVerify"));
        layout->addWidget(empty);
    } else {
        for (const json::object &request : m_requests)
            layout->addWidget(_card(request));
    }
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}

QWidget *PharmacyVerify::_card(const json::object &request)
{
    const QString id = J(request)["id"].str();
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(16, 14, 16, 14);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::User, KitColors::grey).pixmap(18, 18));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    const QString name = J(request)["patient"].isObject()
                             ? J(request)["patient"]["firstName"].str() + QLatin1Char(' ') + J(request)["patient"]["lastName"].str()
                             : QStringLiteral("Walk-in Customer");
    QLabel *nameLabel = kitText(clipText(name), TextRole::Value);
    nameLabel->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(webBadge(J(request)["visitCode"].str()));
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    who->addWidget(grey(jd(jf(request, "createdAt"), true)));
    head->addLayout(who, 1);
    QPushButton *transfer = btn(QStringLiteral("Transfer to Cashier"), [this, id] {
        spawn(this, act(id, [this, id]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/pharmacy/verify/{}", id));
            co_await std::move(posting);
        }, QStringLiteral("Transferred to cashier")));
    }, BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
    transfer->setObjectName(QStringLiteral("transfer"));
    transfer->setEnabled(!m_busy.contains(id));
    head->addWidget(transfer, 0, Qt::AlignTop);
    layout->addLayout(head);

    const Records drugLines = jl(jf(request, "drugItems"));
    const Records lines = drugLines.empty() ? jl(jf(request, "invoiceItems")) : drugLines;
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [](const json::object &l) { return J(l)["description"].str(); }};
    columns << Column{.header = QStringLiteral("Dosage"), .flex = 2, .text = [](const json::object &l) { return _part(l, QStringLiteral("Dosage")); }};
    columns << Column{.header = QStringLiteral("Duration"), .flex = 2,
                      .text = [](const json::object &l) { return _part(l, QStringLiteral("Duration")); }};
    columns << Column{.header = QStringLiteral("Qty"), .flex = 1, .text = [](const json::object &l) { return J(l)["quantity"].str(); }};
    columns << Column{.header = QStringLiteral("Unit Price"), .flex = 2,
                      .text = [](const json::object &l) { return QStringLiteral("UGX ") + jfmt(Money::of(jf(l, "unitPrice"))); }};
    columns << Column{.header = QStringLiteral("Amount"), .flex = 2,
                      .text = [](const json::object &l) { return QStringLiteral("UGX ") + jfmt(Money::of(jf(l, "lineTotal"))); }};
    columns << Column{.header = QStringLiteral("Remove"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("✕"); },
                      .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
                      .kind = CellKind::Button, .onPress = [this](int, const json::object &line) {
                          const QString lineId = J(line)["id"].str();
                          spawn(this, act(lineId, [this, lineId]() -> QCoro::Task<void> {
                              auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/invoice-items/{}", lineId));
                              co_await std::move(deleting);
                          }, QStringLiteral("Item removed")));
                      },
                      .pressable = [this](const json::object &line) {
                          return J(line)["id"].has() && !m_busy.contains(J(line)["id"].str());
                      }};
    RecordsTable *t = table(columns, lines);
    t->setFitToRows(true);
    t->setObjectName(QStringLiteral("lines"));
    layout->addWidget(t);
    QLabel *total = plainLabel(QStringLiteral("Grand Total  UGX ") + jfmt(grandTotal(request)));
    total->setProperty("kit", "total");
    total->setObjectName(QStringLiteral("grandTotal"));
    total->setAlignment(Qt::AlignRight);
    layout->addWidget(total);
    QFrame *frame = webCard(inner);
    frame->setObjectName(QStringLiteral("request:") + id);
    return frame;
}

QCoro::Task<void> PharmacyVerify::act(QString key, Action action, QString success)
{
    // One write per request or line at a time, its control off until the reload is in.
    if (m_busy.contains(key))
        co_return;
    m_busy.insert(key);
    redraw();
    auto sent = guarded(this, run(std::move(action), success));
    const bool ok = co_await std::move(sent);
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
    m_busy.remove(key);
    redraw();
}
