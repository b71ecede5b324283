/*
 * Draws a laboratory's stock batches, item catalog and reorder alerts in three tabs, and sends the
 * user's changes to the server. One coroutine, load(), fetches the three lists and works out the
 * lookup data that drawing and searching use: names by item id, lower-cased search texts and
 * expiry instants. refresh() then fills the table of the current tab from those members without a
 * request, so it also answers tab changes and typing in the search box. Each dialog posts one
 * change and, if that succeeds, runs load() again, so the tables show what the server holds rather
 * than a local edit.
 */
#include "screens/lab/lab_inventory_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
QString orDash(const QString &value) { return value.isEmpty() ? QStringLiteral("—") : value; }

// The first text of each pair is sent as the movement's type, the second is shown in the list. The
// first pair matches the type the adjust dialog starts with.
const Options kMovements = {{QStringLiteral("ADJUSTMENT_PLUS"), QStringLiteral("Add stock (+)")},
                            {QStringLiteral("ADJUSTMENT_MINUS"), QStringLiteral("Remove stock (−)")},
                            {QStringLiteral("RECEIVE"), QStringLiteral("Receive / replenish")}};

// The box is made without a parent, so the caller must put it in a layout, which then owns it.
// Adding the field here moves it into this box, which is how the dialogs carry a kept field over
// into a rebuilt form.
QWidget *labelled(WebKit *kit, const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kit->lbl(label));
    layout->addWidget(field);
    return box;
}

} // namespace

// Builds all the widgets once; later changes go through refresh(), which hides and shows them.
// refresh() runs before any reply has arrived, so m_items, m_stock and m_alerts must already point
// to lists at that time, and every widget it touches must exist before the call.
LabInventoryScreen::LabInventoryScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("labInventory"));
    QVBoxLayout *page = scrollingPage(this);
    page->addLayout(titleRow(QStringLiteral("Lab Inventory"), QStringLiteral("Manage stock levels, items, and reorder alerts"),
                             {refreshBtn([this] { reload(); })}));
    m_error = messageBar(std::nullopt);
    m_error->setObjectName(QStringLiteral("inventoryError"));
    page->addWidget(m_error);
    m_tabs = webTabs({QStringLiteral("Stock (0)"), QStringLiteral("Items Catalog (0)"), QStringLiteral("Reorder Alerts (0)")}, 0,
                     [this](int tab) { showTab(tab); });
    page->addWidget(m_tabs);

    auto *toolbar = new QHBoxLayout;
    // Typing filters the lists already loaded and sends no request.
    m_search = tf(TfOptions{.hint = QStringLiteral("Search by name or batch..."), .onChanged = [this](const QString &) { refresh(); },
                            .width = 320});
    m_search->setObjectName(QStringLiteral("inventorySearch"));
    toolbar->addWidget(m_search);
    toolbar->addStretch();
    m_receive = btn(QStringLiteral("Receive Stock"), [this] { receive(); },
                    BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_receive->setObjectName(QStringLiteral("receiveStock"));
    m_add = btn(QStringLiteral("Add Item"), [this] { editItem(std::nullopt); },
                BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_add->setObjectName(QStringLiteral("addItem"));
    toolbar->addWidget(m_receive);
    toolbar->addWidget(m_add);
    page->addLayout(toolbar);

    // A batch's name is looked up by its itemId through itemName(), so this column depends on the
    // names gathered by the last load.
    m_stockTable = table(
        {Column{.header = QStringLiteral("Item Name"), .flex = 3, .text = [this](const json::object &s) { return itemName(s); }, .bold = true},
         Column{.header = QStringLiteral("Batch #"), .flex = 2, .text = [](const json::object &s) { return orDash(text(s, "batchNo")); }},
         Column{.header = QStringLiteral("Qty on Hand"), .flex = 2, .text = [](const json::object &s) { return text(s, "qtyOnHand"); }},
         Column{.header = QStringLiteral("Expiry Date"), .flex = 2, .text = [](const json::object &s) { return jd(jf(s, "expiryDate")); }},
         Column{.header = QStringLiteral("Status"), .flex = 2,
                .text = [this](const json::object &s) {
                    // A batch with no readable expiry date (Expiry::None) falls to the default and
                    // reads OK, like one that is far from expiring.
                    switch (expiryNow(s)) {
                    case Expiry::Expired: return QStringLiteral("Expired");
                    case Expiry::Soon: return QStringLiteral("Expiring Soon");
                    default: return QStringLiteral("OK");
                    }
                },
                .kind = CellKind::Badge,
                .badgeColors = [this](const json::object &s) -> QPair<QColor, QColor> {
                    // Only an expired batch gets the alert colours. One that expires soon has the
                    // same colours as an OK one and differs by its text.
                    if (expiryNow(s) == Expiry::Expired)
                        return {KitColors::Tones::stat.bg, KitColors::Tones::stat.fg};
                    return {KitColors::white, KitColors::ink};
                }},
         Column{.header = QString(), .flex = 2, .text = [](const json::object &) { return QStringLiteral("Adjust"); },
                .kind = CellKind::Button, .onPress = [this](int, const json::object &s) { adjust(s); }}},
        {});
    m_stockTable->setObjectName(QStringLiteral("stockTable"));
    m_itemTable = table(
        {Column{.header = QStringLiteral("SKU"), .flex = 2, .text = [](const json::object &i) { return orDash(text(i, "sku")); }},
         Column{.header = QStringLiteral("Name"), .flex = 3, .text = [](const json::object &i) { return text(i, "name"); }, .bold = true},
         Column{.header = QStringLiteral("Unit"), .flex = 2, .text = [](const json::object &i) { return orDash(text(i, "baseUnit")); }},
         Column{.header = QStringLiteral("Reorder Level"), .flex = 2,
                .text = [](const json::object &i) { return J(i)["reorderLevel"].has() ? text(i, "reorderLevel") : QStringLiteral("0"); }},
         Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Edit"); },
                .kind = CellKind::Button, .onPress = [this](int, const json::object &i) { editItem(i); }},
         Column{.header = QString(), .flex = 2, .text = [](const json::object &) { return QStringLiteral("Delete"); },
                .kind = CellKind::Button, .onPress = [this](int, const json::object &i) { deleteItem(i); }}},
        {});
    m_itemTable->setObjectName(QStringLiteral("itemTable"));
    // Alert records are read under alternative field names: name before itemName here, and
    // currentQty before totalQty in the next column.
    m_alertTable = table(
        {Column{.header = QStringLiteral("Item Name"), .flex = 3,
                .text = [](const json::object &a) { return J(a)["name"].has() ? text(a, "name") : text(a, "itemName"); }, .bold = true},
         Column{.header = QStringLiteral("Current Qty"), .flex = 2,
                .text = [](const json::object &a) {
                    // The first field that is present wins. With totalQty 3 and no currentQty the
                    // cell shows 3; with neither it shows 0.
                    for (const char *key : {"currentQty", "totalQty"})
                        if (J(a)[key].has())
                            return text(a, key);
                    return QStringLiteral("0");
                }},
         Column{.header = QStringLiteral("Reorder Level"), .flex = 2, .text = [](const json::object &a) { return text(a, "reorderLevel"); }},
         Column{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &) { return QStringLiteral("Low Stock"); },
                .kind = CellKind::Badge,
                .badgeColors = [](const json::object &) { return QPair<QColor, QColor>{KitColors::Tones::stat.bg, KitColors::Tones::stat.fg}; }}},
        {});
    m_alertTable->setObjectName(QStringLiteral("alertTable"));
    page->addWidget(m_stockTable);
    page->addWidget(m_itemTable);
    page->addWidget(m_alertTable);
    // One text serves all three tabs; refresh() sets its wording for the tab and shows it when
    // that tab has no rows.
    m_empty = center(QString());
    m_empty->setObjectName(QStringLiteral("emptyText"));
    page->addWidget(m_empty);
    page->addStretch();
    // Draws the empty state with zero counts at once, so the page is consistent while the first
    // load is still waiting for its replies.
    refresh();
    reload();
}

// Sorts a batch by its expiry against the given time. Both limits are strict: a batch expiring
// exactly now is Soon, not Expired, and one expiring exactly 30 days (2,592,000 seconds) from now
// is already Ok. The same limits are written again in expiryNow(), so a change to one must be made
// in both.
LabInventoryScreen::Expiry LabInventoryScreen::expiryOf(const json::object &stock, const QDateTime &now)
{
    const std::optional<QDateTime> at = J(stock)["expiryDate"].date();
    if (!at)
        return Expiry::None;
    if (*at < now)
        return Expiry::Expired;
    if (*at < now.addSecs(30 * 24 * 3600))
        return Expiry::Soon;
    return Expiry::Ok;
}

// Gives the same answer as expiryOf() for the current time, from the instants stored by load().
// The place found in m_stock is used directly as an index into m_expiryMs, so the two must keep
// the same length and order.
LabInventoryScreen::Expiry LabInventoryScreen::expiryNow(const json::object &stock) const
{
    // A batch of the list is found by its place in it, its expiry read at load as an instant, so
    // a drawing consults no time zone per batch; any other batch is read here.
    const std::optional<size_t> place = placeIn(*m_stock, stock);
    if (!place)
        return expiryOf(stock, QDateTime::currentDateTime());
    const std::optional<qint64> &at = m_expiryMs[*place];
    if (!at)
        return Expiry::None;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (*at < now)
        return Expiry::Expired;
    // The product is worked out in 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int
    // can hold (2,147,483,647).
    if (*at < now + qint64(30) * 24 * 3600 * 1000)
        return Expiry::Soon;
    return Expiry::Ok;
}

// Reads a typed quantity as a whole number above zero. " 12 " gives 12, while an empty text, "0",
// "-3", "1.5" or a number too large for 64 bits gives nullopt. The dialogs use it both to enable
// their button and to check again before sending.
std::optional<qint64> LabInventoryScreen::quantity(const QString &value)
{
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (!ok || n <= 0)
        return std::nullopt;
    return n;
}

// Turns the edit dialog's texts into the request body for creating or updating an item. The keys
// read from f are those of the form, not of the record: "unit" becomes baseUnit and "category"
// becomes categoryName, so they must match the specs list in editDialog().
json::object LabInventoryScreen::itemBody(const std::optional<json::object> &item, const QHash<QString, QString> &f,
                                          const QString &siteId)
{
    json::object body = jobject({{"name", f.value("name").trimmed()}});
    if (!f.value("sku").trimmed().isEmpty())
        body["sku"] = json::value_from(f.value("sku").trimmed());
    body["baseUnit"] = json::value_from(f.value("unit"));
    bool ok = false;
    const qint64 level = f.value("reorderLevel").trimmed().toLongLong(&ok);
    // A level that isn't a whole number, such as a blank or "2.5", becomes 10, while a typed 0
    // stays 0.
    body["reorderLevel"] = ok ? level : 10;
    // The price travels as the typed text, not converted to a number, so no digits are lost to
    // rounding here.
    if (!f.value("costPrice").isEmpty())
        body["costPrice"] = json::value_from(f.value("costPrice"));
    // An item of another store (a pharmacy item) keeps its own type when edited here.
    const QString ownType = item ? J(*item)["itemType"].str() : QString();
    // The laboratory type is used for a new item and for an edited record that has no type of its
    // own.
    body["itemType"] = json::value_from(ownType.isEmpty() ? QStringLiteral("LAB_SUPPLY") : ownType);
    body["categoryName"] = json::value_from(f.value("category"));
    body["siteId"] = json::value_from(siteId);
    return body;
}

// Starts a load without waiting for it, so it can be called from the constructor and from a
// button.
void LabInventoryScreen::reload() { spawn(this, load()); }

// Fetches into local lists first and replaces the members only once items and stock have both
// arrived. If either request fails, the message is shown and the previous lists stay on screen.
QCoro::Task<void> LabInventoryScreen::load()
{
    Records items;
    Records stock;
    try {
        // The site is looked up until one is found and then kept for later loads. The first site
        // of the reply is taken; if the reply has none, m_siteId stays empty and the next load
        // asks again.
        if (m_siteId.isEmpty()) {
            auto sites = guarded(this, api()->listSites());
            const json::object reply = co_await std::move(sites);
            const Records list = rows(reply);
            if (!list.empty())
                m_siteId = J(list.front())["id"].str();
        }
        auto itemsCall = guarded(this, call(QStringLiteral("GET"), "/api/items", Query().add("site_id", m_siteId)));
        json::object itemsReply = co_await std::move(itemsCall);
        items = rows(std::move(itemsReply));
        auto stockCall = guarded(this, call(QStringLiteral("GET"), "/api/inventory", Query().add("site_id", m_siteId)));
        json::object stockReply = co_await std::move(stockCall);
        stock = rows(std::move(stockReply));
    } catch (const ScreenClosed &) {
        // This must come before the catch-all, which would otherwise swallow the closing of the
        // screen and go on to write to its error bar.
        throw;
    } catch (...) {
        m_error->setMessage(failureText(std::current_exception()));
        co_return;
    }
    // Alerts have their own try block so that their failure doesn't discard the items and stock
    // already fetched. The list then stays empty, and the alerts tab counts 0.
    Records alerts;
    try {
        auto alertsCall = guarded(this, call(QStringLiteral("GET"), "/api/inventory/reorder-alerts", Query().add("site_id", m_siteId)));
        const json::object alertsReply = co_await std::move(alertsCall);
        alerts = rows(alertsReply);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // No alerts shown.
    }
    // From here to refresh() there is no co_await, so the event loop can't draw or search in
    // between. That matters because m_itemTexts, m_stockTexts and m_expiryMs are matched to the
    // lists by position, and a half-finished change would pair a row with another row's data.
    m_items = std::make_shared<const Records>(std::move(items));
    m_stock = std::make_shared<const Records>(std::move(stock));
    m_alerts = std::make_shared<const Records>(std::move(alerts));
    // What the names and searches read, once per load rather than once per row painted or keystroke.
    m_itemNames.clear();
    m_itemTexts.clear();
    m_itemTexts.reserve(m_items->size());
    for (const json::object &item : *m_items) {
        const QString id = text(item, "id");
        // If two items share an id, the first one in the list gives the name.
        if (!m_itemNames.contains(id))
            m_itemNames.insert(id, text(item, "name"));
        // The texts hold exactly two entries, name and then code, because the search in refresh()
        // reads positions 0 and 1. They are lower-cased here, as the search term is there.
        m_itemTexts.push_back(QStringList{text(item, "name").toLower(), text(item, "sku").toLower()});
    }
    m_stockTexts.clear();
    m_stockTexts.reserve(m_stock->size());
    m_expiryMs.clear();
    m_expiryMs.reserve(m_stock->size());
    QHash<QString, std::optional<qint64>> instants; // batches share a few expiry dates: each read once
    // This loop must run after the item loop, since itemName() reads m_itemNames. Each pass adds
    // one entry to m_stockTexts and one to m_expiryMs, even for a batch without a date, which
    // keeps both in step with m_stock.
    for (const json::object &s : *m_stock) {
        m_stockTexts.push_back(QStringList{itemName(s).toLower(), text(s, "batchNo").toLower()});
        const QString expiry = text(s, "expiryDate");
        auto known = instants.constFind(expiry);
        // The date is parsed on the first sight of its text and copied afterwards: 200 batches
        // with 5 different dates need 5 parses. A text that can't be read is remembered as
        // nullopt, so it isn't tried again either.
        if (known == instants.constEnd()) {
            const std::optional<QDateTime> at = J(s)["expiryDate"].date();
            known = instants.insert(expiry, at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt);
        }
        m_expiryMs.push_back(*known);
    }
    // An earlier error message is cleared here, after items and stock have arrived; a failure of
    // the alerts alone doesn't keep it.
    m_error->setMessage(std::nullopt);
    refresh();
}

// Finds the name by the batch's itemId in the names gathered at load. A batch whose item isn't in
// the loaded list gets the placeholder, which is also the text the search sees for it.
QString LabInventoryScreen::itemName(const json::object &stock) const
{
    const auto found = m_itemNames.constFind(text(stock, "itemId"));
    return found == m_itemNames.constEnd() ? QStringLiteral("Unknown Item") : *found;
}

void LabInventoryScreen::showTab(int tab)
{
    // m_tab is set before refresh(), which chooses the table, the empty text and the toolbar
    // button by it.
    m_tab = tab;
    m_tabs->setSelected(tab);
    refresh();
}

// Redraws the tab titles and the current tab from the members alone. The titles count the whole
// lists, not the rows left by the search.
void LabInventoryScreen::refresh()
{
    const QList<QPushButton *> tabs = m_tabs->tabs();
    tabs.at(0)->setText(QStringLiteral("Stock (") + QString::number(m_stock->size()) + QLatin1Char(')'));
    tabs.at(1)->setText(QStringLiteral("Items Catalog (") + QString::number(m_items->size()) + QLatin1Char(')'));
    tabs.at(2)->setText(QStringLiteral("Reorder Alerts (") + QString::number(m_alerts->size()) + QLatin1Char(')'));
    const QString term = m_search->text().toLower();
    // The rows whose name or code holds the term, from the texts worked out at load.
    const auto matching = [&term](const std::vector<QStringList> &texts) {
        // The result holds positions in the full list, not copies of records: if the second and
        // fourth batch match, it is {1, 3}. The table gets the full list with these positions. An
        // empty term is contained in every text, so it keeps all rows.
        std::vector<int> rows;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].at(0).contains(term) || texts[i].at(1).contains(term))
                rows.push_back(int(i));
        return rows;
    };
    std::vector<int> shown;
    if (m_tab == 0) {
        shown = matching(m_stockTexts);
        m_stockTable->setRows(m_stock, shown);
        m_empty->setText(QStringLiteral("No stock records found."));
    } else if (m_tab == 1) {
        shown = matching(m_itemTexts);
        m_itemTable->setRows(m_items, shown);
        m_empty->setText(QStringLiteral("No items found."));
    } else {
        // The search doesn't apply to alerts: every position is listed, so three alerts give {0,
        // 1, 2} whatever the search box holds.
        shown.resize(m_alerts->size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i] = int(i);
        m_alertTable->setRows(m_alerts, shown);
        m_empty->setText(QStringLiteral("No reorder alerts."));
    }
    // At most one table is visible, the current tab's, and it gives way to the empty text when
    // nothing is left to show. This also holds before the first load and when a search matches
    // nothing.
    m_stockTable->setVisible(m_tab == 0 && !shown.empty());
    m_itemTable->setVisible(m_tab == 1 && !shown.empty());
    m_alertTable->setVisible(m_tab == 2 && !shown.empty());
    m_empty->setVisible(shown.empty());
    m_receive->setVisible(m_tab == 0);
    m_add->setVisible(m_tab == 1);
}

// ---- Dialogs ------------------------------------------------------------------------------------------

void LabInventoryScreen::receive() { spawn(this, receiveDialog()); }

// Asks for a new batch and posts it. The form object is shared by the function that builds the
// body, the button's condition and the action, so it outlives each single drawing of the dialog.
QCoro::Task<void> LabInventoryScreen::receiveDialog()
{
    struct Form
    {
        // The chosen item is kept as a plain value because its dropdown is made anew at each
        // drawing. The text fields hold their own text, and the QPointers become null if a field
        // is destroyed.
        QString itemId;
        QPointer<TextField> batch, qty, expiry;
    };
    auto form = std::make_shared<Form>();
    // The entry with the empty id is the prompt; the button's condition refuses an empty itemId,
    // so it can't be submitted.
    Options items{{QString(), QStringLiteral("Select item…")}};
    for (const json::object &i : *m_items)
        items.append({text(i, "id"), text(i, "name")});
    const QString siteId = m_siteId;
    const QPointer<LabInventoryScreen> self(this);
    auto shown = guarded(this, dialog(QStringLiteral("Receive Stock"), [this, form, items](std::function<void()> redraw) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("receiveForm"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(QStringLiteral("Record a new stock batch for a lab item."), TextRole::Hint));
        // The id is stored before redraw(), so the rebuilt dropdown starts from the new choice.
        QComboBox *item = dd(form->itemId, items, [form, redraw](std::optional<QString> v) {
            form->itemId = v.value_or(QString());
            redraw();
        });
        item->setObjectName(QStringLiteral("receiveItem"));
        layout->addWidget(labelled(this, QStringLiteral("Item *"), item));
        // The fields are made on the first drawing and reused on later ones. Making them each time
        // would lose the typed text and the cursor, as each change of the quantity asks for a
        // redraw.
        if (!form->batch) {
            form->batch = tf(TfOptions{.hint = QStringLiteral("e.g. IMP-CON001")});
            form->batch->setObjectName(QStringLiteral("receiveBatch"));
            form->qty = tf(TfOptions{.number = true, .onChanged = [redraw](const QString &) { redraw(); }});
            form->qty->setText(QStringLiteral("1"));
            form->qty->setObjectName(QStringLiteral("receiveQty"));
            form->expiry = tf(TfOptions{.hint = QStringLiteral("YYYY-MM-DD")});
            form->expiry->setObjectName(QStringLiteral("receiveExpiry"));
        }
        layout->addWidget(labelled(this, QStringLiteral("Batch # (optional)"), form->batch));
        layout->addWidget(labelled(this, QStringLiteral("Qty Received *"), form->qty));
        auto *expiryRow = new QWidget;
        auto *er = new QHBoxLayout(expiryRow);
        er->setContentsMargins(0, 0, 0, 0);
        er->addWidget(form->expiry, 1);
        er->addWidget(btn(QStringLiteral("Pick"), [this, field = form->expiry] {
            // The coroutine takes the screen and field as parameters instead of captures:
            // parameters are copied into its frame, while captures live in the temporary lambda
            // object, which is gone once this statement ends.
            spawn(this, [](LabInventoryScreen *screen, QPointer<TextField> target) -> QCoro::Task<void> {
                auto asked = guarded(screen, screen->pickDate(target ? target->text() : QString()));
                const std::optional<QString> day = co_await std::move(asked);
                // The field is checked again after the wait, as it may have been destroyed while
                // the date was being picked. Without a chosen day the old text stays.
                if (day && target)
                    target->setText(*day);
            }(this, field));
        }));
        layout->addWidget(labelled(this, QStringLiteral("Expiry Date (optional)"), expiryRow));
        return body;
    }, QStringLiteral("Receive Stock"), [self, form, siteId]() -> QCoro::Task<void> {
        // The kit starts a dialog's action only while its screen is shown.
        const std::optional<qint64> qty = quantity(form->qty ? form->qty->text() : QString());
        // Checked again at the moment of sending, because the text is read afresh here; a vanished
        // field counts as an empty text and sends nothing.
        if (!qty)
            co_return;
        json::object body = jobject({{"itemId", form->itemId}});
        // The batch number and expiry date are optional, so an empty one is left out of the body
        // instead of being sent as an empty text.
        if (form->batch && !form->batch->text().isEmpty())
            body["batchNo"] = json::value_from(form->batch->text());
        if (form->expiry && !form->expiry->text().isEmpty())
            body["expiryDate"] = json::value_from(form->expiry->text());
        body["qtyOnHand"] = *qty;
        body["siteId"] = json::value_from(siteId);
        auto ran = guarded(self, self->run([self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), "/api/inventory", json::value(body));
        }, QStringLiteral("Stock received")));
        // The lists are fetched again only when run() yields true, so a failed write leaves them
        // as they were.
        if (co_await std::move(ran))
            co_await self->load();
    }, DialogOptions{.enabled = [form] { return !form->itemId.isEmpty() && form->qty && quantity(form->qty->text()); }}));
    co_await std::move(shown);
}

void LabInventoryScreen::adjust(const json::object &stock) { spawn(this, adjustDialog(stock)); }

// Takes the record by value, so the dialog doesn't depend on the table row it was opened from; a
// load may replace m_stock while the dialog is open.
QCoro::Task<void> LabInventoryScreen::adjustDialog(json::object stock)
{
    struct Form
    {
        QString type = QStringLiteral("ADJUSTMENT_PLUS");
        QPointer<TextField> qty, reason;
    };
    auto form = std::make_shared<Form>();
    const QString line = itemName(stock) + QStringLiteral(" — batch ") + orDash(text(stock, "batchNo"));
    const QString itemId = text(stock, "itemId");
    const QString siteId = m_siteId;
    const QPointer<LabInventoryScreen> self(this);
    auto shown = guarded(this, dialog(QStringLiteral("Adjust Stock"), [this, form, line](std::function<void()> redraw) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("adjustForm"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(line, TextRole::Hint));
        // No redraw is asked for here, since the button's condition depends on the quantity and
        // not on the type. An empty choice is ignored, so type always holds a value to send.
        QComboBox *type = dd(form->type, kMovements, [form](std::optional<QString> v) {
            if (v && !v->isEmpty())
                form->type = *v;
        });
        type->setObjectName(QStringLiteral("adjustType"));
        layout->addWidget(labelled(this, QStringLiteral("Adjustment Type"), type));
        if (!form->qty) {
            form->qty = tf(TfOptions{.number = true, .onChanged = [redraw](const QString &) { redraw(); }});
            form->qty->setText(QStringLiteral("1"));
            form->qty->setObjectName(QStringLiteral("adjustQty"));
            form->reason = tf();
            form->reason->setObjectName(QStringLiteral("adjustReason"));
        }
        layout->addWidget(labelled(this, QStringLiteral("Quantity *"), form->qty));
        layout->addWidget(labelled(this, QStringLiteral("Reason (optional)"), form->reason));
        return body;
    }, QStringLiteral("Adjust Stock"), [self, form, itemId, siteId]() -> QCoro::Task<void> {
        // The kit starts a dialog's action only while its screen is shown.
        const std::optional<qint64> qty = quantity(form->qty ? form->qty->text() : QString());
        if (!qty)
            co_return;
        const QString reason = form->reason ? form->reason->text() : QString();
        // The direction lies in the type and the quantity stays positive: removing 5 is sent as
        // ADJUSTMENT_MINUS with qty 5, not as -5.
        json::object body = jobject({{"itemId", itemId}, {"type", form->type}});
        body["qty"] = *qty;
        body["reason"] = json::value_from(reason.isEmpty() ? QStringLiteral("Manual adjustment") : reason);
        body["siteId"] = json::value_from(siteId);
        auto ran = guarded(self, self->run([self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), "/api/stock-movements", json::value(body));
        }, QStringLiteral("Stock adjusted")));
        if (co_await std::move(ran))
            co_await self->load();
    }, DialogOptions{.enabled = [form] { return form->qty && quantity(form->qty->text()); }}));
    co_await std::move(shown);
}

void LabInventoryScreen::editItem(const std::optional<json::object> &item) { spawn(this, editDialog(item)); }

// Serves both adding and editing: without a record the fields start from defaults and the action
// creates an item, with one they start from its values and the action updates it.
QCoro::Task<void> LabInventoryScreen::editDialog(std::optional<json::object> item)
{
    struct Form
    {
        QHash<QString, QPointer<TextField>> fields;
    };
    auto form = std::make_shared<Form>();
    // Gives a field's starting text: the record's value if it has one, else the fallback. An item
    // without a reorderLevel thus starts at 10, as a new one does.
    const auto initial = [&item](const char *key, const QString &fallback) {
        if (!item)
            return fallback;
        const J v = J(*item)[key];
        return v.has() ? v.str() : fallback;
    };
    // Each entry is the form key, label, hint, starting text and whether the field takes numbers.
    // The key ties the field to itemBody(), so renaming one here means renaming it there. The unit
    // is taken from baseUnit, then from unit, then from the default.
    const QList<std::tuple<QString, QString, QString, QString, bool>> specs = {
        {"name", "Item Name *", "e.g. Microscope Slide", initial("name", QString()), false},
        {"sku", "SKU (optional)", "e.g. LAB-001", initial("sku", QString()), false},
        {"unit", "Unit", "e.g. Box, Vial", item && J(*item)["baseUnit"].has() ? J(*item)["baseUnit"].str() : initial("unit", QStringLiteral("Unit")), false},
        {"reorderLevel", "Reorder Level", QString(), initial("reorderLevel", QStringLiteral("10")), true},
        {"costPrice", "Cost Price (optional)", "0.00", initial("costPrice", QString()), true},
        {"category", "Category (optional)", "e.g. Reagents, Consumables", initial("categoryName", QStringLiteral("Lab Supply")), false},
    };
    const QString siteId = m_siteId;
    const QPointer<LabInventoryScreen> self(this);
    auto shown = guarded(this, dialog(item ? QStringLiteral("Edit Lab Item") : QStringLiteral("Add Lab Item"),
                                      [this, form, specs](std::function<void()> redraw) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("itemForm"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        for (const auto &[key, label, hint, value, number] : specs) {
            // The first drawing inserts a null pointer under the key and the block below fills it
            // through this reference. Later drawings find the field there and keep what was typed.
            QPointer<TextField> &field = form->fields[key];
            if (!field) {
                field = tf(TfOptions{.hint = hint, .number = number});
                field->setText(value);
                field->setObjectName(QStringLiteral("item:") + key);
                // Only the name decides whether the button is enabled, so only its changes need a
                // redraw. The connection is made after the starting text is set, so setting it
                // doesn't trigger one.
                if (key == QLatin1String("name"))
                    QObject::connect(field.data(), &TextField::textChanged, field.data(), [redraw](const QString &) { redraw(); });
            }
            layout->addWidget(labelled(this, label, field));
        }
        return body;
    }, item ? QStringLiteral("Update Item") : QStringLiteral("Add Item"), [self, form, item, siteId]() -> QCoro::Task<void> {
        // The kit starts a dialog's action only while its screen is shown.
        QHash<QString, QString> values;
        for (auto it = form->fields.cbegin(); it != form->fields.cend(); ++it)
            values.insert(it.key(), it.value() ? it.value()->text() : QString());
        // The original record is passed along so that itemBody() can keep its item type, which the
        // form doesn't show.
        const json::object body = itemBody(item, values, siteId);
        const QString id = item ? J(*item)["id"].str() : QString();
        auto ran = guarded(self, self->run([self, body, id]() -> QCoro::Task<void> {
            // The id picks the request: a new item has none and is posted, an existing one is
            // patched under its own path.
            if (id.isEmpty())
                co_await self->call(QStringLiteral("POST"), "/api/items", json::value(body));
            else
                co_await self->call(QStringLiteral("PATCH"), ApiPath("/api/items/{}", id), json::value(body));
        }, item ? QStringLiteral("Item updated") : QStringLiteral("Item created")));
        if (co_await std::move(ran))
            co_await self->load();
    }, DialogOptions{.enabled = [form] { return form->fields.value("name") && !form->fields.value("name")->text().trimmed().isEmpty(); }}));
    co_await std::move(shown);
}

void LabInventoryScreen::deleteItem(const json::object &item) { spawn(this, deleteDialog(item)); }

// Asks before deleting. The id and name are copied out first, so the question and the request
// refer to the same item even if the list is reloaded meanwhile.
QCoro::Task<void> LabInventoryScreen::deleteDialog(json::object item)
{
    const QString id = text(item, "id");
    const QString name = text(item, "name");
    const QPointer<LabInventoryScreen> self(this);
    // The body has no fields to keep or check, so the redraw function is ignored and no condition
    // is set for the button.
    auto shown = guarded(this, dialog(QStringLiteral("Delete item"), [name](std::function<void()>) -> QWidget * {
        QLabel *ask = kitText(QStringLiteral("Delete \"") + name + QStringLiteral("\"?"), TextRole::Body);
        ask->setWordWrap(true);
        return ask;
    }, QStringLiteral("Delete"), [self, id]() -> QCoro::Task<void> {
        // The kit starts a dialog's action only while its screen is shown.
        auto ran = guarded(self, self->run([self, id]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("DELETE"), ApiPath("/api/items/{}", id));
        }, QStringLiteral("Item deleted")));
        if (co_await std::move(ran))
            co_await self->load();
    }, DialogOptions{.destructive = true}));
    co_await std::move(shown);
}
