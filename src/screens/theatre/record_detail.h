// The base of a register's record detail (a mortuary body, a physiotherapy referral), opened in
// the register's place: the record read again, the register's back and changed hooks (from
// detail_hooks.h), the success and error lines under the head, and one change at a time.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

class RecordDetail : public QWidget, public WebKit
{
    Q_OBJECT
public:
    const std::optional<QString> &success() const { return m_success; }
    const std::optional<QString> &error() const { return m_error; }

    // Reads the record again and draws it.
    virtual QCoro::Task<void> _load() = 0;
    // One change to the record, nothing sent while another runs: the success line, the record
    // read again and the register's reload; or the failure in the error line. The reply, or none.
    QCoro::Task<std::optional<json::object>> sendChange(QString method, ApiPath path, json::object body, QString successText);

protected:
    RecordDetail(DesktopApi *api, json::object record, std::function<void()> back, std::function<QCoro::Task<void>()> changed,
                 QWidget *parent);
    virtual void rebuild() = 0;
    // The head's button that closes the detail and shows the register again.
    QPushButton *backButton(const QString &label);
    // A button that starts a change: disabled while a change is sent.
    QPushButton *changeButton(QPushButton *button);
    // The success and the error line under the head, those there are.
    void addOutcome(QVBoxLayout *layout) const;

    json::object m_record;
    QString m_id;
    std::optional<QString> m_success;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    BusyGuard m_sending;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;

private:
    std::function<void()> m_back;
    std::function<QCoro::Task<void>()> m_changed;
};
