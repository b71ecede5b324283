#include "screens/theatre/home_visits_screen.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/grant_gate.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
bool has(const json::object &record, const char *key) { return J(record)[key].has(); }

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

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString dayText(const QDate &d)
{
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(kMonths[d.month() - 1])).arg(d.day()).arg(d.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QDateTime> isoMoment(const QString &value)
{
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(value, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// "<b>Label</b>: value", the value as plain text.
QLabel *labelledLine(const QString &label, const QString &value, const QString &name)
{
    QLabel *l = kitText(QStringLiteral("<b>%1</b>: %2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()), TextRole::Body);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setObjectName(name);
    return l;
}

QWidget *labelled(const QString &label, QWidget *control)
{
    QWidget *box = column(4);
    columnOf(box)->addWidget(kitText(label, TextRole::Value));
    columnOf(box)->addWidget(control);
    return box;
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
    const QDateTime local = at->toLocalTime();
    const json::value iso(local.toString(Qt::ISODateWithMs).toStdString());
    return dayText(local.date()) + QStringLiteral(", ") + webTime(iso);
}

QString fmtDate(const json::value *value)
{
    QString raw = jtext(value);
    const QString read = raw.size() == 10 ? raw + QStringLiteral("T00:00:00") : raw;
    const std::optional<QDateTime> at = isoMoment(read);
    if (!at)
        return raw;
    // The calendar day as written: a UTC stamp shows its UTC day.
    return dayText(at->date());
}

QString fee(const json::object &request)
{
    if (!has(request, "feeQuotedUgx"))
        return QStringLiteral("No price set by you for this service");
    return QStringLiteral("UGX ") + Money::of(jf(request, "feeQuotedUgx")).rounded().grouped() + QStringLiteral(" (your own price)");
}

QString words(const QString &code) { return code.toLower().replace(QLatin1Char('_'), QLatin1Char(' ')); }

QString utcText(const QDateTime &local) { return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'); }

} // namespace HomeVisitText

// ---- The page ------------------------------------------------------------------------------------

HomeVisitsScreen::HomeVisitsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("homeVisits"));
    m_page = scrollingPage(this);
    rebuild();
    spawn(this, _load());
}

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
    QString line = text(r, "reference") + QStringLiteral(" · ") + text(r, "locality") + QStringLiteral(" · wants ")
                   + HomeVisitText::fmtDate(jf(r, "preferredDate")) + QStringLiteral(" (") + text(r, "preferredWindow").toLower() + QStringLiteral(")");
    if (has(r, "scheduledFor"))
        line += QStringLiteral(" · scheduled ") + HomeVisitText::fmt(jf(r, "scheduledFor"));
    return line;
}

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
    rebuild();
    Query query;
    if (!m_filter.isEmpty())
        query.add(QStringLiteral("status"), m_filter);
    auto got = outcome(this, _call("/api/home-visit-requests", QStringLiteral("GET"), std::nullopt, query));
    Outcome<json::object> list = co_await std::move(got);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (list.value) {
        auto settingsCall = outcome(this, _call("/api/home-visit-requests/settings"));
        Outcome<json::object> settings = co_await std::move(settingsCall);
        if (!m_loads.isNewest(ticket))
            co_return;
        m_requests = jl(jf(*list.value, "requests"));
        m_settings = settings.value;
    } else {
        m_error = attemptMessage(list.failure);
    }
    m_loading = false;
    rebuild();
}

void HomeVisitsScreen::setFilter(const QString &status)
{
    m_filter = status;
    spawn(this, _load());
}

QCoro::Task<void> HomeVisitsScreen::_open(QString id)
{
    auto got = outcome(this, _call(ApiPath("/api/home-visit-requests/{}", id)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value) {
        m_error = attemptMessage(reply.failure);
        rebuild();
        co_return;
    }
    const json::object record = std::move(*reply.value);
    const QString title = text(record, "serviceLabel") + QStringLiteral(" · ") + text(record, "reference");
    const QPointer<HomeVisitsScreen> self(this);
    auto showing = guarded(this, info(title, [self, record]() -> QWidget * {
                               auto *detail = new HomeVisitDetail(self.data(), record);
                               QObject::connect(detail, &HomeVisitDetail::done, self.data(), [self](const QString &message) {
                                   if (self)
                                       self->toast(message);
                               });
                               return detail;
                           }));
    co_await std::move(showing);
    co_await _load();
}

QCoro::Task<void> HomeVisitsScreen::openSettings()
{
    if (!m_settings)
        co_return;
    auto *settings = new HomeVisitSettings(this, *m_settings);
    const QPointer<HomeVisitSettings> kept(settings);
    auto redraw = std::make_shared<std::function<void()>>();
    DialogOptions options;
    options.width = 760;
    options.enabled = [kept] { return kept && !kept->saving(); };
    // Saving keeps the dialog open until the backend has answered: a refusal shows in it.
    options.accepts = [kept] {
        if (kept)
            spawn(kept.data(), [](QPointer<HomeVisitSettings> s) -> QCoro::Task<void> {
                auto saving = guarded(s.data(), s->save());
                if (co_await std::move(saving)) {
                    if (QDialog *d = qobject_cast<QDialog *>(s->window()))
                        d->accept();
                }
            }(kept));
        return false;
    };
    // The dialog's "Save settings" follows `saving`: it looks again at every change.
    connect(settings, &HomeVisitSettings::changed, settings, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    auto asking = guarded(this, ask(QStringLiteral("Home visit settings"), keptBody(QPointer<QWidget>(settings), redraw), QStringLiteral("Save settings"), options));
    co_await std::move(asking);
    if (kept)
        kept->deleteLater();
    co_await _load();
}

void HomeVisitsScreen::rebuild()
{
    const KeepFocus keepFocus(this);
    QWidget *content = column(12);
    QVBoxLayout *layout = columnOf(content);
    QList<QWidget *> actions;
    if (m_settings && J(*m_settings)["canEdit"].flag()) {
        QPushButton *settings = btn(QStringLiteral("Settings"), [this] { spawn(this, openSettings()); });
        settings->setObjectName(QStringLiteral("settings"));
        actions << settings;
    }
    QPushButton *refresh = refreshBtn(m_loading ? std::function<void()>() : [this] { spawn(this, _load()); });
    actions << refresh;
    layout->addLayout(titleRow(QStringLiteral("Home visit requests"),
                               QStringLiteral("Patients in your service areas ask here. Nothing is confirmed until you accept with a time and a "
                                              "clinician. This is not an emergency service."),
                               actions));
    if (m_settings) {
        const bool ready = J(*m_settings)["settings"]["accepting"].flag() && J(*m_settings)["readiness"]["reasons"].size() == 0;
        QLabel *banner = toneBand(bannerText(*m_settings), ready ? KitColors::Tones::paidBand : KitColors::Tones::amber);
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
            if (has(r, "rescheduleRequestedFor"))
                pills << Pill{QStringLiteral("Change requested"), KitColors::Tones::purple.bg, KitColors::Tones::purple.fg, false, {}};
            return pills;
        };
        spec.lines = [](const json::object &r) { return QStringList{rowLine(r)}; };
        spec.action = [](const json::object &) { return QStringLiteral("Open"); };
        spec.onAction = [this](int, const json::object &r) { spawn(this, _open(text(r, "id"))); };
        auto *list = new CardList(spec, m_requests);
        list->setObjectName(QStringLiteral("requests"));
        layout->addWidget(list, 1);
    }
    m_body = swapView(m_page, m_body, webCard(content, 20), 1);
}

// ---- Request detail --------------------------------------------------------------------------------

HomeVisitDetail::HomeVisitDetail(HomeVisitsScreen *page, json::object record, QWidget *parent)
    : QWidget(parent), m_page(page), m_record(std::move(record)), m_id(text(m_record, "id"))
{
    setObjectName(QStringLiteral("requestDetail"));
    m_reason = new CountedField(300, 3, this);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->hide();
    // The reason is checked at every keystroke: the confirm button follows it.
    connect(m_reason, &CountedField::textChanged, this, [this] {
        if (m_confirm)
            m_confirm->setEnabled(confirmEnabled());
    });
    m_note = new CountedField(200, 1, this);
    m_note->setObjectName(QStringLiteral("paymentNote"));
    m_note->field()->setHint(QStringLiteral("e.g. Cash at the door"));
    m_note->hide();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

QStringList HomeVisitDetail::buttonsFor(const json::object &r)
{
    const QString status = text(r, "status");
    QStringList out;
    if (status == QLatin1String("REQUESTED"))
        out << QStringLiteral("Accept and schedule") << QStringLiteral("Decline");
    if (status == QLatin1String("ACCEPTED") && text(r, "visitStatus") == QLatin1String("SCHEDULED")) {
        out << QStringLiteral("Change time");
        if (has(r, "rescheduleRequestedFor"))
            out << QStringLiteral("Keep current time");
        out << QStringLiteral("Cancel visit");
    }
    if (status == QLatin1String("ACCEPTED") || status == QLatin1String("COMPLETED"))
        out << QStringLiteral("Payment note");
    return out;
}

TextField *HomeVisitDetail::reasonInput() const { return m_reason->field(); }

void HomeVisitDetail::openMode(const QString &mode)
{
    m_mode = mode;
    if (mode == QLatin1String("accept")) {
        m_time.reset();
        m_clinician.reset();
        spawn(this, loadClinicians());
    } else if (mode == QLatin1String("decline") || mode == QLatin1String("cancel") || mode == QLatin1String("decline-reschedule")) {
        const QSignalBlocker quiet(m_reason);
        m_reason->setText(QString());
    } else if (mode == QLatin1String("reschedule")) {
        const json::value *from = has(m_record, "rescheduleRequestedFor") ? jf(m_record, "rescheduleRequestedFor") : jf(m_record, "scheduledFor");
        const std::optional<QDateTime> at = isoMoment(jtext(from));
        m_time = at ? std::optional(at->toLocalTime()) : std::nullopt;
    } else if (mode == QLatin1String("payment")) {
        // An absent state reads as not collected: an empty choice would be sent as it is.
        m_paymentState = has(m_record, "paymentState") ? text(m_record, "paymentState") : QStringLiteral("NOT_COLLECTED");
        m_note->setText(has(m_record, "paymentNote") ? text(m_record, "paymentNote") : QString());
    }
    rebuild();
}

void HomeVisitDetail::setTime(const QDateTime &local)
{
    m_time = local;
    rebuild();
}

void HomeVisitDetail::setClinician(const QString &id)
{
    m_clinician = id.isEmpty() ? std::nullopt : std::optional(id);
    rebuild();
}

void HomeVisitDetail::setPaymentState(const QString &state)
{
    m_paymentState = state;
    rebuild();
}

QCoro::Task<void> HomeVisitDetail::loadClinicians()
{
    auto got = outcome(this, m_page->_call(ApiPath("/api/home-visit-requests/{}/clinicians", m_id)));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_clinicians = jl(jf(*reply.value, "clinicians"));
    else
        m_error = failureText(reply.failure);
    rebuild();
}

QCoro::Task<void> HomeVisitDetail::pick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A past choice (an old visit time) opens on the first day that can be chosen.
    const QDate start = m_time ? m_time->date() : now.date();
    auto picking = guarded(this, pickDay(this, start, DayRange{now.addSecs(-24 * 3600).date(), now.addDays(365).date()}));
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day)
        co_return;
    const QTime startTime = m_time ? QTime(m_time->time().hour(), m_time->time().minute()) : QTime(9, 0);
    auto timing = guarded(this, pickTime(this, startTime));
    const std::optional<QTime> time = co_await std::move(timing);
    if (!time)
        co_return;
    setTime(QDateTime(*day, *time));
}

QCoro::Task<void> HomeVisitDetail::_act(QString message, QString action, json::object body)
{
    if (m_busy || !m_page)
        co_return;
    m_busy = true;
    m_error.reset();
    rebuild();
    const QPointer<HomeVisitsScreen> page = m_page;
    auto posting = outcome(this, page->_call(ApiPath("/api/home-visit-requests/{}/{}", m_id, action), QStringLiteral("POST"), json::value(body)));
    Outcome<json::object> posted = co_await std::move(posting);
    if (!posted.value) {
        m_error = failureText(posted.failure);
        m_busy = false;
        rebuild();
        co_return;
    }
    // The action is done: the panel closes and says so, whatever the reads after it give.
    m_mode.clear();
    emit done(message);
    if (page) {
        auto reloading = guarded(this, page->_load());
        co_await std::move(reloading);
    }
    auto reading = outcome(this, m_page->_call(ApiPath("/api/home-visit-requests/{}", m_id)));
    Outcome<json::object> reread = co_await std::move(reading);
    if (reread.value)
        m_record = std::move(*reread.value);
    else
        m_error = failureText(reread.failure);
    m_busy = false;
    rebuild();
}

QCoro::Task<void> HomeVisitDetail::confirm()
{
    if (!confirmEnabled())
        co_return;
    if (m_mode == QLatin1String("accept")) {
        co_await _act(QStringLiteral("Visit scheduled"), m_mode,
                      json::object{{"scheduledFor", HomeVisitText::utcText(*m_time).toStdString()}, {"assignedUserId", m_clinician->toStdString()}});
    } else if (m_mode == QLatin1String("reschedule")) {
        co_await _act(QStringLiteral("Time changed"), m_mode, json::object{{"scheduledFor", HomeVisitText::utcText(*m_time).toStdString()}});
    } else if (m_mode == QLatin1String("payment")) {
        co_await _act(QStringLiteral("Saved"), m_mode,
                      json::object{{"paymentState", m_paymentState.toStdString()}, {"paymentNote", m_note->text().toStdString()}});
    } else {
        co_await _act(QStringLiteral("Done"), m_mode, json::object{{"reason", m_reason->text().toStdString()}});
    }
}

bool HomeVisitDetail::confirmEnabled() const
{
    if (m_busy)
        return false;
    if (m_mode == QLatin1String("accept"))
        return m_time.has_value() && m_clinician.has_value();
    if (m_mode == QLatin1String("reschedule"))
        return m_time.has_value();
    if (m_mode == QLatin1String("payment"))
        return true;
    return m_reason->text().trimmed().size() >= 3;
}

QWidget *HomeVisitDetail::panel()
{
    QWidget *box = column(8);
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitRule());
    auto timeButton = [this] {
        QString shown = QStringLiteral("Choose date and time");
        if (m_time) {
            const json::value iso(m_time->toString(Qt::ISODateWithMs).toStdString());
            shown = HomeVisitText::fmt(&iso);
        }
        QPushButton *b = m_page->btn(QStringLiteral("📅 ") + shown, [this] { spawn(this, pick()); });
        b->setObjectName(QStringLiteral("chooseTime"));
        return b;
    };
    QString confirmLabel = QStringLiteral("Confirm");
    bool danger = false;
    if (m_mode == QLatin1String("accept")) {
        layout->addWidget(labelled(QStringLiteral("Visit date and time"), timeButton()));
        Options clinicians;
        for (const json::object &c : m_clinicians)
            clinicians.append({text(c, "id"), text(c, "name") + QStringLiteral(" (") + text(c, "role").toLower() + QStringLiteral(")")});
        QComboBox *who = m_page->dd(m_clinician.value_or(QString()), clinicians, [this](std::optional<QString> v) { setClinician(v.value_or(QString())); });
        who->setObjectName(QStringLiteral("clinician"));
        who->setPlaceholderText(QStringLiteral("Choose a clinician"));
        layout->addWidget(labelled(QStringLiteral("Clinician"), who));
        if (m_clinicians.empty()) {
            QLabel *none = kitText(QStringLiteral("No eligible clinician is available."), TextRole::Error);
            none->setObjectName(QStringLiteral("noClinician"));
            layout->addWidget(none);
        }
        confirmLabel = QStringLiteral("Confirm visit");
    } else if (m_mode == QLatin1String("reschedule")) {
        layout->addWidget(labelled(QStringLiteral("New date and time"), timeButton()));
        confirmLabel = QStringLiteral("Save new time");
    } else if (m_mode == QLatin1String("payment")) {
        QLabel *own = kitText(QStringLiteral("This is your own note. Nothing is charged online."), TextRole::Hint);
        own->setWordWrap(true);
        layout->addWidget(own);
        QComboBox *state = m_page->dd(m_paymentState,
                                      {{QStringLiteral("NOT_COLLECTED"), QStringLiteral("Not collected")},
                                       {QStringLiteral("COLLECTED"), QStringLiteral("Collected")},
                                       {QStringLiteral("WAIVED"), QStringLiteral("Waived")}},
                                      [this](std::optional<QString> v) {
                                          if (v)
                                              setPaymentState(*v);
                                      });
        state->setObjectName(QStringLiteral("paymentState"));
        layout->addWidget(state);
        layout->addWidget(m_note);
        m_note->show();
        confirmLabel = QStringLiteral("Save");
    } else {
        layout->addWidget(kitText(m_mode == QLatin1String("decline-reschedule") ? QStringLiteral("Reason for keeping the current time")
                                                                                 : QStringLiteral("Reason (the patient will see this)"),
                                  TextRole::Value));
        layout->addWidget(m_reason);
        m_reason->show();
        danger = true;
    }
    QPushButton *back = m_page->btn(QStringLiteral("Back"), [this] {
        m_mode.clear();
        rebuild();
    });
    back->setObjectName(QStringLiteral("back"));
    QPushButton *ok = m_page->btn(confirmLabel, [this] { spawn(this, confirm()); }, WebKit::BtnOptions{.primary = !danger, .danger = danger});
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setEnabled(confirmEnabled());
    m_confirm = ok;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(back);
    h->addWidget(ok);
    layout->addWidget(row);
    return box;
}

void HomeVisitDetail::rebuild()
{
    const KeepFocus keepFocus(this);
    for (CountedField *kept : {m_reason, m_note}) {
        kept->hide();
        kept->setParent(this);
    }
    QWidget *content = column(8);
    QVBoxLayout *layout = columnOf(content);
    const json::object &r = m_record;
    QLabel *sub = kitText(HomeVisitText::label(text(r, "status")) + QStringLiteral(" · ") + text(r, "locality") + QStringLiteral(" · wants ")
                              + HomeVisitText::fmtDate(jf(r, "preferredDate")) + QStringLiteral(" (") + text(r, "preferredWindow").toLower()
                              + QStringLiteral(")"),
                          TextRole::Hint);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    layout->addWidget(sub);
    const json::object &p = J(r)["patient"].object();
    QString name = text(p, "firstName");
    if (has(p, "lastName"))
        name += QLatin1Char(' ') + text(p, "lastName");
    layout->addWidget(labelledLine(QStringLiteral("Patient"), name, QStringLiteral("patient")));
    if (J(p)["detailsReleased"].flag()) {
        layout->addWidget(labelledLine(QStringLiteral("Phone"), has(p, "phone") ? text(p, "phone") : QStringLiteral("—"), QStringLiteral("phone")));
        layout->addWidget(labelledLine(QStringLiteral("Address"), has(p, "address") ? text(p, "address") : QStringLiteral("—"), QStringLiteral("address")));
        if (has(p, "dateOfBirth"))
            layout->addWidget(labelledLine(QStringLiteral("Date of birth"), HomeVisitText::fmtDate(jf(p, "dateOfBirth")), QStringLiteral("dateOfBirth")));
    } else {
        QLabel *held = kitText(QStringLiteral("Address, phone and surname are shown once you accept the request."), TextRole::Hint);
        held->setObjectName(QStringLiteral("detailsHeld"));
        held->setWordWrap(true);
        layout->addWidget(held);
    }
    if (has(r, "reason"))
        layout->addWidget(labelledLine(QStringLiteral("Reason"), text(r, "reason"), QStringLiteral("requestReason")));
    QString fee = HomeVisitText::fee(r) + QStringLiteral(" · payment: ") + HomeVisitText::words(text(r, "paymentState"));
    if (has(r, "paymentNote"))
        fee += QStringLiteral(" (") + text(r, "paymentNote") + QStringLiteral(")");
    layout->addWidget(labelledLine(QStringLiteral("Fee"), fee, QStringLiteral("fee")));
    if (has(r, "scheduledFor")) {
        QString when = HomeVisitText::fmt(jf(r, "scheduledFor")) + QStringLiteral(" with ") + (has(r, "assignedName") ? text(r, "assignedName") : QStringLiteral("—"));
        if (has(r, "visitStatus"))
            when += QStringLiteral(" · visit ") + HomeVisitText::words(text(r, "visitStatus"));
        layout->addWidget(labelledLine(QStringLiteral("Scheduled"), when, QStringLiteral("scheduled")));
    }
    if (has(r, "rescheduleRequestedFor")) {
        QString ask = QStringLiteral("Patient asks to move to ") + HomeVisitText::fmt(jf(r, "rescheduleRequestedFor"));
        if (has(r, "rescheduleNote"))
            ask += QStringLiteral(": ") + text(r, "rescheduleNote");
        QLabel *line = toneBand(ask, KitColors::Tones::purple);
        line->setObjectName(QStringLiteral("changeAsked"));
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    if (has(r, "declineReason"))
        layout->addWidget(labelledLine(QStringLiteral("Declined"), text(r, "declineReason"), QStringLiteral("declined")));
    if (has(r, "cancelReason"))
        layout->addWidget(labelledLine(QStringLiteral("Cancelled"), text(r, "cancelReason"), QStringLiteral("cancelled")));
    if (has(r, "outcome"))
        layout->addWidget(labelledLine(QStringLiteral("Outcome"), text(r, "outcome"), QStringLiteral("outcome")));
    if (m_error) {
        QLabel *error = kitText(*m_error, TextRole::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        layout->addWidget(error);
    }
    if (m_mode.isEmpty()) {
        const QStringList buttons = buttonsFor(r);
        if (!buttons.isEmpty()) {
            QList<QWidget *> row;
            for (const QString &label : buttons) {
                QString mode;
                if (label == QLatin1String("Accept and schedule"))
                    mode = QStringLiteral("accept");
                else if (label == QLatin1String("Decline"))
                    mode = QStringLiteral("decline");
                else if (label == QLatin1String("Change time"))
                    mode = QStringLiteral("reschedule");
                else if (label == QLatin1String("Keep current time"))
                    mode = QStringLiteral("decline-reschedule");
                else if (label == QLatin1String("Cancel visit"))
                    mode = QStringLiteral("cancel");
                else
                    mode = QStringLiteral("payment");
                QPushButton *b = m_page->btn(label, [this, mode] { openMode(mode); },
                                             WebKit::BtnOptions{.primary = label == QLatin1String("Accept and schedule")});
                b->setObjectName(QStringLiteral("mode:") + mode);
                gateByGrants(b, m_page->api(), Needs{.features = {QStringLiteral("home-visits")}, .right = Right::Edit});
                row << b;
            }
            layout->addWidget(flowRow(row));
        }
        if (text(r, "status") == QLatin1String("ACCEPTED")) {
            QLabel *note = kitText(QStringLiteral("The assigned clinician travels, arrives and completes the visit (with documentation) in "
                                                  "Specialty care → Home visits."),
                                   TextRole::Hint);
            note->setObjectName(QStringLiteral("whereCompleted"));
            note->setWordWrap(true);
            layout->addWidget(note);
        }
    } else {
        layout->addWidget(panel());
    }
    const Records history = jl(jf(r, "history"));
    if (!history.empty()) {
        layout->addWidget(kitText(QStringLiteral("History"), TextRole::Value));
        for (const json::object &h : history) {
            QLabel *line = kitText(HomeVisitText::fmt(jf(h, "at")) + QStringLiteral(" · ") + HomeVisitText::words(text(h, "type")), TextRole::Note);
            line->setObjectName(QStringLiteral("historyRow"));
            layout->addWidget(line);
        }
    }
    m_content = swapView(m_layout, m_content, content);
}

// ---- Provider settings -----------------------------------------------------------------------------

namespace {
QStringList textsOf(const J &list)
{
    QStringList out;
    if (list.isList())
        for (const json::value &v : list.value()->get_array())
            out << J(v).str();
    return out;
}
const QStringList kDays = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                           QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
} // namespace

HomeVisitSettings::HomeVisitSettings(HomeVisitsScreen *page, json::object reply, QWidget *parent)
    : QWidget(parent), m_page(page), m_reply(std::move(reply))
{
    setObjectName(QStringLiteral("homeVisitSettings"));
    const J s = J(m_reply)["settings"];
    m_accepting = s["accepting"].flag();
    m_h24 = s["available24x7"].flag();
    m_localities = textsOf(s["localities"]);
    m_services = textsOf(s["services"]);
    if (s["weekdays"].isList())
        for (const json::value &d : s["weekdays"].value()->get_array())
            m_weekdays << int(J(d).num());
    m_fees = s["fees"].object();
    m_from = page->tf(WebKit::TfOptions{});
    m_from->setObjectName(QStringLiteral("from"));
    m_from->lineEdit()->setMaxLength(5);
    m_from->setText(s["windowStart"].str());
    m_to = page->tf(WebKit::TfOptions{});
    m_to->setObjectName(QStringLiteral("to"));
    m_to->lineEdit()->setMaxLength(5);
    m_to->setText(s["windowEnd"].str());
    m_max = page->tf(WebKit::TfOptions{.number = true});
    m_max->setObjectName(QStringLiteral("maxPerDay"));
    m_max->setText(s["maxPerDay"].str());
    m_note = new CountedField(300, 1);
    m_note->setObjectName(QStringLiteral("publicNote"));
    m_note->setText(s["publicNote"].str());
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_note)})
        w->setParent(this);
    for (const auto &entry : J(m_reply)["services"].object()) {
        const QString code = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        TextField *fee = page->tf(WebKit::TfOptions{.number = true, .width = 140});
        fee->setObjectName(QStringLiteral("fee:") + code);
        fee->setParent(this);
        fee->setText(J(m_fees)[code].str());
        connect(fee, &TextField::textChanged, this, [this, code](const QString &typed) { setFee(code, typed); });
        m_feeInputs.append({code, fee});
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    spawn(this, loadAreas());
}

QStringList HomeVisitSettings::toggled(QStringList chosen, const QString &value, bool on)
{
    if (on && !chosen.contains(value))
        chosen << value;
    if (!on)
        chosen.removeAll(value);
    return chosen;
}

TextField *HomeVisitSettings::feeInput(const QString &code) const
{
    for (const auto &[c, field] : m_feeInputs)
        if (c == code)
            return field;
    return nullptr;
}

void HomeVisitSettings::tickArea(const QString &slug, bool on)
{
    m_localities = toggled(m_localities, slug, on);
    rebuild();
}

void HomeVisitSettings::tickService(const QString &code, bool on)
{
    m_services = toggled(m_services, code, on);
    if (TextField *fee = feeInput(code)) {
        const QSignalBlocker quiet(fee);
        fee->setText(J(m_fees)[code].str());
    }
    rebuild();
}

void HomeVisitSettings::tickDay(int day, bool on)
{
    if (on && !m_weekdays.contains(day))
        m_weekdays << day;
    if (!on)
        m_weekdays.removeAll(day);
    rebuild();
}

void HomeVisitSettings::setAllDay(bool on)
{
    m_h24 = on;
    m_from->setText(on ? QStringLiteral("00:00") : QString());
    m_to->setText(on ? QStringLiteral("23:59") : QString());
    rebuild();
}

void HomeVisitSettings::setAccepting(bool on)
{
    m_accepting = on;
    rebuild();
}

void HomeVisitSettings::setFee(const QString &code, const QString &typed)
{
    m_fees[code.toStdString()] = typed.toStdString();
}

json::object HomeVisitSettings::body() const
{
    json::array localities;
    for (const QString &s : m_localities)
        localities.emplace_back(s.toStdString());
    json::array services;
    for (const QString &s : m_services)
        services.emplace_back(s.toStdString());
    json::array weekdays;
    for (int d : m_weekdays)
        weekdays.emplace_back(d);
    json::value max = nullptr;
    static const QRegularExpression numeric(QStringLiteral("^\\s*-?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (numeric.match(m_max->text()).hasMatch()) {
        const double n = m_max->text().trimmed().toDouble();
        max = n == double(qint64(n)) ? json::value(qint64(n)) : json::value(n);
    }
    json::object out;
    out["accepting"] = m_accepting;
    out["localities"] = std::move(localities);
    out["services"] = std::move(services);
    out["fees"] = m_fees;
    out["weekdays"] = std::move(weekdays);
    out["available24x7"] = m_h24;
    out["windowStart"] = m_from->text().toStdString();
    out["windowEnd"] = m_to->text().toStdString();
    out["maxPerDay"] = max;
    out["publicNote"] = m_note->text().toStdString();
    return out;
}

QCoro::Task<void> HomeVisitSettings::loadAreas()
{
    auto got = outcome(this, m_page->_call("/api/public/home-visits/localities"));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_areas = jl(jf(*reply.value, "localities"));
    else
        m_error = QStringLiteral("Could not load areas");
    rebuild();
}

QCoro::Task<bool> HomeVisitSettings::save()
{
    if (m_saving || !m_page)
        co_return false;
    m_saving = true;
    m_error.reset();
    rebuild();
    auto putting = outcome(this, m_page->_call("/api/home-visit-requests/settings", QStringLiteral("PUT"), json::value(body())));
    Outcome<json::object> put = co_await std::move(putting);
    m_saving = false;
    if (put.value) {
        if (m_page)
            m_page->toast(QStringLiteral("Settings saved"));
        rebuild();
        co_return true;
    }
    m_error = failureText(put.failure);
    rebuild();
    co_return false;
}

void HomeVisitSettings::rebuild()
{
    const KeepFocus keepFocus(this);
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_note)}) {
        w->hide();
        w->setParent(this);
    }
    for (const auto &[code, field] : m_feeInputs) {
        field->hide();
        field->setParent(this);
    }
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    QLabel *intro = kitText(QStringLiteral("Off by default. Patients only see you for the areas and services you choose, at the prices you set."),
                            TextRole::Hint);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    const QStringList reasons = textsOf(J(m_reply)["readiness"]["reasons"]);
    if (!reasons.isEmpty()) {
        QLabel *box = toneBand(reasons.join(QLatin1Char(' ')), KitColors::Tones::amber);
        box->setObjectName(QStringLiteral("reasons"));
        box->setWordWrap(true);
        layout->addWidget(box);
    }
    auto tick = [this](const QString &label, bool on, const QString &name, std::function<void(bool)> onToggle) {
        auto *box = new TickBox(label);
        box->setObjectName(name);
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [onToggle](bool v) { onToggle(v); });
        return box;
    };
    layout->addWidget(tick(QStringLiteral("Accept home visit requests"), m_accepting, QStringLiteral("accepting"), [this](bool v) { setAccepting(v); }));
    layout->addWidget(kitText(QStringLiteral("Areas you serve"), TextRole::CardTitle));
    QList<QWidget *> areaTicks;
    for (const json::object &a : m_areas) {
        const QString slug = text(a, "slug");
        QString label = text(a, "name");
        if (text(a, "kind") == QLatin1String("CITY"))
            label += QStringLiteral(" (whole city)");
        TickBox *box = tick(label, m_localities.contains(slug), QStringLiteral("area:") + slug, [this, slug](bool v) { tickArea(slug, v); });
        box->setFixedWidth(240);
        areaTicks << box;
    }
    auto *areas = new QScrollArea;
    areas->setObjectName(QStringLiteral("areas"));
    areas->setWidgetResizable(true);
    areas->setFixedHeight(160);
    areas->setWidget(flowRow(areaTicks));
    layout->addWidget(areas);
    layout->addWidget(kitText(QStringLiteral("Services and your prices (UGX, optional)"), TextRole::CardTitle));
    for (const auto &[code, fee] : m_feeInputs) {
        const QString label = J(m_reply)["services"][code].str();
        TickBox *box = tick(label, m_services.contains(code), QStringLiteral("service:") + code, [this, code](bool v) { tickService(code, v); });
        fee->setEnabled(m_services.contains(code));
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box, 1);
        h->addWidget(fee);
        fee->show();
        layout->addWidget(row);
    }
    layout->addWidget(kitText(QStringLiteral("Days you visit (none selected = any day)"), TextRole::CardTitle));
    QList<QWidget *> days;
    for (int d = 0; d < 7; ++d)
        days << tick(kDays.at(d), m_weekdays.contains(d), QStringLiteral("day:") + QString::number(d), [this, d](bool v) { tickDay(d, v); });
    layout->addWidget(flowRow(days));
    layout->addWidget(kitText(QStringLiteral("Working hours for home visits"), TextRole::CardTitle));
    TickBox *allDay = tick(QStringLiteral("I am available 24 hours a day. Patients will see \"Available 24/7\" only while this is switched on, so keep it "
                                          "accurate."),
                           m_h24, QStringLiteral("allDay"), [this](bool v) { setAllDay(v); });
    layout->addWidget(allDay);
    QLabel *hint = kitText(QStringLiteral("Otherwise set the hours you really work. A shift past midnight is fine (for example 20:00 to 06:00). Leave "
                                          "both empty if you prefer not to state hours: patients are then told you have not stated them."),
                           TextRole::Hint);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_from->setEnabled(!m_h24);
    m_to->setEnabled(!m_h24);
    auto *hours = new QWidget;
    auto *hh = new QHBoxLayout(hours);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addWidget(labelled(QStringLiteral("From (HH:MM)"), m_from), 1);
    hh->addWidget(labelled(QStringLiteral("To (HH:MM)"), m_to), 1);
    hh->addWidget(labelled(QStringLiteral("Max requests per day"), m_max), 1);
    layout->addWidget(hours);
    layout->addWidget(labelled(QStringLiteral("Note shown to patients (optional)"), m_note));
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_note)})
        w->show();
    if (m_error) {
        QLabel *error = kitText(*m_error, TextRole::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        layout->addWidget(error);
    }
    m_content = swapView(m_layout, m_content, content);
    emit changed();
}
