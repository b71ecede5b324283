// The arrival board. The counters count the whole of today's list; the search narrows only the
// rows. Loads may overlap (the timer, Refresh, the reload after a check-in): the newest wins.
#include "screens/frontdesk/checkin_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/table_card.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/appointment_record.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the arrival board once, then keeps it current through load(), which the timer, the
// Refresh button and a finished check-in all start. load() and checkIn() change the shared members
// and call render(), which puts them on screen. m_names and m_codes run index for index with
// m_today, so they are rebuilt right after it is replaced, with no suspension in between.
// m_loading counts the loads under way, while m_loads tells whose reply is used.
constexpr int kRefreshMs = 30000;

// The badge and the Arrived tile both ask here, so CONFIRMED and ARRIVED look alike and count
// alike.
bool arrived(const QString &status) { return status == QLatin1String("CONFIRMED") || status == QLatin1String("ARRIVED"); }

// The status pill: fill, text and label.
struct StatusPill
{
    KitColors::Tone tone;
    QString label;
};
// The comparisons are exact and case-sensitive. Only the arrived pair gets a label of its own; a
// status not named here, such as CANCELLED, keeps its text in the plain tone.
StatusPill pill(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("PENDING"))
        return {draft, status};
    if (arrived(status))
        return {green, QStringLiteral("Arrived")};
    if (status == QLatin1String("COMPLETED"))
        return {blue, status};
    if (status == QLatin1String("NO_SHOW"))
        return {red, status};
    return {plain, status};
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

} // namespace

QString CheckInScreen::patientName(const json::object &appointment)
{
    // Only a patient that is no object gives "Unknown Patient". trimmed() takes off the joining
    // space when one name is empty, so "" and "Lee" give "Lee".
    const J patient = J(appointment)["patient"];
    if (!patient.isObject())
        return QStringLiteral("Unknown Patient");
    return (patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str()).trimmed();
}

QString CheckInScreen::patientCode(const json::object &appointment)
{
    return J(appointment)["patient"]["patientCode"].str();
}

CheckInScreen::CheckInScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);

    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Patient Arrival Board")), 1);
    m_spinner = new Spinner(16);
    m_spinner->hide();
    header->addWidget(m_spinner);
    m_refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    m_refresh->setObjectName(QStringLiteral("refresh"));
    header->addWidget(m_refresh);
    page->addLayout(header);

    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    page->addLayout(tiles);
    // The order is that of m_counts: render() writes count i into tile i, so Waiting, at index 2,
    // takes the PENDING count.
    const QList<std::tuple<QString, QColor, Icon>> counters{{QStringLiteral("Total Expected"), KitColors::grey, Icon::Users},
                                                            {QStringLiteral("Arrived"), KitColors::signalGreen, Icon::Approve},
                                                            {QStringLiteral("Waiting"), KitColors::signalAmber, Icon::Clock},
                                                            {QStringLiteral("No-Show"), KitColors::red, Icon::Alert}};
    for (const auto &[label, colour, icon] : counters) {
        QWidget *tile = stat(label, QStringLiteral("0"), StatLook{.icon = icon, .hue = colour, .tintValue = true});
        tile->setObjectName(QStringLiteral("stat:") + label);
        tiles->addWidget(tile);
        m_tiles << tile;
    }

    TextField *search = tf({.hint = QStringLiteral("Search patient name or code..."), .onChanged = [this](const QString &text) {
                                m_search = text;
                                render();
                            }});
    search->setObjectName(QStringLiteral("search"));
    search->lineEdit()->addAction(KitIcons::icon(Icon::Search, KitColors::grey), QLineEdit::LeadingPosition);
    page->addWidget(search);

    QList<Column> columns{
        {.header = QStringLiteral("Patient"), .flex = 3, .text = [](const json::object &a) { return patientName(a); }},
        {.header = QStringLiteral("Code"), .flex = 2, .text = [](const json::object &a) { return orDash(patientCode(a)); }},
        {.header = QStringLiteral("Time"), .flex = 2, .text = [](const json::object &a) {
             // A date-time that does not parse shows "—" as a missing one does.
             return webTime(jf(a, "scheduledFor"));
         }},
        {.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &a) { return orDash(jtext(jf(a, "providerName"))); }},
        {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &a) { return jtext(jf(a, "bookingType")); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &) { return QPair<QColor, QColor>(KitColors::Tones::plain.bg, KitColors::Tones::plain.fg); },
         .labels = {QStringLiteral("BOOKED"), QStringLiteral("CONSULTATION"), QStringLiteral("SPECIALIST"), QStringLiteral("LAB_TEST"),
                    QStringLiteral("XRAY"), QStringLiteral("ULTRASOUND"), QStringLiteral("DENTAL")}},
        {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &a) { return pill(Appointment::status(a)).label; },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &a) {
             const StatusPill p = pill(Appointment::status(a));
             return QPair<QColor, QColor>(p.tone.bg, p.tone.fg);
         },
         .labels = {pill(QStringLiteral("PENDING")).label, pill(QStringLiteral("ARRIVED")).label, pill(QStringLiteral("COMPLETED")).label,
                    pill(QStringLiteral("NO_SHOW")).label, pill(QStringLiteral("CANCELLED")).label}},
        {.header = QStringLiteral("Action"), .flex = 2,
         .text = [](const json::object &a) {
             return Appointment::status(a) == QLatin1String("PENDING") ? QStringLiteral("Check In") : QString();
         },
         .align = Qt::AlignRight | Qt::AlignVCenter, .kind = CellKind::Button,
         .onPress = [this](int, const json::object &a) { spawn(this, checkIn(Appointment::id(a))); },
         .pressable = [this](const json::object &a) {
             // m_checkingIn is not part of the row's record, so a change to it leaves the rows as
             // they were; that is why render() also repaints the table's viewport.
             return Appointment::status(a) == QLatin1String("PENDING") && !m_checkingIn.contains(Appointment::id(a));
         },
         .labels = {QStringLiteral("Check In")}},
    };
    m_list = new TableCard(QStringLiteral("No appointments found for today."), columns);
    m_list->setObjectName(QStringLiteral("arrivals"));
    page->addWidget(m_list);
    page->addStretch(1);
    // The tiles, the buttons and the list must exist by now, as render() writes to them.
    render();

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(this, load()); });
    m_timer->start();
    // The timer's first tick comes only after 30 s, so the first list is asked for here.
    spawn(this, load());
}

CheckInScreen::~CheckInScreen() = default;

void CheckInScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    m_messageBar->setMessage(m_message);
}

void CheckInScreen::render()
{
    m_messageBar->setMessage(m_message);
    // Compares which list it is, not what is in it. m_counted is weak, so it keeps no old list
    // alive; once that list is gone, lock() gives null, which differs from m_today, and the tiles
    // are counted again.
    if (m_counted.lock() != m_today) {
        m_counts = {0, 0, 0, 0};
        for (const json::object &a : *m_today) {
            const QString status = Appointment::status(a);
            // The total takes every status, but COMPLETED falls in no other count, so the other
            // three need not add up to it: PENDING, CONFIRMED, ARRIVED, COMPLETED and NO_SHOW give
            // 5, 2, 1, 1.
            ++m_counts[0];
            if (arrived(status))
                ++m_counts[1];
            else if (status == QLatin1String("PENDING"))
                ++m_counts[2];
            else if (status == QLatin1String("NO_SHOW"))
                ++m_counts[3];
        }
        m_counted = m_today;
    }
    for (int i = 0; i < 4; ++i)
        m_tiles.at(i)->findChild<QLabel *>(QStringLiteral("statValue"))->setText(QString::number(m_counts[size_t(i)]));

    const QString needle = m_search.toLower();
    std::vector<int> shown;
    // i addresses the same appointment in all three lists; the table is given positions in
    // m_today.
    for (std::size_t i = 0; i < m_today->size(); ++i)
        if (needle.isEmpty() || m_names[i].contains(needle) || m_codes[i].contains(needle))
            shown.push_back(int(i));
    m_list->setRows(m_today, std::move(shown));
    m_list->table()->viewport()->update();

    m_refresh->setEnabled(m_loading == 0);
    m_spinner->setVisible(m_loading > 0);
}

QCoro::Task<void> CheckInScreen::load()
{
    // Taken before the first suspension, so tickets follow the order in which loads start, not the
    // order of their replies.
    const LoadTicket::Ticket ticket = m_loads.take();
    ++m_loading;
    render();
    auto fetching = outcome(this, FrontDesk::siteList(*this, this, m_siteId, "/api/appointments/today"));
    auto got = co_await std::move(fetching);
    // Runs for an overtaken reply too, or the spinner would stay and Refresh remain disabled.
    --m_loading;
    // An overtaken reply stops at isNewest(), so applyList() never sees it. If A starts before B
    // and A's reply comes last, A only lowers m_loading from 1 to 0. render() reads m_names and
    // m_codes at m_today's positions, so applyList() must return true whenever it replaces the
    // list.
    if (m_loads.isNewest(ticket) && FrontDesk::applyList(std::move(got), m_today, m_message)) {
        // What the search looks in, once per reply rather than once per keystroke.
        m_names.clear();
        m_codes.clear();
        m_names.reserve(m_today->size());
        m_codes.reserve(m_today->size());
        for (const json::object &a : *m_today) {
            m_names.push_back(patientName(a).toLower());
            m_codes.push_back(patientCode(a).toLower());
        }
    }
    render();
}

// id is taken by value so that the coroutine has its own copy across suspensions, whatever becomes
// of the row it came from.
QCoro::Task<void> CheckInScreen::checkIn(QString id)
{
    if (m_checkingIn.contains(id))
        co_return;
    // Goes in before the first suspension, so a second press for the same id returns above. Other
    // appointments can be checked in meanwhile.
    m_checkingIn.insert(id);
    render();
    auto sending = guarded(this, attempt(
                                     this,
                                     [this, id] {
                                         return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/appointments/{}/check-in", id), json::value(json::object())));
                                     },
                                     [this](const QString &text) { setMessage(text); }));
    const bool done = co_await std::move(sending);
    if (done) {
        setMessage(QStringLiteral("Patient checked in successfully"));
        // The button stays away until the reload shows the appointment's new status.
        auto reload = guarded(this, load());
        co_await std::move(reload);
    }
    // Reached after a failure too: there is no reload then, and the row, still pending, offers its
    // button again.
    m_checkingIn.remove(id);
    render();
}
