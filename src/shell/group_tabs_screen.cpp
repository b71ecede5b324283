#include "shell/group_tabs_screen.h"

#include "kit/web_ui.h"
#include "kit/memory_return.h"

#include <QVBoxLayout>

GroupTabsScreen::GroupTabsScreen(const HomeContext &context, const QString &group, QWidget *parent)
    : QWidget(parent), WebKit(this, context.api), m_context(context), m_group(group)
{
    setProperty("kit", "page");
    setAttribute(Qt::WA_StyledBackground);
    for (const Navigation::Tab &tab : Navigation::tabs(group))
        if (tab.factory)
            m_shown.append(tab);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (m_shown.isEmpty()) {
        // The sidebar hides a group without tabs; this page is only reached by asking for it.
        layout->addWidget(center(QStringLiteral("Nothing to show here yet.")));
        return;
    }
    auto *tabsRow = new QWidget;
    auto *tabsLayout = new QVBoxLayout(tabsRow);
    tabsLayout->setContentsMargins(24, 12, 24, 0);
    m_tabs = webTabs(tabTitles(), 0, [this](int index) { choose(index); });
    tabsLayout->addWidget(m_tabs);
    layout->addWidget(tabsRow);

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addWidget(body, 1);
    choose(0);
}

GroupTabsScreen::~GroupTabsScreen()
{
    // The tab's screens go first, while this page (their host) is still whole.
    delete m_page.data();
    for (const QPointer<QWidget> &old : std::as_const(m_dropped))
        delete old.data();
}

QStringList GroupTabsScreen::tabTitles() const
{
    QStringList titles;
    for (const Navigation::Tab &tab : m_shown)
        titles.append(tab.title);
    return titles;
}

void GroupTabsScreen::choose(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    // The old screen leaves at once and is deleted from the event loop: it may be the one whose
    // handler chose this tab.
    if (QWidget *old = m_page.data()) {
        m_body->removeWidget(old);
        old->hide();
        returnMemoryAfter(old);
        old->deleteLater();
        m_dropped.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
        m_dropped.append(old);
    }
    m_page = nullptr;
    m_current = index;
    m_tabs->setSelected(index);
    QWidget *page = m_shown.at(index).factory(m_context);
    if (!page)
        return;
    m_body->addWidget(page, 1);
    m_page = page;
    page->show();
}

void GroupTabsScreen::refresh()
{
    if (auto *refreshable = dynamic_cast<RefreshablePage *>(m_page.data()))
        refreshable->refresh();
}
