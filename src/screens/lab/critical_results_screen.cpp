/*
 * Shows open critical alerts, the limits that raise them and the escalation and imaging settings,
 * and sends the user's changes to the server. Data flows one way: load reads limits, settings and
 * alerts into members, and rebuild draws a whole new body from those members. Button presses go
 * through write, which reloads after a success, so the page shows what the server holds rather
 * than a local guess. Text fields live outside this cycle: they are kept in members or in maps by
 * id and moved into each new body. A ticket on each load keeps an older answer from replacing a
 * newer one.
 */
#include "screens/lab/critical_results_screen.h"

#include "kit/keep_focus.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// Adding the field to the layout gives it a new parent. This is how a kept field leaves the old
// body for the new one during a rebuild.
QWidget *labelled(const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kitText(label, TextRole::Hint));
    layout->addWidget(field);
    return box;
}

} // namespace

CriticalResultsScreen::CriticalResultsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("criticalResults"));
    m_page = scrollingPage(this);
    m_page->addWidget(webTitle(QStringLiteral("Critical Results"), QStringLiteral("Critical limits, escalation and open alerts")));
    // The limit fields are made once here and not in rebuild, so a half-typed limit survives a
    // reload caused by some other action.
    m_parameter = tf(TfOptions{.width = 240});
    m_parameter->setObjectName(QStringLiteral("newParameter"));
    m_unit = tf(TfOptions{.width = 100});
    m_unit->setObjectName(QStringLiteral("newUnit"));
    m_low = tf(TfOptions{.number = true, .width = 120});
    m_low->setObjectName(QStringLiteral("newLow"));
    m_high = tf(TfOptions{.number = true, .width = 120});
    m_high->setObjectName(QStringLiteral("newHigh"));
    m_minutes = tf(TfOptions{.number = true, .width = 120});
    m_minutes->setObjectName(QStringLiteral("minutes"));
    // The first body is drawn from empty members, so the form is there before any answer has come.
    rebuild();
    reload();
}

void CriticalResultsScreen::reload() { spawn(this, load()); }

QCoro::Task<void> CriticalResultsScreen::load()
{
    // Taken before the first request, so that a reload started during any of the three waits makes
    // this one outdated.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto askedLimits = outcome(this, call(QStringLiteral("GET"), "/api/critical-alerts/limits"));
    Outcome<json::object> limits = co_await std::move(askedLimits);
    // Without the limits the load stops here: the other two requests are not sent, and the limits,
    // settings and alerts already held stay on the page beside the error. An outdated load leaves
    // even the error alone.
    if (limits.failure) {
        if (m_loads.isNewest(ticket)) {
            m_error = failureText(limits.failure);
            rebuild();
        }
        co_return;
    }
    // Without settings the settings boxes are left out.
    auto askedSettings = outcome(this, call(QStringLiteral("GET"), "/api/critical-alerts/settings"));
    Outcome<json::object> settings = co_await std::move(askedSettings);
    auto askedAlerts = outcome(this, call(QStringLiteral("GET"), "/api/critical-alerts", Query().add("status", "OPEN")));
    Outcome<json::object> alerts = co_await std::move(askedAlerts);
    // One check after the last wait covers all three answers, and nothing is stored before it, so
    // members from two different loads are not mixed.
    if (!m_loads.isNewest(ticket))
        co_return;
    m_limits = rows(*limits.value);
    // A failed settings read leaves this empty, which is how rebuild knows to leave the boxes out.
    // The failure is not reported in m_error.
    m_settings = std::move(settings.value);
    // An open critical alert must never silently vanish: the ones shown stay, with the reason.
    if (alerts.value) {
        m_alerts = rows(*alerts.value);
        m_error.reset();
    } else {
        // The limits and settings just read are still stored and drawn; only the alerts are those
        // of an earlier load.
        m_error = QStringLiteral("Open alerts could not be loaded: ") + failureText(alerts.failure);
    }
    rebuild();
}

// Shared path of the page's buttons: runs `send` under the m_writing guard, then `onSuccess`, then
// a reload. `done` is the message for a success.
QCoro::Task<void> CriticalResultsScreen::write(Action send, QString done, std::function<void()> onSuccess)
{
    auto ran = guarded(this, runHeld(m_writing, std::move(send), done));
    // A write that did not go through ends here, with no reload and no onSuccess, so what was
    // typed is still there for another try.
    if (!co_await std::move(ran))
        co_return;
    // Runs before the reload, so fields it clears are already empty when the new body takes them
    // over. Callers with nothing to clear pass an empty function, which must not be called.
    if (onSuccess)
        onSuccess();
    reload();
}

// Returns the name and reason fields for one approval, making them on first use. The key is a
// limit's id, or "img" for the imaging approval, so text typed for one limit does not show up
// under another.
QPair<TextField *, TextField *> CriticalResultsScreen::reviewer(const QString &key)
{
    auto &pair = m_reviewers[key];
    // The map holds guarded pointers, which turn null when a field is deleted with a body that no
    // longer placed it. The pair is then made afresh instead of handing out a dead pointer.
    if (!pair.first) {
        pair.first = tf(TfOptions{.hint = QStringLiteral("Clinical reviewer name"), .width = 240});
        pair.first->setObjectName(QStringLiteral("reviewer:") + key);
        pair.second = tf(TfOptions{.hint = QStringLiteral("Reason or approval reference"), .width = 280});
        pair.second->setObjectName(QStringLiteral("reason:") + key);
    }
    return {pair.first.data(), pair.second.data()};
}

// Works like reviewer, with one note for each alert id, so a note being written stays with its
// alert when the list changes order or length.
TextField *CriticalResultsScreen::noteField(const QString &alertId)
{
    QPointer<TextField> &field = m_notes[alertId];
    if (!field) {
        field = tf(TfOptions{.hint = QStringLiteral("What was done (optional)")});
        field->setObjectName(QStringLiteral("note:") + alertId);
    }
    return field.data();
}

// Draws everything from the members and asks the server for nothing, so it can run after any
// change to them. Widgets made here last only until the next call; whatever has to outlive that
// must be in a member.
void CriticalResultsScreen::rebuild()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    // The new body takes the kept fields over before the old one goes, so nothing typed is lost.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("criticalBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The bar is placed whether or not there is an error; m_error alone decides what it has to
    // say.
    MessageBar *bar = messageBar(m_error);
    bar->setObjectName(QStringLiteral("loadError"));
    layout->addWidget(bar);

    // With no open alerts the heading is left out as well, and the page begins with the
    // explanation of limits.
    if (!m_alerts.empty()) {
        layout->addWidget(heading(QStringLiteral("Open critical alerts"), KitIcons::icon(Icon::Alert, KitColors::red)));
        for (const json::object &alert : m_alerts) {
            const QString id = text(alert, "id");
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("alert:") + id);
            auto *boxLayout = new QVBoxLayout(box);
            auto *top = new QHBoxLayout;
            top->addWidget(webBadge(QStringLiteral("Critical"), KitColors::Tones::stat.bg, KitColors::Tones::stat.fg, false));
            top->addWidget(kitText(text(alert, "parameter"), TextRole::Value));
            // Only the presence of the time matters here; its value is not shown.
            if (J(alert)["escalatedAt"].has()) {
                QLabel *escalated = webBadge(QStringLiteral("Escalated to medical director"), KitColors::Tones::red.bg,
                                             KitColors::Tones::red.fg, false);
                escalated->setObjectName(QStringLiteral("escalated"));
                top->addWidget(escalated);
            }
            top->addStretch();
            boxLayout->addLayout(top);
            boxLayout->addWidget(kitText(text(alert, "detail"), TextRole::Note));
            // The visit code appears only together with a patient name, so an alert without a name
            // gets no such line.
            if (const QString patient = text(alert, "patientName"); !patient.isEmpty()) {
                QLabel *who = kitText(patient + QStringLiteral(" · ") + text(alert, "visitCode"), TextRole::Note);
                who->setObjectName(QStringLiteral("alertPatient"));
                boxLayout->addWidget(who);
            }
            auto *ack = new QHBoxLayout;
            TextField *note = noteField(id);
            ack->addWidget(note, 1);
            // The note is held through a guarded pointer, since the field may be deleted
            // separately from the button; if it is gone, an empty note is sent.
            QPushButton *button = btn(QStringLiteral("Acknowledge"), [this, id, note = QPointer<TextField>(note)] {
                // The text is read at the moment of the press and copied into the write, so typing
                // on or a rebuild during the request does not change what is sent.
                const json::value body = jobject({{"note", note ? note->text() : QString()}});
                spawn(this, write([this, id, body]() -> QCoro::Task<void> {
                    co_await call(QStringLiteral("POST"), ApiPath("/api/critical-alerts/{}/acknowledge", id), body);
                }, QStringLiteral("Acknowledged"), {}));
            });
            button->setObjectName(QStringLiteral("acknowledge:") + id);
            // Each rebuild makes new buttons, so each one has to be added again to the guard that
            // write passes to runHeld.
            m_writing.add(button);
            ack->addWidget(button);
            boxLayout->addLayout(ack);
            layout->addWidget(webCard(box, 12));
        }
    }

    QLabel *explain = kitText(QStringLiteral("A limit does nothing until a named clinical reviewer approves it. Changing a limit "
                                             "removes its approval. Alerts never change a result or hold back a lab release."),
                              TextRole::Hint);
    explain->setWordWrap(true);
    layout->addWidget(explain);

    auto *form = new QWidget;
    auto *flow = new FlowLayout(form, 10, 10);
    flow->addWidget(labelled(QStringLiteral("Parameter (as on the lab form)"), m_parameter));
    flow->addWidget(labelled(QStringLiteral("Unit"), m_unit));
    flow->addWidget(labelled(QStringLiteral("Critical low"), m_low));
    flow->addWidget(labelled(QStringLiteral("Critical high"), m_high));
    QPushButton *save = btn(QStringLiteral("Save limit"), [this] {
        // All four values go out as the text typed, with no check or conversion here.
        const json::value body = jobject({{"parameterName", m_parameter->text()}, {"unit", m_unit->text()},
                                          {"lowLimit", m_low->text()}, {"highLimit", m_high->text()}});
        // The fields are cleared only after the server has accepted the limit; a refused one stays
        // in the form to be corrected.
        spawn(this, write([this, body]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), "/api/critical-alerts/limits", body);
        }, QStringLiteral("Limit saved, waiting for reviewer approval"), [this] {
                              for (TextField *f : {m_parameter, m_unit, m_low, m_high})
                                  f->setText(QString());
                          }));
    }, BtnOptions{.primary = true});
    save->setObjectName(QStringLiteral("saveLimit"));
    m_writing.add(save);
    flow->addWidget(save);
    layout->addWidget(webCard(form, 12));

    // Counts the limits actually drawn, not the records received: three records with one inactive
    // give 2, and a list of only inactive ones gives 0 and the note below.
    int listed = 0;
    for (const json::object &limit : m_limits) {
        if (!J(limit)["isActive"].flag())
            continue;
        ++listed;
        const QString id = text(limit, "id");
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("limit:") + id);
        auto *boxLayout = new QVBoxLayout(box);
        auto *top = new QHBoxLayout;
        top->addWidget(kitText(text(limit, "parameterName"), TextRole::ListTitle));
        // Testing for presence rather than for zero keeps a real limit of 0 visible. A low of 2.5,
        // a high of 6 and the unit mmol/L read "low < 2.5 high > 6 mmol/L"; a missing side adds no
        // text.
        const QString low = J(limit)["lowLimit"].has() ? QStringLiteral("low < ") + text(limit, "lowLimit") : QString();
        const QString high = J(limit)["highLimit"].has() ? QStringLiteral("high > ") + text(limit, "highLimit") : QString();
        QLabel *range = kitText(low + QLatin1Char(' ') + high + QLatin1Char(' ') + text(limit, "unit"), TextRole::Hint);
        range->setObjectName(QStringLiteral("limitText"));
        top->addWidget(range);
        // Decides both the badge and whether the approval fields appear below. An approved limit
        // offers only Retire.
        const bool approved = J(limit)["approved"].flag();
        QLabel *badge = approved ? webBadge(QStringLiteral("Active · approved by ") + text(limit, "reviewerName"),
                                            KitColors::Tones::imagingDone.fg, KitColors::white, false)
                                 : webBadge(QStringLiteral("Not active, needs approval"));
        badge->setObjectName(QStringLiteral("approval"));
        top->addWidget(badge);
        top->addStretch();
        // Offered whether or not the limit is approved, so a limit entered by mistake can be
        // removed without being approved first.
        QPushButton *retire = btn(QStringLiteral("Retire"), [this, id] {
            spawn(this, write([this, id]() -> QCoro::Task<void> {
                co_await call(QStringLiteral("DELETE"), ApiPath("/api/critical-alerts/limits/{}", id));
            }, QStringLiteral("Limit retired"), {}));
        });
        retire->setObjectName(QStringLiteral("retire:") + id);
        m_writing.add(retire);
        top->addWidget(retire);
        boxLayout->addLayout(top);
        if (!approved) {
            // These fields are asked for only while approval is pending. Once the limit is
            // approved no new body takes them over, and they go with the old one.
            const auto [name, reason] = reviewer(id);
            auto *row = new QHBoxLayout;
            row->addWidget(name);
            row->addWidget(reason);
            // The two names come from a structured binding and are captured again as guarded
            // pointers, so a press after a field is gone sends an empty text instead of reading
            // freed memory.
            QPushButton *approve = btn(QStringLiteral("Approve"), [this, id, name = QPointer<TextField>(name), reason = QPointer<TextField>(reason)] {
                const json::value body = jobject({{"reviewerName", name ? name->text() : QString()},
                                                  {"reason", reason ? reason->text() : QString()}});
                spawn(this, write([this, id, body]() -> QCoro::Task<void> {
                    co_await call(QStringLiteral("POST"), ApiPath("/api/critical-alerts/limits/{}/approve", id), body);
                }, QStringLiteral("Limit approved"), {}));
            });
            approve->setObjectName(QStringLiteral("approve:") + id);
            m_writing.add(approve);
            row->addWidget(approve);
            row->addStretch();
            boxLayout->addLayout(row);
        }
        layout->addWidget(webCard(box, 12));
    }
    if (listed == 0) {
        QLabel *none = kitText(QStringLiteral("No critical limits set yet."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noLimits"));
        layout->addWidget(none);
    }

    // Both cards below depend on the settings record, the imaging approval included, so they
    // appear or stay away together.
    if (m_settings) {
        auto *escalation = new QWidget;
        escalation->setObjectName(QStringLiteral("escalation"));
        auto *e = new QVBoxLayout(escalation);
        e->addWidget(kitText(QStringLiteral("Escalation"), TextRole::CardTitle));
        // The time in force is shown as text, apart from the entry field, which is not filled from
        // the settings.
        QLabel *now = kitText(QStringLiteral("Alerts not acknowledged within this time go to the site's medical director. Now: ")
                                  + text(*m_settings, "escalationMinutes") + QStringLiteral(" minutes."),
                              TextRole::Hint);
        now->setWordWrap(true);
        e->addWidget(now);
        auto *row = new QHBoxLayout;
        row->addWidget(labelled(QStringLiteral("Minutes"), m_minutes));
        QPushButton *saveMinutes = btn(QStringLiteral("Save"), [this] {
            bool ok = false;
            // Spaces around the number are ignored, so " 45 " gives 45. Text such as "30 min", an
            // empty field or a number too large for 64 bits clears `ok`, and 0 is sent in its
            // place.
            const qint64 minutes = m_minutes->text().trimmed().toLongLong(&ok);
            const json::value body = json::object{{"escalationMinutes", ok ? minutes : 0}};
            spawn(this, write([this, body]() -> QCoro::Task<void> {
                co_await call(QStringLiteral("PUT"), "/api/critical-alerts/settings", body);
            }, QStringLiteral("Escalation time saved"), {}));
        });
        saveMinutes->setObjectName(QStringLiteral("saveMinutes"));
        m_writing.add(saveMinutes);
        row->addWidget(saveMinutes, 0, Qt::AlignBottom);
        row->addStretch(1);
        e->addLayout(row);
        layout->addWidget(webCard(escalation, 12));

        auto *imaging = new QWidget;
        imaging->setObjectName(QStringLiteral("imagingAlerts"));
        auto *im = new QVBoxLayout(imaging);
        im->addWidget(kitText(QStringLiteral("Critical imaging reports"), TextRole::CardTitle));
        auto *imRow = new QHBoxLayout;
        // The imaging approval is a single switch for the whole page: when on, it shows who
        // approved it and can be turned off; when off, it asks for a reviewer like a limit does.
        if (J(*m_settings)["imagingApproved"].flag()) {
            imRow->addWidget(webBadge(QStringLiteral("Active · approved by ") + text(*m_settings, "imagingReviewerName"),
                                      KitColors::Tones::imagingDone.fg, KitColors::white, false));
            QPushButton *off = btn(QStringLiteral("Switch off"), [this] {
                // Switching off needs no name or reason; the same address takes both directions
                // and `approved` tells them apart.
                const json::value body = json::object{{"approved", false}};
                spawn(this, write([this, body]() -> QCoro::Task<void> {
                    co_await call(QStringLiteral("POST"), "/api/critical-alerts/settings/imaging-approval", body);
                }, QStringLiteral("Imaging alerts switched off"), {}));
            });
            off->setObjectName(QStringLiteral("imagingOff"));
            m_writing.add(off);
            imRow->addWidget(off);
        } else {
            // The fixed key puts this pair in the same map as those of the limits, so it is kept
            // across rebuilds in the same way.
            const auto [name, reason] = reviewer(QStringLiteral("img"));
            imRow->addWidget(name);
            imRow->addWidget(reason);
            QPushButton *on = btn(QStringLiteral("Approve"), [this, name = QPointer<TextField>(name), reason = QPointer<TextField>(reason)] {
                const json::value body = jobject({{"approved", true}, {"reviewerName", name ? name->text() : QString()},
                                                  {"reason", reason ? reason->text() : QString()}});
                spawn(this, write([this, body]() -> QCoro::Task<void> {
                    co_await call(QStringLiteral("POST"), "/api/critical-alerts/settings/imaging-approval", body);
                }, QStringLiteral("Imaging alerts approved"), {}));
            });
            on->setObjectName(QStringLiteral("imagingApprove"));
            m_writing.add(on);
            imRow->addWidget(on);
        }
        imRow->addStretch();
        im->addLayout(imRow);
        layout->addWidget(webCard(imaging, 12));
    }
    // Takes up the spare height at the end, so the cards keep their own size at the top.
    layout->addStretch();

    // Has to come last: the kept fields must already belong to the new body when the old one is
    // taken out, or they would be lost with it. m_body then names the body that the next rebuild
    // replaces.
    m_body = swapView(m_page, m_body, body, 1);
}
