// A ranked bar list: one line per entry with its rank, label and count, and a thin bar under it
// filled to the entry's share of the largest count (at least 1). Painted as one widget, so a list
// of hundreds of entries costs no widget per line.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class BarList : public QWidget
{
    Q_OBJECT
public:
    explicit BarList(QWidget *parent = nullptr);
    // [label, number] in the order shown; the number reads as jfmt writes it.
    void setBars(QList<QPair<QString, double>> bars);
    const QList<QPair<QString, double>> &bars() const { return m_bars; }
    // The largest number, or 1 when every number is below 1: a bar is filled to number ÷ this.
    double scale() const;
    // The filled part of a line's bar (for tests); empty when out of range.
    QRectF filledRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF barTrack(int index) const;

    QList<QPair<QString, double>> m_bars;
    double m_scale = 1;
};
