// The shifts tab group's other three tabs, one view per instance: the active alerts with a day's
// handover notes, coverage against its rules, and the 30-day attendance report.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/staff/staff_rules.h"

#include <QWidget>

class QTimer;
class QVBoxLayout;

class ShiftsIntelligenceScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ShiftsIntelligenceScreen(DesktopApi *api, const QString &section, const QString &key, QWidget *parent = nullptr);
    ~ShiftsIntelligenceScreen() override;

    QCoro::Task<void> _load();
    QCoro::Task<void> _ruleForm();
    QCoro::Task<void> alertAction(QString id, bool resolve);
    QCoro::Task<void> deleteRule(QString id);

    static constexpr int kRefreshMs = 30000;

Q_SIGNALS:
    void loadEnded();

private:
    void render();
    void alertsView(QVBoxLayout *column);
    void coverageView(QVBoxLayout *column);
    void attendanceView(QVBoxLayout *column);

    QString m_section;
    std::optional<QString> m_error;
    bool m_loaded = false;
    Records m_alerts, m_notes;
    QString m_handoverDate;
    std::vector<staffrules::CoverageRow> m_coverage;
    Records m_rules, m_types, m_sites, m_departments, m_report;
    LoadTicket m_loads;

    QTimer *m_timer = nullptr;
    MessageBar *m_messageBar;
    QVBoxLayout *m_holder;
    QWidget *m_body = nullptr;
};
