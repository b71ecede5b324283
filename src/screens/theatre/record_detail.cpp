/*
 * Sends a change to an open record and brings the screen up to date after it. sendChange() takes
 * the busy hold, sends, sets the success or error line, redraws, and after a success reads the
 * record again and runs the register's hook. Derived classes draw in rebuild(), using the button
 * and outcome helpers as parts.
 */
#include "screens/theatre/record_detail.h"

#include "kit/look.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

RecordDetail::RecordDetail(DesktopApi *api, json::object record, std::function<void()> back, std::function<QCoro::Task<void>()> changed,
                           QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_record(std::move(record)), m_back(std::move(back)), m_changed(std::move(changed))
{
    m_id = jtext(jf(m_record, "id"));
    // Nothing is drawn here: rebuild() is pure virtual and the derived part does not exist yet, so
    // the derived constructor makes the first call.
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
}

QCoro::Task<std::optional<json::object>> RecordDetail::sendChange(QString method, ApiPath path, json::object body, QString successText)
{
    // Held until the coroutine ends, so the reloads below are covered too; a second change
    // meanwhile returns at once with no reply.
    auto hold = m_sending.tryHold();
    if (!hold)
        co_return std::nullopt;
    auto reply = std::make_shared<json::object>();
    auto failure = std::make_shared<QString>();
    auto tried = guarded(this, attempt(this, [this, method, path, body, reply]() -> QCoro::Task<void> {
        *reply = co_await call(method, path, json::value(body));
    }, [failure](const QString &error) { *failure = error; }));
    if (!co_await std::move(tried)) {
        m_error = *failure;
        m_success.reset();
        rebuild();
        co_return std::nullopt;
    }
    // Drawn before the record is read again, so the success shows without waiting for that read.
    m_success = successText;
    m_error.reset();
    rebuild();
    co_await _load();
    if (m_changed) {
        auto changing = guarded(this, m_changed());
        co_await std::move(changing);
    }
    co_return *reply;
}

QPushButton *RecordDetail::backButton(const QString &label)
{
    QPushButton *back = btn(label, [this] {
        if (m_back)
            m_back();
    });
    back->setObjectName(QStringLiteral("back"));
    return back;
}

QPushButton *RecordDetail::changeButton(QPushButton *button)
{
    // Each rebuild() makes new buttons, so one made in the middle of a change has to start
    // disabled.
    m_sending.add(button);
    if (m_sending.isBusy())
        button->setEnabled(false);
    return button;
}

void RecordDetail::addOutcome(QVBoxLayout *layout) const
{
    if (m_success) {
        QLabel *ok = kitText(*m_success, TextRole::Success);
        ok->setObjectName(QStringLiteral("success"));
        layout->addWidget(ok);
    }
    if (m_error) {
        QLabel *bad = kitText(*m_error, TextRole::Error);
        bad->setObjectName(QStringLiteral("error"));
        layout->addWidget(bad);
    }
}
