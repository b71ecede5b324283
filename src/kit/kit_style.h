// The application's one style sheet and the kit's colours.
#pragma once

#include "kit/palette.h"

#include <QColor>
#include <QString>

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
} // namespace KitStyle
