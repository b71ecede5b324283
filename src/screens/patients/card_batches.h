// Long lists of cards in the patient profile: the first cards at once, the rest in batches between
// events, so a history of hundreds shows straight away and the window keeps answering meanwhile.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// Appends make(0) … make(count - 1) to the column's layout; stops when the column is gone (a
// redraw replaced it).
inline void addInBatches(QWidget *column, std::size_t count, std::function<QWidget *(std::size_t)> make,
                         std::size_t batch = 20)
{
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [column, count, make = std::move(make), batch, weak = std::weak_ptr(next)](std::size_t from) {
        auto *layout = static_cast<QVBoxLayout *>(column->layout());
        const std::size_t end = std::min(count, from + batch);
        for (std::size_t i = from; i < end; ++i)
            layout->addWidget(make(i));
        if (end < count)
            if (auto self = weak.lock())
                QTimer::singleShot(0, column, [self, end] { (*self)(end); });
    };
    // A scheduled batch keeps the step alive; it is dropped with the column.
    (*next)(0);
}
