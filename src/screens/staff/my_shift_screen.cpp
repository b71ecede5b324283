/*
 * Shows today's shift of the signed-in person, lets them clock in and out and take breaks, and
 * exchanges handover notes between shifts. Data flows one way: _load(), _act() and _submit() store
 * what the server answered in the members, then call render(), which rebuilds the display from
 * them. The note field, its button and the outer layouts are made once in the constructor, and
 * render() replaces only the bodies inside them, so typed text survives. Two timers run beside
 * this: one rewrites the clock label, the other reports presence.
 */
#include "screens/staff/my_shift_screen.h"

#include "core/api/desktop_api.h"
#include "core/clock_text.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A missing key, a null and a value of another type all give nullopt, so a reply with `"shift":
// null` reads as having no shift.
std::optional<json::object> objectOf(const json::object &reply, const char *key)
{
    const json::value *v = jsonio::find(reply, key);
    return v && v->is_object() ? std::optional<json::object>(v->get_object()) : std::nullopt;
}

// Set means present, not null and not an empty string. A number 0 or a false still counts as set.
bool isSet(const std::optional<json::object> &record, const char *key)
{
    if (!record)
        return false;
    const json::value *v = jsonio::find(*record, key);
    return v && !v->is_null() && !(v->is_string() && v->get_string().empty());
}

// Gives empty text when there is no record, so the drawing code can read fields without checking
// m_attendance first.
QString textOf(const std::optional<json::object> &record, const char *key)
{
    return record ? J(*record)[key].str() : QString();
}

// A missing value is sent as null.
JsonArg orNull(const json::object &record, const char *key)
{
    const json::value *v = jsonio::find(record, key);
    return v ? JsonArg(*v) : JsonArg(nullptr);
}

} // namespace

// Turns a date text into, for example, "Friday, Mar 22nd", in local time. Text that parseDate()
// rejects gives an empty string. The names are fixed English, independent of the system's
// language.
QString MyShiftScreen::_day(const QString &value)
{
    const std::optional<QDateTime> at = parseDate(value);
    if (!at)
        return QString();
    const QDateTime local = at->toLocalTime();
    const int day = local.date().day();
    QString suffix = QStringLiteral("th");
    // 11, 12 and 13 keep "th" although they end in 1, 2 and 3. Day 12 fails both comparisons and
    // stays "12th"; day 22 passes the second, and 22 % 10 is 2, so it becomes "22nd".
    if (day % 100 < 11 || day % 100 > 13) {
        if (day % 10 == 1)
            suffix = QStringLiteral("st");
        else if (day % 10 == 2)
            suffix = QStringLiteral("nd");
        else if (day % 10 == 3)
            suffix = QStringLiteral("rd");
    }
    // Qt counts weekdays from 1 for Monday and months from 1, hence the minus one at both lookups.
    static const char *const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(weekdays[local.date().dayOfWeek() - 1]) + QStringLiteral(", ")
           + QString::fromLatin1(months[local.date().month() - 1]) + QLatin1Char(' ') + QString::number(day) + suffix;
}

QString MyShiftScreen::_hms(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

// Derives the offered actions from which times are set. No record or no clockInAt gives Clock In;
// clocked in gives Start Break and Clock Out; an open break gives End Break alone, so one cannot
// clock out during it. Once breakEndAt is set, the first two are offered again. shiftCard()
// compares these labels literally, so a change of wording has to be made there too.
QStringList MyShiftScreen::actionsFor(const std::optional<json::object> &a)
{
    const bool onDuty = isSet(a, "clockInAt") && !isSet(a, "clockOutAt");
    const bool onBreak = isSet(a, "breakStartAt") && !isSet(a, "breakEndAt");
    QStringList out;
    if (!isSet(a, "clockInAt"))
        out << QStringLiteral("Clock In");
    if (onDuty && !onBreak)
        out << QStringLiteral("Start Break") << QStringLiteral("Clock Out");
    if (onBreak)
        out << QStringLiteral("End Break");
    if (isSet(a, "clockOutAt"))
        out << QStringLiteral("Shift Completed");
    return out;
}

// Adds the plural from 2 on: 1 gives "1 handover note from the previous shift", 3 gives "3
// handover notes from the previous shift". render() does not ask for it when there are no notes.
QString MyShiftScreen::bannerText(int incoming)
{
    return QString::number(incoming) + QStringLiteral(" handover note") + (incoming >= 2 ? QStringLiteral("s") : QString())
           + QStringLiteral(" from the previous shift");
}

// Builds the lasting frame and starts the work. render() may run only after the message bar, the
// three holders, the note field and the save button exist, since it uses all of them.
MyShiftScreen::MyShiftScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_top = new QVBoxLayout;
    page->addLayout(m_top);

    // The notes: incoming on the left; writing and one's own on the right.
    m_columns = new QWidget;
    auto *columns = new QHBoxLayout(m_columns);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    auto *left = new QWidget;
    m_incomingHolder = new QVBoxLayout(left);
    columns->addWidget(webCard(left, 16), 1, Qt::AlignTop);
    auto *right = new QWidget;
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->addWidget(kitText(QStringLiteral("Write Handover"), TextRole::CardTitle));
    rightColumn->addWidget(kitText(QStringLiteral("Record notes for the next shift"), TextRole::Note));
    // Made here once and not in render(): a new field at each redraw would lose a half-written
    // note whenever a clock action or a load finishes.
    m_note = tf({.hint = QStringLiteral("What happened during your shift? Pending items, follow-ups, alerts..."), .lines = 5,
                 .onChanged = [this](const QString &) { updateSaveButton(); }});
    m_note->setObjectName(QStringLiteral("handoverNote"));
    rightColumn->addWidget(m_note);
    m_save = btn(QStringLiteral("Save Handover Note"), [this] { spawn(this, _submit()); },
                 {.primary = true, .icon = KitIcons::icon(Icon::Send, KitColors::white)});
    m_save->setObjectName(QStringLiteral("saveNote"));
    // The guard that _submit() holds while saving also has charge of this button, which is why
    // updateSaveButton() leaves its enabled state alone during a save.
    m_saving.add(m_save);
    rightColumn->addWidget(m_save);
    m_mineHolder = new QVBoxLayout;
    rightColumn->addLayout(m_mineHolder);
    columns->addWidget(webCard(right, 16), 1, Qt::AlignTop);
    page->addWidget(m_columns);
    page->addStretch(1);

    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, [this] { renderClock(); });
    m_beat = new QTimer(this);
    m_beat->setInterval(kBeatMs);
    connect(m_beat, &QTimer::timeout, this, [this] { spawn(this, _heartbeat()); });
    render();
    spawn(this, _load());
    m_tick->start();
    m_beat->start();
    // The first beat is sent at once, because the timer fires only after a full interval has
    // passed.
    spawn(this, _heartbeat());
}

// The timers are child objects and are deleted later, by the base class. Stopping them here ends
// the ticks before the members they use are gone.
MyShiftScreen::~MyShiftScreen()
{
    m_tick->stop();
    m_beat->stop();
}

void MyShiftScreen::renderClock()
{
    // Only the clock changes each second: the page, and what is being typed, stay as they are.
    if (m_clock)
        m_clock->setText(_hms(QDateTime::currentDateTime()));
}

// Called on each edit of the note, at the end of render() and when a save begins. The button needs
// more than spaces in the field to be enabled.
void MyShiftScreen::updateSaveButton()
{
    m_save->setText(m_saving.isBusy() ? QStringLiteral("Saving...") : QStringLiteral("Save Handover Note"));
    if (!m_saving.isBusy())
        m_save->setEnabled(!m_note->text().trimmed().isEmpty());
}

// Builds the card anew and hands it to render() to place. It also sets m_clock, which
// renderClock() writes to until the next render().
QWidget *MyShiftScreen::shiftCard()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *titleLine = new QHBoxLayout;
    QLabel *title = kitText(QStringLiteral("Today's Shift"), TextRole::NameTitle);
    titleLine->addWidget(title);
    if (isSet(m_attendance, "attendanceStatus")) {
        QString status = textOf(m_attendance, "attendanceStatus");
        // Makes ON_TIME read "ON TIME" on the badge. Only the first underscore is replaced.
        const qsizetype underscore = status.indexOf(QLatin1Char('_'));
        if (underscore >= 0)
            status[underscore] = QLatin1Char(' ');
        // The code is read again because `status` has been changed for display and would no longer
        // equal ON_TIME. Codes other than the two compared here get the plain badge.
        const QString code = textOf(m_attendance, "attendanceStatus");
        QLabel *badge = code == QLatin1String("ON_TIME") ? toneBadge(status, KitColors::Tones::solidGreen)
                        : code == QLatin1String("LATE")  ? toneBadge(status, KitColors::Tones::solidRed)
                                                         : webBadge(status);
        badge->setObjectName(QStringLiteral("attendanceStatus"));
        titleLine->addWidget(badge);
    }
    titleLine->addStretch(1);
    titles->addLayout(titleLine);
    QString typeName = textOf(m_shift, "shift_type_name");
    if (typeName.isEmpty())
        typeName = QStringLiteral("General Shift");
    QLabel *subtitle = kitText(typeName + QStringLiteral(" • ") + _day(textOf(m_shift, "shift_date")), TextRole::Hint);
    subtitle->setObjectName(QStringLiteral("shiftSubtitle"));
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    auto *clock = new QVBoxLayout;
    // Filled with the time right away, so the label is not blank until the next tick.
    m_clock = plainLabel(_hms(QDateTime::currentDateTime()));
    m_clock->setObjectName(QStringLiteral("clock"));
    QFont mono = m_clock->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt choose another fixed-width font where no family called "monospace"
    // exists. With digits of equal width the time does not shift as it changes.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(30);
    mono.setBold(true);
    m_clock->setFont(mono);
    clock->addWidget(m_clock, 0, Qt::AlignRight);
    clock->addWidget(kitText(QStringLiteral("CURRENT TIME"), TextRole::Caption), 0, Qt::AlignRight);
    head->addLayout(clock);
    column->addLayout(head);

    // Makes one tile: a caption, the planned time and a tick line with the actual time. An empty
    // `check` leaves that line out, which is how a tile looks before clocking in or out.
    auto big = [this](const QString &label, const QString &value, const QString &check, const QColor &colour) {
        auto *tile = new QWidget;
        auto *lines = new QVBoxLayout(tile);
        lines->addWidget(kitText(label.toUpper(), TextRole::Caption));
        QLabel *v = plainLabel(value);
        setTextRole(v, TextRole::NameTitle);
        lines->addWidget(v);
        if (!check.isEmpty())
            lines->addWidget(cell(QStringLiteral("✓ ") + check, Qt::AlignLeft, false, colour));
        return webCard(tile, 12);
    };
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(big(QStringLiteral("Scheduled Start"), timeOfDay(textOf(m_shift, "expected_start_at")),
                         isSet(m_attendance, "clockInAt")
                             ? QStringLiteral("Clocked in at ") + timeOfDay(textOf(m_attendance, "clockInAt")) : QString(),
                         KitColors::signalGreen), 1);
    tiles->addWidget(big(QStringLiteral("Scheduled End"), timeOfDay(textOf(m_shift, "expected_end_at")),
                         isSet(m_attendance, "clockOutAt")
                             ? QStringLiteral("Clocked out at ") + timeOfDay(textOf(m_attendance, "clockOutAt")) : QString(),
                         KitColors::runningBlue), 1);
    column->addLayout(tiles);

    auto *actions = new QHBoxLayout;
    for (const QString &label : actionsFor(m_attendance)) {
        // This label is a state and not an action, so it has to be handled before the lookup. It
        // has no entry in `codes`, and the empty code would end in the last branch of clockCall(),
        // which posts the end of a break.
        if (label == QLatin1String("Shift Completed")) {
            QLabel *done = toneBand(QStringLiteral("✓ Shift Completed"), KitColors::Tones::infoBand);
            done->setObjectName(QStringLiteral("shiftCompleted"));
            actions->addWidget(done, 1);
            continue;
        }
        // Each code serves three ends: the button's object name, the choice of the address in
        // clockCall() and, with its hyphen replaced, the success message of _act(). The codes must
        // match the ones compared in clockCall().
        static const QHash<QString, QString> codes = {{QStringLiteral("Clock In"), QStringLiteral("clock-in")},
                                                      {QStringLiteral("Start Break"), QStringLiteral("break-start")},
                                                      {QStringLiteral("Clock Out"), QStringLiteral("clock-out")},
                                                      {QStringLiteral("End Break"), QStringLiteral("break-end")}};
        const QString code = codes.value(label);
        BtnOptions look;
        if (label == QLatin1String("Clock In"))
            look = {.primary = true, .color = KitColors::signalGreen, .icon = KitIcons::icon(Icon::Activity, KitColors::white)};
        else if (label == QLatin1String("Clock Out"))
            look = {.danger = true, .icon = KitIcons::icon(Icon::Close, KitColors::white)};
        else if (label == QLatin1String("End Break"))
            look = {.primary = true, .color = KitColors::runningBlue, .icon = KitIcons::icon(Icon::Activity, KitColors::white)};
        else
            look = {.icon = KitIcons::icon(Icon::Clock, KitColors::ink)};
        // The code is captured by value, as the press comes long after this loop has ended.
        QPushButton *b = btn(label, [this, code] { spawn(this, _act(code)); }, look);
        b->setObjectName(code);
        b->setMinimumHeight(44);
        actions->addWidget(b, 1);
    }
    column->addLayout(actions);
    // Shown from the start of the break until clocking out: first "On break since 12:00", then,
    // once the end is set, "Break taken: 12:00 - 12:30" (if timeOfDay() gives these forms).
    if (isSet(m_attendance, "breakStartAt") && !isSet(m_attendance, "clockOutAt")) {
        const bool onBreak = !isSet(m_attendance, "breakEndAt");
        const QString start = timeOfDay(textOf(m_attendance, "breakStartAt"));
        QLabel *line = kitText(onBreak ? QStringLiteral("On break since ") + start
                                       : QStringLiteral("Break taken: ") + start + QStringLiteral(" - ")
                                             + timeOfDay(textOf(m_attendance, "breakEndAt")),
                               TextRole::Hint);
        line->setObjectName(QStringLiteral("breakLine"));
        column->addWidget(line);
    }
    return webCard(content, 20);
}

// Redraws everything but the lasting frame from the current members. It asks the server for
// nothing, so it can be called after any change of state, also from a button inside the part it
// replaces.
void MyShiftScreen::render()
{
    m_messageBar->setMessage(m_msg);
    if (m_topBody)
        m_topBody->deleteLater(); // a button inside it may be the sender
    // The label belongs to the old body that is about to go. If no shift card is drawn this time,
    // the pointer stays null and renderClock() does nothing.
    m_clock = nullptr;
    m_topBody = new QWidget;
    auto *column = new QVBoxLayout(m_topBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The note columns are hidden rather than removed, so the field keeps its text while a load or
    // a day without a shift hides it.
    m_columns->setVisible(!m_loading && m_shift.has_value());
    // Loading is tested first: until the answer is here, an empty m_shift does not yet mean that
    // there is no shift.
    if (m_loading) {
        auto *bars = new QWidget;
        auto *lines = new QVBoxLayout(bars);
        lines->addWidget(thinProgress(0));
        lines->addWidget(thinProgress(0));
        column->addWidget(webCard(bars, 20));
    } else if (!m_shift) {
        auto *none = new QWidget;
        auto *lines = new QVBoxLayout(none);
        auto *icon = new QLabel;
        icon->setPixmap(KitIcons::icon(Icon::Clock, KitColors::grey).pixmap(40, 40));
        lines->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = kitText(QStringLiteral("No Shift Scheduled"), TextRole::CardTitle);
        title->setObjectName(QStringLiteral("noShift"));
        lines->addWidget(title, 0, Qt::AlignHCenter);
        lines->addWidget(kitText(QStringLiteral("You don't have a shift scheduled for today."), TextRole::Hint), 0, Qt::AlignHCenter);
        column->addWidget(webCard(none, 24));
    } else {
        column->addWidget(shiftCard());
        // Dismissing hides the banner only; the notes stay in the Incoming column. A reload does
        // not clear m_dismissed, so the banner stays away on this screen even if new notes arrive.
        if (!m_incoming.empty() && !m_dismissed) {
            auto *banner = new QWidget;
            auto *line = new QHBoxLayout(banner);
            auto *texts = new QVBoxLayout;
            QLabel *count = kitText(bannerText(int(m_incoming.size())), TextRole::CardTitle);
            count->setObjectName(QStringLiteral("handoverBanner"));
            texts->addWidget(count);
            texts->addWidget(kitText(QStringLiteral("Please review before starting your duties"), TextRole::Hint));
            line->addLayout(texts, 1);
            line->addWidget(btn(QStringLiteral("Dismiss"), [this] {
                m_dismissed = true;
                render();
            }));
            QFrame *card = webCard(banner, 12);
            tintCard(card, KitColors::Tones::amber);
            column->addWidget(card);
        }
        if (!textOf(m_shift, "notes").isEmpty()) {
            auto *notes = new QWidget;
            auto *lines = new QVBoxLayout(notes);
            lines->addWidget(kitText(QStringLiteral("Manager Notes"), TextRole::CardTitle));
            QLabel *text = plainLabel(textOf(m_shift, "notes"));
            text->setWordWrap(true);
            lines->addWidget(text);
            column->addWidget(webCard(notes, 16));
        }
    }
    m_top->addWidget(m_topBody);

    // The notes' columns, around the long-lived note field.
    if (m_incomingBody)
        m_incomingBody->deleteLater();
    // Both note bodies are rebuilt even while their columns are hidden, so they are up to date
    // when the columns appear.
    m_incomingBody = new QWidget;
    auto *incoming = new QVBoxLayout(m_incomingBody);
    incoming->setContentsMargins(0, 0, 0, 0);
    auto *incomingHead = new QHBoxLayout;
    incomingHead->addWidget(kitText(QStringLiteral("Incoming Notes"), TextRole::CardTitle));
    if (!m_incoming.empty())
        incomingHead->addWidget(toneBadge(QString::number(m_incoming.size()), KitColors::Tones::amber));
    incomingHead->addStretch(1);
    incoming->addLayout(incomingHead);
    incoming->addWidget(kitText(QStringLiteral("Notes left by the previous shift for you"), TextRole::Note));
    if (m_incoming.empty())
        incoming->addWidget(center(QStringLiteral("No incoming handover notes.")));
    for (size_t i = 0; i < m_incoming.size(); ++i) {
        const json::object &note = m_incoming[i];
        // The rule goes before each note but the first, so there is none above the first or below
        // the last.
        if (i > 0)
            incoming->addWidget(kitRule());
        auto *top = new QHBoxLayout;
        QLabel *author = plainLabel(J(note)["author_name"].str());
        setTextRole(author, TextRole::Value);
        top->addWidget(author, 1);
        top->addWidget(kitText(timeOfDay(J(note)["created_at"].str()), TextRole::Note));
        incoming->addLayout(top);
        if (!J(note)["shift_type_name"].str().isEmpty())
            incoming->addWidget(webBadge(J(note)["shift_type_name"].str()), 0, Qt::AlignLeft);
        incoming->addWidget(toneBand(J(note)["notes"].str(), KitColors::Tones::amber));
    }
    m_incomingHolder->addWidget(m_incomingBody);

    if (m_mineBody)
        m_mineBody->deleteLater();
    m_mineBody = new QWidget;
    auto *mine = new QVBoxLayout(m_mineBody);
    mine->setContentsMargins(0, 0, 0, 0);
    // Without own notes there is no heading either, unlike the incoming column, which says that it
    // is empty.
    if (!m_myNotes.empty()) {
        auto *mineHead = new QHBoxLayout;
        mineHead->addWidget(kitText(QStringLiteral("Your Notes Submitted"), TextRole::CardTitle));
        mineHead->addWidget(toneBadge(QString::number(m_myNotes.size()), KitColors::Tones::infoBand));
        mineHead->addStretch(1);
        mine->addLayout(mineHead);
    }
    for (size_t i = 0; i < m_myNotes.size(); ++i) {
        if (i > 0)
            mine->addWidget(kitRule());
        mine->addWidget(kitText(timeOfDay(J(m_myNotes[i])["created_at"].str()), TextRole::Note));
        QLabel *text = toneBand(J(m_myNotes[i])["notes"].str(), KitColors::Tones::paidBand);
        text->setObjectName(QStringLiteral("myNote"));
        mine->addWidget(text);
    }
    m_mineHolder->addWidget(m_mineBody);
    // Comes last because the field and the busy state may have changed since the previous redraw,
    // as they have after a save.
    updateSaveButton();
}

// Gathers the replies in local variables and moves them into the members only when the whole
// attempt succeeded. After a failure the page keeps its former data and shows the message, and
// never a mixture of old and new.
QCoro::Task<void> MyShiftScreen::_load()
{
    m_loading = true;
    std::optional<json::object> shift, attendance;
    Records incoming, mine;
    // The references point into this coroutine's frame, which stays alive because the attempt is
    // awaited below.
    auto loading = guarded(this, attempt(this, [this, &shift, &attendance, &incoming, &mine]() -> QCoro::Task<void> {
        // Without the sites the clock actions send no site; the backend records them against the shift.
        auto sites = outcome(this, api()->listSites());
        // The site list is fetched through outcome(), which turns a failure into a value to test,
        // so the shift is still loaded without it.
        Outcome<json::object> siteList = co_await std::move(sites);
        if (siteList.value) {
            const Records listed = rows(*siteList.value);
            // The first listed site is the one that _act() sends. An empty list clears it.
            m_firstSiteId = listed.empty() ? std::nullopt : std::optional<QString>(J(listed.front())["id"].str());
        }
        auto today = guarded(this, api()->getList(QStringLiteral("/api/shifts/me/today")));
        const json::object reply = co_await std::move(today);
        shift = objectOf(reply, "shift");
        attendance = objectOf(reply, "attendance");
        // The notes are asked for by the shift's site and date, so without a shift there is
        // nothing to ask.
        if (shift) {
            auto notes = guarded(this, call(QStringLiteral("GET"), "/api/shifts/handover",
                                            Query{{QStringLiteral("siteId"), J(*shift)["site_id"].str()},
                                                  {QStringLiteral("date"), J(*shift)["shift_date"].str()}}));
            const Records all = rows(co_await std::move(notes));
            const json::value *owner = jsonio::find(*shift, "user_id");
            for (const json::object &note : all) {
                const json::value *writer = jsonio::find(note, "written_by_user_id");
                // Sorts notes by comparing the writer's id with the shift's user id as text. If
                // both keys are missing, the note counts as own; if just one is missing, it counts
                // as incoming.
                const bool own = (!owner && !writer) || (owner && writer && J(owner).str() == J(writer).str());
                (own ? mine : incoming).push_back(note);
            }
        }
    }, [this](const QString &text) { m_msg = text; }));
    if (co_await std::move(loading)) {
        m_shift = std::move(shift);
        m_attendance = std::move(attendance);
        m_incoming = std::move(incoming);
        m_myNotes = std::move(mine);
        m_msg.reset();
    }
    // Must be cleared before render(), and after a failure too, or the page would go on showing
    // the loading bars.
    m_loading = false;
    render();
    Q_EMIT loaded();
}

// Picks the address for an action code. The last return takes whatever the three tests did not
// match, so callers have to pass one of the four known codes.
QCoro::Task<json::object> MyShiftScreen::clockCall(const QString &action, json::value body)
{
    if (action == QLatin1String("clock-in"))
        return call(QStringLiteral("POST"), "/api/shifts/clock-in", std::move(body));
    if (action == QLatin1String("clock-out"))
        return call(QStringLiteral("POST"), "/api/shifts/clock-out", std::move(body));
    if (action == QLatin1String("break-start"))
        return call(QStringLiteral("POST"), "/api/shifts/break-start", std::move(body));
    return call(QStringLiteral("POST"), "/api/shifts/break-end", std::move(body));
}

// Sends one clock action and takes the reply as the new attendance record, so the next render()
// offers the following actions without a reload. If the call fails, the old record and its buttons
// stay and only the message changes.
QCoro::Task<void> MyShiftScreen::_act(QString action)
{
    if (!m_shift)
        co_return;
    const json::object sent = jobject({{"shiftId", orNull(*m_shift, "id")}, {"siteId", m_firstSiteId}});
    json::object reply;
    auto acting = guarded(this, attempt(this, [this, action, sent, &reply]() -> QCoro::Task<void> {
        auto sending = guarded(this, clockCall(action, json::value(sent)));
        reply = co_await std::move(sending);
    }, [this](const QString &text) { m_msg = QStringLiteral("Action Failed: ") + text; }));
    if (co_await std::move(acting)) {
        m_attendance = reply;
        // `replace` works in place, so it is given a copy of the action. "clock-in" is reported as
        // "Successfully performed clock in".
        m_msg = QStringLiteral("Successfully performed ") + QString(action).replace(QLatin1Char('-'), QLatin1Char(' '));
    }
    render();
    // Emitted after a failed action as well; a listener cannot take it as proof that something was
    // stored.
    Q_EMIT changed();
}

// Saves the note for the next shift. It does nothing for a blank note, without a shift, or while
// an earlier save is running.
QCoro::Task<void> MyShiftScreen::_submit()
{
    if (m_note->text().trimmed().isEmpty() || !m_shift)
        co_return;
    // Holding the guard makes a second press return at the next test, so one note is not sent
    // twice. It must be taken before updateSaveButton(), which reads it to show "Saving...".
    auto hold = m_saving.tryHold();
    if (!hold)
        co_return;
    updateSaveButton();
    // This reference is used only to build `sent`, before the first co_await. A load that finishes
    // during the wait may replace m_shift, so it must not be read after that.
    const json::object &s = *m_shift;
    // The note goes out as it was typed; trimming only decides whether there is anything to send.
    const json::object sent = jobject({{"siteId", orNull(s, "site_id")}, {"departmentId", orNull(s, "department_id")},
                                       {"shiftTypeId", orNull(s, "shift_type_id")}, {"shiftDate", orNull(s, "shift_date")},
                                       {"notes", m_note->text()}});
    json::object reply;
    auto saving = guarded(this, attempt(this, [this, sent, &reply]() -> QCoro::Task<void> {
        auto sending = guarded(this, call(QStringLiteral("POST"), "/api/shifts/handover", json::value(sent)));
        reply = co_await std::move(sending);
    }, [this](const QString &text) { m_msg = QStringLiteral("Failed to save note: ") + text; }));
    if (co_await std::move(saving)) {
        // The reply is put in front as the newest note, without loading the list again. The field
        // is emptied only here, so a failed save leaves the text for another try.
        m_myNotes.insert(m_myNotes.begin(), reply);
        m_note->setText(QString());
        m_msg = QStringLiteral("Handover note saved");
    }
    // Released before render(), whose last step would otherwise still find the guard busy, keep
    // the label at "Saving..." and leave the button's state unset.
    hold.reset();
    render();
    Q_EMIT changed();
}

// The outcome is awaited but not looked at, so a failed beat neither changes m_msg nor causes a
// redraw.
QCoro::Task<void> MyShiftScreen::_heartbeat()
{
    // A beat that fails is not news: the next comes a minute later.
    auto beating = outcome(this, call(QStringLiteral("POST"), "/api/presence/heartbeat",
                                      json::value(jobject({{"currentModule", "MY_SHIFT"}}))));
    co_await std::move(beating);
}
