// The home screen against the fake backend (and the fake agent for the banners): the sidebar from
// the permissions reply, pages built anew and dropped, the periodic refresh, the feature-flag gate,
// the banners, acting for an organisation, sign-out, and the screenshots of docs/screenshots.
#include "core/agent/agent_client.h"
#include "core/api/api_extras.h"
#include "screens/home/dashboard_screen.h"
#include "shell/home_hooks.h"
#include "shell/home_screen.h"
#include "kit/records_table.h"
#include "kit/kit_style.h"
#include "shell/navigation.h"
#include "screens/home/profile_screen.h"
#include "support/agent_fixture.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Navigation;

namespace {

// Base64 in the URL alphabet without "=" padding, the form in which a JWT carries its parts.
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds a token in three parts joined by dots: a fixed header, the claims, and a fixed third part
// that is not computed from them. Tokens for two roles therefore differ in the middle part alone.
QString tokenFor(const QString &role, const QString &name, const QString &siteId)
{
    json::object claims;
    claims["sub"] = "u-1";
    claims["userId"] = "u-1";
    claims["role"] = json::value_from(role);
    claims["name"] = json::value_from(name);
    // The site a session falls back on when it names none itself; the cashier row of
    // sidebarAndHeaderFromTheLoads_data() depends on it.
    claims["siteId"] = json::value_from(siteId);
    return b64(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + b64(jsonio::serialize(claims))
           + QStringLiteral(".c2lnbmF0dXJl");
}

// The modules that permissionsReply() lists for whichever role. A module granted in grantsOf() has
// to stand here too, or the reply leaves it out, because only granted names starting with
// "widget:" are added to this list.
const QStringList kModules = {
    "dashboard", "patients", "visits", "queue", "my-shift", "help", "referrals", "timeline", "cds",
    "telemedicine", "ai-assist", "inpatient", "handover", "radiology", "theatre", "billing", "finance",
    "expenditures", "claims", "schemes", "reports", "lab-queue", "lab-inventory", "pharmacy", "self-request",
    "appointments", "check-in", "network-bookings", "home-visits", "visitors", "shift-summary", "incidents",
    "equipment", "tasks", "approvals", "sla"};

// What each test role may see, as module names and "widget:" names together. A role not named here
// gets an empty list, so its reply still holds the modules, each with canView false.
QStringList grantsOf(const QString &role)
{
    const QStringList common = {"dashboard", "help", "my-shift", "incidents", "tasks"};
    if (role == "DOCTOR")
        return common + QStringList{"patients", "visits", "queue", "referrals", "timeline", "theatre",
                                    "widget:today-visits", "widget:pending-labs", "widget:pending-referrals",
                                    "widget:telemed-today", "widget:doctor-queue", "widget:inpatient-count",
                                    "widget:recent-visits-list", "widget:doc-queue-list"};
    if (role == "CASHIER")
        return common + QStringList{"patients", "visits", "billing", "finance", "claims", "schemes", "reports",
                                    "widget:daily-revenue", "widget:open-invoices"};
    // Starts from the full module list, which already contains the common ones, so those are not
    // added a second time.
    if (role == "ORG_ADMIN")
        return kModules + QStringList{"widget:today-visits", "widget:daily-revenue", "widget:open-invoices",
                                      "widget:sla-summary", "widget:recent-visits-list", "widget:appt-list"};
    if (role == "PLATFORM_SUPER_ADMIN")
        return {"dashboard", "help", "reports", "sla"};
    return {};
}

// The permissions reply of the stand-in: every module, each with its canView.
json::object permissionsReply(const QString &role)
{
    const QStringList granted = grantsOf(role);
    json::array list;
    // Modules are listed whether granted or not, widgets only when granted. For the cashier that
    // makes 36 modules and 2 widgets, 38 entries, of which 14 have canView true: the 5 common
    // modules, 7 of its own and the 2 widgets.
    QStringList features = kModules;
    for (const QString &g : granted)
        if (g.startsWith("widget:"))
            features << g;
    for (const QString &feature : features) {
        json::object entry;
        entry["feature"] = json::value_from(feature);
        // The one right that varies by role. The other three stay false, so these tests say
        // nothing about creating, editing or deleting.
        entry["canView"] = granted.contains(feature);
        entry["canCreate"] = false;
        entry["canEdit"] = false;
        entry["canDelete"] = false;
        list.push_back(entry);
    }
    json::object reply;
    reply["role"] = json::value_from(role);
    reply["permissions"] = list;
    return reply;
}

// Dereferences the parse result without a check, so the text has to be valid JSON; it is meant for
// the literals written in this file.
json::value parsed(const char *text)
{
    return *jsonio::parse(text);
}

// Two sites with different names, so that the name in the header tells which site the screen
// chose.
const char *kSites = R"([{"id":"S1","name":"Kampala Main Hospital","code":"MAIN"},
                         {"id":"S2","name":"Entebbe Road Clinic","code":"ERC"}])";
// The organisation's name doubles as a signal: tests wait for it in the header to know that the
// status has arrived. "online" true and "pending" 0 are what the strip in
// hooksRegisteredByLaterAreas() prints as "online 0".
const char *kStatus = R"({"configured":true,"online":true,"organizationName":"Demo Health Group",
                          "clinicSiteId":null,"sync":{"linked":false,"pending":0,"failed":0,"conflictsOpen":0,
                          "lastSyncAt":null},"version":"0.1.0"})";

// A page of a later screen: counts how often it is built and refreshed, and runs a timer.
class ProbePage : public QWidget, public RefreshablePage
{
public:
    // Keeps the context it was built with, so a test can read what the home screen handed over and
    // can call its open() as a real page would.
    explicit ProbePage(const HomeContext &context) : context(context)
    {
        ++built;
        // A child of the page, so it is deleted with it. A timer that outlived its page would show
        // that pending work was left behind.
        timer = new QTimer(this);
        timer->start(5);
    }
    void refresh() override { ++refreshes; }
    HomeContext context;
    // Guarded, so a test can copy it and see it turn null once the timer is deleted.
    QPointer<QTimer> timer;
    int refreshes = 0;
    // Shared by all probes of the process, since a replaced page can no longer be asked. init()
    // sets it back to 0 before each test.
    static inline int built = 0;
};

// A page with a button whose handler changes what the home screen shows (enters an organisation,
// opens another item) and then goes on using the page, as real handlers do.
class ActingPage : public QWidget
{
public:
    ActingPage(std::function<void(QWidget *)> action) : action(std::move(action))
    {
        button = new QPushButton(QStringLiteral("Act"), this);
        button->setObjectName(QStringLiteral("actButton"));
        // The action may make the home screen replace this page. The two statements after it write
        // to the page and its button, so they would touch freed memory if the page were deleted
        // during the action. "handled" then tells the test that the handler got this far.
        QObject::connect(button, &QPushButton::clicked, this, [this] {
            this->action(this);
            // Still this page's handler: the page must still be there.
            handled = true;
            button->setText(QStringLiteral("Done"));
        });
    }
    std::function<void(QWidget *)> action;
    QPushButton *button;
    bool handled = false;
};

// Climbs the parent chain until it meets the home screen. It works only while the page still sits
// inside that screen and gives nullptr otherwise, so an action has to call it before the page is
// replaced.
HomeScreen *homeOf(QWidget *page)
{
    for (QWidget *w = page; w; w = w->parentWidget())
        if (auto *home = qobject_cast<HomeScreen *>(w))
            return home;
    return nullptr;
}

// Registers a probe for a row for the test's lifetime, then gives the row back its own screen.
class Probe
{
public:
    // Saves the row's factory and header buttons before registering its own, as the destructor
    // needs both. If the row had no screen, an empty factory is saved, and giving that back leaves
    // the row without one again.
    explicit Probe(const QString &name, QList<HeaderButton> buttons = {}) : m_name(name)
    {
        for (const Navigation::Entry &entry : Navigation::entries())
            if (entry.name == name) {
                m_previous = entry.factory;
                m_previousButtons = entry.headerButtons;
            }
        // A failing check leaves just this constructor: the test is marked as failed, but its body
        // goes on.
        QVERIFY(registerScreen(name, [](const HomeContext &c) -> QWidget * { return new ProbePage(c); },
                               std::move(buttons)));
    }
    // Runs as well when a check fails and the test returns early, so the table, which outlives a
    // single test, does not carry the probe into the next one.
    ~Probe() { registerScreen(m_name, m_previous, m_previousButtons); }

private:
    QString m_name;
    Navigation::Factory m_previous;
    QList<HeaderButton> m_previousButtons;
};

// A row taken out of the table for one test, and put back as it was: these tests check the home
// pages' own rows and landing, whatever other areas register.
class Without
{
public:
    // Works like Probe, with an empty factory in place of a probe page. Objects for the same row
    // can be nested: the inner one restores what the outer one had set, as
    // unknownAndForbiddenItems() does with "updates".
    explicit Without(const QString &name) : m_name(name)
    {
        for (const Navigation::Entry &entry : Navigation::entries())
            if (entry.name == name) {
                m_previous = entry.factory;
                m_previousButtons = entry.headerButtons;
            }
        // An empty factory leaves the entry in the table but without a screen to build.
        registerScreen(name, {});
    }
    ~Without() { registerScreen(m_name, m_previous, m_previousButtons); }

private:
    QString m_name;
    Navigation::Factory m_previous;
    QList<HeaderButton> m_previousButtons;
};

// Looks the number up in the table, so tests can name a row instead of repeating its id. INT_MIN
// stands for "no such row", the same value that landed() takes as "no page yet".
int idOf(const QString &name)
{
    for (const Entry &entry : entries())
        if (entry.name == name)
            return entry.id;
    return INT_MIN;
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Declared after the backend and so destroyed before it; cleanup() resets the two in the same
    // order.
    std::unique_ptr<DesktopApi> api;

    // A signed-in session of the role at the site (none: the token's site decides).
    std::unique_ptr<HomeScreen> signIn(const QString &role, std::optional<QString> sessionSite = QStringLiteral("S1"),
                                       const QString &tokenSite = QStringLiteral("S1"), AgentClient *agent = nullptr,
                                       const QString &name = QStringLiteral("Amina Nakato"))
    {
        const QString token = tokenFor(role, name, tokenSite);
        // The client and the session get the same token. The client sends it with its requests,
        // which is how a test can compare each request's header with it.
        api->setAccessToken(token);
        SignedInSession session;
        session.accessToken = token;
        session.via = QStringLiteral("online");
        session.user = parsed(R"({"id":"u-1","email":"staff@demo.veltora.test"})").as_object();
        session.user["fullName"] = json::value_from(name);
        session.user["role"] = json::value_from(role);
        // Left empty, it makes the screen take the site from the token's claims.
        session.siteId = sessionSite;
        // The screen receives a plain pointer to the client and must be gone before it. Tests keep
        // the returned screen in a local variable, so it is destroyed when the test function
        // returns, before cleanup() resets the client.
        auto home = std::make_unique<HomeScreen>(api.get(), agent, session);
        // A fixed size keeps layout and screenshots alike from run to run. The window is not shown
        // here; tests that check visibility call show() themselves.
        home->resize(1280, 800);
        return home;
    }

    // Scripts a good answer for each read that the home screen and its dashboard make. A test
    // calls this first and then scripts single paths again to delay them or make them fail. Both
    // sites get the same flags, so it does not matter here which one the session uses.
    void script(const QString &role, const char *flags = R"({"theatreEnabled":true})")
    {
        backend->reply("GET", "/api/auth/permissions", 200, permissionsReply(role));
        backend->reply("GET", "/api/sites", 200, parsed(kSites));
        json::object settings;
        settings["featureFlags"] = parsed(flags);
        json::object reply;
        reply["settings"] = settings;
        backend->reply("GET", "/api/sites/S1/settings", 200, reply);
        backend->reply("GET", "/api/sites/S2/settings", 200, reply);
        backend->reply("GET", "/api/desktop/status", 200, parsed(kStatus));
        // An empty summary by default; the tests that look at figures or lists script their own.
        backend->reply("GET", "/api/dashboard/summary", 200, json::object());
    }

    // Counts by exact path, whatever the method. Each comparison adds 0 or 1, and the count starts
    // again after the backend has been cleared.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const auto &request : backend->requests())
            n += request.path == path;
        return n;
    }

    // The sidebar's buttons are known by object names such as "nav:patients"; dropping the first
    // four characters leaves "patients". The order is that in which findChildren() meets them, and
    // several tests compare it as the sidebar's order.
    static QStringList navNames(QWidget *home)
    {
        QStringList names;
        for (QPushButton *button : home->findChildren<QPushButton *>())
            if (button->objectName().startsWith("nav:"))
                names << button->objectName().mid(4);
        return names;
    }

    // Gives nullptr when the row is not listed, so callers use it for rows they know to be there.
    static QPushButton *nav(QWidget *home, const QString &name)
    {
        return home->findChild<QPushButton *>(QStringLiteral("nav:") + name);
    }

    // No item is current until the screen has chosen its first page. Tests wait for this before
    // they look at the page or open another, since the first page depends on answers from the
    // backend.
    static bool landed(HomeScreen *home) { return home->currentItem() != INT_MIN; }

private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so requests and scripted replies do
    // not carry over from one to the next.
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        api = backend->makeApi();
        ProbePage::built = 0;
    }

    void cleanup()
    {
        // The organisation acted for and the extra headers are global and would otherwise reach
        // the next test's requests. They are cleared even when the test failed halfway.
        ActAs::exit();
        ApiExtras::headers.clear();
        api.reset();
        backend.reset();
    }

    // Keeps the rows of the home pages in the order given and drops the others, so a row
    // registered by another area does not break these comparisons. It takes an argument, so Qt
    // Test does not run it as a test although it stands among the slots.
    static QStringList homeRows(const QStringList &names)
    {
        static const QStringList home = {"sites", "dashboard", "help", "monitoring", "profile"};
        QStringList out;
        for (const QString &name : names)
            if (home.contains(name))
                out << name;
        return out;
    }

    void sidebarAndHeaderFromTheLoads_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<std::optional<QString>>("sessionSite");
        QTest::addColumn<QString>("tokenSite");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("sidebar");
        QTest::addColumn<QString>("siteName");
        QTest::addColumn<QString>("roleText");
        // Session and token name different sites on purpose: the session has S1, the token S2, and
        // the header must show S1's name.
        QTest::newRow("doctor") << "DOCTOR" << std::optional<QString>("S1") << "S2" << QStringList{"profile"}
                                << QStringList{"dashboard", "help", "profile"}
                                << "Kampala Main Hospital" << "Doctor";
        // The session has no site, so the token's S2 decides both the name in the header and the
        // settings that are read.
        QTest::newRow("cashier, the token's site") << "CASHIER" << std::optional<QString>() << "S2"
                                                   << QStringList{"profile"}
                                                   << QStringList{"dashboard", "help", "profile"}
                                                   << "Entebbe Road Clinic" << "Cashier";
        // Monitoring is expected before the permissions arrive, since it comes with the role and
        // not from the reply. Dashboard and help appear only with the reply.
        QTest::newRow("org admin") << "ORG_ADMIN" << std::optional<QString>("S1") << "S1"
                                   << QStringList{"monitoring", "profile"}
                                   << QStringList{"dashboard", "help", "monitoring", "profile"}
                                   << "Kampala Main Hospital" << "Org Admin";
    }

    void sidebarAndHeaderFromTheLoads()
    {
        QFETCH(QString, role);
        QFETCH(std::optional<QString>, sessionSite);
        QFETCH(QString, tokenSite);
        QFETCH(QStringList, before);
        QFETCH(QStringList, sidebar);
        QFETCH(QString, siteName);
        QFETCH(QString, roleText);
        // homeRows() would keep a "sites" row, so it is taken out to hold the compared lists to
        // the rows of the data table.
        Without sites(QStringLiteral("sites"));
        script(role);
        // No event loop runs between building the screen and the first comparison, so no answer
        // can have been handled by then, however fast the backend is.
        auto home = signIn(role, sessionSite, tokenSite);
        // Before the permissions have arrived only what the role itself gives is listed.
        QCOMPARE(homeRows(navNames(home.get())), before);
        // Runs the event loop until the permissions have been answered and the first page stands.
        QTRY_VERIFY(landed(home.get()));

        // The home pages' rows: each area's own tests check the rows it registers.
        QCOMPARE(homeRows(navNames(home.get())).join(QLatin1Char(',')), sidebar.join(QLatin1Char(',')));
        QCOMPARE(home->currentItem(), int(Id::Dashboard));
        QVERIFY(qobject_cast<DashboardScreen *>(home->currentPage()));
        QVERIFY(nav(home.get(), "dashboard")->property("selected").toBool());
        QVERIFY(!nav(home.get(), "help")->property("selected").toBool());
        QCOMPARE(home->findChild<QLabel *>("pageTitle")->text(), QStringLiteral("Dashboard"));
        QCOMPARE(home->findChild<QLabel *>("userName")->text(), QStringLiteral("Amina Nakato"));
        QCOMPARE(home->findChild<QLabel *>("userRole")->text(), roleText);
        // Waited for rather than compared at once: the sites and the status are separate reads and
        // may arrive after the permissions that decide the first page.
        QTRY_COMPARE(home->findChild<QLabel *>("siteName")->text(), siteName);
        QTRY_COMPARE(home->findChild<QLabel *>("organisationName")->text(), QStringLiteral("Demo Health Group"));

        // What was asked, with the user's token.
        const QString site = sessionSite.value_or(tokenSite);
        // For the doctor this is S1's settings, for the cashier S2's. Exactly one request per read
        // shows that the first loads are not sent twice.
        QTRY_COMPARE(requestsTo("/api/sites/" + site + "/settings"), 1);
        QCOMPARE(requestsTo("/api/auth/permissions"), 1);
        QCOMPARE(requestsTo("/api/sites"), 1);
        QCOMPARE(requestsTo("/api/desktop/status"), 1);
        for (const auto &request : backend->requests())
            QCOMPARE(request.header("authorization"), QStringLiteral("Bearer ") + *api->accessToken());
        // isHidden() asks whether the label itself was hidden. isVisible() would be false here in
        // any case, as this test does not show the window.
        QVERIFY(home->findChild<QWidget *>("homeMessage")->isHidden());
    }

    void choosingBuildsAnewAndDropsTheOld()
    {
        script("DOCTOR");
        // Declared before the screen, so the screen is destroyed first and the row gets its own
        // factory back when no probe page is in use any more.
        Probe patients(QStringLiteral("patients"));
        auto home = signIn("DOCTOR");
        QTRY_VERIFY(landed(home.get()));
        // The status arrives on its own; the page built below is given what has arrived by then.
        QTRY_COMPARE(home->findChild<QLabel *>("organisationName")->text(), QStringLiteral("Demo Health Group"));
        // A guarded pointer turns null when the page is deleted, which lets the checks below tell
        // "hidden" from "gone".
        QPointer<QWidget> dashboard = home->currentPage();

        nav(home.get(), "patients")->click();
        // Out of sight at once, deleted from the event loop with its pending work.
        QVERIFY(dashboard && dashboard->isHidden());
        // The deletion is left to the event loop, so the test has to let it run; right after the
        // click the old page still exists.
        QTRY_VERIFY(dashboard.isNull());
        auto *first = dynamic_cast<ProbePage *>(home->currentPage());
        QVERIFY(first);
        QCOMPARE(home->currentItem(), idOf("patients"));
        QCOMPARE(first->context.role, std::optional<QString>("DOCTOR"));
        QCOMPARE(first->context.siteName, std::optional<QString>("Kampala Main Hospital"));
        // A widget's grant travels the whole way here: from grantsOf() through the permissions
        // reply into the context of a page.
        QVERIFY(first->context.granted.contains("widget:doc-queue-list"));
        QCOMPARE(jtext(jf(first->context.lastStatus(), "organizationName")), QStringLiteral("Demo Health Group"));
        QPointer<QWidget> firstPage = first;
        QPointer<QTimer> firstTimer = first->timer;
        QVERIFY(firstTimer->isActive());

        // The same item again: a new page, the old one gone with its timer.
        nav(home.get(), "patients")->click();
        QVERIFY(firstPage && firstPage->isHidden());
        QTRY_VERIFY(firstPage.isNull());
        QVERIFY(firstTimer.isNull());
        // One page for each of the two clicks, so choosing the current item again really builds
        // and does not reuse the page.
        QCOMPARE(ProbePage::built, 2);
        QVERIFY(home->currentPage());

        nav(home.get(), "help")->click();
        QCOMPARE(home->currentItem(), int(Id::Help));
        // The help page is not a probe, so the count stays where it was.
        QCOMPARE(ProbePage::built, 2);

        // A page switching the content from its own handler: done once the handler has returned.
        home->open(idOf("patients"));
        auto *probe = dynamic_cast<ProbePage *>(home->currentPage());
        QPointer<QWidget> probePage = probe;
        // A page's own open() is deferred, unlike a call to the screen's open(): the page is still
        // current right after the call and is replaced once the event loop runs. Replacing it at
        // once would pull the page from under its own handler.
        probe->context.open(Id::Profile);
        QCOMPARE(home->currentPage(), probePage.data());
        QTRY_COMPARE(home->currentItem(), int(Id::Profile));
        QVERIFY(probePage.isNull());
        QVERIFY(qobject_cast<ProfileScreen *>(home->currentPage()));

        // Deleting the home screen takes the page with it.
        QPointer<QWidget> last = home->currentPage();
        // Destroys the page directly, so the pointer must be null without a turn of the event
        // loop.
        home.reset();
        QVERIFY(last.isNull());
    }

    // Signed out (or the window closed) before any first read has come back: every late answer
    // finds the screen gone and touches nothing (AddressSanitizer watches), and none of it is
    // reported as a failure.
    void deletedWhileTheFirstLoadsAreInFlight_data()
    {
        QTest::addColumn<int>("status");
        // Both rows send the same body, which has none of the fields the screen looks for; only
        // the status code differs. So late success and late failure are both covered.
        QTest::newRow("late answers") << 200;
        QTest::newRow("late refusals") << 500;
    }
    void deletedWhileTheFirstLoadsAreInFlight()
    {
        QFETCH(int, status);
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        // The fake agent leaves this one command unanswered, so the call is still open when the
        // screen goes and ends by the limit set below instead of by a reply.
        ScopedEnv slowAgent("FAKE_AGENT_SILENT", "backupStatus");
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        // Short enough that the limit runs out within the 700 ms waited at the end.
        agent.setCommandLimit(QStringLiteral("backupStatus"), std::chrono::milliseconds(400));
        QVERIFY(runCall(agent.launch()).ok());
        // In place before the screen is built, so it covers the screen's whole life and the time
        // after it.
        FailureLog failures;
        const json::object body{{"message", "late"}};
        // Each answer is held back for 250 ms. The test waits for four requests, which the
        // permissions, sites, settings and status reads make up, and deletes the screen while
        // their answers are still to come.
        for (const char *path : {"/api/auth/permissions", "/api/sites", "/api/sites/S1/settings", "/api/desktop/status",
                                 "/api/dashboard/summary"})
            backend->reply("GET", path, status, body).delay(250);

        auto home = signIn("ORG_ADMIN", QStringLiteral("S1"), QStringLiteral("S1"), &agent);
        home->show();
        QVERIFY(backend->waitForRequests(4));
        home.reset();
        QTest::qWait(700); // the backend's answers and the agent's limit have come and gone
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join('\n')));
        // The screen only borrows the agent client, so deleting the screen must not stop the
        // agent.
        QVERIFY(agent.isRunning());
        QVERIFY(runCall(agent.dispose(), 10000).finished);
    }

    void refreshesOnTheInterval()
    {
        script("DOCTOR");
        Probe patients(QStringLiteral("patients"));
        auto home = signIn("DOCTOR");
        QTRY_VERIFY(landed(home.get()));
        // Shortened after the first page stands, so the loads counted at the end are those of the
        // start and the repeats come from the refresh alone.
        home->setRefreshInterval(std::chrono::milliseconds(40));
        home->open(idOf("patients"));
        auto *probe = dynamic_cast<ProbePage *>(home->currentPage());
        QVERIFY(probe);
        // The first status read happens at the start; at least three more must come from the
        // refresh. The page is refreshed on the same interval, which its own counter shows.
        QTRY_VERIFY(requestsTo("/api/desktop/status") >= 4);
        QTRY_VERIFY(probe->refreshes >= 3);
        // Loads that worked are not repeated.
        QCOMPARE(requestsTo("/api/auth/permissions"), 1);
        // These would have grown along with the status requests if the refresh repeated what had
        // already been loaded.
        QCOMPARE(requestsTo("/api/sites"), 1);
        QCOMPARE(requestsTo("/api/sites/S1/settings"), 1);
    }

    void failedLoadsShowAndRecover()
    {
        script("DOCTOR");
        json::object busy;
        busy["message"] = "The records are busy.";
        busy["code"] = "INTERNAL";
        // Scripted after script(), so it replaces the good answer: the first request gets the 500,
        // a repeated one the real permissions. The sites below follow the same pattern, which lets
        // the counts at the end be exact.
        backend->reply("GET", "/api/auth/permissions", 500, busy).then(200, permissionsReply("DOCTOR"));
        backend->reply("GET", "/api/sites", 500, busy).then(200, parsed(kSites));
        // The sidebar is compared whole further down, so a row for "sync" would change the
        // expected list.
        Without sync(QStringLiteral("sync"));
        // Without a site in the session, the screen has to find the site in the token while the
        // list of sites is failing.
        auto home = signIn("DOCTOR", std::nullopt, QStringLiteral("S1"));
        QTRY_VERIFY(landed(home.get()));
        auto *message = home->findChild<QLabel *>("homeMessage");
        QVERIFY(!message->isHidden());
        // Both loads fail; whichever answer comes last names what could not be loaded.
        QVERIFY2(message->text() == QStringLiteral("Your permissions could not be loaded: The records are busy.")
                     || message->text() == QStringLiteral("The sites could not be loaded: The records are busy."),
                 qPrintable(message->text()));
        // Only what every user has, and the clinical staff's pages that no permission gates
        // (physiotherapy, mortuary, specialty care); the profile is the first page.
        QStringList shown = navNames(home.get());
        // Sorted, because what counts here is which rows are shown and not their order. The names
        // are not filtered by homeRows(), so a new row that appears without a permission has to be
        // added to the expected list.
        shown.sort();
        QCOMPARE(shown, (QStringList{"mortuary", "physio", "profile", "specialty"}));
        QCOMPARE(home->currentItem(), int(Id::Profile));
        // The token's site still gives the flags.
        QTRY_COMPARE(requestsTo("/api/sites/S1/settings"), 1);

        // The interval is shortened only now, once the failed state has been checked; a quick
        // refresh before that could have repaired it unseen.
        home->setRefreshInterval(std::chrono::milliseconds(30));
        QTRY_COMPARE(homeRows(navNames(home.get())), (QStringList{"dashboard", "help", "profile"}));
        QTRY_VERIFY(message->isHidden());
        QCOMPARE(home->findChild<QLabel *>("siteName")->text(), QStringLiteral("Kampala Main Hospital"));
        QCOMPARE(home->currentItem(), int(Id::Profile)); // the user's page stays
        // Two requests each, the one that failed and the one that worked. The refresh keeps
        // running every 30 ms, so a screen that went on asking would soon exceed that.
        QCOMPARE(requestsTo("/api/auth/permissions"), 2);
        QCOMPARE(requestsTo("/api/sites"), 2);
    }

    void sessionEndedIsTheWindowsBusiness()
    {
        script("DOCTOR");
        json::object ended;
        ended["message"] = "Your session has ended. Sign in again.";
        ended["code"] = "UNAUTHENTICATED";
        backend->reply("GET", "/api/auth/permissions", 401, ended);
        // The refusal is announced by the client and not by the screen. The spy exists before the
        // screen, so it catches the signal whenever it comes.
        QSignalSpy rejected(api.get(), &ApiBase::sessionRejected);
        auto home = signIn("DOCTOR");
        // A refused permissions read does not keep the screen from choosing a first page.
        QTRY_VERIFY(landed(home.get()));
        QTRY_COMPARE(rejected.count(), 1);
        QCOMPARE(home->findChild<QLabel *>("homeMessage")->text(),
                 QStringLiteral("Your permissions could not be loaded: Your session has ended. Sign in again."));
        // Once the window has dropped the token, the refresh reads nothing more.
        api->clearAccessToken();
        // Forgets the requests of the start, so the count below covers only the 120 ms that
        // follow, about six intervals of 20 ms.
        backend->clear();
        home->setRefreshInterval(std::chrono::milliseconds(20));
        QTest::qWait(120);
        QCOMPARE(backend->requests().size(), 0);
    }

    void gatedPageFollowsTheFlags_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("shown");
        QTest::newRow("on") << QByteArray(R"({"theatreEnabled":true})") << true;
        QTest::newRow("off") << QByteArray(R"({"theatreEnabled":false})") << false;
        // Only the JSON value true switches the module on. The text "true" is a string, and the
        // page must treat it like false.
        QTest::newRow("the text true") << QByteArray(R"({"theatreEnabled":"true"})") << false;
    }

    void gatedPageFollowsTheFlags()
    {
        QFETCH(QByteArray, flags);
        QFETCH(bool, shown);
        script("DOCTOR", flags.constData());
        json::object settings;
        settings["featureFlags"] = parsed(flags.constData());
        json::object reply;
        reply["settings"] = settings;
        // The same settings as script() gave, but held back for 300 ms, so the page can be opened
        // while the flags are still unknown.
        backend->reply("GET", "/api/sites/S1/settings", 200, reply).delay(300);
        Probe theatre(QStringLiteral("theatre"));
        auto home = signIn("DOCTOR");
        QTRY_VERIFY(landed(home.get()));

        // While the flags are unknown the screen is shown.
        home->open(82);
        // Item 82 is the theatre row: the page built for it is the probe registered above.
        QPointer<QWidget> early = home->currentPage();
        QVERIFY(dynamic_cast<ProbePage *>(early.data()));
        QTRY_COMPARE(requestsTo("/api/sites/S1/settings"), 1);
        // Longer than the 300 ms delay, so the flags have arrived and been applied. A wait for a
        // change would not do, as with the flag on nothing is to change.
        QTest::qWait(450);
        QCOMPARE(home->currentItem(), 82);
        if (shown) {
            // The very same page object, so arriving flags that allow the page do not build it
            // again.
            QCOMPARE(home->currentPage(), early.data());
            return;
        }
        // With the flag off, the probe is deleted and a label takes its place, while item 82 stays
        // the current one.
        QVERIFY(early.isNull());
        auto *text = qobject_cast<QLabel *>(home->currentPage());
        QVERIFY(text);
        QCOMPARE(text->text(),
                 QStringLiteral("Theatre module is not enabled for this site. Contact your administrator to enable it."));
        // Choosing it again shows the text again, and builds no screen.
        const int built = ProbePage::built;
        nav(home.get(), "theatre")->click();
        QVERIFY(qobject_cast<QLabel *>(home->currentPage()));
        // The gate is checked before the factory is called, so the number of probes stays the
        // same.
        QCOMPARE(ProbePage::built, built);
    }

    void unknownAndForbiddenItems()
    {
        Without sites(QStringLiteral("sites"));
        // Taken out so that the first part can show what an unknown item does when there is no
        // updates page to go to.
        Without noUpdatesPage(QStringLiteral("updates"));
        Without noMailPage(QStringLiteral("mail-settings"));
        script("ORG_ADMIN");
        auto home = signIn("ORG_ADMIN");
        QTRY_VERIFY(landed(home.get()));
        QPointer<QWidget> page = home->currentPage();
        // No page of its own and no updates page: nothing changes.
        home->open(999);
        home->open(8); // the e-mail settings page, taken out for this test
        QCOMPARE(home->currentPage(), page.data());
        QCOMPARE(home->currentItem(), int(Id::Dashboard));
        {
            // With a page registered for updates, the same unknown number 999 leads there. When
            // the block ends, the row loses its screen again, as the outer Without had left it.
            Probe updates(QStringLiteral("updates"));
            home->open(999);
            QCOMPARE(home->currentItem(), int(Id::Updates));
            QTRY_VERIFY(page.isNull());
        }
        home->open(Id::Monitoring);
        QCOMPARE(home->currentItem(), int(Id::Monitoring));
        // Compared by class name, so the test need not include the header of that screen. QCOMPARE
        // compares the characters of two C strings, not their addresses.
        QCOMPARE(home->currentPage()->metaObject()->className(), "MonitoringScreen");
        QVERIFY(nav(home.get(), "monitoring")->property("selected").toBool());

        // A doctor may not open the monitoring page.
        script("DOCTOR");
        // signIn() puts the doctor's token into the shared client. The administrator's screen
        // still exists, but nothing more is checked on it.
        auto doctor = signIn("DOCTOR");
        QTRY_VERIFY(landed(doctor.get()));
        doctor->open(Id::Monitoring);
        // The refused item leaves the page that was there, instead of showing an empty or an error
        // page.
        QCOMPARE(doctor->currentItem(), int(Id::Dashboard));
    }

    void headerButtonsActOnTheirPage()
    {
        script("ORG_ADMIN");
        // Declared before the probe, whose header button keeps a reference to it. It records which
        // page the handler was given.
        QList<QWidget *> pressedOn;
        Probe staff(QStringLiteral("staff"),
                    {HeaderButton{QStringLiteral("Add User"), [&](QWidget *page) { pressedOn << page; }, Icon::Users,
                                  true}});
        auto home = signIn("ORG_ADMIN");
        QTRY_VERIFY(landed(home.get()));
        // Searches anew at each call, since the header's buttons change with the page. The cast of
        // nullptr gives both returns the same type, which a lambda without a declared return type
        // needs.
        auto addUser = [&] {
            for (QPushButton *b : home->findChild<QWidget *>("header")->findChildren<QPushButton *>())
                if (b->text() == QLatin1String("Add User"))
                    return b;
            return static_cast<QPushButton *>(nullptr);
        };
        QVERIFY(!addUser());
        // Item 7 is the staff row, as the appearance of its button shows.
        home->open(7);
        QVERIFY(addUser());
        addUser()->click();
        // The handler receives the page on show, so an area can register one handler for its row
        // without holding on to a page.
        QCOMPARE(pressedOn, (QList<QWidget *>{home->currentPage()}));
        home->open(Id::Help);
        QTRY_VERIFY(!addUser());
    }

    // An empty text means that the banner must stay hidden. The first column is the fake agent's
    // script.
    void banners_data()
    {
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("update");
        QTest::newRow("both") << QByteArray(R"({"backupStatus":{"configured":true,"overdue":true,
                "lastSuccessAt":"2025-03-07T14:30:00"},
                "updateStatus":{"currentVersion":"0.1.0","available":{"version":"0.2.0","required":true}}})")
                              << "<b>Backup overdue.</b> The last successful backup was on 07 Mar 2025, 14:30."
                              << "<b>Update available.</b> Version 0.2.0 is ready to install. This update is "
                                 "required to keep using the software.";
        // Overdue without a last success has no date to show and needs a sentence of its own.
        QTest::newRow("never backed up") << QByteArray(R"({"backupStatus":{"configured":true,"overdue":true,
                "lastSuccessAt":null},"updateStatus":{"available":null}})")
                                         << "<b>Backup overdue.</b> No backup of this computer's records has "
                                            "succeeded yet."
                                         << QString();
        QTest::newRow("all well") << QByteArray(R"({"backupStatus":{"configured":true,"overdue":false,
                "lastSuccessAt":"2025-03-07T14:30:00"},"updateStatus":{"available":null}})")
                                  << QString() << QString();
    }

    void banners()
    {
        QFETCH(QByteArray, replies);
        QFETCH(QString, backup);
        QFETCH(QString, update);
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        // simplified() turns the line breaks and indentation of the raw literals into single
        // spaces, so the variable holds one line of JSON. It is set before launch(), like the
        // mode.
        ScopedEnv scripted("FAKE_AGENT_REPLIES", replies.simplified());
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        QVERIFY(runCall(agent.launch()).ok());
        script("ORG_ADMIN");
        // Gives the "Open backups" button a page to lead to, independent of the real backup
        // screen.
        Probe backups(QStringLiteral("backup"));
        auto home = signIn("ORG_ADMIN", QStringLiteral("S1"), QStringLiteral("S1"), &agent);
        // The checks below use isVisible(), which is true only for widgets inside a window that is
        // shown.
        home->show();
        QTRY_VERIFY(landed(home.get()));
        auto *backupBanner = home->findChild<QWidget *>("backupBanner");
        auto *updateBanner = home->findChild<QWidget *>("updateBanner");
        if (backup.isEmpty() && update.isEmpty()) {
            // That nothing appears cannot be waited for, so the test gives the agent's replies a
            // fixed time to arrive.
            QTest::qWait(300);
            QVERIFY(!backupBanner->isVisible());
            QVERIFY(!updateBanner->isVisible());
        } else {
            // Relies on the data: each row that expects a banner expects the backup one. A row
            // with an update alone would need its own wait here.
            QTRY_VERIFY(backupBanner->isVisible());
        }
        // Finds the text by the style property of its label, so other labels in the banner do not
        // matter.
        auto bannerText = [](QWidget *banner) {
            for (QLabel *label : banner->findChildren<QLabel *>())
                if (label->property("kit") == "bannerText")
                    return label->text();
            return QString();
        };
        if (!backup.isEmpty())
            QCOMPARE(bannerText(backupBanner), backup);
        // Compared with a wait in both directions, because the update status is a separate reply
        // and may come after the backup's.
        QTRY_COMPARE(updateBanner->isVisible(), !update.isEmpty());
        if (!update.isEmpty()) {
            QCOMPARE(bannerText(updateBanner), update);
            // It leads to the updates page.
            QVERIFY(updateBanner->findChild<QPushButton *>()->isVisible());
        }
        if (!backup.isEmpty()) {
            QPushButton *open = backupBanner->findChild<QPushButton *>();
            QCOMPARE(open->text(), QStringLiteral("Open backups"));
            QVERIFY(open->isVisible());
            open->click();
            QCOMPARE(home->currentItem(), int(Id::Backup));
        }
        // An install request from the agent changes nothing here (without the handler that
        // installation care registers, which would end the program).
        const HomeHooks::InstallRequestHandler installer = HomeHooks::installRequestHandler();
        // The handler in place is saved above and put back below; in between there is none. The
        // fake agent is then told to emit the event, and 50 ms are left for it to come through
        // before the current item is compared.
        HomeHooks::registerInstallRequestHandler({});
        const int item = home->currentItem();
        json::object emitArgs;
        emitArgs["name"] = "update-install-request";
        QVERIFY(runCall(agent.command("emit", emitArgs)).ok());
        QTest::qWait(50);
        QCOMPARE(home->currentItem(), item);
        HomeHooks::registerInstallRequestHandler(installer);
        // The screen holds a pointer to the agent client, so it goes before the agent is stopped.
        home.reset();
        runCall(agent.dispose(), 10000);
    }

    void signOutButton()
    {
        script("DOCTOR");
        auto home = signIn("DOCTOR");
        QTRY_VERIFY(landed(home.get()));
        // A quick refresh gives the silence after signing out a meaning: with a long interval no
        // request would be expected anyway.
        home->setRefreshInterval(std::chrono::milliseconds(20));
        QSignalSpy signOut(home.get(), &HomeScreen::signOutRequested);
        auto *button = home->findChild<QPushButton *>("signOut");
        QCOMPARE(button->text(), QStringLiteral("Sign out"));
        button->click();
        QCOMPARE(signOut.count(), 1);
        // No more reads for a session that is ending.
        QTest::qWait(30);
        // Counted after a short pause, so a request already on its way at the click is included.
        // The next 120 ms span about six intervals and must add nothing.
        const int before = requestsTo("/api/desktop/status");
        QTest::qWait(120);
        QCOMPARE(requestsTo("/api/desktop/status"), before);
        // The profile from the header.
        home->findChild<QPushButton *>("userButton")->click();
        // After asking to sign out, the screen still works; taking it down is left to whoever
        // receives the signal.
        QCOMPARE(home->currentItem(), int(Id::Profile));
    }

    void actingForAnOrganisation()
    {
        script("PLATFORM_SUPER_ADMIN");
        // The sidebar is compared whole and in order below, so the rows registered by other areas
        // are taken out. A new row for this role has to be added to both lists.
        Without sync(QStringLiteral("sync")), backup(QStringLiteral("backup")), updates(QStringLiteral("updates")),
            mail(QStringLiteral("mail-settings"));
        Probe hospitals(QStringLiteral("plat101"));
        // The sites row is where the screen goes after entering an organisation, so it needs a
        // page.
        Probe sites(QStringLiteral("sites"));
        auto home = signIn("PLATFORM_SUPER_ADMIN");
        QTRY_VERIFY(landed(home.get()));
        QCOMPARE(navNames(home.get()), (QStringList{"plat101", "plat102", "plat103", "plat104", "plat105", "plat107", "plat108", "plat109",
                                                    "plat110", "plat111", "dashboard", "help", "reports", "sla", "audit-logs",
                                                    "record-review", "disease-catalogue", "knowledge-base", "cds-feedback", "plat112",
                                                    "cache-reset", "profile"}));
        QCOMPARE(home->currentItem(), int(Id::Dashboard));
        auto *strip = home->findChild<QWidget *>("actingStrip");
        // isHidden() and not isVisible(), since the window is not shown in this test.
        QVERIFY(strip->isHidden());

        // The angle brackets are there to test escaping: in a label with rich text, "<Referral>"
        // would be taken for a tag and vanish. The comparisons that follow do not wait, so the
        // screen must react within this call.
        ActAs::enter(QStringLiteral("O-7"), QStringLiteral("Mulago <Referral> Hospital"));
        QCOMPARE(homeRows(navNames(home.get())), (QStringList{"sites", "dashboard", "help", "profile"}));
        // The dashboard that was open belonged to the platform, so the screen moves to the
        // organisation's sites instead of keeping it.
        QCOMPARE(home->currentItem(), int(Id::Sites));
        QVERIFY(!strip->isHidden());
        QVERIFY(strip->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly) != nullptr);
        bool named = false;
        // The name may be in whichever label of the strip, so one match is enough.
        for (QLabel *label : strip->findChildren<QLabel *>())
            named |= label->text().contains("Mulago &lt;Referral&gt; Hospital");
        QVERIFY(named);

        QPushButton *back = nullptr;
        for (QPushButton *b : strip->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Back to the platform"))
                back = b;
        QVERIFY(back);
        back->click();
        QVERIFY(!ActAs::current());
        // Without this header gone, later requests would still be made for the organisation
        // although the strip no longer says so.
        QVERIFY(!ApiExtras::headers.contains(QStringLiteral("X-Act-As-Org")));
        QCOMPARE(navNames(home.get()), (QStringList{"plat101", "plat102", "plat103", "plat104", "plat105", "plat107", "plat108", "plat109",
                                                    "plat110", "plat111", "dashboard", "help", "reports", "sla", "audit-logs",
                                                    "record-review", "disease-catalogue", "knowledge-base", "cds-feedback", "plat112",
                                                    "cache-reset", "profile"}));
        // Leaving brings back the first page of the role, not the page that was open in the
        // organisation.
        QCOMPARE(home->currentItem(), int(Id::Dashboard));
        QVERIFY(strip->isHidden());
    }

    // A page whose own handler makes the home screen replace it: the page leaves the content
    // area at once and is deleted only after its handler has returned (ASan would catch a page
    // deleted under its own feet), and the new page is shown.
    void pageReplacedFromItsOwnHandler_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("row");     // the row the acting page is registered for
        QTest::addColumn<QString>("how");     // "enter organisation", "open item", "header button"
        QTest::addColumn<QString>("landing"); // the row shown afterwards
        QTest::newRow("its button enters an organisation") << "PLATFORM_SUPER_ADMIN" << "plat101" << "enter" << "sites";
        QTest::newRow("its button opens another item") << "DOCTOR" << "patients" << "open" << "profile";
        QTest::newRow("its header button opens another item") << "DOCTOR" << "patients" << "header" << "profile";
    }
    void pageReplacedFromItsOwnHandler()
    {
        QFETCH(QString, role);
        QFETCH(QString, row);
        QFETCH(QString, how);
        QFETCH(QString, landing);
        script(role);
        // Stands in for the landing page of the row that enters an organisation; the other two
        // rows land on the profile.
        Probe sites(QStringLiteral("sites"));
        std::function<void(QWidget *)> action;
        if (how == "enter")
            action = [](QWidget *) { ActAs::enter(QStringLiteral("O-7"), QStringLiteral("Mulago Hospital")); };
        else
            action = [](QWidget *page) { homeOf(page)->open(Id::Profile); };
        QList<HeaderButton> buttons;
        if (how == "header")
            buttons.append(HeaderButton{QStringLiteral("Go to profile"), [](QWidget *page) {
                                            // Clicks the page's own button from inside the header
                                            // button's handler. Two handlers are then running when
                                            // the page is replaced, and both have to return before
                                            // it may be deleted.
                                            static_cast<ActingPage *>(page)->button->click();
                                        }, std::nullopt, true});
        // Registered directly and not through Probe, because the page has to carry the action of
        // this data row. It captures the action by value, as the factory may be called after this
        // line.
        QVERIFY(registerScreen(row, [action](const HomeContext &) -> QWidget * { return new ActingPage(action); },
                               buttons));
        auto home = signIn(role);
        home->show();
        QTRY_VERIFY(landed(home.get()));
        home->open(idOf(row));
        // Guarded, so the test can tell that the page is still alive right after the click and
        // gone later.
        QPointer<ActingPage> page = dynamic_cast<ActingPage *>(home->currentPage());
        QVERIFY(page);

        if (how == "header") {
            QPushButton *header = nullptr;
            for (QPushButton *b : home->findChildren<QPushButton *>())
                if (b->text() == QLatin1String("Go to profile"))
                    header = b;
            QVERIFY(header);
            // Sends a press and a release like a user's. The call returns after the handlers have
            // run, so the state below is the one they left behind.
            QTest::mouseClick(header, Qt::LeftButton);
        } else {
            QTest::mouseClick(page->button, Qt::LeftButton);
        }
        // The new page is already current when the click returns; only the deletion of the old one
        // is deferred.
        QCOMPARE(home->currentItem(), idOf(landing));
        QVERIFY(home->currentPage() != page.data());
        QVERIFY(home->currentPage()->isVisible());
        QVERIFY(page && page->handled && page->isHidden()); // its handler ran to its end
        QTRY_VERIFY(page.isNull());
        // Takes the acting page out of the table, since its row is not restored by a destructor.
        registerScreen(row, {});
    }

    // A refresh updates the dashboard in place: the same tables, the page's scroll position and a
    // table's selection stay while the figures and rows change.
    void refreshKeepsScrollAndSelection()
    {
        script("DOCTOR");
        // Makes a summary of thirty visits, "v0" to "v29", with a label in front of each number,
        // such as "Patient 0". Two calls give the same ids in the same order, so a refresh changes
        // the names and the figure but not which visits are listed.
        const auto summary = [](int visits, const QString &label) {
            json::array items;
            for (int i = 0; i < 30; ++i) {
                json::object visit;
                visit["id"] = json::value_from(QStringLiteral("v%1").arg(i));
                visit["patientName"] = json::value_from(QStringLiteral("%1 %2").arg(label).arg(i));
                visit["status"] = "WAITING";
                items.push_back(visit);
            }
            json::object list;
            list["items"] = items;
            json::object count;
            count["value"] = visits;
            json::object reply;
            reply["widget:today-visits"] = count;
            reply["widget:recent-visits-list"] = list;
            reply["widget:doc-queue-list"] = list;
            return reply;
        };
        backend->reply("GET", "/api/dashboard/summary", 200, summary(7, QStringLiteral("Patient")));
        auto home = signIn("DOCTOR");
        home->show();
        QTRY_VERIFY(qobject_cast<DashboardScreen *>(home->currentPage()));
        auto *dashboard = home->currentPage();
        // The table exists only after the summary has been answered, so it is waited for apart
        // from the page.
        QTRY_VERIFY(dashboard->findChild<RecordsTable *>(QStringLiteral("listTable")));
        // Guarded, so the check after the refresh notices if the table was deleted and a new one
        // made.
        QPointer<RecordsTable> table = dashboard->findChild<RecordsTable *>(QStringLiteral("listTable"));
        QTRY_COMPARE(table->recordsModel()->rowCount(), 30);
        auto *scroll = dashboard->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The content must be able to scroll beyond 200, or the scroll bar would cut the value set
        // next to its maximum and the final comparison would fail.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200);
        scroll->verticalScrollBar()->setValue(200);
        // Row 12 lies in the middle of the list, so a selection reset to the first row, or to
        // none, would be noticed.
        table->selectionModel()->select(table->recordsModel()->index(12, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        // From 7 to 9 and from "Patient" to "Renamed": both the figure and the rows differ, so the
        // test can see that the refresh took effect.
        backend->reply("GET", "/api/dashboard/summary", 200, summary(9, QStringLiteral("Renamed")));
        const int before = requestsTo("/api/dashboard/summary");
        home->setRefreshInterval(std::chrono::milliseconds(50));
        QTRY_VERIFY(requestsTo("/api/dashboard/summary") > before);
        // A request sent is not yet a table updated. The new name in the first row is the sign
        // that the answer has been applied.
        QTRY_COMPARE(table->recordsModel()->index(0, 0).data().toString(), QStringLiteral("Renamed 0"));
        // Slows the refresh down again, so that no further one falls between the checks below.
        home->setRefreshInterval(std::chrono::milliseconds(60000));
        QTest::qWait(50);

        QVERIFY(table); // the same table, updated
        QCOMPARE(home->currentPage(), dashboard);
        QCOMPARE(scroll->verticalScrollBar()->value(), 200);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().first().row(), 12);
        auto *figure = dashboard->findChild<QWidget *>(QStringLiteral("widget:today-visits"));
        QVERIFY(figure);
        QCOMPARE(figure->findChild<QLabel *>(QStringLiteral("statValue"))->text(), QStringLiteral("9"));
    }

    // What later areas register shows up in the home screen: the strip from the status, the
    // watcher owned for the home screen's life, the update prompt once after the first frame.
    void hooksRegisteredByLaterAreas()
    {
        script("DOCTOR");
        // The hooks below keep references to these locals. The screen therefore lives in an inner
        // block, and the hooks are emptied before the function returns.
        int prompts = 0;
        bool tapped = false;
        QPointer<QObject> watcher;
        // The strip prints what it was given, so its text shows that the status reached it:
        // "online" true and "pending" 0 become "online 0".
        HomeHooks::registerSyncStrip([&](const json::object &sync, bool online, std::function<void()> onTap) -> QWidget * {
            auto *strip = new QPushButton(QStringLiteral("%1 %2").arg(online ? "online" : "offline",
                                                                     jtext(jf(sync, "pending"))));
            strip->setObjectName(QStringLiteral("strip"));
            // The flag is set before onTap() is called, which opens another page.
            QObject::connect(strip, &QPushButton::clicked, strip, [onTap, &tapped] { tapped = true; onTap(); });
            return strip;
        });
        // Counts a prompt only if it was given a widget as its place.
        HomeHooks::registerUpdatePrompt([&](QWidget *place, AgentClient *) { prompts += place != nullptr; });
        // Writes what it received into the object's name: "DOCTOR+api" means that the context had
        // the role and that the client was not null. The object is returned without a parent, and
        // the home screen has to take it over.
        HomeHooks::registerIncomingCallWatcher([&](std::function<HomeContext()> context, DesktopApi *client) -> QObject * {
            auto *object = new QObject;
            object->setObjectName(context().role.value_or(QString()) + (client ? "+api" : ""));
            watcher = object;
            return object;
        });
        // Gives the strip's onTap() a page to open.
        Probe sync(QStringLiteral("sync"));
        {
            auto home = signIn("DOCTOR");
            home->show();
            QTRY_VERIFY(landed(home.get()));
            QTRY_VERIFY(home->findChild<QPushButton *>("strip"));
            QTRY_COMPARE(home->findChild<QPushButton *>("strip")->text(), QStringLiteral("online 0"));
            QTRY_COMPARE(prompts, 1);
            QTRY_VERIFY(watcher);
            QCOMPARE(watcher->objectName(), QStringLiteral("DOCTOR+api"));
            home->findChild<QPushButton *>("strip")->click();
            QTRY_VERIFY(tapped);
            QTRY_COMPARE(home->currentItem(), int(Id::Sync));
            // Draws the screen once more: the prompt belongs to the first frame, so a further one
            // must not bring it back.
            home->repaint();
            QTest::qWait(20);
            QCOMPARE(prompts, 1); // once only
        }
        QVERIFY(watcher.isNull()); // stopped with the home screen
        // An empty function removes the registration. These are global, so a later test's screen
        // would otherwise call lambdas whose locals are gone.
        HomeHooks::registerSyncStrip({});
        HomeHooks::registerUpdatePrompt({});
        HomeHooks::registerIncomingCallWatcher({});
    }

    // The agent's install request reaches the handler an area registered, with the home screen as
    // the place for its dialog and the one agent client; other events do not.
    void installRequestReachesTheRegisteredHandler()
    {
        script("DOCTOR");
        ScopedEnv mode("FAKE_AGENT_MODE", "ready");
        FakeInstall install;
        QVERIFY(install.isValid());
        AgentClient agent(install.settings(), nullptr);
        QVERIFY(runCall(agent.launch()).ok());
        // Records the arguments of each call, so both the number of calls and what was passed can
        // be checked.
        QList<QPair<QWidget *, AgentClient *>> calls;
        HomeHooks::registerInstallRequestHandler([&](QWidget *place, AgentClient *client) { calls.append({place, client}); });
        {
            auto home = signIn("DOCTOR", QStringLiteral("S1"), QStringLiteral("S1"), &agent);
            home->show();
            QTRY_VERIFY(landed(home.get()));
            json::object other;
            // Sent before the real request, so by the time that one has arrived a wrongly
            // forwarded event would have been counted as well, and the size would not be 1.
            other["name"] = "update-available";
            QVERIFY(runCall(agent.command(QStringLiteral("emit"), other)).ok());
            json::object request;
            request["name"] = "update-install-request";
            QVERIFY(runCall(agent.command(QStringLiteral("emit"), request)).ok());
            QTRY_COMPARE(calls.size(), 1);
            QCOMPARE(calls.first().first, home.get());
            QCOMPARE(calls.first().second, &agent);
        }
        // Gone with the home screen: a later request finds no one to answer it.
        json::object request;
        request["name"] = "update-install-request";
        QVERIFY(runCall(agent.command(QStringLiteral("emit"), request)).ok());
        // Gives the event time to come in; there is nothing to wait for, as no call is expected.
        QTest::qWait(50);
        QCOMPARE(calls.size(), 1);
        // The handler refers to the local list and must not stay registered after this test.
        HomeHooks::registerInstallRequestHandler({});
        QVERIFY(runCall(agent.dispose(), 10000).finished);
    }

    // Screenshots for docs/screenshots, taken only when VELTORA_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VELTORA_SCREENSHOT_DIR is not set");
        QDir().mkpath(dir);
        // Applies to the whole application, so it is cleared again at the end of this test.
        qApp->setStyleSheet(KitStyle::styleSheet());
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
        // One arg() call fills each "%1", so the visits in both lists carry the present time.
        const QByteArray summary = QStringLiteral(R"({
          "widget:today-visits":{"value":38},"widget:daily-revenue":{"value":2485000},
          "widget:open-invoices":{"value":14},"widget:pending-labs":{"value":7},
          "widget:pending-referrals":{"value":3},"widget:telemed-today":{"value":2},
          "widget:doctor-queue":{"value":9},"widget:inpatient-count":{"value":12},"widget:sla-summary":{"value":1},
          "widget:recent-visits-list":{"items":[
            {"id":"V1","patientId":"P1","patientName":"Grace Namukasa","status":"WAITING_DOCTOR","createdAt":"%1"},
            {"id":"V2","patientId":"P2","patientName":"Joseph Okello","status":"TRIAGED","createdAt":"%1"},
            {"id":"V3","patientId":"P3","patientName":"Sarah Atim","status":"IN_CONSULTATION","createdAt":"%1"}]},
          "widget:doc-queue-list":{"items":[
            {"id":"V2","patientId":"P2","patientName":"Joseph Okello","status":"TRIAGED","createdAt":"%1"},
            {"id":"V1","patientId":"P1","patientName":"Grace Namukasa","status":"WAITING_DOCTOR","createdAt":"%1"}]},
          "widget:appt-list":{"items":[]}})")
                                      .arg(now)
                                      .toUtf8();
        const QHash<QString, QString> people = {{"DOCTOR", "Amina Nakato"},
                                                {"CASHIER", "Peter Ssemanda"},
                                                {"ORG_ADMIN", "Ruth Achieng"}};
        // One picture for one role. The summary is scripted after script(), which would otherwise
        // leave it empty, and "prepare" runs once the first page stands. A failed check ends this
        // call alone; the pictures after it are still tried.
        auto shoot = [&](const QString &role, const QString &file, std::function<void(HomeScreen *)> prepare) {
            script(role);
            backend->reply("GET", "/api/dashboard/summary", 200, *jsonio::parse(summary));
            auto home = signIn(role, QStringLiteral("S1"), QStringLiteral("S1"), nullptr, people.value(role));
            home->show();
            QTRY_VERIFY(landed(home.get()));
            if (prepare)
                prepare(home.get());
            // Leaves time for the answers still under way, such as the summary's, to be drawn.
            QTest::qWait(600);
            QVERIFY(home->grab().save(QDir(dir).filePath(file)));
        };
        shoot("DOCTOR", "home-dashboard-doctor.png", {});
        shoot("CASHIER", "home-dashboard-cashier.png", {});
        shoot("ORG_ADMIN", "home-admin-sidebar.png", {});
        {
            // The administration sidebar as it reads once every page is part of the program.
            QList<QString> registered;
            // Notes only the rows that had no screen, so emptying them afterwards brings the table
            // back exactly and leaves the screens that were registered before untouched.
            for (const Entry &entry : entries())
                if (!entry.factory && entry.tabGroup.isEmpty()) {
                    registerScreen(entry.name, [](const HomeContext &) -> QWidget * { return new QWidget; });
                    registered << entry.name;
                }
            registerTab("shifts", "Alerts", [](const HomeContext &) -> QWidget * { return new QWidget; });
            registerTab("sla", "Rules", [](const HomeContext &) -> QWidget * { return new QWidget; });
            // Opens the dashboard explicitly, so the picture does not depend on where the screen
            // lands with so many rows filled.
            shoot("ORG_ADMIN", "home-admin-sidebar-all-pages.png", [](HomeScreen *home) {
                home->open(Id::Dashboard);
            });
            for (const QString &name : registered)
                registerScreen(name, {});
            registerTab("shifts", "Alerts", {});
            registerTab("sla", "Rules", {});
        }
        {
            ScopedEnv mode("FAKE_AGENT_MODE", "ready");
            // An optional update this time, where banners_data() has a required one.
            ScopedEnv scripted("FAKE_AGENT_REPLIES", R"({"backupStatus":{"configured":true,"overdue":true,
                "lastSuccessAt":"2025-03-04T18:05:00"},"updateStatus":{"currentVersion":"0.1.0",
                "available":{"version":"0.2.0","required":false}}})");
            FakeInstall install;
            AgentClient agent(install.settings(), nullptr);
            QVERIFY(runCall(agent.launch()).ok());
            script("ORG_ADMIN");
            backend->reply("GET", "/api/dashboard/summary", 200, *jsonio::parse(summary));
            auto home = signIn("ORG_ADMIN", QStringLiteral("S1"), QStringLiteral("S1"), &agent, people.value("ORG_ADMIN"));
            home->show();
            // Waits for the update banner alone; the pause after it leaves time for the rest.
            QTRY_VERIFY(home->findChild<QWidget *>("updateBanner")->isVisible());
            QTest::qWait(600);
            QVERIFY(home->grab().save(QDir(dir).filePath("home-banners.png")));
            // Before dispose(), because the screen still points to the agent client.
            home.reset();
            runCall(agent.dispose(), 10000);
        }
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
