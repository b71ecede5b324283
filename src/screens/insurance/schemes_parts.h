// What the scheme screen's files (the frame and picker, the registry, memberships and claims) share.
#pragma once

#include "core/json.h"
#include "kit/palette.h"

#include <QColor>
#include <QHBoxLayout>
#include <QList>
#include <QPair>
#include <QWidget>

namespace schemeparts {

inline json::value text(const QString &s) { return json::value(s.toStdString()); }

// The widgets side by side; a null one stands for a stretch.
inline QWidget *row(const QList<QWidget *> &widgets, int spacing = 8)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget *w : widgets) {
        if (w)
            line->addWidget(w);
        else
            line->addStretch(1);
    }
    return box;
}

inline QPair<QColor, QColor> tone(const KitColors::Tone &t) { return {t.bg, t.fg}; }

} // namespace schemeparts
