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
