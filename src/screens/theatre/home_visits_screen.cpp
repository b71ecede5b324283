/*
 * Draws the home-visit request page from a handful of members and redraws it whole whenever they
 * change. _load() takes a ticket, reads the list for the current filter and then the settings
 * reply, stores both and calls rebuild(), which builds a new body and swaps it for the old one.
 * Changing the filter, pressing refresh and closing the detail or the settings lead back to
 * _load(), so the shown state comes from the backend and is not patched locally. An answer whose
 * ticket is no longer the newest is dropped after each wait. The free functions turn codes, dates
 * and prices into display text and need no screen.
 */
#include "screens/theatre/home_visits_screen.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/home_visit_detail.h"
#include "screens/theatre/home_visit_settings.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
bool has(const json::object &record, const char *key) { return J(record)[key].has(); }

// Codes are compared exactly, in upper case as the backend sends them. The three ways a visit
// falls through share red, and a code outside the list gets the plain tone, just as label() shows
// such a code unchanged.
const KitColors::Tone &toneOf(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("REQUESTED"))
        return amber;
    if (status == QLatin1String("ACCEPTED"))
        return blue;
    if (status == QLatin1String("COMPLETED"))
        return green;
    if (status == QLatin1String("DECLINED") || status == QLatin1String("CANCELLED") || status == QLatin1String("MISSED"))
        return red;
    if (status == QLatin1String("EXPIRED"))
        return draft;
    return plain;
}

// Month names are fixed English here, so dates read the same whatever the system's locale.
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The date must be valid: QDate::month() is 0 for an invalid one, which would index before the
// table. Both callers pass the date of a moment that has been read successfully.
QString dayText(const QDate &d)
{
    // The year is padded to four digits: 5 March 2025 gives "Mar 5, 2025".
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(kMonths[d.month() - 1])).arg(d.day()).arg(d.year(), 4, 10, QLatin1Char('0'));
}

// A text ending in "Z" comes back as a UTC moment and one without an offset as local time. fmt()
// and fmtDate() build on that difference.
std::optional<QDateTime> isoMoment(const QString &value)
{
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(value, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

} // namespace

// ---- Shared display helpers ----------------------------------------------------------------------

namespace HomeVisitText {

QString label(const QString &status)
{
    for (const auto &[code, l] : HomeVisitsScreen::statuses())
        if (code == status)
            return l;
    return status;
}

QString fmt(const json::value *value)
{
    const QString raw = jtext(value);
    const std::optional<QDateTime> at = isoMoment(raw);
    if (!at)
        return raw;
    // Day and clock are both taken from the local moment, so they cannot disagree around midnight:
    // 2025-03-05T22:30:00Z at UTC+3 shows March 6 with 1:30 in the night. webTime() takes a JSON
    // value, hence the way back through ISO text.
    const QDateTime local = at->toLocalTime();
    const json::value iso(local.toString(Qt::ISODateWithMs).toStdString());
    return dayText(local.date()) + QStringLiteral(", ") + webTime(iso);
}

QString fmtDate(const json::value *value)
{
    QString raw = jtext(value);
    // A bare day such as "2025-03-05" has ten characters and gets a midnight without an offset, so
    // it is read as local and keeps its day. Longer texts are read as they stand.
    const QString read = raw.size() == 10 ? raw + QStringLiteral("T00:00:00") : raw;
    const std::optional<QDateTime> at = isoMoment(read);
    // The original text is returned, not the one with the midnight added, so ten characters that
    // are no date show unchanged.
    if (!at)
        return raw;
    // The calendar day as written: a UTC stamp shows its UTC day.
    return dayText(at->date());
}

QString fee(const json::object &request)
{
    // A missing price is caught before the money conversion, so it reads as a sentence and not as
    // an amount.
    if (!has(request, "feeQuotedUgx"))
        return QStringLiteral("No price set by you for this service");
    return QStringLiteral("UGX ") + Money::of(jf(request, "feeQuotedUgx")).rounded().grouped() + QStringLiteral(" (your own price)");
}

QString words(const QString &code) { return code.toLower().replace(QLatin1Char('_'), QLatin1Char(' ')); }

// The "Z" is a literal added by hand, so the conversion to UTC has to come first; otherwise the
// local clock would be sent labelled as UTC. At UTC+3, 14:30 becomes "11:30:00.000Z" of the same
// day.
QString utcText(const QDateTime &local) { return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'); }

std::optional<QDateTime> moment(const QString &value) { return isoMoment(value); }

} // namespace HomeVisitText

// ---- The page ------------------------------------------------------------------------------------

HomeVisitsScreen::HomeVisitsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("homeVisits"));
    // The page layout must exist before the first rebuild(), which puts the body into it.
    m_page = scrollingPage(this);
    rebuild();
    spawn(this, _load());
}

// One table serves both label() and the filter, and its order is the order of the filter's
// choices. It is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const QList<QPair<QString, QString>> &HomeVisitsScreen::statuses()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("REQUESTED"), QStringLiteral("New request")}, {QStringLiteral("ACCEPTED"), QStringLiteral("Scheduled")},
        {QStringLiteral("COMPLETED"), QStringLiteral("Completed")},   {QStringLiteral("DECLINED"), QStringLiteral("Declined")},
        {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},   {QStringLiteral("EXPIRED"), QStringLiteral("Expired")},
        {QStringLiteral("MISSED"), QStringLiteral("Missed")},
    };
    return table;
}

QString HomeVisitsScreen::bannerText(const json::object &reply)
{
    const bool accepting = J(reply)["settings"]["accepting"].flag();
    QStringList reasons;
    if (J(reply)["readiness"]["reasons"].isList())
        for (const json::value &r : J(reply)["readiness"]["reasons"].value()->get_array())
            reasons << J(r).str().toHtmlEscaped();
    // Being offered takes both the switch and an empty list of reasons. Accepting with a reason
    // left gives "not offered" and that reason alone; not accepting adds the hint to open Settings
    // after the reasons.
    if (accepting && reasons.isEmpty())
        return QStringLiteral("You are <b>accepting</b> home visit requests.");
    return QStringLiteral("You are <b>not</b> offered to patients. ") + reasons.join(QLatin1Char(' ')) + QLatin1Char(' ')
           + (accepting ? QString() : QStringLiteral("Open Settings to choose areas and services."));
}

QString HomeVisitsScreen::emptyText(const QString &filter)
{
    return QStringLiteral("No home visit requests") + (filter.isEmpty() ? QString() : QStringLiteral(" with this status")) + QStringLiteral(" yet.");
}

QString HomeVisitsScreen::rowLine(const json::object &r)
{
    // The wish is a calendar day and goes through fmtDate(), while the agreed time is a moment and
    // goes through fmt() into local time. A line may read "R-12 · Kira · wants Mar 5, 2025
    // (morning) · scheduled Mar 6, 2025, 9:00 AM".
    QString line = text(r, "reference") + QStringLiteral(" · ") + text(r, "locality") + QStringLiteral(" · wants ")
                   + HomeVisitText::fmtDate(jf(r, "preferredDate")) + QStringLiteral(" (") + text(r, "preferredWindow").toLower() + QStringLiteral(")");
    if (has(r, "scheduledFor"))
        line += QStringLiteral(" · scheduled ") + HomeVisitText::fmt(jf(r, "scheduledFor"));
    return line;
}

// Puts the path first and gives the rest defaults, so a plain read names only its path. It is no
// coroutine itself but hands on the task of call().
QCoro::Task<json::object> HomeVisitsScreen::_call(ApiPath path, QString method, std::optional<json::value> body, Query query)
{
    return call(std::move(method), std::move(path), std::move(query), std::move(body));
}

QCoro::Task<void> HomeVisitsScreen::_load()
{
    // Only the newest load shows: a filter changed meanwhile outdates the older answer.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    m_error.reset();
    // Shows the loading state at once; the requests of the previous load stay visible meanwhile.
    rebuild();
    Query query;
    if (!m_filter.isEmpty())
        query.add(QStringLiteral("status"), m_filter);
    auto got = outcome(this, _call("/api/home-visit-requests", QStringLiteral("GET"), std::nullopt, query));
    Outcome<json::object> list = co_await std::move(got);
    // An outdated load leaves m_loading alone too: the newer load set it and will clear it.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (list.value) {
        auto settingsCall = outcome(this, _call("/api/home-visit-requests/settings"));
        Outcome<json::object> settings = co_await std::move(settingsCall);
        // Checked again because the second wait gives a newer load another chance to start.
        if (!m_loads.isNewest(ticket))
            co_return;
        // Both members are set only after both answers, so list and banner change together. A
        // failed settings read is not reported: m_settings becomes empty, and the banner and the
        // Settings button disappear until a later load succeeds.
        m_requests = jl(jf(*list.value, "requests"));
        m_settings = settings.value;
    } else {
        // A failed list read keeps the old requests and settings; the message appears above them.
        m_error = attemptMessage(list.failure);
    }
    m_loading = false;
    rebuild();
}

void HomeVisitsScreen::setFilter(const QString &status)
{
    // An empty status means all requests, and _load() then sends no status at all. No check for a
    // running load is needed, since the new ticket outdates it.
    m_filter = status;
    spawn(this, _load());
}

QCoro::Task<void> HomeVisitsScreen::_open(QString id)
{
    if (m_opening)
        co_return;
    m_opening = true;
    const QPointer<HomeVisitsScreen> self(this);
    // Cleared however the opening ends; the screen may be gone by then.
    std::shared_ptr<void> opened(nullptr, [self](void *) {
        // A shared_ptr runs its deleter even when it holds a null pointer, which makes it usable
        // as a guard for the early returns as well as the normal end.
        if (self)
            self->m_opening = false;
    });
    auto got = outcome(this, _call(ApiPath("/api/home-visit-requests/{}", id)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value) {
        m_error = attemptMessage(reply.failure);
        rebuild();
        co_return;
    }
    const json::object record = std::move(*reply.value);
    const QString title = text(record, "serviceLabel") + QStringLiteral(" · ") + text(record, "reference");
    auto showing = guarded(this, info(title, [self, record]() -> QWidget * {
                               auto *detail = new HomeVisitDetail(self.data(), record);
                               // With the screen as context object, Qt drops the connection when
                               // the screen is destroyed.
                               QObject::connect(detail, &HomeVisitDetail::done, self.data(), [self](const QString &message) {
                                   if (self)
                                       self->toast(message);
                               });
                               return detail;
                           }));
    co_await std::move(showing);
    opened.reset(); // the detail closed: another may open while the list reloads
    // The list is read again after the detail closes, whether or not something was changed in it.
    co_await _load();
}

QCoro::Task<void> HomeVisitsScreen::openSettings()
{
    if (!m_settings)
        co_return;
    // The form receives its own copy of the reply, so a load that replaces m_settings while the
    // dialog is open does not touch what is being edited.
    auto *settings = new HomeVisitSettings(this, *m_settings);
    const QPointer<HomeVisitSettings> kept(settings);
    // Shared with keptBody() and empty at first, which is why the handler of changed() tests it
    // before calling.
    auto redraw = std::make_shared<std::function<void()>>();
    DialogOptions options;
    options.width = 760;
    options.enabled = [kept] { return kept && !kept->saving(); };
    // Saving keeps the dialog open until the backend has answered: a refusal shows in it.
    options.accepts = [kept] {
        if (kept)
            spawn(kept.data(), [](QPointer<HomeVisitSettings> s) -> QCoro::Task<void> {
                // The pointer comes in as a parameter, because parameters are kept in the
                // coroutine's frame, whereas captures would go with the temporary lambda at the
                // first wait.
                auto saving = guarded(s.data(), s->save());
                if (co_await std::move(saving)) {
                    if (QDialog *d = qobject_cast<QDialog *>(s->window()))
                        d->accept();
                }
            }(kept));
        // False keeps the dialog open on the press itself; after a successful save it is closed by
        // accept() above.
        return false;
    };
    // The dialog's "Save settings" follows `saving`: it looks again at every change.
    connect(settings, &HomeVisitSettings::changed, settings, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    auto asking = guarded(this, ask(QStringLiteral("Home visit settings"), keptBody(QPointer<QWidget>(settings), redraw), QStringLiteral("Save settings"), options));
    co_await std::move(asking);
    // The pointer is null if the form was already destroyed with the dialog, so it is not deleted
    // twice.
    if (kept)
        kept->deleteLater();
    co_await _load();
}

void HomeVisitsScreen::rebuild()
{
    // Declared before the new body is built so that it spans the swap at the end, where the
    // focused widget would otherwise be lost.
    const KeepFocus keepFocus(this);
    QWidget *content = column(12);
    QVBoxLayout *layout = columnOf(content);
    QList<QWidget *> actions;
    if (m_settings && J(*m_settings)["canEdit"].flag()) {
        QPushButton *settings = btn(QStringLiteral("Settings"), [this] { spawn(this, openSettings()); });
        settings->setObjectName(QStringLiteral("settings"));
        actions << settings;
    }
    // While a load runs the button gets an empty function, so pressing it starts no second one.
    QPushButton *refresh = refreshBtn(m_loading ? std::function<void()>() : [this] { spawn(this, _load()); });
    actions << refresh;
    layout->addLayout(titleRow(QStringLiteral("Home visit requests"),
                               QStringLiteral("Patients in your service areas ask here. Nothing is confirmed until you accept with a time and a "
                                              "clinician. This is not an emergency service."),
                               actions));
    if (m_settings) {
        // The same two conditions as in bannerText(), so colour and wording agree; a change to one
        // needs the other.
        const bool ready = J(*m_settings)["settings"]["accepting"].flag() && J(*m_settings)["readiness"]["reasons"].size() == 0;
        QLabel *banner = toneBand(bannerText(*m_settings), ready ? KitColors::Tones::paidBand : KitColors::Tones::amber);
        // The text contains bold tags, and this is also why bannerText() escapes the backend's
        // reasons.
        banner->setTextFormat(Qt::RichText);
        banner->setWordWrap(true);
        banner->setObjectName(QStringLiteral("banner"));
        layout->addWidget(banner);
    }
    if (m_error) {
        QLabel *error = kitText(QStringLiteral("⚠ ") + *m_error, TextRole::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        layout->addWidget(error);
    }
    // The first choice has an empty code, which equals the initial filter.
    Options filters{{QString(), QStringLiteral("All")}};
    for (const auto &[code, label] : statuses())
        filters.append({code, label});
    QComboBox *filter = dd(m_filter, filters, [this](std::optional<QString> v) { setFilter(v.value_or(QString())); });
    filter->setObjectName(QStringLiteral("statusFilter"));
    filter->setFixedWidth(200);
    auto *show = new QWidget;
    auto *h = new QHBoxLayout(show);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(kitText(QStringLiteral("Show"), TextRole::Value));
    h->addWidget(filter);
    h->addStretch(1);
    layout->addWidget(show);
    if (m_requests.empty()) {
        // An empty list says nothing during a load, since the answer may still bring requests.
        if (!m_loading) {
            QLabel *empty = center(emptyText(m_filter));
            empty->setObjectName(QStringLiteral("empty"));
            layout->addWidget(empty);
        }
    } else {
        CardSpec spec;
        spec.title = [](const json::object &r) { return J(r)["patient"]["firstName"].str() + QStringLiteral(" · ") + text(r, "serviceLabel"); };
        spec.pills = [](const json::object &r) {
            const QString status = text(r, "status");
            const KitColors::Tone &tone = toneOf(status);
            QList<Pill> pills{Pill{HomeVisitText::label(status), tone.bg, tone.fg, false, {}}};
            // Independent of the status: an accepted request with a wished change shows a blue
            // "Scheduled" and a purple "Change requested" side by side.
            if (has(r, "rescheduleRequestedFor"))
                pills << Pill{QStringLiteral("Change requested"), KitColors::Tones::purple.bg, KitColors::Tones::purple.fg, false, {}};
            return pills;
        };
        spec.lines = [](const json::object &r) { return QStringList{rowLine(r)}; };
        spec.action = [](const json::object &) { return QStringLiteral("Open"); };
        // Only the id is passed on; _open() reads the record afresh instead of using the list's
        // row.
        spec.onAction = [this](int, const json::object &r) { spawn(this, _open(text(r, "id"))); };
        auto *list = new CardList(spec, m_requests);
        list->setObjectName(QStringLiteral("requests"));
        layout->addWidget(list, 1);
    }
    // The result is kept because the next rebuild() hands it over as the view to replace.
    m_body = swapView(m_page, m_body, webCard(content, 20), 1);
}
