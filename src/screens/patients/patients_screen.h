// The patient register: search the clinic's patients on the backend (by text and five filters),
// register and edit patients, open a visit for one, and read the selected patient's profile.
// Administrators also see the organisation's totals per site and the monthly registrations.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/patients/patient_profile_tabs.h"

#include <QPointer>

#include <memory>
#include <QDateTime>
#include <QWidget>

class KitChart;

class QComboBox;
class QLabel;
class QTimer;
class QVBoxLayout;
class RecordsTable;

class PatientsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    PatientsScreen(DesktopApi *api, QString role, QWidget *parent = nullptr);
    ~PatientsScreen() override;

    static bool isAdmin(const QString &role);
    // The search's query for the text and filters; a filter at "All" adds nothing.
    struct Filters
    {
        QString site = QStringLiteral("all");
        QString gender = QStringLiteral("All");
        QString insurance = QStringLiteral("All");
        QString email = QStringLiteral("All");
        QString phone = QStringLiteral("All");
    };
    static Query searchQuery(const QString &text, const Filters &filters);

    // What the tests read.
    const Records &patients() const { return m_patients; }
    qint64 total() const { return m_total; }
    const Records &insurers() const { return m_insurers; }
    const Records &accounts() const { return m_accounts; }
    const Records &sites() const { return m_sites; }
    const Records &siteCounts() const { return m_siteCounts; }
    const Records &trendPoints() const { return m_trendPoints; }
    const Records &departments() const { return m_departments; }
    PatientProfileTabs *profile() const { return m_profile; }

    void setSearchText(const QString &text); // as if typed: searches after the pause
    void setFilters(const Filters &filters); // searches at once
    void select(const json::object &patient);
    std::optional<json::object> selected() const { return m_selected; }

private:
    QCoro::Task<void> _search();
    QCoro::Task<void> _loadAdmin();
    QCoro::Task<void> loadInsurers();
    QCoro::Task<void> loadAccounts();
    QCoro::Task<void> editPatient(std::optional<json::object> patient);
    QCoro::Task<void> savePatient(std::optional<QString> id, json::object body);
    QCoro::Task<void> sendPatient(std::optional<QString> id, json::object body, std::shared_ptr<json::object> saved);
    // After a registration or change whose answer did not arrive: whether the record as sent is
    // there (a new one registered since `sentAt`).
    QCoro::Task<std::optional<bool>> findPatient(std::optional<QString> id, json::object body, QDateTime sentAt);
    QCoro::Task<void> newVisit(json::object patient);
    void buildPage();
    void showList();
    void showDetails();
    void clearSelection();
    void showAdmin();
    void showFilters();

    QString m_role;
    QString m_text;
    Filters m_filters;
    Records m_patients;
    qint64 m_total = 0;
    std::optional<QString> m_message;
    std::optional<json::object> m_selected;
    Records m_insurers, m_accounts, m_sites, m_siteCounts, m_trendPoints, m_trendSites, m_departments;
    LoadTicket m_searches;
    BusyGuard m_saving;

    QTimer *m_pause = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_totalLine = nullptr;
    QLabel *m_messageLine = nullptr;
    QWidget *m_filterRow = nullptr;
    QVBoxLayout *m_filterHolder = nullptr;
    RecordsTable *m_table = nullptr;
    QVBoxLayout *m_adminHolder = nullptr;
    QWidget *m_adminBody = nullptr;
    QVBoxLayout *m_detailsHolder = nullptr;
    QWidget *m_details = nullptr;
    QPointer<PatientProfileTabs> m_profile;
};
