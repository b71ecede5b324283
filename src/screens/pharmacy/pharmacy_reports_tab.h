// The pharmacy workspace's reports tab: inventory consumption over a date range (filtered,
// counted and exported) and the dispensing summary of a period.
#pragma once

#include "core/common.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;
class RecordsTable;

class PharmacyReports : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacyReports(DesktopApi *api, QWidget *parent = nullptr);

    // The local calendar date of a moment as "YYYY-MM-DD".
    static QString _isoDay(const QDateTime &at);

    int selectedTab() const { return m_tab; }
    void selectTab(int index);
    bool isBusy() const { return m_running > 0; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<json::object> &consumption() const { return m_consumption; }
    const std::optional<json::object> &dispensing() const { return m_dispensing; }
    QString from() const { return m_from; }
    QString to() const { return m_to; }
    void setDates(const QString &from, const QString &to);
    void setCustomDates(const QString &from, const QString &to);
    void setSearch(const QString &text);
    void setCategory(const QString &category);
    QString period() const { return m_period; }
    void setPeriod(const QString &period);

    QCoro::Task<void> _load();

    // The consumption rows that pass the search and the category, in reply order.
    Records _filtered() const;
    // "ALL", then the reply's categories in order of first appearance.
    QStringList categories() const;
    // The export's title and subtitle: the dates the shown report was loaded for.
    QString exportTitle() const;
    QString exportSubtitle() const;
    Rows exportRows() const;
    static QString periodLabel(const QString &period);
    // "MILD: 2 · SEVERE: 1", or "No ADRs".
    static QString adrCaption(const json::object &summary);

private:
    QCoro::Task<bool> _ensureSite();
    // The report a load of `tab` shows, asked for with what the load fixed when it started.
    QCoro::Task<json::object> fetch(int tab, QString from, QString to, QString period, QString customFrom, QString customTo);
    QCoro::Task<void> pick(int which);
    void redraw();
    void applyFilter();
    QWidget *_inventory();
    QWidget *_dispensing();
    QWidget *_kpi(const QString &label, const QString &value, const QString &caption);

    std::optional<QString> m_error;
    int m_tab = 0;
    QString m_siteId;
    QString m_period = QStringLiteral("month");
    QString m_category = QStringLiteral("ALL");
    QString m_search;
    QString m_from;
    QString m_to;
    QString m_customFrom;
    QString m_customTo;
    std::optional<json::object> m_consumption;
    std::optional<json::object> m_dispensing;
    // The dates the shown consumption report was loaded for.
    QString m_loadedFrom;
    QString m_loadedTo;
    int m_running = 0;
    LoadTicket m_consumptionLoads;
    LoadTicket m_dispensingLoads;

    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
    TextField *m_searchField = nullptr;
    RecordsTable *m_table = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_noRows = nullptr;
};
