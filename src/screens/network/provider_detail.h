// One partner provider inside the partner providers tab: its header with status and eligibility,
// the status actions, and the sections (overview with the profile form and the representatives,
// locations, credentials, agreements, services, status, eligibility).
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class ProviderDetail : public QWidget, public WebKit, public NetKit
{
    Q_OBJECT
public:
    // `canVerify`: the viewer may verify providers (the context's `canVerify`), which widens the
    // status actions and shows "Review" on pending credentials. Starts loading at once.
    ProviderDetail(DesktopApi *api, QString providerId, bool canVerify, QWidget *parent = nullptr);
    ~ProviderDetail() override;

    const QString &providerId() const { return m_providerId; }

Q_SIGNALS:
    // "All providers" (or "Back" under a load failure): the tab shows its list again.
    void back();
    // After every successful change: the tab reloads its list.
    void changed();
    // Tests: the view was drawn again.
    void redrawn();

private:
    QString m_providerId;
    bool m_canVerify;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
