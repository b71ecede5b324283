// Backups: an encrypted copy of this computer's records to a file, a check that a file is intact,
// a restore from one, and automatic backups into a folder. The agent does the work; the page gives
// it the passphrase typed here (never stored) and the paths picked in the system's dialogs.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

class AgentClient;
class PasswordField;
class QVBoxLayout;

class BackupScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit BackupScreen(AgentClient *agent, QWidget *parent = nullptr);
    ~BackupScreen() override;

    // The file name a new backup is offered under, with that day's date.
    static QString proposedName(const QDate &day);

    bool isBusy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    PasswordField *passphraseField() const { return m_passphrase; }

private:
    QCoro::Task<void> _loadAuto();
    // Runs one agent action under the busy flag; the text it answers, or the failure's, becomes
    // the message. With `needPass`, a passphrase shorter than 10 characters stops it first.
    QCoro::Task<void> _do(std::function<QCoro::Task<QString>()> action, bool needPass = true);
    QCoro::Task<void> _backup();
    QCoro::Task<void> _verify();
    QCoro::Task<void> _restore();
    QCoro::Task<void> _chooseFolder();
    QCoro::Task<void> _stopAuto();
    void redraw();
    QWidget *recoveryBox(const QString &passphrase);

    AgentClient *m_agent;
    PasswordField *m_passphrase = nullptr;
    std::optional<QString> m_message;
    bool m_busy = false;
    json::object m_status;
    QVBoxLayout *m_body = nullptr;
};
