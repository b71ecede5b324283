// The claims, disputes and exceptions views. Each write goes through the tab's runner (one at a
// time, the view read again after it); a claim's field is emptied once its action is done, so an
// approved amount is never sent again as a payment reference.
#include "screens/network/finance_claims_disputes.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/finance_views.h"
#include "screens/network/network_finance_rules.h"
#include "screens/network/finance_settlement_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace NetFinance;

namespace FinanceClaimsDisputes {

namespace {

// Returns the label it was given, so naming and wrapping fit inside an addWidget() call.
QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The name goes on the outer frame, so looking up "claim-12" gives the whole card and not just its
// content.
QWidget *card(QWidget *inner, const QString &name)
{
    QFrame *frame = webCard(inner, 12);
    frame->setObjectName(name);
    return frame;
}

// The header row of a card: its semibold title and its status badge.
QWidget *headerRow(const QString &title, const QString &status)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The title takes the spare width and may wrap over several lines; the badge keeps its own
    // width and stays level with the first line.
    QLabel *text = named(kitText(title, TextRole::ListTitle), QStringLiteral("cardTitle"));
    h->addWidget(text, 1);
    QLabel *badge = NetKit::nbadge(status);
    badge->setObjectName(QStringLiteral("cardStatus"));
    h->addWidget(badge, 0, Qt::AlignTop);
    return row;
}

// The row's field the tab keeps under `key` (its text survives reloads), laid out for this view.
TextField *rowField(FinanceHost &host, const QString &key, const QString &name, const QString &hint, int width)
{
    // The host hands out the field kept under `key`, so a redraw lays out the same widget again
    // instead of a new empty one. It may still be hidden from an earlier drawing, hence the show()
    // below.
    TextField *field = host.nc(key);
    field->setObjectName(name);
    field->setHint(hint);
    field->setAccessibleName(hint);
    field->setFixedWidth(width);
    field->show();
    return field;
}

// A view without its reply: a spinner, or nothing under the tab's error line.
QWidget *waiting(FinanceHost &host) { return host.failed() ? column(0) : centredSpinner(); }

// After an answer that did not arrive, the list read again tells whether the row moved on: its
// status or version is no longer the one the write was sent with.
WriteCheck movedOnCheck(FinanceHost &host, QString what, QString id, QString key, QString sent, bool disputes)
{
    // The answer has three values: true when the row changed, false when it reads as it was sent,
    // and none when that cannot be told. A claim sent as "SUBMITTED" and now read as "APPROVED"
    // gives true; a dispute sent at version "3" and still at "3" gives false.
    WriteCheck check;
    check.what = std::move(what);
    // The check may run long after the press, when the tab could be closed. The guarded pointer
    // notices that, and the plain `kit` pointer is used only after it has been tested.
    check.find = [tab = QPointer<QWidget>(host.kit().screen()), kit = &host.kit(), id, key, sent,
                  disputes]() -> QCoro::Task<std::optional<bool>> {
        if (!tab)
            co_return std::nullopt;
        Records rows;
        // The two lists come in different shapes: disputes are a bare JSON array, so the raw bytes
        // are decoded here, while claims are an object with the array under "rows".
        if (disputes) {
            auto reading = outcome(tab.data(), kit->api()->sendBytes(ApiPath(QStringLiteral("/api/network/finance/disputes"))));
            Outcome<QByteArray> got = co_await std::move(reading);
            if (!got.value)
                co_return std::nullopt;
            try {
                // Decoding may throw. An unreadable list says nothing about the write, so it
                // counts as "cannot tell" and not as "not saved".
                const json::value decoded = jsonDecodeBytes(*got.value);
                rows = jl(&decoded);
            } catch (...) {
                co_return std::nullopt;
            }
        } else {
            // Asked without the status filter of the view: an action may move the claim out of the
            // filtered status, and it must still be found here.
            auto reading = outcome(tab.data(), kit->call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/claims?limit=50"))));
            Outcome<json::object> got = co_await std::move(reading);
            if (!got.value)
                co_return std::nullopt;
            rows = jl(J(*got.value)["rows"].value());
        }
        // Compared as text, so `sent` has to be taken with str() from the same field that `key`
        // names.
        for (const json::object &row : rows)
            if (J(row)["id"].str() == id)
                co_return J(row)[key].str() != sent;
        // The row is not in the list that was read. Its absence proves neither success nor
        // failure, so the question stays open.
        co_return std::nullopt;
    };
    return check;
}

} // namespace

// Draws from the reply the host holds and requests nothing itself: the filter hands its choice to
// the host, and a button starts claimAction(). The host is captured by reference in both, so it
// must outlive the page.
QWidget *_claimsView(FinanceHost &host)
{
    WebKit &kit = host.kit();
    const std::optional<json::object> &reply = host.claimsReply();
    if (!reply)
        return waiting(host);
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    // The empty code stands for no filter. The dropdown's callback turns a missing value into the
    // same empty string, so both mean "All claims".
    Options statuses{{QString(), QStringLiteral("All claims")}};
    for (const QString &code : claimStatuses())
        statuses.append({code, NetKit::friendly(code)});
    QComboBox *filter = kit.dd(host.claimsStatus(), statuses, [&host](std::optional<QString> value) {
        host.setClaimsStatus(value.value_or(QString()));
    });
    filter->setObjectName(QStringLiteral("claimsStatus"));
    filter->setAccessibleName(QStringLiteral("Status"));
    filter->setFixedWidth(260);
    layout->addWidget(filter);
    layout->addWidget(named(kitText(QStringLiteral("Type a reason (reject, query), an approved amount (approve) or the insurer payment reference "
                                                   "(record payment) in the box, then choose the action. An approved claim is not a payment."),
                                    TextRole::Note),
                            QStringLiteral("claimsNote")));
    const Records rows = jl(J(*reply)["rows"].value());
    // Tested after the filter was laid out, so a status without claims still leaves the user the
    // means to choose another.
    if (rows.empty()) {
        layout->addWidget(named(kitText(QStringLiteral("No claims."), TextRole::Hint), QStringLiteral("noClaims")));
        layout->addStretch(1);
        return page;
    }
    // At most 50 claims a read: a card of widgets each.
    for (const json::object &claim : rows) {
        const J c(claim);
        const QString id = c["id"].str();
        QWidget *inner = column(6);
        QVBoxLayout *in = columnOf(inner);
        in->addWidget(headerRow(c["claimNumber"].str() + QStringLiteral(" · ") + c["schemeName"].str(), c["status"].str()));
        in->addWidget(named(kitText(claimLine(claim), TextRole::Note), QStringLiteral("claimLine")));
        // Depends on the reason being present, not on the status.
        if (c["rejectionReason"].has())
            in->addWidget(named(kitText(QStringLiteral("Rejected: ") + c["rejectionReason"].str(), TextRole::Error), QStringLiteral("rejectedLine")));
        const auto actions = claimActions(c["status"].str());
        // A status that offers no action gets no field either, as the text is read only by the
        // actions.
        if (!actions.isEmpty()) {
            // The "c" keeps claim fields apart from dispute fields, which use "d" in the same
            // store: claim 12 has "c12" and dispute 12 has "d12". claimAction() looks the text up
            // under this same key, so the two must change together.
            QList<QWidget *> row{rowField(host, QStringLiteral("c") + id, QStringLiteral("claimField"), QStringLiteral("Reason, amount or reference"), 260)};
            for (const auto &[action, label] : actions) {
                // The claim is captured by value because a reload may replace the host's reply.
                // The copy also keeps the status the user saw, which the later check compares
                // with.
                QPushButton *b = kit.btn(label, [&host, claim, action] { spawn(host.kit().screen(), claimAction(host, claim, action)); });
                b->setObjectName(QStringLiteral("claim-") + action);
                row << b;
            }
            in->addWidget(flowRow(row, 8, 6));
        }
        layout->addWidget(card(inner, QStringLiteral("claim-") + id));
    }
    // Takes the spare height, so a few cards stay at the top instead of spreading down the page.
    layout->addStretch(1);
    return page;
}

// Takes its arguments by value, since the coroutine outlives the button handler that started it.
QCoro::Task<void> claimAction(FinanceHost &host, json::object claim, QString action)
{
    QWidget *tab = host.kit().screen();
    const QString id = J(claim)["id"].str();
    // A guarded pointer, because the field may be destroyed while the request is under way.
    QPointer<TextField> field = host.nc(QStringLiteral("c") + id);
    // Built before the first co_await, so typing during the request does not change what is sent.
    const json::object body = claimBody(claim, action, field->text());
    WebKit *kit = &host.kit();
    // Holds copies and the kit pointer, no references to this coroutine's locals. The reply's
    // content is dropped, as the view is read again after the write.
    Action write = [kit, id, body] {
        return discarded(kit->call(QStringLiteral("POST"), ApiPath("/api/network/finance/claims/{}/action", id), json::value(body)));
    };
    // The status comes from the claim as it was drawn, that is, from before the write. Taking it
    // from a later read would compare the new status with itself.
    auto acting = guarded(tab, host.act(std::move(write), QStringLiteral("Claim updated"),
                                          movedOnCheck(host, QStringLiteral("the claim's change"), id, QStringLiteral("status"),
                                                       J(claim)["status"].str(), false)));
    // False leaves the text in place, so a refused action can be tried again without retyping.
    const bool done = co_await std::move(acting);
    // Done: the text served this action and must not ride along with the next one.
    if (done && field)
        field->setText(QString());
}

// Follows the pattern of the claims view without a filter. A missing array means the reply is not
// there yet, an empty one that there are no disputes; the two must stay apart, or loading would
// read as "No disputes."
QWidget *_disputesView(FinanceHost &host)
{
    WebKit &kit = host.kit();
    const std::optional<json::array> &disputes = host.disputes();
    if (!disputes)
        return waiting(host);
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    if (disputes->empty()) {
        layout->addWidget(named(kitText(QStringLiteral("No disputes."), TextRole::Hint), QStringLiteral("noDisputes")));
        layout->addStretch(1);
        return page;
    }
    for (const json::value &each : *disputes) {
        // as_object() below needs an object, so an entry of another kind is passed over and the
        // rest are still shown.
        if (!each.is_object())
            continue;
        const json::object &dispute = each.as_object();
        const J d(dispute);
        const QString id = d["id"].str();
        QWidget *inner = column(6);
        QVBoxLayout *in = columnOf(inner);
        in->addWidget(headerRow(disputeHeader(dispute), d["status"].str()));
        in->addWidget(named(kitText(d["reason"].str(), TextRole::Body), QStringLiteral("disputeReason")));
        if (d["resolutionNotes"].has())
            in->addWidget(named(kitText(QStringLiteral("Resolution: ") + d["resolutionNotes"].str(), TextRole::Note), QStringLiteral("resolutionLine")));
        const auto actions = disputeActions(d["status"].str());
        if (!actions.isEmpty()) {
            // resolve() reads the notes under this same "d" key.
            QList<QWidget *> row{rowField(host, QStringLiteral("d") + id, QStringLiteral("disputeField"), QStringLiteral("Resolution notes"), 280)};
            // `status` is the one the decision leads to, not the dispute's present one, which is
            // shown in the header's badge.
            for (const auto &[status, label] : actions) {
                // The dispute is copied with its version, so the decision and its check refer to
                // what was on screen. Of the decisions offered, RESOLVED alone is drawn as the
                // primary button.
                QPushButton *b = kit.btn(label, [&host, dispute, status] { spawn(host.kit().screen(), resolve(host, dispute, status)); },
                                         {.primary = status == QLatin1String("RESOLVED")});
                b->setObjectName(QStringLiteral("dispute-") + status);
                row << b;
            }
            in->addWidget(flowRow(row, 8, 6));
        }
        layout->addWidget(card(inner, QStringLiteral("dispute-") + id));
    }
    layout->addStretch(1);
    return page;
}

// Works like claimAction(), but the check compares the dispute's version instead of its status and
// reads the disputes list, as the final true asks.
QCoro::Task<void> resolve(FinanceHost &host, json::object dispute, QString status)
{
    QWidget *tab = host.kit().screen();
    const QString id = J(dispute)["id"].str();
    // The notes are read at once, before anything is awaited, so later typing does not reach this
    // request.
    const json::object body = disputeBody(dispute, status, host.nc(QStringLiteral("d") + id)->text());
    WebKit *kit = &host.kit();
    Action write = [kit, id, body] {
        return discarded(kit->call(QStringLiteral("POST"), ApiPath("/api/network/finance/disputes/{}/resolve", id), json::value(body)));
    };
    auto acting = guarded(tab, host.act(std::move(write), QStringLiteral("Dispute updated"),
                                          movedOnCheck(host, QStringLiteral("the dispute's change"), id, QStringLiteral("version"),
                                                       J(dispute)["version"].str(), true)));
    // The result is not used: nothing has to be emptied after a success, as the notes stay.
    co_await std::move(acting);
}

// Lays out three lists of one reply in a fixed order: referrals without a financial record,
// settlement mismatches, then the remaining rows. Only the first kind has a button; the other two
// are plain lines.
QWidget *_exceptionsView(FinanceHost &host)
{
    WebKit &kit = host.kit();
    const std::optional<json::object> &exceptions = host.exceptionsReply();
    if (!exceptions)
        return waiting(host);
    const J reply(*exceptions);
    QWidget *page = column(8);
    QVBoxLayout *layout = columnOf(page);
    layout->addWidget(named(kitText(QStringLiteral("Exceptions are listed for a person to review. Nothing here is corrected automatically."),
                                    TextRole::Note),
                            QStringLiteral("exceptionsNote")));
    for (const json::object &entry : jl(reply["unattributed"].value())) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(named(kitText(unattributedLine(entry), TextRole::Value), QStringLiteral("unattributedLine")), 1);
        // Copied out for the button, which may be pressed after the loop's entry is gone.
        const QString referral = J(entry)["referralId"].str();
        QPushButton *again = kit.btn(QStringLiteral("Retry"), [&host, referral] { spawn(host.kit().screen(), retry(host, referral)); });
        again->setObjectName(QStringLiteral("retry-") + referral);
        h->addWidget(again, 0, Qt::AlignTop);
        layout->addWidget(row);
    }
    for (const json::object &entry : jl(reply["settlementMismatches"].value()))
        layout->addWidget(named(kitText(mismatchLine(entry), TextRole::Error), QStringLiteral("mismatchLine")));
    for (const json::object &entry : jl(reply["rows"].value()))
        layout->addWidget(named(kitText(exceptionRowLine(entry), TextRole::Value), QStringLiteral("exceptionLine")));
    // Judged from the whole reply and not from one list, so the hint comes after the three loops.
    if (noExceptions(*exceptions))
        layout->addWidget(named(kitText(QStringLiteral("No exceptions."), TextRole::Hint), QStringLiteral("noExceptions")));
    layout->addStretch(1);
    return page;
}

// The referral in the path says which record is meant, so the body is an empty object.
QCoro::Task<void> retry(FinanceHost &host, QString referralId)
{
    QWidget *tab = host.kit().screen();
    WebKit *kit = &host.kit();
    Action write = [kit, referralId] {
        return discarded(kit->call(QStringLiteral("POST"), ApiPath("/api/network/finance/referrals/{}/attribute", referralId),
                                   json::value(json::object())));
    };
    // After an answer that did not arrive: the referral no longer listed as without a record.
    WriteCheck check;
    check.what = QStringLiteral("the financial record");
    // Works the other way round from movedOnCheck(): here it is absence from the list that means
    // success. A failed read must therefore return none, because treating it as an empty list
    // would report a record that may not exist.
    check.find = [tab = QPointer<QWidget>(tab), kit, referralId]() -> QCoro::Task<std::optional<bool>> {
        if (!tab)
            co_return std::nullopt;
        auto reading = outcome(tab.data(), kit->call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/exceptions?exceptionsOnly=true"))));
        Outcome<json::object> got = co_await std::move(reading);
        if (!got.value)
            co_return std::nullopt;
        // With "R1" retried, a list that still holds "R1" gives false, and one that holds just
        // "R2", or nothing, gives true.
        for (const json::object &entry : jl(J(*got.value)["unattributed"].value()))
            if (J(entry)["referralId"].str() == referralId)
                co_return false;
        co_return true;
    };
    auto acting = guarded(tab, host.act(std::move(write), QStringLiteral("Financial record created"), std::move(check)));
    co_await std::move(acting);
}

// Ties each view's key to its drawing function. The keys are plain strings, so a changed one must
// also change wherever the view is asked for.
void registerViews()
{
    setFinanceView(QStringLiteral("claims"), [](FinanceHost &host) { return _claimsView(host); });
    setFinanceView(QStringLiteral("disputes"), [](FinanceHost &host) { return _disputesView(host); });
    setFinanceView(QStringLiteral("exceptions"), [](FinanceHost &host) { return _exceptionsView(host); });
}

} // namespace FinanceClaimsDisputes
