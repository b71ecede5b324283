// A count tile: a 170 px card with a figure (20 semibold) over its label (grey 12), opening what
// the figure counts when tapped. A figure that needs a look draws the border light red and the
// figure red.
#pragma once

#include <QString>

#include <functional>

class QFrame;

QFrame *countTile(const QString &label, const QString &value, bool badBorder, bool badValue, std::function<void()> onTap);
