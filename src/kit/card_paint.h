// A card, a plain badge and an occupancy bar painted by hand, for a view that paints many of them
// itself: the looks match webCard, webBadge with its default colours and the style sheet's
// occupancy bars.
#pragma once

#include "kit/kit_paint.h"

#include <QMargins>
#include <QRectF>

class QColor;
class QPainter;

namespace KitPaint {

// What webCard keeps around its outline for the shadow; a card of inner size s takes
// s grown by these margins.
QMargins cardShadow();
// The card with its border and soft shadow; `rect` includes the shadow's margins.
void card(QPainter *painter, const QRect &rect, const QColor &fill, const QColor &edge);
// The white card with the kit's border.
void card(QPainter *painter, const QRect &rect);

// The outlined badge on white with ink text.
Pill plainPill(const QString &text);

// An occupancy bar's fill by how full the ward is.
enum class BarFill { Green, Amber, Red, Slate };
constexpr int barHeight = 10;
// The track and its filled part, `percent` (0 to 100) of the width.
void occupancyBar(QPainter *painter, const QRectF &rect, int percent, BarFill fill);

} // namespace KitPaint
