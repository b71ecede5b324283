// The radiology department's imaging inbox: the site's imaging requests by status, one request's
// detail, scheduling, marking done and the written report with its critical finding.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDate>
#include <QTime>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class MessageBar;

class RadiologyScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit RadiologyScreen(DesktopApi *api, QWidget *parent = nullptr);

    // The schedule body's time: the local day and time in UTC, "2025-03-05T06:00:00.000Z".
    static QString scheduledFor(QDate day, QTime time);
    // The report body: the text as typed, the flag, and the finding only when flagged.
    static json::object reportBody(const QString &text, bool critical, const QString &finding);

    const Records &requests() const { return *m_requests; }
    const std::optional<json::object> &selected() const { return m_selected; }
    void openRequest(const QString &id);
    void setFilter(const QString &status);
    // Sends the schedule for a day and time already chosen (the pickers' second half).
    void scheduleAt(QDate day, QTime time);

private:
    QCoro::Task<void> init();
    QCoro::Task<void> load();
    QCoro::Task<void> detail(QString id);
    QCoro::Task<void> schedule();
    QCoro::Task<void> sendSchedule(QDate day, QTime time);
    QCoro::Task<void> markDone();
    QCoro::Task<void> report();
    QCoro::Task<void> refreshBoth();
    QCoro::Task<bool> act(Action action, QString done);
    void rebuild();
    QWidget *listView();
    QWidget *detailView(const json::object &request);

    SharedRecords m_requests = std::make_shared<const Records>();
    QString m_filter = QStringLiteral("ALL");
    bool m_listLoading = false;
    bool m_detailLoading = false;
    std::optional<json::object> m_selected;
    std::optional<QString> m_siteId;
    std::optional<QString> m_message;
    bool m_messageDone = false; // the message says a step succeeded, not that one failed
    // Only the newest inbox load and the newest detail are applied: a late reply for another
    // request must never take the screen (a report would go to the wrong study).
    LoadTicket m_loads;
    LoadTicket m_details;
    BusyGuard m_marking; // a second "Mark Done" while the first is on its way sends nothing

    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
