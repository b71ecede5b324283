/*
 * Draws bars and a line over a list of days, working out positions from the data and the widget's
 * current size at each call. axisMax sets the value scale, plotArea takes its left margin from the
 * widest axis label, and barRect and linePoint turn a day's index into coordinates. Painting and
 * tooltips both start from plotArea and slotWidth, so they agree on where a day lies. No geometry
 * is kept, so the setters only store their value and ask for a repaint.
 */
#include "kit/kit_chart.h"
#include "kit/plain_text.h"
#include "kit/kit_style.h"

#include "kit/palette.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {
constexpr int kGridLines = 4;
constexpr qreal kLegendHeight = 22;
constexpr qreal kAxisLabelsHeight = 20;
constexpr int kLabelPixels = 11;

QString groupedWhole(double value) { return QLocale(QLocale::English).toString(qint64(std::llround(value))); }
} // namespace

// m_valueText starts filled because plotArea calls it without a check; an empty std::function
// would throw.
KitChart::KitChart(QWidget *parent) : QWidget(parent), m_valueText(groupedWhole)
{
    setObjectName(QStringLiteral("kitChart"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The list's order is the order from left to right: nothing sorts it, and a missing date leaves no
// empty slot.
void KitChart::setDays(QList<Day> days)
{
    m_days = std::move(days);
    update();
}

void KitChart::setNames(const QString &barName, const QString &lineName)
{
    m_barName = barName;
    m_lineName = lineName;
    update();
}

// An empty function brings the whole-number text back. The text also decides the left margin,
// since plotArea measures it.
void KitChart::setValueText(std::function<QString(double)> text)
{
    m_valueText = text ? std::move(text) : groupedWhole;
    update();
}

void KitChart::setEmptyText(const QString &text)
{
    m_emptyText = text;
    update();
}

// Takes the power of ten at or below the value, then the first step that reaches it: 32.5 has the
// power 10, passes 10, 20 and 25 and gives 50.
double KitChart::niceCeiling(double value)
{
    // Written as !(value > 0) so that NaN is caught too. Answering 1 keeps axisMax at 4 for a
    // chart of zeros, so barRect does not divide by 0.
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    // The tiny tolerance keeps a value that rounding left just above a step from jumping to the
    // next one.
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (value <= step * power * (1 + 1e-12))
            return step * power;
    return 10 * power;
}

double KitChart::axisMax() const
{
    double top = 0;
    for (const Day &d : m_days) {
        if (std::isfinite(d.bar))
            top = std::max(top, d.bar);
        if (d.line && std::isfinite(*d.line))
            top = std::max(top, *d.line);
    }
    // Four equal steps of a round size, so every grid line reads as a round number.
    return kGridLines * niceCeiling(top / kGridLines);
}

QRectF KitChart::plotArea() const
{
    QFont small = font();
    KitStyle::setTextSize(small, kLabelPixels);
    const QFontMetrics metrics(small);
    qreal widest = 0;
    // Measures all five labels, as a custom text may be longer for a smaller value.
    for (int i = 0; i <= kGridLines; ++i)
        widest = std::max<qreal>(widest, metrics.horizontalAdvance(m_valueText(axisMax() * i / kGridLines)));
    // paintEvent ends the labels 8 px left of the plot, so 10 px leaves 2 to spare.
    const qreal left = widest + 10;
    const bool legend = !m_barName.isEmpty() || !m_lineName.isEmpty();
    return QRectF(left, legend ? kLegendHeight + 6 : 6, width() - left - 18,
                  height() - (legend ? kLegendHeight + 6 : 6) - kAxisLabelsHeight);
}

double KitChart::slotWidth() const { return m_days.isEmpty() ? 0 : plotArea().width() / m_days.size(); }

QRectF KitChart::barRect(int index) const
{
    if (index < 0 || index >= m_days.size())
        return {};
    const QRectF area = plotArea();
    const double slot = slotWidth();
    const double value = std::isfinite(m_days.at(index).bar) ? std::max(0.0, m_days.at(index).bar) : 0.0;
    const double h = area.height() * value / axisMax();
    // 60 % of the slot, but 2 to 28 px: a slot of 20 gives 12, one of 100 gives 28.
    const double w = std::clamp(slot * 0.6, 2.0, 28.0);
    return QRectF(area.left() + slot * index + (slot - w) / 2, area.bottom() - h, w, h);
}

std::optional<QPointF> KitChart::linePoint(int index) const
{
    if (index < 0 || index >= m_days.size() || !m_days.at(index).line || !std::isfinite(*m_days.at(index).line))
        return std::nullopt;
    const QRectF area = plotArea();
    const double value = std::max(0.0, *m_days.at(index).line);
    return QPointF(area.left() + slotWidth() * (index + 0.5), area.bottom() - area.height() * value / axisMax());
}

int KitChart::dayAt(const QPoint &pos) const
{
    const QRectF area = plotArea();
    if (m_days.isEmpty() || !area.adjusted(0, -4, 0, 4).contains(pos))
        return -1;
    // The right edge itself would count as one day too many: 300 px in, with ten slots of 30, the
    // division gives 10, which is cut to 9.
    return std::clamp(int((pos.x() - area.left()) / slotWidth()), 0, int(m_days.size()) - 1);
}

bool KitChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = dayAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            return true;
        }
        const Day &d = m_days.at(index);
        QString text = QLocale(QLocale::English).toString(d.day, QStringLiteral("ddd d MMM yyyy"));
        text += QLatin1Char('\n') + (m_barName.isEmpty() ? QString() : m_barName + QStringLiteral(": ")) + m_valueText(d.bar);
        if (d.line)
            text += QLatin1Char('\n') + (m_lineName.isEmpty() ? QString() : m_lineName + QStringLiteral(": "))
                    + m_valueText(*d.line);
        QToolTip::showText(help->globalPos(), plainToolTip(text), this);
        return true;
    }
    return QWidget::event(event);
}

void KitChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    KitStyle::setTextSize(small, kLabelPixels);
    p.setFont(small);
    const QFontMetrics metrics(small);

    // Returns before any division by slotWidth, which is 0 without days.
    if (m_days.isEmpty()) {
        p.setPen(KitColors::grey);
        p.drawText(rect(), Qt::AlignCenter, m_emptyText);
        return;
    }

    // Legend, right-aligned above the plot.
    qreal x = width() - 4;
    // Works from right to left: each entry moves x past its name, 18 px for its mark and a 14 px
    // gap, so the entry drawn first stands rightmost.
    const auto legendEntry = [&](const QString &name, bool bar) {
        if (name.isEmpty())
            return;
        const qreal textWidth = metrics.horizontalAdvance(name);
        x -= textWidth;
        p.setPen(KitColors::grey);
        p.drawText(QRectF(x, 0, textWidth + 1, kLegendHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
        x -= 18;
        if (bar) {
            p.setPen(Qt::NoPen);
            p.setBrush(KitColors::lightBlue);
            p.drawRoundedRect(QRectF(x + 2, kLegendHeight / 2 - 5, 10, 10), 2, 2);
        } else {
            p.setPen(QPen(KitColors::blue, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x, kLegendHeight / 2), QPointF(x + 13, kLegendHeight / 2));
        }
        x -= 14;
    };
    legendEntry(m_lineName, false);
    legendEntry(m_barName, true);

    // Grid and value axis.
    const QRectF area = plotArea();
    const double top = axisMax();
    for (int i = 0; i <= kGridLines; ++i) {
        // The half pixel puts a 1 px line on one row of pixels; antialiasing would otherwise
        // spread it over two.
        const qreal y = std::round(area.bottom() - area.height() * i / kGridLines) + 0.5;
        p.setPen(QPen(i == 0 ? KitColors::border : KitColors::faintLine, 1));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(KitColors::grey);
        p.drawText(QRectF(0, y - 8, area.left() - 8, 16), Qt::AlignVCenter | Qt::AlignRight,
                   m_valueText(top * i / kGridLines));
    }

    // Bars.
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::lightBlue);
    for (int i = 0; i < m_days.size(); ++i) {
        const QRectF bar = barRect(i);
        if (bar.height() <= 0)
            continue;
        QPainterPath path;
        const qreal r = std::min(3.0, bar.width() / 2);
        path.addRoundedRect(bar.adjusted(0, 0, 0, r), r, r); // round only the top corners
        p.save();
        // The path reaches r below the bar, and this clip cuts its lower rounded corners off.
        // restore lifts the clip before the next bar.
        p.setClipRect(bar);
        p.drawPath(path);
        p.restore();
    }

    // The line and its points; a day without a value breaks the line.
    QPainterPath line;
    // True while the last day had a point; after a gap the next point starts a new stretch with
    // moveTo.
    bool open = false;
    for (int i = 0; i < m_days.size(); ++i) {
        const auto point = linePoint(i);
        if (!point) {
            open = false;
            continue;
        }
        if (open)
            line.lineTo(*point);
        else
            line.moveTo(*point);
        open = true;
    }
    p.setPen(QPen(KitColors::blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the line's path would be filled with the brush left from the bars.
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    if (slotWidth() >= 10) {
        p.setBrush(KitColors::white);
        p.setPen(QPen(KitColors::blue, 1.5));
        for (int i = 0; i < m_days.size(); ++i)
            if (const auto point = linePoint(i))
                p.drawEllipse(*point, 2.5, 2.5);
    }

    // Date labels, thinned so that they never overlap.
    const QString sample = QStringLiteral("28 Sep");
    // With a 40 px sample and slots of 12 px, 50 / 12 rounds up to 5: a label every fifth day. At
    // least 1, or the loop below would not advance.
    const int every = std::max(1, int(std::ceil((metrics.horizontalAdvance(sample) + 10) / slotWidth())));
    p.setPen(KitColors::grey);
    for (int i = 0; i < m_days.size(); i += every) {
        const qreal centre = area.left() + slotWidth() * (i + 0.5);
        p.drawText(QRectF(centre - 30, area.bottom() + 4, 60, kAxisLabelsHeight - 4), Qt::AlignHCenter | Qt::AlignTop,
                   QLocale(QLocale::English).toString(m_days.at(i).day, QStringLiteral("d MMM")));
    }
}
