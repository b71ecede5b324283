// The invoice workspace's payments: the payment dialog and the collection it sends, the request
// for an accountant's approval above the cashier limit, and the online payment order.
#include "screens/billing/invoice_workspace.h"

#include "core/api/request_key.h"
#include "kit/number_input.h"
#include "kit/small_controls.h"
#include "screens/billing/invoice_figures.h"
#include "screens/billing/invoice_workspace_parts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Billing;
using namespace invoiceparts;

namespace {

// The warning text in pay() and the reason in requestApproval() spell out the same figure, so a
// new limit has to be changed in all three places. This constant decides only whether the warning
// shows; the approval request follows from the server's refusal, which sendPayment() notes.
const Money kCashierLimit = Money::shillings(2'000'000);
// Used by convertDollars() when the rate field does not parse. pay() writes the same figure as
// text when no official rate has been read, so the two must agree.
const Decimal kDefaultRate = Decimal(3700);

// Turns the visit's billing mode into the wording of the setup band in pay(). A mode not listed
// here is shown as its raw code rather than dropped.
QString billModeLabel(const QString &mode)
{
    if (mode == QLatin1String("CASH"))
        return QStringLiteral("Cash");
    if (mode == QLatin1String("MPESA"))
        return QStringLiteral("Mobile Money");
    if (mode == QLatin1String("CARD"))
        return QStringLiteral("Card");
    if (mode == QLatin1String("INSURANCE"))
        return QStringLiteral("Insurance");
    if (mode == QLatin1String("ACCOUNT"))
        return QStringLiteral("Account");
    return mode;
}

} // namespace

// ---- The payment dialog's values -----------------------------------------------------------------

struct InvoiceWorkspaceDialog::PayForm
{
    // Taken from the workspace when the dialog opens.
    QString billMode;
    // What itemsChanged() offers again once the last item is unticked.
    Money outstanding;
    bool split = false;
    Decimal copayPercent;
    Money insurerAmount, patientAmount, paid;
    Records items; // payable: not charged to an insurer
    // Zero when no wallet has been read, so any positive amount then counts as more than the
    // balance.
    Money walletBalance;
    Records accounts;
    QString patientId; // the nested patient's id; empty when none
    // Compared with CASHIER in refresh(); other roles do not see the limit warning.
    QString role;
    json::object visit;

    // One of the codes in pay()'s method list. It decides which parts show, which checks run and
    // which address collectSteps() sends to, and the invoice's own payment request carries it as
    // it stands.
    QString method;
    // Id of the group account picked, empty until a radio button is switched on. ready() holds
    // back an ACCOUNT payment while it is empty.
    QString account;
    // Ids of the ticked items, each held once. Empty means the payment is for the whole
    // outstanding amount, not for nothing.
    QStringList chosen;
    QString rateOffered; // the rate the dialog put in the field; another text is the cashier's own

    // Fields and the parts that change with them; the body is built once and kept.
    QPointer<QWidget> body;
    // Plain pointers into the dialog's widgets. The guarded body pointer above turns null when the
    // widget is destroyed, so code that may run late, such as offerRate(), tests body before it
    // touches these.
    TextField *amount = nullptr, *usd = nullptr, *rate = nullptr, *mobile = nullptr, *momoRef = nullptr,
              *card = nullptr, *billNo = nullptr, *claimRef = nullptr, *reference = nullptr;
    QLabel *warning = nullptr, *usdLine = nullptr, *walletLine = nullptr, *problemLine = nullptr;
    // accountPart stays null when there are no group accounts; the other parts are always built by
    // pay().
    QWidget *usdPart = nullptr, *momoPart = nullptr, *cardPart = nullptr, *walletPart = nullptr, *accountPart = nullptr,
            *billPart = nullptr;
    QList<QPair<QString, QRadioButton *>> accountRows;
    // Each account beside the label that tells its balance, so refresh() can rewrite the label as
    // the amount changes.
    QList<QPair<json::object, QLabel *>> accountLines;
    // The dialog's own callback, handed over when it first asks for its content; empty until then.
    std::function<void()> redraw;

    // Any problem makes the amount zero, including a bad rate on a dollar payment. The limit
    // warning and the short balance notes in refresh() therefore stay quiet until the figures can
    // be read.
    Money amountValue() const { return problem() ? Money() : typedMoney(amount->text()); }
    // What is wrong with the figures typed, told before anything is sent.
    std::optional<QString> problem() const
    {
        // The first problem found is the one told. A blank amount gets its own message at the end,
        // after the dollar figures have been checked.
        if (auto wrong = numberProblem(amount->text(), {.field = QStringLiteral("Amount"), .zero = false}))
            return wrong;
        // convertDollars() puts zero or the default rate in place of text it cannot parse, so the
        // amount can look right while a figure behind it is wrong. Checking both fields here keeps
        // such an amount from being collected.
        if (method == QLatin1String("USD_CASH")) {
            if (auto wrong = firstNumberProblem({{usd->text(), {.field = QStringLiteral("Amount (USD)")}},
                                                 {rate->text(), {.field = QStringLiteral("Rate"), .decimals = 4, .zero = false}}}))
                return wrong;
        }
        if (amount->text().trimmed().isEmpty())
            return QStringLiteral("Enter the amount to collect.");
        return std::nullopt;
    }
    // Enables the dialog's button. The cashier limit is left out on purpose of this test: a
    // payment above it is still sent, and a refusal becomes a request for approval.
    bool ready() const
    {
        // amountValue() must be above zero, and charging an account also needs an account picked.
        return !problem() && amountValue().isPositive() && (method != QLatin1String("ACCOUNT") || !account.isEmpty());
    }

    void convertDollars()
    {
        // The amount field always holds shillings, also for a dollar payment: 100 dollars at 3700
        // puts 370000 there. Whatever was typed in the amount before is replaced.
        const Decimal dollars = Decimal::parse(usd->text()).value_or(Decimal());
        const Decimal perDollar = Decimal::parse(rate->text()).value_or(kDefaultRate);
        // Changing this text sets off the amount's own signal, which pay() connects to refresh().
        amount->setText(wholeOf(dollars * perDollar).wholeText());
    }

    void itemsChanged()
    {
        // With nothing ticked the whole outstanding sum is offered again. Otherwise the ticked
        // line totals are added up: items of 30,000 and 20,000 give a sum of 50,000. Either way a
        // figure typed by hand is overwritten.
        if (chosen.isEmpty()) {
            amount->setText(offeredAmount(outstanding));
            return;
        }
        Money sum;
        for (const json::object &item : items)
            if (chosen.contains(J(item)["id"].str()))
                sum += J(item)["lineTotal"].money();
        amount->setText(offeredAmount(sum));
    }

    // Shows the parts of the chosen method and the lines that follow the amount.
    void refresh()
    {
        // Read once, so every line below speaks of the same amount. refresh() must not change the
        // amount field itself, since that field's signal calls refresh() again.
        const Money value = amountValue();
        // Strictly above the limit: a cashier sees nothing at 2,000,000 and the warning at
        // 2,000,001.
        warning->setVisible(role == QLatin1String("CASHIER") && value > kCashierLimit);
        usdPart->setVisible(method == QLatin1String("USD_CASH"));
        // The line sits inside usdPart, so it is seen only when dollars are the method and
        // something is typed.
        usdLine->setVisible(!usd->text().isEmpty());
        usdLine->setText(QStringLiteral("= UGX ") + value.grouped() + QStringLiteral(" will be recorded"));
        momoPart->setVisible(method == QLatin1String("MOMO_MANUAL"));
        cardPart->setVisible(method == QLatin1String("CARD_MANUAL"));
        walletPart->setVisible(method == QLatin1String("WALLET"));
        // The trailing underscore is needed because short is a C++ keyword. An amount equal to the
        // balance is still covered.
        const bool short_ = value > walletBalance;
        walletLine->setText(QStringLiteral("Available balance: ") + walletBalance.ugx()
                            + (short_ ? QStringLiteral("  ·  Insufficient wallet balance for this amount.") : QString()));
        setTextRole(walletLine, short_ ? TextRole::Error : TextRole::Hint);
        // Null when the dialog was built without group accounts.
        if (accountPart)
            accountPart->setVisible(method == QLatin1String("ACCOUNT"));
        // as_const keeps the Qt list from detaching into a copy during the loop. The name account
        // here hides the member of the same name, which holds the picked id.
        for (const auto &[account, line] : std::as_const(accountLines)) {
            const J a(account);
            QString text = a["type"].str() + QStringLiteral(" · ") + a["ownerName"].str() + QStringLiteral(" · Balance: UGX ")
                           + a["balance"].money().grouped();
            // Credit counts as well as balance: with a balance of 100,000 and a credit limit of
            // 50,000, an amount of 150,000 passes and 150,001 is marked.
            if (value > a["balance"].money() + a["creditLimit"].money())
                text += QStringLiteral(" · Insufficient");
            line->setText(text);
        }
        // The wallet and group account requests built in collectSteps() carry no reference text,
        // so these fields have no use with those methods.
        billPart->setVisible(method != QLatin1String("WALLET") && method != QLatin1String("ACCOUNT"));
        const std::optional<QString> wrong = problem();
        problemLine->setText(wrong.value_or(QString()));
        problemLine->setVisible(wrong.has_value());
        // Last, once the widgets hold their new state. Before the dialog has handed its callback
        // over there is nothing to call.
        if (redraw)
            redraw();
    }

    // The reference parts, in order, joined with " | ".
    QString referenceText() const
    {
        // Empty fields leave no gap: a cash payment with bill number 45 and the note "front desk"
        // becomes "Bill No: 45 | front desk". With nothing filled in or ticked the text is empty,
        // and collectSteps() then leaves the reference out of the request.
        QStringList parts;
        // Keeps the dollars and the rate on record, since the request itself carries the amount in
        // shillings.
        if (method == QLatin1String("USD_CASH") && !usd->text().isEmpty())
            parts << QStringLiteral("USD ") + Money::parse(usd->text()).value_or(Money()).fixedText() + QStringLiteral(" @ ")
                         + rate->text() + QStringLiteral(" UGX/USD");
        if (!mobile->text().isEmpty())
            parts << QStringLiteral("Mobile: ") + mobile->text();
        if (!momoRef->text().isEmpty())
            parts << QStringLiteral("MoMo Ref: ") + momoRef->text();
        if (!card->text().isEmpty())
            parts << QStringLiteral("Card Approval: ") + card->text();
        if (!billNo->text().isEmpty())
            parts << QStringLiteral("Bill No: ") + billNo->text();
        // pay() fills the claim field from the visit whatever the billing mode, but shows it for
        // insurance alone. Without the mode test, a value the cashier cannot see would be sent.
        if (!claimRef->text().isEmpty() && billMode == QLatin1String("INSURANCE"))
            parts << QStringLiteral("Claim Ref: ") + claimRef->text();
        if (!reference->text().isEmpty())
            parts << reference->text();
        // Names follow the order of the items on the invoice, not the order in which they were
        // ticked.
        if (!chosen.isEmpty()) {
            QStringList names;
            for (const json::object &item : items)
                if (chosen.contains(J(item)["id"].str()))
                    names << J(item)["description"].str();
            parts << QStringLiteral("Paid items: ") + names.join(QStringLiteral(", "));
        }
        return parts.join(QStringLiteral(" | "));
    }
};

void InvoiceWorkspaceDialog::offerRate()
{
    // A payment dialog opened before the rate arrived takes it, unless the cashier typed a rate.
    const J official = J(*m_usdRate)["rate"];
    // The form is held weakly, so a closed dialog is passed over. The rate is replaced only while
    // the field still shows the text the dialog put there. m_usdRate must be set before this is
    // called.
    if (auto form = m_payForm.lock(); form && form->body && official.has() && form->rate->text() == form->rateOffered) {
        // Remembered along with the field, so a later rate can replace this one too, as long as
        // the cashier has not edited it.
        form->rateOffered = official.str();
        {
            // Quietly: an amount typed for another method stays as typed.
            const QSignalBlocker quiet(form->rate);
            form->rate->setText(form->rateOffered);
        }
        // The blocked signal would otherwise have done this conversion. If the rate goes from 3700
        // to 3750, 100 dollars go from 370,000 to 375,000.
        if (form->method == QLatin1String("USD_CASH") && !form->usd->text().isEmpty())
            form->convertDollars(); // the dollars typed are worth what the new rate makes them
        form->refresh();
    }
}

// ---- Collecting a payment ---------------------------------------------------------------------------

QCoro::Task<void> InvoiceWorkspaceDialog::pay()
{
    // No second dialog while a collection or an online order is under way.
    if (!m_invoice || m_moving.isBusy())
        co_return;
    const InvoiceFigures f(*m_invoice);
    const J in(*m_invoice);
    auto form = std::make_shared<PayForm>();
    form->visit = J(*m_invoice)["visit"].object();
    const J visit(form->visit);
    form->billMode = visit["billMode"].str();
    form->outstanding = f.outstanding();
    form->split = f.split;
    form->copayPercent = f.copayPercent;
    form->insurerAmount = f.insurerAmount;
    form->patientAmount = f.patientAmount;
    form->paid = f.paid;
    // An item with any other payer, or none, stays payable here.
    for (const json::object &item : in["items"].objects())
        if (J(item)["payerType"].str() != QLatin1String("INSURANCE"))
            form->items.push_back(item);
    form->walletBalance = m_wallet ? J(*m_wallet)["balance"].money() : Money();
    form->accounts = m_groupAccounts;
    // Left empty when the invoice has no nested patient. collectSteps() then does not use the
    // wallet address, and an account charge goes out without a patient.
    form->patientId = in["patient"]["id"].has() ? in["patient"]["id"].str() : QString();
    form->role = m_role;
    // The starting method follows the way the visit was set up at reception. Modes without a match
    // here, insurance and account among them, start at cash.
    form->method = form->billMode == QLatin1String("MPESA")  ? QStringLiteral("MOMO_MANUAL")
                   : form->billMode == QLatin1String("CARD") ? QStringLiteral("CARD_MANUAL")
                                                             : QStringLiteral("CASH");

    // The body: built once, its parts shown and hidden as the method and amount change.
    auto *body = new QWidget;
    // Created without a parent and handed to the dialog by the content function further down.
    form->body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Makes a text field under a fixed object name, by which it can be found in the widget tree.
    auto field = [&](const char *name, bool number) {
        TextField *t = tf({.number = number});
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    form->amount = field("amount", true);
    form->usd = field("usd", true);
    form->rate = field("rate", true);
    form->mobile = field("mobile", false);
    form->momoRef = field("momoRef", false);
    form->card = field("cardApproval", false);
    form->billNo = field("billNo", false);
    form->claimRef = field("claimRef", false);
    form->reference = field("reference", false);
    // The starting texts go in before any signal is connected. refresh() works on labels and parts
    // that do not exist yet at this point, so connecting earlier would lead it to null pointers.
    form->amount->setText(defaultPaymentAmount(f));
    dialogStartsAt(form->amount); // the cashier types the amount first
    const J rateRecord = m_usdRate ? J(*m_usdRate)["rate"] : J();
    form->rate->setText(rateRecord.has() ? rateRecord.str() : QStringLiteral("3700"));
    // Read back from the field, so offerRate() later compares with exactly what the field shows.
    form->rateOffered = form->rate->text();
    // offerRate() can reach the form from here on. It cannot meet a half-built one, as nothing is
    // awaited until the dialog opens.
    m_payForm = form;
    form->billNo->setText(visit["billNo"].str());
    form->claimRef->setText(visit["claimReferenceNo"].str());

    if (!form->billMode.isEmpty()) {
        QString setup = QStringLiteral("Reception billing setup: ") + billModeLabel(form->billMode);
        if (form->visit.contains("memberCardNo"))
            setup += QStringLiteral("\nMember Card: ") + visit["memberCardNo"].str();
        if (form->visit.contains("claimReferenceNo"))
            setup += QStringLiteral("\nClaim Ref: ") + visit["claimReferenceNo"].str();
        QLabel *setupBox = toneBand(setup, KitColors::Tones::grey);
        setupBox->setObjectName(QStringLiteral("billingSetup"));
        column->addWidget(setupBox);
    }
    form->warning = kitText(QStringLiteral("Amount exceeds cashier limit of UGX 2,000,000. Approval from an Accountant is required."),
                            TextRole::Error);
    form->warning->setObjectName(QStringLiteral("cashierWarning"));
    form->warning->setWordWrap(true);
    column->addWidget(form->warning);
    // With a copay of 20 percent the line reads that insurance pays 80% and the patient 20%, each
    // with its amount.
    if (f.split) {
        QString line = QStringLiteral("Insurance pays ") + percentText(Decimal(100) - f.copayPercent) + QStringLiteral("%: ")
                       + f.insurerAmount.ugx() + QStringLiteral("  ·  Patient copay ") + percentText(f.copayPercent)
                       + QStringLiteral("%: ") + f.patientAmount.ugx();
        if (f.paid.isPositive())
            line += QStringLiteral("  ·  Already paid ") + f.paid.ugx();
        column->addWidget(hint(line, "splitLine"));
    }
    // With a single payable item a choice would add nothing, so the ticks start at two.
    if (form->items.size() >= 2) {
        column->addWidget(lbl(QStringLiteral("Select items to pay for")));
        for (const json::object &item : form->items) {
            const QString id = J(item)["id"].str();
            auto *tick = new TickBox(J(item)["description"].str() + QStringLiteral("  ·  UGX ") + J(item)["lineTotal"].money().grouped());
            tick->setObjectName(QStringLiteral("item:") + id);
            // The handlers on the widgets hold the form weakly: they do not keep it alive, and a
            // signal that comes after it is gone does nothing. Inside the handler, f is the form
            // and not the invoice figures.
            QObject::connect(tick, &QCheckBox::toggled, body, [form = std::weak_ptr<PayForm>(form), id](bool on) {
                auto f = form.lock();
                if (!f)
                    return;
                if (on && !f->chosen.contains(id))
                    f->chosen << id;
                if (!on)
                    f->chosen.removeAll(id);
                // The new amount set there reaches refresh() through the amount field's signal.
                f->itemsChanged();
            });
            column->addWidget(tick);
        }
    }
    column->addWidget(lbl(f.split ? QStringLiteral("Patient Copay Due (UGX)") : QStringLiteral("Total Amount Due (UGX)")));
    column->addWidget(form->amount);
    form->problemLine = kitText(QString(), TextRole::Error);
    form->problemLine->setObjectName(QStringLiteral("amountProblem"));
    form->problemLine->setWordWrap(true);
    form->problemLine->hide();
    column->addWidget(form->problemLine);

    column->addWidget(lbl(QStringLiteral("Payment Method")));
    // The codes on the left are compared throughout PayForm and sent to the server, so only the
    // texts on the right may be reworded freely.
    Options methods = {{QStringLiteral("CASH"), QStringLiteral("Cash (UGX)")},
                       {QStringLiteral("USD_CASH"), QStringLiteral("USD Cash (Dollars)")},
                       {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money (MTN / Airtel)")},
                       {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card (Visa / Mastercard)")},
                       {QStringLiteral("WALLET"), QStringLiteral("Wallet — Balance: ") + form->walletBalance.ugx()}};
    // Charging an account is offered only if there is one to charge. A single ANC account among
    // them is enough for the ANC wording.
    if (!form->accounts.empty()) {
        bool anc = false;
        for (const json::object &a : form->accounts)
            anc = anc || J(a)["type"].str() == QLatin1String("ANC");
        methods.append({QStringLiteral("ACCOUNT"), anc ? QStringLiteral("ANC / Group Account") : QStringLiteral("Group Account")});
    }
    std::weak_ptr<PayForm> weak = form;
    QComboBox *method = dd(form->method, methods, [weak](std::optional<QString> chosen) {
        auto f = weak.lock();
        // No choice or an empty one leaves the method as it was, so form->method is not blanked
        // from here.
        if (!f || !chosen || chosen->isEmpty())
            return;
        f->method = *chosen;
        f->refresh();
    });
    method->setObjectName(QStringLiteral("method"));
    column->addWidget(method);

    // The parts that show with some methods alone: each field under its label, a line of text
    // under none; spacing -1 is the style's.
    using Fields = QList<QPair<QString, QWidget *>>;
    // Puts the fields in one box, so that refresh() can show or hide a method's label and fields
    // together by a single widget.
    auto methodPart = [this, column](const Fields &fields, int spacing) {
        auto *part = new QVBoxLayout;
        part->setSpacing(spacing);
        for (const auto &[label, field] : fields) {
            if (!label.isEmpty())
                part->addWidget(lbl(label));
            part->addWidget(field);
        }
        QWidget *w = box(part);
        column->addWidget(w);
        return w;
    };
    form->usdLine = hint(QString(), "usdLine");
    form->usdPart = methodPart({{QStringLiteral("Amount (USD)"), form->usd},
                                {QStringLiteral("Rate (UGX per $1) — edit if needed"), form->rate},
                                {QString(), form->usdLine}},
                               6);
    form->momoPart = methodPart({{QStringLiteral("Mobile number"), form->mobile}, {QStringLiteral("MoMo reference"), form->momoRef}}, 6);
    form->cardPart = methodPart({{QStringLiteral("Card approval code"), form->card}}, -1);
    form->walletLine = hint(QString(), "walletLine");
    form->walletPart = methodPart({{QString(), form->walletLine}}, -1);
    // The same test as for the ACCOUNT option above, so the method and its list of accounts appear
    // together or not at all.
    if (!form->accounts.empty()) {
        auto *part = new QVBoxLayout;
        part->setSpacing(4);
        part->addWidget(lbl(QStringLiteral("Charge to Account")));
        // Makes the radio buttons exclusive, and belongs to body so that it goes when the dialog's
        // content does.
        auto *group = new QButtonGroup(body);
        for (const json::object &account : form->accounts) {
            const J a(account);
            const QString id = a["id"].str();
            const bool suspended = a["status"].str() == QLatin1String("SUSPENDED");
            auto *radio = new QRadioButton(a["name"].str() + (suspended ? QStringLiteral(" (Suspended)") : QString()));
            radio->setObjectName(QStringLiteral("account:") + id);
            // A suspended account is listed, so the cashier can see why it is not available, but
            // it cannot be picked.
            radio->setEnabled(!suspended);
            group->addButton(radio);
            QObject::connect(radio, &QRadioButton::toggled, body, [weak, id](bool on) {
                auto f = weak.lock();
                // toggled also fires for the button being switched off; only the one switched on
                // may set the account.
                if (!f || !on)
                    return;
                f->account = id;
                f->refresh();
            });
            part->addWidget(radio);
            QLabel *line = hint(QString(), "accountLine");
            part->addWidget(line);
            form->accountLines.append({account, line});
        }
        form->accountPart = box(part);
        column->addWidget(form->accountPart);
    }
    Fields bill = {{QStringLiteral("Bill No"), form->billNo}};
    // The same condition as in referenceText(), so the claim reference is sent just when it can be
    // seen and edited.
    if (form->billMode == QLatin1String("INSURANCE"))
        bill.append({QStringLiteral("Claim Ref"), form->claimRef});
    bill.append({QStringLiteral("Reference"), form->reference});
    form->billPart = methodPart(bill, 6);

    // The common path for redrawing: typing, ticking items and converting dollars all end in a
    // change of this field.
    QObject::connect(form->amount, &TextField::textChanged, body, [weak] {
        if (auto f = weak.lock())
            f->refresh();
    });
    for (TextField *dollars : {form->usd, form->rate})
        QObject::connect(dollars, &TextField::textChanged, body, [weak] {
            if (auto f = weak.lock())
                f->convertDollars(); // the amount's own change redraws; a slip in the figures is shown by problem()
        });
    // The amount sends no signal when its text stays the same. Clearing a dollar field that held 0
    // gives 0 again, yet the line below the rate has to disappear, so this field refreshes
    // directly as well. It is connected after the conversion and so runs after it.
    QObject::connect(form->usd, &TextField::textChanged, body, [weak] {
        if (auto f = weak.lock())
            f->refresh();
    });

    auto opening = guarded(this, dialog(
        QStringLiteral("Collect Payment"),
        [form](std::function<void()> redraw) -> QWidget * {
            // The dialog can ask for its content again and gets the same body back, with the typed
            // texts in place. The callback is stored before refresh(), which calls it; a repeated
            // request during that call finds it set and does not start over.
            if (!form->redraw) {
                form->redraw = std::move(redraw);
                form->refresh();
            }
            return form->body;
        },
        QStringLiteral("Collect Payment"), [this, form]() { return collect(form); },
        {.enabled = [weak] {
             // A form that no longer exists counts as not ready.
             auto f = weak.lock();
             return f && f->ready();
         },
         .width = 520}));
    // This coroutine holds the form while the dialog is open, which is what keeps the weak handles
    // above working.
    co_await std::move(opening);
}

namespace {

// Sends the payment; a refusal for want of an accountant's approval is noted on the way.
QCoro::Task<void> sendPayment(std::function<QCoro::Task<json::object>()> send, std::shared_ptr<bool> needsApproval)
{
    // The flag is shared because the caller reads it after run() has dealt with the failure. It is
    // set by the wording: a failure whose text contains "approval", in upper or lower case, counts
    // as such a refusal, so this depends on how the server phrases it.
    try {
        co_await send();
    } catch (const ScreenClosed &) {
        // A closed screen is not a refusal and must not lead to a request for approval.
        throw;
    } catch (...) {
        *needsApproval = failureText(std::current_exception()).contains(QLatin1String("approval"), Qt::CaseInsensitive);
        // Passed on, so that run() still sees a failed payment and does not announce it as
        // collected.
        throw;
    }
}

} // namespace

QCoro::Task<void> InvoiceWorkspaceDialog::collect(std::shared_ptr<PayForm> form)
{
    // Nothing while the first collection is still on its way.
    co_await moving([this, form = std::move(form)]() mutable { return collectSteps(std::move(form)); });
}

QCoro::Task<void> InvoiceWorkspaceDialog::collectSteps(std::shared_ptr<PayForm> form)
{
    // The payment dialog's keys (read before the first await): a request for approval ends its tries.
    const std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    // The values needed are copied out first, because the hold on the form is given up before
    // anything is awaited.
    const QString amount = form->amount->text().trimmed();
    const QString method = form->method;
    std::function<QCoro::Task<json::object>()> send;
    // Whether a payment that is not on the invoice after a reload surely was not made: an account
    // charge or a wallet payment may show elsewhere first.
    bool onInvoice = false;
    if (method == QLatin1String("ACCOUNT") && !form->account.isEmpty()) {
        json::object body = jobject({{"invoiceId", m_invoiceId}, {"amount", amount},
                                     {"patientId", form->patientId.isEmpty() ? std::nullopt : std::optional<QString>(form->patientId)}});
        // Captures its own copies and not the form, so sending does not depend on what the dialog
        // holds by then.
        send = [this, account = form->account, body] {
            return call(QStringLiteral("POST"), ApiPath("/api/group-accounts/{}/charge", account), json::value(body));
        };
    } else if (method == QLatin1String("WALLET") && !form->patientId.isEmpty()) {
        json::object body = jobject({{"invoiceId", m_invoiceId}, {"amount", amount}});
        send = [this, patient = form->patientId, body] {
            return call(QStringLiteral("POST"), ApiPath("/api/patients/{}/wallet/pay", patient), json::value(body));
        };
    } else {
        // The general case, posted to the invoice itself. A payment made this way belongs in the
        // invoice's own list, so findPayment() may take its absence as a no.
        onInvoice = true;
        json::object body = jobject({{"amount", amount}, {"method", method}});
        const QString reference = form->referenceText();
        if (!reference.isEmpty())
            body["reference"] = json::value_from(reference);
        send = [this, body] {
            return call(QStringLiteral("POST"), ApiPath("/api/invoices/{}/payments", m_invoiceId), json::value(body));
        };
    }
    form.reset(); // the dialog keeps its own values for a second try

    // Taken before sending, as a reload replaces the invoice. Without these ids an earlier payment
    // of 50,000 could pass for the new one of the same amount.
    QStringList before;
    if (m_invoice)
        for (const json::object &payment : J(*m_invoice)["payments"].objects())
            before << J(payment)["id"].str();
    const Money sent = typedMoney(amount);
    // What run() needs to settle whether the payment was made: findPayment() answers yes, no or
    // cannot tell.
    WriteCheck check{.what = QStringLiteral("the payment"),
                     .notSavedNote = QStringLiteral("nothing was charged"),
                     .find = [this, before, sent, onInvoice] { return findPayment(before, sent, onInvoice); }};
    auto needsApproval = std::make_shared<bool>(false);
    auto paying = guarded(this, run([send, needsApproval] { return sendPayment(send, needsApproval); },
                                    QStringLiteral("Payment collected"), check));
    const bool collected = co_await std::move(paying);
    // A refusal for want of approval is not retried: it becomes a request to an accountant.
    if (*needsApproval) {
        // Asks for the same amount text that was refused.
        auto asking = guarded(this, requestApproval(amount));
        co_await std::move(asking);
        if (keys)
            keys->beginTry(); // done with: the dialog does not open again
    }
    // The invoice is read again after a payment or a request for approval. After any other failure
    // no reload starts here.
    if (collected || *needsApproval) {
        auto reloading = guarded(this, changed());
        co_await std::move(reloading);
    }
}

QCoro::Task<std::optional<bool>> InvoiceWorkspaceDialog::findPayment(QStringList before, Money amount, bool onInvoice)
{
    auto reloading = guarded(this, changed());
    co_await std::move(reloading);
    if (!m_invoice || m_message)
        co_return std::nullopt; // the reload failed: nothing to tell from
    // Looks for an id that was not there before, with the amount sent. If the list held only
    // payment A of 50,000 and now also holds B of 50,000, B is the match; if it still holds A
    // alone, there is none.
    for (const json::object &payment : J(*m_invoice)["payments"].objects()) {
        const J p(payment);
        if (!before.contains(p["id"].str()) && p["amount"].money() == amount)
            co_return true;
    }
    // For a wallet payment or an account charge a missing entry proves nothing, so the answer
    // stays open. Saying no there could invite a second charge.
    if (onInvoice)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<void> InvoiceWorkspaceDialog::requestApproval(QString requestedAmount)
{
    // Copied along with the amount, so the request stays tied to the invoice it was made for.
    const QString id = m_invoiceId;
    auto asking = guarded(this, run([this, id, requestedAmount]() {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/payment-approvals"),
                                 jobject({{"invoiceId", id}, {"requestedAmount", requestedAmount},
                                          {"reason", "Exceeds cashier limit of 2,000,000 UGX"}})));
    }, QStringLiteral("Approval requested. An Accountant will review your request.")));
    co_await std::move(asking);
}

// ---- Online payment order ------------------------------------------------------------------------------

namespace {

// Submits an online payment order and opens the gateway's checkout page. Only an absolute http(s)
// address is opened, and the order counts as done only once the browser has started.
QCoro::Task<void> submitOrder(InvoiceWorkspaceDialog *kit, json::object order)
{
    auto sending = guarded(kit, kit->call(QStringLiteral("POST"), ApiPath("/api/pesapal/submit-order"), json::value(std::move(order))));
    const json::object reply = co_await std::move(sending);
    const J r(reply);
    // Without an address to open, the server's own message is told if it sent one. The exception
    // is what keeps run() in pesapalSteps() from reporting that the page was opened.
    if (!r["redirectUrl"].has())
        throw std::runtime_error((r["message"].has() ? r["message"].str() : QStringLiteral("Failed to initiate Pesapal payment")).toStdString());
    if (!openWebAddress(r["redirectUrl"].str()))
        throw std::runtime_error("Failed to initiate Pesapal payment");
}

} // namespace

QCoro::Task<void> InvoiceWorkspaceDialog::pesapal(Money amount)
{
    if (!m_invoice)
        co_return;
    // Goes through the same moving() as collect(), so an online order and a collection do not run
    // side by side.
    co_await moving([this, amount] { return pesapalSteps(amount); });
}

QCoro::Task<void> InvoiceWorkspaceDialog::pesapalSteps(Money amount)
{
    // The order is put together in full before the first await, while the invoice that pesapal()
    // checked is still in place.
    const J in(*m_invoice);
    const J patient = in["patient"];
    // An invoice or patient id that is absent is sent as JSON null, so the key is present either
    // way.
    const json::object order = jobject({{"amount", amount},
                                        {"currency", "UGX"},
                                        {"countryCode", "UG"},
                                        {"invoiceId", in["id"].value() ? *in["id"].value() : json::value()},
                                        {"patientId", in["patientId"].value() ? *in["patientId"].value() : json::value()},
                                        {"phone", patient["phone"].str()},
                                        {"email", patient["email"].str()},
                                        {"firstName", patient["firstName"].str()},
                                        {"lastName", patient["lastName"].str()},
                                        {"description", QStringLiteral("Invoice ") + in["invoiceNumber"].str()}});
    // The lambda keeps its own copy of the order and passes a copy to submitOrder() on each call.
    auto ordering = guarded(this, run([this, order]() -> QCoro::Task<void> { return submitOrder(this, order); },
                                      QStringLiteral("Pesapal payment page opened in your browser")));
    co_await std::move(ordering);
}
