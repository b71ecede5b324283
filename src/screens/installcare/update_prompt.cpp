/*
 * Offers a software update when the agent reports one, and takes the user through download and
 * install. promptForUpdateOnOpen() reads the status and opens an UpdateDialog on it. The dialog
 * keeps the latest status in m_s, and render() rebuilds title, body and buttons from that, m_busy
 * and m_error, so each step sets those fields first and renders afterwards. While a download call
 * is pending, a timer runs _refresh() to bring in its progress.
 */
#include "screens/installcare/update_prompt.h"

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "core/async.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "screens/installcare/installcare_parts.h"
#include "screens/installcare/update_screen.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Pause between two progress reads; the timer runs during a download and is stopped after it.
constexpr int kPollMs = 1000;

using InstallCare::line;

} // namespace

QCoro::Task<void> promptForUpdateOnOpen(QWidget *context, AgentClient *agent)
{
    if (!agent)
        co_return;
    // The widget may be destroyed during the waits below. QPointer then turns null, which is
    // tested before it becomes the dialog's parent.
    QPointer<QWidget> place(context);
    json::object s;
    try {
        s = co_await agent->updateStatus();
        const J status(s);
        // A fresh check is requested when the status holds no offer yet and autoCheck is not
        // false; an offer already known is shown without one.
        if (!status["available"].isObject() && !status["settings"]["autoCheck"].isFalse())
            s = co_await agent->updateCheck();
    } catch (...) {
        co_return; // no dialog and no message
    }
    if (!J(s)["available"].isObject() || !place)
        co_return;
    auto *dialog = new UpdateDialog(place, agent, std::move(s));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Pending<int> closed;
    // Connected before open(), so the result cannot be missed. open() returns at once; the wait on
    // `closed` is what keeps this coroutine going until the dialog finishes.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed](int result) mutable { closed.resolve(result); });
    dialog->open();
    co_await closed;
}

UpdateDialog::UpdateDialog(QWidget *parent, AgentClient *agent, json::object status)
    : HeldDialog(parent, QString()), m_agent(agent), m_s(std::move(status)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("updateDialog"));
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, [this] { spawn(this, _refresh()); });
    render();
}

UpdateDialog::~UpdateDialog() = default;

// Size as a suffix for the version line, in units of 1024 × 1024 bytes rounded to the nearest:
// 73400320 gives " • 70 MB". The separator is part of it, so an offer without a numeric size
// leaves the line whole.
QString UpdateDialog::sizeText(const json::object &available)
{
    const J size = J(available)["sizeBytes"];
    if (!size.isNumber())
        return QString();
    return QStringLiteral(" • %1 MB").arg(qint64(std::llround(size.num() / 1048576.0)));
}

QCoro::Task<void> UpdateDialog::_refresh()
{
    try {
        // The reply lands in a local first, so m_s changes after a successful read and otherwise
        // keeps the last good status.
        json::object s = co_await guarded(this, m_agent->updateStatus());
        m_s = std::move(s);
        render();
    } catch (const ScreenClosed &) {
        // Passed on, so that the catch-all below does not swallow it as a failed refresh.
        throw;
    } catch (...) {
        // A failed refresh changes nothing.
    }
}

QCoro::Task<void> UpdateDialog::_download()
{
    // Set before render(), which then shows the progress bar and disables the buttons; the error
    // of an earlier try goes at the same time.
    m_busy = true;
    m_error.reset();
    render();
    m_timer->start();
    try {
        json::object s = co_await guarded(this, m_agent->updateDownload());
        m_s = std::move(s);
    } catch (const ScreenClosed &) {
        // Caught here, it would let the steps below work on a dialog that has closed.
        throw;
    } catch (const AgentFailure &e) {
        m_error = e.message;
    } catch (...) {
        // An agent out of reach or out of time: told here too, and the button comes back.
        m_error = failureText(std::current_exception());
    }
    // Reached after success and failure alike. m_busy must be cleared before render(), or the
    // buttons would stay disabled.
    m_timer->stop();
    m_busy = false;
    render();
    // One last read, since the final poll may be up to a second old; if it fails, the screen stays
    // as just drawn.
    co_await _refresh();
}

QCoro::Task<void> UpdateDialog::install()
{
    QPointer<UpdateDialog> self(this);
    co_await installUpdateAndExit(m_agent, this);
    // The dialog may be gone once the install call returns. If it is still there, the hold that
    // render() puts on a required update is lifted before closing; done() emits finished, which
    // also releases promptForUpdateOnOpen().
    if (self) {
        setDismissable(true);
        done(QDialog::Rejected);
    }
}

void UpdateDialog::render()
{
    const J s(m_s);
    const J offer = s["available"];
    // Each render adds its buttons anew, so the former ones go first.
    clearButtons();
    // Also reached when a later status no longer carries the offer, which is why the hold is
    // lifted here.
    if (!offer.isObject()) {
        setDismissable(true);
        setTitle(QStringLiteral("You are up to date"));
        setBody(new QWidget);
        addButton(QStringLiteral("Close"), true, [this] { done(QDialog::Accepted); });
        return;
    }
    const bool required = offer["required"].flag();
    setDismissable(!required);
    setTitle(QStringLiteral("Update available: version %1").arg(offer["version"].str()));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QString first = QStringLiteral("You are on version %1%2").arg(s["currentVersion"].str(), sizeText(offer.object()));
    if (required)
        first += QStringLiteral("\nThis update is required to keep using the software.");
    column->addWidget(line(first, TextRole::Body, QStringLiteral("versionLine")));
    if (offer["notes"].isList())
        for (const json::value &note : offer["notes"].value()->get_array())
            column->addWidget(line(QStringLiteral("• ") + jtext(&note), TextRole::Body, QStringLiteral("note")));
    if (offer["databaseChanges"].flag())
        column->addWidget(line(QStringLiteral("A safety backup of your data is made before installing."), TextRole::Body,
                               QStringLiteral("safetyBackup")));
    if (m_busy) {
        const J download = s["download"];
        const double total = download["total"].num();
        // Progress runs in thousandths: 25 of 100 bytes set 250, and the clamp holds a count above
        // the total at 1000. Without a total the bar gets 0 and no value, as there is no share to
        // show.
        QProgressBar *bar = thinProgress(total > 0 ? 1000 : 0);
        bar->setObjectName(QStringLiteral("downloadBar"));
        if (total > 0)
            bar->setValue(int(std::clamp(download["received"].num() / total, 0.0, 1.0) * 1000));
        column->addWidget(bar);
    }
    const bool downloaded = s["downloaded"].flag();
    const bool manual = s["manualInstall"].isObject();
    if (downloaded && manual) {
        QLabel *command = line(QStringLiteral("Update with the package manager: ") + s["manualInstall"]["command"].str(), TextRole::Value,
                               QStringLiteral("manualCommand"));
        // Lets the user select the command with the mouse and copy it.
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(command);
    }
    if (m_error)
        column->addWidget(line(*m_error, TextRole::Error, QStringLiteral("downloadError")));
    setBody(body);
    // A required update gets no "Later" button, in line with setDismissable() above.
    if (!required) {
        QPushButton *later = addButton(QStringLiteral("Later"), false, [this] { done(QDialog::Rejected); });
        later->setObjectName(QStringLiteral("later"));
        later->setEnabled(!m_busy);
    }
    // A finished download offers the install unless the package manager must do it; then the
    // command line above takes the button's place. The lambda writes this->install() because the
    // local button hides the method's name.
    if (downloaded && !manual) {
        QPushButton *install = addButton(QStringLiteral("Install and restart"), true, [this] { spawn(this, this->install()); });
        install->setObjectName(QStringLiteral("installRestart"));
    } else if (!downloaded) {
        QPushButton *download = addButton(m_busy ? QStringLiteral("Downloading…") : QStringLiteral("Download update"), true,
                                          [this] { spawn(this, _download()); });
        download->setObjectName(QStringLiteral("downloadUpdate"));
        // Disabled while busy, so a second click cannot start another download beside the running
        // one.
        download->setEnabled(!m_busy);
    }
}
