// The supplier register and its linked items.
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

// Draws the supplier register as a list or, while m_open holds a supplier, as that supplier's
// detail with its linked items. The first drawing comes before the load, from empty lists; redraw
// later rebuilds the view from the members. Writes go through writeThenReload under m_saving:
// adding, toggling and deleting then reload the register, while linking and unlinking reopen the
// supplier to fetch its links again. Two tickets keep the replies apart, m_loads for the register
// and catalogue and m_linkLoads for the links, so a newer load of one kind does not discard a
// reply of the other.
PharmacySuppliers::PharmacySuppliers(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    redraw();
    spawn(this, _load());
}

// A missing isActive, or one that is not a boolean, counts as inactive: the text "true" would show
// as Inactive and offer Activate.
bool PharmacySuppliers::isActive(const json::object &supplier)
{
    const json::value *v = jf(supplier, "isActive");
    return v && v->is_bool() && v->as_bool();
}

// Surrounding spaces are dropped, so " 12 " gives 12. A figure too large for 64 bits fails the
// conversion and gives 0, while a minus sign is accepted: "-3" gives -3.
qint64 PharmacySuppliers::wholeOr0(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The amounts go out as JSON numbers, not text: "1500" and "7" give unitCost 1500 and leadTimeDays
// 7. A blank field is sent as 0.
json::object PharmacySuppliers::linkBody(const QString &itemId, const QString &unitCost, const QString &leadTime)
{
    return json::object{{"itemId", itemId.toStdString()}, {"unitCost", wholeOr0(unitCost)}, {"leadTimeDays", wholeOr0(leadTime)}};
}

// Scans the catalogue from its start on each call and stops at the first matching id. An item
// found with a blank name also falls back to the id, so its cell is not left empty.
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

// Both lists are replaced together once both requests have succeeded, so a failure in either keeps
// the old pair and sets m_error. m_open is a separate copy and is not refreshed here.
QCoro::Task<void> PharmacySuppliers::_load()
{
    auto load = applyNewest<SupplyLists>(this, m_loads, supplyLists(*this), m_error, [this](SupplyLists &lists) {
        m_suppliers = std::move(lists.suppliers);
        m_catalogue = std::move(lists.catalogue);
    });
    // False means a newer load has started; drawing is left to that one.
    if (co_await std::move(load))
        redraw();
}

// Draws at once with the supplier's facts and no links, then again when the links arrive. Linking
// and unlinking also call it, with the supplier already open, to refresh the links.
QCoro::Task<void> PharmacySuppliers::_open(std::optional<json::object> supplier)
{
    m_open = supplier;
    // Cleared before the first drawing, or the previous supplier's links would show under the new
    // name until the reply came.
    m_links.clear();
    // Taken even when going back to the list, so that a links reply still on its way is no longer
    // the newest and is dropped.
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

// The six fields are made once, outside the dialog's body, because the body is built again on a
// redraw and fields made there would lose the typed text. The callbacks share them as QPointers,
// which read as null once a field is destroyed.
QCoro::Task<void> PharmacySuppliers::_add()
{
    const QStringList labels = {QStringLiteral("Name *"), QStringLiteral("Contact Person"), QStringLiteral("Email"),
                                QStringLiteral("Phone"), QStringLiteral("Address"), QStringLiteral("Payment Terms")};
    // Static, so the lambdas below can use it without a capture. Its order must match labels:
    // index 3 is both "Phone" and "phone".
    static const char *keys[] = {"name", "contactPerson", "email", "phone", "address", "paymentTerms"};
    auto fields = std::make_shared<QList<QPointer<TextField>>>();
    for (int i = 0; i < 6; ++i) {
        TextField *f = tf(TfOptions{.hint = i == 5 ? QStringLiteral("e.g., Net 30") : QString()});
        f->setObjectName(QLatin1String(keys[i]));
        fields->append(f);
    }
    BodyBuilder body = [this, fields, labels](std::function<void()> redrawDialog) -> QWidget * {
        // The name decides whether the dialog can be confirmed, so its changes redraw the dialog;
        // the other five fields need none. wire marks the field, so rebuilding the body does not
        // connect it twice.
        wire(fields->value(0), redrawDialog);
        auto *box = new QWidget;
        QVBoxLayout *layout = viewColumn(box, QString(), -1);
        layout->addWidget(grey(QStringLiteral("Register a new supplier")));
        for (int i = 0; i < 6; ++i)
            labelledField(*this, layout, labels[i], fields->value(i));
        return box;
    };
    Action save = [this, fields]() -> QCoro::Task<void> {
        json::object payload;
        for (int i = 0; i < 6; ++i) {
            // A field that is gone or was left blank is sent as an empty string, so the payload
            // has all six keys.
            const QPointer<TextField> &f = fields->at(i);
            payload[keys[i]] = (f ? f->text().trimmed() : QString()).toStdString();
        }
        auto writing = writeThenReload(*this, m_saving, [this, payload] {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/suppliers"), json::value(payload)));
        }, QStringLiteral("Supplier added"), [this] { return _load(); });
        co_await std::move(writing);
    };
    // A name of spaces alone does not count.
    auto enabled = [fields] { return fields->value(0) && !fields->value(0)->text().trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Add Supplier"), body, QStringLiteral("Add Supplier"), save,
                                      DialogOptions{.enabled = enabled, .width = 440, .awaitAction = true}));
    co_await std::move(shown);
    // Fields placed in a dialog belong to their parent widget; this deletes the ones left without
    // a parent, which nothing else would free.
    dropUnplaced(*fields);
}

// Sends the opposite of the state in the row's record: an active supplier gives isActive false,
// one without the flag gives true. Nothing is flipped locally; the badge and button change when
// the reload after the write brings the new state.
QCoro::Task<void> PharmacySuppliers::_toggle(json::object supplier)
{
    const QString id = J(supplier)["id"].str();
    const json::object payload{{"isActive", !isActive(supplier)}};
    auto writing = writeThenReload(*this, m_saving, [this, id, payload] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/suppliers/{}", id), json::value(payload)));
    }, QStringLiteral("Supplier updated"), [this] { return _load(); });
    co_await std::move(writing);
}

// The request is made in the confirm action, not before. The callbacks keep their own copies of
// the name and id, so a reload that redraws the list behind the dialog does not change which
// supplier is deleted.
QCoro::Task<void> PharmacySuppliers::_delete(json::object supplier)
{
    const QString id = J(supplier)["id"].str();
    const QString name = J(supplier)["name"].str();
    BodyBuilder body = [name](std::function<void()>) -> QWidget * { return grey(QStringLiteral("Delete ") + name + QLatin1Char('?')); };
    Action confirm = [this, id]() -> QCoro::Task<void> {
        auto writing = writeThenReload(*this, m_saving, [this, id] {
            return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/suppliers/{}", id)));
        }, QStringLiteral("Supplier deleted"), [this] { return _load(); });
        co_await std::move(writing);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Delete supplier"), body, QStringLiteral("Delete"), confirm,
                                      DialogOptions{.destructive = true, .awaitAction = true}));
    co_await std::move(shown);
}

QCoro::Task<void> PharmacySuppliers::_link()
{
    if (!m_open)
        co_return;
    // Copied, because m_open may change or be cleared while the dialog or the write is waiting.
    // The link is posted to the supplier the dialog was opened for.
    const json::object supplier = *m_open;
    const QString supplierId = J(supplier)["id"].str();
    // The drop-down writes the choice here; the enabled check and the confirm action read it. It
    // is empty at first, and again if "Select item" is picked, which keeps Link disabled.
    auto itemId = std::make_shared<QString>();
    QPointer<TextField> cost = tf(TfOptions{.number = true});
    cost->setObjectName(QStringLiteral("unitCost"));
    cost->setText(QStringLiteral("0"));
    QPointer<TextField> lead = tf(TfOptions{.number = true});
    lead->setObjectName(QStringLiteral("leadTime"));
    lead->setText(QStringLiteral("0"));
    const Options options = itemOptions(m_catalogue);
    // Picking an item redraws the dialog. The two number fields are made outside this builder, so
    // they keep their text, and they are not wired, so typing in them causes no redraw.
    BodyBuilder body = [this, itemId, cost, lead, options](std::function<void()> redrawDialog) -> QWidget * {
        auto *box = new QWidget;
        QVBoxLayout *layout = viewColumn(box, QString(), -1);
        choiceField(*this, layout, QStringLiteral("Item"), QStringLiteral("item"), itemId, options, redrawDialog);
        labelledField(*this, layout, QStringLiteral("Unit Cost (UGX)"), cost);
        labelledField(*this, layout, QStringLiteral("Lead Time (days)"), lead);
        return box;
    };
    Action confirm = [this, itemId, cost, lead, supplier, supplierId]() -> QCoro::Task<void> {
        // A field that no longer exists is read as empty text, which linkBody turns into 0.
        const json::object payload = linkBody(*itemId, cost ? cost->text() : QString(), lead ? lead->text() : QString());
        // No reload is passed: the links need refreshing rather than the register, and that
        // depends on the check below.
        auto writing = writeThenReload(*this, m_saving, [this, payload, supplierId] {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/suppliers/{}/items", supplierId), json::value(payload)));
        }, QStringLiteral("Item linked"));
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

// Works by the link's own id, not the item's. The supplier is copied before the write, so that
// afterwards it can be compared with the one then open; if they differ, nothing is reloaded and
// m_open is left alone.
QCoro::Task<void> PharmacySuppliers::_unlink(QString linkId)
{
    if (!m_open)
        co_return;
    const json::object supplier = *m_open;
    const QString supplierId = J(supplier)["id"].str();
    auto writing = writeThenReload(*this, m_saving, [this, linkId] {
        return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/supplier-items/{}", linkId)));
    }, QStringLiteral("Item unlinked"));
    if (co_await std::move(writing) && m_open && J(*m_open)["id"].str() == supplierId) {
        auto reopen = guarded(this, _open(supplier));
        co_await std::move(reopen);
    }
}

// The whole view is built anew from the members, so anything that must outlast a redraw has to be
// kept in them and not in the view's widgets.
void PharmacySuppliers::redraw()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    // m_open alone picks the view. The result is kept as the old view to be replaced next time.
    m_body = swapView(m_page, m_body, m_open ? detailView() : listView(), 1);
}

QWidget *PharmacySuppliers::listView()
{
    auto *view = new QWidget;
    QVBoxLayout *layout = viewColumn(view, QStringLiteral("supplierList"), 16);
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
            // _toggle, like _delete below, takes the record by value, so it still has its copy
            // when the redraw after the write replaces this table.
            return isActive(s) ? QStringLiteral("Deactivate") : QStringLiteral("Activate");
        }, .kind = CellKind::Button, .onPress = [this](int, const json::object &s) { spawn(this, _toggle(s)); }};
        columns << Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Delete"); },
                          .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
                          .kind = CellKind::IconButton, .onPress = [this](int, const json::object &s) { spawn(this, _delete(s)); },
                          .icon = Icon::Trash};
        RecordsTable *t = table(columns, m_suppliers, TableOptions{.onTap = [this](int row) {
            // The sign is tested before the cast, because a negative row turned into size_t would
            // become a huge index.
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
    // Refers into m_open, so redraw must call this view only while a supplier is open. The
    // callbacks below must not capture it, since _open replaces the record while the old buttons
    // may still exist.
    const json::object &supplier = *m_open;
    auto *view = new QWidget;
    QVBoxLayout *layout = viewColumn(view, QStringLiteral("supplierDetail"), 16);
    QLabel *name = bold(J(supplier)["name"].str());
    name->setObjectName(QStringLiteral("supplierName"));
    // Back opens no supplier, which clears the links and returns to the list. The message passed
    // here is m_error, set by the register's load.
    detailHead(*this, layout, [this] { spawn(this, _open(std::nullopt)); }, name,
               isActive(supplier) ? QStringLiteral("Active") : QStringLiteral("Inactive"), QStringLiteral("supplierStatus"), m_error);
    const QList<QPair<QString, const char *>> lines = {{QStringLiteral("Contact"), "contactPerson"}, {QStringLiteral("Email"), "email"},
                                                       {QStringLiteral("Phone"), "phone"}, {QStringLiteral("Address"), "address"},
                                                       {QStringLiteral("Payment Terms"), "paymentTerms"}};
    QStringList facts;
    // A supplier without a phone reads "Phone: —".
    for (const auto &[label, key] : lines)
        facts << label + QStringLiteral(": ") + orDash(supplier, key);
    layout->addWidget(factsCard(facts, QStringLiteral("supplierFacts")));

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
            // A lead time of 0, which linkBody sends for a blank field, shows as a dash; 7 shows
            // as "7 days".
            return jn(jf(l, "leadTimeDays")) > 0 ? J(l)["leadTimeDays"].str() + QStringLiteral(" days") : QStringLiteral("—");
        }};
        columns << Column{.header = QStringLiteral("Preferred"), .flex = 2, .text = [](const json::object &l) {
            const json::value *v = jf(l, "isPreferred");
            return v && v->is_bool() && v->as_bool() ? QStringLiteral("Preferred") : QStringLiteral("—");
        }};
        // last() is the Preferred column just added, so these settings must come before the next
        // column is appended. Its colours repeat the text's test, so the green badge goes with the
        // word "Preferred" and the dash stays plain.
        columns.last().kind = CellKind::Badge;
        columns.last().badgeColors = [](const json::object &l) {
            const json::value *v = jf(l, "isPreferred");
            return v && v->is_bool() && v->as_bool() ? QPair<QColor, QColor>(KitColors::Tones::green.bg, KitColors::Tones::green.fg)
                                                     : QPair<QColor, QColor>(KitColors::white, KitColors::grey);
        };
        columns << Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QString(); },
                          .widget = [this](const json::object &l) -> QWidget * {
            // The id is copied into the button's callback, which runs long after the reference to
            // the record was handed in.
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
