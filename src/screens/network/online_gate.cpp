#include "screens/network/online_gate.h"

#include "core/api/desktop_api.h"
#include "core/common.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

_OnlineGate::_OnlineGate(DesktopApi *api, QString title, MakeBody makeBody, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_makeBody(std::move(makeBody))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_host->setSpacing(0);

    m_checking = centredSpinner();
    m_checking->setObjectName(QStringLiteral("online-checking"));
    m_host->addWidget(m_checking, 1);

    // The password form stays for the gate's life: its fields keep what was typed (and the focus)
    // over every change of step and message.
    m_form = new QWidget;
    QVBoxLayout *page = scrollingPage(m_form);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(kitText(title, TextRole::CardTitle));
    QLabel *intro = kitText(QStringLiteral("These records are kept online. Enter your online password to open them. It is used "
                                           "once to open a 20 minute online session and is not saved."),
                            TextRole::Hint);
    intro->setWordWrap(true);
    column->addWidget(intro);
    m_messageBar = messageBar(std::nullopt);
    m_messageBar->setObjectName(QStringLiteral("online-message"));
    column->addWidget(m_messageBar);
    m_password = new PasswordField(QString());
    m_password->setObjectName(QStringLiteral("online-password"));
    m_password->setFixedWidth(320);
    m_passwordRow = KitLayout::labelled(*this, QStringLiteral("Online password"), m_password);
    column->addWidget(m_passwordRow);
    m_code = tf({.width = 320});
    m_code->setObjectName(QStringLiteral("online-code"));
    m_codeRow = KitLayout::labelled(*this, QStringLiteral("6-digit code"), m_code);
    column->addWidget(m_codeRow);
    m_open = btn(QStringLiteral("Open"), [this] { spawn(this, _unlock()); }, {.primary = true});
    m_open->setObjectName(QStringLiteral("online-open"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_open);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_password, &PasswordField::submitted, this, [this] { spawn(this, _unlock()); });
    connect(m_code, &TextField::submitted, this, [this] { spawn(this, _unlock()); });
    page->addWidget(webCard(content, 24));
    page->addStretch(1);
    m_host->addWidget(m_form, 1);

    render();
    spawn(this, _state());
}

_OnlineGate::~_OnlineGate() = default;

QCoro::Task<void> _OnlineGate::_state()
{
    try {
        auto asking = guarded(this, api()->reviewState());
        const json::object reply = co_await std::move(asking);
        // Only the JSON value true opens the body: "true", 1 or a missing key do not.
        m_unlocked = J(reply)["unlocked"].flag();
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        m_unlocked = false;
        m_message = Online::_err(std::current_exception());
    }
    if (*m_unlocked)
        showBody();
    render();
    Q_EMIT settled();
}

QCoro::Task<void> _OnlineGate::_unlock()
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_message.reset();
    render();
    // The password as typed, blanks and all; the code without the blanks around it. Neither is
    // kept past this request.
    std::optional<QString> password, ticket, code;
    if (m_ticket) {
        ticket = *m_ticket;
        code = m_code->text().trimmed();
    } else {
        password = m_password->text();
    }
    json::object reply;
    bool answered = false;
    try {
        auto sending = guarded(this, api()->reviewUnlock(std::move(password), std::move(ticket), std::move(code)));
        reply = co_await std::move(sending);
        answered = true;
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // Refused or unreachable: what was typed and the step stay, for another try.
        m_message = Online::_err(std::current_exception());
    }
    if (answered) {
        m_password->setText(QString());
        m_code->setText(QString());
        const J answer(reply);
        if (answer["mfaRequired"].flag()) {
            m_ticket = answer["mfaTicket"].str();
            if (answer["message"].has())
                m_message = answer["message"].str();
        } else {
            m_unlocked = true;
            m_ticket.reset();
            showBody();
        }
    }
    m_busy = false;
    render();
    if (m_unlocked != true && m_ticket)
        m_code->lineEdit()->setFocus(); // the code step: straight into the code
    Q_EMIT settled();
}

void _OnlineGate::_relock()
{
    // Only an open gate locks: a second relock (another request of the same body) must not empty
    // what the user has begun typing into the form.
    if (m_unlocked != true)
        return;
    m_unlocked = false;
    m_ticket.reset();
    m_message.reset();
    m_password->setText(QString());
    m_code->setText(QString());
    if (m_body) {
        // The relock comes from inside one of the body's own requests: hide it now, delete it
        // once that request has unwound.
        m_host->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    render();
}

void _OnlineGate::showBody()
{
    if (m_body)
        return;
    QPointer<_OnlineGate> gate(this);
    m_body = m_makeBody([gate] {
        if (gate)
            gate->_relock();
    });
    m_host->addWidget(m_body, 1);
}

void _OnlineGate::render()
{
    m_checking->setVisible(!m_unlocked.has_value());
    m_form->setVisible(m_unlocked == false);
    if (m_body)
        m_body->setVisible(m_unlocked == true);
    m_messageBar->setMessage(m_message);
    m_passwordRow->setVisible(!m_ticket);
    m_codeRow->setVisible(m_ticket.has_value());
    m_open->setEnabled(!m_busy);
}

// ---- The pages' text helpers -------------------------------------------------------------------

namespace Online {

QString _day(const std::optional<QString> &value)
{
    const QString text = value.value_or(QString());
    if (text.size() >= 10)
        return text.left(10);
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString _day(const J &value)
{
    return _day(value.has() ? std::optional<QString>(value.str()) : std::nullopt);
}

QString _cap(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString _err(const QString &text)
{
    QString out = text;
    const qsizetype at = out.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        out.remove(at, 11);
    return out;
}

QString _err(const std::exception_ptr &failure)
{
    // failureText keeps a backend refusal's message as it is and takes the first "Exception: "
    // out of any other failure's text.
    return failureText(failure);
}

} // namespace Online
