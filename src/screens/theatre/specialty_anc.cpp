/*
 * Shows one patient's pregnancy record and offers the next steps that fit its state: register,
 * book, record a contact or record a delivery. The constructor draws the tab without data and
 * starts _load, which stores the record and calls rebuild. The buttons made by rebuild spawn the
 * action coroutines, and the writing ones post through postAndLoad. Two values are shared between
 * them: m_record, the last record read, and m_lmp, a picked date that stays in the tab until a
 * pregnancy is registered with it.
 */
#include "screens/theatre/specialty_anc.h"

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

// Whole numbers are sent as integers and others as doubles: 120 goes out as the integer 120, while
// 36.5 stays 36.5. An answer that gives no number becomes null, so the key is still present in the
// body.
json::value numberOrNull(const QString &answer)
{
    const std::optional<double> n = SpecialtyText::number(answer);
    if (!n)
        return nullptr;
    // The cast to qint64 drops the fraction, so the two sides are equal only when there was none.
    if (*n == double(qint64(*n)))
        return qint64(*n);
    return *n;
}

} // namespace

// Draws once without a record, so that the tab has content while the first read is running.
SpecialtyAnc::SpecialtyAnc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent)
{
    rebuild();
    spawn(this, _load());
}

// Returns a copy, so a caller can go on using it after a reload has replaced m_record.
std::optional<json::object> SpecialtyAnc::activePregnancy(const json::object &record)
{
    for (const json::object &p : jl(jf(record, "pregnancies")))
        if (text(p, "status") == QLatin1String("ACTIVE"))
            return p;
    return std::nullopt;
}

// Any visitType other than ANTENATAL reads as postnatal. Contact 3 of an antenatal record starts
// "Antenatal contact 3 - ", followed by its scheduled date.
QString SpecialtyAnc::contactLine(const json::object &contact)
{
    const QString kind = text(contact, "visitType") == QLatin1String("ANTENATAL") ? QStringLiteral("Antenatal") : QStringLiteral("Postnatal");
    return kind + QStringLiteral(" contact ") + text(contact, "contactNumber") + QStringLiteral(" - ") + SpecialtyText::ten(jf(contact, "scheduledFor"));
}

// The tab asks for the two pressures only, so the list of danger signs goes out empty.
json::object SpecialtyAnc::attendBody(const QString &systolic, const QString &diastolic)
{
    return json::object{{"findings", json::object{{"systolic", numberOrNull(systolic)}, {"diastolic", numberOrNull(diastolic)}}},
                        {"dangerSigns", json::array()}};
}

QCoro::Task<void> SpecialtyAnc::_load()
{
    auto reading = readRecord(ApiPath("/api/specialty/anc/patients/{}", m_pid));
    // The record is replaced as a whole and the view is built again from it, so the buttons match
    // the contacts' new statuses.
    m_record = co_await std::move(reading);
    rebuild();
}

// Opens the day picker and gives the chosen day as yyyy-MM-dd, or none when no day was picked.
QCoro::Task<std::optional<QString>> SpecialtyAnc::_date(QString initial)
{
    // Only the first ten characters are read, so "2024-05-03T10:00" starts the picker on 3 May
    // 2024. An empty or unreadable text starts it on today.
    const QDate start = QDate::fromString(initial.left(10), Qt::ISODate);
    auto picking = guarded(this, pickDay(this, start.isValid() ? start : QDate::currentDate(),
                                         DayRange{QDate(2015, 1, 1), QDateTime::currentDateTime().addDays(365).date()}));
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day)
        co_return std::nullopt;
    co_return day->toString(Qt::ISODate);
}

// Changes the tab only; the date is sent when the pregnancy is registered. Leaving the picker
// without a day keeps the earlier choice.
QCoro::Task<void> SpecialtyAnc::pickLmp()
{
    auto choosing = _date(m_lmp);
    const std::optional<QString> day = co_await std::move(choosing);
    if (!day)
        co_return;
    m_lmp = *day;
    rebuild();
}

QCoro::Task<void> SpecialtyAnc::registerPregnancy()
{
    const json::object body{{"patientId", m_pid.toStdString()}, {"lmp", m_lmp.toStdString()}};
    auto writing = postAndLoad("/api/specialty/anc/pregnancies", json::value(body), QStringLiteral("Pregnancy registered with contact schedule"));
    co_await std::move(writing);
}

// The id is taken by value because the coroutine goes on after the click handler has returned, and
// a rebuild may by then have removed the button that held it.
QCoro::Task<void> SpecialtyAnc::book(QString id)
{
    auto writing = postAndLoad(ApiPath("/api/specialty/anc/visits/{}/book", id), json::value(json::object()), QStringLiteral("Appointment booked with reminder"));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyAnc::attend(QString id)
{
    auto first = guarded(this, m_page->_ask(QStringLiteral("Systolic BP")));
    const std::optional<QString> systolic = co_await std::move(first);
    // Leaving either question unanswered ends the action before anything is posted, so a contact
    // is not recorded after only the first question.
    if (!systolic)
        co_return;
    auto second = guarded(this, m_page->_ask(QStringLiteral("Diastolic BP")));
    const std::optional<QString> diastolic = co_await std::move(second);
    if (!diastolic)
        co_return;
    const json::object body = attendBody(*systolic, *diastolic);
    auto writing = postAndLoad(ApiPath("/api/specialty/anc/visits/{}/attend", id), json::value(body), QStringLiteral("Contact recorded"));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyAnc::deliver()
{
    // The pregnancy is looked up when the button is pressed, not when it was drawn, as the record
    // may have been reloaded in between.
    const std::optional<json::object> active = m_record ? activePregnancy(*m_record) : std::nullopt;
    if (!active)
        co_return;
    // Taken before the picker opens, so the delivery goes to the pregnancy that was active at the
    // press, even if m_record changes while the user chooses a day.
    const QString id = text(*active, "id");
    auto choosing = _date(QDate::currentDate().toString(Qt::ISODate));
    const std::optional<QString> day = co_await std::move(choosing);
    if (!day)
        co_return;
    const json::object body{{"deliveredOn", day->toStdString()}};
    auto writing = postAndLoad(ApiPath("/api/specialty/anc/pregnancies/{}/deliver", id), json::value(body), QStringLiteral("Delivery recorded; postnatal contacts scheduled"));
    co_await std::move(writing);
}

void SpecialtyAnc::rebuild()
{
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    // Before the first load this is an empty object, so the loops and lookups below need no
    // separate case for it.
    const json::object record = m_record.value_or(json::object());
    const std::optional<json::object> active = activePregnancy(record);
    // Registering is offered only while no pregnancy is active; the delivery button at the end
    // needs the opposite, so the two are not shown together.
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
    // The contacts do not depend on an active pregnancy, so they stay listed when there is none.
    for (const json::object &c : jl(jf(record, "visits"))) {
        QLabel *line = kitText(contactLine(c), TextRole::Body);
        line->setObjectName(QStringLiteral("contact"));
        QList<QWidget *> trailing{webBadge(text(c, "status"))};
        if (J(c)["referralAdvised"].flag())
            trailing << toneBadge(QStringLiteral("Review advised"), KitColors::Tones::red);
        // Only a SCHEDULED contact gets buttons. An appointmentId turns the booking button into a
        // badge, but the contact can be recorded with or without an appointment.
        if (canWrite() && text(c, "status") == QLatin1String("SCHEDULED")) {
            // The click handlers keep a copy of the id, because the contact itself belongs to a
            // local record that is gone when rebuild returns.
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
    if (canWrite() && active) {
        QPushButton *d = writeButton(QStringLiteral("Record delivery"), [this] { spawn(this, deliver()); });
        d->setObjectName(QStringLiteral("deliver"));
        layout->addWidget(d, 0, Qt::AlignLeft);
    }
    setContent(content);
}
