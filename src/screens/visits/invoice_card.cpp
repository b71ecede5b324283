// The Billing tab's invoice card and the actions it starts. Every figure shown is the backend's;
// the only sum the card makes is a line's fallback amount. Every change ends in a reload of the
// visit, so the card that follows shows what the backend now holds.
#include "screens/visits/invoice_card.h"

#include "core/api/desktop_api.h"
#include "kit/clinical_words.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "screens/audit/record_correction.h"
#include "screens/billing/account_charge.h"
#include "screens/billing/invoice_figures.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/billing/supervised_change.h"
#include "screens/visits/visit_workspace.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Lays out one invoice with its figures, lines and role-dependent buttons, and runs the dialogs
// and requests those buttons start. The constructor just builds widgets; a press spawns a
// VisitWorkspace coroutine that owns its copy of the invoice or line, so the work does not depend
// on the card. Voiding a line, adding a ward stay and charging accounts first take the shared
// m_invoiceChanging hold, and a second one started meanwhile returns at once. What is typed lives
// in a shared state read by the dialog's body, its enabled check and its action. A successful
// request is followed by _load().
QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// The match is exact and case-sensitive, so an empty role or one in other letters passes none of
// the lists used here.
bool oneOf(const QString &role, std::initializer_list<const char *> roles)
{
    for (const char *r : roles)
        if (role == QLatin1String(r))
            return true;
    return false;
}

// Both permission checks below start from these four roles, so a role added here gains ward stays
// and account charges together.
bool isAdministrator(const QString &role)
{
    return oneOf(role, {"SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN"});
}

// The first present of the keys (null when none is).
const json::value *firstOf(const json::object &r, std::initializer_list<const char *> keys)
{
    // Keys are tried in the order given, so the first name wins when a record carries both. The
    // result points at the value instead of copying it, so use it while the record is alive.
    for (const char *k : keys)
        if (J(r)[k].has())
            return J(r)[k].value();
    return nullptr;
}

QString ugxOf(Money amount) { return QStringLiteral("UGX ") + jfmt(amount); }

// The widget at index stretchAt takes the spare width; the default of -1 matches no index, so
// nothing stretches. Adding a widget also moves it out of its former parent, which the account
// dialog relies on for its kept fields.
QWidget *rowOf(const QList<QWidget *> &widgets, int stretchAt = -1)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < widgets.size(); ++i)
        row->addWidget(widgets[i], i == stretchAt ? 1 : 0);
    return w;
}

// A whole number of days typed into a field; none when the text is no whole number.
std::optional<int> typedDays(const QString &text)
{
    // toInt refuses empty text, fractions and numbers too large for an int: " 3 " gives 3, while
    // "2.5" gives none. A sign is accepted, so "-2" gives -2 and the range is left for the caller
    // to check.
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(days) : std::nullopt;
}

} // namespace

// ---- The card -----------------------------------------------------------------------------------

bool InvoiceCard::mayAddWardStay(const QString &role)
{
    return isAdministrator(role)
        || oneOf(role, {"DOCTOR", "DENTIST", "CONSULTANT", "THERAPIST", "ANAESTHESIOLOGIST", "RADIOLOGIST", "IMAGING",
                        "MEDICAL_DIRECTOR"});
}

// The administrator roles are the ones that pass both this check and mayAddWardStay: no clinical
// role is listed here, and neither billing role is listed there.
bool InvoiceCard::mayChargeAccounts(const QString &role)
{
    return isAdministrator(role) || oneOf(role, {"ACCOUNTANT", "CASHIER"});
}

// An amount held on the line wins even where it differs from the product, so the card shows what
// the backend stored. Without one, a unit price of 5000 and a quantity of 3 give 15000.
Money InvoiceCard::lineAmount(const json::object &line)
{
    if (const json::value *given = firstOf(line, {"lineTotal", "total"}))
        return Money::of(given);
    return J(line)["unitPrice"].money().times(Decimal::of(J(line)["quantity"].value()));
}

int InvoiceCard::stayDays(const QDateTime &admitted, const QDateTime &now)
{
    const qint64 ms = admitted.msecsTo(now);
    constexpr qint64 hour = 3600 * 1000;
    // A stay shorter than 24 hours counts as one day, and so does an admission time later than
    // now, where the difference is negative.
    if (ms / (24 * hour) < 1)
        return 1;
    // Part hours are dropped first, then the whole hours are rounded up to days: 25 hours give (25
    // + 23) / 24 = 2, 48 give 71 / 24 = 2 and 49 give 72 / 24 = 3. With 24 hours 59 minutes the 24
    // whole hours give 47 / 24 = 1.
    const qint64 hours = ms / hour;
    return int((hours + 23) / 24);
}

// The workspace must not be null, since it supplies the role, the buttons and the guard during
// construction. The card is made without a parent, so it belongs to whoever places it in a layout.
InvoiceCard::InvoiceCard(VisitWorkspace *ws, const json::object &invoice, bool visitClosed)
{
    setObjectName(QStringLiteral("invoice:") + str(invoice, "id"));
    const QString status = str(invoice, "status");
    const bool paid = status == QLatin1String("PAID");
    // A settled invoice offers no ward stay, no account charge and no line correction, while the
    // button that opens it is there in every state.
    const bool settled = paid || status == QLatin1String("VOID");
    const QString &role = ws->role();

    auto *box = column(6);
    // A figure may come under either of two names, and the first one present is used. The lambda
    // holds the invoice by reference, so it must not be kept beyond this constructor.
    const auto figure = [&invoice](std::initializer_list<const char *> keys) { return ugxOf(Money::of(firstOf(invoice, keys))); };
    columnOf(box)->addWidget(flowRow({kvLine(QStringLiteral("Status"), status),
                                   kvLine(QStringLiteral("Total"), figure({"total", "totalAmount"})),
                                   kvLine(QStringLiteral("Paid"), figure({"paidAmount", "amountPaid"})),
                                   kvLine(QStringLiteral("Balance"), figure({"balance", "balanceDue"}))},
                                  16, 6));

    // The click handlers run long after this constructor has returned. They hold the workspace
    // through a QPointer, which turns null if it is deleted, and take their own copy of the
    // invoice because the reference passed in may be gone by then.
    QPointer<VisitWorkspace> self(ws);
    QList<QWidget *> buttons;
    auto *open = ws->btn(QStringLiteral("Open invoice / Collect Payment"), [self, invoice] {
        // The coroutine takes the invoice by value, so its frame owns the record even if this
        // button and its handler are deleted while it is suspended.
        if (self)
            spawn(self.data(), self->_openInvoice(invoice));
    }, {.primary = true});
    open->setObjectName(QStringLiteral("openInvoice"));
    // Opening takes no m_invoiceChanging hold, so unlike the buttons that change the invoice this
    // one is not added to that guard.
    buttons << open;
    if (!visitClosed && !settled && mayAddWardStay(role)) {
        auto *ward = ws->btn(QStringLiteral("Ward Stay"), [self, invoice] {
            if (self)
                spawn(self.data(), self->_wardStay(invoice));
        }, {.icon = KitIcons::icon(Icon::Bed, KitColors::blue)});
        ward->setObjectName(QStringLiteral("wardStay"));
        // _wardStay, _groupCharge and _removeLine all take this one guard, so the buttons that
        // start them are all added to it.
        ws->m_invoiceChanging.add(ward);
        buttons << ward;
    }
    // hasGroupAccount() decides just whether the button is offered. _groupCharge reads the
    // accounts afresh and leaves some out, so it can still find none to charge.
    if (!visitClosed && !settled && ws->hasGroupAccount() && mayChargeAccounts(role)) {
        auto *account = ws->btn(QStringLiteral("Pay from Account"), [self, invoice] {
            if (self)
                spawn(self.data(), self->_groupCharge(invoice));
        }, {.icon = KitIcons::icon(Icon::Users, KitColors::blue)});
        account->setObjectName(QStringLiteral("payFromAccount"));
        ws->m_invoiceChanging.add(account);
        buttons << account;
    }
    columnOf(box)->addWidget(flowRow(buttons, 8, 6));

    const Records lines = jl(J(invoice)["items"].value());
    if (lines.empty())
        columnOf(box)->addWidget(kitText(QStringLiteral("No items yet — use Quick Actions to add charges."), TextRole::Hint));
    for (const json::object &l : lines) {
        ListRow *row = listRow(str(l, "description"),
                               str(l, "quantity") + QStringLiteral(" × UGX ") + jfmt(J(l)["unitPrice"].money()));
        row->setObjectName(QStringLiteral("invoiceLine"));
        QLabel *amount = kitText(ugxOf(lineAmount(l)), TextRole::Value);
        amount->setObjectName(QStringLiteral("lineAmount"));
        row->addTrailing(amount);
        // A correction names its record by id, so a line without one gets no correction button.
        if (!settled && J(l)["id"].has()) {
            const json::value *quantity = J(l)["quantity"].value();
            const json::value *price = J(l)["unitPrice"].value();
            // Each field starts from what the line now holds. Quantity and unit price are passed
            // as the JSON values of the record, not as text; where they are absent or null the
            // editor starts from 1 and 0.
            QList<CorrectionField> fields{
                {QStringLiteral("description"), QStringLiteral("Description"), QStringLiteral("text"), json::value(str(l, "description").toStdString()), {}, {}},
                {QStringLiteral("quantity"), QStringLiteral("Quantity"), QStringLiteral("number"),
                 quantity && !quantity->is_null() ? *quantity : json::value(1), {}, {}},
                {QStringLiteral("unitPrice"), QStringLiteral("Unit Price (UGX)"), QStringLiteral("number"),
                 price && !price->is_null() ? *price : json::value(0), {}, {}},
                {QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("text"), json::value(str(l, "notes").toStdString()), {}, {}},
            };
            row->addTrailing(ws->corr(QStringLiteral("billing"), J(l)["id"].value(), fields));
        }
        if (!visitClosed && !paid) {
            // The handler copies the line, because l refers into lines, which ends with this
            // constructor.
            auto *remove = ws->btn(QString(), [self, l] {
                if (self)
                    spawn(self.data(), self->_removeLine(l));
            }, {.icon = KitIcons::icon(Icon::Trash, KitColors::red)});
            remove->setObjectName(QStringLiteral("removeLine"));
            remove->setToolTip(QStringLiteral("Remove"));
            ws->m_invoiceChanging.add(remove);
            row->addTrailing(remove);
        }
        columnOf(box)->addWidget(row);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ws->_card(QStringLiteral("Invoice ") + J(firstOf(invoice, {"invoiceNo", "invoiceNumber"})).str(), box));
}

// ---- Opening the invoice workspace ------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::_openInvoice(json::object invoice)
{
    QPointer<VisitWorkspace> self(this);
    // The callback lets the dialog ask for a reload of the visit. It goes through the QPointer, so
    // a call after the workspace is gone does nothing.
    auto *dialog = new InvoiceWorkspaceDialog(api(), J(invoice)["id"].str(), m_role, [self] {
        if (self)
            spawn(self.data(), self->_load());
    }, this);
    // Nothing here keeps hold of the dialog once it is open, so it has to delete itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closed in whatever way: the visit shows the invoice as it now stands.
    connect(dialog, &QDialog::finished, this, [this] { spawn(this, _load()); });
    // open() returns at once, so this coroutine ends while the dialog is still showing; the reload
    // therefore hangs on the finished signal and not on code after this line.
    dialog->open();
    co_return;
}

// ---- Voiding a line ---------------------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::_removeLine(json::object line)
{
    // The hold is a local, so it lasts across each co_await below until the coroutine returns,
    // covering the reason, the approval, the delete and the reload. A press while another change
    // is running stops here.
    std::optional<BusyGuard::Hold> hold = m_invoiceChanging.tryHold();
    if (!hold)
        co_return;
    // Shared by the text handler, the body builder and the enabled check, which run at different
    // times while this coroutine is suspended.
    struct Typed
    {
        QString reason;
        std::function<void()> redraw;
    };
    auto typed = std::make_shared<Typed>();
    auto *body = column(8);
    // The body is built once and handed back on each redraw, so the typed reason stays in place.
    // The QPointer turns null if the widget is deleted along with a dialog.
    QPointer<QWidget> keepBody = body;
    columnOf(body)->addWidget(kitText(str(line, "description"), TextRole::ListTitle));
    QLabel *current = kitText(QStringLiteral("Current: Qty ") + str(line, "quantity") + QStringLiteral(" × ")
                                  + Billing::money(J(line)["unitPrice"].value()) + QStringLiteral(" = ")
                                  + Billing::money(InvoiceCard::lineAmount(line)),
                              TextRole::Hint);
    current->setObjectName(QStringLiteral("currentLine"));
    columnOf(body)->addWidget(current);
    columnOf(body)->addWidget(lbl(QStringLiteral("Reason *")));
    TextField *reason = tf({.lines = 2});
    reason->setObjectName(QStringLiteral("reason"));
    columnOf(body)->addWidget(reason);
    // The text can change before the dialog has handed over its redraw, so that function is tested
    // before it is called.
    connect(reason, &TextField::textChanged, body, [typed](const QString &text) {
        typed->reason = text;
        if (typed->redraw)
            typed->redraw();
    });
    // The reason is asked for before the supervisor is, and the step needs text other than spaces,
    // so an approval is requested only for a void that has a reason.
    auto asking = guarded(this, Billing::confirmStep(
        *this, this, QStringLiteral("Void Line Item"),
        [keepBody, typed](std::function<void()> redraw) -> QWidget * {
            // The redraw from the first build is the one kept for the text handler; later builds
            // leave it as it is.
            if (!typed->redraw)
                typed->redraw = std::move(redraw);
            return keepBody;
        },
        [typed] { return !typed->reason.trimmed().isEmpty(); }));
    const bool next = co_await std::move(asking);
    if (!next)
        co_return;
    const QString why = typed->reason.trimmed();
    // The approval is asked for this one action on this one line, by its id. Without a token the
    // coroutine ends and nothing is sent.
    auto approving = guarded(this, Billing::supervisorToken(*this, this, {.action = QStringLiteral("VOID_LINE"), .subjectId = str(line, "id")}));
    const std::optional<QString> token = co_await std::move(approving);
    if (!token)
        co_return;
    const QString id = str(line, "id");
    const QString supervisor = *token;
    // The request takes the id, the token and the reason by value, so it does not refer to locals
    // of this coroutine. The token and the reason travel in the body of the DELETE.
    auto removing = guarded(this, run([this, id, supervisor, why]() {
        return discarded(call(QStringLiteral("DELETE"), ApiPath("/api/invoice-items/{}", id),
                                          json::value(jobject({{"supervisorToken", supervisor}, {"reason", why}}))));
    }, QStringLiteral("Item removed")));
    // The visit is reloaded only when the delete went through; after a failure the card stays as
    // it was drawn.
    if (co_await std::move(removing)) {
        auto reloading = guarded(this, _load());
        co_await std::move(reloading);
    }
}

// ---- Charging group accounts ----------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::_groupCharge(json::object invoice)
{
    // Taken before the accounts are read, so a second press cannot open another charge dialog
    // while the first is still loading.
    std::optional<BusyGuard::Hold> hold = m_invoiceChanging.tryHold();
    if (!hold)
        co_return;
    const QString pid = patientId();
    auto reading = _safe(call(QStringLiteral("GET"), ApiPath("/api/group-accounts/by-patient/{}", pid)));
    const Records all = co_await std::move(reading);
    Records accounts;
    // Accounts that carry an ancPackageName cannot be charged here. A patient who has no others
    // gets the same message as one with no accounts.
    for (const json::object &a : all)
        if (!J(a)["ancPackageName"].has())
            accounts.push_back(a);
    if (accounts.empty()) {
        toast(QStringLiteral("This patient has no linked group accounts."));
        co_return;
    }
    const Money due = Money::of(firstOf(invoice, {"balance", "balanceDue"}));
    // One hundredth over the balance is let through: with 100.00 due, 100.01 can be charged and
    // 100.02 cannot. The warning in the body and the enabled check both use it.
    const Money tolerance = Money::fromHundredths(1);

    struct State
    {
        // amounts[i] and fields[i] belong to accounts[i], so the three must keep the same size and
        // order; the accounts do not change while the dialog is open.
        std::vector<QString> amounts;
        QString note;
        std::vector<QPointer<TextField>> fields;
        QPointer<TextField> noteField;
        // Every amount that reads, as the total shows it.
        Money total() const
        {
            Money sum;
            // Text that does not parse counts as 0, so a half-typed amount leaves the sum of the
            // others intact.
            for (const QString &t : amounts)
                sum += Money::parse(t).value_or(Money());
            return sum;
        }
        // Only the amounts above 0 are sent: the checks count those.
        Money sent() const
        {
            // An amount below 0 adds nothing here although it lowers total(): 500 and -200 give
            // 500 here and 300 there.
            Money sum;
            for (const QString &t : amounts)
                if (const Money m = Money::parse(t).value_or(Money()); m.isPositive())
                    sum += m;
            return sum;
        }
    };
    auto state = std::make_shared<State>();
    state->amounts.resize(accounts.size());
    state->fields.resize(accounts.size());
    const QString number = J(firstOf(invoice, {"invoiceNumber", "invoiceNo"})).str();

    // Runs again on each redraw. Labels, buttons and totals are made anew, while the amount and
    // note fields are carried over from the state.
    BodyBuilder body = [this, state, accounts, due, tolerance, number](std::function<void()> redraw) -> QWidget * {
        auto *page = column(10);
        QLabel *intro = kitText(QStringLiteral("Charge payment to linked group accounts for invoice ") + number, TextRole::Hint);
        intro->setWordWrap(true);
        columnOf(page)->addWidget(intro);
        QLabel *dueLine = kitText(QStringLiteral("Balance due: UGX ") + jfmt(due), TextRole::ListTitle);
        dueLine->setObjectName(QStringLiteral("balanceDue"));
        columnOf(page)->addWidget(dueLine);
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const J a(accounts[i]);
            const QString id = a["id"].str();
            // Each keystroke redraws the page, so a field made anew each time would replace the
            // one being typed into. It is created once and then reused.
            if (!state->fields[i]) {
                TextField *field = tf({.hint = QStringLiteral("Amount"), .number = true, .width = 120});
                field->setObjectName(QStringLiteral("amount:") + id);
                connect(field, &TextField::textChanged, field, [state, i, redraw](const QString &t) {
                    state->amounts[i] = t;
                    redraw();
                });
                state->fields[i] = field;
            }
            auto *names = column(2);
            columnOf(names)->addWidget(kitText(a["name"].str(), TextRole::Value));
            columnOf(names)->addWidget(kitText(a["type"].str() + QStringLiteral(" · Balance: UGX ") + jfmt(a["balance"].money()),
                                            TextRole::Note));
            // Fills in what the other rows leave of the balance. With 1000 due, 200 in this row
            // and 300 in another, the total is 500 and the result is 1000 - (500 - 200) = 700.
            // Nothing is written when nothing is left. The amount is filled in as a whole number,
            // and setting the text runs the field's handler, which stores it and redraws.
            auto *fill = btn(QStringLiteral("Fill remaining"), [state, i, due] {
                const Money own = Money::parse(state->amounts[i]).value_or(Money());
                const Money remaining = due - (state->total() - own);
                if (remaining.isPositive() && state->fields[i])
                    state->fields[i]->setText(remaining.rounded().wholeText());
            });
            fill->setObjectName(QStringLiteral("fill:") + id);
            // Putting the kept field in the new row moves it off the old page. The names column,
            // at index 0, takes the spare width.
            columnOf(page)->addWidget(rowOf({names, state->fields[i], fill}, 0));
        }
        if (!state->noteField) {
            state->noteField = tf();
            state->noteField->setObjectName(QStringLiteral("chargeNote"));
            // Nothing on the page depends on the note, so this handler stores the text without a
            // redraw.
            connect(state->noteField, &TextField::textChanged, state->noteField, [state](const QString &t) { state->note = t; });
        }
        columnOf(page)->addWidget(lbl(QStringLiteral("Note")));
        columnOf(page)->addWidget(state->noteField);
        // Judged on sent(), as the enabled check is, so the warning appears exactly when the
        // amounts are too high for the button, even if total() shows less.
        const bool over = state->sent() > due + tolerance;
        QLabel *total = kitText(QStringLiteral("Total allocated: UGX ") + jfmt(state->total())
                                    + (over ? QStringLiteral("  — exceeds balance due") : QString()),
                                TextRole::Value);
        total->setProperty("kit", "runningTotal");
        total->setProperty("over", over);
        total->setObjectName(QStringLiteral("allocated"));
        columnOf(page)->addWidget(total);
        return page;
    };
    Action charge = [this, state, accounts, invoice, pid]() -> QCoro::Task<void> {
        std::vector<Billing::Allocation> allocations;
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const Money amount = Money::parse(state->amounts[i]).value_or(Money());
            // Rows that are empty, unreadable or not above 0 are left out, and the one note is
            // repeated on each allocation.
            if (amount.isPositive())
                allocations.push_back({J(accounts[i])["id"].str(), amount, state->note});
        }
        const json::value *id = J(invoice)["id"].value();
        // The inner lambda captures nothing and takes what it needs as parameters. Parameters are
        // copied into the coroutine frame, whereas captures live in the lambda object, which is
        // gone once this statement has returned the suspended task.
        return [](VisitWorkspace *self, json::value invoiceId, QString patient, std::vector<Billing::Allocation> list) -> QCoro::Task<void> {
            // The whole split goes through a single run, so there is one success message and one
            // reload however many accounts are charged.
            auto posting = guarded(self, self->run([self, invoiceId, patient, list]() {
                return Billing::chargeSplit(*self, invoiceId, patient, list);
            }, QStringLiteral("Payment posted")));
            if (co_await std::move(posting)) {
                auto reloading = guarded(self, self->_load());
                co_await std::move(reloading);
            }
        }(this, id ? *id : json::value(), pid, std::move(allocations));
    };
    DialogOptions options;
    options.width = 560;
    // The dialog's task then lasts until the charge has finished, so the hold taken at the start
    // covers the post and the reload as well.
    options.awaitAction = true;
    // At least one amount must be above 0, and together those amounts may reach the balance plus
    // the tolerance.
    options.enabled = [state, due, tolerance] {
        const Money sent = state->sent();
        return sent.isPositive() && sent <= due + tolerance;
    };
    auto shown = guarded(this, dialog(QStringLiteral("Pay from Group Account"), body, QStringLiteral("Charge Accounts"), charge, options));
    co_await std::move(shown);
}

// ---- A ward stay --------------------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::_wardStay(json::object invoice)
{
    std::optional<BusyGuard::Hold> hold = m_invoiceChanging.tryHold();
    if (!hold)
        co_return;
    auto reading = _safe(call(QStringLiteral("GET"), ApiPath("/api/wards"), Query{{QStringLiteral("site_id"), str(_visit, "siteId")}}));
    const Records wards = co_await std::move(reading);

    struct State
    {
        QString wardId;
        // Kept as text so that the field, the total and the check read the same input. It stays 1
        // unless an active admission supplies a count.
        QString days = QStringLiteral("1");
        QString rate;
        QPointer<TextField> daysField;
        QPointer<TextField> rateField;
    };
    auto state = std::make_shared<State>();
    const QString pid = patientId();
    // The active admission only prefills the ward and the days, so failing to read it must not
    // stop a charge from being entered by hand.
    try {
        auto admission = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}/active-admission", pid)));
        const json::object open = co_await std::move(admission);
        if (J(open)["admissionDate"].has()) {
            state->wardId = J(open)["wardId"].str();
            // A date that does not parse leaves the days at 1, while the ward is still filled in
            // from the admission.
            if (const std::optional<QDateTime> at = parseDate(J(open)["admissionDate"].str()))
                state->days = QString::number(InvoiceCard::stayDays(*at, QDateTime::currentDateTime()));
        }
    } catch (const ScreenClosed &) {
        // Passed on separately, because the catch-all below would swallow it and go on to open a
        // dialog for a screen that has closed.
        throw;
    } catch (...) {
        // No admission to start from: no ward chosen, one day.
    }

    // The ward whose id is the chosen one (the last when several are); none when none is.
    const auto chosenWard = [wards](const QString &id) -> std::optional<json::object> {
        std::optional<json::object> found;
        for (const json::object &w : wards)
            if (!id.isEmpty() && str(w, "id") == id)
                found = w;
        return found;
    };
    // The custom rate when it reads, else the ward's daily rate (0 without a ward).
    const auto rateOf = [state, chosenWard]() -> Money {
        // A typed 0 is a rate like any other and replaces the ward's own; the ward is consulted
        // when the text does not parse.
        if (const std::optional<Money> typed = Money::parse(state->rate))
            return *typed;
        const std::optional<json::object> ward = chosenWard(state->wardId);
        return ward ? J(*ward)["dailyRate"].money() : Money();
    };

    BodyBuilder body = [this, state, wards, rateOf](std::function<void()> redraw) -> QWidget * {
        if (!state->daysField) {
            state->daysField = tf({.number = true});
            state->daysField->setObjectName(QStringLiteral("stayDays"));
            // The text is set before the handler is connected, so filling in the starting value
            // does not ask for a redraw while the first page is still being built.
            state->daysField->setText(state->days);
            connect(state->daysField, &TextField::textChanged, state->daysField, [state, redraw](const QString &t) {
                state->days = t;
                redraw();
            });
            state->rateField = tf({.number = true});
            state->rateField->setObjectName(QStringLiteral("stayRate"));
            connect(state->rateField, &TextField::textChanged, state->rateField, [state, redraw](const QString &t) {
                state->rate = t;
                redraw();
            });
        }
        auto *page = column(6);
        columnOf(page)->addWidget(lbl(QStringLiteral("Ward")));
        Options entries;
        for (const json::object &w : wards) {
            const QString rate = J(w)["dailyRate"].has() ? str(w, "dailyRate") : QStringLiteral("0");
            entries.append({str(w, "id"), str(w, "name") + QStringLiteral(" · UGX ") + rate + QStringLiteral("/day")});
        }
        // Clearing the choice stores an empty ward id, which the enabled check refuses. The redraw
        // brings the total in line with the new ward's rate.
        QComboBox *pick = dd(state->wardId, entries, [state, redraw](std::optional<QString> v) {
            state->wardId = v.value_or(QString());
            redraw();
        });
        pick->setObjectName(QStringLiteral("stayWard"));
        columnOf(page)->addWidget(pick);
        columnOf(page)->addWidget(lbl(QStringLiteral("Number of days")));
        columnOf(page)->addWidget(state->daysField);
        columnOf(page)->addWidget(lbl(QStringLiteral("Custom daily rate (UGX, optional)")));
        columnOf(page)->addWidget(state->rateField);
        // Days that do not read count as 0, so the total drops to 0 while the field is being
        // edited. A rate of 20000 for 3 days shows 60000.
        const int days = typedDays(state->days).value_or(0);
        QLabel *total = kitText(QStringLiteral("Total: UGX ") + jfmt(rateOf().times(Decimal(days))), TextRole::ListTitle);
        total->setObjectName(QStringLiteral("stayTotal"));
        columnOf(page)->addWidget(total);
        return page;
    };
    Action add = [this, state, invoice, chosenWard, rateOf]() -> QCoro::Task<void> {
        const std::optional<json::object> ward = chosenWard(state->wardId);
        // A ward that is not found, or that has no name, appears simply as "Ward" in the
        // description.
        const QString name = ward && !str(*ward, "name").isEmpty() ? str(*ward, "name") : QStringLiteral("Ward");
        const Money rate = rateOf();
        // The enabled check below asks for a readable count above 0, so the 1 here is just a
        // fallback.
        const int days = typedDays(state->days).value_or(1);
        const QString description = QStringLiteral("Ward Stay — ") + name + QStringLiteral(" (") + QString::number(days)
                                    + QStringLiteral(" day") + (days == 1 ? QString() : QStringLiteral("s"))
                                    + QStringLiteral(" × UGX ") + jfmt(rate) + QStringLiteral("/day)");
        // The rate and the line total go out as decimal text, not as floating-point numbers, so
        // binary rounding cannot change them. The total is worked out from the same rate and days
        // as the description, so the three agree.
        const json::object line{{"description", description.toStdString()},
                                {"quantity", days},
                                {"unitPrice", rate.decimalText().toStdString()},
                                {"lineTotal", rate.times(Decimal(days)).decimalText().toStdString()}};
        const QString id = J(invoice)["id"].str();
        // Takes its values as parameters for the same reason as the action in _groupCharge: the
        // frame must own them after the lambda object is gone.
        return [](VisitWorkspace *self, QString invoiceId, json::object sent) -> QCoro::Task<void> {
            auto adding = guarded(self, self->run([self, invoiceId, sent]() {
                return discarded(self->call(QStringLiteral("POST"), ApiPath("/api/invoices/{}/items", invoiceId), json::value(sent)));
            }, QStringLiteral("Ward stay charge added")));
            if (co_await std::move(adding)) {
                auto reloading = guarded(self, self->_load());
                co_await std::move(reloading);
            }
        }(this, id, line);
    };
    DialogOptions options;
    options.width = 460;
    // Keeps this coroutine, and with it the hold, going until the charge has been posted and the
    // visit reloaded.
    options.awaitAction = true;
    options.enabled = [state] {
        // A rate below 0 would post a discount nobody approved.
        const std::optional<Money> custom = Money::parse(state->rate);
        // A ward has to be chosen even when a custom rate is typed, and the day count must read as
        // a whole number above 0. A custom rate that does not parse does not block the button,
        // since rateOf then uses the ward's rate.
        return !state->wardId.isEmpty() && typedDays(state->days).value_or(0) > 0 && !(custom && custom->isNegative());
    };
    auto shown = guarded(this, dialog(QStringLiteral("Add Ward Stay Charge"), body, QStringLiteral("Add charge"), add, options));
    co_await std::move(shown);
}
