/*
 * Shows the agent's update status as a page and passes the user's commands back to the agent.
 * m_status holds the last status read, and redraw() rebuilds all of m_body from it, from m_busy
 * and from m_error, so a change to any of them shows only after a redraw. A check or a download
 * runs through _do(), a changed preference through _set(), and both end in _load(), which reads
 * the status afresh. An installation goes from offerCard() through confirmInstall() to
 * installUpdateAndExit(), a free function that uses its widget only as a place to tell of a
 * failure.
 */
#include "screens/installcare/update_screen.h"

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "core/common.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/columns.h"
#include "kit/held_dialog.h"
#include "kit/keep_focus.h"
#include "screens/installcare/installcare_parts.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRefreshMs = 3000;

using InstallCare::line;

// A progress bar filled to received / total when total is a number above 0; running otherwise.
QProgressBar *downloadBar(const J &download)
{
    // Both values must be numbers, or there is no fraction to show and the running bar is used.
    const bool numbers = download["received"].isNumber() && download["total"].isNumber();
    const double total = download["total"].num();
    // A total of 0 also takes the running bar, as it would be the divisor below.
    if (!numbers || total <= 0) {
        QProgressBar *running = thinProgress(0);
        running->setObjectName(QStringLiteral("downloadBar"));
        return running;
    }
    QProgressBar *bar = thinProgress(1000);
    bar->setObjectName(QStringLiteral("downloadBar"));
    // The bar counts in thousandths: 30 received of 120 is 0.25 and sets 250. More received than
    // the total is clamped to 1000, and int() cuts rather than rounds, so the bar is not full
    // before the end.
    bar->setValue(int(std::clamp(download["received"].num() / total, 0.0, 1.0) * 1000));
    return bar;
}

} // namespace

QCoro::Task<void> installUpdateAndExit(AgentClient *agent, QWidget *context)
{
    // The widget may be destroyed while the agent works. The pointer is then null and the failure
    // goes untold.
    QPointer<QWidget> place(context);
    std::optional<QString> failure;
    json::object reply;
    try {
        // Not wrapped in guarded(), unlike the calls of the screen itself: whether the context
        // still exists matters here only for the toast.
        reply = co_await agent->updateInstall();
    } catch (const AgentFailure &e) {
        failure = e.message;
    } catch (...) {
        // An agent that stopped or a deadline reached: told the same way, and nothing ends.
        failure = failureText(std::current_exception());
    }
    if (failure) {
        if (place) {
            // A WebKit made for this one toast. It gets no API, since nothing is requested through
            // it.
            WebKit kit(place, nullptr);
            kit.toast(*failure);
        }
        co_return;
    }
    // A manual reply is a success without an exit: no toast is shown and the caller gets control
    // back.
    if (J(reply)["manual"].flag())
        co_return;
    // The shutdown must come before the exit, because nothing of this program is left afterwards
    // to ask for it.
    co_await agent->shutdown();
    PlatformServices::processExit()->exitNow(0);
}

// Builds the title and the empty m_body once; redraw() later replaces only what is inside m_body.
// The null given to WebKit is the API, as this page talks to the agent alone.
UpdateScreen::UpdateScreen(AgentClient *agent, QWidget *parent) : QWidget(parent), WebKit(this, nullptr), m_agent(agent)
{
    setObjectName(QStringLiteral("updateScreen"));
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Updates")));
    m_body = new QVBoxLayout;
    m_body->setSpacing(14);
    page->addLayout(m_body);
    page->addStretch(1);
    // While a check or a download runs, the agent's progress every 3 s; otherwise nothing.
    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    // The timer ticks for as long as the page exists, and m_busy decides at each tick whether the
    // status is read.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_busy)
            spawn(this, _load());
    });
    m_timer->start();
    // Drawn from the still empty m_status, so that the page has its controls before the first
    // answer arrives.
    redraw();
    spawn(this, _load());
}

UpdateScreen::~UpdateScreen() = default;

// Halves round away from zero: 1,572,864 bytes are 1.5 and give "2", while 400,000 bytes are about
// 0.38 and give "0".
QString UpdateScreen::megabytes(double bytes)
{
    return QString::number(qint64(std::llround(bytes / 1048576.0)));
}

// Replaces m_status and redraws on success only. It leaves m_busy and m_error alone, so a poll
// neither ends a running command nor wipes the error of the last one.
QCoro::Task<void> UpdateScreen::_load()
{
    if (!m_agent)
        co_return;
    try {
        json::object status = co_await guarded(this, m_agent->updateStatus());
        m_status = std::move(status);
        redraw();
    } catch (const ScreenClosed &) {
        // Passed on, unlike the failures below, so that a caller awaiting this one ends as well.
        throw;
    } catch (...) {
        // A status that cannot be read changes nothing on the page.
    }
}

// The first redraw, with m_busy set, disables the check, download and install buttons, which keeps
// a second command from starting. The action is taken by value so that it stays alive across the
// await. It has to bring its own guarded(), as both callers do, because the members are written
// right after it returns.
QCoro::Task<void> UpdateScreen::_do(std::function<QCoro::Task<json::object>()> action)
{
    m_busy = true;
    m_error.reset();
    redraw();
    try {
        json::object reply = co_await action();
        m_status = std::move(reply);
    } catch (const ScreenClosed &) {
        // Without this the general handler would catch it, and the lines after the try would go on
        // to write members.
        throw;
    } catch (const AgentFailure &e) {
        m_error = e.message;
    } catch (...) {
        m_error = failureText(std::current_exception());
    }
    // Reached after a failure too. Otherwise the buttons would stay disabled and the timer would
    // keep polling.
    m_busy = false;
    redraw();
    co_await _load();
}

// Sends a change without the busy flag, so the buttons stay usable. Whether it was accepted or
// refused, the status is read again and the controls are rebuilt from it: a switch whose change
// was refused goes back to what the agent holds.
QCoro::Task<void> UpdateScreen::_set(json::object change)
{
    try {
        co_await guarded(this, m_agent->updateSettings(std::move(change)));
    } catch (const ScreenClosed &) {
        throw;
    } catch (const AgentFailure &e) {
        m_error = e.message;
        // _load() redraws only when the status can be read, so the error is drawn here without
        // waiting for that.
        redraw();
    } catch (...) {
        m_error = failureText(std::current_exception());
        redraw();
    }
    co_await _load();
}

QCoro::Task<void> UpdateScreen::confirmInstall()
{
    QPointer<UpdateScreen> self(this);
    auto *dialog = new HeldDialog(this, QStringLiteral("Install and restart?"));
    dialog->setObjectName(QStringLiteral("installConfirm"));
    // The dialog frees itself once closed, so nothing after the await may touch it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setBody(line(QStringLiteral("Veltora Darire will close, update and reopen. Finish what you are doing first; "
                                        "unsaved screens will be lost. Your records are not touched."),
                         TextRole::Body));
    dialog->addButton(QStringLiteral("Not now"), false, [dialog] { dialog->reject(); });
    dialog->addButton(QStringLiteral("Install and restart"), true, [dialog] { dialog->accept(); });
    Pending<bool> answer;
    // finished follows accept() and reject() alike, so either button resolves the answer. Any
    // result but Accepted counts as no.
    connect(dialog, &QDialog::finished, dialog, [answer](int result) mutable { answer.resolve(result == QDialog::Accepted); });
    dialog->open();
    const bool go = co_await guarded(this, answer);
    // The page is tested before m_agent, which is read through it.
    if (go && self && m_agent)
        co_await installUpdateAndExit(m_agent, this);
}

void UpdateScreen::redraw()
{
    // Must exist before the old controls are removed, or the one in use could no longer be noted.
    const KeepFocus keep(this);
    InstallCare::emptyLayout(m_body);
    const J s(m_status);
    m_body->addWidget(line(QStringLiteral("Current version: %1   •   Last checked: %2")
                               .arg(s["currentVersion"].str(), s["lastCheckAt"].has() ? s["lastCheckAt"].str() : QStringLiteral("never")),
                           TextRole::Body, QStringLiteral("versionLine")));
    // This failure is part of the agent's status. m_error, at the foot of the page, tells of a
    // command sent from here.
    if (s["lastError"].isObject()) {
        QLabel *err = line(s["lastError"]["message"].str(), TextRole::Warn, QStringLiteral("lastError"));
        QPalette ink = err->palette();
        ink.setColor(QPalette::WindowText, KitColors::deepOrange);
        err->setPalette(ink);
        m_body->addWidget(err);
    }
    if (s["notice"].has())
        m_body->addWidget(line(s["notice"].str(), TextRole::Hint, QStringLiteral("notice")));
    auto *checkRow = new QHBoxLayout;
    QPushButton *check = btn(QStringLiteral("Check now"), [this] {
        // The inner lambda only describes the call; _do() starts it after it has set the busy flag
        // and redrawn.
        spawn(this, _do([this] { return guarded(this, m_agent->updateCheck()); }));
    });
    check->setObjectName(QStringLiteral("checkNow"));
    // Without an agent the button stays off, since its press would call through a null m_agent.
    check->setEnabled(!m_busy && m_agent);
    checkRow->addWidget(check);
    checkRow->addStretch(1);
    auto *checkBox = new QWidget;
    checkBox->setLayout(checkRow);
    checkRow->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(checkBox);
    m_body->addWidget(kitRule());
    // Anything but an object here, null included, counts as no newer version.
    if (!s["available"].isObject())
        m_body->addWidget(line(QStringLiteral("You have the latest version."), TextRole::Body, QStringLiteral("latest")));
    else
        m_body->addWidget(offerCard());
    m_body->addWidget(kitRule());
    swapView(m_body, nullptr, preferences()); // shown at once, so a drop-down in use has its focus back
    m_body->addWidget(kitRule());
    m_body->addWidget(history());
    if (m_error) {
        QLabel *err = line(*m_error, TextRole::Error, QStringLiteral("updateError"));
        m_body->addWidget(err);
    }
}

// Called by redraw() only when there is an offer. The card ends in one of four ways, tested in
// this order: terminal command, install button, progress bar, download button. A finished download
// comes first, so with downloaded set the state "downloading" no longer matters.
QWidget *UpdateScreen::offerCard()
{
    const J s(m_status);
    const J offer = s["available"];
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(line(QStringLiteral("Version %1 is available%2")
                               .arg(offer["version"].str(), offer["required"].flag() ? QStringLiteral(" (required)") : QString()),
                           TextRole::CardTitle, QStringLiteral("offerTitle")));
    // A size that is not a number is left out rather than shown as 0 MB.
    QString released = QStringLiteral("Released ") + offer["releaseDate"].str();
    if (offer["sizeBytes"].isNumber())
        released += QStringLiteral("   •   %1 MB").arg(megabytes(offer["sizeBytes"].num()));
    column->addWidget(line(released, TextRole::Hint, QStringLiteral("offerReleased")));
    // Notes that are not a list count as an empty one, so get_array() is reached for a list only.
    for (const json::value &note : offer["notes"].isList() ? offer["notes"].value()->get_array() : json::array())
        column->addWidget(line(QStringLiteral("• ") + jtext(&note), TextRole::Body, QStringLiteral("offerNote")));
    if (offer["databaseChanges"].flag())
        column->addWidget(line(QStringLiteral("A safety backup of your data is made before this update is installed."), TextRole::Body,
                               QStringLiteral("safetyBackup")));
    const bool downloaded = s["downloaded"].flag();
    // The command is shown only once the download is there; until then such a copy gets the same
    // download button as the others.
    if (downloaded && s["manualInstall"].isObject()) {
        column->addWidget(line(QStringLiteral("This copy was installed with the system package manager. To update, run this in a terminal:"),
                               TextRole::Body));
        QLabel *command = line(s["manualInstall"]["command"].str(), TextRole::Value, QStringLiteral("manualCommand"));
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = command->font();
        mono.setFamily(QStringLiteral("monospace"));
        // Lets Qt choose another fixed-width font where no family has the name above.
        mono.setStyleHint(QFont::Monospace);
        command->setFont(mono);
        column->addWidget(command);
    } else if (downloaded) {
        QPushButton *install = btn(QStringLiteral("Install and restart"), [this] { spawn(this, confirmInstall()); }, BtnOptions{.primary = true});
        install->setObjectName(QStringLiteral("installRestart"));
        install->setEnabled(!m_busy);
        column->addWidget(install, 0, Qt::AlignLeft);
    } else if (s["download"]["state"].str() == QLatin1String("downloading")) {
        column->addWidget(downloadBar(s["download"]));
        column->addWidget(line(QStringLiteral("Downloading in the background…"), TextRole::Hint, QStringLiteral("downloading")));
    } else {
        // After a failed download its message stands above the button that starts it again.
        if (s["download"]["error"].has())
            column->addWidget(line(s["download"]["error"].str(), TextRole::Error, QStringLiteral("downloadError")));
        QPushButton *download = btn(QStringLiteral("Download now"), [this] {
            spawn(this, _do([this] { return guarded(this, m_agent->updateDownload()); }));
        }, BtnOptions{.primary = true});
        download->setObjectName(QStringLiteral("downloadNow"));
        download->setEnabled(!m_busy);
        column->addWidget(download, 0, Qt::AlignLeft);
    }
    QFrame *card = webCard(content, 16);
    card->setObjectName(QStringLiteral("offerCard"));
    return card;
}

// Each control sends only its own key through _set() when changed. The values shown come from the
// status, with a fallback for a missing key.
QWidget *UpdateScreen::preferences()
{
    const J settings = J(m_status)["settings"];
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(kitText(QStringLiteral("Preferences"), TextRole::CardTitle));
    // The state is given before the signal is connected, so drawing the switch sends nothing to
    // the agent.
    auto *autoCheck = new Switch(QStringLiteral("Check for updates automatically"), settings["autoCheck"].flag());
    autoCheck->setObjectName(QStringLiteral("autoCheck"));
    connect(autoCheck, &QCheckBox::toggled, this, [this](bool on) { spawn(this, _set(jobject({{"autoCheck", on}}))); });
    column->addWidget(autoCheck);
    // Captures by reference because it runs only inside this method. The drop-down's handler lives
    // longer, so it takes its key as a copy.
    const auto choice = [&](const QString &label, const char *key, const QString &fallback, const Options &options, const QString &name) {
        column->addWidget(lbl(label));
        const QString current = settings[key].has() ? settings[key].str() : fallback;
        QComboBox *box = dd(current, options, [this, key = QString::fromLatin1(key)](std::optional<QString> v) {
            if (v)
                spawn(this, _set(jobject({{key.toStdString(), *v}})));
        });
        box->setObjectName(name);
        box->setMaximumWidth(320);
        column->addWidget(box);
    };
    choice(QStringLiteral("Update channel"), "channel", QStringLiteral("stable"),
           {{QStringLiteral("stable"), QStringLiteral("Stable")}, {QStringLiteral("testing"), QStringLiteral("Testing (early versions)")}},
           QStringLiteral("channel"));
    choice(QStringLiteral("When to install"), "installMode", QStringLiteral("ask"),
           {{QStringLiteral("ask"), QStringLiteral("Ask me")}, {QStringLiteral("quiet-hours"), QStringLiteral("Automatically in quiet hours")}},
           QStringLiteral("installMode"));
    if (settings["installMode"].str() == QLatin1String("quiet-hours"))
        column->addWidget(line(QStringLiteral("Quiet hours: %1 to %2 (the app must be open to update).")
                                   .arg(settings["quietStart"].str(), settings["quietEnd"].str()),
                               TextRole::Hint, QStringLiteral("quietHours")));
    return box;
}

QWidget *UpdateScreen::history()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(kitText(QStringLiteral("Update history"), TextRole::CardTitle));
    const Records entries = jl(J(m_status)["history"].value());
    if (entries.empty())
        column->addWidget(line(QStringLiteral("No updates yet."), TextRole::Hint, QStringLiteral("noHistory")));
    for (const json::object &entry : entries) {
        const J e(entry);
        column->addWidget(line(QStringLiteral("%1: %2 → %3").arg(e["result"].str(), e["fromVersion"].str(), e["toVersion"].str()),
                               TextRole::Value, QStringLiteral("historyLine")));
        QString when = e["at"].str();
        if (e["detail"].has())
            when += QStringLiteral("  ") + e["detail"].str();
        column->addWidget(line(when, TextRole::Note, QStringLiteral("historyAt")));
    }
    return box;
}
