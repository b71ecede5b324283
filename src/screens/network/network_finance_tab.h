// The network page's "Finance" tab: the money of services that partner providers complete for the
// organisation's patients. Its own views are the overview (counters, totals per currency, the
// filtered and paged records) and the finance policy; the settlements, claims, disputes and
// exceptions views are drawn by their own files from the state this tab keeps and loads.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"
#include "screens/network/finance_views.h"
#include "screens/network/network_rules.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class FinanceTab : public QWidget, public WebKit, public NetFinance::FinanceHost
{
    Q_OBJECT
public:
    explicit FinanceTab(DesktopApi *api, QWidget *parent = nullptr);
    ~FinanceTab() override;

    // Loads what the current view shows; only the newest load's replies apply.
    QCoro::Task<void> _load();
    // One write under the tab's busy guard, its outcome as a toast, then a reload whatever it was.
    QCoro::Task<bool> _act(Action action, QString message, WriteCheck check = {});
    // The detail dialog of one financial record; the tab reloads when it closes.
    QCoro::Task<void> _txDetail(QString id);

    QString currentView() const { return m_view; }
    void showView(const QString &key);

    // FinanceHost
    WebKit &kit() override { return *this; }
    bool failed() const override { return m_error.has_value(); }
    const std::optional<json::object> &claimsReply() const override { return m_claims; }
    const std::optional<json::object> &settlementsReply() const override { return m_settlements; }
    const std::optional<json::array> &disputes() const override { return m_disputes; }
    const std::optional<json::object> &exceptionsReply() const override { return m_exceptions; }
    const json::array &providers() const override { return m_providers; }
    QString claimsStatus() const override { return m_claimsStatus; }
    void setClaimsStatus(const QString &status) override;
    QString settlementsStatus() const override { return m_settlementsStatus; }
    void setSettlementsStatus(const QString &status) override;
    NetFinance::SettlementForm &settlementForm() override { return m_settlementForm; }
    TextField *nc(const QString &key) override;
    QCoro::Task<bool> act(Action action, QString message, WriteCheck check = {}) override;
    QCoro::Task<void> load() override { return _load(); }
    void redraw() override { render(); }

Q_SIGNALS:
    // After every redraw and after every load that applied or failed (tests wait on them).
    void redrawn();
    void loaded();

private:
    QCoro::Task<void> readProviders();
    QCoro::Task<void> checkCompleted();
    QCoro::Task<void> savePolicy(bool on);
    void setFilter(const QString &key, const QString &value);
    void clearFilters();
    void movePage(long long by);
    void render();
    QWidget *viewButtons();
    QWidget *overview();
    QWidget *counters(const json::object &summary);
    QWidget *totals(const json::object &summary);
    QWidget *filters(const json::object &summary);
    QWidget *fld(const QString &label, const QString &key, const Options &options);
    QWidget *records(const json::object &page);
    QWidget *pager(const json::object &page);
    QWidget *policyView();

    NetKit m_net;
    QString m_view = QStringLiteral("overview");
    json::array m_providers;
    std::optional<QString> m_error;
    QHash<QString, TextField *> m_fields;
    Network::Pairs m_filters;
    long long m_page = 1;
    std::optional<json::object> m_summary;
    std::optional<json::object> m_records;
    TextField *m_search;
    QString m_claimsStatus;
    QString m_settlementsStatus;
    std::optional<json::object> m_claims;
    std::optional<json::object> m_settlements;
    std::optional<json::object> m_exceptions;
    std::optional<json::object> m_policy;
    std::optional<json::array> m_disputes;
    NetFinance::SettlementForm m_settlementForm;
    LoadTicket m_loads;
    BusyGuard m_acting;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
