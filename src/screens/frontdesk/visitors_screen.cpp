// Visitor passes. Expiry is worked out at every redraw from validUntil, never stored: an expired
// pass stays ACTIVE at the backend and leaves "Active Today" by itself.
#include "screens/frontdesk/visitors_screen.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/patient_picker.h"
#include "kit/print_templates.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/table_card.h"
#include "kit/web_ui.h"
#include "kit/screen_search.h"
#include "screens/frontdesk/appointment_record.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows one list of visitor passes in two tables and lets staff issue, print and complete them.
// load() fills m_passes and, place for place, m_looks with each pass's status and end; the cells
// read those through statusOf(), expiredNow() and whenOf(), and render() picks the rows that are
// active at that moment. issue() gathers its input in a Draft shared by the dialog's body and
// callbacks, and sendPass() posts it. Issuing and completing both finish with load(), so the
// tables show what the server holds and not a local edit.
QString patientOf(const json::object &pass, const QString &fallback)
{
    const J patient = J(pass)["patient"];
    if (!patient.isObject())
        return fallback;
    return patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str();
}

QString orElse(const QString &text, const QString &fallback) { return text.isEmpty() ? fallback : text; }

// These texts are label and value at once and are sent to the backend as they stand. Draft's
// defaults, "Friend" and "Visit Patient", have to stay in these lists.
const QStringList kRelationships{"Spouse", "Parent", "Child", "Sibling", "Friend", "Guardian", "Other"};
const QStringList kPurposes{"Visit Patient", "Accompany to Clinic", "Deliver Items", "Other"};

Options same(const QStringList &values)
{
    Options options;
    for (const QString &v : values)
        options.append({v, v});
    return options;
}

// ISO-8601 UTC with milliseconds.
std::string utc(const QDateTime &at) { return at.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

} // namespace

// The state of one issue dialog. The body is rebuilt at every redraw, so whatever must outlast a
// rebuild lives here: the input fields themselves, the chosen patient and the values behind the
// drop-downs.
struct VisitorsScreen::Draft
{
    // The dialog's widgets may delete these fields first; a QPointer then reads null, which is why
    // their users check it.
    QPointer<PatientPicker> search;
    QPointer<TextField> name, phone, nationalId;
    // Set only by a pick from the search and emptied when the search changes, so typed text alone
    // never counts as a patient.
    std::optional<json::object> patient;
    QString relationship = QStringLiteral("Friend");
    QString purpose = QStringLiteral("Visit Patient");
    // The end of today in local time; sendPass() turns it into UTC.
    QDateTime validUntil = QDateTime(QDate::currentDate(), QTime(23, 59));
    std::optional<QString> error; // why "Issue Pass" did not issue; stays until the dialog closes
    // Empty until the dialog asks for its first body, so callers test it before the call.
    std::function<void()> redraw;

    // Frees the fields that no parent has deleted by now, such as those of a body that was never
    // built. For the others the pointer is null and delete does nothing.
    ~Draft()
    {
        delete search.data();
        delete name.data();
        delete phone.data();
        delete nationalId.data();
    }
};

// Reads the end from the record itself. A missing or unreadable end never expires, and a pass
// whose end equals `now` is still valid.
bool VisitorsScreen::expired(const json::object &pass, const QDateTime &now)
{
    const std::optional<QDateTime> until = parseDate(jtext(jf(pass, "validUntil")));
    return until && *until < now;
}

// The same rule as activeNow(), but worked out from the record and the given time alone, without
// m_looks.
bool VisitorsScreen::activeToday(const json::object &pass, const QDateTime &now)
{
    return jtext(jf(pass, "status")) == QLatin1String("ACTIVE") && !expired(pass, now);
}

const VisitorsScreen::PassLook *VisitorsScreen::lookOf(const json::object &pass) const
{
    // The tables' rows are places of m_passes, so a row's record lies within it.
    const std::optional<size_t> place = placeIn(*m_passes, pass);
    // The looks count only while there is one for each pass. Otherwise, or for a pass from outside
    // the list, the answer is null and the callers read the record.
    return place && m_looks.size() == m_passes->size() ? &m_looks[*place] : nullptr;
}

QString VisitorsScreen::statusOf(const json::object &pass) const
{
    const PassLook *look = lookOf(pass);
    return look ? look->status : jtext(jf(pass, "status"));
}

bool VisitorsScreen::expiredNow(const json::object &pass) const
{
    // The end read once per reply; a pass from elsewhere, or one not ACTIVE, is read here.
    const PassLook *look = lookOf(pass);
    // load() fills `until` only for ACTIVE passes. For another status an empty `until` would
    // wrongly read as "no end", so the record is parsed instead.
    if (!look || look->status != QLatin1String("ACTIVE"))
        return expired(pass, QDateTime::currentDateTime());
    // Compares two counts of milliseconds, with the same outcome as expired(): no end means not
    // expired.
    return look->until && *look->until < QDateTime::currentMSecsSinceEpoch();
}

// Decides the rows of "Active Today" and whether "Complete" is offered, so the two agree on what
// active means.
bool VisitorsScreen::activeNow(const json::object &pass) const
{
    return statusOf(pass) == QLatin1String("ACTIVE") && !expiredNow(pass);
}

// Formats a date the first time a cell asks for it and keeps the text in the pass's look until
// load() replaces the looks.
QString VisitorsScreen::whenOf(const json::object &pass, const char *key) const
{
    const PassLook *look = lookOf(pass);
    if (!look)
        return when(jf(pass, key));
    // Any key but "validFrom" lands in the validUntil slot, so only these two keys may be passed;
    // a third would share that slot's text.
    std::optional<QString> &text = qstrcmp(key, "validFrom") == 0 ? look->validFrom : look->validUntil;
    // An unreadable date is kept as an empty string, which still counts as known, so it isn't
    // parsed again at each drawing.
    if (!text)
        text = when(jf(pass, key));
    return *text;
}

// Gives local date and time as one text, or an empty one when the value is missing or no date.
QString VisitorsScreen::when(const json::value *value)
{
    const std::optional<QDateTime> at = parseDate(jtext(value));
    if (!at)
        return QString();
    const QDateTime local = at->toLocalTime();
    // webTime() takes a JSON value, so the local time is written out as ISO text for it.
    const json::value iso(local.toString(Qt::ISODate).toStdString());
    // The English locale is named outright so that month names don't follow the desktop's
    // language.
    return QLocale(QLocale::English).toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") + webTime(iso);
}

QString VisitorsScreen::issuer(const json::object &pass)
{
    const J who = J(pass)["issuer"];
    if (!who.isObject())
        return QStringLiteral("Staff");
    // A missing name doesn't drop the role: an issuer with only a role reads "Staff" with the role
    // in brackets.
    QString text = who["fullName"].has() ? who["fullName"].str() : QStringLiteral("Staff");
    if (who["role"].has())
        text += QStringLiteral(" (") + Appointment::spaced(who["role"].str()) + QLatin1Char(')');
    return text;
}

QString VisitorsScreen::passHtml(const json::object &pass)
{
    // Visitor names, purposes and the like are free text; unescaped, a "<" in one would be read as
    // markup and upset the printed card.
    auto esc = [](const QString &text) { return WebKit::_htmlEsc(text); };
    // The first eight characters stand for the id: "3f9a1c2b-77d0" prints as "3F9A1C2B".
    const QString shortId = jtext(jf(pass, "id")).left(8).toUpper();
    // Dates go through when() and not whenOf(), because print() hands over a copy of the record,
    // which has no place in m_passes and so no look.
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("Visitor:"), jtext(jf(pass, "visitorName"))},
        {QStringLiteral("Patient:"), patientOf(pass, QStringLiteral("N/A"))},
        {QStringLiteral("Relationship:"), jtext(jf(pass, "relationship"))},
        {QStringLiteral("Purpose:"), jtext(jf(pass, "purpose"))},
        {QStringLiteral("Valid From:"), when(jf(pass, "validFrom"))},
        {QStringLiteral("Valid Until:"), when(jf(pass, "validUntil"))},
        {QStringLiteral("Issued By:"), issuer(pass)},
    };
    QString html = QStringLiteral("<html><head><style>") + PrintStyles::passCard()
                   + QStringLiteral("</style></head><body><div class=\"pass-card\"><div class=\"header\"><h2>VISITOR PASS</h2><p>ID: ");
    html += esc(shortId) + QStringLiteral("</p></div>");
    // Only the values are escaped; the labels are the fixed texts above.
    for (const auto &[label, value] : fields)
        html += QStringLiteral("<div class=\"field\"><span class=\"label\">") + label + QStringLiteral("</span> ") + esc(value)
                + QStringLiteral("</div>");
    html += QStringLiteral("</div></body></html>");
    return html;
}

VisitorsScreen::VisitorsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Visitor Management"), QStringLiteral("Manage hospital visitor passes and tracking")), 1);
    m_refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    auto *issueButton = btn(QStringLiteral("Issue Pass"), [this] { spawn(this, issue()); },
                            {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    header->addWidget(issueButton, 0, Qt::AlignTop);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    // Makes a fresh column at each call, since both tables need one.
    auto printColumn = [this] {
        return Column{.header = QString(), .flex = 2, .text = [](const json::object &) { return QStringLiteral("Print"); },
                      .kind = CellKind::Button, .onPress = [this](int, const json::object &p) { spawn(this, print(p)); },
                      .labels = {QStringLiteral("Print")}};
    };
    // The text and pressable both ask activeNow() when they are called, so the action goes away
    // once the pass runs out, without a new reply from the server.
    auto completeColumn = [this] {
        return Column{.header = QStringLiteral("Actions"), .flex = 2,
                      .text = [this](const json::object &p) {
                          return activeNow(p) ? QStringLiteral("Complete") : QString();
                      },
                      .align = Qt::AlignRight | Qt::AlignVCenter,
                      .color = [](const json::object &) { return std::optional<QColor>(KitColors::green); },
                      .kind = CellKind::Button,
                      .onPress = [this](int, const json::object &p) { spawn(this, complete(jtext(jf(p, "id")))); },
                      .pressable = [this](const json::object &p) { return activeNow(p); },
                      .labels = {QStringLiteral("Complete")}};
    };

    auto *active = new QWidget;
    auto *activeColumn = new QVBoxLayout(active);
    activeColumn->setContentsMargins(0, 0, 0, 0);
    m_activeTitle = kitText(QString(), TextRole::CardTitle);
    m_activeTitle->setObjectName(QStringLiteral("activeTitle"));
    m_activeTitle->setContentsMargins(16, 12, 16, 8);
    activeColumn->addWidget(m_activeTitle);
    m_active = new RecordsTable(
        {{.header = QStringLiteral("Visitor"), .flex = 3, .text = [](const json::object &p) {
              const QString phone = jtext(jf(p, "visitorPhone"));
              return jtext(jf(p, "visitorName")) + (phone.isEmpty() ? QString() : QStringLiteral(" · ") + phone);
          }},
         {.header = QStringLiteral("Patient"), .flex = 3, .text = [](const json::object &p) { return patientOf(p, QStringLiteral("—")); }},
         {.header = QStringLiteral("Valid Until"), .flex = 3, .text = [this](const json::object &p) { return whenOf(p, "validUntil"); }},
         printColumn(), completeColumn()},
        {});
    m_active->setObjectName(QStringLiteral("activeToday"));
    m_active->setFitToRows(true);
    activeColumn->addWidget(m_active);
    // render() hides this whole card, title included, while no pass is active.
    m_activeBlock = webCard(active);
    m_activeBlock->setObjectName(QStringLiteral("activeBlock"));
    page->addWidget(m_activeBlock);

    page->addWidget(kitText(QStringLiteral("Pass History"), TextRole::CardTitle));
    m_history = new TableCard(
        QStringLiteral("No visitor passes found"),
        {{.header = QStringLiteral("Visitor Info"), .flex = 3, .text = [](const json::object &p) {
              return jtext(jf(p, "visitorName")) + QStringLiteral(" · ") + orElse(jtext(jf(p, "visitorPhone")), QStringLiteral("No phone"))
                     + QStringLiteral(" · ") + orElse(jtext(jf(p, "visitorNationalId")), QStringLiteral("No ID"));
          }},
         {.header = QStringLiteral("Patient"), .flex = 3, .text = [](const json::object &p) { return patientOf(p, QStringLiteral("Unknown")); }},
         {.header = QStringLiteral("Relationship"), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "relationship")); }},
         {.header = QStringLiteral("Purpose"), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "purpose")); }},
         {.header = QStringLiteral("Validity"), .flex = 3, .text = [this](const json::object &p) {
              // whenOf() keeps both texts, so redrawing a long history doesn't parse its dates
              // again.
              return QStringLiteral("From: ") + whenOf(p, "validFrom") + QStringLiteral(" · To: ") + whenOf(p, "validUntil");
          }},
         {.header = QStringLiteral("Status"), .flex = 2,
          .text = [this](const json::object &p) {
              const QString s = statusOf(p);
              // EXPIRED exists only on screen: the record still says ACTIVE, and the clock turns
              // it into this word.
              return s == QLatin1String("ACTIVE") && expiredNow(p) ? QStringLiteral("EXPIRED") : s;
          },
          .kind = CellKind::Badge,
          .badgeColors = [this](const json::object &p) {
              using namespace KitColors::Tones;
              const QString s = statusOf(p);
              // Must follow the same cases as the text above: an ACTIVE pass past its end gets the
              // lapsed tone, and a status that is neither COMPLETED nor ACTIVE is white on red.
              const KitColors::Tone tone = s == QLatin1String("COMPLETED") ? green
                                           : s == QLatin1String("ACTIVE")  ? (expiredNow(p) ? lapsed : plain)
                                                                           : KitColors::Tone{KitColors::red, KitColors::white};
              return QPair<QColor, QColor>(tone.bg, tone.fg);
          },
          .labels = {QStringLiteral("ACTIVE"), QStringLiteral("EXPIRED"), QStringLiteral("COMPLETED")}},
         {.header = QStringLiteral("Issued By"), .flex = 3, .text = [](const json::object &p) { return issuer(p); }},
         printColumn(), completeColumn()});
    m_history->setObjectName(QStringLiteral("history"));
    page->addWidget(m_history);
    page->addStretch(1);
    // Draws the screen once before any reply. render() dereferences m_passes, so it has to point
    // to a list, even an empty one, by this time.
    render();
    spawn(this, load());
}

VisitorsScreen::~VisitorsScreen() = default;

// Keeps the message as well as showing it, because render() sets the bar from m_message again and
// would otherwise wipe it.
void VisitorsScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    m_messageBar->setMessage(m_message);
}

void VisitorsScreen::render()
{
    m_messageBar->setMessage(m_message);
    // m_loading counts the loads under way, so the button comes back only when the last of them
    // has ended.
    m_refresh->setEnabled(m_loading == 0);
    // Holds places in m_passes, not copies, so both tables share one list: if passes 1 and 3 of
    // four are active, this is {1, 3}.
    std::vector<int> active;
    for (std::size_t i = 0; i < m_passes->size(); ++i)
        if (activeNow((*m_passes)[i]))
            active.push_back(int(i));
    m_activeBlock->setVisible(!active.empty());
    // The count has to be read before `active` is moved into the table on the next line.
    m_activeTitle->setText(QStringLiteral("Active Today (%1)").arg(active.size()));
    m_active->setRows(m_passes, std::move(active));
    m_history->emptyLabel()->setText(m_loading > 0 ? QStringLiteral("Loading…") : QStringLiteral("No visitor passes found"));
    m_history->setRows(m_passes);
    // Status and buttons depend on the clock, so cells can change while the rows stay the same;
    // the repaint is asked for outright.
    m_history->table()->viewport()->update();
}

// Reloads the list. Several calls may run at once, from the button, complete() and sendPass(), and
// only the one started last may replace the data.
QCoro::Task<void> VisitorsScreen::load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    ++m_loading;
    // Shows the loading state, with Refresh disabled, before the first wait.
    render();
    // outcome() hands a failure back as a value instead of throwing it, so the count below is
    // taken down after a failed request too.
    auto fetching = outcome(this, FrontDesk::siteList(*this, this, m_siteId, "/api/visitor-passes"));
    auto got = co_await std::move(fetching);
    // Comes before the ticket test, because an overtaken load must be counted off as well;
    // otherwise Refresh would stay disabled.
    --m_loading;
    // The ticket is tested first, so an overtaken reply never reaches m_passes or m_message. If
    // applyList() returns false, the looks are left as they were.
    if (m_loads.isNewest(ticket) && FrontDesk::applyList(std::move(got), m_passes, m_message)) {
        // Each active pass's end as an instant (a count of milliseconds: comparing local times
        // would consult the time zone for every pass on every drawing). Passes of one day mostly
        // end at the same few times, each read once.
        m_looks.assign(m_passes->size(), PassLook());
        // Maps an end's text to its instant: forty passes with two different ends are parsed
        // twice, not forty times.
        QHash<QString, std::optional<qint64>> ends;
        for (std::size_t i = 0; i < m_passes->size(); ++i) {
            const json::object &p = (*m_passes)[i];
            PassLook &look = m_looks[i];
            look.status = jtext(jf(p, "status"));
            // `until` stays empty for these passes; expiredNow() knows this and reads their
            // record.
            if (look.status != QLatin1String("ACTIVE"))
                continue;
            const QString end = jtext(jf(p, "validUntil"));
            auto known = ends.constFind(end);
            if (known == ends.constEnd()) {
                const std::optional<QDateTime> until = parseDate(end);
                // An unreadable end is stored too, as an empty value, so the next pass with the
                // same text doesn't try it again.
                known = ends.insert(end, until ? std::optional<qint64>(until->toMSecsSinceEpoch()) : std::nullopt);
            }
            look.until = *known;
        }
    }
    // Runs for overtaken and failed loads as well, since the loading count has changed and a
    // failure's message may need showing.
    render();
}

// Takes the id by value: the record it came from may be replaced by a reload while the request is
// under way.
QCoro::Task<void> VisitorsScreen::complete(QString id)
{
    // A press while another completion is running does nothing. The hold lasts until this
    // coroutine ends, reload included, and covers the whole screen, not one pass.
    auto hold = m_completing.tryHold();
    if (!hold)
        co_return;
    auto sending = guarded(this, attempt(
                                     this,
                                     [this, id] {
                                         return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/visitor-passes/{}", id),
                                                                     json::object{{"status", "COMPLETED"}}));
                                     },
                                     [this](const QString &text) { setMessage(text); }));
    // On failure the callback above has already put the text in the message bar, so there is
    // nothing to reload.
    if (!co_await std::move(sending))
        co_return;
    setMessage(QStringLiteral("Visitor pass completed"));
    auto reload = guarded(this, load());
    co_await std::move(reload);
}

// Works on its own copy of the record, so a reload during printing can't change or remove what is
// being printed.
QCoro::Task<void> VisitorsScreen::print(json::object pass)
{
    Printing *printing = PlatformServices::printing();
    // Where the platform offers no printing, the button quietly does nothing.
    if (!printing)
        co_return;
    auto printed = guarded(this, printing->printHtml(this, passHtml(pass), QString()));
    co_await std::move(printed);
}


// Asks for the day, then the time, and changes the draft only when both were given; giving up at
// the second question leaves the old end untouched.
QCoro::Task<void> VisitorsScreen::chooseValidUntil(std::shared_ptr<Draft> draft, QPointer<QWidget> dialog)
{
    const QDate today = QDate::currentDate();
    // Offers today up to 365 days ahead, opening at the day the draft holds now.
    auto askDay = guarded(this, pickDay(dialog ? dialog.data() : this, draft->validUntil.date(), {today, today.addDays(365)}));
    const std::optional<QDate> day = co_await std::move(askDay);
    // The dialog may have been closed while the picker was open, so it is checked again after each
    // wait.
    if (!day || !dialog)
        co_return;
    auto askTime = guarded(this, pickTime(dialog.data(), draft->validUntil.time()));
    const std::optional<QTime> time = co_await std::move(askTime);
    if (!time || !dialog)
        co_return;
    // Takes hours and minutes only, so the end falls on second 0 of the chosen minute.
    draft->validUntil = QDateTime(*day, QTime(time->hour(), time->minute()));
    if (draft->redraw)
        draft->redraw();
}

// Called again for every redraw. Labels, drop-downs and the date button are made anew from the
// draft, while the search and text fields are the same widgets put into the new body, so typed
// text survives.
QWidget *VisitorsScreen::draftBody(const std::shared_ptr<Draft> &draft, const std::function<void()> &)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(kitText(QStringLiteral("Create a temporary access pass for a visitor."), TextRole::Hint));
    if (draft->error) {
        QLabel *error = kitText(*draft->error, TextRole::Error);
        error->setObjectName(QStringLiteral("passError"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    column->addWidget(lbl(QStringLiteral("Search Patient")));
    // Adding it to this layout moves the existing widget from the old body to the new one.
    column->addWidget(draft->search);
    // Puts two labelled fields side by side, each with half of the width.
    auto pair = [&](const QString &leftLabel, QWidget *left, const QString &rightLabel, QWidget *right) {
        auto *row = new QHBoxLayout;
        auto *a = new QVBoxLayout;
        a->addWidget(lbl(leftLabel));
        a->addWidget(left);
        auto *b = new QVBoxLayout;
        b->addWidget(lbl(rightLabel));
        b->addWidget(right);
        row->addLayout(a, 1);
        row->addLayout(b, 1);
        column->addLayout(row);
    };
    pair(QStringLiteral("Visitor Name"), draft->name, QStringLiteral("Visitor Phone"), draft->phone);
    // The choice goes straight into the draft, from which the next rebuild sets the drop-down. An
    // empty choice is ignored and the previous value stays.
    QComboBox *relationship = dd(draft->relationship, same(kRelationships), [draft](std::optional<QString> v) {
        if (v && !v->isEmpty())
            draft->relationship = *v;
    });
    relationship->setObjectName(QStringLiteral("relationship"));
    pair(QStringLiteral("National ID"), draft->nationalId, QStringLiteral("Relationship"), relationship);
    column->addWidget(lbl(QStringLiteral("Purpose")));
    QComboBox *purpose = dd(draft->purpose, same(kPurposes), [draft](std::optional<QString> v) {
        if (v && !v->isEmpty())
            draft->purpose = *v;
    });
    purpose->setObjectName(QStringLiteral("purpose"));
    column->addWidget(purpose);
    column->addWidget(lbl(QStringLiteral("Valid Until")));
    // when() reads a JSON value, so the draft's time is written as ISO text first; the button then
    // shows the end in the same form as the tables.
    const json::value until(draft->validUntil.toString(Qt::ISODate).toStdString());
    // Made without a handler, because the handler needs the finished button to find its window; it
    // is connected below.
    auto *pick = btn(when(&until), {}, {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    pick->setObjectName(QStringLiteral("validUntil"));
    pick->setEnabled(true);
    QObject::connect(pick, &QPushButton::clicked, pick, [this, draft, pick] {
        // Hands over the dialog's window and not the button: the redraw at the end replaces the
        // button, and the QPointer tells if the window has closed.
        spawn(this, chooseValidUntil(draft, QPointer<QWidget>(pick->window())));
    });
    column->addWidget(pick);
    return body;
}

// Creates the fields once, ties them to the draft, then opens the dialog. The result needs no
// handling here, since sendPass() reports and reloads by itself.
QCoro::Task<void> VisitorsScreen::issue()
{
    auto draft = std::make_shared<Draft>();
    PatientPicker::Options picking;
    picking.hint = QStringLiteral("Patient name or ID...");
    picking.line = [](const json::object &p) {
        return jtext(jf(p, "firstName")) + QLatin1Char(' ') + jtext(jf(p, "lastName")) + QStringLiteral(" (") + jtext(jf(p, "patientCode"))
               + QLatin1Char(')');
    };
    picking.chosenText = [](const json::object &p) { return jtext(jf(p, "firstName")) + QLatin1Char(' ') + jtext(jf(p, "lastName")); };
    picking.showFailures = false; // a failed search changes nothing and shows nothing
    // The search gets the screen as an argument instead of capturing it, and returns the matching
    // patients as rows.
    draft->search = new PatientPicker(searchThrough(this, [](VisitorsScreen *screen, QString text) -> QCoro::Task<Records> {
                                            auto request = screen->call(QStringLiteral("GET"), "/api/patients", Query().add(QStringLiteral("q"), text));
                                            co_return rows(co_await std::move(request));
                                        }),
                                      picking);
    draft->search->setObjectName(QStringLiteral("patientSearch"));
    draft->search->lineEdit()->setObjectName(QStringLiteral("patientSearchField"));
    draft->search->lineEdit()->addAction(KitIcons::icon(Icon::Search, KitColors::grey), QLineEdit::LeadingPosition);
    draft->name = tf();
    draft->name->setObjectName(QStringLiteral("visitorName"));
    draft->phone = tf();
    draft->phone->setObjectName(QStringLiteral("visitorPhone"));
    draft->nationalId = tf();
    draft->nationalId->setObjectName(QStringLiteral("nationalId"));
    // The fields' callbacks hold the draft weakly. A shared pointer in them would let the fields
    // keep alive the very draft whose destructor is meant to delete them.
    const std::weak_ptr<Draft> weak = draft;
    // Any change to the search first clears the chosen patient; a pick chooses one, and the keys
    // go on to the visitor's name.
    draft->search->setOnUnpicked([weak] {
        if (const std::shared_ptr<Draft> open = weak.lock())
            open->patient.reset();
    });
    draft->search->setOnPicked([weak](const json::object &patient) {
        if (const std::shared_ptr<Draft> open = weak.lock())
            open->patient = patient;
    });
    // Redraws at each keystroke, which is possible only because the field itself is kept in the
    // draft and not rebuilt.
    QObject::connect(draft->name, &TextField::textChanged, draft->name, [weak](const QString &) {
        if (const std::shared_ptr<Draft> open = weak.lock(); open && open->redraw)
            open->redraw();
    });
    DialogOptions options;
    options.width = 448;
    // Always pressable: with no patient chosen or no visitor named it says so and stays open.
    options.accepts = [weak] {
        const std::shared_ptr<Draft> open = weak.lock();
        if (!open)
            return false;
        // A name made only of spaces counts as none, matching the trimmed text that sendPass()
        // sends.
        if (open->patient && open->name && !open->name->text().trimmed().isEmpty())
            return true;
        // Has to be set before the redraw, since draftBody() reads it while building the new body.
        open->error = QStringLiteral("Please select a patient and enter visitor name");
        if (open->redraw)
            open->redraw();
        return false;
    };
    options.awaitAction = true;
    auto asking = guarded(this, dialog(
                                    QStringLiteral("Issue Visitor Pass"),
                                    [this, draft](std::function<void()> redraw) {
                                        // Stored before the body is built, so the callbacks of the
                                        // fields and of the date picker can ask for a rebuild from
                                        // then on.
                                        draft->redraw = redraw;
                                        return draftBody(draft, redraw);
                                    },
                                    QStringLiteral("Issue Pass"), [this, draft] { return sendPass(draft); }, options));
    co_await std::move(asking);
}

// Posts the draft as a new pass, then reloads so that the pass appears with the data the server
// gave it.
QCoro::Task<void> VisitorsScreen::sendPass(std::shared_ptr<Draft> draft)
{
    // The name field is a widget that may already be gone, so it is checked again here although
    // `accepts` has tested it.
    if (!draft->patient || !draft->name)
        co_return;
    const json::value *patientId = jf(*draft->patient, "id");
    json::object body;
    // Passed on in whatever JSON type the patient record has, number or string; a record without
    // an id sends null.
    body["patientId"] = patientId ? *patientId : json::value(nullptr);
    body["visitorName"] = draft->name->text().trimmed().toStdString();
    // Phone and national id are optional: left blank, or with the field gone, they are sent as
    // empty strings and not left out.
    body["visitorPhone"] = draft->phone ? draft->phone->text().trimmed().toStdString() : std::string();
    body["visitorNationalId"] = draft->nationalId ? draft->nationalId->text().trimmed().toStdString() : std::string();
    body["relationship"] = draft->relationship.toStdString();
    body["purpose"] = draft->purpose.toStdString();
    body["siteId"] = m_siteId ? json::value(m_siteId->toStdString()) : json::value(nullptr);
    // The pass starts when it is sent, not when the dialog was opened.
    body["validFrom"] = utc(QDateTime::currentDateTime());
    // Local to UTC: an end of 23:59 at UTC+5 is sent as 18:59 of the same day.
    body["validUntil"] = utc(draft->validUntil);
    // The lambda holds its own copy of the body, so the request doesn't depend on the draft or its
    // fields any more.
    auto sending = guarded(this, attempt(
                                     this, [this, body] { return discarded(call(QStringLiteral("POST"), "/api/visitor-passes", json::value(body))); },
                                     [this](const QString &text) { setMessage(text); }));
    // A failure leaves its text in the screen's message bar, and the list isn't reloaded.
    if (!co_await std::move(sending))
        co_return;
    setMessage(QStringLiteral("Visitor pass issued successfully"));
    auto reload = guarded(this, load());
    co_await std::move(reload);
}
