// The dashboard's ward cards, painted in one widget: per ward of the dashboard reply its name and
// type, an occupancy bar, "N available", "occupied / beds occupied (p%)" and, when beds are under
// maintenance, their count. Cards are 300 wide and wrap as a flow row does; forty wards cost one
// widget, not three hundred.
#pragma once

#include "core/common.h"
#include "kit/card_paint.h"

#include <QPixmap>
#include <QWidget>

#include <map>

#include <vector>

class WardGrid : public QWidget
{
    Q_OBJECT
public:
    // Reads the reply's "wards" once.
    explicit WardGrid(const json::object &dashboard, QWidget *parent = nullptr);

    static constexpr int cardWidth = 300;
    static constexpr int gap = 12;

    // The wards shown, in order.
    QStringList wardIds() const;
    // The texts a ward's card shows, top to bottom and left to right; empty for a ward not shown.
    QStringList textsOf(const QString &wardId) const;
    // Where a ward's card lies at the present width; empty for a ward not shown.
    QRect cardRect(const QString &wardId) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Ward
    {
        QString id, name, type, available, occupancy, maintenance; // maintenance empty: none
        int percent = 0;
        KitPaint::BarFill fill = KitPaint::BarFill::Green;
    };
    struct Looks
    {
        QFont title, note, warn;
        int titleRow = 0, noteLine = 0, warnLine = 0;
    };
    const Looks &looks() const;
    int cardHeight(const Ward &ward) const;
    // Each card's place when laid out in `width`.
    std::vector<QRect> places(int width) const;

    const QPixmap &cardBack(int height) const;

    std::vector<Ward> m_wards;
    mutable std::map<int, QPixmap> m_backs; // by card height
    mutable qreal m_backRatio = 0;
    mutable Looks m_looks;
    mutable double m_looksScale = 0;
};
