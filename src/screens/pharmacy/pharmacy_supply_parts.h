// What the pharmacy's stock, supplier and purchase-order tabs share: the lists they read, how a load
// and a write end, and the pieces of their forms, views and cards.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/icons.h"
#include "kit/load_ticket.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/pharmacy/pharmacy_purchase_orders.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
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

// Applies a tab's load while it is the newest: its failure becomes the tab's message, else
// `apply` takes what was read and the message goes. False for a load overtaken by a newer one,
// which changes nothing; true when the tab has something new to show.
template<typename Loaded>
QCoro::Task<bool> applyNewest(QObject *tab, LoadTicket &loads, QCoro::Task<Loaded> fetching, std::optional<QString> &error,
                              std::function<void(Loaded &)> apply)
{
    const LoadTicket::Ticket ticket = loads.take();
    auto load = outcome(tab, std::move(fetching));
    Outcome<Loaded> got = co_await std::move(load);
    if (!loads.isNewest(ticket))
        co_return false;
    if (got.failure) {
        error = failureText(got.failure);
    } else {
        apply(*got.value);
        error.reset();
    }
    co_return true;
}

// A write under the tab's busy guard, then, once it went through, `reload` (when given). True when
// the write went through.
inline QCoro::Task<bool> writeThenReload(WebKit &kit, BusyGuard &guard, Action write, QString successText,
                                         std::function<QCoro::Task<void>()> reload = {})
{
    QWidget *screen = kit.screen();
    auto writing = guarded(screen, kit.runHeld(guard, std::move(write), std::move(successText)));
    const bool went = co_await std::move(writing);
    if (went && reload) {
        auto reloading = guarded(screen, reload());
        co_await std::move(reloading);
    }
    co_return went;
}

// A tab's view or a dialog's body: a column without margins, its parts `spacing` apart (-1: the
// style's spacing).
inline QVBoxLayout *viewColumn(QWidget *view, const QString &name, int spacing)
{
    view->setObjectName(name);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A record's head in its detail view: Back, its title and its status badge; then the tab's message.
inline void detailHead(WebKit &kit, QVBoxLayout *layout, std::function<void()> onBack, QLabel *title, const QString &status,
                       const QString &statusName, const std::optional<QString> &error)
{
    auto *head = new QHBoxLayout;
    QPushButton *back = kit.btn(QStringLiteral("Back"), std::move(onBack), WebKit::BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("back"));
    head->addWidget(back);
    head->addWidget(title);
    QLabel *badge = webBadge(status);
    badge->setObjectName(statusName);
    head->addWidget(badge);
    head->addStretch(1);
    layout->addLayout(head);
    layout->addWidget(messageBar(error));
}

// A record's facts, one line each, in a card.
inline QFrame *factsCard(const QStringList &lines, const QString &name)
{
    auto *facts = new QWidget;
    auto *factLines = new QVBoxLayout(facts);
    factLines->setContentsMargins(16, 14, 16, 14);
    factLines->setSpacing(6);
    for (const QString &line : lines)
        factLines->addWidget(kitText(clipText(line), TextRole::Body));
    QFrame *card = webCard(facts);
    card->setObjectName(name);
    return card;
}

// A drop-down of a dialog whose choice lands in `chosen` and redraws the dialog, under its label.
inline QComboBox *choiceField(WebKit &kit, QVBoxLayout *layout, const QString &label, const QString &name,
                              const std::shared_ptr<QString> &chosen, const Options &options, const std::function<void()> &redrawDialog)
{
    layout->addWidget(kit.lbl(label));
    QComboBox *pick = kit.dd(*chosen, options, [chosen, redrawDialog](std::optional<QString> v) {
        *chosen = v.value_or(QString());
        redrawDialog();
    });
    pick->setObjectName(name);
    layout->addWidget(pick);
    return pick;
}

// A dialog's field kept across redraws, under its label (a field gone leaves the label alone).
inline void labelledField(WebKit &kit, QVBoxLayout *layout, const QString &label, TextField *field)
{
    layout->addWidget(kit.lbl(label));
    if (field)
        layout->addWidget(field);
}

// "+ Add Item" under a dialog's lines: a new line, then the dialog drawn again.
inline void addLineButton(WebKit &kit, QVBoxLayout *layout, std::function<void()> addLine, std::function<void()> redrawDialog)
{
    QPushButton *more = kit.btn(QStringLiteral("+ Add Item"), [addLine, redrawDialog] {
        addLine();
        redrawDialog();
    });
    more->setObjectName(QStringLiteral("addLine"));
    layout->addWidget(more, 0, Qt::AlignLeft);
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
