// The billing desk: the cashier's list of the site's invoices, the visits waiting for an
// invoice, filters and client-side paging, creating and voiding invoices, and the way into the
// invoice workspace.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QSet>
#include <QWidget>

#include <optional>

class QProgressBar;
class QVBoxLayout;

class BillingScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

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

private:
    QCoro::Task<void> createFor(json::object visit);
    QCoro::Task<void> voidInvoice(json::object invoice);
    QCoro::Task<void> pickBound(bool upper);
    // Charges what is due on an invoice to the patient's group accounts, split over several.
    QCoro::Task<void> payFromAccount(json::object invoice);
    void open(const json::object &invoice);
    void clearFilters();
    void render();
    QWidget *waitingPanel(const Records &visits);
    QWidget *chipsRow();
    QWidget *filterRow(int filteredCount);
    QWidget *invoiceCard(const json::object &invoice);
    QWidget *pager(int filteredCount);

    QString m_role;
    Records m_invoices;
    Records m_waiting;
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
};
