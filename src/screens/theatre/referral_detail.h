// One physiotherapy referral: its details and sessions, a session recorded, the discharge.
#pragma once

#include "screens/theatre/record_detail.h"

#include <functional>
#include <optional>

class ReferralDetail : public RecordDetail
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

    const json::object &shown() const { return m_record; }

    QCoro::Task<void> _load() override;
    QCoro::Task<void> _session();
    QCoro::Task<void> _discharge();

protected:
    void rebuild() override;

private:
    std::optional<QString> m_siteId;
    bool m_loading = false;
};
