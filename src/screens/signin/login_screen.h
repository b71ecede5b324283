// Sign-in: e-mail and password, then, as the backend asks, the 6-digit code, the change of a
// temporary password and the choice of clinic; ends with signedIn.
#pragma once

#include "core/json.h"
#include "core/session.h"
#include "kit/web_kit.h"

#include <QString>
#include <QWidget>

#include <memory>

class AgentClient;

class LoginScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // notice: a message shown above the form (e.g. "Your session has ended. Sign in again." or "Signed out.")
    LoginScreen(DesktopApi *api, AgentClient *agent, QString email = {}, QString notice = {},
                QWidget *parent = nullptr);
    ~LoginScreen() override;

Q_SIGNALS:
    void signedIn(const SignedInSession &session);
    void setUpRequested(); // shown only when the status said the computer is not configured

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> loadStatus();
    QCoro::Task<void> submitPassword();
    QCoro::Task<void> submitCode();
    QCoro::Task<void> submitNewPassword();
    QCoro::Task<void> loadRememberedClinic();
    QCoro::Task<void> submitClinic();
    void acceptSession(const json::object &reply);
    void afterPasswordChange();
    void finish(std::optional<QString> siteId);
    void signOutHere(const QString &message);
    void showStep(int step);
    void setBusy(bool busy);

    struct Private;
    std::unique_ptr<Private> d;
};
