// The network page's referrals tab: counts by stage, filters, the referrals concerning the
// organisation, and a referral's dialog with its timeline, scheduling and cancellation.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/newest_reply.h"
#include "kit/web_kit.h"

#include <QTimeZone>
#include <QWidget>

#include <memory>
#include <optional>

class CardList;
class QVBoxLayout;

class ReferralsTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `focusId`: the referral to open once the first frame is drawn.
    ReferralsTab(DesktopApi *api, std::optional<QString> focusId, QWidget *parent = nullptr);
    ~ReferralsTab() override;

    QCoro::Task<void> _load();
    // The dialog of one referral; done when it has closed and the list is read again.
    QCoro::Task<void> _open(QString id);
    // The words of a code in a group of the command label table; the code when it has none.
    QString _label(const char *group, const QString &code) const;

    // Tests: the zone the appointment is read in (the computer's own otherwise).
    void setZoneForTests(const QTimeZone &zone) { m_zone = zone; }

Q_SIGNALS:
    void redrawn();

private:
    void render();
    WriteCheck actionCheck(const QString &id, const QString &action);
    QWidget *referralBody(const std::shared_ptr<struct ReferralForm> &form, std::function<void()> redraw);

    json::object m_labels;
    QString m_status;
    QString m_urgency;
    bool m_needsAttention = false;
    NewestReply m_loaded;
    BusyGuard m_acting;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    TextField *m_search;
    CardList *m_list = nullptr;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
