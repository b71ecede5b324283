/*
 * Shows one day's shift handovers for the first listed site, opens one in detail, prints it and
 * creates new ones. The constructor draws an empty page and starts _init(), which finds the site,
 * then the wards, admissions and nurses the dialog needs, and ends in _load(), which fetches the
 * day's reports. The pages are built from the members alone, so a change to m_selected,
 * m_handovers, m_date or m_message is seen only after redraw(). The network work runs in
 * coroutines that set members when answers arrive and then redraw. A new report is typed into a
 * shared Draft, which m_kept holds on to when the submit fails.
 */
#include "screens/inpatient/handover_screen.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace HandoverPage;

namespace {

QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

} // namespace

HandoverScreen::HandoverScreen(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_date(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")))
{
    setObjectName(QStringLiteral("handoverScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Drawn once before any answer is in, so the screen has a page to show while _init() waits on
    // the network.
    redraw();
    spawn(this, _init());
}

HandoverScreen::~HandoverScreen() = default;

// ---- loading -----------------------------------------------------------------------------------------

QCoro::Task<Records> HandoverScreen::readList(ApiPath path, Query query)
{
    // Used for the lists that only fill the dialog's choices and patients. A caller can't tell a
    // failed read from an empty list, so use outcome() directly where the failure must be
    // reported, as _init() does for the sites.
    auto read = outcome(this, call(QStringLiteral("GET"), std::move(path), std::move(query)));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return Records(); // an empty list: the others still load, with no message
    co_return rows(std::move(*got.value));
}

// Runs once, from the constructor. Wards and admissions are asked for by site, so the site list
// has to be answered first; without a site all three lists stay empty and only the redraw follows.
QCoro::Task<void> HandoverScreen::_init()
{
    auto sites = outcome(this, api()->listSites());
    auto got = co_await std::move(sites);
    if (got.failure) {
        m_message = attemptMessage(got.failure);
    } else {
        const Records list = rows(std::move(*got.value));
        // Only the first site is considered. If the list is empty or its first record has no id,
        // m_site stays unset, and _load() then returns without asking for anything.
        if (!list.empty() && J(list.front())["id"].has())
            m_site = str(list.front(), "id");
    }
    if (m_site) {
        const std::optional<QString> me = userIdFromToken(api()->accessToken());
        auto wards = guarded(this, readList(ApiPath("/api/wards"), Query{{QStringLiteral("site_id"), *m_site}}));
        m_wards = co_await std::move(wards);
        // Only admissions with status ADMITTED are asked for; freshDraft() makes one entry for
        // each record that comes back.
        auto admissions = guarded(this, readList(ApiPath("/api/admissions"),
                                                 Query{{QStringLiteral("site_id"), *m_site}, {QStringLiteral("status"), QStringLiteral("ADMITTED")}}));
        m_admissions = co_await std::move(admissions);
        auto users = guarded(this, readList(ApiPath("/api/users"), Query{}));
        const Records everyone = co_await std::move(users);
        for (const json::object &u : everyone)
            if (str(u, "role") == QLatin1String("NURSE") && (!me || str(u, "id") != *me))
                m_nurses.push_back(u);
    }
    // Needed although _load() redraws too: _load() does so only on success, and without a site or
    // after a failed read the message set above would otherwise not appear.
    redraw();
    auto loading = guarded(this, _load());
    co_await std::move(loading);
}

// Replaces m_handovers with the reports of m_site on m_date, both read when the request is made.
// Called at start, on refresh, after a new date and after a report is created.
QCoro::Task<void> HandoverScreen::_load()
{
    if (!m_site)
        co_return;
    auto read = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/clinical-handovers"),
                                   Query{{QStringLiteral("site_id"), *m_site}, {QStringLiteral("date"), m_date}}));
    auto got = co_await std::move(read);
    if (got.failure)
        co_return; // the list stays as it was
    m_handovers = rows(std::move(*got.value));
    redraw();
}

QCoro::Task<void> HandoverScreen::refresh()
{
    // Set before the first redraw, so the button reads "Refreshing" while the request runs.
    m_refreshing = true;
    redraw();
    auto loading = guarded(this, _load());
    co_await std::move(loading);
    // Cleared only after _load() is done. The redraw inside _load() still sees the flag set, and a
    // failed load doesn't redraw at all, so the redraw below is what brings the button back to
    // "Refresh".
    m_refreshing = false;
    redraw();
}

QCoro::Task<void> HandoverScreen::pickDate()
{
    // m_date is kept as text in the form the server query takes, so it is parsed here for the
    // picker. Text that is no valid date opens the picker on today.
    const QDate current = QDate::fromString(m_date, QStringLiteral("yyyy-MM-dd"));
    auto picking = guarded(this, pickDay(this, current.isValid() ? current : now().date(), DayRange{QDate(2020, 1, 1), now().addDays(365).date()}));
    const std::optional<QDate> day = co_await std::move(picking);
    // No day means nothing was picked: the date and the list stay, and no request is sent.
    if (!day)
        co_return;
    m_date = day->toString(QStringLiteral("yyyy-MM-dd"));
    // Puts the new date on the button at once; the reports for it follow when _load() succeeds.
    redraw();
    spawn(this, _load());
}

// ---- pages -------------------------------------------------------------------------------------------

void HandoverScreen::redraw()
{
    // The one place that chooses between the two pages: a selected report shows its detail, none
    // shows the list. The page is built afresh each time, so nothing that must last may be held in
    // its widgets.
    QWidget *fresh = m_selected ? _detail(*m_selected) : listPage();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("handoverScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(fresh);
    m_body = swapView(m_layout, m_body, scroll, 1);
}

// Builds the list page from the members as they are now: the date, the message bar and a row for
// each report, or a single card when there are none.
QWidget *HandoverScreen::listPage()
{
    QWidget *page = column(12);
    page->setObjectName(QStringLiteral("handoverList"));
    auto *col = columnOf(page);
    col->setContentsMargins(24, 24, 24, 24);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Handover, KitColors::ink).pixmap(20, 20));
    head->addWidget(icon);
    head->addWidget(kitText(QStringLiteral("Clinical Shift Handovers"), TextRole::NameTitle), 1);
    QPushButton *date = btn(m_date, [this] { spawn(this, pickDate()); }, BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    date->setObjectName(QStringLiteral("handoverDate"));
    head->addWidget(date);
    QPushButton *refreshButton = btn(m_refreshing ? QStringLiteral("Refreshing") : QStringLiteral("Refresh"), [this] { spawn(this, refresh()); },
                                     BtnOptions{.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    refreshButton->setObjectName(QStringLiteral("handoverRefresh"));
    head->addWidget(refreshButton);
    QPushButton *create = btn(QStringLiteral("New Handover"), [this] { spawn(this, _create()); },
                              BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    create->setObjectName(QStringLiteral("newHandover"));
    head->addWidget(create);
    col->addLayout(head);
    MessageBar *bar = messageBar(m_message);
    bar->setObjectName(QStringLiteral("message"));
    col->addWidget(bar);
    if (m_handovers.empty()) {
        QLabel *none = center(QStringLiteral("No handover reports for ") + m_date + QStringLiteral(". Create one to document your shift."));
        none->setObjectName(QStringLiteral("noHandovers"));
        col->addWidget(webCard(none, 24));
    } else {
        QList<ListRow *> cards;
        for (const json::object &h : m_handovers) {
            QString by = QStringLiteral("By: ") + person(h, false);
            // The arrow depends on the id, not the name. A report handed to no one shows only "By:
            // Ann", while one with an id but no name shows "By: Ann → —".
            if (J(h)["handoverToUserId"].has())
                by += QStringLiteral(" → ") + person(h, true);
            // The row keeps its own copy of the report, because `h` refers into m_handovers, which
            // the next _load() replaces.
            ListRow *row = listRow(by, QStringLiteral("%1 patient(s) documented").arg(summaryCount(h)), [this, h] {
                m_selected = h;
                redraw();
            });
            row->setObjectName(QStringLiteral("handoverCard"));
            QLabel *shift = toneBadge(shiftLabel(str(h, "shiftType")), KitColors::Tone{KitColors::blue, KitColors::white});
            shift->setObjectName(QStringLiteral("handoverShift"));
            row->addTrailing(shift);
            row->addTrailing(kitText(webTime(J(h)["createdAt"].value()), TextRole::Note));
            auto *arrow = new QLabel;
            arrow->setPixmap(KitIcons::icon(Icon::ChevronRight, KitColors::grey).pixmap(16, 16));
            row->addTrailing(arrow);
            cards << row;
        }
        col->addWidget(listCard(cards));
    }
    col->addStretch(1);
    return page;
}

// Builds the detail page for one report. It reads nothing but `h`, which is the copy in
// m_selected, so a reload of the list doesn't change what is shown here.
QWidget *HandoverScreen::_detail(const json::object &h)
{
    QWidget *page = column(12);
    page->setObjectName(QStringLiteral("handoverDetail"));
    auto *col = columnOf(page);
    col->setContentsMargins(24, 24, 24, 24);
    auto *head = new QHBoxLayout;
    QPushButton *back = btn(QStringLiteral("Back"), [this] {
        // The selection has to be cleared before the redraw, which would otherwise build the
        // detail again. m_handovers is untouched, so the list returns without a new request.
        m_selected.reset();
        redraw();
    }, BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
    back->setObjectName(QStringLiteral("handoverBack"));
    back->setFlat(true);
    head->addWidget(back);
    head->addWidget(kitText(QStringLiteral("Handover Details"), TextRole::NameTitle), 1);
    // Captured by value: the button's handler can't rely on the reference, since Back resets the
    // m_selected it refers to.
    QPushButton *print = btn(QStringLiteral("Print"), [this, h] { spawn(this, _print(h)); }, BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
    print->setObjectName(QStringLiteral("handoverPrint"));
    head->addWidget(print);
    col->addLayout(head);

    QWidget *card = column(8);
    auto *cc = columnOf(card);
    auto *top = new QHBoxLayout;
    top->addWidget(kitText(shiftLabel(str(h, "shiftType")) + QStringLiteral(" Shift"), TextRole::CardTitle), 1);
    top->addWidget(webBadge(str(h, "shiftDate")));
    cc->addLayout(top);
    QLabel *who = kitText(QStringLiteral("By: ") + person(h, false) + QStringLiteral(" | To: ") + person(h, true) + QStringLiteral(" | Created: ") +
                              shortDate(J(h)["createdAt"].value()),
                          TextRole::Hint);
    who->setObjectName(QStringLiteral("handoverWho"));
    cc->addWidget(who);
    // This local hides HandoverPage::summaries() for the rest of the method; it holds the stored
    // records, not typed entries.
    const Records summaries = _l(J(h)["patientSummaries"].value());
    if (!summaries.empty()) {
        auto *title = new QHBoxLayout;
        auto *people = new QLabel;
        people->setPixmap(KitIcons::icon(Icon::Users, KitColors::ink).pixmap(16, 16));
        title->addWidget(people);
        title->addWidget(kitText(QStringLiteral("Patient Summaries (%1)").arg(summaries.size()), TextRole::Value), 1);
        cc->addLayout(title);
        // The label is set as rich text to get the bold part, so both strings are escaped first:
        // "BP <90" goes in as "BP &lt;90". The two-argument arg() fills both places in one pass,
        // so a "%1" typed in the value is left alone.
        const auto line = [](const QString &label, const QString &value) {
            QLabel *l = kitText(QStringLiteral("<b>%1</b>%2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()), TextRole::Body);
            l->setTextFormat(Qt::RichText);
            l->setWordWrap(true);
            return l;
        };
        for (const json::object &s : summaries) {
            QWidget *box = noteBox(4);
            box->setObjectName(QStringLiteral("handoverSummary"));
            auto *bc = columnOf(box);
            bc->addWidget(kitText(J(s)["patientName"].has() ? str(s, "patientName") : str(s, "patientId"), TextRole::Value));
            // A text that is empty gets no line at all, unlike the printed table, which needs a
            // dash to keep its columns.
            if (!str(s, "keyIssues").isEmpty())
                bc->addWidget(line(QStringLiteral("Key Issues: "), str(s, "keyIssues")));
            if (!str(s, "pendingActions").isEmpty())
                bc->addWidget(line(QStringLiteral("Pending: "), str(s, "pendingActions")));
            if (!str(s, "alerts").isEmpty()) {
                QLabel *alerts = kitText(QStringLiteral("Alerts: ") + str(s, "alerts"), TextRole::Error);
                alerts->setObjectName(QStringLiteral("handoverAlerts"));
                alerts->setWordWrap(true);
                bc->addWidget(alerts);
            }
            cc->addWidget(box);
        }
    }
    if (J(h)["generalNotes"].has()) {
        cc->addWidget(kitText(QStringLiteral("General Notes"), TextRole::Value));
        QLabel *notes = kitText(str(h, "generalNotes"), TextRole::Hint);
        notes->setWordWrap(true);
        cc->addWidget(notes);
    }
    col->addWidget(webCard(card, 16));
    col->addStretch(1);
    return page;
}

// Takes the report by value, so the coroutine has its own copy while it waits for the print, even
// if the user goes back to the list meanwhile.
QCoro::Task<void> HandoverScreen::_print(json::object handover)
{
    // Where the platform offers no printing this is null, and the button then does nothing.
    Printing *printing = PlatformServices::printing();
    if (!printing)
        co_return;
    // A failed or cancelled print shows nothing: the detail stays as it is.
    auto printed = guarded(this, printing->printHtml(this, printHtml(handover), QString()));
    co_await std::move(printed);
}

// ---- a new report ------------------------------------------------------------------------------------

std::shared_ptr<HandoverScreen::Draft> HandoverScreen::freshDraft() const
{
    // Copies what _init() loaded into a new draft: the first ward preselected and one blank entry
    // per admission. Later changes to the draft don't reach m_wards or m_admissions. A patient
    // without a name is shown by id, so the entry always has something to be recognised by when
    // the record carries either.
    auto draft = std::make_shared<Draft>();
    if (!m_wards.empty())
        draft->wardId = str(m_wards.front(), "id");
    for (const json::object &a : m_admissions)
        draft->entries << Entry{str(a, "patientId"), J(a)["patientName"].has() ? str(a, "patientName") : str(a, "patientId"), {}, {}, {}};
    return draft;
}

// Builds the dialog's form over `draft`. Each control starts from the draft's value and writes
// every change straight back, so _create() reads the draft and never the widgets. The same form
// therefore serves a fresh draft and a kept one.
QWidget *HandoverScreen::draftBody(std::shared_ptr<Draft> draft)
{
    QWidget *page = column(10);
    auto *c = columnOf(page);
    auto *choices = new QHBoxLayout;
    choices->setSpacing(12);
    const auto labelled = [this](const QString &label, QWidget *control) {
        QWidget *box = column(4);
        columnOf(box)->addWidget(lbl(label));
        columnOf(box)->addWidget(control);
        return box;
    };
    Options shifts;
    for (const QString &code : shiftCodes())
        shifts.append({code, shiftLabel(code)});
    QComboBox *shift = dd(draft->shiftType, shifts, [draft](std::optional<QString> v) {
        // An empty choice is ignored, so the draft keeps its last shift type; ward and nurse below
        // treat empty as a real choice instead.
        if (v && !v->isEmpty())
            draft->shiftType = *v;
    });
    shift->setObjectName(QStringLiteral("handoverShiftType"));
    // The empty id stands for "All wards". Choosing it clears wardId, which body() then sends as
    // null; choosing a ward stores its id.
    Options wards{{QString(), QStringLiteral("All wards")}};
    for (const json::object &w : m_wards)
        wards.append({str(w, "id"), str(w, "name")});
    QComboBox *ward = dd(draft->wardId.value_or(QString()), wards, [draft](std::optional<QString> v) {
        draft->wardId = v && !v->isEmpty() ? v : std::nullopt;
    });
    ward->setObjectName(QStringLiteral("handoverWard"));
    // Works as the ward list does: the empty first choice means no receiving nurse, so toUserId is
    // cleared and sent as null.
    Options nurses{{QString(), QStringLiteral("Select nurse")}};
    for (const json::object &n : m_nurses)
        nurses.append({str(n, "id"), str(n, "fullName")});
    QComboBox *to = dd(draft->toUserId.value_or(QString()), nurses, [draft](std::optional<QString> v) {
        draft->toUserId = v && !v->isEmpty() ? v : std::nullopt;
    });
    to->setObjectName(QStringLiteral("handoverTo"));
    choices->addWidget(labelled(QStringLiteral("Shift Type"), shift), 1);
    choices->addWidget(labelled(QStringLiteral("Ward"), ward), 1);
    choices->addWidget(labelled(QStringLiteral("Handing Over To"), to), 1);
    c->addLayout(choices);

    // A field whose every change goes into the draft, so what was typed outlives the dialog.
    const auto field = [](const char *name, int lines, const QString &hint, QString *into) {
        auto *f = new TextField(lines);
        f->setObjectName(QString::fromLatin1(name));
        f->setHint(hint);
        // The text is set before the signal is connected, so filling the field doesn't write back
        // into the draft.
        f->setText(*into);
        // `into` is a plain pointer into the draft and doesn't keep it alive. The draft must
        // outlive the field, and its entries must not be added to or removed while the form is
        // open, as that could move the strings pointed at.
        QObject::connect(f, &TextField::textChanged, f, [into](const QString &t) { *into = t; });
        return f;
    };
    if (!draft->entries.isEmpty()) {
        c->addWidget(lbl(QStringLiteral("Patient Summaries (%1 admitted patients)").arg(draft->entries.size())));
        // By reference, because the fields below store the addresses of this entry's strings. A
        // copy would end with each pass and leave them pointing at nothing.
        for (Entry &e : draft->entries) {
            QWidget *box = noteBox(4);
            box->setObjectName(QStringLiteral("handoverEntry"));
            auto *bc = columnOf(box);
            bc->addWidget(kitText(QStringLiteral("Patient: ") + e.patientName, TextRole::Value));
            bc->addWidget(kitText(QStringLiteral("Key Issues"), TextRole::Note));
            bc->addWidget(field("entryIssues", 2, QStringLiteral("Current conditions, changes in status..."), &e.keyIssues));
            bc->addWidget(kitText(QStringLiteral("Pending Actions"), TextRole::Note));
            bc->addWidget(field("entryPending", 2, QStringLiteral("Medications due, tests pending..."), &e.pendingActions));
            bc->addWidget(kitText(QStringLiteral("Alerts"), TextRole::Note));
            bc->addWidget(field("entryAlerts", 1, QStringLiteral("Fall risk, allergy alerts..."), &e.alerts));
            c->addWidget(box);
        }
    } else {
        c->addWidget(center(QStringLiteral("No admitted patients to report on")));
    }
    c->addWidget(lbl(QStringLiteral("General Notes")));
    c->addWidget(field("handoverNotes", 3, QStringLiteral("Equipment issues, staffing concerns, ward observations..."), &draft->generalNotes));
    return page;
}

// Asks for a report, posts it and reloads the list. The coroutine holds `draft` from start to end,
// so the pointers the form's fields keep stay good while the dialog is open.
QCoro::Task<void> HandoverScreen::_create()
{
    // What a failed submit left is offered again; otherwise a fresh report.
    std::shared_ptr<Draft> draft = m_kept ? m_kept : freshDraft();
    DialogOptions options;
    options.width = 768;
    auto asking = guarded(this, ask(QStringLiteral("Create Shift Handover"), [this, draft](std::function<void()>) { return draftBody(draft); },
                                    QStringLiteral("Submit Handover"), options));
    // Leaving the dialog without submitting sends nothing. A fresh draft is dropped, but a kept
    // one stays in m_kept with the edits just made, since the form writes into that same object.
    if (!co_await std::move(asking))
        co_return;
    // Filled by position, so the values must follow the order of Report's members; several share a
    // type, and a swap would still compile. The date is the one chosen on the screen, and the
    // author comes from the token as it is at submit time.
    const Report report{m_site, draft->wardId, m_date, draft->shiftType, userIdFromToken(api()->accessToken()), draft->toUserId,
                        draft->entries, draft->generalNotes};
    auto posting = outcome(this, call(QStringLiteral("POST"), ApiPath("/api/clinical-handovers"), json::value(body(report))));
    auto got = co_await std::move(posting);
    if (got.failure) {
        // Keeps the text as typed, because trimming happens only in the copy body() makes. The
        // next "New Handover" opens with it.
        m_kept = draft;
        m_message = attemptMessage(got.failure);
        redraw();
        co_return;
    }
    // Cleared only once the server has accepted the report, so the next dialog starts from
    // freshDraft().
    m_kept.reset();
    m_message = QStringLiteral("Handover report created");
    // Shows the message straight away; the new report joins the list when _load() gets its answer,
    // provided m_date still includes it.
    redraw();
    auto loading = guarded(this, _load());
    co_await std::move(loading);
}
