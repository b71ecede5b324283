// The pharmacy workspace's purchase orders with their goods receipts.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

// The supplier register and the item catalogue, which the suppliers and purchase-order tabs both
// read to name suppliers and items.
struct SupplyLists
{
    Records suppliers;
    Records catalogue;
};

// The site's purchase orders (list view, filtered by status) and one order (detail view): status
// moves, new orders and goods received against ordered ones.
class PharmacyPurchaseOrders : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacyPurchaseOrders(DesktopApi *api, QWidget *parent = nullptr);

    static const QStringList &statuses();
    const Records &orders() const { return m_orders; }
    const Records &suppliers() const { return m_suppliers; }
    const Records &catalogue() const { return m_catalogue; }
    const std::optional<json::object> &openOrder() const { return m_open; }
    const std::optional<QString> &error() const { return m_error; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &status);
    void closeDetail();
    // The orders that pass the status filter, in load order.
    Records shownOrders() const;
    bool isReceiving() const { return m_receiving.isBusy(); }

    QCoro::Task<void> _load();
    QCoro::Task<void> _open(QString id);
    QCoro::Task<void> _create();
    QCoro::Task<void> _status(QString id, QString status);
    QCoro::Task<void> _receive();

    // The detail's buttons by status: [label, status to set] ("" status: the receipt dialog).
    static QList<QPair<QString, QString>> actionsFor(const QString &status);
    struct DraftLine
    {
        QString itemId;
        QString qty;
        QString unitCost;
    };
    static json::object createBody(const QString &supplierId, const QString &notes, const QList<DraftLine> &lines);
    struct ReceiptEntry
    {
        QString qty;
        QString batch;
        QString expiry;
    };
    // The receipt lines of the order lines with what was entered; empty when none qualifies.
    static json::array receiptLines(const Records &orderLines, const QList<ReceiptEntry> &entries);
    // What is still to come of an order line, shortest decimal form with at least one decimal place.
    static QString remaining(const json::object &orderLine);

private:
    void redraw();
    QWidget *listView();
    QWidget *detailView();
    // What one load reads, applied together while the load is still the newest.
    struct Loaded
    {
        Records orders;
        SupplyLists lists;
    };
    QCoro::Task<Loaded> fetch();

    std::optional<QString> m_error;
    Records m_orders;
    Records m_suppliers;
    Records m_catalogue;
    std::optional<json::object> m_open;
    QString m_filter = QStringLiteral("ALL");
    QString m_siteId;
    LoadTicket m_loads;
    LoadTicket m_openLoads;
    BusyGuard m_saving;
    // A receipt, from its dialog until the reloads after it have run: stock is never received twice.
    BusyGuard m_receiving;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
