// The laboratory's consumables and reagents: stock batches with their expiry, the item catalogue
// and the items at their reorder level; receiving batches, adjusting stock, and keeping items.
#pragma once

#include "kit/web_kit.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class RecordsTable;
class MessageBar;
class WebTabs;

class LabInventoryScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit LabInventoryScreen(DesktopApi *api, QWidget *parent = nullptr);

    enum class Expiry { None, Expired, Soon, Ok };
    // A batch's expiry against `now`: expired before now, soon within 30 days.
    static Expiry expiryOf(const json::object &stock, const QDateTime &now);
    // A quantity a receipt or adjustment may send: a whole number above 0.
    static std::optional<qint64> quantity(const QString &text);
    // The body of a new or edited item; an edited item keeps its own type.
    static json::object itemBody(const std::optional<json::object> &item, const QHash<QString, QString> &fields,
                                 const QString &siteId);

    void reload();
    void showTab(int tab);
    void receive();
    void adjust(const json::object &stock);
    void editItem(const std::optional<json::object> &item);
    void deleteItem(const json::object &item);
    const Records &stock() const { return *m_stock; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> receiveDialog();
    QCoro::Task<void> adjustDialog(json::object stock);
    QCoro::Task<void> editDialog(std::optional<json::object> item);
    QCoro::Task<void> deleteDialog(json::object item);
    QString itemName(const json::object &stock) const;
    // expiryOf() as of now.
    Expiry expiryNow(const json::object &stock) const;
    void refresh();

    int m_tab = 0;
    QString m_siteId;
    // The last replies, shown in place.
    SharedRecords m_items = std::make_shared<const Records>();
    SharedRecords m_stock = std::make_shared<const Records>();
    SharedRecords m_alerts = std::make_shared<const Records>();
    // Worked out once per load: each item id's name (the first of an id), and per item and per
    // batch, in their lists' order, the two lower-case texts the search looks in.
    QHash<QString, QString> m_itemNames;
    std::vector<QStringList> m_itemTexts;
    std::vector<QStringList> m_stockTexts;
    // Per batch, in m_stock's order: its expiry as an instant (milliseconds since the epoch).
    std::vector<std::optional<qint64>> m_expiryMs;

    MessageBar *m_error = nullptr;
    WebTabs *m_tabs = nullptr;
    TextField *m_search = nullptr;
    QPushButton *m_receive = nullptr;
    QPushButton *m_add = nullptr;
    RecordsTable *m_stockTable = nullptr;
    RecordsTable *m_itemTable = nullptr;
    RecordsTable *m_alertTable = nullptr;
    QLabel *m_empty = nullptr;
};
