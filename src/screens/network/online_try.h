// The request wrapper of the online pages' bodies: one request, its reply or none, the failure
// put on the page in the page's own words (its message or error line, not a toast), and the page
// handed back to the gate first when the online session has ended.
#pragma once

#include "core/api/api_exception.h"
#include "core/async.h"
#include "kit/web_kit.h"
#include "screens/network/online_gate.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace Online {

// What a page gives the wrapper: its relock (from the gate) and where a failure's text goes.
struct TryHooks
{
    std::function<void()> relock;
    std::function<void(const QString &)> fail;
};

// Awaits `request` for the page `page`. A refusal's message, or any other failure's text, goes to
// `hooks.fail` and the answer is none; REVIEW_LOCKED calls the relock first (which drops the
// page: ScreenClosed then ends the caller quietly). For a write whose answer did not arrive,
// `check.find` reads back whether it was done: done counts as the answer (an empty object),
// otherwise what was found is told through `fail`.
template<typename T>
QCoro::Task<std::optional<T>> tryRequest(QObject *page, QCoro::Task<T> request, TryHooks hooks, WriteCheck check = {})
{
    std::exception_ptr failure;
    try {
        auto waiting = guarded(page, std::move(request));
        co_return co_await std::move(waiting);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    bool uncertain = false;
    bool locked = false;
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        locked = e.code == QStringLiteral("REVIEW_LOCKED");
        text = e.message;
    } catch (const ApiTransportError &e) {
        uncertain = e.uncertain;
        text = _err(failure);
    } catch (...) {
        text = _err(failure);
    }
    if (uncertain && check.find) {
        auto finding = outcome(page, check.find());
        const Outcome<std::optional<bool>> found = co_await std::move(finding);
        const std::optional<bool> saved = found.value.value_or(std::nullopt);
        if (saved && *saved)
            co_return T();
        hooks.fail(uncertainOutcomeText(check, saved, true));
        co_return std::nullopt;
    }
    if (uncertain) {
        hooks.fail(uncertainOutcomeText(check, std::nullopt, false));
        co_return std::nullopt;
    }
    if (locked) {
        QPointer<QObject> alive(page);
        if (hooks.relock)
            hooks.relock();
        if (!alive)
            throw ScreenClosed();
    }
    hooks.fail(clipText(text));
    co_return std::nullopt;
}

} // namespace Online
