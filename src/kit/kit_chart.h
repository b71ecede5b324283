// A small chart over dates: one bar per day and an optional line across the same days (e.g.
// registrations per day and their running average). Painted in the kit's colours rather than
// built with Qt Charts: a chart view is a graphics scene per chart, its bar and date axes do not
// share one category axis, and its fonts and grid would need restyling to match the cards.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class KitChart : public QWidget
{
    Q_OBJECT
public:
    struct Day
    {
        QDate day;
        double bar = 0;              // a count or an amount; drawn from 0
        std::optional<double> line;  // a point of the line; none leaves a gap
    };

    explicit KitChart(QWidget *parent = nullptr);
    void setDays(QList<Day> days);
    // The legend's names; an empty name leaves that series out of the legend.
    void setNames(const QString &barName, const QString &lineName = {});
    // How values read on the axis and in tooltips (default: whole numbers with "," groups).
    void setValueText(std::function<QString(double)> text);
    void setEmptyText(const QString &text);

    const QList<Day> &days() const { return m_days; }
    // The axis top: four grid steps, each a quarter of the largest value rounded up to 1, 2, 2.5 or
    // 5 times a power of ten (35 gives 40 in steps of 10).
    double axisMax() const;
    // Where a day's bar and line point are drawn (for tooltips and tests); empty when not shown.
    QRectF barRect(int index) const;
    std::optional<QPointF> linePoint(int index) const;
    // The nice rounding of axisMax.
    static double niceCeiling(double value);

    QSize sizeHint() const override { return QSize(480, 220); }
    QSize minimumSizeHint() const override { return QSize(200, 140); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF plotArea() const;
    double slotWidth() const;
    int dayAt(const QPoint &pos) const;

    QList<Day> m_days;
    QString m_barName;
    QString m_lineName;
    QString m_emptyText;
    std::function<QString(double)> m_valueText;
};
