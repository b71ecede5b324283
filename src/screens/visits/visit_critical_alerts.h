// The visit's critical result alerts under the header: open ones red with a note and
// "Acknowledge", the rest grey. Loads at once and then on every tick of its refresh period; the
// note fields live as long as the banner, so a note being typed survives the refreshes.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/visits/visit_panel.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <chrono>

class QTimer;
class QVBoxLayout;

class VisitCriticalAlerts : public VisitPanel, public WebKit
{
    Q_OBJECT
public:
    VisitCriticalAlerts(DesktopApi *api, QString visitId, std::chrono::milliseconds period = std::chrono::seconds(60));

    QCoro::Task<void> _load();
    QCoro::Task<void> acknowledge(QString alertId);
    const Records &alerts() const { return m_alerts; }
    TextField *noteField(const QString &alertId) const { return m_notes.value(alertId); }

private:
    void render();
    QWidget *alertCard(const json::object &alert);

    QString m_visitId;
    Records m_alerts;
    QHash<QString, QPointer<TextField>> m_notes;
    QWidget *m_stash = nullptr; // holds the note fields while no card shows them
    QWidget *m_view = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QTimer *m_timer = nullptr;
    LoadTicket m_loads;
    BusyGuard m_acknowledging;
};
