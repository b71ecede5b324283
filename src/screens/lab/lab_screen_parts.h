// What the lab queue's files (the queue and detail, result entry, printing) share.
#pragma once

#include "core/json.h"

#include <QHBoxLayout>
#include <QWidget>

#include <initializer_list>

namespace labparts {

inline QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// The widgets side by side, left-aligned.
inline QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 8)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return box;
}

} // namespace labparts
