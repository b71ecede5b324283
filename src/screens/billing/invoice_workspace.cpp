// The invoice workspace. It keeps no money of its own: every figure, status and button is worked
// out from the last invoice received each time it is drawn, and every change is followed by a
// reload from the backend. This file holds the load, the view and its actions' row; the actions
// are in invoice_payments.cpp, invoice_refunds.cpp (with the line voids), invoice_items.cpp (with
// deposits and the payer split) and invoice_printing.cpp.
#include "screens/billing/invoice_workspace.h"

#include "core/api/desktop_api.h"
#include "kit/keep_focus.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/screen_fit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/billing/invoice_figures.h"
#include "screens/billing/invoice_workspace_parts.h"

#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace Billing;
using namespace invoiceparts;

namespace {

// The widget under the name the tests and the style sheet find it by.
template<typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// These roles lose the buttons that take money in actionRow. It is a list of exclusions: a role
// named in none of the three lists still gets them, but neither the bins nor "Refund".
const QStringList kClinicalRoles = {
    QStringLiteral("DOCTOR"), QStringLiteral("DENTIST"), QStringLiteral("CONSULTANT"), QStringLiteral("THERAPIST"),
    QStringLiteral("ANAESTHESIOLOGIST"), QStringLiteral("RADIOLOGIST"), QStringLiteral("IMAGING"),
    QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("NURSE"), QStringLiteral("MIDWIFE")};

// Decides who sees the bin beside each line in lineTable. Roles must match these texts exactly.
const QStringList kLineEditorRoles = {QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"),
                                      QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"),
                                      QStringLiteral("PLATFORM_SUPER_ADMIN")};

// The line editors without CASHIER: a cashier can ask for a line to be voided but is not offered a
// refund.
const QStringList kRefundRoles = {QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
                                  QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};

} // namespace

// ---- The dialog -----------------------------------------------------------------------------------

InvoiceWorkspaceDialog::InvoiceWorkspaceDialog(DesktopApi *api, QString invoiceId, QString role,
                                               std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent), WebKit(this, api), m_invoiceId(std::move(invoiceId)), m_role(std::move(role)),
      m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("invoiceWorkspace"));
    setModal(true);
    setWindowTitle(QStringLiteral("Invoice"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 16, 20, 14);
    m_layout->setSpacing(12);
    // Drawn once before anything is loaded, so the dialog opens with the spinner and a "Close"
    // button and not with an empty layout.
    render();
    spawn(this, load());
}

InvoiceWorkspaceDialog::~InvoiceWorkspaceDialog() = default;

void InvoiceWorkspaceDialog::reject()
{
    // Escape and the window's close button as well as "Close": not while money is moving.
    if (m_moving.isBusy())
        return;
    QDialog::reject();
}

// Loads in three stages: the invoice, the patient's related records, then the site and its dollar
// rate. The view is redrawn as answers come in, so the invoice shows without waiting for the rest.
// Only a failure in the first stage is shown to the user.
QCoro::Task<void> InvoiceWorkspaceDialog::load()
{
    // Loads can overlap, for instance when a change is saved while an earlier load still waits.
    // After each wait the ticket is compared, and an overtaken load stops before it can put older
    // data over newer.
    const LoadTicket::Ticket ticket = m_loads.take();
    try {
        auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/invoices/{}", m_invoiceId)));
        json::object invoice = co_await std::move(reading);
        if (!m_loads.isNewest(ticket))
            co_return;
        // Replaced only once a new one has arrived. Until then, and after a failed reload, the
        // earlier invoice stays on screen.
        m_invoice = std::move(invoice);
        m_message.reset();
        render();
    } catch (const ScreenClosed &) {
        // Must stand before the catch-all: with the screen closed, the handler below would go on
        // to use this dialog's members.
        throw;
    } catch (...) {
        // The failure of an overtaken load is not shown, since the newer one will bring its own
        // result.
        if (m_loads.isNewest(ticket)) {
            m_message = failureText(std::current_exception());
            render();
        }
        // The later stages start from an invoice just received, so a failed read ends the load
        // here.
        co_return;
    }

    // The invoice is certain to be there: each path on which the read failed has already left the
    // function.
    const QString patient = patientId(*m_invoice);
    // Each related record on its own: one that fails keeps what it held, and the next is asked.
    if (!patient.isEmpty()) {
        // Each entry pairs an address with the member its answer fills. They are asked one after
        // another in this order, so a slow wallet holds back the insurance band.
        const std::pair<ApiPath, std::function<void(json::object)>> related[] = {
            {ApiPath("/api/patients/{}/wallet", patient), [this](json::object r) { m_wallet = std::move(r); }},
            {ApiPath("/api/patients/{}/wallet/transactions", patient), [this](json::object r) { m_walletTransactions = rows(r); }},
            {ApiPath("/api/patients/{}/insurance-summary", patient), [this](json::object r) { m_insurance = std::move(r); }},
            {ApiPath("/api/group-accounts/by-patient/{}", patient), [this](json::object r) { m_groupAccounts = rows(r); }},
        };
        for (const auto &[path, keep] : related) {
            auto asked = quietly(this, call(QStringLiteral("GET"), path));
            std::optional<json::object> reply = co_await std::move(asked);
            // Ends the whole load, not just this record: the newer load asks for all of them
            // again.
            if (!m_loads.isNewest(ticket))
                co_return;
            if (reply) {
                keep(std::move(*reply));
                render();
            }
        }
    }
    // Reached without a patient too, since the site and the rate do not depend on one.
    try {
        auto sitesAsked = guarded(this, api()->listSites());
        const json::object sites = co_await std::move(sitesAsked);
        if (!m_loads.isNewest(ticket))
            co_return;
        const Records list = rows(sites);
        // The first site in the list stands for the invoice's site. With an empty list both texts
        // are empty and the rate is asked for all the same.
        m_siteId = list.empty() ? QString() : J(list.front())["id"].str();
        m_siteName = list.empty() ? QString() : J(list.front())["name"].str();
        // The site must be known first, as its id goes into this query. If only the rate fails,
        // the site stays set and the previous rate is kept.
        auto rateAsked = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/finance/usd-rate"),
                                            Query().add(QStringLiteral("site_id"), m_siteId)));
        json::object rate = co_await std::move(rateAsked);
        if (!m_loads.isNewest(ticket))
            co_return;
        m_usdRate = std::move(rate);
        offerRate();
        render();
    } catch (const ScreenClosed &) {
        // Passed on for the same reason as in the first stage: a closed screen must end the load,
        // not count as a missing rate.
        throw;
    } catch (...) {
        // Without a site or a rate, the payment dialog uses its own rate.
    }
}

// Tells whoever opened the dialog first, then reloads, so the opener hears of the change even if
// the reload fails.
QCoro::Task<void> InvoiceWorkspaceDialog::changed()
{
    if (m_onChanged)
        m_onChanged();
    co_await load();
}

// Waits for a change that is already under way and reloads only if it was saved. The result speaks
// of the save alone: load() shows its own failure on screen, so true can come back with the old
// figures still drawn. Refunds rely on this to avoid offering a saved refund again.
QCoro::Task<bool> InvoiceWorkspaceDialog::reloadIfSaved(QCoro::Task<bool> saving)
{
    const bool saved = co_await std::move(saving);
    if (saved) {
        auto reloading = guarded(this, changed());
        co_await std::move(reloading);
    }
    co_return saved;
}

// Lets one money action run at a time. The action is taken by value so that the lambda and its
// captures live in this coroutine's frame for as long as the action runs.
QCoro::Task<void> InvoiceWorkspaceDialog::moving(std::function<QCoro::Task<void>()> action)
{
    // Empty while another action holds the guard. The second one is then dropped without a
    // message.
    std::optional<BusyGuard::Hold> hold = m_moving.tryHold();
    if (!hold)
        co_return;
    // The buttons read the busy state only when they are built, so the view is drawn again to
    // switch them off.
    render();
    auto acting = guarded(this, action());
    co_await std::move(acting);
    // Released before the redraw. The other way round, the new buttons would be built as busy and
    // stay off until some later redraw.
    hold.reset();
    render();
}

// Rebuilds the whole view from the members: spinner, error or workspace. Nothing is updated in
// place, so code that changes a member shown on screen must call this afterwards, and widgets from
// an earlier view must not be kept.
void InvoiceWorkspaceDialog::render()
{
    // A reload rebuilds the view: the control the cashier was on (or its successor) keeps the keys.
    KeepFocus keep(this);
    if (m_view) {
        // Hidden at once so that it takes no room beside its successor, but deleted later: a
        // redraw can start inside the click of a button in this very view, which must outlive its
        // own signal.
        m_view->hide();
        m_view->deleteLater();
    }
    if (!m_invoice) {
        auto *view = new QWidget;
        auto *column = new QVBoxLayout(view);
        column->setContentsMargins(0, 0, 0, 0);
        QWidget *state = m_message ? static_cast<QWidget *>(messageBar(m_message)) : centredSpinner();
        // The same size for the spinner and the error, so the window keeps its shape when one
        // replaces the other.
        state->setFixedSize(300, 80);
        state->setObjectName(m_message ? QStringLiteral("loadError") : QStringLiteral("loadingView"));
        column->addWidget(state);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *close = btn(QStringLiteral("Close"), [this] { reject(); });
        close->setObjectName(QStringLiteral("close"));
        buttons->addWidget(close);
        column->addLayout(buttons);
        m_view = view;
    } else {
        // Safe to build only in this branch, as workspace() and its helpers read m_invoice without
        // testing it.
        m_view = workspace();
    }
    // The new view is placed and shown before the focus is restored, so that its controls can be
    // found and can take the keys.
    m_layout->addWidget(m_view);
    m_view->show();
    keep.restore();
    // Opened or rebuilt with the keys nowhere: the first control of the view takes them.
    QWidget *now = focusWidget();
    // Also true when the focus is still on a control of the old view, which has just been hidden,
    // and on the first draw, when the dialog itself is not on screen yet.
    if (!now || !now->isVisible() || !isAncestorOf(now)) {
        // The focus chain is a ring, so coming back to the view means that no control fitted.
        // Visibility is asked relative to the dialog, because before it is first shown isVisible()
        // would be false for all of them.
        for (QWidget *w = m_view->nextInFocusChain(); w && w != m_view; w = w->nextInFocusChain())
            if (m_view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
    // The loaded invoice is larger than the loading state: the window grows to it, within the
    // display, centred again.
    if (isVisible()) {
        // Skipped while the dialog is hidden: showEvent places it when it appears.
        adjustSize();
        ScreenFit::place(this);
    }
}

void InvoiceWorkspaceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placed after the base class has handled the event, which covers the first draw, made in the
    // constructor before the window was visible.
    ScreenFit::place(this);
}

// Builds the loaded view: title and status on top, the scrolled content in the middle, the action
// row below. It needs an invoice, and the caller takes ownership of the widget.
QWidget *InvoiceWorkspaceDialog::workspace()
{
    const J in(*m_invoice);
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    // An invoice without a number gets the plain word. The patient's name follows either way, the
    // visit code only if there is one.
    QString title = in["invoiceNumber"].has() ? in["invoiceNumber"].str() : QStringLiteral("Invoice");
    title += QStringLiteral("  ·  ") + in["patient"]["firstName"].str() + QLatin1Char(' ') + in["patient"]["lastName"].str();
    const J visit = in["visit"];
    if (visit["visitCode"].has())
        title += QStringLiteral("  ·  Visit ") + visit["visitCode"].str();
    QLabel *titleLabel = kitText(title, TextRole::NameTitle);
    titleLabel->setObjectName(QStringLiteral("workspaceTitle"));
    titleRow->addWidget(titleLabel, 1);
    QLabel *badge = webBadge(in["status"].str());
    badge->setObjectName(QStringLiteral("statusBadge"));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("workspaceContent"));
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(12);
    // An invoice and a message together mean that a reload failed: the bar tells the user that the
    // figures below are from an earlier answer.
    if (m_message)
        body->addWidget(messageBar(m_message));
    if (in["status"].str() == QLatin1String("PAID")) {
        QLabel *band = toneBand(QStringLiteral("Payment received — the doctor can now complete the consultation and close the visit."),
                                KitColors::Tones::paidBand);
        band->setObjectName(QStringLiteral("paidBand"));
        body->addWidget(band);
    }
    // The summary comes after the invoice, so the band is missing from the first draw and appears
    // with a later one.
    if (m_insurance && J(*m_insurance)["hasInsurance"].flag()) {
        const J s(*m_insurance);
        QLabel *band = toneBand(s["insurerName"].str() + QStringLiteral("  ·  Policy: ") + s["policy"]["policyNumber"].str()
                                    + QStringLiteral("  ·  ") + s["coveragePercentage"].str()
                                    + QStringLiteral("% Coverage, patient pays ") + s["patientPercentage"].str()
                                    + QStringLiteral("%"),
                                KitColors::Tones::infoBand);
        band->setObjectName(QStringLiteral("insuranceBand"));
        body->addWidget(band);
    }
    body->addWidget(figureCards());

    auto *linesHead = new QHBoxLayout;
    linesHead->addWidget(heading(QStringLiteral("Line Items")), 1);
    // A void invoice takes no new items, so the button is left out altogether. While money is
    // moving it is kept but gets an empty handler, so pressing it starts nothing.
    if (!isVoidStatus(in["status"].str())) {
        QPushButton *add = btn(QStringLiteral("Add Item"), m_moving.isBusy() ? std::function<void()>() : [this] { spawn(this, addItem()); },
                               {.icon = KitIcons::icon(Icon::Plus, KitColors::blue)});
        add->setObjectName(QStringLiteral("addItem"));
        linesHead->addWidget(add);
    }
    body->addLayout(linesHead);
    body->addWidget(lineTable());

    const InvoiceFigures figures(*m_invoice);
    auto *paymentsHead = new QHBoxLayout;
    paymentsHead->addWidget(heading(QStringLiteral("Payments")), 1);
    // Worked out from the figures and not from the status text. The second half keeps the badge
    // off an invoice with nothing to pay and nothing paid.
    if (!figures.balance.isPositive() && figures.paid.isPositive()) {
        QLabel *full = toneBadge(QStringLiteral("Fully Paid"), KitColors::Tones::green);
        full->setObjectName(QStringLiteral("fullyPaid"));
        paymentsHead->addWidget(full);
    }
    body->addLayout(paymentsHead);
    body->addWidget(paymentRows());
    // With no transactions the section is left out, heading included, whereas the payments above
    // say that there are none.
    if (!m_walletTransactions.empty())
        body->addWidget(walletRows());
    body->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
    scroll->setObjectName(QStringLiteral("workspaceScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(776);
    // As tall as the display allows beside the title and the footer buttons, which must show.
    constexpr int aroundScroll = 150;
    // With 600 of room the area is at least 450 tall. With 1080 the 930 left over is cut to 560,
    // and with 300 the 150 is raised to 160.
    scroll->setMinimumHeight(std::clamp(ScreenFit::room(this).height() - aroundScroll, 160, 560));
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // Outside the scroll area, so the buttons stay in view however long the invoice is.
    column->addWidget(actionRow());
    return view;
}

QWidget *InvoiceWorkspaceDialog::figureCards()
{
    const InvoiceFigures f(*m_invoice);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Names the card and adds it to the row with an equal share of the width. A widget given as
    // under goes inside the card, so that card must already have a layout.
    auto add = [row](QWidget *card, const char *name, QWidget *under = nullptr) {
        card->setObjectName(QString::fromLatin1(name));
        if (under)
            card->layout()->addWidget(under);
        row->addWidget(card, 1);
    };
    add(stat(QStringLiteral("Total Bill"), f.total.ugx()), "card:total");
    // A split bill shows the two payers' shares in place of "Paid" and "Balance". What the patient
    // still owes then appears as a note under the copay.
    if (f.split) {
        // The insurer's share is the rest of the copay: a copay of 20 gives "Insurance (80%)".
        add(stat(QStringLiteral("Insurance (") + percentText(Decimal(100) - f.copayPercent) + QStringLiteral("%)"),
                 f.insurerAmount.ugx()),
            "card:insurer");
        QLabel *note = nullptr;
        // Nothing due counts as collected only if something was paid. A copay of zero on an unpaid
        // bill therefore gets no note.
        if (f.copayDue().isPositive())
            note = kitText(QStringLiteral("Balance due: ") + f.copayDue().ugx(), TextRole::Note);
        else if (f.paid.isPositive())
            note = kitText(QStringLiteral("Copay collected ✓"), TextRole::Note);
        if (note)
            note->setObjectName(QStringLiteral("copayNote"));
        add(stat(QStringLiteral("Patient Copay (") + percentText(f.copayPercent) + QStringLiteral("%)"), f.patientAmount.ugx()),
            "card:patient", note);
    } else {
        add(stat(QStringLiteral("Paid"), f.paid.ugx(), KitColors::moneyPaid), "card:paid");
        add(stat(QStringLiteral("Balance"), f.balance.ugx(),
                 f.balance.isPositive() ? std::optional<QColor>(KitColors::moneyDue) : std::nullopt),
            "card:balance");
    }
    // Zero until the wallet has been read, and it stays so if that request fails, so a zero here
    // does not prove an empty wallet.
    const Money wallet = m_wallet ? J(*m_wallet)["balance"].money() : Money();
    QPushButton *depositLink = nullptr;
    // A deposit needs a patient to credit. Without one the pointer stays null and the card is
    // added with nothing under it.
    if (J(*m_invoice)["patient"].has()) {
        depositLink = new QPushButton(QStringLiteral("+ Deposit"));
        depositLink->setObjectName(QStringLiteral("deposit"));
        depositLink->setProperty("kit", "link");
        depositLink->setFlat(true);
        depositLink->setCursor(Qt::PointingHandCursor);
        depositLink->setEnabled(!m_moving.isBusy());
        QObject::connect(depositLink, &QPushButton::clicked, this, [this] { spawn(this, deposit()); });
    }
    add(stat(QStringLiteral("Wallet"), wallet.ugx()), "card:wallet", depositLink);
    return box(row);
}

QWidget *InvoiceWorkspaceDialog::lineTable()
{
    const Records items = jl(J(*m_invoice)["items"].value());
    if (items.empty())
        return named(center(QStringLiteral("No items yet.")), "noItems");
    const InvoiceFigures f(*m_invoice);
    // The table's cells read their line's status by position: give each record its index.
    Records numbered;
    // The index goes into copies, so the invoice held by the dialog never carries the extra field.
    // It relies on the figures listing their lines in the order of the items.
    for (std::size_t i = 0; i < items.size(); ++i) {
        json::object line = items[i];
        line["__line"] = std::int64_t(i);
        numbered.push_back(std::move(line));
    }
    // The lines are copied into the lambda because the table can call it after f is gone. An index
    // past the end gives no status, which leaves the cell empty.
    auto statusOf = [lines = f.lines](const json::object &row) -> std::optional<LineStatus> {
        const std::size_t i = std::size_t(J(row)["__line"].num());
        return i < lines.size() ? std::optional<LineStatus>(lines[i]) : std::nullopt;
    };
    QList<Column> columns;
    columns.append(Column{.header = QStringLiteral("Description"), .flex = 4,
                          .text = [](const json::object &r) { return J(r)["description"].str(); }});
    columns.append(Column{.header = QStringLiteral("Qty"), .flex = 1,
                          .text = [](const json::object &r) { return J(r)["quantity"].str(); }});
    columns.append(Column{.header = QStringLiteral("Price"), .flex = 2,
                          .text = [](const json::object &r) { return J(r)["unitPrice"].money().grouped(); }});
    columns.append(Column{.header = QStringLiteral("Total"), .flex = 2,
                          .text = [](const json::object &r) { return J(r)["lineTotal"].money().grouped(); }});
    // With nothing paid, the status column would have no payment to report, so the other columns
    // get its width.
    if (f.paid.isPositive()) {
        columns.append(Column{
            // Wider than its share of the layout rules: "~ PART PAID 20,000 of 25,000" must fit.
            .header = QStringLiteral("Status"), .flex = 5,
            .text =
                [statusOf](const json::object &r) {
                    const std::optional<LineStatus> s = statusOf(r);
                    if (!s)
                        return QString();
                    switch (s->state) {
                    case LineState::Paid:
                        return QStringLiteral("✓ PAID");
                    case LineState::Part:
                        return QStringLiteral("~ PART PAID ") + s->covered.grouped() + QStringLiteral(" of ") + s->amount.grouped();
                    case LineState::Due:
                        break;
                    }
                    return QStringLiteral("◌ BALANCE DUE");
                },
            .color = [statusOf](const json::object &r) -> std::optional<QColor> {
                const std::optional<LineStatus> s = statusOf(r);
                if (!s)
                    return std::nullopt;
                // A part-paid line takes the same colour as an unpaid one, since money is still
                // owed on it.
                return s->state == LineState::Paid ? KitColors::moneyPaid : KitColors::moneyDue;
            }});
    }
    if (kLineEditorRoles.contains(m_role)) {
        // Shown whatever the invoice's status: the backend decides whether the change is allowed.
        const bool busy = m_moving.isBusy();
        // The busy state is fixed when the table is built. That is enough, as moving() redraws the
        // view both when it takes the hold and after it lets go.
        columns.append(Column{.header = QString(), .flex = 1, .widget = [this, busy](const json::object &r) -> QWidget * {
                                  auto *bin = new QToolButton;
                                  bin->setObjectName(QStringLiteral("voidLine:") + J(r)["id"].str());
                                  bin->setIcon(KitIcons::icon(Icon::Trash, KitColors::red));
                                  bin->setToolTip(QStringLiteral("Void this line item"));
                                  bin->setAutoRaise(true);
                                  bin->setCursor(Qt::PointingHandCursor);
                                  bin->setEnabled(!busy);
                                  json::object line = r;
                                  // The index is of use only to this table, so it is removed
                                  // before the record goes on to voidItem. The click handler keeps
                                  // its own copy of the line and does not depend on the table's
                                  // rows.
                                  line.erase("__line");
                                  QObject::connect(bin, &QToolButton::clicked, this, [this, line] { spawn(this, voidItem(line)); });
                                  return bin;
                              }});
    }
    // The local variable hides the member function of the same name, hence this->.
    RecordsTable *table = this->table(columns, numbered);
    table->setObjectName(QStringLiteral("lineTable"));
    return table;
}

QWidget *InvoiceWorkspaceDialog::paymentRows()
{
    const Records payments = jl(J(*m_invoice)["payments"].value());
    if (payments.empty())
        return named(center(QStringLiteral("No payments yet.")), "noPayments");
    auto *list = new QVBoxLayout;
    list->setSpacing(4);
    for (const json::object &payment : payments) {
        const J p(payment);
        auto *row = new QHBoxLayout;
        QLabel *what = kitText(QStringLiteral("UGX ") + p["amount"].money().grouped() + QStringLiteral(" via ") + p["method"].str(),
                               TextRole::Value);
        what->setObjectName(QStringLiteral("payment"));
        row->addWidget(what, 1);
        // The time of receipt comes first. A payment without one shows when it was created.
        QString when = jd(p["receivedAt"].has() ? p["receivedAt"].value() : p["createdAt"].value(), true);
        if (p["reference"].has())
            when += QStringLiteral(" · ") + p["reference"].str();
        QLabel *at = kitText(when, TextRole::Note);
        at->setObjectName(QStringLiteral("paymentWhen"));
        row->addWidget(at);
        list->addLayout(row);
    }
    return named(box(list), "payments");
}

QWidget *InvoiceWorkspaceDialog::walletRows()
{
    auto *list = new QVBoxLayout;
    list->setSpacing(4);
    list->addWidget(heading(QStringLiteral("Wallet Transactions")));
    int shown = 0;
    for (const json::object &t : m_walletTransactions) {
        // Compares before counting up: the first five pass with 0 to 4 and the sixth stops the
        // loop. The order is that of the backend's answer, so these are the first five of it.
        if (shown++ == 5)
            break;
        const J tx(t);
        const QString type = tx["type"].str();
        // The sign comes from the type and not from the amount. A type other than these two is
        // shown with a minus.
        const bool credit = type == QLatin1String("DEPOSIT") || type == QLatin1String("REFUND");
        auto *row = new QHBoxLayout;
        row->addWidget(webBadge(type));
        row->addWidget(kitText(tx["description"].str(), TextRole::Hint), 1);
        QLabel *amount = kitText((credit ? QStringLiteral("+") : QStringLiteral("-")) + QStringLiteral("UGX ")
                                     + tx["amount"].money().grouped(),
                                 TextRole::Value);
        amount->setObjectName(QStringLiteral("walletAmount"));
        row->addWidget(amount);
        list->addLayout(row);
    }
    return named(box(list), "walletTransactions");
}

// Chooses the buttons by role, status and figures. A button that the role or the status rules out
// is left out, while one that is only blocked for now stays in the row with an empty handler, so
// the row keeps its shape while money moves.
QWidget *InvoiceWorkspaceDialog::actionRow()
{
    const J in(*m_invoice);
    const InvoiceFigures f(*m_invoice);
    const bool clinical = kClinicalRoles.contains(m_role);
    const bool voided = isVoidStatus(in["status"].str());
    const bool busy = m_moving.isBusy();
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (!clinical && !voided) {
        // Collecting needs something left to pay as well as no other action under way.
        QPushButton *collect = btn(QStringLiteral("Collect Payment"),
                                   f.balance.isPositive() && !busy ? std::function<void()>([this] { spawn(this, pay()); }) : nullptr);
        collect->setObjectName(QStringLiteral("collectPayment"));
        row->addWidget(collect);
    }
    if (!clinical) {
        // Copied for the click handler: the amount passed on is the balance that was on screen
        // when the button was drawn.
        const Money balance = f.balance;
        QPushButton *online = btn(QStringLiteral("Pay via Pesapal"),
                                  balance.isPositive() && !busy ? std::function<void()>([this, balance] { spawn(this, pesapal(balance)); })
                                                                : nullptr);
        online->setObjectName(QStringLiteral("pesapal"));
        row->addWidget(online);
    }
    QPushButton *split = btn(QStringLiteral("Payer Split"), busy ? std::function<void()>() : [this] { spawn(this, payerSplit()); });
    split->setObjectName(QStringLiteral("payerSplit"));
    row->addWidget(split);
    // Printing changes nothing on the invoice, so it stays available while an action runs. The
    // flag tells the two documents apart: false for the invoice, true for the receipt.
    QPushButton *printInvoice = btn(QStringLiteral("Print Invoice"), [this] { printDoc(false); });
    printInvoice->setObjectName(QStringLiteral("printInvoice"));
    row->addWidget(printInvoice);
    if (f.paid.isPositive()) {
        QPushButton *printReceipt = btn(QStringLiteral("Print Receipt"), [this] { printDoc(true); });
        printReceipt->setObjectName(QStringLiteral("printReceipt"));
        row->addWidget(printReceipt);
    }
    // Both conditions are needed: a permitted role, and a net amount paid above zero, since that
    // amount is what refundSteps gives back.
    if (f.paid.isPositive() && kRefundRoles.contains(m_role)) {
        QPushButton *refundButton = btn(QStringLiteral("Refund"), busy ? std::function<void()>() : [this] { spawn(this, refund()); },
                                        {.color = KitColors::red});
        refundButton->setObjectName(QStringLiteral("refund"));
        row->addWidget(refundButton);
    }
    row->addStretch(1);
    // Closed only once a payment or refund on its way has its answer, which the user must see.
    QPushButton *close = btn(QStringLiteral("Close"), busy ? std::function<void()>() : [this] { reject(); });
    close->setObjectName(QStringLiteral("close"));
    row->addWidget(close);
    return box(row);
}
