// What the invoice workspace's files (the frame, payments, refunds and voids, items and the payer
// split, printing) share.
#pragma once

#include "core/async.h"
#include "core/json.h"
#include "core/money.h"
#include "kit/look.h"

#include <QCoroTask>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace invoiceparts {

// The typed amount as the checks compare it: 0 when it does not read.
inline Money typedMoney(const QString &text) { return Money::parse(text).value_or(Money()); }

inline QLabel *hint(const QString &text, const char *name)
{
    QLabel *label = kitText(text, TextRole::Hint);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

inline QWidget *box(QLayout *layout)
{
    auto *w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

// The reply, or none when the request failed (a closed screen still ends the work).
inline QCoro::Task<std::optional<json::object>> quietly(QObject *context, QCoro::Task<json::object> request)
{
    try {
        auto asking = guarded(context, std::move(request));
        co_return co_await std::move(asking);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The body of a dialog whose fields were built before it opened: the same box on every draw, and
// the dialog's redraw kept in `redraw` the first time it is handed over, for the fields to call.
inline std::function<QWidget *(std::function<void()>)> keepingBody(QPointer<QWidget> keep,
                                                                   std::shared_ptr<std::function<void()>> redraw)
{
    return [keep, redraw](std::function<void()> dialogRedraw) -> QWidget * {
        if (!*redraw)
            *redraw = std::move(dialogRedraw);
        return keep;
    };
}

} // namespace invoiceparts
