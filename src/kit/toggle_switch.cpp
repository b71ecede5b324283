/*
 * Paints a switch from the button's checked, enabled and focus states; the click handling comes
 * from QAbstractButton.
 */
#include "kit/toggle_switch.h"

#include "kit/palette.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {40, 22}; }

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset leaves room for the focus outline, which straddles the track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? KitColors::blue : KitColors::strongBorder;
    if (!isEnabled())
        fill = isChecked() ? KitColors::lightBlue : KitColors::faintLine;
    p.setPen(hasFocus() ? QPen(KitColors::darkBlue, 1.5) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    // At the hinted 40 by 22 the track is 38 by 20 and the knob 16 wide, starting at x 3 when off
    // and 21 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
