// The application's one style sheet and the kit's colours.
#pragma once

#include "kit/palette.h"

#include <QColor>
#include <QString>

class QFont;
class QWidget;

namespace KitStyle {
// The style sheet the host applies to the whole application.
QString styleSheet();
// The part of it the start-up splash needs. The host starts with it and applies the whole sheet
// once the first window has painted: parsing the whole sheet costs the first paint a few ms.
QString startSheet();
// Re-applies the style after a dynamic property used by the style sheet changed.
void repolish(QWidget *widget);
// "#AARRGGBB"-free CSS colour text: "rgba(r,g,b,a)".
QString css(const QColor &color);

// ---- Text size ------------------------------------------------------------------------------
// The kit's texts are designed in pixels at the desktop's usual 96 dots an inch (14, 13, 12 …)
// and shown in points, so the system's text size setting scales them; on top of it the user's
// own zoom (Ctrl+plus / Ctrl+minus), a factor from minTextScale to maxTextScale, 1 by default.
inline constexpr double minTextScale = 0.8;
inline constexpr double maxTextScale = 2.0;
double textScale();
// Brought into range; the caller applies styleSheet() again (the shell does on a zoom key).
void setTextScale(double scale);
// The point size showing `designPixels` at the current zoom.
double points(double designPixels);
// Sets the font to `designPixels` at the current zoom.
void setTextSize(QFont &font, double designPixels);
// The CSS with every "font-size: Npx" turned into points at the current zoom.
QString inPoints(const QString &css);
// The colour of the focus ring that painted controls draw around the focused row or card.
QColor focusRing();

// ---- Fonts ----------------------------------------------------------------------------------
// The program names its own fonts rather than taking whatever the machine maps "Arial" or
// "sans-serif" to, so screens and printed pages measure the same on every computer. The
// families come from fonts-dejavu-core and fonts-dejavu-extra (scripts/setup installs them);
// colour emoji still come from the system's emoji font.
QString uiFamily();    // screens and printed pages
QString monoFamily();  // the cash receipt, codes
// The families for a page's CSS `font-family`, the kit's family first.
QString printFonts();
QString printMonoFonts();
// Makes the kit's family the application font (keeping its size). Every program that links the
// kit does this when its QGuiApplication is made; calling it again does no harm.
void applyFonts();
} // namespace KitStyle
