// The invoice workspace's supervised changes: voiding or reducing a line, and refunding what was
// paid, each through the step dialog and a supervisor's verification.
#include "screens/billing/invoice_workspace.h"

#include "core/api/request_key.h"
#include "kit/number_input.h"
#include "kit/small_controls.h"
#include "screens/billing/invoice_figures.h"
#include "screens/billing/invoice_workspace_parts.h"
#include "screens/billing/supervised_change.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Billing;
using namespace invoiceparts;

// ---- Supervised changes: the step dialog and the supervisor's verification (shared with the visit's
// billing panel) --------------------------------------------------------------------------------------

QCoro::Task<bool> InvoiceWorkspaceDialog::confirm(QString title, BodyBuilder body, std::function<bool()> proceed)
{
    // The workspace passes itself and hands over ownership of the three arguments. The callers
    // below read a false result as "stop here" and send nothing.
    return confirmStep(*this, this, std::move(title), std::move(body), std::move(proceed));
}

// An empty result means there is no approval. Both callers then end without a request, so the
// token inside is the one thing that lets a change go on.
QCoro::Task<std::optional<QString>> InvoiceWorkspaceDialog::supervisor(SupervisedChange change)
{
    return supervisorToken(*this, this, std::move(change));
}

// Runs the steps through moving(), so the busy hold covers both dialogs and the request, and a
// second click on a bin meanwhile does nothing. The lambda is not a coroutine itself: it passes
// line by value, and voidItemSteps keeps its own copy across the waits.
QCoro::Task<void> InvoiceWorkspaceDialog::voidItem(json::object line)
{
    co_await moving([this, line] { return voidItemSteps(line); });
}

// Three stages, each ending the change if it gives nothing: the step dialog, the supervisor's
// approval, then sendLineChange. Nothing reaches the line until the third.
QCoro::Task<void> InvoiceWorkspaceDialog::voidItemSteps(json::object line)
{
    const J l(line);
    const double quantity = l["quantity"].num();
    // A line of 3 offers the choice and proposes 2 as the new quantity. A line of 1 can only be
    // removed, so the tick box is not built and reduce stays null.
    const bool reducible = quantity > 1;

    auto *body = new QWidget;
    QPointer<QWidget> keep = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel *description = kitText(l["description"].str(), TextRole::ListTitle);
    column->addWidget(description);
    column->addWidget(hint(QStringLiteral("Current: Qty ") + l["quantity"].str() + QStringLiteral(" × ") + money(l["unitPrice"].value())
                               + QStringLiteral(" = ") + money(l["lineTotal"].value()),
                           "currentLine"));
    TickBox *reduce = nullptr;
    // Made in both cases, because its text is read and its signal connected further down whether
    // or not the line can be reduced.
    TextField *newQuantity = tf({.number = true});
    newQuantity->setObjectName(QStringLiteral("newQuantity"));
    newQuantity->setText(reducible ? QString::number(qint64(quantity - 1)) : QStringLiteral("1"));
    QWidget *quantityPart = nullptr;
    if (reducible) {
        reduce = new TickBox(QStringLiteral("Reduce quantity instead of removing the item"));
        reduce->setObjectName(QStringLiteral("reduce"));
        column->addWidget(reduce);
        auto *part = new QVBoxLayout;
        part->addWidget(lbl(QStringLiteral("New quantity")));
        part->addWidget(newQuantity);
        quantityPart = box(part);
        quantityPart->setVisible(false);
        column->addWidget(quantityPart);
        QObject::connect(reduce, &QCheckBox::toggled, quantityPart, &QWidget::setVisible);
    } else {
        // Without a parent the unused field would belong to nobody. As a child of body it is
        // deleted with it, and hidden it takes no room.
        newQuantity->setParent(body);
        newQuantity->hide();
    }
    column->addWidget(lbl(QStringLiteral("Reason *")));
    TextField *reason = tf({.lines = 2});
    reason->setObjectName(QStringLiteral("reason"));
    column->addWidget(reason);

    // The values as they stand when "Next" is pressed: kept as they change, since the dialog and
    // its fields are gone once it has closed.
    struct Typed
    {
        bool reduce = false;
        QString quantity;
        QString reason;
        // Called after an input that can change whether "Next" is allowed. It may be empty, so the
        // handlers test it first.
        std::function<void()> redraw;
    };
    auto typed = std::make_shared<Typed>();
    // The field got its text before the handler below was connected, so textChanged has not
    // reported it. Without this line an untouched proposal of 2 would be kept as an empty text and
    // sent as 1.
    typed->quantity = newQuantity->text();
    // With body as the context object the connection ends when body is destroyed, while typed
    // lives on through the shared pointer.
    QObject::connect(reason, &TextField::textChanged, body, [typed](const QString &text) {
        typed->reason = text;
        if (typed->redraw)
            typed->redraw();
    });
    QObject::connect(newQuantity, &TextField::textChanged, body, [typed](const QString &text) {
        typed->quantity = text;
        if (typed->redraw)
            typed->redraw();
    });
    // The tick counts towards the check below, so it redraws too: ticking it with "0" in the
    // quantity field must stop "Next", and clearing it must allow it again.
    if (reduce)
        QObject::connect(reduce, &QCheckBox::toggled, body, [typed](bool on) {
            typed->reduce = on;
            if (typed->redraw)
                typed->redraw();
        });
    // The second shared_ptr argument points at the redraw field but shares ownership of the whole
    // Typed, so the field stays valid as long as the dialog side holds it. The quantity is checked
    // only while the box is ticked: a bad number in the hidden field does not block a removal.
    auto asking = guarded(this, confirm(
        QStringLiteral("Void Line Item"),
        keepingBody(keep, std::shared_ptr<std::function<void()>>(typed, &typed->redraw)),
        [typed] {
            // A reduced quantity typed must be a whole number above 0 (a cleared one goes as 1).
            return !typed->reason.trimmed().isEmpty()
                   && (!typed->reduce || !numberProblem(typed->quantity, {.field = QStringLiteral("New quantity"), .decimals = 0,
                                                                          .zero = false, .digits = 6}));
        }));
    const bool next = co_await std::move(asking);
    if (!next)
        co_return;
    // From here on the widgets may be gone, so the choices are read from typed and not from the
    // fields.
    const bool reducing = typed->reduce;
    const QString quantityText = typed->quantity;
    const QString why = typed->reason.trimmed();
    // The action named here must match the request sendLineChange makes: REDUCE_LINE goes with its
    // PATCH, VOID_LINE with its DELETE. Both hang on the same reducing flag.
    auto approving = guarded(this, supervisor({.action = reducing ? QStringLiteral("REDUCE_LINE") : QStringLiteral("VOID_LINE"),
                                               .subjectId = J(line)["id"].str()}));
    const std::optional<QString> token = co_await std::move(approving);
    if (token) {
        auto sending = guarded(this, sendLineChange(line, reducing, quantityText, why, *token));
        co_await std::move(sending);
    }
}

// Sends the approved change and reloads if it was saved. The outcome is not passed back, so unlike
// a refund a failed change does not reopen its dialog: the user starts again from the line, with a
// new approval.
QCoro::Task<void> InvoiceWorkspaceDialog::sendLineChange(json::object line, bool reduce, QString newQuantity, QString reason,
                                                         QString token)
{
    const QString id = J(line)["id"].str();
    bool ok = false;
    // Text that is not a whole number falls back to 1: " 4 " gives 4, an empty text gives 1. The
    // value is used only when reducing.
    const qint64 whole = newQuantity.trimmed().toLongLong(&ok);
    const qint64 quantity = ok ? whole : 1;
    // Everything the request needs is captured by value, so it does not depend on this coroutine's
    // locals. A removal carries the token and the reason but no quantity.
    auto changing = guarded(this, run([this, id, reduce, quantity, reason, token]() {
        if (reduce)
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/invoice-items/{}/qty", id),
                                     json::value(jobject({{"newQuantity", quantity}, {"supervisorToken", token}, {"reason", reason}}))));
        return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/invoice-items/{}", id),
                                 json::value(jobject({{"supervisorToken", token}, {"reason", reason}}))));
    }, QStringLiteral("Item updated")));
    co_await reloadIfSaved(std::move(changing));
}

// ---- Refunds ------------------------------------------------------------------------------------------

QCoro::Task<void> InvoiceWorkspaceDialog::refund()
{
    // refundSteps reads the invoice straight away, so it must not start before one has loaded.
    if (!m_invoice)
        co_return;
    co_await moving([this] { return refundSteps(); });
}

// Each turn of the loop is one try: dialog, approval if none is held, request. It ends when the
// user backs out, when no approval is given or when the refund is saved. Any other failure opens
// the dialog again with the earlier input.
QCoro::Task<void> InvoiceWorkspaceDialog::refundSteps()
{
    const InvoiceFigures f(*m_invoice);
    // The whole net amount paid, fixed when the refund starts.
    const Money refundable = f.paid.isNegative() ? Money() : f.paid;
    // Whole shillings, but never more than was paid: 12,500.5 paid goes back as 12500.5, since the
    // backend refuses a refund above the amount paid. The supervisor approves this amount.
    const Money sentBack = refundable.rounded() > refundable ? refundable : refundable.rounded();
    // Makes the same choice as sentBack and must stay in step with it: this text is what is
    // approved and sent, sentBack is what the later search looks for. With 12,500.4 paid, rounding
    // gives 12,500, which is not above the amount paid, so the whole figure goes.
    const QString amountText = refundable.rounded() > refundable ? refundable.decimalText() : refundable.rounded().wholeText();
    const Money wallet = m_wallet ? J(*m_wallet)["balance"].money() : Money();
    const QString invoiceNumber = J(*m_invoice)["invoiceNumber"].str();

    // What was typed, kept across tries: a refund that fails opens again as it was.
    struct Typed
    {
        QString method = QStringLiteral("CASH");
        QString reason;
        // Separate from choosing WALLET as the method: the two travel as different fields of the
        // request.
        bool toWallet = false;
        std::function<void()> redraw;
    };
    auto typed = std::make_shared<Typed>();
    // One refund is one action: its tries share their request keys, and after an answer that did
    // not arrive the supervisor's approval stays with them.
    const auto keys = std::make_shared<RequestKeys>();
    // Declared outside the loop so that an approval can outlast a try. The amount is fixed for all
    // tries, so a kept approval still names the right one.
    std::optional<QString> token;
    for (;;) {
        // The callback of the previous turn belongs to a dialog that has closed. It is dropped
        // before new fields are built on the same Typed.
        typed->redraw = nullptr;
        auto *body = new QWidget;
        QPointer<QWidget> keep = body;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(hint(QStringLiteral("Invoice #") + invoiceNumber, "refundInvoice"));
        column->addWidget(lbl(QStringLiteral("Amount (UGX, fixed)")));
        QLabel *amount = kitText(refundable.ugx(), TextRole::ListTitle);
        amount->setObjectName(QStringLiteral("refundAmount"));
        column->addWidget(amount);
        column->addWidget(lbl(QStringLiteral("Refund Via")));
        QComboBox *method = dd(typed->method,
                               {{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
                                {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card")},
                                {QStringLiteral("WALLET"), QStringLiteral("Patient Wallet")}},
                               [typed](std::optional<QString> chosen) {
                                   // An empty choice keeps the method chosen before, so a method
                                   // is always sent.
                                   if (chosen && !chosen->isEmpty())
                                       typed->method = *chosen;
                               });
        method->setObjectName(QStringLiteral("refundMethod"));
        column->addWidget(method);
        column->addWidget(lbl(QStringLiteral("Reason *")));
        TextField *reason = tf({.lines = 2});
        reason->setObjectName(QStringLiteral("reason"));
        // Earlier input is put back before the handlers are connected, so restoring it does not
        // set them off.
        reason->setText(typed->reason);
        column->addWidget(reason);
        auto *toWallet = new TickBox(QStringLiteral("Also credit refund amount to patient wallet (bal: ") + wallet.ugx() + QStringLiteral(")"));
        toWallet->setObjectName(QStringLiteral("toWallet"));
        toWallet->setChecked(typed->toWallet);
        column->addWidget(toWallet);
        QObject::connect(reason, &TextField::textChanged, body, [typed](const QString &text) {
            typed->reason = text;
            if (typed->redraw)
                typed->redraw();
        });
        // No redraw here: this tick has no part in whether "Next" is allowed.
        QObject::connect(toWallet, &QCheckBox::toggled, body, [typed](bool on) { typed->toWallet = on; });

        auto asking = guarded(this, confirm(
            QStringLiteral("Process Refund"),
            keepingBody(keep, std::shared_ptr<std::function<void()>>(typed, &typed->redraw)),
            [typed, refundable] { return !typed->reason.trimmed().isEmpty() && refundable.isPositive(); }));
        const bool next = co_await std::move(asking);
        if (!next)
            break;
        if (!token) {
            auto approving = guarded(this, supervisor({.action = QStringLiteral("REFUND"), .subjectId = m_invoiceId,
                                                       .amount = amountText}));
            token = co_await std::move(approving);
            if (!token)
                break;
        }
        keys->beginTry();
        // The payments known before this try. The search gets their ids so that an older refund of
        // the same amount can be told from the new one.
        QStringList before;
        if (m_invoice)
            for (const json::object &payment : J(*m_invoice)["payments"].objects())
                before << J(payment)["id"].str();
        const QString id = m_invoiceId;
        // Built once per try, outside the request lambda, so the body does not change if typed
        // does while the request is on its way.
        const json::object sent = jobject({{"amount", amountText},
                                           {"reason", typed->reason.trimmed()},
                                           {"refundToWallet", typed->toWallet},
                                           {"method", typed->method},
                                           {"supervisorToken", *token}});
        // A refund is looked for as a negative payment: for 12,500 sent back, the search is for
        // -12,500.
        WriteCheck check{.what = QStringLiteral("the refund"),
                         .notSavedNote = QStringLiteral("nothing was paid out"),
                         .find = [this, before, back = Money() - sentBack] { return findPayment(before, back, true); }};
        // Run on the spot to limit the scope's life. The task starts as soon as it is called,
        // inside the scope, and the scope closes before the wait below, so other requests started
        // meanwhile do not fall under the refund's keys.
        auto refunding = [&] {
            RequestKeyScope scope(keys);
            return guarded(this, run([this, id, sent]() {
                return discarded(call(QStringLiteral("POST"), ApiPath("/api/invoices/{}/refund", id), json::value(sent)));
            }, QStringLiteral("Refund processed"), check));
        }();
        if (co_await reloadIfSaved(std::move(refunding)))
            break;
        // A refusal used the approval up or found it wanting: the next try asks again.
        if (keys->outcome() != RequestKeys::Outcome::Uncertain)
            token.reset();
    }
}
