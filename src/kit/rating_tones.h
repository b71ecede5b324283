// The colours of decision-support ratings and of the feedback page's figure tiles: a header of its
// own beside palette.h, so that adding them rebuilds only the pages that show ratings.
#pragma once

#include "kit/palette.h"

#include <QColor>
#include <QString>

namespace KitColors::Ratings {
inline const QColor helpful{0x15, 0x80, 0x3D};           // 0xFF15803D
inline const QColor partiallyHelpful{0xD9, 0x77, 0x06};  // 0xFFD97706
inline const QColor notHelpful{0xDC, 0x26, 0x26};        // 0xFFDC2626, also any unknown rating
inline const QColor harmful{0x7F, 0x1D, 0x1D};           // 0xFF7F1D1D
inline const QColor partialBar{0xF5, 0x9E, 0x0B};        // the distribution's partially helpful share

// A figure tile: its value's colour and its border.
struct TileTone
{
    QColor value;
    QColor border;
};
inline const TileTone total{{0x1E, 0x29, 0x3B}, {0xD3, 0xDE, 0xEF}};
inline const TileTone helpfulTile{{0x15, 0x80, 0x3D}, {0xBB, 0xF7, 0xD0}};
inline const TileTone partialTile{{0xB4, 0x53, 0x09}, {0xFD, 0xE6, 0x8A}};
inline const TileTone notHelpfulTile{{0xB9, 0x1C, 0x1C}, {0xFE, 0xCA, 0xCA}};
inline const TileTone harmfulTile{{0x7F, 0x1D, 0x1D}, {0xF8, 0x71, 0x71}};

// A rating's colour: the four codes, any other red.
inline QColor of(const QString &rating)
{
    if (rating == QLatin1String("HELPFUL"))
        return helpful;
    if (rating == QLatin1String("PARTIALLY_HELPFUL"))
        return partiallyHelpful;
    if (rating == QLatin1String("HARMFUL"))
        return harmful;
    return notHelpful;
}
} // namespace KitColors::Ratings
