// The equipment register of a site with its maintenance schedule; its shift reports and equipment
// requests tabs are in shift_reports_screen.cpp.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

struct Column;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

class EquipmentScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    EquipmentScreen(DesktopApi *api, const QString &role, QWidget *parent = nullptr);
    ~EquipmentScreen() override;

    static bool manages(const QString &role);
    // The register's filter: lower-cased, untrimmed text inside the joined fields.
    static bool matches(const json::object &equipment, const QString &search);
    QString equipmentName(const json::value *id) const;

    QCoro::Task<void> load();
    QCoro::Task<void> addEquipment();
    QCoro::Task<void> scheduleMaintenance();
    QCoro::Task<void> completeMaintenance(QString id);
    QCoro::Task<void> submitShiftReport();
    QCoro::Task<void> newRequest();
    QCoro::Task<void> decide(QString id, bool approve);

Q_SIGNALS:
    void loaded(); // a load's lists are shown

private:
    // formDialog, then the submit through run() and a load on success; nothing when cancelled.
    QCoro::Task<void> form(QString title, QStringList labels, std::function<json::object(const QHash<QString, QString> &)> body,
                           std::function<QCoro::Task<json::object>(json::value)> send, QString successText);
    static Column badgeColumn(const QString &header, const char *key, bool spaced);
    static Column textColumn(const QString &header, const char *key, int flex = 2, bool bold = false);
    void selectTab(int index);
    void render();
    void filter();
    // A tab's add button, on the right above its table.
    QPushButton *addButton(QVBoxLayout *column, const QString &label, const char *name, std::function<void()> onPress);
    // The shift reports and equipment requests tabs (shift_reports_screen.cpp).
    QVBoxLayout *reportsPage();
    QVBoxLayout *requestsPage();

    QString m_role;
    bool m_manages;
    int m_tab = 0;
    QString m_siteId;
    std::optional<QString> m_message;
    SharedRecords m_equipment = std::make_shared<const Records>();
    // Per piece of equipment, in m_equipment's order: what the search looks in; and each id's name.
    std::vector<QString> m_equipmentTexts;
    QHash<QString, QString> m_equipmentNames;
    Records m_maintenance, m_reports, m_requests;
    LoadTicket m_loads;
    BusyGuard m_deciding; // an approval, rejection or completion pressed twice is sent once

    MessageBar *m_messageBar;
    WebTabs *m_tabs;
    QList<QWidget *> m_pages;
    TextField *m_search;
    RecordsTable *m_register, *m_schedule, *m_reportsTable, *m_requestsTable;
    QLabel *m_noEquipment, *m_noMaintenance, *m_noReports, *m_noRequests;
    QPushButton *m_scheduleButton = nullptr;
};
