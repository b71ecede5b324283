/*
 * Plans home visits for one patient and runs the worklist of visits through their states. The
 * upper part collects a moment, an address and a reason, which schedule posts together. The cards
 * below take their buttons from actionsFor, and a press leads to act, directly or after
 * cancelVisit or completeVisit has asked for text. Loads and a newly picked moment end in rebuild,
 * which makes a new view but carries the two text fields over.
 */
#include "screens/theatre/specialty_home_care.h"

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

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

} // namespace

SpecialtyHomeCare::SpecialtyHomeCare(SpecialtyScreen *page, json::object patient, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), true, parent)
{
    m_address = page->tf(WebKit::TfOptions{.width = 220});
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setParent(this);
    m_reason = page->tf(WebKit::TfOptions{.width = 220});
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setParent(this);
    rebuild();
    spawn(this, _load());
}

// The order of the labels matters: a card reports a press by its position, and the handler in
// rebuild looks the label up here again. For SCHEDULED, position 1 is "Cancel". A status not named
// here gets no buttons.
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

json::object SpecialtyHomeCare::scheduleBody(const QString &pid, const QDateTime &when, const QString &address, const QString &reason)
{
    // The moment is converted to UTC before formatting, so 09:00 picked at UTC+3 is sent with the
    // time 06:00:00.000Z.
    return json::object{{"patientId", pid.toStdString()}, {"scheduledFor", when.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                        {"address", address.toStdString()}, {"reason", reason.toStdString()}};
}

QCoro::Task<void> SpecialtyHomeCare::_load()
{
    // The request names no patient, so the list is not narrowed here to the one being scheduled;
    // that is why each card line starts with the patient's name.
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/specialty/home-visits"));
    Outcome<json::object> reply = co_await std::move(got);
    // A failed read clears the worklist instead of leaving cards whose status may be out of date.
    m_visits = reply.value ? rows(*reply.value) : Records();
    rebuild();
}

QCoro::Task<void> SpecialtyHomeCare::pickWhen()
{
    const QDate today = QDate::currentDate();
    // The picker opens on the moment already chosen, or on today. Days run from yesterday to 730
    // days ahead.
    auto picking = guarded(this, pickMoment(this, m_when ? m_when->date() : today, DayRange{today.addDays(-1), today.addDays(730)}, QTime(9, 0)));
    const std::optional<QDateTime> when = co_await std::move(picking);
    // Closing the picker without a choice keeps the earlier moment.
    if (!when)
        co_return;
    m_when = *when;
    rebuild();
}

QCoro::Task<void> SpecialtyHomeCare::schedule()
{
    if (!m_when)
        co_return;
    const json::object body = scheduleBody(m_pid, *m_when, m_address->text(), m_reason->text());
    auto writing = postAndLoad("/api/specialty/home-visits", json::value(body), QStringLiteral("Home visit scheduled"));
    co_await std::move(writing);
}

// The fields of extra are laid beside action, and one named action would replace it. Cancelling
// sends action CANCEL with a reason next to it.
QCoro::Task<void> SpecialtyHomeCare::act(QString id, QString action, json::object extra)
{
    json::object body{{"action", action.toStdString()}};
    for (const auto &entry : extra)
        body[entry.key()] = entry.value();
    auto writing = postAndLoad(ApiPath("/api/specialty/home-visits/{}/status", id), json::value(body), QStringLiteral("Updated"));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyHomeCare::cancelVisit(QString id)
{
    auto asking = guarded(this, m_page->_ask(QStringLiteral("Reason")));
    const std::optional<QString> reason = co_await std::move(asking);
    // Only a dismissed question stops the cancelling; an answer left empty still counts as given.
    if (!reason)
        co_return;
    co_await act(id, QStringLiteral("CANCEL"), json::object{{"reason", reason->toStdString()}});
}

QCoro::Task<void> SpecialtyHomeCare::completeVisit(QString id)
{
    auto first = guarded(this, m_page->_ask(QStringLiteral("Findings and care given")));
    const std::optional<QString> findings = co_await std::move(first);
    if (!findings)
        co_return;
    auto second = guarded(this, m_page->_ask(QStringLiteral("Follow-up plan")));
    const std::optional<QString> followUp = co_await std::move(second);
    // Nothing is sent until both questions are answered, so leaving the second one also drops the
    // first answer and the visit keeps its status.
    if (!followUp)
        co_return;
    co_await act(id, QStringLiteral("COMPLETE"), json::object{{"documentation", completeBody(*findings, *followUp)}});
}

void SpecialtyHomeCare::rebuild()
{
    // Taken before the long-lived fields leave the old view: moving the one typed in hands the
    // focus on, and a reply that lands mid-word must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    // The fields are taken out of the old view before it is replaced, because Qt deletes children
    // along with their parent and both must outlive every view.
    m_address->hide();
    m_address->setParent(this);
    m_reason->hide();
    m_reason->setParent(this);
    QWidget *content = column(8);
    QVBoxLayout *layout = columnOf(content);
    QPushButton *when = m_page->btn(m_when ? SpecialtyText::loc(*m_when) : QStringLiteral("Choose date and time"), [this] { spawn(this, pickWhen()); });
    when->setObjectName(QStringLiteral("when"));
    // The button depends on a chosen moment, the same condition schedule checks for itself.
    QPushButton *go = writeButton(QStringLiteral("Schedule"), [this] { spawn(this, schedule()); }, true, m_when.has_value());
    go->setObjectName(QStringLiteral("schedule"));
    layout->addWidget(flowRow({labelled(QStringLiteral("When"), when), labelled(QStringLiteral("Address"), m_address),
                               labelled(QStringLiteral("Reason"), m_reason), go}));
    // A widget that was hidden explicitly does not reappear with its new parent, so both fields
    // have to be shown again.
    m_address->show();
    m_reason->show();
    // Painted cards: a worklist of thousands of visits costs no widget each.
    CardSpec spec;
    spec.title = [](const json::object &v) { return visitLine(v); };
    spec.fitLines = true;
    spec.pills = [](const json::object &v) { return QList<Pill>{Pill{text(v, "status"), KitColors::white, KitColors::ink, true, {}}}; };
    spec.buttons = [this](const json::object &v) {
        QList<CardButton> out;
        for (const QString &label : actionsFor(text(v, "status")))
            out << CardButton{label, !writing(), label == QLatin1String("Cancel")};
        return out;
    };
    spec.onButton = [this](int, const json::object &v, int button) {
        // The labels are worked out again from the same status the buttons were drawn from, so the
        // position matches. Anything outside the list is ignored.
        const QStringList labels = actionsFor(text(v, "status"));
        if (button < 0 || button >= labels.size())
            return;
        const QString id = text(v, "id");
        const QString &label = labels.at(button);
        // The final else stands for "Cancel", so a label added to actionsFor needs its own branch
        // here or it would start a cancellation.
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
        // The height follows the cards up to 520: cards 300 high give 304, and cards 2000 high
        // give 520.
        list->setFixedHeight(std::min(list->cardsHeight() + 4, 520));
        layout->addWidget(list);
    }
    setContent(content);
}
