// "Roles & permissions": the built-in roles with what each may do by default, and the editor of one
// role's permissions per module, with the reset of a customised role (platform_actions.h).
#include "screens/platform/platform_actions.h"

#include "core/async.h"
#include "core/json_view.h"
#include "core/role_catalogue.h"
#include "kit/columns.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace platform_ops;

namespace {

// The order is that of Flags: the position of a header is the index handed to setFlag. The
// lower-case form is also part of each box's object name.
const QStringList kFlagHeaders{QStringLiteral("View"), QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Delete")};

// Counts the entries of the role's "can" list; the table shows the number, not the entries.
QString pagesOf(const json::object &role)
{
    const J can = J(role)["can"];
    std::size_t count = 0;
    for (auto it = can.objects().begin(); it != can.objects().end(); ++it)
        ++count;
    return QString::number(count);
}

// The role `code` in a roles reply; none when it is not there.
std::optional<json::object> roleIn(const json::object &reply, const QString &code)
{
    for (const json::object &r : J(reply)["roles"].objects())
        if (J(r)["role"].str() == code)
            return r;
    return std::nullopt;
}

} // namespace

// Builds the hint and the table from one reply and sends nothing itself. Whatever the role, the
// last column's button opens the same dialog; "editable" decides its label here and, in _editRole,
// whether the boxes can be changed.
QWidget *PlatformActions::rolesView(const json::object &reply)
{
    WebKit &kit = m_host.kit();
    QWidget *page = m_host.page();
    QWidget *view = column(10);
    QLabel *hint = kitText(QStringLiteral("Open a role to change what it can view, add, edit and delete by default. A hospital that has "
                                          "saved its own permissions for a role keeps them. You can only change roles below your own."),
                           TextRole::Note);
    hint->setWordWrap(true);
    columnOf(view)->addWidget(hint);
    // Makes a column's text function from a field name. The inner lambda copies the pointer, which
    // stays valid because the names passed are string literals.
    const auto str = [](const char *key) { return [key](const json::object &r) { return J(r)[key].str(); }; };
    QList<Column> columns{
        {.header = QStringLiteral("Role"), .flex = 3, .text = str("label"), .bold = true},
        {.header = QStringLiteral("Tier"), .flex = 1, .text = str("tier")},
        {.header = QStringLiteral("Pages"), .flex = 1, .text = pagesOf},
        {.header = QStringLiteral("Changed"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["customised"].flag() ? QStringLiteral("Changed from built-in") : QStringLiteral("—"); }},
        {.header = QString(), .flex = 1,
         .text = [](const json::object &r) { return J(r)["editable"].flag() ? QStringLiteral("Edit") : QStringLiteral("View"); },
         .kind = CellKind::Button,
         .onPress = [this, page](int, const json::object &r) { spawn(page, _editRole(r)); },
         .labels = {QStringLiteral("Edit"), QStringLiteral("View")}},
    };
    RecordsTable *table = kit.table(columns, jl(J(reply)["roles"].value()));
    table->setObjectName(QStringLiteral("roles"));
    columnOf(view)->addWidget(table);
    return view;
}

// The role is taken by value because the dialog outlives the click: a reference to the table's row
// could be gone after the first wait, while the copy lives as long as the task, and `r` looks into
// that copy.
QCoro::Task<void> PlatformActions::_editRole(json::object role)
{
    WebKit &kit = m_host.kit();
    QWidget *page = m_host.page();
    const J r(role);
    const QString code = r["role"].str();
    const QString label = r["label"].str();
    const bool editable = r["editable"].flag();
    // Read from the row as it was when opened. A role first changed by this very dialog is
    // therefore not offered a reset until it is opened again from a reloaded list.
    const bool customised = r["customised"].flag();
    // The working copy of the permissions, shared by every box's handler and by the save action,
    // so it lives as long as the last of them. The role itself is not changed by ticking.
    auto map = std::make_shared<PermissionMap>(permissionMap(role));

    auto form = std::make_shared<DialogForm>();
    if (!editable) {
        form->note(QStringLiteral("This role is at or above your level, so it can only be viewed."));
    }
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(6);
    cells->setVerticalSpacing(4);
    cells->setColumnStretch(0, 4);
    for (int c = 1; c <= 4; ++c)
        cells->setColumnStretch(c, 1);
    QLabel *pageHeader = kitText(QStringLiteral("Page"), TextRole::Value);
    cells->addWidget(pageHeader, 0, 0);
    for (int c = 0; c < 4; ++c)
        cells->addWidget(kitText(kFlagHeaders[c], TextRole::Caption), 0, c + 1, Qt::AlignHCenter);
    // The next free grid row; row 0 holds the headers. A group's band takes a row of its own
    // across all five columns, then each module takes one.
    int at = 1;
    for (const auto &group : roles::moduleGroups()) {
        QLabel *band = toneBand(group.group.toUpper(), KitColors::Tones::slate);
        band->setObjectName(QStringLiteral("group"));
        cells->addWidget(band, at++, 0, 1, 5);
        for (const roles::PermissionModule *module : group.members) {
            cells->addWidget(kitText(module->label, TextRole::Value), at, 0);
            // The four boxes of one module, shared by their handlers so that each can correct the
            // others. The array is filled as the loop goes on, which is in time because the
            // handlers read it only on a later toggle. The QPointers turn null if a box is
            // deleted.
            auto boxes = std::make_shared<std::array<QPointer<TickBox>, 4>>();
            for (int i = 0; i < 4; ++i) {
                auto *box = new TickBox(QString());
                box->setObjectName(QStringLiteral("perm:%1:%2").arg(module->key, kFlagHeaders[i].toLower()));
                box->setAccessibleName(module->label + QLatin1Char(' ') + kFlagHeaders[i]);
                // Set before the handler is connected, so filling in the stored flags does not
                // count as a change by the user.
                box->setChecked((*map)[module->key][std::size_t(i)]);
                box->setEnabled(editable);
                (*boxes)[std::size_t(i)] = box;
                const QString key = module->key;
                // setFlag may change more than the box that was toggled, so the whole row is then
                // brought in line with the flags. Ticking Edit while View is empty sets both
                // flags, and the loop ticks the View box; clearing View empties the other three.
                QObject::connect(box, &QCheckBox::toggled, box, [map, boxes, key, i](bool on) {
                    Flags &flags = (*map)[key];
                    setFlag(flags, i, on);
                    for (int j = 0; j < 4; ++j)
                        if (TickBox *b = (*boxes)[std::size_t(j)]; b && b->isChecked() != flags[std::size_t(j)]) {
                            // Without this, setting the box would call its own handler in the
                            // middle of this loop.
                            const QSignalBlocker quiet(b);
                            b->setChecked(flags[std::size_t(j)]);
                        }
                });
                cells->addWidget(box, at, i + 1, Qt::AlignHCenter);
            }
            ++at;
        }
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("permissions"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(grid);
    scroll->setFixedHeight(460);
    form->add(scroll);

    const QString title = label + QStringLiteral(" (") + r["tier"].str() + QLatin1Char(')');
    WebKit::DialogOptions options{.width = 560, .awaitAction = true};
    if (editable) {
        // Not a coroutine itself: it only passes on the task of save, which holds its own copies
        // of the arguments, so the task does not depend on this lambda staying alive. The map is
        // copied at the press, with the ticks as they then stand.
        Action act = [this, code, label, map]() -> QCoro::Task<void> { return save(code, label, *map); };
        auto editing = guarded(page, kit.dialog(title, form->body(), QStringLiteral("Save changes"), act, options));
        co_await std::move(editing);
        // Only now, with the save ended: a reset answered before a late save would be undone by it.
        if (customised)
            co_await guarded(page, offerReset(code, label));
    } else {
        // The viewing dialog has no save action, and no reset is offered after it.
        auto viewing = guarded(page, kit.ask(title, form->body(), QStringLiteral("Close"), options));
        co_await std::move(viewing);
    }
}

// Sends the complete set of permissions, not only the changed ones, and has the list of roles read
// back to judge whether the change is there.
QCoro::Task<void> PlatformActions::save(QString role, QString label, PermissionMap map)
{
    json::object body;
    body["permissions"] = permissionsBody(map);
    // Kept aside as the yardstick for the read-back, in the exact form that was sent.
    const json::array sent = J(body)["permissions"].value()->as_array();
    co_await sendAndReload(QStringLiteral("PUT"), ApiPath("/api/platform/roles/{}/permissions", role), body, label + QStringLiteral(" saved."),
                           readListBack(QStringLiteral("the change"), ApiPath("/api/platform/roles"), [role, sent](const json::object &reply) {
                               // The role read back goes through permissionMap and permissionsBody
                               // as well, so a different order, unknown features or left-out
                               // modules in the reply do not count as a difference. No answer,
                               // rather than false, when the role is not in the reply: that says
                               // nothing about the change.
                               const std::optional<json::object> r = roleIn(reply, role);
                               return r ? std::optional<bool>(permissionsBody(permissionMap(*r)) == sent) : std::nullopt;
                           }));
}

// Called by _editRole only after its own dialog has ended. The request is sent from the dialog's
// action, not from here.
QCoro::Task<void> PlatformActions::offerReset(QString role, QString label)
{
    WebKit &kit = m_host.kit();
    auto form = std::make_shared<DialogForm>();
    form->note(QStringLiteral("Returns this role to the built-in default."), TextRole::Body);
    WebKit::DialogOptions options{.destructive = true, .awaitAction = true};
    Action reset = [this, role, label]() -> QCoro::Task<void> {
        return sendAndReload(QStringLiteral("POST"), ApiPath("/api/platform/roles/{}/reset", role), json::object(),
                             label + QStringLiteral(" reset to the built-in default."),
                             readListBack(QStringLiteral("the reset"), ApiPath("/api/platform/roles"), [role](const json::object &reply) {
                                 const std::optional<json::object> r = roleIn(reply, role);
                                 // Judged by the "customised" mark alone; the permissions are not
                                 // compared, as the built-in ones are not known here.
                                 return r ? std::optional<bool>(!J(*r)["customised"].flag()) : std::nullopt;
                             }));
    };
    co_await guarded(m_host.page(), kit.dialog(QStringLiteral("Reset ") + label + QLatin1Char('?'), form->body(),
                                              QStringLiteral("Reset to built-in"), reset, options));
}
