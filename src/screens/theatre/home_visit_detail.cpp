/*
 * Shows one home-visit request and runs the action chosen on it. rebuild() draws the whole view
 * from the members: with m_mode empty it offers the action buttons, otherwise it adds panel() for
 * that mode. A button goes through openMode(), which readies the inputs; confirm() turns them into
 * a JSON body, and _act() posts it, reloads the page and reads the record again. The setters
 * change one member and redraw, so choices live in members and not in the drawn widgets. Typed
 * text is the exception: its two fields are made once and moved from view to view.
 */
#include "screens/theatre/home_visit_detail.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/grant_gate.h"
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
bool has(const json::object &record, const char *key) { return J(record)[key].has(); }

// "<b>Label</b>: value", the value as plain text.
QLabel *labelledLine(const QString &label, const QString &value, const QString &name)
{
    // Both parts are escaped because the label is set to rich text: an angle bracket or ampersand
    // in a reason would otherwise be read as markup. The two-argument arg() fills both places in
    // one pass, so a value that itself holds %1 or %2 is shown as it is.
    QLabel *l = kitText(QStringLiteral("<b>%1</b>: %2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()), TextRole::Body);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setObjectName(name);
    return l;
}

} // namespace

// ---- Request detail --------------------------------------------------------------------------------

HomeVisitDetail::HomeVisitDetail(HomeVisitsScreen *page, json::object record, QWidget *parent)
    : QWidget(parent), m_page(page), m_record(std::move(record)), m_id(text(m_record, "id"))
{
    // The initialiser list takes m_id from m_record, since the parameter has been moved from by
    // then. That works because the class declares m_record before m_id, and members are
    // initialised in declaration order.
    setObjectName(QStringLiteral("requestDetail"));
    // The two fields are made once and reused by every rebuild, hidden until a panel takes them
    // in. Making them in panel() would lose the typed text at each redraw.
    m_reason = new CountedField(300, 3, this);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->hide();
    // The reason is checked at every keystroke: the confirm button follows it.
    connect(m_reason, &CountedField::textChanged, this, [this] {
        // m_confirm is a QPointer, so it reads as null before the first panel and after its button
        // is deleted. Updating just the button spares a full rebuild at each keystroke.
        if (m_confirm)
            m_confirm->setEnabled(confirmEnabled());
    });
    m_note = new CountedField(200, 1, this);
    m_note->setObjectName(QStringLiteral("paymentNote"));
    m_note->field()->setHint(QStringLiteral("e.g. Cash at the door"));
    m_note->hide();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Comes last, because rebuild() uses both fields and m_layout.
    rebuild();
}

// Derives the buttons from the record alone. REQUESTED gives accept and decline; ACCEPTED with the
// visit still SCHEDULED gives the time and cancel buttons plus the payment note; COMPLETED gives
// the payment note; other states give an empty list. rebuild() matches these labels by their text
// to find the mode, so a label changed here must be changed there too: one it doesn't recognise
// opens the payment panel.
QStringList HomeVisitDetail::buttonsFor(const json::object &r)
{
    const QString status = text(r, "status");
    QStringList out;
    if (status == QLatin1String("REQUESTED"))
        out << QStringLiteral("Accept and schedule") << QStringLiteral("Decline");
    if (status == QLatin1String("ACCEPTED") && text(r, "visitStatus") == QLatin1String("SCHEDULED")) {
        out << QStringLiteral("Change time");
        // Refusing a new time makes sense only while the patient has asked for one. Such a visit
        // offers four buttons: change time, keep current time, cancel visit and payment note.
        if (has(r, "rescheduleRequestedFor"))
            out << QStringLiteral("Keep current time");
        out << QStringLiteral("Cancel visit");
    }
    // Outside the SCHEDULED test, so the payment can still be noted when the visit itself can no
    // longer be moved or cancelled here.
    if (status == QLatin1String("ACCEPTED") || status == QLatin1String("COMPLETED"))
        out << QStringLiteral("Payment note");
    return out;
}

TextField *HomeVisitDetail::reasonInput() const { return m_reason->field(); }

// Sets up the inputs of the chosen mode before the redraw, so that a draft left from an earlier
// panel isn't carried into this one. The mode string is also the last part of the path that _act()
// posts to, so it must match the server's action name.
void HomeVisitDetail::openMode(const QString &mode)
{
    m_mode = mode;
    if (mode == QLatin1String("accept")) {
        // With both choices emptied, Confirm starts disabled. The clinicians are asked for on each
        // opening, and loadClinicians() redraws the panel when the reply is in.
        m_time.reset();
        m_clinician.reset();
        spawn(this, loadClinicians());
    } else if (mode == QLatin1String("decline") || mode == QLatin1String("cancel") || mode == QLatin1String("decline-reschedule")) {
        // The signal is blocked because the rebuild below makes a new Confirm button and works out
        // its state anyway.
        const QSignalBlocker quiet(m_reason);
        m_reason->setText(QString());
    } else if (mode == QLatin1String("reschedule")) {
        // Starts from the time the patient asked for, if there is one, and from the current visit
        // time otherwise. Confirming without touching the picker therefore agrees to the patient's
        // wish.
        const json::value *from = has(m_record, "rescheduleRequestedFor") ? jf(m_record, "rescheduleRequestedFor") : jf(m_record, "scheduledFor");
        const std::optional<QDateTime> at = HomeVisitText::moment(jtext(from));
        // m_time is held in local time, as the picker and the button label use it, and goes back
        // through utcText() on sending. On a machine at UTC+3, a visit at 07:00 UTC is held as
        // 10:00. A time that can't be read leaves m_time unset and Confirm disabled.
        m_time = at ? std::optional(at->toLocalTime()) : std::nullopt;
    } else if (mode == QLatin1String("payment")) {
        // An absent state reads as not collected: an empty choice would be sent as it is.
        m_paymentState = has(m_record, "paymentState") ? text(m_record, "paymentState") : QStringLiteral("NOT_COLLECTED");
        m_note->setText(has(m_record, "paymentNote") ? text(m_record, "paymentNote") : QString());
    }
    rebuild();
}

void HomeVisitDetail::setTime(const QDateTime &local)
{
    m_time = local;
    rebuild();
}

void HomeVisitDetail::setClinician(const QString &id)
{
    // An empty id means no choice. Stored as a null optional, it keeps confirmEnabled() false
    // instead of letting an empty assignedUserId be sent.
    m_clinician = id.isEmpty() ? std::nullopt : std::optional(id);
    rebuild();
}

void HomeVisitDetail::setPaymentState(const QString &state)
{
    m_paymentState = state;
    rebuild();
}

// Fetches the clinicians offered for this request. A failure leaves the earlier list in place and
// sets m_error; both outcomes end in a redraw, which fills the drop-down or shows the error.
QCoro::Task<void> HomeVisitDetail::loadClinicians()
{
    auto got = outcome(this, m_page->_call(ApiPath("/api/home-visit-requests/{}/clinicians", m_id)));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_clinicians = jl(jf(*reply.value, "clinicians"));
    else
        m_error = failureText(reply.failure);
    rebuild();
}

// Lets the user pick a day and time, then stores it through setTime(), which redraws the panel. A
// dismissed picker gives no value and leaves m_time as it was.
QCoro::Task<void> HomeVisitDetail::pick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A past choice (an old visit time) opens on the first day that can be chosen.
    const QDate start = m_time ? m_time->date() : now.date();
    // Seconds are dropped, so 14:30:45 opens as 14:30. With no earlier choice the picker opens at
    // 09:00 today. The range passed below runs from the day it was 24 hours ago to 365 days ahead.
    const QTime startTime = m_time ? QTime(m_time->time().hour(), m_time->time().minute()) : QTime(9, 0);
    auto picking = guarded(this, pickMoment(this, start, DayRange{now.addSecs(-24 * 3600).date(), now.addDays(365).date()}, startTime));
    const std::optional<QDateTime> when = co_await std::move(picking);
    if (!when)
        co_return;
    setTime(*when);
}

// The arguments are taken by value because a coroutine outlives the call that starts it. That
// matters for action: confirm() passes m_mode, which is cleared below while this is still running.
QCoro::Task<void> HomeVisitDetail::_act(QString message, QString action, json::object body)
{
    if (m_busy || !m_page)
        co_return;
    // Set before the first wait, so a second call returns at once. The redraw then shows Confirm
    // disabled. m_busy stays set through the reload and the re-read, not just the POST.
    m_busy = true;
    // An old error stays on screen until the next action starts; opening or leaving a panel
    // doesn't clear it.
    m_error.reset();
    rebuild();
    const QPointer<HomeVisitsScreen> page = m_page;
    auto posting = outcome(this, page->_call(ApiPath("/api/home-visit-requests/{}/{}", m_id, action), QStringLiteral("POST"), json::value(body)));
    Outcome<json::object> posted = co_await std::move(posting);
    // On failure m_mode is kept, so the panel stays open under the error with its inputs intact,
    // and the user can confirm again.
    if (!posted.value) {
        m_error = failureText(posted.failure);
        m_busy = false;
        rebuild();
        co_return;
    }
    // The action is done: the panel closes and says so, whatever the reads after it give.
    m_mode.clear();
    emit done(message);
    if (page) {
        auto reloading = guarded(this, page->_load());
        co_await std::move(reloading);
    }
    auto reading = outcome(this, m_page->_call(ApiPath("/api/home-visit-requests/{}", m_id)));
    Outcome<json::object> reread = co_await std::move(reading);
    // A failed re-read leaves the old record on screen with an error beside it. The action has
    // still been carried out, as done() was already sent.
    if (reread.value)
        m_record = std::move(*reread.value);
    else
        m_error = failureText(reread.failure);
    m_busy = false;
    rebuild();
}

// Builds the body that belongs to the mode and hands it to _act(). The check comes first because
// the method is public and the branches below dereference m_time and m_clinician, which
// confirmEnabled() guarantees to be set for the modes that use them.
QCoro::Task<void> HomeVisitDetail::confirm()
{
    if (!confirmEnabled())
        co_return;
    if (m_mode == QLatin1String("accept")) {
        co_await _act(QStringLiteral("Visit scheduled"), m_mode,
                      json::object{{"scheduledFor", HomeVisitText::utcText(*m_time).toStdString()}, {"assignedUserId", m_clinician->toStdString()}});
    } else if (m_mode == QLatin1String("reschedule")) {
        co_await _act(QStringLiteral("Time changed"), m_mode, json::object{{"scheduledFor", HomeVisitText::utcText(*m_time).toStdString()}});
    } else if (m_mode == QLatin1String("payment")) {
        co_await _act(QStringLiteral("Saved"), m_mode,
                      json::object{{"paymentState", m_paymentState.toStdString()}, {"paymentNote", m_note->text().toStdString()}});
    } else {
        // Shared by decline, cancel and decline-reschedule, which differ only in the action name
        // taken from m_mode.
        co_await _act(QStringLiteral("Done"), m_mode, json::object{{"reason", m_reason->text().toStdString()}});
    }
}

// Decides both the state of the Confirm button and whether confirm() goes ahead, so the two can't
// disagree. Payment has no condition of its own, because its state always has a value and the note
// may be empty.
bool HomeVisitDetail::confirmEnabled() const
{
    if (m_busy)
        return false;
    if (m_mode == QLatin1String("accept"))
        return m_time.has_value() && m_clinician.has_value();
    if (m_mode == QLatin1String("reschedule"))
        return m_time.has_value();
    if (m_mode == QLatin1String("payment"))
        return true;
    // Surrounding spaces don't count: two letters with spaces around them are refused, three
    // letters pass. The text is sent as typed, not trimmed.
    return m_reason->text().trimmed().size() >= 3;
}

// Builds the inputs and the Back and Confirm row for the current mode. It is called by rebuild()
// when m_mode is set, after the two lasting fields have been taken out of the old view.
QWidget *HomeVisitDetail::panel()
{
    QWidget *box = column(8);
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitRule());
    auto timeButton = [this] {
        QString shown = QStringLiteral("Choose date and time");
        if (m_time) {
            // fmt() takes a pointer to a JSON value, so the time is written into a temporary one.
            // The result is a string of its own and outlives it.
            const json::value iso(m_time->toString(Qt::ISODateWithMs).toStdString());
            shown = HomeVisitText::fmt(&iso);
        }
        QPushButton *b = m_page->btn(QStringLiteral("📅 ") + shown, [this] { spawn(this, pick()); });
        b->setObjectName(QStringLiteral("chooseTime"));
        return b;
    };
    QString confirmLabel = QStringLiteral("Confirm");
    bool danger = false;
    if (m_mode == QLatin1String("accept")) {
        layout->addWidget(labelled(QStringLiteral("Visit date and time"), timeButton()));
        Options clinicians;
        // The id is the value and the rest is the shown text: a role of NURSE appears after the
        // name as "(nurse)".
        for (const json::object &c : m_clinicians)
            clinicians.append({text(c, "id"), text(c, "name") + QStringLiteral(" (") + text(c, "role").toLower() + QStringLiteral(")")});
        QComboBox *who = m_page->dd(m_clinician.value_or(QString()), clinicians, [this](std::optional<QString> v) { setClinician(v.value_or(QString())); });
        who->setObjectName(QStringLiteral("clinician"));
        who->setPlaceholderText(QStringLiteral("Choose a clinician"));
        layout->addWidget(labelled(QStringLiteral("Clinician"), who));
        if (m_clinicians.empty()) {
            QLabel *none = kitText(QStringLiteral("No eligible clinician is available."), TextRole::Error);
            none->setObjectName(QStringLiteral("noClinician"));
            layout->addWidget(none);
        }
        confirmLabel = QStringLiteral("Confirm visit");
    } else if (m_mode == QLatin1String("reschedule")) {
        layout->addWidget(labelled(QStringLiteral("New date and time"), timeButton()));
        confirmLabel = QStringLiteral("Save new time");
    } else if (m_mode == QLatin1String("payment")) {
        QLabel *own = kitText(QStringLiteral("This is your own note. Nothing is charged online."), TextRole::Hint);
        own->setWordWrap(true);
        layout->addWidget(own);
        QComboBox *state = m_page->dd(m_paymentState,
                                      {{QStringLiteral("NOT_COLLECTED"), QStringLiteral("Not collected")},
                                       {QStringLiteral("COLLECTED"), QStringLiteral("Collected")},
                                       {QStringLiteral("WAIVED"), QStringLiteral("Waived")}},
                                      [this](std::optional<QString> v) {
                                          // No selection keeps the earlier state, so the state
                                          // that is sent can't become empty through the drop-down.
                                          if (v)
                                              setPaymentState(*v);
                                      });
        state->setObjectName(QStringLiteral("paymentState"));
        layout->addWidget(state);
        layout->addWidget(m_note);
        // Adding the field to the layout is not enough: rebuild() hid it explicitly, and Qt keeps
        // such a widget hidden until show() is called.
        m_note->show();
        confirmLabel = QStringLiteral("Save");
    } else {
        // The remaining modes are decline, cancel and decline-reschedule. They all need a reason,
        // and their Confirm button gets the danger style in place of the primary one.
        layout->addWidget(kitText(m_mode == QLatin1String("decline-reschedule") ? QStringLiteral("Reason for keeping the current time")
                                                                                 : QStringLiteral("Reason (the patient will see this)"),
                                  TextRole::Value));
        layout->addWidget(m_reason);
        m_reason->show();
        danger = true;
    }
    QPushButton *back = m_page->btn(QStringLiteral("Back"), [this] {
        // Leaves the inputs alone, since openMode() sets them afresh for whichever panel is opened
        // next.
        m_mode.clear();
        rebuild();
    });
    back->setObjectName(QStringLiteral("back"));
    QPushButton *ok = m_page->btn(confirmLabel, [this] { spawn(this, confirm()); }, WebKit::BtnOptions{.primary = !danger, .danger = danger});
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setEnabled(confirmEnabled());
    // Kept so that typing a reason can switch the button on or off. A new time, clinician or
    // payment state goes through rebuild() and gets a new button.
    m_confirm = ok;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(back);
    h->addWidget(ok);
    layout->addWidget(row);
    return box;
}

// Draws everything anew from the members and swaps it in for the old view. Whatever changes a
// member that is shown here must call it afterwards.
void HomeVisitDetail::rebuild()
{
    // Made before any widget is moved and alive until the function returns, so it spans the whole
    // swap.
    const KeepFocus keepFocus(this);
    // Qt deletes children together with their parent. The two fields must therefore be back under
    // this widget before the old view is replaced, or they could go with it.
    for (CountedField *kept : {m_reason, m_note}) {
        kept->hide();
        kept->setParent(this);
    }
    QWidget *content = column(8);
    QVBoxLayout *layout = columnOf(content);
    const json::object &r = m_record;
    QLabel *sub = kitText(HomeVisitText::label(text(r, "status")) + QStringLiteral(" · ") + text(r, "locality") + QStringLiteral(" · wants ")
                              + HomeVisitText::fmtDate(jf(r, "preferredDate")) + QStringLiteral(" (") + text(r, "preferredWindow").toLower()
                              + QStringLiteral(")"),
                          TextRole::Hint);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    layout->addWidget(sub);
    const json::object &p = J(r)["patient"].object();
    QString name = text(p, "firstName");
    if (has(p, "lastName"))
        name += QLatin1Char(' ') + text(p, "lastName");
    layout->addWidget(labelledLine(QStringLiteral("Patient"), name, QStringLiteral("patient")));
    // The record's own flag decides this, not the request's status. Once released, a missing phone
    // or address shows a dash, while a missing date of birth leaves its line out.
    if (J(p)["detailsReleased"].flag()) {
        layout->addWidget(labelledLine(QStringLiteral("Phone"), has(p, "phone") ? text(p, "phone") : QStringLiteral("—"), QStringLiteral("phone")));
        layout->addWidget(labelledLine(QStringLiteral("Address"), has(p, "address") ? text(p, "address") : QStringLiteral("—"), QStringLiteral("address")));
        if (has(p, "dateOfBirth"))
            layout->addWidget(labelledLine(QStringLiteral("Date of birth"), HomeVisitText::fmtDate(jf(p, "dateOfBirth")), QStringLiteral("dateOfBirth")));
    } else {
        QLabel *held = kitText(QStringLiteral("Address, phone and surname are shown once you accept the request."), TextRole::Hint);
        held->setObjectName(QStringLiteral("detailsHeld"));
        held->setWordWrap(true);
        layout->addWidget(held);
    }
    if (has(r, "reason"))
        layout->addWidget(labelledLine(QStringLiteral("Reason"), text(r, "reason"), QStringLiteral("requestReason")));
    QString fee = HomeVisitText::fee(r) + QStringLiteral(" · payment: ") + HomeVisitText::words(text(r, "paymentState"));
    if (has(r, "paymentNote"))
        fee += QStringLiteral(" (") + text(r, "paymentNote") + QStringLiteral(")");
    layout->addWidget(labelledLine(QStringLiteral("Fee"), fee, QStringLiteral("fee")));
    if (has(r, "scheduledFor")) {
        QString when = HomeVisitText::fmt(jf(r, "scheduledFor")) + QStringLiteral(" with ") + (has(r, "assignedName") ? text(r, "assignedName") : QStringLiteral("—"));
        if (has(r, "visitStatus"))
            when += QStringLiteral(" · visit ") + HomeVisitText::words(text(r, "visitStatus"));
        layout->addWidget(labelledLine(QStringLiteral("Scheduled"), when, QStringLiteral("scheduled")));
    }
    if (has(r, "rescheduleRequestedFor")) {
        QString ask = QStringLiteral("Patient asks to move to ") + HomeVisitText::fmt(jf(r, "rescheduleRequestedFor"));
        if (has(r, "rescheduleNote"))
            ask += QStringLiteral(": ") + text(r, "rescheduleNote");
        QLabel *line = toneBand(ask, KitColors::Tones::purple);
        line->setObjectName(QStringLiteral("changeAsked"));
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    if (has(r, "declineReason"))
        layout->addWidget(labelledLine(QStringLiteral("Declined"), text(r, "declineReason"), QStringLiteral("declined")));
    if (has(r, "cancelReason"))
        layout->addWidget(labelledLine(QStringLiteral("Cancelled"), text(r, "cancelReason"), QStringLiteral("cancelled")));
    if (has(r, "outcome"))
        layout->addWidget(labelledLine(QStringLiteral("Outcome"), text(r, "outcome"), QStringLiteral("outcome")));
    // Stands above both the buttons and the panel, so a failed action and a failed re-read are
    // shown in the same place.
    if (m_error) {
        QLabel *error = kitText(*m_error, TextRole::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        layout->addWidget(error);
    }
    if (m_mode.isEmpty()) {
        const QStringList buttons = buttonsFor(r);
        if (!buttons.isEmpty()) {
            QList<QWidget *> row;
            for (const QString &label : buttons) {
                // Declared inside the loop and captured by value below, so each button keeps its
                // own mode after the loop ends.
                QString mode;
                if (label == QLatin1String("Accept and schedule"))
                    mode = QStringLiteral("accept");
                else if (label == QLatin1String("Decline"))
                    mode = QStringLiteral("decline");
                else if (label == QLatin1String("Change time"))
                    mode = QStringLiteral("reschedule");
                else if (label == QLatin1String("Keep current time"))
                    mode = QStringLiteral("decline-reschedule");
                else if (label == QLatin1String("Cancel visit"))
                    mode = QStringLiteral("cancel");
                else
                    mode = QStringLiteral("payment");
                QPushButton *b = m_page->btn(label, [this, mode] { openMode(mode); },
                                             WebKit::BtnOptions{.primary = label == QLatin1String("Accept and schedule")});
                b->setObjectName(QStringLiteral("mode:") + mode);
                // Every action button asks for the Edit right on the home-visits feature.
                gateByGrants(b, m_page->api(), Needs{.features = {QStringLiteral("home-visits")}, .right = Right::Edit});
                row << b;
            }
            layout->addWidget(flowRow(row));
        }
        if (text(r, "status") == QLatin1String("ACCEPTED")) {
            QLabel *note = kitText(QStringLiteral("The assigned clinician travels, arrives and completes the visit (with documentation) in "
                                                  "Specialty care → Home visits."),
                                   TextRole::Hint);
            note->setObjectName(QStringLiteral("whereCompleted"));
            note->setWordWrap(true);
            layout->addWidget(note);
        }
    } else {
        layout->addWidget(panel());
    }
    const Records history = jl(jf(r, "history"));
    if (!history.empty()) {
        layout->addWidget(kitText(QStringLiteral("History"), TextRole::Value));
        for (const json::object &h : history) {
            QLabel *line = kitText(HomeVisitText::fmt(jf(h, "at")) + QStringLiteral(" · ") + HomeVisitText::words(text(h, "type")), TextRole::Note);
            line->setObjectName(QStringLiteral("historyRow"));
            layout->addWidget(line);
        }
    }
    // The new view is remembered so that the next rebuild can replace it in turn.
    m_content = swapView(m_layout, m_content, content);
}
