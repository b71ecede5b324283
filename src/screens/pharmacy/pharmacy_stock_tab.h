// The pharmacy workspace's stock tab: the item catalogue with each item's stock on hand, the
// batches, the stock alerts; items defined, edited and deleted, stock received and a manual
// dispensation recorded.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QSet>
#include <QWidget>

class QLabel;
class RecordsTable;
class QVBoxLayout;

class PharmacyStock : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacyStock(DesktopApi *api, QWidget *parent = nullptr);

    const Records &items() const { return m_items; }
    const Records &batches() const { return m_batches; }
    int lowStockCount() const { return m_lowStock; }
    int expiringCount() const { return m_expiring; }
    const std::optional<QString> &error() const { return m_error; }
    void setSearch(const QString &text);
    void setShowEmpty(bool show);
    void toggleItem(const QString &id);

    QCoro::Task<void> _load();

    // 2 expired, 1 expiring within 90 days, 0 otherwise.
    static int _expState(const json::object &batch, const QDateTime &now);
    // Whole units on hand of an item: each batch's quantity truncated.
    qint64 onHand(const QString &itemId) const;
    // The on-hand figure's tone: "red" for 0, "amber" up to 10 (and below 0), "green" above.
    static QString onHandTone(qint64 total);
    bool passesSearch(const json::object &item) const;
    // The item dialog's body: ten texts.
    static json::object itemBody(const QStringList &texts, const QString &unit, const QString &type);

private:
    void redraw();
    void applySearch();
    RecordsTable *itemTable();
    QCoro::Task<void> _itemDlg(std::optional<json::object> item);
    QCoro::Task<void> _delItem(QString id);
    QCoro::Task<void> _receive();
    QCoro::Task<void> _dispenseManual();
    // Runs a write under the guard, reloading after a success.
    QCoro::Task<void> write(Action action, QString success);
    // What one load reads, applied together while the load is still the newest.
    struct Loaded
    {
        Records items;
        Records batches;
        int low = 0;
        int expiring = 0;
    };
    QCoro::Task<Loaded> fetch();

    std::optional<QString> m_error;
    Records m_items;
    Records m_batches;
    int m_lowStock = 0;
    int m_expiring = 0;
    QString m_siteId;
    QString m_search;
    bool m_showEmpty = false;
    QSet<QString> m_expanded;
    LoadTicket m_loads;
    BusyGuard m_saving;

    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
    MessageBar *m_messageBar = nullptr;
    TextField *m_searchField = nullptr;
    // Each item's whole units on hand and number of batches, worked out once per drawing.
    struct Stocked
    {
        qint64 onHand = 0;
        int batches = 0;
    };
    QHash<QString, Stocked> m_stocked;
    RecordsTable *m_itemTable = nullptr;
    QLabel *m_noItems = nullptr;
};
