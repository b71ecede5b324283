// The referrals tab and a referral's dialog. The list is read for the filters as they stand, and
// only the newest load's reply applies. The dialog reads its referral fresh, schedules an accepted
// one or cancels it with a reason, reads it again after each action and stays open; closing it
// reads the list again.
#include "screens/network/network_referrals_tab.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/card_paint.h"
#include "kit/info_dialog.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/newest_reply.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_labels.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Network;

// What one opening of the dialog keeps; the fields outlive each redrawn body.
struct ReferralForm
{
    // The referral's id stays fixed for the whole opening. Reads and writes build their path from
    // it, while detail is replaced by each successful read after an action.
    QString id;
    json::object detail;
    // Flipped by the "Cancel referral" button and cleared once an action succeeds, so a failed
    // cancellation leaves the reason field open.
    bool cancelForm = false;
    QString appointment; // "", or "YYYY-MM-DD HH:MM"
    // Hidden child of the tab that holds the four text fields whenever no body shows them. It is a
    // QPointer because the tab owns it and can delete it while the dialog is still awaited.
    QPointer<QWidget> keeper;
    TextField *reason = nullptr;
    TextField *where = nullptr;
    TextField *instructions = nullptr;
    TextField *contact = nullptr;
    // Replaced at every drawing of the body. Callers test it first, since calling an empty
    // std::function throws.
    std::function<void()> redraw; // the open dialog's
};

namespace {

// Only a truly empty text becomes the dash; a text of spaces is shown as it is.
QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

} // namespace

// The search field is created once, as the tab's own child, and moved into each new page. The
// labels have to be in place before the first render, because the filters and badges take their
// wording from them; that first render shows the spinner while the load runs.
ReferralsTab::ReferralsTab(DesktopApi *api, std::optional<QString> focusId, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_search(new TextField(1, this))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_search->setObjectName(QStringLiteral("referralSearch"));
    m_search->setHint(QStringLiteral("Reference or patient surname"));
    m_search->setAccessibleName(QStringLiteral("Reference or patient surname"));
    m_search->setFixedWidth(260);
    // Every edit starts a load of its own without waiting for the previous one. Overlapping loads
    // are sorted out by m_loaded, not here.
    connect(m_search, &TextField::textChanged, this, [this] { spawn(this, _load()); });
    // If the labels cannot be loaded, an empty object stands in, so the lookups still have
    // something to read.
    m_labels = loadCommandLabels().value_or(json::object());
    render();
    spawn(this, _load());
    // The focus opens after the first frame, without waiting for the list.
    if (focusId)
        QTimer::singleShot(0, this, [this, id = *focusId] { spawn(this, _open(id)); });
}

ReferralsTab::~ReferralsTab() = default;

QString ReferralsTab::_label(const char *group, const QString &code) const { return labelOf(m_labels, group, code); }

QCoro::Task<void> ReferralsTab::_load()
{
    // Only the newest load applies: an older filter's reply arriving last is dropped.
    const Query query = referralQuery(m_status, m_urgency, m_search->text(), m_needsAttention);
    // The outcome is stored in m_loaded, whether reply or error, and render reads it from there. A
    // false result means nothing was applied, so the page stays as drawn.
    auto applying = m_loaded.apply(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/referrals")), query));
    if (!co_await std::move(applying))
        co_return;
    render();
}

// Builds a whole new page from m_loaded, the labels and the filter members, then swaps it for the
// old one. The filter controls are made anew each time, so their state has to live in m_status,
// m_urgency and m_needsAttention. Only the search field is carried over.
void ReferralsTab::render()
{
    const KeepFocus keep(this);
    // The search field must leave the old page before that page goes, because a QWidget deletes
    // its children. It stays hidden under the tab while an error or the spinner is shown.
    m_search->hide();
    m_search->setParent(this);
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    // The old list goes away with the old page. The pointer stays null for an error, the spinner
    // and an empty result, so users of m_list must allow for that.
    m_list = nullptr;
    // The order decides what is seen: an error wins over any reply still held, and the spinner
    // appears only when there is neither.
    if (m_loaded.error()) {
        layout->addWidget(NetKit::errText(m_loaded.error()));
    } else if (!m_loaded.reply()) {
        layout->addWidget(centredSpinner());
    } else {
        const json::object &reply = *m_loaded.reply();
        QList<QWidget *> tiles;
        for (const auto &[caption, figure] : referralTiles(reply)) {
            QWidget *tile = stat(caption, figure);
            tile->setFixedWidth(150);
            tile->setObjectName(QStringLiteral("referralTile"));
            tiles << tile;
        }
        // The empty code stands for no filter. It matches the initial choice when m_status is
        // empty, and the same scheme serves the urgencies below.
        Options statuses{{QString(), QStringLiteral("All statuses")}};
        for (const QString &code : codesOf(m_labels, "referralStatuses"))
            statuses.append({code, _label("statusLabels", code)});
        Options urgencies{{QString(), QStringLiteral("All urgencies")}};
        for (const QString &code : codesOf(m_labels, "urgencies"))
            urgencies.append({code, _label("urgencyLabels", code)});
        QComboBox *status = dd(m_status, statuses, [this](std::optional<QString> value) {
            // No value from the drop-down is stored as the empty code, the same as choosing "All
            // statuses". The member is set before the load starts, because _load reads it when
            // building the query.
            m_status = value.value_or(QString());
            spawn(this, _load());
        });
        status->setObjectName(QStringLiteral("referralStatus"));
        status->setAccessibleName(QStringLiteral("Status"));
        status->setFixedWidth(220);
        QComboBox *urgency = dd(m_urgency, urgencies, [this](std::optional<QString> value) {
            m_urgency = value.value_or(QString());
            spawn(this, _load());
        });
        urgency->setObjectName(QStringLiteral("referralUrgency"));
        urgency->setAccessibleName(QStringLiteral("Urgency"));
        urgency->setFixedWidth(180);
        auto *attention = new TickBox(QStringLiteral("Needs attention"));
        attention->setObjectName(QStringLiteral("needsAttention"));
        // Set before the signal is connected. The other way round, drawing a ticked box would
        // count as a toggle and start a load, whose render would draw the box and load again.
        attention->setChecked(m_needsAttention);
        connect(attention, &QCheckBox::toggled, this, [this](bool on) {
            m_needsAttention = on;
            spawn(this, _load());
        });
        // Undoes the hide at the top of render. A widget hidden explicitly stays hidden even when
        // its new parent is shown.
        m_search->show();
        QList<QWidget *> parts{flowRow(tiles, 8, 8), flowRow({status, urgency, m_search, attention}, 8, 8)};
        const SharedRecords rows = std::make_shared<const Records>(jl(J(reply)["referrals"].value()));
        if (rows->empty()) {
            QLabel *none = kitText(QStringLiteral("No referrals match."), TextRole::Hint);
            none->setObjectName(QStringLiteral("noReferrals"));
            parts << none;
        } else {
            CardSpec spec;
            // Reference "R-12" for the service "Physio" gives the title "R-12 · Physio".
            spec.title = [](const json::object &r) { return J(r)["reference"].str() + QStringLiteral(" · ") + J(r)["service"]["name"].str(); };
            spec.pills = [this](const json::object &r) {
                return QList<Pill>{KitPaint::plainPill(_label("statusLabels", J(r)["status"].str())),
                                   KitPaint::plainPill(_label("urgencyLabels", J(r)["urgency"].str()))};
            };
            spec.lines = [](const json::object &r) {
                const J x(r);
                // A referral without a destination object has no provider yet, so its line ends
                // the route with "to not chosen".
                const QString to = x["destination"].isObject() ? x["destination"]["providerName"].str() : QStringLiteral("not chosen");
                QString line = x["patient"]["name"].str() + QStringLiteral(" · from ") + x["practitionerName"].str() + QStringLiteral(" · to ") + to
                               + QStringLiteral(" · ") + dateOnly(x["updatedAt"].value());
                // Here actionRequired only switches the suffix on. The dialog looks the same field
                // up as a code in actionLabels to say which action is needed.
                if (x["actionRequired"].value())
                    line += QStringLiteral(" · Action needed");
                return QStringList{line};
            };
            spec.onTap = [this](int, const json::object &r) { spawn(this, _open(J(r)["id"].str())); };
            // The cards are places in the read list, not another copy of it.
            m_list = new CardList(spec);
            m_list->setRows(rows);
            m_list->setObjectName(QStringLiteral("referrals"));
            growUpTo(m_list);
            parts << m_list;
        }
        layout->addWidget(NetKit::section(QStringLiteral("Referrals"), parts));
    }
    layout->addStretch(1);
    // The swap comes last, after the search field has been moved into the new page. The returned
    // view is kept as the one to replace at the next render.
    m_drawn = swapView(m_host, m_drawn, page, 1);
    // Emitted once m_drawn and m_list describe the new page, so a listener can read them at once.
    Q_EMIT redrawn();
}

// Builds the check that post hands to run together with the write. Its find has three answers:
// true when the referral has the wanted status, false when it has another, and no value when the
// reading itself failed and nothing can be concluded.
WriteCheck ReferralsTab::actionCheck(const QString &id, const QString &action)
{
    // A lost answer: the referral read again tells whether it reached the status the action gives.
    const QString wanted = action == QLatin1String("schedule") ? QStringLiteral("APPOINTMENT_SCHEDULED") : QStringLiteral("CANCELLED");
    WriteCheck check;
    check.what = action == QLatin1String("schedule") ? QStringLiteral("the appointment") : QStringLiteral("the cancellation");
    // id and wanted are captured by value, because find is kept in the check and runs after this
    // function has returned.
    check.find = [this, id, wanted]() -> QCoro::Task<std::optional<bool>> {
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/referrals/{}", id)));
        Outcome<json::object> got = co_await std::move(reading);
        if (!got.value)
            co_return std::nullopt;
        co_return J(*got.value)["status"].str() == wanted;
    };
    return check;
}

// Runs for as long as the dialog is open: it reads the referral, builds the form, waits for the
// dialog to close and then tidies up. The id is taken by value so that the coroutine owns it
// across its waits.
QCoro::Task<void> ReferralsTab::_open(QString id)
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/referrals/{}", id)));
    Outcome<json::object> got = co_await std::move(reading);
    // Without a referral there is nothing to show, so the failure becomes a toast and no dialog
    // opens.
    if (!got.value) {
        toast(QStringLiteral("Error: ") + NetKit::err(got.failure));
        co_return;
    }
    // Shared, because the body callback, the buttons' handlers and the running actions each hold
    // the form, and none of them is sure to finish last.
    auto form = std::make_shared<ReferralForm>();
    form->id = id;
    form->detail = std::move(*got.value);
    form->keeper = new QWidget(this);
    form->keeper->hide();
    // The fields start under the hidden keeper, and the body borrows those it needs. The hint
    // doubles as the accessible name. Capturing form by reference is enough here, as the helper is
    // used only in the lines below.
    auto field = [&form](int lines, const char *name, const QString &hint) {
        auto *f = new TextField(lines, form->keeper);
        f->setObjectName(QString::fromLatin1(name));
        f->setHint(hint);
        f->setAccessibleName(hint);
        return f;
    };
    form->reason = field(3, "cancelReason", QStringLiteral("Reason (required)"));
    form->where = field(1, "whereToGo", QStringLiteral("Where to go"));
    form->instructions = field(1, "instructions", QStringLiteral("Instructions for the patient"));
    form->contact = field(1, "contact", QStringLiteral("Contact"));
    const J r(form->detail);
    InfoBody body = [this, form](std::function<void()> redraw, std::function<void()>) { return referralBody(form, std::move(redraw)); };
    // Each edit of the reason redraws, so "Confirm cancellation" follows it.
    connect(form->reason, &TextField::textChanged, form->keeper, [form] {
        if (form->redraw)
            form->redraw();
    });
    // The dialog's title is put together once, before the wait. The body is asked for again at
    // each redraw, so only the body follows later changes to form->detail.
    auto opened = guarded(this, redrawnInfo(*this, r["reference"].str() + QStringLiteral(" — ") + r["service"]["name"].str(), std::move(body), 640));
    co_await std::move(opened);
    // The keeper belongs to the tab, so without this each opening would leave a hidden widget
    // behind for as long as the tab lives. The test covers a keeper that is already gone.
    if (form->keeper)
        form->keeper->deleteLater();
    // Read again even when nothing was done, since the referral may have changed elsewhere while
    // the dialog was open.
    spawn(this, _load());
}

// Draws the dialog's body from the form alone: the status in the detail decides which sections
// appear, cancelForm whether the reason is asked for. Handlers made here change the form and call
// redraw, which comes back to this method.
QWidget *ReferralsTab::referralBody(const std::shared_ptr<ReferralForm> &kept, std::function<void()> redraw)
{
    ReferralForm &form = *kept;
    form.redraw = redraw;
    // The fields must leave the previous body before it is deleted, or their text would go with
    // it. Changing the parent also hides them, so each section that uses a field has to show it
    // again.
    for (TextField *f : {form.reason, form.where, form.instructions, form.contact})
        f->setParent(form.keeper);
    // A view for drawing only. An action may replace the detail before a button is pressed, so the
    // handlers go through kept and do not capture r.
    const J r(form.detail);
    const QString status = r["status"].str();
    QWidget *body = column(10);
    QVBoxLayout *layout = columnOf(body);
    QLabel *title = kitText(r["reference"].str() + QStringLiteral(" — ") + r["service"]["name"].str(), TextRole::NameTitle);
    title->setObjectName(QStringLiteral("referralTitle"));
    layout->addWidget(title);
    QLabel *statusBadge = webBadge(_label("statusLabels", status));
    statusBadge->setObjectName(QStringLiteral("referralStatusBadge"));
    layout->addWidget(flowRow({statusBadge, webBadge(_label("urgencyLabels", r["urgency"].str()))}, 6, 6));
    if (r["actionRequired"].value()) {
        QLabel *text = kitText(_label("actionLabels", r["actionRequired"].str()), TextRole::Warn);
        text->setObjectName(QStringLiteral("actionNote"));
        text->setWordWrap(true);
        QFrame *note = webCard(text, 10);
        tintCard(note, KitColors::Tones::amber);
        layout->addWidget(note);
    }
    // Adds one caption and value row. An empty value is drawn as a dash, so a missing referrer
    // still has its row. The name lets the value label be found.
    auto fact = [&layout](const QString &label, const QString &value, const char *name) {
        auto *row = new QHBoxLayout;
        QLabel *caption = kitText(label, TextRole::Hint);
        caption->setFixedWidth(130);
        row->addWidget(caption);
        QLabel *shown = kitText(orDash(value), TextRole::Body);
        shown->setObjectName(QString::fromLatin1(name));
        shown->setWordWrap(true);
        row->addWidget(shown, 1);
        layout->addLayout(row);
    };
    fact(QStringLiteral("Patient"), r["patient"]["name"].str(), "fact-patient");
    fact(QStringLiteral("Referred by"), r["practitionerName"].str(), "fact-referrer");
    fact(QStringLiteral("Facility"),
         r["destination"].isObject() ? r["destination"]["providerName"].str() + QStringLiteral(" — ") + r["destination"]["locationName"].str()
                                     : QStringLiteral("Not chosen yet"),
         "fact-facility");
    fact(QStringLiteral("Appointment"), r["schedule"].isObject() ? localDateTime(r["schedule"]["at"].value()) : QStringLiteral("—"), "fact-appointment");
    // Unlike the facts above, the decline and cancellation rows appear only when the referral
    // carries a reason.
    if (r["declineReason"].has())
        fact(QStringLiteral("Decline reason"), r["declineReason"].str(), "fact-decline");
    if (r["cancelReason"].has())
        fact(QStringLiteral("Cancelled"), r["cancelReason"].str() + QStringLiteral(" (") + localDateTime(r["cancelledAt"].value()) + QLatin1Char(')'),
             "fact-cancelled");

    // After an action: the outcome's toast, the referral read again whatever the outcome, and the
    // list behind the dialog read again when it was done. Started through the guard: a press again
    // after an answer that did not arrive sends the same write under the same key, so it is never
    // made twice.
    auto post = [this, kept](const QString &action, json::object body, const QString &done) {
        m_acting.start(this, [this, kept, action, body = std::move(body), done]() -> QCoro::Task<void> {
            // The coroutine is a lambda without captures that receives everything as parameters.
            // Parameters are copied into the coroutine's frame, while captures stay in the lambda
            // object and would dangle if it were destroyed during a wait.
            return [](ReferralsTab *self, std::shared_ptr<ReferralForm> form, QString action, json::object body, QString done) -> QCoro::Task<void> {
            const QString id = form->id;
            auto running = guarded(self, self->run([self, id, action, body]() -> QCoro::Task<void> {
                return discarded(action == QLatin1String("schedule")
                                     ? self->call(QStringLiteral("POST"), ApiPath("/api/network/referrals/{}/schedule", id), json::value(body))
                                     : self->call(QStringLiteral("POST"), ApiPath("/api/network/referrals/{}/cancel", id), json::value(body)));
            }, done, self->actionCheck(id, action)));
            const bool ok = co_await std::move(running);
            auto reading = outcome(self, self->call(QStringLiteral("GET"), ApiPath("/api/network/referrals/{}", id)));
            Outcome<json::object> again = co_await std::move(reading);
            // The detail is replaced only by a successful reading. Otherwise the dialog keeps the
            // last known state and a toast tells of the failure.
            if (again.value)
                form->detail = std::move(*again.value);
            else
                self->toast(QStringLiteral("Error: ") + NetKit::err(again.failure));
            // Closed only on success: after a failed cancellation the form stays open with the
            // typed reason, ready for another press.
            if (ok)
                form->cancelForm = false;
            // Comes after both detail and cancelForm are settled, because referralBody chooses its
            // sections from them. Drawn earlier, the dialog would still offer what the old status
            // allowed.
            if (form->redraw)
                form->redraw();
            if (ok)
                spawn(self, self->_load());
            }(this, kept, action, body, done);
        });
    };

    // Judged on the status last read, so the box can come or go after an action without the dialog
    // being reopened.
    if (referralSchedulable(status)) {
        QWidget *box = noteBox(8, QMargins(12, 10, 12, 10));
        QVBoxLayout *boxLayout = columnOf(box);
        boxLayout->addWidget(kitText(QStringLiteral("Schedule appointment"), TextRole::ListTitle));
        // "YYYY-MM-DD 14:30" gives the part before the space as the date, and the space itself
        // tells that a time was chosen.
        const QString datePart = form.appointment.section(QLatin1Char(' '), 0, 0);
        const bool hasTime = form.appointment.contains(QLatin1Char(' '));
        QPushButton *date = btn(form.appointment.isEmpty() ? QStringLiteral("Pick date") : datePart, [this, kept] {
            spawn(this, [](ReferralsTab *self, std::shared_ptr<ReferralForm> form) -> QCoro::Task<void> {
                // The calendar opens at the date already chosen, or at today when there is none.
                const QString start = form->appointment.isEmpty() ? NetKit::today() : form->appointment.section(QLatin1Char(' '), 0, 0);
                auto picking = guarded(self, self->pickDate(start));
                const std::optional<QString> day = co_await std::move(picking);
                // Leaving the picker without a choice keeps the appointment as it was.
                if (!day)
                    co_return;
                // The new date is merged into the earlier choice. The redraw then updates the
                // captions of both buttons and gives the schedule button its handler.
                form->appointment = appointmentWithDate(form->appointment, *day);
                if (form->redraw)
                    form->redraw();
            }(this, kept));
        });
        date->setObjectName(QStringLiteral("pickDate"));
        QPushButton *time = btn(hasTime ? form.appointment.section(QLatin1Char(' '), 1) : QStringLiteral("Pick time"), [this, kept] {
            spawn(this, [](ReferralsTab *self, std::shared_ptr<ReferralForm> form) -> QCoro::Task<void> {
                // The picker opens at 09:00 whatever was chosen before.
                auto picking = guarded(self, pickTime(self, QTime(9, 0)));
                const std::optional<QTime> at = co_await std::move(picking);
                if (!at)
                    co_return;
                form->appointment = appointmentWithTime(form->appointment, *at, NetKit::today());
                if (form->redraw)
                    form->redraw();
            }(this, kept));
        });
        time->setObjectName(QStringLiteral("pickTime"));
        boxLayout->addWidget(Network::labelled(*this, QStringLiteral("Date and time"), flowRow({date, time}, 6, 6)));
        for (const auto &[label, field] : {std::pair{QStringLiteral("Where to go"), form.where},
                                           std::pair{QStringLiteral("Instructions for the patient"), form.instructions},
                                           std::pair{QStringLiteral("Contact"), form.contact}}) {
            // Needed because the move to the keeper hid the field. As it is the same widget at
            // every redraw, what was typed is still there.
            field->show();
            boxLayout->addWidget(Network::labelled(*this, label, field));
        }
        // While no appointment is chosen the button gets an empty function instead of a handler,
        // so there is nothing to send. The redraw after a pick builds it again with the handler.
        QPushButton *schedule = btn(QStringLiteral("Schedule appointment"), form.appointment.isEmpty() ? std::function<void()>() : [this, kept, post] {
            // The form is read when the button is pressed, not when it was drawn, so the latest
            // text of the fields is sent.
            const ReferralForm &form = *kept;
            const QString date = form.appointment.section(QLatin1Char(' '), 0, 0);
            const QString time = form.appointment.section(QLatin1Char(' '), 1, 1);
            json::object body;
            // For "YYYY-MM-DD 14:30" the two sections are the date and "14:30". scheduledAt joins
            // them with m_zone into the value that is sent.
            body["scheduledAt"] = scheduledAt(date, time, m_zone).toStdString();
            // Sent as typed: only an empty field is left out.
            if (!form.where->text().isEmpty())
                body["location"] = form.where->text().toStdString();
            if (!form.instructions->text().isEmpty())
                body["instructions"] = form.instructions->text().toStdString();
            if (!form.contact->text().isEmpty())
                body["contact"] = form.contact->text().toStdString();
            post(QStringLiteral("schedule"), std::move(body), QStringLiteral("Appointment scheduled"));
        }, {.primary = true});
        schedule->setObjectName(QStringLiteral("scheduleAppointment"));
        // post starts its work through m_acting, and each redraw makes a new button, so the button
        // has to be registered every time. The confirm button below follows the same rule.
        m_acting.add(schedule);
        boxLayout->addWidget(schedule, 0, Qt::AlignLeft);
        layout->addWidget(box);
    }
    if (referralCancellable(status)) {
        // Only opens or folds the form; nothing is sent. The reason survives folding, because its
        // field returns to the keeper.
        QPushButton *toggle = btn(QStringLiteral("Cancel referral"), [kept] {
            kept->cancelForm = !kept->cancelForm;
            if (kept->redraw)
                kept->redraw();
        });
        toggle->setObjectName(QStringLiteral("cancelReferral"));
        layout->addWidget(toggle, 0, Qt::AlignLeft);
        if (form.cancelForm) {
            form.reason->show();
            layout->addWidget(form.reason);
            QPushButton *confirm = btn(QStringLiteral("Confirm cancellation"), [kept, post] {
                // Unlike the appointment's fields, the reason is trimmed: "  moved  " is sent as
                // "moved", and one of spaces only sends nothing.
                const QString reason = kept->reason->text().trimmed();
                if (reason.isEmpty())
                    return;
                json::object body;
                body["reason"] = reason.toStdString();
                post(QStringLiteral("cancel"), std::move(body), QStringLiteral("Referral cancelled"));
            }, {.danger = true});
            confirm->setObjectName(QStringLiteral("confirmCancel"));
            // Worked out once per drawing. It stays right while the user types because _open
            // redraws the body on each edit of the reason.
            confirm->setEnabled(!form.reason->text().trimmed().isEmpty());
            m_acting.add(confirm);
            layout->addWidget(confirm, 0, Qt::AlignLeft);
        }
    }

    layout->addWidget(kitText(QStringLiteral("Timeline"), TextRole::ListTitle));
    const auto events = r["events"].objects();
    // An empty timeline gets a line of its own, so the heading does not stand over nothing.
    if (events.empty()) {
        QLabel *none = kitText(QStringLiteral("No activity yet."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noTimeline"));
        layout->addWidget(none);
    }
    for (const json::object &event : events) {
        const J e(event);
        QWidget *entry = column(2);
        entry->setObjectName(QStringLiteral("timelineEntry"));
        // The labels are keyed with a prefix the event itself lacks: the type "CREATED" is looked
        // up as "NETWORK_REFERRAL_CREATED".
        QLabel *what = kitText(_label("eventLabels", QStringLiteral("NETWORK_REFERRAL_") + e["eventType"].str()), TextRole::Value);
        // A text equal to the key means no label was found. The bare type is shown then, "CREATED"
        // in the example above, without the prefix.
        if (what->text() == QStringLiteral("NETWORK_REFERRAL_") + e["eventType"].str())
            what->setText(e["eventType"].str());
        what->setObjectName(QStringLiteral("timelineTitle"));
        columnOf(entry)->addWidget(what);
        columnOf(entry)->addWidget(
            kitText(localDateTime(e["createdAt"].value()) + QStringLiteral(" · ") + NetKit::friendly(e["actorType"].str()), TextRole::Hint));
        // Notes are optional, and an event without them takes only two lines. They wrap, as their
        // length is not known.
        if (e["notes"].has()) {
            QLabel *notes = kitText(e["notes"].str(), TextRole::Body);
            notes->setWordWrap(true);
            columnOf(entry)->addWidget(notes);
        }
        layout->addWidget(entry);
    }
    return body;
}
