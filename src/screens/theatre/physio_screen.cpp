/*
 * Shows the physiotherapy referrals as a queue of cards and, on a second tab, a report over a
 * range of days. Handlers change a member, then redraw or spawn a load; a load that is still the
 * newest when its reply comes stores the result and calls rebuild(), which draws a whole new view
 * from the members. Queue and report have separate tickets, so a late reply cannot replace a newer
 * one. The site id is fetched before the first queue load and handed to the detail a card opens.
 * While a referral is open, m_selected keeps rebuild() from drawing over it.
 */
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
#include "screens/theatre/referral_detail.h"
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

// The part of a date or date-time text before its "T".
QString dayPart(const json::value *value) { return jtext(value).section(QLatin1Char('T'), 0, 0); }

QString today() { return QDate::currentDate().toString(Qt::ISODate); }

} // namespace

// ---- The page ----------------------------------------------------------------------------------------

PhysioScreen::PhysioScreen(DesktopApi *api, QWidget *parent) : RecordRegister(api, parent)
{
    setObjectName(QStringLiteral("physio"));
    m_to = today();
    // Thirty days back, kept as ISO text like m_to: opened on 31 March, the range starts on 1
    // March.
    m_from = QDate::currentDate().addDays(-30).toString(Qt::ISODate);
    // Draws the spinner first, as m_loading starts true; the queue follows once _init() has its
    // reply.
    rebuild();
    spawn(this, _init());
}

QString PhysioScreen::referralPatient(const json::object &referral)
{
    // Trimmed before the test, so a name of blanks alone also gives the dash.
    const QString name = text(referral, "patientName").trimmed();
    return name.isEmpty() ? QStringLiteral("—") : name;
}

const KitColors::Tone &PhysioScreen::statusTone(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("PENDING"))
        return yellow;
    if (status == QLatin1String("ACTIVE"))
        return green;
    // DISCHARGED ends here, and so does an empty or unknown status.
    return draft;
}

Records PhysioScreen::shownReferrals(const Records &referrals, const QString &filter)
{
    if (filter == QLatin1String("all"))
        return referrals;
    // An exact, case-sensitive match that keeps the order. The query asks for the status too, but
    // a failed load leaves the old list in place: with "all" loaded and the read for ACTIVE
    // failing, this still shows just the ACTIVE ones.
    Records out;
    for (const json::object &r : referrals)
        if (text(r, "status") == filter)
            out.push_back(r);
    return out;
}

QCoro::Task<void> PhysioScreen::_init()
{
    // The site id comes first, so m_siteId is settled before the queue appears and a card can be
    // opened. Without one it stays unset, and a session recorded in the detail carries a null
    // siteId.
    auto site = guarded(this, firstSiteIdIfAny(api()));
    const QString siteId = co_await std::move(site);
    if (!siteId.isEmpty())
        m_siteId = siteId;
    co_await _load();
}

QCoro::Task<void> PhysioScreen::_load()
{
    // Marks this load as the newest. If the filter goes from PENDING to ACTIVE while the first
    // read still runs, the PENDING reply finds its ticket outdated and is dropped, even when it
    // arrives last.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    rebuild();
    Query query;
    // "all" is the screen's own word: it is expressed by sending no status.
    if (m_filter != QLatin1String("all"))
        query.add(QStringLiteral("status"), m_filter);
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/physio/referrals", query));
    Outcome<json::object> reply = co_await std::move(got);
    // The newer load owns m_loading and the redraw, so an outdated one leaves both alone.
    if (!m_loads.isNewest(ticket))
        co_return;
    // On failure the referrals read earlier stay, shown under the message.
    if (reply.value)
        m_referrals = rows(*reply.value);
    else
        m_error = attemptMessage(reply.failure);
    m_loading = false;
    rebuild();
}

QCoro::Task<void> PhysioScreen::_loadReport()
{
    // A counter apart from the queue's: refreshing the queue must not make a running report read
    // look outdated.
    const LoadTicket::Ticket ticket = m_reports.take();
    m_reportLoading = true;
    rebuild();
    // The range is taken here, when the read starts; days picked later count from the next load.
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/physio/reports", Query{{QStringLiteral("from"), m_from}, {QStringLiteral("to"), m_to}}));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_reports.isNewest(ticket))
        co_return;
    // A failed read keeps the earlier report on screen, if there was one.
    if (reply.value)
        m_report = std::move(*reply.value);
    else
        m_error = attemptMessage(reply.failure);
    m_reportLoading = false;
    rebuild();
}

QCoro::Task<void> PhysioScreen::_pick(bool from)
{
    // Redraws just when a day was chosen, to put it on its button; the report itself waits for
    // Load Report.
    if (co_await pickRangeDay(from))
        rebuild();
}

void PhysioScreen::setTab(int tab)
{
    m_tab = tab;
    rebuild();
}

void PhysioScreen::setFilter(const QString &status)
{
    // The dropdown's handler passes an empty string when it has no value, which counts as "all".
    // No rebuild() is needed here, since _load() redraws with the spinner before it sends.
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
    // The factory runs inside openDetail(), which supplies the two hooks. The detail gets its own
    // copy of the referral, so a queue reload behind it does not change what it holds.
    openDetail(referral, QStringLiteral("referralDetail"), [this, referral](std::function<void()> back, std::function<QCoro::Task<void>()> changed) {
        return new ReferralDetail(api(), referral, m_siteId, std::move(back), std::move(changed));
    });
}

void PhysioScreen::rebuild()
{
    // The detail stands alone while a referral is open; the queue behind it reloads unseen.
    if (m_selected)
        return;
    // Lives to the end of the function, so it spans the swap of the old view for the new one.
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
    // Built ahead of the loading check, so the filter can be changed again while a read runs; the
    // tickets in _load() sort out the replies.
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
    // The most that the function above returns: the day with the diagnosis, then the goal when
    // there is one. A third line there needs a higher count here.
    spec.lineCount = 2;
    spec.action = [](const json::object &r) {
        // A referral without a count reads "0 sessions ›", one with a count of 3 "3 sessions ›".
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
    // The button has no action while a report is being read, so a second press starts no second
    // read. _loadReport() redraws at both ends to take the action away and give it back.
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
    // Before the first report there is nothing to count, so the tab ends at the range controls;
    // the prompt too is left out during the read.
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
        // Each comparison adds 1 or 0. Other statuses count in neither tile: of five referrals
        // with two ACTIVE, one DISCHARGED and two PENDING, the tiles read 5, 2 and 1.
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
        // The table takes at most the first 50 in the reply's order, while the tile counts them
        // all: 120 sessions show as 120 above 50 rows. The minimum also keeps the end iterator
        // inside a shorter list.
        Records first(sessions.begin(), sessions.begin() + std::min<std::ptrdiff_t>(50, std::ptrdiff_t(sessions.size())));
        // The unit is added just to a value that is there: 45 gives "45 min", a missing duration a
        // bare dash. The columns capture this by copy, as a reference to it would dangle once the
        // function returns.
        const auto orDash = [](const json::object &r, const char *key, const QString &after) {
            return J(r)[key].has() ? text(r, key) + after : QStringLiteral("—");
        };
        // The report's sessions are read by snake_case keys, unlike the camelCase ones
        // ReferralDetail reads from a referral's own sessions.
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
