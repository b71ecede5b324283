// A patient wallet's detail face: the balance card, the transaction history, the overdraft limit,
// draining a balance to zero and recording a deposit with its result box. Every action works on
// the wallet it was started on, and one write runs at a time.
#include "screens/accounts/wallet_accounts.h"
#include "screens/accounts/account_parts.h"
#include "screens/accounts/accounts_rules.h"

#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using KitLayout::labelled;
using KitLayout::stack;

// The true minus sign, U+2212, and not the keyboard hyphen. It stands before outgoing amounts in
// the history, opposite the "+" of incoming ones.
const QChar kMinus(0x2212);

// A red panel holding one line.
QWidget *redBox(WebKit &kit, const QString &name, const QString &text)
{
    auto *c = new QVBoxLayout;
    QFrame *box = accounts::tinted(name, "amber", c, QMargins(12, 8, 12, 8), 0);
    QLabel *line = kit.cell(text, Qt::AlignLeft, true, KitColors::red);
    // The label is named after its panel, so "drainFigures" holds "drainFiguresText".
    line->setObjectName(name + QStringLiteral("Text"));
    // Lets a long line break within the dialog's width instead of forcing the dialog wider.
    line->setWordWrap(true);
    c->addWidget(line);
    return box;
}

// A dialog's one field, in a hidden holder of its own under `owner` that the caller frees once the
// dialog has closed for good; each edit redraws the dialog's body, so its action follows the text.
struct HeldField
{
    // Both pointers are guarded ones: they turn null if Qt destroys the widget first, for instance
    // along with the tab that owns it.
    QPointer<QWidget> home;
    QPointer<TextField> field;
    // Shared, so that every copy of a HeldField, including the one captured by the dialog body,
    // refers to the same function. It is empty until the body is first built.
    std::shared_ptr<std::function<void()>> redraw = std::make_shared<std::function<void()>>();
};

// Makes the field once, outside the dialog's body, so that its text outlives each rebuild of that
// body.
HeldField heldField(WebKit &kit, QWidget *owner, const QString &name, WebKit::TfOptions options)
{
    HeldField held;
    held.home = new QWidget(owner);
    // Hidden explicitly, since a child widget would otherwise appear when its parent is next
    // shown.
    held.home->hide();
    held.field = kit.tf(std::move(options));
    // Gives the field an owner from the start: if it is still in the holder when the holder is
    // deleted, it goes too.
    held.field->setParent(held.home);
    held.field->setObjectName(name);
    // The handler keeps the shared function alone and not the whole HeldField. The field is also
    // the connection's context, so the connection ends when the field is destroyed.
    QObject::connect(held.field, &TextField::textChanged, held.field, [redraw = held.redraw] {
        if (*redraw)
            (*redraw)();
    });
    return held;
}

// A dialog's body: lines 10 apart under a wrapped sentence.
QVBoxLayout *introduced(QWidget *box, const QString &intro)
{
    QVBoxLayout *c = stack(box, 10);
    QLabel *line = kitText(intro, TextRole::Body);
    line->setWordWrap(true);
    c->addWidget(line);
    return c;
}

} // namespace

// Exact matches, so an empty or differently written role is not an admin. The answer decides
// whether _detailView() offers "Drain Balance".
bool WalletAccounts::_isAdmin() const
{
    return m_role == QLatin1String("ORG_ADMIN") || m_role == QLatin1String("INSTITUTIONAL_OWNER")
        || m_role == QLatin1String("PLATFORM_SUPER_ADMIN");
}

// Empty when no wallet is open. That lets the coroutines here compare it with the id they started
// on: the two differ as soon as the wallet is closed or another is opened.
QString WalletAccounts::selectedPatientId() const { return m_selected ? J(*m_selected)["patientId"].str() : QString(); }

// An answer still on its way for this wallet needs no cancelling, because the id check in
// _loadTx() turns it away.
void WalletAccounts::closeDetail()
{
    m_selected.reset();
    m_transactions = std::make_shared<const Records>();
    // The call comes from a link on the very page that the redraw replaces, so the redraw is asked
    // for and not run on the spot.
    redrawSoon();
}

// Loads one wallet's history. It can be started by _open(), by the refresh button or after a
// deposit, so loads may overlap and the answer is checked before it is used.
QCoro::Task<void> WalletAccounts::_loadTx(QString patientId)
{
    // Taken before the wait. If refresh is pressed twice, the first load's ticket is no longer the
    // newest and its answer is dropped, even if it arrives last.
    const LoadTicket::Ticket ticket = m_txLoads.take();
    m_txLoading = true;
    // Shows "Loading…" in place of the history while the request runs.
    redraw();
    json::object reply;
    const bool ok = co_await attempt(this, [this, &reply, patientId]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/patients/{}/wallet/transactions", patientId));
    }, [](const QString &) {});
    // Only the newest history of the wallet still open is shown.
    if (!m_txLoads.isNewest(ticket) || selectedPatientId() != patientId)
        co_return;
    // A new list is put in place of the old one, which is never edited, so a table still holding
    // the old pointer keeps valid rows until it is replaced.
    m_transactions = std::make_shared<const Records>(ok ? rows(reply) : Records());
    m_txLoading = false;
    redraw();
}

// Builds the whole page afresh from m_selected, m_transactions and m_writing, so a change to any
// of them shows after a redraw. A wallet must be open, as m_selected is read without a test.
QWidget *WalletAccounts::_detailView()
{
    const json::object &w = *m_selected;
    const J wallet(w);
    // In the rest of this method `a` is the balance and `b` the overdraft limit.
    const Money a = wallet["balance"].money();
    const Money b = wallet["creditLimit"].money();
    const QString name = accounts::walletName(w);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("walletDetail"));
    QVBoxLayout *c = stack(page, 14);

    QHBoxLayout *top = accounts::detailCrumb(*this, QStringLiteral("All Wallet Accounts"), name, TextRole::NameTitle,
                                             [this] { closeDetail(); });
    top->addStretch(1);
    c->addLayout(top);

    // The balance card.
    accounts::SummaryCard card(QStringLiteral("walletCard"), KitIcons::icon(Icon::Wallet, KitColors::blue), QStringLiteral("Patient Wallet"));
    card.holder(name);
    const QString code = accounts::walletCode(w);
    if (!code.isEmpty())
        card.hint(code);
    const QString phone = accounts::walletPhone(w);
    // The dash stands for a wallet without a phone number, and the card leaves the line out
    // instead of showing it.
    if (phone != QLatin1String("—"))
        card.hint(phone);
    // Three cases: above zero takes the paid colour, below zero red, and exactly zero grey. The
    // list differs here, as it draws a zero balance in the paid colour.
    const QColor balanceColour = a.isPositive() ? KitColors::moneyPaid : a.isNegative() ? KitColors::red : KitColors::grey;
    card.balance(*this, QStringLiteral("Wallet Balance"), a, balanceColour, QStringLiteral("walletBalance"));
    // Without a limit the card has no such column, in keeping with "None" in the list.
    if (b.isPositive()) {
        QLabel *value = cell(ugx(b), Qt::AlignLeft, true);
        value->setObjectName(QStringLiteral("walletLimit"));
        card.column(QStringLiteral("Overdraft Limit"))->addWidget(value);
    }
    c->addWidget(card.finish());

    if (m_canManage) {
        QList<QPushButton *> buttons;
        QPushButton *deposit = btn(QStringLiteral("Add Deposit"), [this] { spawn(this, _deposit()); },
                                   {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        deposit->setObjectName(QStringLiteral("addDeposit"));
        buttons.append(deposit);
        // Needs both an admin role and something to drain: at zero or in overdraft the button is
        // left out, even for an admin.
        if (_isAdmin() && a.isPositive()) {
            QPushButton *drain = btn(QStringLiteral("Drain Balance"), [this] { spawn(this, _drain()); }, {.color = KitColors::red});
            drain->setObjectName(QStringLiteral("drainBalance"));
            buttons.append(drain);
        }
        // The same button either sets the first limit or changes an existing one, and its caption
        // follows which it will be.
        QPushButton *limit = btn((b.isPositive() ? QStringLiteral("Update") : QStringLiteral("Set")) + QStringLiteral(" Overdraft Limit"),
                                 [this] { spawn(this, _creditLimit()); });
        limit->setObjectName(QStringLiteral("overdraftLimit"));
        buttons.append(limit);
        c->addLayout(accounts::actionRow(m_writing, buttons));
    }

    // The history.
    auto *historyHead = new QHBoxLayout;
    historyHead->addWidget(kitText(QStringLiteral("Transaction History"), TextRole::CardTitle));
    // Copied when the page is built, so the refresh button asks for the wallet this page shows and
    // not for whatever is open when it is pressed.
    const QString patientId = selectedPatientId();
    historyHead->addWidget(refreshBtn([this, patientId] { spawn(this, _loadTx(patientId)); }, QString()));
    historyHead->addStretch(1);
    c->addLayout(historyHead);
    // Tested before the empty case: _open() clears the list before loading, so the other order
    // would claim there are no transactions while they are still on their way.
    if (m_txLoading) {
        QLabel *wait = center(QStringLiteral("Loading…"));
        wait->setObjectName(QStringLiteral("historyLoading"));
        c->addWidget(wait);
    } else if (m_transactions->empty()) {
        QLabel *none = center(QStringLiteral("No transactions recorded yet."));
        none->setObjectName(QStringLiteral("noTransactions"));
        c->addWidget(none);
    } else {
        // Decides the direction of an entry by its type. DEBIT and PAYMENT are money going out;
        // every other type, a missing one included, is shown as coming in.
        const auto out = [](const json::object &t) {
            const QString type = J(t)["type"].str();
            return type == QLatin1String("DEBIT") || type == QLatin1String("PAYMENT");
        };
        QList<Column> columns = {
            {.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &t) { return jd(J(t)["createdAt"].value()); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Description"), .flex = 5,
             .text = [](const json::object &t) {
                 const J r(t);
                 // An entry without a description is shown by its type, so the column isn't blank
                 // where the type is known.
                 const QString what = r["description"].str().isEmpty() ? r["type"].str() : r["description"].str();
                 const QString ref = r["reference"].str();
                 return ref.isEmpty() ? what : what + QStringLiteral("  ·  ") + ref;
             }},
            {.header = QStringLiteral("Amount"), .flex = 2,
             .text = [out](const json::object &t) {
                 // The sign comes from the type alone and the amount's own sign is dropped, so a
                 // DEBIT stored as 5000 and one stored as -5000 both read as 5000 going out. `out`
                 // is captured by value because the column functions are used after this method
                 // has returned.
                 return (out(t) ? kMinus + QStringLiteral("UGX ") : QStringLiteral("+UGX ")) + jfmt(J(t)["amount"].money().abs());
             },
             .align = Qt::AlignRight | Qt::AlignVCenter, .bold = true,
             .color = [out](const json::object &t) { return std::optional<QColor>(out(t) ? KitColors::red : KitColors::moneyPaid); }},
        };
        RecordsTable *history = table(columns, Records());
        history->setObjectName(QStringLiteral("walletHistory"));
        // The history has no search or filter, so the row list is simply 0, 1, 2 and so on, and
        // entries keep the order in which they were received.
        std::vector<int> all(m_transactions->size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        history->setRows(m_transactions, std::move(all));
        c->addWidget(history);
    }
    c->addStretch(1);
    return page;
}

// Sets the overdraft limit in a dialog. The request, the open card and the list are then dealt
// with in that order, under the one write lock.
QCoro::Task<void> WalletAccounts::_creditLimit()
{
    // Ends quietly when no wallet is open or another write is running, so a second dialog can't be
    // started on top of an unfinished write.
    if (!m_selected || m_writing.isBusy())
        co_return;
    // The id and name are copied before the dialog opens. While it waits, the wallet may be closed
    // or another opened, and the limit must still go to the one it was started on.
    const QString patientId = selectedPatientId();
    const QString name = accounts::walletName(*m_selected);
    const HeldField held = heldField(*this, this, QStringLiteral("limitField"), {.hint = QStringLiteral("0"), .number = true});
    const QPointer<TextField> field = held.field;
    const J limit = J(*m_selected)["creditLimit"];
    // Starts from the present limit, or 0 where none is recorded. No body exists yet, so the edit
    // handler finds an empty redraw function and does nothing.
    field->setText(limit.has() ? limit.str() : QStringLiteral("0"));
    BodyBuilder body = [this, held, name](std::function<void()> redraw) -> QWidget * {
        *held.redraw = redraw;
        auto *box = new QWidget;
        QVBoxLayout *c = introduced(box, QStringLiteral("Set the maximum overdraft allowed for ") + name + QStringLiteral("."));
        if (const QPointer<TextField> field = held.field)
            c->addWidget(labelled(*this, QStringLiteral("Overdraft Limit (UGX)"), field));
        c->addWidget(kitText(QStringLiteral("Set to 0 to remove overdraft privilege."), TextRole::Note));
        return box;
    };
    // Text that is no number would remove the overdraft: "Save" waits for a number of 0 or more.
    const auto reads = [field]() -> std::optional<Money> {
        if (!field)
            return std::nullopt;
        // "0" is accepted and takes the overdraft away, while "-5" is a number but is refused. The
        // button's condition and the save both use this reading, so they can't disagree.
        const std::optional<Money> m = Money::parse(field->text());
        return m && !m->isNegative() ? m : std::nullopt;
    };
    Action save = [this, patientId, reads]() -> QCoro::Task<void> {
        // Read again when the button is pressed, because the field may have changed or gone since
        // the condition was last tested.
        const std::optional<Money> value = reads();
        if (!value)
            co_return;
        json::object sent;
        sent["creditLimit"] = value->toJson();
        // m_writing is held for the request and the reloads after it, and it is what the busy
        // check at the top of each write looks at.
        co_await guarded(this, runHeld(m_writing, [this, patientId, sent, value]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("PATCH"), ApiPath("/api/patients/{}/wallet/credit-limit", patientId), json::value(sent));
            // The wallet may have been closed or changed during the request. The limit is then
            // saved all the same, but the card on screen, which belongs to another wallet, is left
            // alone.
            if (m_selected && selectedPatientId() == patientId) {
                json::object copy = *m_selected;
                // m_selected is a copy of the list row, so the new limit has to be written into
                // it; the reload below doesn't reach it.
                copy["creditLimit"] = value->decimalText().toStdString();
                m_selected = std::move(copy);
                redraw();
            }
            // Brings the new limit into the list's "Overdraft Limit" column as well.
            co_await _load();
        }, QStringLiteral("Credit limit updated")));
    };
    DialogOptions options{.enabled = [reads] { return reads().has_value(); }, .width = 360, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Set Overdraft Limit"), body, QStringLiteral("Save"), save, options));
    delete held.home.data();
}

// Empties a wallet after asking for a reason. Unlike the other two writes it closes the detail
// page when it succeeds, instead of updating the card.
QCoro::Task<void> WalletAccounts::_drain()
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    const QString patientId = selectedPatientId();
    const QString name = accounts::walletName(*m_selected);
    // The balance as it stood when the dialog was opened, used for the warning text alone. The
    // closing message takes the amount from the reply, which still holds if the balance has moved
    // in the meantime.
    const Money opening = J(*m_selected)["balance"].money();
    const HeldField held = heldField(*this, this, QStringLiteral("drainReason"),
                                     {.hint = QStringLiteral("e.g. Balance entered in error during data capture"), .lines = 3});
    const QPointer<TextField> reason = held.field;
    BodyBuilder body = [this, held, name, opening](std::function<void()> redraw) -> QWidget * {
        *held.redraw = redraw;
        auto *box = new QWidget;
        QVBoxLayout *c = introduced(box, QStringLiteral("This will zero out the balance for ") + name
                                             + QStringLiteral(". A transaction record will be created for audit purposes."));
        c->addWidget(redBox(*this, QStringLiteral("drainFigures"),
                            QStringLiteral("Current balance: ") + ugx(opening) + QStringLiteral(" → will become UGX 0")));
        // The holder's pointer is tested at each rebuild, so a body redrawn after the field has
        // gone leaves the row out.
        if (const QPointer<TextField> reason = held.field)
            c->addWidget(labelled(*this, QStringLiteral("Reason *"), reason));
        return box;
    };
    // Used both for the button's condition and for the request, so a reason of spaces alone can't
    // be sent and a real one goes out trimmed.
    const auto given = [reason] { return reason ? reason->text().trimmed() : QString(); };
    Action zero = [this, patientId, name, given]() -> QCoro::Task<void> {
        json::object sent;
        sent["reason"] = given().toStdString();
        co_await guarded(this, runHeld(m_writing, [this, patientId, name, sent]() -> QCoro::Task<void> {
            const json::object reply = co_await call(QStringLiteral("POST"), ApiPath("/api/patients/{}/wallet/drain", patientId), json::value(sent));
            toast(QStringLiteral("Balance drained: ") + ugx(J(reply)["previousBalance"].money()) + QStringLiteral(" removed from ") + name
                  + QStringLiteral("'s wallet."));
            // Returns to the list only if the drained wallet is still the one open; someone who
            // has moved on to another wallet stays there.
            if (selectedPatientId() == patientId) {
                m_selected.reset();
                m_transactions = std::make_shared<const Records>();
                redraw();
            }
            // Runs whether or not the page was closed, so the list, the tiles and the "With
            // Balance" count take in the drained wallet.
            co_await _load();
        }, QStringLiteral("Balance drained")));
    };
    DialogOptions options{.destructive = true, .enabled = [given] { return !given().isEmpty(); }, .titleColor = KitColors::red,
                          .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Drain Wallet Balance"), body, QStringLiteral("Zero Out Balance"), zero, options));
    delete held.home.data();
}

// Records a deposit, then shows a result box. The form stays up while `record` runs, and the
// result is built from values kept in this coroutine, not from whichever wallet is open by then.
QCoro::Task<void> WalletAccounts::_deposit()
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    const QString patientId = selectedPatientId();
    const QString name = accounts::walletName(*m_selected);
    // Serves twice: it decides whether the overdraft warning appears, and it is the base for the
    // new balance when the reply doesn't give one.
    const Money opening = J(*m_selected)["balance"].money();
    const accounts::DepositFields fields = accounts::depositFields(*this, this);
    BodyBuilder body = [this, fields, opening](std::function<void()> redraw) -> QWidget * {
        auto *box = new QWidget;
        QVBoxLayout *c = stack(box, 12);
        // The warning is for overdrawn wallets alone: there, part or all of the deposit goes to
        // clearing the debt before the balance rises above zero.
        if (opening.isNegative())
            c->addWidget(redBox(*this, QStringLiteral("overdraftBox"), QStringLiteral("Current balance: ") + ugx(opening) + QStringLiteral(" (overdraft)")));
        c->addWidget(fields.form(*this, redraw));
        return box;
    };
    Action record = [this, patientId, name, opening, fields]() -> QCoro::Task<void> {
        // Nothing is sent unless the amount can be read as a valid deposit at the moment the
        // button is pressed.
        const std::optional<Money> value = accounts::depositAmount(accounts::DepositFields::textOf(fields.amount));
        if (!value)
            co_return;
        const std::shared_ptr<QString> method = fields.method;
        const QString notesText = accounts::DepositFields::textOf(fields.notes);
        json::object sent;
        sent["amount"] = value->toJson();
        // With no notes typed, the entry is described as "Wallet deposit", so the history has a
        // text to show for it.
        sent["description"] = (notesText.isEmpty() ? QStringLiteral("Wallet deposit") : notesText).toStdString();
        sent["reference"] = accounts::DepositFields::textOf(fields.reference).toStdString();
        // Shared between the request, which fills it in, and the result box, which reads it
        // afterwards. The reply's own figure is preferred; without one it is worked out, so an
        // opening balance of -2000 and a deposit of 5000 give 3000.
        auto newBalance = std::make_shared<Money>();
        const bool done = co_await guarded(this, runHeld(m_writing, [this, patientId, sent, opening, value, newBalance]() -> QCoro::Task<void> {
            const json::object reply = co_await call(QStringLiteral("POST"), ApiPath("/api/patients/{}/wallet/deposit", patientId), json::value(sent));
            *newBalance = J(reply)["newBalance"].has() ? J(reply)["newBalance"].money() : opening + *value;
            // The card shows the new balance at once, while the wallet is still the one open.
            if (m_selected && selectedPatientId() == patientId) {
                json::object copy = *m_selected;
                // Only the balance is replaced in the copy; the name, phone, code and limit on the
                // card stay as they were.
                copy["balance"] = newBalance->decimalText().toStdString();
                m_selected = std::move(copy);
                redraw();
            }
            co_await _load();
            // Tested again because the list reload also waits, and the wallet may have been closed
            // during it. Loading its history then would be wasted.
            if (selectedPatientId() == patientId)
                co_await _loadTx(patientId);
        }, QString()));
        // Without a completed write there is no result box, so the success message can't appear
        // for a deposit that failed.
        if (!done)
            co_return;
        const QList<QPair<QString, QString>> lines = {
            {QStringLiteral("Patient:"), name},
            {QStringLiteral("Date:"), accounts::nowText()},
            {QStringLiteral("Method:"), methodLabel(*method)},
        };
        // Both amounts are turned into text before the box opens, so what it shows is fixed and
        // doesn't follow later changes to the wallet.
        const QString deposited = ugx(*value);
        const QString after = ugx(*newBalance);
        co_await guarded(this, info(QStringLiteral("Deposit Recorded"), [this, lines, deposited, after] {
            return resultBox(QStringLiteral("Wallet deposit successful"), lines, QStringLiteral("Deposited"), deposited,
                             QStringLiteral("New Balance"), after);
        }));
    };
    // The button waits for the form's own check, which is asked anew through the shared fields and
    // so follows the text as it is typed.
    DialogOptions options{.enabled = [fields] { return fields.ready(); }, .width = 400, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Deposit — ") + name, body, QStringLiteral("Record Deposit"), record, options));
    // Runs after the dialog has ended, because its body uses the fields until then. If the holder
    // has already gone, the pointer is null and the delete does nothing.
    delete fields.home.data();
}
