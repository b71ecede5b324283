#include "screens/theatre/physio_screen.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_paint.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/theatre/detail_hooks.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

const KitColors::Tone &statusTone(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("PENDING"))
        return yellow;
    if (status == QLatin1String("ACTIVE"))
        return green;
    return draft;
}

QLabel *badge(const QString &status)
{
    const KitColors::Tone &tone = statusTone(status);
    QLabel *b = webBadge(status, tone.bg, tone.fg, false);
    b->setObjectName(QStringLiteral("statusBadge"));
    return b;
}

// The part of a date or date-time text before its "T".
QString dayPart(const json::value *value) { return jtext(value).section(QLatin1Char('T'), 0, 0); }

const QList<QPair<QString, QString>> kOutcomes = {
    {QStringLiteral("IMPROVED"), QStringLiteral("Improved")},
    {QStringLiteral("RESOLVED"), QStringLiteral("Resolved / Goals Met")},
    {QStringLiteral("TRANSFERRED"), QStringLiteral("Transferred")},
    {QStringLiteral("DEFAULTED"), QStringLiteral("Defaulted (did not complete)")},
};

const QStringList kModalities = {
    QStringLiteral("Ultrasound"), QStringLiteral("TENS"), QStringLiteral("Exercise Therapy"), QStringLiteral("Mobilisation"),
    QStringLiteral("Heat Therapy"), QStringLiteral("Cold Therapy"), QStringLiteral("Traction"), QStringLiteral("Massage"),
    QStringLiteral("Hydrotherapy"), QStringLiteral("Other"),
};

QString painWord(int score)
{
    if (score == 0)
        return QStringLiteral("No pain");
    if (score <= 3)
        return QStringLiteral("Mild");
    if (score <= 6)
        return QStringLiteral("Moderate");
    return QStringLiteral("Severe");
}

TextRole painRole(double score)
{
    if (score <= 3)
        return TextRole::Success;
    if (score <= 6)
        return TextRole::Warn;
    return TextRole::Error;
}

QString today() { return QDate::currentDate().toString(Qt::ISODate); }

QWidget *kv(const QString &label, const QString &value, TextRole role = TextRole::Body)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 8);
    l->addWidget(kitText(label + QStringLiteral(": "), TextRole::Hint), 0, Qt::AlignTop);
    QLabel *v = kitText(value, role);
    v->setWordWrap(true);
    l->addWidget(v, 1);
    return w;
}

} // namespace

// ---- The page ----------------------------------------------------------------------------------------

PhysioScreen::PhysioScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("physio"));
    m_to = today();
    m_from = QDate::currentDate().addDays(-30).toString(Qt::ISODate);
    m_page = scrollingPage(this);
    rebuild();
    spawn(this, _init());
}

QString PhysioScreen::referralPatient(const json::object &referral)
{
    const QString name = text(referral, "patientName").trimmed();
    return name.isEmpty() ? QStringLiteral("—") : name;
}

Records PhysioScreen::shownReferrals(const Records &referrals, const QString &filter)
{
    if (filter == QLatin1String("all"))
        return referrals;
    Records out;
    for (const json::object &r : referrals)
        if (text(r, "status") == filter)
            out.push_back(r);
    return out;
}

QCoro::Task<void> PhysioScreen::_init()
{
    auto site = guarded(this, firstSiteIdIfAny(api()));
    const QString siteId = co_await std::move(site);
    if (!siteId.isEmpty())
        m_siteId = siteId;
    co_await _load();
}

QCoro::Task<void> PhysioScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    rebuild();
    Query query;
    if (m_filter != QLatin1String("all"))
        query.add(QStringLiteral("status"), m_filter);
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/physio/referrals", query));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (reply.value)
        m_referrals = rows(*reply.value);
    else
        m_error = attemptMessage(reply.failure);
    m_loading = false;
    rebuild();
}

QCoro::Task<void> PhysioScreen::_loadReport()
{
    const LoadTicket::Ticket ticket = m_reports.take();
    m_reportLoading = true;
    rebuild();
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/physio/reports", Query{{QStringLiteral("from"), m_from}, {QStringLiteral("to"), m_to}}));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_reports.isNewest(ticket))
        co_return;
    if (reply.value)
        m_report = std::move(*reply.value);
    else
        m_error = attemptMessage(reply.failure);
    m_reportLoading = false;
    rebuild();
}

QCoro::Task<void> PhysioScreen::_pick(bool from)
{
    const QDate current = QDate::fromString(from ? m_from : m_to, Qt::ISODate);
    auto picking = guarded(this, pickDay(this, current.isValid() ? current : QDate::currentDate(),
                                         DayRange{QDate(2020, 1, 1), QDate::currentDate().addDays(365)}));
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day)
        co_return;
    (from ? m_from : m_to) = day->toString(Qt::ISODate);
    rebuild();
}

void PhysioScreen::setTab(int tab)
{
    m_tab = tab;
    rebuild();
}

void PhysioScreen::setFilter(const QString &status)
{
    m_filter = status.isEmpty() ? QStringLiteral("all") : status;
    spawn(this, _load());
}

void PhysioScreen::setRange(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    rebuild();
}

void PhysioScreen::select(const json::object &referral)
{
    m_selected = referral;
    const DetailHooks hooks = detailHooks(this, &PhysioScreen::closeDetail, &PhysioScreen::_load);
    auto *detail = new ReferralDetail(api(), referral, m_siteId, hooks.back, hooks.changed);
    detail->setObjectName(QStringLiteral("referralDetail"));
    m_body = swapView(m_page, m_body, detail, 1);
}

void PhysioScreen::closeDetail()
{
    m_selected.reset();
    rebuild();
}

void PhysioScreen::rebuild()
{
    // The detail stands alone while a referral is open; the queue behind it reloads unseen.
    if (m_selected)
        return;
    const KeepFocus keepFocus(this);
    QWidget *view = column(16);
    view->setObjectName(QStringLiteral("physioList"));
    QVBoxLayout *layout = columnOf(view);
    layout->addLayout(titleRow(QStringLiteral("Physiotherapy"), QStringLiteral("Manage physio referrals, sessions, and reports"),
                               {refreshBtn([this] { spawn(this, _load()); })}));
    MessageBar *bar = messageBar(m_error);
    bar->setObjectName(QStringLiteral("message"));
    layout->addWidget(bar);
    // "&&": a tab is a button, whose single "&" marks a shortcut letter.
    WebTabs *tabs = webTabs({QStringLiteral("Queue && Referrals"), QStringLiteral("Reports")}, m_tab, [this](int i) { setTab(i); });
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs);
    layout->addWidget(m_tab == 0 ? queueTab() : reportTab(), 1);
    m_body = swapView(m_page, m_body, view, 1);
}

QWidget *PhysioScreen::queueTab()
{
    QWidget *tab = column(12);
    QVBoxLayout *layout = columnOf(tab);
    QComboBox *filter = dd(m_filter, {{QStringLiteral("all"), QStringLiteral("All Statuses")}, {QStringLiteral("PENDING"), QStringLiteral("Pending")},
                                      {QStringLiteral("ACTIVE"), QStringLiteral("Active")}, {QStringLiteral("DISCHARGED"), QStringLiteral("Discharged")}},
                           [this](std::optional<QString> v) { setFilter(v.value_or(QString())); });
    filter->setObjectName(QStringLiteral("statusFilter"));
    filter->setFixedWidth(160);
    layout->addWidget(filter);
    if (m_loading) {
        layout->addWidget(centredSpinner());
        return tab;
    }
    const Records shown = shownReferrals(m_referrals, m_filter);
    if (shown.empty()) {
        QLabel *empty = center(QStringLiteral("No physio referrals found"));
        empty->setObjectName(QStringLiteral("noReferrals"));
        layout->addWidget(webCard(empty, 24));
        return tab;
    }
    CardSpec spec;
    // Whose referral it is first: a queue of diagnoses alone does not say which patient to call.
    spec.title = [](const json::object &r) { return referralPatient(r); };
    spec.pills = [](const json::object &r) {
        const KitColors::Tone &tone = statusTone(text(r, "status"));
        return QList<Pill>{Pill{text(r, "status"), tone.bg, tone.fg, false, {}}};
    };
    spec.lines = [](const json::object &r) {
        QStringList lines{TheatreFormat::day(jf(r, "createdAt")) + QStringLiteral(" · ") + text(r, "diagnosis")};
        if (!text(r, "treatmentGoal").isEmpty())
            lines << text(r, "treatmentGoal");
        return lines;
    };
    spec.lineCount = 2;
    spec.action = [](const json::object &r) {
        return QStringLiteral("%1 sessions ›").arg(J(r)["sessionCount"].has() ? text(r, "sessionCount") : QStringLiteral("0"));
    };
    spec.onAction = [this](int, const json::object &r) { select(r); };
    spec.onTap = [this](int, const json::object &r) { select(r); };
    auto *list = new CardList(spec, shown);
    list->setObjectName(QStringLiteral("referrals"));
    layout->addWidget(list, 1);
    return tab;
}

QWidget *PhysioScreen::reportTab()
{
    QWidget *tab = column(12);
    QVBoxLayout *layout = columnOf(tab);
    QPushButton *from = btn(m_from, [this] { spawn(this, _pick(true)); });
    from->setObjectName(QStringLiteral("from"));
    QPushButton *to = btn(m_to, [this] { spawn(this, _pick(false)); });
    to->setObjectName(QStringLiteral("to"));
    QPushButton *load = btn(QStringLiteral("Load Report"), m_reportLoading ? std::function<void()>() : [this] { spawn(this, _loadReport()); },
                            BtnOptions{.primary = true});
    load->setObjectName(QStringLiteral("loadReport"));
    QWidget *fromBox = column(4);
    columnOf(fromBox)->addWidget(kitText(QStringLiteral("From"), TextRole::Hint));
    columnOf(fromBox)->addWidget(from);
    QWidget *toBox = column(4);
    columnOf(toBox)->addWidget(kitText(QStringLiteral("To"), TextRole::Hint));
    columnOf(toBox)->addWidget(to);
    layout->addWidget(flowRow({fromBox, toBox, load}));
    if (!m_report) {
        if (!m_reportLoading) {
            QLabel *prompt = center(QStringLiteral("Select a date range and click Load Report"));
            prompt->setObjectName(QStringLiteral("reportPrompt"));
            layout->addWidget(webCard(prompt, 24));
        }
        return tab;
    }
    const Records referrals = jl(jf(*m_report, "referrals"));
    const Records sessions = jl(jf(*m_report, "sessions"));
    int active = 0;
    int discharged = 0;
    for (const json::object &r : referrals) {
        active += text(r, "status") == QLatin1String("ACTIVE");
        discharged += text(r, "status") == QLatin1String("DISCHARGED");
    }
    QWidget *tiles = flowRow({stat(QStringLiteral("Total Sessions"), QString::number(sessions.size())),
                              stat(QStringLiteral("Total Referrals"), QString::number(referrals.size())),
                              stat(QStringLiteral("Active"), QString::number(active)),
                              stat(QStringLiteral("Discharged"), QString::number(discharged))});
    tiles->setObjectName(QStringLiteral("tiles"));
    layout->addWidget(tiles);
    QWidget *log = column(8);
    columnOf(log)->addWidget(kitText(QStringLiteral("Session Log"), TextRole::CardTitle));
    if (sessions.empty()) {
        columnOf(log)->addWidget(center(QStringLiteral("No sessions in this period")));
    } else {
        Records first(sessions.begin(), sessions.begin() + std::min<std::ptrdiff_t>(50, std::ptrdiff_t(sessions.size())));
        const auto orDash = [](const json::object &r, const char *key, const QString &after) {
            return J(r)[key].has() ? text(r, key) + after : QStringLiteral("—");
        };
        QList<Column> columns = {
            Column{.header = QStringLiteral("Date"), .text = [](const json::object &r) { return dayPart(jf(r, "session_date")); }},
            Column{.header = QStringLiteral("Therapist"), .text = [orDash](const json::object &r) { return orDash(r, "therapist_name", QString()); }},
            Column{.header = QStringLiteral("Diagnosis"), .text = [orDash](const json::object &r) { return orDash(r, "diagnosis", QString()); }},
            Column{.header = QStringLiteral("Duration"), .text = [orDash](const json::object &r) { return orDash(r, "duration_mins", QStringLiteral(" min")); }},
            Column{.header = QStringLiteral("Pain"), .text = [orDash](const json::object &r) { return orDash(r, "pain_score", QStringLiteral("/10")); }},
        };
        RecordsTable *t = table(columns, first);
        t->setObjectName(QStringLiteral("sessionLog"));
        t->setFitToRows(true);
        columnOf(log)->addWidget(t);
    }
    layout->addWidget(webCard(log, 16));
    return tab;
}

// ---- One referral ------------------------------------------------------------------------------------

ReferralDetail::ReferralDetail(DesktopApi *api, json::object referral, std::optional<QString> siteId, std::function<void()> back,
                               std::function<QCoro::Task<void>()> changed, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_shown(std::move(referral)), m_siteId(std::move(siteId)), m_back(std::move(back)),
      m_changed(std::move(changed))
{
    m_id = text(m_shown, "id");
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    rebuild();
    spawn(this, _load());
}

json::object ReferralDetail::sessionBody(const json::value &referralId, const std::optional<QString> &siteId, const QString &day,
                                         const QString &duration, const QStringList &modalities, const QString &progress,
                                         std::optional<int> pain, const QString &next)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    json::object body;
    body["referralId"] = referralId;
    body["siteId"] = siteId ? json::value_from(*siteId) : json::value(nullptr);
    body["sessionDate"] = json::value_from(day);
    body["durationMins"] = digits.match(duration).hasMatch() ? json::value(duration.toLongLong()) : json::value(nullptr);
    json::array chosen;
    for (const QString &m : modalities)
        chosen.push_back(json::value_from(m));
    body["modalitiesJson"] = std::move(chosen);
    body["progressNotes"] = progress.isEmpty() ? json::value(nullptr) : json::value_from(progress);
    body["painScore"] = pain ? json::value(*pain) : json::value(nullptr);
    body["nextSessionNotes"] = next.isEmpty() ? json::value(nullptr) : json::value_from(next);
    return body;
}

QStringList ReferralDetail::toggled(QStringList chosen, const QString &modality)
{
    if (chosen.contains(modality))
        chosen.removeAll(modality);
    else
        chosen.append(modality);
    return chosen;
}

QCoro::Task<void> ReferralDetail::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    rebuild();
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/physio/referrals/{}", m_id)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (reply.value)
        m_shown = std::move(*reply.value);
    m_loading = false;
    rebuild();
}

QCoro::Task<bool> ReferralDetail::sendChange(QString method, ApiPath path, json::object body, QString message)
{
    auto hold = m_sending.tryHold();
    if (!hold)
        co_return false;
    auto failure = std::make_shared<QString>();
    auto tried = guarded(this, attempt(this, [this, method, path, body]() -> QCoro::Task<void> {
        co_await call(method, path, json::value(body));
    }, [failure](const QString &error) { *failure = error; }));
    const bool ok = co_await std::move(tried);
    if (!ok) {
        m_error = *failure;
        m_success.reset();
        rebuild();
        co_return false;
    }
    m_success = message;
    m_error.reset();
    rebuild();
    co_await _load();
    if (m_changed) {
        auto changing = guarded(this, m_changed());
        co_await std::move(changing);
    }
    co_return true;
}

QCoro::Task<void> ReferralDetail::_session()
{
    struct Form
    {
        QString day = today();
        QPointer<TextField> duration;
        std::optional<int> pain;
        QStringList modalities;
        QPointer<TextField> progress;
        QPointer<TextField> next;
    };
    auto form = std::make_shared<Form>();
    auto asked = guarded(this, ask(QStringLiteral("Record Physio Session"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        if (!form->duration) {
            form->duration = tf(TfOptions{.hint = QStringLiteral("e.g. 45"), .number = true, .digitsOnly = true});
            form->duration->setObjectName(QStringLiteral("duration"));
            form->progress = tf(TfOptions{.hint = QStringLiteral("Patient response, exercises performed, observations..."), .lines = 3});
            form->progress->setObjectName(QStringLiteral("progressNotes"));
            form->next = tf(TfOptions{.hint = QStringLiteral("e.g. Continue exercises, follow-up in 3 days")});
            form->next->setObjectName(QStringLiteral("nextNotes"));
        }
        QPushButton *dayButton = btn(form->day, [this, form, redraw] {
            spawn(this, [](ReferralDetail *self, std::shared_ptr<Form> f, std::function<void()> again) -> QCoro::Task<void> {
                const QDate current = QDate::fromString(f->day, Qt::ISODate);
                auto picking = guarded(self, pickDay(self, current.isValid() ? current : QDate::currentDate(),
                                                     DayRange{QDate(2020, 1, 1), QDate::currentDate().addDays(365)}));
                const std::optional<QDate> d = co_await std::move(picking);
                if (!d)
                    co_return;
                f->day = d->toString(Qt::ISODate);
                again();
            }(this, form, redraw));
        }, BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        dayButton->setObjectName(QStringLiteral("sessionDate"));
        QWidget *dateBox = column(6);
        columnOf(dateBox)->addWidget(lbl(QStringLiteral("Session Date")));
        columnOf(dateBox)->addWidget(dayButton);
        QWidget *durationBox = column(6);
        columnOf(durationBox)->addWidget(lbl(QStringLiteral("Duration (mins)")));
        columnOf(durationBox)->addWidget(form->duration);
        auto *pair = new QHBoxLayout;
        pair->addWidget(dateBox, 1);
        pair->addWidget(durationBox, 1);
        layout->addLayout(pair);
        layout->addWidget(lbl(QStringLiteral("Pain Score (0–10)")));
        Options pains;
        for (int i = 0; i <= 10; ++i)
            pains.append({QString::number(i), QStringLiteral("%1 — %2").arg(i).arg(painWord(i))});
        QComboBox *pain = dd(form->pain ? QString::number(*form->pain) : QString(), pains, [form](std::optional<QString> v) {
            if (v)
                form->pain = v->toInt();
        });
        pain->setPlaceholderText(QStringLiteral("Select score"));
        pain->setObjectName(QStringLiteral("painScore"));
        layout->addWidget(pain);
        layout->addWidget(lbl(QStringLiteral("Treatment Modalities")));
        QList<QWidget *> chips;
        for (const QString &m : kModalities) {
            auto *chip = new Chip(m, form->modalities.contains(m));
            chip->setObjectName(QStringLiteral("modality_") + m);
            QObject::connect(chip, &QPushButton::clicked, chip, [form, m, redraw] {
                form->modalities = toggled(form->modalities, m);
                redraw();
            });
            chips << chip;
        }
        layout->addWidget(flowRow(chips));
        layout->addWidget(lbl(QStringLiteral("Progress Notes")));
        layout->addWidget(form->progress);
        layout->addWidget(lbl(QStringLiteral("Next Session Recommendation")));
        layout->addWidget(form->next);
        return body;
    }, QStringLiteral("Save Session"), DialogOptions{.width = 512}));
    if (!co_await std::move(asked) || !form->duration)
        co_return;
    const json::value *id = jf(m_shown, "id");
    const json::object body = sessionBody(id ? *id : json::value(m_id.toStdString()), m_siteId, form->day, form->duration->text(), form->modalities,
                                          form->progress->text(), form->pain, form->next->text());
    co_await sendChange(QStringLiteral("POST"), "/api/physio/sessions", body, QStringLiteral("Session recorded"));
}

QCoro::Task<void> ReferralDetail::_discharge()
{
    struct Form
    {
        QString outcome = QStringLiteral("IMPROVED");
        QPointer<TextField> summary;
    };
    auto form = std::make_shared<Form>();
    auto asked = guarded(this, ask(QStringLiteral("Discharge from Physiotherapy"), [this, form](std::function<void()>) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        if (!form->summary) {
            form->summary = tf(TfOptions{.hint = QStringLiteral("Brief summary of treatment course and final status"), .lines = 3});
            form->summary->setObjectName(QStringLiteral("dischargeSummary"));
        }
        layout->addWidget(lbl(QStringLiteral("Outcome")));
        Options outcomes;
        for (const auto &[code, label] : kOutcomes)
            outcomes.append({code, label});
        QComboBox *outcome = dd(form->outcome, outcomes, [form](std::optional<QString> v) {
            if (v)
                form->outcome = *v;
        });
        outcome->setObjectName(QStringLiteral("outcome"));
        layout->addWidget(outcome);
        layout->addWidget(lbl(QStringLiteral("Discharge Summary")));
        layout->addWidget(form->summary);
        return body;
    }, QStringLiteral("Discharge Patient"), DialogOptions{.width = 448}));
    if (!co_await std::move(asked) || !form->summary)
        co_return;
    json::object body;
    body["status"] = "DISCHARGED";
    body["dischargeOutcome"] = json::value_from(form->outcome);
    body["dischargeSummary"] = json::value_from(form->summary->text());
    co_await sendChange(QStringLiteral("PATCH"), ApiPath("/api/physio/referrals/{}", m_id), body, QStringLiteral("Patient discharged from physio"));
}

void ReferralDetail::rebuild()
{
    const KeepFocus keepFocus(this);
    QWidget *view = column(14);
    QVBoxLayout *layout = columnOf(view);
    const QString status = text(m_shown, "status");
    QList<QWidget *> head;
    QPushButton *back = btn(QStringLiteral("← Back to Queue"), [this] {
        if (m_back)
            m_back();
    });
    back->setObjectName(QStringLiteral("back"));
    head << back << badge(status);
    if (status != QLatin1String("DISCHARGED")) {
        QPushButton *add = btn(QStringLiteral("Add Session"), [this] { spawn(this, _session()); },
                               BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("addSession"));
        QPushButton *discharge = btn(QStringLiteral("Discharge"), [this] { spawn(this, _discharge()); });
        discharge->setObjectName(QStringLiteral("discharge"));
        for (QPushButton *b : {add, discharge}) {
            m_sending.add(b);
            if (m_sending.isBusy())
                b->setEnabled(false);
        }
        head << add << discharge;
    }
    layout->addWidget(flowRow(head));
    if (m_success) {
        QLabel *ok = kitText(*m_success, TextRole::Success);
        ok->setObjectName(QStringLiteral("success"));
        layout->addWidget(ok);
    }
    if (m_error) {
        QLabel *bad = kitText(*m_error, TextRole::Error);
        bad->setObjectName(QStringLiteral("error"));
        layout->addWidget(bad);
    }
    const Records sessions = jl(jf(m_shown, "sessions"));
    QWidget *details = column(0);
    QVBoxLayout *d = columnOf(details);
    d->addWidget(kitText(QStringLiteral("Referral Details"), TextRole::CardTitle));
    d->addWidget(kv(QStringLiteral("Patient"), PhysioScreen::referralPatient(m_shown), TextRole::Value));
    d->addWidget(kv(QStringLiteral("Diagnosis"), text(m_shown, "diagnosis"), TextRole::Value));
    if (!text(m_shown, "treatmentGoal").isEmpty())
        d->addWidget(kv(QStringLiteral("Treatment Goal"), text(m_shown, "treatmentGoal")));
    if (J(m_shown)["dischargeOutcome"].has())
        d->addWidget(kv(QStringLiteral("Outcome"), text(m_shown, "dischargeOutcome"), TextRole::Value));
    if (J(m_shown)["dischargeSummary"].has())
        d->addWidget(kv(QStringLiteral("Discharge Summary"), text(m_shown, "dischargeSummary")));
    d->addWidget(kv(QStringLiteral("Sessions"), QString::number(sessions.size()), TextRole::Value));
    layout->addWidget(webCard(details, 16));
    layout->addWidget(kitText(QStringLiteral("Session History"), TextRole::CardTitle));
    if (m_loading && sessions.empty()) {
        layout->addWidget(centredSpinner());
    } else if (sessions.empty()) {
        layout->addWidget(kitText(QStringLiteral("No sessions recorded yet."), TextRole::Hint));
    } else {
        for (size_t i = 0; i < sessions.size(); ++i) {
            const json::object &s = sessions[i];
            QWidget *card = column(6);
            QVBoxLayout *c = columnOf(card);
            auto *top = new QHBoxLayout;
            QLabel *number = kitText(QStringLiteral("Session %1").arg(sessions.size() - i), TextRole::Value);
            number->setObjectName(QStringLiteral("sessionNumber"));
            top->addWidget(number);
            top->addStretch(1);
            top->addWidget(kitText(dayPart(jf(s, "sessionDate")), TextRole::Hint));
            c->addLayout(top);
            if (J(s)["durationMins"].has())
                c->addWidget(kitText(QStringLiteral("Duration: ") + text(s, "durationMins") + QStringLiteral(" mins"), TextRole::Hint));
            if (J(s)["painScore"].has()) {
                QLabel *pain = kitText(QStringLiteral("Pain: ") + text(s, "painScore") + QStringLiteral("/10"), painRole(jn(jf(s, "painScore"))));
                pain->setObjectName(QStringLiteral("pain"));
                c->addWidget(pain);
            }
            QList<QWidget *> chips;
            for (const json::value &m : J(s)["modalitiesJson"].isList() ? jf(s, "modalitiesJson")->get_array() : json::array())
                chips << toneBadge(jtext(m), KitColors::Tones::infoBand);
            if (!chips.isEmpty())
                c->addWidget(flowRow(chips));
            if (!text(s, "progressNotes").isEmpty()) {
                QLabel *notes = kitText(text(s, "progressNotes"), TextRole::Body);
                notes->setWordWrap(true);
                c->addWidget(notes);
            }
            if (!text(s, "nextSessionNotes").isEmpty())
                c->addWidget(kitText(QStringLiteral("Next: ") + text(s, "nextSessionNotes"), TextRole::Note));
            if (J(s)["billingInvoiceItemId"].has())
                c->addWidget(kitText(QStringLiteral("✓ Auto-billed"), TextRole::Success));
            layout->addWidget(webCard(card, 12));
        }
    }
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}
