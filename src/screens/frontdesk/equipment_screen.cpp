// The equipment register and its maintenance schedule: the screen's frame (title, tabs, the load of
// its four lists) and its first two tabs. Managing roles add equipment and schedule and complete
// maintenance.
#include "screens/frontdesk/equipment_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/appointment_record.h"
#include "screens/frontdesk/staff_screen_parts.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace staffparts;

namespace {

// Builds the four tabs, loads their lists together and lets managing roles add to them. load()
// replaces what the tabs read in one go and calls render(), which fills the tables and leaves the
// register to filter(). The search works on m_equipmentTexts, which runs index for index with
// m_equipment. A write shown here goes through run() and, when that succeeds, calls load() again
// instead of changing the lists in place. The tab order is shared by the tab labels, m_pages and
// m_tab.
const QStringList kManaging{QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"),
                            QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("PLATFORM_SUPPORT_ADMIN")};

} // namespace

// The role must match an entry exactly, case included; an unknown or empty role does not manage.
bool EquipmentScreen::manages(const QString &role) { return kManaging.contains(role); }

// What the register's search looks in: name, model, serial number, department and location.
static QString searchedText(const json::object &e)
{
    // The spaces keep neighbouring fields from running together, yet a search may still span two
    // of them: name "Pump" and model "X2" are found by "pump x2". Lower case here goes with the
    // lowered search text in matches() and filter().
    return QStringList{str(e, "name"), str(e, "model"), str(e, "serialNumber"), str(e, "department"), str(e, "location")}
        .join(QLatin1Char(' '))
        .toLower();
}

// Decides for a single record and builds its text each time. filter() makes the same test on
// stored texts, so a change to the rule belongs in both.
bool EquipmentScreen::matches(const json::object &e, const QString &search)
{
    const QString text = search.toLower();
    if (text.isEmpty())
        return true;
    return searchedText(e).contains(text);
}

QString EquipmentScreen::equipmentName(const json::value *id) const
{
    const QString wanted = jtext(id);
    const auto found = m_equipmentNames.constFind(wanted);
    // An id that is not in the register is shown as it is, so a maintenance entry for unknown
    // equipment still has something in its Equipment column.
    return found == m_equipmentNames.constEnd() ? wanted : *found;
}

// m_manages is worked out once, from the parameter and not from m_role, so the order of the
// members does not matter. The controls are built by it, and a later change of role would need a
// new screen.
EquipmentScreen::EquipmentScreen(DesktopApi *api, const QString &role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(role), m_manages(manages(role))
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Equipment Management"), QStringLiteral("Manage site equipment, maintenance schedules, and shift reports")), 1);
    header->addWidget(btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)}), 0,
                      Qt::AlignTop);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // The empty labels are filled by render(), which adds the counts; only Shift Reports, at index
    // 2, has a fixed text.
    m_tabs = webTabs({QString(), QString(), QStringLiteral("Shift Reports"), QString()}, 0, [this](int index) { selectTab(index); });
    m_tabs->setObjectName(QStringLiteral("tabs"));
    page->addWidget(m_tabs);

    // Equipment register.
    auto *registerColumn = new QVBoxLayout;
    auto *searchRow = new QHBoxLayout;
    // Typing calls filter() rather than render(), so the other three tables are not filled again
    // for each keystroke.
    m_search = tf({.hint = QStringLiteral("Search name, model, serial, dept, location…"), .onChanged = [this](const QString &) { filter(); }});
    m_search->setObjectName(QStringLiteral("search"));
    searchRow->addWidget(m_search, 1);
    if (m_manages) {
        QPushButton *add = btn(QStringLiteral("Add Equipment"), [this] { spawn(this, addEquipment()); },
                               {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("addEquipment"));
        searchRow->addWidget(add);
    }
    registerColumn->addLayout(searchRow);
    Column status = badgeColumn(QStringLiteral("Status"), "status", true);
    m_register = table({textColumn(QStringLiteral("Name"), "name", 3, true), textColumn(QStringLiteral("Model"), "model"),
                        textColumn(QStringLiteral("Serial #"), "serialNumber"), textColumn(QStringLiteral("Department"), "department"),
                        textColumn(QStringLiteral("Location"), "location"), status},
                       {});
    m_register->setObjectName(QStringLiteral("register"));
    registerColumn->addWidget(m_register);
    m_noEquipment = center(QStringLiteral("No equipment recorded"));
    registerColumn->addWidget(m_noEquipment);

    // Maintenance schedule.
    auto *maintenanceColumn = new QVBoxLayout;
    // Without a managing role the button is not made, which is why render() tests m_scheduleButton
    // before using it.
    if (m_manages)
        m_scheduleButton = addButton(maintenanceColumn, QStringLiteral("Schedule Maintenance"), "scheduleMaintenance",
                                     [this] { spawn(this, scheduleMaintenance()); });
    Column maintenanceStatus = badgeColumn(QStringLiteral("Status"), "status", false);
    // A local copy lets the two lambdas of the button column capture a plain bool instead of the
    // screen.
    const bool managing = m_manages;
    // The name is looked up through the screen because the maintenance record holds only the
    // equipment's id. load() therefore fills m_equipmentNames before it calls render().
    m_schedule = table({{.header = QStringLiteral("Equipment"), .flex = 3, .text = [this](const json::object &m) { return equipmentName(jf(m, "equipmentId")); }},
                        textColumn(QStringLiteral("Type"), "maintenanceType"),
                        {.header = QStringLiteral("Scheduled"), .flex = 2, .text = [](const json::object &m) { return jd(jf(m, "scheduledDate")); }},
                        maintenanceStatus,
                        {.header = QString(), .flex = 2,
                         .text = [managing](const json::object &m) {
                             // The same condition as in pressable below; the two must stay alike,
                             // or a row could show "Complete" and not take the press.
                             return managing && str(m, "status") != QLatin1String("COMPLETED") ? QStringLiteral("Complete") : QString();
                         },
                         .align = Qt::AlignRight | Qt::AlignVCenter, .kind = CellKind::Button,
                         .onPress = [this](int, const json::object &m) { spawn(this, completeMaintenance(str(m, "id"))); },
                         .pressable = [managing](const json::object &m) { return managing && str(m, "status") != QLatin1String("COMPLETED"); }}},
                       {});
    m_schedule->setObjectName(QStringLiteral("maintenance"));
    maintenanceColumn->addWidget(m_schedule);
    m_noMaintenance = center(QStringLiteral("No maintenance scheduled"));
    maintenanceColumn->addWidget(m_noMaintenance);

    QVBoxLayout *reportsColumn = reportsPage();
    QVBoxLayout *requestsColumn = requestsPage();

    // The order sets each page's index in m_pages, and render() shows the page whose index equals
    // m_tab. It must therefore follow the order of the tab labels above.
    for (QLayout *l : {static_cast<QLayout *>(registerColumn), static_cast<QLayout *>(maintenanceColumn),
                       static_cast<QLayout *>(reportsColumn), static_cast<QLayout *>(requestsColumn)}) {
        QWidget *p = KitLayout::page(l);
        m_pages << p;
        page->addWidget(p);
    }
    page->addStretch(1);
    // Shows the empty texts and zero counts until the first reply. It comes after the pages are
    // built because it writes to the tables and labels of all four.
    render();
    spawn(this, load());
}

EquipmentScreen::~EquipmentScreen() = default;

// The lambda keeps the key pointer itself, not a copy of the text, so key must outlive the column;
// the string literals passed here do. With spaced set, the value goes through
// Appointment::spaced() before it is shown.
Column EquipmentScreen::badgeColumn(const QString &header, const char *key, bool spaced)
{
    return Column{.header = header, .flex = 2, .text = [key, spaced](const json::object &r) {
                      const QString s = str(r, key);
                      return spaced ? Appointment::spaced(s) : s;
                  },
                  .kind = CellKind::Badge, .badgeColors = plainBadge};
}

// key is held as a bare pointer here as well, so pass a string literal and not the data of a
// temporary string.
Column EquipmentScreen::textColumn(const QString &header, const char *key, int flex, bool bold)
{
    return Column{.header = header, .flex = flex, .text = [key](const json::object &r) { return str(r, key); }, .bold = bold};
}

// The stretch before the button pushes it to the right end of its row. The button is returned so
// that the caller can enable or disable it later. name is copied into a QString and need not
// outlive the call.
QPushButton *EquipmentScreen::addButton(QVBoxLayout *column, const QString &label, const char *name, std::function<void()> onPress)
{
    QPushButton *add = btn(label, std::move(onPress), {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QString::fromLatin1(name));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(add);
    column->addLayout(row);
    return add;
}


void EquipmentScreen::selectTab(int index)
{
    // Set before render(), which picks the visible page by it.
    m_tab = index;
    m_tabs->setSelected(index);
    render();
}

void EquipmentScreen::filter()
{
    // As matches() decides, on the texts worked out once per reply.
    std::vector<int> shown;
    // Read from the field on each call, so a reload keeps the search that is typed in.
    const QString text = m_search->text().toLower();
    // Collects positions in m_equipment: if only the texts at 1 and 3 contain the search, shown is
    // {1, 3}.
    for (std::size_t i = 0; i < m_equipment->size(); ++i)
        if (text.isEmpty() || m_equipmentTexts[i].contains(text))
            shown.push_back(int(i));
    // Both visibilities are set before shown is moved into setRows(), after which it must not be
    // read. The empty text also appears when the register has entries but the search finds none.
    m_noEquipment->setVisible(shown.empty());
    m_register->setVisible(!shown.empty());
    m_register->setRows(m_equipment, std::move(shown));
}

void EquipmentScreen::render()
{
    m_messageBar->setMessage(m_message);
    const QList<QPushButton *> tabs = m_tabs->tabs();
    // The tab counts the whole register, whatever the search has narrowed it to.
    tabs[0]->setText(QStringLiteral("Equipment (%1)").arg(m_equipment->size()));
    tabs[1]->setText(QStringLiteral("Maintenance (%1)").arg(m_maintenance.size()));
    tabs[3]->setText(QStringLiteral("Requests (%1)").arg(m_requests.size()));
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == m_tab);
    filter();
    // With an empty register there is nothing to choose in the dialog; scheduleMaintenance() tests
    // the same before it takes the first entry.
    if (m_scheduleButton)
        m_scheduleButton->setEnabled(!m_equipment->empty());
    auto show = [](RecordsTable *t, QLabel *empty, const Records &records) {
        empty->setVisible(records.empty());
        t->setVisible(!records.empty());
        t->setRecords(records);
        t->viewport()->update();
    };
    show(m_schedule, m_noMaintenance, m_maintenance);
    show(m_reportsTable, m_noReports, m_reports);
    show(m_requestsTable, m_noRequests, m_requests);
}

QCoro::Task<void> EquipmentScreen::load()
{
    // Taken before the first suspension, so a load started later makes this ticket out of date
    // even if its reply comes first.
    const LoadTicket::Ticket ticket = m_loads.take();
    // The four lists are asked for at once; each one that fails is shown empty.
    auto reading = readSiteLists<4>(*this, [this](const Query &bySite) {
        // The order of the calls is the order in which the lists are unpacked below; a list moved
        // here must move there too.
        return std::array{outcome(this, call(QStringLiteral("GET"), "/api/equipment", bySite)),
                          outcome(this, call(QStringLiteral("GET"), "/api/equipment-maintenance", bySite)),
                          outcome(this, call(QStringLiteral("GET"), "/api/shift-reports", bySite)),
                          outcome(this, call(QStringLiteral("GET"), "/api/equipment-requests", bySite))};
    });
    SiteLists<4> read = co_await std::move(reading);
    // An overtaken load leaves before touching any member, its failure text included.
    if (!m_loads.isNewest(ticket))
        co_return;
    // Without a site only the message changes: the lists of the last good load stay on screen and
    // loaded() is not emitted.
    if (!read.siteId) {
        m_message = failureText(read.failure);
        render();
        co_return;
    }
    // Binds by reference, so the moves below take the records out of read instead of copying them.
    auto &[equipment, maintenance, reports, requests] = read.lists;
    m_siteId = *read.siteId;
    // A new list is made rather than the old one changed, so an open scheduling dialog that holds
    // the old list goes on reading it unharmed.
    m_equipment = std::make_shared<const Records>(std::move(equipment));
    m_equipmentTexts.clear();
    m_equipmentTexts.reserve(m_equipment->size());
    m_equipmentNames.clear();
    for (const json::object &e : *m_equipment) {
        m_equipmentTexts.push_back(searchedText(e));
        // The first of an id names it, as a search from the top would.
        const QString id = str(e, "id");
        // insert() would replace an earlier name. With two records of id "e1", named Pump and
        // Monitor, the test keeps Pump.
        if (!m_equipmentNames.contains(id))
            m_equipmentNames.insert(id, str(e, "name"));
    }
    m_maintenance = std::move(maintenance);
    m_reports = std::move(reports);
    m_requests = std::move(requests);
    m_message.reset();
    render();
    // Emitted last, when the lists, the names and the widgets already agree.
    Q_EMIT loaded();
}

// Asks, sends and reloads for a simple entry. body turns the dialog's values, keyed by label, into
// the JSON object, and send makes the request from it. The parameters are taken by value because
// the coroutine still needs them after it has been suspended for the dialog.
QCoro::Task<void> EquipmentScreen::form(QString title, QStringList labels, std::function<json::object(const QHash<QString, QString> &)> body,
                                        std::function<QCoro::Task<json::object>(json::value)> send, QString successText)
{
    auto asking = guarded(this, formDialog(this, title, labels));
    const std::optional<QHash<QString, QString>> values = co_await std::move(asking);
    // No values means that nothing is sent and nothing reloaded.
    if (!values)
        co_return;
    const json::object sent = body(*values);
    // The lambda holds its own copies of send and sent, so it does not depend on how long this
    // coroutine's locals live.
    auto sending = guarded(this, run([send, sent] { return discarded(send(json::value(sent))); }, successText));
    if (!co_await std::move(sending))
        co_return;
    auto reload = guarded(this, load());
    co_await std::move(reload);
}

QCoro::Task<void> EquipmentScreen::addEquipment()
{
    // Copied before the dialog opens, so a reload meanwhile does not change the site the entry is
    // sent for.
    const QString site = m_siteId;
    auto adding = guarded(this, form(QStringLiteral("Add New Equipment"),
                                     {QStringLiteral("Name"), QStringLiteral("Model"), QStringLiteral("Serial Number"), QStringLiteral("Department"),
                                      QStringLiteral("Location"), QStringLiteral("Notes")},
                                     [site](const QHash<QString, QString> &v) {
                                         // The keys are the labels listed above. A label changed
                                         // in one place only would make value() return an empty
                                         // string without any error. A field left blank is sent as
                                         // an empty string, not left out.
                                         return json::object{{"name", v.value(QStringLiteral("Name")).toStdString()},
                                                             {"model", v.value(QStringLiteral("Model")).toStdString()},
                                                             {"serialNumber", v.value(QStringLiteral("Serial Number")).toStdString()},
                                                             {"department", v.value(QStringLiteral("Department")).toStdString()},
                                                             {"location", v.value(QStringLiteral("Location")).toStdString()},
                                                             {"notes", v.value(QStringLiteral("Notes")).toStdString()},
                                                             {"siteId", site.toStdString()}};
                                     },
                                     [this](json::value b) { return call(QStringLiteral("POST"), "/api/equipment", std::move(b)); },
                                     QStringLiteral("Equipment added")));
    co_await std::move(adding);
}

QCoro::Task<void> EquipmentScreen::scheduleMaintenance()
{
    // front() below needs at least one record.
    if (m_equipment->empty())
        co_return;
    // The entry is for the equipment chosen in the dialog, the first of the register to begin with.
    struct Draft
    {
        QString equipmentId;
        // The fields belong to the dialog's widgets; a QPointer turns null when its field is
        // destroyed, so the draft never holds a dangling one.
        QPointer<TextField> type, date, frequency, notes;
    };
    // Shared because the dialog's body, its callbacks and the Save action all work on the same
    // draft.
    auto draft = std::make_shared<Draft>();
    draft->equipmentId = str(m_equipment->front(), "id");
    // Keeps the list as it was when the dialog was asked for; a reload by then replaces
    // m_equipment, not this one.
    const SharedRecords equipment = m_equipment;
    const QString site = m_siteId;
    auto titleFor = [this](const QString &id) {
        // equipmentName() takes a pointer to a JSON value, so the id is wrapped in a local that
        // lasts for the call.
        const json::value value(id.toStdString());
        return QStringLiteral("Schedule maintenance for ") + equipmentName(&value);
    };
    auto body = [this, draft, equipment, titleFor](std::function<void()>) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lbl(QStringLiteral("Equipment")));
        Options options;
        for (const json::object &e : *equipment)
            options.append({str(e, "id"), orElse(str(e, "name"), str(e, "id"))});
        QComboBox *choice = dd(draft->equipmentId, options, [draft, w, titleFor](std::optional<QString> v) {
            // An empty choice is ignored, so the draft keeps the equipment chosen before.
            if (!v || v->isEmpty())
                return;
            draft->equipmentId = *v;
            // The title is found by object name in the dialog's window. If there is no such label,
            // only the draft changes.
            if (auto *title = w->window()->findChild<QLabel *>(QStringLiteral("dialogTitle")))
                title->setText(titleFor(*v));
        });
        choice->setObjectName(QStringLiteral("equipment"));
        column->addWidget(choice);
        auto field = [&](const QString &caption, const char *name) {
            column->addWidget(lbl(caption));
            TextField *f = tf();
            f->setObjectName(QString::fromLatin1(name));
            column->addWidget(f);
            return f;
        };
        draft->type = field(QStringLiteral("Type (ROUTINE/REPAIR/CALIBRATION)"), "type");
        draft->date = field(QStringLiteral("Scheduled date"), "scheduledDate");
        // Blocks typing, so the date enters through the picker.
        draft->date->setReadOnly(true);
        QAction *pick = draft->date->lineEdit()->addAction(KitIcons::icon(Icon::Calendar, KitColors::grey), QLineEdit::TrailingPosition);
        pick->setObjectName(QStringLiteral("pickDate"));
        pick->setToolTip(QStringLiteral("Pick a date"));
        QPointer<TextField> dateField = draft->date;
        // w is the context object, so the connection ends with the dialog's body. The field is
        // still tested, as it may be gone on its own.
        connect(pick, &QAction::triggered, w, [w, dateField] {
            if (dateField)
                spawn(dateField, pickDateInto(w->window(), dateField));
        });
        draft->frequency = field(QStringLiteral("Frequency"), "frequency");
        draft->notes = field(QStringLiteral("Notes"), "notes");
        return w;
    };
    auto action = [this, draft, site]() -> QCoro::Task<void> {
        // A field already destroyed counts as empty. A type of only spaces is trimmed to nothing
        // and goes out as ROUTINE.
        auto text = [](const QPointer<TextField> &f) { return f ? f->text().trimmed() : QString(); };
        const json::object sent{{"equipmentId", draft->equipmentId.toStdString()},
                                {"maintenanceType", orElse(text(draft->type), QStringLiteral("ROUTINE")).toStdString()},
                                {"scheduledDate", text(draft->date).toStdString()},
                                {"frequency", text(draft->frequency).toStdString()},
                                {"notes", text(draft->notes).toStdString()},
                                {"siteId", site.toStdString()}};
        // The inner lambda is the coroutine and captures nothing: the closure is a temporary that
        // is gone once the task is returned, and captures would go with it. Parameters are copied
        // into the coroutine's frame, so self and body remain usable after a suspension.
        return [](EquipmentScreen *self, json::object body) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, body] {
                return discarded(self->call(QStringLiteral("POST"), "/api/equipment-maintenance", json::value(body)));
            }, QStringLiteral("Maintenance scheduled")));
            if (!co_await std::move(sending))
                co_return;
            auto reload = guarded(self, self->load());
            co_await std::move(reload);
        }(this, sent);
    };
    auto asking = guarded(this, dialog(titleFor(draft->equipmentId), body, QStringLiteral("Save"), action));
    co_await std::move(asking);
}

QCoro::Task<void> EquipmentScreen::completeMaintenance(QString id)
{
    // One hold covers the whole table, not one per id: while a completion is under way, a press on
    // any row returns at once. The local keeps the hold until the coroutine ends, the reload
    // included.
    auto hold = m_deciding.tryHold();
    if (!hold)
        co_return;
    const json::object sent{{"status", "COMPLETED"}, {"completedDate", today()}};
    auto sending = guarded(this, run([this, id, sent] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/equipment-maintenance/{}", id), json::value(sent)));
    }, QStringLiteral("Maintenance completed")));
    // After a failure the lists are left as they are, and the row goes on offering "Complete".
    if (!co_await std::move(sending))
        co_return;
    auto reload = guarded(this, load());
    co_await std::move(reload);
}

