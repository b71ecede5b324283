// What the installation care pages share: emptying the part of a page that a redraw rebuilds, and
// a wrapped line of text from outside, clipped, in a text role.
#pragma once

#include "core/common.h"
#include "kit/look.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace InstallCare {

// Takes every widget out of `layout`; they go later (a redraw may come from one of their signals).
inline void emptyLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

inline QLabel *line(const QString &text, TextRole role, const QString &name = {})
{
    QLabel *label = kitText(clipText(text, kShownTextChars), role);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace InstallCare
