// The prescription queue tab of the pharmacy workspace: the site's open prescription items grouped
// by visit ("Pending"), and the processed ones with filters, trends and export ("Dispensed History").
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class MessageBar;
class RecordsTable;
class QProgressBar;
class QVBoxLayout;
class WebTabs;

class PharmacyRxQueue : public QWidget, public WebKit
{
    Q_OBJECT
public:
    PharmacyRxQueue(DesktopApi *api, QString role, QWidget *parent = nullptr);

    // ---- State, as the tests read it --------------------------------------------------------
    bool historyView() const { return m_historyView; }
    void showHistory(bool history);
    std::optional<int> dayWindow() const { return m_window; }
    void setDayWindow(std::optional<int> days);
    const std::optional<QString> &siteId() const { return m_siteId; }
    const Records &pendingList() const { return m_pending; }
    const Records &historyList() const { return *m_historyList; }
    bool isLoading() const { return m_loading; }
    bool isBooted() const { return m_booted; }

    // History filters.
    QString statusFilter() const { return m_status; }
    void setStatusFilter(const QString &status);
    void setReasonFilter(const QString &reason) { m_reason = reason; }
    void setSiteOverrideFilter(const QString &value);
    void setSourceFilter(const QString &value);
    void setDates(const QString &from, const QString &to);

    QCoro::Task<void> _boot();
    QCoro::Task<void> _loadPending();
    QCoro::Task<void> _loadHistory();

    // ---- Pure readers -------------------------------------------------------------------------
    Query _q() const;
    // "Doctor" when absent; else "Dr. " and the name without one leading "Dr"/"Dr." title.
    static QString _drToName(const json::value *name);
    static bool canRestore(const QString &role);
    bool _canRestore() const { return canRestore(m_role); }
    static bool _imported(const json::object &item);
    // The stock badge's text for a pending item: "Out of stock", "<n> in stock", or empty (no badge).
    QString stockBadgeText(const json::object &item) const;
    // The "date_from" value for a window of `days` before `now`: UTC with milliseconds and "Z".
    static QString dateFrom(int days, const QDateTime &now);
    // The edit dialog's body from its field texts.
    static json::object editBody(const QString &drugName, const QString &dosage, const QString &frequency,
                                 const QString &duration, const QString &quantity, const QString &unitPrice,
                                 const QString &notes);
    static QString bulkText(int count);
    // The history list after the client filters.
    Records shownHistory() const;
    Rows historyExportRows() const;
    // The export subtitle of the history as loaded: the dates of the load it came from.
    QString historySubtitle() const;
    struct Trend
    {
        QString label;
        int count = 0;
        int percent = 0;
    };
    // The top cancellation reasons of the whole history list, and their total.
    static QList<Trend> trends(const Records &history, int *total = nullptr);
    static json::object returnBody(const json::object &item, const QString &quantity, const QString &reason);
    static json::object adrBody(const json::object &item, const QString &description, const QString &severity,
                                const QString &actionTaken, bool flag);

private:
    void redraw();
    QWidget *pendingView();
    QWidget *historyViewWidget();
    RecordsTable *pendingTable(Records listed);
    // Stock by lower-cased item name, worked out once per drawing.
    struct StockLookup
    {
        QHash<QString, QString> idByName;
        QHash<QString, Decimal> onHand;
    };
    StockLookup stockLookup() const;
    static QString stockText(const StockLookup &lookup, const json::object &item);
    // Where the history rows passing the client filters are in the loaded list.
    std::vector<int> shownHistoryRows() const;
    RecordsTable *historyTable(std::vector<int> shown);
    QString historySubtitle(size_t shown) const;
    QWidget *trendCard();
    QCoro::Task<void> _post(QString id, QString action, QString successText);
    QCoro::Task<void> _dispense(QString id);
    QCoro::Task<void> _edit(json::object item);
    QCoro::Task<void> _cancel(QString id);
    QCoro::Task<void> _bulk(int count);
    QCoro::Task<void> _return(json::object item);
    QCoro::Task<void> _adr(json::object item);
    QCoro::Task<void> _pickDate(bool from);
    // Runs an item's write under the guard, keeping its buttons off meanwhile.
    bool startItemWork(const QString &id);
    void endItemWork(const QString &id);

    QString m_role;
    std::optional<QString> m_error;
    std::optional<QString> m_siteId;
    bool m_historyView = false;
    bool m_loading = false;
    bool m_booted = false;
    std::optional<int> m_window = 30;
    Records m_pending;
    SharedRecords m_historyList = std::make_shared<const Records>();
    Records m_catalogue;
    Records m_batches;
    QString m_from;
    QString m_to;
    QString m_status = QStringLiteral("ALL");
    QString m_reason;
    QString m_siteOverride = QStringLiteral("ALL");
    QString m_source = QStringLiteral("ALL");
    // The dates the shown history was loaded for (the export names these).
    QString m_loadedFrom;
    QString m_loadedTo;

    LoadTicket m_pendingLoads;
    LoadTicket m_historyLoads;
    int m_running = 0;
    BusyGuard m_acting;
    QSet<QString> m_busyItems;
    bool m_bulkBusy = false;

    QVBoxLayout *m_page = nullptr;
    MessageBar *m_messageBar = nullptr;
    WebTabs *m_tabs = nullptr;
    QWidget *m_body = nullptr;
    TextField *m_reasonField = nullptr;
};
