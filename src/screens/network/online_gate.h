// The frame of the pages whose records the online service keeps (agreements, the hospital's
// verification, a practitioner's network profile). The backend serves them only inside an online
// session the user opens with the online account's password (and a 6-digit code when the account
// asks for one); the gate asks whether one is open, shows the password form while none is, opens
// it, then shows the page's body. A body request refused with REVIEW_LOCKED calls the relock the
// gate handed to the body, which drops the body and shows the password form again.
//
// Also the small text helpers the three pages share: `_day`, `_cap`, `_err`.
#pragma once

#include "core/json_view.h"
#include "kit/web_kit.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class MessageBar;
class QPushButton;
class QVBoxLayout;

class _OnlineGate : public QWidget, public WebKit
{
    Q_OBJECT
public:
    // Called by the body when one of its requests fails with REVIEW_LOCKED.
    using Relock = std::function<void()>;
    // Builds the page's body for a relock; a fresh body after every unlock.
    using MakeBody = std::function<QWidget *(Relock relock)>;

    _OnlineGate(DesktopApi *api, QString title, MakeBody makeBody, QWidget *parent = nullptr);
    ~_OnlineGate() override;

    // ---- State, as shown ------------------------------------------------------------------
    // None until the first answer of the session state.
    const std::optional<bool> &_unlocked() const { return m_unlocked; }
    bool _busy() const { return m_busy; }
    const std::optional<QString> &_message() const { return m_message; }
    const std::optional<QString> &_mfaTicket() const { return m_ticket; }
    // The body shown now; null while the gate is locked or checking.
    QWidget *_body() const { return m_body; }
    PasswordField *passwordField() const { return m_password; }
    TextField *codeField() const { return m_code; }

    // ---- Actions ---------------------------------------------------------------------------
    // Asks the backend whether a session is open (started when the gate is built).
    QCoro::Task<void> _state();
    // Sends the password, or the code on the second step. Does nothing while one is on its way:
    // a second send with a ticket the first one spends would put a refusal over the success.
    QCoro::Task<void> _unlock();
    // The relock a body is handed: the password form again, empty, without a message.
    void _relock();

Q_SIGNALS:
    void settled(); // a state answer or an unlock has ended and the gate shows its outcome

private:
    void render();
    void showBody();

    MakeBody m_makeBody;
    std::optional<bool> m_unlocked;
    bool m_busy = false;
    std::optional<QString> m_message;
    std::optional<QString> m_ticket;

    QVBoxLayout *m_host;
    QWidget *m_checking;
    QWidget *m_form;
    MessageBar *m_messageBar;
    PasswordField *m_password;
    TextField *m_code;
    QWidget *m_passwordRow;
    QWidget *m_codeRow;
    QPushButton *m_open;
    QWidget *m_body = nullptr;
};

namespace Online {

// The value's text: the first 10 characters of a text of 10 or more (the date of an ISO
// date-time), "-" for an empty text or none, any other text whole.
QString _day(const std::optional<QString> &value);
// The same for a reply's value: absent and null read as none, other values as their text.
QString _day(const J &value);
// The first character upper-cased, the rest as it is.
QString _cap(const QString &text);
// The text with its first "Exception: " removed.
QString _err(const QString &text);
// The failure's text for a page's message line: a backend refusal's message, else its text
// with its first "Exception: " removed.
QString _err(const std::exception_ptr &failure);

} // namespace Online
