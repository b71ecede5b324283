// What a register screen (mortuary, physiotherapy) hands the record detail it opens in its place:
// `back` closes the detail and shows the register again, `changed` reloads the register after the
// detail wrote. Both do nothing once the screen is gone, since the detail may outlive it.
#pragma once

#include <QCoroTask>
#include <QPointer>

#include <functional>

struct DetailHooks
{
    std::function<void()> back;
    std::function<QCoro::Task<void>()> changed;
};

template <class Screen>
DetailHooks detailHooks(Screen *screen, void (Screen::*close)(), QCoro::Task<void> (Screen::*reload)())
{
    const QPointer<Screen> self(screen);
    return {[self, close] {
                if (Screen *alive = self.data())
                    (alive->*close)();
            },
            [self, reload]() -> QCoro::Task<void> {
                if (Screen *alive = self.data())
                    co_await (alive->*reload)();
            }};
}
