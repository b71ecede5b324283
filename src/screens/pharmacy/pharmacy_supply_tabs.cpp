// The pharmacy's supply tabs.
#include "screens/pharmacy/pharmacy_supply_tabs.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Lists one site's reorder alerts in a table, or says that there are none. The title, Refresh
// button and message bar are built once; redraw replaces the part below them. _load runs at the
// start and on Refresh, and passes its result to redraw through m_alerts, m_message and m_loaded.
// The message bar must be in the page before redraw runs, since redraw writes to it and places the
// body after it.
PharmacyReorder::PharmacyReorder(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    head->addWidget(webTitle(QStringLiteral("Reorder Alerts"), QStringLiteral("Items below their configured reorder level at your site")), 1);
    QPushButton *refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, _load()); },
                               BtnOptions{.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    refresh->setObjectName(QStringLiteral("refresh"));
    head->addWidget(refresh, 0, Qt::AlignTop);
    m_page->addLayout(head);
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    redraw();
    spawn(this, _load());
}

QCoro::Task<void> PharmacyReorder::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    std::exception_ptr failure;
    json::object reply;
    try {
        auto sitesCall = guarded(this, api()->listSites());
        const json::object sites = co_await std::move(sitesCall);
        const Records siteRows = rows(sites);
        // The first site in the reply is used; with no sites the id is empty and the alerts are
        // still requested.
        const QString siteId = siteRows.empty() ? QString() : J(siteRows.front())["id"].str();
        auto alertsCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/inventory/reorder-alerts"),
                                             Query().add(QStringLiteral("site_id"), siteId)));
        reply = co_await std::move(alertsCall);
    } catch (const ScreenClosed &) {
        // The screen is gone, so this must leave before the code below touches the members.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked for failures too: after two presses of Refresh, a late error from the first cannot
    // replace the second's result.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (failure) {
        // m_alerts stays as it was, so a failed refresh shows its message above the rows last
        // read.
        m_message = failureText(failure);
    } else {
        m_alerts = rows(reply);
        m_message.reset();
        // Lets redraw tell "no alerts" from "nothing read yet".
        m_loaded = true;
    }
    redraw();
}

void PharmacyReorder::redraw()
{
    m_messageBar->setMessage(m_message);
    if (m_body) {
        m_page->removeWidget(m_body);
        // deleteLater destroys the old body on a later pass of the event loop, so it is hidden now
        // to keep it from showing beside the new one.
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (!m_alerts.empty()) {
        QList<Column> columns;
        columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [](const json::object &a) { return J(a)["name"].str(); }};
        columns << Column{.header = QStringLiteral("SKU"), .flex = 2, .text = [](const json::object &a) { return J(a)["sku"].str(); }};
        columns << Column{.header = QStringLiteral("Current Stock"), .flex = 2,
                          .text = [](const json::object &a) { return J(a)["current_stock"].str(); }, .kind = CellKind::Badge,
                          .badgeColors = [](const json::object &) {
                              return QPair<QColor, QColor>(KitColors::Tones::red.bg, KitColors::Tones::red.fg);
                          }};
        columns << Column{.header = QStringLiteral("Reorder Level"), .flex = 2,
                          .text = [](const json::object &a) { return J(a)["reorder_level"].str(); }};
        columns << Column{.header = QStringLiteral("Suggested Qty"), .flex = 2, .text = [](const json::object &a) {
            // Without a reorder_qty the reorder level is suggested: level 20 and no quantity shows
            // 20.
            return J(a)["reorder_qty"].has() ? J(a)["reorder_qty"].str() : J(a)["reorder_level"].str();
        }, .kind = CellKind::Badge, .badgeColors = [](const json::object &) {
            return QPair<QColor, QColor>(KitColors::white, KitColors::ink);
        }};
        RecordsTable *t = table(columns, m_alerts);
        t->setObjectName(QStringLiteral("alerts"));
        t->setFitToRows(true);
        m_body = t;
    } else if (m_loaded) {
        QLabel *clear = center(QStringLiteral("All items are above reorder levels"));
        clear->setObjectName(QStringLiteral("allClear"));
        m_body = clear;
    }
    if (m_body) {
        // Placed by the message bar's position, so the body stays directly below it.
        m_page->insertWidget(m_page->indexOf(m_messageBar) + 1, m_body);
        m_body->show();
    }
}
