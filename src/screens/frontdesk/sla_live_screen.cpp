// The live monitor. Each card is painted by itself (a site may run hundreds of trackers): the
// coloured left edge, the badges, the title, the bar and the minutes line.
#include "kit/kit_style.h"
#include "screens/frontdesk/sla_live_screen.h"
#include "kit/plain_text.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Keeps a wall of tracker cards in step with the server. load() asks for the first site's id, then
// for the live list, stores the rows in m_trackers and calls render(), which throws away the old
// cards and builds new ones under their group captions. derive() works out what a card shows, and
// TrackerCard only paints those values. The constructor, the Refresh button and the timer all
// start load(), so replies can overlap; the ticket from m_loads lets only the newest one change
// the screen.
constexpr int kRefreshMs = 30000;

// Whole minutes, halves away from zero.
QString minutes(double value) { return QString::number(static_cast<long long>(std::llround(value))); }

// Holds its own copy of the derived values and no pointer to the record, so a card on screen
// doesn't depend on m_trackers, which the next reply replaces.
class TrackerCard : public QWidget
{
public:
    TrackerCard(QString type, SlaLiveScreen::Derived derived) : m_type(std::move(type)), m(std::move(derived))
    {
        setFixedSize(280, 118);
        // The painted title is cut to one line, so the tooltip carries the whole of it.
        setToolTip(plainToolTip(m.title));
    }

    const SlaLiveScreen::Derived &derived() const { return m; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path; the half pixel inset puts the outline inside the
        // widget instead of half outside it.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(box, 10, 10);
        p.fillPath(outline, KitColors::white);
        // The clip makes the coloured strip follow the rounded corners. It must be undone before
        // the outline is drawn, or the outer half of that line would be cut off.
        p.save();
        p.setClipPath(outline);
        p.fillRect(QRectF(0, 0, 4, height()), m.colour);
        p.restore();
        p.setPen(QPen(KitColors::border, 1));
        p.drawPath(outline);

        QFont small = font();
        KitStyle::setTextSize(small, 12);
        small.setWeight(QFont::DemiBold);
        p.setFont(small);
        const QFontMetrics fm(small);
        // Leaves its own pen and brush set on the painter, so whatever is drawn after a pill has
        // to set both again where it matters.
        auto pill = [&](QRectF r, const QString &text, const QColor &bg, const QColor &fg, bool outlined) {
            p.setPen(outlined ? QPen(KitColors::border, 1) : Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setPen(fg);
            p.drawText(r, Qt::AlignCenter, text);
        };
        const int left = 16;
        // At most half the card, 140 px, goes to the type's text. With 20 px of padding the pill
        // ends by about 176, which leaves the right side to the flag.
        const QString type = fm.elidedText(m_type, Qt::ElideRight, width() / 2);
        pill(QRectF(left, 12, fm.horizontalAdvance(type) + 20, 22), type, KitColors::white, KitColors::ink, true);
        // A tracker can be both; breached is asked first, here as in derive()'s colour.
        if (m.breached || m.warned) {
            const QString flag = m.breached ? QStringLiteral("BREACHED") : QStringLiteral("WARNED");
            const qreal w = fm.horizontalAdvance(flag) + 20;
            pill(QRectF(width() - 12 - w, 12, w, 22), flag, m.breached ? KitColors::red : KitColors::warnAmber, KitColors::white, false);
        }
        QFont title = font();
        KitStyle::setTextSize(title, 14);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(KitColors::ink);
        p.drawText(QRectF(left, 42, width() - left - 12, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title).elidedText(m.title, Qt::ElideRight, width() - left - 12));
        const QRectF track(left, 70, width() - left - 12, 6);
        // Without this the ink pen of the title would outline the bar.
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::neutralBg);
        p.drawRoundedRect(track, 3, 3);
        p.setBrush(m.colour);
        // The track is 280 - 16 - 12 = 252 px wide, so a progress of 0.4 fills 100.8 px.
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m.progress, track.height()), 3, 3);
        QFont line = font();
        KitStyle::setTextSize(line, 12);
        p.setFont(line);
        p.setPen(KitColors::grey);
        p.drawText(QRectF(left, 84, width() - left - 12, 20), Qt::AlignLeft | Qt::AlignVCenter, m.line);
    }

private:
    QString m_type;
    SlaLiveScreen::Derived m;
};

} // namespace

SlaLiveScreen::Derived SlaLiveScreen::derive(const json::object &tracker)
{
    Derived d;
    // A negative elapsed time counts as none, in the text as well as in the bar.
    d.elapsed = std::max(0.0, jn(jf(tracker, "elapsed_minutes")));
    d.target = jn(jf(tracker, "target_minutes"));
    d.remaining = jn(jf(tracker, "remaining_minutes"));
    const QString status = jtext(jf(tracker, "status"));
    // The numbers can mark a breach before the status does: with exactly 0 minutes remaining the
    // tracker is already breached.
    d.breached = status == QLatin1String("BREACHED") || d.remaining <= 0;
    d.warned = status == QLatin1String("WARNED");
    d.colour = d.breached ? KitColors::red : d.warned ? KitColors::warnAmber : KitColors::runningBlue;
    // A target of zero or less can't be divided by and gives a full bar. Otherwise 12 of 30 gives
    // 0.4, and 45 of 30 gives 1.5, held to 1.
    d.progress = d.target > 0 ? std::clamp(d.elapsed / d.target, 0.0, 1.0) : 1.0;
    // The first key with text wins; if all three are empty the title stays empty.
    for (const char *key : {"rule_name", "name", "entity_id"}) {
        d.title = jtext(jf(tracker, key));
        if (!d.title.isEmpty())
            break;
    }
    // Each number is rounded separately, so they needn't add up: 12.5 of 30 with 17.5 remaining
    // reads "13 of 30 min · 18 min left".
    d.line = minutes(d.elapsed) + QStringLiteral(" of ") + minutes(d.target) + QStringLiteral(" min · ")
             + (d.breached ? QStringLiteral("overdue") : minutes(d.remaining) + QStringLiteral(" min left"));
    return d;
}

QString SlaLiveScreen::groupOf(const json::object &tracker)
{
    const QString department = jtext(jf(tracker, "department_id"));
    return department.isEmpty() ? jtext(jf(tracker, "entity_type")) : department;
}

SlaLiveScreen::SlaLiveScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Live SLA Monitoring"), QStringLiteral("Active trackers requiring attention or approaching breach.")), 1);
    // Fixed text: it has to be changed together with kRefreshMs.
    header->addWidget(webBadge(QStringLiteral("Auto-refreshes every 30s")), 0, Qt::AlignVCenter);
    header->addWidget(btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)}),
                      0, Qt::AlignVCenter);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("trackers"));
    // The cards get a layout of their own, so render() can empty it without touching the header or
    // the message bar.
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(10);
    page->addWidget(content);
    page->addStretch(1);
    render();

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(this, load()); });
    m_timer->start();
    // The timer first fires after a full interval, so the first load is started here.
    spawn(this, load());
}

SlaLiveScreen::~SlaLiveScreen() = default;

void SlaLiveScreen::render()
{
    m_messageBar->setMessage(m_error);
    // takeAt() hands over the layout item, and deleting an item doesn't delete its widget, so both
    // are deleted.
    while (QLayoutItem *item = m_content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_trackers.empty()) {
        if (m_loading) {
            m_content->addWidget(center(QStringLiteral("Loading SLA dashboard...")));
        } else {
            QLabel *none = center(QStringLiteral("No active SLA trackers at this time."));
            none->setObjectName(QStringLiteral("noTrackers"));
            m_content->addWidget(webCard(none));
        }
        return;
    }
    // QHash keeps no order, so the groups' order of first appearance is kept beside it: trackers
    // of A, B, A give A with two cards, then B with one.
    QStringList order;
    QHash<QString, QList<QWidget *>> groups;
    for (const json::object &tracker : m_trackers) {
        const QString key = groupOf(tracker);
        if (!groups.contains(key))
            order << key;
        auto *card = new TrackerCard(jtext(jf(tracker, "entity_type")), derive(tracker));
        card->setObjectName(QStringLiteral("tracker"));
        groups[key] << card;
    }
    for (const QString &key : order) {
        QLabel *caption = kitText(key.toUpper(), TextRole::Caption);
        caption->setObjectName(QStringLiteral("group"));
        m_content->addWidget(caption);
        m_content->addWidget(flowRow(groups.value(key), 12, 12));
    }
}

QCoro::Task<void> SlaLiveScreen::load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    try {
        auto site = guarded(this, firstSiteId(api()));
        const QString siteId = co_await std::move(site);
        Query query;
        // Without a site id the list is still asked for, just without the filter.
        if (!siteId.isEmpty())
            query.add(QStringLiteral("siteId"), siteId);
        auto request = guarded(this, call(QStringLiteral("GET"), "/api/app/sla/live", query));
        const json::object reply = co_await std::move(request);
        // A newer load has started meanwhile; its reply will set the rows, so this one is dropped.
        if (!m_loads.isNewest(ticket))
            co_return;
        m_trackers = rows(reply);
        m_error.reset();
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        if (!m_loads.isNewest(ticket))
            co_return;
        // m_trackers is left alone, so the cards of the last good reply stay under the error.
        m_error = failureText(std::current_exception());
    }
    // Nothing here sets it back to true, so later reloads keep the old cards up instead of the
    // loading text.
    m_loading = false;
    render();
}
