// The pharmacy's stock tab.
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "screens/pharmacy/pharmacy_supply_parts.h"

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
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using supplyparts::addLineButton;
using supplyparts::applyNewest;
using supplyparts::writeThenReload;

namespace {

// Shows a site's stock: a searchable catalogue whose items open to their batches, a list of the
// batches, alert counts, and dialogs to add, edit, delete, receive and dispense. Data runs from
// fetch through _load, which stores it in members, to redraw, which rebuilds the view and the
// totals per item and ends in applySearch, which fills the item table. The dialogs send their
// changes through write, which hands over _load as the reload. Search text, opened items and the
// empty-batch choice live in members, so they outlast the rebuilt view.
qint64 whole(const json::value *value) { return qint64(std::trunc(jn(value))); }

// Pairs of stored value and shown label. The value goes into itemType when an item is saved, and
// DRUG is what the item dialog starts with when a record has no type.
const Options kTypes = {{QStringLiteral("DRUG"), QStringLiteral("Drug")},
                        {QStringLiteral("CONSUMABLE"), QStringLiteral("Consumable")},
                        {QStringLiteral("EQUIPMENT"), QStringLiteral("Equipment")},
                        {QStringLiteral("OTHER"), QStringLiteral("Other")}};

} // namespace

PharmacyStock::PharmacyStock(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    // The title row and message bar sit directly on the page, outside m_body, so redraw does not
    // rebuild them.
    m_page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    head->addWidget(webTitle(QStringLiteral("Stock"), QStringLiteral("Inventory items and batches")), 1);
    QPushButton *refresh = refreshBtn([this] { spawn(this, _load()); });
    // No item passed means the dialog creates a new one; the Edit button in the table passes a
    // record instead.
    QPushButton *add = btn(QStringLiteral("Add Item"), [this] { spawn(this, _itemDlg(std::nullopt)); },
                           BtnOptions{.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    add->setObjectName(QStringLiteral("addItem"));
    QPushButton *receive = btn(QStringLiteral("Receive Stock"), [this] { spawn(this, _receive()); },
                               BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    receive->setObjectName(QStringLiteral("receiveStock"));
    QPushButton *give = btn(QStringLiteral("Dispense"), [this] { spawn(this, _dispenseManual()); },
                            BtnOptions{.icon = KitIcons::icon(Icon::ChevronRight, KitColors::ink)});
    give->setObjectName(QStringLiteral("dispenseManual"));
    for (QPushButton *b : {refresh, add, receive, give})
        head->addWidget(b, 0, Qt::AlignTop);
    m_page->addLayout(head);
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    // Built once here and carried from view to view by redraw. A field made anew in redraw would
    // lose its text and cursor whenever a load lands.
    m_searchField = tf(TfOptions{.hint = QStringLiteral("Search items by name, SKU, or category..."), .width = 320});
    m_searchField->setObjectName(QStringLiteral("search"));
    connect(m_searchField, &TextField::textChanged, this, [this](const QString &text) { setSearch(text); });
    // Draws once before any record has arrived, so the headings and empty notes are on screen
    // while the first load runs. It also gives applySearch a table to fill.
    redraw();
    spawn(this, _load());
}

void PharmacyStock::setSearch(const QString &text)
{
    // Stored before the field is touched, because the field's change signal leads back into this
    // method.
    m_search = text;
    // Skipped when the text came from the field itself, since setting it again would disturb the
    // cursor while typing. When a caller sets the search, the signal re-enters with equal texts
    // and the recursion stops here.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    applySearch();
}

// A keystroke only refills the painted item table: the rest of the tab stays as it is.
void PharmacyStock::applySearch()
{
    // Before the first redraw there is no table. Nothing is lost by leaving, as m_search keeps the
    // text and redraw ends by calling this method.
    if (!m_itemTable)
        return;
    // One moment serves the whole pass, so two batches with the same expiry cannot land in
    // different states.
    const QDateTime now = QDateTime::currentDateTime();
    Records listed;
    for (const json::object &item : m_items) {
        if (!passesSearch(item))
            continue;
        const QString id = J(item)["id"].str();
        // An item without batches has no entry in m_stocked; value() then returns a default
        // Stocked without adding one to the hash.
        const Stocked stocked = m_stocked.value(id);
        // The row is a copy, so the double-underscore keys, which the columns of itemTable read,
        // stay out of m_items and out of what the edit dialog receives.
        json::object row = item;
        row["__onHand"] = stocked.onHand;
        row["__batches"] = stocked.batches;
        row["__open"] = m_expanded.contains(id);
        listed.push_back(std::move(row));
        if (!m_expanded.contains(id))
            continue;
        for (const json::object &b : m_batches) {
            // Batches at zero or below are left out unless the tick box asks for them. The On Hand
            // total is not affected, since redraw worked it out beforehand.
            if (J(b)["itemId"].str() != id || (!m_showEmpty && jn(jf(b, "qtyOnHand")) <= 0))
                continue;
            json::object line = b;
            // Items and batches share one table, so the prefix keeps their ids apart: batch 7
            // becomes "batch:7" and cannot be taken for item 7.
            line["id"] = (QStringLiteral("batch:") + J(b)["id"].str()).toStdString();
            line["__batch"] = true;
            line["__state"] = _expState(b, now);
            listed.push_back(std::move(line));
        }
    }
    // Read before the records are moved into the table below, because listed must not be relied on
    // after that.
    const bool none = listed.empty();
    // A short catalogue shows whole inside the page; a long one scrolls in its own frame.
    m_itemTable->setFitToRows(listed.size() <= 14);
    // Batch lines count as rows too: 12 items with one opened to 3 batches make 15 rows, which
    // gets the frame of at least 420 pixels, while 14 rows still fit whole.
    m_itemTable->setMinimumHeight(listed.size() <= 14 ? 0 : 420);
    m_itemTable->setRecords(std::move(listed));
    m_itemTable->setVisible(!none);
    m_noItems->setVisible(none);
}

void PharmacyStock::setShowEmpty(bool show)
{
    m_showEmpty = show;
    redraw();
}

void PharmacyStock::toggleItem(const QString &id)
{
    // remove() reports whether the id was in the set, so one call closes an open item, and a
    // closed one falls through to be inserted.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    redraw();
}

// Collects a complete answer in a Loaded without touching the lists on screen; the site id is the
// one member it may set. _load decides when the result is stored.
QCoro::Task<PharmacyStock::Loaded> PharmacyStock::fetch()
{
    auto siteCall = guarded(this, chosenOrFirstSiteId(api(), m_siteId));
    const QString found = co_await std::move(siteCall);
    if (m_siteId.isEmpty()) // a site chosen meanwhile stays
        m_siteId = found;
    // Copied once so that batches and alerts are asked for the same site, even if m_siteId changes
    // while a request is under way.
    const QString site = m_siteId;
    Loaded loaded;
    auto itemsCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/items")));
    loaded.items = rows(co_await std::move(itemsCall));
    auto batchesCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/inventory"), Query().add(QStringLiteral("site_id"), site)));
    loaded.batches = rows(co_await std::move(batchesCall));
    // The alert counts are extras: without them the stock still shows, with none counted.
    auto alertsCall = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/inventory/alerts"),
                                         Query().add(QStringLiteral("site_id"), site)));
    const Outcome<json::object> alerts = co_await std::move(alertsCall);
    // Without a value the counts keep the defaults of Loaded. With one, the length of each list is
    // the count, and a field that is missing or not a list counts as 0.
    if (alerts.value) {
        loaded.low = int(J(*alerts.value)["lowStock"].isList() ? J(*alerts.value)["lowStock"].size() : 0);
        loaded.expiring = int(J(*alerts.value)["expiring"].isList() ? J(*alerts.value)["expiring"].size() : 0);
    }
    co_return loaded;
}

QCoro::Task<void> PharmacyStock::_load()
{
    // The four results are stored together with no wait between them, so the items of one load are
    // not shown beside the batches of another. m_error is handed over as well, and redraw puts it
    // in the message bar.
    auto load = applyNewest<Loaded>(this, m_loads, fetch(), m_error, [this](Loaded &loaded) {
        m_items = std::move(loaded.items);
        m_batches = std::move(loaded.batches);
        m_lowStock = loaded.low;
        m_expiring = loaded.expiring;
    });
    if (co_await std::move(load))
        redraw();
}

// Grades a batch for its badge: 2 is past its expiry, 1 expires within 90 days, 0 is later or has
// no readable date. A batch that ended yesterday gives 2, one with 60 days left gives 1, one with
// 120 days left gives 0.
int PharmacyStock::_expState(const json::object &batch, const QDateTime &now)
{
    const std::optional<QDateTime> at = parseDate(J(batch)["expiryDate"].str());
    if (!at)
        return 0;
    // Tested first, because a date in the past also lies before the 90-day limit and would
    // otherwise be graded 1.
    if (*at < now)
        return 2;
    // 7776000 seconds are 90 days of 86400 seconds.
    if (*at < now.addSecs(7776000))
        return 1;
    return 0;
}

// Adds up the item's batches straight from m_batches, cutting each quantity to a whole number
// before adding: 2.9 and 1.5 give 3, not 4. redraw counts the same way for the table. An id
// without batches gives 0.
qint64 PharmacyStock::onHand(const QString &itemId) const
{
    qint64 total = 0;
    for (const json::object &batch : m_batches)
        if (J(batch)["itemId"].str() == itemId)
            total += whole(jf(batch, "qtyOnHand"));
    return total;
}

QString PharmacyStock::onHandTone(qint64 total)
{
    if (total == 0)
        return QStringLiteral("red");
    // The limit itself is still amber: 10 is amber and 11 is green, while 0 was already answered
    // with red.
    return total > 10 ? QStringLiteral("green") : QStringLiteral("amber");
}

// Looks for the trimmed, lower-cased text anywhere in one of four item fields, so " para " finds
// "Paracetamol". Batch numbers are not searched; batches follow the item they belong to.
bool PharmacyStock::passesSearch(const json::object &item) const
{
    const QString text = m_search.trimmed().toLower();
    if (text.isEmpty())
        return true;
    for (const char *key : {"name", "sku", "categoryName", "alternateName"})
        if (J(item)[key].str().toLower().contains(text))
            return true;
    return false;
}

void PharmacyStock::redraw()
{
    // Taken before the search leaves the old view: a reload that lands mid-word must not send
    // the next keys elsewhere.
    const KeepFocus keepFocus(this);
    // The bar stays in place across redraws, so it has to be given the current message each time,
    // including an empty one that replaces an old error.
    m_messageBar->setMessage(m_error);
    // The search field lives on across redraws: it leaves the old view before that view is deleted.
    if (m_body && m_body->isAncestorOf(m_searchField)) {
        m_searchField->hide();
        m_searchField->setParent(this);
    }
    QWidget *view = column(12);
    QVBoxLayout *layout = columnOf(view);

    // The banner exists when at least one count is above zero, and a count of zero gets no badge
    // of its own.
    if (m_lowStock > 0 || m_expiring > 0) {
        QFrame *banner = tonedRow(QStringLiteral("amber"), 6);
        banner->setObjectName(QStringLiteral("alerts"));
        QHBoxLayout *row = rowOf(banner);
        auto *icon = new QLabel;
        icon->setPixmap(KitIcons::icon(Icon::Alert, KitColors::amber).pixmap(18, 18));
        row->addWidget(icon);
        row->addWidget(tonedText(QStringLiteral("amber"), QStringLiteral("Stock Alerts:"), false));
        if (m_lowStock > 0)
            row->addWidget(toneBadge(QStringLiteral("%1 low stock").arg(m_lowStock), KitColors::Tones::alarm));
        if (m_expiring > 0)
            row->addWidget(webBadge(QStringLiteral("%1 expiring soon").arg(m_expiring)));
        row->addStretch(1);
        layout->addWidget(banner);
    }
    // Counts the whole catalogue, not the rows that pass the search, so the number holds still
    // while typing.
    QWidget *itemsHead = heading(QStringLiteral("Inventory Items (%1 items in catalog)").arg(m_items.size()));
    itemsHead->setObjectName(QStringLiteral("itemsHeading"));
    layout->addWidget(itemsHead);
    auto *searchRow = new QHBoxLayout;
    m_searchField->show();
    searchRow->addWidget(m_searchField);
    auto *empty = new TickBox(QStringLiteral("Show empty batches"));
    empty->setObjectName(QStringLiteral("showEmpty"));
    // Set before the signal is connected. The other way round, restoring a ticked box would call
    // setShowEmpty, which redraws, which restores the box again.
    empty->setChecked(m_showEmpty);
    // setShowEmpty replaces the view this box sits in, so it waits for the event loop; run
    // directly, it would delete the box inside its own signal. The tab as context drops the call
    // if the tab is gone by then.
    connect(empty, &QCheckBox::toggled, this, [this](bool on) { QTimer::singleShot(0, this, [this, on] { setShowEmpty(on); }); });
    searchRow->addWidget(empty);
    searchRow->addStretch(1);
    layout->addLayout(searchRow);

    // Rebuilt from the batches on each redraw, and before applySearch reads it at the end. This
    // makes one pass over the batches instead of one per item, and the lookup by itemId creates an
    // entry the first time an item is seen.
    m_stocked.clear();
    for (const json::object &b : m_batches) {
        Stocked &stocked = m_stocked[J(b)["itemId"].str()];
        stocked.onHand += qint64(std::trunc(jn(jf(b, "qtyOnHand"))));
        ++stocked.batches;
    }
    // Made without rows; applySearch fills it and decides whether the table or the "No items
    // found" note is visible.
    m_itemTable = itemTable();
    layout->addWidget(m_itemTable);
    m_noItems = center(QStringLiteral("No items found"));
    layout->addWidget(m_noItems);

    QWidget *batchHead = heading(QStringLiteral("Current Stock (%1 batches in inventory)").arg(m_batches.size()));
    batchHead->setObjectName(QStringLiteral("batchesHeading"));
    layout->addWidget(batchHead);
    if (m_batches.empty()) {
        layout->addWidget(center(QStringLiteral("No inventory batches")));
    } else {
        QHash<QString, QString> names;
        // insert() overwrites an earlier entry, which is why the walk runs backwards.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            names.insert(J(*it)["id"].str(), J(*it)["name"].str()); // the first item of an id wins
        QList<Column> columns;
        // The hash is captured by value because the table calls this after redraw has returned. A
        // batch whose item is unknown or unnamed shows the raw item id.
        columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [names](const json::object &b) {
            const QString name = names.value(J(b)["itemId"].str());
            return name.isEmpty() ? J(b)["itemId"].str() : name;
        }};
        columns << Column{.header = QStringLiteral("Batch"), .flex = 3, .text = [](const json::object &b) { return J(b)["batchNo"].str(); }};
        columns << Column{.header = QStringLiteral("Qty"), .flex = 2, .text = [](const json::object &b) { return J(b)["qtyOnHand"].str(); },
                          .kind = CellKind::Badge, .badgeColors = [](const json::object &b) {
                              // The limit applies to the single batch, not the item's total: a
                              // batch of 10 is red and one of 11 is not, even if the item has
                              // plenty elsewhere.
                              return jn(jf(b, "qtyOnHand")) <= 10 ? QPair<QColor, QColor>(KitColors::neutralBg, KitColors::red)
                                                                  : QPair<QColor, QColor>(KitColors::neutralBg, KitColors::ink);
                          }};
        columns << Column{.header = QStringLiteral("Expiry"), .flex = 3, .text = [](const json::object &b) {
            return J(b)["expiryDate"].has() ? J(b)["expiryDate"].str() : QStringLiteral("—");
        }};
        // Takes m_batches as loaded, so neither the search nor the empty-batch box narrows this
        // list.
        RecordsTable *t = table(columns, m_batches);
        t->setObjectName(QStringLiteral("batchTable"));
        t->setMinimumHeight(320);
        layout->addWidget(t);
    }
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
    // Comes last because it needs the table, the note and the totals made above. It also puts the
    // current search back into the new table.
    applySearch();
}

// The catalogue as one painted table: an item per row, and under an opened item its batches.
RecordsTable *PharmacyStock::itemTable()
{
    // Item and batch rows are told apart by the mark applySearch sets on batch lines. The column
    // functions ask this before reading a field, as the two kinds of row carry different keys.
    auto isBatch = [](const json::object &r) { return J(r)["__batch"].flag(); };
    auto toneOf = [](const QString &tone) {
        return tone == QLatin1String("red") ? KitColors::Tones::red : tone == QLatin1String("green") ? KitColors::Tones::green
                                                                                                      : KitColors::Tones::amber;
    };
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Item"), .flex = 6, .text = [isBatch](const json::object &r) {
        return isBatch(r) ? QStringLiteral("    BATCH ") + (J(r)["batchNo"].has() ? J(r)["batchNo"].str() : QStringLiteral("—"))
                          : J(r)["name"].str();
    }, .bold = true, .color = [isBatch](const json::object &r) {
        return isBatch(r) ? std::optional<QColor>(KitColors::blue) : std::nullopt;
    }};
    columns << Column{.header = QStringLiteral("SKU"), .flex = 4, .text = [isBatch](const json::object &r) {
        // Batch lines borrow the item columns: the expiry date stands under SKU, the expiry state
        // under Type and the batch's own quantity under On Hand, while category and price stay
        // blank.
        if (isBatch(r))
            return jd(jf(r, "expiryDate"));
        QString sku = J(r)["sku"].str();
        if (J(r)["alternateName"].has())
            sku += QStringLiteral(" (") + J(r)["alternateName"].str() + QLatin1Char(')');
        return sku;
    }};
    columns << Column{.header = QStringLiteral("Type"), .flex = 4, .text = [isBatch](const json::object &r) {
        if (!isBatch(r))
            return J(r)["itemType"].str();
        const double state = jn(jf(r, "__state"));
        // State 0 leaves the badge text empty, so a batch with time left is not labelled.
        return state == 2 ? QStringLiteral("Expired") : state == 1 ? QStringLiteral("Expiring") : QString();
    }, .kind = CellKind::Badge, .badgeColors = [isBatch](const json::object &r) {
        return isBatch(r) && jn(jf(r, "__state")) == 2 ? QPair<QColor, QColor>(KitColors::Tones::alarm.bg, KitColors::Tones::alarm.fg)
                                                      : QPair<QColor, QColor>(KitColors::white, KitColors::ink);
    }};
    columns << Column{.header = QStringLiteral("Category · Location"), .flex = 4, .text = [isBatch](const json::object &r) {
        if (isBatch(r))
            return QString();
        const QString location = J(r)["locationDetails"].has() ? J(r)["locationDetails"].str() : QStringLiteral("—");
        const QString category = J(r)["categoryName"].str();
        // With both known this reads "Antibiotics · Shelf A1"; without a category the location
        // stands alone, with no stray separator.
        return category.isEmpty() ? location : category + QStringLiteral(" · ") + location;
    }};
    columns << Column{.header = QStringLiteral("Price / Cost"), .flex = 4, .text = [isBatch](const json::object &r) {
        if (isBatch(r))
            return QString();
        // Each price falls back to a dash by itself, so an item with just a cost price still shows
        // both halves.
        auto price = [&r](const char *key) { return J(r)[key].has() ? jfmt(jmoney(jf(r, key))) : QStringLiteral("—"); };
        return price("sellingPrice") + QStringLiteral(" / ") + price("costPrice");
    }};
    columns << Column{.header = QStringLiteral("On Hand"), .flex = 3, .text = [isBatch](const json::object &r) {
        return isBatch(r) ? J(r)["qtyOnHand"].str() : J(r)["__onHand"].str();
    }, .kind = CellKind::Badge, .badgeColors = [isBatch, toneOf](const json::object &r) {
        if (isBatch(r))
            return QPair<QColor, QColor>(KitColors::white, KitColors::ink);
        // The colour comes from the same total that the cell prints, so badge and number cannot
        // disagree.
        const KitColors::Tone tone = toneOf(onHandTone(qint64(jn(jf(r, "__onHand")))));
        return QPair<QColor, QColor>(tone.bg, tone.fg);
    }};
    columns << Column{.header = QString(), .flex = 5, .text = [isBatch](const json::object &r) {
        const qint64 count = qint64(jn(jf(r, "__batches")));
        // Blank for batch lines and for items without batches. The pressable test at the end of
        // this column uses the same two conditions, so an empty chip does not react.
        if (isBatch(r) || count == 0)
            return QString();
        // One batch gives "▼ 1 batch" and three give "▼ 3 batches"; an opened item offers to hide
        // them instead.
        return J(r)["__open"].flag() ? QStringLiteral("▲ hide")
                                     : QStringLiteral("▼ %1 batch%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("es"));
    }, .kind = CellKind::Chip, .onPress = [this](int, const json::object &r) {
        // The id is copied out first, because r belongs to the table and toggleItem redraws, which
        // replaces that table. The timer lets the press finish before this happens.
        const QString id = J(r)["id"].str();
        QTimer::singleShot(0, this, [this, id] { toggleItem(id); });
    }, .pressable = [isBatch](const json::object &r) { return !isBatch(r) && jn(jf(r, "__batches")) > 0; }};
    columns << Column{.header = QString(), .flex = 4, .text = [isBatch](const json::object &r) {
        return isBatch(r) ? QString() : QStringLiteral("Edit");
    }, .kind = CellKind::Button, .onPress = [this](int, const json::object &r) {
        // The catalogue's own record, without the table's additions.
        const QString id = J(r)["id"].str();
        for (const json::object &item : m_items)
            if (J(item)["id"].str() == id) {
                // The dialog takes its own copy of the record, so a reload that replaces m_items
                // while it is open does not change what is being edited. If the id is no longer
                // listed, nothing opens.
                spawn(this, _itemDlg(item));
                return;
            }
    }, .pressable = [isBatch](const json::object &r) { return !isBatch(r); }};
    columns << Column{.header = QString(), .flex = 4, .text = [isBatch](const json::object &r) {
        return isBatch(r) ? QString() : QStringLiteral("Delete");
    }, .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); }, .kind = CellKind::Button,
       .onPress = [this](int, const json::object &r) { spawn(this, _delItem(J(r)["id"].str())); },
       .pressable = [isBatch](const json::object &r) { return !isBatch(r); }};
    RecordsTable *t = table(columns, {});
    t->setObjectName(QStringLiteral("items"));
    return t;
}

json::object PharmacyStock::itemBody(const QStringList &texts, const QString &unit, const QString &type)
{
    // name, sku, alternateName, categoryName, sellingPrice, costPrice, locationDetails, keepingUnit
    static const char *keys[] = {"name", "sku", "alternateName", "categoryName", "sellingPrice", "costPrice",
                                 "locationDetails", "keepingUnit"};
    json::object body;
    // Position decides the key, so the texts must arrive in the order of keys. value() gives an
    // empty string past the end, so a short list still produces the eight keys. Prices and pack
    // size are sent as text, as typed.
    for (int i = 0; i < 8; ++i) {
        body[keys[i]] = texts.value(i).trimmed().toStdString();
        if (i == 1)
            body["unit"] = unit.toStdString();
    }
    body["itemType"] = type.toStdString();
    return body;
}

// The common path for adding, editing, deleting, receiving and dispensing: the action sends the
// request, the success text is the message for it, and _load is passed along as the reload. They
// share m_saving.
QCoro::Task<void> PharmacyStock::write(Action action, QString success)
{
    auto sent = writeThenReload(*this, m_saving, std::move(action), std::move(success), [this] { return _load(); });
    co_await std::move(sent);
}

QCoro::Task<void> PharmacyStock::_itemDlg(std::optional<json::object> item)
{
    // For a new item this is an empty object, so the fields start blank and the id is not used.
    const json::object current = item.value_or(json::object());
    static const char *keys[] = {"name", "sku", "alternateName", "categoryName", "sellingPrice", "costPrice",
                                 "locationDetails", "keepingUnit"};
    // The fields are made once, outside the body builder, because the builder can run again while
    // the dialog is open and must put back the same fields with their text. QPointer turns null if
    // a dialog deletes them first.
    auto fields = std::make_shared<QList<QPointer<TextField>>>();
    for (const char *key : keys) {
        // Selects sellingPrice, costPrice and keepingUnit.
        const bool number = QByteArray(key).endsWith("Price") || QByteArray(key) == "keepingUnit";
        QString hint;
        if (QByteArray(key) == "alternateName")
            hint = QStringLiteral("N/A (optional)");
        else if (QByteArray(key) == "locationDetails")
            hint = QStringLiteral("Shelf A1...");
        else if (QByteArray(key) == "keepingUnit")
            hint = QStringLiteral("e.g. 100");
        TextField *f = tf(TfOptions{.hint = hint, .number = number});
        f->setObjectName(QLatin1String(key));
        f->setText(J(current)[key].str());
        fields->append(f);
    }
    // Shared between the drop-down, which writes it, and save, which reads it; kept outside the
    // body, the choice lasts through a rebuild.
    auto type = std::make_shared<QString>(J(current)["itemType"].has() ? J(current)["itemType"].str() : QStringLiteral("DRUG"));
    // The dialog has no field for the unit, so the stored one is carried along and sent back
    // unchanged; without this an edit would drop it from the body. New items get "Unit".
    const QString unit = J(current)["unit"].has() ? J(current)["unit"].str() : QStringLiteral("Unit");
    // The set removes repeats and sorts the names. Case counts, so "Drugs" and "drugs" would be
    // two chips.
    std::set<QString> categories;
    for (const json::object &i : m_items)
        if (const QString c = J(i)["categoryName"].str(); !c.isEmpty())
            categories.insert(c);
    const QStringList labels = {QStringLiteral("Item Name *"), QStringLiteral("SKU / Code *"), QStringLiteral("Alternate Name (optional)"),
                                QStringLiteral("Category (pick one below or type a new name)"), QStringLiteral("Selling Price (UGX)"),
                                QStringLiteral("Cost Price (UGX)"), QStringLiteral("Location Details"),
                                QStringLiteral("Keeping Unit (Pack Size)")};
    BodyBuilder body = [this, fields, type, labels, categories](std::function<void()> redrawDialog) -> QWidget * {
        // Name and SKU are the two fields the enabled test reads, so typing in them asks for a
        // redraw. The "wired" mark keeps a rebuilt body from connecting again, which would add one
        // more redraw per keystroke each time.
        for (int i : {0, 1})
            if (TextField *f = fields->value(i); f && !f->property("wired").toBool()) {
                f->setProperty("wired", true);
                connect(f, &TextField::textChanged, f, [redrawDialog] { redrawDialog(); });
            }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(QStringLiteral("Define a new item in the inventory catalog"), TextRole::Hint));
        for (int i = 0; i < 8; ++i) {
            // The type picker has no text field of its own, so it is slipped in just ahead of the
            // category, index 3. The category chips follow the same field further down.
            if (i == 3) {
                layout->addWidget(lbl(QStringLiteral("Item Type")));
                // An empty choice is ignored, so the type keeps its last real value.
                QComboBox *types = dd(*type, kTypes, [type](std::optional<QString> v) { if (v && !v->isEmpty()) *type = *v; });
                types->setObjectName(QStringLiteral("itemType"));
                layout->addWidget(types);
            }
            layout->addWidget(lbl(labels[i]));
            if (TextField *f = fields->value(i))
                layout->addWidget(f);
            if (i == 3 && !categories.empty()) {
                QList<QWidget *> chips;
                for (const QString &c : categories) {
                    auto *chip = new Chip(c);
                    QPointer<TextField> field = fields->value(3);
                    connect(chip, &QPushButton::clicked, chip, [field, c] { if (field) field->setText(c); });
                    chips << chip;
                }
                layout->addWidget(flowRow(chips));
            }
        }
        return box;
    };
    const bool editing = item.has_value();
    const QString id = J(current)["id"].str();
    Action save = [this, fields, type, unit, editing, id]() -> QCoro::Task<void> {
        QStringList texts;
        // A field that is gone still adds an empty text. Skipping it would shift the later texts,
        // and itemBody would file them under the wrong keys.
        for (const QPointer<TextField> &f : *fields)
            texts << (f ? f->text() : QString());
        const json::object body = itemBody(texts, unit, *type);
        auto writing = guarded(this, write([this, body, editing, id]() -> QCoro::Task<void> {
            if (editing) {
                auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/items/{}", id), json::value(body));
                co_await std::move(patching);
            } else {
                auto posting = call(QStringLiteral("POST"), ApiPath("/api/items"), json::value(body));
                co_await std::move(posting);
            }
        }, editing ? QStringLiteral("Item updated successfully") : QStringLiteral("Item created successfully")));
        co_await std::move(writing);
    };
    // Name and SKU must hold more than spaces; the other fields may stay empty.
    auto enabled = [fields] {
        return fields->value(0) && fields->value(1) && !fields->value(0)->text().trimmed().isEmpty()
               && !fields->value(1)->text().trimmed().isEmpty();
    };
    auto shown = guarded(this, dialog(editing ? QStringLiteral("Edit Inventory Item") : QStringLiteral("Add Inventory Item"), body,
                                      editing ? QStringLiteral("Update Item") : QStringLiteral("Create Item"), save,
                                      DialogOptions{.enabled = enabled, .awaitAction = true}));
    co_await std::move(shown);
    // A field sitting in a dialog has a parent that deletes it. One without a parent has no owner
    // left once the dialog is over, so it is deleted here; those already destroyed read as null.
    for (const QPointer<TextField> &f : *fields)
        if (f && !f->parentWidget())
            delete f.data();
}

// The id is taken by value because the coroutine goes on after the table cell that supplied it may
// have been replaced. The request is sent from the confirm action, so closing the dialog without
// confirming deletes nothing.
QCoro::Task<void> PharmacyStock::_delItem(QString id)
{
    BodyBuilder body = [](std::function<void()>) -> QWidget * {
        return kitText(QStringLiteral("Delete this inventory item? This cannot be undone."), TextRole::Body);
    };
    Action confirm = [this, id]() -> QCoro::Task<void> {
        auto writing = guarded(this, write([this, id]() -> QCoro::Task<void> {
            auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/items/{}", id));
            co_await std::move(deleting);
        }, QStringLiteral("Item deleted")));
        co_await std::move(writing);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Delete item"), body, QStringLiteral("Delete"), confirm,
                                      DialogOptions{.destructive = true, .awaitAction = true}));
    co_await std::move(shown);
}

QCoro::Task<void> PharmacyStock::_receive()
{
    // Item and date are held outside the body builder, so the redraw that follows a choice shows
    // it again, and valid and confirm read the same values.
    auto itemId = std::make_shared<QString>();
    auto expiry = std::make_shared<QString>();
    QPointer<TextField> batch = tf();
    batch->setObjectName(QStringLiteral("batchNo"));
    QPointer<TextField> qty = tf(TfOptions{.number = true});
    qty->setObjectName(QStringLiteral("quantity"));
    // The first entry has an empty id, which valid refuses, so an item has to be picked on
    // purpose.
    Options options = {{QString(), QStringLiteral("Select item")}};
    for (const json::object &i : m_items)
        options << QPair<QString, QString>(J(i)["id"].str(), J(i)["name"].str() + QStringLiteral(" (") + J(i)["sku"].str() + QLatin1Char(')'));
    BodyBuilder body = [this, itemId, expiry, batch, qty, options](std::function<void()> redrawDialog) -> QWidget * {
        // Of the two text fields just the quantity decides whether the dialog may be confirmed, so
        // it alone triggers a redraw. As in the item dialog, the mark prevents repeated
        // connections.
        if (qty && !qty->property("wired").toBool()) {
            qty->setProperty("wired", true);
            connect(qty.data(), &TextField::textChanged, qty.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(QStringLiteral("Add a new batch of inventory"), TextRole::Hint));
        layout->addWidget(lbl(QStringLiteral("Item")));
        QComboBox *pick = dd(*itemId, options, [itemId, redrawDialog](std::optional<QString> v) {
            *itemId = v.value_or(QString());
            redrawDialog();
        });
        pick->setObjectName(QStringLiteral("item"));
        layout->addWidget(pick);
        layout->addWidget(lbl(QStringLiteral("Batch Number")));
        if (batch)
            layout->addWidget(batch);
        layout->addWidget(lbl(QStringLiteral("Expiry Date")));
        QPushButton *date = btn(expiry->isEmpty() ? QStringLiteral("Pick date") : *expiry, [this, expiry, redrawDialog] {
            // This coroutine lambda captures nothing and takes its state as parameters. Parameters
            // are copied into the coroutine, whereas captures belong to the lambda object, which
            // is gone after this statement while the picker is still open.
            spawn(this, [](PharmacyStock *self, std::shared_ptr<QString> target, std::function<void()> again) -> QCoro::Task<void> {
                auto picking = guarded(self, self->pickDate(*target));
                const std::optional<QString> picked = co_await std::move(picking);
                // Leaving the picker without a date keeps the earlier one. With a new date the
                // redraw puts it on the button, whose label is read when the body is built.
                if (picked) {
                    *target = *picked;
                    again();
                }
            }(this, expiry, redrawDialog));
        });
        date->setObjectName(QStringLiteral("expiry"));
        layout->addWidget(date);
        layout->addWidget(lbl(QStringLiteral("Quantity")));
        if (qty)
            layout->addWidget(qty);
        return box;
    };
    auto valid = [itemId, qty] {
        bool ok = false;
        // toLongLong clears ok for an empty text, "abc" or "2.5", and the test n > 0 then refuses
        // "0" and "-3". Batch number and expiry date are not required.
        const qint64 n = qty ? qty->text().trimmed().toLongLong(&ok) : 0;
        return !itemId->isEmpty() && ok && n > 0;
    };
    Action confirm = [this, itemId, expiry, batch, qty]() -> QCoro::Task<void> {
        // Put together when the user confirms, so it uses the site and field contents of that
        // moment. A date that was not picked goes out as an empty string.
        const json::object body{{"siteId", m_siteId.toStdString()}, {"itemId", itemId->toStdString()},
                                {"batchNo", (batch ? batch->text().trimmed() : QString()).toStdString()},
                                {"expiryDate", expiry->toStdString()},
                                {"qtyOnHand", qty ? qty->text().trimmed().toLongLong() : 0}};
        auto writing = guarded(this, write([this, body]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/inventory"), json::value(body));
            co_await std::move(posting);
        }, QStringLiteral("Stock received")));
        co_await std::move(writing);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Receive Stock"), body, QStringLiteral("Receive"), confirm,
                                      DialogOptions{.enabled = valid, .awaitAction = true}));
    co_await std::move(shown);
    // The same tidying as after the item dialog: fields that no dialog owns are deleted here.
    for (const QPointer<TextField> &f : {batch, qty})
        if (f && !f->parentWidget())
            delete f.data();
}

QCoro::Task<void> PharmacyStock::_dispenseManual()
{
    struct Line
    {
        QString itemId;
        QPointer<TextField> qty;
    };
    // Shared by the body, the checks and the confirm action, so added lines and their entries
    // outlast a rebuild of the dialog.
    auto lines = std::make_shared<QList<Line>>();
    QPointer<TextField> visit = tf(TfOptions{.hint = QStringLiteral("Visit ID")});
    visit->setObjectName(QStringLiteral("visitId"));
    Options options = {{QString(), QStringLiteral("Item")}};
    for (const json::object &i : m_items)
        options << QPair<QString, QString>(J(i)["id"].str(), J(i)["name"].str());
    BodyBuilder body = [this, lines, visit, options](std::function<void()> redrawDialog) -> QWidget * {
        auto addLine = [this, lines, redrawDialog] {
            TextField *q = tf(TfOptions{.number = true});
            // Filled in before the signal is connected, so the starting value does not ask for a
            // redraw while the body is still being built. Each field is connected once, at
            // creation, and needs no mark.
            q->setText(QStringLiteral("1"));
            connect(q, &TextField::textChanged, q, [redrawDialog] { redrawDialog(); });
            lines->append(Line{QString(), q});
        };
        // The first build starts with one line; later builds find the list filled and leave it
        // alone.
        if (lines->isEmpty())
            addLine();
        if (visit && !visit->property("wired").toBool()) {
            visit->setProperty("wired", true);
            connect(visit.data(), &TextField::textChanged, visit.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(QStringLiteral("Record dispensation for a visit"), TextRole::Hint));
        layout->addWidget(lbl(QStringLiteral("Visit ID")));
        if (visit)
            layout->addWidget(visit);
        for (int i = 0; i < lines->size(); ++i) {
            auto *row = new QHBoxLayout;
            // Holds the index, not a reference to the line, because appending a line can move the
            // list's storage. The range check covers a list that has become shorter than the
            // index.
            QComboBox *pick = dd((*lines)[i].itemId, options, [lines, i](std::optional<QString> v) {
                if (i < lines->size())
                    (*lines)[i].itemId = v.value_or(QString());
            });
            pick->setObjectName(QStringLiteral("line%1").arg(i));
            row->addWidget(pick, 3);
            if ((*lines)[i].qty)
                row->addWidget((*lines)[i].qty, 1);
            layout->addLayout(row);
        }
        addLineButton(*this, layout, addLine, redrawDialog);
        return box;
    };
    // Every line must hold a whole quantity above zero: "-3" or "2.5" never reach the stock.
    auto valid = [lines, visit] {
        if (!visit || visit->text().trimmed().isEmpty())
            return false;
        for (const Line &l : *lines) {
            bool ok = false;
            // A line whose field is gone leaves ok false and so counts as invalid.
            const qint64 n = l.qty ? l.qty->text().trimmed().toLongLong(&ok) : 0;
            if (!ok || n <= 0)
                return false;
        }
        return true;
    };
    Action confirm = [this, lines, visit, valid]() -> QCoro::Task<void> {
        // Checked again at the moment of sending. Passing it also proves that the visit field and
        // the quantity fields still exist, which the lines below rely on when they read them
        // without a test.
        if (!valid())
            co_return;
        const QString visitId = visit->text().trimmed();
        json::array items;
        // The texts are turned into plain values before the first wait, so the request does not
        // depend on the dialog's fields. A line for item "A" with quantity 2 becomes {"itemId":
        // "A", "qty": 2}.
        for (const Line &l : *lines)
            items.push_back(json::object{{"itemId", l.itemId.toStdString()}, {"qty", l.qty->text().trimmed().toLongLong()}});
        auto writing = guarded(this, write([this, visitId, items]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/visits/{}/dispensations", visitId),
                                json::value(json::object{{"itemsJson", items}}));
            co_await std::move(posting);
        }, QStringLiteral("Items dispensed successfully")));
        co_await std::move(writing);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Dispense Medication"), body, QStringLiteral("Dispense"), confirm,
                                      DialogOptions{.enabled = valid, .awaitAction = true}));
    co_await std::move(shown);
    // The visit field and the quantity fields of the lines follow the same rule as in the other
    // dialogs: without a parent they are deleted here.
    if (visit && !visit->parentWidget())
        delete visit.data();
    for (const Line &l : *lines)
        if (l.qty && !l.qty->parentWidget())
            delete l.qty.data();
}
