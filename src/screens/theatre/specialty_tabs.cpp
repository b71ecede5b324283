// The specialty page's tabs beyond the dental chart: antenatal and postnatal care, template
// assessments, vaccinations, reminder consent and home-care visits.
#include "screens/theatre/specialty_screen.h"

#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using TheatreFormat::labelled;
using TheatreFormat::lineRow;

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// Whole numbers go out as JSON integers, others as decimals and unreadable text as null: "120" and
// "120.0" give 120, "98.6" gives 98.6, "abc" gives null.
json::value numberOrNull(const QString &answer)
{
    const std::optional<double> n = SpecialtyText::number(answer);
    if (!n)
        return nullptr;
    // The conversion to qint64 cuts off the fraction, so the two sides are equal just for whole
    // numbers: 36.6 becomes 36 and differs.
    if (*n == double(qint64(*n)))
        return qint64(*n);
    return *n;
}

} // namespace

// ---- Antenatal and postnatal care ----------------------------------------------------------------

SpecialtyAnc::SpecialtyAnc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent)
{
    rebuild();
    spawn(this, _load());
}

// Takes the first pregnancy marked ACTIVE, in the order of the reply. The result is a copy, so
// callers may keep it while the record is replaced.
std::optional<json::object> SpecialtyAnc::activePregnancy(const json::object &record)
{
    for (const json::object &p : jl(jf(record, "pregnancies")))
        if (text(p, "status") == QLatin1String("ACTIVE"))
            return p;
    return std::nullopt;
}

// Every visitType other than ANTENATAL reads as postnatal. Contact 3 planned for
// 2025-04-02T08:00:00Z gives "Antenatal contact 3 - 2025-04-02".
QString SpecialtyAnc::contactLine(const json::object &contact)
{
    const QString kind = text(contact, "visitType") == QLatin1String("ANTENATAL") ? QStringLiteral("Antenatal") : QStringLiteral("Postnatal");
    return kind + QStringLiteral(" contact ") + text(contact, "contactNumber") + QStringLiteral(" - ") + SpecialtyText::ten(jf(contact, "scheduledFor"));
}

// "120" and "80" become the numbers 120 and 80. dangerSigns goes out as an empty list, since
// attend() asks only for the two pressures.
json::object SpecialtyAnc::attendBody(const QString &systolic, const QString &diastolic)
{
    return json::object{{"findings", json::object{{"systolic", numberOrNull(systolic)}, {"diastolic", numberOrNull(diastolic)}}},
                        {"dangerSigns", json::array()}};
}

// A failed read drops the earlier record, so contacts that could not be confirmed are no longer
// shown.
QCoro::Task<void> SpecialtyAnc::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/anc/patients/{}", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_record = std::move(*reply.value);
    else
        m_record.reset();
    rebuild();
}

QCoro::Task<std::optional<QString>> SpecialtyAnc::_date(QString initial)
{
    // `initial` may be empty, a date or a date-time; its first ten characters are tried as an ISO
    // date, and today is used when they are not one. The picker accepts days from 1 January 2015
    // to 365 days ahead.
    const QDate start = QDate::fromString(initial.left(10), Qt::ISODate);
    auto picking = guarded(this, pickDay(this, start.isValid() ? start : QDate::currentDate(),
                                         DayRange{QDate(2015, 1, 1), QDateTime::currentDateTime().addDays(365).date()}));
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day)
        co_return std::nullopt;
    // Text such as "2025-03-07", the form that the request bodies carry and that this method can
    // read back as `initial`.
    co_return day->toString(Qt::ISODate);
}

QCoro::Task<void> SpecialtyAnc::pickLmp()
{
    auto choosing = _date(m_lmp);
    const std::optional<QString> day = co_await std::move(choosing);
    if (!day)
        co_return;
    // Reached only when a day was picked, so cancelling keeps the earlier date. Nothing is sent
    // until registerPregnancy().
    m_lmp = *day;
    rebuild();
}

QCoro::Task<void> SpecialtyAnc::registerPregnancy()
{
    const QPointer<SpecialtyAnc> self(this);
    // The body is put together before the write starts and copied into the action, so picking
    // another date meanwhile does not change the request.
    const json::object body{{"patientId", m_pid.toStdString()}, {"lmp", m_lmp.toStdString()}};
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), "/api/specialty/anc/pregnancies", json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Pregnancy registered with contact schedule"));
    co_await std::move(writing);
}

// The body is an empty object, as the path already names the contact. Once the reloaded contact
// has an appointmentId, rebuild() shows "Booked" in place of the button.
QCoro::Task<void> SpecialtyAnc::book(QString id)
{
    const QPointer<SpecialtyAnc> self(this);
    auto writing = write(
        [self, id]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/anc/visits/{}/book", id), json::value(json::object()));
            co_await self->_load();
        },
        QStringLiteral("Appointment booked with reminder"));
    co_await std::move(writing);
}

// Both readings are collected before anything is sent, and stopping at either one sends nothing.
// The questions come before write(), so the tab's hold is not taken while a dialog is open.
QCoro::Task<void> SpecialtyAnc::attend(QString id)
{
    auto first = guarded(this, m_page->_ask(QStringLiteral("Systolic BP")));
    const std::optional<QString> systolic = co_await std::move(first);
    if (!systolic)
        co_return;
    auto second = guarded(this, m_page->_ask(QStringLiteral("Diastolic BP")));
    const std::optional<QString> diastolic = co_await std::move(second);
    if (!diastolic)
        co_return;
    const QPointer<SpecialtyAnc> self(this);
    const json::object body = attendBody(*systolic, *diastolic);
    auto writing = write(
        [self, id, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/anc/visits/{}/attend", id), json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Contact recorded"));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyAnc::deliver()
{
    const std::optional<json::object> active = m_record ? activePregnancy(*m_record) : std::nullopt;
    if (!active)
        co_return;
    // The id is kept from before the picker opens, so a reload during the choice does not change
    // which pregnancy the request names.
    const QString id = text(*active, "id");
    auto choosing = _date(QDate::currentDate().toString(Qt::ISODate));
    const std::optional<QString> day = co_await std::move(choosing);
    if (!day)
        co_return;
    const QPointer<SpecialtyAnc> self(this);
    const json::object body{{"deliveredOn", day->toStdString()}};
    auto writing = write(
        [self, id, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/anc/pregnancies/{}/deliver", id), json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Delivery recorded; postnatal contacts scheduled"));
    co_await std::move(writing);
}

void SpecialtyAnc::rebuild()
{
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    // An empty object stands in for a record that is not loaded, so the code below needs no
    // separate case: it finds no active pregnancy and no contacts.
    const json::object record = m_record.value_or(json::object());
    const std::optional<json::object> active = activePregnancy(record);
    // The registration row and the active pregnancy exclude each other, so the page never offers a
    // second registration beside a running one.
    if (canWrite() && !active) {
        QPushButton *lmp = m_page->btn(m_lmp.isEmpty() ? QStringLiteral("dd/mm/yyyy") : m_lmp, [this] { spawn(this, pickLmp()); });
        lmp->setObjectName(QStringLiteral("lmp"));
        QPushButton *reg = writeButton(QStringLiteral("Register pregnancy"), [this] { spawn(this, registerPregnancy()); }, true);
        reg->setObjectName(QStringLiteral("register"));
        layout->addWidget(flowRow({labelled(QStringLiteral("Last menstrual period"), lmp), reg}));
    }
    if (active) {
        QLabel *edd = kitText(QStringLiteral("Active pregnancy. Expected delivery ") + SpecialtyText::ten(jf(*active, "edd")) + QStringLiteral("."),
                              TextRole::Body);
        edd->setObjectName(QStringLiteral("edd"));
        layout->addWidget(edd);
    }
    for (const json::object &c : jl(jf(record, "visits"))) {
        QLabel *line = kitText(contactLine(c), TextRole::Body);
        line->setObjectName(QStringLiteral("contact"));
        QList<QWidget *> trailing{webBadge(text(c, "status"))};
        if (J(c)["referralAdvised"].flag())
            trailing << toneBadge(QStringLiteral("Review advised"), KitColors::Tones::red);
        // Contacts in another state show their badges alone. Recording does not depend on booking:
        // "Record" is offered whether or not there is an appointment.
        if (canWrite() && text(c, "status") == QLatin1String("SCHEDULED")) {
            const QString id = text(c, "id");
            if (!J(c)["appointmentId"].has()) {
                QPushButton *b = writeButton(QStringLiteral("Book appointment"), [this, id] { spawn(this, book(id)); });
                b->setObjectName(QStringLiteral("book"));
                trailing << b;
            } else {
                trailing << webBadge(QStringLiteral("Booked"));
            }
            QPushButton *r = writeButton(QStringLiteral("Record"), [this, id] { spawn(this, attend(id)); });
            r->setObjectName(QStringLiteral("record"));
            trailing << r;
        }
        layout->addWidget(lineRow(line, trailing));
    }
    // deliver() needs an active pregnancy for its request, so the button appears under the same
    // condition.
    if (canWrite() && active) {
        QPushButton *d = writeButton(QStringLiteral("Record delivery"), [this] { spawn(this, deliver()); });
        d->setObjectName(QStringLiteral("deliver"));
        layout->addWidget(d, 0, Qt::AlignLeft);
    }
    setContent(content);
}

// ---- Template assessments ------------------------------------------------------------------------

SpecialtyAssess::SpecialtyAssess(SpecialtyScreen *page, json::object patient, QString service, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent), m_service(std::move(service))
{
    // The first draw comes before any reply. Templates and past records are loaded separately and
    // may arrive in either order; each load redraws the tab, and one failing does not hold up the
    // other.
    rebuild();
    spawn(this, _loadTemplates());
    spawn(this, _loadRecords());
}

// Lays the typed texts over the stored ticks and choices and leaves out the empty ones. Stored
// {"smoker": true} with "weight" typed as "62" and "note" left empty gives smoker and weight, with
// no entry for note. Typed numbers stay text, so weight is "62".
json::object SpecialtyAssess::dataOf(const json::object &stored, const QList<QPair<QString, QString>> &texts)
{
    json::object data = stored;
    for (const auto &[name, typed] : texts)
        if (!typed.isEmpty())
            data[name.toStdString()] = typed.toStdString();
    return data;
}

// m_texts also holds fields made for templates shown earlier. They add nothing here, because
// choose() blanks them and dataOf() skips empty texts; both parts are needed to keep another
// template's answers out.
json::object SpecialtyAssess::data() const
{
    QList<QPair<QString, QString>> texts;
    for (const auto &[name, field] : m_texts)
        texts.append({name, field->text()});
    return dataOf(m_stored, texts);
}

QCoro::Task<void> SpecialtyAssess::_loadTemplates()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/specialty/templates", std::nullopt, Query{{QStringLiteral("specialty"), m_service}}));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    m_templates = rows(*reply.value);
    // The first template of the reply is selected, so its form shows without a choice. With no
    // templates the key is empty and selected() finds nothing.
    m_key = m_templates.empty() ? QString() : text(m_templates.front(), "key");
    rebuild();
}

QCoro::Task<void> SpecialtyAssess::_loadRecords()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/patients/{}/records", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    // Cleared only after a good reply, so a failed read keeps the records already listed. The
    // request names just the patient, which is why records of other services are sorted out here.
    m_records.clear();
    for (const json::object &r : jl(jf(*reply.value, "records")))
        if (text(r, "specialty") == m_service)
            m_records.push_back(r);
    rebuild();
}

// The pointer leads into m_templates and is valid only until that list is replaced, so it must not
// be held across an await.
const json::object *SpecialtyAssess::selected() const
{
    for (const json::object &t : m_templates)
        if (text(t, "key") == m_key)
            return &t;
    return nullptr;
}

// Everything entered for the earlier template is dropped. Without this, a field name that two
// templates share would carry its old value into the new form.
void SpecialtyAssess::choose(const QString &key)
{
    m_key = key;
    m_stored.clear();
    for (const auto &[name, field] : m_texts)
        field->setText(QString());
    rebuild();
}

// No redraw here: the control that calls this already shows the value, and later redraws read it
// back from m_stored.
void SpecialtyAssess::setStored(const QString &name, json::value value)
{
    m_stored[name.toStdString()] = std::move(value);
}

// Null means that no field of that name exists yet, and fieldControl() then makes one.
TextField *SpecialtyAssess::textField(const QString &name)
{
    for (const auto &[n, field] : m_texts)
        if (n == name)
            return field;
    return nullptr;
}

// Tick boxes and choices are made anew at each redraw and take their state from m_stored. Text and
// date fields are made once per name, kept in m_texts, and hold their own text.
QWidget *SpecialtyAssess::fieldControl(const json::object &field)
{
    const QString name = text(field, "name");
    const QString type = text(field, "type");
    const QString label = text(field, "label") + (J(field)["required"].flag() ? QStringLiteral(" *") : QString());
    if (type == QLatin1String("checkbox")) {
        auto *box = new TickBox(label);
        box->setObjectName(QStringLiteral("field:") + name);
        // Set before the signal is connected, so putting back the stored state is not recorded as
        // a new tick.
        box->setChecked(J(m_stored)[name].flag());
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { setStored(name, on); });
        return box;
    }
    if (type == QLatin1String("select")) {
        // The leading "-" entry lets a choice be taken back. Picking it stores "", which dataOf()
        // passes on, whereas a list never touched has no entry at all.
        Options options{{QString(), QStringLiteral("-")}};
        // A missing or malformed option list leaves only the "-" entry. The text of an option is
        // both its value and its label.
        for (const json::value &o : J(field)["options"].value() && J(field)["options"].isList() ? J(field)["options"].value()->get_array() : json::array())
            options.append({J(o).str(), J(o).str()});
        const QString current = J(m_stored)[name].str();
        QComboBox *choice = m_page->dd(current, options, [this, name](std::optional<QString> v) {
            setStored(name, json::value(v.value_or(QString()).toStdString()));
        });
        choice->setObjectName(QStringLiteral("field:") + name);
        return labelled(label, choice);
    }
    TextField *input = textField(name);
    if (!input) {
        const int lines = type == QLatin1String("textarea") ? 3 : 1;
        input = m_page->tf(WebKit::TfOptions{.lines = lines, .number = type == QLatin1String("number")});
        // The tab owns the field from the start; placing it in a row moves it to the view, and
        // rebuild() brings it back before that view goes.
        input->setParent(this);
        m_texts.append({name, input});
    }
    input->setObjectName(QStringLiteral("field:") + name);
    input->show();
    if (type == QLatin1String("date")) {
        // Typing is blocked, so the text can only come from the picker and not be a free-form
        // date.
        input->setReadOnly(true);
        input->setHint(QStringLiteral("Pick a date"));
        QWidget *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(input, 1);
        const QPointer<TextField> kept(input);
        QPushButton *pick = m_page->btn(QStringLiteral("📅"), [this, kept] {
            // Field and context are handed over as parameters, which are copied into the
            // coroutine's frame. Captures would live in the temporary lambda, which is gone after
            // the first suspension.
            if (kept)
                spawn(this, [](QPointer<TextField> f, QWidget *ctx) -> QCoro::Task<void> {
                    co_await pickDateInto(ctx, f.data());
                }(kept, this));
        });
        pick->setObjectName(QStringLiteral("pick:") + name);
        pick->setToolTip(QStringLiteral("Pick a date"));
        pick->setAccessibleName(QStringLiteral("Pick a date"));
        h->addWidget(pick);
        return labelled(label, row);
    }
    return labelled(label, input);
}

QCoro::Task<void> SpecialtyAssess::save()
{
    // The form is read once, before the write starts; whatever is changed while the request runs
    // is not part of it.
    const json::object body{{"patientId", m_pid.toStdString()}, {"templateKey", m_key.toStdString()}, {"data", data()}, {"status", "FINAL"}};
    const QPointer<SpecialtyAssess> self(this);
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            auto posting = self->call(QStringLiteral("POST"), "/api/specialty/records", json::value(body));
            json::object reply = co_await std::move(posting);
            // Kept for its flags, which rebuild() shows until the next successful save replaces
            // them.
            self->m_lastSave = std::move(reply);
            // Reached only when the POST succeeded. A failure throws out of the await above, so
            // the entries stay in the form for another try.
            self->m_stored.clear();
            for (const auto &[name, field] : self->m_texts)
                field->setText(QString());
            // Draws the emptied form and the flags now, because _loadRecords() returns without a
            // redraw when its read fails.
            self->rebuild();
            co_await self->_loadRecords();
        },
        QStringLiteral("Saved and finalised"));
    co_await std::move(writing);
}

void SpecialtyAssess::rebuild()
{
    // Text fields live as long as the tab: out of the old view before it goes.
    for (const auto &[name, field] : m_texts) {
        field->hide();
        field->setParent(this);
    }
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    const json::object *chosen = selected();
    // Stands outside the canWrite() block, so users who may only read see the review note as well.
    if (chosen && J(*chosen)["clinicalReview"].has()) {
        QLabel *review = kitText(QStringLiteral("Clinical review needed: ") + text(*chosen, "clinicalReview"), TextRole::Warn);
        review->setObjectName(QStringLiteral("clinicalReview"));
        review->setWordWrap(true);
        layout->addWidget(review);
    }
    // Without write permission the tab is reduced to the review note and the past records; picker,
    // fields and save button are left out.
    if (canWrite()) {
        Options templates;
        for (const json::object &t : m_templates)
            templates.append({text(t, "key"), text(t, "title")});
        QComboBox *picker = m_page->dd(m_key, templates, [this](std::optional<QString> v) { choose(v.value_or(QString())); });
        picker->setObjectName(QStringLiteral("template"));
        layout->addWidget(picker);
        if (chosen)
            for (const json::object &f : jl(jf(*chosen, "fields")))
                layout->addWidget(fieldControl(f));
        QPushButton *saveButton = writeButton(QStringLiteral("Save and finalise"), [this] { spawn(this, save()); }, true);
        saveButton->setObjectName(QStringLiteral("save"));
        layout->addWidget(saveButton, 0, Qt::AlignLeft);
    }
    // An empty flag list draws nothing, which avoids an empty amber band. Otherwise the flags
    // share one band, each on its own line.
    if (m_lastSave && J(*m_lastSave)["flags"].isList() && J(*m_lastSave)["flags"].size() > 0) {
        QStringList lines;
        for (const json::value &f : J(*m_lastSave)["flags"].value()->get_array())
            lines << J(f).str();
        QLabel *box = toneBand(lines.join(QLatin1Char('\n')), KitColors::Tones::amber);
        box->setObjectName(QStringLiteral("flags"));
        box->setWordWrap(true);
        layout->addWidget(box);
    }
    for (const json::object &r : m_records) {
        QLabel *line = kitText(text(r, "templateKey") + QStringLiteral(" - ") + SpecialtyText::loc(jf(r, "createdAt")), TextRole::Body);
        line->setObjectName(QStringLiteral("recordRow"));
        QList<QWidget *> trailing;
        if (J(r)["riskLevel"].has())
            trailing << webBadge(text(r, "riskLevel"));
        layout->addWidget(lineRow(line, trailing));
    }
    setContent(content);
}

// ---- Vaccinations --------------------------------------------------------------------------------

SpecialtyVacc::SpecialtyVacc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent)
{
    rebuild();
    spawn(this, _load());
}

// vaccineCode and dose are passed on as the JSON values the schedule gave, so a dose of 2 stays a
// number and a missing one becomes null. The day is a parameter, which keeps the method free of
// the clock.
json::object SpecialtyVacc::giveBody(const QString &pid, const json::object &due, const QString &batch, const QDate &today)
{
    return json::object{{"patientId", pid.toStdString()}, {"vaccineCode", J(due)["vaccineCode"].value() ? *J(due)["vaccineCode"].value() : json::value()},
                        {"dose", J(due)["dose"].value() ? *J(due)["dose"].value() : json::value()}, {"batchNumber", batch.toStdString()},
                        {"administeredOn", today.toString(Qt::ISODate).toStdString()}};
}

// The appointment is set 24 hours after `now` and sent in UTC: 14:05 on 7 March 2025 at UTC+1
// gives "2025-03-08T13:05:00.000Z".
json::object SpecialtyVacc::bookBody(const QString &pid, const json::object &due, const QDateTime &now)
{
    return json::object{{"patientId", pid.toStdString()}, {"vaccineCode", J(due)["vaccineCode"].value() ? *J(due)["vaccineCode"].value() : json::value()},
                        {"dose", J(due)["dose"].value() ? *J(due)["dose"].value() : json::value()},
                        {"scheduledFor", now.addSecs(24 * 3600).toUTC().toString(Qt::ISODateWithMs).toStdString()}};
}

// After a failed read the schedule is empty and rebuild() draws a card without doses.
QCoro::Task<void> SpecialtyVacc::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/vaccinations/patients/{}", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_schedule = std::move(*reply.value);
    else
        m_schedule.reset();
    rebuild();
}

// `due` is taken by value, because the redraw after the reload replaces both the schedule and the
// button that supplied it.
QCoro::Task<void> SpecialtyVacc::give(json::object due)
{
    auto asking = guarded(this, m_page->_ask(QStringLiteral("Batch number")));
    const std::optional<QString> batch = co_await std::move(asking);
    if (!batch)
        co_return;
    const QPointer<SpecialtyVacc> self(this);
    // The date is read after the batch number was entered, so it is the day of the answer and not
    // of the click.
    const json::object body = giveBody(m_pid, due, *batch, QDate::currentDate());
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), "/api/specialty/vaccinations", json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Dose recorded"));
    co_await std::move(writing);
}

// Asks nothing: the time comes from bookBody(), counted from the moment of the click.
QCoro::Task<void> SpecialtyVacc::book(json::object due)
{
    const QPointer<SpecialtyVacc> self(this);
    const json::object body = bookBody(m_pid, due, QDateTime::currentDateTime());
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), "/api/specialty/vaccinations/book", json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Appointment booked with reminder"));
    co_await std::move(writing);
}

void SpecialtyVacc::rebuild()
{
    QWidget *content = column(8);
    QVBoxLayout *layout = columnOf(content);
    if (m_schedule) {
        if (J(*m_schedule)["note"].has()) {
            QLabel *note = kitText(J(*m_schedule)["note"].str(), TextRole::Warn);
            note->setObjectName(QStringLiteral("note"));
            layout->addWidget(note);
        }
        for (const json::object &d : jl(jf(*m_schedule, "due"))) {
            QLabel *line = kitText(QStringLiteral("%1 dose %2 - due %3").arg(text(d, "name"), text(d, "dose"), text(d, "dueOn")), TextRole::Body);
            line->setObjectName(QStringLiteral("dueRow"));
            const QString status = text(d, "status");
            QLabel *badge = status == QLatin1String("OVERDUE") ? toneBadge(status, KitColors::Tones::flag) : webBadge(status);
            badge->setObjectName(QStringLiteral("doseState"));
            QList<QWidget *> trailing{badge};
            // Every status except GIVEN offers the buttons, overdue doses included. An appointment
            // replaces only the booking button; "Give" stays, so a dose can be recorded with or
            // without one.
            if (canWrite() && status != QLatin1String("GIVEN")) {
                if (!J(d)["appointmentId"].has()) {
                    QPushButton *b = writeButton(QStringLiteral("Book appointment"), [this, d] { spawn(this, book(d)); });
                    b->setObjectName(QStringLiteral("book"));
                    trailing << b;
                } else {
                    trailing << webBadge(QStringLiteral("Booked"));
                }
                QPushButton *g = writeButton(QStringLiteral("Give"), [this, d] { spawn(this, give(d)); });
                g->setObjectName(QStringLiteral("give"));
                trailing << g;
            }
            layout->addWidget(lineRow(line, trailing));
        }
    }
    setContent(content);
}

// ---- Reminder consent ----------------------------------------------------------------------------

SpecialtyConsent::SpecialtyConsent(SpecialtyScreen *page, json::object patient, QWidget *parent) : SpecialtyTab(page, std::move(patient), true, parent)
{
    // The base is told that writing is allowed; what limits the box is whether an email address is
    // on file. Nothing is visible until the first reply, as rebuild() draws no box without one.
    setObjectName(QStringLiteral("consent"));
    rebuild();
    spawn(this, _load());
}

// Only the email sentence depends on the reply; the SMS sentence is fixed text.
QString SpecialtyConsent::deliveryText(const json::object &reply)
{
    const QString first = J(reply)["channels"]["email"]["configured"].flag()
                              ? QStringLiteral("Email delivery is configured.")
                              : QStringLiteral("Email delivery is not configured, so reminders are not sent yet.");
    return first + QStringLiteral(" SMS reminders are not operational.");
}

// A failed read clears the reply and rebuild() then removes the panel, since a box without a known
// state would look like a refusal.
QCoro::Task<void> SpecialtyConsent::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}/reminder-consent", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_reply = std::move(*reply.value);
    else
        m_reply.reset();
    rebuild();
}

// `granted` is the wanted state, not the present one. The result of the write is not needed,
// because the box is drawn again from m_reply either way.
QCoro::Task<void> SpecialtyConsent::change(bool granted)
{
    const QPointer<SpecialtyConsent> self(this);
    const json::object body{{"channel", "EMAIL"}, {"granted", granted}};
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/patients/{}/reminder-consent", self->m_pid), json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Reminder consent recorded"));
    co_await std::move(writing);
    // A refused change leaves the box at the stored value.
    if (self)
        rebuild();
}

void SpecialtyConsent::rebuild()
{
    if (!m_reply) {
        if (m_content) {
            // Hidden at once and deleted later by the event loop. The pointer is cleared so that
            // the next swapView() does not get a widget that is already on its way out.
            m_content->hide();
            m_content->deleteLater();
            m_content = nullptr;
        }
        return;
    }
    const bool consent = J(*m_reply)["email"]["consent"].flag();
    const bool hasAddress = J(*m_reply)["email"]["hasAddress"].flag();
    auto *box = new TickBox(QStringLiteral("Patient agrees to appointment reminders by email"));
    box->setObjectName(QStringLiteral("emailConsent"));
    box->setChecked(consent);
    // Without an address the stored consent is still shown but cannot be changed. This comes
    // before m_writes.add(), as in writeButton(), so that the guard gives back the right state.
    box->setEnabled(hasAddress);
    m_writes.add(box);
    // The box shows what is stored: a click asks for the change and the reload shows its result.
    connect(box, &QCheckBox::clicked, this, [this, box, consent](bool wanted) {
        // By the time `clicked` arrives the box has already flipped, so it is put back first. With
        // consent stored, a click gives wanted = false: the box returns to ticked and
        // change(false) is sent. setChecked() does not emit `clicked`, so the handler does not
        // call itself, as it would with `toggled`.
        box->setChecked(consent);
        spawn(this, change(wanted));
    });
    QList<QWidget *> parts{box};
    if (!hasAddress) {
        QLabel *none = kitText(QStringLiteral("No email address on file."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noAddress"));
        parts << none;
    }
    QLabel *delivery = kitText(deliveryText(*m_reply), TextRole::Hint);
    delivery->setObjectName(QStringLiteral("delivery"));
    delivery->setWordWrap(true);
    parts << delivery;
    QWidget *row = flowRow(parts);
    const KeepFocus keepFocus(this);
    // Swapped in directly and not through setContent(), so the row stands without a card around
    // it.
    m_content = swapView(m_layout, m_content, row);
}

// ---- Home-care visits ----------------------------------------------------------------------------

SpecialtyHomeCare::SpecialtyHomeCare(SpecialtyScreen *page, json::object patient, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), true, parent)
{
    // Both fields must exist before rebuild(), which moves them without a null check. They belong
    // to the tab, so their text survives the redraws that every write and load causes.
    m_address = page->tf(WebKit::TfOptions{.width = 220});
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setParent(this);
    m_reason = page->tf(WebKit::TfOptions{.width = 220});
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setParent(this);
    rebuild();
    spawn(this, _load());
}

// A visit can be called off until the carer has arrived; after that it can only be completed. Any
// other status has no buttons. The order of the labels matters, as a pressed button is reported by
// its position in this list.
QStringList SpecialtyHomeCare::actionsFor(const QString &status)
{
    if (status == QLatin1String("SCHEDULED"))
        return {QStringLiteral("Start"), QStringLiteral("Cancel")};
    if (status == QLatin1String("EN_ROUTE"))
        return {QStringLiteral("Arrived"), QStringLiteral("Cancel")};
    if (status == QLatin1String("ARRIVED"))
        return {QStringLiteral("Complete")};
    return {};
}

// Reads like "name - 3/7/2025, 2:05 PM - address (unassigned)". One arg() call fills all places,
// so a percent sign in an address is not taken for a place holder.
QString SpecialtyHomeCare::visitLine(const json::object &visit)
{
    const QString who = J(visit)["assignedName"].has() ? QStringLiteral("(") + text(visit, "assignedName") + QStringLiteral(")")
                                                       : QStringLiteral("(unassigned)");
    return QStringLiteral("%1 - %2 - %3 %4").arg(text(visit, "patientName"), SpecialtyText::loc(jf(visit, "scheduledFor")), text(visit, "address"), who);
}

json::object SpecialtyHomeCare::completeBody(const QString &findings, const QString &followUp)
{
    const std::string f = findings.toStdString();
    return json::object{{"vitals", f}, {"findings", f}, {"careGiven", f}, {"followUp", followUp.toStdString()}};
}

// The local time that was picked goes out in UTC: 09:00 at UTC+2 is sent as 07:00 with a "Z".
json::object SpecialtyHomeCare::scheduleBody(const QString &pid, const QDateTime &when, const QString &address, const QString &reason)
{
    return json::object{{"patientId", pid.toStdString()}, {"scheduledFor", when.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                        {"address", address.toStdString()}, {"reason", reason.toStdString()}};
}

// The request names no patient, which is why each line of the list starts with the patient's name.
// A failed read empties the list.
QCoro::Task<void> SpecialtyHomeCare::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/specialty/home-visits"));
    Outcome<json::object> reply = co_await std::move(got);
    m_visits = reply.value ? rows(*reply.value) : Records();
    rebuild();
}

// Day and time are asked for one after the other, and m_when changes only when both were given;
// cancelling the second keeps the earlier moment. Days run from yesterday to 730 days ahead.
QCoro::Task<void> SpecialtyHomeCare::pickWhen()
{
    const QDate today = QDate::currentDate();
    auto picking = guarded(this, pickDay(this, m_when ? m_when->date() : today, DayRange{today.addDays(-1), today.addDays(730)}));
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day)
        co_return;
    // The time picker opens at 09:00 each time, while the day picker opens at the day chosen
    // before.
    auto timing = guarded(this, pickTime(this, QTime(9, 0)));
    const std::optional<QTime> time = co_await std::move(timing);
    if (!time)
        co_return;
    m_when = QDateTime(*day, *time);
    rebuild();
}

QCoro::Task<void> SpecialtyHomeCare::schedule()
{
    // rebuild() keeps the button disabled until a time is chosen; this test covers direct calls,
    // since m_when is dereferenced below.
    if (!m_when)
        co_return;
    const QPointer<SpecialtyHomeCare> self(this);
    const json::object body = scheduleBody(m_pid, *m_when, m_address->text(), m_reason->text());
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), "/api/specialty/home-visits", json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Home visit scheduled"));
    co_await std::move(writing);
}

// START and ARRIVE send the action alone, CANCEL adds a reason and COMPLETE a documentation
// object. Entries of `extra` are written after the action, so it must not hold a key named
// "action".
QCoro::Task<void> SpecialtyHomeCare::act(QString id, QString action, json::object extra)
{
    json::object body{{"action", action.toStdString()}};
    for (const auto &entry : extra)
        body[entry.key()] = entry.value();
    const QPointer<SpecialtyHomeCare> self(this);
    auto writing = write(
        [self, id, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/home-visits/{}/status", id), json::value(body));
            co_await self->_load();
        },
        QStringLiteral("Updated"));
    co_await std::move(writing);
}

// A cancellation needs a reason: without an answer the visit is left as it is. The hold is taken
// inside act(), after the dialog has closed.
QCoro::Task<void> SpecialtyHomeCare::cancelVisit(QString id)
{
    auto asking = guarded(this, m_page->_ask(QStringLiteral("Reason")));
    const std::optional<QString> reason = co_await std::move(asking);
    if (!reason)
        co_return;
    co_await act(id, QStringLiteral("CANCEL"), json::object{{"reason", reason->toStdString()}});
}

// Both answers are needed before the visit is completed. The text goes out nested under
// "documentation", beside the action that act() adds.
QCoro::Task<void> SpecialtyHomeCare::completeVisit(QString id)
{
    auto first = guarded(this, m_page->_ask(QStringLiteral("Findings and care given")));
    const std::optional<QString> findings = co_await std::move(first);
    if (!findings)
        co_return;
    auto second = guarded(this, m_page->_ask(QStringLiteral("Follow-up plan")));
    const std::optional<QString> followUp = co_await std::move(second);
    if (!followUp)
        co_return;
    co_await act(id, QStringLiteral("COMPLETE"), json::object{{"documentation", completeBody(*findings, *followUp)}});
}

void SpecialtyHomeCare::rebuild()
{
    // The fields are in the old view, which setContent() replaces at the end, so they are moved
    // back to the tab first and keep their text.
    m_address->hide();
    m_address->setParent(this);
    m_reason->hide();
    m_reason->setParent(this);
    QWidget *content = column(8);
    QVBoxLayout *layout = columnOf(content);
    QPushButton *when = m_page->btn(m_when ? SpecialtyText::loc(*m_when) : QStringLiteral("Choose date and time"), [this] { spawn(this, pickWhen()); });
    when->setObjectName(QStringLiteral("when"));
    // Disabled until pickWhen() has set a time, because schedule() does nothing without one.
    QPushButton *go = writeButton(QStringLiteral("Schedule"), [this] { spawn(this, schedule()); }, true, m_when.has_value());
    go->setObjectName(QStringLiteral("schedule"));
    layout->addWidget(flowRow({labelled(QStringLiteral("When"), when), labelled(QStringLiteral("Address"), m_address),
                               labelled(QStringLiteral("Reason"), m_reason), go}));
    m_address->show();
    m_reason->show();
    // Painted cards: a worklist of thousands of visits costs no widget each.
    CardSpec spec;
    spec.title = [](const json::object &v) { return visitLine(v); };
    spec.fitLines = true;
    spec.pills = [](const json::object &v) { return QList<Pill>{Pill{text(v, "status"), KitColors::white, KitColors::ink, true, {}}}; };
    spec.buttons = [this](const json::object &v) {
        QList<CardButton> out;
        // Painted buttons are not widgets, so the guard cannot disable them. They take their state
        // from writing(), and writingChanged() redraws the list when a write starts and when it
        // ends.
        for (const QString &label : actionsFor(text(v, "status")))
            out << CardButton{label, !writing(), label == QLatin1String("Cancel")};
        return out;
    };
    spec.onButton = [this](int, const json::object &v, int button) {
        // The labels are worked out again from the visit's status, which gives the same order as
        // spec.buttons. For an ARRIVED visit button 0 is "Complete", and any other index is
        // ignored.
        const QStringList labels = actionsFor(text(v, "status"));
        if (button < 0 || button >= labels.size())
            return;
        const QString id = text(v, "id");
        const QString &label = labels.at(button);
        if (label == QLatin1String("Start"))
            spawn(this, act(id, QStringLiteral("START")));
        else if (label == QLatin1String("Arrived"))
            spawn(this, act(id, QStringLiteral("ARRIVE")));
        else if (label == QLatin1String("Complete"))
            spawn(this, completeVisit(id));
        else
            spawn(this, cancelVisit(id));
    };
    if (!m_visits.empty()) {
        auto *list = new CardList(spec, m_visits);
        list->setObjectName(QStringLiteral("homeVisits"));
        // As high as its cards plus 4, up to 520: cards of 300 give 304, cards of 900 give 520.
        // Without a limit a long worklist would stretch the page.
        list->setFixedHeight(std::min(list->cardsHeight() + 4, 520));
        layout->addWidget(list);
    }
    setContent(content);
}
