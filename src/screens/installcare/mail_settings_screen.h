// "Email settings": the outgoing mail server the local backend sends the program's e-mails
// through, saved on this computer, and a test of the saved settings. The password is sent only
// when typed and is never shown back; the backend says whether it holds one.
#pragma once

#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class PasswordField;
class QComboBox;
class QVBoxLayout;

class MailSettingsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit MailSettingsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~MailSettingsScreen() override;

    // Whether a message reads as a success (it begins "Saved" or "The mail server accepted").
    static bool isSuccess(const QString &message);

    std::optional<QString> message() const { return m_message; }
    QString port() const { return m_port; }

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    QCoro::Task<void> _test();
    // Runs one action; a failure becomes the message ("This needs an internet connection: "
    // before a NEEDS_INTERNET one).
    QCoro::Task<void> _guard(std::function<QCoro::Task<void>()> action);
    void fillPorts();
    void showMessage();

    TextField *m_host = nullptr;
    TextField *m_user = nullptr;
    PasswordField *m_password = nullptr;
    TextField *m_fromEmail = nullptr;
    TextField *m_fromName = nullptr;
    QComboBox *m_portBox = nullptr;
    QString m_port = QStringLiteral("587");
    bool m_passwordSet = false;
    std::optional<QString> m_message;
    QVBoxLayout *m_messageSlot = nullptr;
    QWidget *m_messageBox = nullptr;
    QWidget *m_passwordHelp = nullptr;
};
