// Every control is named for screen readers by the label the user reads beside it. Once
// installed, a control shown without an accessible name takes the text of the label laid out
// just before it (and that label becomes its buddy, so the label's mnemonic reaches it); a
// button without text takes its tooltip; a text field with neither takes its hint.
#pragma once

#include <QString>

class QWidget;

namespace ControlNames {
// Watches the whole program; more calls do nothing. WebKit's screens install it.
void install();
// Names `control` now when it has no name; the name it has afterwards (may stay empty).
QString nameOf(QWidget *control);
} // namespace ControlNames
