/*
 * Shows one referral with its session history, and records sessions or discharges the patient
 * through dialogs. The record passed in is drawn at once, then _load() replaces it with the full
 * one. Each dialog keeps its input in a shared form, which the builder, the handlers and the
 * waiting coroutine all hold; once confirmed, the input becomes a JSON body for sendChange() in
 * the base, which sends it and has the record and the queue read again. rebuild() draws everything
 * from m_record and the loading flag.
 */
#include "screens/theatre/referral_detail.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_paint.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/physio_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

QLabel *badge(const QString &status)
{
    // The same tones as the queue's pills, so a status looks alike in both places.
    const KitColors::Tone &tone = PhysioScreen::statusTone(status);
    QLabel *b = webBadge(status, tone.bg, tone.fg, false);
    b->setObjectName(QStringLiteral("statusBadge"));
    return b;
}

// The part of a date or date-time text before its "T".
QString dayPart(const json::value *value) { return jtext(value).section(QLatin1Char('T'), 0, 0); }

// The first text is the code sent as dischargeOutcome, the second the label in the dropdown. The
// form in _discharge() starts on IMPROVED, so that code has to stay in the list.
const QList<QPair<QString, QString>> kOutcomes = {
    {QStringLiteral("IMPROVED"), QStringLiteral("Improved")},
    {QStringLiteral("RESOLVED"), QStringLiteral("Resolved / Goals Met")},
    {QStringLiteral("TRANSFERRED"), QStringLiteral("Transferred")},
    {QStringLiteral("DEFAULTED"), QStringLiteral("Defaulted (did not complete)")},
};

// These texts are both the chip labels and the values sent in modalitiesJson, so rewording one
// also changes what new sessions store.
const QStringList kModalities = {
    QStringLiteral("Ultrasound"), QStringLiteral("TENS"), QStringLiteral("Exercise Therapy"), QStringLiteral("Mobilisation"),
    QStringLiteral("Heat Therapy"), QStringLiteral("Cold Therapy"), QStringLiteral("Traction"), QStringLiteral("Massage"),
    QStringLiteral("Hydrotherapy"), QStringLiteral("Other"),
};

// Words for the whole scores of the dropdown: 0 is no pain, 1 to 3 mild, 4 to 6 moderate, 7 and up
// severe.
QString painWord(int score)
{
    if (score == 0)
        return QStringLiteral("No pain");
    if (score <= 3)
        return QStringLiteral("Mild");
    if (score <= 6)
        return QStringLiteral("Moderate");
    return QStringLiteral("Severe");
}

// Uses the same limits as painWord(), with 0 joining the mild band. It takes a double because the
// score comes from JSON: 3.5 is past 3 and gets the warning colour.
TextRole painRole(double score)
{
    if (score <= 3)
        return TextRole::Success;
    if (score <= 6)
        return TextRole::Warn;
    return TextRole::Error;
}

QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// The value takes all the spare width and wraps, while the label keeps to the top, level with the
// value's first line.
QWidget *kv(const QString &label, const QString &value, TextRole role = TextRole::Body)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 8);
    l->addWidget(kitText(label + QStringLiteral(": "), TextRole::Hint), 0, Qt::AlignTop);
    QLabel *v = kitText(value, role);
    v->setWordWrap(true);
    l->addWidget(v, 1);
    return w;
}

} // namespace
// ---- One referral ------------------------------------------------------------------------------------

ReferralDetail::ReferralDetail(DesktopApi *api, json::object referral, std::optional<QString> siteId, std::function<void()> back,
                               std::function<QCoro::Task<void>()> changed, QWidget *parent)
    : RecordDetail(api, std::move(referral), std::move(back), std::move(changed), parent), m_siteId(std::move(siteId))
{
    rebuild();
    spawn(this, _load());
}

json::object ReferralDetail::sessionBody(const json::value &referralId, const std::optional<QString> &siteId, const QString &day,
                                         const QString &duration, const QStringList &modalities, const QString &progress,
                                         std::optional<int> pain, const QString &next)
{
    // One to four digits and nothing else, so the number always fits: "45" is sent as 45, while an
    // empty field, "1h" or "12345" is sent as null.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    json::object body;
    body["referralId"] = referralId;
    // A missing site is sent as an explicit null, so the key is present either way. The optional
    // fields below do the same.
    body["siteId"] = siteId ? json::value_from(*siteId) : json::value(nullptr);
    body["sessionDate"] = json::value_from(day);
    body["durationMins"] = digits.match(duration).hasMatch() ? json::value(duration.toLongLong()) : json::value(nullptr);
    json::array chosen;
    for (const QString &m : modalities)
        chosen.push_back(json::value_from(m));
    body["modalitiesJson"] = std::move(chosen);
    body["progressNotes"] = progress.isEmpty() ? json::value(nullptr) : json::value_from(progress);
    // Tests whether a score was chosen, not its value: a score of 0 is sent as 0 and only an unset
    // one as null.
    body["painScore"] = pain ? json::value(*pain) : json::value(nullptr);
    body["nextSessionNotes"] = next.isEmpty() ? json::value(nullptr) : json::value_from(next);
    return body;
}

QStringList ReferralDetail::toggled(QStringList chosen, const QString &modality)
{
    // Takes the list by value and returns the changed copy. A modality put back goes to the end:
    // switching TENS off and on in TENS, Massage gives Massage, TENS, and the body is sent in that
    // order.
    if (chosen.contains(modality))
        chosen.removeAll(modality);
    else
        chosen.append(modality);
    return chosen;
}

QCoro::Task<void> ReferralDetail::_load()
{
    // Reads can overlap, as the first one may still run when sendChange() asks for another. Only
    // the newest may replace the record, so an older reply cannot bring back the state before a
    // change.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    rebuild();
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/physio/referrals/{}", m_id)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_loads.isNewest(ticket))
        co_return;
    // After a failed read the record already held stays on screen, and the flag is cleared either
    // way so the spinner goes.
    if (reply.value)
        m_record = std::move(*reply.value);
    m_loading = false;
    rebuild();
}

QCoro::Task<void> ReferralDetail::_session()
{
    // What the dialog has gathered. Day, pain and modalities are plain values from which each
    // redraw builds its controls again; the text stays in the fields, held by QPointer because
    // widgets own them and may delete them.
    struct Form
    {
        QString day = today();
        QPointer<TextField> duration;
        std::optional<int> pain;
        QStringList modalities;
        QPointer<TextField> progress;
        QPointer<TextField> next;
    };
    // Shared, because handlers and the day picker's coroutine hold it besides this one, and each
    // may be the last to let go.
    auto form = std::make_shared<Form>();
    auto asked = guarded(this, ask(QStringLiteral("Record Physio Session"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        // The fields are made on the first build and put into the new body on later ones, so a
        // redraw for a chip or the day does not lose typed text.
        if (!form->duration) {
            form->duration = tf(TfOptions{.hint = QStringLiteral("e.g. 45"), .number = true, .digitsOnly = true});
            form->duration->setObjectName(QStringLiteral("duration"));
            form->progress = tf(TfOptions{.hint = QStringLiteral("Patient response, exercises performed, observations..."), .lines = 3});
            form->progress->setObjectName(QStringLiteral("progressNotes"));
            form->next = tf(TfOptions{.hint = QStringLiteral("e.g. Continue exercises, follow-up in 3 days")});
            form->next->setObjectName(QStringLiteral("nextNotes"));
        }
        QPushButton *dayButton = btn(form->day, [this, form, redraw] {
            // The lambda object is a temporary that ends with this statement, but its coroutine
            // runs on while the picker is open. So it captures nothing and takes what it needs as
            // parameters, which are copied into the coroutine's frame; captures would dangle.
            spawn(this, [](ReferralDetail *self, std::shared_ptr<Form> f, std::function<void()> again) -> QCoro::Task<void> {
                const QDate current = QDate::fromString(f->day, Qt::ISODate);
                auto picking = guarded(self, pickDay(self, current.isValid() ? current : QDate::currentDate(),
                                                     DayRange{QDate(2020, 1, 1), QDate::currentDate().addDays(365)}));
                const std::optional<QDate> d = co_await std::move(picking);
                if (!d)
                    co_return;
                // The button's text is set when it is built, so the dialog has to be drawn again
                // to show the chosen day.
                f->day = d->toString(Qt::ISODate);
                again();
            }(this, form, redraw));
        }, BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        dayButton->setObjectName(QStringLiteral("sessionDate"));
        QWidget *dateBox = column(6);
        columnOf(dateBox)->addWidget(lbl(QStringLiteral("Session Date")));
        columnOf(dateBox)->addWidget(dayButton);
        QWidget *durationBox = column(6);
        columnOf(durationBox)->addWidget(lbl(QStringLiteral("Duration (mins)")));
        columnOf(durationBox)->addWidget(form->duration);
        auto *pair = new QHBoxLayout;
        pair->addWidget(dateBox, 1);
        pair->addWidget(durationBox, 1);
        layout->addLayout(pair);
        layout->addWidget(lbl(QStringLiteral("Pain Score (0–10)")));
        Options pains;
        // Eleven choices, keyed by the number as text: key "4" reads "4 — Moderate".
        for (int i = 0; i <= 10; ++i)
            pains.append({QString::number(i), QStringLiteral("%1 — %2").arg(i).arg(painWord(i))});
        // An unset score passes an empty key, which is none of the choices. A chosen one is kept
        // in the form, so the next redraw selects it again.
        QComboBox *pain = dd(form->pain ? QString::number(*form->pain) : QString(), pains, [form](std::optional<QString> v) {
            if (v)
                form->pain = v->toInt();
        });
        pain->setPlaceholderText(QStringLiteral("Select score"));
        pain->setObjectName(QStringLiteral("painScore"));
        layout->addWidget(pain);
        layout->addWidget(lbl(QStringLiteral("Treatment Modalities")));
        QList<QWidget *> chips;
        for (const QString &m : kModalities) {
            auto *chip = new Chip(m, form->modalities.contains(m));
            chip->setObjectName(QStringLiteral("modality_") + m);
            // The form is changed first, then the redraw builds all the chips from it, with this
            // one in its new state.
            QObject::connect(chip, &QPushButton::clicked, chip, [form, m, redraw] {
                form->modalities = toggled(form->modalities, m);
                redraw();
            });
            chips << chip;
        }
        layout->addWidget(flowRow(chips));
        layout->addWidget(lbl(QStringLiteral("Progress Notes")));
        layout->addWidget(form->progress);
        layout->addWidget(lbl(QStringLiteral("Next Session Recommendation")));
        layout->addWidget(form->next);
        return body;
    }, QStringLiteral("Save Session"), DialogOptions{.width = 512}));
    // Nothing is sent when the dialog is dismissed, nor when the fields are gone, as their text is
    // read below.
    if (!co_await std::move(asked) || !form->duration)
        co_return;
    // The record's own id is sent as it came, so a numeric id stays a number; m_id, which is text,
    // serves only when the record has none.
    const json::value *id = jf(m_record, "id");
    const json::object body = sessionBody(id ? *id : json::value(m_id.toStdString()), m_siteId, form->day, form->duration->text(), form->modalities,
                                          form->progress->text(), form->pain, form->next->text());
    co_await sendChange(QStringLiteral("POST"), "/api/physio/sessions", body, QStringLiteral("Session recorded"));
}

QCoro::Task<void> ReferralDetail::_discharge()
{
    struct Form
    {
        QString outcome = QStringLiteral("IMPROVED");
        QPointer<TextField> summary;
    };
    auto form = std::make_shared<Form>();
    // The redraw hook goes unused: the dropdown and the text field show their own changes.
    auto asked = guarded(this, ask(QStringLiteral("Discharge from Physiotherapy"), [this, form](std::function<void()>) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        if (!form->summary) {
            form->summary = tf(TfOptions{.hint = QStringLiteral("Brief summary of treatment course and final status"), .lines = 3});
            form->summary->setObjectName(QStringLiteral("dischargeSummary"));
        }
        layout->addWidget(lbl(QStringLiteral("Outcome")));
        Options outcomes;
        for (const auto &[code, label] : kOutcomes)
            outcomes.append({code, label});
        QComboBox *outcome = dd(form->outcome, outcomes, [form](std::optional<QString> v) {
            // Without a value the earlier outcome stays, so the form always has a code to send.
            if (v)
                form->outcome = *v;
        });
        outcome->setObjectName(QStringLiteral("outcome"));
        layout->addWidget(outcome);
        layout->addWidget(lbl(QStringLiteral("Discharge Summary")));
        layout->addWidget(form->summary);
        return body;
    }, QStringLiteral("Discharge Patient"), DialogOptions{.width = 448}));
    // The summary's text is read below, so a field that no longer exists stops the discharge just
    // as a dismissed dialog does.
    if (!co_await std::move(asked) || !form->summary)
        co_return;
    json::object body;
    body["status"] = "DISCHARGED";
    body["dischargeOutcome"] = json::value_from(form->outcome);
    // Sent as typed: unlike the notes in sessionBody(), an empty summary is not turned into null.
    body["dischargeSummary"] = json::value_from(form->summary->text());
    co_await sendChange(QStringLiteral("PATCH"), ApiPath("/api/physio/referrals/{}", m_id), body, QStringLiteral("Patient discharged from physio"));
}

void ReferralDetail::rebuild()
{
    // Declared before the new view is built, so it spans the swap at the end.
    const KeepFocus keepFocus(this);
    QWidget *view = column(14);
    QVBoxLayout *layout = columnOf(view);
    const QString status = text(m_record, "status");
    QList<QWidget *> head;
    head << backButton(QStringLiteral("← Back to Queue")) << badge(status);
    // A discharged referral takes no more changes, so neither button is made. Once _discharge()
    // succeeds, the record read again carries the new status and the rebuild drops them.
    if (status != QLatin1String("DISCHARGED")) {
        QPushButton *add = btn(QStringLiteral("Add Session"), [this] { spawn(this, _session()); },
                               BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("addSession"));
        QPushButton *discharge = btn(QStringLiteral("Discharge"), [this] { spawn(this, _discharge()); });
        discharge->setObjectName(QStringLiteral("discharge"));
        head << changeButton(add) << changeButton(discharge);
    }
    layout->addWidget(flowRow(head));
    addOutcome(layout);
    // Counted from the record's own list, so the total below agrees with the cards in the history.
    const Records sessions = jl(jf(m_record, "sessions"));
    QWidget *details = column(0);
    QVBoxLayout *d = columnOf(details);
    d->addWidget(kitText(QStringLiteral("Referral Details"), TextRole::CardTitle));
    d->addWidget(kv(QStringLiteral("Patient"), PhysioScreen::referralPatient(m_record), TextRole::Value));
    d->addWidget(kv(QStringLiteral("Diagnosis"), text(m_record, "diagnosis"), TextRole::Value));
    if (!text(m_record, "treatmentGoal").isEmpty())
        d->addWidget(kv(QStringLiteral("Treatment Goal"), text(m_record, "treatmentGoal")));
    if (J(m_record)["dischargeOutcome"].has())
        d->addWidget(kv(QStringLiteral("Outcome"), text(m_record, "dischargeOutcome"), TextRole::Value));
    if (J(m_record)["dischargeSummary"].has())
        d->addWidget(kv(QStringLiteral("Discharge Summary"), text(m_record, "dischargeSummary")));
    d->addWidget(kv(QStringLiteral("Sessions"), QString::number(sessions.size()), TextRole::Value));
    layout->addWidget(webCard(details, 16));
    layout->addWidget(kitText(QStringLiteral("Session History"), TextRole::CardTitle));
    // The spinner shows only while there is nothing to list; a reload after a change leaves the
    // known sessions in view. The empty text waits until the read is over.
    if (m_loading && sessions.empty()) {
        layout->addWidget(centredSpinner());
    } else if (sessions.empty()) {
        layout->addWidget(kitText(QStringLiteral("No sessions recorded yet."), TextRole::Hint));
    } else {
        for (size_t i = 0; i < sessions.size(); ++i) {
            const json::object &s = sessions[i];
            QWidget *card = column(6);
            QVBoxLayout *c = columnOf(card);
            auto *top = new QHBoxLayout;
            // Numbers run down while the record's order is kept: of three sessions the first
            // listed is Session 3 and the last Session 1. The index stays below the size, so the
            // unsigned subtraction never goes under 1.
            QLabel *number = kitText(QStringLiteral("Session %1").arg(sessions.size() - i), TextRole::Value);
            number->setObjectName(QStringLiteral("sessionNumber"));
            top->addWidget(number);
            top->addStretch(1);
            top->addWidget(kitText(dayPart(jf(s, "sessionDate")), TextRole::Hint));
            c->addLayout(top);
            if (J(s)["durationMins"].has())
                c->addWidget(kitText(QStringLiteral("Duration: ") + text(s, "durationMins") + QStringLiteral(" mins"), TextRole::Hint));
            // Tests for presence, so a score of 0 is still shown, as "Pain: 0/10".
            if (J(s)["painScore"].has()) {
                QLabel *pain = kitText(QStringLiteral("Pain: ") + text(s, "painScore") + QStringLiteral("/10"), painRole(jn(jf(s, "painScore"))));
                pain->setObjectName(QStringLiteral("pain"));
                c->addWidget(pain);
            }
            QList<QWidget *> chips;
            // Anything but a list gives an empty array and so no chips. The two arms make the
            // result a temporary array, which the loop keeps alive until it ends.
            for (const json::value &m : J(s)["modalitiesJson"].isList() ? jf(s, "modalitiesJson")->get_array() : json::array())
                chips << toneBadge(jtext(m), KitColors::Tones::infoBand);
            if (!chips.isEmpty())
                c->addWidget(flowRow(chips));
            if (!text(s, "progressNotes").isEmpty()) {
                QLabel *notes = kitText(text(s, "progressNotes"), TextRole::Body);
                notes->setWordWrap(true);
                c->addWidget(notes);
            }
            if (!text(s, "nextSessionNotes").isEmpty())
                c->addWidget(kitText(QStringLiteral("Next: ") + text(s, "nextSessionNotes"), TextRole::Note));
            if (J(s)["billingInvoiceItemId"].has())
                c->addWidget(kitText(QStringLiteral("✓ Auto-billed"), TextRole::Success));
            layout->addWidget(webCard(card, 12));
        }
    }
    // Takes up the height left over, so a short history stays at the top of the page.
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}
