// The SLA rules page: its head with the site filter, the rule cards, the rule dialog, the switch
// and the default presets.
#include "screens/workflows/sla_rules_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"
#include "screens/workflows/sla_parts.h"
#include "screens/workflows/sla_rules.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace slarules;

namespace {

// Shows the SLA rules of one site or of all sites as cards, and sends edits, switch flips and
// preset loads to the backend. The cards are drawn from m_rules alone: a successful change does
// not patch those records but runs _load() again, which takes the backend's reply and has render()
// rebuild the cards. Loads can overlap, so each takes a ticket and only the newest may write the
// shared state. How a record is read and how a request body is made is left to slarules, so this
// code holds only widgets and calls.
Options codeOptions(const QStringList &codes)
{
    Options options;
    // The code is both the stored value and the visible label, so "ORG" is listed as ORG.
    for (const QString &code : codes)
        options.append({code, code});
    return options;
}

} // namespace

SlaRulesScreen::SlaRulesScreen(DesktopApi *api, const QString &key, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(key);
    QVBoxLayout *page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(webTitle(QStringLiteral("SLA Rules"), QStringLiteral("Configure time-based targets and escalations for clinical workflows.")),
                    1, Qt::AlignTop);
    m_siteSlot = new QHBoxLayout;
    head->addLayout(m_siteSlot);
    // The handler given here is empty because m_presets.attach() below ties the press to
    // loadPresets(); work put into it would run outside that guard.
    m_presetsButton = btn(QStringLiteral("Load Default Presets"), [] {});
    m_presetsButton->setObjectName(QStringLiteral("loadPresets"));
    // One load at a time, its request carrying the guard's key.
    m_presets.attach(m_presetsButton, this, [this] { return loadPresets(); });
    head->addWidget(m_presetsButton, 0, Qt::AlignTop);
    // Passing no rule is what makes _form() create: it then sends a POST and needs no id.
    QPushButton *add = btn(QStringLiteral("New SLA Rule"), [this] { spawn(this, _form(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newRule"));
    head->addWidget(add, 0, Qt::AlignTop);
    page->addLayout(head);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    auto *cards = new QWidget;
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    page->addWidget(cards);
    page->addStretch(1);
    // Needs m_siteSlot, and render() needs the button, the bar and m_cards, so both come after the
    // layout is built. The filter is first made with no sites and made again in _init() once they
    // are read. m_loading starts out true, which keeps the "No SLA rules" text and the presets
    // button hidden until the first load ends.
    buildSiteFilter();
    render();
    spawn(this, _init());
}

// Started once by the constructor. The first rules request goes out only after the site reply is
// in, so a slow site list also delays the first cards.
QCoro::Task<void> SlaRulesScreen::_init()
{
    // A failed site list leaves "All Sites" alone in the filter; the rules load in any case.
    auto reading = SetupParts::loadSites(*this, &m_sites);
    if (co_await std::move(reading))
        buildSiteFilter();
    co_await guarded(this, _load());
}

// Fills m_siteSlot from m_site and m_sites, so both must be current when it is called. A choice
// comes back through setSite().
void SlaRulesScreen::buildSiteFilter()
{
    slaparts::siteFilter(*this, this, m_siteSlot, m_site, m_sites, [this](const QString &site) { setSite(site); });
}

// The site is stored before the load starts because _load() builds its query from m_site. There is
// no comparison with the old site, so choosing the same one again reloads it.
void SlaRulesScreen::setSite(const QString &site)
{
    m_site = site;
    spawn(this, _load());
}

// Marks the page as loading, asks for the rules of m_site and hands the reply to render(). The
// cards of the last load stay up during the wait, since render() draws whatever m_rules holds. The
// loaded() signal comes from the newest load alone, after the cards are rebuilt.
QCoro::Task<void> SlaRulesScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    render();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/admin/sla/rules", slaparts::siteQuery(m_site)));
    Outcome<json::object> got = co_await std::move(reading);
    // A reply overtaken by a newer load (another site chosen meanwhile) is dropped: the page never
    // shows one site's rules under another's name.
    if (!m_loads.isNewest(ticket))
        co_return;
    // An overtaken load has returned above with m_loading still true, which is right because the
    // newer request has yet to answer. With loads A and then B running, A's reply changes nothing
    // and B's ends the loading state.
    applyRows(std::move(got), m_rules, m_error);
    m_loading = false;
    render();
    Q_EMIT loaded();
}

// Drops the old cards and builds new ones, so no pointer to a widget on a card may be kept across
// a call.
void SlaRulesScreen::render()
{
    // Made before the old cards go, and named so that it lives until the method returns, the early
    // return included. A temporary would end before the new cards exist.
    const KeepFocus keepFocus(this);
    // No rules during a load means "not known yet", so only a finished load can offer the presets.
    const bool empty = m_rules.empty() && !m_loading;
    m_presetsButton->setVisible(empty);
    m_messageBar->setMessage(m_error);
    dropContents(m_cards);
    if (empty) {
        QLabel *none = kitText(QStringLiteral("No SLA rules defined yet."), TextRole::Hint);
        none->setObjectName(QStringLiteral("empty"));
        none->setAlignment(Qt::AlignCenter);
        m_cards->addWidget(none);
        return;
    }
    for (const json::object &rule : m_rules)
        m_cards->addWidget(card(rule));
}

// Builds a card from the record alone, without touching the page; render() places it. Optional
// parts (name, inactive badge, escalation row) are left out entirely when they have nothing to
// show.
QWidget *SlaRulesScreen::card(const json::object &rule)
{
    const QString id = J(rule)["id"].str();
    const bool active = isActive(rule);
    QWidget *body = column(8);
    QVBoxLayout *col = columnOf(body);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    const J name = J(rule)["name"];
    const bool named = name.has() && !name.str().isEmpty();
    if (named) {
        QLabel *title = kitText(name.str(), TextRole::ListTitle);
        title->setObjectName(QStringLiteral("ruleName"));
        top->addWidget(title);
    }
    QLabel *entity = webBadge(field(rule, "entityType", "entity_type").str());
    entity->setObjectName(QStringLiteral("entityType"));
    top->addWidget(entity);
    // Without a name the target serves as the card's heading.
    QLabel *target = kitText(field(rule, "targetMinutes", "target_minutes").str() + QStringLiteral("m Target"),
                             named ? TextRole::Note : TextRole::NameTitle);
    target->setObjectName(QStringLiteral("target"));
    top->addWidget(target);
    if (!active) {
        QLabel *off = toneBadge(QStringLiteral("Inactive"), KitColors::Tones::grey);
        off->setObjectName(QStringLiteral("inactive"));
        top->addWidget(off);
    }
    top->addStretch(1);
    QToolButton *edit = SetupParts::iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Edit"), QStringLiteral("edit"));
    // The record is captured by value: a later load replaces the rows of m_rules, so a reference
    // could be dead by the time of the click.
    connect(edit, &QToolButton::clicked, this, [this, rule] { spawn(this, _form(rule)); });
    top->addWidget(edit);
    auto *onOff = new Switch(QString(), active);
    onOff->setObjectName(QStringLiteral("activeSwitch"));
    onOff->setAccessibleName(QStringLiteral("Active"));
    // Held while its call runs: the backend flips the rule, so a second press would flip it back.
    m_toggling.of(id)->add(onOff);
    // The switch's new position is not passed on. The request names only the rule, and the reload
    // shows the state that came of it.
    connect(onOff, &Switch::clicked, this, [this, rule] { spawn(this, toggle(rule)); });
    top->addWidget(onOff);
    col->addLayout(top);
    QLabel *line = kitText(ruleLine(rule), TextRole::Hint);
    line->setObjectName(QStringLiteral("ruleLine"));
    col->addWidget(line);
    const QStringList roles = escalation(rule);
    if (!roles.isEmpty()) {
        auto *escalated = new QHBoxLayout;
        escalated->setSpacing(6);
        QLabel *caption = kitText(QStringLiteral("Escalation:"), TextRole::Note);
        caption->setObjectName(QStringLiteral("escalation"));
        escalated->addWidget(caption);
        for (const QString &code : roles) {
            QLabel *role = toneBadge(code, KitColors::Tones::grey);
            role->setObjectName(QStringLiteral("role"));
            escalated->addWidget(role);
        }
        escalated->addStretch(1);
        col->addLayout(escalated);
    }
    QFrame *frame = webCard(body, 16);
    frame->setObjectName(QStringLiteral("rule:") + id);
    // The opacity effect covers the whole card with its buttons, but only in looks: an inactive
    // rule can still be edited and switched on. The frame owns the effect.
    if (!active) {
        tintCard(frame, KitColors::Tones::filterPanel);
        auto *faded = new QGraphicsOpacityEffect(frame);
        faded->setOpacity(0.6);
        frame->setGraphicsEffect(faded);
    }
    return frame;
}

// Takes the rule by value because the coroutine goes on after its first wait, when the card that
// started it may be gone. The guard is looked up by the same id as in card(), which is how the
// pressed switch comes to be held during the call.
QCoro::Task<void> SlaRulesScreen::toggle(json::object rule)
{
    const QString id = J(rule)["id"].str();
    // runHeld() gets a plain reference, so this shared pointer keeps the guard alive while the
    // coroutine is suspended.
    const std::shared_ptr<BusyGuard> guard = m_toggling.of(id);
    auto sending = guarded(this, runHeld(*guard, [this, id] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/sla/rules/{}/toggle", id)));
    }, QStringLiteral("SLA rule toggled")));
    if (co_await std::move(sending))
        co_await guarded(this, _load());
    else
        render(); // the switch shows the state the list holds
}

// A failed call ends after its toast and leaves the cards as they are. Any answer, "skipped"
// included, reloads the list.
QCoro::Task<void> SlaRulesScreen::loadPresets()
{
    auto sending = outcome(this, call(QStringLiteral("POST"), "/api/admin/sla/presets/load"));
    const Outcome<json::object> got = co_await std::move(sending);
    if (!got.value) {
        toast(QStringLiteral("Failed to load presets"));
        co_return;
    }
    // An answer without the skipped flag reports its count: an inserted value of 4 reads "Loaded 4
    // default presets".
    toast(J(*got.value)["skipped"].flag() ? QStringLiteral("Presets already loaded")
                                          : QStringLiteral("Loaded ") + J(*got.value)["inserted"].str() + QStringLiteral(" default presets"));
    co_await guarded(this, _load());
}

// Each input's handler writes its field of one shared RuleForm, and the submit action reads the
// whole form. The handlers, the enabled check and the action each hold the shared pointer, so the
// form lives as long as any of them. m_rules is not touched, so a cancelled dialog changes
// nothing.
QCoro::Task<void> SlaRulesScreen::_form(std::optional<json::object> rule)
{
    auto form = std::make_shared<RuleForm>(formOf(rule ? &*rule : nullptr));
    const bool creating = !rule;
    const QString id = rule ? J(*rule)["id"].str() : QString();
    QWidget *body = column(8);
    QVBoxLayout *col = columnOf(body);
    const SetupParts::Redraw again;

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    // A value that is none of a drop-down's codes shows no choice; choosing nothing keeps it.
    QComboBox *scope = dd(form->scope, codeOptions(scopes()), [form](std::optional<QString> v) {
        if (v && !v->isEmpty())
            form->scope = *v;
    });
    scope->setObjectName(QStringLiteral("scope"));
    QComboBox *entity = dd(form->entityType, codeOptions(entityTypes()), [form](std::optional<QString> v) {
        if (v && !v->isEmpty())
            form->entityType = *v;
    });
    entity->setObjectName(QStringLiteral("entityType"));
    TextField *stage = tf({.hint = QStringLiteral("e.g. WAITING_DOCTOR"), .onChanged = [form](const QString &t) { form->stageKey = t; }});
    stage->setObjectName(QStringLiteral("stageKey"));
    stage->setText(form->stageKey);
    TextField *status = tf({.hint = QStringLiteral("e.g. IN_QUEUE"), .onChanged = [form](const QString &t) { form->statusKey = t; }});
    status->setObjectName(QStringLiteral("statusKey"));
    status->setText(form->statusKey);
    // Only this field calls again(), because the submit button's enabled check depends on the
    // target alone.
    TextField *target = tf({.number = true, .onChanged = [form, again](const QString &t) {
                                form->target = t;
                                again();
                            }});
    target->setObjectName(QStringLiteral("targetMinutes"));
    target->setText(form->target);
    TextField *warn = tf({.number = true, .onChanged = [form](const QString &t) { form->warnBefore = t; }});
    warn->setObjectName(QStringLiteral("warnBefore"));
    warn->setText(form->warnBefore);
    const QList<QPair<QString, QWidget *>> cells{{QStringLiteral("Scope"), scope},
                                                 {QStringLiteral("Entity Type"), entity},
                                                 {QStringLiteral("Stage Key (Optional)"), stage},
                                                 {QStringLiteral("Status Key (Optional)"), status},
                                                 {QStringLiteral("Target Minutes"), target},
                                                 {QStringLiteral("Warn Before (Minutes)"), warn}};
    for (int i = 0; i < cells.size(); ++i) {
        // Two cells stand side by side, each taking two grid rows, caption over input. Cell 3
        // (Status Key) gets row (3 / 2) * 2 = 2 and column 1, so its caption is in row 2 and its
        // field in row 3.
        const int row = (i / 2) * 2;
        grid->addWidget(lbl(cells[i].first), row, i % 2);
        grid->addWidget(cells[i].second, row + 1, i % 2);
    }
    col->addLayout(grid);

    col->addWidget(lbl(QStringLiteral("Escalation Roles")));
    auto *roles = new QGridLayout;
    roles->setHorizontalSpacing(12);
    roles->setVerticalSpacing(4);
    const QStringList &codes = escalationRoles();
    for (int i = 0; i < codes.size(); ++i) {
        const QString code = codes[i];
        auto *box = new TickBox(code);
        box->setObjectName(QStringLiteral("role:") + code);
        // Set before the connect below, so showing the stored roles does not run them through
        // toggledRole() and append them again.
        box->setChecked(form->roles.contains(code));
        // With body as the context the connection ends when the dialog's content is destroyed.
        // Order follows the ticking: from A, B, unticking and reticking A gives B, A.
        connect(box, &TickBox::toggled, body, [form, code](bool on) { form->roles = toggledRole(form->roles, code, on); });
        // Three boxes to a row: index 7 lands in row 2, column 1.
        roles->addWidget(box, i / 3, i % 3);
    }
    col->addLayout(roles);

    auto *createTask = new Switch(QStringLiteral("Create Task on Breach"), form->createTask);
    createTask->setObjectName(QStringLiteral("createTask"));
    connect(createTask, &Switch::toggled, body, [form](bool on) { form->createTask = on; });
    col->addWidget(createTask);
    col->addWidget(kitText(QStringLiteral("Automatically assign an escalation task to selected roles."), TextRole::Note));

    DialogOptions options;
    options.width = 560;
    options.enabled = [form] { return targetValid(form->target); };
    // The body is made from the form at the moment of the press and copied into the request, so
    // later typing cannot change what is sent. The list reloads only after a success.
    Action act = [this, form, creating, id]() -> QCoro::Task<void> {
        const json::value sent(ruleBody(*form));
        auto sending = guarded(this, run([this, sent, creating, id] {
            if (creating)
                return discarded(call(QStringLiteral("POST"), "/api/admin/sla/rules", sent));
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/sla/rules/{}", id), sent));
        }, QStringLiteral("SLA rule ") + (creating ? QStringLiteral("created") : QStringLiteral("updated"))));
        if (co_await std::move(sending))
            co_await guarded(this, _load());
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("Create New SLA Rule") : QStringLiteral("Edit SLA Rule"),
                                  keptBody(body, again.fn), creating ? QStringLiteral("Create Rule") : QStringLiteral("Update Rule"), act,
                                  options));
}
