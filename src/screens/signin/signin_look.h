// The look the welcome and sign-in screens share: the product's panel on the left (its mark, the
// online state and version), the screen's own card centred on the right, tinted notes, and the
// checks of an e-mail and a password both screens make.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QString>

class QLabel;
class QWidget;

namespace SignInLook {
// The page: the product panel (with the online state and version from the status reply, when
// known) beside `content`, which scrolls when the window is short.
QWidget *page(QWidget *content, const json::object &status = {});
// Updates the online state and version a page shows once the status reply arrives.
void setStatus(QWidget *page, const json::object &status);
// A tinted note: "info" (blue), "success" (green) or "warning" (amber). Hidden while empty.
QLabel *note(const QString &kind, const QString &text = {});
void setNote(QLabel *note, const QString &text);
// Whether the text has the form name@domain.tld without blanks, at most 254 characters.
bool looksLikeEmail(const QString &email);
// The number of characters in a password as the backend counts them (composed accents as one).
qsizetype passwordLength(const QString &password);
// A one-line field's options with only a hint; a filled blue button's options.
inline WebKit::TfOptions hinted(const QString &hint)
{
    WebKit::TfOptions options;
    options.hint = hint;
    return options;
}
inline WebKit::BtnOptions primaryLook()
{
    WebKit::BtnOptions options;
    options.primary = true;
    return options;
}
} // namespace SignInLook
