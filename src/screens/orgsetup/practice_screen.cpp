/*
 * Shows a practice's own page as a column of cards and carries out the changes made on it. _load()
 * fetches the practice first and the lists after it, and moves them into the fields in one go;
 * render() then builds the whole page from the fields. Most actions go through _go(), which runs
 * one request and loads the page again if it succeeded. Booking requests take their own path, with
 * a set of ids being handled that keeps a request from being answered twice at once. The week in
 * the editor and the typed texts live in fields, so they survive a redraw.
 */
#include "screens/orgsetup/practice_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

using SetupParts::idOf;

// The position is the backend's dayOfWeek, from 0 for Sunday to 6 for Saturday. weekFrom(),
// daysOf() and the editor all use the same index, so the order must not change.
const QStringList kDays = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                           QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday")};
// The lengths offered in the drop-down. A length read from the backend is not limited to these.
const QList<int> kLengths = {10, 15, 20, 30, 45, 60};

// Makes a code readable, so "SOME_CODE" becomes "SOME CODE". replace() changes the string it is
// called on, hence the copy.
QString blanks(const QString &code)
{
    return QString(code).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// A heading over the card's lines.
QVBoxLayout *cardColumn(QWidget *inner, const QString &heading, Icon icon = Icon::Document, bool withIcon = false)
{
    auto *c = new QVBoxLayout(inner);
    c->setSpacing(8);
    auto *head = new QHBoxLayout;
    if (withIcon) {
        auto *mark = new QLabel;
        mark->setPixmap(KitIcons::icon(icon, KitColors::ink).pixmap(18, 18));
        head->addWidget(mark);
    }
    QLabel *title = kitText(heading, TextRole::CardTitle);
    title->setObjectName(QStringLiteral("heading"));
    head->addWidget(title, 1);
    c->addLayout(head);
    return c;
}

// Anything that is not a list gives an empty result, so callers can join two lists without
// checking either.
QStringList listTexts(const J &value)
{
    QStringList out;
    if (!value.isList())
        return out;
    for (std::size_t i = 0; i < value.size(); ++i)
        out << value.at(i).str();
    return out;
}

// Reads a stored time leniently, so the time picker always has a place to open at. "14:30:00"
// gives 14:30, an empty text gives 09:00, "9:xx" gives 09:00, and "25:70" is pulled back to 23:59.
QTime timeOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).toInt(&ok);
    if (!ok)
        hour = 9;
    int minute = parts.size() > 1 ? parts.value(1).toInt(&ok) : 0;
    if (parts.size() > 1 && !ok)
        minute = 0;
    return QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
}

} // namespace

PracticeScreen::PracticeScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("practiceScreen"));
    m_body = SetupParts::pageBody(this, 14);
    // m_practice is still empty here, so this first draw shows the progress bar.
    render();
    spawn(this, _load());
}

PracticeScreen::~PracticeScreen() = default;

// ---- Rules --------------------------------------------------------------------------------------

PracticeScreen::Week PracticeScreen::weekFrom(const json::value *availability, int &length)
{
    // Turns the backend's list into seven fixed days, where a day without an entry keeps the
    // defaults of Day. The length is both input and output: with no entries it keeps the value the
    // caller passed in.
    const Records entries = jl(availability);
    Week week;
    for (int d = 0; d < 7; ++d) {
        for (const json::object &e : entries) {
            // An entry counts only if its dayOfWeek is a number equal to d. If two entries name
            // the same day, the later one stays.
            const J day = J(e)["dayOfWeek"];
            if (day.isNumber() && day.num() == d)
                week[std::size_t(d)] = Day{true, J(e)["startTime"].str(), J(e)["endTime"].str()};
        }
    }
    // The editor has one length for the whole week, so the first entry decides it. A length that
    // cannot be read as a number becomes 30.
    if (!entries.empty()) {
        bool ok = false;
        const int first = J(entries.front())["slotMinutes"].str().toInt(&ok);
        length = ok ? first : 30;
    }
    return week;
}

// The way back from weekFrom(). Days that are off are left out, so a week with none on gives an
// empty array, and the one length is repeated in each entry.
json::array PracticeScreen::daysOf(const Week &week, int length)
{
    json::array days;
    for (int d = 0; d < 7; ++d) {
        const Day &day = week[std::size_t(d)];
        if (!day.on)
            continue;
        json::object entry;
        entry["dayOfWeek"] = d;
        entry["startTime"] = json::value_from(day.start);
        entry["endTime"] = json::value_from(day.end);
        entry["slotMinutes"] = length;
        days.push_back(std::move(entry));
    }
    return days;
}

// Splits at the first run of blanks: "Ann Mary Lee" gives "Ann" and "Mary Lee". A single word gets
// "-" as its last name, and a blank text gives an empty first name with "-".
QPair<QString, QString> PracticeScreen::nameParts(const QString &name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {QString(), QStringLiteral("-")};
    return {words.first(), words.size() > 1 ? words.mid(1).join(QLatin1Char(' ')) : QStringLiteral("-")};
}

// Accepts a date, or a date with hours and minutes and perhaps seconds, and reads it as local
// time. Anything else gives an invalid QDateTime, which callers must test for.
QDateTime PracticeScreen::typedTime(const QString &text)
{
    QString iso = text;
    // Only the first blank is turned into the T of the ISO form: "2026-12-01 09:30" becomes
    // "2026-12-01T09:30". Further blanks stay and make the patterns below fail.
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        iso[blank] = QLatin1Char('T');
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2})?$"));
    if (dateOnly.match(iso).hasMatch()) {
        // The pattern checks only the shape. "2026-02-30" fits it but is no real day, so the date
        // is tested as well. A real date without a time means local midnight.
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::LocalTime) : QDateTime();
    }
    if (!dateTime.match(iso).hasMatch())
        return {};
    QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    if (!when.isValid())
        return {};
    // The typed digits stay as they are and count as local time; utcText() does the conversion
    // later.
    when.setTimeSpec(Qt::LocalTime);
    return when;
}

// Converts to UTC and writes milliseconds and a Z. On a machine three hours ahead of UTC, 09:30 on
// 2026-12-01 becomes "2026-12-01T06:30:00.000Z".
QString PracticeScreen::utcText(const QDateTime &local)
{
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// False until a practice has been loaded, so the parts kept for the owner stay hidden till then.
bool PracticeScreen::isOwner() const
{
    return m_practice && J(*m_practice)["isOwner"].flag();
}

// ---- Loads --------------------------------------------------------------------------------------

QCoro::Task<void> PracticeScreen::_load()
{
    // The ticket is checked after the first reply and again after the last, because a newer load
    // can start during each of the waits.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/practice/me")));
    Outcome<json::object> got = co_await std::move(asking);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (!got.value) {
        m_error = attemptMessage(got.failure);
        // The full-page failure text is only for a page with nothing to show yet. Once a practice
        // has been drawn, a failed refresh leaves it in place and fills the message bar.
        if (!m_practice)
            m_firstFailure = m_error;
        render();
        co_return;
    }
    const json::object practice = std::move(*got.value);
    const bool operational = J(practice)["operational"].flag();
    // The replies gather in locals and reach the fields together at the end, so a load that is
    // overtaken halfway leaves the page's data untouched.
    Records services, staff, requests;
    std::optional<json::object> setup, seo;
    // While the practice is not operational none of the lists is asked for, and the empty locals
    // then clear what the fields held.
    if (operational) {
        // Each list on its own: a failed one is empty.
        auto a = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/service-catalog")));
        if (Outcome<json::object> r = co_await std::move(a); r.value)
            services = rows(std::move(*r.value));
        auto b = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/users")));
        if (Outcome<json::object> r = co_await std::move(b); r.value)
            staff = rows(std::move(*r.value));
        auto c = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/practice/booking-requests")));
        if (Outcome<json::object> r = co_await std::move(c); r.value)
            requests = rows(std::move(*r.value));
        // The set-up steps are requested only for the owner, who is also the only one to see the
        // card drawn from them.
        if (J(practice)["isOwner"].flag()) {
            auto d = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/practice/setup")));
            if (Outcome<json::object> r = co_await std::move(d); r.value)
                setup = std::move(*r.value);
        }
        auto e = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/practice/seo-image")));
        if (Outcome<json::object> r = co_await std::move(e); r.value)
            seo = std::move(*r.value);
    }
    // Several waits lie between the first check and this one. Past this point there are no more
    // waits, so the fields change as one.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (setup) {
        // Must run before setup is moved into its field below. The stored week replaces the one in
        // the editor, along with changes not yet saved; without a set-up reply the editor keeps
        // what it has.
        m_week = weekFrom(J(*setup)["availability"].value(), m_length);
        m_weekKnown = true;
    }
    m_practice = practice;
    m_services = std::move(services);
    m_staff = std::move(staff);
    m_requests = std::move(requests);
    m_setup = std::move(setup);
    m_seo = std::move(seo);
    // The text field is filled from this copy, so a successful load puts the stored description
    // back in place of what was typed.
    m_description = J(practice)["publicDescription"].str();
    // Both messages are cleared only after a load that brought the practice, so an old failure
    // does not stay above fresh data.
    m_error.reset();
    m_firstFailure.reset();
    render();
}

// ---- Actions ------------------------------------------------------------------------------------

QCoro::Task<void> PracticeScreen::_go(Action action, QString done)
{
    // The common path for a change: the action runs with the text to show when it is done, and the
    // page is loaded again only if it succeeded. After a failure the page and what was typed into
    // it stay.
    auto running = guarded(this, run(std::move(action), done));
    if (co_await std::move(running))
        co_await _load();
}

// Asks for a name and a price and adds the service with fixed values for the rest: a consultation
// that can be booked in person and lasts 30 minutes.
QCoro::Task<void> PracticeScreen::_addService()
{
    auto asking = guarded(this, formDialog(this, QStringLiteral("Add a service"), {QStringLiteral("Service name"), QStringLiteral("Price (UGX)")}));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    // The answers are keyed by the labels of the form, so the texts here must match those passed
    // to formDialog() letter for letter.
    const QString name = form->value(QStringLiteral("Service name"));
    const QString price = form->value(QStringLiteral("Price (UGX)"));
    // Without both answers nothing is sent and the page is not reloaded.
    if (name.isEmpty() || price.isEmpty())
        co_return;
    // The price goes out as the text that was typed; it is not turned into a number here.
    json::object body = jobject({{"name", name}, {"category", QStringLiteral("CONSULTATION")}, {"price", price}});
    body["isBookable"] = true;
    body["bookableAppointmentType"] = "IN_PERSON";
    body["durationMinutes"] = 30;
    co_await _go([this, body]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/service-catalog"), json::value(body)));
    }, QStringLiteral("Service added"));
}

QCoro::Task<void> PracticeScreen::_addStaff()
{
    // This label is used as a field, in the list of secret fields and as the key of the answer.
    // Keeping it in one variable stops the three from drifting apart.
    const QString password = QStringLiteral("Temporary password (10+)");
    auto asking = guarded(this, formDialog(this, QStringLiteral("Add a staff member"),
                                           {QStringLiteral("First name"), QStringLiteral("Last name"), QStringLiteral("Email"),
                                            QStringLiteral("Role (e.g. RECEPTION)"), password},
                                           {.okLabel = QStringLiteral("Save"), .secret = {password}}));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    // A role left blank becomes RECEPTION. The other answers go out as typed, without a check
    // here.
    const QString role = form->value(QStringLiteral("Role (e.g. RECEPTION)"));
    const json::object body = jobject({{"firstName", form->value(QStringLiteral("First name"))},
                                       {"lastName", form->value(QStringLiteral("Last name"))},
                                       {"email", form->value(QStringLiteral("Email"))},
                                       {"role", role.isEmpty() ? QStringLiteral("RECEPTION") : role},
                                       {"password", form->value(password)}});
    co_await _go([this, body]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/users"), json::value(body)));
    }, QStringLiteral("Staff member added"));
}

QCoro::Task<void> PracticeScreen::_uploadShare()
{
    // A platform without a file picker gives null, and the button then does nothing.
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker)
        co_return;
    auto asked = guarded(this, picker->openFile(this, QString(), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                                  QStringLiteral("webp")}));
    const QString path = co_await std::move(asked);
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        co_return;
    // The size is known before anything is read: a large file is never held in memory.
    QFile file(path);
    if (file.size() > kMaxImageBytes) {
        toast(QStringLiteral("Image not uploaded: use a JPEG, PNG or WebP under 900 KB."));
        co_return;
    }
    // Copied now, so the description sent is the one that stood beside the image when it was
    // chosen.
    const QString alt = m_imageAlt;
    co_await _go([this, path, alt]() -> QCoro::Task<void> {
        // The file is opened anew inside the action, so that a failure to read it ends the action
        // like a failed request.
        QFile picture(path);
        if (!picture.open(QIODevice::ReadOnly))
            throw std::runtime_error(picture.errorString().toStdString());
        // Reads at most one byte beyond the limit. The file may have grown since its size was
        // checked: exactly the limit passes, and one byte more shows that it is too large without
        // reading the rest.
        const QByteArray bytes = picture.read(kMaxImageBytes + 1);
        if (bytes.size() > kMaxImageBytes)
            throw std::runtime_error("Image not uploaded: use a JPEG, PNG or WebP under 900 KB.");
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/practice/seo-image"),
                              jobject({{"alt", alt}, {"contentBase64", QString::fromLatin1(bytes.toBase64())}})));
    }, QStringLiteral("Image sent for platform review"));
}

// Sends the whole week in one request. The body is built before the action starts, so later clicks
// in the editor do not change what is being saved.
QCoro::Task<void> PracticeScreen::_saveAvailability()
{
    json::object body;
    body["days"] = daysOf(m_week, m_length);
    co_await _go([this, body]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("PUT"), ApiPath("/api/practice/availability"), json::value(body)));
    }, QStringLiteral("Availability saved"));
}

QCoro::Task<void> PracticeScreen::_pickTime(int day, bool start)
{
    Day &d = m_week[std::size_t(day)];
    // The picker opens at the time now stored for that end of the day; an empty text opens it at
    // 09:00.
    auto asking = guarded(this, pickTime(this, timeOf(start ? d.start : d.end)));
    const std::optional<QTime> chosen = co_await std::move(asking);
    // Closing the picker changes nothing. A chosen time is stored as two-digit text, so five past
    // nine becomes "09:05", and it reaches the backend only with _saveAvailability().
    if (!chosen)
        co_return;
    (start ? m_week[std::size_t(day)].start : m_week[std::size_t(day)].end) = chosen->toString(QStringLiteral("HH:mm"));
    render();
}

void PracticeScreen::setDayOn(int day, bool on)
{
    // The clamp keeps the index inside the week, so 9 would land on 6. Only the switch changes:
    // the day's times stay and are there again when it is turned back on.
    m_week[std::size_t(std::clamp(day, 0, 6))].on = on;
    render();
}

void PracticeScreen::setLength(int minutes)
{
    // Changes the editor only. daysOf() writes this one length into each day when the week is
    // saved.
    m_length = minutes;
    render();
}

// Declines a request. It does not use _go(), because the request has to stay marked as being
// handled until the reload is over.
QCoro::Task<void> PracticeScreen::_decline(json::object request)
{
    const QString id = idOf(request);
    if (m_handling.contains(id))
        co_return;
    // The mark stops a second press from sending the request again, and the redraw after it takes
    // the actions off both buttons.
    m_handling.insert(id);
    render();
    auto running = guarded(this, run([this, id]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/practice/booking-requests/{}/handle", id), jobject({{"action", QStringLiteral("DECLINE")}})));
    }, QStringLiteral("Declined")));
    if (co_await std::move(running))
        co_await _load();
    // Lifted only after the reload; earlier, the old row would get working buttons back while
    // still showing NEW. It is also lifted after a failure, so the request can be tried again.
    m_handling.remove(id);
    render();
}

// Turns a request into a booking: asks for the time, finds or registers the patient, books the
// appointment and marks the request. The steps run in order and a failure stops the ones after it.
QCoro::Task<void> PracticeScreen::_accept(json::object request)
{
    const QString id = idOf(request);
    // One chain per request: its buttons wait for the chain and the page it reloads.
    if (m_handling.contains(id) || !m_practice)
        co_return;
    m_handling.insert(id);
    render();
    // Reads from the coroutine's own copy of the record, so it stays valid over the waits below
    // even if m_requests is replaced.
    const J r(request);
    const QString label = QStringLiteral("Date and time (YYYY-MM-DD HH:MM)");
    auto asking = guarded(this, formDialog(this, QStringLiteral("Appointment time for ") + r["name"].str(), {label},
                                           {.okLabel = QStringLiteral("Confirm booking")}));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    const QDateTime when = form ? typedTime(form->value(label)) : QDateTime();
    // A cancelled form and an unreadable time both end here, but only the second gets a message.
    if (!form || !when.isValid()) {
        if (form)
            toast(QStringLiteral("Enter the time like 2026-12-01 09:30"));
        // Each way out after the mark was set has to remove it, or the buttons of this request
        // would stay without action.
        m_handling.remove(id);
        render();
        co_return;
    }
    // These values are copied before the chain starts, so a reload during the chain cannot change
    // whom or what it books.
    const QString siteId = J(*m_practice)["siteId"].str();
    const QString providerId = J(*m_practice)["providerId"].str();
    const QString phone = r["phone"].str();
    const QString name = r["name"].str();
    const QString email = r["email"].str();
    const QString reason = QStringLiteral("Requested: ") + r["serviceName"].str();
    // The time was typed as local time, and the request carries it in UTC.
    const QString scheduledFor = utcText(when);
    auto chain = [this, id, siteId, providerId, phone, name, email, reason, scheduledFor]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and gets its values as parameters, which the coroutine
        // copies and keeps. Captures would live in the lambda object and could be gone while the
        // chain still waits.
        return [](PracticeScreen *self, QString requestId, QString site, QString provider, QString tel, QString fullName, QString mail,
                  QString why, QString at) -> QCoro::Task<void> {
            // 1. A patient with this very phone is reused.
            QString patientId;
            // Without a phone there is nothing to match, so the search is skipped and a new
            // patient is registered.
            if (!tel.isEmpty()) {
                auto finding = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/patients"), Query().add(QStringLiteral("q"), tel)));
                const json::object found = co_await std::move(finding);
                // The search may return other patients too, so the phone is compared in full and
                // the first exact match is taken. The same number written with different spacing
                // does not match.
                for (const json::object &p : rows(found))
                    if (J(p)["phone"].str() == tel) {
                        patientId = J(p)["id"].str();
                        break;
                    }
            }
            // 2. Else registered.
            if (patientId.isEmpty()) {
                // A request with a single name is registered with "-" as the last name.
                const auto [first, last] = nameParts(fullName);
                json::object body = jobject({{"firstName", first}, {"lastName", last}, {"sex", QStringLiteral("UNKNOWN")}, {"phone", tel}});
                // The field is left out when there is no email, so no empty address is sent.
                if (!mail.isEmpty())
                    body["email"] = json::value_from(mail);
                auto registering = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/patients"), json::value(body)));
                const json::object made = co_await std::move(registering);
                // The id goes into the appointment, so the booking has to wait for it. If the
                // booking then fails, a new attempt can find this patient by phone in step 1 and
                // need not register them again.
                patientId = J(made)["id"].str();
            }
            // 3. The appointment.
            auto booking = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/appointments"),
                                                    jobject({{"patientId", patientId}, {"siteId", site}, {"providerId", provider},
                                                             {"appointmentType", QStringLiteral("IN_PERSON")}, {"scheduledFor", at},
                                                             {"reason", why}})));
            // The request is marked only after this reply: marking needs the appointment's id, and
            // a failed booking must leave the request open.
            const json::object appointment = co_await std::move(booking);
            // 4. The request marked booked.
            auto marking = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/practice/booking-requests/{}/handle", requestId),
                                                    jobject({{"action", QStringLiteral("BOOK")}, {"appointmentId", J(appointment)["id"].str()}})));
            co_await std::move(marking);
        }(this, id, siteId, providerId, phone, name, email, reason, scheduledFor);
    };
    auto running = guarded(this, run(chain, QStringLiteral("Booked. The patient is registered and the appointment is in Appointments.")));
    if (co_await std::move(running))
        co_await _load();
    // Runs after success and failure alike, and after the reload, as in _decline().
    m_handling.remove(id);
    render();
}

// ---- Drawing ------------------------------------------------------------------------------------

QWidget *PracticeScreen::practiceCard()
{
    // m_practice must be set. render() returns early without one and draws this card only after
    // that.
    const J p(*m_practice);
    auto *inner = new QWidget;
    auto *c = new QVBoxLayout(inner);
    c->setSpacing(6);
    QString line = QStringLiteral("Category: ") + blanks(p["category"].str()) + QStringLiteral(" · Licence ");
    const QString licence = p["licenceNumber"].str();
    // A practice without a licence number reads "Licence not recorded", and the expiry is added
    // only when there is one.
    line += licence.isEmpty() ? QStringLiteral("not recorded") : licence;
    const QString expiry = p["licenceExpiry"].str();
    if (!expiry.isEmpty())
        line += QStringLiteral(" (expires ") + expiry + QLatin1Char(')');
    QLabel *facts = kitText(line, TextRole::Body);
    facts->setObjectName(QStringLiteral("licence"));
    facts->setWordWrap(true);
    c->addWidget(facts);
    // The specialties come first and the modules after them. Either may be missing, since
    // listTexts() gives an empty list then.
    const QStringList approved = listTexts(p["enabledSpecialties"]) + listTexts(p["approvedModules"]);
    QLabel *services = kitText(QStringLiteral("Clinical services approved by the platform: ")
                                   + (approved.isEmpty() ? QStringLiteral("none yet. A clinical reviewer must approve each one before you can use it.")
                                                         : approved.join(QStringLiteral(", "))),
                               TextRole::Hint);
    services->setObjectName(QStringLiteral("approved"));
    services->setWordWrap(true);
    c->addWidget(services);
    if (!p["operational"].flag()) {
        QLabel *warn = kitText(QStringLiteral("This practice cannot register patients or bill until the platform verifies the licence."),
                               TextRole::Error);
        warn->setObjectName(QStringLiteral("notVerified"));
        warn->setWordWrap(true);
        c->addWidget(warn);
    }
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("practiceCard"));
    return card;
}

// Draws the week from m_week and writes changes back to it through setDayOn(), _pickTime() and
// setLength(). Nothing is sent until the save button is pressed.
QWidget *PracticeScreen::availabilityEditor()
{
    QWidget *w = column(6);
    QVBoxLayout *c = columnOf(w);
    auto *head = new QHBoxLayout;
    auto *clock = new QLabel;
    clock->setPixmap(KitIcons::icon(Icon::Clock, KitColors::ink).pixmap(18, 18));
    head->addWidget(clock);
    head->addWidget(kitText(QStringLiteral("Appointment availability"), TextRole::ListTitle), 1);
    c->addLayout(head);
    for (int d = 0; d < 7; ++d) {
        // Used only while drawing. The handlers below capture the number d instead, so they act on
        // the week as it is when they run.
        const Day &day = m_week[std::size_t(d)];
        auto *row = new QHBoxLayout;
        auto *box = new QCheckBox(kDays.at(d));
        box->setObjectName(QStringLiteral("day:") + QString::number(d));
        box->setChecked(day.on);
        // Connected after setChecked(), so drawing the stored state does not count as a click. The
        // change is queued because setDayOn() redraws the page and replaces this very box, which
        // is still sending its signal.
        connect(box, &QCheckBox::toggled, this, [this, d](bool on) {
            QMetaObject::invokeMethod(this, [this, d, on] { setDayOn(d, on); }, Qt::QueuedConnection);
        });
        // The days' names in a column of their own width: the box is only as wide as its name.
        auto *holder = new QWidget;
        holder->setFixedWidth(120);
        auto *held = new QHBoxLayout(holder);
        held->setContentsMargins(0, 0, 0, 0);
        held->addWidget(box);
        held->addStretch(1);
        row->addWidget(holder);
        // On a day that is off the time is still shown, but the button has no action. The end
        // button follows the same rule.
        QPushButton *start = btn(day.start, day.on ? std::function<void()>([this, d] { spawn(this, _pickTime(d, true)); }) : std::function<void()>());
        start->setObjectName(QStringLiteral("start:") + QString::number(d));
        row->addWidget(start);
        row->addWidget(kitText(QStringLiteral("to"), TextRole::Hint));
        QPushButton *end = btn(day.end, day.on ? std::function<void()>([this, d] { spawn(this, _pickTime(d, false)); }) : std::function<void()>());
        end->setObjectName(QStringLiteral("end:") + QString::number(d));
        row->addWidget(end);
        row->addStretch(1);
        c->addLayout(row);
    }
    auto *foot = new QHBoxLayout;
    foot->addWidget(kitText(QStringLiteral("Appointment length"), TextRole::Value));
    Options lengths;
    for (int m : kLengths)
        lengths.append({QString::number(m), QString::number(m) + QStringLiteral(" min")});
    // The choice is queued for the same reason as the day boxes: setLength() redraws and replaces
    // this drop-down.
    QComboBox *pick = dd(QString::number(m_length), lengths, [this](std::optional<QString> v) {
        bool ok = false;
        const int m = v ? v->toInt(&ok) : 0;
        // ok stays false when nothing is chosen or the text is no number, and the length becomes
        // 30. "45" gives 45.
        const int chosen = ok ? m : 30;
        QMetaObject::invokeMethod(this, [this, chosen] { setLength(chosen); }, Qt::QueuedConnection);
    });
    pick->setObjectName(QStringLiteral("length"));
    foot->addWidget(pick);
    foot->addStretch(1);
    QPushButton *save = btn(QStringLiteral("Save availability"), [this] { spawn(this, _saveAvailability()); }, {.primary = true});
    save->setObjectName(QStringLiteral("saveAvailability"));
    foot->addWidget(save);
    c->addLayout(foot);
    return w;
}

// Draws the list of steps with the availability editor under it. m_setup must be set; render()
// checks that first.
QWidget *PracticeScreen::setupCard()
{
    const Records steps = jl(J(*m_setup)["steps"].value());
    int done = 0, needed = 0;
    for (const json::object &s : steps) {
        done += J(s)["done"].flag() ? 1 : 0;
        needed += J(s)["optional"].flag() ? 0 : 1;
    }
    auto *inner = new QWidget;
    QVBoxLayout *c = cardColumn(inner, QStringLiteral("Set up your practice (%1 of %2 steps done)").arg(done).arg(needed), Icon::Clipboard, true);
    for (const json::object &s : steps) {
        const bool ok = J(s)["done"].flag();
        QLabel *line = ok ? kitText(QStringLiteral("✓ ") + J(s)["label"].str(), TextRole::Success)
                          : kitText(QStringLiteral("○ ") + J(s)["label"].str(), TextRole::Body);
        line->setObjectName(QStringLiteral("step"));
        c->addWidget(line);
    }
    c->addWidget(kitRule());
    c->addWidget(availabilityEditor());
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("setupCard"));
    return card;
}

// Lets the description be edited and the public page be switched on or off. Both buttons send a
// PATCH through _go(), so the card is drawn again from the stored state after a success.
QWidget *PracticeScreen::publicCard()
{
    const J p(*m_practice);
    const bool on = p["publicEnabled"].flag();
    auto *inner = new QWidget;
    QVBoxLayout *c = cardColumn(inner, QStringLiteral("Public page"));
    c->addWidget(lbl(QStringLiteral("Description shown to the public")));
    TextField *text = tf({.lines = 2});
    text->setObjectName(QStringLiteral("publicDescription"));
    // Set before the signal is connected, so putting the text in is not taken for typing.
    text->setText(m_description);
    // Each change goes into the field at once. A redraw caused by another card builds a new text
    // field and fills it from there.
    connect(text, &TextField::textChanged, this, [this](const QString &t) { m_description = t; });
    c->addWidget(text);
    auto *buttons = new QHBoxLayout;
    // Asks for the opposite of the state this card was drawn with. The description typed so far
    // goes along, so switching the page on also publishes text that was not saved separately.
    QPushButton *sw = btn(on ? QStringLiteral("Switch page off") : QStringLiteral("Switch page on"), [this, on] {
        const json::object body = jobject({{"publicEnabled", !on}, {"publicDescription", m_description}});
        spawn(this, _go([this, body]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/practice/me"), json::value(body)));
        }, on ? QStringLiteral("Page switched off") : QStringLiteral("Page switched on")));
    }, {.primary = !on});
    sw->setObjectName(QStringLiteral("switchPage"));
    buttons->addWidget(sw);
    QPushButton *save = btn(QStringLiteral("Save description"), [this] {
        // Sends the description alone and leaves the page's on or off state out of the request.
        const json::object body = jobject({{"publicDescription", m_description}});
        spawn(this, _go([this, body]() -> QCoro::Task<void> {
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/practice/me"), json::value(body)));
        }, QStringLiteral("Description saved")));
    });
    save->setObjectName(QStringLiteral("saveDescription"));
    buttons->addWidget(save);
    buttons->addStretch(1);
    c->addLayout(buttons);
    // The path is shown only while the page is on, and can be selected with the mouse for copying.
    if (on) {
        QLabel *path = kitText(QStringLiteral("Page: ") + p["publicPath"].str(), TextRole::Hint);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setObjectName(QStringLiteral("publicPath"));
        c->addWidget(path);
    }
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("publicCard"));
    return card;
}

QWidget *PracticeScreen::imageCard()
{
    auto *inner = new QWidget;
    QVBoxLayout *c = cardColumn(inner, QStringLiteral("Link preview image"));
    QLabel *about = kitText(QStringLiteral("The picture shown when your page link is shared on WhatsApp or social media. "
                                           "The platform reviews it before it is used."),
                            TextRole::Hint);
    about->setWordWrap(true);
    c->addWidget(about);
    // The status line needs an image in the reply. If the request failed or no image object came
    // back, the card goes straight to the part below.
    if (m_seo && J(*m_seo)["image"].isObject()) {
        const J image = J(*m_seo)["image"];
        const QString status = image["status"].str();
        // Only APPROVED and REJECTED have words of their own; any other status, an empty one
        // included, reads as waiting for review.
        QString line = QStringLiteral("Status: ")
                       + (status == QLatin1String("APPROVED")   ? QStringLiteral("Approved and in use")
                          : status == QLatin1String("REJECTED") ? QStringLiteral("Not approved")
                                                                : QStringLiteral("Waiting for platform review"));
        const QString note = image["note"].str();
        if (!note.isEmpty())
            line += QStringLiteral(" (") + note + QLatin1Char(')');
        QLabel *state = kitText(line, TextRole::Value);
        state->setObjectName(QStringLiteral("imageStatus"));
        c->addWidget(state);
    }
    // Sending an image is offered only to the owner; others see the explanation and the status.
    if (isOwner()) {
        c->addWidget(lbl(QStringLiteral("Describe the image")));
        TextField *alt = tf();
        alt->setObjectName(QStringLiteral("imageAlt"));
        alt->setText(m_imageAlt);
        // Kept in a field because _uploadShare() reads it from there, and so that a redraw does
        // not lose it.
        connect(alt, &TextField::textChanged, this, [this](const QString &t) { m_imageAlt = t; });
        c->addWidget(alt);
        QPushButton *send = btn(QStringLiteral("Choose image and send"), [this] { spawn(this, _uploadShare()); },
                                {.icon = KitIcons::icon(Icon::Upload, KitColors::ink)});
        send->setObjectName(QStringLiteral("sendImage"));
        auto *row = new QHBoxLayout;
        row->addWidget(send);
        row->addStretch(1);
        c->addLayout(row);
    }
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("imageCard"));
    return card;
}

// Lists the services with their prices in the order they were loaded, with the button for adding
// one below.
QWidget *PracticeScreen::servicesCard()
{
    auto *inner = new QWidget;
    QVBoxLayout *c = cardColumn(inner, QStringLiteral("Services and prices"));
    for (const json::object &s : m_services) {
        auto *row = new QHBoxLayout;
        row->addWidget(kitText(J(s)["name"].str(), TextRole::Body), 1);
        QLabel *price = kitText(QStringLiteral("UGX ") + jfmt(J(s)["price"].money()), TextRole::Value);
        price->setObjectName(QStringLiteral("price"));
        row->addWidget(price);
        c->addLayout(row);
    }
    QPushButton *add = btn(QStringLiteral("Add service"), [this] { spawn(this, _addService()); }, {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    add->setObjectName(QStringLiteral("addService"));
    auto *row = new QHBoxLayout;
    row->addWidget(add);
    row->addStretch(1);
    c->addLayout(row);
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("servicesCard"));
    return card;
}

QWidget *PracticeScreen::staffCard()
{
    const J staff = J(*m_practice)["staff"];
    // A practice without a staff object gets an empty J, so the reads below need no check of their
    // own.
    const J counts = staff.isObject() ? staff : J();
    auto *inner = new QWidget;
    QVBoxLayout *c = cardColumn(inner, QStringLiteral("Staff (") + counts["active"].str() + QStringLiteral(" of ") + counts["limit"].str() + QLatin1Char(')'));
    for (const json::object &u : m_staff) {
        // Uses fullName when the record has one and falls back to name.
        const QString name = J(u)["fullName"].has() ? J(u)["fullName"].str() : J(u)["name"].str();
        c->addWidget(kitText(name + QStringLiteral(" · ") + J(u)["role"].str(), TextRole::Body));
    }
    if (isOwner()) {
        // With 4 of 5 places taken there is room; with 5 of 5 the comparison 5 < 5 fails and the
        // button gets no action.
        const bool room = counts["active"].num() < counts["limit"].num();
        QPushButton *add = btn(QStringLiteral("Add staff"), room ? std::function<void()>([this] { spawn(this, _addStaff()); }) : std::function<void()>(),
                               {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
        add->setObjectName(QStringLiteral("addStaff"));
        auto *row = new QHBoxLayout;
        row->addWidget(add);
        row->addStretch(1);
        c->addLayout(row);
    }
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("staffCard"));
    return card;
}

// Draws one line for each request, with buttons on those that still need an answer.
QWidget *PracticeScreen::requestsCard()
{
    auto *inner = new QWidget;
    QVBoxLayout *c = cardColumn(inner, QStringLiteral("Booking requests"));
    if (m_requests.empty())
        c->addWidget(kitText(QStringLiteral("No requests yet."), TextRole::Hint));
    for (const json::object &req : m_requests) {
        const J r(req);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("request:") + idOf(req));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        const QString service = r["serviceName"].str();
        QString text = r["name"].str() + QStringLiteral(" · ") + r["phone"].str() + QStringLiteral(" · ")
                       + (service.isEmpty() ? QStringLiteral("any service") : service);
        // The date is added only when one was given. Without a service or a date the line reads
        // name, phone, "any service" and status.
        if (!r["preferredDate"].str().isEmpty())
            text += QStringLiteral(" · ") + r["preferredDate"].str();
        text += QStringLiteral(" · ") + r["status"].str();
        QLabel *words = kitText(text, TextRole::Body);
        words->setObjectName(QStringLiteral("text"));
        words->setWordWrap(true);
        row->addWidget(words, 1);
        // Only a NEW request can be answered; the others keep their line as a record.
        if (r["status"].str() == QLatin1String("NEW")) {
            // While _accept() or _decline() works on this request its buttons have no action. The
            // other requests stay usable, since the set holds single ids.
            const bool busy = m_handling.contains(idOf(req));
            // The record is captured by value, because the loop variable refers into m_requests
            // and a reload replaces that list.
            QPushButton *accept = btn(QStringLiteral("Accept"), busy ? std::function<void()>() : std::function<void()>([this, req] { spawn(this, _accept(req)); }),
                                      {.primary = true});
            accept->setObjectName(QStringLiteral("accept"));
            row->addWidget(accept);
            QPushButton *decline = btn(QStringLiteral("Decline"), busy ? std::function<void()>() : std::function<void()>([this, req] { spawn(this, _decline(req)); }));
            decline->setObjectName(QStringLiteral("decline"));
            row->addWidget(decline);
        }
        c->addWidget(line);
    }
    QLabel *note = kitText(QStringLiteral("Accepting registers the patient (or uses an existing patient with the same phone) and books the "
                                          "appointment. Contact the person to confirm."),
                           TextRole::Hint);
    note->setWordWrap(true);
    c->addWidget(note);
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("requestsCard"));
    return card;
}

// Builds the page from the fields and swaps it in. Before the first practice arrives it shows a
// progress bar or the reason for the failure; after that it shows the cards.
void PracticeScreen::render()
{
    QWidget *view = column(14);
    QVBoxLayout *page = columnOf(view);
    if (!m_practice) {
        if (m_firstFailure) {
            QLabel *failed = center(*m_firstFailure);
            failed->setObjectName(QStringLiteral("loadFailure"));
            page->addWidget(failed);
        } else {
            auto *busy = new QProgressBar;
            // In Qt a range from 0 to 0 makes the bar move without a percentage, which fits a wait
            // of unknown length.
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setMaximumWidth(240);
            busy->setObjectName(QStringLiteral("loading"));
            page->addWidget(busy, 0, Qt::AlignCenter);
        }
        m_content = swapView(m_body, m_content, view);
        // Everything below reads *m_practice, so the page has to end here without one.
        return;
    }
    const J p(*m_practice);
    const bool operational = p["operational"].flag();
    // A practice that is not operational shows its status code instead, with blanks for the
    // underscores.
    QLabel *badge = operational ? webBadge(QStringLiteral("Verified"), KitColors::ink, KitColors::white, false)
                                : webBadge(blanks(p["status"].str()), KitColors::headerBg, KitColors::ink, false);
    badge->setObjectName(QStringLiteral("state"));
    QPushButton *refresh = refreshBtn([this] { spawn(this, _load()); });
    page->addLayout(titleRow(p["tradingName"].str(), QStringLiteral("Your practice"), {badge, refresh}));
    MessageBar *bar = messageBar(m_error);
    bar->setObjectName(QStringLiteral("message"));
    page->addWidget(bar);
    page->addWidget(practiceCard());
    // An unverified practice sees only its title, any message and the practice card, which carries
    // the warning. _load() fetched no lists for it either.
    if (operational) {
        // Both conditions are needed: the set-up request can fail for an owner, and setupCard()
        // reads *m_setup without a check.
        if (isOwner() && m_setup)
            page->addWidget(setupCard());
        page->addWidget(publicCard());
        page->addWidget(imageCard());
        page->addWidget(servicesCard());
        page->addWidget(staffCard());
        page->addWidget(requestsCard());
    }
    // The new view is kept as the one that the next redraw replaces.
    m_content = swapView(m_body, m_content, view);
}
