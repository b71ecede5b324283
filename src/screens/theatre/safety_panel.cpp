/*
 * Shows the safety record of one booking and sends the writes made on it: phases completed,
 * entries during the operation, recovery scores, the discharge and voids. Data runs in a circle:
 * _load() stores the reply in m_record, redraw() builds a new body from it, a button spawns a
 * write through safetyAct(), and a success calls reload(), which loads again. The body is thrown
 * away at each redraw, so input not yet sent lives in the panel itself: ticks, scores and the
 * destination as values, typed text in fields that are moved from body to body. The section
 * builders read m_record without a check and may run only once it is set.
 */
#include "screens/theatre/safety_panel.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using TheatreFormat::spreadRow;

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// The key is the name sent to the backend, the label is what the user sees. Five components of 0
// to 2 points give the maximum of 10 that recoverySection() prints after the total; a change here
// must be carried over there.
const QList<QPair<QString, QString>> kAldrete = {
    {QStringLiteral("activity"), QStringLiteral("Activity")},
    {QStringLiteral("respiration"), QStringLiteral("Respiration")},
    {QStringLiteral("circulation"), QStringLiteral("Circulation")},
    {QStringLiteral("consciousness"), QStringLiteral("Consciousness")},
    {QStringLiteral("oxygenSaturation"), QStringLiteral("Oxygen saturation")},
};

// One kind of intra-operative entry. The fields are at once the keys of m_entries and the names in
// the request body; with no hint, the key itself is shown as the hint.
struct EntryType
{
    QString type;
    QStringList fields;
    QString hint; // for a one-field entry
    QString button;
    QString note;
};

// Field keys must be unique across all the entries, not just within one, because m_entries is
// keyed by the field alone. A repeated key would replace the earlier field there.
const QList<EntryType> kEntries = {
    {QStringLiteral("VITALS"), {QStringLiteral("pulse"), QStringLiteral("systolic"), QStringLiteral("diastolic"), QStringLiteral("spo2")}, {},
     QStringLiteral("Add vitals"), QStringLiteral("Vitals recorded")},
    {QStringLiteral("ANAESTHESIA_NOTE"), {QStringLiteral("note")}, QStringLiteral("Anaesthesia note"), QStringLiteral("Add note"), QStringLiteral("Note recorded")},
    {QStringLiteral("BLOOD_LOSS"), {QStringLiteral("ml")}, QStringLiteral("Blood loss (ml)"), QStringLiteral("Add blood loss"), QStringLiteral("Blood loss recorded")},
    {QStringLiteral("MEDICATION"), {QStringLiteral("drug"), QStringLiteral("dose"), QStringLiteral("route")}, {},
     QStringLiteral("Add medicine"), QStringLiteral("Medicine recorded")},
};

} // namespace

// ---- The panel ---------------------------------------------------------------------------------------

SafetyPanel::SafetyPanel(DesktopApi *api, QString bookingId, QString role, std::function<void()> reloadBooking, QWidget *parent)
    : QWidget(parent), SafetyActs(this, api), m_bookingId(std::move(bookingId)), m_role(std::move(role)),
      m_reloadBooking(std::move(reloadBooking))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The text fields are made once and kept as long as the panel. They have to be in the maps
    // before the redraw() below, which looks them up.
    for (const auto &[phase, label] : phases()) {
        TextField *team = tf(TfOptions{.hint = QStringLiteral("Team members: name (role), name (role)…")});
        team->setObjectName(QStringLiteral("team_") + phase);
        team->setParent(this);
        team->hide();
        m_team.insert(phase, team);
    }
    for (const EntryType &entry : kEntries) {
        for (const QString &key : entry.fields) {
            // Fields are numeric unless listed here, so pulse, systolic, diastolic, spo2 and ml
            // are numbers. The dose is text, which leaves room for a unit. A new text field has to
            // be added to this list.
            const bool numeric = key != QLatin1String("note") && key != QLatin1String("drug") && key != QLatin1String("dose") && key != QLatin1String("route");
            TextField *field = tf(TfOptions{.hint = entry.hint.isEmpty() ? key : entry.hint, .number = numeric});
            field->setObjectName(QStringLiteral("entry_") + key);
            field->setParent(this);
            field->hide();
            m_entries.insert(key, field);
        }
    }
    // Nothing is loaded yet, so this puts an empty widget in place; the first reply replaces it.
    redraw();
    spawn(this, _load());
}

QString SafetyPanel::gateBadgeText(const json::value *gate)
{
    return J(objectOr(gate))["enforced"].flag() ? QStringLiteral("Checklist required to start")
                                                 : QStringLiteral("Checklist not enforced (awaiting reviewer approval)");
}

// The red line under the header, or none when nothing blocks the booking. With "Sign In" and "Time
// Out" missing and the booking IN_PROGRESS it reads "Cannot complete yet: Sign In and Time Out not
// completed."
std::optional<QString> SafetyPanel::cannotStartText(const json::value *gate, const QString &bookingStatus)
{
    const json::object &g = objectOr(gate);
    // A completed or cancelled booking has no step left to hold back, whatever the gate still
    // lists.
    if (!J(g)["enforced"].flag() || bookingStatus == QLatin1String("COMPLETED") || bookingStatus == QLatin1String("CANCELLED"))
        return std::nullopt;
    QStringList missing;
    if (const json::value *list = jf(g, "missing"); list && list->is_array())
        for (const json::value &entry : list->get_array())
            missing << jtext(entry);
    if (missing.isEmpty())
        return std::nullopt;
    // In theatre the gate names what completing the operation needs: it has started already.
    const QString step = bookingStatus == QLatin1String("IN_PROGRESS") ? QStringLiteral("Cannot complete yet: ")
                                                                       : QStringLiteral("Cannot start yet: ");
    return step + missing.join(QStringLiteral(" and ")) + QStringLiteral(" not completed.");
}

// Turns the typed line into name and role pairs, in the order typed. "A (surgeon), B, " gives A
// with the role surgeon and B with an empty role; the blank piece after the last comma is dropped.
// Commas separate members before brackets are looked at, so a role cannot contain one.
json::array SafetyPanel::teamMembers(const QString &teamLine)
{
    // The first group is lazy, so the name ends at the first bracket that lets the piece match.
    // The closing bracket must be the last character; otherwise the whole piece is taken as a
    // name.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)\\s*\\((.*)\\)$"), QRegularExpression::DotMatchesEverythingOption);
    json::array out;
    for (const QString &raw : teamLine.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        const QRegularExpressionMatch m = pattern.match(piece);
        if (m.hasMatch())
            out.push_back(json::value(jobject({{"name", m.captured(1).trimmed()}, {"role", m.captured(2).trimmed()}})));
        else
            out.push_back(json::value(jobject({{"name", piece}, {"role", QString()}})));
    }
    return out;
}

// Voided rows stay in the record the backend sends and are left out here. The order is kept, which
// matters to the callers that take the first row. The rows are copies.
Records SafetyPanel::active(const json::value *list)
{
    Records out;
    for (const json::object &row : jl(list))
        if (!J(row)["voided_at"].has())
            out.push_back(row);
    return out;
}

// An exact match, case included. It decides which controls are drawn; the writes themselves do not
// ask it.
bool SafetyPanel::roleIn(std::initializer_list<const char *> roles) const
{
    for (const char *r : roles)
        if (m_role == QLatin1String(r))
            return true;
    return false;
}

// The tick boxes are rebuilt at each redraw, so the state is kept here, per phase and item key,
// and survives a reload.
void SafetyPanel::setTick(const QString &phase, const QString &key, bool on)
{
    m_ticks[phase][key] = on;
    redraw();
}

// Writes into the lasting field, so no redraw is needed. A phase without a field is ignored.
void SafetyPanel::setTeamLine(const QString &phase, const QString &teamLine)
{
    if (TextField *field = m_team.value(phase))
        field->setText(teamLine);
}

// Kept until recordScore() succeeds, so that a redraw in between can show the choice again.
void SafetyPanel::chooseScore(const QString &component, const QString &value)
{
    m_scores.insert(component, value);
}

// Called by safetyAct() after a successful write. The load is spawned and not awaited, so the
// success note shows first and the new rows follow. The booking outside the panel is refreshed
// too, when a callback was given.
void SafetyPanel::reload()
{
    spawn(this, _load());
    if (m_reloadBooking)
        m_reloadBooking();
}

QCoro::Task<void> SafetyPanel::_load()
{
    // Taken before the request goes out. If another load starts during the wait, this ticket is no
    // longer the newest.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/theatre/bookings/{}/safety", m_bookingId)));
    Outcome<json::object> reply = co_await std::move(got);
    // An overtaken reply is dropped, so a slow old answer cannot cover a newer one. A failed load
    // also ends here and leaves the last good record on screen.
    if (!m_loads.isNewest(ticket) || !reply.value)
        co_return;
    m_record = std::move(*reply.value);
    redraw();
}

QCoro::Task<void> SafetyPanel::completePhase(QString phase)
{
    // The code stands in as the label if the phase is not in the table.
    QString label = phase;
    for (const auto &[code, name] : phases())
        if (code == phase)
            label = name;
    json::object items;
    // Only items the user has touched are in the map. One ticked and then unticked goes out as
    // false, while one never touched is left out of the body.
    const QHash<QString, bool> touched = m_ticks.value(phase);
    for (auto it = touched.cbegin(); it != touched.cend(); ++it)
        items[it.key().toStdString()] = it.value();
    json::object body;
    body["items"] = std::move(items);
    body["teamMembers"] = teamMembers(m_team.value(phase) ? m_team.value(phase)->text() : QString());
    body["complete"] = true;
    co_await safetyAct(QStringLiteral("PUT"), ApiPath("/api/theatre/bookings/{}/checklists/{}", m_bookingId, phase), json::value(std::move(body)),
                 label + QStringLiteral(" completed"));
}

// Finds the entry by its type and posts its fields. Values go out as the text typed, numeric ones
// too, and an empty field as an empty string. An unknown type sends nothing.
QCoro::Task<void> SafetyPanel::addEntry(QString type)
{
    for (const EntryType &entry : kEntries) {
        if (entry.type != type)
            continue;
        json::object body;
        body["entryType"] = json::value_from(type);
        for (const QString &key : entry.fields)
            body[key.toStdString()] = json::value_from(m_entries.value(key) ? m_entries.value(key)->text() : QString());
        // The entry is a reference into the constant table, so it is still valid after this wait.
        const bool ok = co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/intraop", m_bookingId), json::value(std::move(body)), entry.note);
        // Cleared only after a success; after a failure, or when another write was running, the
        // typed values stay for another try.
        if (ok)
            for (const QString &key : entry.fields)
                if (TextField *field = m_entries.value(key))
                    field->setText(QString());
        co_return;
    }
}

// Sends the components chosen so far, as text from "0" to "2". Those without a choice are left out
// of the body, not sent as 0.
QCoro::Task<void> SafetyPanel::recordScore()
{
    json::object body;
    for (const auto &[key, label] : kAldrete)
        if (m_scores.contains(key))
            body[key.toStdString()] = json::value_from(m_scores.value(key));
    const bool ok = co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/recovery-scores", m_bookingId), json::value(std::move(body)),
                                 QStringLiteral("Score recorded"));
    if (ok) {
        // The redraw inside safetyAct() ran with the old choices, so a second one is needed to
        // show the dropdowns empty.
        m_scores.clear();
        redraw();
    }
}

QCoro::Task<void> SafetyPanel::discharge()
{
    co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/recovery-discharge", m_bookingId),
                 json::value(jobject({{"destination", m_destination}})), QStringLiteral("Discharge decision recorded"));
}

// Rebuilds the whole body from m_record and the kept input. It also runs while a write is under
// way, for instance when a box is ticked during the wait.
void SafetyPanel::redraw()
{
    const KeepFocus keepFocus(this);
    // The fields sit inside the old body and would be destroyed with it, so they return to the
    // panel before the swap. They are hidden because a section may not take them up again, such as
    // the team line of a completed phase.
    for (TextField *field : m_team)
        field->setParent(this), field->hide();
    for (TextField *field : m_entries)
        field->setParent(this), field->hide();
    QWidget *fresh = nullptr;
    if (m_record) {
        const json::object &record = *m_record;
        QWidget *content = column(12);
        QVBoxLayout *c = columnOf(content);
        const json::value *gate = jf(record, "gate");
        const bool enforced = J(objectOr(gate))["enforced"].flag();
        QLabel *badge = enforced ? webBadge(gateBadgeText(gate), KitColors::Tones::safetyEnforced.bg, KitColors::Tones::safetyEnforced.fg, true)
                                 : webBadge(gateBadgeText(gate));
        badge->setObjectName(QStringLiteral("gateBadge"));
        c->addWidget(spreadRow({heading(QStringLiteral("Surgical safety"), KitIcons::icon(Icon::Shield, KitColors::ink)), badge}));
        if (QWidget *note = noteBar())
            c->addWidget(note);
        if (const std::optional<QString> blocked = cannotStartText(gate, text(record, "bookingStatus"))) {
            QLabel *l = kitText(*blocked, TextRole::Error);
            l->setObjectName(QStringLiteral("cannotStart"));
            c->addWidget(l);
        }
        for (const auto &[phase, label] : phases())
            c->addWidget(phaseBox(phase, label));
        c->addWidget(intraopSection());
        c->addWidget(recoverySection());
        fresh = webCard(content, 16);
    } else {
        fresh = new QWidget;
    }
    // The widget handed back is kept as the one to replace next time.
    m_body = swapView(m_layout, m_body, fresh);
}

// One phase of the checklist. A completed phase shows who and when, with a void button for the
// roles allowed; an open one shows the ticks, the team line and the button to complete it.
QWidget *SafetyPanel::phaseBox(const QString &phase, const QString &label)
{
    const bool canAct = roleIn({"DOCTOR", "CONSULTANT", "DENTIST", "ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT"});
    std::optional<json::object> row;
    // The first row of this phase that is not voided counts. Once that row is voided none is found
    // and the phase is open again.
    for (const json::object &r : active(jf(*m_record, "checklists")))
        if (text(r, "phase") == phase) {
            row = r;
            break;
        }
    // A row alone is not enough: without completed_at the phase still counts as open.
    const bool completed = row && J(*row)["completed_at"].has();
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("phase_") + phase);
    QVBoxLayout *layout = columnOf(box);
    QList<QWidget *> right;
    QLabel *state;
    if (completed) {
        QStringList team;
        for (const json::object &m : jl(jf(*row, "team_json")))
            team << text(m, "name") + QStringLiteral(" (") + text(m, "role") + QLatin1Char(')');
        state = toneBadge(QStringLiteral("Completed ") + TheatreFormat::loc(jf(*row, "completed_at")) + QStringLiteral(" · ") + team.join(QStringLiteral(", ")),
                          KitColors::Tones::safetyDone);
        if (canAct) {
            // Copied into the click handler, because the row is gone when this function returns.
            const QString id = text(*row, "id");
            QPushButton *v = btn(QStringLiteral("Void"), [this, id] { spawn(this, voidRow(QStringLiteral("checklist"), id)); });
            v->setObjectName(QStringLiteral("void_") + phase);
            m_busy.add(v);
            right << v;
        }
    } else {
        state = webBadge(QStringLiteral("Not completed"));
    }
    state->setObjectName(QStringLiteral("phaseState_") + phase);
    layout->addWidget(spreadRow({kitText(label, TextRole::ListTitle), state}, right));
    if (!completed && canAct) {
        // The items come from the settings in the record, under the phase code, such as "SIGN_IN".
        // If the settings or the wording are absent, the phase has no ticks but can still be sent.
        const json::object &wording = objectOr(jf(objectOr(jf(*m_record, "settings")), "wording"));
        for (const json::object &item : jl(jf(wording, phase.toUtf8().constData()))) {
            const QString key = text(item, "key");
            auto *tick = new TickBox(text(item, "label"));
            tick->setObjectName(QStringLiteral("tick_") + phase + QLatin1Char('_') + key);
            // Set before the signal is connected. The other way round, restoring a tick would call
            // setTick(), which redraws while this redraw is still running.
            tick->setChecked(m_ticks.value(phase).value(key, false));
            QObject::connect(tick, &QCheckBox::toggled, this, [this, phase, key](bool on) { setTick(phase, key, on); });
            layout->addWidget(tick);
        }
        TextField *team = m_team.value(phase);
        // redraw() has hidden the field, so it must be shown again; adding it to the layout moves
        // it into this box.
        team->show();
        layout->addWidget(team);
        QPushButton *complete = btn(QStringLiteral("Complete ") + label, [this, phase] { spawn(this, completePhase(phase)); },
                                    BtnOptions{.primary = true});
        complete->setObjectName(QStringLiteral("complete_") + phase);
        m_busy.add(complete);
        // A button built during a write must start disabled, since it did not exist when the write
        // began.
        if (m_busy.isBusy())
            complete->setEnabled(false);
        layout->addWidget(complete, 0, Qt::AlignLeft);
    }
    return box;
}

// Lists the entries that are not voided, then one input row for each kind of entry. Doctors,
// consultants and dentists can read the list but get neither the inputs nor the void buttons.
QWidget *SafetyPanel::intraopSection()
{
    const bool canAct = roleIn({"ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT"});
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("intraop"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Intra-operative record"), TextRole::ListTitle));
    const Records rows = active(jf(*m_record, "intraop"));
    if (rows.empty())
        layout->addWidget(kitText(QStringLiteral("Nothing recorded yet."), TextRole::Hint));
    for (const json::object &r : rows) {
        const json::value *when = jf(r, "recorded_at");
        // A missing or unreadable time leaves the column blank.
        const QString time = J(when).date() ? webTime(when) : QString();
        QStringList parts;
        // Joins whatever the entry holds, without knowing its type: a pulse of 80 and an spo2 of
        // 98 become "pulse: 80, spo2: 98". The key is passed with its length because it is a view,
        // not a terminated string.
        if (const json::value *data = jf(r, "data_json"); data && data->is_object())
            for (const auto &kv : data->get_object())
                parts << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())) + QStringLiteral(": ") + jtext(kv.value());
        QList<QWidget *> right;
        if (canAct) {
            const QString id = text(r, "id");
            QPushButton *v = btn(QStringLiteral("Void"), [this, id] { spawn(this, voidRow(QStringLiteral("intraop"), id)); });
            m_busy.add(v);
            right << v;
        }
        // "BLOOD_LOSS" is shown as "blood loss".
        QLabel *type = kitText(text(r, "entry_type").toLower().replace(QLatin1Char('_'), QLatin1Char(' ')), TextRole::Value);
        layout->addWidget(spreadRow({kitText(time, TextRole::Hint), type, kitText(parts.join(QStringLiteral(", ")), TextRole::Body),
                                     kitText(QStringLiteral("· ") + text(r, "recorded_by_name"), TextRole::Hint)}, right));
    }
    if (canAct) {
        for (const EntryType &entry : kEntries) {
            QList<QWidget *> fields;
            for (const QString &key : entry.fields) {
                TextField *field = m_entries.value(key);
                field->show();
                fields << field;
            }
            const QString type = entry.type;
            QPushButton *add = btn(entry.button, [this, type] { spawn(this, addEntry(type)); });
            add->setObjectName(QStringLiteral("add_") + type);
            m_busy.add(add);
            if (m_busy.isBusy())
                add->setEnabled(false);
            fields << add;
            auto *w = new QWidget;
            auto *l = new QHBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            // The fields share the spare width equally; the button, with stretch 0, takes none of
            // it.
            for (QWidget *f : fields)
                l->addWidget(f, f == add ? 0 : 1);
            layout->addWidget(w);
        }
    }
    return box;
}

// Shows the scores, the form for a new one and the discharge. Each part has its own condition:
// scoring depends on the booking's status, and the discharge on there being a score.
QWidget *SafetyPanel::recoverySection()
{
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("recovery"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Recovery (Aldrete score)"), TextRole::ListTitle));
    const Records scores = active(jf(*m_record, "recoveryScores"));
    const bool canVoidScore = roleIn({"DOCTOR", "CONSULTANT", "DENTIST", "ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT"});
    // Narrower than the roles above: a nurse or theatre assistant can void a score but can neither
    // decide on a discharge nor void one.
    const bool canDischarge = roleIn({"DOCTOR", "CONSULTANT", "DENTIST", "ANAESTHESIOLOGIST"});
    if (scores.empty())
        layout->addWidget(kitText(QStringLiteral("No score yet."), TextRole::Hint));
    for (const json::object &s : scores) {
        const json::value *when = jf(s, "recorded_at");
        QList<QWidget *> right;
        if (canVoidScore) {
            const QString id = text(s, "id");
            QPushButton *v = btn(QStringLiteral("Void"), [this, id] { spawn(this, voidRow(QStringLiteral("recovery"), id)); });
            m_busy.add(v);
            right << v;
        }
        layout->addWidget(spreadRow({kitText(J(when).date() ? webTime(when) : QString(), TextRole::Hint),
                                     kitText(text(s, "total") + QStringLiteral("/10"), TextRole::Value),
                                     kitText(QStringLiteral("· ") + text(s, "recorded_by_name"), TextRole::Hint)}, right));
    }
    const QString status = text(*m_record, "bookingStatus");
    // Scores can be entered during the operation and after it is completed, not before it starts.
    // Scores already there are listed either way.
    const bool inTheatre = status == QLatin1String("IN_PROGRESS") || status == QLatin1String("COMPLETED");
    if (inTheatre && roleIn({"ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT", "DOCTOR", "CONSULTANT", "DENTIST"})) {
        QList<QWidget *> choices;
        for (const auto &[key, label] : kAldrete) {
            Options options;
            // Each option repeats the component, as in "Activity: 2", so the closed dropdown still
            // tells what was scored.
            for (int v = 0; v <= 2; ++v)
                options.append({QString::number(v), label + QStringLiteral(": ") + QString::number(v)});
            const QString component = key;
            // This box hides the outer one inside the loop only. The layout still belongs to the
            // outer box, which is the one returned.
            QComboBox *box = dd(m_scores.value(key), options, [this, component](std::optional<QString> v) {
                if (v)
                    chooseScore(component, *v);
            });
            box->setPlaceholderText(label);
            box->setObjectName(QStringLiteral("score_") + key);
            choices << box;
        }
        QPushButton *record = btn(QStringLiteral("Record score"), [this] { spawn(this, recordScore()); }, BtnOptions{.primary = true});
        record->setObjectName(QStringLiteral("recordScore"));
        m_busy.add(record);
        if (m_busy.isBusy())
            record->setEnabled(false);
        choices << record;
        layout->addWidget(flowRow(choices));
    }
    const Records discharges = active(jf(*m_record, "discharges"));
    // A standing decision takes the place of the discharge form, so a second one cannot be entered
    // beside it. Voiding the decision brings the form back, provided a score still stands.
    if (!discharges.empty()) {
        const json::object &d = discharges.front();
        QList<QWidget *> parts = {kitText(QStringLiteral("Discharge decision: "), TextRole::Body), kitText(text(d, "destination"), TextRole::Value),
                                  kitText(QStringLiteral(" (Aldrete ") + text(d, "aldrete_total") + QStringLiteral(") · ") + text(d, "recorded_by_name"), TextRole::Body)};
        if (canDischarge) {
            const QString id = text(d, "id");
            QPushButton *v = btn(QStringLiteral("Void"), [this, id] { spawn(this, voidRow(QStringLiteral("discharge"), id)); });
            m_busy.add(v);
            parts << v;
        }
        QWidget *decision = flowRow(parts);
        decision->setObjectName(QStringLiteral("dischargeDecision"));
        layout->addWidget(decision);
    } else if (canDischarge && !scores.empty()) {
        // The choice is kept in m_destination, where discharge() reads it, so it outlasts a
        // redraw. An empty choice leaves the earlier one in place.
        QComboBox *where = dd(m_destination, {{QStringLiteral("WARD"), QStringLiteral("Ward")}, {QStringLiteral("ICU"), QStringLiteral("ICU")}, {QStringLiteral("HOME"), QStringLiteral("Home")}},
                              [this](std::optional<QString> v) {
                                  if (v)
                                      m_destination = *v;
                              });
        where->setObjectName(QStringLiteral("destination"));
        QPushButton *go = btn(QStringLiteral("Discharge from recovery"), [this] { spawn(this, discharge()); }, BtnOptions{.primary = true});
        go->setObjectName(QStringLiteral("dischargeFromRecovery"));
        m_busy.add(go);
        if (m_busy.isBusy())
            go->setEnabled(false);
        layout->addWidget(flowRow({where, go}));
    }
    return box;
}
