// The site's critical-result alert rules: critical limits per laboratory parameter with their
// named-reviewer approval, the escalation time, the approval of imaging alerts, and the open
// alerts, acknowledged here with a note.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class CriticalResultsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit CriticalResultsScreen(DesktopApi *api, QWidget *parent = nullptr);

    const Records &limits() const { return m_limits; }
    const Records &alerts() const { return m_alerts; }
    void reload();

private:
    QCoro::Task<void> load();
    // One write at a time, with its success toast; a reload after it succeeds. The write buttons
    // are disabled while one is on its way, and a second press (a double click) sends nothing.
    QCoro::Task<void> write(Action send, QString done, std::function<void()> onSuccess);
    void rebuild();
    // The reviewer name and reason fields of a limit (by id) or of the imaging approval ("img").
    QPair<TextField *, TextField *> reviewer(const QString &key);
    TextField *noteField(const QString &alertId);

    Records m_limits;
    Records m_alerts;
    std::optional<json::object> m_settings;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    BusyGuard m_writing;

    TextField *m_parameter = nullptr;
    TextField *m_unit = nullptr;
    TextField *m_low = nullptr;
    TextField *m_high = nullptr;
    TextField *m_minutes = nullptr;
    QHash<QString, QPair<QPointer<TextField>, QPointer<TextField>>> m_reviewers;
    QHash<QString, QPointer<TextField>> m_notes;

    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
