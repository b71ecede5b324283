// The organisation's tariff of custom prices: for one corporate account or insurer, the price of
// one item at one site or at every site, listed 200 a page with a search and three filters; the
// editing roles add, change, delete and import fees. Above the list, the roles that set the
// official dollar rate see the rate card: a site's official rate, the market rate as a proposal,
// and the button that makes a rate official.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;

namespace customFees {
bool canEdit(const std::optional<QString> &role);
bool canRate(const std::optional<QString> &role);
// The list request's query: search, page, limit 200, then the account, category and site filters.
Query listQuery(const QString &search, int page, const QString &site, const QString &account, const QString &category,
                const Records &accounts);
// Pages of 200: at least one.
int pageCount(int total);
// "Showing 401–401 of 401 records".
QString showing(int page, int total, bool hasFees);
} // namespace customFees

class CustomFeesScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    CustomFeesScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);
    ~CustomFeesScreen() override;

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadAccts();
    QCoro::Task<void> _form(std::optional<json::object> fee);
    QCoro::Task<void> _confirm(json::object fee);
    QCoro::Task<void> _import();
    QCoro::Task<void> _loadRate();
    QCoro::Task<void> _liveRate();
    QCoro::Task<void> _setOfficial();

    void setSiteFilter(const QString &value);
    void setAccountFilter(const QString &value);
    void setCategoryFilter(const QString &value);
    void chooseRateSite(const QString &siteId);
    void goToPage(int page);

    const Records &fees() const { return m_fees; }
    int total() const { return m_total; }
    int page() const { return m_page; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &rateSite() const { return m_rateSite; }
    const std::optional<json::object> &rateRecord() const { return m_rate; }
    TextField *rateField() const { return m_rateField; }

private:
    QCoro::Task<void> _init();
    void redraw();
    void redrawRateCard();
    void redrawBody();

    std::optional<QString> m_role;
    std::optional<QString> m_error;
    Records m_sites;
    Records m_fees;
    Records m_accounts;
    int m_total = 0;
    int m_page = 1;
    bool m_loading = false;
    QString m_site = QStringLiteral("all");
    QString m_account = QStringLiteral("all");
    QString m_category = QStringLiteral("all");
    QString m_rateSite;
    std::optional<json::object> m_rate;
    LoadTicket m_loads;
    LoadTicket m_accountLoads;
    LoadTicket m_rateLoads;
    BusyGuard m_importing;
    BusyGuard m_rating;

    MessageBar *m_messageBar = nullptr;
    TextField *m_search = nullptr;
    TextField *m_rateField = nullptr;
    QVBoxLayout *m_rateCard = nullptr;
    QVBoxLayout *m_head = nullptr;
    QVBoxLayout *m_filters = nullptr;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_footer = nullptr;
};
