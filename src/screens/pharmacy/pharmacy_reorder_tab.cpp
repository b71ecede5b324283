// The reorder alerts.
#include "screens/pharmacy/pharmacy_reorder_tab.h"

#include "core/api/desktop_api.h"
#include "kit/keep_focus.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
PharmacyReorder::PharmacyReorder(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    m_page->addLayout(titleRow(QStringLiteral("Reorder Alerts"), QStringLiteral("Items below their configured reorder level at your site"),
                               {refreshBtn([this] { spawn(this, _load()); })}));
    // Must exist before the first redraw, which sets its message and places the body right below
    // it.
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    // Shows no body yet: there are no alerts, and m_loaded keeps the "all items" message back
    // until a read has succeeded.
    redraw();
    spawn(this, _load());
}

QCoro::Task<void> PharmacyReorder::_load()
{
    // Pressing refresh during a load starts a second one. Only the answer with the newest ticket
    // is applied, so a slow older answer cannot overwrite a newer one.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto load = outcome(this, fetch());
    Outcome<json::object> got = co_await std::move(load);
    if (!m_loads.isNewest(ticket))
        co_return;
    // m_loaded tells an empty answer from no answer: a failed first read must not claim that all
    // items are above their levels.
    if (applyRows(std::move(got), m_alerts, m_message))
        m_loaded = true;
    redraw();
}

// The alerts are asked for one site, so the site id has to arrive before the second request can be
// built.
QCoro::Task<json::object> PharmacyReorder::fetch()
{
    auto siteCall = guarded(this, firstSiteId(api()));
    const QString siteId = co_await std::move(siteCall);
    auto alertsCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/inventory/reorder-alerts"),
                                         Query().add(QStringLiteral("site_id"), siteId)));
    co_return co_await std::move(alertsCall);
}

void PharmacyReorder::redraw()
{
    m_messageBar->setMessage(m_message);
    if (m_body) {
        m_page->removeWidget(m_body);
        // removeWidget only ends the layout's hold on the widget, which stays a visible child of
        // the page. It is hidden at once and deleted when control is back in the event loop.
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
            // Without a reorder quantity the reorder level is suggested: level 20 and no quantity
            // shows "20".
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
    // Still null when there are no alerts and no read has succeeded; then only the message bar is
    // left to show.
    if (m_body) {
        // Placed by the message bar's position, so the body keeps its place whatever else the page
        // holds.
        m_page->insertWidget(m_page->indexOf(m_messageBar) + 1, m_body);
        m_body->show();
    }
}
