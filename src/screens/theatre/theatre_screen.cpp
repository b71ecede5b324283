#include "screens/theatre/theatre_screen.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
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
#include "screens/theatre/theatre_format.h"
#include "screens/theatre/theatre_safety.h"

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

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
QString orDash(const QString &value) { return value.isEmpty() ? QStringLiteral("—") : value; }
bool isTrue(const json::object &record, const char *key) { return J(record)[key].flag(); }

const QList<QPair<QString, QString>> kFilters = {
    {QStringLiteral("ALL"), QStringLiteral("All")},
    {QStringLiteral("BOOKED"), QStringLiteral("Booked")},
    {QStringLiteral("IN_PROGRESS"), QStringLiteral("In Progress")},
    {QStringLiteral("COMPLETED"), QStringLiteral("Completed")},
    {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
};

// A labelled value in a block 230 wide, so that several sit side by side and wrap.
QWidget *kv(const QString &label, QWidget *value)
{
    auto *box = new QWidget;
    box->setFixedWidth(230);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kitText(label, TextRole::Hint));
    layout->addWidget(value);
    return box;
}

QWidget *kv(const QString &label, const QString &value)
{
    QLabel *v = kitText(value, TextRole::Value);
    v->setWordWrap(true);
    return kv(label, v);
}

QWidget *hdr(const QString &title) { return kitText(title, TextRole::CardTitle); }

// A yes/no badge without outline: "Active" on blue, otherwise `off` on pale blue-grey.
QLabel *activeBadge(bool active, const QString &off)
{
    return active ? toneBadge(QStringLiteral("Active"), KitColors::Tones::theatreActive)
                  : toneBadge(off, KitColors::Tones::theatreInactive);
}

QWidget *row(const QList<QWidget *> &left, const QList<QWidget *> &right = {})
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *item : left)
        layout->addWidget(item);
    layout->addStretch(1);
    for (QWidget *item : right)
        layout->addWidget(item);
    return w;
}

} // namespace

TheatreScreen::TheatreScreen(DesktopApi *api, QString role, std::optional<QString> sessionSite, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role)), m_sessionSite(std::move(sessionSite))
{
    setObjectName(QStringLiteral("theatre"));
    m_page = scrollingPage(this);
    m_searchField = tf(TfOptions{.hint = QStringLiteral("Search procedures..."),
                                 .onChanged = [this](const QString &value) {
                                     m_search = value;
                                     rebuild();
                                 },
                                 .width = 384});
    m_searchField->setObjectName(QStringLiteral("procedureSearch"));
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
    const QDateTime local(localWhen.date(), QTime(localWhen.time().hour(), localWhen.time().minute()));
    json::object body;
    body["patientId"] = json::value_from(patientId);
    body["procedureId"] = json::value_from(procedureId);
    body["theatreId"] = theatreId ? json::value_from(*theatreId) : json::value(nullptr);
    body["surgeonUserId"] = nullptr;
    body["scheduledFor"] = json::value_from(local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
    body["notes"] = notes.isEmpty() ? json::value(nullptr) : json::value_from(notes);
    body["siteId"] = siteId ? json::value_from(*siteId) : json::value(nullptr);
    return body;
}

std::optional<json::object> TheatreScreen::consumableBody(const QString &description, const QString &qty,
                                                          const QString &unitCost, QString *error)
{
    qint64 quantity = 1;
    if (!qty.trimmed().isEmpty()) {
        static const QRegularExpression whole(QStringLiteral("^\\d+$"));
        const QString t = qty.trimmed();
        bool ok = whole.match(t).hasMatch();
        quantity = ok ? t.toLongLong(&ok) : 0;
        if (!ok || quantity <= 0 || quantity > 1'000'000) {
            *error = QStringLiteral("Quantity must be a whole number above 0.");
            return std::nullopt;
        }
    }
    Money unit;
    if (!unitCost.trimmed().isEmpty()) {
        const std::optional<Money> parsed = Money::parse(unitCost.trimmed());
        if (!parsed || parsed->isNegative()) {
            *error = QStringLiteral("Unit cost must be an amount of at least 0, such as 1500 or 1500.50.");
            return std::nullopt;
        }
        unit = *parsed;
    }
    json::object body;
    body["description"] = json::value_from(description);
    body["qty"] = quantity;
    body["unitCost"] = unit.toJson();
    body["itemId"] = nullptr;
    return body;
}

Records TheatreScreen::shownProcedures(const Records &procedures, const QString &search)
{
    if (search.isEmpty())
        return procedures;
    const QString needle = search.toLower();
    Records shown;
    for (const json::object &p : procedures) {
        if (text(p, "name").toLower().contains(needle) || text(p, "code").toLower().contains(needle)
            || text(p, "short_name").toLower().contains(needle))
            shown.push_back(p);
    }
    return shown;
}

QString TheatreScreen::consumablesTotal(const Records &consumables)
{
    Money total;
    for (const json::object &c : consumables)
        total += Money::of(jf(c, "total_cost"));
    const json::value figure = total.toJson();
    return money(&figure);
}

// ---- Loads -----------------------------------------------------------------------------------------

QCoro::Task<void> TheatreScreen::_init()
{
    // The theatre of the site the user works at: the site list holds every site of the
    // organisation, and its first is the main hospital's.
    auto site = guarded(this, sessionSiteIdIfAny(api(), m_sessionSite));
    const QString siteId = co_await std::move(site);
    if (!siteId.isEmpty())
        m_siteId = siteId;
    spawn(this, _loadTheatres());
    spawn(this, _loadProcs());
    co_await _loadBookings();
}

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

void TheatreScreen::say(std::optional<QString> message, bool done)
{
    m_message = std::move(message);
    m_messageDone = done;
}

QCoro::Task<bool> TheatreScreen::write(Action action, QString done)
{
    auto hold = m_writing.tryHold();
    if (!hold)
        co_return false;
    co_return co_await act(std::move(action), std::move(done));
}

QCoro::Task<void> TheatreScreen::_loadBookings()
{
    if (!m_siteId)
        co_return;
    const LoadTicket::Ticket ticket = m_bookingLoads.take();
    m_bookingsLoading = true;
    rebuild();
    Query query;
    query.add(QStringLiteral("siteId"), *m_siteId);
    if (m_filter != QLatin1String("ALL"))
        query.add(QStringLiteral("status"), m_filter);
    auto reply = std::make_shared<json::object>();
    const bool ok = co_await act([this, reply, query]() -> QCoro::Task<void> {
        *reply = co_await call(QStringLiteral("GET"), "/api/theatre/bookings", query);
    }, QString());
    if (!m_bookingLoads.isNewest(ticket))
        co_return;
    if (ok)
        m_bookings = std::make_shared<const Records>(rows(std::move(*reply)));
    m_bookingsLoading = false;
    rebuild();
}

QCoro::Task<void> TheatreScreen::_loadTheatres()
{
    if (!m_siteId)
        co_return;
    const LoadTicket::Ticket ticket = m_theatreLoads.take();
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
    m_detailLoading = true;
    rebuild();
    auto reply = std::make_shared<json::object>();
    const bool ok = co_await act([this, reply, id]() -> QCoro::Task<void> {
        *reply = co_await call(QStringLiteral("GET"), ApiPath("/api/theatre/bookings/{}", id));
    }, QString());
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
    co_await _loadBookings();
}

void TheatreScreen::setTab(int tab)
{
    m_tab = tab;
    rebuild();
}

void TheatreScreen::setFilter(const QString &status)
{
    if (status == m_filter)
        return;
    m_filter = status;
    spawn(this, _loadBookings());
}

void TheatreScreen::openBooking(const QString &id) { spawn(this, _detail(id)); }

void TheatreScreen::backToBookings()
{
    m_detailLoads.dropAll();
    m_detailLoading = false;
    m_selected.reset();
    if (m_panel)
        m_panel->deleteLater();
    rebuild();
}

// ---- Writes ----------------------------------------------------------------------------------------

QCoro::Task<void> TheatreScreen::_setStatus(QString status)
{
    if (!m_selected)
        co_return;
    const QString id = text(*m_selected, "id");
    const bool ok = co_await write([this, id, status]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/theatre/bookings/{}/status", id), json::value(jobject({{"status", status}})));
    }, QStringLiteral("Status updated to ") + TheatreFormat::statusLabel(status));
    if (ok)
        co_await _reloadSel();
}

QCoro::Task<void> TheatreScreen::_addConsumable()
{
    if (!m_selected)
        co_return;
    const QString id = text(*m_selected, "id");
    auto asking = guarded(this, _form(QStringLiteral("Add Consumable"),
                                      {{QStringLiteral("description"), QStringLiteral("Description"), QStringLiteral("e.g. Surgical gloves, Sutures")},
                                       {QStringLiteral("qty"), QStringLiteral("Quantity")},
                                       {QStringLiteral("unitCost"), QStringLiteral("Unit Cost (UGX)")}},
                                      QStringLiteral("Add Consumable")));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    QString error;
    const std::optional<json::object> body = consumableBody(form->value(QStringLiteral("description")), form->value(QStringLiteral("qty")),
                                                            form->value(QStringLiteral("unitCost")), &error);
    if (!body) {
        say(error, false);
        rebuild();
        co_return;
    }
    const json::object sent = *body;
    const bool ok = co_await write([this, id, sent]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/consumables", id), json::value(sent));
    }, QStringLiteral("Consumable added"));
    if (ok && m_selected)
        co_await _detail(text(*m_selected, "id"));
}

QCoro::Task<void> TheatreScreen::_delConsumable(QString consumableId)
{
    const bool ok = co_await write([this, consumableId]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/theatre/consumables/{}", consumableId));
    }, QStringLiteral("Consumable removed"));
    if (ok && m_selected)
        co_await _detail(text(*m_selected, "id"));
}

QCoro::Task<void> TheatreScreen::_invoice()
{
    if (!m_selected)
        co_return;
    const QString id = text(*m_selected, "id");
    auto reply = std::make_shared<json::object>();
    const bool ok = co_await write([this, id, reply]() -> QCoro::Task<void> {
        *reply = co_await call(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/generate-invoice", id), json::value(json::object()));
    }, QString());
    if (!ok)
        co_return;
    say(QStringLiteral("Invoice created: ") + text(*reply, "invoiceNumber") + QStringLiteral(" — UGX ") + money(jf(*reply, "totalAmount")), true);
    rebuild();
}

QCoro::Task<void> TheatreScreen::_addTheatre()
{
    auto asking = guarded(this, _form(QStringLiteral("Add Theatre Room"),
                                      {{QStringLiteral("name"), QStringLiteral("Theatre Name"), QStringLiteral("e.g. Main Theatre, Minor Theatre")}},
                                      QStringLiteral("Add Theatre")));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    if (!form)
        co_return;
    json::object body;
    body["name"] = json::value_from(form->value(QStringLiteral("name")).trimmed());
    body["siteId"] = m_siteId ? json::value_from(*m_siteId) : json::value(nullptr);
    const bool ok = co_await write([this, body]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), "/api/theatre/theatres", json::value(body));
    }, QStringLiteral("Theatre created"));
    if (ok)
        co_await _loadTheatres();
}

QCoro::Task<void> TheatreScreen::_addProcedure()
{
    struct Form
    {
        QPointer<TextField> name;
        QPointer<TextField> duration;
        QString scope = QStringLiteral("site");
    };
    auto form = std::make_shared<Form>();
    auto shown = guarded(this, ask(QStringLiteral("Add Procedure"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        if (!form->name) {
            form->name = tf(TfOptions{.hint = QStringLiteral("e.g. Appendectomy, C-Section"),
                                      .onChanged = [redraw](const QString &) { redraw(); }});
            form->name->setObjectName(QStringLiteral("procedureName"));
            form->duration = tf(TfOptions{.number = true});
            form->duration->setText(QStringLiteral("60"));
            form->duration->setObjectName(QStringLiteral("procedureDuration"));
        }
        layout->addWidget(lbl(QStringLiteral("Procedure Name")));
        layout->addWidget(form->name);
        layout->addWidget(lbl(QStringLiteral("Standard Duration (minutes)")));
        layout->addWidget(form->duration);
        layout->addWidget(lbl(QStringLiteral("Site Scope")));
        QComboBox *scope = dd(form->scope, {{QStringLiteral("site"), QStringLiteral("This site only")}, {QStringLiteral("org"), QStringLiteral("All sites (org-wide)")}},
                              [form, redraw](std::optional<QString> v) {
                                  if (v)
                                      form->scope = *v;
                                  redraw();
                              });
        scope->setObjectName(QStringLiteral("procedureScope"));
        layout->addWidget(scope);
        layout->addWidget(kitText(form->scope == QLatin1String("site") ? QStringLiteral("Procedure will only appear for bookings at this site.")
                                                                        : QStringLiteral("Procedure will be available across all sites in the organisation."),
                                  TextRole::Note));
        return body;
    }, QStringLiteral("Add Procedure"), DialogOptions{.enabled = [form] { return form->name && !form->name->text().trimmed().isEmpty(); }}));
    if (!co_await std::move(shown) || !form->name)
        co_return;
    bool ok = false;
    qint64 minutes = form->duration->text().trimmed().toLongLong(&ok);
    if (!ok)
        minutes = 60;
    json::object body;
    body["name"] = json::value_from(form->name->text().trimmed());
    body["standardDurationMinutes"] = minutes;
    body["siteId"] = form->scope == QLatin1String("site") && m_siteId ? json::value_from(*m_siteId) : json::value(nullptr);
    const bool sent = co_await write([this, body]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), "/api/theatre/procedures", json::value(body));
    }, QStringLiteral("Procedure created"));
    if (sent)
        co_await _loadProcs();
}

QCoro::Task<void> TheatreScreen::_newBooking()
{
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
    Options procs;
    for (const json::object &p : m_procedures)
        if (isTrue(p, "is_active"))
            procs.append({text(p, "id"), text(p, "name") + QStringLiteral(" (") + text(p, "standard_duration_minutes") + QStringLiteral(" min)")});
    Options rooms;
    for (const json::object &r : m_theatres)
        if (isTrue(r, "is_active"))
            rooms.append({text(r, "id"), text(r, "name")});
    const std::optional<QString> siteId = m_siteId;
    const QPointer<TheatreScreen> self(this);

    BodyBuilder content = [this, self, form, procs, rooms, siteId](std::function<void()> redraw) -> QWidget * {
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
            form->search = new PatientPicker([self, siteId](QString typed) -> QCoro::Task<Records> {
                Query query;
                query.add(QStringLiteral("q"), typed);
                if (siteId)
                    query.add(QStringLiteral("siteId"), *siteId);
                Records found;
                if (self.isNull())
                    co_return found;
                const json::object reply = co_await guarded(self.data(), self->call(QStringLiteral("GET"), "/api/patients", query));
                found = rows(reply);
                if (found.size() > 5)
                    found.resize(5);
                co_return found;
            }, options);
            form->search->setObjectName(QStringLiteral("patientSearch"));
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
        if (procs.isEmpty()) {
            layout->addWidget(toneBand(QStringLiteral("No procedures added yet. Go to the Procedures tab to add surgical procedures first."), KitColors::Tones::amber));
        } else {
            Options choices = procs;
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
        QPushButton *when = btn(form->when ? TheatreFormat::loc(json::value_from(form->when->toString(Qt::ISODate))) : QStringLiteral("Choose date and time"),
                                [this, form, redraw] { spawn(this, [](TheatreScreen *screen, std::shared_ptr<Form> f, std::function<void()> again) -> QCoro::Task<void> {
                                    const QDateTime now = QDateTime::currentDateTime();
                                    const QDate start = f->when ? f->when->date() : now.date();
                                    auto day = guarded(screen, pickDay(screen, start, DayRange{now.addDays(-1).date(), now.addDays(730).date()}));
                                    const std::optional<QDate> picked = co_await std::move(day);
                                    if (!picked)
                                        co_return;
                                    auto time = guarded(screen, pickTime(screen, QTime(9, 0)));
                                    const std::optional<QTime> at = co_await std::move(time);
                                    if (!at)
                                        co_return;
                                    f->when = QDateTime(*picked, QTime(at->hour(), at->minute()));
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
        if (!form->patient || !form->procedure || !form->when)
            co_return;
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
        say(QStringLiteral("Booking created"), true);
        co_await _loadBookings();
    };
    auto shown = guarded(this, dialog(QStringLiteral("New Theatre Booking"), content, QStringLiteral("Book Surgery"), book,
                                      DialogOptions{.enabled = [form] { return form->patient && form->procedure && form->when; },
                                                    .width = 512, .awaitAction = true}));
    co_await std::move(shown);
}

QCoro::Task<std::optional<bool>> TheatreScreen::_findBooking(json::object sent)
{
    Query query;
    query.add(QStringLiteral("siteId"), J(sent)["siteId"].str());
    auto listing = guarded(this, call(QStringLiteral("GET"), "/api/theatre/bookings", query));
    const json::object reply = co_await std::move(listing);
    const std::optional<QDateTime> when = parseDate(J(sent)["scheduledFor"].str());
    // The patient's booking of that procedure at that moment: no second one is made by hand.
    for (const json::object &b : rows(reply))
        if (text(b, "patient_id") == J(sent)["patientId"].str() && text(b, "procedure_id") == J(sent)["procedureId"].str()
            && when && parseDate(text(b, "scheduled_for")) == when)
            co_return true;
    co_return false;
}

QCoro::Task<std::optional<QHash<QString, QString>>> TheatreScreen::_form(QString title, QList<QStringList> fields, QString confirm)
{
    auto inputs = std::make_shared<QList<QPointer<TextField>>>();
    auto shown = guarded(this, ask(title, [this, inputs, fields](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QStringList &field = fields[i];
            if (inputs->size() <= i) {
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
    const KeepFocus keepFocus(this);
    if (m_searchField)
        m_searchField->setParent(this);
    // The panel waits here while "Loading..." stands in for the cards of its booking, and the
    // settings while another tab shows.
    for (QWidget *kept : {static_cast<QWidget *>(m_panel.data()), static_cast<QWidget *>(m_settings.data())}) {
        if (kept) {
            kept->setParent(this);
            kept->hide();
        }
    }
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
        m_settings->show();
        break;
    default:
        layout->addWidget(bookingsTab());
    }
    layout->addStretch(1);
    return view;
}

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
    gateByGrants(add, api(), Needs{.features = {QStringLiteral("theatre")}, .right = Right::Edit});
    guardedButton(add);
    layout->addWidget(row({flowRow(filters)}, {refresh, add}));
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
                       return orDash(text(b, "patient_name")) + (J(b)["patient_code"].has() ? QStringLiteral(" (") + code + QLatin1Char(')') : QString());
                   }},
            Column{.header = QStringLiteral("Procedure"), .flex = 2, .text = [](const json::object &b) { return orDash(text(b, "procedure_name")); }},
            Column{.header = QStringLiteral("Theatre"), .flex = 1, .text = [](const json::object &b) { return orDash(text(b, "theatre_name")); }},
            Column{.header = QStringLiteral("Surgeon"), .flex = 1, .text = [](const json::object &b) { return orDash(text(b, "surgeon_name")); }},
            Column{.header = QStringLiteral("Status"), .flex = 1, .text = [](const json::object &b) { return TheatreFormat::statusLabel(text(b, "status")); },
                   .kind = CellKind::Badge, .badgeColors = [](const json::object &b) { return TheatreFormat::statusColors(text(b, "status")); }},
        };
        const SharedRecords shown = m_bookings;
        RecordsTable *list = table(columns, Records(), TableOptions{.onTap = [this, shown](int index) {
                                       if (index >= 0 && size_t(index) < shown->size())
                                           openBooking(text((*shown)[size_t(index)], "id"));
                                   }});
        list->setRows(shown);
        list->setObjectName(QStringLiteral("bookings"));
        layout->addWidget(list);
    }
    return tab;
}

QWidget *TheatreScreen::theatresTab()
{
    QWidget *tab = column(10);
    tab->setObjectName(QStringLiteral("theatresTab"));
    QVBoxLayout *layout = columnOf(tab);
    QPushButton *add = guardedButton(btn(QStringLiteral("Add Theatre"), [this] { spawn(this, _addTheatre()); },
                                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    add->setObjectName(QStringLiteral("addTheatre"));
    layout->addWidget(row({hdr(QStringLiteral("Theatre Rooms"))}, {add}));
    if (m_theatres.empty()) {
        QLabel *empty = center(QStringLiteral("No theatre rooms added yet. Click \"Add Theatre\" above to create your operating theatre rooms "
                                              "(e.g. Main Theatre, Minor Theatre). Site Admins and Doctors can add theatres."));
        empty->setWordWrap(true);
        empty->setObjectName(QStringLiteral("emptyTheatres"));
        layout->addWidget(empty);
        return tab;
    }
    for (const json::object &room : m_theatres) {
        QLabel *name = kitText(text(room, "name"), TextRole::Value);
        QWidget *line = row({name}, {activeBadge(isTrue(room, "is_active"), QStringLiteral("Inactive"))});
        layout->addWidget(webCard(line, 12));
    }
    return tab;
}

QWidget *TheatreScreen::proceduresTab()
{
    QWidget *tab = column(10);
    tab->setObjectName(QStringLiteral("proceduresTab"));
    QVBoxLayout *layout = columnOf(tab);
    QPushButton *add = guardedButton(btn(QStringLiteral("Add Procedure"), [this] { spawn(this, _addProcedure()); },
                                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    add->setObjectName(QStringLiteral("addProcedure"));
    layout->addWidget(row({hdr(QStringLiteral("Procedure Catalog"))}, {add}));
    if (m_procedures.empty()) {
        QLabel *empty = center(QStringLiteral("No surgical procedures added yet for this site. Click \"Add Procedure\" above to create procedures "
                                              "(e.g. Appendectomy, C-Section, Hernia Repair)."));
        empty->setWordWrap(true);
        empty->setObjectName(QStringLiteral("emptyProcedures"));
        layout->addWidget(empty);
        return tab;
    }
    if (m_searchField->text() != m_search)
        m_searchField->setText(m_search);
    m_searchField->show();
    layout->addWidget(m_searchField, 0, Qt::AlignLeft);
    const Records shown = shownProcedures(m_procedures, m_search);
    QLabel *count = kitText(QStringLiteral("%1 of %2 procedure(s) for this site").arg(shown.size()).arg(m_procedures.size()), TextRole::Hint);
    count->setObjectName(QStringLiteral("procedureCount"));
    layout->addWidget(count);
    QList<Column> columns = {
        Column{.header = QStringLiteral("Procedure"), .flex = 3, .text = [](const json::object &p) {
                   return text(p, "name") + (J(p)["code"].has() ? QStringLiteral("  [") + text(p, "code") + QLatin1Char(']') : QString());
               }, .bold = true},
        Column{.header = QStringLiteral("Price"), .flex = 2, .text = [](const json::object &p) {
                   return Money::of(jf(p, "price")).isPositive() ? QStringLiteral("UGX ") + money(jf(p, "price")) : QString();
               }},
        Column{.header = QStringLiteral("Scope"), .flex = 1, .text = [](const json::object &p) {
                   return J(p)["site_id"].has() ? QStringLiteral("This Site") : QStringLiteral("All Sites");
               }, .kind = CellKind::Badge, .badgeColors = [](const json::object &p) {
                   const KitColors::Tone &t = J(p)["site_id"].has() ? KitColors::Tones::theatreThisSite : KitColors::Tones::theatreAllSites;
                   return QPair<QColor, QColor>(t.bg, t.fg);
               }},
        Column{.header = QStringLiteral("Status"), .flex = 1, .text = [](const json::object &p) {
                   return isTrue(p, "is_active") ? QStringLiteral("Active") : QStringLiteral("Hidden");
               }, .kind = CellKind::Badge, .badgeColors = [](const json::object &p) {
                   const KitColors::Tone &t = isTrue(p, "is_active") ? KitColors::Tones::theatreActive : KitColors::Tones::theatreInactive;
                   return QPair<QColor, QColor>(t.bg, t.fg);
               }},
    };
    RecordsTable *list = table(columns, shown);
    list->setObjectName(QStringLiteral("procedures"));
    layout->addWidget(list);
    return tab;
}

QWidget *TheatreScreen::detailView(const json::object &booking)
{
    QWidget *view = column(14);
    view->setObjectName(QStringLiteral("bookingDetail"));
    QVBoxLayout *layout = columnOf(view);
    QPushButton *back = btn(QStringLiteral("Back to Bookings"), [this] { backToBookings(); },
                            BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("back"));
    layout->addWidget(back, 0, Qt::AlignLeft);
    MessageBar *bar = messageBar(m_message, m_messageDone);
    bar->setObjectName(QStringLiteral("message"));
    layout->addWidget(bar);
    if (m_detailLoading) {
        layout->addWidget(center(QStringLiteral("Loading...")));
        layout->addStretch(1);
        return view;
    }
    const QString id = text(booking, "id");
    const QString status = text(booking, "status");

    // The booking card.
    QWidget *card = column(10);
    QVBoxLayout *c = columnOf(card);
    QLabel *title = kitText(J(booking)["procedure_name"].has() ? text(booking, "procedure_name") : QStringLiteral("Procedure"), TextRole::NameTitle);
    title->setObjectName(QStringLiteral("procedureTitle"));
    c->addWidget(row({title}, {TheatreFormat::statusBadge(status)}));
    QWidget *patient = column(0);
    {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(kitText(orDash(text(booking, "patient_name")), TextRole::Value));
        line->addWidget(kitText(QStringLiteral("(") + orDash(text(booking, "patient_code")) + QLatin1Char(')'), TextRole::Note));
        line->addStretch(1);
        columnOf(patient)->addLayout(line);
    }
    const QString duration = J(booking)["standard_duration_minutes"].has() ? text(booking, "standard_duration_minutes") : QStringLiteral("60");
    c->addWidget(flowRow({kv(QStringLiteral("Patient:"), patient),
                          kv(QStringLiteral("Surgeon:"), J(booking)["surgeon_name"].has() ? text(booking, "surgeon_name") : QStringLiteral("Not assigned")),
                          kv(QStringLiteral("Theatre:"), J(booking)["theatre_name"].has() ? text(booking, "theatre_name") : QStringLiteral("Not assigned")),
                          kv(QStringLiteral("Scheduled:"), loc(jf(booking, "scheduled_for"))),
                          kv(QStringLiteral("Duration:"), duration + QStringLiteral(" min"))}));
    if (!text(booking, "notes").isEmpty()) {
        c->addWidget(kitText(QStringLiteral("Notes:"), TextRole::Hint));
        QLabel *notes = toneBand(text(booking, "notes"), KitColors::Tones::slate);
        notes->setObjectName(QStringLiteral("bookingNotes"));
        c->addWidget(notes);
    }
    layout->addWidget(webCard(card, 16));

    // The actions card.
    QWidget *actions = column(10);
    columnOf(actions)->addWidget(hdr(QStringLiteral("Actions")));
    QList<QWidget *> buttons;
    if (status == QLatin1String("BOOKED")) {
        QPushButton *start = guardedButton(btn(QStringLiteral("Start"), [this] { spawn(this, _setStatus(QStringLiteral("IN_PROGRESS"))); },
                                               BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Clock, KitColors::white)}));
        start->setObjectName(QStringLiteral("start"));
        QPushButton *cancel = guardedButton(btn(QStringLiteral("Cancel"), [this] { spawn(this, _setStatus(QStringLiteral("CANCELLED"))); },
                                                BtnOptions{.danger = true}));
        cancel->setObjectName(QStringLiteral("cancel"));
        buttons << start << cancel;
    } else if (status == QLatin1String("IN_PROGRESS")) {
        QPushButton *complete = guardedButton(btn(QStringLiteral("Complete"), [this] { spawn(this, _setStatus(QStringLiteral("COMPLETED"))); },
                                                  BtnOptions{.primary = true}));
        complete->setObjectName(QStringLiteral("complete"));
        buttons << complete;
    }
    const Records consumables = jl(jf(booking, "consumables"));
    if (!consumables.empty()) {
        QPushButton *invoice = guardedButton(btn(QStringLiteral("Generate Invoice"), [this] { spawn(this, _invoice()); },
                                                 BtnOptions{.icon = KitIcons::icon(Icon::Wallet, KitColors::ink)}));
        invoice->setObjectName(QStringLiteral("generateInvoice"));
        buttons << invoice;
    }
    if (!buttons.isEmpty())
        columnOf(actions)->addWidget(flowRow(buttons));
    QFrame *actionsCard = webCard(actions, 16);
    actionsCard->setObjectName(QStringLiteral("actionsCard"));
    layout->addWidget(actionsCard);

    // The safety panel lives on through redraws of the same booking in the same status (its ticks,
    // team lines and note stay); another booking or status gets a new one that loads afresh.
    const QString key = QStringLiteral("safety-") + id + QLatin1Char('-') + status;
    if (!m_panel || m_panel->objectName() != key) {
        if (m_panel)
            m_panel->deleteLater();
        const QPointer<TheatreScreen> self(this);
        m_panel = new SafetyPanel(api(), id, m_role, [self] {
            if (self)
                spawn(self, self->_reloadSel());
        });
        m_panel->setObjectName(key);
    }
    layout->addWidget(m_panel);
    m_panel->show();

    layout->addWidget(consumablesCard(booking));
    layout->addStretch(1);
    return view;
}

QWidget *TheatreScreen::consumablesCard(const json::object &booking)
{
    const Records consumables = jl(jf(booking, "consumables"));
    QWidget *body = column(10);
    QVBoxLayout *layout = columnOf(body);
    QPushButton *add = guardedButton(btn(QStringLiteral("Add"), [this] { spawn(this, _addConsumable()); },
                                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    add->setObjectName(QStringLiteral("addConsumable"));
    layout->addWidget(row({hdr(QStringLiteral("Consumables (%1)").arg(consumables.size()))}, {add}));
    if (consumables.empty()) {
        QLabel *empty = center(QStringLiteral("No consumables recorded."));
        empty->setObjectName(QStringLiteral("noConsumables"));
        layout->addWidget(empty);
    } else {
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        QList<Column> columns = {
            Column{.header = QStringLiteral("Description"), .flex = 4, .text = [](const json::object &c) {
                       return text(c, "description") + (J(c)["item_name"].has() ? QStringLiteral(" (") + text(c, "item_name") + QLatin1Char(')') : QString());
                   }},
            Column{.header = QStringLiteral("Qty"), .flex = 1, .text = [](const json::object &c) { return text(c, "qty"); }, .align = right},
            Column{.header = QStringLiteral("Unit Cost"), .flex = 2, .text = [](const json::object &c) { return money(jf(c, "unit_cost")); }, .align = right},
            Column{.header = QStringLiteral("Total"), .flex = 2, .text = [](const json::object &c) { return money(jf(c, "total_cost")); }, .align = right, .bold = true},
            Column{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Remove"); }, .kind = CellKind::Button,
                   .onPress = [this](int, const json::object &c) {
                       if (!m_writing.isBusy())
                           spawn(this, _delConsumable(text(c, "id")));
                   }},
        };
        RecordsTable *list = table(columns, consumables);
        list->setObjectName(QStringLiteral("consumables"));
        list->setFitToRows(true);
        layout->addWidget(list);
        QLabel *total = kitText(QStringLiteral("Total: UGX ") + consumablesTotal(consumables), TextRole::Value);
        total->setObjectName(QStringLiteral("consumablesTotal"));
        layout->addWidget(total, 0, Qt::AlignRight);
    }
    return webCard(body, 16);
}
