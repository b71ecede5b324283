// The console's decisions on single records: medicines and image submissions of the marketplace,
// exceptions and cases of the network documentation, compliance assignment rules; and the header
// actions that disconnect the search console and process renewals.
#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_actions.h"
#include "screens/platform/platform_screen.h"

#include <QLabel>

namespace {

QString text(const json::object &row, const char *key) { return J(row)[key].str(); }

// The record of a list reply whose id is `id`; none when it is not listed.
std::optional<json::object> listed(const json::object &reply, const QString &id)
{
    // The first match is returned as a copy, so it stays usable after the reply is gone.
    for (const json::object &r : Platform::_list(reply))
        if (text(r, "id") == id)
            return r;
    return std::nullopt;
}

// A judge of a list read back: whether the record `id` is in the state `done` asks for; none when
// it is not listed.
std::function<std::optional<bool>(const json::object &)> recordIs(QString id, std::function<bool(const json::object &)> done)
{
    // Both values are captured by copy, since the judge is used after the call that made it has
    // returned. "Not listed" stays apart from "listed, but not in that state".
    return [id, done](const json::object &reply) -> std::optional<bool> {
        const std::optional<json::object> r = listed(reply, id);
        return r ? std::optional<bool>(done(*r)) : std::nullopt;
    };
}

// Only an explicit false counts, as a boolean or as the text "false". A record without "active" is
// taken as not suspended, so it gets the Suspend button.
bool suspended(const json::object &medicine)
{
    const json::value *active = jf(medicine, "active");
    return active && ((active->is_bool() && !active->get_bool()) || (active->is_string() && active->get_string() == "false"));
}

bool recalled(const json::object &medicine) { return J(medicine)["recalledAt"].has(); }

} // namespace

// ---- Marketplace --------------------------------------------------------------------------------

std::optional<CellButtons> PlatformActions::marketplaceRowActions(const QString &tabTitle, const json::object &row)
{
    // Built for every row of lists of thousands: each button keeps the id alone and works out
    // its request when pressed.
    const QString id = text(row, "id");
    // Four buttons for a medicine: Edit and History on every row, and between them one of each
    // pair, Suspend or Reinstate and Recall or Clear recall, chosen by the row's state when the
    // list is built.
    if (tabTitle == QLatin1String("Medicines")) {
        CellButtons buttons;
        buttons.reserve(4);
        // The record is looked up at the press, so the editor gets what the page holds then.
        // Nothing happens when no editor is set or the record is no longer shown.
        buttons << CellButton{.text = QStringLiteral("Edit"), .onPress = [this, id] {
                                  if (!editMedicine)
                                      return;
                                  if (const std::optional<json::object> medicine = shownRecord(id))
                                      editMedicine(*medicine);
                              }};
        if (suspended(row))
            buttons << CellButton{.text = QStringLiteral("Reinstate"), .onPress = [this, id] { spawn(m_host.page(), reinstateMedicine(id)); }};
        else
            buttons << CellButton{.text = QStringLiteral("Suspend"), .onPress = [this, id] { spawn(m_host.page(), suspendMedicine(id)); }};
        if (!recalled(row))
            buttons << CellButton{.text = QStringLiteral("Recall"), .color = KitColors::red,
                                  .onPress = [this, id] { spawn(m_host.page(), recallMedicine(id, true)); }};
        else
            buttons << CellButton{.text = QStringLiteral("Clear recall"), .onPress = [this, id] { spawn(m_host.page(), recallMedicine(id, false)); }};
        buttons << CellButton{.text = QStringLiteral("History"), .onPress = [this, id] { spawn(m_host.page(), medicineHistory(id)); }};
        return buttons;
    }
    if (tabTitle == QLatin1String("Image submissions")) {
        // A decided submission gives an empty set of buttons, while a tab that is not handled here
        // gives no value at all; the two are different answers. The letter case of the status does
        // not matter.
        if (text(row, "status").toUpper() != QLatin1String("PENDING"))
            return CellButtons();
        return CellButtons{CellButton{.text = QStringLiteral("Approve"), .onPress = [this, id] { spawn(m_host.page(), decideImage(id, true)); }},
                           CellButton{.text = QStringLiteral("Reject"), .color = KitColors::red,
                                      .onPress = [this, id] { spawn(m_host.page(), decideImage(id, false)); }}};
    }
    return std::nullopt;
}

// Searches the reply the page holds now, without a request. None when there is no reply yet, when
// it has no list, or when the id is not in it. The result is a copy, so a later reload does not
// touch it.
std::optional<json::object> PlatformActions::shownRecord(const QString &id) const
{
    const std::optional<json::object> &reply = m_host.reply();
    const std::optional<QString> key = reply ? Platform::listKey(*reply) : std::nullopt;
    if (!key)
        return std::nullopt;
    for (const json::object &r : J(*reply)[*key].objects())
        if (text(r, "id") == id)
            return r;
    return std::nullopt;
}

// Sent at once, without asking for a reason, unlike suspendMedicine. The read-back passes when the
// record is listed and `suspended` no longer holds for it.
QCoro::Task<void> PlatformActions::reinstateMedicine(QString id)
{
    co_await sendAndReload(QStringLiteral("PATCH"), ApiPath("/api/network/pharmacy/medicines/{}", id), jobject({{"active", true}}),
                           QStringLiteral("Medicine reinstated."),
                           readListBack(QStringLiteral("the reinstatement"), ApiPath("/api/network/pharmacy/medicines"),
                                        recordIs(id, [](const json::object &m) { return !suspended(m); })));
}

QCoro::Task<void> PlatformActions::suspendMedicine(QString id)
{
    auto asking = guarded(m_host.page(), askReason(QStringLiteral("Reason for suspending this medicine (shown in its history)")));
    const std::optional<QString> reason = co_await std::move(asking);
    // A cancelled prompt and an empty reason both end here, before anything is sent.
    if (!reason || reason->isEmpty())
        co_return;
    co_await sendAndReload(QStringLiteral("PATCH"), ApiPath("/api/network/pharmacy/medicines/{}", id),
                           jobject({{"active", false}, {"statusReason", *reason}}), QStringLiteral("Medicine suspended."),
                           readListBack(QStringLiteral("the suspension"), ApiPath("/api/network/pharmacy/medicines"), recordIs(id, suspended)));
}

// Both directions use the same address and are told apart by the body: clearing sends "recalled":
// false, recalling sends only the reason. Clearing asks nothing; recalling needs a reason first.
QCoro::Task<void> PlatformActions::recallMedicine(QString id, bool recall)
{
    if (!recall) {
        co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/network/pharmacy/medicines/{}/recall", id), jobject({{"recalled", false}}),
                               QStringLiteral("Recall cleared."),
                               readListBack(QStringLiteral("the cleared recall"), ApiPath("/api/network/pharmacy/medicines"),
                                            recordIs(id, [](const json::object &m) { return !recalled(m); })));
        co_return;
    }
    auto asking = guarded(m_host.page(), askReason(QStringLiteral("Recall reason")));
    const std::optional<QString> reason = co_await std::move(asking);
    // Without a reason there is no recall: neither the request nor the read-back takes place.
    if (!reason || reason->isEmpty())
        co_return;
    // Judged by "recalledAt" in the list, the same field that chooses between Recall and Clear
    // recall on the row.
    co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/network/pharmacy/medicines/{}/recall", id), jobject({{"reason", *reason}}),
                           QStringLiteral("Medicine recalled."),
                           readListBack(QStringLiteral("the recall"), ApiPath("/api/network/pharmacy/medicines"), recordIs(id, recalled)));
}

QCoro::Task<void> PlatformActions::decideImage(QString id, bool approve)
{
    json::object body{{"approve", approve}};
    // Only a rejection asks for a reason, and it is dropped altogether if none is given. An
    // approval goes out with the "approve" field alone.
    if (!approve) {
        auto asking = guarded(m_host.page(), askReason(QStringLiteral("Reason for rejecting the image")));
        const std::optional<QString> reason = co_await std::move(asking);
        if (!reason || reason->isEmpty())
            co_return;
        // Qt's text is UTF-16 and the JSON library takes UTF-8, which toStdString delivers.
        body["reason"] = reason->toStdString();
    }
    // The read-back asks only whether the submission has left PENDING, so one judge serves
    // approval and rejection alike.
    co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/network/pharmacy/image-submissions/{}/decision", id), body,
                           approve ? QStringLiteral("Image approved.") : QStringLiteral("Image rejected."),
                           readListBack(QStringLiteral("the decision"), ApiPath("/api/network/pharmacy/image-submissions"),
                                        recordIs(id, [](const json::object &r) { return text(r, "status").toUpper() != QLatin1String("PENDING"); })));
}

// Only reads, so there is no read-back and no reload. A failure is shown as a toast and no dialog
// opens.
QCoro::Task<void> PlatformActions::medicineHistory(QString id)
{
    WebKit &kit = m_host.kit();
    auto reading = outcome(m_host.page(), kit.call(QStringLiteral("GET"), ApiPath("/api/network/pharmacy/medicines/{}/history", id)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        kit.toast(failureText(got.failure));
        co_return;
    }
    co_await showText(QStringLiteral("History"), _pretty(json::value(*got.value)), QStringLiteral("historyText"));
}

// ---- Network documentation ------------------------------------------------------------------------

std::optional<CellButtons> PlatformActions::netDocRowActions(const QString &tabTitle, const json::object &row)
{
    // Compared exactly, without the change of case that the image submissions get.
    const QString status = text(row, "status");
    const bool exception = tabTitle == QLatin1String("Exceptions");
    // Exactly "PENDING" for an exception (another spelling is not a decision waiting); a case
    // open or under review.
    if (exception ? status != QLatin1String("PENDING")
                  : tabTitle != QLatin1String("Cases") || (status != QLatin1String("OPEN") && status != QLatin1String("UNDER_REVIEW")))
        return std::nullopt;
    const QString id = text(row, "id");
    // Takes `id` by reference because it is used only within this call; the inner lambda copies
    // it, since the button lives on after `id` is gone.
    const auto decision = [this, &id](QString label, std::optional<QColor> color, Review review) {
        return CellButton{.text = label, .color = color, .onPress = [this, id, review] { spawn(m_host.page(), reviewWithNote(id, review)); }};
    };
    // An exception is decided one way or the other. A case can be closed straight from OPEN, or
    // marked as under review first.
    if (exception)
        return CellButtons{decision(QStringLiteral("Approve"), std::nullopt, Review::ApproveException),
                           decision(QStringLiteral("Reject"), KitColors::red, Review::RejectException)};
    return CellButtons{decision(QStringLiteral("Under review"), std::nullopt, Review::CaseUnderReview),
                       decision(QStringLiteral("Close"), std::nullopt, Review::CloseCase)};
}

// One path for all four decisions: ask for the note, derive the field, its value and the message
// from `review`, then send to the address of exceptions or of cases.
QCoro::Task<void> PlatformActions::reviewWithNote(QString id, Review review)
{
    auto asking = guarded(m_host.page(), askReason(QStringLiteral("Review note (at least 5 characters)")));
    const std::optional<QString> note = co_await std::move(asking);
    // A shorter note ends the action without a word, as a cancelled prompt does.
    if (!note || note->size() < 5)
        co_return;
    const bool exception = review == Review::ApproveException || review == Review::RejectException;
    // An exception is answered with a "decision", a case with a "status": rejecting sends
    // {"decision": "REJECT", "note": ...}, closing a case sends {"status": "CLOSED_REVIEWED",
    // "note": ...}.
    const char *key = exception ? "decision" : "status";
    // The last branch takes whatever is not named above it. A new Review value needs its own
    // branch here, in the message below and in `exception`, or it would be sent as the closing of
    // a case.
    const char *value = review == Review::ApproveException  ? "APPROVE"
                        : review == Review::RejectException ? "REJECT"
                        : review == Review::CaseUnderReview ? "UNDER_REVIEW"
                                                            : "CLOSED_REVIEWED";
    const QString done = review == Review::ApproveException  ? QStringLiteral("Exception approved")
                         : review == Review::RejectException ? QStringLiteral("Exception rejected")
                         : review == Review::CaseUnderReview ? QStringLiteral("Case marked under review")
                                                             : QStringLiteral("Case closed");
    json::object body{{key, value}, {"note", note->toStdString()}};
    // Read back: an exception no longer pending, a case in the status sent.
    if (exception) {
        // Any status other than PENDING passes, whether the exception was approved or rejected.
        co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/network-documentation/exceptions/{}/review", id), body, done,
                               readListBack(QStringLiteral("the decision"), ApiPath("/api/network-documentation/exceptions"),
                                            recordIs(id, [](const json::object &r) { return text(r, "status") != QLatin1String("PENDING"); })));
        co_return;
    }
    // For a case the word sent is also the status expected back, so both come from the same value
    // and cannot drift apart.
    const QString wanted = QString::fromLatin1(value);
    co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/network-documentation/cases/{}/review", id), body, done,
                           readListBack(QStringLiteral("the review"), ApiPath("/api/network-documentation/cases"),
                                        recordIs(id, [wanted](const json::object &r) { return text(r, "status") == wanted; })));
}

// ---- Compliance ---------------------------------------------------------------------------------

std::optional<CellButtons> PlatformActions::complianceRowActions(const QString &tabTitle, const json::object &row)
{
    // Rows of other tabs get no value. On this tab each row has buttons: an active rule can only
    // be deactivated, and any other activation gives Activate and Delete, so a rule has to be
    // switched off before Delete appears.
    if (tabTitle != QLatin1String("Assignment rules"))
        return std::nullopt;
    const QString id = text(row, "id");
    // Each at once, without a question: a rule is switched back as easily.
    if (text(row, "activation") == QLatin1String("ACTIVE"))
        return CellButtons{CellButton{.text = QStringLiteral("Deactivate"), .onPress = [this, id] { spawn(m_host.page(), switchRule(id, false)); }}};
    return CellButtons{CellButton{.text = QStringLiteral("Activate"), .onPress = [this, id] { spawn(m_host.page(), switchRule(id, true)); }},
                       CellButton{.text = QStringLiteral("Delete"), .color = KitColors::red, .onPress = [this, id] { spawn(m_host.page(), deleteRule(id)); }}};
}

QCoro::Task<void> PlatformActions::switchRule(QString id, bool on)
{
    // One judge for both directions: it asks whether "is ACTIVE" equals what was wanted. With `on`
    // false, every activation other than ACTIVE passes; a rule that is not listed gives no answer.
    const auto judge = recordIs(id, [on](const json::object &r) { return (text(r, "activation") == QLatin1String("ACTIVE")) == on; });
    if (on)
        co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/compliance/assignment-rules/{}/activate", id), json::object(),
                               QStringLiteral("Rule activated for new registrations only."),
                               readListBack(QStringLiteral("the activation"), ApiPath("/api/compliance/assignment-rules"), judge));
    else
        co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/compliance/assignment-rules/{}/deactivate", id), json::object(),
                               QStringLiteral("Rule deactivated."),
                               readListBack(QStringLiteral("the deactivation"), ApiPath("/api/compliance/assignment-rules"), judge));
}

// There is no record to send, so the body is left out, unlike the empty object that switchRule
// posts.
QCoro::Task<void> PlatformActions::deleteRule(QString id)
{
    co_await sendAndReload(QStringLiteral("DELETE"), ApiPath("/api/compliance/assignment-rules/{}", id), std::nullopt, QStringLiteral("Rule deleted."),
                           readListBack(QStringLiteral("the deletion"), ApiPath("/api/compliance/assignment-rules"),
                                        [id](const json::object &reply) { return std::optional<bool>(!listed(reply, id)); }));
}

// ---- Header actions -------------------------------------------------------------------------------

QCoro::Task<void> PlatformActions::disconnectSearchConsole()
{
    WebKit &kit = m_host.kit();
    // Builds the dialog's content when asked. The callback it is handed goes unused, since there
    // is only a fixed text. `kit` refers to the host's own object, so the capture does not hang on
    // this function's variable.
    auto body = [&kit](std::function<void()>) -> QWidget * {
        QLabel *text = kit.lbl(QStringLiteral("Connecting again has to be done on the website (Google sends you back to the website)."));
        text->setWordWrap(true);
        return text;
    };
    Action disconnect = [this]() -> QCoro::Task<void> {
        // Only the name of the write is given here, with no list to read back as the other actions
        // have.
        return sendAndReload(QStringLiteral("DELETE"), ApiPath("/api/platform/seo/gsc/connection"), std::nullopt, QStringLiteral("Disconnected"),
                             WriteCheck{.what = QStringLiteral("the disconnection")});
    };
    co_await guarded(m_host.page(), kit.dialog(QStringLiteral("Disconnect Google Search Console?"), body, QStringLiteral("Disconnect"), disconnect,
                                               {.destructive = true, .awaitAction = true}));
}

QCoro::Task<void> PlatformActions::processRenewals()
{
    WebKit &kit = m_host.kit();
    // At once; its toast names how many were reminded, and a failure its message alone.
    auto sending = outcome(m_host.page(), kit.call(QStringLiteral("POST"), ApiPath("/api/compliance/assignment-renewals/process"),
                                                   json::value(json::object())));
    Outcome<json::object> got = co_await std::move(sending);
    // A failure ends here, so the page is reloaded only after a successful run.
    if (!got.value) {
        kit.toast(failureText(got.failure));
        co_return;
    }
    // The number is cut to a whole one, so that it is written without decimals.
    kit.toast(QStringLiteral("Reminders sent: ") + QString::number(qint64(jn(jf(*got.value, "reminded")))));
    co_await guarded(m_host.page(), m_host._load());
}
