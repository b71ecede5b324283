// The pharmacy workspace's supplier register, with the items each supplier provides.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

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
