/*
 * Works out the space a window's content may fill on its display, then shrinks and moves the
 * window so that it fits there.
 */
#include "kit/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ScreenFit {

QRect room(const QWidget *near)
{
    const QScreen *where = near ? near->screen() : nullptr;
    if (!where)
        where = QGuiApplication::primaryScreen();
    const QRect area = where ? where->availableGeometry() : QRect(0, 0, 1280, 800);
    return area.adjusted(0, titleBar, 0, 0);
}

void place(QWidget *window, bool centre)
{
    if (!window)
        return;
    QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect space = room(parent ? parent : window);
    const QSize size = window->size().boundedTo(space.size());
    if (size != window->size())
        window->resize(size);
    const QRect anchor = parent && parent->isVisible() ? parent->geometry() : space;
    QPoint at = centre ? anchor.center() - QPoint(size.width() / 2, size.height() / 2) : window->geometry().topLeft();
    // right() is the last pixel inside, hence the + 1: in a space 1280 wide from 0, a window 500
    // wide may start at 780 at most. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), space.left(), std::max(space.left(), space.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), space.top(), std::max(space.top(), space.bottom() + 1 - size.height())));
    // The window's content goes there; its frame (when a window manager draws one) sits above.
    window->move(at - (window->geometry().topLeft() - window->frameGeometry().topLeft()));
}

} // namespace ScreenFit
