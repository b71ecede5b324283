// The physiotherapy department: the queue of referrals by status and the report of referrals and
// sessions over a range. A referral opens in its detail (referral_detail.h).
#pragma once

#include "kit/load_ticket.h"
#include "kit/palette.h"
#include "kit/web_kit.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class PhysioScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit PhysioScreen(DesktopApi *api, QWidget *parent = nullptr);

    // The referrals a filter shows: all for "all", else those of that status.
    static Records shownReferrals(const Records &referrals, const QString &filter);
    // The referred patient's name as the referral carries it; "—" without one.
    static QString referralPatient(const json::object &referral);
    // A status's badge colours, in the queue and the detail.
    static const KitColors::Tone &statusTone(const QString &status);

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
