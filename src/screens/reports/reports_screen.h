// Reports: the reports the user's role may run as chips; a site, a period (with presets) and, for
// staff activity, a staff member and an activity; "Load Report" draws the reply as figure tiles,
// ranked bar lists and tables, which export as CSV, a PDF or a printed page. Writes nothing.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/reports/report_catalogue.h"

#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

class Chip;
class MessageBar;
class QComboBox;
class QLabel;
class QVBoxLayout;

class ReportsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ReportsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);
    ~ReportsScreen() override;

    // ---- State, as shown ------------------------------------------------------------------
    const std::optional<QString> &_error() const { return m_error; }
    const Records &_sites() const { return m_sites; }
    const QString &_site() const { return m_site; }
    const QString &_org() const { return m_org; }
    const QString &_tab() const { return m_tab; }
    const QString &_subTab() const { return m_subTab; }
    const QString &_search() const { return m_search; }
    const QString &_userFilter() const { return m_userFilter; }
    const QString &_typeFilter() const { return m_typeFilter; }
    const QString &_from() const { return m_from; }
    const QString &_to() const { return m_to; }
    const Records &_staff() const { return m_staff; }
    const std::optional<json::object> &_data() const { return m_data; }
    bool _loading() const { return m_loading; }
    int _page() const { return m_page; }

    QList<const Reports::_Rep *> _visible() const;
    const Reports::_Rep *_rep() const;
    QString _title() const;
    QString _siteName() const;

    // ---- Actions ---------------------------------------------------------------------------
    void _selectTab(const QString &key, const QDateTime &now = QDateTime::currentDateTime());
    void _selectSubTab(const QString &key);
    void _chooseSite(const QString &siteId);
    void _preset(const QString &value, const QDateTime &now = QDateTime::currentDateTime());
    void _theaterPreset(const QString &label, const QDateTime &now = QDateTime::currentDateTime());
    void _setPeriod(const QString &from, const QString &to);
    void _setSearch(const QString &text);
    QCoro::Task<void> _load(int page = 1);
    QCoro::Task<void> _loadStaff();
    QCoro::Task<void> _pickDate(bool isFrom);
    // The report as export rows (what is shown; the whole of a searchable table).
    Rows _tableRows() const;
    // What the shown report's exports are named after: its title, and the period it was loaded for.
    QString _fileBase() const;
    void _exportCsv();

private:
    QCoro::Task<void> _init();
    void redraw();
    void redrawHeader();
    void redrawFilters();
    void redrawBody();
    void rebuildFigures();
    void applySearch();
    QWidget *_filters(const Reports::_Rep &report);
    QWidget *_exportBar();
    QWidget *statGrid();
    QWidget *_secView(int index);
    QWidget *_staffActivity();

    std::optional<QString> m_role;
    std::optional<QString> m_error;
    Records m_sites;
    QString m_site;
    QString m_org;
    QString m_tab;
    QString m_subTab;
    QString m_search;
    QString m_userFilter = QStringLiteral("all");
    QString m_typeFilter = QStringLiteral("all");
    QString m_from;
    QString m_to;
    Records m_staff;
    std::optional<json::object> m_data;
    bool m_loading = false;
    int m_page = 1;

    // What the shown reply was loaded for: its exports are named after this period and filters,
    // whatever the pickers say by now.
    struct Loaded
    {
        Reports::PathArgs args;
        QString userFilter;
        QString typeFilter;
    };
    std::optional<Loaded> m_loaded;
    // A reply applies only while its report and site are still chosen and no newer load started.
    LoadTicket m_loads;
    int m_loadsStarted = 0;
    LoadTicket m_staffLoads;

    // The tiles and cards of the shown reply and sub-tab, built once for both.
    QList<Reports::_Stat> m_stats;
    struct Card;
    QList<std::shared_ptr<Card>> m_cards;

    MessageBar *m_messageBar = nullptr;
    QWidget *m_siteBox = nullptr;
    QComboBox *m_siteChoice = nullptr;
    QList<Chip *> m_chips;
    QWidget *m_chipRow = nullptr;
    QVBoxLayout *m_filterHolder = nullptr;
    QVBoxLayout *m_subTabHolder = nullptr;
    QVBoxLayout *m_bodyHolder = nullptr;
};
