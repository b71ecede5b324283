// How readable a list's row is: the contrast of what is drawn on it against its fill.
#pragma once

#include <QImage>
#include <QListView>

#include <algorithm>
#include <cmath>

// The best contrast (WCAG ratio) between a row's fill, taken at its left edge, and any pixel drawn
// on it: text the eye cannot find on its highlight scores near 1.
inline double rowContrast(QListView *list, int row)
{
    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double fill = luminance(image.pixel(rect.left() + 4, rect.center().y()));
    double best = 1;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x) {
            const double l = luminance(image.pixel(x, y));
            best = std::max(best, (std::max(l, fill) + 0.05) / (std::min(l, fill) + 0.05));
        }
    return best;
}
