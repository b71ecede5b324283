// The physiotherapy department: the queue of referrals by status, one referral's detail with its
// sessions (record a session, discharge), and the report of referrals and sessions over a range.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

class ReferralDetail : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ReferralDetail(DesktopApi *api, json::object referral, std::optional<QString> siteId, std::function<void()> back,
                   std::function<QCoro::Task<void>()> changed, QWidget *parent = nullptr);

    // The session body: ids, the day, the duration when it is whole digits, the modalities in the
    // order they were chosen, notes as null when empty, the pain score or null.
    static json::object sessionBody(const json::value &referralId, const std::optional<QString> &siteId, const QString &day,
                                    const QString &duration, const QStringList &modalities, const QString &progress,
                                    std::optional<int> pain, const QString &next);
    // The modalities after a click on one: added at the end, or taken out when chosen.
    static QStringList toggled(QStringList chosen, const QString &modality);

    const json::object &shown() const { return m_shown; }
    const std::optional<QString> &success() const { return m_success; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<void> _load();
    QCoro::Task<bool> sendChange(QString method, ApiPath path, json::object body, QString message);
    QCoro::Task<void> _session();
    QCoro::Task<void> _discharge();

private:
    void rebuild();

    json::object m_shown;
    std::optional<QString> m_siteId;
    std::function<void()> m_back;
    std::function<QCoro::Task<void>()> m_changed;
    QString m_id;
    bool m_loading = false;
    std::optional<QString> m_success;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    BusyGuard m_sending;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};

class PhysioScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PhysioScreen(DesktopApi *api, QWidget *parent = nullptr);

    // The referrals a filter shows: all for "all", else those of that status.
    static Records shownReferrals(const Records &referrals, const QString &filter);
    // The referred patient's name as the referral carries it; "—" without one.
    static QString referralPatient(const json::object &referral);

    const Records &referrals() const { return m_referrals; }
    const std::optional<json::object> &report() const { return m_report; }
    const std::optional<json::object> &selected() const { return m_selected; }
    const std::optional<QString> &error() const { return m_error; }
    QString from() const { return m_from; }
    QString to() const { return m_to; }
    void setTab(int tab);
    void setFilter(const QString &status);
    void select(const json::object &referral);
    void setRange(const QString &from, const QString &to);

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadReport();

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _pick(bool from);
    // Closes the open detail and shows the register again.
    void closeDetail();
    void rebuild();
    QWidget *queueTab();
    QWidget *reportTab();

    Records m_referrals;
    bool m_loading = true;
    bool m_reportLoading = false;
    int m_tab = 0;
    QString m_filter = QStringLiteral("all");
    QString m_from;
    QString m_to;
    std::optional<json::object> m_selected;
    std::optional<json::object> m_report;
    std::optional<QString> m_siteId;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    LoadTicket m_reports;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
