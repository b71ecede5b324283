// What the memberships and claims tabs share: the chosen scheme and its rows.
#include "screens/insurance/scheme_scoped_tab.h"
#include "screens/insurance/payer_forms.h"
#include "screens/insurance/schemes_parts.h"
#include "screens/insurance/schemes_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <QVBoxLayout>

using namespace schemeparts;

// Only the empty column is laid out here: redraw is pure virtual in this class, so it must not be
// called before the derived tab has been constructed.
SchemeScopedTab::SchemeScopedTab(DesktopApi *api, const QString &name, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(name);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
}

SchemeScopedTab::~SchemeScopedTab() = default;

QCoro::Task<void> SchemeScopedTab::_init()
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/schemes")));
    if (got.value)
        m_schemes = rows(std::move(*got.value));
    // Drawn after a failed read too, with m_schemes left as it was.
    redraw();
}

QCoro::Task<void> SchemeScopedTab::_choose()
{
    auto picking = pickScheme(*this, m_schemes);
    // Cancelling the picker gives no id, and the tab then keeps the scheme and rows it had.
    const std::optional<QString> id = co_await guarded(this, std::move(picking));
    if (id)
        chooseScheme(*id);
}

QCoro::Task<void> SchemeScopedTab::_loadRows(std::function<QCoro::Task<json::object>(QString)> read, Records &into)
{
    if (m_schemeId.isEmpty())
        co_return;
    // Taken before the wait, so that a later call outdates this one. `into` is a reference held
    // across that wait and must live as long as the tab.
    const LoadTicket::Ticket ticket = m_loads.take();
    const QString scheme = m_schemeId;
    m_loading = true;
    redraw();
    Outcome<json::object> got = co_await outcome(this, read(scheme));
    // If scheme A is asked for and then B, A's late answer stops here without touching the rows,
    // m_loading or the page, which the newer load settles.
    if (!m_loads.isNewest(ticket) || scheme != m_schemeId)
        co_return;
    if (got.value)
        into = rows(std::move(*got.value));
    m_loading = false;
    redraw();
}

void SchemeScopedTab::addTopBar(const std::function<QPushButton *()> &action, const QString &exportTitle, const Records &rows)
{
    auto *top = new QWidget;
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    topRow->addWidget(schemeSelector(*this, m_schemes, m_schemeId, [this] { spawn(this, _choose()); }), 0, Qt::AlignBottom);
    if (!m_schemeId.isEmpty())
        topRow->addWidget(action(), 0, Qt::AlignBottom);
    topRow->addStretch(1);
    m_body->addWidget(top);
    // The rows are read through a reference when an export asks for them, so the caller must pass
    // a list that outlives the buttons, not a temporary.
    if (!m_schemeId.isEmpty())
        m_body->addWidget(exportButtons(exportTitle, exportTitle, [&rows] { return autoRows(rows); }));
}
