// The physiotherapy department: the queue of referrals by status and the report of referrals and
// sessions over a range. A referral opens in its detail (referral_detail.h).
#pragma once

#include "kit/load_ticket.h"
#include "kit/palette.h"
#include "kit/web_kit.h"
#include "screens/theatre/record_register.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class PhysioScreen : public RecordRegister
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
    const std::optional<QString> &error() const { return m_error; }
    void setTab(int tab);
    void setFilter(const QString &status);
    void select(const json::object &referral);
    void setRange(const QString &from, const QString &to);

    QCoro::Task<void> _load() override;
    QCoro::Task<void> _loadReport();

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _pick(bool from);
    void rebuild() override;
    QWidget *queueTab();
    QWidget *reportTab();

    Records m_referrals;
    bool m_loading = true;
    bool m_reportLoading = false;
    int m_tab = 0;
    QString m_filter = QStringLiteral("all");
    std::optional<json::object> m_report;
    std::optional<QString> m_siteId;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    LoadTicket m_reports;
};
