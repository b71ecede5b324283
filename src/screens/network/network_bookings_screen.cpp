// The network bookings page: one scrolling column of the service requests, the error box, the
// participation card, the filters, the documentation gaps and the booking cards. The cards are
// painted (no widget per card); only the newest load applies; one action runs at a time.
#include "screens/network/network_bookings_screen.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/api/request_key.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/card_list.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/uncertain_write.h"
#include "kit/web_ui.h"
#include "screens/network/network_finance_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows a hospital's network bookings and sends the staff's actions on them. The functions in
// `Bookings` turn a record into words, colours and button labels; the screen keeps the state and
// redraws from it in `render`. `_load` fills that state, and a ticket drops answers that a newer
// load has overtaken. A pressed button goes through `pressBooking` to `bookingAction`, which sends
// writes through `_act`: it takes the busy guard, runs the write, checks an unclear outcome and
// reloads. The button labels below double as the action's identity, so drawing and dispatch must
// use the same constants.
const QString kAccept = QStringLiteral("Accept booking");
const QString kMatch = QStringLiteral("Match or register patient");
const QString kCheckIn = QStringLiteral("Confirm arrival and check in");
const QString kEmergency = QStringLiteral("Emergency check-in");
const QString kOpenVisit = QStringLiteral("Open visit");
const QString kReschedule = QStringLiteral("Reschedule");
const QString kCancel = QStringLiteral("Cancel");
const QString kNoShow = QStringLiteral("No-show");
const QString kHistory = QStringLiteral("History");
const QString kHideHistory = QStringLiteral("Hide history");
// An unfolded history travels with the booking's shown copy, so its card grows and shrinks.
constexpr const char *kShownHistory = "shownHistory";

// Colours the status badge takes (background, text), by the record's `status`.
const KitColors::Tone kNewRequest{{0xFE, 0xF3, 0xC7}, {0x92, 0x40, 0x0E}};
const KitColors::Tone kAccepted{{0xDB, 0xEA, 0xFE}, {0x1E, 0x40, 0xAF}};
const KitColors::Tone kCheckedIn{{0xDC, 0xFC, 0xE7}, {0x16, 0x65, 0x34}};
const KitColors::Tone kCompleted{{0xF3, 0xF4, 0xF6}, {0x1F, 0x29, 0x37}};
const KitColors::Tone kStopped{{0xFE, 0xE2, 0xE2}, {0x99, 0x1B, 0x1B}};
const KitColors::Tone kNetworkBadge = KitColors::Tones::purple;
const KitColors::Tone kEmergencyBadge = KitColors::Tones::solidRed;

// An empty string counts as missing, so a field sent as "" adds no blank line and unlocks no
// button.
bool isPresent(const J &value) { return value.has() && !value.str().isEmpty(); }

QString label(const QString &name, const QString &value) { return name + QStringLiteral(": ") + value; }

} // namespace

// ---- What the cards say ---------------------------------------------------------------------

QString Bookings::statusLabel(const QString &status)
{
    static const QHash<QString, QString> labels{{QStringLiteral("REQUESTED"), QStringLiteral("New request")},
                                                {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted")},
                                                {QStringLiteral("CHECKED_IN"), QStringLiteral("Checked in")},
                                                {QStringLiteral("COMPLETED"), QStringLiteral("Visit completed")},
                                                {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
                                                {QStringLiteral("NO_SHOW"), QStringLiteral("No-show")}};
    return labels.value(status, status);
}

// Returns a reference to a lasting constant, not a copy: the card's pills compare its address with
// the plain tone to recognise a status that has no colour of its own.
const KitColors::Tone &Bookings::statusTone(const QString &status)
{
    if (status == QLatin1String("REQUESTED"))
        return kNewRequest;
    if (status == QLatin1String("ACCEPTED"))
        return kAccepted;
    if (status == QLatin1String("CHECKED_IN"))
        return kCheckedIn;
    if (status == QLatin1String("COMPLETED"))
        return kCompleted;
    if (status == QLatin1String("CANCELLED") || status == QLatin1String("NO_SHOW"))
        return kStopped;
    return KitColors::Tones::plain;
}

// The order of the list is the order of the buttons, and a press comes back as an index into it.
// For an accepted, matched booking without a visit, due at 09:00 and seen at 09:05, it gives check
// in, emergency check-in, reschedule, cancel, no-show and history.
QStringList Bookings::cardActions(const json::object &booking, const QDateTime &now, bool historyOpen)
{
    const J b(booking);
    const QString status = b["bookingStatus"].str();
    const bool requested = status == QLatin1String("REQUESTED");
    const bool accepted = status == QLatin1String("ACCEPTED");
    // Matching and normal check-in exclude each other: an accepted booking offers the first until
    // it has a hospital patient, then the second. Emergency check-in does not look at this.
    const bool matched = isPresent(b["hospitalPatientId"]);
    QStringList out;
    if (requested)
        out << kAccept;
    if (accepted && !matched)
        out << kMatch;
    if (accepted && matched)
        out << kCheckIn;
    if (requested || accepted)
        out << kEmergency;
    if (isPresent(b["visitId"]))
        out << kOpenVisit;
    if (requested || accepted)
        out << kReschedule << kCancel;
    if (accepted) {
        const std::optional<QDateTime> at = parseDate(b["scheduledFor"].str());
        // No-show needs a time strictly in the past: a booking due exactly now does not offer it,
        // nor does one whose date cannot be parsed.
        if (at && *at < now)
            out << kNoShow;
    }
    out << (historyOpen ? kHideHistory : kHistory);
    return out;
}

// An empty filter is left out of the query instead of being sent as an empty value; with both
// empty the list is asked for without parameters.
Query Bookings::listQuery(const QString &status, const QString &date)
{
    Query query;
    if (!status.isEmpty())
        query.add(QStringLiteral("status"), status);
    if (!date.isEmpty())
        query.add(QStringLiteral("date"), date);
    return query;
}

// A hospital patient id decides first; a claimed Veltora ID alone is worded as a hint and does not
// count as a match. An `identityMatch` other than the two known values adds no remark, so the
// sentence then ends after "at this hospital".
QString Bookings::matchLine(const json::object &booking)
{
    const J b(booking);
    if (isPresent(b["hospitalPatientId"])) {
        QString line = QStringLiteral("Matched to a ");
        line += b["associationBasis"].str() == QLatin1String("PROVISIONAL_CREATED") ? QStringLiteral("provisional")
                                                                                      : QStringLiteral("existing");
        line += QStringLiteral(" record at this hospital");
        const QString identity = b["identityMatch"].str();
        if (identity == QLatin1String("CONFIRMED"))
            line += QStringLiteral(" (Veltora ID confirmed by a verified local link)");
        else if (identity == QLatin1String("UNCONFIRMED"))
            line += QStringLiteral(" (claimed Veltora ID could not be confirmed)");
        return line + QLatin1Char('.');
    }
    if (isPresent(b["requester"]["claimedVeltoraPatientId"]))
        return QStringLiteral("A Veltora Patient ID was claimed. It is a hint only and does not prove who the patient is.");
    return QStringLiteral("No patient record matched yet.");
}

// Returns an empty string for a booking that is not cancelled, which the caller uses to leave the
// line out. Anyone but "PATIENT", a missing value included, is named as the hospital. Time and
// reason are joined on when present, as in "Cancelled by the patient on (time): (reason)".
QString Bookings::cancelLine(const json::object &booking)
{
    const J b(booking);
    if (b["bookingStatus"].str() != QLatin1String("CANCELLED"))
        return {};
    QString line = QStringLiteral("Cancelled by ");
    line += b["cancelledBy"].str() == QLatin1String("PATIENT") ? QStringLiteral("the patient") : QStringLiteral("the hospital");
    if (isPresent(b["cancelledAt"]))
        line += QStringLiteral(" on ") + NetFinance::fmt(b["cancelledAt"].value());
    if (isPresent(b["cancelReason"]))
        line += QStringLiteral(": ") + b["cancelReason"].str();
    return line;
}

// Gives two lines, or three with a reason. `countLines` in the constructor counts on this, so a
// line added here must be counted there too, or a card is measured for the wrong number of lines.
QStringList Bookings::detailLines(const json::object &booking)
{
    const J b(booking);
    const J who = b["requester"];
    QString patient = who["firstName"].str() + QLatin1Char(' ') + who["lastName"].str();
    if (isPresent(who["dateOfBirth"]))
        patient += QStringLiteral(" · ") + who["dateOfBirth"].str();
    if (isPresent(who["phone"]))
        patient += QStringLiteral(" · ") + who["phone"].str();
    QString when = NetFinance::fmt(b["scheduledFor"].value());
    // A booking moved twice reads "(rescheduled 2×)" after its time; at zero nothing is added.
    if (b["rescheduleCount"].num() > 0)
        when += QStringLiteral(" (rescheduled ") + b["rescheduleCount"].str() + QStringLiteral("×)");
    const QString practitioner = b["practitioner"].isObject() ? b["practitioner"]["name"].str() : QString();
    QStringList lines{label(QStringLiteral("Patient"), patient),
                      label(QStringLiteral("Practitioner"), practitioner) + QStringLiteral("   ")
                          + label(QStringLiteral("When"), when) + QStringLiteral("   ")
                          + label(QStringLiteral("Site"), b["site"].str())};
    if (isPresent(b["reason"]))
        lines << label(QStringLiteral("Reason"), b["reason"].str());
    return lines;
}

// ---- The page -------------------------------------------------------------------------------

NetworkBookingsScreen::NetworkBookingsScreen(DesktopApi *api, std::optional<QString> role, std::function<void()> openVisit,
                                             QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role)), m_openVisit(std::move(openVisit))
{
    setObjectName(QStringLiteral("networkBookings"));
    QVBoxLayout *page = scrollingPage(this);

    m_refresh = refreshBtn([this] { spawn(this, _load()); });
    auto *head = new QHBoxLayout;
    auto *mark = new QLabel;
    mark->setPixmap(KitIcons::icon(Icon::Globe, KitColors::blue).pixmap(24, 24));
    head->addWidget(mark, 0, Qt::AlignTop);
    head->addLayout(titleRow(QStringLiteral("Veltora Network Bookings"),
                             QStringLiteral("Patients who booked one of your practitioners through Veltora. Your own "
                                            "walk-ins and appointments are unchanged."),
                             {m_refresh}),
                    1);
    page->addLayout(head);

    auto *requests = new QWidget;
    auto *requestColumn = new QVBoxLayout(requests);
    requestColumn->setContentsMargins(16, 16, 16, 16);
    requestColumn->addWidget(kitText(QStringLiteral("Service requests and quotations"), TextRole::CardTitle));
    m_noRequests = kitText(QStringLiteral("No service requests yet."), TextRole::Hint);
    m_noRequests->setObjectName(QStringLiteral("noServiceRequests"));
    requestColumn->addWidget(m_noRequests);
    m_requestCards = _serviceRequests();
    requestColumn->addWidget(m_requestCards);
    page->addWidget(webCard(requests));

    m_errorBox = kitText(QString(), TextRole::Error);
    m_errorBox->setObjectName(QStringLiteral("bookingsError"));
    m_errorBox->setWordWrap(true);
    m_errorBox->hide();
    page->addWidget(m_errorBox);

    m_participationSlot = new QVBoxLayout;
    page->addLayout(m_participationSlot);

    m_statusChoice = dd(QString(),
                        {{QString(), QStringLiteral("All statuses")},
                         {QStringLiteral("REQUESTED"), QStringLiteral("New requests")},
                         {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted")},
                         {QStringLiteral("CHECKED_IN"), QStringLiteral("Checked in")},
                         {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
                         {QStringLiteral("NO_SHOW"), QStringLiteral("No-show")}},
                        [this](std::optional<QString> value) {
                            // "All statuses" carries an empty string, and no value is treated the
                            // same way; `listQuery` then sends no status.
                            m_status = value.value_or(QString());
                            spawn(this, _load());
                        });
    m_statusChoice->setObjectName(QStringLiteral("bookingStatusFilter"));
    m_statusChoice->setFixedWidth(200);
    m_dateButton = btn(QStringLiteral("Filter by date"), [this] {
        // The lambda that is the coroutine captures nothing and takes the screen as a parameter.
        // Parameters are copied into the coroutine's frame, while captures live in the lambda
        // object, which is gone once the click handler returns and the picker is still open.
        spawn(this, [](NetworkBookingsScreen *self) -> QCoro::Task<void> {
            const QDate today = QDate::currentDate();
            auto picking = guarded(self, pickDay(self, today, DayRange{QDate(2024, 1, 1), today.addDays(730)}));
            const std::optional<QDate> day = co_await std::move(picking);
            // Closing the picker without a day leaves the filter alone. A chosen day is kept as
            // text such as "2025-03-05", which serves both as the query value and as the button's
            // caption.
            if (day)
                self->setDateFilter(day->toString(QStringLiteral("yyyy-MM-dd")));
        }(this));
    }, BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    m_dateButton->setObjectName(QStringLiteral("bookingDateFilter"));
    m_clearDate = btn(QString(), [this] { setDateFilter(QString()); }, BtnOptions{.icon = KitIcons::icon(Icon::Close, KitColors::grey)});
    m_clearDate->setObjectName(QStringLiteral("clearBookingDate"));
    m_clearDate->setToolTip(QStringLiteral("Clear date"));
    m_clearDate->setAccessibleName(QStringLiteral("Clear date"));
    auto *filters = new QHBoxLayout;
    filters->addWidget(m_statusChoice);
    filters->addWidget(m_dateButton);
    filters->addWidget(m_clearDate);
    filters->addStretch(1);
    const QString who = m_role.value_or(QString());
    // These four roles get the button for the gaps; without it nothing on the page starts `_gaps`,
    // and the gaps card stays hidden.
    if (who == QLatin1String("ORG_ADMIN") || who == QLatin1String("INSTITUTIONAL_OWNER")
        || who == QLatin1String("SITE_ADMIN") || who == QLatin1String("RECEPTION")) {
        QPushButton *gaps = btn(QStringLiteral("Documentation gaps"), [this] { spawn(this, _gaps()); });
        gaps->setObjectName(QStringLiteral("documentationGaps"));
        filters->addWidget(gaps);
    }
    page->addLayout(filters);

    m_gapsSlot = new QVBoxLayout;
    page->addLayout(m_gapsSlot);

    m_empty = kitText(QString(), TextRole::Hint);
    m_empty->setObjectName(QStringLiteral("noBookings"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(24, 24, 24, 24);
    page->addWidget(m_empty);

    CardSpec spec;
    spec.title = [](const json::object &b) { return J(b)["reference"].str(); };
    spec.pills = [](const json::object &b) {
        const QString status = J(b)["status"].str();
        const KitColors::Tone &tone = Bookings::statusTone(status);
        QList<Pill> pills{Pill{QStringLiteral("Veltora Network"), kNetworkBadge.bg, kNetworkBadge.fg, false, QColor()},
                          Pill{Bookings::statusLabel(status), tone.bg, tone.fg, &tone == &KitColors::Tones::plain, QColor()}};
        if (J(b)["emergency"].flag())
            pills << Pill{QStringLiteral("Emergency"), kEmergencyBadge.bg, kEmergencyBadge.fg, false, QColor()};
        return pills;
    };
    // `detailLines` and `matchLine` give the first lines, then come the optional cancellation, the
    // handover warning and one line per history entry. Each optional line here has its counterpart
    // in `countLines` below.
    spec.lines = [this](const json::object &b) {
        QStringList lines = Bookings::detailLines(b);
        lines << Bookings::matchLine(b);
        const QString cancelled = Bookings::cancelLine(b);
        if (!cancelled.isEmpty())
            lines << cancelled;
        if (const std::optional<QString> why = NetFinance::incomplete(b, now()))
            lines << QStringLiteral("⚠ Incomplete handover: ") + *why;
        // The entries are in the record when `shownBookings` has put them there; a folded booking
        // lacks the key and the loop does nothing.
        for (const json::object &entry : J(b)[kShownHistory].objects()) {
            const J e(entry);
            QString line = QStringLiteral("    • ") + NetFinance::fmt(e["at"].value()) + QStringLiteral(" · ")
                           + e["type"].str().toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
            if (isPresent(e["to"]))
                line += QStringLiteral(" → ") + e["to"].str();
            lines << line;
        }
        return lines;
    };
    spec.lineCount = 40;
    spec.fitLines = true;
    // The count `lines` gives, without building them: thousands of cards are measured by it.
    spec.countLines = [this](const json::object &b) {
        const J r(b);
        // A cancelled booking with a reason and three unfolded history entries, and no handover
        // warning, gives 3 + 1 + 1 + 3 = 8 lines. The cancellation is counted from the status
        // alone, because `cancelLine` returns text for each cancelled booking.
        int count = 3; // the patient, the practitioner's line, the match line
        if (isPresent(r["reason"]))
            ++count;
        if (r["bookingStatus"].str() == QLatin1String("CANCELLED"))
            ++count;
        if (NetFinance::incomplete(b, now()))
            ++count;
        return count + int(r[kShownHistory].objects().count());
    };
    spec.highlight = [this](const json::object &b) { return NetFinance::incomplete(b, now()).has_value(); };
    spec.buttons = [this](const json::object &b) { return bookingButtons(b); };
    spec.onButton = [this](int, const json::object &b, int button) {
        // The list card reports a position, so the buttons are built again from the same record to
        // find the label. Dispatch then goes by label, which keeps it apart from the order of the
        // buttons.
        const QList<CardButton> buttons = bookingButtons(b);
        if (button >= 0 && button < buttons.size())
            pressBooking(b, buttons.at(button).text);
    };
    spec.buttonsBelow = true;
    spec.hasButtons = [](const json::object &) { return true; }; // "History" at least
    m_cards = new CardList(spec);
    m_cards->setObjectName(QStringLiteral("bookingCards"));
    growUpTo(m_cards, 2000);
    page->addWidget(m_cards);
    page->addStretch(1);

    // Has to come after all of the widgets above: `render` uses them without testing for null.
    // This first drawing shows the page before an answer is there; `_load` draws it again.
    render();
    spawn(this, _load());
}

NetworkBookingsScreen::~NetworkBookingsScreen() = default;

void NetworkBookingsScreen::setClockForTests(std::function<QDateTime()> clock)
{
    // An empty function brings back the system clock, as `now` tests it before the call.
    m_clock = std::move(clock);
    // The handover warning follows the clock: a card may gain or lose its line.
    m_cards->remeasure();
    repaintCards();
}

// The single source of time for the no-show button and the handover warning, so a test clock moves
// both together. The system time is taken in UTC.
QDateTime NetworkBookingsScreen::now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

// Picking a day and clearing it both come through here; an empty string means no date filter. The
// render shows the new caption at once, while the old cards stay until the load answers.
void NetworkBookingsScreen::setDateFilter(const QString &date)
{
    m_date = date;
    render();
    spawn(this, _load());
}

QCoro::Task<void> NetworkBookingsScreen::_load()
{
    // Taken before the first wait, so that a later call makes this ticket old. If the status is
    // changed while a load runs, the first answer is dropped even when it arrives last.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    m_error.reset();
    render();
    const Query query = Bookings::listQuery(m_status, m_date);
    // The answers gather in locals and reach the members together at the end. A load that fails
    // halfway or is overtaken therefore leaves the former bookings and participation on the page.
    json::object bookings;
    json::object participation;
    json::object requests;
    const bool ok = co_await guarded(this, attempt(this, [&]() -> QCoro::Task<void> {
        // The reads run one after another, and a failure here skips the two below and ends in the
        // handler that sets the error.
        bookings = co_await guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network-bookings")), query));
        participation = co_await guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network-bookings/participation"))));
        // The requests alone may fail quietly: their section then shows its empty text.
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/service-requests"))));
        Outcome<json::object> got = co_await std::move(reading);
        if (got.value)
            requests = std::move(*got.value);
    }, [this, ticket](const QString &message) {
        // An overtaken load must not put its error over the newer load's state.
        if (m_loads.isNewest(ticket))
            m_error = message;
    }));
    // `m_loading` stays true on this way out, because it now belongs to the newer load, which
    // clears it when it ends.
    if (!m_loads.isNewest(ticket))
        co_return; // a newer load has started: its answer is the one shown
    if (ok) {
        // A new shared list replaces the old one instead of changing it, so whoever still holds
        // the old pointer keeps an unchanged list.
        m_bookings = std::make_shared<const Records>(rows(std::move(bookings), {QStringLiteral("bookings")}));
        m_participation = std::move(participation);
        m_requests = jl(J(requests)["requests"].value());
    }
    m_loading = false;
    render();
}

// Runs one write and returns true when it is known to have been made. False covers a refusal, an
// outcome that could not be settled and a second action while one is running; dialogs that send
// through here use that result to stay open. The caller gives the words for success and, where it
// can, a check that tells whether a write with a lost answer arrived.
QCoro::Task<bool> NetworkBookingsScreen::_act(Action action, QString successText, WriteCheck check)
{
    std::optional<BusyGuard::Hold> hold = m_busy.tryHold();
    // A second action ends here without a message and leaves the first one's state alone; the hold
    // belongs to the action that is running.
    if (!hold)
        co_return false;
    m_error.reset();
    // Drawn again after the hold is taken, so the cards show their write buttons disabled while
    // the action runs.
    repaintCards();
    // The action's writes carry request keys: the enclosing dialog's (a press after an answer that
    // did not arrive repeats them), else this action's own. Current only while the action starts.
    std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    std::optional<RequestKeyScope> scope;
    if (!keys) {
        keys = std::make_shared<RequestKeys>();
        scope.emplace(keys);
    }
    std::exception_ptr failure;
    try {
        // A QCoro task starts at once and runs up to its first wait, so the write picks up the
        // keys during this call. `action` is a parameter of this coroutine, which keeps its
        // captures alive until the write has ended.
        auto running = guarded(this, action());
        scope.reset();
        co_await std::move(running);
    } catch (const ScreenClosed &) {
        // Passed on and not kept as a failure: with the screen closed, none of the steps below may
        // touch its members or widgets.
        throw;
    } catch (...) {
        // Kept for later, since `co_await` is not allowed inside a catch block and an uncertain
        // write still has to be read back.
        failure = std::current_exception();
    }
    bool done = !failure;
    // The keys are told how the write ended before anything else happens, because a dialog may
    // send again with the same set. A refusal and a lost answer are noted differently.
    if (failure)
        keys->noteOutcome(isUncertainWrite(failure) ? RequestKeys::Outcome::Uncertain : RequestKeys::Outcome::Refused);
    if (failure && isUncertainWrite(failure)) {
        // The answer did not arrive: read back whether the write was made before saying anything.
        auto checking = guarded(this, checkUncertain(check));
        const QPair<std::optional<bool>, QString> found = co_await std::move(checking);
        // The check has three answers. Found means success, as if the reply had arrived; not found
        // and unknown both count as not done and show the text that came with them.
        done = found.first.value_or(false);
        if (!done)
            m_error = found.second;
    } else if (failure) {
        m_error = attemptMessage(failure);
    }
    // Let go before `render`, because the buttons are built from the guard's state; drawn the
    // other way round they would stay disabled. The reload below therefore runs without the hold,
    // and a new action may start during it.
    hold.reset();
    render();
    if (!done)
        co_return false;
    m_error.reset();
    // A failed reload does not turn the action into a failure: `_load` keeps its own error for the
    // page, and the success message still follows.
    co_await guarded(this, _load());
    // Told once the dialog the action may run from has closed: a toast shown on the dialog would
    // go with it.
    QTimer::singleShot(0, this, [this, successText] { toast(successText); });
    co_return true;
}

// Builds the check that `_act` uses when a write's answer is lost: it reads `path` again and lets
// `saved` judge the reply. A failed read gives no value, which is not the same as false: false
// says that the write was not made, no value says that nobody knows.
WriteCheck NetworkBookingsScreen::bookingReadBack(const QString &what, ApiPath path, std::function<bool(const json::object &)> saved)
{
    WriteCheck check;
    check.what = what;
    check.find = [this, path, saved]() -> QCoro::Task<std::optional<bool>> {
        // The outer lambda is a plain function that passes its captures on as parameters. The
        // inner coroutine thus owns its copies of path and test and does not depend on how long
        // `check.find` lives.
        return [](NetworkBookingsScreen *self, ApiPath path, std::function<bool(const json::object &)> saved)
                   -> QCoro::Task<std::optional<bool>> {
            auto reading = outcome(self, self->call(QStringLiteral("GET"), path));
            const Outcome<json::object> got = co_await std::move(reading);
            if (!got.value)
                co_return std::nullopt;
            co_return saved(*got.value);
        }(this, path, saved);
    };
    return check;
}

// For steps that end in a known status. If the answer to an acceptance is lost, the booking is
// read again: "ACCEPTED" means that the step was made and `_act` reports success; another status
// means that it was not.
WriteCheck NetworkBookingsScreen::stepCheck(const QString &id, const QString &what, const QString &to)
{
    return bookingReadBack(what, ApiPath("/api/network-bookings/{}", id),
                    [to](const json::object &booking) { return J(booking)["bookingStatus"].str() == to; });
}

// Brings the widgets in line with the members and can be called at any time after construction. It
// sends no requests, so whoever changes a filter must also start a load.
void NetworkBookingsScreen::render()
{
    m_refresh->setEnabled(!m_loading);
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    renderParticipation();
    m_dateButton->setText(m_date.isEmpty() ? QStringLiteral("Filter by date") : m_date);
    m_clearDate->setVisible(!m_date.isEmpty());
    renderGaps();
    const bool filtered = !m_status.isEmpty() || !m_date.isEmpty();
    m_empty->setText(QStringLiteral("No network bookings") + (filtered ? QStringLiteral(" match these filters") : QStringLiteral(" yet"))
                     + QLatin1Char('.'));
    // The empty text needs a finished load without an error. While the first load runs, or after
    // it has failed, an empty list does not yet mean that there are no bookings.
    m_empty->setVisible(!m_loading && m_bookings->empty() && !m_error);
    showBookings();
    // Depends on the list alone and not on loading, so the former cards stay in view during a
    // reload.
    m_cards->setVisible(!m_bookings->empty());
    m_requestCards->setRecords(m_requests);
    m_requestCards->setVisible(!m_requests.empty());
    m_noRequests->setVisible(m_requests.empty());
    Q_EMIT redrawn();
}

// Adds each unfolded history to a copy of its booking, under a key of this file's own.
// `m_bookings` stays as the server sent it. Histories are kept by booking id, so they survive a
// reload and a change of filter: a booking that leaves the list and returns is still unfolded,
// with the entries fetched earlier.
Records NetworkBookingsScreen::shownBookings() const
{
    Records shown = *m_bookings;
    for (json::object &booking : shown) {
        const auto opened = m_histories.constFind(J(booking)["id"].str());
        if (opened == m_histories.constEnd())
            continue;
        json::array entries;
        for (const json::object &entry : *opened)
            entries.push_back(entry);
        booking[kShownHistory] = std::move(entries);
    }
    return shown;
}

void NetworkBookingsScreen::showBookings()
{
    // With no history unfolded the shared list is handed over as it is; the copy of the whole list
    // is made just when there is something to add.
    if (m_histories.isEmpty())
        m_cards->setRows(m_bookings);
    else
        m_cards->setRecords(shownBookings());
}

// For changes that touch the cards alone, such as the busy state or a history. The rows are set
// again because an unfolded history alters the records; the viewports are updated because a
// button's state can change while the records stay equal.
void NetworkBookingsScreen::repaintCards()
{
    showBookings();
    m_requestCards->setRecords(m_requests);
    m_cards->viewport()->update();
    m_requestCards->viewport()->update();
}

void NetworkBookingsScreen::renderParticipation()
{
    // `deleteLater` keeps the old card until control is back in the event loop, so a click handler
    // of one of its buttons can finish before the button goes. The card is built anew on each
    // render, as its badge and buttons depend on the status.
    if (m_participationCard)
        m_participationCard->deleteLater();
    m_participationCard = nullptr;
    if (!m_participation)
        return;
    const J p(*m_participation);
    const QString status = p["status"].str();
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->addWidget(kitText(QStringLiteral("Network participation:"), TextRole::Value));
    // The server's flag for accepting bookings goes before the status. Without it the status is
    // written out, so "SUSPENDED" reads "Suspended"; "NOT_ACCEPTED" has wording of its own, as
    // changing the case would leave its underscore.
    if (p["acceptingBookings"].flag()) {
        line->addWidget(webBadge(QStringLiteral("Accepting Veltora bookings"), KitColors::Tones::green.bg, KitColors::Tones::green.fg, false));
    } else if (!status.isEmpty()) {
        const QString text = status == QLatin1String("NOT_ACCEPTED") ? QStringLiteral("Not joined")
                                                                      : status.left(1) + status.mid(1).toLower();
        line->addWidget(webBadge(text, KitColors::Tones::draft.bg, KitColors::Tones::draft.fg, false));
    }
    const bool enabled = p["networkEnabled"].flag();
    if (!enabled)
        line->addWidget(kitText(QStringLiteral("The Zezazocare Network is not enabled for this hospital."), TextRole::Hint));
    line->addStretch(1);
    const QString role = m_role.value_or(QString());
    if (role == QLatin1String("ORG_ADMIN") || role == QLatin1String("INSTITUTIONAL_OWNER")) {
        // Not held while an action runs: _act refuses a second one instead.
        if (status != QLatin1String("ACCEPTED")) {
            QPushButton *accept = btn(QStringLiteral("Accept network participation"),
                                      enabled ? std::function<void()>([this] { spawn(this, _participation(QStringLiteral("ACCEPTED"))); })
                                              : std::function<void()>(),
                                      BtnOptions{.primary = true});
            line->addWidget(accept);
        } else {
            line->addWidget(btn(QStringLiteral("Pause"), [this] { spawn(this, _participation(QStringLiteral("SUSPENDED"))); }));
        }
        if (status != QLatin1String("NOT_ACCEPTED") && status != QLatin1String("WITHDRAWN"))
            line->addWidget(btn(QStringLiteral("Withdraw"), [this] { spawn(this, _participation(QStringLiteral("WITHDRAWN"))); }));
    }
    m_participationCard = webCard(row);
    m_participationCard->setObjectName(QStringLiteral("participationCard"));
    m_participationSlot->addWidget(m_participationCard);
}

void NetworkBookingsScreen::renderGaps()
{
    // The card is built on the first render and then kept; later renders change its visibility and
    // rows. `m_gapCards` is therefore set whenever the lines at the end are reached, even if no
    // gaps were ever asked for.
    if (!m_gapsCard) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(16, 12, 16, 12);
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(QStringLiteral("Documentation gaps on network visits"), TextRole::CardTitle), 1);
        QPushButton *close = btn(QStringLiteral("Close"), [this] {
            // Dropping the reply is what closes the card: `render` hides it when `m_gaps` has no
            // value. An empty list of gaps is a value, so the card then stays open and says that
            // none were found.
            m_gaps.reset();
            render();
        });
        close->setObjectName(QStringLiteral("closeGaps"));
        head->addWidget(close);
        column->addLayout(head);
        column->addWidget(kitText(QStringLiteral("For information only. Nothing is blocked or penalised."), TextRole::Hint));
        CardSpec spec;
        spec.title = [](const json::object &item) {
            const J i(item);
            // The first of the three that is present names the card, from the booking's reference
            // down to the visit's id.
            for (const char *key : {"bookingReference", "visitCode", "visitId"})
                if (isPresent(i[key]))
                    return i[key].str();
            return QString();
        };
        spec.pills = [](const json::object &item) {
            QList<Pill> pills;
            // An item's `gaps` is its own list of codes, one pill each. It is not the `gaps` of
            // the whole reply, which is the list of items and is read at the end of this method.
            const J codes = J(item)["gaps"];
            if (codes.isList())
                for (const json::value &code : codes.value()->as_array())
                    pills << Pill{J(code).str().toLower().replace(QLatin1Char('_'), QLatin1Char(' ')), KitColors::white, KitColors::ink, true, QColor()};
            return pills;
        };
        spec.action = [](const json::object &) { return kOpenVisit; };
        spec.onAction = [this](int, const json::object &) {
            if (m_openVisit)
                m_openVisit();
        };
        spec.alike = true;
        m_gapCards = new CardList(spec);
        m_gapCards->setObjectName(QStringLiteral("gapCards"));
        m_gapCards->setEmptyText(QStringLiteral("No gaps found."));
        growUpTo(m_gapCards, 360);
        column->addWidget(m_gapCards);
        m_gapsCard = webCard(body);
        m_gapsSlot->addWidget(m_gapsCard);
    }
    m_gapsCard->setVisible(m_gaps.has_value());
    m_gapCards->setRecords(m_gaps ? jl(J(*m_gaps)["gaps"].value()) : Records());
}

// ---- Booking actions --------------------------------------------------------------------------

QList<CardButton> NetworkBookingsScreen::bookingButtons(const json::object &booking) const
{
    // The record itself tells whether its history is unfolded, as this is the copy made by
    // `shownBookings`. The label then switches between "History" and "Hide history".
    const bool open = J(booking)[kShownHistory].has();
    const bool busy = m_busy.isBusy();
    QList<CardButton> out;
    for (const QString &text : Bookings::cardActions(booking, now(), open)) {
        CardButton b;
        b.text = text;
        // Opening a visit and folding a history write nothing, so they stay usable while an action
        // holds the guard.
        b.enabled = !busy || text == kOpenVisit || text == kHistory || text == kHideHistory;
        b.danger = text == kEmergency;
        out << b;
    }
    return out;
}

void NetworkBookingsScreen::pressBooking(const json::object &booking, const QString &label)
{
    spawn(this, bookingAction(booking, label));
}

// The booking and the label are taken by value: this coroutine goes on after `pressBooking` has
// returned, when the card's reference may no longer be valid. The choice goes by label, so a new
// button needs a branch here as well as an entry in `cardActions`.
QCoro::Task<void> NetworkBookingsScreen::bookingAction(json::object booking, QString label)
{
    const QString id = J(booking)["id"].str();
    const QString reference = J(booking)["reference"].str();
    if (label == kOpenVisit) {
        // The callback takes no argument, so it does not learn which booking was pressed.
        if (m_openVisit)
            m_openVisit();
    } else if (label == kHistory || label == kHideHistory) {
        co_await guarded(this, _history_(booking));
    } else if (label == kAccept) {
        // The shape shared by the simple steps: the write, the words for success and the status
        // that proves it. The lambda captures the id by value, as it is kept and run inside
        // `_act`.
        co_await guarded(this, _act([this, id]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/accept", id), json::value(json::object()));
        }, QStringLiteral("Booking accepted"), stepCheck(id, QStringLiteral("the acceptance"), QStringLiteral("ACCEPTED"))));
    } else if (label == kMatch) {
        co_await guarded(this, _match(booking));
    } else if (label == kCheckIn) {
        co_await guarded(this, _act([this, id]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/check-in", id), json::value(json::object()));
        }, QStringLiteral("Patient checked in"), stepCheck(id, QStringLiteral("the check-in"), QStringLiteral("CHECKED_IN"))));
    } else if (label == kEmergency) {
        const bool yes = co_await guarded(this, _confirm(QStringLiteral("Emergency check-in"),
                                                         QStringLiteral("Registers an emergency visit now. Identity, acceptance and practitioner "
                                                                        "checks do not block emergency care. A provisional record is created if none "
                                                                        "is matched."),
                                                         QStringLiteral("Check in as emergency"), true, QStringLiteral("Close")));
        // The question is asked before `_act` takes the guard, so an open question holds up no
        // other action. The write goes to the same address as the normal check-in, with
        // `emergency` set.
        if (yes)
            co_await guarded(this, _act([this, id]() -> QCoro::Task<void> {
                co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/check-in", id), json::value(json::object{{"emergency", true}}));
            }, QStringLiteral("Emergency visit registered"), stepCheck(id, QStringLiteral("the emergency check-in"), QStringLiteral("CHECKED_IN"))));
    } else if (label == kReschedule) {
        co_await guarded(this, _reschedule(booking));
    } else if (label == kCancel) {
        // A minimum of 0 makes the reason optional; an empty one is sent as "". The write runs
        // while the dialog is open, and its result decides whether the dialog may close.
        co_await guarded(this, _ask(QStringLiteral("Cancel booking ") + reference + QLatin1Char('?'),
                                    QStringLiteral("The patient will see the booking as cancelled."), QStringLiteral("Reason (optional)"),
                                    QStringLiteral("Cancel booking"), true, 0, [this, id](QString reason) -> QCoro::Task<bool> {
                                        return _act([this, id, reason]() -> QCoro::Task<void> {
                                            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/cancel", id),
                                                          json::value(json::object{{"reason", reason.toStdString()}}));
                                        }, QStringLiteral("Booking cancelled"), stepCheck(id, QStringLiteral("the cancellation"), QStringLiteral("CANCELLED")));
                                    }));
    } else if (label == kNoShow) {
        co_await guarded(this, _act([this, id]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/no-show", id), json::value(json::object()));
        }, QStringLiteral("Marked as no-show"), stepCheck(id, QStringLiteral("the no-show"), QStringLiteral("NO_SHOW"))));
    }
}

// Asks for a text and sends it from within the dialog. Returns the trimmed text after a send that
// succeeded, and no value when the dialog was closed without one. `send` returns false to keep the
// dialog open; the body then shows `m_error`, which `_act` has set.
QCoro::Task<std::optional<QString>> NetworkBookingsScreen::_ask(QString title, QString message, QString hint, QString action,
                                                                bool danger, int min, std::function<QCoro::Task<bool>(QString)> send)
{
    // The field outlives the redraws (each keystroke asks the action again): the cursor and what
    // was typed stay, also when a refused send keeps the dialog open.
    auto typed = std::make_shared<QString>();
    // A `QPointer` becomes null by itself if the field is destroyed; the body then builds a new
    // one instead of using a dead pointer.
    auto kept = std::make_shared<QPointer<CountedField>>();
    HeldBody body = [this, message, hint, typed, kept](std::function<void()> redraw, std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *note = kitText(message, TextRole::Hint);
        note->setWordWrap(true);
        column->addWidget(note);
        if (!*kept) {
            auto *field = new CountedField(500, 3);
            field->setObjectName(QStringLiteral("askReason"));
            field->field()->setHint(hint);
            field->field()->setAccessibleName(hint.isEmpty() ? QStringLiteral("Reason") : hint);
            // Connected once, when the field is made, so the field keeps the `redraw` of that
            // first call for its whole life. With the field as context object the connection ends
            // together with it.
            QObject::connect(field, &CountedField::textChanged, field, [typed, redraw](const QString &text) {
                *typed = text;
                redraw(); // the action follows the reason's length
            });
            dialogStartsAt(field->field());
            *kept = field;
        }
        // Adding the kept field to the new box's layout gives it a new parent, which moves it out
        // of the body drawn before.
        column->addWidget(*kept);
        if (QLabel *failed = NetKit::errText(m_error)) // why the last try was refused
            column->addWidget(failed);
        return box;
    };
    HeldAction act;
    act.label = action;
    act.look = danger ? HeldAction::Look::Danger : HeldAction::Look::Primary;
    act.enabled = [this, typed, min] {
        const QString t = typed->trimmed();
        // The minimum is tested on the trimmed text and the limit on the raw one: with a minimum
        // of 3, two letters among spaces are not enough, while spaces do count towards the 500.
        // The busy test blocks a second press during a send.
        return characterCount(t) >= min && characterCount(*typed) <= 500 && !m_busy.isBusy();
    };
    act.run = [typed, send]() -> QCoro::Task<bool> { return send(typed->trimmed()); };
    const bool sent = co_await guarded(this, actionDialog(*this, title, body, {act}, ActionDialogOptions{.width = 440, .cancelLabel = QStringLiteral("Close")}));
    if (!sent)
        co_return std::nullopt;
    co_return typed->trimmed();
}

// A plain question: its action does no work and returns true, which closes the dialog. The caller
// writes afterwards, so a failure appears in the page's error box and not in the dialog, unlike in
// `_ask`.
QCoro::Task<bool> NetworkBookingsScreen::_confirm(QString title, QString message, QString yes, bool danger, QString no)
{
    HeldBody body = [message](std::function<void()>, std::function<void()>) -> QWidget * {
        QLabel *note = kitText(message, TextRole::Hint);
        note->setWordWrap(true);
        return note;
    };
    HeldAction act;
    act.label = yes;
    act.look = danger ? HeldAction::Look::Danger : HeldAction::Look::Primary;
    act.run = []() -> QCoro::Task<bool> { co_return true; };
    co_return co_await guarded(this, actionDialog(*this, title, body, {act}, ActionDialogOptions{.cancelLabel = no}));
}

// The chosen time is shared between body, action and picker, because the body is built again on
// each redraw and a local in it would be lost. The write runs inside the dialog, so a refused time
// keeps the dialog open with its reason and the choice.
QCoro::Task<void> NetworkBookingsScreen::_reschedule(json::object booking)
{
    const QString id = J(booking)["id"].str();
    auto chosen = std::make_shared<std::optional<QDateTime>>();
    HeldBody body = [this, chosen](std::function<void()> redraw, std::function<void()>) -> QWidget * {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(kitText(QStringLiteral("The booking reference stays the same."), TextRole::Hint));
        QString text = QStringLiteral("Choose date and time");
        if (*chosen) {
            // `fmt` takes a JSON value, so the time is turned into ISO text first; this way the
            // button shows it in the same form as the booking cards.
            const json::value at((*chosen)->toString(Qt::ISODate).toStdString());
            text = NetFinance::fmt(&at);
        }
        QPushButton *pick = btn(text, [this, chosen, redraw, box] {
            // As with the date filter, the coroutine takes what it needs as parameters, because
            // the button's lambda may be gone with its button while the picker is open.
            spawn(box, [](NetworkBookingsScreen *self, std::shared_ptr<std::optional<QDateTime>> chosen,
                          std::function<void()> redraw) -> QCoro::Task<void> {
                const QDate today = QDate::currentDate();
                auto picking = guarded(self, pickMoment(self, today, DayRange{today, today.addDays(365)}, QTime(9, 0)));
                const std::optional<QDateTime> moment = co_await std::move(picking);
                // Leaving the picker without a choice keeps the time chosen before.
                if (moment) {
                    *chosen = moment;
                    redraw();
                }
            }(this, chosen, redraw));
        }, BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        pick->setObjectName(QStringLiteral("chooseMoment"));
        column->addWidget(pick);
        if (QLabel *failed = NetKit::errText(m_error)) // why the last try was refused
            column->addWidget(failed);
        return box;
    };
    HeldAction act;
    act.label = QStringLiteral("Reschedule");
    // The button stays off until a time is chosen, which is what lets `run` read `chosen` without
    // a test of its own.
    act.enabled = [this, chosen] { return chosen->has_value() && !m_busy.isBusy(); };
    act.run = [this, chosen, id]() -> QCoro::Task<bool> {
        // The time is picked as local time and sent in UTC with milliseconds: 09:00 at one hour
        // ahead of UTC goes out as 08:00:00.000 with a closing "Z".
        const QString at = (*chosen)->toUTC().toString(Qt::ISODateWithMs);
        return _act([this, id, at]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/network-bookings/{}/reschedule", id),
                          json::value(json::object{{"scheduledFor", at.toStdString()}}));
        }, QStringLiteral("Booking rescheduled"));
    };
    co_await guarded(this, actionDialog(*this, QStringLiteral("Reschedule booking ") + J(booking)["reference"].str(), body, {act},
                                        ActionDialogOptions{.cancelLabel = QStringLiteral("Close")}));
}

// Folds or unfolds one booking's history. It does not take the busy guard, as it just reads, so it
// also works while an action runs.
QCoro::Task<void> NetworkBookingsScreen::_history_(json::object booking)
{
    const QString id = J(booking)["id"].str();
    // `remove` tells whether the id was there: if so, the history was unfolded and this press
    // folds it, without a request. The next press reads it afresh.
    if (m_histories.remove(id)) {
        repaintCards();
        co_return;
    }
    json::object reply;
    const bool ok = co_await guarded(this, attempt(this, [&]() -> QCoro::Task<void> {
        reply = co_await guarded(this, call(QStringLiteral("GET"), ApiPath("/api/network-bookings/{}", id)));
    }, [this](const QString &message) {
        m_error = message;
        render();
    }));
    if (ok) {
        // Stored by id and not in the booking, since a reload replaces the list of bookings.
        // `shownBookings` joins the two for the cards.
        m_histories.insert(id, jl(J(reply)["history"].value()));
        repaintCards();
    }
}

// Serves accept, pause and withdraw; the new status chooses the wording, and a status other than
// the first two gets the withdrawal title. Pausing and withdrawing share one message.
QCoro::Task<void> NetworkBookingsScreen::_participation(QString status)
{
    const bool accepting = status == QLatin1String("ACCEPTED");
    const QString title = accepting ? QStringLiteral("Accept Veltora network participation?")
                          : status == QLatin1String("SUSPENDED") ? QStringLiteral("Pause Veltora bookings?")
                                                                 : QStringLiteral("Withdraw from Veltora network?");
    const QString message = accepting ? QStringLiteral("Eligible practitioners at this hospital can then receive Veltora patient bookings. "
                                                       "Your own patients and workflow are not affected. No fees are created by bookings.")
                                      : QStringLiteral("No new Veltora bookings will be accepted. Emergency care and existing visits are "
                                                       "not affected.");
    const bool yes = co_await guarded(this, _confirm(title, message, QStringLiteral("Confirm"), false, QStringLiteral("Not now")));
    if (!yes)
        co_return;
    // Participation is no booking, so `stepCheck` does not fit: the check reads the participation
    // again and compares its status with the one asked for.
    const WriteCheck check = bookingReadBack(QStringLiteral("the participation change"), ApiPath(QStringLiteral("/api/network-bookings/participation")),
                                      [status](const json::object &reply) { return J(reply)["status"].str() == status; });
    co_await guarded(this, _act([this, status]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PUT"), ApiPath(QStringLiteral("/api/network-bookings/participation")),
                      json::value(json::object{{"status", status.toStdString()}}));
    }, QStringLiteral("Participation updated"), check));
}

// Reads the gaps on request; `_load` does not refresh them, so an open card keeps its rows until
// the button is pressed again. A failed read sets the page's error and leaves gaps already shown
// in place.
QCoro::Task<void> NetworkBookingsScreen::_gaps()
{
    json::object reply;
    const bool ok = co_await guarded(this, attempt(this, [&]() -> QCoro::Task<void> {
        reply = co_await guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network-bookings/documentation-gaps"))));
    }, [this](const QString &message) {
        m_error = message;
        render();
    }));
    if (ok) {
        m_gaps = std::move(reply);
        render();
    }
}
