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
    for (const json::object &r : Platform::_list(reply))
        if (text(r, "id") == id)
            return r;
    return std::nullopt;
}

// A judge of a list read back: whether the record `id` is in the state `done` asks for; none when
// it is not listed.
std::function<std::optional<bool>(const json::object &)> recordIs(QString id, std::function<bool(const json::object &)> done)
{
    return [id, done](const json::object &reply) -> std::optional<bool> {
        const std::optional<json::object> r = listed(reply, id);
        return r ? std::optional<bool>(done(*r)) : std::nullopt;
    };
}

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
    QWidget *page = m_host.page();
    const QString id = text(row, "id");
    const ApiPath list("/api/network/pharmacy/medicines");
    if (tabTitle == QLatin1String("Medicines")) {
        CellButtons buttons;
        buttons << CellButton{.text = QStringLiteral("Edit"), .onPress = [this, row] {
                                  if (editMedicine)
                                      editMedicine(row);
                              }};
        const ApiPath medicine("/api/network/pharmacy/medicines/{}", id);
        const ApiPath recall("/api/network/pharmacy/medicines/{}/recall", id);
        if (suspended(row)) {
            buttons << CellButton{.text = QStringLiteral("Reinstate"), .onPress = [this, page, medicine, list, id] {
                                      spawn(page, sendAndReload(QStringLiteral("PATCH"), medicine, jobject({{"active", true}}),
                                                                QStringLiteral("Medicine reinstated."),
                                                                readListBack(QStringLiteral("the reinstatement"), list,
                                                                             recordIs(id, [](const json::object &m) { return !suspended(m); }))));
                                  }};
        } else {
            buttons << CellButton{.text = QStringLiteral("Suspend"), .onPress = [this, page, medicine, list, id] {
                                      spawn(page, [](PlatformActions *self, ApiPath path, ApiPath list, QString id) -> QCoro::Task<void> {
                                          auto asking = guarded(self->m_host.page(),
                                                                self->askReason(QStringLiteral("Reason for suspending this medicine (shown in its history)")));
                                          const std::optional<QString> reason = co_await std::move(asking);
                                          if (!reason || reason->isEmpty())
                                              co_return;
                                          co_await self->sendAndReload(QStringLiteral("PATCH"), path, jobject({{"active", false}, {"statusReason", *reason}}),
                                                                       QStringLiteral("Medicine suspended."),
                                                                       self->readListBack(QStringLiteral("the suspension"), list, recordIs(id, suspended)));
                                      }(this, medicine, list, id));
                                  }};
        }
        if (!recalled(row)) {
            buttons << CellButton{.text = QStringLiteral("Recall"), .color = KitColors::red, .onPress = [this, page, recall, list, id] {
                                      spawn(page, [](PlatformActions *self, ApiPath path, ApiPath list, QString id) -> QCoro::Task<void> {
                                          auto asking = guarded(self->m_host.page(), self->askReason(QStringLiteral("Recall reason")));
                                          const std::optional<QString> reason = co_await std::move(asking);
                                          if (!reason || reason->isEmpty())
                                              co_return;
                                          co_await self->sendAndReload(QStringLiteral("POST"), path, jobject({{"reason", *reason}}),
                                                                       QStringLiteral("Medicine recalled."),
                                                                       self->readListBack(QStringLiteral("the recall"), list, recordIs(id, recalled)));
                                      }(this, recall, list, id));
                                  }};
        } else {
            buttons << CellButton{.text = QStringLiteral("Clear recall"), .onPress = [this, page, recall, list, id] {
                                      spawn(page, sendAndReload(QStringLiteral("POST"), recall, jobject({{"recalled", false}}),
                                                                QStringLiteral("Recall cleared."),
                                                                readListBack(QStringLiteral("the cleared recall"), list,
                                                                             recordIs(id, [](const json::object &m) { return !recalled(m); }))));
                                  }};
        }
        buttons << CellButton{.text = QStringLiteral("History"), .onPress = [this, page, id] { spawn(page, medicineHistory(id)); }};
        return buttons;
    }
    if (tabTitle == QLatin1String("Image submissions")) {
        if (text(row, "status").toUpper() != QLatin1String("PENDING"))
            return CellButtons();
        const ApiPath decision("/api/network/pharmacy/image-submissions/{}/decision", id);
        const ApiPath images("/api/network/pharmacy/image-submissions");
        const auto decided = [](const json::object &r) { return text(r, "status").toUpper() != QLatin1String("PENDING"); };
        return CellButtons{
            CellButton{.text = QStringLiteral("Approve"), .onPress = [this, page, decision, images, id, decided] {
                           spawn(page, sendAndReload(QStringLiteral("POST"), decision, jobject({{"approve", true}}), QStringLiteral("Image approved."),
                                                     readListBack(QStringLiteral("the decision"), images, recordIs(id, decided))));
                       }},
            CellButton{.text = QStringLiteral("Reject"), .color = KitColors::red, .onPress = [this, page, decision, images, id, decided] {
                           spawn(page, [](PlatformActions *self, ApiPath path, ApiPath list, QString id,
                                          std::function<bool(const json::object &)> decided) -> QCoro::Task<void> {
                               auto asking = guarded(self->m_host.page(), self->askReason(QStringLiteral("Reason for rejecting the image")));
                               const std::optional<QString> reason = co_await std::move(asking);
                               if (!reason || reason->isEmpty())
                                   co_return;
                               co_await self->sendAndReload(QStringLiteral("POST"), path, jobject({{"approve", false}, {"reason", *reason}}),
                                                            QStringLiteral("Image rejected."),
                                                            self->readListBack(QStringLiteral("the decision"), list, recordIs(id, decided)));
                           }(this, decision, images, id, decided));
                       }}};
    }
    return std::nullopt;
}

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
    QWidget *page = m_host.page();
    const QString id = text(row, "id");
    const QString status = text(row, "status");
    // One decision: the review note asked, then the request, then the tab again.
    const auto decision = [this, page](QString label, std::optional<QColor> color, ApiPath path, json::object body, QString done,
                                       WriteCheck check) {
        return CellButton{.text = label, .color = color, .onPress = [this, page, path, body, done, check] {
                              spawn(page, reviewWithNote(path, body, done, check));
                          }};
    };
    if (tabTitle == QLatin1String("Exceptions")) {
        // Exactly "PENDING": another spelling is not a decision waiting.
        if (status != QLatin1String("PENDING"))
            return std::nullopt;
        const ApiPath path("/api/network-documentation/exceptions/{}/review", id);
        const WriteCheck check = readListBack(QStringLiteral("the decision"), ApiPath("/api/network-documentation/exceptions"),
                                              recordIs(id, [](const json::object &r) { return text(r, "status") != QLatin1String("PENDING"); }));
        return CellButtons{decision(QStringLiteral("Approve"), std::nullopt, path, jobject({{"decision", "APPROVE"}}),
                                    QStringLiteral("Exception approved"), check),
                           decision(QStringLiteral("Reject"), KitColors::red, path, jobject({{"decision", "REJECT"}}),
                                    QStringLiteral("Exception rejected"), check)};
    }
    if (tabTitle == QLatin1String("Cases")) {
        if (status != QLatin1String("OPEN") && status != QLatin1String("UNDER_REVIEW"))
            return std::nullopt;
        const ApiPath path("/api/network-documentation/cases/{}/review", id);
        const auto checkFor = [this, id](const char *target) {
            const QString wanted = QString::fromLatin1(target);
            return readListBack(QStringLiteral("the review"), ApiPath("/api/network-documentation/cases"),
                                recordIs(id, [wanted](const json::object &r) { return text(r, "status") == wanted; }));
        };
        return CellButtons{decision(QStringLiteral("Under review"), std::nullopt, path, jobject({{"status", "UNDER_REVIEW"}}),
                                    QStringLiteral("Case marked under review"), checkFor("UNDER_REVIEW")),
                           decision(QStringLiteral("Close"), std::nullopt, path, jobject({{"status", "CLOSED_REVIEWED"}}),
                                    QStringLiteral("Case closed"), checkFor("CLOSED_REVIEWED"))};
    }
    return std::nullopt;
}

QCoro::Task<void> PlatformActions::reviewWithNote(ApiPath path, json::object body, QString successText, WriteCheck check)
{
    auto asking = guarded(m_host.page(), askReason(QStringLiteral("Review note (at least 5 characters)")));
    const std::optional<QString> note = co_await std::move(asking);
    // A shorter note ends the action without a word, as a cancelled prompt does.
    if (!note || note->size() < 5)
        co_return;
    body["note"] = note->toStdString();
    co_await sendAndReload(QStringLiteral("POST"), path, body, successText,
                           std::move(check));
}

// ---- Compliance ---------------------------------------------------------------------------------

std::optional<CellButtons> PlatformActions::complianceRowActions(const QString &tabTitle, const json::object &row)
{
    if (tabTitle != QLatin1String("Assignment rules"))
        return std::nullopt;
    QWidget *page = m_host.page();
    const QString id = text(row, "id");
    const ApiPath rules("/api/compliance/assignment-rules");
    const auto activeIs = [this, id, rules](bool on) {
        return readListBack(on ? QStringLiteral("the activation") : QStringLiteral("the deactivation"), rules,
                            recordIs(id, [on](const json::object &r) { return (text(r, "activation") == QLatin1String("ACTIVE")) == on; }));
    };
    // Each at once, without a question: a rule is switched back as easily.
    if (text(row, "activation") == QLatin1String("ACTIVE"))
        return CellButtons{CellButton{.text = QStringLiteral("Deactivate"), .onPress = [this, page, id, activeIs] {
            spawn(page, sendAndReload(QStringLiteral("POST"), ApiPath("/api/compliance/assignment-rules/{}/deactivate", id), json::object(),
                                      QStringLiteral("Rule deactivated."), activeIs(false)));
        }}};
    return CellButtons{
        CellButton{.text = QStringLiteral("Activate"), .onPress = [this, page, id, activeIs] {
                       spawn(page, sendAndReload(QStringLiteral("POST"), ApiPath("/api/compliance/assignment-rules/{}/activate", id), json::object(),
                                                 QStringLiteral("Rule activated for new registrations only."), activeIs(true)));
                   }},
        CellButton{.text = QStringLiteral("Delete"), .color = KitColors::red, .onPress = [this, page, id, rules] {
                       spawn(page, sendAndReload(QStringLiteral("DELETE"), ApiPath("/api/compliance/assignment-rules/{}", id), std::nullopt,
                                                 QStringLiteral("Rule deleted."),
                                                 readListBack(QStringLiteral("the deletion"), rules, [id](const json::object &reply) {
                                                     return std::optional<bool>(!listed(reply, id));
                                                 })));
                   }}};
}

// ---- Header actions -------------------------------------------------------------------------------

QCoro::Task<void> PlatformActions::disconnectSearchConsole()
{
    WebKit &kit = m_host.kit();
    auto body = [&kit](std::function<void()>) -> QWidget * {
        QLabel *text = kit.lbl(QStringLiteral("Connecting again has to be done on the website (Google sends you back to the website)."));
        text->setWordWrap(true);
        return text;
    };
    Action disconnect = [this]() -> QCoro::Task<void> {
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
    if (!got.value) {
        kit.toast(failureText(got.failure));
        co_return;
    }
    kit.toast(QStringLiteral("Reminders sent: ") + QString::number(qint64(jn(jf(*got.value, "reminded")))));
    co_await guarded(m_host.page(), m_host._load());
}
