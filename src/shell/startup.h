// The program's entry as the host starts it, and the start-up state machine with its splash.
#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

class AgentClient;
class DesktopApi;
class SecureStorage;
class SplashScreen;
class StartupLog;
class QStackedWidget;

// Owns the one AgentClient and the current DesktopApi for the life of the program.
// Launching → starting the service → waiting for ready → checking status → decided; any failure
// ends in Failed, from which retry() starts over cleanly. Every wait has an end: the `start` reply
// and the ready event have their limits, the status check has the REST client's, and an agent
// that exits at any step ends the attempt on the failure page. A ready announced while the status
// is being checked points the client at the new backend and checks again.
class StartupState : public QObject
{
    Q_OBJECT
public:
    enum class Phase { Idle, Launching, ReadingKey, StartingService, WaitingReady, CheckingStatus, Decided, Failed };
    Q_ENUM(Phase)
    enum class Decision { None, Welcome, Login, Home };
    Q_ENUM(Decision)

    struct Options
    {
        QString installDir;
        QString dataDir;
        QString appVersion;
        // How long the agent may take to answer `start`, then to announce ready.
        std::chrono::milliseconds startLimit{120000};
        std::chrono::milliseconds readyLimit{120000};
        std::chrono::milliseconds shutdownLimit{90000};
        std::chrono::milliseconds disposeGrace{30000};
        // The REST client's limits for the head of a reply, and for the whole of it (raw uploads
        // get twice each).
        std::chrono::milliseconds apiHeadLimit{60000};
        std::chrono::milliseconds apiReplyLimit{120000};
    };

    static Options defaultOptions();

    StartupState(Options options, StartupLog *log, QObject *parent = nullptr);
    ~StartupState() override;

    Phase phase() const { return m_phase; }
    Decision decision() const { return m_decision; }
    QString failureMessage() const { return m_failure; }
    AgentClient *agent() const;
    DesktopApi *api() const;
    const json::object &lastStatus() const { return m_status; }
    StartupLog *log() const { return m_log; }

    // Starts the sequence; progress and the outcome arrive through the signals.
    void begin();
    // "Try again": stops whatever is left of the previous attempt, then starts over.
    QCoro::Task<void> retry();
    // The exit hook: asks the agent to shut down, then disposes of it.
    QCoro::Task<void> stop();

    static QString decisionName(Decision decision);

Q_SIGNALS:
    void progress(Phase phase, const QString &text, int step, int steps);
    void failed(const QString &message);
    void decided(Decision decision);
    // The agent restarted the backend (a crash, a restore, a clinic switch): the one client now
    // points at the new port and token.
    void apiReplaced(DesktopApi *api);

private:
    QCoro::Task<void> run(int generation);
    QCoro::Task<json::object> checkStatus(std::shared_ptr<struct Attempt> attempt, int generation);
    QCoro::Task<void> tearDown();
    void setPhase(Phase phase, const QString &text);
    void fail(const QString &message);
    void onAgentEvent(const QString &name, const json::object &payload);
    bool buildApi(const json::object &ready);

    Options m_options;
    StartupLog *m_log;
    Phase m_phase = Phase::Idle;
    Decision m_decision = Decision::None;
    QString m_failure;
    QPointer<AgentClient> m_agent;
    QPointer<DesktopApi> m_api;
    json::object m_status;
    int m_generation = 0;
    bool m_stopping = false;
};

// The window's content: the splash while starting or failed, then the decided page.
class StandardKeys;

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(StartupState *state, QWidget *parent = nullptr);
    ~MainWindow() override;

    SplashScreen *splash() const { return m_splash; }
    bool painted() const { return m_painted; }
    // The page after start-up: welcome, sign-in or home.
    QWidget *decidedPage() const { return m_decided; }

    // Ends the signed-in session: the backend forgets the token, and nothing of the user stays
    // behind (token, extra headers, acting-for organisation, network scope, screens).
    void signOut(const QString &notice);
    StandardKeys *keys() const { return m_keys; }
    // Closes without the unsaved-work question: the system asked the program to end.
    void closeWithoutAsking();

Q_SIGNALS:
    void firstPainted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing with unsaved input or a write on its way asks first.
    void closeEvent(QCloseEvent *event) override;
    // Enter on a focused button and Esc (back) that no widget took.
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Page { None, Welcome, Login, Home };
    void showDecision(StartupState::Decision decision);
    void showWelcome();
    void showLogin(const QString &email, const QString &notice);
    void showHome();
    void setPage(QWidget *page, Page kind);
    void bindApi();
    QCoro::Task<void> closeWhenAgreed(QPointer<QWidget> home);

    StartupState *m_state;
    QStackedWidget *m_stack;
    SplashScreen *m_splash;
    QWidget *m_decided = nullptr;
    Page m_page = Page::None;
    std::unique_ptr<struct SignedInSession> m_session;
    QString m_lastEmail;
    QPointer<DesktopApi> m_boundApi;
    bool m_painted = false;
    StandardKeys *m_keys = nullptr;
    bool m_asking = false;      // the close question is showing
    bool m_closeAgreed = false; // the user chose to close anyway
};

// What the host program calls: builds the state and the window, and offers the exit hook.
class AppEntry : public QObject
{
    Q_OBJECT
public:
    explicit AppEntry(StartupState::Options options, QObject *parent = nullptr);
    ~AppEntry() override;

    MainWindow *window() const { return m_window.get(); }
    StartupState *state() const { return m_state; }
    StartupLog *log() const { return m_log.get(); }

    // Starts the start-up sequence. With the window shown, it begins once the window has painted
    // (or after a short wait), so launching the service never holds back the first picture.
    void start();
    // Sends shutdown to the agent and disposes of it; call once, on quit.
    QCoro::Task<void> exitHook();

private:
    std::unique_ptr<StartupLog> m_log;
    StartupState *m_state;
    std::unique_ptr<MainWindow> m_window;
};
