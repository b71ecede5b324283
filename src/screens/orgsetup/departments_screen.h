// The departments of a chosen site, the specialties filed under departments, and which staff work
// in each department. A user's set of departments is always read just before it is written whole.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

class QComboBox;
class QVBoxLayout;

class DepartmentsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit DepartmentsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~DepartmentsScreen() override;

    void chooseSite(const QString &siteId);
    void setTab(int tab);
    void setSpecialtyFilter(const QString &departmentId);

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadDeptUsers(QString departmentId);
    QCoro::Task<void> departmentForm(std::optional<json::object> department);
    QCoro::Task<void> specialtyForm(std::optional<json::object> specialty);
    QCoro::Task<void> deleteDepartment(json::object department);
    QCoro::Task<void> deleteSpecialty(json::object specialty);
    QCoro::Task<void> _assign();
    QCoro::Task<void> _unassign(json::object member);

    // A department's name by its id, compared as JSON values (the kit's lookup); "—" when none.
    QString departmentName(const json::value *id) const;

    const Records &departments() const { return m_departments; }
    const Records &specialties() const { return m_specialties; }
    const Records &members() const { return m_members; }
    const QString &selectedDepartment() const { return m_selectedDept; }
    // The chosen department's own id value; null when none is chosen.
    const json::value *selectedDepartmentId() const;
    const QString &organizationId() const { return m_orgId; }
    int tab() const { return m_tab; }

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _loadSpecs();
    QString _siteName() const;
    void render();
    QWidget *departmentsTab();
    QWidget *specialtiesTab();
    QWidget *assignmentsTab();
    QWidget *activeBadge(const json::object &record);

    Records m_sites;
    Records m_departments;
    Records m_specialties;
    Records m_staff;
    Records m_members;
    QString m_siteId;
    QString m_orgId;
    QString m_filter;
    QString m_selectedDept;
    int m_tab = 0;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    LoadTicket m_memberLoads;

    QComboBox *m_sitePicker = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
};
