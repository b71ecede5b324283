// The refunds tab: refund requests (filters, approval, rejection, payout once) with the request
// dialog, and the refund ledger.
#include "screens/finance/finance_screen.h"

#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Finance;

namespace {

// Where a refund request stands. The table asks its status columns of every row each time it
// measures them, so the status is read in place, not copied into a text per question.
enum class Step
{
    Requested,
    Approved,
    Paid,
    Rejected,
    // A missing, non-text or unknown status. Such a row gets plain badge colours and no action.
    Other,
};

// Compares the exact upper-case text, so "Paid" would count as Other. The is_string() test has to
// come before get_string(), which expects a value of that kind.
Step stepOf(const json::object &request)
{
    const json::value *status = request.if_contains("status");
    if (!status || !status->is_string())
        return Step::Other;
    const json::string &s = status->get_string();
    if (s == "REQUESTED")
        return Step::Requested;
    if (s == "APPROVED")
        return Step::Approved;
    if (s == "PAID")
        return Step::Paid;
    if (s == "REJECTED")
        return Step::Rejected;
    return Step::Other;
}

// The status as its badge reads: the record's own text.
QString stepText(const json::object &request)
{
    // The four known statuses come back as literals, without reading the record a second time. An
    // unknown one falls through to the record's own text, so it still shows in the badge instead
    // of leaving it blank.
    switch (stepOf(request)) {
    case Step::Requested:
        return QStringLiteral("REQUESTED");
    case Step::Approved:
        return QStringLiteral("APPROVED");
    case Step::Paid:
        return QStringLiteral("PAID");
    case Step::Rejected:
        return QStringLiteral("REJECTED");
    case Step::Other:
        break;
    }
    return J(request)["status"].str();
}

QPair<QColor, QColor> requestColors(Step step)
{
    using namespace KitColors;
    switch (step) {
    case Step::Requested:
        return {Tones::amber.bg, Tones::amber.fg};
    case Step::Approved:
        return {Tones::green.bg, Tones::green.fg};
    case Step::Rejected:
        return {Tones::red.bg, Tones::red.fg};
    case Step::Paid:
        return {Tones::blue.bg, Tones::blue.fg};
    case Step::Other:
        break;
    }
    return {Tones::plain.bg, Tones::plain.fg};
}

QString trimmedOrDash(const QString &text)
{
    // A name of blanks alone counts as no name and gives the dash, while " Ann " gives "Ann".
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

QString chipLabel(const QString &status)
{
    // "REQUESTED" becomes "Requested": the first letter stays as it is and the rest is lowered.
    return status == QLatin1String("ALL") ? QStringLiteral("All") : status.left(1) + status.mid(1).toLower();
}

// A table kept across loads, framed by its card as webTable frames one.
QFrame *inCard(RecordsTable *table)
{
    // Qt does not apply style sheet rules again when a dynamic property changes, so the table is
    // repolished after the property is set, not before.
    table->setProperty("inCard", true);
    KitStyle::repolish(table);
    return webCard(table);
}

} // namespace

// Builds the widgets of both views once. Later redraws refill the head and the chips and otherwise
// change texts, rows and visibility, so the filter fields keep what was typed across loads. The
// redraw methods test member pointers that are set here and return early while those are null.
QWidget *FinanceScreen::buildRefundsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("refundsTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_refundsHead = new QVBoxLayout;
    column->addLayout(m_refundsHead);
    column->addWidget(kitRule());

    // Requests view.
    m_requestsView = new QWidget;
    auto *req = new QVBoxLayout(m_requestsView);
    req->setContentsMargins(0, 0, 0, 0);
    req->setSpacing(10);
    auto *toolbar = new QHBoxLayout;
    m_reqChips = new QVBoxLayout;
    toolbar->addLayout(m_reqChips);
    toolbar->addStretch(1);
    m_reqRefresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, _loadRequests()); });
    m_reqRefresh->setObjectName(QStringLiteral("reqRefresh"));
    toolbar->addWidget(m_reqRefresh);
    QPushButton *request = btn(QStringLiteral("Request Refund"), [this] { spawn(this, _requestDialog()); }, {.primary = true});
    request->setObjectName(QStringLiteral("requestRefund"));
    toolbar->addWidget(request);
    req->addLayout(toolbar);
    auto *band = new QWidget;
    auto *bandRow = new QHBoxLayout(band);
    // A changed date goes through redrawRequestsBody(), whereas the search text below goes
    // straight to redrawRequestsRows(), so that typing does not rebuild the chips.
    m_reqFrom = dateField(140, [this] { redrawRequestsBody(); });
    m_reqTo = dateField(140, [this] { redrawRequestsBody(); });
    m_reqFrom->setObjectName(QStringLiteral("reqFrom"));
    m_reqTo->setObjectName(QStringLiteral("reqTo"));
    m_reqSearch = tf({.hint = QStringLiteral("Search…"), .onChanged = [this](const QString &) { redrawRequestsRows(); }, .width = 280});
    m_reqSearch->setObjectName(QStringLiteral("reqSearch"));
    bandRow->addWidget(captioned(QStringLiteral("From"), m_reqFrom));
    bandRow->addWidget(captioned(QStringLiteral("To"), m_reqTo));
    bandRow->addWidget(captioned(QStringLiteral("Search invoice / reason / requester"), m_reqSearch));
    // Empties the search and both dates but leaves the status chip as chosen. The redraw at the
    // end brings the table in line with all three fields at once.
    m_reqClear = btn(QStringLiteral("Clear"), [this] {
        m_reqSearch->setText(QString());
        m_reqFrom->setText(QString());
        m_reqTo->setText(QString());
        redrawRequestsBody();
    });
    m_reqClear->setObjectName(QStringLiteral("reqClear"));
    bandRow->addWidget(m_reqClear, 0, Qt::AlignBottom);
    bandRow->addStretch(1);
    req->addWidget(webCard(band, 10));
    m_reqLoadingText = kitText(QStringLiteral("Loading refund requests…"), TextRole::Hint);
    req->addWidget(m_reqLoadingText);
    m_reqEmpty = center(QString());
    m_reqEmpty->setObjectName(QStringLiteral("reqEmpty"));
    req->addWidget(m_reqEmpty);
    m_reqTable = table(requestColumns(), {});
    m_reqTableBox = inCard(m_reqTable);
    m_reqTableBox->setObjectName(QStringLiteral("requestsTable"));
    req->addWidget(m_reqTableBox);
    column->addWidget(m_requestsView);

    // Ledger view.
    m_ledgerView = new QWidget;
    auto *led = new QVBoxLayout(m_ledgerView);
    led->setContentsMargins(0, 0, 0, 0);
    led->setSpacing(10);
    auto *ledBar = new QHBoxLayout;
    // The ledger opens on today's refunds by the local clock, as both ends of the period start at
    // the same day.
    const QString localToday = ymd(QDateTime::currentDateTime());
    // The ledger's date fields have no change handler: the period is sent with the request, so a
    // new date takes effect at the next load. The ledger search differs, since it narrows the
    // records already held.
    m_ledFrom = dateField(140, {});
    m_ledTo = dateField(140, {});
    m_ledFrom->setText(localToday);
    m_ledTo->setText(localToday);
    m_ledFrom->setObjectName(QStringLiteral("ledFrom"));
    m_ledTo->setObjectName(QStringLiteral("ledTo"));
    m_ledSearch = tf({.hint = QStringLiteral("Invoice ref / patient / method…"), .onChanged = [this](const QString &) { redrawLedgerBody(); },
                      .width = 260});
    m_ledSearch->setObjectName(QStringLiteral("ledSearch"));
    ledBar->addWidget(captioned(QStringLiteral("From"), m_ledFrom));
    ledBar->addWidget(captioned(QStringLiteral("To"), m_ledTo));
    ledBar->addWidget(captioned(QStringLiteral("Search"), m_ledSearch));
    m_ledRefresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, _loadLedger()); });
    m_ledRefresh->setObjectName(QStringLiteral("ledRefresh"));
    ledBar->addWidget(m_ledRefresh, 0, Qt::AlignBottom);
    ledBar->addStretch(1);
    led->addLayout(ledBar);
    m_ledLoadingText = kitText(QStringLiteral("Loading refund ledger…"), TextRole::Hint);
    led->addWidget(m_ledLoadingText);
    m_ledEmpty = center(QStringLiteral("No refunds found for this period."));
    m_ledEmpty->setObjectName(QStringLiteral("ledEmpty"));
    led->addWidget(m_ledEmpty);
    m_ledLine = new QWidget;
    auto *line = new QHBoxLayout(m_ledLine);
    line->setContentsMargins(0, 0, 0, 0);
    m_ledCount = kitText(QString(), TextRole::Hint);
    m_ledCount->setObjectName(QStringLiteral("ledCount"));
    line->addWidget(m_ledCount);
    line->addStretch(1);
    m_ledTotal = cell(QString(), Qt::AlignRight, true, KitColors::red);
    m_ledTotal->setObjectName(QStringLiteral("ledTotal"));
    line->addWidget(m_ledTotal);
    led->addWidget(m_ledLine);
    m_ledNoMatch = center(QStringLiteral("No refunds match your search."));
    m_ledNoMatch->setObjectName(QStringLiteral("ledNoMatch"));
    led->addWidget(m_ledNoMatch);
    m_ledTable = table(ledgerColumns(), {});
    m_ledTableBox = inCard(m_ledTable);
    m_ledTableBox->setObjectName(QStringLiteral("ledgerTable"));
    led->addWidget(m_ledTableBox);
    column->addWidget(m_ledgerView);
    return tab;
}

// Rebuilds the two view buttons, since the open count and the highlighted button may both have
// changed, then shows the chosen view and redraws that one alone.
void FinanceScreen::redrawRefunds()
{
    if (!m_refundsHead)
        return;
    clear(m_refundsHead);
    auto *row = new QHBoxLayout;
    int open = 0;
    // Counts requests still waiting for a decision or a payout, over the whole list whatever the
    // filters say. Three REQUESTED, one APPROVED and two PAID give "Refund Requests  (4)"; at zero
    // the brackets are left out.
    for (int i = 0; i < m_reqs.size(); ++i)
        open += m_reqs.facts(i).tag == QLatin1String("REQUESTED") || m_reqs.facts(i).tag == QLatin1String("APPROVED");
    const QString first = QStringLiteral("Refund Requests") + (open >= 1 ? QStringLiteral("  (") + QString::number(open) + QLatin1Char(')') : QString());
    QPushButton *requests = btn(first, [this] {
        if (m_refundsView == 0)
            return;
        m_refundsView = 0;
        redrawRefunds();
    }, {.primary = m_refundsView == 0});
    requests->setObjectName(QStringLiteral("viewRequests"));
    // Entering the ledger first draws what is already held and then starts a load. Going back to
    // the requests starts none, and pressing the button of the view already shown does nothing.
    QPushButton *ledger = btn(QStringLiteral("Refund Ledger"), [this] {
        if (m_refundsView == 1)
            return;
        m_refundsView = 1;
        redrawRefunds();
        spawn(this, _loadLedger());
    }, {.primary = m_refundsView == 1});
    ledger->setObjectName(QStringLiteral("viewLedger"));
    row->addWidget(requests);
    row->addWidget(ledger);
    row->addStretch(1);
    m_refundsHead->addLayout(row);
    m_requestsView->setVisible(m_refundsView == 0);
    m_ledgerView->setVisible(m_refundsView == 1);
    // The hidden view is drawn when it is chosen.
    if (m_refundsView == 0)
        redrawRequestsBody();
    else
        redrawLedgerBody();
}

// Gives places into m_reqs, not records. Before the tab is built there are no filter fields to
// read, so the result is empty.
std::vector<int> FinanceScreen::requestsShown() const
{
    if (!m_reqFrom)
        return {};
    // As requestPasses decides, from what was read of each request once.
    const QString lo = m_reqFrom->text().trimmed();
    const QString hi = m_reqTo->text().trimmed();
    const bool all = m_reqStatus == QLatin1String("ALL");
    // Made once before the walk, since the same needle is tested against each record that passes
    // the cheaper tests.
    const std::string needle = searchNeedle(m_reqSearch->text());
    return m_reqs.passing([&](int i) {
        const RecordFacts &r = m_reqs.facts(i);
        // Days compare as text, which follows date order as long as both sides read YYYY-MM-DD.
        // Both ends are included: From 2024-03-01 and To 2024-03-05 let a request of 2024-03-05
        // through. A request without a day has an empty text, which sorts before any typed From
        // and so drops out, yet passes when only To is set. The text search comes last, as it
        // costs the most.
        return (all || r.tag == m_reqStatus) && (lo.isEmpty() || r.day >= lo) && (hi.isEmpty() || r.day <= hi) && m_reqs.found(i, needle);
    });
}

Records FinanceScreen::shownRequests() const { return m_reqs.copies(requestsShown()); }

// Redraws the parts that depend on the chosen status and on loading, then the rows. It is the
// entry point for whatever can change the chips or the Refresh button; a change of the search text
// alone skips it.
void FinanceScreen::redrawRequestsBody()
{
    if (!m_reqChips)
        return;
    clear(m_reqChips);
    auto *chips = new QHBoxLayout;
    for (const QString &status : {QStringLiteral("ALL"), QStringLiteral("REQUESTED"), QStringLiteral("APPROVED"),
                                  QStringLiteral("PAID"), QStringLiteral("REJECTED")}) {
        // The status is captured by copy, because the loop's list is gone by the time the chip is
        // pressed.
        QPushButton *chip = btn(chipLabel(status), [this, status] {
            m_reqStatus = status;
            redrawRequestsBody();
        }, {.primary = m_reqStatus == status, .color = m_reqStatus == status ? std::optional<QColor>(KitColors::blue) : std::nullopt});
        chip->setObjectName(QStringLiteral("chip-") + status);
        chips->addWidget(chip);
    }
    m_reqChips->addLayout(chips);
    m_reqRefresh->setText(m_reqs.loading ? QStringLiteral("Loading…") : QStringLiteral("Refresh"));
    // Blocks a second Refresh while a load runs. The loading flag is read at redraw time, so the
    // button comes back with the first redraw after the flag has dropped.
    m_reqRefresh->setEnabled(!m_reqs.loading);
    redrawRequestsRows();
}

void FinanceScreen::redrawRequestsRows()
{
    if (!m_reqTable)
        return;
    // The search text is tested untrimmed, so even a lone space brings up the Clear button; the
    // dates are trimmed first, as they are in requestsShown().
    m_reqClear->setVisible(!m_reqSearch->text().isEmpty() || !m_reqFrom->text().trimmed().isEmpty()
                           || !m_reqTo->text().trimmed().isEmpty());
    // Of the loading text, the empty text and the table box, exactly one shows: loading wins, then
    // the empty text when no place passed, else the table.
    std::vector<int> shown = requestsShown();
    const bool loading = m_reqs.loading;
    m_reqLoadingText->setVisible(loading);
    m_reqEmpty->setVisible(!loading && shown.empty());
    // With the REJECTED chip chosen this reads "No rejected requests."
    m_reqEmpty->setText(m_reqStatus == QLatin1String("ALL") ? QStringLiteral("No refund requests yet.")
                                                            : QStringLiteral("No ") + m_reqStatus.toLower() + QStringLiteral(" requests."));
    m_reqTableBox->setVisible(!loading && !shown.empty());
    // The places go over together with the records they index, since a place means nothing against
    // another reply's list. The move comes last because the visibility tests above still read the
    // vector.
    m_reqTable->setRows(m_reqs.shared(), std::move(shown));
}

// Runs once, when the tab is built, but the functions it returns are called by the table later and
// repeatedly. The role is therefore fixed at build time in approve and pay, while the state of a
// row and of a running transition is asked afresh on each call.
QList<Column> FinanceScreen::requestColumns()
{
    const bool approve = canApprove(m_role);
    const bool pay = canPay(m_role);
    // A row whose transition is running shows its actions as plain text until its reload ends.
    auto idle = [this](const json::object &r) {
        // A held m_reqActing blocks the buttons of the whole table, not just those of the pressed
        // row. The emptiness test stands before the lookup so that the id is not read from JSON
        // for each row when nothing is running.
        return !m_reqActing.isBusy() && (m_reqBusyIds.isEmpty() || !m_reqBusyIds.contains(J(r)["id"].str()));
    };
    return {
        {.header = QStringLiteral("Date"), .flex = 1, .text = [](const json::object &r) { return numericDate(J(r)["createdAt"].value()); }},
        {.header = QStringLiteral("Invoice Ref"), .flex = 2, .text = [](const json::object &r) { return requestRef(r); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
        {.header = QStringLiteral("Amount"), .flex = 2, .text = [](const json::object &r) { return J(r)["amount"].money().ugx(); },
         .bold = true, .color = [](const json::object &) -> std::optional<QColor> { return KitColors::red; }},
        {.header = QStringLiteral("Reason"), .flex = 3, .text = [](const json::object &r) { return J(r)["reason"].str(); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = stepText,
         .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return requestColors(stepOf(r)); }},
        {.header = QStringLiteral("Requested By"), .flex = 2,
         .text = [](const json::object &r) { return trimmedOrDash(J(r)["requestedByName"].str()); }},
        {.header = QStringLiteral("Approved By"), .flex = 2,
         .text = [](const json::object &r) {
             // The approver shows only once there was an approval, so a requested or rejected row
             // has the dash even if its record carries a name.
             const Step s = stepOf(r);
             return s == Step::Approved || s == Step::Paid ? trimmedOrDash(J(r)["approvedByName"].str()) : QStringLiteral("—");
         },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
        {.header = QStringLiteral("Actions"), .flex = 2,
         .text = [approve, pay](const json::object &r) {
             // The label depends on status and role together. Someone who may pay but not approve
             // sees nothing on a REQUESTED row and "Disburse" on an APPROVED one. The conditions
             // here have to stay in step with pressable below, or a label would promise a press
             // that does nothing.
             switch (stepOf(r)) {
             case Step::Requested:
                 return approve ? QStringLiteral("Approve") : QString();
             case Step::Approved:
                 return pay ? QStringLiteral("Disburse") : QString();
             case Step::Paid:
                 return QStringLiteral("Paid by ") + trimmedOrDash(J(r)["paidByName"].str());
             case Step::Rejected:
                 return QStringLiteral("Rejected");
             case Step::Other:
                 break;
             }
             return QString();
         },
         .color = [](const json::object &r) -> std::optional<QColor> {
             switch (stepOf(r)) {
             case Step::Rejected:
                 return KitColors::red;
             case Step::Paid:
                 return KitColors::grey;
             case Step::Requested:
                 return KitColors::green;
             case Step::Approved:
             case Step::Other:
                 break;
             }
             return KitColors::blue;
         },
         .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) {
             // Taken out as a text of its own before a coroutine starts: a reload can replace the
             // records while a dialog waits, and r is only a reference to one of them.
             const QString id = J(r)["id"].str();
             // pressable lets just Requested and Approved through, so the other branch means an
             // approved request. Approval is sent at once, while a payout first asks for its
             // method in _disburse().
             if (stepOf(r) == Step::Requested)
                 spawn(this, _reqAct(id, QStringLiteral("approve"), std::nullopt));
             else
                 spawn(this, _disburse(id));
         },
         .pressable = [approve, pay, idle](const json::object &r) {
             // Status, role and idle must hold together. The role is tested per status, since the
             // right to approve says nothing about the right to pay.
             const Step s = stepOf(r);
             return ((s == Step::Requested && approve) || (s == Step::Approved && pay)) && idle(r);
         }},
        {.header = QString(), .flex = 1,
         .text = [approve](const json::object &r) {
             // Rejecting needs the same right as approving and is offered only before approval; an
             // approved request has no way back from this table. The same condition stands in
             // pressable below.
             return approve && stepOf(r) == Step::Requested ? QStringLiteral("Reject") : QString();
         },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::red; },
         .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) { spawn(this, _reject(J(r)["id"].str())); },
         .pressable = [approve, idle](const json::object &r) { return approve && stepOf(r) == Step::Requested && idle(r); }},
    };
}

// The Refresh button, a submitted request and a finished transition all load through here, so one
// load can start while another is still running.
QCoro::Task<void> FinanceScreen::_loadRequests()
{
    co_await loadList(m_reqs, RefundsTab, call(QStringLiteral("GET"), ApiPath("/api/finance/refunds")), OnFailure::Keep);
}

// Carries out one status change: takes the guard, marks the row, sends the PATCH, reloads the list
// and then frees the buttons. Approval calls it straight from the table; rejection and payout
// reach it after their dialogs.
QCoro::Task<void> FinanceScreen::_reqAct(QString id, QString action, std::optional<json::object> body)
{
    // One transition at a time: the row's buttons stay disabled until its PATCH and the reload
    // after it have ended, so a payout cannot be sent twice. A failed payout is not retried.
    auto hold = m_reqActing.tryHold();
    // A call that finds the guard held is dropped, not queued. This matters beyond the disabled
    // buttons, since a dialog opened earlier can be confirmed while another transition is running.
    if (!hold)
        co_return;
    // The redraw has to follow the guard and the id, as it makes the table ask pressable again and
    // so turns the buttons into plain text.
    m_reqBusyIds.insert(id);
    redrawRequestsBody();
    // Whatever is neither approve nor reject counts as a payout, both here and in the choice of
    // path below. A further action would need its own branch in both places.
    const QString message = action == QLatin1String("approve")  ? QStringLiteral("Approved")
                            : action == QLatin1String("reject") ? QStringLiteral("Rejected")
                                                                : QStringLiteral("Refund disbursed");
    co_await guarded(this, _run([this, id, action, body]() -> QCoro::Task<void> {
        // Approve and reject send no body. A payout sends the one it was given, or an empty object
        // if there was none.
        if (action == QLatin1String("approve"))
            co_await call(QStringLiteral("PATCH"), ApiPath("/api/finance/refunds/{}/approve", id));
        else if (action == QLatin1String("reject"))
            co_await call(QStringLiteral("PATCH"), ApiPath("/api/finance/refunds/{}/reject", id));
        else
            co_await call(QStringLiteral("PATCH"), ApiPath("/api/finance/refunds/{}/pay", id), json::value(body.value_or(json::object())));
        co_await _loadRequests();
    }, message));
    // The id and the guard both go before the redraw, because idle in requestColumns() asks for
    // both. Redrawing while the guard was still held would leave the buttons as plain text until
    // some later redraw.
    m_reqBusyIds.remove(id);
    hold.reset();
    redrawRequestsBody();
}

// Asks first and goes on to _reqAct() only on a yes; otherwise nothing is sent and the list stays
// as it is.
QCoro::Task<void> FinanceScreen::_reject(QString id)
{
    // The question stands in the dialog's title, so the body is an empty widget and the redraw
    // function it is offered goes unused.
    BodyBuilder body = [](std::function<void()>) -> QWidget * { return new QWidget; };
    const bool yes = co_await guarded(this, ask(QStringLiteral("Reject this refund request?"), body, QStringLiteral("Reject"),
                                                DialogOptions{.destructive = true, .width = 480}));
    if (yes)
        co_await _reqAct(id, QStringLiteral("reject"), std::nullopt);
}

QCoro::Task<void> FinanceScreen::_disburse(QString id)
{
    // Held through a shared pointer because the body can be built again at each redraw: the choice
    // has to outlive the combo box, and it is read after the dialog has ended. CASH is sent if the
    // user changes nothing.
    auto method = std::make_shared<QString>(QStringLiteral("CASH"));
    BodyBuilder body = [this, method](std::function<void()> redraw) -> QWidget * {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *note = kitText(QStringLiteral("Confirm the payment method used to hand the money back to the patient."), TextRole::Hint);
        note->setWordWrap(true);
        column->addWidget(note);
        column->addWidget(lbl(QStringLiteral("Payment Method")));
        // Starts from the kept method rather than a fixed one, so a rebuilt box still shows what
        // was picked.
        QComboBox *choice = dd(*method, {{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                         {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
                                         {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card")}},
                               [method, redraw](std::optional<QString> v) {
                                   // A report without a value leaves the last method in place. The
                                   // new one is stored before the redraw, which builds the next
                                   // box from it.
                                   if (v) {
                                       *method = *v;
                                       redraw();
                                   }
                               });
        choice->setObjectName(QStringLiteral("payoutMethod"));
        column->addWidget(choice);
        return box;
    };
    const bool yes = co_await guarded(this, ask(QStringLiteral("Disburse Refund"), body, QStringLiteral("Confirm Disbursement"),
                                                DialogOptions{.width = 480}));
    // Picking Mobile Money and confirming sends {"method":"MOMO_MANUAL"}; closing the dialog
    // without a yes sends nothing.
    if (yes)
        co_await _reqAct(id, QStringLiteral("pay"), json::object{{"method", method->toStdString()}});
}

// ---- Request dialog --------------------------------------------------------------------------------

QCoro::Task<void> FinanceScreen::_requestDialog()
{
    // What the dialog's rebuilt bodies, its submit action and a running lookup share. It lives
    // behind a shared pointer, so a lookup that ends after the dialog still writes into live
    // memory.
    struct State
    {
        // Decides which of two requests the dialog makes: set, a refund of chosen invoice lines;
        // empty, a general one with a typed amount and reason.
        std::optional<json::object> invoice;
        QString error;
        bool looking = false;
        RefundMode mode = RefundMode::Quantity;
        // Keyed by line id and kept apart from the widgets, so ticks, quantities, amounts and
        // reasons survive a rebuilt body.
        QHash<QString, LineChoice> choices;
        // The redraw function handed to the latest body; empty until the first body is built,
        // which is why callers that may run earlier test it.
        std::function<void()> redraw;
        // The number fields of the lines, by line id and mode; made anew when the mode changes.
        QHash<QString, QPointer<TextField>> valueFields;
        // Keyed by line id alone, unlike the number fields, so a typed reason stays when the mode
        // changes.
        QHash<QString, QPointer<TextField>> reasonFields;
    };
    auto st = std::make_shared<State>();
    // These three fields outlive the single bodies, which borrow them in turn. A field that has a
    // parent is deleted along with it, and QPointer then reads null, which the tests on these
    // pointers rely on.
    QPointer<TextField> number = tf({.hint = QStringLiteral("e.g. INV-MMXVFJZG-ZND")});
    QPointer<TextField> amount = tf({.hint = QStringLiteral("0"), .number = true});
    QPointer<TextField> reason = tf({.hint = QStringLiteral("Describe why the refund is needed…"), .lines = 2});
    number->setObjectName(QStringLiteral("refundNumber"));
    amount->setObjectName(QStringLiteral("refundAmount"));
    reason->setObjectName(QStringLiteral("refundReason"));
    // Redraws at once when called; the test covers a change that comes before the first body
    // exists.
    auto redrawSoon = [st] {
        if (st->redraw)
            st->redraw();
    };
    // Editing the number drops the invoice found under the old one, so its lines are not left
    // standing below a different number. The dialog is a general request again until the next
    // lookup.
    connect(number, &TextField::textChanged, number, [st, redrawSoon] {
        st->error.clear();
        st->invoice.reset();
        redrawSoon();
    });
    connect(amount, &TextField::textChanged, amount, redrawSoon);
    connect(reason, &TextField::textChanged, reason, redrawSoon);

    // Worked out afresh from the choices each time. The summary, the line at the bottom, the
    // submit button and the sent amount all call it, so they cannot drift apart. Without an
    // invoice it is a default Money.
    auto total = [st] { return st->invoice ? refundTotal(*st->invoice, st->mode, st->choices) : Money(); };

    // Runs for each redraw and returns a new box. Plain labels and buttons are made anew, while
    // the text fields are taken from the captured pointers or the state and placed again, which
    // keeps their text.
    BodyBuilder body = [this, st, number, amount, reason, total](std::function<void()> redraw) -> QWidget * {
        st->redraw = redraw;
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(lbl(QStringLiteral("Invoice / Receipt Number")));
        auto *lookup = new QHBoxLayout;
        if (number)
            lookup->addWidget(number, 1);
        // The lookup sends the number trimmed and in upper case, so " inv-1a " is searched as
        // "INV-1A"; the field itself keeps what was typed.
        QPushButton *search = btn(st->looking ? QStringLiteral("…") : QStringLiteral("Search"), [this, st, number] {
            if (!number)
                return;
            // This coroutine captures nothing and takes what it needs as parameters. Parameters
            // are copied into the coroutine's frame, whereas captures would live in the lambda
            // object, which is gone once this statement ends and before the reply arrives.
            spawn(this, [](FinanceScreen *self, std::shared_ptr<State> st, QString text) -> QCoro::Task<void> {
                // The state is set before the redraw, so the body built by it shows the button as
                // "…" and disabled, and no longer shows the previous invoice or error.
                st->looking = true;
                st->error.clear();
                st->invoice.reset();
                if (st->redraw)
                    st->redraw();
                Outcome<json::object> got = co_await outcome(self, self->call(QStringLiteral("GET"), ApiPath("/api/invoices/lookup"),
                                                                           Query().add(QStringLiteral("number"), text)));
                if (got.value) {
                    // An invoice without lines is reported as an error and not kept, so the dialog
                    // stays a general request.
                    if (J(*got.value)["items"].objects().empty()) {
                        st->error = QStringLiteral("This invoice has no billable items.");
                    } else {
                        // Ticks, amounts and fields belong to the lines of the previous invoice
                        // and must go before the new lines are entered.
                        st->choices.clear();
                        st->valueFields.clear();
                        st->reasonFields.clear();
                        for (const json::object &line : J(*got.value)["items"].objects()) {
                            LineChoice c;
                            // Price mode starts from the whole line: a line total of 15000
                            // prefills the refund amount with 15000, which the user can then
                            // lower.
                            c.amount = J(line)["lineTotal"].str();
                            st->choices.insert(J(line)["id"].str(), c);
                        }
                        // Moved only after the loop, which still reads the lines from it. Setting
                        // it is what switches the next body to the invoice layout.
                        st->invoice = std::move(*got.value);
                    }
                } else {
                    st->error = failureText(got.failure);
                }
                // Reached after success and failure alike; without it the Search button would stay
                // disabled.
                st->looking = false;
                if (st->redraw)
                    st->redraw();
            }(this, st, number->text().trimmed().toUpper()));
        });
        search->setObjectName(QStringLiteral("lookupInvoice"));
        // Stays correct while typing because each change of the number redraws the body.
        search->setEnabled(!st->looking && number && !number->text().trimmed().isEmpty());
        lookup->addWidget(search);
        column->addLayout(lookup);
        if (!st->error.isEmpty()) {
            QLabel *error = kitText(st->error, TextRole::Error);
            error->setObjectName(QStringLiteral("lookupError"));
            column->addWidget(error);
        }
        if (!st->invoice) {
            // setParent(nullptr) hides a widget, so a field that was set aside while an invoice
            // was on screen has to be shown again.
            if (amount)
                amount->show();
            if (reason)
                reason->show();
            QLabel *note = kitText(QStringLiteral("Enter the invoice number above and click Search to load the items. Or fill the "
                                                  "fields below for a general refund request without an invoice."),
                                   TextRole::Hint);
            note->setWordWrap(true);
            column->addWidget(note);
            column->addWidget(lbl(QStringLiteral("Amount (UGX) *")));
            if (amount)
                column->addWidget(amount);
            column->addWidget(lbl(QStringLiteral("Reason for Refund *")));
            if (reason)
                column->addWidget(reason);
            return box;
        }
        // The general fields stay with the dialog while an invoice is shown.
        if (amount)
            amount->setParent(nullptr);
        // Without a parent the field is not deleted along with the old box, and its text is still
        // there if the invoice is dropped. The cleanup after the dialog finds such fields by their
        // missing parent.
        if (reason)
            reason->setParent(nullptr);
        const J inv(*st->invoice);
        auto *summary = new QWidget;
        auto *lines = new QVBoxLayout(summary);
        // A summary line; its colour, when it has one, is the label's as well as the value's.
        auto kv = [this](const QString &label, const QString &value, bool bold, std::optional<QColor> colour) {
            auto *row = new QHBoxLayout;
            QLabel *l = colour ? cell(label, Qt::AlignLeft, false, colour) : kitText(label, TextRole::Hint);
            l->setObjectName(QStringLiteral("kvLabel-") + label);
            l->setFixedWidth(130);
            row->addWidget(l);
            QLabel *v = cell(value, Qt::AlignLeft, bold, colour);
            v->setObjectName(QStringLiteral("kv-") + label);
            row->addWidget(v, 1);
            return row;
        };
        const J patient = inv["patient"];
        const QString payee = patient.isObject() ? patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str()
                                                 : QStringLiteral("—");
        QString billMode = inv["payMethod"].has() ? inv["payMethod"].str() : QString();
        // The first payment's method stands in only when payMethod is absent. A payMethod that is
        // present but empty is left empty, and the payments are not consulted.
        if (billMode.isEmpty() && !inv["payMethod"].has()) {
            const Records payments = jl(inv["payments"].value());
            billMode = payments.empty() ? QString() : J(payments.front())["method"].str();
        }
        lines->addLayout(kv(QStringLiteral("Receipt No"), inv["invoiceNumber"].str(), true, std::nullopt));
        lines->addLayout(kv(QStringLiteral("Payee Name"), payee, true, std::nullopt));
        lines->addLayout(kv(QStringLiteral("Bill Mode"), methodText(billMode), false, std::nullopt));
        lines->addLayout(kv(QStringLiteral("Visit No"), inv["visit"]["visitCode"].has() ? inv["visit"]["visitCode"].str() : QStringLiteral("—"),
                            false, std::nullopt));
        lines->addLayout(kv(QStringLiteral("Pay Type"), inv["visit"]["visitType"].has() ? inv["visit"]["visitType"].str() : QStringLiteral("INVOICE"),
                            false, std::nullopt));
        lines->addLayout(kv(QStringLiteral("Amount Paid"), inv["totalPaid"].money().ugx(), true, std::nullopt));
        lines->addLayout(kv(QStringLiteral("Outstanding Balance"), inv["balance"].money().ugx(), true, KitColors::red));
        lines->addLayout(kv(QStringLiteral("Amount Refunded"), QStringLiteral("0.00"), false, std::nullopt));
        lines->addWidget(kitRule());
        lines->addLayout(kv(QStringLiteral("To-Refund Amount"), total().ugx(), true, KitColors::blue));
        column->addWidget(webCard(summary, 8));

        auto *modeRow = new QHBoxLayout;
        modeRow->addWidget(kitText(QStringLiteral("Return Category:"), TextRole::Value));
        auto *byQty = new QRadioButton(QStringLiteral("Reduce Quantity"));
        auto *byPrice = new QRadioButton(QStringLiteral("Reduce Price"));
        byQty->setObjectName(QStringLiteral("modeQuantity"));
        byPrice->setObjectName(QStringLiteral("modePrice"));
        // Set before the handlers are connected; otherwise setting up the buttons would count as a
        // user's choice.
        byQty->setChecked(st->mode == RefundMode::Quantity);
        byPrice->setChecked(st->mode == RefundMode::Price);
        // Switching modes toggles both buttons, so the one going off is ignored, and a button that
        // matches the current mode causes no redraw. Using box as the context ends the connection
        // together with this body.
        connect(byQty, &QRadioButton::toggled, box, [st](bool on) {
            if (on && st->mode != RefundMode::Quantity) {
                st->mode = RefundMode::Quantity;
                st->redraw();
            }
        });
        connect(byPrice, &QRadioButton::toggled, box, [st](bool on) {
            if (on && st->mode != RefundMode::Price) {
                st->mode = RefundMode::Price;
                st->redraw();
            }
        });
        modeRow->addWidget(byQty);
        modeRow->addWidget(byPrice);
        modeRow->addStretch(1);
        column->addLayout(modeRow);

        const QString modeKey = st->mode == RefundMode::Quantity ? QStringLiteral("Q") : QStringLiteral("P");
        for (const json::object &line : inv["items"].objects()) {
            const J l(line);
            const QString id = l["id"].str();
            // The reference serves this pass only, since a later insertion may move the hash's
            // entries. The callbacks below therefore capture the id and look the choice up again.
            LineChoice &choice = st->choices[id];
            auto *card = new QWidget;
            auto *cardColumn = new QVBoxLayout(card);
            auto *top = new QHBoxLayout;
            auto *tick = new QCheckBox;
            tick->setObjectName(QStringLiteral("tick-") + id);
            tick->setChecked(choice.included);
            // Connected after setChecked(), so building the box does not itself trigger a redraw.
            // Ticking needs one, as it adds or removes the line's fields and changes the total.
            connect(tick, &QCheckBox::toggled, box, [st, id](bool on) {
                st->choices[id].included = on;
                st->redraw();
            });
            top->addWidget(tick);
            auto *what = new QVBoxLayout;
            what->addWidget(kitText(l["description"].str(), TextRole::Value));
            what->addWidget(kitText(QStringLiteral("UGX ") + l["unitPrice"].money().grouped() + QStringLiteral(" × ") + l["quantity"].str(),
                                    TextRole::Hint));
            top->addLayout(what, 1);
            top->addWidget(kitText(QStringLiteral("Bal UGX ") + l["lineTotal"].money().grouped(), TextRole::Value));
            cardColumn->addLayout(top);
            if (choice.included) {
                auto *second = new QHBoxLayout;
                // A reference into the map, so the field made below is stored there and found
                // again by the next body.
                QPointer<TextField> &why = st->reasonFields[id];
                if (!why) {
                    why = tf({.hint = QStringLiteral("Reason…")});
                    why->setObjectName(QStringLiteral("lineReason-") + id);
                    // No redraw follows: with an invoice shown, a line's reason changes neither
                    // the total nor whether Submit is enabled.
                    connect(why, &TextField::textChanged, why, [st, id](const QString &text) { st->choices[id].reason = text; });
                }
                second->addWidget(why, 1);
                const QString fieldKey = id + QLatin1Char('|') + modeKey;
                QPointer<TextField> &value = st->valueFields[fieldKey];
                // Null means that the field was not made yet or was destroyed with its parent.
                // Either way it starts again from the text kept in the choice, so nothing stored
                // is lost.
                if (!value) {
                    value = tf({.number = true, .width = 90});
                    value->setObjectName(QStringLiteral("lineValue-") + id);
                    // Filled before the handler is connected. The other way round, the prefilled
                    // text would call redraw in the middle of building this very body.
                    value->setText(st->mode == RefundMode::Quantity ? choice.qty : choice.amount);
                    // The handler keeps its own mode and its own copy of the line. The field can
                    // outlast this pass and this body, and a quantity field must go on writing the
                    // quantity after the mode has changed.
                    const RefundMode mode = st->mode;
                    const json::object copy = line;
                    connect(value, &TextField::textChanged, value, [st, id, mode, copy](const QString &text) {
                        // The choice stores what the bounding function returns, not the raw text,
                        // and the field is not written back. The total follows the stored value,
                        // so it can differ from what stands in the field.
                        if (mode == RefundMode::Quantity)
                            st->choices[id].qty = boundedQtyText(text, copy);
                        else
                            st->choices[id].amount = boundedAmountText(text, copy);
                        // Brings the two total lines, and the body around them, up to the value
                        // just stored.
                        st->redraw();
                    });
                }
                second->addWidget(captioned(st->mode == RefundMode::Quantity ? QStringLiteral("Return Qty") : QStringLiteral("Refund Amt"), value));
                cardColumn->addLayout(second);
            } else {
                // Unticked: its reason field shows empty when it is ticked again.
                if (QPointer<TextField> why = st->reasonFields.take(id))
                    why->deleteLater();
            }
            column->addWidget(webCard(card, 6));
        }
        QLabel *sum = kitText(QStringLiteral("To-Refund Amount: UGX ") + total().grouped(), TextRole::CardTitle);
        sum->setObjectName(QStringLiteral("refundTotal"));
        column->addWidget(sum);
        return box;
    };
    // Builds the request from the state at the moment of submitting, then posts it and reloads the
    // list in one run, so the new request appears without a Refresh.
    Action submit = [this, st, amount, reason, total]() -> QCoro::Task<void> {
        json::object sent;
        // A general request sends both texts as typed. A null field gives an empty text instead of
        // a crash.
        if (!st->invoice) {
            sent["amount"] = (amount ? amount->text() : QString()).toStdString();
            sent["reason"] = (reason ? reason->text() : QString()).toStdString();
        } else {
            // The id goes back as the JSON value it came as, not turned into text. The amount is
            // sent as the total's fixed text, and the reason is put together from the choices of
            // the lines.
            sent["invoiceId"] = *J(*st->invoice)["id"].value();
            sent["amount"] = total().fixedText().toStdString();
            sent["reason"] = refundReason(*st->invoice, st->mode, st->choices).toStdString();
        }
        co_await guarded(this, _run([this, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/finance/refunds"), json::value(sent));
            co_await _loadRequests();
        }, QStringLiteral("Refund request submitted")));
    };
    // With an invoice, a total above zero is enough, and reasons on the lines are not required.
    // Without one, an amount and a reason that is more than blanks must be there.
    DialogOptions options{.enabled = [st, amount, reason, total] {
                              if (st->invoice)
                                  return total().isPositive();
                              return amount && reason && !amount->text().isEmpty() && !reason->text().trimmed().isEmpty();
                          },
                          .width = 480, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Request Refund"), body, QStringLiteral("Submit Request"), submit, options));
    // A field still inside a widget is deleted with it, so only those without a parent have to be
    // deleted here. The general fields are in that state if the dialog ended while an invoice was
    // shown.
    for (QPointer<TextField> f : {number, amount, reason})
        if (f && !f->parentWidget())
            delete f.data();
    // Number fields are held per line and mode, so some may have no place in the last body.
    // Deleting one also turns its QPointer in the map null.
    for (const QPointer<TextField> &f : st->valueFields)
        if (f && !f->parentWidget())
            delete f.data();
    for (const QPointer<TextField> &f : st->reasonFields)
        if (f && !f->parentWidget())
            delete f.data();
}

// ---- Ledger ----------------------------------------------------------------------------------------

std::vector<int> FinanceScreen::ledgerShown() const
{
    // Before the tab is built there is no search field; the empty needle then lets each record
    // through.
    const std::string needle = searchNeedle(m_ledSearch ? m_ledSearch->text() : QString());
    return m_ledger.passing([&](int i) { return m_ledger.found(i, needle); });
}

Records FinanceScreen::shownLedger() const { return m_ledger.copies(ledgerShown()); }

QCoro::Task<void> FinanceScreen::_loadLedger()
{
    // The period is applied by the server, unlike the dates of the requests view, which filter
    // records already loaded. Both date fields are read without a null test, so the tab must have
    // been built before this runs.
    co_await loadList(m_ledger, RefundsTab,
                      call(QStringLiteral("GET"), ApiPath("/api/payments/refunds"),
                           Query()
                               .add(QStringLiteral("dateFrom"), m_ledFrom->text().trimmed())
                               .add(QStringLiteral("dateTo"), m_ledTo->text().trimmed())),
                      OnFailure::Keep);
}

// Chooses among four states: loading, no refunds in the period, refunds but no match, and the
// table. The count and total line belongs to the last two.
void FinanceScreen::redrawLedgerBody()
{
    if (!m_ledTable)
        return;
    m_ledRefresh->setText(m_ledger.loading ? QStringLiteral("Loading…") : QStringLiteral("Refresh"));
    m_ledRefresh->setEnabled(!m_ledger.loading);
    const bool loading = m_ledger.loading;
    // True when the finished load holds no records at all, as opposed to a search that matches
    // none of them; the two have different texts.
    const bool none = !loading && m_ledger.empty();
    // The filter is skipped when its result would not be shown. The empty list then also clears
    // the table's rows below.
    std::vector<int> shown = loading || none ? std::vector<int>() : ledgerShown();
    m_ledLoadingText->setVisible(loading);
    m_ledEmpty->setVisible(none);
    m_ledLine->setVisible(!loading && !none);
    m_ledNoMatch->setVisible(!loading && !none && shown.empty());
    m_ledTableBox->setVisible(!loading && !none && !shown.empty());
    // Count and total cover the matching refunds, not the whole period. Three matches out of ten
    // read "3 refunds (filtered from 10)", a single unfiltered one "1 refund". While loading, the
    // old texts stay in place but hidden.
    if (!loading && !none) {
        Money sum;
        for (int i : shown)
            sum += m_ledger.facts(i).amount;
        const int n = int(shown.size());
        QString countText = QString::number(n) + QStringLiteral(" refund") + (n == 1 ? QString() : QStringLiteral("s"));
        if (n < m_ledger.size())
            countText += QStringLiteral(" (filtered from ") + QString::number(m_ledger.size()) + QLatin1Char(')');
        m_ledCount->setText(countText);
        m_ledTotal->setText(QStringLiteral("Total: UGX ") + sum.grouped());
    }
    m_ledTable->setRows(m_ledger.shared(), std::move(shown));
}

// Reads from each record alone and has no button columns: the ledger shows refunds but changes
// none.
QList<Column> FinanceScreen::ledgerColumns()
{
    return {
        {.header = QStringLiteral("Date"), .flex = 1, .text = [](const json::object &e) { return numericDate(J(e)["date"].value()); }},
        {.header = QStringLiteral("Patient"), .flex = 2,
         .text = [](const json::object &e) { return J(e)["patientName"].has() ? J(e)["patientName"].str() : QStringLiteral("—"); },
         .bold = true,
         .subline = greySubline([](const json::object &e) { return J(e)["patientCode"].str(); })},
        {.header = QStringLiteral("Invoice #"), .flex = 2, .text = [](const json::object &e) { return J(e)["invoiceNumber"].str(); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
        {.header = QStringLiteral("Type"), .flex = 1, .text = [](const json::object &e) { return J(e)["refType"].str(); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &e) {
             // Only the exact text "Item Void" gets orange; other types, and a missing one, get
             // red.
             const KitColors::Tone &tone = J(e)["refType"].str() == QLatin1String("Item Void") ? KitColors::Tones::orange
                                                                                               : KitColors::Tones::red;
             return qMakePair(tone.bg, tone.fg);
         }},
        {.header = QStringLiteral("Amount"), .flex = 2, .text = [](const json::object &e) { return J(e)["amount"].money().ugx(); },
         .bold = true, .color = [](const json::object &) -> std::optional<QColor> { return KitColors::red; }},
        {.header = QStringLiteral("Method"), .flex = 1, .text = [](const json::object &e) { return methodText(J(e)["method"].str()); }},
        {.header = QStringLiteral("Reason"), .flex = 3, .text = [](const json::object &e) { return cleanReason(J(e)["reason"].str()); }},
        {.header = QStringLiteral("Processed By"), .flex = 2,
         .text = [](const json::object &e) { return J(e)["processedBy"].has() ? J(e)["processedBy"].str() : QStringLiteral("—"); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
    };
}
