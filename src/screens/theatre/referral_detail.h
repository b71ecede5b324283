// One physiotherapy referral: its details and sessions, a session recorded, the discharge.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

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
