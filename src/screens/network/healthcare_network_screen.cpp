// The network page's frame: the status read at start, the switch, the tab bar and the swap of the
// current tab's view.
#include "screens/network/healthcare_network_screen.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_command_tab.h"
#include "screens/network/network_licensing_tabs.h"
#include "screens/network/network_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace Network {
namespace {
std::array<HostedTab, kTabCount> &hostedTabs()
{
    static std::array<HostedTab, kTabCount> tabs;
    return tabs;
}
} // namespace

void setHostedTab(int index, HostedTab factory)
{
    if (index >= kProvidersTab && index < kTabCount)
        hostedTabs()[std::size_t(index)] = std::move(factory);
}
} // namespace Network

using namespace Network;

ZezazocareNetworkScreen::ZezazocareNetworkScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api), m_net(this)
{
    QVBoxLayout *page = scrollingPage(this);
    m_message = messageBar(std::nullopt);
    page->addWidget(m_message);
    m_loading = centredSpinner();
    page->addWidget(m_loading);

    m_card = column(6);
    QVBoxLayout *card = columnOf(m_card);
    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(kitText(QStringLiteral("Zezazocare Network"), TextRole::CardTitle));
    QLabel *subtitle = kitText(QStringLiteral("Onboard and credential independent practitioners. Off by default; existing operations are unaffected."),
                               TextRole::Note);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    head->addLayout(texts, 1);
    m_stateWord = kitText(QString(), TextRole::Value);
    m_stateWord->setObjectName(QStringLiteral("networkState"));
    head->addWidget(m_stateWord);
    m_switch = new Switch(QString());
    m_switch->setObjectName(QStringLiteral("networkSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Zezazocare Network"));
    // A click flips the drawn value at once; the value shown is always the page's own (render).
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (!m_switching)
            spawn(this, _toggle(on));
    });
    head->addWidget(m_switch);
    card->addLayout(head);
    page->addWidget(webCard(m_card, 16));

    m_barHost = new QVBoxLayout;
    m_barHost->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_barHost);
    m_viewHost = new QVBoxLayout;
    m_viewHost->setContentsMargins(0, 0, 0, 0);
    m_registerPage = _practitioners();
    m_viewHost->addWidget(m_registerPage);
    m_reviewPage = _reviewTab();
    m_viewHost->addWidget(m_reviewPage);
    page->addLayout(m_viewHost, 1);
    render();
    spawn(this, _flag());
}

ZezazocareNetworkScreen::~ZezazocareNetworkScreen() = default;

QCoro::Task<void> ZezazocareNetworkScreen::_flag()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/network/status"));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value) {
        m_enabled = J(*got.value)["enabled"].flag();
        m_error.reset();
    } else {
        m_error = NetKit::err(got.failure);
    }
    render();
    if (m_enabled.value_or(false)) {
        replaceView();
        spawn(this, _load());
    }
    Q_EMIT statusRead();
}

QCoro::Task<void> ZezazocareNetworkScreen::_toggle(bool on)
{
    m_switching = true;
    render();
    // Turning the switch is no record of its own: sending the same value twice leaves the same
    // setting, so it needs neither a request key nor a check after a lost answer.
    auto sending = outcome(this, call(QStringLiteral("PUT"), "/api/network/flag", json::value(json::object{{"enabled", on}})));
    Outcome<json::object> got = co_await std::move(sending);
    const bool wasOn = m_enabled.value_or(false);
    if (got.value) {
        m_enabled = J(*got.value)["enabled"].flag();
        toast(*m_enabled ? QStringLiteral("Zezazocare Network enabled") : QStringLiteral("Zezazocare Network disabled"));
    } else {
        toast(QStringLiteral("Could not change setting: ") + NetKit::err(got.failure));
    }
    m_switching = false;
    const bool isOn = m_enabled.value_or(false);
    if (isOn != wasOn)
        replaceView(); // on: the current tab's view; off: the shown tab ends, its timers stop
    render();
    if (isOn && !wasOn)
        spawn(this, _load());
    Q_EMIT toggled();
}

void ZezazocareNetworkScreen::_go(const QString &key, const std::optional<QString> &id)
{
    const std::optional<GoResult> to = go(key, id);
    if (!to)
        return;
    m_providerFocus = to->state.providerFocus;
    m_referralFocus = to->state.referralFocus;
    // Called from inside the command centre's own buttons: the swap deletes it later.
    m_tab = to->state.tab;
    replaceView();
    render();
    if (to->openPractitioner)
        spawn(this, _open(*to->openPractitioner));
}

void ZezazocareNetworkScreen::selectTab(int index)
{
    if (index == m_tab && m_view)
        return; // the current tab's button keeps its view
    m_tab = index;
    replaceView();
    render();
}

void ZezazocareNetworkScreen::replaceView()
{
    // The old tab ends before the next one is built: its timers stop now (its deletion comes
    // later), and the organisation scope a tab may have set is cleared, so the next tab's first
    // requests go out for the user's own organisation.
    if (m_view) {
        for (QTimer *timer : m_view->findChildren<QTimer *>())
            timer->stop();
    }
    NetScope::scopeOrgId.reset();
    // The register and the review queue are the page's own and stay; every other tab is built
    // afresh.
    const bool own = m_tab == kPractitionersTab || m_tab == kReviewTab;
    QWidget *fresh = m_enabled.value_or(false) && !own ? buildView(m_tab) : nullptr;
    if (fresh)
        m_view = swapView(m_viewHost, m_view, fresh, 1);
    else if (m_view) {
        QWidget *old = m_view;
        m_view = nullptr;
        m_viewHost->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

QWidget *ZezazocareNetworkScreen::buildView(int index)
{
    if (index == kCommandTab)
        return new CommandCentreTab(api(), [this](const QString &key, const std::optional<QString> &id) { _go(key, id); });
    if (index == kContractsTab)
        return new ContractsTab(api());
    if (index == kLicensingTab)
        return new LicensingTab(api(), [this](const QString &id) { spawn(this, _open(id)); });
    if (index >= kProvidersTab) {
        const HostedTab &factory = hostedTabs()[std::size_t(index)];
        const std::optional<QString> focus = index == kProvidersTab ? m_providerFocus
                                             : index == kReferralsTab ? m_referralFocus
                                                                      : std::nullopt;
        if (factory)
            if (QWidget *hosted = factory(api(), focus))
                return hosted;
    }
    // A tab whose view this page does not have yet: a plain page naming it.
    QLabel *named = center(tabLabels().at(index));
    named->setObjectName(QStringLiteral("tabPlaceholder"));
    return named;
}

void ZezazocareNetworkScreen::render()
{
    const bool failed = m_error && !m_enabled;
    m_message->setMessage(m_error);
    m_loading->setVisible(!m_error && !m_enabled);
    m_card->parentWidget()->setVisible(m_enabled.has_value());
    if (m_enabled) {
        m_stateWord->setText(*m_enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        m_switch->setChecked(*m_enabled);
        m_switch->setEnabled(!m_switching);
    }
    const bool on = m_enabled.value_or(false) && !failed;
    QList<QWidget *> buttons;
    if (on) {
        const QStringList &labels = tabLabels();
        for (int i = 0; i < labels.size(); ++i) {
            // "Consent & Access": a lone "&" would make the next letter a shortcut and vanish.
            QPushButton *b = btn(QString(labels[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), [this, i] { selectTab(i); },
                                 {.primary = i == m_tab});
            b->setObjectName(QStringLiteral("networkTab"));
            buttons << b;
        }
    }
    QWidget *bar = on ? flowRow(buttons, 6, 6) : nullptr;
    if (bar) {
        bar->setObjectName(QStringLiteral("networkTabs"));
        m_bar = swapView(m_barHost, m_bar, bar);
    } else if (m_bar) {
        m_barHost->removeWidget(m_bar);
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    if (m_view)
        m_view->setVisible(on);
    m_registerPage->setVisible(on && m_tab == kPractitionersTab);
    const bool reviewing = on && m_tab == kReviewTab;
    m_reviewPage->setVisible(reviewing);
    // The queue is read when its tab is first shown, once; "Refresh" and decisions read it again.
    if (reviewing && !m_reviewAsked) {
        m_reviewAsked = true;
        spawn(this, _loadReview());
    }
}
