// A search box's search that calls through the screen that opened its dialog. The dialog can
// outlive that screen (the screen is closed under it, the session ends): once the screen is gone
// the search offers nothing and never touches it, and a reply that arrives after it went is
// dropped, since the whole search is awaited guarded on the screen.
//
//     auto *box = new SearchBox(searchThrough(this, [](WardScreen *screen, QString text) -> QCoro::Task<Records> {
//         auto read = screen->call(QStringLiteral("GET"), ApiPath("/api/patients"), Query{{QStringLiteral("q"), text}});
//         co_return rows(co_await std::move(read));
//     }), options);
//
// `ask(screen, text)` gives a QCoro::Task<Records>, or a QCoro::Task<std::optional<Records>> whose
// std::nullopt stands for a failed search (the box keeps or clears its offers as its options say).
// `ask` is kept, captures and all, until its search ends; the screen it is handed is sure to be
// there only until its first await.
#pragma once

#include "core/async.h"
#include "kit/search_box.h"

#include <QPointer>

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace screen_search_detail {

template<typename T>
struct IsOptional : std::false_type
{};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template<typename Screen, typename Ask>
QCoro::Task<Records> through(QPointer<Screen> screen, Ask ask, QString text)
{
    if (!screen)
        co_return Records();
    auto asking = guarded(screen.data(), ask(screen.data(), std::move(text)));
    auto found = co_await std::move(asking);
    if constexpr (IsOptional<decltype(found)>::value) {
        if (!found)
            throw std::runtime_error("search failed");
        co_return std::move(*found);
    } else {
        co_return found;
    }
}

} // namespace screen_search_detail

template<typename Screen, typename Ask>
SearchBox::Search searchThrough(Screen *screen, Ask ask)
{
    return [screen = QPointer<Screen>(screen), ask = std::move(ask)](QString text) {
        return screen_search_detail::through(screen, ask, std::move(text));
    };
}
