#include "screens/visits/visit_critical_alerts.h"

#include "kit/keep_focus.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/visits/visit_panel_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace visitpanel;

VisitCriticalAlerts::VisitCriticalAlerts(DesktopApi *api, QString visitId, std::chrono::milliseconds period)
    : VisitPanel(api, QStringLiteral("alerts") + visitId), WebKit(this, api), m_visitId(std::move(visitId))
{
    m_stash = new QWidget(this);
    m_stash->hide();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // A child of the banner: it stops when the banner goes.
    m_timer = new QTimer(this);
    m_timer->setInterval(period);
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(this, _load()); });
    m_timer->start();
    render();
    spawn(this, _load());
}

QCoro::Task<void> VisitCriticalAlerts::_load()
{
    // A tick does not wait for the load before it; only the newest load's reply is applied, so an
    // older reply arriving late cannot show an acknowledged alert as open again.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/critical-alerts/by-visit/{}", m_visitId)));
    const Outcome<json::object> read = co_await std::move(reading);
    // A failed load changes nothing; the next tick tries again.
    if (!read.value || !m_loads.isNewest(ticket))
        co_return;
    m_alerts = rows(*read.value);
    render();
}

QCoro::Task<void> VisitCriticalAlerts::acknowledge(QString alertId)
{
    std::optional<BusyGuard::Hold> hold = m_acknowledging.tryHold();
    if (!hold)
        co_return;
    const TextField *field = m_notes.value(alertId);
    const QString note = field ? field->text() : QString();
    auto sending = guarded(this, run([this, alertId, note]() -> QCoro::Task<void> {
        return [](VisitCriticalAlerts *self, QString id, QString text) -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/critical-alerts/{}/acknowledge", id),
                                json::value(json::object{{"note", text.toStdString()}}));
        }(this, alertId, note);
    }, QStringLiteral("Acknowledged")));
    if (co_await std::move(sending)) {
        auto reloading = guarded(this, _load());
        co_await std::move(reloading);
    }
}

void VisitCriticalAlerts::render()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    for (const QPointer<TextField> &field : std::as_const(m_notes))
        if (field)
            field->setParent(m_stash);
    auto *view = new QWidget;
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // No alerts: the banner takes no room at all.
    if (!m_alerts.empty())
        col->setContentsMargins(0, 8, 0, 0);
    for (const json::object &alert : m_alerts)
        col->addWidget(alertCard(alert));
    m_layout->addWidget(view);
    view->show(); // at once, not on the layout's later show: the focus goes back to a note in it
    if (m_view) {
        // Later: the render may come from a signal of a widget inside the old view.
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
}

QWidget *VisitCriticalAlerts::alertCard(const json::object &alert)
{
    const J a(alert);
    const QString id = a["id"].str();
    const QString status = a["status"].str();
    const bool open = status == QLatin1String("OPEN");
    QFrame *card = tonedPanel(open ? QStringLiteral("alert") : QStringLiteral("settled"), 6);
    card->setObjectName(QStringLiteral("alert:") + id);
    QVBoxLayout *col = columnOf(card);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *mark = new QLabel;
    mark->setObjectName(open ? QStringLiteral("alertOpenMark") : QStringLiteral("alertDoneMark"));
    mark->setPixmap(KitIcons::icon(open ? Icon::Alert : Icon::Check, open ? KitColors::red : KitColors::moneyPaid).pixmap(18, 18));
    head->addWidget(mark);
    head->addWidget(toneBadge(QStringLiteral("Critical"), KitColors::Tones::alarm));
    head->addWidget(kitText(a["parameter"].str(), TextRole::ListTitle));
    if (open && a["escalatedAt"].has()) {
        QLabel *escalated = toneBadge(QStringLiteral("Escalated to medical director"), KitColors::Tones::flag);
        escalated->setObjectName(QStringLiteral("escalated"));
        head->addWidget(escalated);
    }
    if (status == QLatin1String("ACKNOWLEDGED")) {
        QLabel *done = kitText(QStringLiteral("Acknowledged"), TextRole::Hint);
        done->setObjectName(QStringLiteral("acknowledgedMark"));
        head->addWidget(done);
    }
    head->addStretch(1);
    col->addLayout(head);
    QLabel *detail = kitText(a["detail"].str(), TextRole::Body);
    detail->setWordWrap(true);
    col->addWidget(detail);

    if (open) {
        QPointer<TextField> &note = m_notes[id];
        if (!note) {
            note = tf({.hint = QStringLiteral("What was done (optional)"), .width = 320});
            note->setObjectName(QStringLiteral("alertNote"));
        }
        auto *act = new QHBoxLayout;
        act->setSpacing(8);
        act->addWidget(note);
        auto *button = btn(QStringLiteral("Acknowledge"), [this, id] { spawn(this, acknowledge(id)); }, {.primary = true});
        button->setObjectName(QStringLiteral("acknowledge"));
        m_acknowledging.add(button);
        act->addWidget(button);
        act->addStretch(1);
        col->addLayout(act);
    }
    return card;
}
