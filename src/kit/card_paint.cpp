/*
 * Paints cards and occupancy bars straight onto the caller's painter and keeps no state between
 * calls. The shadow constants feed both cardShadow() and card(), so the margins used for layout
 * and the outline drawn stay in step. The painting code saves and restores the painter, so its
 * pen, brush and antialiasing do not leak out.
 */
#include "kit/card_paint.h"

#include "kit/palette.h"

#include <QPainter>

#include <algorithm>

namespace KitPaint {

namespace {
constexpr int shadowLeft = 2, shadowTop = 1, shadowRight = 2, shadowBottom = 3;
} // namespace

// The extra 1 on each side is the border's own pixel, giving 3, 2, 3 and 4 for left, top, right
// and bottom.
QMargins cardShadow() { return {shadowLeft + 1, shadowTop + 1, shadowRight + 1, shadowBottom + 1}; }

void card(QPainter *p, const QRect &rect) { card(p, rect, KitColors::white, KitColors::border); }

void card(QPainter *p, const QRect &rect, const QColor &fill, const QColor &edge)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1-pixel pen squarely on whole pixels, so straight edges stay sharp
    // under antialiasing.
    const QRectF outline = QRectF(rect).adjusted(shadowLeft + 0.5, shadowTop + 0.5, -shadowRight - 0.5, -shadowBottom - 0.5);
    p->setPen(Qt::NoPen);
    // Widest ring first, with alpha 3, 6, then 9, so the overlapping shade deepens towards the
    // card. Ring 3 grows by 2.5 and sits 1 lower, which just reaches the edges of `rect`; a wider
    // one would paint outside it.
    for (int ring = 3; ring >= 1; --ring) {
        QColor shade = KitColors::ink;
        shade.setAlpha(0x0D * (4 - ring) / 4);
        p->setBrush(shade);
        const qreal grow = ring - 0.5;
        p->drawRoundedRect(outline.translated(0, 1).adjusted(-grow, -grow, grow, grow), 10 + grow, 10 + grow);
    }
    p->setBrush(fill);
    p->setPen(QPen(edge, 1));
    p->drawRoundedRect(outline, 10, 10);
    p->restore();
}

Pill plainPill(const QString &text) { return {text, KitColors::white, KitColors::ink, true, {}}; }

void occupancyBar(QPainter *p, const QRectF &rect, int percent, BarFill fill)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    const qreal radius = std::min<qreal>(5, rect.height() / 2);
    p->setBrush(KitColors::neutralBg);
    p->drawRoundedRect(rect, radius, radius);
    const int shown = std::clamp(percent, 0, 100);
    if (shown > 0) {
        QRectF part = rect;
        part.setWidth(rect.width() * shown / 100.0);
        const QColor colour = fill == BarFill::Red     ? QColor(0xEF, 0x44, 0x44)
                              : fill == BarFill::Amber ? QColor(0xEA, 0xB3, 0x08)
                              : fill == BarFill::Slate ? KitColors::ink
                                                       : QColor(0x22, 0xC5, 0x5E);
        p->setBrush(colour);
        // A sliver gets a smaller horizontal radius: 4 percent of a 100-pixel bar is 4 wide, so 2
        // rather than 5.
        p->drawRoundedRect(part, std::min(radius, part.width() / 2), radius);
    }
    p->restore();
}

} // namespace KitPaint
