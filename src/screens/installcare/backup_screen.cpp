/*
 * Creates, checks and restores backups through the agent, and turns the automatic schedule on and
 * off. The actions that need a path ask for it first, then all of them hand their agent calls to
 * _do(), which checks the passphrase where one is needed, marks the screen busy and turns the
 * result or the failure into m_message. redraw() rebuilds what lies below the passphrase field
 * from m_status, m_busy and m_message, so a change to any of these has to be followed by a redraw
 * to be seen.
 */
#include "screens/installcare/backup_screen.h"

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "core/common.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/keep_focus.h"
#include "screens/installcare/installcare_parts.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// passphraseMessage() spells this number out in its text, so the two have to change together.
constexpr int kMinPassphrase = 10;

QString passphraseMessage() { return QStringLiteral("Use a passphrase of at least 10 characters."); }

// A dialog answer: the path chosen, or none when it was cancelled.
std::optional<QString> chosen(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

BackupScreen::BackupScreen(AgentClient *agent, QWidget *parent) : QWidget(parent), WebKit(this, nullptr), m_agent(agent)
{
    setObjectName(QStringLiteral("backupScreen"));
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Backups")));
    QLabel *intro = kitText(QStringLiteral("Backups are encrypted with a passphrase you choose."), TextRole::Body);
    page->addWidget(intro);
    // Kept across redraws: what is typed stays, and it is never written anywhere.
    m_passphrase = new PasswordField(QStringLiteral("Backup passphrase"));
    m_passphrase->setObjectName(QStringLiteral("passphrase"));
    m_passphrase->setMaximumWidth(420);
    page->addWidget(m_passphrase);
    m_body = new QVBoxLayout;
    m_body->setSpacing(14);
    page->addLayout(m_body);
    page->addStretch(1);
    redraw();
    // The page has been drawn from an empty status by now; this fills in the real one when the
    // agent answers.
    spawn(this, _loadAuto());
}

BackupScreen::~BackupScreen() = default;

// The name varies by day alone, so two backups made on one day are proposed under the same name.
// Year first keeps the names in date order when sorted.
QString BackupScreen::proposedName(const QDate &day)
{
    return QStringLiteral("veltora-backup-%1.vtbk").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

QCoro::Task<void> BackupScreen::_loadAuto()
{
    if (!m_agent)
        co_return;
    try {
        json::object status = co_await guarded(this, m_agent->backupStatus());
        // Reached only when the read succeeded, so a failure leaves m_status as it was.
        m_status = std::move(status);
        redraw();
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // A status that cannot be read leaves the page in its "Off" state.
    }
}

// `action` has to be taken by value. A lambda coroutine finds its captures in the lambda object,
// not in its own frame, and the copy held here keeps `this` and the path alive until the action
// has finished.
QCoro::Task<void> BackupScreen::_do(std::function<QCoro::Task<QString>()> action, bool needPass)
{
    // Nine characters are refused and ten pass. A refusal returns before m_busy is set and before
    // the action starts, so nothing reaches the agent. The actions read the field again as they
    // start, with no wait in between, so the text they send is the text counted here.
    if (needPass && characterCount(m_passphrase->text()) < kMinPassphrase) {
        m_message = passphraseMessage();
        redraw();
        co_return;
    }
    m_busy = true;
    m_message.reset();
    // Has to come before the wait: this is what disables the buttons, shows the progress bar and
    // takes away the message of an earlier action.
    redraw();
    try {
        QString done = co_await action();
        m_message = std::move(done);
    } catch (const ScreenClosed &) {
        // Leaves at once, because the lines after the catch blocks write members and rebuild
        // widgets of a screen that is closed.
        throw;
    } catch (const AgentFailure &e) {
        // The agent's own message is shown as it came; this catch has to stand before the
        // catch-all, which words the failure through failureText().
        m_message = e.message;
    } catch (...) {
        // An agent that stopped, a deadline reached: said here too, and the buttons come back.
        m_message = failureText(std::current_exception());
    }
    // Success and reported failures both come here. The flag has to fall before redraw(), which
    // creates the buttons enabled or disabled by it.
    m_busy = false;
    redraw();
}

QCoro::Task<void> BackupScreen::_backup()
{
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker || !m_agent)
        co_return;
    const QString proposed = QDir(WebKit::downloadsDir()).filePath(proposedName(QDate::currentDate()));
    // Cancelling returns before _do(), so the page and its last message stay as they are. The
    // passphrase is looked at after the dialog, inside _do().
    const std::optional<QString> path = chosen(co_await guarded(this, picker->saveFile(this, QStringLiteral("Save backup"), proposed)));
    if (!path)
        co_return;
    co_await _do([this, file = *path]() -> QCoro::Task<QString> {
        const json::object reply = co_await guarded(this, m_agent->backup(file, m_passphrase->text()));
        co_return QStringLiteral("Backup saved (%1 bytes). Keep it, and the passphrase, somewhere safe and away from this computer.")
            .arg(J(reply)["bytes"].str());
    });
}

QCoro::Task<void> BackupScreen::_verify()
{
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker || !m_agent)
        co_return;
    const std::optional<QString> path = chosen(co_await guarded(this, picker->openFile(this, QStringLiteral("Check a backup file"), {})));
    if (!path)
        co_return;
    co_await _do([this, file = *path]() -> QCoro::Task<QString> {
        const json::object reply = co_await guarded(this, m_agent->verifyBackup(file, m_passphrase->text()));
        // Both values go into one arg() call, which fills the places in a single pass, so a "%"
        // and digit inside the first value is not mistaken for a place to fill.
        co_return QStringLiteral("This backup is intact and can be restored. Made %1, %2 document(s). Nothing was changed.")
            .arg(J(reply)["createdAt"].str(), J(reply)["documents"].str());
    });
}

QCoro::Task<void> BackupScreen::_restore()
{
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker || !m_agent)
        co_return;
    const std::optional<QString> path = chosen(co_await guarded(this, picker->openFile(this, QStringLiteral("Restore from backup"), {})));
    if (!path)
        co_return;
    // The second of two questions: a path first, then this confirmation. Declining either one
    // returns before the agent is asked to restore anything.
    const bool go = co_await guarded(this, ask(QStringLiteral("Replace current records?"), [](std::function<void()>) -> QWidget * {
        QLabel *text = kitText(QStringLiteral("The records on this computer will be replaced by the backup. "
                                              "The current records are kept aside, not deleted."),
                               TextRole::Body);
        text->setWordWrap(true);
        return text;
    }, QStringLiteral("Restore"), DialogOptions{.destructive = true}));
    if (!go)
        co_return;
    co_await _do([this, file = *path]() -> QCoro::Task<QString> {
        co_await guarded(this, m_agent->restore(file, m_passphrase->text()));
        co_return QStringLiteral("Restored. Sign in again to continue.");
    });
}

QCoro::Task<void> BackupScreen::_chooseFolder()
{
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker || !m_agent)
        co_return;
    const std::optional<QString> folder = chosen(co_await guarded(this, picker->chooseDirectory(this, QStringLiteral("Choose a backup folder"))));
    if (!folder)
        co_return;
    co_await _do([this, dir = *folder]() -> QCoro::Task<QString> {
        json::object scheduled = co_await guarded(this, m_agent->setBackupSchedule(dir, m_passphrase->text(), 24, 14));
        m_status = std::move(scheduled);
        // The schedule is in force before the first backup runs, so the page shows it while that
        // backup is under way. If backupNow() then throws, m_status still holds the schedule.
        // m_busy is still set, so the buttons drawn here stay disabled.
        redraw();
        json::object first = co_await guarded(this, m_agent->backupNow());
        m_status = std::move(first);
        // Made after the assignment so that it reads the new status. A backup can fail without an
        // exception: the reply then carries "lastError", and the message says that the schedule is
        // on all the same.
        const J s(m_status);
        if (!s["lastError"].has())
            co_return QStringLiteral("Automatic backups are on. The first backup has been saved.");
        co_return QStringLiteral("Automatic backups are on, but the first backup failed: ") + s["lastError"].str();
    });
}

QCoro::Task<void> BackupScreen::_stopAuto()
{
    if (!m_agent)
        co_return;
    // Passes false for `needPass`, as no passphrase is sent; an empty field does not keep anyone
    // from turning the schedule off.
    co_await _do([this]() -> QCoro::Task<QString> {
        json::object off = co_await guarded(this, m_agent->stopBackupSchedule());
        m_status = std::move(off);
        co_return QStringLiteral("Automatic backups are off.");
    }, false);
}

QWidget *BackupScreen::recoveryBox(const QString &passphrase)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(kitText(QStringLiteral("Backups were switched on automatically."), TextRole::ListTitle));
    QLabel *why = kitText(QStringLiteral("Write down this recovery passphrase and keep it away from this computer. "
                                         "Without it a backup cannot be opened after a computer failure."),
                          TextRole::Body);
    why->setWordWrap(true);
    column->addWidget(why);
    QLabel *secret = kitText(passphrase, TextRole::NameTitle);
    secret->setObjectName(QStringLiteral("recovery-passphrase"));
    secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont wide = secret->font();
    wide.setBold(true);
    // Bold type and 3 pixels between letters make the passphrase easier to copy by hand without
    // losing a character.
    wide.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    secret->setFont(wide);
    column->addWidget(secret);
    auto *row = new QHBoxLayout;
    // The click reads m_status at that moment, not the `passphrase` drawn in the box. The two
    // agree as long as a redraw follows whenever m_status is replaced.
    QPushButton *use = btn(QStringLiteral("Use it for the buttons above"), [this] {
        m_passphrase->setText(J(m_status)["recoveryPassphrase"].str());
    });
    use->setObjectName(QStringLiteral("useRecovery"));
    use->setFlat(true);
    row->addWidget(use);
    row->addStretch(1);
    column->addLayout(row);
    QFrame *box = webCard(content, 16);
    tintCard(box, KitColors::Tones::recoveryBox);
    box->setObjectName(QStringLiteral("recoveryBox"));
    return box;
}

void BackupScreen::redraw()
{
    // Stays alive to the end of the function, so its destructor runs when the old widgets have
    // been taken out and the new ones are in place.
    const KeepFocus keep(this);
    InstallCare::emptyLayout(m_body);
    const J s(m_status);
    // Turns a member coroutine into a click handler. `what` is captured by value because the
    // handler outlives this call, and the coroutine is not started until the click.
    const auto start = [this](QCoro::Task<void> (BackupScreen::*what)()) {
        return [this, what] { spawn(this, (this->*what)()); };
    };
    const auto row = [](const QList<QWidget *> &widgets) {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        for (QWidget *w : widgets)
            layout->addWidget(w);
        layout->addStretch(1);
        return box;
    };
    QPushButton *create = btn(QStringLiteral("Create backup"), start(&BackupScreen::_backup), BtnOptions{.primary = true});
    create->setObjectName(QStringLiteral("createBackup"));
    QPushButton *restore = btn(QStringLiteral("Restore from backup"), start(&BackupScreen::_restore));
    restore->setObjectName(QStringLiteral("restoreBackup"));
    QPushButton *check = btn(QStringLiteral("Check a backup file"), start(&BackupScreen::_verify));
    check->setObjectName(QStringLiteral("checkBackup"));
    // The buttons are new on each redraw, so their enabled state has to be set again from m_busy
    // here, as it is for the folder and "Turn off" buttons below.
    for (QPushButton *b : {create, restore, check})
        b->setEnabled(!m_busy);
    m_body->addWidget(row({create, restore, check}));

    m_body->addWidget(kitText(QStringLiteral("Automatic backups"), TextRole::CardTitle));
    const bool configured = s["configured"].flag();
    // All four values go into one arg() call, so a folder whose name contains "%3" is shown as it
    // is; chained calls would fill that in too. A schedule that has not yet succeeded reads "none
    // yet".
    QLabel *line = kitText(configured ? QStringLiteral("On: every %1 hours to %2, keeping the newest %3. Last successful backup: %4.")
                                            .arg(s["intervalHours"].str(), clipText(s["folder"].str(), 500), s["keep"].str(),
                                                 s["lastSuccessAt"].has() ? s["lastSuccessAt"].str() : QStringLiteral("none yet"))
                                      : QStringLiteral("Off. Enter a passphrase above, then choose a folder. Keep the passphrase safe: "
                                                       "it is needed to restore after a computer failure."),
                           TextRole::Body);
    line->setObjectName(QStringLiteral("autoStatus"));
    line->setWordWrap(true);
    m_body->addWidget(line);
    // Both are needed: a schedule set up with the user's own passphrase has no generated one to
    // write down, and a status without the passphrase leaves nothing to show.
    if (s["automatic"].flag() && s["recoveryPassphrase"].has())
        m_body->addWidget(recoveryBox(s["recoveryPassphrase"].str()));
    QPushButton *folder = btn(configured ? QStringLiteral("Change folder") : QStringLiteral("Turn on automatic backups"),
                              start(&BackupScreen::_chooseFolder), BtnOptions{.primary = true});
    folder->setObjectName(QStringLiteral("chooseFolder"));
    folder->setEnabled(!m_busy);
    QList<QWidget *> autoButtons{folder};
    if (configured) {
        QPushButton *off = btn(QStringLiteral("Turn off"), start(&BackupScreen::_stopAuto));
        off->setObjectName(QStringLiteral("turnOff"));
        off->setEnabled(!m_busy);
        autoButtons << off;
    }
    m_body->addWidget(row(autoButtons));
    if (m_busy) {
        QProgressBar *bar = thinProgress(0);
        bar->setObjectName(QStringLiteral("busyBar"));
        m_body->addWidget(bar);
    }
    if (m_message) {
        // Failure texts can be of any length, so they are cut to kShownTextChars and wrapped; the
        // mouse can select the text to pass it on.
        QLabel *text = kitText(clipText(*m_message, kShownTextChars), TextRole::Body);
        text->setObjectName(QStringLiteral("backupMessage"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_body->addWidget(text);
    }
}
