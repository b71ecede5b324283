// The role detail's two tabs: the module matrix (View, Create, Edit, Delete per module, with the
// group and column shortcuts) and the dashboard tiles. Both edit only the working copy; they are
// built once per chosen role and follow each edit in place (syncDetail).
#include "screens/staff/role_permissions_screen.h"

#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/staff/staff_rules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace roles;

namespace {

// Paired with kFlags by index in both loops below, so the two must keep the same order or a box
// would carry another flag's title.
const char *const kFlagTitles[] = {"View", "Create", "Edit", "Delete"};
constexpr int kFlagColumn = 80;

// The box has no text of its own, so the name given here is also what assistive tools read out. It
// has no parent until a layout takes it in.
TickBox *tick(const QString &name)
{
    auto *box = new TickBox(QString());
    box->setObjectName(name);
    box->setAccessibleName(name);
    return box;
}

} // namespace

// Runs when a module's box is toggled: it changes the working copy m_edit first, then calls
// edited() so that whatever reacts there sees the new value.
void RolePermissionsScreen::_set(const QString &key, Flag flag, bool value)
{
    staffrules::setFlag(m_edit, key, flag, value);
    edited();
}

// The caller decides the value of grant at the moment of the press; nothing here looks at the
// group's present state.
void RolePermissionsScreen::_setGroup(const QString &group, bool grant)
{
    staffrules::setGroup(m_edit, group, grant);
    edited();
}

void RolePermissionsScreen::_setColumn(Flag flag, bool value)
{
    staffrules::setColumn(m_edit, flag, value);
    edited();
}

void RolePermissionsScreen::_setWidget(const QString &key, bool value)
{
    staffrules::setTile(m_edit, key, value);
    edited();
}

// Needs a chosen role: m_selected is dereferenced below, so an empty one has to return first. The
// result stays in m_edit until the user saves, which is what the toast tells them.
void RolePermissionsScreen::_loadRecommended()
{
    if (!m_selected)
        return;
    staffrules::loadRecommended(m_edit, *m_selected);
    edited();
    toast(QStringLiteral("Widget defaults loaded. Review and save to apply."));
}

// Builds one five-column grid, with names in column 0 and the flags in columns 1 to 4, and files
// each box and button in m_ticks so it can be found again later. It appends and inserts there
// without clearing anything first.
QWidget *RolePermissionsScreen::modulesTab()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("moduleAccess"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    QLabel *legend = kitText(QStringLiteral("View — can see the module    Create — can add records    Edit — can update records    "
                                            "Delete — can remove records"),
                             TextRole::Note);
    legend->setWordWrap(true);
    column->addWidget(legend);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    for (int i = 0; i < 4; ++i)
        grid->setColumnMinimumWidth(i + 1, kFlagColumn);
    int row = 0;
    // Spans both header rows, the titles in row 0 and the whole-column boxes in row 1, and sits at
    // the bottom, level with those boxes.
    grid->addWidget(kitText(QStringLiteral("Module"), TextRole::Caption), row, 0, 2, 1, Qt::AlignBottom);
    for (int i = 0; i < 4; ++i) {
        const QString title = QString::fromLatin1(kFlagTitles[i]);
        grid->addWidget(kitText(title, TextRole::Caption), row, i + 1, Qt::AlignHCenter);
        TickBox *all = tick(QStringLiteral("all:") + QLatin1String(flagKey(kFlags[i])));
        all->setToolTip(QStringLiteral("All modules: ") + title);
        // A copy for the handler, which runs long after the loop and its index are gone.
        const Flag flag = kFlags[i];
        // QCheckBox emits toggled for setChecked() from code as well as for clicks, so a change
        // made in code also ends up in _setColumn() unless the box's signals are blocked.
        connect(all, &QCheckBox::toggled, this, [this, flag](bool on) { _setColumn(flag, on); });
        m_ticks.columns << all;
        grid->addWidget(all, row + 1, i + 1, Qt::AlignHCenter);
    }
    row += 2;
    // Each group takes one row for its band and one per module. With three modules in the first
    // group, the band is in row 2, the modules are in rows 3 to 5 and the next band is in row 6.
    for (const Grouped<PermissionModule> &group : moduleGroups()) {
        auto *band = new QWidget;
        auto *bandRow = new QHBoxLayout(band);
        bandRow->setContentsMargins(0, 8, 0, 2);
        bandRow->addWidget(kitText(group.group.toUpper(), TextRole::Caption), 1);
        const QString name = group.group;
        // The group's state is read at the press, not when the button is built, so the same button
        // grants when groupAll() says no and takes away when it says yes.
        QPushButton *toggle = btn(QStringLiteral("Grant all"), [this, name] { _setGroup(name, !staffrules::groupAll(m_edit, name)); });
        toggle->setObjectName(QStringLiteral("group:") + name);
        m_ticks.groupButtons.insert(name, toggle);
        bandRow->addWidget(toggle);
        grid->addWidget(band, row++, 0, 1, 5);
        for (const PermissionModule *module : group.members) {
            grid->addWidget(plainLabel(module->label), row, 0);
            QList<TickBox *> boxes;
            for (int i = 0; i < 4; ++i) {
                TickBox *box = tick(module->key + QLatin1Char(':') + QLatin1String(flagKey(kFlags[i])));
                box->setToolTip(module->label + QStringLiteral(": ") + QString::fromLatin1(kFlagTitles[i]));
                const QString key = module->key;
                const Flag flag = kFlags[i];
                connect(box, &QCheckBox::toggled, this, [this, key, flag](bool on) { _set(key, flag, on); });
                boxes << box;
                grid->addWidget(box, row, i + 1, Qt::AlignHCenter);
            }
            // The list is in kFlags order, so boxes[i] belongs to kFlags[i].
            m_ticks.modules.insert(module->key, boxes);
            ++row;
        }
    }
    column->addLayout(grid);
    column->addStretch(1);
    return body;
}

// Builds a card for each tile, grouped under a heading with its own group button. The Recommended
// marks are worked out for the role selected now and are not updated by the handlers here.
QWidget *RolePermissionsScreen::widgetsTab()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("dashboardWidgets"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(kitText(QStringLiteral("Tick the widgets to show on this role's dashboard."), TextRole::Hint), 1);
    QPushButton *recommended = btn(QStringLiteral("Load Recommended"), [this] { _loadRecommended(); },
                                   {.icon = KitIcons::icon(Icon::Sparkle, KitColors::ink)});
    recommended->setObjectName(QStringLiteral("loadRecommended"));
    top->addWidget(recommended);
    column->addLayout(top);
    // Without a chosen role this is an empty name; the tab is still built.
    const QString role = m_selected.value_or(QString());
    for (const Grouped<DashboardTile> &group : tileGroups()) {
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 8, 0, 0);
        head->addWidget(kitText(group.group.toUpper(), TextRole::Caption), 1);
        // The button's handler keeps this list of pointers and follows them at each press, so the
        // tiles they point to must live as long as the tab.
        const QList<const DashboardTile *> members = group.members;
        const QString name = group.group;
        QPushButton *toggle = btn(QStringLiteral("Enable all"), [this, members, name] {
            // Decided once, before the loop, because each setTile() can change the answer. With
            // three tiles all on, asking again after switching off the first would say "not all
            // on" and turn the next one on.
            const bool on = !staffrules::tileGroupAll(m_edit, name);
            for (const DashboardTile *t : members)
                staffrules::setTile(m_edit, t->key, on);
            // Called once for the whole group, which is why the loop uses setTile() directly and
            // not _setWidget().
            edited();
        });
        toggle->setObjectName(QStringLiteral("tiles:") + name);
        m_ticks.tileGroupButtons.insert(name, toggle);
        head->addWidget(toggle);
        column->addLayout(head);
        for (const DashboardTile *tile : members) {
            auto *content = new QWidget;
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(0, 0, 0, 0);
            TickBox *box = tick(tile->key);
            box->setToolTip(tile->label);
            const QString key = tile->key;
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) { _setWidget(key, on); });
            m_ticks.tiles.insert(key, box);
            // Kept at the top so the box stays level with the label and not centred against label
            // and description together.
            line->addWidget(box, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            auto *labelLine = new QHBoxLayout;
            QLabel *label = plainLabel(tile->label);
            setTextRole(label, TextRole::Value);
            labelLine->addWidget(label);
            if (recommendedFor(*tile, role)) {
                QLabel *mark = toneBadge(QStringLiteral("Recommended"), KitColors::Tones::infoBand);
                mark->setObjectName(QStringLiteral("recommended"));
                labelLine->addWidget(mark);
            }
            labelLine->addStretch(1);
            texts->addLayout(labelLine);
            texts->addWidget(kitText(tile->description, TextRole::Note));
            line->addLayout(texts, 1);
            QFrame *card = webCard(content, 10);
            card->setObjectName(QStringLiteral("tile:") + key);
            column->addWidget(card);
        }
    }
    column->addStretch(1);
    return body;
}
