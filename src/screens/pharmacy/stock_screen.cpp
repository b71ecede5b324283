// The simple stock page.
#include "screens/pharmacy/stock_screen.h"
#include "kit/plain_text.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/icons.h"
#include "kit/palette.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A value's whole part, truncated toward zero; 0 when absent or not a number.
qint64 whole(const json::value *value) { return qint64(std::trunc(jn(value))); }

} // namespace

// Builds the header, the message bar and the card list, then starts the first load. The card
// callbacks capture this and look up batches when they are called, so they follow whatever the
// latest load stored.
StockScreen::StockScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    auto *head = new QHBoxLayout;
    QLabel *title = plainLabel(QStringLiteral("Stock"));
    title->setProperty("kit", "title");
    head->addWidget(title, 1);
    QPushButton *refresh = btn(QString(), [this] { spawn(this, _load()); },
                               BtnOptions{.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refresh"));
    head->addWidget(refresh);
    m_newItem = btn(QStringLiteral("New item"), [this] { spawn(this, _addItem()); },
                    BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_newItem->setObjectName(QStringLiteral("newItem"));
    head->addWidget(m_newItem);
    layout->addLayout(head);
    m_messageBar = new MessageBar;
    layout->addWidget(m_messageBar);

    CardSpec spec;
    spec.title = [](const json::object &item) {
        return J(item)["name"].str() + QStringLiteral("  (") + J(item)["sku"].str() + QLatin1Char(')');
    };
    // The clock is read each time the line is asked for, so the expiry note is worked out against
    // the moment of drawing and not the moment of loading.
    spec.lines = [this](const json::object &item) { return QStringList{subtitle(item, QDateTime::currentDateTime())}; };
    spec.highlight = [this](const json::object &item) { return isLow(item); };
    spec.icon = [this](const json::object &item) {
        // Icon and highlight both ask isLow(), as does the subtitle, so the three agree on which
        // items are low.
        return isLow(item) ? QPair<Icon, QColor>(Icon::Alert, KitColors::deepOrange) : QPair<Icon, QColor>(Icon::Box, KitColors::grey);
    };
    spec.action = [](const json::object &) { return QStringLiteral("Receive stock"); };
    spec.onAction = [this](int, const json::object &item) { spawn(this, _receive(item)); };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("stockList"));
    layout->addWidget(m_list, 1);
    // Both controls that start a write are registered with the one guard that _addItem() and
    // _receive() share.
    m_saving.add(m_newItem);
    m_saving.add(m_list);
    redraw();
    spawn(this, _load());
}

// Refreshes the message bar alone; the list gets its rows from _load().
void StockScreen::redraw()
{
    m_messageBar->setMessage(m_message);
}

// Reads sites, items and batches one after the other, because the later two calls need the site
// id. Nothing is stored until the last reply is in, so m_items and m_batches come from the same
// load, and a failure on the way leaves the earlier ones in place.
QCoro::Task<void> StockScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto loading = guarded(this, attempt(this, [this, ticket]() -> QCoro::Task<void> {
        auto sitesCall = guarded(this, api()->listSites());
        const json::object sites = co_await std::move(sitesCall);
        const Records siteRows = rows(sites);
        // The first site of the reply is used. With no sites the id stays unset and is passed on
        // that way.
        std::optional<QString> siteId;
        if (!siteRows.empty())
            siteId = J(siteRows.front())["id"].str();
        auto itemsCall = guarded(this, api()->listItems(siteId));
        json::object items = co_await std::move(itemsCall);
        auto batchesCall = guarded(this, api()->listInventory(siteId));
        json::object batches = co_await std::move(batchesCall);
        // A load overtaken by a newer one drops its replies here, before any member has changed.
        if (!m_loads.isNewest(ticket))
            co_return;
        // A new list is made for each load instead of changing the old one, so a holder of the
        // earlier pointer still sees unchanged rows.
        m_items = std::make_shared<const Records>(rows(std::move(items)));
        m_batches = rows(std::move(batches));
        // The index holds positions in m_batches, so it must be rebuilt whenever that list is
        // replaced. Batches of items A, B, A give A the places 0 and 2, and B the place 1.
        m_batchesOf.clear();
        for (int i = 0; i < int(m_batches.size()); ++i)
            m_batchesOf[J(m_batches[size_t(i)])["itemId"].str()].push_back(i);
        m_message.reset();
        // Comes after the index is filled, since the cards' callbacks read m_batches and
        // m_batchesOf.
        m_list->setRows(m_items);
        redraw();
    }, [this, ticket](const QString &error) {
        // A late error of an overtaken load must not cover the message of the newer one.
        if (!m_loads.isNewest(ticket))
            return;
        m_message = error;
        redraw();
    }));
    co_await std::move(loading);
}

// Returns a reference into m_batchesOf, good until the next load clears it. An item without
// batches gets the shared empty vector, which is static so that the reference outlives the call.
const std::vector<int> &StockScreen::batchesOf(const QString &itemId) const
{
    static const std::vector<int> none;
    const auto found = m_batchesOf.constFind(itemId);
    return found == m_batchesOf.cend() ? none : *found;
}

// The fractions are dropped batch by batch, before adding: 2.7 and 1.6 give 2 + 1 = 3, not 4.
qint64 StockScreen::_onHand(const QString &itemId) const
{
    qint64 total = 0;
    for (const int i : batchesOf(itemId))
        total += whole(jf(m_batches[size_t(i)], "qtyOnHand"));
    return total;
}

// Finds the earliest expiry among the batches that still hold stock and words it relative to now.
// Nothing is said when no such batch has a readable date or the earliest lies more than 90 days
// ahead.
std::optional<QString> StockScreen::_expiry(const QString &itemId, const QDateTime &now) const
{
    std::optional<QDateTime> earliest;
    for (const int i : batchesOf(itemId)) {
        const json::object &batch = m_batches[size_t(i)];
        // Used-up batches are passed over, so an expired batch with nothing left raises no
        // warning. The quantity is compared untruncated here: a batch of 0.5 counts as stocked
        // although it adds 0 to _onHand().
        if (!J(batch)["expiryDate"].has() || jn(jf(batch, "qtyOnHand")) <= 0)
            continue;
        const std::optional<QDateTime> at = parseDate(J(batch)["expiryDate"].str());
        if (at && (!earliest || *at < *earliest))
            earliest = at;
    }
    if (!earliest)
        return std::nullopt;
    // Any expiry already past reads as expired, even one less than a day ago.
    if (*earliest < now)
        return QStringLiteral("EXPIRED batch");
    // The division drops the part of a day: 36 hours are 129600 seconds and give 1, and less than
    // 24 hours gives 0. An expiry 90 days and 23 hours away still counts as 90 and is shown.
    const qint64 days = now.secsTo(*earliest) / (24 * 3600);
    if (days > 90)
        return std::nullopt;
    return QStringLiteral("expires in %1 days").arg(days);
}

// Stock equal to the reorder level is already low: 10 on hand with a level of 10 qualifies. An
// item without a level is compared with 0, so it is low once nothing is on hand.
bool StockScreen::isLow(const json::object &item) const
{
    return _onHand(J(item)["id"].str()) <= whole(jf(item, "reorderLevel"));
}

// Joins up to three parts, for example "On hand: 5 tablet  -  LOW (reorder at 10)  -  expires in
// 12 days".
QString StockScreen::subtitle(const json::object &item, const QDateTime &now) const
{
    const QString id = J(item)["id"].str();
    // The number is filled in before the unit is appended, so a percent sign in the unit is not
    // taken for a placeholder.
    QString text = QStringLiteral("On hand: %1 ").arg(_onHand(id)) + J(item)["unit"].str();
    if (isLow(item))
        text += QStringLiteral("  -  LOW (reorder at %1)").arg(whole(jf(item, "reorderLevel")));
    if (const std::optional<QString> note = _expiry(id, now))
        text += QStringLiteral("  -  ") + *note;
    return text;
}

std::optional<QString> StockScreen::priceText(const QString &text, bool *ok)
{
    *ok = true;
    // An empty field and an unreadable one both return none; ok, already true here, is what tells
    // them apart.
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Decimal> price = Decimal::parse(text);
    if (!price) {
        *ok = false;
        return std::nullopt;
    }
    QString out = price->text();
    // A whole number gets its point here, so "12" becomes "12.0" while "12.5" stays as it is.
    if (!out.contains(QLatin1Char('.')))
        out += QStringLiteral(".0");
    return out;
}

// Asks for the fields, checks them, then creates the item and reloads. The answers are looked up
// by the field labels, so a label changed in the dialog must be changed in the lookups too.
QCoro::Task<void> StockScreen::_addItem()
{
    auto asking = guarded(this, formDialog(this, QStringLiteral("New medicine or supply"),
                                           {QStringLiteral("Name"), QStringLiteral("Code (unique)"), QStringLiteral("Unit (e.g. tablet)"),
                                            QStringLiteral("Selling price"), QStringLiteral("Reorder level")}));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    const QString name = form->value(QStringLiteral("Name"));
    const QString sku = form->value(QStringLiteral("Code (unique)"));
    const QString unit = form->value(QStringLiteral("Unit (e.g. tablet)"));
    if (name.isEmpty() || sku.isEmpty() || unit.isEmpty()) {
        m_message = QStringLiteral("Name, code and unit are required.");
        redraw();
        co_return;
    }
    bool priceOk = false;
    const std::optional<QString> price = priceText(form->value(QStringLiteral("Selling price")), &priceOk);
    std::optional<qint64> reorder;
    // Starts as true because the level is optional: an empty field skips the parse and is sent as
    // none. A text such as "2.5" is no whole number and turns it false.
    bool reorderOk = true;
    if (const QString text = form->value(QStringLiteral("Reorder level")); !text.isEmpty())
        reorder = text.toLongLong(&reorderOk);
    if (!priceOk || !reorderOk) {
        m_message = QStringLiteral("Price and reorder level must be numbers.");
        redraw();
        co_return;
    }
    // Taken after the dialog and the checks, so an open form blocks nothing. The hold lives until
    // the coroutine returns and thus covers the reload as well; if another write has it, this
    // entry is dropped.
    auto hold = m_saving.tryHold();
    if (!hold)
        co_return;
    auto saving = guarded(this, attempt(this, [this, name, sku, unit, price, reorder]() -> QCoro::Task<void> {
        auto creating = api()->createItem(name, sku, unit, price, reorder);
        co_await std::move(creating);
    }, [this](const QString &error) {
        // An error that mentions SKU, in capitals, is reworded in terms of the form's code field;
        // other errors are shown as they come.
        m_message = error.contains(QLatin1String("SKU")) ? QStringLiteral("That code is already used by another item.") : error;
        redraw();
    }));
    const bool ok = co_await std::move(saving);
    // A successful reload also clears the message left by an earlier failure.
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
}

// Asks for a batch, checks it, then posts the receipt and reloads. The item is taken by value
// because a load finishing while the dialog is open replaces the list's rows.
QCoro::Task<void> StockScreen::_receive(json::object item)
{
    auto asking = guarded(this, formDialog(this, QStringLiteral("Receive stock: ") + J(item)["name"].str(),
                                           {QStringLiteral("Batch number"), QStringLiteral("Quantity received"),
                                            QStringLiteral("Expiry date (YYYY-MM-DD)")}));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    const QString batchNo = form->value(QStringLiteral("Batch number"));
    bool qtyOk = false;
    const qint64 qty = form->value(QStringLiteral("Quantity received")).toLongLong(&qtyOk);
    const QString expiry = form->value(QStringLiteral("Expiry date (YYYY-MM-DD)"));
    // The expiry may be left empty, but a date that is given must exist: "2025-02-30" is turned
    // down. An empty quantity fails the parse and ends here too.
    if (batchNo.isEmpty() || !qtyOk || qty <= 0 || (!expiry.isEmpty() && !QDate::fromString(expiry, Qt::ISODate).isValid())) {
        m_message = QStringLiteral("Enter a batch number, a quantity above zero and a valid expiry date.");
        redraw();
        co_return;
    }
    // One receipt at a time: a second confirm before the reload would stock the batch twice.
    auto hold = m_saving.tryHold();
    if (!hold)
        co_return;
    const QString itemId = J(item)["id"].str();
    auto saving = guarded(this, attempt(this, [this, itemId, batchNo, qty, expiry]() -> QCoro::Task<void> {
        // An empty expiry is sent as none and not as an empty text.
        auto receiving = api()->receiveStock(itemId, batchNo, qty, expiry.isEmpty() ? std::nullopt : std::optional<QString>(expiry));
        co_await std::move(receiving);
    }, [this](const QString &error) {
        m_message = error;
        redraw();
    }));
    const bool ok = co_await std::move(saving);
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
}
