// The hospital link of one partner provider, first in its detail's overview: which hospital the
// provider belongs to and how (run by it, or an independent affiliate). A hospital has none.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/web_kit.h"

#include <QWidget>

class QVBoxLayout;

class InstitutionLinkPanel : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `provider`: the record the detail shows; `readOnly`: a terminated provider (the lists open,
    // nothing changes). Loads the hospitals on creation unless the provider is one.
    InstitutionLinkPanel(DesktopApi *api, json::object provider, bool readOnly, QWidget *parent = nullptr);
    ~InstitutionLinkPanel() override;

    bool isHospital() const;
    const QString &parentId() const { return m_parentId; }
    const QString &ownershipType() const { return m_ownershipType; }

Q_SIGNALS:
    // After a saved or removed link: the detail reloads.
    void changed();
    void redrawn();

private:
    QCoro::Task<void> loadChoices();
    QCoro::Task<void> save(bool remove);
    void render();

    json::object m_provider;
    bool m_readOnly;
    Records m_choices;
    QString m_parentId;
    QString m_ownershipType;
    BusyGuard m_saving;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
