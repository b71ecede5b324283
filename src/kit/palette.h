// The program's colours that code paints with (icons, avatars, badges, charts, the brand panel).
// Everything a style sheet can colour is coloured in kit_style.cpp instead; screens name neither.
#pragma once

#include <QColor>

namespace KitColors {
inline const QColor border{0xD3, 0xDE, 0xEF};    // 0xFFD3DEEF
inline const QColor ink{0x0F, 0x17, 0x2A};       // 0xFF0F172A
inline const QColor grey{0x64, 0x74, 0x8B};      // 0xFF64748B
inline const QColor blue{0x1D, 0x4E, 0xD8};      // 0xFF1D4ED8
inline const QColor red{0xDC, 0x26, 0x26};       // 0xFFDC2626
inline const QColor headerBg{0xF3, 0xF4, 0xF6};  // 0xFFF3F4F6
inline const QColor page{0xF6, 0xF8, 0xFB};
inline const QColor deepOrange{0xE6, 0x4A, 0x19};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor disabledText{0x94, 0xA3, 0xB8};
inline const QColor faintLine{0xE2, 0xE8, 0xF0};
inline const QColor green{0x16, 0x65, 0x34};     // 0xFF166534
inline const QColor darkBlue{0x1E, 0x3A, 0x8A};
inline const QColor paleBlue{0xDB, 0xEA, 0xFE};  // avatar disc, blue badge
inline const QColor navyInk{0x1E, 0x40, 0xAF};   // text on pale blue
inline const QColor amberInk{0x92, 0x40, 0x0E};  // text on pale amber
inline const QColor lightBlue{0x93, 0xC5, 0xFD}; // chart lines over bars
inline const QColor brandTickDisc{0xFF, 0xFF, 0xFF, 40}; // the brand panel's white at low opacity
inline const QColor brandRing{0xFF, 0xFF, 0xFF, 18};
inline const QColor brandRingFaint{0xFF, 0xFF, 0xFF, 12};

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

// Counter figures and their icons (arrival board, trackers).
inline const QColor signalGreen{0x16, 0xA3, 0x4A};
inline const QColor signalAmber{0xCA, 0x8A, 0x04};
// Service-level trackers: warned and running.
inline const QColor warnAmber{0xF5, 0x9E, 0x0B};
inline const QColor runningBlue{0x02, 0x84, 0xC7};

// A badge's fill and text.
struct Tone
{
    QColor bg;
    QColor fg;
};
namespace Tones {
inline const Tone green{{0xDC, 0xFC, 0xE7}, {0x16, 0x65, 0x34}};
inline const Tone red{{0xFE, 0xE2, 0xE2}, {0x99, 0x1B, 0x1B}};
inline const Tone amber{{0xFE, 0xF3, 0xC7}, {0x92, 0x40, 0x0E}};
inline const Tone orange{{0xFF, 0xED, 0xD5}, {0x9A, 0x34, 0x12}};
inline const Tone blue{{0xDB, 0xEA, 0xFE}, {0x1E, 0x40, 0xAF}};
inline const Tone grey{{0xF3, 0xF4, 0xF6}, {0x37, 0x41, 0x51}};
inline const Tone slate{{0xF1, 0xF5, 0xF9}, {0x33, 0x41, 0x55}};
inline const Tone violet{{0xF3, 0xE8, 0xFF}, {0x6B, 0x21, 0xA8}};
inline const Tone plain{{0xFF, 0xFF, 0xFF}, {0x0F, 0x17, 0x2A}}; // a status outside a screen's table
} // namespace Tones
} // namespace KitColors
