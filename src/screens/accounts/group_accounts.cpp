// The Group Accounts tab's list: the arrears box, the account table with its search, and the
// new-account dialog. An account's detail face is in group_account_detail.cpp.
#include "screens/accounts/group_accounts.h"
#include "screens/accounts/accounts_rules.h"
#include "screens/accounts/account_parts.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using KitLayout::labelled;
using KitLayout::slot;
using KitLayout::stack;

// Gives the background first and the text colour second, the order in which groupStatusColours()
// passes them on to the Status badge.
QPair<QColor, QColor> tone(const KitColors::Tone &t) { return {t.bg, t.fg}; }

// The match is exact and case-sensitive. A status outside the three named ones, an empty one
// included, falls through to grey, so the badge column gets a pair of colours for whatever the
// record holds.
QPair<QColor, QColor> groupStatusColours(const QString &status)
{
    if (status == QLatin1String("ACTIVE"))
        return tone(KitColors::Tones::green);
    if (status == QLatin1String("SUSPENDED"))
        return tone(KitColors::Tones::red);
    if (status == QLatin1String("OVERDUE"))
        return tone(KitColors::Tones::orange);
    return tone(KitColors::Tones::grey);
}

} // namespace

// Builds the lasting parts of the list page once. Redraws refill the arrears and content slots but
// leave the tool row alone, so text typed into the search survives them.
GroupAccounts::GroupAccounts(DesktopApi *api, bool canManage, QWidget *parent)
    : AccountTab(api, canManage, QStringLiteral("groupAccounts"), parent)
{
    QVBoxLayout *list = listColumn();
    QHBoxLayout *row = toolRow(QStringLiteral("Search accounts…"), QStringLiteral("accountSearch"));
    m_newAccount = btn(QStringLiteral("New Account"), [this] { spawn(this, _create()); },
                       {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_newAccount->setObjectName(QStringLiteral("newAccount"));
    m_newAccount->setVisible(m_canManage);
    row->addWidget(m_newAccount);
    closeTools(list, row);
    // The slots are laid out in the order they are made, which puts the arrears box above the
    // account table.
    m_arrears = slot(list);
    m_content = slot(list);
    // Comes last because redraw() uses m_newAccount and m_arrears without a null check, so both
    // must exist before a redraw can happen.
    start();
}

GroupAccounts::~GroupAccounts() = default;

QCoro::Task<void> GroupAccounts::_load() { return readList(ApiPath("/api/group-accounts")); }

// Opens an account in two steps: the page turns at once with no figures, then _loadDetail()
// fetches them and redraws when they arrive.
void GroupAccounts::_open(const QString &id)
{
    // Set before the load starts, because _loadDetail() compares its id with m_selected to decide
    // whether its answer is still wanted.
    m_selected = id;
    // Drops the figures of the account opened before, so they can't appear under the new selection
    // while its own are loading.
    m_detail.reset();
    redraw();
    spawn(this, _loadDetail(id));
}

// The id is taken by value: the coroutine goes on after its caller has returned, when a reference
// could point at a string that is gone.
QCoro::Task<void> GroupAccounts::_loadDetail(QString id)
{
    // Each load takes a ticket before it waits. If the same account is loaded twice in quick
    // succession, the first answer is no longer the newest when it arrives and is dropped,
    // whichever order the two come back in.
    const LoadTicket::Ticket ticket = m_detailLoads.take();
    m_detailLoading = true;
    // A new attempt clears the mark of an earlier failure, so the face can show loading instead of
    // the old error.
    m_detailFailed = false;
    redraw();
    std::optional<QString> failure;
    json::object reply;
    // The request writes into `reply`, a local of this coroutine, and not into m_detail. The
    // member changes only after the check below has accepted the answer, so a late or failed
    // request leaves it as it was.
    const bool ok = co_await attempt(this, [this, &reply, id]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/group-accounts/{}", id));
    }, [&failure](const QString &text) { failure = text; });
    // Only the newest load of the account still open is shown: never one account's figures under
    // another's name.
    if (!m_detailLoads.isNewest(ticket) || m_selected != id)
        co_return;
    if (ok) {
        m_detail = std::move(reply);
    } else {
        // The text goes to the same m_message that redraw() puts in the list's message bar.
        m_message = failure;
        // A detail already shown stays; without one the face says what went wrong.
        m_detailFailed = !m_detail.has_value();
    }
    m_detailLoading = false;
    redraw();
}

// Redraws the whole tab: the page turn, the button, the message, the arrears box and, through
// redrawList(), the table. The arrears box is worked out from all the records and not from the
// search, so a debtor stays listed there even when the table is filtered.
void GroupAccounts::redraw()
{
    // Runs before the early return so that it takes effect both ways, when an account is opened
    // and when it is closed again.
    turnPage(m_selected.has_value());
    if (m_selected)
        return;
    // Set again here because m_canManage may have changed since the constructor first applied it.
    m_newAccount->setVisible(m_canManage);
    m_messageBar->setMessage(m_message);
    // Emptied even while loading, so the old arrears lines are gone before new records arrive and
    // don't pile up from one redraw to the next.
    dropContents(m_arrears);
    if (!m_loading) {
        // Holds positions in m_records, not copies of the records. With balances of 500, -200, 0
        // and -50 it becomes 1 and 3: a zero balance owes nothing.
        std::vector<int> owing;
        for (int i = 0; i < int(m_records->size()); ++i)
            if (J((*m_records)[size_t(i)])["balance"].money().isNegative())
                owing.push_back(i);
        // With nobody in arrears no box is made at all, and the slot stays empty.
        if (!owing.empty()) {
            auto *lines = new QVBoxLayout;
            QFrame *box = accounts::notice(QStringLiteral("arrearsBox"), lines);
            QLabel *head = kitText(accounts::arrearsHeading(int(owing.size())), TextRole::CardTitle);
            head->setObjectName(QStringLiteral("arrearsHeading"));
            lines->addWidget(head);
            const SharedRecords all = m_records;
            for (int i : owing) {
                const J a((*all)[size_t(i)]);
                auto *line = new ListRow(a["name"].str());
                line->setObjectName(QStringLiteral("arrearsLine"));
                // The wording already says the account owes, so the sign is dropped: a balance of
                // -200 is shown as owing 200.
                QLabel *owes = kitText(QStringLiteral("Owes UGX ") + jfmt(a["balance"].money().abs()), TextRole::Warn);
                owes->setObjectName(QStringLiteral("owes"));
                line->addTrailing(owes);
                const QString id = a["id"].str();
                // The call is queued, so _open() turns the page after the line's own tap handler
                // has returned. The id is copied into the handler because the loop's variables are
                // gone by then.
                line->setOnTap([this, id] { QMetaObject::invokeMethod(this, [this, id] { _open(id); }, Qt::QueuedConnection); });
                lines->addWidget(line);
            }
            m_arrears->addWidget(box);
        }
    }
    redrawList();
}

// Redraws the table area alone. It does nothing while an account is open, since the list is then
// not the page in use.
void GroupAccounts::redrawList()
{
    if (m_selected)
        return;
    // Having no accounts at all is told apart from a search that finds none, so that the hint to
    // create one appears just in the first case.
    if (m_loading || m_records->empty()) {
        showNote(m_loading ? QStringLiteral("Loading…") : QStringLiteral("No group accounts yet. Create one to get started."));
        return;
    }
    // As with the arrears, these are positions in m_records, so the records themselves are not
    // copied or reordered by a search.
    std::vector<int> shown = accounts::searched(*m_records, m_search->text());
    if (shown.empty()) {
        showNote(QStringLiteral("No accounts match your search."));
        return;
    }
    // The row positions go to showRows(), while the table made by this builder starts without
    // records.
    showRows(std::move(shown), [this] {
        const QList<Column> columns = {
            {.header = QStringLiteral("Account Name"), .flex = 3, .text = [](const json::object &r) { return J(r)["name"].str(); }, .bold = true},
            {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &r) { return J(r)["type"].str(); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Owner"), .flex = 2, .text = [](const json::object &r) { return J(r)["ownerName"].str(); },
             .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Balance"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["balance"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .bold = true,
             .color = [](const json::object &r) {
                 // Zero counts as paid: only a balance below zero takes the colour for money due.
                 return std::optional<QColor>(J(r)["balance"].money().isNegative() ? KitColors::moneyDue : KitColors::moneyPaid);
             }},
            {.header = QStringLiteral("Credit Limit"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["creditLimit"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
            {.header = QStringLiteral("Members"), .flex = 1,
             .text = [](const json::object &r) { return J(r)["memberCount"].has() ? J(r)["memberCount"].str() : QStringLiteral("0"); },
             .align = Qt::AlignCenter},
            {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); },
             .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return groupStatusColours(J(r)["status"].str()); }},
        };
        RecordsTable *accounts = table(columns, Records(), {.onTap = tapOpens([this](const json::object &account) { _open(J(account)["id"].str()); })});
        accounts->setObjectName(QStringLiteral("groupAccountsTable"));
        return accounts;
    });
}

// Runs the new-account dialog from start to finish. The fields are made once, out here, and the
// body function merely lays them out, so a redraw of the body doesn't lose what has been typed.
QCoro::Task<void> GroupAccounts::_create()
{
    // Shared because the choice is written by the drop-down and read later by `save`. A rebuilt
    // drop-down also starts from it, so the last choice is kept.
    auto type = std::make_shared<QString>(QStringLiteral("FAMILY"));
    QPointer<TextField> name = tf({.hint = QStringLiteral("e.g. Mukasa Family or Riverside Traders Ltd")});
    QPointer<TextField> limit = tf({.hint = QStringLiteral("0"), .number = true});
    QPointer<TextField> owner = tf({.hint = QStringLiteral("Full name")});
    QPointer<TextField> phone = tf({.hint = QStringLiteral("+256…")});
    QPointer<TextField> email = tf({.hint = QStringLiteral("Optional")});
    QPointer<TextField> notes = tf({.hint = QStringLiteral("Optional notes"), .lines = 2});
    limit->setText(QStringLiteral("0"));
    name->setObjectName(QStringLiteral("accountName"));
    limit->setObjectName(QStringLiteral("accountLimit"));
    owner->setObjectName(QStringLiteral("accountOwner"));
    phone->setObjectName(QStringLiteral("accountPhone"));
    email->setObjectName(QStringLiteral("accountEmail"));
    notes->setObjectName(QStringLiteral("accountNotes"));
    // Both the body and `save` address the fields by position: 0 name, 1 limit, 2 owner, 3 phone,
    // 4 email, 5 notes. The form shows them in another order, with the type between name and
    // limit, so a change to this list has to be carried through both.
    const QList<QPointer<TextField>> fields = {name, limit, owner, phone, email, notes};
    // Stays empty until the body is first built, which is why the handlers below test it before
    // calling.
    auto redrawNow = std::make_shared<std::function<void()>>();
    // These two are watched because the `enabled` condition depends on them; an edit to either can
    // turn the "Create Account" button on or off.
    for (const QPointer<TextField> &f : {name, owner})
        connect(f, &TextField::textChanged, f, [redrawNow] {
            if (*redrawNow)
                (*redrawNow)();
        });
    BodyBuilder body = [this, fields, type, redrawNow](std::function<void()> redraw) -> QWidget * {
        *redrawNow = redraw;
        auto *box = new QWidget;
        QVBoxLayout *c = stack(box, 8);
        c->addWidget(labelled(*this, QStringLiteral("Account Name *"), fields[0]));
        QComboBox *kind = dd(*type,
                             {{QStringLiteral("FAMILY"), QStringLiteral("Family")}, {QStringLiteral("CORPORATE"), QStringLiteral("Corporate / Employer")},
                              {QStringLiteral("OTHER"), QStringLiteral("Other")}},
                             [type](std::optional<QString> v) {
                                 // An empty choice is ignored, so the type is never left without a
                                 // value.
                                 if (v)
                                     *type = *v;
                             });
        kind->setObjectName(QStringLiteral("accountType"));
        c->addWidget(labelled(*this, QStringLiteral("Account Type *"), kind));
        c->addWidget(labelled(*this, QStringLiteral("Credit Limit (UGX)"), fields[1]));
        c->addWidget(labelled(*this, QStringLiteral("Account Owner / Contact Name *"), fields[2]));
        c->addWidget(labelled(*this, QStringLiteral("Owner Phone"), fields[3]));
        c->addWidget(labelled(*this, QStringLiteral("Owner Email"), fields[4]));
        c->addWidget(labelled(*this, QStringLiteral("Notes"), fields[5]));
        return box;
    };
    // A field that has already been destroyed reads as empty text instead of being followed
    // through a null pointer.
    auto textOf = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
    Action save = [this, fields, type, textOf]() -> QCoro::Task<void> {
        json::object sent;
        sent["name"] = textOf(fields[0]).toStdString();
        sent["type"] = type->toStdString();
        sent["ownerName"] = textOf(fields[2]).toStdString();
        sent["ownerPhone"] = textOf(fields[3]).toStdString();
        sent["ownerEmail"] = textOf(fields[4]).toStdString();
        sent["creditLimit"] = textOf(fields[1]).toStdString();
        sent["notes"] = textOf(fields[5]).toStdString();
        // The list is loaded again inside the same run, after the POST has returned, so the new
        // account is among the records read.
        const bool saved = co_await guarded(this, run([this, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/group-accounts"), json::value(sent));
            co_await _load();
        }, QStringLiteral("Account created")));
        (void)saved;
    };
    // Trimming means that a name made of spaces alone keeps the button off. The null checks matter
    // because the fields can be destroyed before the condition is last asked.
    DialogOptions options{.enabled = [name, owner] { return name && owner && !name->text().trimmed().isEmpty() && !owner->text().trimmed().isEmpty(); },
                          .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("New Group Account"), body, QStringLiteral("Create Account"), save, options));
    // A field that still has a parent belongs to it and is freed with it. One without a parent has
    // no other owner and is freed here; one already destroyed has a null pointer and is skipped.
    for (const QPointer<TextField> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}
