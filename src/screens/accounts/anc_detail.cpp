// One antenatal account's detail: the holder and status, the balance, the package with what is
// still due, the due-date countdown, the package's covered services and the history, with deposits
// and covered services added and removed. The account shown is always the one tapped: a read that
// answers with another account counts as failed, and replies for an account no longer open change
// nothing.
#include "screens/accounts/anc_accounts.h"
#include "screens/accounts/account_parts.h"
#include "screens/accounts/accounts_rules.h"
#include "screens/accounts/anc_packages.h"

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

// The list record's keys overwritten by the reply's, the mother kept as the list had her.
json::object merged(const json::object &base, const json::object &reply, const json::object &patientFrom)
{
    // With a base of {id 7, balance 100, accountName "A"} and a reply of {id 7, balance 250,
    // transactions [...]}, the result has balance 250, the transactions, and still accountName
    // "A". Keys found in only one of the two survive, which is how list-only fields stay beside
    // the freshly read figures.
    json::object out = base;
    for (const auto &kv : reply)
        out[kv.key()] = kv.value();
    // The mother comes from patientFrom alone. Whatever "patient" the base or the reply carried is
    // replaced, or erased when patientFrom has none, so a reply with a thinner or different
    // patient record can't change the holder shown on the card.
    if (const json::value *p = patientFrom.if_contains("patient"))
        out["patient"] = *p;
    else
        out.erase("patient");
    return out;
}

} // namespace

// Goes back to the list by emptying the selection and what hangs on it. Tickets for covered
// services are dropped too, so a reply still under way can't fill m_covered after the account is
// closed. The crumb that calls this sits on the page being left, hence redrawSoon() here and not
// an immediate redraw().
void AncAccounts::closeDetail()
{
    m_selected.reset();
    m_openFailure.reset();
    m_covered = std::make_shared<const Records>();
    m_serviceLoads.dropAll();
    redrawSoon();
}

// Opens the tapped row in two stages: a waiting view at once, then the account merged from its
// list record and the read made by patient id. The covered services are fetched last, after the
// detail is already on screen. The account is taken by value because the coroutine goes on after
// the list that supplied it may have been replaced.
QCoro::Task<void> AncAccounts::_openAcc(json::object account)
{
    // Taken before the first await, so a second tap during the read makes this ticket stale. The
    // old selection and covered services are cleared before redraw() as well, which keeps the
    // previous account's figures from appearing under the new one.
    const LoadTicket::Ticket ticket = m_opens.take();
    m_opening = true;
    m_selected.reset();
    m_covered = std::make_shared<const Records>();
    m_serviceLoads.dropAll();
    redraw();
    const QString id = J(account)["id"].str();
    const QString patientId = accounts::ancPatientId(account);
    // Starting from the list record means that a failed read, or a reply for another account,
    // still leaves something to show. An account without a patient id skips the read and opens
    // from the list record with no failure message.
    json::object full = account;
    std::optional<QString> failure;
    if (!patientId.isEmpty()) {
        json::object reply;
        const bool ok = co_await attempt(this, [this, &reply, patientId]() -> QCoro::Task<void> {
            reply = co_await call(QStringLiteral("GET"), ApiPath("/api/anc-accounts/patient/{}", patientId));
        }, [&failure](const QString &text) { failure = text; });
        if (ok) {
            // The mother's newest account may be another one than the row tapped: never show its
            // figures or take its deposits under this row.
            if (J(reply)["id"].str() == id)
                full = merged(account, reply, account);
            else
                failure = QStringLiteral("This account's history could not be read: the mother's current account is another one.");
        }
    }
    // A stale opening leaves without touching m_opening: the newer one set it and will clear it.
    // Clearing it here would end the waiting view while m_selected is still empty, and
    // _detailView() would then dereference nothing.
    if (!m_opens.isNewest(ticket))
        co_return;
    m_selected = std::move(full);
    m_openFailure = failure;
    m_opening = false;
    redraw();
    spawn(this, _loadPkgServices(J(*m_selected)["ancPackageName"].str()));
}

// Fills m_covered for one package name. Used after an account is opened and again after a service
// is added, so the reply is checked against both the newest ticket and the package of the account
// now open.
QCoro::Task<void> AncAccounts::_loadPkgServices(QString name)
{
    const LoadTicket::Ticket ticket = m_serviceLoads.take();
    // An account without a package has nothing to ask for. The ticket was taken before this test,
    // so an earlier load for another package is stale by now and can't put its services back.
    if (name.isEmpty()) {
        m_covered = std::make_shared<const Records>();
        redraw();
        co_return;
    }
    json::object reply;
    const bool ok = co_await attempt(this, [this, &reply, name]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/anc-package-services"), Query{{QStringLiteral("packageName"), name}});
    }, [](const QString &) {});
    // Only while an account of that package is still the one open.
    if (!m_serviceLoads.isNewest(ticket) || !m_selected || J(*m_selected)["ancPackageName"].str() != name)
        co_return;
    // A new list is put in place and the old one is never edited, because m_covered points to
    // const records that a table may have been given. A failed read gives an empty list, so
    // services from an earlier package don't linger.
    m_covered = std::make_shared<const Records>(ok ? rows(reply) : Records());
    redraw();
}

// Builds the whole page anew from the current members on each call, so changes to the account are
// shown by calling redraw(), not by editing widgets. Outside the opening state it requires
// m_selected to hold an account.
QWidget *AncAccounts::_detailView()
{
    // This must come before m_selected is dereferenced: _openAcc() empties the selection for as
    // long as m_opening is true.
    if (m_opening) {
        QLabel *wait = center(QStringLiteral("Loading…"));
        wait->setObjectName(QStringLiteral("ancOpening"));
        return wait;
    }
    const json::object &account = *m_selected;
    const J a(account);
    const QString name = accounts::ancName(account);
    const Money balance = a["balance"].money();
    const QString package = a["ancPackageName"].str();

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ancDetail"));
    QVBoxLayout *c = stack(page, 14);

    QHBoxLayout *top = accounts::detailCrumb(*this, QStringLiteral("All ANC Accounts"), name, TextRole::Body,
                                             [this] { closeDetail(); });
    top->addStretch(1);
    c->addLayout(top);

    if (m_openFailure) {
        MessageBar *why = messageBar(m_openFailure);
        why->setObjectName(QStringLiteral("detailMessage"));
        why->setWordWrap(true);
        c->addWidget(why);
    }

    // The summary card.
    QLabel *badge = statusBadge(a["status"].str());
    badge->setObjectName(QStringLiteral("statusBadge"));
    accounts::SummaryCard card(QStringLiteral("ancSummary"), KitIcons::icon(Icon::Heart, KitColors::red), QStringLiteral("ANC Account"), badge);
    card.holder(name)->setObjectName(QStringLiteral("holderName"));
    if (a["patient"]["phone"].has())
        card.hint(a["patient"]["phone"].str());
    // Three cases by sign: a balance of -5,000 is red, 0 takes the zero-figure colour, and 5,000
    // takes the paid colour.
    const QColor balanceColour = balance.isNegative() ? KitColors::red : balance.isZero() ? KitColors::zeroFigure : KitColors::moneyPaid;
    card.balance(*this, QStringLiteral("ANC Balance"), balance, balanceColour, QStringLiteral("ancBalance"));
    if (!package.isEmpty()) {
        QVBoxLayout *pkg = card.column(QStringLiteral("ANC Package"));
        QLabel *pkgName = cell(package, Qt::AlignLeft, true);
        pkgName->setObjectName(QStringLiteral("packageName"));
        pkg->addWidget(pkgName);
        // The funding line is nested under the total because it only makes sense next to a package
        // amount. An account with a package name but no amount shows the name alone.
        if (a["ancPackageAmount"].has()) {
            QLabel *total = cell(QStringLiteral("Total: ") + ugx(a["ancPackageAmount"].money()));
            total->setObjectName(QStringLiteral("packageTotal"));
            pkg->addWidget(total);
            if (const auto funding = accounts::fundingLine(account)) {
                QLabel *line = cell(funding->first, Qt::AlignLeft, true, funding->second);
                line->setObjectName(QStringLiteral("packageFunding"));
                pkg->addWidget(line);
            }
        }
    }
    if (a["dueDate"].has()) {
        QVBoxLayout *due = card.column(QStringLiteral("Expected Delivery"));
        QLabel *date = cell(jd(a["dueDate"].value()), Qt::AlignLeft, true);
        date->setObjectName(QStringLiteral("eddDate"));
        due->addWidget(date);
        // days() may give no number, in which case the date stays without a countdown. The current
        // time is read on each build, so the countdown is as fresh as the last redraw.
        if (const std::optional<int> d = accounts::days(a["dueDate"].value(), QDateTime::currentDateTime())) {
            const auto [text, colour] = accounts::eddDetailLine(*d);
            QLabel *line = cell(text, Qt::AlignLeft, true, colour);
            line->setObjectName(QStringLiteral("eddCountdown"));
            due->addWidget(line);
        }
    }
    c->addWidget(card.finish());

    if (m_canManage) {
        QPushButton *deposit = btn(QStringLiteral("Add Deposit"), [this] { spawn(this, _deposit()); },
                                   {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        deposit->setObjectName(QStringLiteral("addDeposit"));
        c->addLayout(accounts::actionRow(m_writing, {deposit}));
    }

    // The package's covered services.
    if (!package.isEmpty()) {
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(QStringLiteral("PACKAGE COVERED SERVICES"), TextRole::Caption));
        head->addStretch(1);
        if (m_canManage) {
            QPushButton *add = btn(QStringLiteral("Add Service"), [this] { spawn(this, _addService()); },
                                   {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
            add->setObjectName(QStringLiteral("addService"));
            // The button is registered with m_writing, the same guard that _addService(),
            // _removeService() and _deposit() test and hold, so one write at a time governs them
            // all.
            m_writing.add(add);
            head->addWidget(add);
        }
        c->addLayout(head);
        QLabel *about = kitText(QStringLiteral("These tests and services are covered by the ") + package + QStringLiteral(" package."), TextRole::Hint);
        about->setWordWrap(true);
        c->addWidget(about);
        if (!m_covered->empty()) {
            QList<Column> cols = {
                {.header = QStringLiteral("Service / Test Name"), .flex = 5, .text = [](const json::object &s) { return J(s)["serviceName"].str(); },
                 .bold = true, .color = [](const json::object &) { return std::optional<QColor>(KitColors::ink); }, .icon = Icon::Check},
                {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &s) { return J(s)["serviceType"].str(); },
                 .kind = CellKind::Badge, .badgeColors = [](const json::object &s) {
                     const bool lab = J(s)["serviceType"].str() == QLatin1String("LAB");
                     return QPair<QColor, QColor>(KitColors::white, lab ? KitColors::blue : KitColors::moneyPaid);
                 }},
            };
            if (m_canManage)
                cols.append({.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Remove"); },
                             .align = Qt::AlignCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
                             .kind = CellKind::IconButton,
                             .onPress = [this](int, const json::object &s) {
                                 // The id is copied out first, since the record reference belongs
                                 // to the table's data. The removal is then queued, so it starts
                                 // from the event loop once the table's press handler has
                                 // returned; a redraw that replaces the table can't happen
                                 // underneath that handler.
                                 const QString id = J(s)["id"].str();
                                 QMetaObject::invokeMethod(this, [this, id] { spawn(this, _removeService(id)); }, Qt::QueuedConnection);
                             },
                             .icon = Icon::Trash});
            RecordsTable *services = table(cols, Records(), {.head = KitColors::pinkTint});
            services->setObjectName(QStringLiteral("coveredTable"));
            services->setFitToRows(true);
            // setRows() takes the records together with the places to show. Here every place is
            // listed in order, so three services give 0, 1, 2.
            std::vector<int> all(m_covered->size());
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = int(i);
            services->setRows(m_covered, std::move(all));
            c->addWidget(services);
        } else {
            auto *lines = new QVBoxLayout;
            QFrame *none = accounts::notice(QStringLiteral("noCovered"), lines);
            lines->addWidget(kitText(QStringLiteral("No covered services defined yet."), TextRole::Body));
            if (m_canManage)
                lines->addWidget(kitText(QStringLiteral("Click \"Add Service\" to define which tests are included in this package."), TextRole::Hint));
            c->addWidget(none);
        }
    }

    // The history, in the order received.
    c->addWidget(kitText(QStringLiteral("TRANSACTION HISTORY"), TextRole::Caption));
    const Records history = accounts::objectsOf(a["transactions"]);
    if (history.empty()) {
        QLabel *none = center(QStringLiteral("No transactions yet."));
        none->setObjectName(QStringLiteral("noTransactions"));
        c->addWidget(none);
    } else {
        const auto grey = [](const json::object &) { return std::optional<QColor>(KitColors::grey); };
        QList<Column> cols = {
            {.header = QStringLiteral("Date"), .flex = 3, .text = [](const json::object &t) { return jd(J(t)["createdAt"].value(), true); },
             .color = grey},
            {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &t) { return J(t)["type"].str(); },
             .kind = CellKind::Badge,
             .badgeColors = [](const json::object &t) {
                 // The badge colour follows the sign of the amount, not the type text: -20,000 is
                 // red, while 20,000 and 0 are green.
                 const KitColors::Tone &tone = J(t)["amount"].money().isNegative() ? KitColors::Tones::red : KitColors::Tones::green;
                 return QPair<QColor, QColor>(tone.bg, tone.fg);
             }},
            {.header = QStringLiteral("Reference"), .flex = 3,
             .text = [](const json::object &t) {
                 // The reference wins, the notes stand in when there is none, and a dash marks a
                 // row with neither.
                 const J r(t);
                 if (r["reference"].has())
                     return r["reference"].str();
                 if (r["notes"].has())
                     return r["notes"].str();
                 return QStringLiteral("—");
             },
             .color = grey},
            accounts::amountColumn(),
            accounts::balanceAfterColumn(),
        };
        RecordsTable *list = table(cols, history);
        list->setObjectName(QStringLiteral("ancHistory"));
        c->addWidget(list);
    }
    c->addStretch(1);
    return page;
}

// Runs the deposit dialog; its action posts the deposit, reloads the list, refreshes the open
// account and then shows a receipt. The account, its id and the patient id are copied at the
// start, so the money goes to the account the dialog was opened for even if the selection changes
// while a call is awaited.
QCoro::Task<void> AncAccounts::_deposit()
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    // The account as it was when the dialog opened.
    const json::object account = *m_selected;
    const QString id = J(account)["id"].str();
    const QString patientId = accounts::ancPatientId(account);
    const accounts::DepositFields fields = accounts::depositFields(*this, this);
    BodyBuilder body = [this, fields](std::function<void()> redraw) -> QWidget * { return fields.form(*this, redraw); };
    Action record = [this, account, id, patientId, fields]() -> QCoro::Task<void> {
        // The text is read once, before any await. The amount on the receipt is worked out from
        // this same text, so a later change in the field can't alter it.
        const QString amountText = accounts::DepositFields::textOf(fields.amount);
        if (!accounts::depositAmount(amountText))
            co_return;
        const std::shared_ptr<QString> method = fields.method;
        const json::object sent = fields.sent();
        // Shared, because the inner coroutine writes the reply and the receipt below reads it
        // after that coroutine has ended.
        auto reply = std::make_shared<json::object>();
        const bool done = co_await guarded(this, runHeld(m_writing, [this, account, id, patientId, sent, reply]() -> QCoro::Task<void> {
            *reply = co_await call(QStringLiteral("POST"), ApiPath("/api/group-accounts/{}/deposit", id), json::value(sent));
            // The list is reloaded first so that its balance is current whatever becomes of the
            // detail read. That read goes by patient, so without a patient id the work ends after
            // the list.
            co_await _load();
            if (patientId.isEmpty())
                co_return;
            // The open account takes the new figures only while it is still the one open, and only
            // from a read of that same account; a failed read leaves it as it was.
            json::object fresh;
            const bool ok = co_await attempt(this, [this, &fresh, patientId]() -> QCoro::Task<void> {
                fresh = co_await call(QStringLiteral("GET"), ApiPath("/api/anc-accounts/patient/{}", patientId));
            }, [](const QString &) {});
            // Both ids must match. If the deposit went to account 12 but the mother's current
            // account is 15, the reply for 15 is ignored; if the user has moved to another row,
            // m_selected no longer has id 12 and stays untouched.
            if (ok && m_selected && J(*m_selected)["id"].str() == id && J(fresh)["id"].str() == id) {
                // The fresh figures are laid over what is open now, with the mother from the copy
                // taken when the dialog opened. The failure bar goes too, since the page now rests
                // on a successful read of this very account.
                m_selected = merged(*m_selected, fresh, account);
                m_openFailure.reset();
                redraw();
            }
        }, QString()));
        if (!done)
            co_return;
        const QList<QPair<QString, QString>> lines = {
            {QStringLiteral("Receipt #:"), accounts::receiptNumber(*reply)},
            {QStringLiteral("Date:"), accounts::nowText()},
            {QStringLiteral("Method:"), methodLabel(*method)},
        };
        const QString deposited = ugx(accounts::depositAmount(amountText).value_or(Money()));
        const QString newBalance = ugx(J(*reply)["newBalance"].money());
        co_await guarded(this, info(QStringLiteral("Deposit Recorded"), [this, lines, deposited, newBalance] {
            return resultBox(QStringLiteral("Deposit successful"), lines, QStringLiteral("Deposited"), deposited,
                             QStringLiteral("New ANC Balance"), newBalance);
        }));
    };
    // Only an amount above 0 can be recorded: "12,500", "abc" and "0" are no deposit.
    DialogOptions options{.enabled = [fields] { return fields.ready(); }, .width = 400, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Deposit to ANC Account"), body, QStringLiteral("Record Deposit"), record, options));
    delete fields.home.data();
}

// Adds a service to the package, not to the single account: the request names only the package,
// type and service. An account without a package therefore has nothing to add to and no dialog
// opens.
QCoro::Task<void> AncAccounts::_addService()
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    // The package shown when the dialog opened.
    const QString package = J(*m_selected)["ancPackageName"].str();
    if (package.isEmpty())
        co_return;
    AncServiceAdd onAdd = [this, package](QString type, QString name) -> QCoro::Task<void> {
        json::object sent;
        sent["packageName"] = package.toStdString();
        sent["serviceType"] = type.toStdString();
        sent["serviceName"] = name.toStdString();
        co_await guarded(this, runHeld(m_writing, [this, package, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/anc-package-services"), json::value(sent));
            // Reloading gives the new entry with the id the backend assigned, which
            // _removeService() needs later.
            co_await _loadPkgServices(package);
        }, QStringLiteral("Service added to package")));
    };
    co_await guarded(this, ancServiceDialog(*this, QStringLiteral("Add Covered Service"),
                                            QStringLiteral("Add a test or service covered by the ") + package + QStringLiteral(" package."), onAdd));
}

// Asks first, then deletes by the id of the package's entry. The question stands in the dialog's
// title, so its body is an empty widget.
QCoro::Task<void> AncAccounts::_removeService(QString id)
{
    if (!m_selected || m_writing.isBusy())
        co_return;
    const bool remove = co_await guarded(this, ask(QStringLiteral("Remove this service from the package?"),
                                                   [](std::function<void()>) { return new QWidget; }, QStringLiteral("Remove"),
                                                   {.destructive = true}));
    if (!remove)
        co_return;
    co_await guarded(this, runHeld(m_writing, [this, id]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/anc-package-services/{}", id));
        // The shown list is rebuilt after the DELETE has been awaited, without another read.
        // Removing id 9 from 4, 9, 12 leaves 4, 12 in the same order, and an id that is no longer
        // there leaves the list as it was.
        Records kept;
        for (const json::object &s : *m_covered)
            if (J(s)["id"].str() != id)
                kept.push_back(s);
        m_covered = std::make_shared<const Records>(std::move(kept));
        redraw();
    }, QStringLiteral("Service removed")));
}
