// The appointment requests queue: the site's appointments by department and status, one in a
// detail view, and the four status moves (confirm, complete, cancel, no-show).
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;
class TableCard;

class AppointmentsQueueScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AppointmentsQueueScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~AppointmentsQueueScreen() override;

    // The fill and text of a status in the queue.
    static QPair<QColor, QColor> statusColors(const QString &status);

private:
    QCoro::Task<void> init();
    QCoro::Task<void> load();
    QCoro::Task<void> setStatus(QString status);
    void setMessage(std::optional<QString> message);
    void render();
    void renderDetail();
    void renderDepartments();

    std::optional<QString> m_message;
    // The last reply's rows, shown in place.
    SharedRecords m_appointments = std::make_shared<const Records>();
    Records m_departments;
    QString m_siteId;
    QString m_department = QStringLiteral("ALL");
    QString m_status = QStringLiteral("ALL");
    std::optional<json::object> m_selected;
    LoadTicket m_loads;
    BusyGuard m_moving; // one move at a time: a second press before the first answers sends nothing

    MessageBar *m_messageBar;
    QStackedWidget *m_views;
    QComboBox *m_departmentBox = nullptr;
    QWidget *m_filters;
    QLabel *m_count = nullptr;
    TableCard *m_list;
    QWidget *m_detail;
};
