// A group account's detail face: its money position and debt notice, owner, members, statement,
// and the manage actions (deposit with its debt breakdown and receipt, members added and removed,
// suspension). Every action works on the account it was started on, and one write runs at a time.
#include "screens/accounts/group_accounts.h"
#include "screens/accounts/account_parts.h"
#include "screens/accounts/accounts_rules.h"

#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using KitLayout::stack;

// The typographic minus sign, U+2212, not the keyboard hyphen. depositPreview puts it before the
// owed figure, which the breakdown shows as a debt.
const QChar kMinus(0x2212);

} // namespace

void GroupAccounts::setCanManage(bool canManage)
{
    // An unchanged value ends here, so repeating the call costs no redraw. A real change needs
    // one, because the manage buttons and the Actions column are decided while the face is built.
    if (canManage == m_canManage)
        return;
    m_canManage = canManage;
    redraw();
}

// Forgets the selected id, the account read for it and the failure flag together, so that no part
// of one account is left behind for the next. With no id selected, the four write actions return
// at once.
void GroupAccounts::closeDetail()
{
    m_selected.reset();
    m_detail.reset();
    m_detailFailed = false;
    // The face is replaced after the press that asked for it has returned.
    redrawSoon();
}

// Chooses between three faces: the account, the reason it could not be read, or a waiting line.
// The failure flag is looked at only when the account cannot be shown, and with neither an account
// nor a failure the waiting line appears.
QWidget *GroupAccounts::_detailView()
{
    // Both conditions matter: an account already held is not shown while m_detailLoading is set,
    // so its earlier figures and buttons give way to the waiting page.
    if (m_detail && !m_detailLoading)
        return detailFace();
    auto *page = new QWidget;
    QVBoxLayout *c = stack(page, 12);
    if (m_detailFailed) {
        // The account could not be read: say why and offer the way back, not a wait for good.
        QPushButton *back = btn(QStringLiteral("All Accounts"), [this] { closeDetail(); },
                                {.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
        back->setObjectName(QStringLiteral("backToList"));
        auto *top = new QHBoxLayout;
        top->addWidget(back);
        top->addStretch(1);
        c->addLayout(top);
        MessageBar *why = messageBar(m_message);
        why->setObjectName(QStringLiteral("detailMessage"));
        c->addWidget(why);
    } else {
        QLabel *wait = center(QStringLiteral("Loading account…"));
        wait->setObjectName(QStringLiteral("detailLoading"));
        c->addWidget(wait);
    }
    c->addStretch(1);
    return page;
}

// Builds the whole face anew from m_detail, which must be set, since it is dereferenced without a
// check; _detailView makes sure of that. Nothing here is updated in place: the figures, lists and
// buttons show the account as it was at this moment, which is why the actions read the account
// again after a write.
QWidget *GroupAccounts::detailFace()
{
    const J d(*m_detail);
    const Money a = d["balance"].money();
    const Money b = d["creditLimit"].money();
    // What can still be charged: the balance plus the credit limit. A balance of −300,000 with a
    // limit of 500,000 leaves 200,000; at −500,000 nothing is left.
    const Money available = a + b;
    const QString status = d["status"].str();

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("groupDetail"));
    QVBoxLayout *c = stack(page, 14);

    // Header: the way back and the account's name.
    QHBoxLayout *top = accounts::detailCrumb(*this, QStringLiteral("All Accounts"), d["name"].str(), TextRole::NameTitle,
                                             [this] { closeDetail(); });
    top->addStretch(1);
    c->addLayout(top);

    // The money position.
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // A balance of exactly zero is not negative, so it takes the paid colour.
    const QColor balanceColour = a.isNegative() ? KitColors::moneyDue : KitColors::moneyPaid;
    QWidget *balance = stat(QStringLiteral("Balance"), ugx(a), balanceColour, balanceColour);
    balance->setObjectName(QStringLiteral("balanceTile"));
    QWidget *limit = stat(QStringLiteral("Credit Limit"), ugx(b), KitColors::blue);
    limit->setObjectName(QStringLiteral("limitTile"));
    // Zero counts as nothing left: only an amount above zero is drawn in ink, and both zero and a
    // negative figure are red.
    QWidget *headroom = stat(QStringLiteral("Available"), ugx(available), available.isPositive() ? KitColors::ink : KitColors::red);
    headroom->setObjectName(QStringLiteral("availableTile"));
    // This tile is put together by hand because it holds a badge with the account type beside it,
    // where the other three hold one figure. The size policy lets it stretch sideways while its
    // height stays at its size hint.
    auto *statusTile = new QFrame;
    statusTile->setObjectName(QStringLiteral("statusTile"));
    statusTile->setProperty("kit", "stat");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    statusTile->setSizePolicy(policy);
    QVBoxLayout *statusLines = stack(statusTile, 4);
    statusLines->setContentsMargins(16, 12, 16, 12);
    QLabel *statusLabel = kitText(QStringLiteral("Status"), TextRole::Note);
    statusLabel->setProperty("kit", "statLabel");
    statusLines->addWidget(statusLabel);
    auto *badgeLine = new QHBoxLayout;
    badgeLine->setSpacing(8);
    QLabel *badge = statusBadge(status);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badgeLine->addWidget(badge);
    badgeLine->addWidget(cell(d["type"].str(), Qt::AlignLeft, false, KitColors::grey));
    badgeLine->addStretch(1);
    statusLines->addLayout(badgeLine);
    // A braced list in a loop needs one element type, so the QFrame pointer is cast to match the
    // three QWidget pointers. The equal stretch of 1 shares the row's width among the tiles.
    for (QWidget *tile : {balance, limit, headroom, static_cast<QWidget *>(statusTile)})
        tiles->addWidget(tile, 1);
    c->addLayout(tiles);

    // The owner.
    auto *owner = new QHBoxLayout;
    owner->setSpacing(16);
    // Adds one label and value pair to the owner row. The owner's name is added even when it is
    // empty, while phone and email are left out when empty, so that no bare label is shown.
    auto ownerItem = [this, owner](const QString &label, const QString &value) {
        auto *item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(cell(label, Qt::AlignLeft, true));
        item->addWidget(cell(value));
        owner->addLayout(item);
    };
    ownerItem(QStringLiteral("Owner: "), d["ownerName"].str());
    if (!d["ownerPhone"].str().isEmpty())
        ownerItem(QStringLiteral("Phone: "), d["ownerPhone"].str());
    if (!d["ownerEmail"].str().isEmpty())
        ownerItem(QStringLiteral("Email: "), d["ownerEmail"].str());
    owner->addStretch(1);
    c->addLayout(owner);

    // The debt notice.
    if (a.isNegative()) {
        auto *row = new QHBoxLayout;
        QFrame *notice = accounts::tinted(QStringLiteral("debtNotice"), "amber", row, QMargins(12, 10, 12, 10), 10);
        auto *icon = new QLabel;
        icon->setPixmap(KitIcons::icon(Icon::Alert, KitColors::moneyDue).pixmap(20, 20));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(kitText(QStringLiteral("Account is overdrawn"), TextRole::CardTitle));
        // The sentence says "owes", so the negative balance is turned positive first: −300,000
        // reads as owing 300,000. The headroom named here is the same figure as in the Available
        // tile.
        QLabel *body = kitText(QStringLiteral("This account owes ") + ugx(-a)
                                   + QStringLiteral(" to the hospital. New charges are only possible up to the remaining credit headroom of ")
                                   + ugx(available) + QStringLiteral(". Request a deposit to clear the debt."),
                               TextRole::Body);
        body->setObjectName(QStringLiteral("debtText"));
        body->setWordWrap(true);
        texts->addWidget(body);
        row->addLayout(texts, 1);
        c->addWidget(notice);
    }

    // The manage actions.
    if (m_canManage) {
        QPushButton *deposit = btn(QStringLiteral("Deposit"), [this] { spawn(this, _deposit()); },
                                   {.primary = true, .icon = KitIcons::icon(Icon::Wallet, KitColors::white)});
        deposit->setObjectName(QStringLiteral("depositButton"));
        QPushButton *add = btn(QStringLiteral("Add Member"), [this] { spawn(this, _addMember()); },
                               {.icon = KitIcons::icon(Icon::User, KitColors::ink)});
        add->setObjectName(QStringLiteral("addMemberButton"));
        // Any status other than SUSPENDED, an empty one included, offers Suspend. _toggleSuspend
        // makes the same test, so keep the two alike or the button's label will not match what it
        // does.
        const bool suspended = status == QLatin1String("SUSPENDED");
        QPushButton *toggle = btn(suspended ? QStringLiteral("Reinstate") : QStringLiteral("Suspend"), [this] { spawn(this, _toggleSuspend()); },
                                  {.primary = suspended, .danger = !suspended});
        toggle->setObjectName(QStringLiteral("suspendButton"));
        c->addLayout(accounts::actionRow(m_writing, {deposit, add, toggle}));
    }

    // Members.
    const Records members = accounts::objectsOf(d["members"]);
    c->addWidget(heading(QStringLiteral("Members (") + QString::number(members.size()) + QStringLiteral(")"),
                         KitIcons::icon(Icon::Users, KitColors::ink)));
    if (members.empty()) {
        QLabel *none = center(QStringLiteral("No members yet. Add patients to this account."));
        none->setObjectName(QStringLiteral("noMembers"));
        c->addWidget(none);
    } else {
        QList<Column> columns = {
            {.header = QStringLiteral("Patient"), .flex = 3,
             .text = [](const json::object &m) {
                 // A member that comes without a patient object is still listed, by its patientId
                 // in place of a name.
                 const J r(m);
                 return r["patient"].isObject() ? pname(r["patient"].object()) : r["patientId"].str();
             },
             .bold = true},
            {.header = QStringLiteral("Patient #"), .flex = 2,
             .text = [](const json::object &m) {
                 const QString n = J(m)["patient"]["patientNumber"].str();
                 return n.isEmpty() ? QStringLiteral("—") : n;
             }},
            {.header = QStringLiteral("Phone"), .flex = 2,
             .text = [](const json::object &m) {
                 const QString p = J(m)["patient"]["phone"].str();
                 return p.isEmpty() ? QStringLiteral("—") : p;
             }},
        };
        // The removal column is appended last, and only for those who may manage. Its text is
        // empty because the cell holds a button instead.
        if (m_canManage)
            columns.append({.header = QStringLiteral("Actions"), .flex = 1, .text = [](const json::object &) { return QString(); },
                            .widget = [this](const json::object &m) -> QWidget * {
                                // The id is copied out of the record now and held by the press
                                // handler, which runs long after this builder has returned and
                                // must not lean on the reference passed in.
                                const QString patientId = J(m)["patientId"].str();
                                QPushButton *remove = btn(QString(), [this, patientId] { spawn(this, _removeMember(patientId)); },
                                                          {.icon = KitIcons::icon(Icon::Trash, KitColors::red)});
                                remove->setObjectName(QStringLiteral("removeMember"));
                                remove->setToolTip(QStringLiteral("Remove"));
                                // The button joins the same guard that _removeMember checks before
                                // asking and holds while it writes.
                                m_writing.add(remove);
                                return remove;
                            }});
        RecordsTable *list = table(columns, members);
        list->setObjectName(QStringLiteral("membersTable"));
        c->addWidget(list);
    }

    // The statement, in the order received.
    const Records statement = accounts::objectsOf(d["transactions"]);
    c->addWidget(heading(QStringLiteral("Statement (") + QString::number(statement.size()) + QStringLiteral(" entries)"),
                         KitIcons::icon(Icon::Card, KitColors::ink)));
    if (statement.empty()) {
        QLabel *none = center(QStringLiteral("No transactions yet."));
        none->setObjectName(QStringLiteral("noTransactions"));
        c->addWidget(none);
    } else {
        const auto grey = [](const json::object &) { return std::optional<QColor>(KitColors::grey); };
        QList<Column> columns = {
            {.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &t) { return jd(J(t)["createdAt"].value(), true, false); },
             .color = grey},
            {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &t) { return J(t)["type"].str(); },
             .kind = CellKind::Badge,
             .badgeColors = [](const json::object &t) {
                 // Deposits borrow the colours of the ACTIVE status and refunds are blue. Every
                 // other type, including one this code does not know, falls through to the colours
                 // of SUSPENDED.
                 const QString type = J(t)["type"].str();
                 if (type == QLatin1String("DEPOSIT"))
                     return WebKit::statusColors(QStringLiteral("ACTIVE"));
                 if (type == QLatin1String("REFUND"))
                     return QPair<QColor, QColor>(KitColors::Tones::blue.bg, KitColors::Tones::blue.fg);
                 return WebKit::statusColors(QStringLiteral("SUSPENDED"));
             }},
            {.header = QStringLiteral("Reference"), .flex = 2,
             .text = [](const json::object &t) {
                 // The invoice number wins over the reference when an entry has both; the
                 // reference is used only without one, and a dash stands when both are empty.
                 const J r(t);
                 if (!r["invoiceNumber"].str().isEmpty())
                     return r["invoiceNumber"].str();
                 if (!r["reference"].str().isEmpty())
                     return r["reference"].str();
                 return QStringLiteral("—");
             }},
            {.header = QStringLiteral("Patient"), .flex = 2,
             .text = [](const json::object &t) {
                 const QString n = J(t)["patientName"].str();
                 return n.isEmpty() ? QStringLiteral("—") : n;
             }},
            accounts::amountColumn(),
            accounts::balanceAfterColumn(),
            {.header = QStringLiteral("By"), .flex = 2, .text = [](const json::object &t) { return J(t)["performerName"].str(); }},
        };
        RecordsTable *list = table(columns, statement);
        list->setObjectName(QStringLiteral("statementTable"));
        c->addWidget(list);
    }
    c->addStretch(1);
    return page;
}

// The id is taken by value: a coroutine goes on after its caller has returned, so a reference
// could be left dangling at the first wait.
QCoro::Task<void> GroupAccounts::_removeMember(QString patientId)
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    // Copied before the question is asked. The selection may change while the dialog is open, and
    // the removal must still go to the account it was started on.
    const QString id = *m_selected;
    const bool remove = co_await guarded(this, ask(QStringLiteral("Remove this patient from the account?"), [](std::function<void()>) { return new QWidget; },
                                                   QStringLiteral("Remove"), {.destructive = true}));
    if (!remove)
        co_return;
    // The DELETE comes first and the account is read again after it, both inside the work run
    // under m_writing. The list is not reloaded here, unlike after a suspension or a deposit.
    co_await guarded(this, runHeld(m_writing, [this, id, patientId]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/group-accounts/{}/members/{}", id, patientId));
        co_await _loadDetail(id);
    }, QStringLiteral("Member removed")));
}

QCoro::Task<void> GroupAccounts::_toggleSuspend()
{
    if (!m_selected || !m_detail || m_writing.isBusy())
        co_return;
    const QString id = *m_selected;
    // Read once, before the question. The wording, the button, the status sent and the closing
    // message all follow from this one value, so they agree even if m_detail is replaced while the
    // dialog is open. For a SUSPENDED account the body carries ACTIVE and the message says
    // reinstated; for any other status it is the reverse.
    const bool suspended = J(*m_detail)["status"].str() == QLatin1String("SUSPENDED");
    const QString text = suspended ? QStringLiteral("This will re-activate the account and allow new charges.")
                                   : QStringLiteral("This will prevent new charges to this account.");
    const bool go = co_await guarded(this, ask(suspended ? QStringLiteral("Reinstate Account?") : QStringLiteral("Suspend Account?"),
                                               [text](std::function<void()>) -> QWidget * {
                                                   QLabel *line = kitText(text, TextRole::Body);
                                                   line->setWordWrap(true);
                                                   return line;
                                               },
                                               suspended ? QStringLiteral("Reinstate") : QStringLiteral("Suspend"),
                                               {.destructive = !suspended, .width = 380}));
    if (!go)
        co_return;
    json::object body;
    body["status"] = suspended ? "ACTIVE" : "SUSPENDED";
    co_await guarded(this, runHeld(m_writing, [this, id, body]() -> QCoro::Task<void> {
        // Only the status goes in the PATCH body. The detail and then the list are read again
        // afterwards, in that order.
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/group-accounts/{}", id), json::value(body));
        co_await _loadDetail(id);
        co_await _load();
    }, suspended ? QStringLiteral("Account reinstated") : QStringLiteral("Account suspended")));
}

QCoro::Task<void> GroupAccounts::_addMember()
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    const QString id = *m_selected;
    // No patient chosen ends the method with nothing sent. The account id was copied above, so a
    // long search does not change where the member goes.
    const std::optional<json::object> patient = co_await guarded(this, pickPatient(QStringLiteral("Add Member")));
    if (!patient)
        co_return;
    json::object body;
    // The id is passed on as the JSON value it came as, so a number stays a number and a string
    // stays a string. The pointer is tested before it is dereferenced.
    if (const json::value *pid = J(*patient)["id"].value())
        body["patientId"] = *pid;
    co_await guarded(this, runHeld(m_writing, [this, id, body]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), ApiPath("/api/group-accounts/{}/members", id), json::value(body));
        co_await _loadDetail(id);
    }, QStringLiteral("Member added")));
}

// Gives the box that explains how a deposit meets a debt, or null when depositBreakdown has
// nothing to tell for this balance and text; the caller must check for null. The box is returned
// without a parent, and the layout it is added to takes it over.
QWidget *GroupAccounts::depositPreview(Money opening, const QString &amountText)
{
    const std::optional<accounts::DepositBreakdown> p = accounts::depositBreakdown(opening, amountText);
    if (!p)
        return nullptr;
    auto *lines = new QVBoxLayout;
    QFrame *box = accounts::notice(QStringLiteral("depositBreakdown"), lines);
    QLabel *title = kitText(QStringLiteral("Deposit breakdown (account is overdrawn)"), TextRole::ListTitle);
    title->setWordWrap(true); // the dialog is narrow: never wider than its body
    lines->addWidget(title);
    auto line = [this, lines](const QString &name, const QString &label, const QString &value, const QColor &colour, bool bold) {
        auto *row = new QHBoxLayout;
        row->addWidget(cell(label));
        row->addStretch(1);
        QLabel *figure = cell(value, Qt::AlignRight, bold, colour);
        figure->setObjectName(name);
        row->addWidget(figure);
        lines->addLayout(row);
    };
    line(QStringLiteral("breakdownOwed"), QStringLiteral("Current balance (owed):"), kMinus + ugx(p->owed), KitColors::red, false);
    line(QStringLiteral("breakdownDeposit"), QStringLiteral("This deposit:"), QStringLiteral("+") + ugx(p->deposit), KitColors::moneyPaid, false);
    lines->addWidget(kitRule());
    line(QStringLiteral("breakdownCleared"), QStringLiteral("Debt cleared:"), ugx(p->cleared), KitColors::moneyDue, false);
    line(QStringLiteral("breakdownAfter"), QStringLiteral("New balance:"), accounts::signedUgx(p->after),
         p->after.isNegative() ? KitColors::red : KitColors::moneyPaid, true);
    // The credit line needs a balance above zero. A new balance of 30,000 shows it; exactly 0 is
    // drawn in the paid colour without it; −30,000 is red, also without it.
    if (p->after.isPositive()) {
        QLabel *credit = cell(ugx(p->after) + QStringLiteral(" will remain as available credit."), Qt::AlignLeft, false, KitColors::moneyPaid);
        credit->setObjectName(QStringLiteral("breakdownCredit"));
        lines->addWidget(credit);
    }
    return box;
}

// Judges from the account's present balance whether a deposit reached it, giving true, false or no
// answer. With an opening balance of −50,000 and a deposit of 80,000, a balance of 30,000 means
// saved, −50,000 means not saved, and 10,000 cannot be told. The comparison is exact, so opening
// must be the balance from before the deposit was sent.
QCoro::Task<std::optional<bool>> GroupAccounts::_findDeposit(QString id, Money opening, Money amount)
{
    auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/group-accounts/{}", id)));
    const json::object account = co_await std::move(reading);
    const Money balance = J(account)["balance"].money();
    // Started but not awaited: the answer does not wait for the page to be refreshed, and the
    // refresh is started whichever answer follows.
    spawn(this, _loadDetail(id));
    // Moved by the deposit: saved; not moved: not saved; moved otherwise (another desk's work
    // meanwhile): cannot be told.
    if (balance == opening + amount)
        co_return true;
    if (balance == opening)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<void> GroupAccounts::_deposit()
{
    // The account itself is needed here as well as its id, because the dialog takes the name and
    // the opening balance from it.
    if (!m_selected || !m_detail || m_writing.isBusy())
        co_return;
    // The account as it was when the dialog opened: its id, name and balance.
    const QString id = *m_selected;
    const QString name = J(*m_detail)["name"].str();
    // Kept as a fixed copy, since _findDeposit compares against it later. If it were read from
    // m_detail after a reload, it could already include the deposit, and a saved deposit would no
    // longer be recognised.
    const Money opening = J(*m_detail)["balance"].money();
    // Made once, outside the body builder. The builder, the readiness test and the send action
    // each hold a copy, and they work on the same inputs through it.
    const accounts::DepositFields fields = accounts::depositFields(*this, this);
    // Builds the form and, below it, the breakdown for the amount as typed at that moment. The
    // form receives the redraw callback, so the body can be built again and the preview worked out
    // afresh.
    BodyBuilder body = [this, fields, opening](std::function<void()> redraw) -> QWidget * {
        auto *box = new QWidget;
        QVBoxLayout *c = stack(box, 12);
        c->addWidget(fields.form(*this, redraw));
        // Looked at after the form has been built, and tested before its text is read. A null
        // preview adds nothing to the dialog.
        if (fields.amount)
            if (QWidget *preview = depositPreview(opening, fields.amount->text()))
                c->addWidget(preview);
        return box;
    };
    Action send = [this, id, name, fields, opening]() -> QCoro::Task<void> {
        // The amount and reference texts and the request body are taken before the first wait, so
        // the receipt repeats the figures that were sent and not whatever the inputs hold later.
        const QString amountText = accounts::DepositFields::textOf(fields.amount);
        const QString referenceText = accounts::DepositFields::textOf(fields.reference);
        const std::shared_ptr<QString> method = fields.method;
        const json::object sent = fields.sent();
        // Shared between this action and the inner coroutine that fills it. The receipt is made
        // from it after that work has ended, and shared ownership keeps it alive for whichever of
        // the two lasts longer.
        auto reply = std::make_shared<json::object>();
        const Money amount = accounts::depositAmount(amountText).value_or(Money());
        // The receipt below tells a success; a deposit saved after the page closed is told as
        // "The deposit was saved.".
        WriteCheck check{.what = QStringLiteral("the deposit"),
                         .notSavedNote = QStringLiteral("nothing was deposited"),
                         .find = [this, id, opening, amount] { return _findDeposit(id, opening, amount); }};
        const bool done = co_await guarded(this, runHeld(m_writing, [this, id, sent, reply]() -> QCoro::Task<void> {
            *reply = co_await call(QStringLiteral("POST"), ApiPath("/api/group-accounts/{}/deposit", id), json::value(sent));
            co_await _loadDetail(id);
            co_await _load();
        }, QString(), std::move(check)));
        // Anything but a confirmed deposit stops here, so no receipt is shown for it.
        if (!done)
            co_return;
        // The receipt uses the name copied when the dialog opened, so it names the account that
        // was paid into even if another has been selected since.
        QList<QPair<QString, QString>> lines = {
            {QStringLiteral("Account:"), name},
            {QStringLiteral("Receipt #:"), accounts::receiptNumber(*reply)},
            {QStringLiteral("Date:"), accounts::nowText()},
            {QStringLiteral("Method:"), methodLabel(*method)},
        };
        if (!referenceText.isEmpty())
            lines.append({QStringLiteral("Reference:"), referenceText});
        const QString deposited = ugx(accounts::depositAmount(amountText).value_or(Money()));
        // Taken from the backend's reply and not worked out as opening plus amount, so it need not
        // equal that sum if the account moved in the meantime.
        const QString newBalance = ugx(J(*reply)["newBalance"].money());
        co_await guarded(this, info(QStringLiteral("Deposit Successful"), [this, lines, deposited, newBalance] {
            return resultBox(QStringLiteral("Deposit recorded"), lines, QStringLiteral("Amount Deposited"), deposited,
                             QStringLiteral("New Balance"), newBalance);
        }));
    };
    // The Deposit button depends on fields.ready(), asked through a copy of the same fields the
    // form uses.
    DialogOptions options{.enabled = [fields] { return fields.ready(); }, .width = 400, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Deposit to ") + name, body, QStringLiteral("Deposit"), send, options));
    // Must come after the dialog has been awaited, because the form, the readiness test and the
    // send action use the fields until then. Deleting a null pointer does nothing, so no test is
    // needed.
    delete fields.home.data();
}
