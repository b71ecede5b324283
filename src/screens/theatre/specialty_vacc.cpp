/*
 * Shows one patient's vaccination schedule as a list of due doses and lets a permitted user record
 * a dose as given or book an appointment for it. The constructor draws once with no schedule, then
 * starts a read that fills m_schedule and draws again. Drawing works from m_schedule alone, and
 * each button hands its own dose record to a coroutine that builds a JSON body and posts it.
 */
#include "screens/theatre/specialty_vacc.h"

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

using TheatreFormat::lineRow;

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

} // namespace

SpecialtyVacc::SpecialtyVacc(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent)
{
    rebuild();
    spawn(this, _load());
}

json::object SpecialtyVacc::giveBody(const QString &pid, const json::object &due, const QString &batch, const QDate &today)
{
    // A field absent from the dose record is still sent, as JSON null, so the body has the same
    // keys in every case.
    return json::object{{"patientId", pid.toStdString()}, {"vaccineCode", J(due)["vaccineCode"].value() ? *J(due)["vaccineCode"].value() : json::value()},
                        {"dose", J(due)["dose"].value() ? *J(due)["dose"].value() : json::value()}, {"batchNumber", batch.toStdString()},
                        {"administeredOn", today.toString(Qt::ISODate).toStdString()}};
}

// The appointment time is exactly 24 hours after now, written in UTC. With a clock two hours ahead
// of UTC, 09:30 on 1 March becomes 07:30 on 2 March with a Z suffix. Across a daylight saving
// change the local hour shifts.
json::object SpecialtyVacc::bookBody(const QString &pid, const json::object &due, const QDateTime &now)
{
    return json::object{{"patientId", pid.toStdString()}, {"vaccineCode", J(due)["vaccineCode"].value() ? *J(due)["vaccineCode"].value() : json::value()},
                        {"dose", J(due)["dose"].value() ? *J(due)["dose"].value() : json::value()},
                        {"scheduledFor", now.addSecs(24 * 3600).toUTC().toString(Qt::ISODateWithMs).toStdString()}};
}

QCoro::Task<void> SpecialtyVacc::_load()
{
    auto reading = readRecord(ApiPath("/api/specialty/vaccinations/patients/{}", m_pid));
    m_schedule = co_await std::move(reading);
    rebuild();
}

// The record is taken by value so that the coroutine owns it while suspended at the batch prompt.
QCoro::Task<void> SpecialtyVacc::give(json::object due)
{
    auto asking = guarded(this, m_page->_ask(QStringLiteral("Batch number")));
    const std::optional<QString> batch = co_await std::move(asking);
    // No answer ends the coroutine before anything is posted. An empty string is still an answer
    // and goes on.
    if (!batch)
        co_return;
    // Built after the prompt returns, so the date is the local day on which the batch number was
    // entered, even if midnight passed meanwhile.
    const json::object body = giveBody(m_pid, due, *batch, QDate::currentDate());
    auto writing = postAndLoad("/api/specialty/vaccinations", json::value(body), QStringLiteral("Dose recorded"));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyVacc::book(json::object due)
{
    const json::object body = bookBody(m_pid, due, QDateTime::currentDateTime());
    auto writing = postAndLoad("/api/specialty/vaccinations/book", json::value(body), QStringLiteral("Appointment booked with reminder"));
    co_await std::move(writing);
}

void SpecialtyVacc::rebuild()
{
    QWidget *content = column(8);
    QVBoxLayout *layout = columnOf(content);
    // Until a schedule is held, the column stays empty.
    if (m_schedule) {
        if (J(*m_schedule)["note"].has()) {
            QLabel *note = kitText(J(*m_schedule)["note"].str(), TextRole::Warn);
            note->setObjectName(QStringLiteral("note"));
            layout->addWidget(note);
        }
        for (const json::object &d : jl(jf(*m_schedule, "due"))) {
            // The three-argument form of arg substitutes in one pass, so a percent marker inside a
            // vaccine name is left as it is.
            QLabel *line = kitText(QStringLiteral("%1 dose %2 - due %3").arg(text(d, "name"), text(d, "dose"), text(d, "dueOn")), TextRole::Body);
            line->setObjectName(QStringLiteral("dueRow"));
            const QString status = text(d, "status");
            QLabel *badge = status == QLatin1String("OVERDUE") ? toneBadge(status, KitColors::Tones::flag) : webBadge(status);
            badge->setObjectName(QStringLiteral("doseState"));
            QList<QWidget *> trailing{badge};
            // A GIVEN dose keeps only its badge, as does every dose when the user cannot write.
            if (canWrite() && status != QLatin1String("GIVEN")) {
                if (!J(d)["appointmentId"].has()) {
                    // The lambda copies d, because the reference points into m_schedule, whose
                    // contents can be replaced before the click.
                    QPushButton *b = writeButton(QStringLiteral("Book appointment"), [this, d] { spawn(this, book(d)); });
                    b->setObjectName(QStringLiteral("book"));
                    trailing << b;
                } else {
                    trailing << webBadge(QStringLiteral("Booked"));
                }
                // Offered whether or not an appointment exists, so a dose can be recorded without
                // booking first.
                QPushButton *g = writeButton(QStringLiteral("Give"), [this, d] { spawn(this, give(d)); });
                g->setObjectName(QStringLiteral("give"));
                trailing << g;
            }
            layout->addWidget(lineRow(line, trailing));
        }
    }
    setContent(content);
}
