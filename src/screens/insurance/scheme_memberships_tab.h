// The memberships tab of the schemes screen.
#pragma once

#include "screens/insurance/scheme_scoped_tab.h"

#include <QSet>

// The patients enrolled in one scheme.
class MembershipsTab : public SchemeScopedTab
{
    Q_OBJECT
public:
    explicit MembershipsTab(DesktopApi *api, QWidget *parent = nullptr);
    ~MembershipsTab() override;

    const Records &members() const { return m_members; }
    void chooseScheme(const QString &schemeId) override;
    QCoro::Task<void> _loadMembers();
    QCoro::Task<void> _status(json::object record, QString status);
    QCoro::Task<void> _assign();

private:
    void redraw() override;

    Records m_members;
};
