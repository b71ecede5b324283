// The claims tab of the schemes screen.
#pragma once

#include "screens/insurance/scheme_scoped_tab.h"

#include <QSet>

// One scheme's claims, and the dialog that batches its unclaimed portions into a claim.
class ClaimsTab : public SchemeScopedTab
{
    Q_OBJECT
public:
    explicit ClaimsTab(DesktopApi *api, QWidget *parent = nullptr);
    ~ClaimsTab() override;

    const Records &claims() const { return m_claims; }
    const std::optional<QString> &expanded() const { return m_expanded; }
    void chooseScheme(const QString &schemeId) override;
    void toggleExpanded(const QString &claimId);
    QCoro::Task<void> _loadClaims();
    QCoro::Task<void> _status(QString claimId, QString status);
    QCoro::Task<void> _wizard();

private:
    void redraw() override;
    QWidget *claimsTable();

    Records m_claims;
    std::optional<QString> m_expanded;
    BusyGuard m_moves;
};
