// Purchase orders and their goods receipts.
#include "screens/pharmacy/pharmacy_purchase_orders.h"
#include "screens/pharmacy/pharmacy_suppliers_tab.h"
#include "screens/pharmacy/pharmacy_supply_parts.h"

#include "core/api/desktop_api.h"
#include "kit/keep_focus.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
using namespace supplyparts;

namespace {

QString spaced(const QString &code)
{
    // A copy, because replace changes the string in place: "PARTIALLY_RECEIVED" gives "PARTIALLY
    // RECEIVED" while the code itself stays usable for comparing and sending.
    QString text = code;
    return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

const QStringList &PharmacyPurchaseOrders::statuses()
{
    // The order here is the order of the filter buttons, which listView puts after "ALL". Each
    // code is compared as it stands with an order's `status`, so the spelling matters.
    static const QStringList codes = {QStringLiteral("DRAFT"),   QStringLiteral("PENDING_APPROVAL"),   QStringLiteral("APPROVED"),
                                      QStringLiteral("ORDERED"), QStringLiteral("PARTIALLY_RECEIVED"), QStringLiteral("RECEIVED"),
                                      QStringLiteral("CANCELLED")};
    return codes;
}

PharmacyPurchaseOrders::PharmacyPurchaseOrders(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    // Draws the empty list first, so the page has its title and buttons while the first load is
    // still waiting for answers.
    redraw();
    spawn(this, _load());
}

void PharmacyPurchaseOrders::setFilter(const QString &status)
{
    // Nothing is fetched: the filter only picks from the orders already loaded. The value is "ALL"
    // or one of statuses(); any other text that no order carries as its status gives an empty
    // list.
    m_filter = status;
    redraw();
}

void PharmacyPurchaseOrders::closeDetail()
{
    m_open.reset();
    // An order still being read would otherwise set m_open when its answer arrives and bring the
    // detail back after it was closed. Without its ticket, _open stops before it touches anything.
    m_openLoads.dropAll();
    redraw();
}

// Filters afresh at each call and returns copies, so a row number in the table is a position in
// this list and not in m_orders.
Records PharmacyPurchaseOrders::shownOrders() const
{
    if (m_filter == QLatin1String("ALL"))
        return m_orders;
    Records shown;
    for (const json::object &order : m_orders)
        if (J(order)["status"].str() == m_filter)
            shown.push_back(order);
    return shown;
}

// The first entry is the next step of the order, the second is cancelling it. The empty status of
// "Receive Goods" tells detailView to open the receipt dialog instead of sending a status change.
// Received and cancelled orders are final and get no buttons.
QList<QPair<QString, QString>> PharmacyPurchaseOrders::actionsFor(const QString &status)
{
    const QPair<QString, QString> cancel(QStringLiteral("Cancel"), QStringLiteral("CANCELLED"));
    if (status == QLatin1String("DRAFT"))
        return {{QStringLiteral("Submit for Approval"), QStringLiteral("PENDING_APPROVAL")}, cancel};
    if (status == QLatin1String("PENDING_APPROVAL"))
        return {{QStringLiteral("Approve"), QStringLiteral("APPROVED")}, cancel};
    if (status == QLatin1String("APPROVED"))
        return {{QStringLiteral("Mark Ordered"), QStringLiteral("ORDERED")}, cancel};
    if (status == QLatin1String("ORDERED") || status == QLatin1String("PARTIALLY_RECEIVED"))
        return {{QStringLiteral("Receive Goods"), QString()}, cancel};
    if (status == QLatin1String("RECEIVED") || status == QLatin1String("CANCELLED"))
        return {};
    // A status not named above can still be cancelled, but no next step is offered for it.
    return {cancel};
}

// Turns the typed texts into the request body. A line without an item, or with a quantity that
// does not come out above 0, is left out without a message. With the lines (item A, "3", "250")
// and (no item, "5", "10") only item A is sent, with `qtyOrdered` 3 and `unitCost` 250. When no
// line qualifies, `items` is an empty array.
json::object PharmacyPurchaseOrders::createBody(const QString &supplierId, const QString &notes, const QList<DraftLine> &lines)
{
    json::array items;
    for (const DraftLine &line : lines) {
        const qint64 qty = PharmacySuppliers::wholeOr0(line.qty);
        if (line.itemId.isEmpty() || qty <= 0)
            continue;
        items.push_back(json::object{{"itemId", line.itemId.toStdString()}, {"qtyOrdered", qty},
                                     {"unitCost", PharmacySuppliers::wholeOr0(line.unitCost)}});
    }
    return json::object{{"supplierId", supplierId.toStdString()}, {"notes", notes.toStdString()}, {"items", items}};
}

// Pairs order lines and entries by position, so both lists must be in the same order; the shorter
// one ends the loop. A line needs a quantity above 0 and a batch that is not blank. With the
// entries ("5", "B1", "") and ("2", " ", "") only the first is kept, because the expiry date is
// not required and goes out as an empty string.
json::array PharmacyPurchaseOrders::receiptLines(const Records &orderLines, const QList<ReceiptEntry> &entries)
{
    json::array lines;
    for (size_t i = 0; i < orderLines.size() && qsizetype(i) < entries.size(); ++i) {
        const ReceiptEntry &entry = entries[qsizetype(i)];
        const qint64 qty = PharmacySuppliers::wholeOr0(entry.qty);
        if (qty <= 0 || entry.batch.trimmed().isEmpty())
            continue;
        const json::object &line = orderLines[i];
        // A field the order line does not have becomes a JSON null, so every receipt line carries
        // the same keys.
        auto copy = [&line](const char *key) { return jf(line, key) ? *jf(line, key) : json::value(); };
        json::object out;
        out["purchaseOrderItemId"] = copy("id");
        out["itemId"] = copy("itemId");
        out["itemName"] = copy("itemName");
        out["qtyOrdered"] = copy("qtyOrdered");
        // The quantity of this receipt alone. What the order line has already received is not
        // added in.
        out["qtyReceived"] = qty;
        out["batchNo"] = entry.batch.trimmed().toStdString();
        out["expiryDate"] = entry.expiry.trimmed().toStdString();
        lines.push_back(std::move(out));
    }
    return lines;
}

// Ordered minus received, as text. 10 ordered and 4 received give "6", which has neither a point
// nor an exponent and so becomes "6.0"; a difference of 2.5 stays "2.5". The result is not held at
// zero: 10 ordered and 12 received give "-2.0".
QString PharmacyPurchaseOrders::remaining(const json::object &orderLine)
{
    const double left = jn(jf(orderLine, "qtyOrdered")) - jn(jf(orderLine, "qtyReceived"));
    QString text = QString::number(left, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Runs its reads one after the other: the orders need the site id, and the supply lists follow
// them. It fills a Loaded and leaves the shown orders and lists alone; the only member it sets is
// m_siteId, so later loads keep to the same site.
QCoro::Task<PharmacyPurchaseOrders::Loaded> PharmacyPurchaseOrders::fetch()
{
    auto siteCall = guarded(this, chosenOrFirstSiteId(api(), m_siteId));
    const QString found = co_await std::move(siteCall);
    if (m_siteId.isEmpty()) // a site chosen meanwhile stays
        m_siteId = found;
    const QString site = m_siteId;
    Loaded loaded;
    auto ordersCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/purchase-orders"), Query().add(QStringLiteral("site_id"), site)));
    loaded.orders = rows(co_await std::move(ordersCall));
    auto listsCall = supplyLists(*this);
    loaded.lists = co_await std::move(listsCall);
    co_return loaded;
}

QCoro::Task<void> PharmacyPurchaseOrders::_load()
{
    // The three lists move into the screen in one step without a wait between them, so a redraw
    // cannot meet new orders beside an old catalogue. The callback takes its Loaded by reference
    // and empties it.
    auto load = applyNewest<Loaded>(this, m_loads, fetch(), m_error, [this](Loaded &loaded) {
        m_orders = std::move(loaded.orders);
        m_suppliers = std::move(loaded.lists.suppliers);
        m_catalogue = std::move(loaded.lists.catalogue);
    });
    // The page is rebuilt only when the load reports that it counted.
    if (co_await std::move(load))
        redraw();
}

QCoro::Task<void> PharmacyPurchaseOrders::_open(QString id)
{
    // Taken before the request goes out. If a second order is clicked while the first is still
    // loading, the second holds the newer ticket and the first answer is dropped, whichever
    // arrives last.
    const LoadTicket::Ticket ticket = m_openLoads.take();
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/purchase-orders/{}", id)));
    Outcome<json::object> got = co_await std::move(load);
    // Checked ahead of the failure, so an order the user has already left does not raise a message
    // either.
    if (!m_openLoads.isNewest(ticket))
        co_return;
    // On failure m_open keeps its value: the list, or the order shown before, stays on the page.
    if (got.failure) {
        toast(failureText(got.failure));
        co_return;
    }
    m_open = std::move(*got.value);
    redraw();
}

QCoro::Task<void> PharmacyPurchaseOrders::_status(QString id, QString status)
{
    // Built up front and captured by value, as are the id and the status text, so the request does
    // not depend on the button or the view that started it.
    const json::object payload{{"status", status.toStdString()}};
    auto writing = writeThenReload(*this, m_saving, [this, id, payload] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/purchase-orders/{}/status", id), json::value(payload)));
    }, QStringLiteral("PO status updated to ") + status);
    if (!co_await std::move(writing))
        co_return;
    // Unlike _create, this passes no reload to writeThenReload, so the reloads are started here,
    // and only after the change has gone through. The list needs one too, since it shows the
    // status of each order.
    spawn(this, _load());
    // The detail may have been closed while the change was being sent; in that case it is not
    // opened again.
    if (m_open)
        spawn(this, _open(id));
}

// Shows the new-order dialog and sends the order. The dialog's body is rebuilt at each change, so
// the choices and text fields live outside it: `body` places the same fields again, and what was
// typed survives. At the end every field created here is handed to dropUnplaced.
QCoro::Task<void> PharmacyPurchaseOrders::_create()
{
    struct Line
    {
        QString itemId;
        QPointer<TextField> qty;
        QPointer<TextField> cost;
    };
    // Shared because the body, the buttons' callbacks and the confirm action all work on the same
    // values, and the body runs again each time the dialog redraws.
    auto supplierId = std::make_shared<QString>();
    auto lines = std::make_shared<QList<Line>>();
    auto gone = std::make_shared<QList<QPointer<TextField>>>(); // removed lines' fields, freed at the end
    QPointer<TextField> notes = tf();
    notes->setObjectName(QStringLiteral("notes"));
    // The empty id stands for "nothing chosen". The dialog's confirm button stays off for as long
    // as the supplier id is empty.
    Options suppliers = {{QString(), QStringLiteral("Select supplier")}};
    // Inactive suppliers are not offered for new orders; m_suppliers itself still holds them.
    for (const json::object &s : m_suppliers)
        if (PharmacySuppliers::isActive(s))
            suppliers << QPair<QString, QString>(J(s)["id"].str(), J(s)["name"].str());
    const Options items = itemOptions(m_catalogue);
    auto newLine = [this, lines] {
        TextField *qty = tf(TfOptions{.hint = QStringLiteral("Qty"), .number = true});
        TextField *cost = tf(TfOptions{.hint = QStringLiteral("Unit Cost"), .number = true});
        lines->append(Line{QString(), qty, cost});
    };
    // The dialog opens with one empty line ready to fill in.
    newLine();
    BodyBuilder body = [this, supplierId, lines, gone, notes, suppliers, items, newLine](std::function<void()> redrawDialog) -> QWidget * {
        auto *box = new QWidget;
        QVBoxLayout *layout = viewColumn(box, QString(), -1);
        layout->addWidget(grey(QStringLiteral("Select supplier and add items")));
        choiceField(*this, layout, QStringLiteral("Supplier *"), QStringLiteral("supplier"), supplierId, suppliers, redrawDialog);
        labelledField(*this, layout, QStringLiteral("Notes"), notes);
        layout->addWidget(lbl(QStringLiteral("Items")));
        // The callbacks below remember a line by its position at this build. Each change to the
        // lines is followed by redrawDialog, which makes new callbacks with new positions, and the
        // range checks cover a callback that runs with an old one.
        for (int i = 0; i < lines->size(); ++i) {
            Line &line = (*lines)[i];
            wire(line.qty, redrawDialog);
            auto *row = new QHBoxLayout;
            QComboBox *item = dd(line.itemId, items, [lines, i, redrawDialog](std::optional<QString> v) {
                if (i < lines->size())
                    (*lines)[i].itemId = v.value_or(QString());
                redrawDialog();
            });
            item->setObjectName(QStringLiteral("lineItem%1").arg(i));
            row->addWidget(item, 3);
            if (line.qty) {
                line.qty->setObjectName(QStringLiteral("lineQty%1").arg(i));
                row->addWidget(line.qty, 1);
            }
            if (line.cost) {
                line.cost->setObjectName(QStringLiteral("lineCost%1").arg(i));
                row->addWidget(line.cost, 1);
            }
            // With a single line there is no remove button, so the dialog never drops to zero
            // lines.
            if (lines->size() >= 2) {
                QPushButton *remove = btn(QString(), [lines, gone, i, redrawDialog] {
                    if (i < lines->size()) {
                        const Line removed = lines->takeAt(i);
                        *gone << removed.qty << removed.cost;
                        for (const QPointer<TextField> &f : {removed.qty, removed.cost})
                            if (f) {
                                f->hide();
                                // Takes the field out of the dialog's body, so that it is not
                                // destroyed along with the old body. From here no parent owns it,
                                // and `gone` is what leads to its release.
                                f->setParent(nullptr);
                            }
                    }
                    redrawDialog();
                }, BtnOptions{.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
                remove->setObjectName(QStringLiteral("removeLine%1").arg(i));
                remove->setAccessibleName(QStringLiteral("Remove item"));
                row->addWidget(remove);
            }
            layout->addLayout(row);
        }
        addLineButton(*this, layout, newLine, redrawDialog);
        return box;
    };
    // Reads the fields when the button is pressed, so it sends the texts as they stand then. A
    // field that no longer exists counts as empty text, and createBody then decides which lines
    // are sent.
    Action confirm = [this, supplierId, lines, notes]() -> QCoro::Task<void> {
        QList<DraftLine> draft;
        for (const Line &l : *lines)
            draft << DraftLine{l.itemId, l.qty ? l.qty->text() : QString(), l.cost ? l.cost->text() : QString()};
        const json::object payload = createBody(*supplierId, notes ? notes->text() : QString(), draft);
        // The reload is passed in here, so the new order is fetched as part of the same awaited
        // step.
        auto writing = writeThenReload(*this, m_saving, [this, payload] {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/purchase-orders"), json::value(payload)));
        }, QStringLiteral("Purchase order created"), [this] { return _load(); });
        co_await std::move(writing);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Create Purchase Order"), body, QStringLiteral("Create Purchase Order"), confirm,
                                      DialogOptions{.enabled = [supplierId] { return !supplierId->isEmpty(); }, .width = 560,
                                                    .awaitAction = true}));
    co_await std::move(shown);
    // Runs after the dialog has finished, whether it was confirmed or cancelled. It gathers the
    // fields of removed lines, the notes and the lines still there, so that none is left without
    // an owner.
    QList<QPointer<TextField>> fields = *gone;
    fields << notes;
    for (const Line &l : *lines)
        fields << l.qty << l.cost;
    dropUnplaced(fields);
}

// Takes goods in against the open order: asks for quantity, batch and expiry per line, sends the
// lines that qualify and reloads. It needs an open order and does nothing when another receipt is
// still running.
QCoro::Task<void> PharmacyPurchaseOrders::_receive()
{
    if (!m_open)
        co_return;
    // From the button to the reload after the receipt, the order's "Receive Goods" stays off: a
    // second receipt of the same goods would stock them twice.
    std::optional<BusyGuard::Hold> hold = m_receiving.tryHold();
    if (!hold)
        co_return;
    // Copies, because m_open can be replaced or cleared while the dialog waits. The receipt goes
    // to the order it was opened for, with the lines that were shown.
    const json::object order = *m_open;
    const QString orderId = J(order)["id"].str();
    const Records orderLines = jl(jf(order, "items"));
    struct Entry
    {
        QPointer<TextField> qty;
        QPointer<TextField> batch;
        QPointer<TextField> expiry;
    };
    auto entries = std::make_shared<QList<Entry>>();
    // One entry per order line in the same order, which receiptLines relies on to match them by
    // position.
    for (size_t i = 0; i < orderLines.size(); ++i) {
        TextField *qty = tf(TfOptions{.hint = QStringLiteral("Qty Received"), .number = true});
        // A line left untouched therefore has quantity 0 and is skipped by receiptLines.
        qty->setText(QStringLiteral("0"));
        qty->setObjectName(QStringLiteral("receiveQty%1").arg(i));
        TextField *batch = tf(TfOptions{.hint = QStringLiteral("Batch Number")});
        batch->setObjectName(QStringLiteral("receiveBatch%1").arg(i));
        TextField *expiry = tf(TfOptions{.hint = QStringLiteral("Expiry YYYY-MM-DD")});
        expiry->setObjectName(QStringLiteral("receiveExpiry%1").arg(i));
        entries->append(Entry{qty, batch, expiry});
    }
    BodyBuilder body = [orderLines, entries](std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        QVBoxLayout *layout = viewColumn(box, QString(), 8);
        layout->addWidget(grey(QStringLiteral("Enter received quantities, batch numbers, and expiry dates")));
        for (size_t i = 0; i < orderLines.size() && qsizetype(i) < entries->size(); ++i) {
            const json::object &line = orderLines[i];
            QLabel *caption = kitText(clipText(J(line)["itemName"].str() + QStringLiteral(" (Remaining: ") + remaining(line)
                                               + QLatin1Char(')')), TextRole::Value);
            caption->setObjectName(QStringLiteral("receiveCaption%1").arg(i));
            layout->addWidget(caption);
            auto *row = new QHBoxLayout;
            const Entry &entry = (*entries)[qsizetype(i)];
            for (const QPointer<TextField> &f : {entry.qty, entry.batch, entry.expiry})
                if (f)
                    row->addWidget(f, 1);
            layout->addLayout(row);
        }
        return box;
    };
    auto shown = guarded(this, ask(QStringLiteral("Receive Goods"), body, QStringLiteral("Confirm Receipt"), DialogOptions{.width = 620}));
    const bool confirmed = co_await std::move(shown);
    // The texts are copied out before dropUnplaced runs, because the fields may not exist after
    // it. This happens on cancel as well, so the fields are released either way.
    QList<ReceiptEntry> typed;
    QList<QPointer<TextField>> fields;
    for (const Entry &e : *entries) {
        typed << ReceiptEntry{e.qty ? e.qty->text() : QString(), e.batch ? e.batch->text() : QString(),
                              e.expiry ? e.expiry->text() : QString()};
        fields << e.qty << e.batch << e.expiry;
    }
    dropUnplaced(fields);
    if (confirmed) {
        const json::array lines = receiptLines(orderLines, typed);
        // Nothing is sent when every line has quantity 0 or no batch number; the user only gets
        // the message.
        if (lines.empty()) {
            toast(QStringLiteral("No items to receive"));
        } else {
            const json::object payload{{"items", lines}};
            auto sent = guarded(this, run([this, orderId, payload]() -> QCoro::Task<void> {
                auto posting = call(QStringLiteral("POST"), ApiPath("/api/purchase-orders/{}/receive", orderId), json::value(payload));
                co_await std::move(posting);
            }, QStringLiteral("Goods received successfully")));
            // A failed receipt skips the reloads, and the order stays on the page as it was.
            if (co_await std::move(sent)) {
                // The list and the order reload side by side; the button comes back with them.
                auto list = guarded(this, _load());
                auto detail = guarded(this, _open(orderId));
                // A QCoro task starts running when it is called, so both reloads are already under
                // way and these awaits only wait for them to end.
                co_await std::move(list);
                co_await std::move(detail);
            }
        }
    }
    // Released by hand ahead of the redraw, so the new "Receive Goods" button is built with the
    // guard free. Left to the end of the function, the release would come after the rebuild.
    hold.reset();
    redraw();
}

void PharmacyPurchaseOrders::redraw()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    // An open order decides which view is built, so changing m_open and calling redraw is all it
    // takes to switch between list and detail. The old body is passed in to be replaced.
    m_body = swapView(m_page, m_body, m_open ? detailView() : listView(), 1);
}

QWidget *PharmacyPurchaseOrders::listView()
{
    const Records shown = shownOrders();
    auto *view = new QWidget;
    QVBoxLayout *layout = viewColumn(view, QStringLiteral("orderList"), 16);
    QPushButton *create = btn(QStringLiteral("Create PO"), [this] { spawn(this, _create()); },
                              BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    create->setObjectName(QStringLiteral("createPo"));
    // Counts the orders that pass the filter, not all the loaded ones.
    layout->addLayout(titleRow(QStringLiteral("Purchase Orders"), QString::number(shown.size()) + QStringLiteral(" orders"), {create}));
    layout->addWidget(messageBar(m_error));
    QList<QWidget *> filters;
    for (const QString &code : QStringList{QStringLiteral("ALL")} + statuses()) {
        const bool current = code == m_filter;
        // The button of the current filter has no action, since pressing it would only rebuild the
        // same list.
        QPushButton *b = current ? btn(spaced(code), nullptr, BtnOptions{.primary = true})
                                 : btn(spaced(code), [this, code] { setFilter(code); });
        b->setObjectName(QStringLiteral("filter:") + code);
        filters << b;
    }
    layout->addWidget(flowRow(filters));
    if (shown.empty()) {
        QLabel *empty = center(QStringLiteral("No purchase orders"));
        empty->setObjectName(QStringLiteral("noOrders"));
        layout->addWidget(empty);
    } else {
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("PO #"), .flex = 2, .text = [](const json::object &o) { return J(o)["poNumber"].str(); }};
        columns << Column{.header = QStringLiteral("Supplier"), .flex = 3, .text = [](const json::object &o) { return J(o)["supplierName"].str(); }};
        columns << Column{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &o) { return spaced(J(o)["status"].str()); },
                          .kind = CellKind::Badge, .badgeColors = plainBadge};
        columns << Column{.header = QStringLiteral("Total"), .flex = 2, .text = [](const json::object &o) { return money(o, "totalAmount"); }};
        columns << Column{.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &o) { return jd(jf(o, "createdAt")); }};
        columns << Column{.header = QStringLiteral("Requested By"), .flex = 3,
                          .text = [](const json::object &o) { return J(o)["requestedByName"].str(); }};
        RecordsTable *t = table(columns, shown, TableOptions{.onTap = [this](int row) {
            // The row is looked up in the list as it is at the click, with a range check in case
            // it has become shorter than the table that was drawn.
            const Records now = shownOrders();
            if (row >= 0 && size_t(row) < now.size())
                spawn(this, _open(J(now[size_t(row)])["id"].str()));
        }});
        t->setObjectName(QStringLiteral("orders"));
        t->setFitToRows(true);
        layout->addWidget(t);
    }
    layout->addStretch(1);
    return view;
}

// Must only be called while m_open holds an order, which redraw checks; it is dereferenced here
// without a test.
QWidget *PharmacyPurchaseOrders::detailView()
{
    const json::object &order = *m_open;
    // The button callbacks copy this id rather than use `order`, which refers into m_open and
    // would not outlast a reload or a close.
    const QString id = J(order)["id"].str();
    const QString status = J(order)["status"].str();
    auto *view = new QWidget;
    QVBoxLayout *layout = viewColumn(view, QStringLiteral("orderDetail"), 16);
    QLabel *number = bold(QStringLiteral("PO #") + J(order)["poNumber"].str());
    number->setObjectName(QStringLiteral("poNumber"));
    detailHead(*this, layout, [this] { closeDetail(); }, number, status, QStringLiteral("orderStatus"), m_error);
    QStringList lines = {QStringLiteral("Supplier: ") + J(order)["supplierName"].str(),
                         QStringLiteral("Requested By: ") + J(order)["requestedByName"].str(),
                         QStringLiteral("Total: ") + money(order, "totalAmount")};
    // These facts appear only once the order has them; a draft without notes shows just the three
    // lines above.
    if (J(order)["approvedByName"].has())
        lines << QStringLiteral("Approved By: ") + J(order)["approvedByName"].str();
    if (J(order)["approvedAt"].has())
        lines << QStringLiteral("Approved: ") + jd(jf(order, "approvedAt"));
    if (J(order)["orderedAt"].has())
        lines << QStringLiteral("Ordered: ") + jd(jf(order, "orderedAt"));
    if (J(order)["notes"].has())
        lines << QStringLiteral("Notes: ") + J(order)["notes"].str();
    layout->addWidget(factsCard(lines, QStringLiteral("orderFacts")));

    const auto actions = actionsFor(status);
    if (!actions.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (const auto &[label, next] : actions) {
            QPushButton *b = nullptr;
            if (next.isEmpty()) {
                b = btn(label, [this] { spawn(this, _receive()); },
                        BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Box, KitColors::white)});
                // Ties the button to the receipt guard. The view can be rebuilt while a receipt is
                // still running, for example by the reload after it, and the new button has to
                // follow the same guard as the one it replaces.
                m_receiving.add(b);
            } else {
                const QString to = next;
                b = btn(label, [this, id, to] { spawn(this, _status(id, to)); },
                        BtnOptions{.primary = to != QLatin1String("CANCELLED"), .danger = to == QLatin1String("CANCELLED")});
            }
            b->setObjectName(QStringLiteral("action:") + label);
            row->addWidget(b);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }

    layout->addWidget(heading(QStringLiteral("Order Items")));
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [](const json::object &l) {
        // A line without an item name shows its item id, so the row can still be told apart.
        return J(l)["itemName"].has() ? J(l)["itemName"].str() : J(l)["itemId"].str();
    }};
    columns << Column{.header = QStringLiteral("Qty Ordered"), .flex = 2, .text = [](const json::object &l) { return J(l)["qtyOrdered"].str(); }};
    columns << Column{.header = QStringLiteral("Qty Received"), .flex = 2, .text = [](const json::object &l) {
        // Received over ordered: 4 of 10 shows as "4/10".
        return J(l)["qtyReceived"].str() + QLatin1Char('/') + J(l)["qtyOrdered"].str();
    }, .kind = CellKind::Badge, .badgeColors = plainBadge};
    columns << Column{.header = QStringLiteral("Unit Cost"), .flex = 2, .text = [](const json::object &l) { return money(l, "unitCost"); }};
    columns << Column{.header = QStringLiteral("Total"), .flex = 2, .text = [](const json::object &l) { return money(l, "totalCost"); }};
    RecordsTable *t = table(columns, jl(jf(order, "items")));
    t->setObjectName(QStringLiteral("orderLines"));
    t->setFitToRows(true);
    layout->addWidget(t);

    const Records grns = jl(jf(order, "grns"));
    // An order without receipts gets no heading; otherwise there is one card per goods received
    // note, in the order the backend sent them.
    if (!grns.empty()) {
        layout->addWidget(heading(QStringLiteral("Goods Received Notes")));
        for (const json::object &grn : grns) {
            auto *inner = new QWidget;
            auto *lines2 = new QVBoxLayout(inner);
            lines2->setContentsMargins(14, 10, 14, 10);
            lines2->setSpacing(2);
            QLabel *title = kitText(clipText(QStringLiteral("GRN #") + J(grn)["grnNumber"].str() + QStringLiteral("  ·  ")
                                             + jd(jf(grn, "receivedAt"))), TextRole::Value);
            title->setObjectName(QStringLiteral("grnTitle"));
            lines2->addWidget(title);
            if (J(grn)["notes"].has())
                lines2->addWidget(grey(J(grn)["notes"].str()));
            layout->addWidget(webCard(inner));
        }
    }
    layout->addStretch(1);
    return view;
}
