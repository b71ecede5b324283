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

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

const QList<QPair<QString, QString>> kPhases = {
    {QStringLiteral("SIGN_IN"), QStringLiteral("Sign In")},
    {QStringLiteral("TIME_OUT"), QStringLiteral("Time Out")},
    {QStringLiteral("SIGN_OUT"), QStringLiteral("Sign Out")},
};

const QList<QPair<QString, QString>> kAldrete = {
    {QStringLiteral("activity"), QStringLiteral("Activity")},
    {QStringLiteral("respiration"), QStringLiteral("Respiration")},
    {QStringLiteral("circulation"), QStringLiteral("Circulation")},
    {QStringLiteral("consciousness"), QStringLiteral("Consciousness")},
    {QStringLiteral("oxygenSaturation"), QStringLiteral("Oxygen saturation")},
};

struct EntryType
{
    QString type;
    QStringList fields;
    QString hint; // for a one-field entry
    QString button;
    QString note;
};

const QList<EntryType> kEntries = {
    {QStringLiteral("VITALS"), {QStringLiteral("pulse"), QStringLiteral("systolic"), QStringLiteral("diastolic"), QStringLiteral("spo2")}, {},
     QStringLiteral("Add vitals"), QStringLiteral("Vitals recorded")},
    {QStringLiteral("ANAESTHESIA_NOTE"), {QStringLiteral("note")}, QStringLiteral("Anaesthesia note"), QStringLiteral("Add note"), QStringLiteral("Note recorded")},
    {QStringLiteral("BLOOD_LOSS"), {QStringLiteral("ml")}, QStringLiteral("Blood loss (ml)"), QStringLiteral("Add blood loss"), QStringLiteral("Blood loss recorded")},
    {QStringLiteral("MEDICATION"), {QStringLiteral("drug"), QStringLiteral("dose"), QStringLiteral("route")}, {},
     QStringLiteral("Add medicine"), QStringLiteral("Medicine recorded")},
};

const json::object &objectOr(const json::value *value)
{
    static const json::object empty;
    return value && value->is_object() ? value->get_object() : empty;
}

QWidget *line(const QList<QWidget *> &left, const QList<QWidget *> &right = {})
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

// ---- Shared writes ---------------------------------------------------------------------------------

QCoro::Task<bool> SafetyActs::safetyAct(QString method, ApiPath path, json::value body, QString success)
{
    auto hold = m_busy.tryHold();
    if (!hold)
        co_return false;
    QWidget *host = m_host;
    auto failure = std::make_shared<QString>();
    auto tried = guarded(host, attempt(host, [this, method, path, body]() -> QCoro::Task<void> {
        co_await call(method, path, body);
    }, [failure](const QString &error) { *failure = error; }));
    const bool ok = co_await std::move(tried);
    if (ok) {
        m_note = success;
        m_noteError = false;
        redraw();
        reload();
    } else {
        // attempt() words a failure as the screens' message; the note wants the backend's words.
        QString message = *failure;
        message.remove(QRegularExpression(QStringLiteral("^Something went wrong: ")));
        m_note = QStringLiteral("Not saved: ") + message;
        m_noteError = true;
        redraw();
    }
    co_return ok;
}

QCoro::Task<void> SafetyActs::voidRow(QString kind, QString id)
{
    auto field = std::make_shared<QPointer<TextField>>();
    auto asked = guarded(m_host, ask(QStringLiteral("Reason for voiding this record (at least 5 characters)"),
                                     [this, field](std::function<void()>) -> QWidget * {
                                         if (!*field) {
                                             *field = tf();
                                             (*field)->setObjectName(QStringLiteral("voidReason"));
                                         }
                                         QTimer::singleShot(0, *field, [f = *field] {
                                             if (f && f->lineEdit())
                                                 f->lineEdit()->setFocus();
                                         });
                                         return *field;
                                     },
                                     QStringLiteral("OK")));
    if (!co_await std::move(asked) || !*field)
        co_return;
    const QString reason = (*field)->text();
    if (reason.isEmpty())
        co_return;
    co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/safety/{}/{}/void", kind, id), json::value(jobject({{"reason", reason}})),
                 QStringLiteral("Record voided"));
}

QWidget *SafetyActs::noteBar() const
{
    if (!m_note)
        return nullptr;
    QLabel *label = kitText(*m_note, m_noteError ? TextRole::Error : TextRole::Success);
    label->setObjectName(QStringLiteral("safetyNote"));
    label->setWordWrap(true);
    return label;
}

// ---- The panel ---------------------------------------------------------------------------------------

SafetyPanel::SafetyPanel(DesktopApi *api, QString bookingId, QString role, std::function<void()> reloadBooking, QWidget *parent)
    : QWidget(parent), SafetyActs(this, api), m_bookingId(std::move(bookingId)), m_role(std::move(role)),
      m_reloadBooking(std::move(reloadBooking))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[phase, label] : kPhases) {
        TextField *team = tf(TfOptions{.hint = QStringLiteral("Team members: name (role), name (role)…")});
        team->setObjectName(QStringLiteral("team_") + phase);
        team->setParent(this);
        team->hide();
        m_team.insert(phase, team);
    }
    for (const EntryType &entry : kEntries) {
        for (const QString &key : entry.fields) {
            const bool numeric = key != QLatin1String("note") && key != QLatin1String("drug") && key != QLatin1String("dose") && key != QLatin1String("route");
            TextField *field = tf(TfOptions{.hint = entry.hint.isEmpty() ? key : entry.hint, .number = numeric});
            field->setObjectName(QStringLiteral("entry_") + key);
            field->setParent(this);
            field->hide();
            m_entries.insert(key, field);
        }
    }
    redraw();
    spawn(this, _load());
}

QString SafetyPanel::gateBadgeText(const json::value *gate)
{
    return J(objectOr(gate))["enforced"].flag() ? QStringLiteral("Checklist required to start")
                                                 : QStringLiteral("Checklist not enforced (awaiting reviewer approval)");
}

std::optional<QString> SafetyPanel::cannotStartText(const json::value *gate, const QString &bookingStatus)
{
    const json::object &g = objectOr(gate);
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

json::array SafetyPanel::teamMembers(const QString &teamLine)
{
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

Records SafetyPanel::active(const json::value *list)
{
    Records out;
    for (const json::object &row : jl(list))
        if (!J(row)["voided_at"].has())
            out.push_back(row);
    return out;
}

bool SafetyPanel::roleIn(std::initializer_list<const char *> roles) const
{
    for (const char *r : roles)
        if (m_role == QLatin1String(r))
            return true;
    return false;
}

void SafetyPanel::setTick(const QString &phase, const QString &key, bool on)
{
    m_ticks[phase][key] = on;
    redraw();
}

void SafetyPanel::setTeamLine(const QString &phase, const QString &teamLine)
{
    if (TextField *field = m_team.value(phase))
        field->setText(teamLine);
}

void SafetyPanel::chooseScore(const QString &component, const QString &value)
{
    m_scores.insert(component, value);
}

void SafetyPanel::reload()
{
    spawn(this, _load());
    if (m_reloadBooking)
        m_reloadBooking();
}

QCoro::Task<void> SafetyPanel::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/theatre/bookings/{}/safety", m_bookingId)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_loads.isNewest(ticket) || !reply.value)
        co_return;
    m_record = std::move(*reply.value);
    redraw();
}

QCoro::Task<void> SafetyPanel::completePhase(QString phase)
{
    QString label = phase;
    for (const auto &[code, name] : kPhases)
        if (code == phase)
            label = name;
    json::object items;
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

QCoro::Task<void> SafetyPanel::addEntry(QString type)
{
    for (const EntryType &entry : kEntries) {
        if (entry.type != type)
            continue;
        json::object body;
        body["entryType"] = json::value_from(type);
        for (const QString &key : entry.fields)
            body[key.toStdString()] = json::value_from(m_entries.value(key) ? m_entries.value(key)->text() : QString());
        const bool ok = co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/intraop", m_bookingId), json::value(std::move(body)), entry.note);
        if (ok)
            for (const QString &key : entry.fields)
                if (TextField *field = m_entries.value(key))
                    field->setText(QString());
        co_return;
    }
}

QCoro::Task<void> SafetyPanel::recordScore()
{
    json::object body;
    for (const auto &[key, label] : kAldrete)
        if (m_scores.contains(key))
            body[key.toStdString()] = json::value_from(m_scores.value(key));
    const bool ok = co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/recovery-scores", m_bookingId), json::value(std::move(body)),
                                 QStringLiteral("Score recorded"));
    if (ok) {
        m_scores.clear();
        redraw();
    }
}

QCoro::Task<void> SafetyPanel::discharge()
{
    co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/bookings/{}/recovery-discharge", m_bookingId),
                 json::value(jobject({{"destination", m_destination}})), QStringLiteral("Discharge decision recorded"));
}

void SafetyPanel::redraw()
{
    const KeepFocus keepFocus(this);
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
        c->addWidget(line({heading(QStringLiteral("Surgical safety"), KitIcons::icon(Icon::Shield, KitColors::ink)), badge}));
        if (QWidget *note = noteBar())
            c->addWidget(note);
        if (const std::optional<QString> blocked = cannotStartText(gate, text(record, "bookingStatus"))) {
            QLabel *l = kitText(*blocked, TextRole::Error);
            l->setObjectName(QStringLiteral("cannotStart"));
            c->addWidget(l);
        }
        for (const auto &[phase, label] : kPhases)
            c->addWidget(phaseBox(phase, label));
        c->addWidget(intraopSection());
        c->addWidget(recoverySection());
        fresh = webCard(content, 16);
    } else {
        fresh = new QWidget;
    }
    m_body = swapView(m_layout, m_body, fresh);
}

QWidget *SafetyPanel::phaseBox(const QString &phase, const QString &label)
{
    const bool canAct = roleIn({"DOCTOR", "CONSULTANT", "DENTIST", "ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT"});
    std::optional<json::object> row;
    for (const json::object &r : active(jf(*m_record, "checklists")))
        if (text(r, "phase") == phase) {
            row = r;
            break;
        }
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
    layout->addWidget(line({kitText(label, TextRole::ListTitle), state}, right));
    if (!completed && canAct) {
        const json::object &wording = objectOr(jf(objectOr(jf(*m_record, "settings")), "wording"));
        for (const json::object &item : jl(jf(wording, phase.toUtf8().constData()))) {
            const QString key = text(item, "key");
            auto *tick = new TickBox(text(item, "label"));
            tick->setObjectName(QStringLiteral("tick_") + phase + QLatin1Char('_') + key);
            tick->setChecked(m_ticks.value(phase).value(key, false));
            QObject::connect(tick, &QCheckBox::toggled, this, [this, phase, key](bool on) { setTick(phase, key, on); });
            layout->addWidget(tick);
        }
        TextField *team = m_team.value(phase);
        team->show();
        layout->addWidget(team);
        QPushButton *complete = btn(QStringLiteral("Complete ") + label, [this, phase] { spawn(this, completePhase(phase)); },
                                    BtnOptions{.primary = true});
        complete->setObjectName(QStringLiteral("complete_") + phase);
        m_busy.add(complete);
        if (m_busy.isBusy())
            complete->setEnabled(false);
        layout->addWidget(complete, 0, Qt::AlignLeft);
    }
    return box;
}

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
        const QString time = J(when).date() ? webTime(when) : QString();
        QStringList parts;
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
        QLabel *type = kitText(text(r, "entry_type").toLower().replace(QLatin1Char('_'), QLatin1Char(' ')), TextRole::Value);
        layout->addWidget(line({kitText(time, TextRole::Hint), type, kitText(parts.join(QStringLiteral(", ")), TextRole::Body),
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
            for (QWidget *f : fields)
                l->addWidget(f, f == add ? 0 : 1);
            layout->addWidget(w);
        }
    }
    return box;
}

QWidget *SafetyPanel::recoverySection()
{
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("recovery"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Recovery (Aldrete score)"), TextRole::ListTitle));
    const Records scores = active(jf(*m_record, "recoveryScores"));
    const bool canVoidScore = roleIn({"DOCTOR", "CONSULTANT", "DENTIST", "ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT"});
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
        layout->addWidget(line({kitText(J(when).date() ? webTime(when) : QString(), TextRole::Hint),
                                kitText(text(s, "total") + QStringLiteral("/10"), TextRole::Value),
                                kitText(QStringLiteral("· ") + text(s, "recorded_by_name"), TextRole::Hint)}, right));
    }
    const QString status = text(*m_record, "bookingStatus");
    const bool inTheatre = status == QLatin1String("IN_PROGRESS") || status == QLatin1String("COMPLETED");
    if (inTheatre && roleIn({"ANAESTHESIOLOGIST", "NURSE", "THEATRE_ASSISTANT", "DOCTOR", "CONSULTANT", "DENTIST"})) {
        QList<QWidget *> choices;
        for (const auto &[key, label] : kAldrete) {
            Options options;
            for (int v = 0; v <= 2; ++v)
                options.append({QString::number(v), label + QStringLiteral(": ") + QString::number(v)});
            const QString component = key;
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

// ---- Settings ---------------------------------------------------------------------------------------

SafetySettings::SafetySettings(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), SafetyActs(this, api), m_role(std::move(role))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[phase, label] : kPhases) {
        TextField *field = tf(TfOptions{.lines = 5});
        field->setObjectName(QStringLiteral("wording_") + phase);
        field->setParent(this);
        m_wording.insert(phase, field);
    }
    m_ward = tf(TfOptions{.number = true, .width = 80});
    m_ward->setObjectName(QStringLiteral("minWard"));
    m_home = tf(TfOptions{.number = true, .width = 80});
    m_home->setObjectName(QStringLiteral("minHome"));
    m_reviewer = tf(TfOptions{.hint = QStringLiteral("Clinical reviewer name")});
    m_reviewer->setObjectName(QStringLiteral("reviewerName"));
    m_reason = tf(TfOptions{.hint = QStringLiteral("Reason or approval reference")});
    m_reason->setObjectName(QStringLiteral("approvalReason"));
    for (TextField *f : {m_ward, m_home, m_reviewer, m_reason})
        f->setParent(this);
    redraw();
    spawn(this, _load());
}

bool SafetySettings::canEdit() const
{
    return m_role == QLatin1String("MEDICAL_DIRECTOR") || m_role == QLatin1String("INSTITUTIONAL_OWNER") || m_role == QLatin1String("ORG_ADMIN")
        || m_role == QLatin1String("SITE_ADMIN");
}

bool SafetySettings::canApprove() const
{
    return m_role == QLatin1String("MEDICAL_DIRECTOR") || m_role == QLatin1String("INSTITUTIONAL_OWNER") || m_role == QLatin1String("ORG_ADMIN");
}

json::object SafetySettings::saveBody(const QHash<QString, QString> &wording, const QString &ward, const QString &home, const json::object &loaded)
{
    json::object words;
    for (const auto &[phase, label] : kPhases) {
        json::array labels;
        for (const QString &l : wording.value(phase).split(QLatin1Char('\n'))) {
            const QString t = l.trimmed();
            if (!t.isEmpty())
                labels.push_back(json::value_from(t));
        }
        words[phase.toStdString()] = std::move(labels);
    }
    const json::object &aldrete = objectOr(jf(loaded, "aldrete"));
    const auto threshold = [&aldrete](const QString &typed, const char *key) -> json::value {
        if (!typed.isEmpty())
            return json::value_from(typed);
        const json::value *stored = jf(aldrete, key);
        return stored ? *stored : json::value(nullptr);
    };
    json::object body;
    body["wording"] = std::move(words);
    body["aldrete"] = jobject({{"minWard", threshold(ward, "minWard")}, {"minHome", threshold(home, "minHome")}});
    return body;
}

void SafetySettings::reload() { spawn(this, _load()); }

QCoro::Task<void> SafetySettings::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/theatre/safety/settings"));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_loads.isNewest(ticket) || !reply.value)
        co_return;
    m_record = std::move(*reply.value);
    const json::object &wording = objectOr(jf(*m_record, "wording"));
    for (const auto &[phase, label] : kPhases) {
        QStringList labels;
        for (const json::object &item : jl(jf(wording, phase.toUtf8().constData())))
            labels << text(item, "label");
        m_wording.value(phase)->setText(labels.join(QLatin1Char('\n')));
    }
    redraw();
}

QCoro::Task<void> SafetySettings::save()
{
    if (!m_record)
        co_return;
    QHash<QString, QString> wording;
    for (const auto &[phase, label] : kPhases)
        wording.insert(phase, m_wording.value(phase)->text());
    co_await safetyAct(QStringLiteral("PUT"), "/api/theatre/safety/settings", json::value(saveBody(wording, m_ward->text(), m_home->text(), *m_record)),
                 QStringLiteral("Saved. Approval is needed again."));
}

QCoro::Task<void> SafetySettings::approve(bool enabled)
{
    if (enabled)
        co_await safetyAct(QStringLiteral("POST"), "/api/theatre/safety/settings/approval",
                     json::value(jobject({{"enabled", true}, {"reviewerName", m_reviewer->text()}, {"reason", m_reason->text()}})),
                     QStringLiteral("Approved: the checklist is now required to start"));
    else
        co_await safetyAct(QStringLiteral("POST"), "/api/theatre/safety/settings/approval", json::value(jobject({{"enabled", false}})),
                     QStringLiteral("Enforcement switched off"));
}

void SafetySettings::redraw()
{
    const KeepFocus keepFocus(this);
    for (TextField *f : m_wording)
        f->setParent(this), f->hide();
    for (TextField *f : {m_ward, m_home, m_reviewer, m_reason})
        f->setParent(this), f->hide();
    QWidget *fresh = new QWidget;
    if (m_record) {
        const json::object &record = *m_record;
        QWidget *content = column(12);
        QVBoxLayout *c = columnOf(content);
        if (QWidget *note = noteBar())
            c->addWidget(note);
        QLabel *explain = kitText(QStringLiteral("The checklist is only required to start a procedure while a named clinical reviewer's approval stands. "
                                                 "Editing the wording or thresholds removes the approval until it is given again."),
                                  TextRole::Hint);
        explain->setWordWrap(true);
        c->addWidget(explain);
        const bool approved = J(record)["approved"].flag();
        QLabel *badge = approved ? toneBadge(QStringLiteral("Enforced · approved by ") + text(record, "reviewerName"), KitColors::Tones::safetyDone)
                                 : webBadge(QStringLiteral("Not enforced"));
        badge->setObjectName(QStringLiteral("enforcement"));
        c->addWidget(badge, 0, Qt::AlignLeft);
        for (const auto &[phase, label] : kPhases) {
            c->addWidget(kitText(label + QStringLiteral(" (one item per line)"), TextRole::ListTitle));
            TextField *field = m_wording.value(phase);
            field->setReadOnly(!canEdit());
            field->setEnabled(canEdit());
            field->show();
            c->addWidget(field);
        }
        const json::object &aldrete = objectOr(jf(record, "aldrete"));
        m_ward->setHint(jtext(jf(aldrete, "minWard")));
        m_home->setHint(jtext(jf(aldrete, "minHome")));
        m_ward->setEnabled(canEdit());
        m_home->setEnabled(canEdit());
        m_ward->show();
        m_home->show();
        c->addWidget(line({kitText(QStringLiteral("Minimum Aldrete score: ward"), TextRole::Body), m_ward, kitText(QStringLiteral("home"), TextRole::Body), m_home}));
        if (canEdit()) {
            QPushButton *save = btn(QStringLiteral("Save wording and thresholds"), [this] { spawn(this, this->save()); }, BtnOptions{.primary = true});
            save->setObjectName(QStringLiteral("saveSettings"));
            m_busy.add(save);
            if (m_busy.isBusy())
                save->setEnabled(false);
            c->addWidget(save, 0, Qt::AlignLeft);
        }
        if (canApprove()) {
            if (approved) {
                QPushButton *off = btn(QStringLiteral("Switch enforcement off"), [this] { spawn(this, approve(false)); });
                off->setObjectName(QStringLiteral("switchOff"));
                m_busy.add(off);
                c->addWidget(off, 0, Qt::AlignLeft);
            } else {
                m_reviewer->show();
                m_reason->show();
                c->addWidget(m_reviewer);
                c->addWidget(m_reason);
                QPushButton *ok = btn(QStringLiteral("Approve and enforce"), [this] { spawn(this, approve(true)); }, BtnOptions{.primary = true});
                ok->setObjectName(QStringLiteral("approve"));
                m_busy.add(ok);
                if (m_busy.isBusy())
                    ok->setEnabled(false);
                c->addWidget(ok, 0, Qt::AlignLeft);
            }
        }
        delete fresh;
        fresh = webCard(content, 16);
    }
    m_body = swapView(m_layout, m_body, fresh);
}
