/*
 * Draws the theatre page from member state: loads, clicks and typing change the members, and
 * rebuild() then replaces the whole body with either the tabs or one booking's detail. Each load
 * is a coroutine that takes a ticket and drops its reply when a newer load has taken another. The
 * site is settled first at startup, because the bookings and theatres are fetched only once
 * m_siteId is set. Failures and results meet in one message line, which say() stores and the next
 * rebuild() shows. Creating a booking goes through the m_writing guard, and the few widgets that
 * hold typed text are parked on the page while the body is swapped.
 */
#include "screens/theatre/theatre_screen.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/screen_search.h"
#include "kit/columns.h"
#include "kit/grant_gate.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/patient_picker.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/theatre/safety_panel.h"
#include "screens/theatre/safety_settings.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

using TheatreFormat::loc;
using TheatreFormat::money;
using TheatreFormat::orDash;
using TheatreFormat::spreadRow;

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
bool isTrue(const json::object &record, const char *key) { return J(record)[key].flag(); }

// In the order of the filter buttons. The code is what m_filter holds, what the request sends as
// "status" and what ends the button's object name; "ALL" is the exception, as it stands for
// sending no status.
const QList<QPair<QString, QString>> kFilters = {
    {QStringLiteral("ALL"), QStringLiteral("All")},
    {QStringLiteral("BOOKED"), QStringLiteral("Booked")},
    {QStringLiteral("IN_PROGRESS"), QStringLiteral("In Progress")},
    {QStringLiteral("COMPLETED"), QStringLiteral("Completed")},
    {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
};

} // namespace

// The page is drawn once with empty lists before _init() starts, so it has a body while the site
// is still being looked up.
TheatreScreen::TheatreScreen(DesktopApi *api, QString role, std::optional<QString> sessionSite, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role)), m_sessionSite(std::move(sessionSite))
{
    setObjectName(QStringLiteral("theatre"));
    // rebuild() swaps its views into this layout, so it has to exist before the first call.
    m_page = scrollingPage(this);
    // Made here and not in a view: each keystroke calls rebuild(), and a field made by the view
    // would be replaced while the user types in it.
    m_searchField = tf(TfOptions{.hint = QStringLiteral("Search procedures..."),
                                 .onChanged = [this](const QString &value) {
                                     // Stored before the redraw, so that the new view is built
                                     // with the text as it now stands.
                                     m_search = value;
                                     rebuild();
                                 },
                                 .width = 384});
    m_searchField->setObjectName(QStringLiteral("procedureSearch"));
    // Owned by the page until a view lays it out, and hidden because a child outside a layout
    // would show at the page's top left corner.
    m_searchField->setParent(this);
    m_searchField->hide();
    rebuild();
    spawn(this, _init());
}

// ---- Bodies and readers ----------------------------------------------------------------------------

json::object TheatreScreen::bookingBody(const QString &patientId, const QString &procedureId,
                                        const std::optional<QString> &theatreId, const QDateTime &localWhen,
                                        const QString &notes, const std::optional<QString> &siteId)
{
    // Seconds and milliseconds are cut off, so 09:05:42 is booked as 09:05:00.000. _findBooking()
    // later looks for exactly the moment sent here.
    const QDateTime local(localWhen.date(), QTime(localWhen.time().hour(), localWhen.time().minute()));
    json::object body;
    body["patientId"] = json::value_from(patientId);
    body["procedureId"] = json::value_from(procedureId);
    // Only an absent theatre becomes null; an empty id would be sent as "". The same holds for
    // siteId below.
    body["theatreId"] = theatreId ? json::value_from(*theatreId) : json::value(nullptr);
    body["surgeonUserId"] = nullptr;
    // The format writes no zone, so the "Z" is added by hand after the conversion. At UTC+3, 14
    // March 2026 09:05 goes out as "2026-03-14T06:05:00.000Z"; without toUTC() the "Z" would mark
    // local time as UTC.
    body["scheduledFor"] = json::value_from(local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
    body["notes"] = notes.isEmpty() ? json::value(nullptr) : json::value_from(notes);
    body["siteId"] = siteId ? json::value_from(*siteId) : json::value(nullptr);
    return body;
}

// ---- Loads -----------------------------------------------------------------------------------------

QCoro::Task<void> TheatreScreen::_init()
{
    // The theatre of the site the user works at: the site list holds every site of the
    // organisation, and its first is the main hospital's.
    auto site = guarded(this, sessionSiteIdIfAny(api(), m_sessionSite));
    // With no site found m_siteId stays unset: bookings and theatres are then not requested at
    // all, while procedures are requested without a site.
    const QString siteId = co_await std::move(site);
    if (!siteId.isEmpty())
        m_siteId = siteId;
    // These start only after m_siteId is set, since each load reads it as it starts. Theatres and
    // procedures run beside the bookings, and each list redraws the page when it arrives.
    spawn(this, _loadTheatres());
    spawn(this, _loadProcs());
    co_await _loadBookings();
}

// Failure text is shown by the handler, with a redraw. On success with an empty `done` nothing is
// redrawn and the old message stays, so callers that pass QString(), such as the loads, call
// rebuild() themselves.
QCoro::Task<bool> TheatreScreen::act(Action action, QString done)
{
    const QPointer<TheatreScreen> self(this);
    auto tried = guarded(this, attempt(this, std::move(action), [self](const QString &error) {
        self->say(error, false);
        self->rebuild();
    }));
    const bool ok = co_await std::move(tried);
    if (ok && !done.isEmpty()) {
        say(done, true);
        rebuild();
    }
    co_return ok;
}

// Only stores the line; it appears at the next rebuild(), which is left to the caller.
void TheatreScreen::say(std::optional<QString> message, bool done)
{
    m_message = std::move(message);
    m_messageDone = done;
}

QCoro::Task<bool> TheatreScreen::write(Action action, QString done)
{
    // The hold is a local of the coroutine, so it lasts across the await until act() has finished.
    // A refused hold returns false without a message, so false means "failed" or "not sent".
    auto hold = m_writing.tryHold();
    if (!hold)
        co_return false;
    co_return co_await act(std::move(action), std::move(done));
}

QCoro::Task<void> TheatreScreen::_loadBookings()
{
    if (!m_siteId)
        co_return;
    // Taking a ticket makes the earlier ones stale. If the filter goes from Booked to Completed
    // before the first reply is in, only the Completed reply is applied, whichever arrives last.
    const LoadTicket::Ticket ticket = m_bookingLoads.take();
    m_bookingsLoading = true;
    rebuild();
    Query query;
    query.add(QStringLiteral("siteId"), *m_siteId);
    if (m_filter != QLatin1String("ALL"))
        query.add(QStringLiteral("status"), m_filter);
    // act() hands back only success or failure, so the reply travels through this object, shared
    // by the action and this coroutine.
    auto reply = std::make_shared<json::object>();
    const bool ok = co_await act([this, reply, query]() -> QCoro::Task<void> {
        *reply = co_await call(QStringLiteral("GET"), "/api/theatre/bookings", query);
    }, QString());
    // A superseded load leaves m_bookingsLoading alone: the flag now belongs to the newer load,
    // which clears it when it ends.
    if (!m_bookingLoads.isNewest(ticket))
        co_return;
    // After a failure the earlier rows stay. A reply makes a new list instead of changing the old
    // one, because a table on screen and its tap handler may still hold the old one.
    if (ok)
        m_bookings = std::make_shared<const Records>(rows(std::move(*reply)));
    m_bookingsLoading = false;
    // Needed after a failure too: the redraw in act()'s error handler ran while the loading flag
    // was still set.
    rebuild();
}

QCoro::Task<void> TheatreScreen::_loadTheatres()
{
    if (!m_siteId)
        co_return;
    const LoadTicket::Ticket ticket = m_theatreLoads.take();
    // Uses outcome() and not act(), so a failed load writes nothing to the message line; the
    // earlier rooms simply stay.
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/theatre/theatres", Query{{QStringLiteral("siteId"), *m_siteId}}));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_theatreLoads.isNewest(ticket) || !reply.value)
        co_return;
    m_theatres = rows(*reply.value);
    rebuild();
}

QCoro::Task<void> TheatreScreen::_loadProcs()
{
    const LoadTicket::Ticket ticket = m_procLoads.take();
    Query query;
    // Unlike the other two lists, procedures are loaded without a site as well; the filter is then
    // left out.
    if (m_siteId)
        query.add(QStringLiteral("siteId"), *m_siteId);
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/theatre/procedures", query));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_procLoads.isNewest(ticket) || !reply.value)
        co_return;
    m_procedures = rows(*reply.value);
    rebuild();
}

QCoro::Task<void> TheatreScreen::_detail(QString id)
{
    const LoadTicket::Ticket ticket = m_detailLoads.take();
    // m_selected is not touched until the reply is in. Opened from the list, the page therefore
    // stays on the list meanwhile, and after a failure it stays there with the error.
    m_detailLoading = true;
    rebuild();
    auto reply = std::make_shared<json::object>();
    const bool ok = co_await act([this, reply, id]() -> QCoro::Task<void> {
        *reply = co_await call(QStringLiteral("GET"), ApiPath("/api/theatre/bookings/{}", id));
    }, QString());
    // Also stale after backToBookings(), which drops the tickets: a late reply must not reopen a
    // booking the user has left.
    if (!m_detailLoads.isNewest(ticket))
        co_return;
    if (ok) {
        m_selected = std::move(*reply);
        // The booking as it now stands: a refusal of an earlier step (a start the checklist held
        // back, since completed) no longer describes it.
        if (m_message && !m_messageDone)
            m_message.reset();
    }
    m_detailLoading = false;
    rebuild();
}

QCoro::Task<void> TheatreScreen::_reloadSel()
{
    // Back at the list while a change ran: only the list is reloaded.
    if (m_selected)
        co_await _detail(text(*m_selected, "id"));
    // Reloaded after the detail, so the list behind it shows the change when the user goes back.
    co_await _loadBookings();
}

void TheatreScreen::setTab(int tab)
{
    m_tab = tab;
    rebuild();
}

void TheatreScreen::setFilter(const QString &status)
{
    // Pressing the chosen filter again sends nothing; the refresh button is the way to reload the
    // same list.
    if (status == m_filter)
        return;
    // Set before the load starts, which reads it for the query and redraws the buttons with the
    // new choice marked.
    m_filter = status;
    spawn(this, _loadBookings());
}

void TheatreScreen::openBooking(const QString &id) { spawn(this, _detail(id)); }

void TheatreScreen::backToBookings()
{
    // Makes a detail load still under way stale. Such a load returns without clearing its flag, so
    // the flag is cleared here.
    m_detailLoads.dropAll();
    m_detailLoading = false;
    m_selected.reset();
    // The deletion waits for the event loop, so m_panel is still set during the rebuild() below,
    // which moves it out of the old body and hides it.
    if (m_panel)
        m_panel->deleteLater();
    rebuild();
}

// ---- Writes ----------------------------------------------------------------------------------------

QCoro::Task<void> TheatreScreen::_newBooking()
{
    // What the dialog has gathered so far, shared by its body, its action and its enabled check,
    // so it outlives each redraw. An unset optional means "not chosen yet". The widgets are held
    // by QPointer because they can be deleted with the dialog while the form lives on.
    struct Form
    {
        std::optional<QString> patient;
        std::optional<QString> procedure;
        std::optional<QString> theatre;
        std::optional<QDateTime> when;
        QPointer<PatientPicker> search;
        QPointer<TextField> notes;
    };
    auto form = std::make_shared<Form>();
    // Choices are taken once as the dialog opens, without inactive procedures and rooms; a list
    // that reloads meanwhile does not change them.
    Options procs;
    for (const json::object &p : m_procedures)
        if (isTrue(p, "is_active"))
            procs.append({text(p, "id"), text(p, "name") + QStringLiteral(" (") + text(p, "standard_duration_minutes") + QStringLiteral(" min)")});
    Options rooms;
    for (const json::object &r : m_theatres)
        if (isTrue(r, "is_active"))
            rooms.append({text(r, "id"), text(r, "name")});
    const std::optional<QString> siteId = m_siteId;
    // Runs again at each redraw and lays out a new column, while the patient search and the notes
    // are made once and moved into it, so that what was typed in them stays.
    BodyBuilder content = [this, form, procs, rooms, siteId](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        if (!form->search) {
            PatientPicker::Options options;
            options.hint = QStringLiteral("Type patient name...");
            options.maxShown = 3; // the list is at most 130 high; it scrolls
            options.line = [](const json::object &p) {
                return text(p, "firstName") + QLatin1Char(' ') + text(p, "lastName") + QStringLiteral(" (") + text(p, "patientCode") + QLatin1Char(')');
            };
            options.chosenText = options.line;
            form->search = new PatientPicker(searchThrough(this, [siteId](TheatreScreen *screen, QString typed) -> QCoro::Task<Records> {
                Query query;
                query.add(QStringLiteral("q"), typed);
                if (siteId)
                    query.add(QStringLiteral("siteId"), *siteId);
                auto read = screen->call(QStringLiteral("GET"), "/api/patients", query);
                Records found = rows(co_await std::move(read));
                // At most the first five matches are kept, however many the reply holds.
                if (found.size() > 5)
                    found.resize(5);
                co_return found;
            }), options);
            form->search->setObjectName(QStringLiteral("patientSearch"));
            // Editing the search after a pick clears the patient, so the booking cannot be sent
            // for someone the field no longer shows. The redraw brings the confirm button up to
            // date.
            form->search->setOnUnpicked([form, redraw] {
                form->patient.reset();
                redraw();
            });
            form->search->setOnPicked([form, redraw](const json::object &p) {
                form->patient = text(p, "id");
                redraw();
            });
            form->notes = tf(TfOptions{.hint = QStringLiteral("Pre-op instructions, allergies..."), .lines = 3});
            form->notes->setObjectName(QStringLiteral("bookingNotes"));
        }
        layout->addWidget(lbl(QStringLiteral("Search Patient")));
        layout->addWidget(form->search);
        if (form->patient)
            layout->addWidget(kitText(QStringLiteral("Patient selected"), TextRole::Success));
        layout->addWidget(lbl(QStringLiteral("Procedure")));
        // With no active procedure there is no box, form->procedure stays unset and "Book Surgery"
        // stays disabled.
        if (procs.isEmpty()) {
            layout->addWidget(toneBand(QStringLiteral("No procedures added yet. Go to the Procedures tab to add surgical procedures first."), KitColors::Tones::amber));
        } else {
            Options choices = procs;
            // The placeholder carries an empty id, which the handler does not store: choosing it
            // keeps the earlier procedure, and the redraw shows that one again.
            choices.prepend({QString(), QStringLiteral("Select procedure...")});
            QComboBox *box = dd(form->procedure.value_or(QString()), choices, [form, redraw](std::optional<QString> v) {
                if (v && !v->isEmpty())
                    form->procedure = *v;
                redraw();
            });
            box->setObjectName(QStringLiteral("bookingProcedure"));
            layout->addWidget(box);
        }
        layout->addWidget(lbl(QStringLiteral("Theatre (optional)")));
        // Unlike a missing procedure this does not block the booking, since the theatre is not
        // part of the enabled check and is sent as null.
        if (rooms.isEmpty()) {
            layout->addWidget(toneBand(QStringLiteral("No theatres added yet. Go to the Theatres tab to add theatre rooms first."), KitColors::Tones::amber));
        } else {
            Options choices = rooms;
            choices.prepend({QString(), QStringLiteral("Select theatre...")});
            QComboBox *box = dd(form->theatre.value_or(QString()), choices, [form, redraw](std::optional<QString> v) {
                if (v && !v->isEmpty())
                    form->theatre = *v;
                redraw();
            });
            box->setObjectName(QStringLiteral("bookingTheatre"));
            layout->addWidget(box);
        }
        layout->addWidget(lbl(QStringLiteral("Scheduled Date & Time")));
        // The ISO text of a local moment has no zone, and loc() reads a value without a zone as
        // local time, so the button shows the moment just as it was picked.
        QPushButton *when = btn(form->when ? TheatreFormat::loc(json::value_from(form->when->toString(Qt::ISODate))) : QStringLiteral("Choose date and time"),
                                [this, form, redraw] { spawn(this, [](TheatreScreen *screen, std::shared_ptr<Form> f, std::function<void()> again) -> QCoro::Task<void> {
                                    // The coroutine gets all it uses as parameters, which are
                                    // copied into its frame. Captures would live in the lambda
                                    // object, which is gone before the picker answers.
                                    const QDateTime now = QDateTime::currentDateTime();
                                    // Opens on the day chosen before, otherwise today. Days from
                                    // yesterday to 730 days ahead are offered.
                                    const QDate start = f->when ? f->when->date() : now.date();
                                    auto picking = guarded(screen, pickMoment(screen, start, DayRange{now.addDays(-1).date(), now.addDays(730).date()}, QTime(9, 0)));
                                    const std::optional<QDateTime> picked = co_await std::move(picking);
                                    // Cancelling the picker leaves a moment chosen earlier in
                                    // place.
                                    if (!picked)
                                        co_return;
                                    f->when = *picked;
                                    again();
                                }(this, form, redraw)); },
                                BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        when->setObjectName(QStringLiteral("bookingWhen"));
        layout->addWidget(when);
        layout->addWidget(lbl(QStringLiteral("Notes (optional)")));
        layout->addWidget(form->notes);
        return body;
    };
    // The dialog stays the user's until the booking is made: a refusal or an answer that did not
    // arrive opens it again as it was typed, and a retry after the latter sends the same request
    // key, so a booking the backend saved is not made twice.
    Action book = [this, form]() -> QCoro::Task<void> {
        // The same three conditions as the enabled check, tested again because the optionals are
        // dereferenced just below.
        if (!form->patient || !form->procedure || !form->when)
            co_return;
        // Built once, so the request and the search for a booking whose answer was lost compare
        // the very same values.
        const json::object body = bookingBody(*form->patient, *form->procedure, form->theatre, *form->when,
                                              form->notes ? form->notes->text() : QString(), m_siteId);
        WriteCheck check{.what = QStringLiteral("the booking"), .notSavedNote = {}, .find = [this, body] { return _findBooking(body); }};
        // No success text of the kit's: the page's message line says it (and a booking saved after
        // the page closed is told as "The booking was saved.").
        auto sending = runHeld(m_writing, [this, body]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), "/api/theatre/bookings", json::value(body));
        }, QString(), std::move(check));
        if (!co_await std::move(sending))
            co_return;
        // Set before the reload, whose redraw then shows it; act() leaves it standing when that
        // load succeeds.
        say(QStringLiteral("Booking created"), true);
        co_await _loadBookings();
    };
    auto shown = guarded(this, dialog(QStringLiteral("New Theatre Booking"), content, QStringLiteral("Book Surgery"), book,
                                      DialogOptions{.enabled = [form] { return form->patient && form->procedure && form->when; },
                                                    .width = 512, .awaitAction = true}));
    co_await std::move(shown);
}

// Answers true only when patient, procedure and moment all match; the theatre and the notes are
// not compared.
QCoro::Task<std::optional<bool>> TheatreScreen::_findBooking(json::object sent)
{
    Query query;
    // No status is sent, whatever filter the page shows: under "Completed" a booking just made
    // would otherwise be missed.
    query.add(QStringLiteral("siteId"), J(sent)["siteId"].str());
    auto listing = guarded(this, call(QStringLiteral("GET"), "/api/theatre/bookings", query));
    const json::object reply = co_await std::move(listing);
    // Compared as moments and not as text, so "2026-03-14T06:05:00.000Z" matches
    // "2026-03-14T09:05:00+03:00". If the sent moment cannot be read, nothing matches.
    const std::optional<QDateTime> when = parseDate(J(sent)["scheduledFor"].str());
    // The patient's booking of that procedure at that moment: no second one is made by hand.
    for (const json::object &b : rows(reply))
        if (text(b, "patient_id") == J(sent)["patientId"].str() && text(b, "procedure_id") == J(sent)["procedureId"].str()
            && when && parseDate(text(b, "scheduled_for")) == when)
            co_return true;
    co_return false;
}

// Each field is {key, label, hint, number of lines}, the last two optional; key and label are read
// without a check. With no fields at all the confirm button is never enabled.
QCoro::Task<std::optional<QHash<QString, QString>>> TheatreScreen::_form(QString title, QList<QStringList> fields, QString confirm)
{
    auto inputs = std::make_shared<QList<QPointer<TextField>>>();
    auto shown = guarded(this, ask(title, [this, inputs, fields](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QStringList &field = fields[i];
            // True only the first time the body is built. Later redraws find the input already
            // made and just lay it out again with its text.
            if (inputs->size() <= i) {
                // An absent, unreadable or zero count gives one line: "3" gives 3, while "0" and
                // "x" both give max(1, 0) = 1.
                const int lines = field.size() > 3 ? std::max(1, field[3].toInt()) : 1;
                TextField *input = tf(TfOptions{.hint = field.size() > 2 ? field[2] : QString(), .lines = lines,
                                                .onChanged = [redraw](const QString &) { redraw(); }});
                input->setObjectName(QStringLiteral("form_") + field[0]);
                inputs->append(input);
            }
            layout->addWidget(lbl(field[1]));
            layout->addWidget(inputs->at(i));
        }
        return body;
    }, confirm, DialogOptions{.enabled = [inputs] { return !inputs->isEmpty() && inputs->front() && !inputs->front()->text().trimmed().isEmpty(); }}));
    if (!co_await std::move(shown))
        co_return std::nullopt;
    QHash<QString, QString> out;
    // Text is returned untrimmed, although the enabled check trims it. An input that has been
    // deleted by now gives "".
    for (qsizetype i = 0; i < fields.size() && i < inputs->size(); ++i)
        out.insert(fields[i][0], inputs->at(i) ? inputs->at(i)->text() : QString());
    co_return out;
}

// ---- Views -----------------------------------------------------------------------------------------

QPushButton *TheatreScreen::guardedButton(QPushButton *button)
{
    // The guard disables it while a write runs and gives it back the state it has now, enabled:
    // disabling it first would have it kept disabled after the write.
    m_writing.add(button);
    return button;
}

void TheatreScreen::rebuild()
{
    // Declared before any widget moves and alive until the function ends, since reparenting or
    // replacing a focused field takes its focus away.
    const KeepFocus keepFocus(this);
    // Taken out of the old body first: a child still inside it would be deleted together with it.
    if (m_searchField)
        m_searchField->setParent(this);
    // The panel waits here while "Loading..." stands in for the cards of its booking, and the
    // settings while another tab shows.
    for (QWidget *kept : {static_cast<QWidget *>(m_panel.data()), static_cast<QWidget *>(m_settings.data())}) {
        // Both are null until first made and again once deleted, as they are held by QPointer.
        if (kept) {
            kept->setParent(this);
            kept->hide();
        }
    }
    // The new view is built after the kept widgets are parked, so it can lay them out again. m_tab
    // is untouched while a detail shows, so going back lands on the same tab.
    m_body = swapView(m_page, m_body, m_selected ? detailView(*m_selected) : tabbedView());
}

QWidget *TheatreScreen::tabbedView()
{
    QWidget *view = column(16);
    view->setObjectName(QStringLiteral("theatreTabs"));
    QVBoxLayout *layout = columnOf(view);
    layout->addWidget(heading(QStringLiteral("Theatre / Surgery"), KitIcons::icon(Icon::Theatre, KitColors::ink)));
    MessageBar *bar = messageBar(m_message, m_messageDone);
    bar->setObjectName(QStringLiteral("message"));
    layout->addWidget(bar);
    // The order of the titles gives the indexes the switch below tests: Bookings is 0, Safety
    // settings is 3. Moving a title means moving its case.
    WebTabs *tabs = webTabs({QStringLiteral("Bookings"), QStringLiteral("Theatres"), QStringLiteral("Procedures"), QStringLiteral("Safety settings")},
                            m_tab, [this](int index) { setTab(index); });
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs);
    switch (m_tab) {
    case 1:
        layout->addWidget(theatresTab());
        break;
    case 2:
        layout->addWidget(proceduresTab());
        break;
    case 3:
        // Made once: a redraw of the page (a list that finished loading) keeps what was typed.
        if (!m_settings) {
            m_settings = new SafetySettings(api(), m_role);
            m_settings->setObjectName(QStringLiteral("safetySettings"));
        }
        layout->addWidget(m_settings);
        // rebuild() hid it while parking it, and adding it to a layout does not undo an explicit
        // hide().
        m_settings->show();
        break;
    default:
        layout->addWidget(bookingsTab());
    }
    layout->addStretch(1);
    return view;
}

// Shows the loading text, the empty notice or the table, in that order of precedence; during a
// refresh the loading text replaces rows that are still held.
QWidget *TheatreScreen::bookingsTab()
{
    QWidget *tab = column(12);
    tab->setObjectName(QStringLiteral("bookingsTab"));
    QVBoxLayout *layout = columnOf(tab);
    QList<QWidget *> filters;
    for (const auto &[code, label] : kFilters) {
        const QString value = code;
        QPushButton *b = btn(label, [this, value] { setFilter(value); }, BtnOptions{.primary = value == m_filter});
        b->setObjectName(QStringLiteral("filter_") + code);
        filters.append(b);
    }
    QPushButton *refresh = refreshBtn([this] { spawn(this, _loadBookings()); });
    QPushButton *add = btn(QStringLiteral("New Booking"), [this] { spawn(this, _newBooking()); },
                           BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newBooking"));
    // New bookings need the Edit right on the theatre feature; the filters and the refresh button
    // only read and are not gated.
    gateByGrants(add, api(), Needs{.features = {QStringLiteral("theatre")}, .right = Right::Edit});
    guardedButton(add);
    layout->addWidget(spreadRow({flowRow(filters)}, {refresh, add}));
    if (m_bookingsLoading) {
        layout->addWidget(center(QStringLiteral("Loading bookings...")));
    } else if (m_bookings->empty()) {
        QLabel *empty = center(QStringLiteral("No theatre bookings found."));
        empty->setObjectName(QStringLiteral("emptyBookings"));
        layout->addWidget(empty);
    } else {
        QList<Column> columns = {
            Column{.header = QStringLiteral("Scheduled"), .flex = 2, .text = [](const json::object &b) { return loc(jf(b, "scheduled_for")); }},
            Column{.header = QStringLiteral("Patient"), .flex = 2, .text = [](const json::object &b) {
                       const QString code = text(b, "patient_code");
                       // The code is added only when the record has one: a booking without a name
                       // but with code P17 reads "— (P17)".
                       return orDash(text(b, "patient_name")) + (J(b)["patient_code"].has() ? QStringLiteral(" (") + code + QLatin1Char(')') : QString());
                   }},
            Column{.header = QStringLiteral("Procedure"), .flex = 2, .text = [](const json::object &b) { return orDash(text(b, "procedure_name")); }},
            Column{.header = QStringLiteral("Theatre"), .flex = 1, .text = [](const json::object &b) { return orDash(text(b, "theatre_name")); }},
            Column{.header = QStringLiteral("Surgeon"), .flex = 1, .text = [](const json::object &b) { return orDash(text(b, "surgeon_name")); }},
            Column{.header = QStringLiteral("Status"), .flex = 1, .text = [](const json::object &b) { return TheatreFormat::statusLabel(text(b, "status")); },
                   .kind = CellKind::Badge, .badgeColors = [](const json::object &b) { return TheatreFormat::statusColors(text(b, "status")); }},
        };
        // The tap handler keeps the very list the table shows, so a row index still finds the
        // right booking if m_bookings is replaced before the tap.
        const SharedRecords shown = m_bookings;
        RecordsTable *list = table(columns, Records(), TableOptions{.onTap = [this, shown](int index) {
                                       // The sign is tested before the cast, as -1 would turn into
                                       // a huge size_t.
                                       if (index >= 0 && size_t(index) < shown->size())
                                           openBooking(text((*shown)[size_t(index)], "id"));
                                   }});
        list->setRows(shown);
        list->setObjectName(QStringLiteral("bookings"));
        layout->addWidget(list);
    }
    return tab;
}
