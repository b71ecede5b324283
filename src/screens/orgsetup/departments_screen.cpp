/*
 * Shows one page with a site picker and three tabs, and rebuilds it whole from the fields: loads
 * and choices write the fields, then render() builds a new view and swaps it in for the old one.
 * Choosing a site starts the load of its departments, and all three tabs draw on that one list.
 * The forms collect their input, send it, and on success reload the list they changed. One ticket
 * counter for departments and another for members let a reply that a newer request has overtaken
 * be dropped. Ids are copied into locals before a wait, because the fields can change while a
 * dialog or a request is open.
 */
#include "screens/orgsetup/departments_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/department_lookup.h"
#include "kit/flow_row.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

using SetupParts::idOf;
using SetupParts::Redraw;
using SetupParts::iconButton;

// The ids of a user's departments as the backend lists them, in order.
QStringList idsOf(const json::object &reply)
{
    QStringList ids;
    for (const json::object &row : rows(reply))
        ids << idOf(row);
    return ids;
}

// Builds the JSON list that is sent as departmentIds. No texts give an empty array, which is what
// goes out when a user leaves their last department.
json::array textArray(const QStringList &texts)
{
    json::array out;
    for (const QString &t : texts)
        out.push_back(json::value_from(t));
    return out;
}

} // namespace

DepartmentsScreen::DepartmentsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("departmentsScreen"));
    // render() swaps its views into this layout, so it has to exist before the first draw.
    m_body = SetupParts::pageBody(this, 14);
    // Drawn before anything is loaded: the page stands there with only the placeholder in the site
    // picker while _init() waits.
    render();
    spawn(this, _init());
}

DepartmentsScreen::~DepartmentsScreen() = default;

// ---- Loads --------------------------------------------------------------------------------------

QCoro::Task<void> DepartmentsScreen::_init()
{
    // Each list on its own: a failed one keeps what it had and the next still loads.
    if (co_await SetupParts::loadSites(*this, &m_sites) && !m_sites.empty())
        m_orgId = J(m_sites.front())["organizationId"].str();
    {
        // The braces end the life of both locals, so the next request can use the same names.
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialties")));
        const Outcome<json::object> got = co_await std::move(asking);
        if (got.value)
            m_specialties = rows(*got.value);
    }
    {
        // The users are kept for the picker in _assign(), which offers those who are not yet in
        // the department.
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/users")));
        const Outcome<json::object> got = co_await std::move(asking);
        if (got.value)
            m_staff = rows(*got.value);
    }
    // One draw serves all the lists, whichever of them arrived.
    render();
}

// Fetches the departments of the chosen site and redraws. It is started when a site is chosen and
// again after a department is saved or deleted.
QCoro::Task<void> DepartmentsScreen::_load()
{
    // Taken before the request goes out, so a second _load() started during the wait makes this
    // ticket an old one.
    const LoadTicket::Ticket ticket = m_loads.take();
    // Kept so that the site asked for can be compared with the site chosen once the reply is in.
    const QString site = m_siteId;
    // With no site chosen the request carries no siteId. The first tab then shows only its hint,
    // while the other two tabs draw whatever departments come back.
    Query query;
    if (!site.isEmpty())
        query.add(QStringLiteral("siteId"), site);
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/departments"), query));
    const Outcome<json::object> got = co_await std::move(asking);
    // Only the newest load, for the site still chosen, is shown.
    if (!m_loads.isNewest(ticket) || site != m_siteId)
        co_return;
    applyRows(got, m_departments, m_error);
    render();
}

// Refreshes the specialties after one is saved or deleted. A failed reload leaves the list and the
// page as they were, without a redraw.
QCoro::Task<void> DepartmentsScreen::_loadSpecs()
{
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialties")));
    const Outcome<json::object> got = co_await std::move(asking);
    if (got.value) {
        m_specialties = rows(*got.value);
        render();
    }
}

// Fetches the members of one department and, once they are in, makes it the selected one. It
// serves both a click on a department and the refresh after a change of staff.
QCoro::Task<void> DepartmentsScreen::_loadDeptUsers(QString departmentId)
{
    // Members have a counter of their own, so reloading the departments does not make a members
    // reply count as old.
    const LoadTicket::Ticket ticket = m_memberLoads.take();
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/departments/{}/users", departmentId)));
    const Outcome<json::object> got = co_await std::move(asking);
    // A failure keeps the department shown and its members; a reply for a department no longer
    // asked for is dropped.
    if (!got.value || !m_memberLoads.isNewest(ticket))
        co_return;
    // The members and the selected department are set together after the wait, so the heading
    // never names one department over the staff of another.
    m_members = rows(*got.value);
    m_selectedDept = departmentId;
    render();
}

// ---- Choices ----------------------------------------------------------------------------------

void DepartmentsScreen::chooseSite(const QString &siteId)
{
    // Set before _load() is started, because _load() copies m_siteId as its first steps.
    m_siteId = siteId;
    // The selected department and its members belong to the site being left, so neither may stay
    // on the page.
    m_selectedDept.clear();
    m_members.clear();
    // A members reply may still be under way for the old site. If its ticket still counted as the
    // newest, the reply would bring back the selection just cleared.
    m_memberLoads.dropAll();
    render();
    spawn(this, _load());
}

void DepartmentsScreen::setTab(int tab)
{
    m_tab = tab;
    render();
}

void DepartmentsScreen::setSpecialtyFilter(const QString &departmentId)
{
    // An empty id means no filter, which is what the "All" button passes.
    m_filter = departmentId;
    render();
}

QString DepartmentsScreen::departmentName(const json::value *id) const { return departmentNameIn(m_departments, id); }

// m_selectedDept is text, while departmentName() compares JSON values, so the record's own id is
// looked up again here. The value belongs to m_departments: use it at once and do not hold it over
// a wait, since a reload replaces that list.
const json::value *DepartmentsScreen::selectedDepartmentId() const
{
    for (const json::object &d : m_departments)
        if (idOf(d) == m_selectedDept)
            return jf(d, "id");
    return nullptr;
}

// Gives an empty text both when no site is chosen and when the chosen one is not in the list, so
// callers put their own words in its place.
QString DepartmentsScreen::_siteName() const
{
    for (const json::object &s : m_sites)
        if (idOf(s) == m_siteId)
            return J(s)["name"].str();
    return {};
}

// ---- Forms and actions ------------------------------------------------------------------------

QCoro::Task<void> DepartmentsScreen::departmentForm(std::optional<json::object> department)
{
    // One form serves both uses. The absence of a record decides the title, the rule for the
    // button, the fields sent and the closing message.
    const bool creating = !department.has_value();
    // A new department is sent with its siteId, so without a chosen site there is nothing to
    // create it under.
    if (creating && m_siteId.isEmpty())
        co_return;
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    column->addWidget(lbl(QStringLiteral("Name")));
    TextField *name = tf();
    name->setObjectName(QStringLiteral("departmentName"));
    column->addWidget(name);
    column->addWidget(lbl(QStringLiteral("Code")));
    TextField *code = tf({.hint = QStringLiteral("e.g. SURG")});
    code->setObjectName(QStringLiteral("departmentCode"));
    column->addWidget(code);
    if (creating) {
        const QString site = _siteName();
        column->addWidget(kitText(QStringLiteral("This department will be created for: ") + (site.isEmpty() ? QStringLiteral("—") : site),
                                  TextRole::Hint));
    } else {
        // Filled in before the signals are connected below, so setting the stored texts does not
        // count as a change by the user.
        name->setText(J(*department)["name"].str());
        code->setText(J(*department)["code"].str());
    }
    // Both fields and the dialog body share this one Redraw. A field left unconnected could change
    // without the button's rule being looked at again.
    const Redraw again;
    connect(name, &TextField::textChanged, body, again);
    connect(code, &TextField::textChanged, body, again);
    DialogOptions options;
    // The code is required only for a new department. With a name and an empty code, creating is
    // refused but saving an edit is allowed.
    options.enabled = [name, code, creating] { return !name->text().isEmpty() && (!creating || !code->text().isEmpty()); };
    const std::optional<QString> id = creating ? std::nullopt : std::optional(idOf(*department));
    // Copied before the dialog opens, so the department is created under the site that was named
    // in the form, even if m_siteId changes meanwhile.
    const QString org = m_orgId;
    const QString site = m_siteId;
    Action act = [this, name, code, creating, id, org, site]() -> QCoro::Task<void> {
        // The texts are read before the first wait, so the request holds what stood in the fields
        // when the button was pressed.
        const QString n = name->text();
        const QString c = code->text();
        // An edit sends only the name and the code. Leaving out the organisation and the site
        // means that saving an edit does not ask to move the department.
        const json::object sent = creating ? jobject({{"name", n}, {"code", c}, {"organizationId", org}, {"siteId", site}})
                                           : jobject({{"name", n}, {"code", c}});
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/departments"), id, sent,
                                             creating ? QStringLiteral("Department created") : QStringLiteral("Department updated"));
        // The list is fetched again only after a successful save.
        if (co_await std::move(saving))
            co_await _load();
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("Create Department") : QStringLiteral("Edit Department"), keptBody(body, again.fn),
                                  creating ? QStringLiteral("Create") : QStringLiteral("Save Changes"), act, options));
}

// Built like departmentForm(), but without the need for a chosen site. The drop-down offers the
// departments loaded at the moment the form opens.
QCoro::Task<void> DepartmentsScreen::specialtyForm(std::optional<json::object> specialty)
{
    const bool creating = !specialty.has_value();
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    column->addWidget(lbl(QStringLiteral("Name")));
    TextField *name = tf();
    name->setObjectName(QStringLiteral("specialtyName"));
    column->addWidget(name);
    column->addWidget(lbl(QStringLiteral("Department")));
    // The department id is kept apart from the drop-down: a specialty of a department not loaded
    // shows none chosen and still saves its own.
    auto chosen = std::make_shared<QString>(creating ? QString() : J(*specialty)["departmentId"].str());
    const Redraw again;
    // The first option has an empty id, which the button's rule below treats as nothing chosen.
    Options options{{QString(), QStringLiteral("Select department")}};
    for (const json::object &d : m_departments)
        options.append({idOf(d), J(d)["name"].str()});
    // The handler, the button's rule and the action share the one string behind the pointer, so
    // each sees the latest pick. Going back to the placeholder makes it empty and switches the
    // button off again.
    QComboBox *dept = dd(*chosen, options, [chosen, again](std::optional<QString> v) {
        *chosen = v.value_or(QString());
        again();
    });
    dept->setObjectName(QStringLiteral("specialtyDepartment"));
    // Only a form with nothing chosen falls back to the placeholder row. A specialty whose
    // department is not among the options also has index -1, but its id is not empty, so it is
    // left alone; selecting row 0 would suggest that it has no department. The blocker keeps this
    // step from running the change handler.
    if (dept->currentIndex() < 0 && chosen->isEmpty()) {
        const QSignalBlocker quiet(dept);
        dept->setCurrentIndex(0);
    }
    column->addWidget(dept);
    if (!creating)
        name->setText(J(*specialty)["name"].str());
    connect(name, &TextField::textChanged, body, again);
    DialogOptions opts;
    opts.enabled = [name, chosen] { return !name->text().isEmpty() && !chosen->isEmpty(); };
    const std::optional<QString> id = creating ? std::nullopt : std::optional(idOf(*specialty));
    const QString org = m_orgId;
    Action act = [this, name, chosen, creating, id, org]() -> QCoro::Task<void> {
        // The organisation is sent only with a new specialty; an edit sends the name and the
        // department.
        const json::object sent = creating ? jobject({{"name", name->text()}, {"departmentId", *chosen}, {"organizationId", org}})
                                           : jobject({{"name", name->text()}, {"departmentId", *chosen}});
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/specialties"), id, sent,
                                             creating ? QStringLiteral("Specialty created") : QStringLiteral("Specialty updated"));
        if (co_await std::move(saving))
            co_await _loadSpecs();
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("Create Specialty") : QStringLiteral("Edit Specialty"), keptBody(body, again.fn),
                                  creating ? QStringLiteral("Create") : QStringLiteral("Save Changes"), act, opts));
}

// The record is taken by value, so the coroutine holds its own copy while the question is on
// screen and the lists may be reloaded.
QCoro::Task<void> DepartmentsScreen::deleteDepartment(json::object department)
{
    auto removing = SetupParts::removeRecord(*this, QStringLiteral("Delete department \"") + J(department)["name"].str()
                                                 + QStringLiteral("\"? This will also remove its specialties and staff assignments."),
                                             QStringLiteral("/api/departments"), idOf(department), QStringLiteral("Department deleted"));
    if (co_await std::move(removing))
        co_await _load();
}

QCoro::Task<void> DepartmentsScreen::deleteSpecialty(json::object specialty)
{
    auto removing = SetupParts::removeRecord(*this, QStringLiteral("Delete specialty \"") + J(specialty)["name"].str() + QStringLiteral("\"?"),
                                             QStringLiteral("/api/specialties"), idOf(specialty), QStringLiteral("Specialty deleted"));
    if (co_await std::move(removing))
        co_await _loadSpecs();
}

// Adds one user to the selected department. The backend stores departments per user, so this reads
// that user's set, adds the department and writes the set back.
QCoro::Task<void> DepartmentsScreen::_assign()
{
    if (m_selectedDept.isEmpty())
        co_return;
    // The dialog and the requests all work on this copy, whatever is selected by the time they
    // finish.
    const QString deptId = m_selectedDept;
    // The ids of the members now shown; users among them are left out of the picker.
    QSet<QString> present;
    for (const json::object &m : m_members)
        present.insert(idOf(m));
    Options options{{QString(), QStringLiteral("Select staff member...")}};
    for (const json::object &u : m_staff)
        if (!present.contains(idOf(u)))
            options.append({idOf(u), J(u)["fullName"].str() + QStringLiteral(" (") + J(u)["role"].str() + QLatin1Char(')')});
    auto chosen = std::make_shared<QString>();
    const Redraw again;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lbl(QStringLiteral("Select Staff Member")));
    QComboBox *pick = dd(QString(), options, [chosen, again](std::optional<QString> v) {
        *chosen = v.value_or(QString());
        again();
    });
    pick->setObjectName(QStringLiteral("staffMember"));
    column->addWidget(pick);
    DialogOptions opts;
    // The placeholder has an empty id, so the button stays off until a real user is picked.
    opts.enabled = [chosen] { return !chosen->isEmpty(); };
    Action act = [this, chosen, deptId]() -> QCoro::Task<void> {
        // Copied out of the shared string before the first wait, so a later pick cannot change
        // whom this request is for.
        const QString uid = *chosen;
        auto saving = guarded(this, run([this, uid, deptId]() -> QCoro::Task<void> {
            // The captures of a lambda live in the lambda object, not in the coroutine it starts.
            // The inner lambda therefore captures nothing and takes its values as parameters,
            // which are copied into the coroutine and last as long as it does.
            return [](DepartmentsScreen *self, QString user, QString dept) -> QCoro::Task<void> {
                // The set is read just before it is written whole.
                auto reading = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/users/{}/departments", user)));
                QStringList ids = idsOf(co_await std::move(reading));
                // The picker left out the members known to this page, but the user may have been
                // added elsewhere since. Throwing here ends the task before the write, so the id
                // is not added a second time.
                if (ids.contains(dept))
                    throw std::runtime_error("Staff member is already in this department.");
                ids << dept;
                // The PUT carries the full set. A user in A and B who is assigned to C is sent as
                // A, B, C; sending C alone would ask for the other two to go.
                auto writing = guarded(self, self->call(QStringLiteral("PUT"), ApiPath("/api/users/{}/departments", user),
                                                        json::value(json::object{{"departmentIds", textArray(ids)}})));
                co_await std::move(writing);
            }(this, uid, deptId);
        }, QStringLiteral("Staff assigned to department")));
        // Loads the members again, so the new one appears, and keeps this department selected.
        if (co_await std::move(saving))
            co_await _loadDeptUsers(deptId);
    };
    co_await guarded(this, dialog(QStringLiteral("Assign Staff to ") + departmentName(selectedDepartmentId()), keptBody(body, again.fn), QStringLiteral("Assign"),
                                  act, opts));
}

// The reverse of _assign(): after a confirmation it reads the user's set, takes this department
// out and writes the rest back.
QCoro::Task<void> DepartmentsScreen::_unassign(json::object member)
{
    // Copied before the question is asked, because the selection can change while it is open.
    const QString deptId = m_selectedDept;
    const bool yes = co_await SetupParts::confirm(*this, QStringLiteral("Remove ") + J(member)["fullName"].str() + QStringLiteral(" from this department?"));
    if (!yes)
        co_return;
    const QString uid = idOf(member);
    auto step = guarded(this, run([this, uid, deptId]() -> QCoro::Task<void> {
        // Values go in as parameters for the same reason as in _assign(): the coroutine can
        // outlive the lambda that started it.
        return [](DepartmentsScreen *self, QString user, QString dept) -> QCoro::Task<void> {
            auto reading = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/users/{}/departments", user)));
            QStringList ids = idsOf(co_await std::move(reading));
            // Takes out each copy of the id and does nothing if it is already gone. A set of A and
            // B without B becomes A; a set of only B becomes an empty list, which is still
            // written.
            ids.removeAll(dept);
            auto writing = guarded(self, self->call(QStringLiteral("PUT"), ApiPath("/api/users/{}/departments", user),
                                                    json::value(json::object{{"departmentIds", textArray(ids)}})));
            co_await std::move(writing);
        }(this, uid, deptId);
    }, QStringLiteral("Staff removed from department")));
    if (co_await std::move(step))
        co_await _loadDeptUsers(deptId);
}

// ---- Drawing ----------------------------------------------------------------------------------

QWidget *DepartmentsScreen::activeBadge(const json::object &record)
{
    // Only a value that isFalse() accepts gives "Inactive"; anything else is drawn as "Active".
    const bool inactive = J(record)["isActive"].isFalse();
    QLabel *b = inactive ? webBadge(QStringLiteral("Inactive"), KitColors::neutralBg, KitColors::ink, false)
                         : webBadge(QStringLiteral("Active"), KitColors::ink, KitColors::white, false);
    b->setObjectName(QStringLiteral("status"));
    return b;
}

// Draws the heading with its button and then, if a site is chosen, a card for each department or a
// line saying there are none.
QWidget *DepartmentsScreen::departmentsTab()
{
    QWidget *tab = ::column(10);
    QVBoxLayout *column = columnOf(tab);
    auto *head = new QHBoxLayout;
    const QString site = _siteName();
    head->addWidget(kitText(QStringLiteral("Departments ") + (m_siteId.isEmpty() ? QString() : QStringLiteral("— ") + site),
                            TextRole::CardTitle), 1);
    // Without a site the button gets an empty function, in line with departmentForm(), which does
    // not open for a new department then.
    QPushButton *add = btn(QStringLiteral("New Department"),
                           m_siteId.isEmpty() ? std::function<void()>() : [this] { spawn(this, departmentForm(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newDepartment"));
    head->addWidget(add);
    column->addLayout(head);
    // Departments may be loaded even with no site chosen, so the tab stops here and does not draw
    // them.
    if (m_siteId.isEmpty()) {
        column->addWidget(center(QStringLiteral("Select a site above to view its departments.")));
        return tab;
    }
    if (m_departments.empty())
        column->addWidget(center(QStringLiteral("No departments for this site yet. Click \"New Department\" to add one.")));
    for (const json::object &d : m_departments) {
        const J j(d);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        auto *texts = new QVBoxLayout;
        texts->addWidget(kitText(j["name"].str(), TextRole::ListTitle));
        // The dash is used only when the code is neither present nor null.
        texts->addWidget(kitText(QStringLiteral("Code: ") + (j["code"].has() || j["code"].isNull() ? j["code"].str() : QStringLiteral("—")),
                                 TextRole::Note));
        row->addLayout(texts, 1);
        row->addWidget(activeBadge(d));
        QToolButton *edit = iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Edit"), QStringLiteral("edit"));
        // The record is captured by value: d refers into m_departments, which a reload can replace
        // before the button is pressed.
        connect(edit, &QToolButton::clicked, this, [this, d] { spawn(this, departmentForm(d)); });
        row->addWidget(edit);
        QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete"), QStringLiteral("delete"));
        connect(del, &QToolButton::clicked, this, [this, d] { spawn(this, deleteDepartment(d)); });
        row->addWidget(del);
        QFrame *card = webCard(inner, 8);
        card->setObjectName(QStringLiteral("department:") + idOf(d));
        column->addWidget(card);
    }
    return tab;
}

// Draws the filter buttons and the specialties that pass the filter. The specialties are not
// limited to the chosen site; only the filter buttons depend on the loaded departments.
QWidget *DepartmentsScreen::specialtiesTab()
{
    QWidget *tab = ::column(10);
    QVBoxLayout *column = columnOf(tab);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Specialties"), TextRole::CardTitle), 1);
    QPushButton *add = btn(QStringLiteral("New Specialty"), [this] { spawn(this, specialtyForm(std::nullopt)); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newSpecialty"));
    head->addWidget(add);
    column->addLayout(head);
    QList<QWidget *> filters;
    QPushButton *all = btn(QStringLiteral("All"), [this] { setSpecialtyFilter(QString()); }, {.primary = m_filter.isEmpty()});
    all->setObjectName(QStringLiteral("filter:"));
    filters << all;
    // The buttons come from the loaded departments, so "All" stands alone until there are some.
    for (const json::object &d : m_departments) {
        const QString id = idOf(d);
        QPushButton *b = btn(J(d)["name"].str(), [this, id] { setSpecialtyFilter(id); }, {.primary = m_filter == id});
        b->setObjectName(QStringLiteral("filter:") + id);
        filters << b;
    }
    column->addWidget(flowRow(filters, 8, 8));
    // Counts the cards drawn, not the specialties loaded. Three specialties that are all filtered
    // out leave it at 0, and the line for an empty list appears.
    int shownCount = 0;
    for (const json::object &s : m_specialties) {
        const J j(s);
        if (!m_filter.isEmpty() && j["departmentId"].str() != m_filter)
            continue;
        ++shownCount;
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        auto *texts = new QVBoxLayout;
        texts->addWidget(kitText(j["name"].str(), TextRole::ListTitle));
        // A department that is not in the loaded list, such as one of another site, is shown as a
        // dash.
        texts->addWidget(kitText(QStringLiteral("Dept: ") + departmentName(jf(s, "departmentId")), TextRole::Note));
        row->addLayout(texts, 1);
        row->addWidget(activeBadge(s));
        QToolButton *edit = iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Edit"), QStringLiteral("edit"));
        connect(edit, &QToolButton::clicked, this, [this, s] { spawn(this, specialtyForm(s)); });
        row->addWidget(edit);
        QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete"), QStringLiteral("delete"));
        connect(del, &QToolButton::clicked, this, [this, s] { spawn(this, deleteSpecialty(s)); });
        row->addWidget(del);
        QFrame *card = webCard(inner, 8);
        card->setObjectName(QStringLiteral("specialty:") + idOf(s));
        column->addWidget(card);
    }
    if (shownCount == 0)
        column->addWidget(center(QStringLiteral("No specialties found.")));
    return tab;
}

// Draws one button for each department and, once one is selected, its members with the means to
// add and remove them.
QWidget *DepartmentsScreen::assignmentsTab()
{
    QWidget *tab = ::column(10);
    QVBoxLayout *column = columnOf(tab);
    column->addWidget(kitText(QStringLiteral("Staff Department Assignments"), TextRole::CardTitle));
    QList<QWidget *> choices;
    for (const json::object &d : m_departments) {
        const QString id = idOf(d);
        // A click only starts the load. The highlight moves when the members arrive, since
        // _loadDeptUsers() sets m_selectedDept after its wait.
        QPushButton *b = btn(J(d)["name"].str(), [this, id] { spawn(this, _loadDeptUsers(id)); }, {.primary = m_selectedDept == id});
        b->setObjectName(QStringLiteral("members:") + id);
        choices << b;
    }
    if (!choices.isEmpty())
        column->addWidget(flowRow(choices, 8, 8));
    if (m_selectedDept.isEmpty())
        return tab;
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Staff in: ") + departmentName(selectedDepartmentId()), TextRole::ListTitle), 1);
    QPushButton *assign = btn(QStringLiteral("Assign Staff"), [this] { spawn(this, _assign()); },
                              {.icon = KitIcons::icon(Icon::Users, KitColors::ink)});
    assign->setObjectName(QStringLiteral("assignStaff"));
    head->addWidget(assign);
    column->addLayout(head);
    if (m_members.empty())
        column->addWidget(center(QStringLiteral("No staff assigned to this department.")));
    for (const json::object &m : m_members) {
        const J j(m);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        auto *texts = new QVBoxLayout;
        texts->addWidget(kitText(j["fullName"].str(), TextRole::ListTitle));
        texts->addWidget(kitText(j["email"].str(), TextRole::Note));
        row->addLayout(texts, 1);
        row->addWidget(webBadge(j["role"].str()));
        QToolButton *remove = iconButton(Icon::Close, KitColors::red, QStringLiteral("Remove from department"), QStringLiteral("remove"));
        // The member is captured by value, so the click still has its record if m_members is
        // replaced.
        connect(remove, &QToolButton::clicked, this, [this, m] { spawn(this, _unassign(m)); });
        row->addWidget(remove);
        QFrame *card = webCard(inner, 8);
        card->setObjectName(QStringLiteral("member:") + idOf(m));
        column->addWidget(card);
    }
    return tab;
}

// Builds the page anew from the fields and replaces the old view. Whatever has to survive a redraw
// must be kept in a field, because the widgets themselves do not stay.
void DepartmentsScreen::render()
{
    QWidget *view = column(14);
    QVBoxLayout *column = columnOf(view);
    if (m_error) {
        MessageBar *bar = messageBar(m_error);
        bar->setObjectName(QStringLiteral("message"));
        column->addWidget(bar);
    }
    auto *siteRow = new QHBoxLayout;
    siteRow->addWidget(kitText(QStringLiteral("Viewing departments for:"), TextRole::Value));
    Options sites{{QString(), QStringLiteral("— Select a site —")}};
    for (const json::object &s : m_sites)
        sites.append({idOf(s), J(s)["name"].str()});
    m_sitePicker = dd(m_siteId, sites, [this](std::optional<QString> v) {
        // Later: the drop-down is rebuilt by the redraw this starts.
        const QString site = v.value_or(QString());
        QMetaObject::invokeMethod(this, [this, site] { chooseSite(site); }, Qt::QueuedConnection);
    });
    m_sitePicker->setObjectName(QStringLiteral("site"));
    m_sitePicker->setFixedWidth(280);
    siteRow->addWidget(m_sitePicker);
    siteRow->addStretch(1);
    column->addLayout(siteRow);
    // The number also decides the ending: 0 gives "0 departments", 1 gives "1 department" and 2
    // gives "2 departments".
    const qsizetype n = qsizetype(m_departments.size());
    QLabel *count = kitText(m_siteId.isEmpty() ? QStringLiteral("Select a site to view and manage its departments.")
                                               : QString::number(n) + (n == 1 ? QStringLiteral(" department") : QStringLiteral(" departments"))
                                                     + QStringLiteral(" at this site."),
                            TextRole::Hint);
    count->setObjectName(QStringLiteral("count"));
    column->addWidget(count);
    // Queued like the site choice: setTab() redraws, which replaces the tab bar, and that must not
    // happen while the bar is still inside its own callback.
    column->addWidget(webTabs({QStringLiteral("Departments"), QStringLiteral("Specialties"), QStringLiteral("Staff Assignments")}, m_tab,
                              [this](int i) { QMetaObject::invokeMethod(this, [this, i] { setTab(i); }, Qt::QueuedConnection); }));
    // Tab 0 is the departments and 1 the specialties; any other number falls to the assignments.
    column->addWidget(m_tab == 0 ? departmentsTab() : m_tab == 1 ? specialtiesTab() : assignmentsTab());
    // The view now on the page is remembered, because the next redraw has to hand it over as the
    // one to replace.
    m_content = swapView(m_body, m_content, view);
}
