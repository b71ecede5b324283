// The audit trail: every recorded action, filtered and paged 50 at a time, with each entry's
// changed fields and context, the shown page exported as CSV or a printed page and the whole
// filtered log as the backend's CSV; the "Staff Report" tab (audit_staff_report.cpp) and the
// supervisor check. Managers only; writes nothing but the supervisor check.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/audit/audit_rules.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
class Spinner;
class WebTabs;

class AuditScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AuditScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~AuditScreen() override;

    // ---- State, as shown ------------------------------------------------------------------
    int _tab() const { return m_tab; }
    const std::optional<QString> &_error() const { return m_error; }
    const Records &_users() const { return m_users; }
    const Records &_sites() const { return m_sites; }
    const Records &_logs() const { return m_logs; }
    int _total() const { return m_total; }
    int _page() const { return m_page; }
    bool _loading() const { return m_loading; }
    const std::optional<QString> &_expanded() const { return m_expanded; }
    const AuditRules::Filters &_filters() const { return m_filters; }
    const Records &_srRows() const { return *m_srRows; }
    const std::optional<json::object> &_srStaff() const { return m_srStaff; }
    bool _srLoading() const { return m_srLoading; }
    const std::optional<QString> &_srExpanded() const { return m_srExpanded; }

    // ---- Actions ---------------------------------------------------------------------------
    void _selectTab(int index);
    QCoro::Task<void> _load(int page);
    void _clear();
    QCoro::Task<void> _serverCsv();
    Rows _exportRows() const;
    void _toggle(const QString &id);
    QCoro::Task<void> _runStaffReport();
    Rows _srExport() const;
    void _srToggle(const QString &id);
    QCoro::Task<void> _verifySupervisor();

Q_SIGNALS:
    void loaded(); // a log page or a staff report was applied

private:
    QCoro::Task<void> init();
    // A date field: the label over the value ("—" when empty) and "Pick", which sets it.
    QWidget *dateField(const QString &label, const QString &name, std::function<QString()> value,
                       std::function<void(const QString &)> set);
    // A grey label over a control of a fixed width.
    QWidget *labelled(const QString &label, QWidget *control, int width = 200);
    void buildFilters();
    void renderLog();
    QWidget *entryRow(const json::object &entry);
    QWidget *entryDetail(const json::object &entry, bool logStyle);
    // The staff report tab (audit_staff_report.cpp).
    QWidget *staffReportPage();
    void renderStaffReport();
    RecordsTable *staffActionsTable();
    void showStaffActions();      // the table takes the report's rows
    void showStaffActionDetail(); // the open action's detail under the list

    int m_tab = 0;
    std::optional<QString> m_error;
    Records m_users, m_sites, m_logs;
    int m_total = 0;
    int m_page = 1;
    bool m_loading = false;
    std::optional<QString> m_expanded;
    AuditRules::Filters m_filters;
    LoadTicket m_loads;

    QString m_srUserId, m_srFrom, m_srTo;
    // Shared with the actions table, which shows its places: a report of thousands is not copied.
    SharedRecords m_srRows = std::make_shared<const Records>();
    std::optional<json::object> m_srStaff;
    std::optional<QString> m_srExpanded;
    bool m_srLoading = false;
    LoadTicket m_srLoads;

    MessageBar *m_messageBar;
    WebTabs *m_tabs;
    QWidget *m_logPage, *m_reportPage;
    QVBoxLayout *m_filterSlot;
    TextField *m_search;
    QWidget *m_exportRow;
    QLabel *m_countLine;
    Spinner *m_spinner;
    QVBoxLayout *m_entries;
    QLabel *m_empty;
    QWidget *m_pager;
    QLabel *m_pageLine;
    QPushButton *m_previous, *m_next;
    // Staff report.
    QVBoxLayout *m_srControls;
    QPushButton *m_srRun = nullptr, *m_srCsv = nullptr, *m_srPdf = nullptr;
    QProgressBar *m_srProgress;
    QVBoxLayout *m_srSummary;
    QWidget *m_srList;
    QLabel *m_srEmpty;
    RecordsTable *m_srTable;
    QVBoxLayout *m_srDetail;
};
