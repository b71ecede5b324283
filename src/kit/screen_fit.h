// Keeping windows within the display they open on.
#pragma once

#include <QRect>

class QWidget;

namespace ScreenFit {

// Room left for a window's title bar by a window manager.
constexpr int titleBar = 40;

// Where a window's content may lie on the display `near` is on (or the primary one): the
// available area less a title bar.
QRect room(const QWidget *near);

// Makes a top-level window no larger than the room and centres it on its parent window (or,
// without `centre`, leaves it where it is), moved back inside the room where it would stick out.
void place(QWidget *window, bool centre = true);

} // namespace ScreenFit
