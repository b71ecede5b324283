// The live service-level monitor: the site's running trackers grouped by department, each with
// how much of its target time it has used, breached and warned ones marked. Reloads every 30 s.
#pragma once

#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;
class QVBoxLayout;

class SlaLiveScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit SlaLiveScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~SlaLiveScreen() override;

    // What a tracker's card shows, worked out from its record.
    struct Derived
    {
        double elapsed = 0;
        double target = 0;
        double remaining = 0;
        bool breached = false;
        bool warned = false;
        QColor colour;
        double progress = 1;
        QString title;
        QString line; // "12 of 30 min · 18 min left" or "… · overdue"
    };
    static Derived derive(const json::object &tracker);
    // The group a tracker belongs to: its department, else its entity type, else "".
    static QString groupOf(const json::object &tracker);

    QTimer *refreshTimer() const { return m_timer; }

private:
    QCoro::Task<void> load();
    void render();

    std::optional<QString> m_error;
    Records m_trackers;
    bool m_loading = true;
    LoadTicket m_loads;
    QTimer *m_timer;
    MessageBar *m_messageBar;
    QVBoxLayout *m_content;
};
