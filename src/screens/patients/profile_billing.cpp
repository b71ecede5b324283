// The profile's "Billing" tab with paying an invoice from group accounts, and its "Accounts" tab
// with one account's ledger at a time.
#include "screens/patients/patient_profile_tabs.h"

#include "core/money.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// Builds the billing and accounts tabs of a patient's profile from invoices and group accounts
// that are already loaded. A payment runs from the button on an invoice card to _payFromAccount,
// whose dialog checks the typed split with paySplit, and on to chargeSplit, which posts it and
// loads tab 2 again. The ids in m_charging tie these steps together: while an invoice is listed
// there, its button is disabled and both coroutines return at once. The ledger under an account
// card is filtered from the rows in memory, and its date, type and clear controls all end in
// setLedgerFilters.
QLabel *note(const QString &text)
{
    QLabel *label = kitText(clipText(text), TextRole::Note);
    label->setWordWrap(true);
    return label;
}

// The pay button is offered for these roles; m_role must equal an entry exactly, case included.
const QStringList kPayRoles = {QStringLiteral("ACCOUNTANT"), QStringLiteral("CASHIER"), QStringLiteral("SITE_ADMIN"),
                               QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};

// An amount field's money: none when it holds no number (it then counts as 0 and blocks nothing).
std::optional<Money> amountOf(const QString &text) { return Money::parse(text.trimmed()); }

// What an account can still pay: a balance of minus 20,000 with a credit limit of 50,000 leaves
// 30,000. It feeds the label in the pay dialog, while paySplit measures the split against the
// invoice's balance.
Money available(const json::object &account)
{
    return Money::of(jf(account, "balance")) + Money::of(jf(account, "creditLimit"));
}

} // namespace

// ---- Billing -------------------------------------------------------------------------------

PatientProfileTabs::PaySplit PatientProfileTabs::paySplit(const QStringList &amounts, Money balanceDue)
{
    // Works from the typed texts alone, so the running total, the dialog's enabled check and
    // fillRemaining all judge a split by the same sums. Fields that hold no number are skipped.
    PaySplit split;
    for (const QString &text : amounts) {
        const std::optional<Money> amount = amountOf(text);
        if (!amount)
            continue;
        // One negative field blocks the whole split even when the sum fits: 60,000 and minus
        // 10,000 make 50,000, which a balance of 50,000 would cover, yet canCharge stays false.
        if (amount->isNegative())
            split.negative = true;
        split.total += *amount;
    }
    // One hundredth of tolerance: for a balance of 100.00 a total of 100.01 still passes and
    // 100.02 exceeds.
    split.exceeds = split.total > balanceDue + Money::fromHundredths(1);
    // The total must be above zero, so a form with nothing filled in cannot be charged.
    split.canCharge = split.total.isPositive() && !split.exceeds && !split.negative;
    return split;
}

// Gives the text that makes one field cover whatever the other fields leave of the balance, or
// nothing when they already cover it.
std::optional<QString> PatientProfileTabs::fillRemaining(const QStringList &amounts, int index, Money balanceDue)
{
    // An index beyond the list yields an empty text and so counts as 0 here.
    const Money own = amountOf(amounts.value(index)).value_or(Money());
    // The field's own amount is taken out of the total because the new text replaces it. With
    // 100,000 due and fields of 30,000 and 20,000, filling the second gives 100,000 - (50,000 -
    // 20,000) = 70,000.
    const Money rest = balanceDue - (paySplit(amounts, balanceDue).total - own);
    if (!rest.isPositive())
        return std::nullopt;
    return rest.rounded().wholeText();
}

// The loading text needs both a busy tab 2 and billing data that is not in yet; chargeSplit clears
// _billingLoaded before its reload so that the figures from before the payment are not shown as
// current.
QWidget *PatientProfileTabs::_billingTab()
{
    if (tabBusy(2) && !s._billingLoaded)
        return center(QStringLiteral("Loading billing history…"));
    auto *tab = column(8);
    if (s._invoices->empty()) {
        columnOf(tab)->addWidget(note(QStringLiteral("No invoices found for this patient.")));
        return tab;
    }
    CardSpec spec;
    spec.title = [](const json::object &invoice) {
        const J inv(invoice);
        // An invoice without a number is titled with the first eight characters of its id.
        return inv["invoiceNumber"].has() ? inv["invoiceNumber"].str() : inv["id"].str().left(8);
    };
    spec.pills = [](const json::object &invoice) {
        const QString status = J(invoice)["status"].str();
        QList<Pill> pills{Pill{status, KitColors::white, KitColors::ink, true, {}}};
        if (J(invoice)["visitCode"].has())
            pills << Pill{J(invoice)["visitCode"].str(), KitColors::Tones::grey.bg, KitColors::grey, false, {}};
        return pills;
    };
    spec.lines = [](const json::object &invoice) { return invoiceLines(invoice); };
    // Must agree with invoiceLines, which returns two texts for each invoice.
    spec.lineCount = 2;
    spec.buttons = [this](const json::object &invoice) {
        const J inv(invoice);
        const QString status = inv["status"].str();
        const bool open = status == QLatin1String("DRAFT") || status == QLatin1String("ISSUED") || status == QLatin1String("PART_PAID");
        // All four conditions are needed: an open status, something left to pay, a role from
        // kPayRoles and at least one linked account. A PART_PAID invoice with a balance of 0
        // therefore gets no button.
        if (!open || !inv["balance"].money().isPositive() || !kPayRoles.contains(m_role) || s._groupAccounts.empty())
            return QList<CardButton>();
        // No second charge of this invoice while one is on its way or its reload has not ended.
        return QList<CardButton>{CardButton{QStringLiteral("Pay from Account"), !m_charging.contains(inv["id"].str())}};
    };
    spec.onButton = [this](int, const json::object &invoice, int) { spawn(this, _payFromAccount(invoice)); };
    auto *list = new CardList(spec);
    list->setRows(s._invoices);
    list->setObjectName(QStringLiteral("invoiceList"));
    // The profile scrolls, not the list.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is taken after setRows, once the cards are known; with the scroll bar off, a
    // height that is too small would cut the last cards.
    list->setFixedHeight(list->cardsHeight());
    columnOf(tab)->addWidget(list);
    return tab;
}

// The balance is added to the first line when it is above zero, so a fully paid invoice shows just
// its total and what was paid. The second line is the creation date.
QStringList PatientProfileTabs::invoiceLines(const json::object &invoice)
{
    const J inv(invoice);
    const Money balance = inv["balance"].money();
    QString totals = QStringLiteral("Total: UGX ") + jfmt(inv["totalAmount"].money()) + QStringLiteral("   Paid: UGX ")
                     + jfmt(inv["totalPaid"].money());
    if (balance.isPositive())
        totals += QStringLiteral("   Balance: UGX ") + jfmt(balance);
    return {totals, jd(inv["createdAt"].value(), true)};
}

namespace {

// The inputs of the pay dialog, shared by its callbacks. The plain pointers are good for as long
// as box lives, and box turns null by itself when the widget is deleted, so test it before reading
// a field from a callback that may run late.
struct PayForm
{
    QList<TextField *> amounts; // in group-account order
    TextField *note = nullptr;
    QPointer<QWidget> box;
    QLabel *total = nullptr;
    QStringList texts() const
    {
        QStringList out;
        for (TextField *f : amounts)
            out << f->text();
        return out;
    }
};

} // namespace

// Lets the user split one invoice over the linked accounts and hands the result to chargeSplit.
// The invoice is taken by value because the coroutine is suspended while the dialog is open, and
// the row it came from may be replaced meanwhile.
QCoro::Task<void> PatientProfileTabs::_payFromAccount(json::object invoice)
{
    const QString invoiceId = jtext(jf(invoice, "id"));
    if (m_charging.contains(invoiceId))
        co_return;
    const Money due = Money::of(jf(invoice, "balance"));
    // A copy, since form->amounts[i] belongs to accounts[i] by position. If the list were reloaded
    // behind the open dialog, reading it again could book an amount to the wrong account.
    const Records accounts = s._groupAccounts;
    auto form = std::make_shared<PayForm>();
    // Empty at first and emptied again after the dialog, so it has to be tested before each call.
    auto redrawDialog = std::make_shared<std::function<void()>>();
    // Recomputes the total label from the fields, and does nothing once the dialog's box has been
    // deleted.
    const auto update = [form, due] {
        if (!form->box)
            return;
        const PaySplit split = paySplit(form->texts(), due);
        form->total->setText(QStringLiteral("Total allocated: UGX ") + jfmt(split.total)
                             + (split.exceeds ? QStringLiteral("  — exceeds balance due") : QString()));
        // A style sheet rule that depends on a dynamic property is not applied again when the
        // property changes, hence the unpolish and polish that follow.
        form->total->setProperty("over", split.exceeds);
        form->total->style()->unpolish(form->total);
        form->total->style()->polish(form->total);
    };
    auto *box = column(6);
    form->box = box;
    columnOf(box)->addWidget(note(QStringLiteral("Charge payment to linked group accounts for invoice ") + jtext(jf(invoice, "invoiceNumber"))));
    columnOf(box)->addWidget(kitText(QStringLiteral("Balance due: UGX ") + jfmt(due), TextRole::ListTitle));
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const J account(accounts[i]);
        auto *row = new QHBoxLayout;
        auto *names = column(2);
        columnOf(names)->addWidget(kitText(clipText(account["name"].str()), TextRole::Value));
        columnOf(names)->addWidget(note(account["type"].str() + QStringLiteral(" · Available: UGX ") + jfmt(available(accounts[i]))));
        row->addWidget(names, 1);
        // Each change refreshes the total first and then asks the dialog to redraw, because the
        // state of its "Charge Accounts" button depends on the same fields.
        TextField *amount = tf(TfOptions{.hint = QStringLiteral("0"), .number = true,
                                         .onChanged = [update, redrawDialog](const QString &) {
                                             update();
                                             if (*redrawDialog)
                                                 (*redrawDialog)();
                                         },
                                         .width = 110});
        amount->setObjectName(QStringLiteral("amount:") + account["id"].str());
        form->amounts << amount;
        row->addWidget(amount);
        // Captured by value, as the press comes long after the loop has ended.
        const int index = int(i);
        // The texts are read at the moment of the press, so amounts typed into other rows count.
        // When nothing remains, the field keeps its text instead of being set to 0.
        QPushButton *fill = btn(QStringLiteral("Fill remaining"), [form, index, due] {
            if (const std::optional<QString> text = fillRemaining(form->texts(), index, due))
                form->amounts[index]->setText(*text);
        });
        fill->setObjectName(QStringLiteral("fill:") + account["id"].str());
        row->addWidget(fill);
        columnOf(box)->addLayout(row);
    }
    columnOf(box)->addWidget(lbl(QStringLiteral("Note")));
    form->note = tf();
    form->note->setObjectName(QStringLiteral("payNote"));
    columnOf(box)->addWidget(form->note);
    // update writes to this label as soon as box is set, so no text may be put into an amount
    // field before the label exists.
    form->total = kitText(QString(), TextRole::Value);
    form->total->setProperty("kit", "runningTotal");
    form->total->setObjectName(QStringLiteral("totalAllocated"));
    columnOf(box)->addWidget(form->total);
    // Fills the label, created with an empty text, before the first keystroke.
    update();

    DialogOptions options;
    options.width = 520;
    // Asked again on demand and computed from the fields, so no flag has to be kept in step with
    // them.
    options.enabled = [form, due] { return form->box && paySplit(form->texts(), due).canCharge; };
    // The box is built once and handed over for reuse, so that typed amounts and the note outlast
    // the redraws that typing itself causes.
    BodyBuilder body = keptBody(form->box, redrawDialog);
    Action action = [this, form, accounts, invoice] {
        json::array allocations;
        const QString noteText = form->note->text();
        for (qsizetype i = 0; i < form->amounts.size(); ++i) {
            const std::optional<Money> amount = amountOf(form->amounts[i]->text());
            // Fields without a positive amount are left out: "50000", an empty text and "0" over
            // three accounts send a single allocation.
            if (!amount || !amount->isPositive())
                continue;
            json::object allocation = jobject({{"accountId", jtext(jf(accounts[std::size_t(i)], "id"))}});
            allocation["amount"] = amount->toJson();
            // The one note is repeated on each allocation; when it is empty, the key is left out.
            if (!noteText.isEmpty())
                allocation["notes"] = json::value_from(noteText);
            allocations.push_back(std::move(allocation));
        }
        json::object body;
        // The id is copied as the JSON value it is, not as text, and a missing one is sent as null
        // so that the key is present in any case.
        body["invoiceId"] = jf(invoice, "id") ? *jf(invoice, "id") : json::value(nullptr);
        body["patientId"] = jf(invoice, "patientId") ? *jf(invoice, "patientId") : json::value(nullptr);
        body["allocations"] = std::move(allocations);
        return chargeSplit(jtext(jf(invoice, "id")), std::move(body));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Pay from Group Account"), std::move(body), QStringLiteral("Charge Accounts"),
                                      std::move(action), options));
    // Suspends until the dialog has ended. Emptying the redraw function afterwards means a late
    // change in a field finds nothing to call.
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// Posts the split and then loads invoices and accounts again. The invoice id stays in m_charging
// from before the post until the reload is over, and each way out after the insert has to remove
// it, or the button would stay disabled.
QCoro::Task<void> PatientProfileTabs::chargeSplit(QString invoiceId, json::object body)
{
    // Tested again here because the dialog may have been opened before another charge of the same
    // invoice started.
    if (m_charging.contains(invoiceId))
        co_return;
    // Taken before the first suspension, so that the comparison after the post can tell whether
    // another patient load has begun since.
    const LoadTicket::Ticket ticket = m_current;
    m_charging.insert(invoiceId);
    redraw();
    auto posting = guarded(this, run([this, body] { return sent(call(QStringLiteral("POST"), ApiPath("/api/group-accounts/charge-split"), json::value(body))); },
                                  QStringLiteral("Payment posted")));
    const bool ok = co_await std::move(posting);
    // After a failed post the invoice can be charged again at once. When a newer patient load has
    // begun, the reload is skipped as well, since it would belong to the earlier one.
    if (!ok || !m_patientLoads.isNewest(ticket)) {
        m_charging.remove(invoiceId);
        redraw();
        co_return;
    }
    // The invoices and accounts again, with the button held until they are in.
    s._billingLoaded = false;
    // Tab 2 is selected and entered as loading before the redraw, so that the redraw can already
    // show the loading text.
    s._tab = 2;
    s.tabLoads.insert(2);
    redraw();
    auto reload = guarded(this, loadTab(2, ticket));
    co_await std::move(reload);
    m_charging.remove(invoiceId);
    redraw();
}

// ---- Accounts ------------------------------------------------------------------------------

Records PatientProfileTabs::filteredLedger(const Records &ledger, const QString &from, const QString &to, const QString &type)
{
    // A row has to pass the type and both ends of the date range, each end included; the order of
    // the ledger is kept.
    Records out;
    for (const json::object &t : ledger) {
        // Any other value than "ALL" must equal the row's type, so a row that is neither CHARGE
        // nor DEPOSIT appears under "ALL" alone.
        if (type != QLatin1String("ALL") && jtext(jf(t, "type")) != type)
            continue;
        if (!from.isEmpty() || !to.isEmpty()) {
            const std::optional<QDateTime> at = J(t)["createdAt"].date();
            // A row without a readable date is dropped as soon as either end is set, but stays in
            // when both are empty.
            if (!at)
                continue;
            // The day is the one on the user's clock: an entry of 22:30 UTC belongs to the next
            // day at UTC+3. Written year first with leading zeros, days compare correctly as plain
            // text.
            const QString day = at->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
            if ((!from.isEmpty() && day < from) || (!to.isEmpty() && day > to))
                continue;
        }
        out.push_back(t);
    }
    return out;
}

namespace {

// Formats the absolute value and puts the minus sign itself, so that the sign stands between the
// currency and the digits.
QString signedUgx(Money balance)
{
    return QStringLiteral("UGX ") + (balance.isNegative() ? QStringLiteral("\u2212") : QString()) + jfmt(balance.abs());
}

} // namespace

QWidget *PatientProfileTabs::_accountsTab()
{
    if (tabBusy(2) && !s._billingLoaded)
        return center(QStringLiteral("Loading accounts…"));
    // A refusal and a failed load are tested before the empty list; otherwise both could read as a
    // patient without accounts.
    if (s._accountsForbidden)
        return note(QStringLiteral("You don't have permission to view group account details for this patient."));
    if (s._accountsError) {
        QLabel *error = kitText(clipText(*s._accountsError), TextRole::Error);
        error->setWordWrap(true);
        return error;
    }
    if (s._groupAccounts.empty())
        return note(QStringLiteral("No group accounts linked to this patient."));
    auto *tab = column(8);
    for (const json::object &account : s._groupAccounts) {
        const J a(account);
        const QString id = a["id"].str();
        auto *card = new TapFrame([this, id] { _ledgerLoad(id); });
        card->setProperty("kit", "card");
        card->setObjectName(QStringLiteral("accountCard:") + id);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        auto *left = column(4);
        auto *names = new QHBoxLayout;
        names->setSpacing(6);
        names->addWidget(kitText(clipText(a["name"].str()), TextRole::ListTitle));
        names->addWidget(webBadge(a["type"].str()));
        names->addWidget(webBadge(a["status"].str()));
        names->addStretch();
        columnOf(left)->addLayout(names);
        if (a["ownerName"].has())
            columnOf(left)->addWidget(note(QStringLiteral("Owner: ") + a["ownerName"].str()));
        row->addWidget(left, 1);
        auto *right = column(2);
        const Money balance = a["balance"].money();
        const Money limit = a["creditLimit"].money();
        QLabel *balanceLine = kitText(signedUgx(balance), TextRole::ListTitle);
        balanceLine->setObjectName(QStringLiteral("accountBalance"));
        columnOf(right)->addWidget(balanceLine, 0, Qt::AlignRight);
        // Without a positive limit this line is dropped, while the available sum below is still
        // shown: a balance of 20,000 and no limit give 20,000.
        if (limit.isPositive()) {
            QLabel *limitLine = note(QStringLiteral("Limit: UGX ") + jfmt(limit));
            limitLine->setObjectName(QStringLiteral("accountLimit"));
            columnOf(right)->addWidget(limitLine, 0, Qt::AlignRight);
        }
        QLabel *avail = note(QStringLiteral("Avail: UGX ") + jfmt(balance + limit));
        avail->setObjectName(QStringLiteral("accountAvailable"));
        columnOf(right)->addWidget(avail, 0, Qt::AlignRight);
        row->addWidget(right);
        // One account id is held for the whole tab, and the ledger's rows, filters and error go
        // with it, so opening another account replaces the open ledger.
        const bool open = s._ledgerAccountId == id;
        row->addWidget(kitText(open ? QStringLiteral("▾") : QStringLiteral("▸"), TextRole::Hint));
        columnOf(tab)->addWidget(card);
        // The ledger goes below the card and not into it, so that a press on a filter does not
        // land in the card's tap area.
        if (open) {
            auto *indent = new QHBoxLayout;
            indent->setContentsMargins(16, 0, 0, 0);
            indent->addWidget(_ledgerBlock());
            columnOf(tab)->addLayout(indent);
        }
    }
    return tab;
}

QWidget *PatientProfileTabs::_ledgerBlock()
{
    auto *panel = column(8);
    panel->setObjectName(QStringLiteral("ledger"));
    columnOf(panel)->addWidget(kitText(QStringLiteral("Transaction History"), TextRole::ListTitle));
    QList<QWidget *> filters;
    filters << kitText(QStringLiteral("From"), TextRole::Hint);
    // An empty text means that this end of the range is open, and the button then reads "Pick".
    QPushButton *from = btn(s._ledgerFrom.isEmpty() ? QStringLiteral("Pick") : s._ledgerFrom, [this] { spawn(this, pickLedgerDate(true)); });
    from->setObjectName(QStringLiteral("ledgerFrom"));
    filters << from << kitText(QStringLiteral("To"), TextRole::Hint);
    QPushButton *to = btn(s._ledgerTo.isEmpty() ? QStringLiteral("Pick") : s._ledgerTo, [this] { spawn(this, pickLedgerDate(false)); });
    to->setObjectName(QStringLiteral("ledgerTo"));
    filters << to;
    QComboBox *type = dd(s._ledgerType,
                         {{QStringLiteral("ALL"), QStringLiteral("All")},
                          {QStringLiteral("CHARGE"), QStringLiteral("Charges only")},
                          {QStringLiteral("DEPOSIT"), QStringLiteral("Deposits only")}},
                         [this](std::optional<QString> value) {
                             // The new type is passed on together with both current dates, as
                             // setLedgerFilters takes the three values at once.
                             if (value)
                                 setLedgerFilters(s._ledgerFrom, s._ledgerTo, *value);
                         });
    type->setObjectName(QStringLiteral("ledgerType"));
    type->setFixedWidth(160);
    filters << type;
    // Offered when at least one filter differs from its default; pressing it puts back two empty
    // dates and "ALL".
    if (!s._ledgerFrom.isEmpty() || !s._ledgerTo.isEmpty() || s._ledgerType != QLatin1String("ALL")) {
        QPushButton *clear = btn(QStringLiteral("Clear filters"), [this] { setLedgerFilters({}, {}, QStringLiteral("ALL")); });
        clear->setObjectName(QStringLiteral("clearFilters"));
        filters << clear;
    }
    columnOf(panel)->addWidget(flowRow(filters, 8));
    if (s.ledgerLoading)
        columnOf(panel)->addWidget(thinProgress(0));
    if (s._ledgerError) {
        QLabel *error = kitText(clipText(*s._ledgerError), TextRole::Error);
        error->setObjectName(QStringLiteral("ledgerError"));
        columnOf(panel)->addWidget(error);
    }
    // Filters a copy and leaves the loaded ledger whole, so that clearing the filters can bring
    // every row back.
    const Records shown = filteredLedger(s._ledger, s._ledgerFrom, s._ledgerTo, s._ledgerType);
    // An empty ledger and one that the filters emptied get different notes. During a load neither
    // note appears, but rows already held stay in the table.
    if (!s.ledgerLoading && !s._ledgerError && s._ledger.empty()) {
        columnOf(panel)->addWidget(note(QStringLiteral("No transactions yet.")));
    } else if (!s.ledgerLoading && shown.empty()) {
        columnOf(panel)->addWidget(note(QStringLiteral("No transactions match the selected filters.")));
    } else if (!shown.empty()) {
        const auto orDash = [](const J &v) { return v.has() && !v.str().isEmpty() ? v.str() : QStringLiteral("—"); };
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &t) { return jd(jf(t, "createdAt")); }};
        columns << Column{.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &t) { return jtext(jf(t, "type")); }};
        // The invoice number goes before the free reference when a row has both.
        columns << Column{.header = QStringLiteral("Reference"), .flex = 3, .text = [orDash](const json::object &t) {
                              if (J(t)["invoiceNumber"].has())
                                  return QStringLiteral("Inv: ") + J(t)["invoiceNumber"].str();
                              return orDash(J(t)["reference"]);
                          }};
        columns << Column{.header = QStringLiteral("Patient"), .flex = 3, .text = [orDash](const json::object &t) { return orDash(J(t)["patientName"]); }};
        columns << Column{.header = QStringLiteral("Amount"), .flex = 3,
                          .text = [](const json::object &t) {
                              // The sign follows from the type and not from the stored amount,
                              // whose own sign is removed: a CHARGE of 5000 or of minus 5000 reads
                              // the same. Any other type gets a plus and, below, the green colour.
                              const bool charge = jtext(jf(t, "type")) == QLatin1String("CHARGE");
                              return (charge ? QStringLiteral("\u2212") : QStringLiteral("+")) + QStringLiteral("UGX ")
                                     + jfmt(Money::of(jf(t, "amount")).abs());
                          },
                          .color = [](const json::object &t) -> std::optional<QColor> {
                              return jtext(jf(t, "type")) == QLatin1String("CHARGE") ? KitColors::red : KitColors::green;
                          }};
        columns << Column{.header = QStringLiteral("Balance After"), .flex = 3,
                          .text = [](const json::object &t) { return QStringLiteral("UGX ") + jfmt(Money::of(jf(t, "balanceAfter"))); }};
        columns << Column{.header = QStringLiteral("By"), .flex = 2, .text = [orDash](const json::object &t) { return orDash(J(t)["performerName"]); }};
        RecordsTable *ledger = table(columns, shown);
        ledger->setObjectName(QStringLiteral("ledgerTable"));
        // A long ledger scrolls inside its panel rather than making the page thousands of rows tall.
        if (shown.size() > 12) {
            // Twelve rows still show in full; from the thirteenth on the height is fixed.
            ledger->setFitToRows(false);
            ledger->setFixedHeight(480);
        }
        columnOf(panel)->addWidget(ledger);
    }
    QFrame *frame = new QFrame;
    frame->setProperty("kit", "ledgerPanel");
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(panel);
    return frame;
}

// Serves both date buttons; the flag says which end of the range is picked and replaced.
QCoro::Task<void> PatientProfileTabs::pickLedgerDate(bool from)
{
    auto picked = guarded(this, pickDate(from ? s._ledgerFrom : s._ledgerTo));
    const std::optional<QString> day = co_await std::move(picked);
    // Without a picked day the filters stay as they were.
    if (!day)
        co_return;
    // The other two filters are read after the picker has closed, so a change made to them in the
    // meantime is kept.
    if (from)
        setLedgerFilters(*day, s._ledgerTo, s._ledgerType);
    else
        setLedgerFilters(s._ledgerFrom, *day, s._ledgerType);
}
