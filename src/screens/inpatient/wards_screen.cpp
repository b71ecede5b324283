/*
 * Shows a site chooser above a body that is either a hint or the chosen site's InpatientScreen.
 * chooseSite() records the choice in m_site and calls redraw(), which swaps in a new body, while
 * loadSites() fills the chooser on its own once the list has been read.
 */
#include "screens/inpatient/wards_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/look.h"
#include "screens/inpatient/inpatient_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WardsScreen::WardsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("wardsScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 16, 24, 0);
    row->addWidget(kitText(QStringLiteral("Site:  "), TextRole::Value));
    m_chooser = dd(QString(), {{QString(), QStringLiteral("Select a site")}}, [this](std::optional<QString> v) { chooseSite(v.value_or(QString())); });
    m_chooser->setObjectName(QStringLiteral("siteChooser"));
    m_chooser->setFixedWidth(300);
    row->addWidget(m_chooser);
    row->addStretch(1);
    m_layout->addLayout(row);
    redraw();
    spawn(this, loadSites());
}

QCoro::Task<void> WardsScreen::loadSites()
{
    auto read = outcome(this, api()->listSites());
    auto got = co_await std::move(read);
    if (got.failure)
        co_return; // the chooser keeps only "Select a site"
    m_sites = rows(std::move(*got.value));
    // Refilling moves the current index; with signals blocked that is not taken for a user's
    // choice.
    const QSignalBlocker quiet(m_chooser);
    m_chooser->clear();
    m_chooser->addItem(QStringLiteral("Select a site"), QString());
    for (const json::object &s : m_sites)
        m_chooser->addItem(J(s)["name"].str(), J(s)["id"].str());
    // findData() gives -1 for an id not in the list, which max() turns into row 0, "Select a
    // site". A site chosen before the list arrived is selected here.
    m_chooser->setCurrentIndex(std::max(0, m_chooser->findData(m_site)));
}

void WardsScreen::chooseSite(const QString &siteId)
{
    if (siteId == m_site)
        return; // the same site keeps its office as it is
    m_site = siteId;
    if (m_chooser) {
        const QSignalBlocker quiet(m_chooser);
        m_chooser->setCurrentIndex(std::max(0, m_chooser->findData(siteId)));
    }
    redraw();
}

void WardsScreen::redraw()
{
    QWidget *fresh = m_site.isEmpty() ? static_cast<QWidget *>(center(QStringLiteral("Select a site above to manage its wards and beds.")))
                                      : new InpatientScreen(api(), m_site, m_role);
    // The hint is no InpatientScreen, so the cast gives null and office() is null while no site is
    // chosen.
    m_office = qobject_cast<InpatientScreen *>(fresh);
    m_body = swapView(m_layout, m_body, fresh, 1);
}
