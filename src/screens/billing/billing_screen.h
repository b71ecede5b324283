// The billing desk: the cashier's list of the site's invoices, the visits waiting for an
// invoice, filters and client-side paging, creating and voiding invoices, and the way into the
// invoice workspace.
#pragma once

#include "kit/busy_guard.h"
#include "kit/card_list.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CardList;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class BillingScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    // How many patients the group-account probe asks about at once.
    static constexpr std::size_t kProbeLanes = 8;

    BillingScreen(DesktopApi *api, QString role, QWidget *parent = nullptr);
    ~BillingScreen() override;

    // Loads the site (the first time), the invoices, the waiting visits and the group-account probe.
    QCoro::Task<void> load();

    // The invoices passing the status, type and search filters, in the order received.
    Records filtered() const;
    // The visits waiting for billing that no loaded invoice belongs to.
    Records waitingWithoutInvoice() const;
    // "ALL", then the loaded invoices' visit types in text order.
    QStringList typeOptions() const;
    int pageCount() const;
    int shownPage() const;
    // The painted list of the shown page's invoices.
    CardList *invoiceList() const { return m_list; }

private:
    // The group-account probe of one load, shared by its lanes.
    struct AccountProbe
    {
        std::vector<QString> patients; // each patient with something due, once
        std::size_t next = 0;          // the first not yet asked about
        QSet<QString> withAccount;
        bool closed = false;     // the screen went while a lane waited
        bool superseded = false; // a newer load started
    };
    QCoro::Task<void> probeLane(std::shared_ptr<AccountProbe> probe, LoadTicket::Ticket ticket);
    QCoro::Task<void> createFor(json::object visit);
    QCoro::Task<void> voidInvoice(json::object invoice);
    QCoro::Task<void> pickBound(bool upper);
    // Charges what is due on an invoice to the patient's group accounts, split over several.
    QCoro::Task<void> payFromAccount(json::object invoice);
    void open(const json::object &invoice);
    void clearFilters();
    // What a new list of invoices needs worked out once: the search texts, counts and types.
    void prepare();
    // Where the invoices passing the filters are in m_invoices.
    std::vector<int> matching() const;
    // Everything above the list, then the list.
    void render();
    // The page of cards, the result count, the empty text and the pager: what a keystroke changes.
    void showList();
    QWidget *waitingPanel(const Records &visits);
    QWidget *chipsRow();
    QWidget *filterRow();
    QWidget *pager(int filteredCount);
    QList<CardButton> cardButtons(const json::object &invoice) const;
    void pressed(const json::object &invoice, const QString &button);

    QString m_role;
    Records m_invoices;
    Records m_waiting;
    // Per invoice, in m_invoices' order: its status, its visit type and what the search looks in.
    std::vector<QString> m_statuses;
    std::vector<QString> m_types;
    std::vector<QString> m_searchTexts;
    QHash<QString, int> m_statusCounts;
    QStringList m_typeOptions;
    QSet<QString> m_invoicedVisits;
    QSet<QString> m_groupPatients;
    std::optional<QString> m_siteId;
    bool m_loading = true;
    QString m_search;
    QString m_status = QStringLiteral("ALL");
    QString m_type = QStringLiteral("ALL");
    QString m_dateFrom;
    QString m_dateTo;
    int m_page = 1;
    std::optional<QString> m_message;

    LoadTicket m_loads;
    // One write at a time: a create, void or group-account charge; the desk's buttons wait.
    BusyGuard m_writing;

    TextField *m_searchField = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_resultCount = nullptr;
    QLabel *m_empty = nullptr;
    CardList *m_list = nullptr;
    QVBoxLayout *m_pagerSlot = nullptr;
    QWidget *m_pager = nullptr;
};
