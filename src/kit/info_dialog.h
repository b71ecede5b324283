// A read-only dialog ("Close") whose body is built again on its redraw, so what changes inside it
// (a picked date, a message after a press) shows at once, and which the body may close itself.
// WebKit::info builds its body once.
#pragma once

#include "kit/web_kit.h"

using InfoBody = std::function<QWidget *(std::function<void()> redraw, std::function<void()> close)>;

// Completes when the dialog has closed; `width` as a kit dialog's.
QCoro::Task<void> redrawnInfo(WebKit &kit, QString title, InfoBody body, int width);

// The buttons that stand before "Close", built again at every redraw with the body (which ones
// show and whether they can be pressed follow what the body holds). Made with the kit's btn().
using InfoButtons = std::function<QList<QPushButton *>(std::function<void()> redraw, std::function<void()> close)>;
QCoro::Task<void> redrawnInfo(WebKit &kit, QString title, InfoBody body, int width, InfoButtons buttons);
