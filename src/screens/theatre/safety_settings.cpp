/*
 * Lets a role that may edit change the checklist wording and the two Aldrete thresholds, and a
 * role that may approve switch enforcement on or off. The constructor makes the text fields once,
 * draws a first view without data and starts the load. A reply replaces m_record and the wording
 * texts, then redraw builds a new card around the same fields. Changes go to the server through
 * safetyAct, which the class gets from SafetyActs. Because the fields outlive each card, redraw
 * has to take them back before it swaps the old view out.
 */
#include "screens/theatre/safety_settings.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

} // namespace

// The fields must exist before redraw runs, since it uses each of them without a null check. The
// load starts last, from a view that holds no record yet.
SafetySettings::SafetySettings(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), SafetyActs(this, api), m_role(std::move(role))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // One field per phase, keyed by the phase itself. The lookups in _load, save and redraw go
    // through phases() again and rely on an entry for each key.
    for (const auto &[phase, label] : phases()) {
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
    // Until a card shows them, these fields belong to the panel, so they are destroyed with it
    // even if no card ever takes them in.
    for (TextField *f : {m_ward, m_home, m_reviewer, m_reason})
        f->setParent(this);
    redraw();
    spawn(this, _load());
}

// The roles of canApprove plus SITE_ADMIN, which may change wording and thresholds but gets no
// approval controls.
bool SafetySettings::canEdit() const
{
    return m_role == QLatin1String("MEDICAL_DIRECTOR") || m_role == QLatin1String("INSTITUTIONAL_OWNER") || m_role == QLatin1String("ORG_ADMIN")
        || m_role == QLatin1String("SITE_ADMIN");
}

bool SafetySettings::canApprove() const
{
    return m_role == QLatin1String("MEDICAL_DIRECTOR") || m_role == QLatin1String("INSTITUTIONAL_OWNER") || m_role == QLatin1String("ORG_ADMIN");
}

// For example, " Consent signed ", an empty line and "Site marked" become the two labels "Consent
// signed" and "Site marked". A phase that is missing from the map, or holds blanks only, still
// gets its key, with an empty array.
json::object SafetySettings::saveBody(const QHash<QString, QString> &wording, const QString &ward, const QString &home, const json::object &loaded)
{
    json::object words;
    for (const auto &[phase, label] : phases()) {
        json::array labels;
        for (const QString &l : wording.value(phase).split(QLatin1Char('\n'))) {
            const QString t = l.trimmed();
            if (!t.isEmpty())
                labels.push_back(json::value_from(t));
        }
        words[phase.toStdString()] = std::move(labels);
    }
    const json::object &aldrete = objectOr(jf(loaded, "aldrete"));
    // Typed text is passed on as typed, with no parsing here, while a stored value keeps its JSON
    // type. With a stored 9, an empty field sends 9 and a typed "8" sends that text. With nothing
    // typed and nothing stored, null is sent.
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
    // The ticket is taken before the request goes out, so when two loads overlap, the reply to the
    // older one is dropped whatever order they land in. A load without a value also stops here and
    // leaves the record, the fields and the view as they were.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/theatre/safety/settings"));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_loads.isNewest(ticket) || !reply.value)
        co_return;
    m_record = std::move(*reply.value);
    const json::object &wording = objectOr(jf(*m_record, "wording"));
    // Puts the stored labels into each field, one per line, which is the form saveBody splits
    // again. This replaces whatever stood in the field. The threshold fields are not touched; they
    // show stored values as hints.
    for (const auto &[phase, label] : phases()) {
        QStringList labels;
        for (const json::object &item : jl(jf(wording, phase.toUtf8().constData())))
            labels << text(item, "label");
        m_wording.value(phase)->setText(labels.join(QLatin1Char('\n')));
    }
    redraw();
}

QCoro::Task<void> SafetySettings::save()
{
    // Nothing can be saved before the first load, because saveBody takes the thresholds left empty
    // from the loaded record.
    if (!m_record)
        co_return;
    QHash<QString, QString> wording;
    for (const auto &[phase, label] : phases())
        wording.insert(phase, m_wording.value(phase)->text());
    co_await safetyAct(QStringLiteral("PUT"), "/api/theatre/safety/settings", json::value(saveBody(wording, m_ward->text(), m_home->text(), *m_record)),
                 QStringLiteral("Saved. Approval is needed again."));
}

// Switching on sends the reviewer's name and the reason along with the flag; switching off sends
// the flag alone.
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
    // Has to come before the fields are moved, because giving a focused field a new parent takes
    // the focus from it.
    const KeepFocus keepFocus(this);
    // A Qt widget is deleted with its parent, so the fields leave the old card before it is
    // replaced. They stay hidden until the code below shows the ones this view uses.
    for (TextField *f : m_wording)
        f->setParent(this), f->hide();
    for (TextField *f : {m_ward, m_home, m_reviewer, m_reason})
        f->setParent(this), f->hide();
    // Before the first record arrives, this empty widget is the whole view.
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
        // Decides both the badge and, for an approving role, whether the card offers to switch
        // enforcement off or asks for an approval.
        const bool approved = J(record)["approved"].flag();
        QLabel *badge = approved ? toneBadge(QStringLiteral("Enforced · approved by ") + text(record, "reviewerName"), KitColors::Tones::safetyDone)
                                 : webBadge(QStringLiteral("Not enforced"));
        badge->setObjectName(QStringLiteral("enforcement"));
        c->addWidget(badge, 0, Qt::AlignLeft);
        for (const auto &[phase, label] : phases()) {
            c->addWidget(kitText(label + QStringLiteral(" (one item per line)"), TextRole::ListTitle));
            TextField *field = m_wording.value(phase);
            field->setReadOnly(!canEdit());
            field->setEnabled(canEdit());
            // The field was hidden above, and a widget hidden explicitly stays hidden inside a
            // visible parent until it is shown itself.
            field->show();
            c->addWidget(field);
        }
        const json::object &aldrete = objectOr(jf(record, "aldrete"));
        // The stored thresholds appear as hints, not as text, so an empty field means "keep this
        // value", which is how saveBody treats it.
        m_ward->setHint(jtext(jf(aldrete, "minWard")));
        m_home->setHint(jtext(jf(aldrete, "minHome")));
        m_ward->setEnabled(canEdit());
        m_home->setEnabled(canEdit());
        m_ward->show();
        m_home->show();
        c->addWidget(TheatreFormat::spreadRow({kitText(QStringLiteral("Minimum Aldrete score: ward"), TextRole::Body), m_ward, kitText(QStringLiteral("home"), TextRole::Body), m_home}));
        if (canEdit()) {
            QPushButton *save = btn(QStringLiteral("Save wording and thresholds"), [this] { spawn(this, this->save()); }, BtnOptions{.primary = true});
            save->setObjectName(QStringLiteral("saveSettings"));
            m_busy.add(save);
            // A redraw can happen while a request is running, and the button built by it must then
            // start out disabled.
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
                // The reviewer and reason fields are shown in this one case: no approval stands
                // and the role may give one.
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
        // The empty placeholder has no parent that would delete it, so it is deleted by hand
        // before the card takes its place.
        delete fresh;
        fresh = webCard(content, 16);
    }
    // The returned widget is kept because the next redraw hands it back as the view to replace.
    m_body = swapView(m_layout, m_body, fresh);
}
