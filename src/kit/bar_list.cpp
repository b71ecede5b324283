/*
 * Draws a ranked list of labels and numbers in one widget, each entry in a band of fixed height.
 * setBars stores the entries and works out the scale the bars are measured against, then asks for
 * a new layout and a repaint. The size hints, the bar geometry and paintEvent all derive an
 * entry's place from its index times kLine, so they have to change together.
 */
#include "kit/bar_list.h"

#include "core/common.h"
#include "kit/kit_style.h"
#include "kit/palette.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLine = 40;     // one entry: text line, gap, bar
constexpr int kTextLine = 20;
constexpr int kBarHeight = 6;
constexpr int kInset = 4;
} // namespace

BarList::BarList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BarList::setBars(QList<QPair<QString, double>> bars)
{
    m_bars = std::move(bars);
    // Starting at 1 keeps the later division away from zero. An infinite number is left out, as it
    // would shrink the other bars to nothing.
    m_scale = 1;
    for (const auto &bar : std::as_const(m_bars))
        if (std::isfinite(bar.second))
            m_scale = std::max(m_scale, bar.second);
    // The height hint depends on the number of entries, so the layout has to ask again.
    updateGeometry();
    update();
}

double BarList::scale() const { return m_scale; }

QSize BarList::sizeHint() const { return QSize(480, int(m_bars.size()) * kLine); }

QSize BarList::minimumSizeHint() const { return QSize(200, int(m_bars.size()) * kLine); }

QRectF BarList::barTrack(int index) const
{
    // Entry 2 has its bar at y = 2 * 40 + 20 + 4 = 104, six pixels high; entry 3 begins at 120.
    return QRectF(kInset, index * kLine + kTextLine + 4, std::max(0, width() - 2 * kInset), kBarHeight);
}

QRectF BarList::filledRect(int index) const
{
    if (index < 0 || index >= m_bars.size())
        return {};
    const QRectF track = barTrack(index);
    const double value = m_bars.at(index).second;
    // With a scale of 200, 50 fills a quarter. Negative and non-finite numbers fill nothing.
    const double share = std::isfinite(value) ? std::clamp(value / m_scale, 0.0, 1.0) : 0.0;
    return QRectF(track.left(), track.top(), track.width() * share, track.height());
}

void BarList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int first = std::max(0, event->rect().top() / kLine);
    // An empty list gives last = -1, so the loop does not run.
    const int last = std::min(int(m_bars.size()) - 1, event->rect().bottom() / kLine);
    QFont text = font();
    KitStyle::setTextSize(text, 13);
    QFont figure = text;
    figure.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(text);
    for (int i = first; i <= last; ++i) {
        const auto &bar = m_bars.at(i);
        const QRect line(kInset, i * kLine, width() - 2 * kInset, kTextLine);
        const QString count = jfmt(bar.second);
        p.setFont(figure);
        const int countWidth = QFontMetrics(figure).horizontalAdvance(count) + 8;
        p.setPen(KitColors::ink);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, count);
        p.setFont(text);
        const QString rank = QString::number(i + 1) + QStringLiteral(". ");
        p.setPen(KitColors::grey);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, rank);
        // A fixed rank column lets the labels start at the same x.
        const int rankWidth = metrics.horizontalAdvance(QStringLiteral("000. "));
        const QRect labelRect = line.adjusted(rankWidth, 0, -countWidth, 0);
        p.setPen(KitColors::ink);
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(bar.first, Qt::ElideRight, labelRect.width()));
        const QRectF track = barTrack(i);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::faintLine);
        p.drawRoundedRect(track, 3, 3);
        p.setBrush(KitColors::blue);
        const QRectF filled = filledRect(i);
        if (filled.width() > 0)
            p.drawRoundedRect(filled, 3, 3);
    }
}
