// The referrals register. One painted table row per referral (a site may hold thousands), its
// steps as painted buttons. No timer: it loads at start, on Refresh and after each action.
#include "screens/frontdesk/referrals_screen.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/table_card.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/appointment_record.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows a site's referrals as table rows whose buttons follow the record's status, and carries out
// their actions. init() finds the site, fetches the departments and then calls load(), which fills
// m_referrals and ends in render(). A button starts a coroutine that talks to the server and loads
// the list again afterwards, so rows are replaced and not edited in place. The forms for a new
// referral, an outcome and a payment hold their text fields through QPointers outside the form
// body, because the body can be built again while the typed text has to stay.
QString status(const json::object &r) { return jtext(jf(r, "status")); }
// The two end states. Close, Cancel and Pay are offered until one of them is reached, so a DRAFT
// referral can be closed or cancelled although nextStep() has nothing for it.
bool final(const QString &s) { return s == QLatin1String("CLOSED") || s == QLatin1String("CANCELLED"); }

// The next step of the flow from a status: its button and the status it moves to.
std::optional<QPair<QString, QString>> nextStep(const QString &s)
{
    if (s == QLatin1String("SENT"))
        return QPair<QString, QString>(QStringLiteral("Receive"), QStringLiteral("RECEIVED"));
    if (s == QLatin1String("RECEIVED"))
        return QPair<QString, QString>(QStringLiteral("Schedule"), QStringLiteral("SCHEDULED"));
    if (s == QLatin1String("SCHEDULED"))
        return QPair<QString, QString>(QStringLiteral("Mark Arrived"), QStringLiteral("ARRIVED"));
    // DRAFT, ARRIVED, CLOSED, CANCELLED and unknown statuses have no step button. From ARRIVED a
    // referral goes on through Record Outcome or Close.
    return std::nullopt;
}

// Overlaps with nextStep() on purpose of the flow: a SCHEDULED row shows both Mark Arrived and
// Record Outcome, an ARRIVED row only the latter of the two.
bool outcomeOpen(const QString &s) { return s == QLatin1String("SCHEDULED") || s == QLatin1String("ARRIVED"); }

// Active unless it says false.
bool active(const json::object &record)
{
    const json::value *flag = jf(record, "isActive");
    // Only a JSON boolean false makes a record inactive. A missing flag, null, or the string
    // "false" all leave it active.
    return !(flag && flag->is_bool() && !flag->get_bool());
}

const Options &methods()
{
    // In each pair the first text is the value sent as the payment's method, the second is what
    // the box shows. pay() starts with CASH, so that value has to stay in this list.
    static const Options list{{QStringLiteral("CASH"), QStringLiteral("Cash")},
                              {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
                              {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card")}};
    return list;
}

} // namespace

// What the New Referral form has collected so far. The form body is thrown together from this
// state each time it is built, so a choice that is kept only in a widget would be lost.
struct ReferralsScreen::Draft
{
    bool external = false;
    QString destinationSiteId;
    QString departmentId;
    // Has to be one of the values in bookingTypes(), or the box would have no entry for its
    // starting choice.
    QString bookingType = QStringLiteral("SPECIALIST");
    std::optional<json::object> patient;
    // The one widget that is carried from body to body. The QPointer turns null if a parent widget
    // destroys the field first.
    QPointer<TextField> notes;
    // Set when the dialog builds its body; choosePatient() calls it to show the patient picked in
    // the meantime.
    std::function<void()> redraw;

    // Deletes the field if it still exists. When its parent has already destroyed it the pointer
    // is null, and deleting null does nothing.
    ~Draft() { delete notes.data(); }
};

// Decides whether the Pay column is built at all, and is asked again by pay(). Without a role the
// answer is false.
bool ReferralsScreen::canPay(const std::optional<QString> &role)
{
    static const QStringList roles{QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"),
                                   QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"),
                                   QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("PLATFORM_SUPPORT_ADMIN")};
    return role && roles.contains(*role);
}

QString ReferralsScreen::patientLine(const json::object &referral)
{
    const json::value *name = jf(referral, "patientName");
    // A missing or null name falls back to the start of the patient's id; an empty name is not
    // null and is shown as it is.
    if (name && !name->is_null())
        return jtext(name);
    // The id is cut or padded to exactly 8 characters: "a1b2c3d4e5" gives "Patient a1b2c3d4...",
    // while "42" gets six spaces before the dots.
    return QStringLiteral("Patient ") + jtext(jf(referral, "patientId")).left(8).leftJustified(8, QLatin1Char(' '))
           + QStringLiteral("...");
}

QPair<QColor, QColor> ReferralsScreen::statusColors(const QString &s)
{
    using namespace KitColors::Tones;
    // The || binds tighter than the ?:, so DRAFT and CLOSED share the first tone. A status that is
    // not named here ends in the plain tone.
    const KitColors::Tone tone = s == QLatin1String("DRAFT") || s == QLatin1String("CLOSED") ? draft
                                 : s == QLatin1String("SENT")                                ? blue
                                 : s == QLatin1String("RECEIVED")                            ? yellow
                                 : s == QLatin1String("SCHEDULED")                           ? violet
                                 : s == QLatin1String("ARRIVED")                             ? green
                                 : s == QLatin1String("CANCELLED")                           ? red
                                                                                             : plain;
    return {tone.bg, tone.fg};
}

// The first text of a pair goes into the request as bookingType, the second is the label in the
// form. Changing a first text changes what the server receives.
const Options &ReferralsScreen::bookingTypes()
{
    static const Options list{
        {"CONSULTATION", "Consultation"}, {"SPECIALIST", "Specialist"},   {"XRAY", "X-Ray"},
        {"ULTRASOUND", "Ultrasound"},     {"CT_SCAN", "CT Scan"},         {"MRI", "MRI"},
        {"SCAN", "Scan (Other)"},         {"ECG", "ECG"},                 {"MAMMOGRAPHY", "Mammography"},
        {"ENDOSCOPY", "Endoscopy"},       {"LAB_TEST", "Lab Test"},       {"SURGERY", "Surgery"},
        {"PROCEDURE", "Procedure"},       {"DENTAL", "Dental"},           {"EYE_EXAM", "Eye Exam"},
        {"ENT", "ENT"},                   {"PHYSIOTHERAPY", "Physiotherapy"}, {"MENTAL_ZEZAZO", "Mental Darire"},
        {"MATERNITY", "Maternity"},       {"VACCINATION", "Vaccination"}, {"FOLLOW_UP", "Follow-up"},
        {"OTHER", "Other"}};
    return list;
}

ReferralsScreen::ReferralsScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Referrals & Bookings")), 1);
    header->addWidget(btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)}));
    auto *create = btn(QStringLiteral("New Referral"), [this] { spawn(this, newReferral()); },
                       {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    create->setObjectName(QStringLiteral("newReferral"));
    header->addWidget(create);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    // Reads m_role because the role parameter was moved from in the initializer list. The answer
    // is taken once, so the set of columns stays the same for the life of the screen.
    const bool payer = canPay(m_role);
    // Gives an empty text when the status has no next step; the column's pressable test below uses
    // the same nextStep(), so a blank cell can't be pressed.
    auto stepText = [](const json::object &r) {
        const auto step = nextStep(status(r));
        return step ? step->first : QString();
    };
    QList<Column> columns{
        // The kind line in grey under the patient's, as on a referral's card: a column of its own
        // pushed the row's buttons past the table's edge at 1280×800.
        {.header = QStringLiteral("Patient"), .flex = 8, .text = [](const json::object &r) { return patientLine(r); }, .bold = true,
         .subline = greySubline([this](const json::object &r) { return kindLine(r); })},
        {.header = QStringLiteral("Details"), .flex = 5, .text = [](const json::object &r) {
             // The creation date always comes first; notes and the scheduled date are added only
             // when the record has them, so the separator never stands next to an empty part.
             QStringList parts{jd(jf(r, "createdAt"), true)};
             if (J(r)["bookingNotes"].has())
                 parts << jtext(jf(r, "bookingNotes"));
             if (J(r)["scheduledFor"].has())
                 parts << QStringLiteral("Scheduled: ") + jd(jf(r, "scheduledFor"), true);
             return parts.join(QStringLiteral(" · "));
         }},
        {.header = QStringLiteral("Status"), .flex = 3, .text = [](const json::object &r) { return status(r); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return statusColors(status(r)); },
         .labels = {QStringLiteral("DRAFT"), QStringLiteral("SENT"), QStringLiteral("RECEIVED"), QStringLiteral("SCHEDULED"),
                    QStringLiteral("ARRIVED"), QStringLiteral("CLOSED"), QStringLiteral("CANCELLED")}},
        {.header = QString(), .flex = 4, .text = stepText, .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) {
             // The step is worked out again from the pressed row's own record, so a SENT row sends
             // RECEIVED and a RECEIVED row sends SCHEDULED. The test also keeps an empty optional
             // from being dereferenced.
             if (const auto step = nextStep(status(r)))
                 spawn(this, setStatus(jtext(jf(r, "id")), step->second));
         },
         .pressable = [](const json::object &r) { return nextStep(status(r)).has_value(); },
         .labels = {nextStep(QStringLiteral("SENT"))->first, nextStep(QStringLiteral("RECEIVED"))->first,
                    nextStep(QStringLiteral("SCHEDULED"))->first}},
        {.header = QString(), .flex = 4,
         .text = [](const json::object &r) { return outcomeOpen(status(r)) ? QStringLiteral("Record Outcome") : QString(); },
         .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, recordOutcome(jtext(jf(r, "id")))); },
         .pressable = [](const json::object &r) { return outcomeOpen(status(r)); },
         .labels = {QStringLiteral("Record Outcome")}},
        {.header = QString(), .flex = 3, .text = [](const json::object &r) { return final(status(r)) ? QString() : QStringLiteral("Close"); },
         .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) { spawn(this, setStatus(jtext(jf(r, "id")), QStringLiteral("CLOSED"))); },
         .pressable = [](const json::object &r) { return !final(status(r)); },
         .labels = {QStringLiteral("Close")}},
        {.header = QString(), .flex = 3, .text = [](const json::object &r) { return final(status(r)) ? QString() : QStringLiteral("Cancel"); },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); }, .kind = CellKind::Button,
         .onPress = [this](int, const json::object &r) { spawn(this, setStatus(jtext(jf(r, "id")), QStringLiteral("CANCELLED"))); },
         .pressable = [](const json::object &r) { return !final(status(r)); },
         .labels = {QStringLiteral("Cancel")}},
    };
    if (payer) {
        columns.append({.header = QString(), .flex = 3,
                        .text = [](const json::object &r) { return final(status(r)) ? QString() : QStringLiteral("Pay"); },
                        .kind = CellKind::Button,
                        .onPress = [this](int, const json::object &r) { spawn(this, pay(jtext(jf(r, "id")))); },
                        .pressable = [this](const json::object &r) {
                            // While a payment for this referral is being sent its id is in
                            // m_paying: the cell still reads Pay but takes no press. Other rows
                            // stay payable.
                            return !final(status(r)) && !m_paying.contains(jtext(jf(r, "id")));
                        },
                        .icon = Icon::Money,
                        .labels = {QStringLiteral("Pay")}});
    }
    m_list = new TableCard(QStringLiteral("No outbound referrals."), columns);
    m_list->setObjectName(QStringLiteral("referrals"));
    page->addWidget(m_list);
    page->addStretch(1);
    // render() uses m_messageBar and m_list, so both have to exist by now. init() comes last for
    // the same reason: a QCoro task starts running at once, up to its first suspension.
    render();
    spawn(this, init());
}

ReferralsScreen::~ReferralsScreen() = default;

// Builds the grey second line from the booking type and the destination. It depends on m_siteId
// and m_sites, which init() fills before the first load.
QString ReferralsScreen::kindLine(const json::object &referral) const
{
    const QString to = jtext(jf(referral, "referredToSiteId"));
    QString where;
    // A destination equal to this screen's own site is an internal referral. Otherwise the name is
    // looked up by id, for example "To: " and the site's name, and an id that is not in m_sites
    // reads "To: Another Site".
    if (to == m_siteId) {
        where = QStringLiteral("Internal referral");
    } else {
        QString name = QStringLiteral("Another Site");
        for (const json::object &site : m_sites)
            if (jtext(jf(site, "id")) == to) {
                name = jtext(jf(site, "name"));
                break;
            }
        where = QStringLiteral("To: ") + name;
    }
    return Appointment::spaced(jtext(jf(referral, "bookingType"))) + QStringLiteral(" · ") + where;
}

void ReferralsScreen::render()
{
    m_messageBar->setMessage(m_error);
    m_list->setRows(m_referrals);
    // The Pay cells also depend on m_paying, which is not part of the rows. The explicit repaint
    // shows a change there even when m_referrals is still the same list.
    m_list->table()->viewport()->update();
}

// The requests run one after the other because load() puts m_siteId into its query and the rows
// need m_sites for their destination names. A failed request leaves its members as they were, and
// the next one is still made.
QCoro::Task<void> ReferralsScreen::init()
{
    auto sites = outcome(this, api()->listSites());
    Outcome<json::object> sitesReply = co_await std::move(sites);
    if (sitesReply.value) {
        const Records list = rows(*sitesReply.value);
        // front() on an empty list is undefined, hence the test. The first site listed is taken as
        // the screen's own, and its organization goes into new referrals.
        if (!list.empty()) {
            m_siteId = jtext(jf(list.front(), "id"));
            m_organizationId = jtext(jf(list.front(), "organizationId"));
        }
        m_sites = list;
    }
    auto departments = outcome(this, call(QStringLiteral("GET"), "/api/departments"));
    Outcome<json::object> departmentsReply = co_await std::move(departments);
    if (departmentsReply.value)
        m_departments = rows(*departmentsReply.value);
    auto loading = guarded(this, load());
    co_await std::move(loading);
}

QCoro::Task<void> ReferralsScreen::load()
{
    // The ticket is taken before the request leaves. If Refresh starts a second load while the
    // first is still waiting, the first is no longer the newest and its reply is dropped below,
    // whether it succeeded or failed, so old rows can't replace newer ones.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto request = outcome(this, call(QStringLiteral("GET"), "/api/referrals-bookings", Query().add(QStringLiteral("site_id"), m_siteId)));
    Outcome<json::object> reply = co_await std::move(request);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (reply.value) {
        // A new list is made instead of changing the old one, so whoever still shares the old list
        // keeps it unchanged.
        m_referrals = std::make_shared<const Records>(rows(std::move(*reply.value)));
        m_error.reset();
    } else {
        // m_referrals is left alone on failure: the last rows stay on screen under the message.
        m_error = failureText(reply.failure);
    }
    render();
}

// Serves the step, Close and Cancel buttons. Both texts are taken by value, since the coroutine
// outlives the press and the reload replaces the records they came from.
QCoro::Task<void> ReferralsScreen::setStatus(QString id, QString to)
{
    // One guard covers all rows. The hold lives until the coroutine returns, which includes the
    // reload, so a second press in that time is ignored and can't act on a status that is about to
    // change.
    auto hold = m_moving.tryHold();
    if (!hold)
        co_return;
    auto moving = guarded(this, run(
                                    [this, id, to] {
                                        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/referrals-bookings/{}/status", id),
                                                                    json::object{{"status", to.toStdString()}}));
                                    },
                                    QStringLiteral("Referral ") + to.toLower()));
    // Without success nothing has to be fetched again, and the rows stay as they are.
    if (!co_await std::move(moving))
        co_return;
    auto reload = guarded(this, load());
    co_await std::move(reload);
}

// Holds its own share of the draft, so the draft stays alive while the patient is being picked.
QCoro::Task<void> ReferralsScreen::choosePatient(std::shared_ptr<Draft> draft)
{
    auto picking = guarded(this, pickPatient());
    const std::optional<json::object> patient = co_await std::move(picking);
    // Nothing was picked: a patient chosen earlier stays in the draft.
    if (!patient)
        co_return;
    draft->patient = *patient;
    if (draft->redraw)
        draft->redraw();
}

// Builds the form afresh from the draft. Each handler first writes its choice into the draft and
// then calls redraw, since a redraw before the write would show the old value.
QWidget *ReferralsScreen::draftBody(const std::shared_ptr<Draft> &draft, const std::function<void()> &redraw)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(kitText(QStringLiteral("Refer a patient internally (same site) or to another site."), TextRole::Hint));
    column->addWidget(lbl(QStringLiteral("Referral Scope")));
    WebTabs *scope = webTabs({QStringLiteral("Internal"), QStringLiteral("External")}, draft->external ? 1 : 0, [draft, redraw](int index) {
        // Only the scope changes. A site or department chosen under the other tab stays in the
        // draft and is there again on switching back; sendDraft() reads just the one that belongs
        // to the scope.
        draft->external = index == 1;
        redraw();
    });
    scope->setObjectName(QStringLiteral("scope"));
    column->addWidget(scope);
    if (draft->external) {
        column->addWidget(lbl(QStringLiteral("Refer To Site")));
        // The entry with the empty id stands for no choice. With it selected destinationSiteId is
        // empty and the dialog's action stays disabled.
        Options sites{{QString(), QStringLiteral("Select site...")}};
        for (const json::object &site : m_sites) {
            const QString id = jtext(jf(site, "id"));
            // The own site is left out because a referral to it is what the Internal tab creates.
            if (!active(site) || id == m_siteId)
                continue;
            sites.append({id, jtext(jf(site, "name")) + QStringLiteral(" (") + Appointment::spaced(jtext(jf(site, "siteType"))) + QLatin1Char(')')});
        }
        QComboBox *site = dd(draft->destinationSiteId, sites, [draft, redraw](std::optional<QString> value) {
            draft->destinationSiteId = value.value_or(QString());
            redraw();
        });
        site->setObjectName(QStringLiteral("destinationSite"));
        column->addWidget(site);
    } else if (!m_departments.empty()) {
        column->addWidget(lbl(QStringLiteral("Department (optional)")));
        // An empty id means no department here; sendDraft() then leaves departmentId out of the
        // request. The whole box is missing when no departments were loaded.
        Options departments{{QString(), QStringLiteral("— No specific department —")}};
        for (const json::object &d : m_departments)
            if (active(d))
                departments.append({jtext(jf(d, "id")), jtext(jf(d, "name"))});
        QComboBox *department = dd(draft->departmentId, departments, [draft, redraw](std::optional<QString> value) {
            draft->departmentId = value.value_or(QString());
            redraw();
        });
        department->setObjectName(QStringLiteral("department"));
        column->addWidget(department);
    }
    column->addWidget(lbl(QStringLiteral("Search Patient")));
    auto *patientRow = new QHBoxLayout;
    QString chosen = QStringLiteral("No patient chosen");
    if (draft->patient)
        chosen = pname(*draft->patient) + QStringLiteral("  #") + jtext(jf(*draft->patient, "patientNumber"));
    auto *patient = kitText(chosen, TextRole::Body);
    patient->setObjectName(QStringLiteral("chosenPatient"));
    patientRow->addWidget(patient, 1);
    // The handler owns a share of the draft, as the patient is chosen after this function has
    // returned.
    auto *search = btn(QStringLiteral("Search"), [this, draft] { spawn(this, choosePatient(draft)); });
    search->setObjectName(QStringLiteral("searchPatient"));
    patientRow->addWidget(search);
    column->addLayout(patientRow);
    column->addWidget(lbl(QStringLiteral("Booking Type")));
    QComboBox *type = dd(draft->bookingType, bookingTypes(), [draft, redraw](std::optional<QString> value) {
        // A box without a value leaves the previous type in place, so bookingType is never emptied
        // from here.
        if (value)
            draft->bookingType = *value;
        redraw();
    });
    type->setObjectName(QStringLiteral("bookingType"));
    column->addWidget(type);
    column->addWidget(lbl(QStringLiteral("Notes")));
    // Adding the field to this layout makes the new body its parent. That takes it out of the
    // previous body together with the text typed so far.
    column->addWidget(draft->notes);
    return body;
}

QCoro::Task<void> ReferralsScreen::newReferral()
{
    // Shared by the dialog's body builder, its action and the patient search, which run at
    // different times.
    auto draft = std::make_shared<Draft>();
    draft->notes = tf({.lines = 3});
    draft->notes->setObjectName(QStringLiteral("notes"));
    // The enabled test holds the draft weakly, so it does not keep the draft alive by itself; once
    // the draft is gone the test answers false.
    const std::weak_ptr<Draft> weak = draft;
    DialogOptions options;
    options.enabled = [weak] {
        const std::shared_ptr<Draft> open = weak.lock();
        // A patient is needed in both scopes, a destination only for an external one. External
        // with a patient but an empty site id gives false; switching the same draft to Internal
        // gives true.
        return open && open->patient && (!open->external || !open->destinationSiteId.isEmpty());
    };
    options.awaitAction = true;
    auto asking = guarded(this, dialog(
                                    QStringLiteral("Create Referral"),
                                    [this, draft](std::function<void()> redraw) {
                                        // Stored anew at each build, so that choosePatient() uses
                                        // the current callback.
                                        draft->redraw = redraw;
                                        QWidget *body = draftBody(draft, redraw);
                                        // The body is built before the dialog holds it: the action is named once it does.
                                        QMetaObject::invokeMethod(body, [body, external = draft->external] {
                                            if (auto *action = body->window()->findChild<QPushButton *>(QStringLiteral("dialogAction")))
                                                action->setText(external ? QStringLiteral("Send External Referral")
                                                                         : QStringLiteral("Create Internal Referral"));
                                        }, Qt::QueuedConnection);
                                        return body;
                                    },
                                    QStringLiteral("Create Internal Referral"), [this, draft] { return sendDraft(draft); }, options));
    co_await std::move(asking);
}

// Sends the draft to one of two endpoints according to its scope, with different field names for
// each, then loads the list again.
QCoro::Task<void> ReferralsScreen::sendDraft(std::shared_ptr<Draft> draft)
{
    if (!draft->patient)
        co_return;
    // The id is passed on as the JSON value it came as, so a number stays a number. A patient
    // record without an id sends null.
    const json::value *patientId = jf(*draft->patient, "id");
    // The field may have been destroyed with its dialog; the notes are then sent as an empty text.
    const std::string notes = draft->notes ? draft->notes->text().toStdString() : std::string();
    json::object body;
    const bool external = draft->external;
    QString success;
    if (draft->external) {
        body["organizationId"] = m_organizationId.toStdString();
        body["originSiteId"] = m_siteId.toStdString();
        body["destinationSiteId"] = draft->destinationSiteId.toStdString();
        body["patientId"] = patientId ? *patientId : json::value(nullptr);
        body["bookingNotes"] = notes;
        success = QStringLiteral("Referral sent");
    } else {
        body["organizationId"] = m_organizationId.toStdString();
        body["createdAtSiteId"] = m_siteId.toStdString();
        // Origin and destination are the same site, which is how kindLine() later recognises the
        // referral as internal.
        body["referredToSiteId"] = m_siteId.toStdString();
        body["patientId"] = patientId ? *patientId : json::value(nullptr);
        body["bookingType"] = draft->bookingType.toStdString();
        body["bookingNotes"] = notes;
        // Created as SENT, not DRAFT, so the new row offers Receive at once.
        body["status"] = "SENT";
        if (!draft->departmentId.isEmpty())
            body["departmentId"] = draft->departmentId.toStdString();
        success = QStringLiteral("Internal referral created");
    }
    auto sending = guarded(this, run(
                                     [this, external, body] {
                                         // The lambda has its own copies of the scope and the
                                         // body, so the request does not depend on the draft any
                                         // more.
                                         return external ? discarded(call(QStringLiteral("POST"), "/api/cross-site-bookings", json::value(body)))
                                                    : discarded(call(QStringLiteral("POST"), "/api/referrals-bookings", json::value(body)));
                                     },
                                     success));
    co_await std::move(sending);
    auto reload = guarded(this, load());
    co_await std::move(reload);
}

// Asks for the outcome text in a dialog whose action hands it to sendOutcome(). The field is
// created here, outside the body builder, so that building the body again does not lose the text.
QCoro::Task<void> ReferralsScreen::recordOutcome(QString id)
{
    TextField *field = tf({.hint = QStringLiteral("Describe the outcome of this referral..."), .lines = 4});
    field->setObjectName(QStringLiteral("outcome"));
    const QPointer<TextField> kept = field;
    DialogOptions options;
    // Blank input does not count: "   " trims to nothing and keeps the action disabled. The
    // trimming is for this test only; the text is sent as typed.
    options.enabled = [kept] { return kept && !kept->text().trimmed().isEmpty(); };
    options.awaitAction = true;
    auto asking = guarded(this, dialog(
                                    QStringLiteral("Record Referral Outcome"),
                                    [this, kept](std::function<void()> redraw) -> QWidget * {
                                        auto *body = new QWidget;
                                        auto *column = new QVBoxLayout(body);
                                        column->setContentsMargins(0, 0, 0, 0);
                                        column->addWidget(lbl(QStringLiteral("Outcome")));
                                        if (kept) {
                                            // The builder may run again for the same field.
                                            // Without dropping the earlier connections each build
                                            // would add one more, and a single keystroke would
                                            // call redraw several times.
                                            QObject::disconnect(kept, &TextField::textChanged, nullptr, nullptr);
                                            QObject::connect(kept, &TextField::textChanged, kept, [redraw](const QString &) { redraw(); });
                                            column->addWidget(kept);
                                        }
                                        return body;
                                    },
                                    QStringLiteral("Save Outcome"),
                                    [this, id, kept] {
                                        // The text is read here and passed by value, so
                                        // sendOutcome() has no need of the field.
                                        const QString outcome = kept ? kept->text() : QString();
                                        return sendOutcome(id, outcome);
                                    },
                                    options));
    co_await std::move(asking);
    // Covers the case that no parent has deleted the field. If one has, the QPointer is null and
    // this does nothing.
    delete kept.data();
}

QCoro::Task<void> ReferralsScreen::sendOutcome(QString id, QString outcome)
{
    auto sending = guarded(this, run(
                                     [this, id, outcome] {
                                         return discarded(call(QStringLiteral("POST"), ApiPath("/api/referrals-bookings/{}/outcomes", id),
                                                                     json::object{{"outcome", outcome.toStdString()}}));
                                     },
                                     QStringLiteral("Outcome saved")));
    // The list is loaded again only after the outcome was saved.
    if (!co_await std::move(sending))
        co_return;
    auto reload = guarded(this, load());
    co_await std::move(reload);
}

QCoro::Task<void> ReferralsScreen::pay(QString id)
{
    // The role is checked here as well as at the column, so the rule also holds for a call that
    // does not come from the Pay button.
    if (!canPay(m_role) || m_paying.contains(id))
        co_return;
    TextField *amount = tf({.number = true});
    amount->setObjectName(QStringLiteral("amount"));
    TextField *reference = tf();
    reference->setObjectName(QStringLiteral("reference"));
    const QPointer<TextField> keptAmount = amount, keptReference = reference;
    // The builder and the action share this one text, so the chosen method outlives the box it was
    // chosen in.
    auto method = std::make_shared<QString>(QStringLiteral("CASH"));
    DialogOptions options;
    // Only an amount above 0 can be collected.
    options.enabled = [keptAmount] {
        // Text that doesn't parse gives no amount, and "0" parses but is not positive; both keep
        // Collect disabled. A field that no longer exists counts as no amount.
        const std::optional<Money> typed = keptAmount ? Money::parse(keptAmount->text()) : std::nullopt;
        return typed && typed->isPositive();
    };
    options.awaitAction = true;
    auto asking = guarded(this, dialog(
                                    QStringLiteral("Collect Booking Payment"),
                                    [this, keptAmount, keptReference, method](std::function<void()> redraw) -> QWidget * {
                                        auto *body = new QWidget;
                                        auto *column = new QVBoxLayout(body);
                                        column->setContentsMargins(0, 0, 0, 0);
                                        column->addWidget(lbl(QStringLiteral("Amount")));
                                        if (keptAmount) {
                                            // As in recordOutcome(), the old connections go first
                                            // so that repeated builds leave a single redraw per
                                            // change.
                                            QObject::disconnect(keptAmount, &TextField::textChanged, nullptr, nullptr);
                                            QObject::connect(keptAmount, &TextField::textChanged, keptAmount, [redraw](const QString &) { redraw(); });
                                            column->addWidget(keptAmount);
                                        }
                                        column->addWidget(lbl(QStringLiteral("Method")));
                                        // No redraw here: the action's enabled test looks at the
                                        // amount only, and nothing else in the body depends on the
                                        // method.
                                        QComboBox *methodBox = dd(*method, methods(), [method](std::optional<QString> value) {
                                            if (value)
                                                *method = *value;
                                        });
                                        methodBox->setObjectName(QStringLiteral("method"));
                                        column->addWidget(methodBox);
                                        column->addWidget(lbl(QStringLiteral("Reference (optional)")));
                                        if (keptReference)
                                            column->addWidget(keptReference);
                                        return body;
                                    },
                                    QStringLiteral("Collect"),
                                    [this, id, keptAmount, keptReference, method] {
                                        // All values are copied out of the widgets at the press,
                                        // before the coroutine can suspend.
                                        return sendPayment(id, keptAmount ? keptAmount->text() : QString(),
                                                           *method, keptReference ? keptReference->text() : QString());
                                    },
                                    options));
    co_await std::move(asking);
    delete keptAmount.data();
    delete keptReference.data();
}

QCoro::Task<void> ReferralsScreen::sendPayment(QString id, QString amount, QString method, QString reference)
{
    // Checked again because pay() looked before its dialog opened, and a payment for the same
    // referral may have started since. No suspension lies between this test and the insert, so two
    // calls can't both pass.
    if (m_paying.contains(id))
        co_return;
    m_paying.insert(id);
    // Repaints now, so the row's Pay button is blocked before the request is sent.
    render();
    // The amount goes out as the text typed, not as a number, so no floating point rounding
    // touches it.
    json::object body{{"amount", amount.toStdString()}, {"method", method.toStdString()}};
    // An empty reference is left out of the request altogether.
    if (!reference.isEmpty())
        body["reference"] = reference.toStdString();
    auto sending = guarded(this, run(
                                     [this, id, body] {
                                         return discarded(call(QStringLiteral("POST"), ApiPath("/api/referrals-bookings/{}/booking-payments", id),
                                                                     json::value(body)));
                                     },
                                     QStringLiteral("Booking payment collected")));
    const bool done = co_await std::move(sending);
    if (done) {
        auto reload = guarded(this, load());
        co_await std::move(reload);
    }
    // Released only after the reload, so Pay stays blocked until the row shows the state after the
    // payment. This line is also reached when the payment failed, which makes another try
    // possible.
    m_paying.remove(id);
    // The reload has drawn the row while its id was still in m_paying; this repaint shows Pay as
    // available again.
    render();
}
