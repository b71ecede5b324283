// The application's one style sheet and the kit's colours.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace KitColors {
inline const QColor border{0xD3, 0xDE, 0xEF};    // 0xFFD3DEEF
inline const QColor ink{0x0F, 0x17, 0x2A};       // 0xFF0F172A
inline const QColor grey{0x64, 0x74, 0x8B};      // 0xFF64748B
inline const QColor blue{0x1D, 0x4E, 0xD8};      // 0xFF1D4ED8
inline const QColor red{0xDC, 0x26, 0x26};       // 0xFFDC2626
inline const QColor headerBg{0xF3, 0xF4, 0xF6};  // 0xFFF3F4F6
inline const QColor page{0xF6, 0xF8, 0xFB};
inline const QColor deepOrange{0xE6, 0x4A, 0x19};
// Painted rows, cards and controls (delegates cannot read the style sheet; these match its rules).
inline const QColor rule{0xE2, 0xE8, 0xF0};            // a line between rows
inline const QColor hoverBg{0xF1, 0xF5, 0xF9};         // a row or outlined control under the pointer
inline const QColor pressedBg{0xE2, 0xE8, 0xF0};       // an outlined control held down
inline const QColor strongBorder{0x94, 0xA3, 0xB8};    // a card or field under the pointer
inline const QColor highlightBg{0xEF, 0xF6, 0xFF};     // a highlighted card, row or offer
inline const QColor highlightBorder{0xBF, 0xDB, 0xFE};
inline const QColor chipBg{0xDB, 0xEA, 0xFE};
inline const QColor chipBorder{0xBF, 0xDB, 0xFE};
inline const QColor chipHoverBg{0xBF, 0xDB, 0xFE};
inline const QColor neutralBg{0xF3, 0xF4, 0xF6};       // the grey badge
inline const QColor neutralText{0x37, 0x41, 0x51};
inline const QColor faintText{0x94, 0xA3, 0xB8};       // disabled text
} // namespace KitColors

namespace KitStyle {
// The style sheet the host applies to the whole application.
QString styleSheet();
// Re-applies the style after a dynamic property used by the style sheet changed.
void repolish(QWidget *widget);
// "#AARRGGBB"-free CSS colour text: "rgba(r,g,b,a)".
QString css(const QColor &color);
} // namespace KitStyle
