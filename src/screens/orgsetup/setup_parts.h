// The parts the organisation set-up screens share: the page their content stacks in, the icon
// buttons of their rows, a record's id, the redraw their dialogs' fields call, the sites they read
// first, the question asked before a delete and the delete itself, and the write that creates or
// updates a record.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/icons.h"

#include <QCoroTask>

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BusyGuard;
class QIcon;
class QToolButton;
class QVBoxLayout;
class QWidget;
class WebKit;

namespace SetupParts {

// Fills `screen` with the scrolling page and answers the column its drawn content goes in,
// `spacing` pixels between parts, above a stretch.
QVBoxLayout *pageBody(QWidget *screen, int spacing);

// A flat icon button named `name`, `tip` its tool tip and accessible name.
QToolButton *iconButton(Icon icon, const QColor &colour, const QString &tip, const QString &name);
QToolButton *iconButton(const QIcon &icon, const QString &tip, const QString &name);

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

// Reads the organisation's sites into `sites`: true once read; a failed read keeps them as they
// were. Ends with the kit's screen.
QCoro::Task<bool> loadSites(WebKit &kit, Records *sites);

// Asks `text` in a kit dialog with "OK" (before a delete or a removal): true once it was pressed.
// Ends with the kit's screen.
QCoro::Task<bool> confirm(WebKit &kit, QString text);

// Saves a record of `collection` ("/api/departments"): a POST there without an `id`, else a PATCH
// of `collection`/<id>, with `body`, told as `done`; a create runs under `creating` when given (its
// buttons are off meanwhile). True once saved.
QCoro::Task<bool> saveRecord(WebKit &kit, QString collection, std::optional<QString> id, json::object body, QString done,
                             BusyGuard *creating = nullptr);

// Deletes the record `collection`/<id> once `question` was confirmed, told as `done`; true once
// deleted.
QCoro::Task<bool> removeRecord(WebKit &kit, QString question, QString collection, QString id, QString done);

} // namespace SetupParts
