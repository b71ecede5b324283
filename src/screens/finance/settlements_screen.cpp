/*
 * Draws the settlements of the chosen site and moves incoming ones from PENDING to ACKNOWLEDGED to
 * SETTLED. The constructor lays out the fixed parts, draws them empty and starts _init, which
 * fills the site box. Choosing a site stores it and starts _load, which fetches both lists and the
 * summary into members; redraw then rebuilds the tiles and the table from those. A press in the
 * Actions column goes through _status, which sends the new status and loads again. Switching tabs
 * only redraws, since both lists are already held.
 */
#include "screens/finance/settlements_screen.h"

#include "core/api/desktop_api.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Empties a layout for rebuilding. takeAt hands each item to the caller, who must delete it.
// Widgets are hidden at once but deleted later by the event loop, so one whose signal is still
// being handled is not destroyed under its own handler.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // Goes one level down, which the tiles need: their three cards sit in a row layout inside
        // m_tiles. The row itself is the item deleted at the end of the loop.
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *child = l->takeAt(0)) {
                if (QWidget *w = child->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
}

// Returns background, then text. PENDING has no case of its own and gets the last pair, as does
// any unknown status.
QPair<QColor, QColor> settlementColors(const QString &status)
{
    if (status == QLatin1String("SETTLED"))
        return {KitColors::ink, KitColors::white};
    if (status == QLatin1String("ACKNOWLEDGED"))
        return {KitColors::neutralBg, KitColors::ink};
    return {KitColors::white, KitColors::ink};
}

} // namespace

SettlementsScreen::SettlementsScreen(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("settlementsScreen"));
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Settlement Tracking"), QStringLiteral("Inter-site payment collections and settlements")));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    auto *siteRow = new QHBoxLayout;
    siteRow->addWidget(kitText(QStringLiteral("Select Site:  "), TextRole::Value));
    m_siteBox = dd(QString(), {{QString(), QStringLiteral("Choose a site")}}, [this](std::optional<QString> v) {
        chooseSite(v.value_or(QString()));
    });
    m_siteBox->setObjectName(QStringLiteral("siteChoice"));
    m_siteBox->setFixedWidth(280);
    siteRow->addWidget(m_siteBox);
    siteRow->addStretch(1);
    page->addLayout(siteRow);
    m_tiles = new QVBoxLayout;
    page->addLayout(m_tiles);
    m_tabs = webTabs({QStringLiteral("Incoming"), QStringLiteral("Outgoing")}, 0, [this](int i) { selectTab(i); });
    page->addWidget(m_tabs);
    m_body = new QVBoxLayout;
    page->addLayout(m_body);
    page->addStretch(1);
    // Has to come after the message bar, tabs and both layouts exist, because redraw uses them
    // all. With no summary and no lists yet, it draws no tiles and the empty text.
    redraw();
    spawn(this, _init());
}

SettlementsScreen::~SettlementsScreen() = default;

QCoro::Task<void> SettlementsScreen::_init()
{
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    // If the listing fails, m_sites stays empty and the box offers only its placeholder.
    if (got.value)
        m_sites = rows(*got.value);
    // Clearing and refilling the box changes its current entry. Without the blocker that could be
    // taken for a choice by the user and start chooseSite.
    const QSignalBlocker quiet(m_siteBox);
    m_siteBox->clear();
    m_siteBox->addItem(QStringLiteral("Choose a site"), QString());
    for (const json::object &s : m_sites)
        m_siteBox->addItem(J(s)["name"].str(), J(s)["id"].str());
    // Selects a site that was set through chooseSite before the list arrived. If the list lacks
    // it, findData gives -1 and the box shows no selection.
    m_siteBox->setCurrentIndex(m_siteBox->findData(m_site));
    // The From Site and To Site columns take their names from m_sites, so rows drawn before the
    // list arrived need drawing again.
    redraw();
}

void SettlementsScreen::chooseSite(const QString &siteId)
{
    m_site = siteId;
    // After a pick in the box the two already agree. They differ when code calls this directly;
    // the box then follows silently, so that its handler does not call back into here.
    if (m_siteBox->currentData().toString() != siteId) {
        const QSignalBlocker quiet(m_siteBox);
        m_siteBox->setCurrentIndex(m_siteBox->findData(siteId));
    }
    redraw();
    spawn(this, _load());
}

void SettlementsScreen::selectTab(int tab)
{
    m_tab = tab;
    redraw();
}

// Both replies wait in locals and are applied together, so the lists and the summary come from the
// same load. If either request fails, the earlier data stays and only m_error changes.
QCoro::Task<void> SettlementsScreen::_load()
{
    if (m_site.isEmpty())
        co_return;
    // A reply applies only while its load is the newest, so it is for the site still chosen.
    const LoadTicket::Ticket ticket = m_loads.take();
    // Copied because m_site can change while the requests are awaited; both must ask for the same
    // site.
    const QString site = m_site;
    std::optional<QString> failure;
    json::object lists;
    json::object summary;
    try {
        lists = co_await guarded(this, call(QStringLiteral("GET"), ApiPath("/api/settlements"), Query().add(QStringLiteral("site_id"), site)));
        summary = co_await guarded(this, call(QStringLiteral("GET"), ApiPath("/api/reports/settlement-summary"),
                                              Query().add(QStringLiteral("site_id"), site)));
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The site is compared as well, because choosing no site returns above without taking a
    // ticket. The earlier load would then still be the newest, though its site is no longer
    // chosen.
    if (!m_loads.isNewest(ticket) || site != m_site)
        co_return;
    if (failure) {
        m_error = failure;
    } else {
        m_incoming = jl(J(lists)["incoming"].value());
        m_outgoing = jl(J(lists)["outgoing"].value());
        m_summary = std::move(summary);
        m_error.reset();
    }
    redraw();
}

// Sends the new status, then loads again if that succeeded; no row is changed locally. The texts
// are taken by value because the coroutine outlives the call that starts it. ACKNOWLEDGED gives
// the message "Settlement acknowledged".
QCoro::Task<void> SettlementsScreen::_status(QString id, QString status)
{
    const bool ok = co_await guarded(this, run([this, id, status]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/settlements/{}/status", id),
                      json::value(json::object{{"status", status.toStdString()}}));
    }, QStringLiteral("Settlement ") + status.toLower()));
    if (ok)
        co_await _load();
}

void SettlementsScreen::redraw()
{
    m_messageBar->setMessage(m_error);
    m_tabs->setSelected(m_tab);
    clearLayout(m_tiles);
    if (m_summary) {
        const J s(*m_summary);
        auto *row = new QHBoxLayout;
        // Returns the amount and its caption. The label comes with its bracket open and is closed
        // here: a total of 7 gives "Pending Incoming (7 total)", a missing total gives 0.
        auto side = [](const J &part, const QString &label) {
            return qMakePair(QStringLiteral("UGX ") + part["pending"].money().grouped(),
                             label + (part["total"].has() ? part["total"].str() : QStringLiteral("0")) + QStringLiteral(" total)"));
        };
        const auto in = side(s["incoming"], QStringLiteral("Pending Incoming ("));
        const auto out = side(s["outgoing"], QStringLiteral("Pending Outgoing ("));
        QFrame *net = valueCard(QStringLiteral("UGX ") + s["netBalance"].money().grouped(), QStringLiteral("Net Balance"));
        net->setObjectName(QStringLiteral("netBalance"));
        QFrame *incoming = valueCard(in.first, in.second);
        incoming->setObjectName(QStringLiteral("pendingIncoming"));
        QFrame *outgoing = valueCard(out.first, out.second);
        outgoing->setObjectName(QStringLiteral("pendingOutgoing"));
        row->addWidget(net, 1);
        row->addWidget(incoming, 1);
        row->addWidget(outgoing, 1);
        m_tiles->addLayout(row);
    }
    clearLayout(m_body);
    const bool incomingTab = m_tab == 0;
    m_body->addWidget(heading(incomingTab ? QStringLiteral("Money Owed to This Site") : QStringLiteral("Money This Site Owes")));
    const Records &list = incomingTab ? m_incoming : m_outgoing;
    if (list.empty()) {
        QLabel *none = center(incomingTab ? QStringLiteral("No incoming settlements") : QStringLiteral("No outgoing settlements"));
        none->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(none);
        return;
    }
    // A copy for the column's lambda, so the table does not depend on the member, which _init
    // replaces when the sites arrive.
    const Records sites = m_sites;
    QList<Column> columns = {
        {.header = incomingTab ? QStringLiteral("From Site") : QStringLiteral("To Site"), .flex = 2,
         .text = [sites, incomingTab](const json::object &r) { return siteNameIn(sites, J(r)[incomingTab ? "fromSiteId" : "toSiteId"].str()); }},
        {.header = QStringLiteral("Amount"), .flex = 2, .text = [](const json::object &r) { return J(r)["amount"].money().ugx(); }},
        {.header = QStringLiteral("Reason"), .flex = 3,
         .text = [](const json::object &r) { return J(r)["reason"].has() ? J(r)["reason"].str() : QStringLiteral("—"); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return settlementColors(J(r)["status"].str()); }},
    };
    // Only money owed to the site can be acted on here, so the outgoing table gets a creation date
    // and no Actions column.
    if (incomingTab) {
        columns.append({.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &r) {
                            const J x(r);
                            if (x["acknowledgedAt"].has())
                                return QStringLiteral("Ack: ") + jd(x["acknowledgedAt"].value());
                            if (x["settledAt"].has())
                                return QStringLiteral("Settled: ") + jd(x["settledAt"].value());
                            return jd(x["createdAt"].value());
                        }});
        // For this role the action text is empty and the button cannot be pressed; the rows
        // themselves are still shown.
        const bool acts = m_role != QLatin1String("PLATFORM_SUPPORT_ADMIN");
        columns.append({.header = QStringLiteral("Actions"), .flex = 2,
                        .text = [acts](const json::object &r) {
                            const QString s = J(r)["status"].str();
                            if (!acts)
                                return QString();
                            if (s == QLatin1String("PENDING"))
                                return QStringLiteral("Acknowledge");
                            if (s == QLatin1String("ACKNOWLEDGED"))
                                return QStringLiteral("Mark Settled");
                            return QString();
                        },
                        .kind = CellKind::Button,
                        .onPress = [this](int, const json::object &r) {
                            const QString s = J(r)["status"].str();
                            // Any status but PENDING leads to SETTLED here. That holds only
                            // because pressable lets through just PENDING and ACKNOWLEDGED, so a
                            // new status must be handled in the text, here and there.
                            spawn(this, _status(J(r)["id"].str(), s == QLatin1String("PENDING") ? QStringLiteral("ACKNOWLEDGED")
                                                                                                : QStringLiteral("SETTLED")));
                        },
                        .pressable = [acts](const json::object &r) {
                            const QString s = J(r)["status"].str();
                            return acts && (s == QLatin1String("PENDING") || s == QLatin1String("ACKNOWLEDGED"));
                        }});
    } else {
        columns.append({.header = QStringLiteral("Created"), .flex = 2, .text = [](const json::object &r) { return jd(J(r)["createdAt"].value()); }});
    }
    RecordsTable *view = table(columns, list);
    view->setObjectName(incomingTab ? QStringLiteral("incomingTable") : QStringLiteral("outgoingTable"));
    m_body->addWidget(view);
}
