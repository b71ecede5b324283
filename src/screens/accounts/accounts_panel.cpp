/*
 * Shows one of three account views in a slot under a row of tabs. Choosing another tab drops the
 * view on show and makes the next from the stored role and site, so a view's state ends with it. A
 * later change of role or site is stored first, then handed to the current view if its type takes
 * it.
 */
#include "screens/accounts/accounts_panel.h"
#include "screens/accounts/accounts_rules.h"
#include "screens/accounts/anc_accounts.h"
#include "screens/accounts/group_accounts.h"
#include "screens/accounts/wallet_accounts.h"

#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/web_ui.h"

#include <QVBoxLayout>

namespace {

using KitLayout::stack;

} // namespace

AccountsPanel::AccountsPanel(DesktopApi *api, QString role, std::optional<QString> siteId, QWidget *parent)
    : QWidget(parent), m_api(api), m_role(std::move(role)), m_siteId(std::move(siteId))
{
    setObjectName(QStringLiteral("accountsPanel"));
    QVBoxLayout *c = stack(this);
    m_tabs = iconTabs({{QStringLiteral("Group Accounts"), Icon::Users},
                       {QStringLiteral("ANC Accounts"), Icon::Heart},
                       {QStringLiteral("Wallet Accounts"), Icon::Wallet}},
                      0, [this](int index) { selectTab(index); });
    c->addWidget(m_tabs);
    m_slot = KitLayout::slot(c);
    c->addStretch(1);
    // m_tab starts at -1, so this call gets past the same-tab check and builds the first view.
    selectTab(0);
}

void AccountsPanel::selectTab(int index)
{
    // The tab already shown keeps its view and what it holds.
    if (index == m_tab)
        return;
    m_tab = index;
    m_tabs->setSelected(index);
    // m_current still points at the dropped view until a branch below replaces it, so nothing in
    // between may use it.
    dropContents(m_slot);
    const bool manage = accounts::canManage(m_role);
    if (index == 0) {
        m_current = new GroupAccounts(m_api, manage);
    } else if (index == 1) {
        m_current = new AncAccounts(m_api, manage);
    } else {
        m_current = new WalletAccounts(m_api, manage, m_role, m_siteId);
    }
    m_slot->addWidget(m_current);
}

void AccountsPanel::setRole(QString role)
{
    // Stored even when no view takes it, since selectTab() reads it for the next one.
    m_role = std::move(role);
    const bool manage = accounts::canManage(m_role);
    if (auto *group = qobject_cast<GroupAccounts *>(m_current))
        group->setCanManage(manage);
    else if (auto *anc = qobject_cast<AncAccounts *>(m_current))
        anc->setCanManage(manage);
    else if (auto *wallets = qobject_cast<WalletAccounts *>(m_current))
        wallets->setRole(m_role, manage);
}

void AccountsPanel::setSiteId(std::optional<QString> siteId)
{
    m_siteId = std::move(siteId);
    // The wallet list takes the new site at its next load.
    if (auto *wallets = qobject_cast<WalletAccounts *>(m_current))
        wallets->setSiteId(m_siteId);
}
