// What the pharmacy's supplier and purchase-order tabs share: the lists both read, and the pieces of
// their forms and cards.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/pharmacy/pharmacy_purchase_orders.h"

#include <QLabel>
#include <QPointer>

#include <functional>

namespace supplyparts {

// A record's value as text; "—" when absent.
inline QString orDash(const json::object &record, const char *key)
{
    return J(record)[key].has() ? J(record)[key].str() : QStringLiteral("—");
}

inline QString money(const json::object &record, const char *key) { return jfmt(jmoney(jf(record, key))) + QStringLiteral(" UGX"); }

inline QPair<QColor, QColor> plainBadge(const json::object &) { return {KitColors::white, KitColors::ink}; }

// The supplier register and the item catalogue, read the same way by both tabs that name
// suppliers and items. Each await is guarded against the screen the calls go through.
inline QCoro::Task<SupplyLists> supplyLists(WebKit &kit)
{
    SupplyLists lists;
    auto supplierCall = guarded(kit.screen(), kit.call(QStringLiteral("GET"), ApiPath("/api/suppliers")));
    lists.suppliers = rows(co_await std::move(supplierCall));
    auto itemsCall = guarded(kit.screen(), kit.call(QStringLiteral("GET"), ApiPath("/api/items")));
    lists.catalogue = rows(co_await std::move(itemsCall));
    co_return lists;
}

inline QLabel *grey(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::Hint);
    label->setWordWrap(true);
    return label;
}

inline QLabel *bold(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::CardTitle);
    return label;
}

// Drop-down options of the catalogue: the empty value first, then "name (sku)" per item.
inline Options itemOptions(const Records &catalogue)
{
    Options options = {{QString(), QStringLiteral("Select item")}};
    for (const json::object &item : catalogue)
        options << QPair<QString, QString>(J(item)["id"].str(),
                                           J(item)["name"].str() + QStringLiteral(" (") + J(item)["sku"].str() + QLatin1Char(')'));
    return options;
}

// A form field kept across the dialog's redraws; a change redraws when `redrawOnChange`.
inline void wire(TextField *field, const std::function<void()> &redrawDialog)
{
    if (!field || field->property("wired").toBool())
        return;
    field->setProperty("wired", true);
    QObject::connect(field, &TextField::textChanged, field, [redrawDialog] { redrawDialog(); });
}

inline void dropUnplaced(const QList<QPointer<TextField>> &fields)
{
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

} // namespace supplyparts
