/*
 * Boils one sync status object down to a sentence, a level and a list of chips, and draws them as
 * a tappable strip. summarise() does the deciding without touching a widget. The constructor calls
 * it once, keeps the result in m_summary and builds the labels from it; paintEvent() later takes
 * the background from the same level, so ink and background stay in one tone.
 */
#include "screens/installcare/sync_status_bar.h"

#include "core/common.h"
#include "core/json_view.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

// A counter of the status: a whole number, else 0 (a fraction, a text or nothing says nothing
// trustworthy about how many records wait).
qint64 count(const json::object &sync, const char *key)
{
    const json::value *v = jf(sync, key);
    if (!v)
        return 0;
    if (v->is_int64())
        return v->get_int64();
    // An unsigned value above the qint64 maximum would not survive the cast, so it counts as 0
    // too.
    if (v->is_uint64())
        return v->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(v->get_uint64());
    if (v->is_double()) {
        const double d = v->get_double();
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds whole
        // numbers exactly, and well inside qint64, so the cast cannot overflow. 12.0 gives 12;
        // 12.5 falls through to 0.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15)
            return qint64(d);
    }
    return 0;
}

const KitColors::Tone &toneOf(int level)
{
    // Levels other than 0 and 1 take the problem tone.
    return level == 0 ? KitColors::Tones::syncWell : level == 1 ? KitColors::Tones::syncAttention : KitColors::Tones::syncProblem;
}

} // namespace

QString SyncStatusBar::_ago(const json::value *lastSyncAt, const QDateTime &now)
{
    if (!lastSyncAt || !lastSyncAt->is_string())
        return QStringLiteral("never");
    const std::optional<QDateTime> at = parseDate(jtext(lastSyncAt));
    if (!at || !at->isValid())
        return QStringLiteral("never");
    // Whole seconds between two instants. A sync time ahead of this computer's clock gives a
    // negative number and so reads "just now".
    const qint64 seconds = (now.toMSecsSinceEpoch() - at->toMSecsSinceEpoch()) / 1000;
    if (seconds < 90)
        return QStringLiteral("just now");
    // The divisions drop the remainder: 90 to 119 seconds read "1 min ago", and 5400 seconds, an
    // hour and a half, read "1 h ago".
    if (seconds < 60 * 60)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    if (seconds < 24 * 60 * 60)
        return QStringLiteral("%1 h ago").arg(seconds / 3600);
    return QStringLiteral("%1 d ago").arg(seconds / 86400);
}

SyncSummary SyncStatusBar::summarise(const json::object &sync, bool online)
{
    // Takes the clock here, so that the overload with `now` gives the same answer for the same
    // input.
    return summarise(sync, online, QDateTime::currentDateTime());
}

SyncSummary SyncStatusBar::summarise(const json::object &sync, bool online, const QDateTime &now)
{
    SyncSummary s;
    const J status(sync);
    s.chips << (online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    // The link is tested first: without it the counters and the last sync time are not read, and
    // the strip shows two chips.
    if (!status["linked"].flag()) {
        s.chips << QStringLiteral("Not connected");
        s.message = QStringLiteral("Not connected to the central system. Everything is saved on this computer only.");
        s.level = 1;
        return s;
    }
    // A revoked computer also returns before the counters, so records still waiting do not appear
    // in its chips.
    if (status["deviceStatus"].str() == QLatin1String("REVOKED")) {
        s.chips << QStringLiteral("Access removed");
        s.message = QStringLiteral("This computer was removed by your administrator. Records stay here but are no longer sent.");
        s.level = 2;
        return s;
    }
    const qint64 pending = count(sync, "pending");
    const qint64 failed = count(sync, "failed");
    const qint64 conflicts = count(sync, "conflictsOpen");
    // Failed records are also waiting ones. With 3 pending and 2 failed the chips read "5 saved on
    // this computer only" and "2 failed, will retry".
    const qint64 waiting = pending + failed;
    if (status["syncing"].flag())
        s.chips << QStringLiteral("Syncing now");
    s.chips << QStringLiteral("Last synced: ") + _ago(jf(sync, "lastSyncAt"), now);
    if (waiting > 0)
        s.chips << QStringLiteral("%1 saved on this computer only").arg(waiting);
    if (failed > 0)
        s.chips << QStringLiteral("%1 failed, will retry").arg(failed);
    if (conflicts > 0)
        s.chips << QStringLiteral("%1 need a decision").arg(conflicts);
    // The first match sets sentence and level: conflicts, then failures, both regardless of
    // `online`, then the connection. With 1 conflict and 2 failures the level is 2 and the
    // sentence speaks of the conflict, while the failures keep their chip.
    if (conflicts > 0) {
        s.level = 2;
        s.message = QStringLiteral("Some records differ from the central system and need a decision.");
    } else if (failed > 0) {
        s.level = 1;
        s.message = QStringLiteral("Some records could not be sent yet. They are safe on this computer.");
    } else if (online && waiting > 0) {
        s.level = 1;
        s.message = QStringLiteral("%1 record(s) saved here, waiting to be sent to the central system.").arg(waiting);
    } else if (online) {
        // The one way to level 0: linked, not revoked, online, and no conflict, failed or waiting
        // record.
        s.level = 0;
        s.message = QStringLiteral("All records are synchronised with the central system.");
    } else if (waiting > 0) {
        s.level = 1;
        s.message = QStringLiteral("Working offline. %1 record(s) will be sent when the connection returns.").arg(waiting);
    } else {
        // Being offline keeps level 1 even with nothing waiting.
        s.level = 1;
        s.message = QStringLiteral("Working offline. Nothing is waiting to be sent.");
    }
    return s;
}

SyncStatusBar::SyncStatusBar(const json::object &sync, bool online, std::function<void()> onTap, QWidget *parent)
    : TapFrame(std::move(onTap), parent), m_summary(summarise(sync, online))
{
    setObjectName(QStringLiteral("sync-status-bar"));
    // paintEvent() fills the background from the level's tone, so the style sheet's background is
    // switched off.
    setAttribute(Qt::WA_StyledBackground, false);
    const KitColors::Tone &tone = toneOf(m_summary.level);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(10);
    auto *cloud = new QLabel;
    cloud->setObjectName(QStringLiteral("syncCloud"));
    // The picture follows `online`, its colour the level: a connected computer with a conflict
    // shows the connected cloud in the problem tone.
    cloud->setPixmap(KitIcons::icon(online ? Icon::CloudCheck : Icon::CloudOff, tone.fg).pixmap(18, 18));
    cloud->setAccessibleName(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    row->addWidget(cloud, 0, Qt::AlignVCenter);
    auto *message = new OneLineLabel(m_summary.message);
    message->setObjectName(QStringLiteral("syncMessage"));
    // Works on a copy of the label's palette, so colour roles other than the text keep their
    // values.
    QPalette ink = message->palette();
    ink.setColor(QPalette::WindowText, tone.fg);
    message->setPalette(ink);
    // The sentence keeps room to be read; the chips wrap onto further lines before it shrinks more.
    message->setMinimumWidth(200);
    // The stretch of 1 gives spare width to the sentence; the cloud and the chips have none.
    row->addWidget(message, 1, Qt::AlignVCenter);
    QList<QWidget *> chips;
    for (const QString &text : m_summary.chips) {
        QLabel *chip = webBadge(text, KitColors::white, tone.fg, true);
        chip->setObjectName(QStringLiteral("syncChip"));
        QFont f = chip->font();
        KitStyle::setTextSize(f, 11);
        chip->setFont(f);
        chip->setContentsMargins(8, 1, 8, 1);
        chips << chip;
    }
    QWidget *chipRow = flowRow(chips, 6, 4);
    chipRow->setObjectName(QStringLiteral("syncChips"));
    row->addWidget(chipRow, 0, Qt::AlignVCenter);
    setToolTip(QStringLiteral("Open Online Sync"));
    setAccessibleName(m_summary.message);
}

void SyncStatusBar::paintEvent(QPaintEvent *)
{
    // The base class's painting is not called, so this one fill is all the strip paints itself;
    // the labels draw over it.
    QPainter p(this);
    p.fillRect(rect(), toneOf(m_summary.level).bg);
}
