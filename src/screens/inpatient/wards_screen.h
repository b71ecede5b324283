// Wards & Beds: choose a site, then work its wards, beds and admissions in that site's ward office.
#pragma once

#include "core/common.h"
#include "kit/web_kit.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class InpatientScreen;
class QVBoxLayout;
class QComboBox;

class WardsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    WardsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent = nullptr);

    const QString &chosenSite() const { return m_site; }
    InpatientScreen *office() const { return m_office; }
    void chooseSite(const QString &siteId);

private:
    QCoro::Task<void> loadSites();
    void redraw();

    std::optional<QString> m_role;
    Records m_sites;
    QString m_site;
    QPointer<InpatientScreen> m_office; // the chosen site's, made afresh for each site
    QPointer<QComboBox> m_chooser;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
