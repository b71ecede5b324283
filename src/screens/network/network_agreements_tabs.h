// The provider agreements: for the whole network (counts, the policy switch, five filters and the
// provider column) or for one provider inside its detail (the policy line); an agreement's dialog
// with its documents and life cycle, and the new-agreement dialog.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"
#include "screens/network/network_rules.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

class AgreementsTab : public QWidget, public WebKit, public NetKit
{
    Q_OBJECT
public:
    // Without a provider: the network view. With one: that provider's agreements.
    explicit AgreementsTab(DesktopApi *api, std::optional<QString> providerId = std::nullopt, QWidget *parent = nullptr);
    ~AgreementsTab() override;

    bool networkView() const { return !m_providerId; }
    const Records &agreements() const { return *m_agreements; }
    const std::optional<json::object> &summary() const { return m_summary; }
    const Network::AgreementFilters &filters() const { return m_filters; }

    // Reads the list again (and the summary in the network view); only the newest load applies.
    QCoro::Task<void> _load();
    QCoro::Task<void> _policy(bool required);
    // The new-agreement dialog; done when it has closed (the create runs on).
    QCoro::Task<void> _create();
    // An agreement's dialog; done when it has closed and the list is read again.
    QCoro::Task<void> _detail(QString id);

Q_SIGNALS:
    void loaded(); // a load has ended, with its data or its error
    void redrawn();

private:
    void render();
    QWidget *table();
    QWidget *header();
    QCoro::Task<void> readProviders();

    std::optional<QString> m_providerId;
    Network::AgreementFilters m_filters;
    std::optional<json::object> m_summary;
    SharedRecords m_agreements = std::make_shared<const Records>();
    Records m_providers;
    std::optional<QString> m_error;
    bool m_required = false;
    bool m_satisfied = false;
    LoadTicket m_loads;
    // One write at a time across the tab and its dialogs: a create, an action or an upload.
    BusyGuard m_writing;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
