// The laboratory's work list: the site's laboratory orders, filtered by status, date and patient,
// moved from sample collection to entered, flagged results and printed.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

class QLabel;
class QPushButton;
class QHBoxLayout;
class RecordsTable;
class MessageBar;

class LabScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit LabScreen(DesktopApi *api, QWidget *parent = nullptr);

    // Reloads the orders (the refresh icon; after every change the screen makes).
    void reload();
    const Records &orders() const { return *m_orders; }
    // The orders the table shows now, after the filters.
    // The orders the table shows, in order.
    const Records &shown() const;
    // The laboratory's catalogue items and panel definitions result entry starts from; empty until
    // their replies arrive (or when they failed).
    const Records &catalogue() const { return m_catalogue; }
    const Records &panels() const { return m_panels; }

    // The order's next step: collecting the sample, or result entry.
    void advance(const json::object &order);
    void openDetail(const json::object &order);
    void openNewOrder();
    void printOrder(const json::object &order);
    void selectPrint(const json::object &order);

private:
    QCoro::Task<void> boot();
    QCoro::Task<void> load();
    // After a completion whose answer did not arrive: reloads the orders; whether this one is
    // completed.
    QCoro::Task<std::optional<bool>> findCompleted(QString orderId);
    QCoro::Task<void> loadList(bool catalogue);
    void refresh();
    QCoro::Task<void> collect(json::object order, QString target);
    QCoro::Task<void> detail(json::object order);
    QCoro::Task<void> newOrder();
    QCoro::Task<void> enterResults(json::object order, std::optional<Records> keep, std::optional<QString> keepNotes);
    QCoro::Task<void> print(Records orders);
    QCoro::Task<void> choosePrint(json::object order);
    // The step offered for an order now: none when it has none, is locked, or is being completed.
    std::optional<QString> offeredStep(const json::object &order) const;

    // The last list received, read once; the table shows rows of it in place.
    SharedRecords m_orders = std::make_shared<const Records>();
    // Per loaded order, worked out once per load so a keystroke only compares texts: its local
    // creation day (empty when unreadable), its search text and its status.
    struct Derived
    {
        QString day;
        QString haystack;
        QString status;
        mutable std::optional<QString> ordered; // the "Ordered" cell, made when first drawn
        int filter = -1; // the status's place among the status filters; -1 for a status without one
    };
    std::vector<Derived> m_derived;
    // What was worked out for an order of m_orders; none for an order from elsewhere (a copy).
    const Derived *derivedOf(const json::object &order) const;
    // The order's status: as read at load for an order of m_orders.
    QString statusOf(const json::object &order) const;
    // The "Ordered" cell: made once an order, and once a minute for the orders of one minute.
    QString orderedText(const json::object &order) const;
    mutable MinuteTexts m_orderedByMinute;
    // Which loaded orders the table shows; a keystroke that keeps the same ones leaves it alone.
    std::vector<size_t> m_shownIndex;
    // The orders the last search and dates let through (whatever the status), and that search
    // and those dates: a search that holds the last one (typing on) can only narrow it, so only
    // these are read again. Forgotten with every load.
    std::vector<size_t> m_base;
    std::optional<std::tuple<QString, QString, QString>> m_baseFor; // term, from, to
    bool m_loadedSinceShown = true;
    bool m_completingChanged = false; // the step cells must be drawn again
    Records m_catalogue;
    Records m_panels;
    std::optional<QString> m_siteId;
    QString m_status = QStringLiteral("ALL");
    QString m_from;
    QString m_to;
    LoadTicket m_loads;
    // Orders whose completion is on its way: they offer no step until the reload shows them.
    QSet<QString> m_completing;
    // One completion per order at a time; each order has its own guard, so completing another
    // order while one is on its way is never dropped.
    std::map<QString, BusyGuard> m_posting;
    BusyGuard m_stepping; // a step pressed twice before its answer is sent once

    TextField *m_search = nullptr;
    QPushButton *m_fromButton = nullptr;
    QPushButton *m_toButton = nullptr;
    QPushButton *m_clear = nullptr;
    QHBoxLayout *m_statusRow = nullptr;
    QList<QPair<QString, QPushButton *>> m_statusButtons;
    QLabel *m_count = nullptr;
    MessageBar *m_error = nullptr;
    RecordsTable *m_table = nullptr;
    QLabel *m_empty = nullptr;
};
