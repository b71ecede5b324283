// The role permissions screen's frame: loading, the role list and its filter, the detail's head,
// saving and resetting.
#include "screens/staff/role_permissions_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/staff/staff_rules.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace roles;

// Shows the roles beside the chosen role's rights, and carries edits from a working copy to the
// backend and back. The constructor builds the fixed widgets, draws both sides and starts _load,
// which fills the loaded grants that the list and the detail are drawn from. _select copies one
// role's grants into m_edit; edited marks that copy as changed and syncDetail writes it into the
// controls already there, while drawDetail rebuilds the whole right side. _save and _reset share
// the m_saving guard, send their request, reload, and select the role again so that the working
// copy comes from the fresh grants.
RolePermissionsScreen::RolePermissionsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setMinimumHeight(360);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(12);
    m_progress = thinProgress(0);
    outer->addWidget(m_progress);
    m_messageBar = messageBar(std::nullopt);
    outer->addWidget(m_messageBar);
    auto *panels = new QHBoxLayout;
    panels->setSpacing(16);
    outer->addLayout(panels, 1);

    // Left: the roles.
    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto *rolesHead = new QHBoxLayout;
    rolesHead->addWidget(kitText(QStringLiteral("Roles"), TextRole::CardTitle), 1);
    QPushButton *add = btn(QStringLiteral("New"), [this] { spawn(this, _create()); }, {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    add->setObjectName(QStringLiteral("newCustomRole"));
    add->setToolTip(QStringLiteral("Create Custom Role"));
    rolesHead->addWidget(add);
    leftColumn->addLayout(rolesHead);
    m_filter = tf({.hint = QStringLiteral("Filter roles…"), .onChanged = [this](const QString &) { drawRoles(); }});
    m_filter->setObjectName(QStringLiteral("roleFilter"));
    leftColumn->addWidget(m_filter);
    m_roleList = roleTable();
    leftColumn->addWidget(m_roleList, 1);
    leftColumn->addWidget(kitRule());
    m_resetAll = btn(QStringLiteral("Reset All to Defaults"), [this] { spawn(this, _reset(std::nullopt)); },
                     {.color = KitColors::red, .icon = KitIcons::icon(Icon::Sync, KitColors::red)});
    m_resetAll->setObjectName(QStringLiteral("resetAll"));
    // The same guard that _save and _reset hold while their requests run.
    m_saving.add(m_resetAll);
    leftColumn->addWidget(m_resetAll);
    QFrame *leftCard = webCard(left, 12);
    leftCard->setFixedWidth(300); // the longest role name ("Anaesthesiologist") beside its counts
    panels->addWidget(leftCard);

    // Right: the chosen role, or what to do first.
    m_detailHolder = new QVBoxLayout;
    panels->addLayout(m_detailHolder, 1);

    // Both draws need the widgets above: drawRoles reads m_filter and fills m_roleList, drawDetail
    // adds to m_detailHolder. _load is started last because its end touches the progress line and
    // the message bar too.
    drawRoles();
    drawDetail();
    spawn(this, _load());
}

RolePermissionsScreen::~RolePermissionsScreen() = default;

// ---- Reading -----------------------------------------------------------------------------------

QString RolePermissionsScreen::_label(const QString &role) const { return roleText(role, m_customRoles); }

// A missing or null id means the role holds everywhere. An id that matches no loaded site still
// gets a neutral text, so a custom role is never shown as wider than it is.
QString RolePermissionsScreen::_siteLabel(const json::value *siteId) const
{
    if (!siteId || siteId->is_null())
        return QStringLiteral("All Sites");
    const QString wanted = J(siteId).str();
    for (const json::object &site : m_sites)
        if (J(site)["id"].str() == wanted)
            return J(site)["name"].str();
    return QStringLiteral("Specific Site");
}

// The pointer leads into m_customRoles and is good only until a load replaces that list, so don't
// keep it across a co_await or in a click handler. Null means the role is a built-in or unknown
// one.
const json::object *RolePermissionsScreen::_customOf(const QString &role) const
{
    for (const json::object &custom : m_customRoles)
        if (J(custom)["roleName"].str() == role)
            return &custom;
    return nullptr;
}

bool RolePermissionsScreen::_hasOverrides(const QString &role) const
{
    // Reads the loaded grants even for the chosen role, so the "Modified" marks tell what is
    // stored and don't move with unsaved ticks.
    return staffrules::hasOverrides(m_perms.value(role));
}

// For the chosen role the count comes from the working copy and so follows each tick; for another
// role it comes from the loaded grants. A role without loaded grants is counted on an empty set.
int RolePermissionsScreen::_mods(const QString &role) const
{
    return modulesGranted(m_selected == role ? m_edit : m_perms.value(role));
}

int RolePermissionsScreen::_wids(const QString &role) const
{
    return tilesGranted(m_selected == role ? m_edit : m_perms.value(role));
}

QCoro::Task<void> RolePermissionsScreen::_load()
{
    // Taken before the first request, so that overlapping loads can be told apart: only the newest
    // may replace the data or report its error.
    const LoadTicket::Ticket ticket = m_loads.take();
    // Both replies are gathered in locals first. A failure halfway leaves the roles, counts and
    // sites on screen as they were.
    std::optional<staffrules::RolePermissions> read;
    Records sites;
    auto loading = guarded(this, attempt(this, [this, &read, &sites]() -> QCoro::Task<void> {
        auto asking = guarded(this, api()->getList(QStringLiteral("/api/admin/role-permissions")));
        const json::object reply = co_await std::move(asking);
        read = staffrules::readRolePermissions(reply);
        // Without the sites a custom role reads "Specific Site"; nothing to tell.
        auto siteList = outcome(this, call(QStringLiteral("GET"), "/api/admin/sites"));
        Outcome<json::object> got = co_await std::move(siteList);
        if (got.value)
            sites = rows(*got.value);
    }, [this, ticket](const QString &text) {
        if (m_loads.isNewest(ticket))
            m_error = text;
    }));
    co_await std::move(loading);
    // An older load that ends last would bring back a role deleted since.
    if (m_loads.isNewest(ticket) && read) {
        // The grants must be moved in before the counts are worked out from them below. m_edit,
        // m_selected and m_dirty are left alone here, so a reload by itself keeps unsaved edits; a
        // caller that wants the fresh grants in the working copy calls _select afterwards.
        m_perms = std::move(read->perms);
        // The list's counts as loaded, worked out once: the chosen role's follow its working copy.
        m_loadedCounts.clear();
        // A role with 12 modules and 5 tiles granted is stored as "12m 5w".
        for (auto it = m_perms.constBegin(); it != m_perms.constEnd(); ++it)
            m_loadedCounts.insert(it.key(), QStringLiteral("%1m %2w").arg(modulesGranted(it.value())).arg(tilesGranted(it.value())));
        m_order = std::move(read->order);
        m_customRoles = std::move(read->customRoles);
        m_sites = std::move(sites);
        m_error.reset();
    }
    // From here on a failed or overtaken load goes the same way as a good one: it redraws from
    // whatever data is held and emits loaded, so a listener waiting for the end is not left
    // hanging.
    m_loading = false;
    m_progress->hide();
    m_messageBar->setMessage(m_error);
    drawRoles();
    drawDetail();
    Q_EMIT loaded();
}

// ---- The role list -----------------------------------------------------------------------------

// The roles as painted rows under their groups' captions: a keystroke in the filter rebuilds no
// widget, whatever the number of custom roles.
RecordsTable *RolePermissionsScreen::roleTable()
{
    const auto role = [](const json::object &r) { return J(r)["role"].str(); };
    // The colour and count callbacks look at m_selected and the working copy when they are called,
    // not when the rows are made. Repainting the viewport is therefore enough after a tick or a
    // new choice.
    QList<Column> columns{
        {.header = QStringLiteral("Role"), .flex = 6, .text = [](const json::object &r) { return J(r)["label"].str(); },
         .color = [this, role](const json::object &r) {
             return m_selected == role(r) ? std::optional<QColor>(KitColors::blue) : std::nullopt;
         },
         .subline = greySubline([](const json::object &r) { return J(r)["site"].str(); })},
        {.header = QString(), .flex = 1,
         .text = [](const json::object &r) { return J(r)["modified"].flag() ? QStringLiteral("●") : QString(); },
         .align = Qt::AlignCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::warnAmber); }},
        {.header = QString(), .flex = 2,
         .text = [this, role](const json::object &r) {
             const QString code = role(r);
             return m_selected == code ? QStringLiteral("%1m %2w").arg(_mods(code)).arg(_wids(code))
                                       : m_loadedCounts.value(code, QStringLiteral("0m 0w"));
         },
         .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
        {.header = QString(), .flex = 1, .text = [](const json::object &) { return QString(); }, .icon = Icon::ChevronRight},
    };
    // The this-> is needed: the local variable being declared has the same name as the method and
    // would hide it.
    RecordsTable *table = this->table(std::move(columns), {}, {.onTap = [this](int row) {
        const QString code = J(m_roleList->recordsModel()->record(row))["role"].str();
        // Caption rows carry no "role", so a tap on one gives an empty code and chooses nothing.
        if (!code.isEmpty())
            _select(code);
    }});
    table->setObjectName(QStringLiteral("roleList"));
    table->setFitToRows(false); // it takes the card's height and scrolls its own rows
    table->horizontalHeader()->hide();
    // A group's caption, the custom roles' heading and the note when there are none.
    table->setSections([](const json::object &r) -> std::optional<SectionRow> {
        // The key alone decides: a record with "caption" becomes a section row, so a role's record
        // must not carry that key.
        if (const json::value *caption = jsonio::find(r, "caption"))
            return SectionRow{{}, J(caption).str()};
        return std::nullopt;
    });
    return table;
}

void RolePermissionsScreen::drawRoles()
{
    // Lowered here, and each name lowered when compared, so the match ignores case and may sit
    // anywhere in the name: "ESTH" finds "Anaesthesiologist". The name shown is searched, not the
    // role's code.
    const QString filter = m_filter->text().toLower();
    Records rows;
    // Each row carries its name, read once here rather than at every paint.
    for (const RoleGroup &group : roleGroups()) {
        // The caption waits for the group's first row that passes the filter, so a group with no
        // match leaves no lone heading.
        bool captioned = false;
        for (const QString &code : group.codes) {
            // The catalogue's groups give the order, but only roles the backend sent grants for
            // are listed.
            if (!m_perms.contains(code))
                continue;
            const QString label = _label(code);
            if (!filter.isEmpty() && !label.toLower().contains(filter))
                continue;
            if (!captioned)
                rows.push_back(jobject({{"caption", group.name.toUpper()}}));
            captioned = true;
            rows.push_back(jobject({{"role", code}, {"label", label}, {"modified", _hasOverrides(code)}}));
        }
    }
    // Unlike the group captions, this heading stays even when the filter matches no custom role.
    rows.push_back(jobject({{"caption", QStringLiteral("CUSTOM ROLES")}}));
    int customShown = 0;
    for (const json::object &custom : m_customRoles) {
        if (!filter.isEmpty() && !J(custom)["displayName"].str().toLower().contains(filter))
            continue;
        ++customShown;
        // No "modified" value is given, so a custom role's row has no dot; its site goes in the
        // subline instead.
        rows.push_back(jobject({{"role", J(custom)["roleName"].str()}, {"label", J(custom)["displayName"].str()},
                                {"site", _siteLabel(jsonio::find(custom, "siteId"))}}));
    }
    // Under a filter, no rows only means no match, so the note is kept for an empty filter.
    if (customShown == 0 && filter.isEmpty())
        rows.push_back(jobject({{"caption", QStringLiteral("No custom roles yet. Click New to create one.")}, {"empty", true}}));
    m_roleList->setRecords(std::move(rows));
    m_roleList->viewport()->update(); // the chosen role and the counts follow
}

// ---- The detail --------------------------------------------------------------------------------

void RolePermissionsScreen::drawDetail()
{
    // Deleted later rather than at once, because a redraw can be set off from a control inside the
    // old detail whose handler is still running.
    if (m_detail)
        m_detail->deleteLater();
    // Clears the pointers into the old detail before new ones are filled in. Without a chosen role
    // they stay null, which is how syncDetail and _save know there is nothing to update.
    m_ticks = Ticks();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    if (!m_selected) {
        column->addStretch(1);
        auto *shield = new QLabel;
        shield->setPixmap(KitIcons::icon(Icon::Shield, KitColors::border).pixmap(56, 56));
        column->addWidget(shield, 0, Qt::AlignHCenter);
        QLabel *title = kitText(QStringLiteral("Select a role to configure permissions"), TextRole::CardTitle);
        title->setObjectName(QStringLiteral("emptyDetail"));
        column->addWidget(title, 0, Qt::AlignHCenter);
        QLabel *line = kitText(QStringLiteral("Choose a role from the left panel to view and edit its access rights and dashboard widgets."),
                               TextRole::Hint);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
        QPushButton *create = btn(QStringLiteral("Create Custom Role"), [this] { spawn(this, _create()); },
                                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        column->addWidget(create, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        const QString role = *m_selected;
        const json::object *custom = _customOf(role);
        auto *head = new QHBoxLayout;
        auto *shield = new QLabel;
        shield->setPixmap(KitIcons::icon(Icon::Shield, KitColors::blue).pixmap(22, 22));
        head->addWidget(shield, 0, Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        auto *titleLine = new QHBoxLayout;
        QLabel *title = kitText(_label(role), TextRole::NameTitle);
        title->setObjectName(QStringLiteral("detailTitle"));
        titleLine->addWidget(title);
        // Being custom wins: such a role is badged "Custom" whether or not it has overrides.
        if (custom)
            titleLine->addWidget(toneBadge(QStringLiteral("Custom"), KitColors::Tones::indigo));
        else if (_hasOverrides(role))
            titleLine->addWidget(toneBadge(QStringLiteral("Modified"), KitColors::Tones::amber));
        titleLine->addStretch(1);
        titles->addLayout(titleLine);
        m_ticks.summary = kitText(QString(), TextRole::Hint);
        m_ticks.summary->setObjectName(QStringLiteral("summary"));
        m_ticks.summary->setWordWrap(true);
        titles->addWidget(m_ticks.summary);
        head->addLayout(titles, 1);
        if (custom) {
            // A copy for the click handler, since the record behind the pointer can be replaced by
            // a load before the button is pressed.
            const json::object record = *custom;
            m_ticks.deleteRole = btn(QStringLiteral("Delete Role"), [this, record] { spawn(this, _deleteRole(record)); },
                                     {.color = KitColors::red, .icon = KitIcons::icon(Icon::Trash, KitColors::red)});
            m_saving.add(m_ticks.deleteRole);
            head->addWidget(m_ticks.deleteRole, 0, Qt::AlignTop);
        } else {
            m_ticks.reset = btn(QStringLiteral("Reset to Defaults"), [this, role] { spawn(this, _reset(role)); },
                                {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
            m_ticks.reset->setEnabled(_hasOverrides(role) && !m_saving.isBusy());
            head->addWidget(m_ticks.reset, 0, Qt::AlignTop);
        }
        // The detail can be rebuilt while a save is running, by choosing another role for
        // instance, so the caption is taken from the guard.
        m_ticks.save = btn(m_saving.isBusy() ? QStringLiteral("Saving…") : QStringLiteral("Save Changes"),
                           [this] { spawn(this, _save()); }, {.primary = true, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
        m_ticks.save->setObjectName(QStringLiteral("saveChanges"));
        head->addWidget(m_ticks.save, 0, Qt::AlignTop);
        column->addLayout(head);
        m_ticks.dirtyNote = toneBand(QStringLiteral("You have unsaved changes. Click Save Changes to apply."), KitColors::Tones::amber);
        m_ticks.dirtyNote->setObjectName(QStringLiteral("dirtyNote"));
        column->addWidget(m_ticks.dirtyNote);
        // The handler reads m_ticks.tabs when clicked, by which time this assignment is done.
        // m_tab outlives the widgets, so a redraw reopens the same tab; _select puts it back to
        // the first.
        m_ticks.tabs = webTabs({QStringLiteral("Module Access"), QStringLiteral("Dashboard Widgets")}, m_tab, [this](int index) {
            m_tab = index;
            m_ticks.tabs->setSelected(index);
            for (int i = 0; i < m_ticks.bodies.size(); ++i)
                m_ticks.bodies[i]->setVisible(i == index);
        });
        m_ticks.tabs->setObjectName(QStringLiteral("detailTabs"));
        column->addWidget(m_ticks.tabs);
        // Both bodies are built at once and only shown or hidden afterwards. A tab switch thus
        // rebuilds nothing, and syncDetail keeps the hidden one current too.
        for (QWidget *body : {modulesTab(), widgetsTab()}) {
            auto *scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(body);
            m_ticks.bodies << scroll;
            column->addWidget(scroll, 1);
        }
        // Done after addWidget has given each area a parent, since showing a widget without one
        // would open it as a separate window.
        for (int i = 0; i < m_ticks.bodies.size(); ++i)
            m_ticks.bodies[i]->setVisible(i == m_tab);
        // Last, once the controls exist: the summary is still empty and Save has not been matched
        // to m_dirty yet.
        syncDetail();
    }
    m_detail = webCard(content, 16);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detailHolder->addWidget(m_detail);
}

void RolePermissionsScreen::syncDetail()
{
    // With no role chosen the detail has no summary or ticks to write to.
    if (!m_selected || !m_ticks.summary)
        return;
    const QString role = *m_selected;
    // The totals are fixed text; only the counts are worked out. Ten modules and three tiles
    // granted read "10 of 36 modules · 3 of 23 widgets enabled".
    QString summary = QStringLiteral("%1 of 36 modules · %2 of 23 widgets enabled").arg(_mods(role)).arg(_wids(role));
    if (const json::object *custom = _customOf(role)) {
        summary += QStringLiteral(" · ") + _siteLabel(jsonio::find(*custom, "siteId"));
        // A base role that is absent or null is left out of the line.
        if (const json::value *base = jsonio::find(*custom, "baseRole"); base && !base->is_null())
            summary += QStringLiteral(" · Based on ") + _label(J(base).str());
    }
    m_ticks.summary->setText(summary);
    m_ticks.dirtyNote->setVisible(m_dirty);
    m_ticks.save->setEnabled(m_dirty && !m_saving.isBusy());
    m_roleList->viewport()->update(); // the chosen role's counts follow the working copy
    for (auto it = m_ticks.modules.constBegin(); it != m_ticks.modules.constEnd(); ++it) {
        // Box i stands for kFlags[i], so the four boxes must be kept in that array's order. A key
        // the working copy lacks is read as a default Grant.
        const Grant g = m_edit.value(it.key());
        for (int i = 0; i < 4; ++i) {
            // Keeps the box from signalling while it is set from the working copy; otherwise the
            // refresh could come back as if the user had made an edit.
            const QSignalBlocker quiet(it.value()[i]);
            it.value()[i]->setChecked(g[kFlags[i]]);
        }
    }
    for (int i = 0; i < m_ticks.columns.size(); ++i) {
        const QSignalBlocker quiet(m_ticks.columns[i]);
        // A column's box is ticked only when columnAll holds for its flag, so it follows ticks
        // made one by one as well.
        m_ticks.columns[i]->setChecked(staffrules::columnAll(m_edit, kFlags[i]));
    }
    // The caption names what a click would do next, the opposite of the present state: a fully
    // granted group offers "Remove all".
    for (auto it = m_ticks.groupButtons.constBegin(); it != m_ticks.groupButtons.constEnd(); ++it)
        it.value()->setText(staffrules::groupAll(m_edit, it.key()) ? QStringLiteral("Remove all") : QStringLiteral("Grant all"));
    for (auto it = m_ticks.tiles.constBegin(); it != m_ticks.tiles.constEnd(); ++it) {
        const QSignalBlocker quiet(it.value());
        // Tiles live in the same working copy as modules, but only their view flag counts here.
        it.value()->setChecked(m_edit.value(it.key()).view);
    }
    for (auto it = m_ticks.tileGroupButtons.constBegin(); it != m_ticks.tileGroupButtons.constEnd(); ++it)
        it.value()->setText(staffrules::tileGroupAll(m_edit, it.key()) ? QStringLiteral("Disable all")
                                                                       : QStringLiteral("Enable all"));
}

void RolePermissionsScreen::edited()
{
    // Set before syncDetail, which reads it for the note and the Save button. Nothing is compared
    // with the loaded grants: ticking a box and unticking it again still counts as a change.
    m_dirty = true;
    syncDetail();
}

// Starts afresh on the role even if it is already the chosen one: unsaved edits are dropped and
// the first tab opens. _save and _reset rely on this to bring reloaded grants into the working
// copy.
void RolePermissionsScreen::_select(const QString &role)
{
    m_selected = role;
    m_tab = 0;
    m_dirty = false;
    m_edit = m_perms.value(role); // a copy: edits never reach what was loaded
    drawRoles();
    drawDetail();
}

// ---- Saving and resetting ----------------------------------------------------------------------

QCoro::Task<bool> RolePermissionsScreen::_confirm(QString title, QString message, QString action)
{
    // The builder takes the message by value, so the text doesn't depend on this call's own copy.
    // The callback it is handed goes unused, as a plain text has nothing to submit.
    auto asking = guarded(this, ask(title, [message](std::function<void()>) -> QWidget * {
        QLabel *text = plainLabel(message);
        text->setWordWrap(true);
        return text;
    }, action, {.destructive = true}));
    co_return co_await std::move(asking);
}

QCoro::Task<void> RolePermissionsScreen::_save()
{
    if (!m_selected)
        co_return;
    // A second click during a running save or reset gets no hold and ends here, without a request
    // and without the saved signal.
    auto hold = m_saving.tryHold();
    if (!hold)
        co_return;
    // The role and the request body are fixed before the first wait. The user may choose another
    // role meanwhile, and the message and the reload must still concern the one that was sent.
    const QString role = *m_selected;
    const json::object body = staffrules::saveBody(role, m_edit);
    // Called with the hold already taken, so that it finds the guard busy and disables Save.
    syncDetail();
    m_ticks.save->setText(QStringLiteral("Saving…"));
    auto saving = guarded(this, attempt(this, [this, body]() -> QCoro::Task<void> {
        auto sending = guarded(this, call(QStringLiteral("PUT"), "/api/admin/role-permissions", json::value(body)));
        co_await std::move(sending);
    }, [this](const QString &text) { toast(QStringLiteral("Save failed: ") + text); }));
    const bool ok = co_await std::move(saving);
    if (ok) {
        toast(_label(role) + QStringLiteral(" permissions updated successfully."));
        // Cleared before the reload, because _load redraws the detail and would otherwise show the
        // unsaved note again. After a failed request it stays set, and the edits remain to be
        // tried again.
        m_dirty = false;
        auto reload = guarded(this, _load());
        co_await std::move(reload);
        _select(role);
    }
    // Given up by hand rather than at the end of the scope: syncDetail below asks the guard
    // whether it is busy and would leave Save disabled.
    hold.reset();
    // The detail may have been rebuilt during the waits, so the button is fetched from m_ticks
    // again and may be null.
    if (m_ticks.save)
        m_ticks.save->setText(QStringLiteral("Save Changes"));
    syncDetail();
    Q_EMIT saved();
}

// With a role, only that role is reset; with nullopt, every role the user may manage, as the
// question says.
QCoro::Task<void> RolePermissionsScreen::_reset(std::optional<QString> role)
{
    // The task is stored and awaited in a later statement, when the strings built here are gone.
    // It works because _confirm takes them by value and the coroutine keeps its own copies.
    auto confirming = role ? _confirm(QStringLiteral("Reset to system defaults?"),
                                      QStringLiteral("This removes all custom permission overrides for ") + _label(*role)
                                          + QStringLiteral(" and reverts to the built-in defaults. This cannot be undone."),
                                      QStringLiteral("Reset"))
                           : _confirm(QStringLiteral("Reset ALL permissions to defaults?"),
                                      QStringLiteral("This removes every permission override you may manage and reverts those "
                                                     "roles to the built-in defaults. This cannot be undone."),
                                      QStringLiteral("Reset All"));
    if (!co_await std::move(confirming))
        co_return;
    // Taken only after the answer, so an open question doesn't block saving. If something else
    // holds the guard by then, the reset is not sent.
    auto hold = m_saving.tryHold();
    if (!hold)
        co_return;
    syncDetail();
    // An empty object asks for all roles, so "roleName" must be present whenever a single one is
    // meant.
    const json::object body = role ? jobject({{"roleName", *role}}) : json::object();
    auto resetting = guarded(this, attempt(this, [this, body]() -> QCoro::Task<void> {
        auto sending = guarded(this, call(QStringLiteral("POST"), "/api/admin/role-permissions/reset-defaults", json::value(body)));
        co_await std::move(sending);
    }, [this](const QString &text) { toast(QStringLiteral("Reset failed: ") + text); }));
    if (co_await std::move(resetting)) {
        toast(role ? _label(*role) + QStringLiteral(" reverted to system defaults.") : QStringLiteral("All permissions reset."));
        auto reload = guarded(this, _load());
        co_await std::move(reload);
        // Brings the reset grants into the working copy, dropping unsaved edits. A role for which
        // the reload holds no grants is not selected again, as that would give it an empty working
        // copy.
        if (m_selected && m_perms.contains(*m_selected))
            _select(*m_selected);
    }
    hold.reset();
    // The redraw after the reload ran under the hold and left this button disabled. With the guard
    // free, overrides alone decide; the pointer is null for a custom role, which has no reset
    // button.
    if (m_ticks.reset && m_selected)
        m_ticks.reset->setEnabled(_hasOverrides(*m_selected));
    syncDetail();
    Q_EMIT saved();
}
