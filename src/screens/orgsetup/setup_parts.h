// The parts the organisation set-up screens share: the page their content stacks in, the icon
// buttons of their rows, a record's id, and the redraw their dialogs' fields call.
#pragma once

#include "core/json.h"
#include "kit/icons.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

class QToolButton;
class QVBoxLayout;
class QWidget;

namespace SetupParts {

// Fills `screen` with the scrolling page and answers the column its drawn content goes in,
// `spacing` pixels between parts, above a stretch.
QVBoxLayout *pageBody(QWidget *screen, int spacing);

// A flat icon button named `name`, `tip` its tool tip and accessible name.
QToolButton *iconButton(Icon icon, const QColor &colour, const QString &tip, const QString &name);

// The record's "id" as text.
QString idOf(const json::object &record);

// A dialog body's redraw, callable from the fields' signals once the dialog has handed it over
// (it does nothing before).
struct Redraw
{
    std::shared_ptr<std::function<void()>> fn = std::make_shared<std::function<void()>>();
    void operator()() const
    {
        if (*fn)
            (*fn)();
    }
};

} // namespace SetupParts
