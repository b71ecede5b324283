// Today's schedule and the providers of the site, booking and cancelling. The site is looked up
// at the first load and kept; until one is known no appointment or provider request is sent.
#include "screens/frontdesk/appointments_screen.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/patient_picker.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/table_card.h"
#include "kit/web_ui.h"
#include "kit/screen_search.h"
#include "screens/frontdesk/appointment_record.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows the day's appointments and the site's provider cards on two tabs, and runs the booking
// dialog. load() fetches the appointments and then, if a site is known, the providers; the timer,
// a cancel and a booking repeat just the appointment part through loadAppts(). The two lists have
// separate load tickets, so a newer request for one does not discard the other's reply. During a
// booking, one shared Booking holds the choices while bookingBody() builds a new form around them
// on each redraw, and submitBooking() turns them into the request.
constexpr int kRefreshMs = 30000;

// Tries displayName, then the fullName of the nested user, then a fixed text. A provider with an
// empty displayName and a user named "Ann Lee" shows as "Ann Lee". The cards and the booking list
// both use it, so a provider reads the same in both.
QString providerName(const json::object &provider)
{
    const QString display = jtext(jf(provider, "displayName"));
    if (!display.isEmpty())
        return display;
    const J user = J(provider)["user"];
    const QString full = user.isObject() ? user["fullName"].str() : QString();
    return full.isEmpty() ? QStringLiteral("Unknown Provider") : full;
}

// The first non-empty field wins, with specialtyName before specialty; if both are empty the
// result is "General".
QString specialty(const json::object &provider)
{
    for (const char *key : {"specialtyName", "specialty"}) {
        const QString text = jtext(jf(provider, key));
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("General");
}

// Unlike the queue's colours, an unknown status is neutral here: REQUESTED, for one, falls through
// to plain and not to red.
QPair<QColor, QColor> boardColors(const QString &status)
{
    using namespace KitColors::Tones;
    const KitColors::Tone tone = status == QLatin1String("PENDING")     ? grey
                                 : status == QLatin1String("CONFIRMED") ? greenDeep
                                 : status == QLatin1String("COMPLETED") ? blueDeep
                                 : status == QLatin1String("CANCELLED") ? redDeep
                                 : status == QLatin1String("NO_SHOW")   ? amberDeep
                                                                        : plain;
    return {tone.bg, tone.fg};
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

} // namespace

// The choices of one open booking dialog, shared by the coroutine, the form's handlers and the
// submit step. The form's widgets are rebuilt on redraw, so anything that must survive is kept
// here.
struct AppointmentsScreen::Booking
{
    QPointer<PatientPicker> search; // kept across redraws: typing goes on
    QPointer<TextField> notes;
    std::function<void()> redraw; // the open dialog's
    std::optional<json::object> patient;
    // A booking has a type from the start, so the submit step need not check for one.
    QString type = QStringLiteral("IN_PERSON");
    // Unset means the user picked no provider, and the request then leaves the field out.
    std::optional<QString> providerId;
    // Local time as picked; submitBooking() converts it to UTC.
    std::optional<QDateTime> when;

    // The two fields pass from one body to the next, so the booking deletes them itself. If a
    // parent widget has already destroyed them, the QPointers are null and deleting null does
    // nothing.
    ~Booking()
    {
        delete search.data();
        delete notes.data();
    }
};

// The tabs, pages and table must exist before render() reads them, and the first load starts after
// the timer and the empty views are in place.
AppointmentsScreen::AppointmentsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);

    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Appointments"), QStringLiteral("Manage patient appointments and scheduling")), 1);
    auto *bookButton = btn(QStringLiteral("Book Appointment"), [this] { spawn(this, book()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    bookButton->setObjectName(QStringLiteral("bookAppointment"));
    header->addWidget(bookButton, 0, Qt::AlignTop);
    // Reloads the providers too, which the timer does not.
    auto *refresh = btn(QString(), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    header->addWidget(refresh, 0, Qt::AlignTop);
    page->addLayout(header);

    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    m_tabs = webTabs({QStringLiteral("Today's Schedule (0)"), QStringLiteral("All Providers")}, 0, [this](int index) {
        // m_tab is the one record of the open tab; render() applies it to both the tab bar and the
        // page stack.
        m_tab = index;
        render();
    });
    page->addWidget(m_tabs);

    // Pages are added in tab order, schedule at 0 and providers at 1, because the tab index is
    // used directly as the page index.
    m_pages = new QStackedWidget;
    QList<Column> columns{
        {.header = QStringLiteral("Time"), .flex = 2, .text = [](const json::object &a) { return webTime(jf(a, "scheduledFor")); },
         .icon = Icon::Clock},
        {.header = QStringLiteral("Patient"), .flex = 3, .text = [](const json::object &a) {
             const J patient = J(a)["patient"];
             // A row without a patient object shows a dash; without this check it would show the
             // lone space that joins the two names.
             if (!patient.isObject())
                 return QStringLiteral("—");
             const QString name = patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str();
             const QString code = patient["patientCode"].str();
             return code.isEmpty() ? name : name + QStringLiteral(" · ") + code;
         }},
        {.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &a) { return orDash(jtext(jf(a, "providerName"))); }},
        {.header = QStringLiteral("Type"), .flex = 2,
         .text = [](const json::object &a) { return Appointment::spaced(jtext(jf(a, "appointmentType"))); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &) { return QPair<QColor, QColor>(KitColors::Tones::plain.bg, KitColors::Tones::plain.fg); },
         .labels = {Appointment::spaced(QStringLiteral("IN_PERSON")), QStringLiteral("VIDEO"), QStringLiteral("AUDIO"), QStringLiteral("CHAT")}},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &a) { return Appointment::status(a); },
         .kind = CellKind::Badge, .badgeColors = [](const json::object &a) { return boardColors(Appointment::status(a)); },
         .labels = {QStringLiteral("PENDING"), QStringLiteral("CONFIRMED"), QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED"),
                    QStringLiteral("NO_SHOW")}},
        {.header = QStringLiteral("Notes"), .flex = 3, .text = [](const json::object &a) { return orDash(jtext(jf(a, "notes"))); }},
        {.header = QStringLiteral("Actions"), .flex = 2,
         .text = [](const json::object &a) {
             // The text and the pressable rule below test the same status. They must change
             // together, or a row could show a Cancel that does not react or react with no label.
             return Appointment::status(a) == QLatin1String("PENDING") ? QStringLiteral("Cancel") : QString();
         },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
         .kind = CellKind::Button,
         .onPress = [this](int, const json::object &a) { spawn(this, cancel(Appointment::id(a))); },
         .pressable = [](const json::object &a) { return Appointment::status(a) == QLatin1String("PENDING"); },
         .labels = {QStringLiteral("Cancel")}},
    };
    m_schedule = new TableCard(QStringLiteral("No appointments scheduled for today."), columns);
    m_schedule->setObjectName(QStringLiteral("schedule"));
    m_pages->addWidget(m_schedule);
    m_providerPage = new QWidget;
    new QVBoxLayout(m_providerPage);
    m_providerPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_providerPage);
    page->addWidget(m_pages);
    page->addStretch(1);

    render();
    // Called separately because render() does not touch the provider page. Until the first reply
    // the page shows the "No providers configured" text.
    renderProviders();

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    // The timer skips the providers and redoes the schedule every 30 seconds. The screen is the
    // timer's parent, so both end together.
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(this, loadAppts()); });
    m_timer->start();
    spawn(this, load());
}

AppointmentsScreen::~AppointmentsScreen() = default;

void AppointmentsScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    m_messageBar->setMessage(m_message);
}

// Repaints the message, the tab title with its count, the open tab and the rows from the members.
// It rebuilds no provider cards, so the periodic refresh leaves that page alone.
void AppointmentsScreen::render()
{
    m_messageBar->setMessage(m_message);
    m_tabs->tabs().at(0)->setText(QStringLiteral("Today's Schedule (%1)").arg(m_today->size()));
    m_tabs->setSelected(m_tab);
    m_pages->setCurrentIndex(m_tab);
    // A schedule row ends where a sticky table would not: the remaining rows stay in place.
    m_schedule->setRows(m_today);
}

// Rebuilds the provider page from m_providers; to be called whenever that list changes.
void AppointmentsScreen::renderProviders()
{
    QLayout *layout = m_providerPage->layout();
    // The item and its widget are separate objects, so each is deleted; the layout itself stays
    // for the next fill.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_providers.empty()) {
        auto *none = center(QStringLiteral("No providers configured. Providers can be set up in the admin panel."));
        none->setObjectName(QStringLiteral("noProviders"));
        layout->addWidget(none);
        return;
    }
    QList<QWidget *> cards;
    for (const json::object &provider : m_providers) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(kitText(providerName(provider), TextRole::CardTitle));
        column->addWidget(kitText(QStringLiteral("Specialty: ") + specialty(provider), TextRole::Hint));
        column->addWidget(kitText(QStringLiteral("Department: ") + orDash(jtext(jf(provider, "departmentName"))), TextRole::Hint));
        QFrame *card = webCard(content, 16);
        card->setObjectName(QStringLiteral("providerCard"));
        card->setFixedWidth(260);
        cards << card;
    }
    layout->addWidget(flowRow(cards, 12, 12));
}

// Does nothing once a site is known. An empty answer is not stored, so m_siteId stays unset and a
// later call asks again.
QCoro::Task<void> AppointmentsScreen::ensureSite()
{
    if (m_siteId)
        co_return;
    auto lookup = guarded(this, firstSiteId(api()));
    const QString id = co_await std::move(lookup);
    if (!id.isEmpty())
        m_siteId = id;
}

// Called by load(), the timer, cancel() and submitBooking(), so several runs can overlap; the
// ticket lets the last one started decide what is shown.
QCoro::Task<void> AppointmentsScreen::loadAppts()
{
    const LoadTicket::Ticket ticket = m_apptLoads.take();
    auto fetching = outcome(this, FrontDesk::siteList(*this, this, m_siteId, "/api/appointments/today"));
    auto got = co_await std::move(fetching);
    // Checked before the failure too, so an old request that fails late cannot put its error over
    // a newer result.
    if (!m_apptLoads.isNewest(ticket))
        co_return;
    // The rows already on screen are kept and the failure is shown above them.
    if (got.failure) {
        setMessage(attemptMessage(got.failure));
        co_return;
    }
    // There are two layers to test: the outcome may hold no value, and the value itself may be
    // empty. Either way the schedule and the message stay as they are.
    if (!got.value || !*got.value)
        co_return;
    m_today = std::make_shared<const Records>(rows(std::move(**got.value)));
    // A good reply clears the message, whichever method set it.
    m_message.reset();
    render();
}

// The appointments come first and are waited for, since m_siteId may still be unset before that
// step and the provider request needs it.
QCoro::Task<void> AppointmentsScreen::load()
{
    auto appts = guarded(this, loadAppts());
    co_await std::move(appts);
    if (!m_siteId)
        co_return;
    // Taken after the appointments are done, right before the provider request, so it orders
    // provider requests among themselves.
    const LoadTicket::Ticket ticket = m_providerLoads.take();
    try {
        auto request = guarded(this, call(QStringLiteral("GET"), "/api/providers", Query().add(QStringLiteral("site_id"), *m_siteId)));
        const json::object reply = co_await std::move(request);
        if (!m_providerLoads.isNewest(ticket))
            co_return;
        m_providers = rows(reply);
        renderProviders();
    } catch (const ScreenClosed &) {
        // Passed on so that the closing of the screen still reaches the caller; the catch-all
        // below would otherwise swallow it and the coroutine would carry on.
        throw;
    } catch (...) {
        // A side list: its failure keeps the old one and says nothing.
    }
}

QCoro::Task<void> AppointmentsScreen::cancel(QString id)
{
    // One cancellation at a time for the whole table: while one is under way, pressing Cancel on
    // any row returns here without a request. The hold is a local of the coroutine, so it also
    // spans the reload at the end.
    auto hold = m_cancelling.tryHold();
    if (!hold)
        co_return;
    auto cancelling = guarded(this, attempt(
                                        this,
                                        [this, id] {
                                            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/appointments/{}/check-in", id),
                                                                        json::object{{"status", "CANCELLED"}}));
                                        },
                                        [this](const QString &text) { setMessage(QStringLiteral("Failed to cancel: ") + text); }));
    // The callback above has already put the failure on the bar, so there is nothing more to say
    // and no reason to reload.
    if (!co_await std::move(cancelling))
        co_return;
    setMessage(QStringLiteral("Appointment cancelled"));
    auto reload = guarded(this, loadAppts());
    co_await std::move(reload);
}


// Asks for a day and then a time, and writes to the booking once both are given. Backing out of
// either leaves the earlier choice untouched. The dialog can close during each wait, so its
// pointer is tested after both.
QCoro::Task<void> AppointmentsScreen::chooseDateTime(std::shared_ptr<Booking> booking, QPointer<QWidget> dialog,
                                                      std::function<void()> redraw)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Runs from yesterday to 730 days ahead: 63072000 seconds divided by 86400 is 730.
    const DayRange range{now.addSecs(-24 * 3600).date(), now.addSecs(63072000).date()};
    // On a second visit the calendar opens on the day already chosen. The time picker below starts
    // at 09:00 in either case.
    const QDate start = booking->when ? booking->when->date() : now.date();
    auto askDay = guarded(this, pickDay(dialog ? dialog.data() : this, start, range));
    const std::optional<QDate> day = co_await std::move(askDay);
    if (!day || !dialog)
        co_return;
    auto askTime = guarded(this, pickTime(dialog.data(), QTime(9, 0)));
    const std::optional<QTime> time = co_await std::move(askTime);
    if (!time || !dialog)
        co_return;
    // The seconds are set to zero, so a pick of 14:05 is stored as 14:05:00.
    booking->when = QDateTime(*day, QTime(time->hour(), time->minute(), 0));
    // The button's caption is set when the body is built, so the new time shows only after a
    // redraw, which also follows the change that enables submitting.
    redraw();
}

// Called by the dialog for each redraw. It reads the booking and wires handlers that write back to
// it, but keeps no state in the new widgets. Adding the picker and the notes field to the new
// layout takes them out of the old body with their text intact.
QWidget *AppointmentsScreen::bookingBody(const std::shared_ptr<Booking> &booking, const std::function<void()> &redraw)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(kitText(QStringLiteral("Schedule a new appointment for a patient"), TextRole::Hint));

    column->addWidget(lbl(QStringLiteral("Patient")));
    // The picker stays in the body, hidden while a patient is chosen, so it moves on with every
    // redraw and comes back with what it held on "Change".
    column->addWidget(booking->search);
    booking->search->setVisible(!booking->patient);
    if (booking->patient) {
        const json::object &patient = *booking->patient;
        const QString phone = jtext(jf(patient, "phone"));
        auto *panel = new QHBoxLayout;
        auto *chosen = kitText(jtext(jf(patient, "firstName")) + QLatin1Char(' ') + jtext(jf(patient, "lastName")) + QLatin1Char('\n')
                                   + jtext(jf(patient, "patientCode")) + QStringLiteral(" · ")
                                   + (phone.isEmpty() ? QStringLiteral("No phone") : phone),
                               TextRole::Success);
        chosen->setObjectName(QStringLiteral("chosenPatient"));
        panel->addWidget(chosen, 1);
        auto *change = btn(QStringLiteral("Change"), [booking, redraw] {
            // Order matters: the patient is cleared first so that the redraw shows the picker
            // again, and the focus comes last because a hidden field could not take it.
            booking->patient.reset();
            booking->search->setText(QString());
            redraw();
            booking->search->lineEdit()->setFocus(Qt::OtherFocusReason);
        });
        change->setObjectName(QStringLiteral("changePatient"));
        panel->addWidget(change);
        column->addLayout(panel);
    }

    auto *halves = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(lbl(QStringLiteral("Date & Time")));
    QString when = QStringLiteral("Choose date and time");
    if (booking->when) {
        // webTime() reads a JSON value, as it does for the table, so the picked time is wrapped as
        // ISO text first.
        const json::value iso(booking->when->toString(Qt::ISODate).toStdString());
        when = booking->when->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + webTime(iso);
    }
    // Created without a handler because the click needs the button's own pointer, which exists
    // only after this call.
    auto *pick = btn(when, {}, {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    pick->setObjectName(QStringLiteral("chooseDateTime"));
    pick->setEnabled(true);
    // The button is also the context object, so the connection goes away with it when its body is
    // destroyed. Its window is looked up at the click, since the body is not yet in the dialog
    // while it is being built.
    QObject::connect(pick, &QPushButton::clicked, pick, [this, booking, pick, redraw] {
        spawn(this, chooseDateTime(booking, QPointer<QWidget>(pick->window()), redraw));
    });
    left->addWidget(pick);
    halves->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(lbl(QStringLiteral("Type")));
    // Writes to the booking without a redraw: the box already shows the choice, and the next body
    // starts from booking->type. An empty value is ignored, so the type cannot become blank.
    QComboBox *type = dd(booking->type, Appointment::types(), [booking](std::optional<QString> value) {
        if (value && !value->isEmpty())
            booking->type = *value;
    });
    type->setObjectName(QStringLiteral("appointmentType"));
    right->addWidget(type);
    halves->addLayout(right, 1);
    column->addLayout(halves);

    column->addWidget(lbl(QStringLiteral("Provider (optional)")));
    Options providers;
    for (const json::object &provider : m_providers)
        providers.append({jtext(jf(provider, "id")), providerName(provider) + QStringLiteral(" — ") + specialty(provider)});
    // With no provider chosen the box is given an empty id, and the placeholder shows while no
    // entry is current.
    QComboBox *provider = dd(booking->providerId.value_or(QString()), providers, [booking](std::optional<QString> value) {
        if (value)
            booking->providerId = *value;
    });
    provider->setObjectName(QStringLiteral("provider"));
    provider->setPlaceholderText(QStringLiteral("Select provider"));
    column->addWidget(provider);

    column->addWidget(lbl(QStringLiteral("Notes")));
    column->addWidget(booking->notes);
    return body;
}

// Prepares the Booking and its two lasting fields, then opens the dialog and waits for it. The
// picker's handler is set before the dialog exists, so it reaches the redraw through the booking.
QCoro::Task<void> AppointmentsScreen::book()
{
    auto booking = std::make_shared<Booking>();
    PatientPicker::Options picking;
    picking.hint = QStringLiteral("Search by name, phone, or ID...");
    picking.line = [](const json::object &p) {
        const QString code = jtext(jf(p, "patientCode"));
        return jtext(jf(p, "firstName")) + QLatin1Char(' ') + jtext(jf(p, "lastName"))
               + (code.isEmpty() ? QString() : QStringLiteral("   ") + code);
    };
    picking.showFailures = false; // a failed search keeps the offers and says nothing
    // The chosen patient's panel takes the field's place: the focus is moved on below.
    picking.focusNextAfterPick = false;
    // The search gets the screen as an argument, so the lambda captures nothing.
    booking->search = new PatientPicker(searchThrough(this, [](AppointmentsScreen *screen, QString text) -> QCoro::Task<Records> {
                                            auto request = screen->call(QStringLiteral("GET"), "/api/patients", Query().add(QStringLiteral("q"), text));
                                            co_return rows(co_await std::move(request));
                                        }),
                                        picking);
    booking->search->setObjectName(QStringLiteral("patientSearch"));
    booking->search->lineEdit()->setObjectName(QStringLiteral("patientSearchField"));
    booking->search->lineEdit()->addAction(KitIcons::icon(Icon::Search, KitColors::grey), QLineEdit::LeadingPosition);
    booking->notes = tf({.hint = QStringLiteral("Reason for visit, special instructions..."), .lines = 3});
    booking->notes->setObjectName(QStringLiteral("bookingNotes"));
    // The booking owns the picker, so a strong pointer in the picker's handler would form a circle
    // in which each keeps the other alive.
    const std::weak_ptr<Booking> weak = booking;
    booking->search->setOnPicked([weak](const json::object &patient) {
        const std::shared_ptr<Booking> open = weak.lock();
        // redraw is empty until the dialog has asked for its first body; a pick before that, or
        // after the booking is gone, is ignored.
        if (!open || !open->redraw)
            return;
        open->patient = patient;
        // Looked up before the redraw moves the picker into the fresh body.
        QWidget *form = open->search->window();
        open->redraw();
        // On to the next field: the date and time of the fresh body (the old one is hidden).
        for (auto *next : form->findChildren<QPushButton *>(QStringLiteral("chooseDateTime")))
            if (next->isVisibleTo(form))
                next->setFocus(Qt::TabFocusReason);
    });

    DialogOptions options;
    // The submit condition is a chosen patient and a chosen time; provider and notes are optional
    // and the type has a default. submitBooking() tests the same two, so a new required field
    // belongs in both places.
    options.enabled = [weak] {
        const std::shared_ptr<Booking> open = weak.lock();
        return open && open->patient && open->when;
    };
    options.awaitAction = true;
    auto asking = guarded(this, dialog(
                                    QStringLiteral("Book Appointment"),
                                    [this, booking](std::function<void()> redraw) {
                                        // Stored for the picker's handler, which was set up before
                                        // this function existed. The form's own handlers receive
                                        // it as an argument.
                                        booking->redraw = redraw;
                                        return bookingBody(booking, redraw);
                                    },
                                    QStringLiteral("Book Appointment"), [this, booking] { return submitBooking(booking); }, options));
    co_await std::move(asking);
}

// Builds the request from the booking, posts it and, if that worked, reports it and reloads the
// schedule so that the new row appears.
QCoro::Task<void> AppointmentsScreen::submitBooking(std::shared_ptr<Booking> booking)
{
    if (!booking->patient || !booking->when)
        co_return;
    // Copied as a JSON value, so a numeric id stays a number and a text id stays text; a record
    // without an id sends null.
    const json::value *patientId = jf(*booking->patient, "id");
    json::object body;
    body["patientId"] = patientId ? *patientId : json::value(nullptr);
    body["siteId"] = m_siteId ? json::value(m_siteId->toStdString()) : json::value(nullptr);
    // Left out when unset, unlike the site, which is sent as null.
    if (booking->providerId)
        body["providerId"] = booking->providerId->toStdString();
    // Converts local time to UTC with milliseconds: 09:00 picked in a zone two hours ahead of UTC
    // goes out as 07:00:00.000Z.
    body["scheduledFor"] = booking->when->toUTC().toString(Qt::ISODateWithMs).toStdString();
    body["appointmentType"] = booking->type.toStdString();
    // The field is held by a QPointer and may be gone by now, which counts as no notes. Text of
    // blanks alone is trimmed to nothing and not sent.
    const QString notes = booking->notes ? booking->notes->text().trimmed() : QString();
    if (!notes.isEmpty())
        body["notes"] = notes.toStdString();
    // Matches the schedule's rule for the Cancel button, so a booking that comes back with this
    // status can be cancelled there.
    body["status"] = "PENDING";
    auto posting = guarded(this, attempt(
                                     this, [this, body] { return discarded(call(QStringLiteral("POST"), "/api/appointments", json::value(body))); },
                                     [this](const QString &text) { setMessage(text); }));
    // On failure the callback has shown the text; the booking keeps its choices and the schedule
    // is not reloaded.
    if (!co_await std::move(posting))
        co_return;
    setMessage(QStringLiteral("Appointment booked successfully"));
    auto reload = guarded(this, loadAppts());
    co_await std::move(reload);
}
