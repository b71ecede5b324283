// The pharmacy's supply tabs.
#include "screens/pharmacy/pharmacy_purchase_orders.h"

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

namespace {

// A record's value as text; "—" when absent.
QString orDash(const json::object &record, const char *key)
{
    return J(record)[key].has() ? J(record)[key].str() : QStringLiteral("—");
}

QString money(const json::object &record, const char *key) { return jfmt(jmoney(jf(record, key))) + QStringLiteral(" UGX"); }

QPair<QColor, QColor> plainBadge(const json::object &) { return {KitColors::white, KitColors::ink}; }

// The supplier register and the item catalogue, read the same way by both tabs that name
// suppliers and items. Each await is guarded against the screen the calls go through.
QCoro::Task<SupplyLists> supplyLists(WebKit &kit)
{
    SupplyLists lists;
    auto supplierCall = guarded(kit.screen(), kit.call(QStringLiteral("GET"), ApiPath("/api/suppliers")));
    lists.suppliers = rows(co_await std::move(supplierCall));
    auto itemsCall = guarded(kit.screen(), kit.call(QStringLiteral("GET"), ApiPath("/api/items")));
    lists.catalogue = rows(co_await std::move(itemsCall));
    co_return lists;
}

QLabel *grey(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::Hint);
    label->setWordWrap(true);
    return label;
}

QLabel *bold(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::CardTitle);
    return label;
}

// Drop-down options of the catalogue: the empty value first, then "name (sku)" per item.
Options itemOptions(const Records &catalogue)
{
    Options options = {{QString(), QStringLiteral("Select item")}};
    for (const json::object &item : catalogue)
        options << QPair<QString, QString>(J(item)["id"].str(),
                                           J(item)["name"].str() + QStringLiteral(" (") + J(item)["sku"].str() + QLatin1Char(')'));
    return options;
}

// A form field kept across the dialog's redraws; a change redraws when `redrawOnChange`.
void wire(TextField *field, const std::function<void()> &redrawDialog)
{
    if (!field || field->property("wired").toBool())
        return;
    field->setProperty("wired", true);
    QObject::connect(field, &TextField::textChanged, field, [redrawDialog] { redrawDialog(); });
}

void dropUnplaced(const QList<QPointer<TextField>> &fields)
{
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

} // namespace

// ---- Suppliers ------------------------------------------------------------------------------------

PharmacySuppliers::PharmacySuppliers(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    redraw();
    spawn(this, _load());
}

bool PharmacySuppliers::isActive(const json::object &supplier)
{
    const json::value *v = jf(supplier, "isActive");
    return v && v->is_bool() && v->as_bool();
}

qint64 PharmacySuppliers::wholeOr0(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

json::object PharmacySuppliers::linkBody(const QString &itemId, const QString &unitCost, const QString &leadTime)
{
    return json::object{{"itemId", itemId.toStdString()}, {"unitCost", wholeOr0(unitCost)}, {"leadTimeDays", wholeOr0(leadTime)}};
}

QString PharmacySuppliers::itemName(const json::object &link) const
{
    const QString id = J(link)["itemId"].str();
    for (const json::object &item : m_catalogue)
        if (J(item)["id"].str() == id) {
            const QString name = J(item)["name"].str();
            return name.isEmpty() ? id : name;
        }
    return id;
}

QCoro::Task<void> PharmacySuppliers::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto load = outcome(this, supplyLists(*this));
    Outcome<SupplyLists> got = co_await std::move(load);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.failure) {
        m_error = failureText(got.failure);
    } else {
        m_suppliers = std::move(got.value->suppliers);
        m_catalogue = std::move(got.value->catalogue);
        m_error.reset();
    }
    redraw();
}

QCoro::Task<void> PharmacySuppliers::_open(std::optional<json::object> supplier)
{
    m_open = supplier;
    m_links.clear();
    const LoadTicket::Ticket ticket = m_linkLoads.take();
    redraw();
    if (!supplier)
        co_return;
    const QString id = J(*supplier)["id"].str();
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/suppliers/{}/items", id)));
    Outcome<json::object> got = co_await std::move(load);
    // Another supplier's links never show here: the reply counts only while its supplier is open
    // and no later link load has started.
    if (!m_linkLoads.isNewest(ticket) || !m_open || J(*m_open)["id"].str() != id)
        co_return;
    if (got.value)
        m_links = rows(*got.value);
    redraw();
}

QCoro::Task<void> PharmacySuppliers::_add()
{
    const QStringList labels = {QStringLiteral("Name *"), QStringLiteral("Contact Person"), QStringLiteral("Email"),
                                QStringLiteral("Phone"), QStringLiteral("Address"), QStringLiteral("Payment Terms")};
    static const char *keys[] = {"name", "contactPerson", "email", "phone", "address", "paymentTerms"};
    auto fields = std::make_shared<QList<QPointer<TextField>>>();
    for (int i = 0; i < 6; ++i) {
        TextField *f = tf(TfOptions{.hint = i == 5 ? QStringLiteral("e.g., Net 30") : QString()});
        f->setObjectName(QLatin1String(keys[i]));
        fields->append(f);
    }
    BodyBuilder body = [this, fields, labels](std::function<void()> redrawDialog) -> QWidget * {
        wire(fields->value(0), redrawDialog);
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grey(QStringLiteral("Register a new supplier")));
        for (int i = 0; i < 6; ++i) {
            layout->addWidget(lbl(labels[i]));
            if (TextField *f = fields->value(i))
                layout->addWidget(f);
        }
        return box;
    };
    Action save = [this, fields]() -> QCoro::Task<void> {
        json::object payload;
        for (int i = 0; i < 6; ++i) {
            const QPointer<TextField> &f = fields->at(i);
            payload[keys[i]] = (f ? f->text().trimmed() : QString()).toStdString();
        }
        auto writing = guarded(this, runHeld(m_saving, [this, payload]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/suppliers"), json::value(payload));
            co_await std::move(posting);
        }, QStringLiteral("Supplier added")));
        if (co_await std::move(writing)) {
            auto reload = guarded(this, _load());
            co_await std::move(reload);
        }
    };
    auto enabled = [fields] { return fields->value(0) && !fields->value(0)->text().trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Add Supplier"), body, QStringLiteral("Add Supplier"), save,
                                      DialogOptions{.enabled = enabled, .width = 440, .awaitAction = true}));
    co_await std::move(shown);
    dropUnplaced(*fields);
}

QCoro::Task<void> PharmacySuppliers::_toggle(json::object supplier)
{
    const QString id = J(supplier)["id"].str();
    const json::object payload{{"isActive", !isActive(supplier)}};
    auto writing = guarded(this, runHeld(m_saving, [this, id, payload]() -> QCoro::Task<void> {
        auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/suppliers/{}", id), json::value(payload));
        co_await std::move(patching);
    }, QStringLiteral("Supplier updated")));
    if (co_await std::move(writing)) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
}

QCoro::Task<void> PharmacySuppliers::_delete(json::object supplier)
{
    const QString id = J(supplier)["id"].str();
    const QString name = J(supplier)["name"].str();
    BodyBuilder body = [name](std::function<void()>) -> QWidget * { return grey(QStringLiteral("Delete ") + name + QLatin1Char('?')); };
    Action confirm = [this, id]() -> QCoro::Task<void> {
        auto writing = guarded(this, runHeld(m_saving, [this, id]() -> QCoro::Task<void> {
            auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/suppliers/{}", id));
            co_await std::move(deleting);
        }, QStringLiteral("Supplier deleted")));
        if (co_await std::move(writing)) {
            auto reload = guarded(this, _load());
            co_await std::move(reload);
        }
    };
    auto shown = guarded(this, dialog(QStringLiteral("Delete supplier"), body, QStringLiteral("Delete"), confirm,
                                      DialogOptions{.destructive = true, .awaitAction = true}));
    co_await std::move(shown);
}

QCoro::Task<void> PharmacySuppliers::_link()
{
    if (!m_open)
        co_return;
    const json::object supplier = *m_open;
    const QString supplierId = J(supplier)["id"].str();
    auto itemId = std::make_shared<QString>();
    QPointer<TextField> cost = tf(TfOptions{.number = true});
    cost->setObjectName(QStringLiteral("unitCost"));
    cost->setText(QStringLiteral("0"));
    QPointer<TextField> lead = tf(TfOptions{.number = true});
    lead->setObjectName(QStringLiteral("leadTime"));
    lead->setText(QStringLiteral("0"));
    const Options options = itemOptions(m_catalogue);
    BodyBuilder body = [this, itemId, cost, lead, options](std::function<void()> redrawDialog) -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lbl(QStringLiteral("Item")));
        QComboBox *pick = dd(*itemId, options, [itemId, redrawDialog](std::optional<QString> v) {
            *itemId = v.value_or(QString());
            redrawDialog();
        });
        pick->setObjectName(QStringLiteral("item"));
        layout->addWidget(pick);
        layout->addWidget(lbl(QStringLiteral("Unit Cost (UGX)")));
        if (cost)
            layout->addWidget(cost);
        layout->addWidget(lbl(QStringLiteral("Lead Time (days)")));
        if (lead)
            layout->addWidget(lead);
        return box;
    };
    Action confirm = [this, itemId, cost, lead, supplier, supplierId]() -> QCoro::Task<void> {
        const json::object payload = linkBody(*itemId, cost ? cost->text() : QString(), lead ? lead->text() : QString());
        auto writing = guarded(this, runHeld(m_saving, [this, supplierId, payload]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/suppliers/{}/items", supplierId), json::value(payload));
            co_await std::move(posting);
        }, QStringLiteral("Item linked")));
        // The links are reloaded only while that supplier is still the one open.
        if (co_await std::move(writing) && m_open && J(*m_open)["id"].str() == supplierId) {
            auto reopen = guarded(this, _open(supplier));
            co_await std::move(reopen);
        }
    };
    auto shown = guarded(this, dialog(QStringLiteral("Link Item to Supplier"), body, QStringLiteral("Link"), confirm,
                                      DialogOptions{.enabled = [itemId] { return !itemId->isEmpty(); }, .width = 440,
                                                    .awaitAction = true}));
    co_await std::move(shown);
    dropUnplaced({cost, lead});
}

QCoro::Task<void> PharmacySuppliers::_unlink(QString linkId)
{
    if (!m_open)
        co_return;
    const json::object supplier = *m_open;
    const QString supplierId = J(supplier)["id"].str();
    auto writing = guarded(this, runHeld(m_saving, [this, linkId]() -> QCoro::Task<void> {
        auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/supplier-items/{}", linkId));
        co_await std::move(deleting);
    }, QStringLiteral("Item unlinked")));
    if (co_await std::move(writing) && m_open && J(*m_open)["id"].str() == supplierId) {
        auto reopen = guarded(this, _open(supplier));
        co_await std::move(reopen);
    }
}

void PharmacySuppliers::redraw()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    m_body = swapView(m_page, m_body, m_open ? detailView() : listView(), 1);
}

QWidget *PharmacySuppliers::listView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("supplierList"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QPushButton *add = btn(QStringLiteral("Add Supplier"), [this] { spawn(this, _add()); },
                           BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("addSupplier"));
    layout->addLayout(titleRow(QStringLiteral("Suppliers"), QString::number(m_suppliers.size()) + QStringLiteral(" registered suppliers"), {add}));
    layout->addWidget(messageBar(m_error));
    if (m_suppliers.empty()) {
        QLabel *empty = center(QStringLiteral("No suppliers yet"));
        empty->setObjectName(QStringLiteral("noSuppliers"));
        layout->addWidget(empty);
    } else {
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("Name"), .flex = 3, .text = [](const json::object &s) { return J(s)["name"].str(); }};
        columns << Column{.header = QStringLiteral("Contact"), .flex = 3, .text = [](const json::object &s) { return orDash(s, "contactPerson"); }};
        columns << Column{.header = QStringLiteral("Phone"), .flex = 2, .text = [](const json::object &s) { return orDash(s, "phone"); }};
        columns << Column{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &s) {
            return isActive(s) ? QStringLiteral("Active") : QStringLiteral("Inactive");
        }, .kind = CellKind::Badge, .badgeColors = plainBadge};
        // Painted in the row's height, so the buttons keep within their row's lines.
        columns << Column{.header = QString(), .flex = 2, .text = [](const json::object &s) {
            return isActive(s) ? QStringLiteral("Deactivate") : QStringLiteral("Activate");
        }, .kind = CellKind::Button, .onPress = [this](int, const json::object &s) { spawn(this, _toggle(s)); }};
        columns << Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Delete"); },
                          .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
                          .kind = CellKind::IconButton, .onPress = [this](int, const json::object &s) { spawn(this, _delete(s)); },
                          .icon = Icon::Trash};
        RecordsTable *t = table(columns, m_suppliers, TableOptions{.onTap = [this](int row) {
            if (row >= 0 && size_t(row) < m_suppliers.size())
                spawn(this, _open(m_suppliers[size_t(row)]));
        }});
        t->setObjectName(QStringLiteral("suppliers"));
        t->setFitToRows(true);
        layout->addWidget(t);
    }
    layout->addStretch(1);
    return view;
}

QWidget *PharmacySuppliers::detailView()
{
    const json::object &supplier = *m_open;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("supplierDetail"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *head = new QHBoxLayout;
    QPushButton *back = btn(QStringLiteral("Back"), [this] { spawn(this, _open(std::nullopt)); },
                            BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("back"));
    head->addWidget(back);
    QLabel *name = bold(J(supplier)["name"].str());
    name->setObjectName(QStringLiteral("supplierName"));
    head->addWidget(name);
    QLabel *badge = webBadge(isActive(supplier) ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    badge->setObjectName(QStringLiteral("supplierStatus"));
    head->addWidget(badge);
    head->addStretch(1);
    layout->addLayout(head);
    layout->addWidget(messageBar(m_error));

    auto *facts = new QWidget;
    auto *factLines = new QVBoxLayout(facts);
    factLines->setContentsMargins(16, 14, 16, 14);
    factLines->setSpacing(6);
    const QList<QPair<QString, const char *>> lines = {{QStringLiteral("Contact"), "contactPerson"}, {QStringLiteral("Email"), "email"},
                                                       {QStringLiteral("Phone"), "phone"}, {QStringLiteral("Address"), "address"},
                                                       {QStringLiteral("Payment Terms"), "paymentTerms"}};
    for (const auto &[label, key] : lines)
        factLines->addWidget(kitText(clipText(label + QStringLiteral(": ") + orDash(supplier, key)), TextRole::Body));
    QFrame *card = webCard(facts);
    card->setObjectName(QStringLiteral("supplierFacts"));
    layout->addWidget(card);

    auto *linkHead = new QHBoxLayout;
    linkHead->addWidget(kitText(QStringLiteral("Linked Items — Items this supplier can provide"), TextRole::CardTitle), 1);
    QPushButton *link = btn(QStringLiteral("Link Item"), [this] { spawn(this, _link()); },
                            BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    link->setObjectName(QStringLiteral("linkItem"));
    linkHead->addWidget(link);
    layout->addLayout(linkHead);
    if (m_links.empty()) {
        QLabel *empty = center(QStringLiteral("No items linked"));
        empty->setObjectName(QStringLiteral("noLinks"));
        layout->addWidget(empty);
    } else {
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [this](const json::object &l) { return itemName(l); }};
        columns << Column{.header = QStringLiteral("Unit Cost"), .flex = 2, .text = [](const json::object &l) { return money(l, "unitCost"); }};
        columns << Column{.header = QStringLiteral("Lead Time"), .flex = 2, .text = [](const json::object &l) {
            return jn(jf(l, "leadTimeDays")) > 0 ? J(l)["leadTimeDays"].str() + QStringLiteral(" days") : QStringLiteral("—");
        }};
        columns << Column{.header = QStringLiteral("Preferred"), .flex = 2, .text = [](const json::object &l) {
            const json::value *v = jf(l, "isPreferred");
            return v && v->is_bool() && v->as_bool() ? QStringLiteral("Preferred") : QStringLiteral("—");
        }};
        columns.last().kind = CellKind::Badge;
        columns.last().badgeColors = [](const json::object &l) {
            const json::value *v = jf(l, "isPreferred");
            return v && v->is_bool() && v->as_bool() ? QPair<QColor, QColor>(KitColors::Tones::green.bg, KitColors::Tones::green.fg)
                                                     : QPair<QColor, QColor>(KitColors::white, KitColors::grey);
        };
        columns << Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QString(); },
                          .widget = [this](const json::object &l) -> QWidget * {
            const QString linkId = J(l)["id"].str();
            QPushButton *remove = btn(QString(), [this, linkId] { spawn(this, _unlink(linkId)); },
                                      BtnOptions{.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
            remove->setObjectName(QStringLiteral("unlink"));
            remove->setToolTip(QStringLiteral("Unlink"));
            remove->setAccessibleName(QStringLiteral("Unlink"));
            return remove;
        }};
        RecordsTable *t = table(columns, m_links);
        t->setObjectName(QStringLiteral("links"));
        t->setFitToRows(true);
        layout->addWidget(t);
    }
    layout->addStretch(1);
    return view;
}

// ---- Purchase orders ------------------------------------------------------------------------------

namespace {

QString spaced(const QString &code)
{
    QString text = code;
    return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

const QStringList &PharmacyPurchaseOrders::statuses()
{
    static const QStringList codes = {QStringLiteral("DRAFT"),   QStringLiteral("PENDING_APPROVAL"),   QStringLiteral("APPROVED"),
                                      QStringLiteral("ORDERED"), QStringLiteral("PARTIALLY_RECEIVED"), QStringLiteral("RECEIVED"),
                                      QStringLiteral("CANCELLED")};
    return codes;
}

PharmacyPurchaseOrders::PharmacyPurchaseOrders(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    redraw();
    spawn(this, _load());
}

void PharmacyPurchaseOrders::setFilter(const QString &status)
{
    m_filter = status;
    redraw();
}

void PharmacyPurchaseOrders::closeDetail()
{
    m_open.reset();
    m_openLoads.dropAll();
    redraw();
}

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
    return {cancel};
}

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

json::array PharmacyPurchaseOrders::receiptLines(const Records &orderLines, const QList<ReceiptEntry> &entries)
{
    json::array lines;
    for (size_t i = 0; i < orderLines.size() && qsizetype(i) < entries.size(); ++i) {
        const ReceiptEntry &entry = entries[qsizetype(i)];
        const qint64 qty = PharmacySuppliers::wholeOr0(entry.qty);
        if (qty <= 0 || entry.batch.trimmed().isEmpty())
            continue;
        const json::object &line = orderLines[i];
        auto copy = [&line](const char *key) { return jf(line, key) ? *jf(line, key) : json::value(); };
        json::object out;
        out["purchaseOrderItemId"] = copy("id");
        out["itemId"] = copy("itemId");
        out["itemName"] = copy("itemName");
        out["qtyOrdered"] = copy("qtyOrdered");
        out["qtyReceived"] = qty;
        out["batchNo"] = entry.batch.trimmed().toStdString();
        out["expiryDate"] = entry.expiry.trimmed().toStdString();
        lines.push_back(std::move(out));
    }
    return lines;
}

QString PharmacyPurchaseOrders::remaining(const json::object &orderLine)
{
    const double left = jn(jf(orderLine, "qtyOrdered")) - jn(jf(orderLine, "qtyReceived"));
    QString text = QString::number(left, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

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
    const LoadTicket::Ticket ticket = m_loads.take();
    auto load = outcome(this, fetch());
    Outcome<Loaded> got = co_await std::move(load);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.failure) {
        m_error = failureText(got.failure);
    } else {
        m_orders = std::move(got.value->orders);
        m_suppliers = std::move(got.value->lists.suppliers);
        m_catalogue = std::move(got.value->lists.catalogue);
        m_error.reset();
    }
    redraw();
}

QCoro::Task<void> PharmacyPurchaseOrders::_open(QString id)
{
    const LoadTicket::Ticket ticket = m_openLoads.take();
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/purchase-orders/{}", id)));
    Outcome<json::object> got = co_await std::move(load);
    if (!m_openLoads.isNewest(ticket))
        co_return;
    if (got.failure) {
        toast(failureText(got.failure));
        co_return;
    }
    m_open = std::move(*got.value);
    redraw();
}

QCoro::Task<void> PharmacyPurchaseOrders::_status(QString id, QString status)
{
    const json::object payload{{"status", status.toStdString()}};
    auto writing = guarded(this, runHeld(m_saving, [this, id, payload]() -> QCoro::Task<void> {
        auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/purchase-orders/{}/status", id), json::value(payload));
        co_await std::move(patching);
    }, QStringLiteral("PO status updated to ") + status));
    if (!co_await std::move(writing))
        co_return;
    spawn(this, _load());
    if (m_open)
        spawn(this, _open(id));
}

QCoro::Task<void> PharmacyPurchaseOrders::_create()
{
    struct Line
    {
        QString itemId;
        QPointer<TextField> qty;
        QPointer<TextField> cost;
    };
    auto supplierId = std::make_shared<QString>();
    auto lines = std::make_shared<QList<Line>>();
    auto gone = std::make_shared<QList<QPointer<TextField>>>(); // removed lines' fields, freed at the end
    QPointer<TextField> notes = tf();
    notes->setObjectName(QStringLiteral("notes"));
    Options suppliers = {{QString(), QStringLiteral("Select supplier")}};
    for (const json::object &s : m_suppliers)
        if (PharmacySuppliers::isActive(s))
            suppliers << QPair<QString, QString>(J(s)["id"].str(), J(s)["name"].str());
    const Options items = itemOptions(m_catalogue);
    auto newLine = [this, lines] {
        TextField *qty = tf(TfOptions{.hint = QStringLiteral("Qty"), .number = true});
        TextField *cost = tf(TfOptions{.hint = QStringLiteral("Unit Cost"), .number = true});
        lines->append(Line{QString(), qty, cost});
    };
    newLine();
    BodyBuilder body = [this, supplierId, lines, gone, notes, suppliers, items, newLine](std::function<void()> redrawDialog) -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grey(QStringLiteral("Select supplier and add items")));
        layout->addWidget(lbl(QStringLiteral("Supplier *")));
        QComboBox *pick = dd(*supplierId, suppliers, [supplierId, redrawDialog](std::optional<QString> v) {
            *supplierId = v.value_or(QString());
            redrawDialog();
        });
        pick->setObjectName(QStringLiteral("supplier"));
        layout->addWidget(pick);
        layout->addWidget(lbl(QStringLiteral("Notes")));
        if (notes)
            layout->addWidget(notes);
        layout->addWidget(lbl(QStringLiteral("Items")));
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
            if (lines->size() >= 2) {
                QPushButton *remove = btn(QString(), [lines, gone, i, redrawDialog] {
                    if (i < lines->size()) {
                        const Line removed = lines->takeAt(i);
                        *gone << removed.qty << removed.cost;
                        for (const QPointer<TextField> &f : {removed.qty, removed.cost})
                            if (f) {
                                f->hide();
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
        QPushButton *more = btn(QStringLiteral("+ Add Item"), [newLine, redrawDialog] {
            newLine();
            redrawDialog();
        });
        more->setObjectName(QStringLiteral("addLine"));
        layout->addWidget(more, 0, Qt::AlignLeft);
        return box;
    };
    Action confirm = [this, supplierId, lines, notes]() -> QCoro::Task<void> {
        QList<DraftLine> draft;
        for (const Line &l : *lines)
            draft << DraftLine{l.itemId, l.qty ? l.qty->text() : QString(), l.cost ? l.cost->text() : QString()};
        const json::object payload = createBody(*supplierId, notes ? notes->text() : QString(), draft);
        auto writing = guarded(this, runHeld(m_saving, [this, payload]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/purchase-orders"), json::value(payload));
            co_await std::move(posting);
        }, QStringLiteral("Purchase order created")));
        if (co_await std::move(writing)) {
            auto reload = guarded(this, _load());
            co_await std::move(reload);
        }
    };
    auto shown = guarded(this, dialog(QStringLiteral("Create Purchase Order"), body, QStringLiteral("Create Purchase Order"), confirm,
                                      DialogOptions{.enabled = [supplierId] { return !supplierId->isEmpty(); }, .width = 560,
                                                    .awaitAction = true}));
    co_await std::move(shown);
    QList<QPointer<TextField>> fields = *gone;
    fields << notes;
    for (const Line &l : *lines)
        fields << l.qty << l.cost;
    dropUnplaced(fields);
}

QCoro::Task<void> PharmacyPurchaseOrders::_receive()
{
    if (!m_open)
        co_return;
    // From the button to the reload after the receipt, the order's "Receive Goods" stays off: a
    // second receipt of the same goods would stock them twice.
    std::optional<BusyGuard::Hold> hold = m_receiving.tryHold();
    if (!hold)
        co_return;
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
    for (size_t i = 0; i < orderLines.size(); ++i) {
        TextField *qty = tf(TfOptions{.hint = QStringLiteral("Qty Received"), .number = true});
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
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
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
        if (lines.empty()) {
            toast(QStringLiteral("No items to receive"));
        } else {
            const json::object payload{{"items", lines}};
            auto sent = guarded(this, run([this, orderId, payload]() -> QCoro::Task<void> {
                auto posting = call(QStringLiteral("POST"), ApiPath("/api/purchase-orders/{}/receive", orderId), json::value(payload));
                co_await std::move(posting);
            }, QStringLiteral("Goods received successfully")));
            if (co_await std::move(sent)) {
                // The list and the order reload side by side; the button comes back with them.
                auto list = guarded(this, _load());
                auto detail = guarded(this, _open(orderId));
                co_await std::move(list);
                co_await std::move(detail);
            }
        }
    }
    hold.reset();
    redraw();
}

void PharmacyPurchaseOrders::redraw()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    m_body = swapView(m_page, m_body, m_open ? detailView() : listView(), 1);
}

QWidget *PharmacyPurchaseOrders::listView()
{
    const Records shown = shownOrders();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("orderList"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QPushButton *create = btn(QStringLiteral("Create PO"), [this] { spawn(this, _create()); },
                              BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    create->setObjectName(QStringLiteral("createPo"));
    layout->addLayout(titleRow(QStringLiteral("Purchase Orders"), QString::number(shown.size()) + QStringLiteral(" orders"), {create}));
    layout->addWidget(messageBar(m_error));
    QList<QWidget *> filters;
    for (const QString &code : QStringList{QStringLiteral("ALL")} + statuses()) {
        const bool current = code == m_filter;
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

QWidget *PharmacyPurchaseOrders::detailView()
{
    const json::object &order = *m_open;
    const QString id = J(order)["id"].str();
    const QString status = J(order)["status"].str();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("orderDetail"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *head = new QHBoxLayout;
    QPushButton *back = btn(QStringLiteral("Back"), [this] { closeDetail(); },
                            BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("back"));
    head->addWidget(back);
    QLabel *number = bold(QStringLiteral("PO #") + J(order)["poNumber"].str());
    number->setObjectName(QStringLiteral("poNumber"));
    head->addWidget(number);
    QLabel *badge = webBadge(status);
    badge->setObjectName(QStringLiteral("orderStatus"));
    head->addWidget(badge);
    head->addStretch(1);
    layout->addLayout(head);
    layout->addWidget(messageBar(m_error));

    auto *facts = new QWidget;
    auto *factLines = new QVBoxLayout(facts);
    factLines->setContentsMargins(16, 14, 16, 14);
    factLines->setSpacing(6);
    QStringList lines = {QStringLiteral("Supplier: ") + J(order)["supplierName"].str(),
                         QStringLiteral("Requested By: ") + J(order)["requestedByName"].str(),
                         QStringLiteral("Total: ") + money(order, "totalAmount")};
    if (J(order)["approvedByName"].has())
        lines << QStringLiteral("Approved By: ") + J(order)["approvedByName"].str();
    if (J(order)["approvedAt"].has())
        lines << QStringLiteral("Approved: ") + jd(jf(order, "approvedAt"));
    if (J(order)["orderedAt"].has())
        lines << QStringLiteral("Ordered: ") + jd(jf(order, "orderedAt"));
    if (J(order)["notes"].has())
        lines << QStringLiteral("Notes: ") + J(order)["notes"].str();
    for (const QString &line : lines)
        factLines->addWidget(kitText(clipText(line), TextRole::Body));
    QFrame *card = webCard(facts);
    card->setObjectName(QStringLiteral("orderFacts"));
    layout->addWidget(card);

    const auto actions = actionsFor(status);
    if (!actions.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (const auto &[label, next] : actions) {
            QPushButton *b = nullptr;
            if (next.isEmpty()) {
                b = btn(label, [this] { spawn(this, _receive()); },
                        BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Box, KitColors::white)});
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
        return J(l)["itemName"].has() ? J(l)["itemName"].str() : J(l)["itemId"].str();
    }};
    columns << Column{.header = QStringLiteral("Qty Ordered"), .flex = 2, .text = [](const json::object &l) { return J(l)["qtyOrdered"].str(); }};
    columns << Column{.header = QStringLiteral("Qty Received"), .flex = 2, .text = [](const json::object &l) {
        return J(l)["qtyReceived"].str() + QLatin1Char('/') + J(l)["qtyOrdered"].str();
    }, .kind = CellKind::Badge, .badgeColors = plainBadge};
    columns << Column{.header = QStringLiteral("Unit Cost"), .flex = 2, .text = [](const json::object &l) { return money(l, "unitCost"); }};
    columns << Column{.header = QStringLiteral("Total"), .flex = 2, .text = [](const json::object &l) { return money(l, "totalCost"); }};
    RecordsTable *t = table(columns, jl(jf(order, "items")));
    t->setObjectName(QStringLiteral("orderLines"));
    t->setFitToRows(true);
    layout->addWidget(t);

    const Records grns = jl(jf(order, "grns"));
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

// ---- Reorder alerts -------------------------------------------------------------------------------

PharmacyReorder::PharmacyReorder(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    m_page->addLayout(titleRow(QStringLiteral("Reorder Alerts"), QStringLiteral("Items below their configured reorder level at your site"),
                               {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    redraw();
    spawn(this, _load());
}

QCoro::Task<void> PharmacyReorder::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto load = outcome(this, fetch());
    Outcome<json::object> got = co_await std::move(load);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (applyRows(std::move(got), m_alerts, m_message))
        m_loaded = true;
    redraw();
}

QCoro::Task<json::object> PharmacyReorder::fetch()
{
    auto siteCall = guarded(this, firstSiteId(api()));
    const QString siteId = co_await std::move(siteCall);
    auto alertsCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/inventory/reorder-alerts"),
                                         Query().add(QStringLiteral("site_id"), siteId)));
    co_return co_await std::move(alertsCall);
}

void PharmacyReorder::redraw()
{
    m_messageBar->setMessage(m_message);
    if (m_body) {
        m_page->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (!m_alerts.empty()) {
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [](const json::object &a) { return J(a)["name"].str(); }};
        columns << Column{.header = QStringLiteral("SKU"), .flex = 2, .text = [](const json::object &a) { return J(a)["sku"].str(); }};
        columns << Column{.header = QStringLiteral("Current Stock"), .flex = 2,
                          .text = [](const json::object &a) { return J(a)["current_stock"].str(); }, .kind = CellKind::Badge,
                          .badgeColors = [](const json::object &) {
                              return QPair<QColor, QColor>(KitColors::Tones::red.bg, KitColors::Tones::red.fg);
                          }};
        columns << Column{.header = QStringLiteral("Reorder Level"), .flex = 2,
                          .text = [](const json::object &a) { return J(a)["reorder_level"].str(); }};
        columns << Column{.header = QStringLiteral("Suggested Qty"), .flex = 2, .text = [](const json::object &a) {
            return J(a)["reorder_qty"].has() ? J(a)["reorder_qty"].str() : J(a)["reorder_level"].str();
        }, .kind = CellKind::Badge, .badgeColors = [](const json::object &) {
            return QPair<QColor, QColor>(KitColors::white, KitColors::ink);
        }};
        RecordsTable *t = table(columns, m_alerts);
        t->setObjectName(QStringLiteral("alerts"));
        t->setFitToRows(true);
        m_body = t;
    } else if (m_loaded) {
        QLabel *clear = center(QStringLiteral("All items are above reorder levels"));
        clear->setObjectName(QStringLiteral("allClear"));
        m_body = clear;
    }
    if (m_body) {
        m_page->insertWidget(m_page->indexOf(m_messageBar) + 1, m_body);
        m_body->show();
    }
}
