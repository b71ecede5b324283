// The network screens' check after a write whose answer did not arrive: what the write touched is
// read again and asked whether the write is there.
//
//     return Network::readBack<Records>(what, [this] { return readList(); }, judge);
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace Network {

template<typename T>
using Reread = std::function<QCoro::Task<std::optional<T>>()>;
template<typename T>
using Judge = std::function<std::optional<bool>(const T &)>;

namespace detail {

// A coroutine of its own, holding its arguments: the lambdas that start it may be gone by its end.
template<typename T>
QCoro::Task<std::optional<bool>> findAfterReading(Reread<T> read, Judge<T> judge)
{
    auto reading = read();
    const std::optional<T> now = co_await std::move(reading);
    if (!now)
        co_return std::nullopt; // the read failed as well: nothing can be told
    co_return judge(*now);
}

} // namespace detail

// `read` gives what the write touched as it is now (none when it cannot be read; a read that
// throws counts the same); `judge` answers whether the write is in it (none: cannot tell).
template<typename T>
WriteCheck readBack(QString what, Reread<T> read, Judge<T> judge)
{
    return WriteCheck{.what = std::move(what), .notSavedNote = {}, .find = [read = std::move(read), judge = std::move(judge)] {
                          return detail::findAfterReading<T>(read, judge);
                      }};
}

} // namespace Network
