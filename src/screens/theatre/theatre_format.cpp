/*
 * Turns JSON values and status codes into the text, badges and small rows that the theatre views
 * show. Values that are missing or unreadable become a dash or an empty string, so callers can
 * pass a field straight in. Label, colours and badge of a status come from one table through one
 * lookup, which keeps them in step. Nothing is remembered between calls, and the widgets are
 * handed to the caller to place.
 */
#include "screens/theatre/theatre_format.h"

#include "core/common.h"
#include "core/money.h"
#include "kit/columns.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>

namespace TheatreFormat {

// Gives local time on a 12-hour clock with the month first. Null, blank and unreadable values give
// a dash.
QString loc(const json::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("—");
    const QString text = jtext(value).trimmed();
    if (text.isEmpty())
        return QStringLiteral("—");
    QDateTime at;
    // A day alone is that local day at midnight.
    if (const QDate day = QDate::fromString(text, Qt::ISODate); day.isValid() && text.size() == 10)
        at = QDateTime(day, QTime(0, 0));
    else
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A second try for text that the format with milliseconds did not accept.
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return QStringLiteral("—");
    const QDateTime local = at.toLocalTime();
    const QTime t = local.time();
    // Hours 0 and 12 both show as 12, so 00:30 reads "12:30 AM" and 14:07 reads "2:07 PM".
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1/%2/%3, %4:%5 %6")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.date().year())
        .arg(hour12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// Unlike loc, gives an empty string when there is no date. The day is taken after the change to
// local time, so 22:30 UTC falls on the next day at UTC+3.
QString day(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).date();
    if (!at)
        return QString();
    const QDate d = at->toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
}

QString money(const json::value *value)
{
    // Whole shillings first, so a value that rounds to nought shows "0", never "-0".
    return Money::shillings(Money::of(value).wholeShillings()).grouped();
}

namespace {

struct StatusLook
{
    const char *code;
    const char *label;
    const KitColors::Tone *tone;
};

const StatusLook kStatuses[] = {
    {"BOOKED", "Booked", &KitColors::Tones::theatreBooked},
    {"IN_PROGRESS", "In Progress", &KitColors::Tones::theatreInProgress},
    {"COMPLETED", "Completed", &KitColors::Tones::theatreCompleted},
    {"CANCELLED", "Cancelled", &KitColors::Tones::theatreCancelled},
};

// The match is exact, including case. An unknown code gives null, so each caller needs its own
// fallback: the raw code as label, or the plain colours.
const StatusLook *lookOf(const QString &code)
{
    for (const StatusLook &s : kStatuses)
        if (code == QLatin1String(s.code))
            return &s;
    return nullptr;
}

} // namespace

QString statusLabel(const QString &code)
{
    const StatusLook *s = lookOf(code);
    return s ? QString::fromUtf8(s->label) : code;
}

QPair<QColor, QColor> statusColors(const QString &code)
{
    if (const StatusLook *s = lookOf(code))
        return {s->tone->bg, s->tone->fg};
    return {KitColors::Tones::plain.bg, KitColors::Tones::plain.fg};
}

QLabel *statusBadge(const QString &code)
{
    if (const StatusLook *s = lookOf(code)) {
        QLabel *badge = webBadge(QString::fromUtf8(s->label), s->tone->bg, s->tone->fg, true);
        // Only a known status carries this property, and it holds the code, not the label.
        badge->setProperty("tone", QString::fromUtf8(s->code));
        return badge;
    }
    return webBadge(code);
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

QWidget *labelled(const QString &label, QWidget *control)
{
    QWidget *box = column(4);
    columnOf(box)->addWidget(kitText(label, TextRole::Value));
    columnOf(box)->addWidget(control);
    return box;
}

QWidget *spreadRow(const QList<QWidget *> &left, const QList<QWidget *> &right)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *item : left)
        layout->addWidget(item);
    layout->addStretch(1);
    for (QWidget *item : right)
        layout->addWidget(item);
    return w;
}

QWidget *lineRow(QWidget *lead, const QList<QWidget *> &trailing)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    // The lead takes all the spare width, which pushes the trailing widgets to the right edge.
    h->addWidget(lead, 1);
    for (QWidget *w : trailing)
        h->addWidget(w);
    QWidget *box = column(0);
    columnOf(box)->addWidget(row);
    columnOf(box)->addWidget(kitRule());
    return box;
}

} // namespace TheatreFormat
