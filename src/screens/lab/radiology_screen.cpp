/*
 * Shows a site's imaging requests as an inbox with status filters and, once one is opened, a
 * detail page from which its exam is scheduled, marked done or reported. Loads and actions change
 * member fields and then call rebuild(), which draws the list or the detail depending on whether
 * m_selected is set. Server calls run through act(), which turns their outcome into the message
 * bar's text. List and detail loads each take a ticket, so a late reply to an older load is
 * dropped. After a successful change refreshBoth() reads the data again, so a new status on screen
 * comes from the server.
 */
#include "screens/lab/radiology_screen.h"

#include "core/api/desktop_api.h"
#include "kit/keep_focus.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
QString orDash(const QString &value) { return value.isEmpty() ? QStringLiteral("—") : value; }

// 5/3/2025: day/month/year without leading zeros.
QString shortDay(const json::value *value)
{
    // The day is the local one: 2025-03-04T23:30Z reads 5/3/2025 on a machine two hours ahead of
    // UTC. A value that gives no date becomes a dash.
    const std::optional<QDateTime> at = J(value).date();
    return at ? at->toLocalTime().toString(QStringLiteral("d/M/yyyy")) : QStringLiteral("—");
}

// Mar 5, 2025, 9:00 AM
QString dayAndTime(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).date();
    if (!at)
        return QStringLiteral("—");
    // The C locale keeps the month names English whatever the system language. The format ends in
    // a comma and a space because webTime() supplies the clock part from the same raw value.
    return QLocale::c().toString(at->toLocalTime(), QStringLiteral("MMM d, yyyy, ")) + webTime(value);
}

// How a known status is drawn: its label with its background and text colours. The member's type
// is the kit's own Tone, a different type from this one.
struct Tone
{
    QString label;
    KitColors::Tone tone;
};
// Gives nothing for a status outside these four, and callers then show the raw text. The Status
// column dereferences the result for all four codes without a check, so none of them may be
// dropped here.
std::optional<Tone> statusTone(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("REQUESTED"))
        return Tone{QStringLiteral("Requested"), imagingRequested};
    if (status == QLatin1String("SCHEDULED"))
        return Tone{QStringLiteral("Scheduled"), imagingScheduled};
    if (status == QLatin1String("DONE"))
        return Tone{QStringLiteral("Done"), imagingDone};
    if (status == QLatin1String("REPORTED"))
        return Tone{QStringLiteral("Reported"), imagingReported};
    return std::nullopt;
}

QLabel *statusBadgeOf(const QString &status)
{
    if (const std::optional<Tone> t = statusTone(status))
        return webBadge(t->label, t->tone.bg, t->tone.fg, true);
    return webBadge(status);
}

QLabel *priorityBadge(const json::object &request)
{
    const json::value *v = jf(request, "priority");
    // A missing or null priority counts as ROUTINE.
    const QString priority = v && !v->is_null() ? J(v).str() : QStringLiteral("ROUTINE");
    if (priority == QLatin1String("STAT"))
        return webBadge(priority, KitColors::Tones::stat.bg, KitColors::Tones::stat.fg, false);
    if (priority == QLatin1String("URGENT"))
        return webBadge(priority, KitColors::Tones::urgent.bg, KitColors::Tones::urgent.fg, false);
    return webBadge(priority, KitColors::white, KitColors::ink, priority == QLatin1String("ROUTINE"));
}

// A 220-wide block: a grey label over a value. A badge keeps its own width; a text takes the
// block's width, so it wraps only when it is longer than the block.
QWidget *keyValue(const QString &label, QWidget *value, bool fill = false)
{
    auto *box = new QWidget;
    box->setFixedWidth(220);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(kitText(label, TextRole::Hint));
    // Without an alignment the layout stretches the widget over the full 220; AlignLeft leaves it
    // at its own size.
    if (fill)
        layout->addWidget(value);
    else
        layout->addWidget(value, 0, Qt::AlignLeft);
    return box;
}

QWidget *keyValue(const QString &label, const QString &value)
{
    QLabel *v = kitText(value, TextRole::Body);
    v->setWordWrap(true);
    return keyValue(label, v, true);
}

// Each pair is the code compared with a request's status and the button's caption, in the order
// the buttons stand. ALL is no status: load() sends no status for it, and its button carries no
// count.
const QList<QPair<QString, QString>> kFilters = {
    {QStringLiteral("ALL"), QStringLiteral("All")},         {QStringLiteral("REQUESTED"), QStringLiteral("Requested")},
    {QStringLiteral("SCHEDULED"), QStringLiteral("Scheduled")}, {QStringLiteral("DONE"), QStringLiteral("Done")},
    {QStringLiteral("REPORTED"), QStringLiteral("Reported")},
};

} // namespace

RadiologyScreen::RadiologyScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("radiology"));
    // The page must exist before rebuild(), which swaps its views into it. That first rebuild()
    // gives the screen a view while init() is still waiting for the site.
    m_page = scrollingPage(this);
    rebuild();
    spawn(this, init());
}

QString RadiologyScreen::scheduledFor(QDate day, QTime time)
{
    // The picked day and time are taken as local time, and seconds are cut off. On a machine two
    // hours ahead of UTC, 5 March 2025 at 09:00 becomes 2025-03-05T07:00:00.000Z.
    const QDateTime local(day, QTime(time.hour(), time.minute()));
    // The format writes no time zone, so the Z that marks the text as UTC is added by hand; it is
    // true only because of toUTC() before it.
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

json::object RadiologyScreen::reportBody(const QString &reportText, bool critical, const QString &finding)
{
    // The finding travels only with a critical report. Text typed before the tick was taken off
    // again stays in the form but is left out of the body.
    json::object body = jobject({{"reportText", reportText}, {"critical", critical}});
    if (critical)
        body["criticalFinding"] = json::value_from(finding);
    return body;
}

QCoro::Task<void> RadiologyScreen::init()
{
    // No site: the inbox stays empty.
    auto site = guarded(this, firstSiteIdIfAny(api()));
    const QString siteId = co_await std::move(site);
    // An empty id leaves m_siteId unset, and load() then returns before it takes a ticket or draws
    // the loading text.
    if (!siteId.isEmpty())
        m_siteId = siteId;
    co_await load();
}

// Runs one server action and returns whether it succeeded. A failure puts its error in the message
// bar and redraws, so callers need only decide whether to go on.
QCoro::Task<bool> RadiologyScreen::act(Action action, QString done)
{
    const QPointer<RadiologyScreen> self(this);
    // attempt() reports an error only while the screen is shown.
    auto tried = guarded(this, attempt(this, std::move(action), [self](const QString &error) {
        self->m_message = error;
        self->m_messageDone = false;
        self->rebuild();
    }));
    const bool ok = co_await std::move(tried);
    // The loads pass an empty text, so a successful reload leaves the message alone. That is how
    // "Exam scheduled" is still there after the refresh that follows it.
    if (ok && !done.isEmpty()) {
        m_message = done;
        m_messageDone = true;
        rebuild();
    }
    co_return ok;
}

QCoro::Task<void> RadiologyScreen::load()
{
    if (!m_siteId)
        co_return;
    // Taking a ticket makes each earlier load stale, so of two quick filter changes only the later
    // one's reply is kept, whichever arrives first.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_listLoading = true;
    rebuild();
    // The action below writes into this local by reference. That holds because this coroutine's
    // frame stays alive while it awaits act().
    json::object reply;
    const QString siteId = *m_siteId;
    // Site and filter are copied because setFilter() may change m_filter while this request is on
    // its way.
    const QString filter = m_filter;
    auto ok = co_await act([this, &reply, siteId, filter]() -> QCoro::Task<void> {
        Query query;
        query.add(QStringLiteral("siteId"), siteId);
        if (filter != QLatin1String("ALL"))
            query.add(QStringLiteral("status"), filter);
        reply = co_await call(QStringLiteral("GET"), "/api/imaging/inbox", query);
    }, QString());
    // A stale load leaves the loading flag alone as well: the newer load has set it and will clear
    // it.
    if (!m_loads.isNewest(ticket))
        co_return;
    // A failed load keeps the rows from before. A good one puts a new list behind the pointer
    // instead of changing the old one, which a table on screen may still be reading.
    if (ok)
        m_requests = std::make_shared<const Records>(rows(std::move(reply)));
    m_listLoading = false;
    rebuild();
}

void RadiologyScreen::openRequest(const QString &id) { spawn(this, detail(id)); }

QCoro::Task<void> RadiologyScreen::detail(QString id)
{
    // Opening another request or pressing Back makes this ticket stale, so a slow reply cannot
    // replace what the user has moved on to.
    const LoadTicket::Ticket ticket = m_details.take();
    // The list view does not look at this flag. Opening a request from the inbox therefore leaves
    // the list up until the reply arrives, while reading an open request again shows "Loading..."
    // in its place.
    m_detailLoading = true;
    rebuild();
    json::object reply;
    const bool ok = co_await act([this, &reply, id]() -> QCoro::Task<void> {
        reply = co_await call(QStringLiteral("GET"), ApiPath("/api/imaging/requests/{}", id));
    }, QString());
    if (!m_details.isNewest(ticket))
        co_return;
    // Set only on success: when the first read fails, m_selected stays empty and the rebuild shows
    // the inbox with the error. When a repeated read fails, the earlier detail stays.
    if (ok)
        m_selected = std::move(reply);
    m_detailLoading = false;
    rebuild();
}

QCoro::Task<void> RadiologyScreen::refreshBoth()
{
    // Nothing is selected if Back was pressed while the change was being sent; then only the list
    // is read. The id is passed by value, so detail() can replace m_selected without losing it.
    if (m_selected)
        co_await detail(text(*m_selected, "id"));
    co_await load();
}

void RadiologyScreen::setFilter(const QString &status)
{
    // Stored before the load starts, because load() copies the filter into its request.
    m_filter = status;
    spawn(this, load());
}

QCoro::Task<void> RadiologyScreen::schedule()
{
    // The choice runs from yesterday to 730 days after today, counted from the local date.
    const QDate today = QDate::currentDate();
    auto dayAsked = guarded(this, pickDay(this, today, DayRange{today.addDays(-1), today.addDays(730)}));
    const std::optional<QDate> day = co_await std::move(dayAsked);
    // Leaving this picker or the next one without a choice ends the step with nothing sent.
    if (!day)
        co_return;
    auto timeAsked = guarded(this, pickTime(this, QTime(9, 0)));
    const std::optional<QTime> time = co_await std::move(timeAsked);
    if (!time)
        co_return;
    co_await sendSchedule(*day, *time);
}

// Sends a day and time that are already known, without the pickers. It does not wait for the
// answer, which shows through the message bar.
void RadiologyScreen::scheduleAt(QDate day, QTime time) { spawn(this, sendSchedule(day, time)); }

QCoro::Task<void> RadiologyScreen::sendSchedule(QDate day, QTime time)
{
    // Checked here and not only in the callers, since both schedule(), after its pickers, and
    // scheduleAt() arrive without having looked at the selection.
    if (!m_selected)
        co_return;
    const QString id = text(*m_selected, "id");
    const QString when = scheduledFor(day, time);
    // The view is read again only when the change was accepted. After a failure act() has already
    // shown the error, and the request keeps the status it had.
    if (co_await act([this, id, when]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("PATCH"), ApiPath("/api/imaging/requests/{}/schedule", id),
                          json::value(jobject({{"scheduledFor", when}})));
        }, QStringLiteral("Exam scheduled")))
        co_await refreshBoth();
}

QCoro::Task<void> RadiologyScreen::markDone()
{
    if (!m_selected)
        co_return;
    // The hold lasts until this coroutine ends, which includes the refresh. A second press before
    // the reloaded status is on screen is dropped instead of sending the change twice.
    auto hold = m_marking.tryHold();
    if (!hold)
        co_return;
    const QString id = text(*m_selected, "id");
    if (co_await act([this, id]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("PATCH"), ApiPath("/api/imaging/requests/{}/status", id),
                          json::value(jobject({{"status", "DONE"}})));
        }, QStringLiteral("Status updated to DONE")))
        co_await refreshBoth();
}

QCoro::Task<void> RadiologyScreen::report()
{
    if (!m_selected)
        co_return;
    // Taken before the dialog opens, so the report goes to the request it was started from,
    // whatever is selected by the time it is submitted.
    const QString id = text(*m_selected, "id");
    // What has to outlast one drawing of the dialog. The builder below runs again on each redraw,
    // and a field that still exists is put into the new body, so its text is kept.
    struct Form
    {
        // QPointer turns null when the dialog deletes the field, so the builder and the Submit
        // test can check for it instead of touching a deleted widget.
        QPointer<TextField> text;
        QPointer<CountedField> finding;
        bool critical = false;
        // Copies of what was typed: the dialog's fields are gone once it has closed.
        QString report;
        QString criticalFinding;
    };
    // Shared by the builder, the fields' handlers and the Submit test, and still needed here after
    // the dialog has closed. The form does not own the widgets, so no ownership cycle arises.
    auto form = std::make_shared<Form>();
    auto shown = guarded(this, ask(QStringLiteral("Write Imaging Report"), [this, form](std::function<void()> redraw) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("imagingReport"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(QStringLiteral("Report"), TextRole::Caption));
        if (!form->text) {
            form->text = tf(TfOptions{.hint = QStringLiteral("Findings, impressions, recommendations..."), .lines = 8,
                                      .onChanged = [form, redraw](const QString &typed) {
                                          // The text is stored before the redraw, which is needed
                                          // because whether Submit is enabled depends on this
                                          // field.
                                          form->report = typed;
                                          redraw();
                                      }});
            form->text->setObjectName(QStringLiteral("reportText"));
        }
        layout->addWidget(form->text);
        auto *panel = new QWidget;
        auto *panelLayout = new QVBoxLayout(panel);
        auto *tick = new TickBox(QStringLiteral("Critical finding: alert the requesting clinician now"));
        // The box is new on each redraw, so it takes its state from the form. This must come
        // before the connection below: otherwise restoring a tick would fire toggled and start
        // another redraw from inside the builder.
        tick->setChecked(form->critical);
        tick->setObjectName(QStringLiteral("criticalTick"));
        QObject::connect(tick, &QCheckBox::toggled, tick, [form, redraw](bool on) {
            form->critical = on;
            redraw();
        });
        panelLayout->addWidget(tick);
        // The finding field is in the dialog only while the tick is on; the redraw in the tick's
        // handler is what brings it in or takes it out.
        if (form->critical) {
            if (!form->finding) {
                form->finding = new CountedField(500);
                form->finding->field()->setHint(QStringLiteral("Critical finding (short)"));
                form->finding->setObjectName(QStringLiteral("criticalFinding"));
                // No redraw here, unlike the report text: neither the layout nor the Submit test
                // depends on the finding.
                QObject::connect(form->finding, &CountedField::textChanged, form->finding,
                                 [form](const QString &typed) { form->criticalFinding = typed; });
            }
            panelLayout->addWidget(form->finding);
        }
        layout->addWidget(webCard(panel, 10));
        return body;
    }, QStringLiteral("Submit Report"),
       DialogOptions{.enabled = [form] { return form->text && !form->text->text().trimmed().isEmpty(); }, .width = 512}));
    // Closing the dialog without submitting sends nothing.
    if (!co_await std::move(shown))
        co_return;
    // Built from the form's copies, exactly as typed. Trimming serves only the Submit test, where
    // a report of nothing but spaces counts as empty.
    const json::object body = reportBody(form->report, form->critical, form->criticalFinding);
    if (co_await act([this, id, body]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/imaging/requests/{}/report", id), json::value(body));
        }, QStringLiteral("Report submitted")))
        co_await refreshBoth();
}

// ---- Views ------------------------------------------------------------------------------------------

void RadiologyScreen::rebuild()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    // Views are built anew from the members each time, so anything that must survive a rebuild has
    // to be kept in a member and not in a widget. The returned body is remembered for the next
    // swap.
    m_body = swapView(m_page, m_body, m_selected ? detailView(*m_selected) : listView());
}

QWidget *RadiologyScreen::listView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("imagingList"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("Imaging Inbox"), KitIcons::icon(Icon::Scan, KitColors::ink)), 1);
    QPushButton *refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); });
    refresh->setObjectName(QStringLiteral("refresh"));
    head->addWidget(refresh);
    layout->addLayout(head);
    MessageBar *bar = messageBar(m_message);
    bar->setObjectName(QStringLiteral("message"));
    // Errors keep the bar's default look; only a confirmation gets the "done" tone.
    if (m_messageDone)
        bar->setProperty("tone", "done");
    layout->addWidget(bar);

    auto *filters = new QWidget;
    auto *flow = new FlowLayout(filters);
    for (const auto &[code, label] : kFilters) {
        const bool selected = code == m_filter;
        QString caption = label;
        // Counts are taken from the rows loaded for the current filter, without another request.
        // With ALL loaded and the statuses REQUESTED, REQUESTED and DONE, the captions read
        // Requested (2), Scheduled (0), Done (1) and Reported (0).
        if (!selected && code != QLatin1String("ALL")) {
            qsizetype n = 0;
            for (const json::object &r : *m_requests)
                n += text(r, "status") == code ? 1 : 0;
            caption += QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        }
        // Pressing the filter already in force does nothing; Refresh is the way to load it again.
        // The captured flag stays right because setFilter()'s load redraws the buttons.
        QPushButton *b = btn(caption, [this, code, selected] {
            if (!selected)
                setFilter(code);
        }, BtnOptions{.primary = selected});
        b->setObjectName(QStringLiteral("filter:") + code);
        flow->addWidget(b);
    }
    layout->addWidget(filters);

    // Tested first because m_requests still holds the previous rows during a reload; neither they
    // nor the "none found" text should pass for the new answer.
    if (m_listLoading) {
        layout->addWidget(center(QStringLiteral("Loading imaging requests...")));
    } else if (m_requests->empty()) {
        QLabel *none = center(QStringLiteral("No imaging requests found."));
        none->setObjectName(QStringLiteral("noRequests"));
        layout->addWidget(none);
    } else {
        QList<Column> columns{
            Column{.header = QStringLiteral("Type"), .flex = 1, .text = [](const json::object &r) { return text(r, "type"); }},
            Column{.header = QStringLiteral("Body Part"), .flex = 1,
                   .text = [](const json::object &r) { return orDash(text(r, "body_part")); }},
            Column{.header = QStringLiteral("Patient"), .flex = 2,
                   .text = [](const json::object &r) {
                       // The code is added only when there is one: a nameless patient with code P7
                       // reads "—  (P7)", and one with neither reads "—".
                       const QString code = text(r, "patient_code");
                       return orDash(text(r, "patient_name")) + (code.isEmpty() ? QString() : QStringLiteral("  (") + code + QLatin1Char(')'));
                   }},
            Column{.header = QStringLiteral("Priority"), .flex = 1,
                   .text = [](const json::object &r) {
                       const QString p = text(r, "priority");
                       return p.isEmpty() ? QStringLiteral("ROUTINE") : p;
                   },
                   .kind = CellKind::Badge,
                   .badgeColors = [](const json::object &r) -> QPair<QColor, QColor> {
                       // An empty priority needs no case of its own here: it falls through to ink
                       // on white, the colours ROUTINE gets too.
                       const QString p = text(r, "priority");
                       if (p == QLatin1String("STAT"))
                           return {KitColors::Tones::stat.bg, KitColors::Tones::stat.fg};
                       if (p == QLatin1String("URGENT"))
                           return {KitColors::Tones::urgent.bg, KitColors::Tones::urgent.fg};
                       return {KitColors::white, KitColors::ink};
                   },
                   .labels = {QStringLiteral("ROUTINE"), QStringLiteral("URGENT"), QStringLiteral("STAT")}},
            Column{.header = QStringLiteral("Status"), .flex = 1,
                   .text = [](const json::object &r) {
                       // A status without a tone shows as its raw code, and the colours below fall
                       // back to ink on white to match.
                       const std::optional<Tone> t = statusTone(text(r, "status"));
                       return t ? t->label : text(r, "status");
                   },
                   .kind = CellKind::Badge,
                   .badgeColors = [](const json::object &r) -> QPair<QColor, QColor> {
                       const std::optional<Tone> t = statusTone(text(r, "status"));
                       return t ? QPair<QColor, QColor>{t->tone.bg, t->tone.fg} : QPair<QColor, QColor>{KitColors::white, KitColors::ink};
                   },
                   .labels = {statusTone(QStringLiteral("REQUESTED"))->label, statusTone(QStringLiteral("SCHEDULED"))->label,
                              statusTone(QStringLiteral("DONE"))->label, statusTone(QStringLiteral("REPORTED"))->label}},
            Column{.header = QStringLiteral("Requested"), .flex = 1,
                   .text = [](const json::object &r) { return shortDay(jf(r, "created_at")); }},
            Column{.header = QStringLiteral("Scheduled"), .flex = 2,
                   .text = [](const json::object &r) { return dayAndTime(jf(r, "scheduled_for")); }},
        };
        // The reply's own rows, in place.
        RecordsTable *list = table(columns, {}, TableOptions{.onTap = [this](int row) {
            // The row number is checked against the list held at the moment of the tap, and the
            // sign is tested before the cast, since a negative number would turn into a huge
            // index.
            if (row >= 0 && size_t(row) < m_requests->size())
                openRequest(text((*m_requests)[size_t(row)], "id"));
        }});
        list->setRows(m_requests);
        list->setObjectName(QStringLiteral("imagingTable"));
        layout->addWidget(list);
    }
    layout->addStretch();
    return view;
}

// The request passed in is m_selected's own object, which Back and a reload replace. The button
// handlers therefore capture only the screen and read m_selected when pressed, not this reference.
QWidget *RadiologyScreen::detailView(const json::object &request)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("imagingDetail"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QPushButton *back = btn(QStringLiteral("Back to Inbox"), [this] {
        m_details.dropAll(); // a detail still on its way must not bring this view back
        m_selected.reset();
        // Cleared here because the dropped detail() returns without touching the flag. Left set,
        // it would hide the next request opened behind "Loading..." if that view were drawn.
        m_detailLoading = false;
        rebuild();
    });
    back->setObjectName(QStringLiteral("back"));
    layout->addWidget(back, 0, Qt::AlignLeft);
    MessageBar *bar = messageBar(m_message);
    bar->setObjectName(QStringLiteral("message"));
    if (m_messageDone)
        bar->setProperty("tone", "done");
    layout->addWidget(bar);
    // While the request is read again only Back and the message are drawn, so no further step can
    // be started from a status that may be out of date.
    if (m_detailLoading) {
        layout->addWidget(center(QStringLiteral("Loading...")));
        layout->addStretch();
        return view;
    }

    const QString status = text(request, "status");
    auto *card = new QWidget;
    auto *cardLayout = new QVBoxLayout(card);
    auto *titleRow = new QHBoxLayout;
    const QString part = text(request, "body_part");
    QLabel *title = kitText(text(request, "type") + QStringLiteral(" — ") + (part.isEmpty() ? QStringLiteral("Not specified") : part),
                            TextRole::CardTitle);
    title->setObjectName(QStringLiteral("requestTitle"));
    titleRow->addWidget(title, 1);
    QLabel *badge = statusBadgeOf(status);
    badge->setObjectName(QStringLiteral("statusBadge"));
    titleRow->addWidget(badge);
    cardLayout->addLayout(titleRow);
    auto *facts = new QWidget;
    auto *flow = new FlowLayout(facts, 16, 12);
    // Unlike in the list, the brackets are always there: a patient with neither name nor code
    // reads "— (—)".
    const QString code = text(request, "patient_code");
    flow->addWidget(keyValue(QStringLiteral("Patient:"), orDash(text(request, "patient_name")) + QStringLiteral(" (")
                                                              + (code.isEmpty() ? QStringLiteral("—") : code) + QLatin1Char(')')));
    flow->addWidget(keyValue(QStringLiteral("Requested by:"), orDash(text(request, "requested_by_name"))));
    flow->addWidget(keyValue(QStringLiteral("Visit:"), orDash(text(request, "visit_code"))));
    flow->addWidget(keyValue(QStringLiteral("Priority:"), priorityBadge(request)));
    flow->addWidget(keyValue(QStringLiteral("Requested:"), dayAndTime(jf(request, "created_at"))));
    // An exam without a time has no Scheduled block at all, rather than one with a dash.
    if (J(request)["scheduled_for"].has())
        flow->addWidget(keyValue(QStringLiteral("Scheduled:"), dayAndTime(jf(request, "scheduled_for"))));
    cardLayout->addWidget(facts);
    if (const QString notes = text(request, "clinical_notes"); !notes.isEmpty()) {
        cardLayout->addWidget(kitText(QStringLiteral("Clinical Notes:"), TextRole::Hint));
        QLabel *n = kitText(notes, TextRole::Body);
        n->setWordWrap(true);
        cardLayout->addWidget(webCard(n, 10));
    }
    layout->addWidget(webCard(card, 16));

    auto *actions = new QWidget;
    auto *actionsLayout = new QVBoxLayout(actions);
    actionsLayout->addWidget(kitText(QStringLiteral("Actions"), TextRole::CardTitle));
    auto *buttons = new QHBoxLayout;
    // Captures locals by reference, so it may be called only while this view is being built. The
    // handlers given to it outlive the call and must capture what they need themselves.
    const auto add = [&](const QString &label, bool primary, Icon icon, std::function<void()> run, const char *name) {
        QPushButton *b = btn(label, std::move(run),
                             BtnOptions{.primary = primary, .icon = KitIcons::icon(icon, primary ? KitColors::white : KitColors::ink)});
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    // The status alone decides the steps: REQUESTED offers all three, SCHEDULED offers Mark Done
    // and Write Report, and DONE only Write Report. REPORTED or an unknown status leaves the card
    // with just its title.
    if (status == QLatin1String("REQUESTED"))
        add(QStringLiteral("Schedule"), true, Icon::Calendar, [this] { spawn(this, schedule()); }, "schedule");
    if (status == QLatin1String("REQUESTED") || status == QLatin1String("SCHEDULED"))
        add(QStringLiteral("Mark Done"), false, Icon::Check, [this] { spawn(this, markDone()); }, "markDone");
    if (status == QLatin1String("REQUESTED") || status == QLatin1String("SCHEDULED") || status == QLatin1String("DONE"))
        add(QStringLiteral("Write Report"), true, Icon::Document, [this] { spawn(this, report()); }, "writeReport");
    buttons->addStretch();
    actionsLayout->addLayout(buttons);
    layout->addWidget(webCard(actions, 16));

    const Records reports = jl(jf(request, "reports"));
    if (!reports.empty()) {
        auto *box = new QWidget;
        auto *boxLayout = new QVBoxLayout(box);
        QWidget *head = heading(QStringLiteral("Reports (") + QString::number(reports.size()) + QLatin1Char(')'),
                                KitIcons::icon(Icon::Document, KitColors::ink));
        head->setObjectName(QStringLiteral("reportsHead"));
        boxLayout->addWidget(head);
        // Reports appear in the order of the reply; nothing sorts them here.
        for (const json::object &r : reports) {
            auto *one = new QWidget;
            auto *oneLayout = new QVBoxLayout(one);
            auto *top = new QHBoxLayout;
            top->addWidget(kitText(text(r, "reported_by_name"), TextRole::Value), 1);
            top->addWidget(kitText(dayAndTime(jf(r, "created_at")), TextRole::Note));
            oneLayout->addLayout(top);
            QLabel *body = kitText(text(r, "report_text"), TextRole::Body);
            body->setWordWrap(true);
            // Each report's label has this same object name, and so does the dialog's input field,
            // so a lookup by name has to start from the right parent.
            body->setObjectName(QStringLiteral("reportText"));
            oneLayout->addWidget(body);
            boxLayout->addWidget(webCard(one, 10));
        }
        layout->addWidget(webCard(box, 16));
    }
    // Takes up the spare height, so the cards stay together at the top of a tall window.
    layout->addStretch();
    return view;
}
