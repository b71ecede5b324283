// The application's one style sheet and the kit's colours.
#pragma once

#include "kit/palette.h"

#include <QColor>
#include <QString>

class QWidget;

namespace KitStyle {
// The style sheet the host applies to the whole application.
QString styleSheet();
// Re-applies the style after a dynamic property used by the style sheet changed.
void repolish(QWidget *widget);
// "#AARRGGBB"-free CSS colour text: "rgba(r,g,b,a)".
QString css(const QColor &color);
} // namespace KitStyle
