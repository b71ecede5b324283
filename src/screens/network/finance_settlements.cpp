// The settlements view and a batch's dialog. The dialog's writes go one at a time (its buttons are
// held while one runs, so a double press cannot record a payment twice), each carries the version
// the last read gave, and a done adjustment or payment empties its fields; a refused one keeps
// them, and the batch is read again either way.
#include "screens/network/finance_settlements.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/busy_guard.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/info_dialog.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/finance_views.h"
#include "screens/network/finance_settlement_rules.h"
#include "screens/network/network_finance_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace NetFinance;

namespace FinanceSettlements {

namespace {

// Hands back the label it was given, so a call can be nested straight inside addWidget.
QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// What one opening of a batch's dialog keeps; its fields outlive each redrawn body.
struct Detail
{
    QString id;
    // The whole answer: the settlement with its lines, adjustments, payments and disputes.
    // reloadDetail replaces it in one go, so a reference into it does not outlast a reload.
    json::object reply;
    // Starts as an empty list rather than a null pointer, so it can be handed to a table at any
    // time.
    SharedRecords lines = std::make_shared<const Records>();
    // Turned false once the dialog has closed; a write that ends later looks at it before
    // redrawing.
    bool open = true;
    // A hidden child of the tab that holds the input fields between two bodies. The pointer
    // becomes null by itself if the tab is destroyed first.
    QPointer<QWidget> keeper;
    // The five fields are plain pointers owned through their Qt parent, which is the keeper or the
    // body now showing them. _settlementDetail creates them before the first body is built.
    TextField *adjustAmount = nullptr;
    TextField *adjustReason = nullptr;
    TextField *payAmount = nullptr;
    TextField *payReference = nullptr;
    TextField *cancelReason = nullptr;
    BusyGuard acting;
    // Stored anew each time the dialog asks for its body, and emptied when the dialog closes.
    std::function<void()> redraw;

    // Points into reply, so it must be fetched again after a reload.
    const json::object &settlement() const { return J(reply)["settlement"].object(); }
    QString currency() const { return J(settlement())["currency"].str(); }
};

// Reads the batch into the dialog; a failure is told and the last reply kept.
QCoro::Task<bool> reloadDetail(FinanceHost &host, std::shared_ptr<Detail> detail)
{
    WebKit &kit = host.kit();
    auto reading = outcome(host.kit().screen(),
                           kit.call(QStringLiteral("GET"), ApiPath("/api/network/finance/settlements/{}", detail->id)));
    Outcome<json::object> got = co_await std::move(reading);
    // Nothing in detail has been touched at this point, so after a failed read the dialog goes on
    // with the old reply and its old version.
    if (!got.value) {
        kit.toast(QStringLiteral("Error: ") + NetKit::err(got.failure));
        co_return false;
    }
    detail->reply = std::move(*got.value);
    // A new list is made instead of changing the old one, which a table still on screen may be
    // reading.
    detail->lines = std::make_shared<const Records>(jl(J(detail->reply)["lines"].value()));
    co_return true;
}

// After an answer that did not arrive: every action moves the batch's version on, so the batch
// read again tells whether this one was done.
WriteCheck versionCheck(FinanceHost &host, QString id, QString what, json::value sentVersion)
{
    WriteCheck check;
    check.what = std::move(what);
    // The check can run after the screen has gone. The tab is therefore held by a QPointer, and
    // the kit's plain pointer is used only once the tab is known to exist.
    check.find = [tab = QPointer<QWidget>(host.kit().screen()), kit = &host.kit(), id,
                  sentVersion]() -> QCoro::Task<std::optional<bool>> {
        if (!tab)
            co_return std::nullopt;
        auto reading = outcome(tab.data(), kit->call(QStringLiteral("GET"), ApiPath("/api/network/finance/settlements/{}", id)));
        Outcome<json::object> got = co_await std::move(reading);
        // An empty optional means "cannot tell", which is not the same as false. It is given when
        // the tab is gone, the read fails or the batch carries no version.
        if (!got.value)
            co_return std::nullopt;
        const J version = J(*got.value)["settlement"]["version"];
        if (!version.has())
            co_return std::nullopt;
        // Both versions are compared as text. With "7" sent, reading "8" gives true, the action
        // was done; reading "7" again gives false, it was not.
        co_return version.str() != J(sentVersion).str();
    };
    return check;
}

// Selects the body, the messages and the address of an action, and which fields are emptied after
// it succeeds.
enum class Step
{
    Adjust,
    Approve,
    Cancel,
    Pay,
};

// One action of the dialog: sent with the version the last read gave, the batch read again
// whatever the outcome, the dialog rebuilt from it and, after a success, the list read again.
void go(FinanceHost &host, std::shared_ptr<Detail> detail, Step step)
{
    QWidget *tab = host.kit().screen();
    // Runs through the guard that also holds the dialog's buttons, so the whole sequence of write,
    // reload and redraw counts as one action.
    detail->acting.start(tab, [&host, detail, step]() -> QCoro::Task<void> {
        // The coroutine is an inner lambda without captures that takes its data as parameters.
        // Parameters are copied into the coroutine's frame, so the shared detail stays alive
        // across each wait; captures would live only as long as the closure object.
        return [](FinanceHost &host, std::shared_ptr<Detail> detail, Step step) -> QCoro::Task<void> {
            QWidget *tab = host.kit().screen();
            WebKit &kit = host.kit();
            // A reference into detail->reply. It is used only to build the body, before the first
            // wait, because the reload further down replaces the reply.
            const json::object &settlement = detail->settlement();
            json::object body;
            QString done;
            QString what = QStringLiteral("the change");
            switch (step) {
            case Step::Adjust:
                body = batchActionBody({{QStringLiteral("amount"), detail->adjustAmount->text()},
                                             {QStringLiteral("reason"), detail->adjustReason->text()}},
                                            settlement);
                done = QStringLiteral("Adjustment recorded");
                what = QStringLiteral("the adjustment");
                break;
            case Step::Approve:
                // Approval has no fields of its own: the body holds expectedVersion alone.
                body = batchActionBody({}, settlement);
                done = QStringLiteral("Settlement approved");
                what = QStringLiteral("the approval");
                break;
            case Step::Cancel:
                body = batchActionBody({{QStringLiteral("reason"), detail->cancelReason->text()}}, settlement);
                done = QStringLiteral("Settlement cancelled");
                what = QStringLiteral("the cancellation");
                break;
            case Step::Pay:
                body = batchActionBody({{QStringLiteral("amount"), detail->payAmount->text()},
                                             {QStringLiteral("paymentReference"), detail->payReference->text()}},
                                            settlement);
                done = QStringLiteral("Payment recorded");
                what = QStringLiteral("the payment");
                break;
            }
            // Taken from the finished body, so the check after a lost answer compares with exactly
            // the version that was sent.
            const json::value sentVersion = body["expectedVersion"];
            // Id, step and body are held by value, so the write does not depend on detail, whose
            // reply may change. The lambda is no coroutine itself; it only returns the task of the
            // call.
            Action write = [&kit, id = detail->id, step, body]() -> QCoro::Task<void> {
                switch (step) {
                case Step::Adjust:
                    return discarded(kit.call(QStringLiteral("POST"), ApiPath("/api/network/finance/settlements/{}/adjustments", id), json::value(body)));
                case Step::Approve:
                    return discarded(kit.call(QStringLiteral("POST"), ApiPath("/api/network/finance/settlements/{}/approve", id), json::value(body)));
                case Step::Cancel:
                    return discarded(kit.call(QStringLiteral("POST"), ApiPath("/api/network/finance/settlements/{}/cancel", id), json::value(body)));
                // Leaves the switch for the return below it, so that the lambda ends in a return
                // whatever the step is.
                case Step::Pay:
                    break;
                }
                return discarded(kit.call(QStringLiteral("POST"), ApiPath("/api/network/finance/settlements/{}/mark-paid", id), json::value(body)));
            };
            auto running = guarded(tab, kit.run(std::move(write), done, versionCheck(host, detail->id, what, sentVersion)));
            const bool ok = co_await std::move(running);
            if (ok) {
                // Done: the next payment or adjustment starts from empty fields.
                if (step == Step::Adjust) {
                    // Emptied before the redraw, which puts these same field objects into the new
                    // body. After a refusal this is skipped, and the typed text appears again.
                    detail->adjustAmount->setText(QString());
                    detail->adjustReason->setText(QString());
                } else if (step == Step::Pay) {
                    detail->payAmount->setText(QString());
                    detail->payReference->setText(QString());
                }
            }
            // Needed after a refusal too: if the batch had moved on in the meantime, the next
            // press sends the fresh version instead of repeating the outdated one.
            auto reloading = guarded(tab, reloadDetail(host, detail));
            co_await std::move(reloading);
            // The dialog may have been closed while the write ran. Then there is nothing to
            // redraw, but the list behind it is still brought up to date after a success.
            if (detail->open && detail->redraw)
                detail->redraw();
            // Started without waiting, so the dialog's action ends without waiting for the list to
            // load.
            if (ok)
                spawn(tab, host.load());
        }(host, detail, step);
    });
}

// Needs detail->keeper to be set, as the field is born as its child. The hint doubles as the
// accessible name, since no separate label stands beside the field.
TextField *keptField(std::shared_ptr<Detail> detail, const QString &name, const QString &hint, int width)
{
    auto *field = new TextField(1, detail->keeper);
    field->setObjectName(name);
    field->setHint(hint);
    field->setAccessibleName(hint);
    field->setFixedWidth(width);
    return field;
}

// The label takes all the spare width, which puts the amount at the right edge. The object name
// goes to the amount, not to the row.
QWidget *figureRow(const QString &label, const QString &value, const QString &name)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(kitText(label, TextRole::Note), 1);
    QLabel *figure = kitText(value, TextRole::Value);
    figure->setObjectName(name);
    h->addWidget(figure);
    return row;
}

// Builds the whole body from the last reply and is called again for each redraw. Everything in it
// is new each time except the five input fields, which move from the old body to the new one.
QWidget *detailBody(FinanceHost &host, std::shared_ptr<Detail> detail)
{
    WebKit &kit = host.kit();
    // Must come before anything else is built. On a redraw the fields are still children of the
    // previous body and would be deleted with it, together with the text typed in them.
    for (TextField *field : {detail->adjustAmount, detail->adjustReason, detail->payAmount, detail->payReference, detail->cancelReason}) {
        field->setParent(detail->keeper);
        field->hide();
    }
    const json::object &settlement = detail->settlement();
    const J s(settlement);
    const QString currency = detail->currency();
    const QString status = s["status"].str();

    QWidget *box = column(10);
    QVBoxLayout *layout = columnOf(box);
    QLabel *badge = NetKit::nbadge(status);
    badge->setObjectName(QStringLiteral("settlementStatus"));
    QLabel *header = kitText(batchHeader(settlement), TextRole::Note);
    header->setObjectName(QStringLiteral("settlementHeader"));
    layout->addWidget(flowRow({badge, header}, 8, 6));

    // Each entry is the label, the key in the settlement and the object name of the amount. The
    // totals are shown as the backend sent them; nothing is added up here.
    const QList<std::tuple<QString, const char *, QString>> figures{
        {QStringLiteral("Services"), "grossPayable", QStringLiteral("figureServices")},
        {QStringLiteral("Adjustments"), "adjustmentsTotal", QStringLiteral("figureAdjustments")},
        {QStringLiteral("Net payable"), "netPayable", QStringLiteral("figureNet")},
        {QStringLiteral("Paid so far"), "paidAmount", QStringLiteral("figurePaid")},
        {QStringLiteral("Outstanding"), "outstanding", QStringLiteral("figureOutstanding")}};
    for (const auto &[label, key, name] : figures)
        layout->addWidget(figureRow(label, fmtMoney(s[key].value(), currency), name));

    QList<Column> columns{
        Column{.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &l) {
                   return day(J(l)["serviceDate"].value());
               }},
        Column{.header = QStringLiteral("Service"), .flex = 4, .text = [](const json::object &l) { return J(l)["serviceName"].str(); }},
        Column{.header = QStringLiteral("Reference"), .flex = 3, .text = [](const json::object &l) { return J(l)["referralReference"].str(); }},
        Column{.header = QStringLiteral("Provider amount"), .flex = 3, .text = [currency](const json::object &l) {
                   // The currency is captured by value, because the table asks for this text after
                   // detailBody has returned.
                   return fmtMoney(J(l)["partnerAmount"].value(), currency);
               }, .align = Qt::AlignRight | Qt::AlignVCenter}};
    // The lines read in place: a batch of thousands of lines builds no widget per line.
    RecordsTable *lines = kit.table(columns, Records());
    lines->setRows(detail->lines);
    lines->setObjectName(QStringLiteral("settlementLines"));
    growUpTo(lines, 320);
    layout->addWidget(lines);

    for (const json::object &adjustment : jl(J(detail->reply)["adjustments"].value()))
        layout->addWidget(named(kitText(adjustmentLine(adjustment, currency), TextRole::Value), QStringLiteral("adjustmentLine")));
    for (const json::object &payment : jl(J(detail->reply)["payments"].value()))
        layout->addWidget(named(kitText(paymentLine(payment, currency), TextRole::Value), QStringLiteral("paymentLine")));
    // Disputes are only shown here, with status and reason; the dialog offers no action on them.
    for (const json::object &dispute : jl(J(detail->reply)["disputes"].value())) {
        QLabel *reason = kitText(J(dispute)["reason"].str(), TextRole::Value);
        reason->setObjectName(QStringLiteral("disputeLine"));
        layout->addWidget(flowRow({kitText(QStringLiteral("Dispute"), TextRole::Value), NetKit::nbadge(J(dispute)["status"].str()), reason}, 6, 4));
    }

    // Held while one of the dialog's writes runs: a second press sends nothing.
    auto button = [&kit, detail](const QString &label, std::function<void()> press, WebKit::BtnOptions options, const QString &name) {
        QPushButton *b = kit.btn(label, std::move(press), options);
        b->setObjectName(name);
        // A rebuild makes new buttons, so each one has to be put under the guard again.
        detail->acting.add(b);
        return b;
    };
    // The status just read decides which fields and buttons exist. Approving a draft, for
    // instance, leads on the redraw from the adjustment row to the payment row, without the dialog
    // being reopened.
    switch (batchOffer(status)) {
    case SettlementOffer::Draft:
        // The hide() at the top marks a field as hidden explicitly, and it would stay so inside a
        // visible parent. Only the fields that this status uses are shown again.
        detail->adjustAmount->show();
        detail->adjustReason->show();
        detail->cancelReason->show();
        layout->addWidget(flowRow({detail->adjustAmount, detail->adjustReason,
                                   button(QStringLiteral("Add adjustment"), [&host, detail] { go(host, detail, Step::Adjust); }, {},
                                          QStringLiteral("addAdjustment"))},
                                  8, 6));
        layout->addWidget(flowRow({button(QStringLiteral("Approve"), [&host, detail] { go(host, detail, Step::Approve); }, {.primary = true},
                                          QStringLiteral("approveSettlement")),
                                   detail->cancelReason,
                                   button(QStringLiteral("Cancel settlement"), [&host, detail] { go(host, detail, Step::Cancel); }, {.danger = true},
                                          QStringLiteral("cancelSettlement"))},
                                  8, 6));
        break;
    case SettlementOffer::Payment:
        detail->payAmount->show();
        detail->payReference->show();
        layout->addWidget(named(kitText(QStringLiteral("Approval is not payment. Record a payment only after money has actually been sent, with "
                                                       "its bank or mobile-money reference."),
                                        TextRole::Note),
                                QStringLiteral("approvalNote")));
        layout->addWidget(flowRow({detail->payAmount, detail->payReference,
                                   button(QStringLiteral("Record payment"), [&host, detail] { go(host, detail, Step::Pay); }, {.primary = true},
                                          QStringLiteral("recordPayment"))},
                                  8, 6));
        break;
    // A paid or cancelled batch, or one with an unknown status, is read-only: the five fields stay
    // hidden in the keeper.
    case SettlementOffer::Nothing:
        break;
    }
    return box;
}

// The button that picks a period date: its date, or `empty` while none is chosen.
QPushButton *periodButton(FinanceHost &host, QString SettlementForm::*field, const QString &empty, const QString &name)
{
    WebKit &kit = host.kit();
    // The button shows this date and the picker starts from it. The copy cannot go stale, because
    // choosing a date redraws the view and makes a new button.
    const QString current = host.settlementForm().*field;
    QPushButton *b = kit.btn(current.isEmpty() ? empty : current, [&host, field, current] {
        QWidget *tab = host.kit().screen();
        // The pointer to member lets one function serve both the start and the end date. It is
        // passed as a parameter, so it is still there after the wait for the picker.
        spawn(tab, [](FinanceHost &host, QString SettlementForm::*field, QString current) -> QCoro::Task<void> {
            auto picking = guarded(host.kit().screen(),
                                   host.kit().pickDate(current.isEmpty() ? NetKit::today() : current));
            const std::optional<QString> day = co_await std::move(picking);
            // Closing the picker without a choice leaves the earlier date in place.
            if (!day)
                co_return;
            // The date goes into the host's form, not into the button, which the redraw replaces.
            // That redraw also works out afresh whether Prepare is enabled.
            host.settlementForm().*field = *day;
            host.redraw();
        }(host, field, current));
    });
    b->setObjectName(name);
    // The accessible name stays "Period start" or "Period end" even when the button's text has
    // become a date.
    b->setAccessibleName(empty);
    return b;
}

// The card is rebuilt on each redraw and reads its values from the host's settlement form, so a
// choice made earlier survives.
QWidget *preparationCard(FinanceHost &host)
{
    WebKit &kit = host.kit();
    SettlementForm &form = host.settlementForm();
    QWidget *inner = column(8);
    QVBoxLayout *layout = columnOf(inner);
    layout->addWidget(kitText(QStringLiteral("Prepare a settlement"), TextRole::CardTitle));
    layout->addWidget(named(kitText(QStringLiteral("Collects the unsettled amounts owed to one provider in one currency. Preparing does not pay "
                                                   "anything."),
                                    TextRole::Hint),
                            QStringLiteral("prepareNote")));
    // The first option has an empty id. Choosing it clears the provider, and canPrepareBatch then
    // keeps Prepare disabled.
    Options providers{{QString(), QStringLiteral("Provider…")}};
    // An entry that is not an object is passed over, since as_object() needs one.
    for (const json::value &p : host.providers())
        if (p.is_object())
            providers.append({J(p)["id"].str(), providerLabel(p.as_object())});
    QComboBox *provider = kit.dd(form.providerId, providers, [&host](std::optional<QString> value) {
        host.settlementForm().providerId = value.value_or(QString());
        host.redraw();
    });
    provider->setObjectName(QStringLiteral("prepareProvider"));
    provider->setAccessibleName(QStringLiteral("Provider"));
    provider->setFixedWidth(240);
    // The currency field lives as long as the tab: a redraw keeps its text and cursor.
    TextField *currency = host.nc(QStringLiteral("prepareCurrency"));
    // The property marks a field that is already set up. Without it each redraw would add another
    // connection and write the text again, which moves the cursor.
    if (!currency->property("financeForm").toBool()) {
        currency->setProperty("financeForm", true);
        currency->setText(form.currency);
        // Typing "usd" stores "USD" in the form and leaves the field's own text alone. No redraw
        // is needed, because the currency has no part in whether Prepare is enabled.
        QObject::connect(currency, &TextField::textChanged, currency, [&host](const QString &text) { host.settlementForm().currency = text.toUpper(); });
    }
    currency->setObjectName(QStringLiteral("prepareCurrency"));
    currency->setAccessibleName(QStringLiteral("Currency"));
    currency->setFixedWidth(80);
    currency->show();
    QPushButton *prepareButton = kit.btn(QStringLiteral("Prepare"), [&host] { spawn(host.kit().screen(), prepare(host)); }, {.primary = true});
    prepareButton->setObjectName(QStringLiteral("prepareSettlement"));
    // Worked out only when the card is built, which is why the provider and date handlers each
    // call for a redraw.
    prepareButton->setEnabled(canPrepareBatch(form.providerId, form.periodStart, form.periodEnd));
    layout->addWidget(flowRow({provider, currency,
                               periodButton(host, &SettlementForm::periodStart, QStringLiteral("Period start"), QStringLiteral("periodStart")),
                               periodButton(host, &SettlementForm::periodEnd, QStringLiteral("Period end"), QStringLiteral("periodEnd")),
                               prepareButton},
                              8, 6));
    QFrame *card = webCard(inner, 14);
    card->setObjectName(QStringLiteral("prepareCard"));
    return card;
}

// A row without an open dispute gets the bare label; the extra cell and its measuring are for
// disputed rows only.
QWidget *referenceCell(const json::object &row)
{
    QLabel *reference = kitText(J(row)["reference"].str(), TextRole::Value);
    if (!batchDisputed(row))
        return reference;
    // Beside its badge the reference is never squeezed: as wide as its text in its own look.
    reference->ensurePolished();
    // The text's width plus the margin on both sides: a text 120 wide with a margin of 2 gives
    // 124.
    reference->setMinimumWidth(reference->fontMetrics().horizontalAdvance(reference->text()) + 2 * reference->margin());
    const KitColors::Tone &red = KitColors::Tones::red;
    QLabel *badge = webBadge(QStringLiteral("dispute"), red.bg, red.fg);
    badge->setObjectName(QStringLiteral("disputeBadge"));
    // A badge is never cut: as wide as its word in the look the style sheet gives it.
    badge->ensurePolished();
    // The text's width plus 24, so a word measuring 40 makes a badge 64 wide.
    badge->setFixedWidth(badge->fontMetrics().horizontalAdvance(badge->text()) + 24);
    // One line: the badge beside the reference, never wrapped under it.
    auto *cell = new QWidget;
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(reference);
    line->addWidget(badge);
    // Takes up the spare width, so reference and badge stay together at the left.
    line->addStretch(1);
    // With a reference of 124, the spacing of 6 and a badge of 64, the cell asks for at least 194.
    // The badge's width can be read before any layout has run, because a fixed width takes effect
    // at once.
    cell->setMinimumWidth(reference->minimumWidth() + line->spacing() + badge->width());
    return cell;
}

} // namespace

QWidget *_settlementsView(FinanceHost &host)
{
    WebKit &kit = host.kit();
    const std::optional<json::object> &reply = host.settlementsReply();
    // No reply yet means one of two things: the load failed, which leaves the page empty, or it is
    // still running, which shows the spinner.
    if (!reply)
        return host.failed() ? column(0) : centredSpinner();
    QWidget *page = column(12);
    QVBoxLayout *layout = columnOf(page);
    layout->addWidget(preparationCard(host));

    // The empty code stands for no filter and is also what the host is given when the box yields
    // no value.
    Options statuses{{QString(), QStringLiteral("All statuses")}};
    for (const QString &code : batchStatuses())
        statuses.append({code, NetKit::friendly(code)});
    QComboBox *filter = kit.dd(host.settlementsStatus(), statuses, [&host](std::optional<QString> value) {
        host.setSettlementsStatus(value.value_or(QString()));
    });
    filter->setObjectName(QStringLiteral("settlementsStatus"));
    filter->setAccessibleName(QStringLiteral("Status"));
    filter->setFixedWidth(260);
    layout->addWidget(filter);

    const Records rows = jl(J(*reply)["rows"].value());
    // The preparation card and the filter are already in the layout, so an empty list still lets
    // the user prepare a batch or change the status.
    if (rows.empty()) {
        layout->addWidget(named(kitText(QStringLiteral("No settlements yet."), TextRole::Hint), QStringLiteral("noSettlements")));
        layout->addStretch(1);
        return page;
    }
    QList<Column> columns;
    // At most 50 rows: a widget for the reference and its dispute badge costs little.
    // The reference takes one share of the period's: at 1280 wide a reference and its dispute badge
    // then fit whole, and the period's two dates still do.
    Column reference{.header = QStringLiteral("Reference"), .flex = 4, .text = [](const json::object &r) { return J(r)["reference"].str(); }};
    reference.widget = [](const json::object &r) { return referenceCell(r); };
    columns.append(reference);
    columns.append(Column{.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &r) { return J(r)["providerName"].str(); }});
    columns.append(Column{.header = QStringLiteral("Period"), .flex = 3, .text = [](const json::object &r) { return batchPeriod(r); }});
    columns.append(Column{.header = QStringLiteral("Net payable"), .flex = 3, .text = [](const json::object &r) {
                              // Each row is formatted in its own currency, as batches in different
                              // currencies can share the list.
                              return fmtMoney(J(r)["netPayable"].value(), J(r)["currency"].str());
                          }});
    columns.append(Column{.header = QStringLiteral("Paid"), .flex = 3, .text = [](const json::object &r) {
                              return fmtMoney(J(r)["paidAmount"].value(), J(r)["currency"].str());
                          }});
    Column status{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return NetKit::friendly(J(r)["status"].str()); }};
    status.kind = CellKind::Badge;
    status.badgeColors = [](const json::object &r) { return NetKit::nbadgeColors(J(r)["status"].str()); };
    // Every known status is listed, not only those on the rows at hand.
    for (const QString &code : batchStatuses())
        status.labels << NetKit::friendly(code);
    columns.append(status);
    // The table and its tap handler share this one list, so a row number from the table names the
    // same record in the handler. The number is checked against the list's bounds before it is
    // used.
    auto shared = std::make_shared<const Records>(rows);
    RecordsTable *table = kit.table(columns, Records(), {.onTap = [&host, shared](int row) {
                                                             if (row >= 0 && size_t(row) < shared->size())
                                                                 spawn(host.kit().screen(),
                                                                       _settlementDetail(host, J((*shared)[size_t(row)])["id"].str()));
                                                         }});
    table->setRows(shared);
    table->setObjectName(QStringLiteral("settlements"));
    growUpTo(table);
    layout->addWidget(table);
    layout->addStretch(1);
    return page;
}

QCoro::Task<void> _settlementDetail(FinanceHost &host, QString id)
{
    QWidget *tab = host.kit().screen();
    auto detail = std::make_shared<Detail>();
    detail->id = id;
    auto reading = guarded(tab, reloadDetail(host, detail));
    // The batch is read before any widget is made. If that fails, reloadDetail has already shown
    // the error and no dialog opens.
    if (!co_await std::move(reading))
        co_return;
    // Comes first, because keptField makes its fields children of the keeper. The tab as parent
    // also ends the keeper's life if the tab goes first.
    detail->keeper = new QWidget(tab);
    detail->keeper->hide();
    // All five fields are created whatever the status, since detailBody goes through them without
    // a null check and the status may change while the dialog is open.
    detail->adjustAmount = keptField(detail, QStringLiteral("adjustmentAmount"), QStringLiteral("± amount"), 120);
    detail->adjustReason = keptField(detail, QStringLiteral("adjustmentReason"), QStringLiteral("Reason"), 240);
    detail->cancelReason = keptField(detail, QStringLiteral("cancelReason"), QStringLiteral("Reason to cancel"), 240);
    detail->payAmount = keptField(detail, QStringLiteral("paymentAmount"), QStringLiteral("Amount"), 140);
    detail->payReference = keptField(detail, QStringLiteral("paymentReference"), QStringLiteral("Payment reference"), 240);

    // Called for the first body and for each later one. It stores the redraw callback before
    // building, so an action started from the new body can ask for the next.
    InfoBody body = [&host, detail](std::function<void()> redraw, std::function<void()>) -> QWidget * {
        detail->redraw = redraw;
        return detailBody(host, detail);
    };
    const QString title = QStringLiteral("Settlement ") + J(detail->settlement())["reference"].str();
    auto shown = guarded(tab, redrawnInfo(host.kit(), title, std::move(body), 680));
    // Waits until the dialog has closed; what follows is the clearing up.
    co_await std::move(shown);
    // A write still running holds its own share of detail. These two settings tell it that no
    // dialog is left to redraw.
    detail->open = false;
    detail->redraw = nullptr;
    // The keeper may already have been destroyed along with the tab, in which case its pointer is
    // null.
    if (detail->keeper)
        detail->keeper->deleteLater();
    // The list is read again after each close, whether or not anything was changed.
    spawn(tab, host.load());
}

QCoro::Task<void> prepare(FinanceHost &host)
{
    QWidget *tab = host.kit().screen();
    // A copy, so edits made to the form while the request runs change neither the body nor the
    // later check.
    const SettlementForm form = host.settlementForm();
    // The same rule that enables the button, applied here to the very values about to be sent.
    if (!canPrepareBatch(form.providerId, form.periodStart, form.periodEnd))
        co_return;
    const json::object body = settlementPrepareBody(form.providerId, form.currency, form.periodStart, form.periodEnd);
    // Carries the new batch's id out of the write, which itself returns nothing. It stays empty
    // unless a reply with an id arrives.
    auto created = std::make_shared<QString>();
    WebKit *kit = &host.kit();
    Action write = [kit, body, created]() -> QCoro::Task<void> {
        // An inner coroutine with parameters, for the same reason as in go(): they stay valid
        // across the wait for the reply.
        return [](WebKit *kit, json::object body, std::shared_ptr<QString> created) -> QCoro::Task<void> {
            auto sending = kit->call(QStringLiteral("POST"), ApiPath(QStringLiteral("/api/network/finance/settlements")), json::value(body));
            const json::object reply = co_await std::move(sending);
            *created = J(reply)["id"].str();
        }(kit, body, created);
    };
    // After an answer that did not arrive: a draft of this provider, currency and period tells.
    WriteCheck check;
    check.what = QStringLiteral("the settlement");
    check.find = [tab = QPointer<QWidget>(tab), kit, body]() -> QCoro::Task<std::optional<bool>> {
        if (!tab)
            co_return std::nullopt;
        // Asks for drafts only, as this is the status in which a new batch is looked for, and for
        // at most 50 of them.
        auto reading = outcome(tab.data(), kit->call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/settlements?limit=50")),
                                                     Query().add(QStringLiteral("status"), QStringLiteral("DRAFT"))));
        Outcome<json::object> got = co_await std::move(reading);
        if (!got.value)
            co_return std::nullopt;
        const J sent(body);
        for (const json::object &row : jl(J(*got.value)["rows"].value())) {
            const J r(row);
            // All four values must agree. For USD from 2024-05-01 to 2024-05-31, a draft of the
            // same provider that ends on 2024-05-30 does not count. The row's dates pass through
            // day() to get the form in which the body holds them.
            if (r["providerId"].str() == sent["providerId"].str() && r["currency"].str() == sent["currency"].str() &&
                day(r["periodStart"].value()) == sent["periodStart"].str() && day(r["periodEnd"].value()) == sent["periodEnd"].str())
                co_return true;
        }
        // The drafts were read and none matches, so the answer is a definite no, unlike the empty
        // optional after a failed read.
        co_return false;
    };
    auto running = guarded(tab, host.act(std::move(write), QStringLiteral("Settlement prepared"), std::move(check)));
    co_await std::move(running);
    // Empty after a failed write, and also when the answer was lost and only the check found the
    // draft, because the check does not pass on an id. No dialog opens then.
    if (created->isEmpty())
        co_return;
    // Opens the new batch straight away, and prepare() ends only when that dialog has closed.
    auto opening = guarded(tab, _settlementDetail(host, *created));
    co_await std::move(opening);
}

// Enters the view under the name "settlements"; it has to run before the finance tab can show the
// view by that name.
void registerView()
{
    setFinanceView(QStringLiteral("settlements"), [](FinanceHost &host) { return _settlementsView(host); });
}

} // namespace FinanceSettlements
