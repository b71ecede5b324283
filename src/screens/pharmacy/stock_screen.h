// The simple stock page: the site's items with their quantity on hand, a low-stock warning and the
// earliest expiry, a new item and the receipt of a batch.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class CardList;
class QPushButton;

class StockScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit StockScreen(DesktopApi *api, QWidget *parent = nullptr);

    const Records &items() const { return *m_items; }
    const Records &batches() const { return m_batches; }
    const std::optional<QString> &message() const { return m_message; }
    CardList *list() const { return m_list; }
    // A new item or a receipt, with the reload after it, is on its way.
    bool isSaving() const { return m_saving.isBusy(); }

    QCoro::Task<void> _load();
    QCoro::Task<void> _addItem();
    QCoro::Task<void> _receive(json::object item);

    // Whole quantity on hand of an item: its batches' qtyOnHand, each truncated.
    qint64 _onHand(const QString &itemId) const;
    // "EXPIRED batch", "expires in N days" (0 to 90), or none, for the earliest stocked batch.
    std::optional<QString> _expiry(const QString &itemId, const QDateTime &now) const;
    bool isLow(const json::object &item) const;
    QString subtitle(const json::object &item, const QDateTime &now) const;
    // The selling price as sent: a decimal text with a point ("12.0", "12.5"); none when empty;
    // throws nothing, answers false in `ok` when it does not parse.
    static std::optional<QString> priceText(const QString &text, bool *ok);

private:
    void redraw();
    const std::vector<int> &batchesOf(const QString &itemId) const;

    SharedRecords m_items = std::make_shared<const Records>();
    Records m_batches;
    // Each item's batches by their place in m_batches, worked out once per reply, so a card reads
    // its own few batches instead of scanning all of them.
    QHash<QString, std::vector<int>> m_batchesOf;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    BusyGuard m_saving;
    MessageBar *m_messageBar = nullptr;
    CardList *m_list = nullptr;
    QPushButton *m_newItem = nullptr;
};
