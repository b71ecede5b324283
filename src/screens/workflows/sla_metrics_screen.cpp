// The SLA metrics page: the head with its site filter and "Refresh", then the figures of the last
// reply. Every count and average is the backend's; the page works out only the breach rate, the
// overall average and the scale of the bars.
#include "screens/workflows/sla_metrics_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"
#include "screens/workflows/sla_parts.h"
#include "screens/workflows/sla_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace slarules;

namespace {

// A bar filled to a share of its length on a pale track: upright for a day's breaches (the
// whole height filled), lying for a bottleneck's share.
class FillBar : public QWidget
{
public:
    // The fill is a share from 0 to 1, used as given without clamping here; bottleneckFills()
    // already keeps its values in that range. Passing an invalid colour as the track leaves the
    // track out.
    FillBar(double fill, QColor colour, QColor track) : m_fill(fill), m_colour(std::move(colour)), m_track(std::move(track)) {}
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF whole = rect();
        // A default-constructed QColor is invalid, which is how the day bars ask for no track.
        if (m_track.isValid()) {
            painter.setBrush(m_track);
            painter.drawRoundedRect(whole, 3, 3);
        }
        QRectF filled = whole;
        // Only the width shrinks, so a lying bar fills from the left: 200 pixels at a fill of 0.25
        // gives 50. An upright bar passes 1.0 and shows its value through the widget's own height
        // instead.
        filled.setWidth(whole.width() * m_fill);
        painter.setBrush(m_colour);
        painter.drawRoundedRect(filled, 3, 3);
    }

private:
    double m_fill;
    QColor m_colour;
    QColor m_track;
};

} // namespace

// Builds the fixed parts first, since the pointers to the slot, the message bar and the body have
// no initial value and buildSiteFilter() and render() use them at once. The loads are started
// last, when everything they touch exists.
SlaMetricsScreen::SlaMetricsScreen(DesktopApi *api, const QString &key, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(key);
    QVBoxLayout *page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(webTitle(QStringLiteral("SLA Performance"),
                             QStringLiteral("Real-time metrics and historical trends for service level compliance.")),
                    1, Qt::AlignTop);
    // The filter has a layout to itself, so it can be thrown away and rebuilt without disturbing
    // the title or the button.
    m_siteSlot = new QHBoxLayout;
    head->addLayout(m_siteSlot);
    QPushButton *refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, _load()); },
                               {.icon = KitIcons::icon(Icon::Activity, KitColors::ink)});
    refresh->setObjectName(QStringLiteral("refresh"));
    head->addWidget(refresh, 0, Qt::AlignTop);
    page->addLayout(head);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // Everything that depends on a reply goes into this inner widget; render() empties it each
    // time while the head and the message bar stay.
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(16);
    page->addWidget(body);
    page->addStretch(1);
    // No sites have been read yet, so this first filter offers "All Sites" alone; _init() builds
    // it again once the list is in.
    buildSiteFilter();
    render();
    spawn(this, _init());
}

// Runs the two reads one after the other: the site list first, then the figures. The load takes
// its ticket only when the list has been dealt with, so it uses whatever site is chosen by then.
QCoro::Task<void> SlaMetricsScreen::_init()
{
    // A failed site list leaves "All Sites" alone in the filter; the figures load in any case.
    auto reading = SetupParts::loadSites(*this, &m_sites);
    if (co_await std::move(reading))
        buildSiteFilter();
    co_await guarded(this, _load());
}

void SlaMetricsScreen::buildSiteFilter()
{
    slaparts::siteFilter(*this, this, m_siteSlot, m_site, m_sites, [this](const QString &site) { setSite(site); });
}

void SlaMetricsScreen::setSite(const QString &site)
{
    // The figures shown stay until the new site's reply arrives.
    m_site = site;
    // The new site has to be in m_site before this starts, because _load() builds its query from
    // that field and not from an argument.
    spawn(this, _load());
}

// Started by _init(), setSite() and "Refresh", so several loads can be under way together; the
// ticket decides which one may write. A load that is overtaken leaves the fields alone, draws
// nothing and does not emit loaded().
QCoro::Task<void> SlaMetricsScreen::_load()
{
    // The ticket is taken before the wait. If a load for "all" is followed by one for a single
    // site, the first is no longer the newest from that moment, even when its reply comes in
    // first.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/admin/sla/metrics", slaparts::siteQuery(m_site)));
    Outcome<json::object> got = co_await std::move(reading);
    // A reply overtaken by a newer load is dropped: no site's figures stand under another's choice.
    if (!m_loads.isNewest(ticket))
        co_return;
    // A success replaces the figures and clears the earlier message. A failure sets only the
    // message, so the figures of the last successful reply stay on the page beneath it.
    if (got.value) {
        m_metrics = std::move(*got.value);
        m_error.reset();
    } else {
        m_error = failureText(got.failure);
    }
    render();
    // Emitted after success and failure alike, and only once the page has been redrawn, so a
    // listener finds the new state in place.
    Q_EMIT loaded();
}

// Wraps the content in a card, which carries the object name. An empty subtitle adds no label at
// all, so no blank line opens under the title.
QWidget *SlaMetricsScreen::_panel(const QString &title, const QString &subtitle, QWidget *content, const QString &name)
{
    QWidget *body = column(10);
    QVBoxLayout *col = columnOf(body);
    col->addWidget(kitText(title, TextRole::CardTitle));
    if (!subtitle.isEmpty())
        col->addWidget(kitText(subtitle, TextRole::Note));
    col->addWidget(content);
    QFrame *card = webCard(body, 18);
    card->setObjectName(name);
    return card;
}

// Redraws the message and the whole body from m_error and m_metrics. The body's widgets are
// replaced on each call, so no pointer to one of them may be kept from one render to the next.
void SlaMetricsScreen::render()
{
    m_messageBar->setMessage(m_error);
    dropContents(m_body);
    // Holds from construction until a first reply has succeeded; after that m_metrics is never
    // emptied again.
    if (!m_metrics) {
        QLabel *waiting = kitText(QStringLiteral("Loading SLA metrics..."), TextRole::Hint);
        waiting->setObjectName(QStringLiteral("waiting"));
        waiting->setAlignment(Qt::AlignCenter);
        m_body->addWidget(waiting);
        return;
    }
    const json::object &m = *m_metrics;
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // Each entry holds the label, the value as finished text, the colour and the object name. The
    // rate and the average come with their units from the rules, while the two counts are turned
    // into text here.
    const QList<std::tuple<QString, QString, QColor, QString>> figures{
        {QStringLiteral("Breach Rate"), breachRate(m), KitColors::FigureHues::red, QStringLiteral("breachRate")},
        {QStringLiteral("Active Breaches"), QString::number(stateCount(m, QStringLiteral("BREACHED"))), KitColors::moneyDue,
         QStringLiteral("activeBreaches")},
        {QStringLiteral("Resolved"), QString::number(stateCount(m, QStringLiteral("RESOLVED"))), KitColors::FigureHues::green,
         QStringLiteral("resolved")},
        {QStringLiteral("Avg Resolution"), averageResolution(m), KitColors::FigureHues::sky, QStringLiteral("avgResolution")}};
    for (const auto &[label, value, colour, name] : figures) {
        QWidget *tile = stat(label, value, colour);
        tile->setObjectName(name);
        tiles->addWidget(tile);
    }
    m_body->addLayout(tiles);
    m_body->addWidget(_panel(QStringLiteral("Breach Trends (Daily)"), QString(), trends(jl(jf(m, "breachTrends"))), QStringLiteral("trends")));
    m_body->addWidget(_panel(QStringLiteral("Top Bottlenecks"), QStringLiteral("Workflow stages with most breaches"),
                             bottlenecks(jl(jf(m, "topBottlenecks"))), QStringLiteral("bottlenecks")));
    m_body->addWidget(_panel(QStringLiteral("Resolution by Entity"), QString(), resolutions(jl(jf(m, "avgResolution"))),
                             QStringLiteral("resolutions")));
}

// Draws one column per row, in the order received, all with the same stretch so that the days
// share the width evenly.
QWidget *SlaMetricsScreen::trends(const Records &rows)
{
    if (rows.empty())
        return kitText(QStringLiteral("No breaches recorded."), TextRole::Hint);
    auto *chart = new QWidget;
    chart->setMinimumHeight(140);
    auto *columns = new QHBoxLayout(chart);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(4);
    // Worked out for the whole list before the loop, as each height depends on the largest count.
    // The result has one entry per row in the same order, so one index serves both.
    const QList<double> heights = trendHeights(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json::object &row = rows[i];
        auto *day = new QWidget;
        day->setObjectName(QStringLiteral("day"));
        day->setToolTip(jd(jf(row, "breach_date")) + QStringLiteral(": ") + J(row)["breach_count"].str());
        auto *stack = new QVBoxLayout(day);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        // The stretch takes up the spare height above, which pushes count, bar and date to the
        // bottom and lets bars of different heights rise from a common base.
        stack->addStretch(1);
        QLabel *count = kitText(J(row)["breach_count"].str(), TextRole::Note);
        count->setAlignment(Qt::AlignCenter);
        stack->addWidget(count);
        auto *bar = new FillBar(1.0, KitColors::FigureHues::rose, QColor());
        bar->setObjectName(QStringLiteral("bar"));
        // The height carries the day's value. With counts of 3 and 9 the heights are 35.33 and
        // 102, so the bars stand 35 and 102 pixels tall.
        bar->setFixedHeight(int(std::lround(heights[qsizetype(i)])));
        stack->addWidget(bar);
        QLabel *date = kitText(jd(jf(row, "breach_date"), false, false), TextRole::Note);
        date->setAlignment(Qt::AlignCenter);
        stack->addWidget(date);
        columns->addWidget(day, 1);
    }
    return chart;
}

// Draws one line per stage: names, bar and count. Names and bar share the width 2 to 3, and the
// bar's fill is measured against the first row, so counts of 8 and 2 give a full bar and a
// quarter.
QWidget *SlaMetricsScreen::bottlenecks(const Records &rows)
{
    if (rows.empty())
        return kitText(QStringLiteral("No bottlenecks detected."), TextRole::Hint);
    QWidget *list = column(10);
    const QList<double> fills = bottleneckFills(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json::object &row = rows[i];
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        // The fallback appears only when the row has neither a stage nor a status key; a key that
        // is set but empty is shown as it is.
        QLabel *stage = kitText(stageOf(row, QStringLiteral("Unknown Stage")), TextRole::Value);
        stage->setObjectName(QStringLiteral("stage"));
        names->addWidget(stage);
        names->addWidget(kitText(J(row)["entity_type"].str(), TextRole::Note));
        line->addLayout(names, 2);
        auto *bar = new FillBar(fills[qsizetype(i)], KitColors::red, KitColors::faintLine);
        bar->setObjectName(QStringLiteral("share"));
        bar->setFixedHeight(8);
        line->addWidget(bar, 3, Qt::AlignVCenter);
        QLabel *count = kitText(J(row)["breach_count"].str(), TextRole::ListTitle);
        count->setObjectName(QStringLiteral("count"));
        // A common least width with right alignment keeps short counts in line and the bars ending
        // at the same place.
        count->setMinimumWidth(40);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(count);
        columnOf(list)->addLayout(line);
    }
    return list;
}

// Draws one line per row, with the row's own average in the badge. No rounding is asked for here,
// whereas the "Avg Resolution" tile shows a whole number of minutes.
QWidget *SlaMetricsScreen::resolutions(const Records &rows)
{
    if (rows.empty())
        return kitText(QStringLiteral("No resolution data available."), TextRole::Hint);
    QWidget *list = column(10);
    for (const json::object &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(kitText(J(row)["entity_type"].str(), TextRole::Value));
        // With an empty fallback, a row without either key keeps a blank label under its type
        // instead of a placeholder.
        QLabel *stage = kitText(stageOf(row, QString()), TextRole::Note);
        stage->setObjectName(QStringLiteral("stage"));
        names->addWidget(stage);
        line->addLayout(names, 1);
        QLabel *average = webBadge(J(row)["avg_resolution_minutes"].str() + QStringLiteral("m"));
        average->setObjectName(QStringLiteral("average"));
        line->addWidget(average);
        QLabel *count = kitText(J(row)["count"].str() + QStringLiteral(" resolutions"), TextRole::Hint);
        count->setMinimumWidth(110);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(count);
        columnOf(list)->addLayout(line);
    }
    return list;
}
