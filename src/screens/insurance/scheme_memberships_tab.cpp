// The memberships tab.
#include "screens/insurance/scheme_memberships_tab.h"
#include "screens/insurance/payer_forms.h"
#include "screens/insurance/schemes_parts.h"
#include "screens/insurance/schemes_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/screen_search.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/patient_picker.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace schemeparts;
using PayerForms::labelled;

namespace {

// Shows the members of the chosen scheme, and lets the user suspend or reactivate a membership or
// enrol another patient. Choosing a scheme stores its id and starts a load, the load fills
// m_members, and redraw rebuilds the tab from m_schemeId, m_loading and m_members. Status changes
// and new memberships are sent to the server first, and the list is read again only when the write
// reports success, so rows are never edited locally. The id has to be stored before a load starts,
// because the load takes no scheme argument.
QPair<QColor, QColor> memberColours(const QString &status)
{
    if (status == QLatin1String("ACTIVE"))
        return tone(KitColors::Tones::green);
    if (status == QLatin1String("EXPIRED"))
        return tone(KitColors::Tones::red);
    return tone(KitColors::Tones::amber);
}

} // namespace

// A virtual call inside this constructor resolves to this class's own redraw, so the first drawing
// is made here once the base part exists. _init then runs as a spawned task.
MembershipsTab::MembershipsTab(DesktopApi *api, QWidget *parent) : SchemeScopedTab(api, QStringLiteral("membershipsTab"), parent)
{
    redraw();
    spawn(this, _init());
}

MembershipsTab::~MembershipsTab() = default;

void MembershipsTab::chooseScheme(const QString &schemeId)
{
    // Another scheme's members never show under this one's name.
    if (schemeId != m_schemeId)
        m_members.clear();
    // _loadMembers takes no scheme, so the new id must be in place before it is started. Choosing
    // the same scheme again keeps the present rows and just reloads them.
    m_schemeId = schemeId;
    spawn(this, _loadMembers());
}

QCoro::Task<void> MembershipsTab::_loadMembers()
{
    // The request receives the scheme as an argument from _loadRows instead of reading m_schemeId
    // itself; the rows end up in m_members.
    return _loadRows([this](QString scheme) { return call(QStringLiteral("GET"), ApiPath("/api/schemes/{}/memberships", scheme)); },
                     m_members);
}

// Rebuilds the whole tab from the current state, so it can be called after any change. It shows
// either one message or the table, never both.
void MembershipsTab::redraw()
{
    dropContents(m_body);
    addTopBar([this] {
        QPushButton *assign = btn(QStringLiteral("Assign Patient"), [this] { spawn(this, _assign()); },
                                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        assign->setObjectName(QStringLiteral("assignPatient"));
        return assign;
    }, QStringLiteral("Scheme memberships"), m_members);
    m_body->addSpacing(4);
    QLabel *note = nullptr;
    // The order matters: with no scheme chosen, the prompt to select one wins over the other
    // messages, and a running load hides rows already held. "No members" is reached only when a
    // scheme is chosen and nothing is loading.
    if (m_schemeId.isEmpty())
        note = center(QStringLiteral("Select a scheme to view its memberships."));
    else if (m_loading)
        note = center(QStringLiteral("Loading…"));
    else if (m_members.empty())
        note = center(QStringLiteral("No members in this scheme."));
    if (note) {
        note->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(note);
        return;
    }
    QList<Column> columns = {
        {.header = QStringLiteral("Patient ID"), .flex = 2, .text = [](const json::object &r) { return schemes::shortPatientId(r); }},
        {.header = QStringLiteral("Member No"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["memberNo"].has() ? J(r)["memberNo"].str() : QStringLiteral("-"); }},
        {.header = QStringLiteral("Expiry"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["expiryDate"].has() ? J(r)["expiryDate"].str() : QStringLiteral("None"); }},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return J(r)["status"].str(); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return memberColours(J(r)["status"].str()); }},
        {.header = QStringLiteral("Actions"), .flex = 2,
         .text = [](const json::object &r) {
             // The label names the change, not the present state: ACTIVE gives "Suspend" and
             // SUSPENDED gives "Reactivate". Any other status, such as EXPIRED, gives an empty
             // label, and pressable below refuses it too.
             const QString s = J(r)["status"].str();
             return s == QLatin1String("ACTIVE") ? QStringLiteral("Suspend")
                    : s == QLatin1String("SUSPENDED") ? QStringLiteral("Reactivate")
                                                      : QString();
         },
         .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) {
             // Testing for ACTIVE alone is enough, because pressable lets through just ACTIVE and
             // SUSPENDED. An ACTIVE row therefore sends SUSPENDED, and a SUSPENDED one sends
             // ACTIVE.
             const bool active = J(r)["status"].str() == QLatin1String("ACTIVE");
             spawn(this, _status(r, active ? QStringLiteral("SUSPENDED") : QStringLiteral("ACTIVE")));
         },
         .pressable = [](const json::object &r) {
             // Must accept the same statuses for which the text function above returns a label;
             // change the two together.
             const QString s = J(r)["status"].str();
             return s == QLatin1String("ACTIVE") || s == QLatin1String("SUSPENDED");
         }},
    };
    RecordsTable *view = table(columns, m_members);
    view->setObjectName(QStringLiteral("membersTable"));
    m_body->addWidget(view);
}

// Takes its arguments by value, because the coroutine may still be suspended after the table's
// reference to the row has gone.
QCoro::Task<void> MembershipsTab::_status(json::object record, QString status)
{
    const QString id = J(record)["id"].str();
    // The membership is named by its id alone; the patient segment is a fixed placeholder.
    if (co_await sendWrite(*this, QStringLiteral("PATCH"), ApiPath("/api/patients/x/schemes/{}", id), json::object{{"status", text(status)}}))
        co_await _loadMembers();
}

// Opens the enrolment dialog. The inputs are created once, outside the body builder, so that
// rebuilding the body places the same widgets again and keeps what was typed.
QCoro::Task<void> MembershipsTab::_assign()
{
    struct Form
    {
        // Id of the picked patient; empty until a pick is made, which keeps the confirm button
        // disabled.
        QString chosen;
        // Empty until the body has been built for the first time, so callers test it before
        // calling.
        std::function<void()> redraw;
    };
    auto form = std::make_shared<Form>();
    PatientPicker::Options offers;
    offers.hint = QStringLiteral("Search patient name...");
    offers.line = [](const json::object &p) {
        const J x(p);
        return x["firstName"].str() + QStringLiteral(" ") + x["lastName"].str() + QStringLiteral(" — ") + x["patientCode"].str();
    };
    offers.chosenText = offers.line;
    offers.maxShown = 3; // the list is at most 160 high; it scrolls
    // The tab is passed in as a parameter and the lambda captures nothing, so the suspended
    // coroutine doesn't depend on a lambda object that may be gone.
    QPointer<PatientPicker> search = new PatientPicker(searchThrough(this, [](MembershipsTab *tab, QString typed) -> QCoro::Task<Records> {
        auto read = tab->call(QStringLiteral("GET"), ApiPath("/api/patients"), Query().add(QStringLiteral("q"), typed));
        // The patient list is looked for under either of these two keys.
        Records found = rows(co_await std::move(read), {QStringLiteral("patients"), QStringLiteral("data")});
        // Keeps the first ten matches: 25 found become 10, and 7 stay 7.
        if (found.size() > 10)
            found.resize(10);
        co_return found;
    }), offers);
    search->setObjectName(QStringLiteral("patientPicker"));
    search->lineEdit()->setObjectName(QStringLiteral("patientSearch"));
    search->offersView()->setObjectName(QStringLiteral("patientResults"));
    // The choice stays when the search text changes afterwards.
    search->setOnPicked([form](const json::object &p) {
        form->chosen = J(p)["id"].str();
        // A redraw is needed after a pick because the confirm button's enabled test reads
        // form->chosen.
        if (form->redraw)
            form->redraw();
    });
    QPointer<TextField> memberNo = tf();
    QPointer<TextField> expiry = tf({.hint = QStringLiteral("Pick a date")});
    memberNo->setObjectName(QStringLiteral("memberNo"));
    expiry->setObjectName(QStringLiteral("expiryDate"));
    // Typing is blocked, so the date changes through the pick and clear buttons.
    expiry->setReadOnly(true);
    BodyBuilder body = [this, form, search, memberNo, expiry](std::function<void()> redraw) -> QWidget * {
        form->redraw = redraw;
        QWidget *box = ::column(6);
        QVBoxLayout *column = columnOf(box);
        column->addWidget(search);
        column->addWidget(labelled(*this, QStringLiteral("Member Number"), memberNo));
        auto *dateRow = new QWidget;
        auto *dateLine = new QHBoxLayout(dateRow);
        dateLine->setContentsMargins(0, 0, 0, 0);
        dateLine->setSpacing(6);
        dateLine->addWidget(expiry, 1);
        QPushButton *pick = btn(QString(), [this, expiry, form] {
            // The coroutine's values are passed as parameters, which are copied into its frame.
            // Captures would live in this temporary lambda, which is destroyed at the end of the
            // statement while the date picker is still open.
            spawn(this, [](MembershipsTab *tab, QPointer<TextField> field, std::shared_ptr<Form> form) -> QCoro::Task<void> {
                if (!field)
                    co_return;
                const bool picked = co_await guarded(tab, pickDateInto(tab, field));
                // Redrawing after a pick makes the clear button below appear.
                if (picked && form->redraw)
                    form->redraw();
            }(this, expiry, form));
        }, {.icon = KitIcons::icon(Icon::Calendar, KitColors::grey)});
        pick->setObjectName(QStringLiteral("pickExpiry"));
        pick->setToolTip(QStringLiteral("Pick a date"));
        dateLine->addWidget(pick);
        // The clear button exists only while there is a date, which is why both picking and
        // clearing redraw the body.
        if (expiry && !expiry->text().isEmpty()) {
            QPushButton *clearDate = btn(QString(), [expiry, form] {
                if (expiry)
                    expiry->setText(QString());
                if (form->redraw)
                    form->redraw();
            }, {.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
            clearDate->setObjectName(QStringLiteral("clearExpiry"));
            clearDate->setToolTip(QStringLiteral("Clear the date"));
            dateLine->addWidget(clearDate);
        }
        column->addWidget(labelled(*this, QStringLiteral("Expiry Date (optional)"), dateRow));
        return box;
    };
    // Copied when the dialog opens, so the membership is posted to that scheme even if m_schemeId
    // changes meanwhile.
    const QString schemeId = m_schemeId;
    Action save = [this, form, memberNo, expiry, schemeId]() -> QCoro::Task<void> {
        const QString patient = form->chosen;
        json::object sent;
        sent["schemeId"] = text(schemeId);
        sent["memberNo"] = text(memberNo ? memberNo->text() : QString());
        const QString date = expiry ? expiry->text() : QString();
        // The expiry is optional: an empty field is sent as JSON null, not as an empty string.
        sent["expiryDate"] = date.isEmpty() ? json::value(nullptr) : text(date);
        if (co_await sendWrite(*this, QStringLiteral("POST"), ApiPath("/api/patients/{}/schemes", patient), sent))
            co_await _loadMembers();
    };
    DialogOptions options{.enabled = [form] { return !form->chosen.isEmpty(); }, .width = 440, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Assign Patient to Scheme"), body, QStringLiteral("Assign Membership"), save, options));
    // The inputs were made before the builder ran, so any that never got a place in the dialog are
    // dealt with here, after it has ended.
    dropUnplaced({search.data(), memberNo.data(), expiry.data()});
}
