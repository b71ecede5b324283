#include "shell/startup.h"

#include "core/agent/agent_client.h"
#include "core/agent/agent_failure.h"
#include "core/agent/startup_log.h"
#include "core/agent/wrap_key.h"
#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "shell/home_screen.h"
#include "screens/chat/staff_calls.h"
#include "screens/signin/login_screen.h"
#include "kit/failure_reporter.h"
#include "kit/network_kit.h"
#include "kit/end_session.h"
#include "core/json_view.h"
#include "core/session.h"
#include "screens/signin/welcome_screen.h"
#include "core/api/api_extras.h"
#include "shell/splash_screen.h"
#include "shell/standard_keys.h"
#include "kit/leave_guard.h"
#include "core/async.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int totalSteps = 5;

// The agent is the "Veltora Darire service" to the user; its failures read as such.
QString statusFailure(const QString &reason)
{
    return QStringLiteral("The records service on this computer did not answer as expected: %1").arg(reason);
}

} // namespace

namespace {

QString stoppedBeforeReady() { return QStringLiteral("The Veltora Darire service stopped before it was ready."); }
QString stoppedUnexpectedly()
{
    return QStringLiteral("The Veltora Darire service stopped unexpectedly. Try again to restart it.");
}

// Thrown into the status check when the agent announced another backend meanwhile.
struct Repointed
{
};

// Thrown out of a step whose attempt was replaced ("Try again", quitting): it ends quietly.
struct Superseded
{
};

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// Settles `into` with how the task ended, so that a caller can race it against other events.
QCoro::Task<void> settleInto(QCoro::Task<json::object> task, Pending<json::object> into)
{
    try {
        json::object result = co_await std::move(task);
        into.resolve(std::move(result));
    } catch (...) {
        into.rejectWith(std::current_exception());
    }
}

} // namespace

// One start-up attempt as the agent's events shape it. The agent's signals settle the waits
// below, so an exit or a new ready interrupts whatever step is under way.
struct Attempt
{
    Pending<json::object> ready;                // the first ready event
    json::object latestReady;                   // the newest ready event
    int readyCount = 0;
    bool exited = false;
    std::optional<Pending<json::object>> check; // the status check under way
};

StartupState::Options StartupState::defaultOptions()
{
    Options options;
    options.installDir = QCoreApplication::applicationDirPath();
    options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                      + QStringLiteral("/VeltoraZezazo/data");
    options.appVersion = QStringLiteral(VELTORA_APP_VERSION);
    return options;
}

StartupState::StartupState(Options options, StartupLog *log, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_log(log)
{
}

StartupState::~StartupState()
{
    ++m_generation;
}

AgentClient *StartupState::agent() const { return m_agent; }
DesktopApi *StartupState::api() const { return m_api; }

QString StartupState::decisionName(Decision decision)
{
    switch (decision) {
    case Decision::Welcome: return QStringLiteral("welcome");
    case Decision::Login: return QStringLiteral("login");
    case Decision::Home: return QStringLiteral("home");
    case Decision::None: break;
    }
    return QStringLiteral("none");
}

void StartupState::setPhase(Phase phase, const QString &text)
{
    m_phase = phase;
    const int step = std::min(int(phase), totalSteps);
    if (m_log)
        m_log->write(text);
    Q_EMIT progress(phase, text, step, totalSteps);
}

void StartupState::fail(const QString &message)
{
    m_phase = Phase::Failed;
    m_failure = message;
    if (m_log)
        m_log->write(QStringLiteral("Start-up failed: ") + StartupLog::excerpt(message));
    Q_EMIT failed(message);
}

void StartupState::begin()
{
    const int generation = ++m_generation;
    m_failure.clear();
    m_decision = Decision::None;
    spawn(this, run(generation)); // each step checks that its attempt is still the current one
}

QCoro::Task<void> StartupState::run(int generation)
{
    // Every await is guarded, so past one `this` exists; a newer attempt makes this one stale.
    auto stale = [&] { return generation != m_generation; };
    std::optional<QString> failure;

    auto attempt = std::make_shared<Attempt>();
    try {
        setPhase(Phase::Launching, QStringLiteral("Starting the Veltora Darire service…"));
        if (m_log)
            m_log->write(QStringLiteral("Version %1, installed in %2").arg(m_options.appVersion, m_options.installDir));
        QPointer<AgentClient> agent =
            new AgentClient({m_options.installDir, m_options.dataDir, m_options.appVersion}, m_log, this);
        agent->setLimits(m_options.shutdownLimit, m_options.disposeGrace);
        m_agent = agent;

        // Listening starts before `start` is sent: ready may follow its reply at once.
        AgentClient *source = agent;
        connect(agent, &AgentClient::eventReceived, this,
                [this, source, attempt](const QString &name, const json::object &payload) {
                    if (name != QLatin1String("ready") || source != m_agent)
                        return;
                    if (m_phase == Phase::Decided) {
                        onAgentEvent(name, payload);
                        return;
                    }
                    attempt->latestReady = payload;
                    ++attempt->readyCount;
                    attempt->ready.resolve(payload);
                    if (attempt->check)
                        attempt->check->reject(Repointed());
                });
        connect(agent, &AgentClient::exited, this, [this, source, attempt] {
            // Whatever the attempt waits for ends now, also for an attempt already replaced.
            attempt->exited = true;
            attempt->ready.reject(AgentFailure(stoppedBeforeReady()));
            if (attempt->check)
                attempt->check->reject(AgentFailure(stoppedUnexpectedly()));
            if (source == m_agent && m_phase == Phase::Decided && !m_stopping)
                fail(stoppedUnexpectedly());
        });

        auto launching = guarded(this, agent->launch());
        co_await std::move(launching);
        if (stale())
            co_return;

        setPhase(Phase::ReadingKey, QStringLiteral("Reading this computer's key from the keychain…"));
        SecureStorage *storage = PlatformServices::secureStorage();
        if (!storage)
            throw AgentFailure(QStringLiteral("No keychain is available on this computer, so the records cannot be opened."));
        auto reading = guarded(this, WrapKey::loadOrCreate(*storage));
        const QString key = co_await std::move(reading);
        if (stale() || !agent)
            co_return;

        setPhase(Phase::StartingService, QStringLiteral("Starting the records service…"));
        Pending<json::object> started;
        spawn(this, settleInto(agent->start(key), started));
        const auto startLimit = m_options.startLimit;
        QTimer::singleShot(startLimit, this, [started, startLimit]() mutable {
            started.reject(AgentFailure(QStringLiteral("The Veltora Darire service did not answer the request to "
                                                       "start within %1 seconds.")
                                            .arg(seconds(startLimit))));
        });
        try {
            auto starting = guarded(this, started);
            co_await std::move(starting);
        } catch (const AgentFailure &) {
            if (attempt->exited || !agent || !agent->isRunning())
                throw AgentFailure(stoppedBeforeReady());
            throw;
        }
        if (stale())
            co_return;

        setPhase(Phase::WaitingReady, QStringLiteral("Waiting for the records service…"));
        const auto limit = m_options.readyLimit;
        QTimer::singleShot(limit, this, [attempt, limit] {
            attempt->ready.reject(AgentFailure(
                QStringLiteral("The Veltora Darire service did not become ready within %1 seconds.").arg(seconds(limit))));
        });
        auto waiting = guarded(this, attempt->ready);
        co_await std::move(waiting);
        if (stale())
            co_return;

        auto checking = guarded(this, checkStatus(attempt, generation));
        json::object status = co_await std::move(checking);
        if (stale())
            co_return;

        // Nobody is signed in at start: an organisation set up on this computer leads to sign-in,
        // a fresh one to the welcome screen.
        const bool configured = J(status)["configured"].flag();
        m_status = std::move(status);
        m_decision = configured ? Decision::Login : Decision::Welcome;
        m_phase = Phase::Decided;
        if (m_log)
            m_log->write(QStringLiteral("Start-up decided: ") + decisionName(m_decision));
        Q_EMIT decided(m_decision);
    } catch (const Superseded &) {
        co_return;
    } catch (const ScreenClosed &) {
        co_return;
    } catch (const AgentFailure &f) {
        failure = f.message;
    } catch (const std::exception &e) {
        failure = QStringLiteral("Start-up failed: ") + QString::fromUtf8(e.what());
    }
    if (failure && !stale())
        fail(*failure);
}

QCoro::Task<json::object> StartupState::checkStatus(std::shared_ptr<Attempt> attempt, int generation)
{
    for (;;) {
        if (generation != m_generation)
            throw Superseded();
        if (attempt->exited)
            throw AgentFailure(stoppedUnexpectedly());
        const int seen = attempt->readyCount;
        if (!buildApi(attempt->latestReady))
            throw AgentFailure(QStringLiteral("The Veltora Darire service announced itself without a port and a desktop token."));
        if (m_log)
            m_log->write(QStringLiteral("Service ready on port %1").arg(m_api->port()));
        setPhase(Phase::CheckingStatus, QStringLiteral("Checking this computer's set-up…"));

        // The reply, the agent's exit or its next ready, whichever comes first.
        Pending<json::object> check;
        attempt->check = check;
        spawn(this, settleInto(m_api->getStatus(), check));
        try {
            json::object status = co_await guarded(this, check);
            attempt->check.reset();
            if (attempt->readyCount == seen)
                co_return status;
            // A ready came in just as the reply did: that reply is from the old backend.
        } catch (const Repointed &) {
            attempt->check.reset();
        } catch (const ApiException &e) {
            throw AgentFailure(statusFailure(clipText(e.message)));
        } catch (const ApiTransportError &e) {
            throw AgentFailure(statusFailure(e.message()));
        }
        if (m_log)
            m_log->write(QStringLiteral("The records service announced itself again; checking again"));
    }
}

bool StartupState::buildApi(const json::object &ready)
{
    // Both exactly as the agent sends them: a whole number and a text.
    const json::value *port = J(ready)["port"].value();
    const J tokenView = J(ready)["desktopToken"];
    const QString token = tokenView.isString() ? tokenView.str() : QString();
    if (!port || !(port->is_int64() || port->is_uint64()) || token.isEmpty())
        return false;
    const qint64 number = port->to_number<qint64>();
    if (number < 1 || number > 65535)
        return false;
    if (m_api) {
        // A restarted backend: the one client follows it, keeping the signed-in session.
        m_api->retarget(int(number), token);
        return true;
    }
    auto *api = new DesktopApi(int(number), token, this);
    api->setHeadTimeouts(m_options.apiHeadLimit, 2 * m_options.apiHeadLimit);
    api->setReplyTimeouts(m_options.apiReplyLimit, 2 * m_options.apiReplyLimit);
    m_api = api;
    return true;
}

void StartupState::onAgentEvent(const QString &name, const json::object &payload)
{
    if (name != QLatin1String("ready") || m_phase != Phase::Decided)
        return;
    if (buildApi(payload)) {
        if (m_log)
            m_log->write(QStringLiteral("The records service restarted on port %1").arg(m_api->port()));
        Q_EMIT apiReplaced(m_api);
    }
}

QCoro::Task<void> StartupState::tearDown()
{
    if (m_api) {
        m_api->deleteLater();
        m_api = nullptr;
    }
    if (QPointer<AgentClient> agent = m_agent) {
        m_agent = nullptr;
        co_await agent->dispose();
        if (agent)
            agent->deleteLater();
    }
}

QCoro::Task<void> StartupState::retry()
{
    ++m_generation; // whatever the previous attempt still awaits is ignored from now on
    if (m_log)
        m_log->write(QStringLiteral("Trying again"));
    setPhase(Phase::Launching, QStringLiteral("Stopping the previous attempt…"));
    auto stopping = guarded(this, tearDown());
    co_await std::move(stopping);
    begin();
}

QCoro::Task<void> StartupState::stop()
{
    ++m_generation;
    m_stopping = true;
    if (m_log)
        m_log->write(QStringLiteral("Quitting"));
    if (QPointer<AgentClient> agent = m_agent) {
        co_await agent->shutdown();
        if (agent)
            co_await agent->dispose();
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

} // namespace

MainWindow::MainWindow(StartupState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_stack(new QStackedWidget(this)), m_splash(new SplashScreen)
{
    setWindowTitle(QStringLiteral("Veltora Zezazo"));
    // Fits a 1280×800 screen at 125 % with room for the window's frame.
    setMinimumSize(960, 600);
    // A 1280×800 display less a title bar (and a panel) still holds the whole window.
    const QScreen *where = QGuiApplication::primaryScreen();
    const QRect room = where ? where->availableGeometry() : QRect(0, 0, 1280, 800);
    constexpr int titleBar = 40;
    resize(std::min(1280, room.width()), std::max(600, std::min(800, room.height() - titleBar)));
    m_keys = new StandardKeys(this, [this] { return m_decided; });
    connect(m_keys, &StandardKeys::quitRequested, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(m_splash);
    m_splash->installEventFilter(this);

    connect(state, &StartupState::progress, this, [this](StartupState::Phase, const QString &text, int step, int steps) {
        m_splash->showProgress(text, step, steps);
        m_stack->setCurrentWidget(m_splash);
    });
    connect(state, &StartupState::failed, this, [this](const QString &message) {
        // Whatever was shown goes: "Try again" builds a new client, and no page may outlive the old.
        if (m_decided) {
            m_stack->removeWidget(m_decided);
            m_decided->deleteLater();
            m_decided = nullptr;
            m_page = Page::None;
        }
        m_session.reset();
        m_splash->showFailure(message);
        m_stack->setCurrentWidget(m_splash);
    });
    connect(state, &StartupState::decided, this, &MainWindow::showDecision);
    // A restarted backend needs nothing of the pages: the one client follows it.
    connect(state, &StartupState::apiReplaced, this, &MainWindow::bindApi);
    connect(m_splash, &SplashScreen::tryAgainRequested, this, [this] { spawn(m_state, m_state->retry()); });
    connect(m_splash, &SplashScreen::copyDiagnosticsRequested, this, [this] {
        if (m_state->log())
            QGuiApplication::clipboard()->setText(m_state->log()->diagnostics());
        m_splash->showCopied();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::showDecision(StartupState::Decision decision)
{
    bindApi();
    if (decision == StartupState::Decision::Welcome)
        showWelcome();
    else
        showLogin(QString(), QString());
}

void MainWindow::bindApi()
{
    DesktopApi *api = m_state->api();
    if (!api || api == m_boundApi)
        return;
    m_boundApi = api;
    // The backend refused the user's token (expired, revoked, account changed).
    connect(api, &ApiBase::sessionRejected, this, [this](const QString &message) {
        if (m_page == Page::Home)
            signOut(message.isEmpty() ? QStringLiteral("Your session has ended. Sign in again.") : message);
    });
}

void MainWindow::setPage(QWidget *page, Page kind)
{
    // Rebuilt rather than kept: a page must never hold a client that was replaced, and a signed-out
    // user's screens go with all their state.
    if (m_decided) {
        m_stack->removeWidget(m_decided);
        m_decided->hide();
        m_decided->deleteLater();
    }
    m_decided = page;
    m_page = kind;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // The keys go on working in the new page: its first control takes the focus unless the page
    // gave it to one of its own (sign-in's first field) once shown.
    QTimer::singleShot(0, page, [page] {
        QWidget *now = QApplication::focusWidget();
        if (!page->isVisible() || (now && page->isAncestorOf(now)))
            return;
        for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

void MainWindow::showWelcome()
{
    auto *welcome = new WelcomeScreen(m_state->api(), m_state->lastStatus());
    connect(welcome, &WelcomeScreen::setUpDone, this, [this](const QString &email) {
        showLogin(email, QStringLiteral("This computer is set up. Sign in with the account you just created."));
    });
    connect(welcome, &WelcomeScreen::signInRequested, this, [this] { showLogin(QString(), QString()); });
    setPage(welcome, Page::Welcome);
}

void MainWindow::showLogin(const QString &email, const QString &notice)
{
    m_lastEmail = email;
    auto *login = new LoginScreen(m_state->api(), m_state->agent(), email, notice);
    connect(login, &LoginScreen::signedIn, this, [this](const SignedInSession &session) {
        m_session = std::make_unique<SignedInSession>(session);
        m_lastEmail = J(session.user)["email"].str();
        if (m_state->log())
            m_state->log()->write(QStringLiteral("Signed in (%1)").arg(session.via));
        showHome();
    });
    connect(login, &LoginScreen::setUpRequested, this, &MainWindow::showWelcome);
    setPage(login, Page::Login);
}

void MainWindow::showHome()
{
    if (!m_session || !m_state->api())
        return;
    DesktopApi *api = m_state->api();
    // A replaced client carries the token over; the session's token is the fallback.
    if (!api->accessToken())
        api->setAccessToken(m_session->accessToken);
    auto *home = new HomeScreen(api, m_state->agent(), *m_session);
    connect(home, &HomeScreen::signOutRequested, this, [this] { signOut(QStringLiteral("You have signed out.")); });
    setPage(home, Page::Home);
    // How the user signed in (online, or offline with the password saved here).
    home->toast(m_session->message);
    m_session->message.clear();
}

void MainWindow::signOut(const QString &notice)
{
    // Calls end first, so their hang-up still carries the user's token.
    closeOpenCallDialogs();
    endSession(m_state->api());
    m_session.reset();
    setPage(new QWidget, Page::None); // drops the home screen and every page it built
    if (m_state->log())
        m_state->log()->write(QStringLiteral("Signed out"));
    showLogin(m_lastEmail, notice);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The splash covers the whole window, so its first paint is the window's first paint.
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        watched->removeEventFilter(this);
        if (m_state->log())
            m_state->log()->write(QStringLiteral("First window painted"));
        Q_EMIT firstPainted();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeWithoutAsking()
{
    m_closeAgreed = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    auto *home = qobject_cast<HomeScreen *>(m_decided);
    if (m_closeAgreed || m_page != Page::Home || !home
        || (LeaveGuard::unsavedUnder(home).isEmpty() && LeaveGuard::writesInFlight() == 0)) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (!m_asking)
        spawn(home, closeWhenAgreed(home));
}

QCoro::Task<void> MainWindow::closeWhenAgreed(QPointer<QWidget> home)
{
    QPointer<MainWindow> self = this;
    m_asking = true;
    auto *kit = dynamic_cast<WebKit *>(home.data());
    bool leave = false;
    try {
        auto asked = guarded(home, LeaveGuard::confirm(kit, home, QStringLiteral("Close")));
        leave = co_await std::move(asked);
    } catch (const ScreenClosed &) {
        leave = false; // signed out meanwhile: nothing of the user is left to lose
    }
    if (!self)
        co_return;
    m_asking = false;
    if (leave) {
        m_closeAgreed = true;
        close();
    }
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_keys && m_keys->unhandledKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

AppEntry::AppEntry(StartupState::Options options, QObject *parent)
    : QObject(parent), m_log(std::make_unique<StartupLog>(StartupLog::defaultPath())),
      m_state(new StartupState(std::move(options), m_log.get(), this)),
      m_window(std::make_unique<MainWindow>(m_state))
{
    StartupLog::restrictAccess(StartupLog::programFolder(), m_log->path());
    // Work nobody awaits reports its failures here: a line in this log, and a toast on its screen.
    StartupLog *log = m_log.get();
    setFailureReporter(kitFailureReporter([log](const QString &line) { log->write(line); }));
}

AppEntry::~AppEntry()
{
    m_window.reset();
    delete m_state;
    setFailureReporter({}); // the log goes with this object
}

void AppEntry::start()
{
    if (m_window->painted() || !m_window->isVisible()) {
        m_state->begin();
        return;
    }
    // Whichever comes first: the first paint, or a platform that does not paint at once.
    auto begun = std::make_shared<bool>(false);
    auto beginOnce = [this, begun] {
        if (!std::exchange(*begun, true))
            m_state->begin();
    };
    connect(m_window.get(), &MainWindow::firstPainted, this, beginOnce, Qt::QueuedConnection);
    QTimer::singleShot(250, this, beginOnce);
}

QCoro::Task<void> AppEntry::exitHook()
{
    co_await m_state->stop();
}
