// The invoice workspace's items and payers: a line added from the catalogue or typed, money into
// the patient's wallet, and the payer split of the invoice's total.
#include "screens/billing/invoice_workspace.h"

#include "kit/icons.h"
#include "kit/number_input.h"
#include "screens/billing/invoice_figures.h"
#include "screens/billing/invoice_workspace_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Billing;
using namespace invoiceparts;

// ---- Items and deposits -------------------------------------------------------------------------------

QCoro::Task<void> InvoiceWorkspaceDialog::addItem()
{
    co_await moving([this] { return addItemSteps(); });
}

QCoro::Task<void> InvoiceWorkspaceDialog::addItemSteps()
{
    // The catalogue is asked for only while none is held, so later openings reuse it. When the
    // request yields nothing the dialog still opens, with "Custom item" as the one choice, and the
    // next opening asks again.
    if (m_catalogue.empty()) {
        auto asking = quietly(this, call(QStringLiteral("GET"), ApiPath("/api/service-catalog"),
                                         Query().add(QStringLiteral("site_id"), m_siteId)));
        const std::optional<json::object> catalogue = co_await std::move(asking);
        if (catalogue)
            m_catalogue = rows(*catalogue);
    }
    // What the fields hold, copied here on each change. The handlers and the code after the dialog
    // share it, so the request can be built without touching widgets that may be gone by then.
    struct Typed
    {
        QString serviceId;
        QString description;
        QString quantity = QStringLiteral("1");
        QString unitPrice;
    };
    auto typed = std::make_shared<Typed>();
    const Records catalogue = m_catalogue;
    auto *body = new QWidget;
    QPointer<QWidget> keep = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(lbl(QStringLiteral("Service (optional)")));
    // The empty id stands for a typed item; the handlers and the request below test for it with
    // isEmpty().
    Options services = {{QString(), QStringLiteral("Custom item")}};
    for (const json::object &row : catalogue)
        services.append({J(row)["id"].str(), J(row)["name"].str() + QStringLiteral(" — UGX ") + J(row)["price"].money().grouped()});
    TextField *description = tf();
    description->setObjectName(QStringLiteral("itemDescription"));
    TextField *quantity = tf({.number = true});
    quantity->setObjectName(QStringLiteral("itemQuantity"));
    quantity->setText(typed->quantity);
    TextField *price = tf({.number = true});
    price->setObjectName(QStringLiteral("itemPrice"));
    QLabel *priceLabel = lbl(QStringLiteral("Unit Price"));
    QLabel *lockedPrice = kitText(QString(), TextRole::Value);
    lockedPrice->setObjectName(QStringLiteral("lockedPrice"));
    // The price is locked only when a service is chosen and its price is above 0, so a service
    // priced at 0 still lets the cashier type one. It runs on a choice of service and not on
    // typing; otherwise the price field would vanish after the first digit typed for such a
    // service.
    auto showPrice = [typed, price, priceLabel, lockedPrice] {
        const bool locked = !typed->serviceId.isEmpty() && typedMoney(typed->unitPrice).isPositive();
        priceLabel->setText(locked ? QStringLiteral("Unit Price (catalogue, locked)") : QStringLiteral("Unit Price"));
        price->setVisible(!locked);
        lockedPrice->setVisible(locked);
        lockedPrice->setText(typed->unitPrice);
    };
    // Filling the two fields sends the texts through their textChanged handlers into typed, so
    // showPrice has to come last to see the new price. Going back to "Custom item" matches no row:
    // the description and price of the earlier service stay, and the price can be edited again.
    QComboBox *service = dd(QString(), services, [typed, catalogue, description, price, showPrice](std::optional<QString> chosen) {
        typed->serviceId = chosen.value_or(QString());
        for (const json::object &row : catalogue)
            if (!typed->serviceId.isEmpty() && J(row)["id"].str() == typed->serviceId) {
                description->setText(J(row)["name"].str());
                price->setText(J(row)["price"].str());
                break;
            }
        showPrice();
    });
    service->setObjectName(QStringLiteral("itemService"));
    column->addWidget(service);
    column->addWidget(lbl(QStringLiteral("Description")));
    column->addWidget(description);
    auto *pair = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(lbl(QStringLiteral("Quantity")));
    left->addWidget(quantity);
    auto *right = new QVBoxLayout;
    right->addWidget(priceLabel);
    right->addWidget(price);
    right->addWidget(lockedPrice);
    pair->addLayout(left, 1);
    pair->addLayout(right, 1);
    column->addWidget(box(pair));
    QObject::connect(description, &TextField::textChanged, body, [typed](const QString &t) { typed->description = t; });
    // Figures that do not read as plain numbers are named under the fields and keep "Add Item" off.
    QLabel *problem = kitText(QString(), TextRole::Error);
    problem->setObjectName(QStringLiteral("itemProblem"));
    problem->setWordWrap(true);
    problem->hide();
    column->addWidget(problem);
    // Empty until the dialog supplies its redraw function, which is why recheck tests it before
    // calling. The handlers are connected before the dialog exists and share this holder with it.
    auto redrawDialog = std::make_shared<std::function<void()>>();
    // Works from typed and not from the widgets, so each handler must store its text before it
    // calls recheck. Both the message and the dialog's enabled test use this one check and so
    // cannot disagree.
    const auto itemProblem = [typed] {
        return firstNumberProblem({{typed->quantity, {.field = QStringLiteral("Quantity"), .decimals = 0, .zero = false, .digits = 6}},
                                   {typed->unitPrice, {.field = QStringLiteral("Unit Price")}}});
    };
    const auto recheck = [problem, itemProblem, redrawDialog] {
        const std::optional<QString> wrong = itemProblem();
        problem->setText(wrong.value_or(QString()));
        problem->setVisible(wrong.has_value());
        if (*redrawDialog)
            (*redrawDialog)();
    };
    QObject::connect(quantity, &TextField::textChanged, body, [typed, recheck](const QString &t) {
        typed->quantity = t;
        recheck();
    });
    QObject::connect(price, &TextField::textChanged, body, [typed, recheck](const QString &t) {
        typed->unitPrice = t;
        recheck();
    });
    // Sets the starting state: with no service chosen the editable price is shown and the locked
    // one hidden.
    showPrice();

    auto asking = guarded(this, ask(QStringLiteral("Add Invoice Item"),
                                    keepingBody(keep, redrawDialog),
                                    QStringLiteral("Add Item"), {.enabled = [itemProblem] { return !itemProblem(); }, .width = 520}));
    const bool pressed = co_await std::move(asking);
    if (pressed) {
        // Text that does not convert to a whole number, a blank one included, is sent as a
        // quantity of 1. The unit price goes as the text typed, so it never passes through
        // floating point.
        bool whole = false;
        const qint64 count = typed->quantity.trimmed().toLongLong(&whole);
        json::object item = jobject({{"description", typed->description.trimmed()},
                                     {"quantity", whole ? count : qint64(1)},
                                     {"unitPrice", typed->unitPrice.trimmed()}});
        // A typed item leaves the key out altogether instead of sending an empty id.
        if (!typed->serviceId.isEmpty())
            item["serviceId"] = json::value_from(typed->serviceId);
        // The id and the item are captured by value, so the request keeps to this invoice and
        // these figures whatever the members hold when it is made.
        const QString id = m_invoiceId;
        auto adding = guarded(this, run([this, id, item]() {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/invoices/{}/items", id), json::value(item)));
        }, QStringLiteral("Item added")));
        co_await reloadIfSaved(std::move(adding));
    }
}

QCoro::Task<void> InvoiceWorkspaceDialog::deposit()
{
    // The steps dereference m_invoice to find the patient, so without a loaded invoice nothing is
    // opened.
    if (!m_invoice)
        co_return;
    co_await moving([this] { return depositSteps(); });
}

QCoro::Task<void> InvoiceWorkspaceDialog::depositSteps()
{
    struct Typed
    {
        QString amount, description, reference;
    };
    auto typed = std::make_shared<Typed>();
    auto *body = new QWidget;
    QPointer<QWidget> keep = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Without a wallet record the balance is shown as zero.
    const Money balance = m_wallet ? J(*m_wallet)["balance"].money() : Money();
    column->addWidget(hint(QStringLiteral("Current balance: ") + balance.ugx(), "depositBalance"));
    // Builds one labelled field; the member pointer says which string of Typed it writes to. The
    // helper captures by reference because it is used only while this function sets up the form,
    // but the connected handler outlasts that and so holds its own copies of typed and into.
    auto field = [&](const QString &label, const char *name, QString Typed::*into, bool number) {
        column->addWidget(lbl(label));
        TextField *t = tf({.number = number});
        t->setObjectName(QString::fromLatin1(name));
        QObject::connect(t, &TextField::textChanged, body, [typed, into](const QString &text) { (*typed).*into = text; });
        column->addWidget(t);
    };
    field(QStringLiteral("Amount"), "depositAmount", &Typed::amount, true);
    field(QStringLiteral("Description (optional)"), "depositDescription", &Typed::description, false);
    field(QStringLiteral("Reference (optional)"), "depositReference", &Typed::reference, false);
    // An amount that is no plain figure above 0 is named and keeps "Deposit" off.
    QLabel *problem = kitText(QString(), TextRole::Error);
    problem->setObjectName(QStringLiteral("depositProblem"));
    problem->hide();
    column->addWidget(problem);
    auto redrawDialog = std::make_shared<std::function<void()>>();
    const auto amountProblem = [typed] { return numberProblem(typed->amount, {.field = QStringLiteral("Amount"), .zero = false}); };
    // This is the second handler on the amount field. Qt calls handlers in the order they were
    // connected, so the one made in field() has already stored the new text when amountProblem
    // reads it. The lookup by name works because the layout has made the field a child of body.
    QObject::connect(body->findChild<TextField *>(QStringLiteral("depositAmount")), &TextField::textChanged, body,
                     [problem, amountProblem, redrawDialog] {
                         const std::optional<QString> wrong = amountProblem();
                         problem->setText(wrong.value_or(QString()));
                         problem->setVisible(wrong.has_value());
                         if (*redrawDialog)
                             (*redrawDialog)();
                     });
    // The blank test stands beside amountProblem so that an untouched form cannot be sent,
    // whatever the number check makes of an empty text.
    auto asking = guarded(this, ask(QStringLiteral("Deposit to Patient Wallet"),
                                    keepingBody(keep, redrawDialog),
                                    QStringLiteral("Deposit"),
                                    {.enabled = [typed, amountProblem] { return !typed->amount.trimmed().isEmpty() && !amountProblem(); }}));
    const bool pressed = co_await std::move(asking);
    const QString patient = J(*m_invoice)["patient"]["id"].str();
    if (pressed) {
        // The amount is sent as the trimmed text and not as a number, which keeps its digits
        // exactly as typed.
        const json::object sent = jobject({{"amount", typed->amount.trimmed()},
                                           {"description", typed->description.trimmed()},
                                           {"reference", typed->reference.trimmed()}});
        auto depositing = guarded(this, run([this, patient, sent]() {
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/patients/{}/wallet/deposit", patient), json::value(sent)));
        }, QStringLiteral("Deposit successful")));
        co_await reloadIfSaved(std::move(depositing));
    }
}

// ---- Payer split -----------------------------------------------------------------------------------------

QCoro::Task<void> InvoiceWorkspaceDialog::payerSplit()
{
    // The total to be split is worked out from m_invoice, so the dialog needs a loaded invoice.
    if (!m_invoice)
        co_return;
    co_await moving([this] { return payerSplitSteps(); });
}

QCoro::Task<void> InvoiceWorkspaceDialog::payerSplitSteps()
{
    const QString id = m_invoiceId;
    std::optional<json::object> payers;
    // ScreenClosed must be caught first and passed on: the general handler would swallow it and go
    // on to show a toast for a screen that has closed. Other failures are shown, leave payers
    // empty and end the steps just below.
    try {
        auto asking = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/invoices/{}/payers", id)));
        payers = co_await std::move(asking);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        toast(QStringLiteral("Payer split not available: ") + failureText(std::current_exception()));
    }
    if (!payers)
        co_return;
    // The schemes are optional for the dialog: if they cannot be had, it still opens and the
    // scheme list holds only "Choose...".
    auto schemesAsked = quietly(this, call(QStringLiteral("GET"), ApiPath("/api/schemes")));
    const std::optional<json::object> schemes = co_await std::move(schemesAsked);

    // One payer. The amount has no copy here: the text in the portion field is the only record of
    // it, so the field has to survive each rebuild of the rows.
    struct Row
    {
        QString type;
        QString schemeId;
        TextField *portion = nullptr;
    };
    // The state shared by the dialog, the row controls and the two buttons. The order of rows
    // matters: the first one cannot be removed and takes the rest when balancing.
    struct Split
    {
        std::vector<Row> rows;
        Options schemes{{QString(), QStringLiteral("Choose...")}};
        QPointer<QWidget> body;
        QVBoxLayout *rowsLayout = nullptr;
        std::function<void()> rebuild;
        std::function<void()> redraw; // the dialog's: fits its height to the rows
    };
    auto split = std::make_shared<Split>();
    // Inactive schemes are left out of the choices.
    if (schemes)
        for (const json::object &scheme : J(*schemes)["data"].objects())
            if (J(scheme)["isActive"].flag())
                split->schemes.append({J(scheme)["id"].str(), J(scheme)["name"].str()});
    const Money total = InvoiceFigures(*m_invoice).total;
    auto *body = new QWidget;
    split->body = body;
    // The field belongs to body from the start, so it has an owner before a row takes it in and
    // between two rebuilds.
    auto portionField = [this, body](const QString &text) {
        TextField *t = tf({.number = true});
        t->setObjectName(QStringLiteral("portion"));
        t->setText(text);
        t->setParent(body);
        return t;
    };
    for (const json::object &payer : J(*payers)["data"].objects())
        split->rows.push_back({J(payer)["payerType"].str(), J(payer)["schemeId"].str(), portionField(J(payer)["portionAmount"].str())});
    // An invoice without payers starts as one patient row carrying the whole total. The list is
    // therefore never empty, which Auto-Balance relies on when it writes to the first row.
    if (split->rows.empty())
        split->rows.push_back({QStringLiteral("PATIENT"), QString(), portionField(total.decimalText())});

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(hint(QStringLiteral("Invoice total: UGX ") + total.grouped(), "splitTotal"));
    auto *rowsBox = new QWidget;
    split->rowsLayout = new QVBoxLayout(rowsBox);
    split->rowsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rowsBox);
    // The callbacks hold the state weakly. rebuild is stored inside Split itself, so a shared
    // pointer captured there would keep the state alive for ever; the dialog's own callbacks below
    // hold the strong ones.
    std::weak_ptr<Split> weak = split;
    // The rows' controls are made afresh on each change of the list; the portion fields are kept.
    split->rebuild = [this, weak] {
        auto s = weak.lock();
        if (!s || !s->body)
            return;
        // takeAt hands over the layout item but not its widget, so both are disposed of here.
        // Portion fields still in the list are moved out to body first, or they would be deleted
        // with their old line and take the typed amounts with them. The line goes through
        // deleteLater, so it is not destroyed in the middle of this call.
        while (QLayoutItem *item = s->rowsLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                for (Row &row : s->rows)
                    if (row.portion->parentWidget() == w || w->isAncestorOf(row.portion))
                        row.portion->setParent(s->body);
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        for (std::size_t i = 0; i < s->rows.size(); ++i) {
            auto *line = new QHBoxLayout;
            QComboBox *type = dd(s->rows[i].type, {{QStringLiteral("PATIENT"), QStringLiteral("Patient")}, {QStringLiteral("SCHEME"), QStringLiteral("Scheme")}},
                                 [weak, i](std::optional<QString> chosen) {
                                     auto s = weak.lock();
                                     // The index was fixed when the row was drawn and may be stale
                                     // until the next rebuild: with three rows, removing the
                                     // second leaves the third row's controls holding index 2 in a
                                     // list of two.
                                     if (!s || i >= s->rows.size())
                                         return;
                                     s->rows[i].type = chosen && !chosen->isEmpty() ? *chosen : QStringLiteral("PATIENT");
                                     // The rebuild discards the very combo box that is reporting
                                     // the choice, so it waits for the next turn of the event
                                     // loop. With body as the context, the call is dropped if the
                                     // dialog's content has gone.
                                     QTimer::singleShot(0, s->body, s->rebuild);
                                 });
            type->setObjectName(QStringLiteral("payerType"));
            line->addWidget(type, 1);
            // Only a scheme row shows the second choice. Switching to "Patient" does not clear
            // schemeId, so switching back finds the earlier scheme again.
            if (s->rows[i].type == QLatin1String("SCHEME")) {
                QComboBox *scheme = dd(s->rows[i].schemeId, s->schemes, [weak, i](std::optional<QString> chosen) {
                    auto s = weak.lock();
                    if (s && i < s->rows.size())
                        s->rows[i].schemeId = chosen.value_or(QString());
                });
                scheme->setObjectName(QStringLiteral("payerScheme"));
                line->addWidget(scheme, 1);
            }
            line->addWidget(s->rows[i].portion, 1);
            // Qt hides a widget when its parent changes, so a field that was moved out to body has
            // to be shown again in its new line.
            s->rows[i].portion->show();
            // The first row gets no "×", which keeps at least one payer in the list.
            if (i > 0) {
                QPushButton *remove = btn(QStringLiteral("×"), [weak, i] {
                    auto s = weak.lock();
                    if (!s || i >= s->rows.size())
                        return;
                    // The field is released before the erase because the row holds the pointer to
                    // it; afterwards rebuild no longer knows the field and would not carry it
                    // over. The rebuild is put off because this button sits in a line it takes
                    // down.
                    s->rows[i].portion->deleteLater();
                    s->rows.erase(s->rows.begin() + std::ptrdiff_t(i));
                    QTimer::singleShot(0, s->body, s->rebuild);
                });
                remove->setObjectName(QStringLiteral("removePayer"));
                line->addWidget(remove);
            }
            QWidget *w = box(line);
            w->setObjectName(QStringLiteral("payerRow"));
            s->rowsLayout->addWidget(w);
        }
        // A row added or taken away: the dialog grows or shrinks with the list, once the new rows
        // are shown (the layout shows them on the next turn of the event loop).
        if (s->redraw)
            QMetaObject::invokeMethod(s->body, s->redraw, Qt::QueuedConnection);
    };
    // Draws the first rows before the dialog exists. redraw is still empty then, so no resizing is
    // queued.
    split->rebuild();
    auto *buttons = new QHBoxLayout;
    // This button lies outside the rows' layout, so unlike the row controls it can rebuild at once
    // without removing itself. The new row starts as a scheme with a portion of 0.
    QPushButton *add = btn(QStringLiteral("Add Payer"), [weak, portionField] {
        auto s = weak.lock();
        if (!s)
            return;
        s->rows.push_back({QStringLiteral("SCHEME"), QString(), portionField(QStringLiteral("0"))});
        s->rebuild();
    }, {.icon = KitIcons::icon(Icon::Plus, KitColors::blue)});
    add->setObjectName(QStringLiteral("addPayer"));
    QPushButton *balance = btn(QStringLiteral("Auto-Balance Patient"), [weak, total] {
        auto s = weak.lock();
        if (!s)
            return;
        // Adds up the rows after the first and gives the first the rest, never below 0: with a
        // total of 10,000 and others of 6,000 and 1,500 it gets 2,500, and with others of 12,000
        // it gets 0.
        Money others;
        for (std::size_t i = 1; i < s->rows.size(); ++i)
            others += typedMoney(s->rows[i].portion->text());
        const Money first = total - others;
        s->rows[0].portion->setText((first.isNegative() ? Money() : first).fixedText());
    });
    balance->setObjectName(QStringLiteral("autoBalance"));
    buttons->addWidget(add);
    buttons->addWidget(balance);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Filled only by the save action, so an empty value after the dialog means it was dismissed
    // and nothing is sent.
    auto sending = std::make_shared<std::optional<json::object>>();
    auto asking = guarded(this, dialog(
        QStringLiteral("Configure Payer Split"),
        [split](std::function<void()> redraw) -> QWidget * {
            // From here on each rebuild can ask the dialog to fit its height to the rows.
            split->redraw = std::move(redraw);
            return split->body;
        },
        QStringLiteral("Save Payer Split"),
        [split, sending]() -> QCoro::Task<void> {
            // Read as the dialog closes: its fields go with it.
            json::array list;
            // A patient row sends no scheme even if it still remembers one from an earlier choice.
            // The portions are taken from the fields as text, in the order shown.
            for (const Row &row : split->rows)
                list.push_back(jobject({{"payerType", row.type},
                                        {"schemeId", row.type == QLatin1String("SCHEME") ? std::optional<QString>(row.schemeId) : std::nullopt},
                                        {"portionAmount", row.portion->text()}}));
            *sending = json::object{{"payers", std::move(list)}};
            // The action has to return a task, but this lambda is no coroutine itself: the rows
            // are read during the call, and the task returned has nothing left to do.
            return nothingMore();
        },
        {.width = 600, .awaitAction = true})); // a scheme row holds two choices, the portion and its "×"
    co_await std::move(asking);
    if (*sending) {
        const json::object sent = **sending;
        auto saving = guarded(this, run([this, id, sent]() {
            return discarded(call(QStringLiteral("PUT"), ApiPath("/api/invoices/{}/payers", id), json::value(sent)));
        }, QStringLiteral("Payer split saved")));
        // The invoice is loaded again only when the save reports success; otherwise the steps end
        // with the view as it was.
        if (co_await std::move(saving)) {
            // A payer split reloads without telling the opener.
            auto reloading = guarded(this, load());
            co_await std::move(reloading);
        }
    }
}
