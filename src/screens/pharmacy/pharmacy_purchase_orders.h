// The pharmacy workspace's supply tabs: the supplier register with the items each supplier
// provides, purchase orders with their goods receipts, and the reorder alerts.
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

// The organisation's suppliers (list view) and one supplier with its linked items (detail view).
class PharmacySuppliers : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacySuppliers(DesktopApi *api, QWidget *parent = nullptr);

    const Records &suppliers() const { return m_suppliers; }
    const Records &links() const { return m_links; }
    const Records &catalogue() const { return m_catalogue; }
    const std::optional<json::object> &openSupplier() const { return m_open; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<void> _load();
    // Shows the supplier's detail and loads its links; none returns to the list.
    QCoro::Task<void> _open(std::optional<json::object> supplier);
    QCoro::Task<void> _add();
    QCoro::Task<void> _toggle(json::object supplier);
    QCoro::Task<void> _delete(json::object supplier);
    QCoro::Task<void> _link();
    QCoro::Task<void> _unlink(QString linkId);

    static bool isActive(const json::object &supplier);
    // A whole number typed in a field; 0 when the text is not one ("12.5", "abc").
    static qint64 wholeOr0(const QString &text);
    // The link dialog's body.
    static json::object linkBody(const QString &itemId, const QString &unitCost, const QString &leadTime);
    // The item name a link shows: the catalogue's name for its itemId, else the itemId.
    QString itemName(const json::object &link) const;

private:
    void redraw();
    QWidget *listView();
    QWidget *detailView();

    std::optional<QString> m_error;
    Records m_suppliers;
    Records m_links;
    Records m_catalogue;
    std::optional<json::object> m_open;
    LoadTicket m_loads;
    LoadTicket m_linkLoads;
    BusyGuard m_saving;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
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

// The items the backend reports as due for reordering at the user's site.
class PharmacyReorder : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PharmacyReorder(DesktopApi *api, QWidget *parent = nullptr);

    const Records &alerts() const { return m_alerts; }
    const std::optional<QString> &message() const { return m_message; }
    bool hasLoaded() const { return m_loaded; }
    QCoro::Task<void> _load();

private:
    void redraw();
    QCoro::Task<json::object> fetch();

    Records m_alerts;
    std::optional<QString> m_message;
    // "All items are above reorder levels" is claimed only after a load has succeeded.
    bool m_loaded = false;
    LoadTicket m_loads;
    MessageBar *m_messageBar = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
