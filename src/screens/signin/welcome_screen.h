// The first screen on a computer where nobody has an account yet: what the program is, and two ways
// on: set this computer up (the organisation and its first administrator), or sign in with an
// account that already exists.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

class WelcomeScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // `status`: the reply of GET /api/desktop/status that led here.
    WelcomeScreen(DesktopApi *api, json::object status, QWidget *parent = nullptr);
    ~WelcomeScreen() override;

Q_SIGNALS:
    void setUpDone(const QString &email); // this computer was set up: continue to sign-in with that e-mail
    void signInRequested();               // "I already have an account": go to sign-in

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> submit();
    void setBusy(bool busy);

    struct Private;
    std::unique_ptr<Private> d;
};

// The look the welcome and sign-in screens share: the product's panel on the left, the screen's
// own card centred on the right.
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
