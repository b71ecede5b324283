// Two staff screens of the front desk: walk-in requests (a pharmacy sale, laboratory tests or
// imaging scans raised without a consultation; the invoice goes to the cashier) and the equipment
// register with its maintenance schedule, the shift reports and the equipment requests.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

class SelfRequestScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    enum class Kind
    {
        Pharmacy,
        Lab,
        Radiology,
    };

    SelfRequestScreen(DesktopApi *api, const QString &role, QWidget *parent = nullptr);
    ~SelfRequestScreen() override;

    // The kinds a role may raise, in tab order.
    static QList<Kind> kindsFor(const QString &role);
    // Dosage "a x b" (x, X or *) times days; 0 when the dosage does not follow that pattern.
    static int quantity(const QString &dosage, int days);
    // A pharmacy line's item: name, price (selling, else unit, else "0") and the first batch of the
    // item with stock above zero ("" when none).
    static void pickItem(json::object &line, const QString &itemId, const Records &items, const Records &inventory);
    static json::object newLine(Kind kind);

    Kind kind() const;
    bool ready() const;
    json::object requestBody() const;

    QCoro::Task<void> load();
    QCoro::Task<void> find();
    QCoro::Task<void> submit();

Q_SIGNALS:
    void loaded(); // a load's lists are shown

private:
    bool patientOk() const;
    Records services() const; // the catalogue's services of the current kind
    void selectTab(int index);
    void setDosage(json::object &line, const QString &text);
    void setDays(json::object &line, const QString &text);
    QWidget *lineRow(Records *list, size_t index, bool drugsOnly);
    void rebuildPatient();
    void rebuildLines();
    void rebuildDrugs();
    void refresh(); // the derived texts and Submit's state, without rebuilding rows
    void renderRecent();

    QString m_role;
    QList<Kind> m_kinds;
    int m_tab = 0;
    QString m_siteId;
    std::optional<QString> m_message;
    Records m_recent, m_items, m_inventory, m_catalogue, m_results;
    std::optional<json::object> m_patient;
    bool m_newPatient = false;
    Records m_lines, m_drugs;
    LoadTicket m_loads;
    BusyGuard m_submitting;

    MessageBar *m_messageBar;
    WebTabs *m_tabs = nullptr;
    QVBoxLayout *m_patientBox;
    TextField *m_search, *m_firstName, *m_lastName, *m_phone;
    QVBoxLayout *m_linesBox;
    QPushButton *m_addLine, *m_submit;
    QWidget *m_drugsCard;
    QPushButton *m_drugsToggle;
    QVBoxLayout *m_drugsBox;
    QLabel *m_noRecent;
    RecordsTable *m_recentTable;
};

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
    void selectTab(int index);
    void render();
    void filter();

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
