// The returns review tab.
#include "screens/pharmacy/pharmacy_returns_tab.h"
#include "screens/pharmacy/pharmacy_rx_parts.h"


#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
using namespace rxparts;

// The title, the status filter and the message bar are added once and stay; redraw replaces only
// the cards below them. The bar must exist before the first redraw, which writes to it. From then
// on each change runs through the members: a load fills m_returns, redraw makes the cards from it,
// and a card's buttons lead to _process, directly for Accept and through the dialog of _reject for
// Reject.
PharmacyReturns::PharmacyReturns(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    m_page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    head->addWidget(webTitle(QStringLiteral("Pharmacy Returns"), QStringLiteral("Review return requests for dispensed medication")), 1);
    QComboBox *status = dd(m_status, {{QStringLiteral("PENDING"), QStringLiteral("Pending")},
                                      {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted")},
                                      {QStringLiteral("REJECTED"), QStringLiteral("Rejected")}},
                           [this](std::optional<QString> v) { if (v) setStatusFilter(*v); });
    status->setObjectName(QStringLiteral("statusFilter"));
    status->setFixedWidth(160);
    head->addWidget(status, 0, Qt::AlignTop);
    m_page->addLayout(head);
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    redraw();
    spawn(this, _load());
}

// A role that is not in the list still sees the cards, but card leaves out the Accept and Reject
// buttons.
bool PharmacyReturns::mayDecide(const QString &role) { return kRestoreRoles.contains(role); }

void PharmacyReturns::setStatusFilter(const QString &status)
{
    // Choosing the current status again keeps the rows and sends no request.
    if (status == m_status)
        return;
    m_status = status;
    // The rows of another status never stay on show with their buttons while this one loads.
    m_returns.clear();
    redraw();
    spawn(this, _load());
}

// Fetches the returns of the chosen status. m_status is read before the first suspension, so a
// later change of the filter does not alter a request that is under way.
QCoro::Task<void> PharmacyReturns::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    auto load = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/pharmacy/returns"),
                                   Query().add(QStringLiteral("status"), m_status)));
    Outcome<json::object> got = co_await std::move(load);
    // An overtaken load leaves without touching m_loading, because the newer load set it too and
    // will clear it. Clearing it here would hide the progress bar while that one is still waiting.
    if (!m_loads.isNewest(ticket))
        co_return;
    applyRows(std::move(got), m_returns, m_message);
    m_loading = false;
    redraw();
}

void PharmacyReturns::redraw()
{
    m_messageBar->setMessage(m_message);
    // The status is put into the sentence in lower case: PENDING gives "No pending returns."
    QLabel *empty = center(QStringLiteral("No ") + m_status.toLower() + QStringLiteral(" returns."));
    empty->setObjectName(QStringLiteral("emptyReturns"));
    QWidget *view = cardsView(10, m_loading ? thinProgress(0) : nullptr, empty, m_returns,
                              [this](const json::object &request) { return card(request); }, true);
    m_body = swapView(m_page, m_body, view, 1);
}

// Builds one return's card from its row. The id is copied into the button handlers because the row
// belongs to m_returns, which the next load replaces.
QWidget *PharmacyReturns::card(const json::object &request)
{
    const QString id = J(request)["id"].str();
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(14, 10, 14, 10);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    // The name comes from "drugName", else from "itemName", else the card just says "Item".
    QString name = J(request)["drugName"].has() ? J(request)["drugName"].str()
                   : J(request)["itemName"].has() ? J(request)["itemName"].str()
                                                  : QStringLiteral("Item");
    auto *line1 = new QHBoxLayout;
    line1->addWidget(kitText(clipText(name), TextRole::Value));
    line1->addWidget(statusBadge(J(request)["status"].str()));
    line1->addStretch(1);
    left->addLayout(line1);
    QLabel *detail = grey(J(request)["patientName"].str() + QStringLiteral(" · Qty returned: ") + J(request)["quantityReturned"].str()
                          + QStringLiteral(" · ") + jd(jf(request, "createdAt"), true));
    detail->setObjectName(QStringLiteral("detail"));
    left->addWidget(detail);
    left->addWidget(grey(QStringLiteral("Reason: ") + J(request)["reason"].str()));
    if (J(request)["processedNotes"].has())
        left->addWidget(grey(QStringLiteral("Notes: ") + J(request)["processedNotes"].str()));
    row->addLayout(left, 1);
    // The row's own status counts here, not the filter, so a return that has been decided gets no
    // buttons.
    if (J(request)["status"].str() == QLatin1String("PENDING") && mayDecide(m_role)) {
        // Each redraw makes new buttons, so their disabled state cannot live in the widgets. It is
        // derived from m_busy every time.
        const bool busy = m_busy.contains(id);
        QPushButton *accept = btn(QStringLiteral("Accept"), [this, id] {
            spawn(this, _process(id, QStringLiteral("ACCEPTED"), std::nullopt));
        }, BtnOptions{.primary = true});
        accept->setObjectName(QStringLiteral("accept"));
        QPushButton *reject = btn(QStringLiteral("Reject"), [this, id] { spawn(this, _reject(id)); },
                                  BtnOptions{.color = KitColors::red});
        reject->setObjectName(QStringLiteral("reject"));
        for (QPushButton *b : {accept, reject}) {
            b->setEnabled(!busy);
            row->addWidget(b, 0, Qt::AlignTop);
        }
    }
    QFrame *frame = webCard(inner);
    frame->setObjectName(QStringLiteral("return:") + id);
    return frame;
}

QCoro::Task<void> PharmacyReturns::_process(QString id, QString status, std::optional<QString> processedNotes)
{
    // One decision per return: its buttons stay off until the reload after it (accepting puts
    // the stock back, so twice would count it twice).
    if (m_busy.contains(id))
        co_return;
    // The id is entered before the first await, so a second click finds it even while the request
    // is still being sent.
    m_busy.insert(id);
    redraw();
    json::object body{{"status", status.toStdString()}};
    // Accepting passes no notes and the field is then left out of the body. A rejection sends its
    // reason here, which the card later shows under "Notes".
    if (processedNotes)
        body["processedNotes"] = processedNotes->toStdString();
    auto sent = guarded(this, run([this, id, body]() -> QCoro::Task<void> {
        auto patching = call(QStringLiteral("PATCH"), ApiPath("/api/pharmacy/returns/{}", id), json::value(body));
        co_await std::move(patching);
    }, status == QLatin1String("ACCEPTED") ? QStringLiteral("Return accepted") : QStringLiteral("Return rejected")));
    const bool ok = co_await std::move(sent);
    // Only a successful decision reloads the list. After a failure the row stays, and its buttons
    // come back on below for another try.
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
    // This runs after success and failure alike; an id left in the set would keep that return's
    // buttons off. It comes after the awaited reload, so the old row is not clickable in between.
    m_busy.remove(id);
    redraw();
}

// Asks for a reason and then hands over to _process. The text field is made here and not in the
// dialog's body, so the typed text survives when the body is built again. It is held by a QPointer
// because a parent widget may delete it first.
QCoro::Task<void> PharmacyReturns::_reject(QString id)
{
    QPointer<TextField> reason = tf(TfOptions{.lines = 3});
    reason->setObjectName(QStringLiteral("rejectReason"));
    BodyBuilder body = [this, reason](std::function<void()> redrawDialog) -> QWidget * {
        // The body can be built more than once, and the "wired" property makes sure the signal is
        // connected only the first time. Otherwise each rebuild would add a connection, and one
        // keystroke would redraw the dialog several times.
        if (reason && !reason->property("wired").toBool()) {
            reason->setProperty("wired", true);
            connect(reason.data(), &TextField::textChanged, reason.data(), [redrawDialog] { redrawDialog(); });
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lbl(QStringLiteral("Reason for rejection *")));
        if (reason)
            layout->addWidget(reason);
        return box;
    };
    Action confirm = [this, reason, id]() -> QCoro::Task<void> {
        // The reason is read before anything is awaited, while the field still exists.
        const QString text = reason ? reason->text().trimmed() : QString();
        auto processing = guarded(this, _process(id, QStringLiteral("REJECTED"), text));
        co_await std::move(processing);
    };
    // The Reject button needs a reason that is more than blanks: three spaces trim to nothing and
    // leave it off.
    auto shown = guarded(this, dialog(QStringLiteral("Reject Return"), body, QStringLiteral("Reject"), confirm,
                                      DialogOptions{.destructive = true,
                                                    .enabled = [reason] { return reason && !reason->text().trimmed().isEmpty(); },
                                                    .awaitAction = true}));
    co_await std::move(shown);
    // A field inside another widget is deleted by that parent. One without a parent belongs to
    // nobody else and is deleted here, and if it is already gone the QPointer is null.
    if (reason && !reason->parentWidget())
        delete reason.data();
}
