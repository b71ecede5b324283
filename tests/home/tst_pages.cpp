// The home screen's own pages: the role dashboard, the profile with the password change, help with
// the training guide, and the monitoring page, driven offscreen against the fake backend and agent.
//
// With VELTORA_SCREENSHOT_DIR set, `screenshots` saves a picture of each page there.
#include "core/agent/agent_client.h"
#include "screens/home/dashboard_screen.h"
#include "screens/home/help_screen.h"
#include "kit/kit_style.h"
#include "screens/home/monitoring_screen.h"
#include "screens/home/profile_screen.h"
#include "kit/records_table.h"
#include "support/agent_fixture.h"
#include "support/fake_backend.h"
#include "support/recorded.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Builds the dashboard, profile, help and monitoring pages directly, without the home screen
// around them, and reads them through object names. contextFor() makes the signed-in session a
// page is built from; FakeBackend scripts the HTTP replies, and RunningAgent sets up a fake agent
// through environment variables. Pages load asynchronously, so a test waits for one value of a
// reply with QTRY and then compares the rest directly. The lookup helpers return a placeholder
// text for a missing widget, which keeps that polling possible. Many tests also count the recorded
// requests, to show that a page asked no more than it should.
QString b64(const QByteArray &bytes)
{
    // JWT parts use the URL-safe alphabet and drop the padding: the single byte "a" becomes YQ,
    // not YQ==.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Makes a token of the right three-part shape with readable claims. The last part is a fixed text
// and no real signature, so it serves code that reads the claims but would fail a signature check.
QString token(const QString &role, const QString &name)
{
    // The ids repeat those of the session user in contextFor(); keep the two in step.
    json::object claims{{"sub", "u1"}, {"userId", "u1"}, {"role", role.toStdString()}, {"name", name.toStdString()},
                        {"siteId", "S1"}};
    return b64(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + b64(QByteArray::fromStdString(json::serialize(claims)))
           + QStringLiteral(".sig");
}

json::value parse(const char *text) { return json::parse(text); }

// Describes Amina Nakato signed in at S1 with the given role. The context takes plain pointers, so
// the backend API and the agent have to outlive the page built from it. A null agent stands for a
// service that is not running, and an empty grant set means no tiles.
HomeContext contextFor(DesktopApi *api, const QString &role, QSet<QString> granted = {}, AgentClient *agent = nullptr)
{
    HomeContext c;
    c.api = api;
    c.agent = agent;
    c.session.accessToken = token(role, QStringLiteral("Amina Nakato"));
    c.session.via = QStringLiteral("online");
    c.session.user = json::object{{"id", "u1"}, {"fullName", "Amina Nakato"}, {"email", "amina@clinic.test"},
                                  {"role", role.toStdString()}, {"siteId", "S1"}};
    // S1 is the session's own site, while S2 is the one the agent and the status reply name. A
    // page that shows S2's name must therefore have looked the id up in this list.
    c.session.sites = {json::object{{"id", "S1"}, {"name", "Main Hospital"}, {"code", "MAIN"}},
                       json::object{{"id", "S2"}, {"name", "Kira Satellite Clinic"}, {"code", "SATELLITE"}}};
    c.session.siteId = QStringLiteral("S1");
    c.role = role;
    c.siteId = QStringLiteral("S1");
    c.siteName = QStringLiteral("Main Hospital");
    c.granted = std::move(granted);
    // An empty object means that the home screen has no earlier status to offer;
    // monitoringOneSourceFails replaces this function.
    c.lastStatus = [] { return json::object(); };
    c.open = [](int) {};
    return c;
}

// The texts of the labels under `root` that a user can see.
QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    // isVisibleTo(root) asks whether the label would show if root did, so this works for pages
    // that are never put on screen.
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

// Never dereferences a missing widget: it returns a text such as "<no statValue in
// widget:today-visits>". QTRY_COMPARE can thus poll while a page is still building its parts, and
// a failure names what was not there.
QString valueOf(const QWidget *root, const QString &tileOrCard, const QString &objectName)
{
    const auto *box = root->findChild<QWidget *>(tileOrCard);
    if (!box)
        return QStringLiteral("<no %1>").arg(tileOrCard);
    const auto *label = box->findChild<QLabel *>(objectName);
    return label ? label->text() : QStringLiteral("<no %1 in %2>").arg(objectName, tileOrCard);
}

// Dashboard tiles keep their figure in a label called statValue, inside a widget named after the
// tile's key.
QString stat(const QWidget *page, const char *tile) { return valueOf(page, QString::fromLatin1(tile), QStringLiteral("statValue")); }

// The objectNames of the dashboard's tiles, in the order they are laid out.
QStringList tileNames(const QWidget *page)
{
    QStringList names;
    for (const QWidget *w : page->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("widget:")) && w->isVisibleTo(page))
            names << w->objectName();
    return names;
}

// Drops the six characters of "group:", so that "group:Lab" comes back as "Lab".
QStringList groupHeadings(const QWidget *page)
{
    QStringList names;
    for (const QWidget *w : page->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("group:")) && w->isVisibleTo(page))
            names << w->objectName().mid(6);
    return names;
}

// A card's value label is named after its visible caption, such as "value:Reachable", so changing
// a caption on the page changes what the tests must look for.
QString row(const QWidget *page, const QString &card, const QString &label)
{
    return valueOf(page, card, QStringLiteral("value:") + label);
}

QString badgeOf(const QWidget *page, const QString &card) { return valueOf(page, card, QStringLiteral("badge")); }

// Holds awkward cases on purpose: a revenue with a fraction to round, a queue entry whose patient
// name is null, and a figure for sla-summary, which the doctor is not granted.
const char *kSummary = R"({
  "widget:today-visits": {"value": 12},
  "widget:daily-revenue": {"value": 1250000.4},
  "widget:pharm-low-stock": {"value": 3},
  "widget:sla-summary": {"value": 9},
  "widget:doc-queue-list": {"items": [
    {"id": "V1", "patientId": "P1", "patientName": "Grace Namubiru", "status": "TRIAGED", "createdAt": "2025-03-07T08:05:00Z"},
    {"id": "V2", "patientId": "P2", "patientName": null, "status": "WAITING_DOCTOR", "createdAt": "2025-03-07T08:40:00Z"}
  ]}
})";

// Mixes four tile keys with two module keys. A QSet has no order of its own, so the order of the
// tiles on the page has to come from the page.
const QSet<QString> kDoctorTiles = {QStringLiteral("widget:doc-queue-list"), QStringLiteral("widget:today-visits"),
                                    QStringLiteral("widget:daily-revenue"), QStringLiteral("widget:pharm-low-stock"),
                                    QStringLiteral("patients"), QStringLiteral("dashboard")};

// Bundles the fake installation, its environment and the client for one test. Constructing it does
// not start the agent; the test calls launch() and waits for that before building the page.
struct RunningAgent
{
    // Both texts are JSON objects keyed by call name: replies holds the answers, fails the error
    // messages. The default "{}" makes no call fail.
    explicit RunningAgent(const QByteArray &replies, const QByteArray &fails = "{}")
        : mode("FAKE_AGENT_MODE", "ready"), scripted("FAKE_AGENT_REPLIES", replies), failing("FAKE_AGENT_FAILS", fails),
          agent(install.settings(), nullptr)
    {
    }
    // Members are built in this order and destroyed in reverse: the variables are set before the
    // client exists and are put back after it has gone. Moving them below the agent would break
    // both.
    ScopedEnv mode;
    ScopedEnv scripted;
    ScopedEnv failing;
    FakeInstall install;
    AgentClient agent;
};

// The nulls are cases of their own: the monitoring test expects them as "None" for the last error,
// "Never" for the update check and "No" for an available update. The backup is overdue although a
// last success is given.
const char *kAgentReplies = R"({
  "clinicStatus": {"siteId": "S2"},
  "backupStatus": {"configured": true, "intervalHours": 24, "folder": "/srv/backups", "keep": 14,
                   "lastSuccessAt": "2025-03-06T21:00:00Z", "lastError": null, "overdue": true,
                   "automatic": false, "recoveryPassphrase": null},
  "updateStatus": {"currentVersion": "1.4.0", "available": null,
                   "download": {"state": "idle", "received": 0, "total": 0, "error": null},
                   "downloaded": false, "manualInstall": null, "settings": {}, "lastCheckAt": null,
                   "lastError": null, "notice": null, "history": []}
})";

// The service is up but offline, with three changes waiting and one open conflict. It serves both
// as the backend's answer and as the earlier status handed over by the home screen.
const char *kStatus = R"({"configured": true, "online": false, "organizationName": "Demo Health Group",
  "clinicSiteId": "S2", "version": "1.4.0",
  "sync": {"linked": true, "pending": 3, "failed": 0, "conflictsOpen": 1, "lastSyncAt": "2025-03-07T09:05:00Z"}})";

} // namespace

// Each test makes its own backend and pages; what they share is the style sheet and the version
// set in initTestCase.
class TestPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        // The monitoring page shows this as the version of the program itself, and its test
        // expects this very text.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    }

    // ---- dashboard -----------------------------------------------------------------------

    void dashboardShowsGrantedTiles()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/dashboard/summary", 200, parse(kSummary));
        auto api = backend.makeApi();
        DashboardScreen page(contextFor(api.get(), QStringLiteral("DOCTOR"), kDoctorTiles));
        page.resize(1100, 800);
        // All tiles are filled from one reply, so once this figure is there the checks below need
        // no waiting of their own.
        QTRY_COMPARE(stat(&page, "widget:today-visits"), QStringLiteral("12"));

        // Exactly the granted tiles, in the table's order and groups; sla-summary is in the reply
        // but not granted, module keys are not tiles.
        QCOMPARE(tileNames(&page), (QStringList{"widget:today-visits", "widget:daily-revenue", "widget:pharm-low-stock",
                                                "widget:doc-queue-list"}));
        // Headings are expected only for groups with a granted tile: nothing of the lab is granted
        // here, so there is no "Lab".
        QCOMPARE(groupHeadings(&page), (QStringList{"General", "Pharmacy", "Lists"}));
        // 1250000.4 is rounded to whole shillings and grouped by thousands.
        QCOMPARE(stat(&page, "widget:daily-revenue"), QStringLiteral("UGX 1,250,000"));
        QCOMPARE(stat(&page, "widget:pharm-low-stock"), QStringLiteral("3"));
        QVERIFY(visibleTexts(&page).contains(QStringLiteral("Low Stock Alerts")));

        auto *list = page.findChild<QWidget *>(QStringLiteral("widget:doc-queue-list"));
        QVERIFY(list);
        QVERIFY(visibleTexts(list).contains(QStringLiteral("Clinical Queue List")));
        auto *table = list->findChild<RecordsTable *>();
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Grace Namubiru"));
        QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("P2")); // no name: the patient id

        auto *title = page.findChild<QLabel *>(QStringLiteral("title"));
        // The title ends with the first word of the full name, "Amina"; what stands before it is
        // left open.
        QVERIFY(title->text().endsWith(QStringLiteral(", Amina")));
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("subtitle"))->text().startsWith(QStringLiteral("Main Hospital · ")));

        QCOMPARE(backend.requests().size(), 1); // one request for every tile
        QCOMPARE(backend.requests().at(0).queryValue(QStringLiteral("site_id")), std::optional<QString>("S1"));
    }

    void dashboardListAndMissingFigures()
    {
        // A granted tile the reply leaves out shows no figure; an empty list says so.
        FakeBackend backend;
        // The first order names one test by testName and the other by name. The second leaves
        // urgency and status null, to bring out the defaults.
        json::value summary = parse(R"({"widget:lab-pending-list": {"items": [
                        {"id": "L1", "visitId": "V1", "patientName": "John Okello",
                         "testsJson": [{"testName": "Malaria RDT"}, {"name": "Full blood count"}],
                         "urgency": "URGENT", "status": "ORDERED", "createdAt": "2025-03-01T07:00:00Z"},
                        {"id": "L2", "visitId": null, "patientName": "Walk-in A", "testsJson": null,
                         "urgency": null, "status": null, "createdAt": "2025-03-01T07:30:00Z"}]},
                        "widget:recent-lab-list": {"items": []}})");
        // Some records keep the tests as JSON text.
        summary.at("widget:lab-pending-list").at("items").at(1).as_object()["testsJson"] = "[{\"testName\": \"HIV test\"}]";
        backend.reply("GET", "/api/dashboard/summary", 200, summary);
        auto api = backend.makeApi();
        DashboardScreen page(contextFor(api.get(), QStringLiteral("LAB_TECHNICIAN"),
                                        {"widget:lab-pending-list", "widget:lab-completed-count", "widget:recent-lab-list"}));
        // The tile without a figure gives nothing to wait for, so the test waits for the table
        // that comes with the items.
        QTRY_VERIFY(page.findChild<RecordsTable *>());
        // A dash and not 0: the reply says nothing about this tile, which differs from having
        // counted none.
        QCOMPARE(stat(&page, "widget:lab-completed-count"), QStringLiteral("—"));
        QCOMPARE(groupHeadings(&page), (QStringList{"Lab", "Lists"}));
        auto *labs = page.findChild<QWidget *>(QStringLiteral("widget:lab-pending-list"))->findChild<RecordsTable *>();
        const QAbstractItemModel *m = labs->model();
        QCOMPARE(m->rowCount(), 2);
        // Each name comes from testName or, failing that, from name, and the names are joined with
        // a comma.
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("Malaria RDT, Full blood count"));
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("HIV test")); // tests as JSON text
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("Urgent"));
        // An order without an urgency counts as routine.
        QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("Routine"));
        auto *recent = page.findChild<QWidget *>(QStringLiteral("widget:recent-lab-list"));
        // This list was in the reply but had no items, so the message takes the place of a table.
        QCOMPARE(recent->findChild<QLabel *>(QStringLiteral("emptyText"))->text(), QStringLiteral("No lab orders are waiting."));
    }

    void dashboardShowsTheRecordedFigures()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/dashboard/summary", "home-dashboard-summary");
        auto api = backend.makeApi();
        DashboardScreen page(contextFor(api.get(), QStringLiteral("DOCTOR"), {"widget:today-visits", "widget:doc-queue-list"}));
        page.resize(1100, 800);
        // The expected values are read from the same recording the backend answers with, so a new
        // recording needs no change here.
        const json::value summary = FakeBackend::recorded("home-dashboard-summary");
        const J s(summary);
        QTRY_COMPARE(stat(&page, "widget:today-visits"), s["widget:today-visits"]["value"].str());
        auto *list = page.findChild<QWidget *>(QStringLiteral("widget:doc-queue-list"));
        QVERIFY(list);
        auto *table = list->findChild<RecordsTable *>();
        QVERIFY(table);
        // The row count and the names are both taken from this list, in the reply's order.
        const J items = s["widget:doc-queue-list"]["items"];
        QCOMPARE(table->model()->rowCount(), int(items.size()));
        // Each waiting patient by name, or by id where the reply names none.
        for (int row = 0; row < int(items.size()); ++row) {
            const J item = items.at(std::size_t(row));
            const QString who = item["patientName"].has() ? item["patientName"].str() : item["patientId"].str();
            QCOMPARE(table->model()->index(row, 0).data().toString(), who);
        }
    }

    void dashboardRefresh()
    {
        FakeBackend backend;
        // One reply per read: the first load gets 5, the first refresh 7, and the second refresh
        // the failure.
        backend.reply("GET", "/api/dashboard/summary", 200, parse(R"({"widget:today-visits": {"value": 5}})"))
            .then(200, parse(R"({"widget:today-visits": {"value": 7}})"))
            .then(503, parse(R"({"message": "The records service is busy.", "code": "BUSY"})"));
        auto api = backend.makeApi();
        DashboardScreen page(contextFor(api.get(), QStringLiteral("NURSE"), {"widget:today-visits"}));
        QTRY_COMPARE(stat(&page, "widget:today-visits"), QStringLiteral("5"));

        page.refresh();
        QTRY_COMPARE(stat(&page, "widget:today-visits"), QStringLiteral("7"));
        // The label exists from the start and is merely hidden, so its visibility is what gets
        // checked, not its presence.
        auto *problem = page.findChild<QLabel *>(QStringLiteral("refreshProblem"));
        QVERIFY(!problem->isVisibleTo(&page));

        // A failed refresh keeps the last figures and says why.
        page.refresh();
        QTRY_VERIFY(problem->isVisibleTo(&page));
        // Only the beginning is compared; what follows "figures from" is not fixed.
        QVERIFY2(problem->text().startsWith(QStringLiteral("Could not refresh the figures: The records service is busy. "
                                                           "Showing the figures from ")),
                 qPrintable(problem->text()));
        QCOMPARE(stat(&page, "widget:today-visits"), QStringLiteral("7"));
        // One load and two refreshes; the failed one is not tried again by itself.
        QCOMPARE(backend.requests().size(), 3);
    }

    void dashboardDropsOlderReplies()
    {
        // The first read answers late; the newer one, already shown, must not be overwritten.
        FakeBackend backend;
        // The older reply carries 1 and comes 400 ms late, the newer carries 2 and comes at once,
        // so the figure shows which of them was applied last.
        backend.reply("GET", "/api/dashboard/summary", 200, parse(R"({"widget:today-visits": {"value": 1}})"))
            .delay(400)
            .then(200, parse(R"({"widget:today-visits": {"value": 2}})"));
        auto api = backend.makeApi();
        DashboardScreen page(contextFor(api.get(), QStringLiteral("NURSE"), {"widget:today-visits"}));
        // The first request has to be out before the refresh; otherwise the two reads could take
        // the scripted replies the other way round.
        QVERIFY(backend.waitForRequests(1));
        page.refresh();
        QTRY_COMPARE(stat(&page, "widget:today-visits"), QStringLiteral("2"));
        // Waits past the 400 ms delay, so that the older reply has had its chance to overwrite the
        // figure.
        QTest::qWait(600);
        QCOMPARE(stat(&page, "widget:today-visits"), QStringLiteral("2"));
    }

    void dashboardEmptyAndFailedFirstLoad()
    {
        FakeBackend backend;
        // The failure is meant for the page further down. If the page without tiles sent a
        // request, it would use this reply up.
        backend.reply("GET", "/api/dashboard/summary", 500, parse(R"({"message": "Database locked."})"))
            .then(200, parse(R"({"widget:visitor-count": {"value": 4}})"));
        auto api = backend.makeApi();
        {
            // No tiles: nothing to ask the backend.
            DashboardScreen empty(contextFor(api.get(), QStringLiteral("GUEST"), {"dashboard", "help"}));
            // The two grants are module keys, so to the dashboard this role has no tiles at all.
            QVERIFY(empty.findChild<QLabel *>(QStringLiteral("emptyDashboard"))->text().startsWith(
                QStringLiteral("No dashboard tiles are enabled for your role.")));
            // Leaves time for a request to arrive; checking at once could pass before one had been
            // sent.
            QTest::qWait(100);
            QCOMPARE(backend.requests().size(), 0);
        }
        DashboardScreen page(contextFor(api.get(), QStringLiteral("SECURITY"), {"widget:visitor-count"}));
        QTRY_VERIFY(page.findChild<QLabel *>(QStringLiteral("errorText")));
        // The server's message is put behind the page's own words, so the user learns both what
        // failed and why.
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("errorText"))->text(),
                 QStringLiteral("Could not load the dashboard: Database locked."));
        // The button is found by its caption, so the caption is part of what this test fixes.
        QPushButton *retry = nullptr;
        for (auto *b : page.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Try again"))
                retry = b;
        QVERIFY(retry);
        // Pressing it starts a new load, which takes the second reply and puts the tile in place
        // of the error.
        retry->click();
        QTRY_COMPARE(stat(&page, "widget:visitor-count"), QStringLiteral("4"));
    }

    // Every page that reads something may be closed while it waits; ASan watches the late reply.
    void pagesDestroyedWhileWaiting_data()
    {
        // The rows name the pages instead of holding them, because a page can be built only once
        // the test has its backend.
        QTest::addColumn<QString>("page");
        QTest::newRow("dashboard") << QStringLiteral("dashboard");
        QTest::newRow("profile") << QStringLiteral("profile");
        QTest::newRow("monitoring") << QStringLiteral("monitoring");
    }

    void pagesDestroyedWhileWaiting()
    {
        QFETCH(QString, page);
        FakeBackend backend;
        // Every path that one of the three pages may read is delayed, so whichever page is built
        // is still waiting when it is deleted.
        backend.reply("GET", "/api/dashboard/summary", 200, parse(kSummary)).delay(300);
        backend.reply("GET", "/api/auth/me", 200, parse(R"({"fullName": "Amina Nakato"})")).delay(300);
        backend.reply("GET", "/api/desktop/status", 200, parse(kStatus)).delay(300);
        auto api = backend.makeApi();
        const HomeContext context = contextFor(api.get(), QStringLiteral("DOCTOR"), kDoctorTiles);
        // The casts give the three branches one common type, which the conditional operator needs.
        QWidget *shown = page == QLatin1String("dashboard") ? static_cast<QWidget *>(new DashboardScreen(context))
                         : page == QLatin1String("profile") ? static_cast<QWidget *>(new ProfileScreen(context))
                                                            : static_cast<QWidget *>(new MonitoringScreen(context));
        // Makes sure that the request is under way; a page deleted before asking would test
        // nothing.
        QVERIFY(backend.waitForRequests(1));
        delete shown;
        QTest::qWait(600); // the replies arrive after the page has gone
        // The late reply must not set off another request either.
        QCOMPARE(backend.requests().size(), 1);
    }

    // ---- profile -------------------------------------------------------------------------

    void profileShowsAccount()
    {
        // The signed-in doctor's account as the seeded stand-in answers it.
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/auth/me", "home-me");
        const json::value me = FakeBackend::recorded("home-me");
        const J m(me);
        // The context below signs in a doctor and the page is expected to say "Doctor", so a
        // recording of another account should fail here with a clear reason.
        QCOMPARE(m["role"].str(), QStringLiteral("DOCTOR"));
        auto api = backend.makeApi();
        ProfileScreen page(contextFor(api.get(), QStringLiteral("DOCTOR")));
        // The value labels come with the reply. Once one is there, the lambda below can
        // dereference the others.
        QTRY_VERIFY(page.findChild<QLabel *>(QStringLiteral("value:E-mail")));
        const auto value = [&](const char *label) {
            return page.findChild<QLabel *>(QStringLiteral("value:") + QLatin1String(label))->text();
        };
        QCOMPARE(value("Full name"), m["fullName"].str());
        QCOMPARE(value("E-mail"), m["email"].str());
        // The role code DOCTOR is shown as a readable word, not in its raw form.
        QCOMPARE(value("Role"), QStringLiteral("Doctor"));
        QCOMPARE(value("Site"), m["siteName"].str());
        QCOMPARE(value("Organisation"), m["organizationName"].str());
        // Formatted with jd() on both sides, so the check does not depend on the local time zone.
        QCOMPARE(value("Last online sign-in"), jd(*m["lastOnlineSignInAt"].value(), true));
        QCOMPARE(backend.requests().at(0).path, QStringLiteral("/api/auth/me"));
    }

    void passwordChecksBeforeSending_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message"); // empty: sent
        // The new password is fine here, so the message can only concern the missing current one.
        QTest::newRow("no current") << "" << "new-password-1" << "new-password-1" << "Enter your current password.";
        // Three blanks count as no password, so this row gets the "enter" message and not the one
        // about length.
        QTest::newRow("no new") << "old-password" << "   " << "   " << "Enter a new password.";
        // One character below the limit of ten; together with the accented row, which has exactly
        // ten, it fixes the boundary.
        QTest::newRow("nine characters") << "old-password" << "123456789" << "123456789"
                                         << "The new password needs at least 10 characters.";
        // Five emoji are ten UTF-16 units but five characters.
        QTest::newRow("five emoji") << "old-password" << "😀😀😀😀😀" << "😀😀😀😀😀"
                                    << "The new password needs at least 10 characters.";
        // Both entries are long enough by themselves, so the difference between them is what gets
        // reported.
        QTest::newRow("mismatch") << "old-password" << "new-password-1" << "new-password-2"
                                  << "The new password and its confirmation do not match.";
        // Ten characters but twenty bytes in UTF-8: they count as ten and are accepted.
        QTest::newRow("ten accented") << "old-password" << "éééééééééé" << "éééééééééé" << "";
        // Blanks around a password belong to it. They must reach the server untrimmed, which the
        // comparison of the sent body proves.
        QTest::newRow("blanks kept") << " old password " << " new password " << " new password " << "";
    }

    void passwordChecksBeforeSending()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        FakeBackend backend;
        backend.reply("GET", "/api/auth/me", 200, parse(R"({"fullName": "Amina Nakato"})"));
        // The delay keeps the request open long enough to see the button disabled.
        backend.reply("POST", "/api/auth/change-password", 200, parse(R"({"ok": true})")).delay(150);
        auto api = backend.makeApi();
        ProfileScreen page(contextFor(api.get(), QStringLiteral("NURSE")));
        // The account read has to be recorded first, so that the password change is request number
        // 1 in the list, counted from 0.
        QVERIFY(backend.waitForRequests(1));
        auto *currentField = page.findChild<PasswordField *>(QStringLiteral("currentPassword"));
        auto *newField = page.findChild<PasswordField *>(QStringLiteral("newPassword"));
        auto *confirmField = page.findChild<PasswordField *>(QStringLiteral("confirmPassword"));
        auto *button = page.findChild<QPushButton *>(QStringLiteral("changePassword"));
        auto *bar = page.findChild<QLabel *>(QStringLiteral("passwordMessage"));
        auto *done = page.findChild<QLabel *>(QStringLiteral("passwordDone"));
        currentField->setText(current);
        newField->setText(fresh);
        confirmField->setText(confirm);
        button->click();

        // A refused entry ends here: the message shows, nothing is sent even after a wait, and the
        // fields keep their text.
        if (!message.isEmpty()) {
            QCOMPARE(bar->text(), message);
            QTest::qWait(100);
            QCOMPARE(backend.requests().size(), 1); // only getMe
            QCOMPARE(newField->text(), fresh);      // nothing typed is lost
            return;
        }
        QVERIFY(!button->isEnabled()); // in flight
        QVERIFY(backend.waitForRequests(2));
        const auto &sent = backend.requests().at(1);
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.path, QStringLiteral("/api/auth/change-password"));
        // Exactly these two keys, the passwords as typed.
        QCOMPARE(*sent.jsonBody, json::value(json::object{{"currentPassword", current.toStdString()},
                                                          {"newPassword", fresh.toStdString()}}));
        // The confirmation appears after the delayed answer; the checks that follow describe the
        // form once it is ready again.
        QTRY_VERIFY(done->isVisibleTo(&page));
        QCOMPARE(done->text(), QStringLiteral("Your password has been changed. Use the new one the next time you sign in."));
        QVERIFY(button->isEnabled());
        // After a success no password may stay in the form, unlike after a refusal, where the user
        // needs the text to correct it.
        QVERIFY(currentField->text().isEmpty() && newField->text().isEmpty() && confirmField->text().isEmpty());
        QVERIFY(bar->text().isEmpty());
    }

    void passwordServerErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // With a status of 400 the server's message is shown word for word, whatever its code.
        QTest::newRow("wrong") << 400
                               << QByteArray(R"({"message": "The current password is not correct.", "code": "WRONG_PASSWORD", "field": "currentPassword"})")
                               << "The current password is not correct.";
        QTest::newRow("weak") << 400
                              << QByteArray(R"({"message": "The password needs at least 10 characters.", "code": "WEAK_PASSWORD"})")
                              << "The password needs at least 10 characters.";
        QTest::newRow("same") << 400
                              << QByteArray(R"({"message": "The new password must differ from the current one.", "code": "SAME_PASSWORD"})")
                              << "The new password must differ from the current one.";
        // NEEDS_INTERNET is the one code here that changes the text: the page puts its own
        // sentence about the connection in front of the server's.
        QTest::newRow("offline") << 503
                                 << QByteArray(R"({"message": "Changing the password needs the online service.", "code": "NEEDS_INTERNET"})")
                                 << "This needs an internet connection: Changing the password needs the online service.";
    }

    void passwordServerErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        FakeBackend backend;
        backend.reply("GET", "/api/auth/me", 200, parse(R"({"fullName": "Amina Nakato"})"));
        // The body is parsed as JSON here, so each data row must hold a complete object and not
        // just a message.
        backend.reply("POST", "/api/auth/change-password", status, json::parse(body.toStdString()));
        auto api = backend.makeApi();
        ProfileScreen page(contextFor(api.get(), QStringLiteral("NURSE")));
        page.findChild<PasswordField *>(QStringLiteral("currentPassword"))->setText(QStringLiteral("old-password"));
        // Valid by the page's own rules, so the entry gets past the local checks and the server's
        // answer decides.
        page.findChild<PasswordField *>(QStringLiteral("newPassword"))->setText(QStringLiteral("new-password-1"));
        page.findChild<PasswordField *>(QStringLiteral("confirmPassword"))->setText(QStringLiteral("new-password-1"));
        auto *button = page.findChild<QPushButton *>(QStringLiteral("changePassword"));
        button->click();
        auto *bar = page.findChild<QLabel *>(QStringLiteral("passwordMessage"));
        QTRY_COMPARE(bar->text(), shown);
        // The button must come back after a failure, or the user could not try again.
        QVERIFY(button->isEnabled());
        QVERIFY(!page.findChild<QLabel *>(QStringLiteral("passwordDone"))->isVisibleTo(&page));
        // The fields stay for another try.
        QCOMPARE(page.findChild<PasswordField *>(QStringLiteral("currentPassword"))->text(), QStringLiteral("old-password"));
    }

    // ---- help ----------------------------------------------------------------------------

    void helpPutsRoleGroupFirst_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("first");
        QTest::newRow("doctor") << "DOCTOR" << "Clinical staff";
        QTest::newRow("midwife") << "MIDWIFE" << "Clinical staff";
        QTest::newRow("pharmacist") << "PHARMACIST" << "Diagnostics";
        // CASHIER_EXTRA lands in the same group a cashier would expect, so a role name with an
        // addition still finds its topic.
        QTest::newRow("cashier extra") << "CASHIER_EXTRA" << "Finance";
        QTest::newRow("security") << "SECURITY" << "Support and reception";
        QTest::newRow("site admin") << "SITE_ADMIN" << "Administration";
        QTest::newRow("platform support") << "PLATFORM_SUPPORT_ADMIN" << "Platform";
        // This role has no topic of its own, so the guide opens at its first part.
        QTest::newRow("no group keeps the guide's order") << "NETWORK_PRACTITIONER" << "Signing in";
    }

    void helpPutsRoleGroupFirst()
    {
        QFETCH(QString, role);
        QFETCH(QString, first);
        // The null API is enough because the page works from the guide file and is never made to
        // ask the backend here.
        HelpScreen page(contextFor(nullptr, role));
        QVERIFY(!page.findChild<QLabel *>(QStringLiteral("guideMissing")));
        const QList<QPushButton *> topics = page.findChildren<QPushButton *>(QStringLiteral("topic"));
        // A lower bound lets the guide grow; it also makes sure that first() and last() below have
        // something to return.
        QVERIFY(topics.size() >= 8);
        QCOMPARE(topics.first()->text(), first);
        // The role's topic is not just listed first but already open, as the text beside it shows.
        QCOMPARE(topics.first()->property("selected").toBool(), true);
        auto *text = page.findChild<QTextBrowser *>(QStringLiteral("guideText"));
        QVERIFY(text->toPlainText().startsWith(first));

        // Every topic opens its own part of the guide.
        topics.last()->click();
        // The text starts with the topic's own heading, which is how the test knows the right part
        // was opened.
        QVERIFY(text->toPlainText().startsWith(topics.last()->text()));
        // Opening another topic has to take the mark off the first one.
        QVERIFY(!topics.first()->property("selected").toBool());
    }

    void helpGuideMissing()
    {
        // The guide is looked for beside the running program. A copy of this test program in an
        // empty folder has none; in that copy this function checks the message.
        const QString expected = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/training-guide.md");
        // The function runs in two processes, and this variable tells them apart. The branch is
        // for the copy, whose own folder gives a different expected path from the one in the
        // parent.
        if (qEnvironmentVariableIsSet("TST_PAGES_NO_GUIDE")) {
            QVERIFY(!QFile::exists(expected));
            HelpScreen page(contextFor(nullptr, QStringLiteral("DOCTOR")));
            auto *missing = page.findChild<QLabel *>(QStringLiteral("guideMissing"));
            QVERIFY(missing);
            QCOMPARE(missing->text(), QStringLiteral("The training guide was not found. It belongs at %1. "
                                                     "Reinstalling the program puts it back.")
                                          .arg(expected));
            // Without a guide there is no empty reader beside the message.
            QVERIFY(!page.findChild<QTextBrowser *>());
            return;
        }
        // The parent needs a guide beside it, or the missing one in the copy's folder would show
        // nothing special.
        QVERIFY(QFile::exists(expected));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder and the copy in it are removed when dir goes out of scope, after the child
        // has finished.
        const QString copy = dir.filePath(QStringLiteral("tst_pages"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this the child would take the parent's path and go on to copy and start itself.
        env.insert(QStringLiteral("TST_PAGES_NO_GUIDE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // Naming the function makes Qt Test run that one alone in the child.
        child.start(copy, {QStringLiteral("helpGuideMissing")});
        // Finishing comes before reading the output and the exit code; a child that hangs fails
        // the test after 60 seconds.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // An exit code of 0 would also fit a function that was skipped, so the PASS line is asked
        // for as well.
        QVERIFY2(output.contains("PASS   : TestPages::helpGuideMissing()"), output.constData());
    }

    // ---- monitoring ----------------------------------------------------------------------

    void monitoringShowsEverySource()
    {
        FakeBackend backend;
        // The first status has work waiting and a conflict; the second, for the refresh, has
        // neither.
        json::value fresh = parse(kStatus);
        json::value later = parse(kStatus);
        later.as_object()["sync"].as_object()["pending"] = 0;
        later.as_object()["sync"].as_object()["conflictsOpen"] = 0;
        backend.reply("GET", "/api/desktop/status", 200, fresh).then(200, later);
        auto api = backend.makeApi();
        RunningAgent running(kAgentReplies);
        // Launching is waited for before the page is built, so the page meets an agent that
        // already answers.
        QVERIFY(runCall(running.agent.launch()).ok());
        HomeContext context = contextFor(api.get(), QStringLiteral("NURSE"), {}, &running.agent);
        MonitoringScreen page(context);

        // The sources answer separately and in no fixed order, so one row from each is awaited
        // before the direct comparisons.
        QTRY_COMPARE(row(&page, "backups", "Last successful backup"), jd(json::value("2025-03-06T21:00:00Z"), true));
        QTRY_COMPARE(row(&page, "sync", "Waiting to send"), QStringLiteral("3"));
        QTRY_COMPARE(row(&page, "versions", "Veltora Darire service"), QStringLiteral("1.4.0"));
        // The agent reports just the id S2; the name comes from the sites of the session.
        QTRY_COMPARE(row(&page, "agent", "Clinic on this computer"), QStringLiteral("Kira Satellite Clinic"));

        QCOMPARE(row(&page, "backend", "Reachable"), QStringLiteral("Yes"));
        QCOMPARE(row(&page, "backend", "Version"), QStringLiteral("1.4.0"));
        QCOMPARE(row(&page, "backend", "Online service"), QStringLiteral("Not reachable"));
        QCOMPARE(row(&page, "backend", "Clinic"), QStringLiteral("Kira Satellite Clinic"));
        // The service answers but reports online as false, which is its own state and different
        // from not being reachable.
        QCOMPARE(badgeOf(&page, "backend"), QStringLiteral("Running offline"));
        QCOMPARE(row(&page, "agent", "Running"), QStringLiteral("Yes"));
        QCOMPARE(row(&page, "sync", "Linked"), QStringLiteral("Yes"));
        QCOMPARE(row(&page, "sync", "Open conflicts"), QStringLiteral("1"));
        QCOMPARE(row(&page, "sync", "Last synchronised"), jd(json::value("2025-03-07T09:05:00Z"), true));
        // Three changes are waiting as well, but the open conflict decides the badge.
        QCOMPARE(badgeOf(&page, "sync"), QStringLiteral("Conflicts to resolve"));
        QCOMPARE(row(&page, "backups", "Schedule"), QStringLiteral("Every 24 hours"));
        QCOMPARE(row(&page, "backups", "Folder"), QStringLiteral("/srv/backups"));
        // The reply's overdue flag decides this and the badge, even though a last successful
        // backup is shown beside it.
        QCOMPARE(row(&page, "backups", "Overdue"), QStringLiteral("Yes"));
        QCOMPARE(row(&page, "backups", "Last error"), QStringLiteral("None"));
        QCOMPARE(badgeOf(&page, "backups"), QStringLiteral("Overdue"));
        // Comes from the application version set in initTestCase and not from a reply.
        QCOMPARE(row(&page, "versions", "This program"), QStringLiteral("1.4.0"));
        QCOMPARE(row(&page, "versions", "Update available"), QStringLiteral("No"));
        QCOMPARE(row(&page, "versions", "Last update check"), QStringLiteral("Never"));
        QCOMPARE(badgeOf(&page, "versions"), QStringLiteral("Up to date"));

        // A refresh reads the status again.
        page.refresh();
        // The second status has arrived once this reads 0, and the badge below is judged on the
        // same reply.
        QTRY_COMPARE(row(&page, "sync", "Waiting to send"), QStringLiteral("0"));
        QCOMPARE(badgeOf(&page, "sync"), QStringLiteral("Up to date"));
        // The backend counts its own requests, so the calls to the agent are not among these two.
        QCOMPARE(backend.requests().size(), 2);
    }

    void monitoringOneSourceFails()
    {
        // The status read fails and so does the agent's backup record: the rest still shows.
        FakeBackend backend;
        backend.reply("GET", "/api/desktop/status", 500, parse(R"({"message": "The records store is busy."})"));
        auto api = backend.makeApi();
        // The agent itself runs and answers its other calls; just the backup call returns this
        // error.
        RunningAgent running(kAgentReplies, R"({"backupStatus": "The backup settings could not be read."})");
        QVERIFY(runCall(running.agent.launch()).ok());
        HomeContext context = contextFor(api.get(), QStringLiteral("NURSE"), {}, &running.agent);
        // What the home screen read before shows until the fresh read answers.
        context.lastStatus = [] { return parse(kStatus).as_object(); };
        MonitoringScreen page(context);
        // Compared without waiting: the earlier status has to be there as soon as the page is
        // built, before the failing reply can be delivered.
        QCOMPARE(row(&page, "backend", "Version"), QStringLiteral("1.4.0"));

        // Once the fresh read fails, its error replaces the earlier values, so that old figures
        // are not taken for current ones.
        QTRY_COMPARE(row(&page, "backend", "Status"), QStringLiteral("Not available: The records store is busy."));
        QCOMPARE(badgeOf(&page, "backend"), QStringLiteral("Not reachable"));
        // The sync card is fed by the same status read, so it reports the same error.
        QCOMPARE(row(&page, "sync", "Status"), QStringLiteral("Not available: The records store is busy."));
        QTRY_COMPARE(row(&page, "backups", "Status"), QStringLiteral("Not available: The backup settings could not be read."));
        QTRY_COMPARE(row(&page, "versions", "Veltora Darire service"), QStringLiteral("1.4.0"));
        // This card draws on both sources: the agent's version above is filled in while the row
        // from the status read explains why it is empty.
        QCOMPARE(row(&page, "versions", "Records service"), QStringLiteral("Not available: The records store is busy."));
        QTRY_COMPARE(row(&page, "agent", "Clinic on this computer"), QStringLiteral("Kira Satellite Clinic"));
    }

    // With no agent in the context, the parts fed by it say so, and those fed by the backend still
    // work.
    void monitoringWithoutAgent()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/desktop/status", 200, parse(kStatus));
        auto api = backend.makeApi();
        MonitoringScreen page(contextFor(api.get(), QStringLiteral("NURSE")));
        const QString notRunning = QStringLiteral("Not available: The Veltora Darire service is not running.");
        // No waiting is needed here: without an agent there is no reply to come, so the page can
        // tell at once.
        QCOMPARE(row(&page, "agent", "Running"), QStringLiteral("No"));
        QCOMPARE(badgeOf(&page, "agent"), QStringLiteral("Not running"));
        QCOMPARE(row(&page, "backups", "Status"), notRunning);
        QCOMPARE(row(&page, "versions", "Veltora Darire service"), notRunning);
        QTRY_COMPARE(row(&page, "backend", "Reachable"), QStringLiteral("Yes"));
        // The sync figures come from the status reply and not from the agent, so they are complete
        // here.
        QCOMPARE(row(&page, "sync", "Waiting to send"), QStringLiteral("3"));
    }

    // ---- pictures ------------------------------------------------------------------------

    void screenshots()
    {
        const QString folder = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        // Leaves an ordinary test run without files; the pictures are made on request.
        if (folder.isEmpty())
            QSKIP("VELTORA_SCREENSHOT_DIR is not set");
        QDir().mkpath(folder);
        const QSize size(1180, 780);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Puts a time of day on today's date, without a zone mark, so that the lists look like a
        // day's work whenever the pictures are taken.
        const auto at = [&](const char *time) { return (today + QLatin1Char('T') + QLatin1String(time)).toStdString(); };

        FakeBackend backend;
        // The inner double braces, as in {{"value", 47}}, become JSON objects, because every
        // element is a pair that starts with a string.
        json::object summary{
            {"widget:today-visits", {{"value", 47}}},
            {"widget:pending-labs", {{"value", 9}}},
            {"widget:pending-referrals", {{"value", 4}}},
            {"widget:telemed-today", {{"value", 2}}},
            {"widget:doctor-queue", {{"value", 6}}},
            {"widget:inpatient-count", {{"value", 18}}},
            {"widget:recent-visits-list",
             {{"items", json::array{
                            json::object{{"id", "V9"}, {"patientName", "Sarah Achieng"}, {"status", "REGISTERED"}, {"createdAt", at("10:42:00")}},
                            json::object{{"id", "V8"}, {"patientName", "Joseph Mugisha"}, {"status", "TRIAGED"}, {"createdAt", at("10:31:00")}},
                            json::object{{"id", "V7"}, {"patientName", "Grace Namubiru"}, {"status", "IN_CONSULTATION"}, {"createdAt", at("10:05:00")}},
                            json::object{{"id", "V6"}, {"patientName", "Peter Ouma"}, {"status", "COMPLETED"}, {"createdAt", at("09:48:00")}},
                            json::object{{"id", "V5"}, {"patientName", "Aisha Nalubega"}, {"status", "COMPLETED"}, {"createdAt", at("09:12:00")}},
                        }}}},
            {"widget:doc-queue-list",
             {{"items", json::array{
                            json::object{{"id", "V4"}, {"patientName", "Joseph Mugisha"}, {"status", "TRIAGED"}, {"createdAt", at("08:31:00")}},
                            json::object{{"id", "V3"}, {"patientName", "Grace Namubiru"}, {"status", "WAITING_DOCTOR"}, {"createdAt", at("08:55:00")}},
                            json::object{{"id", "V2"}, {"patientName", "Moses Kato"}, {"status", "WAITING_DOCTOR"}, {"createdAt", at("09:20:00")}},
                        }}}},
        };
        backend.reply("GET", "/api/dashboard/summary", 200, summary);
        backend.reply("GET", "/api/auth/me", 200,
                      parse(R"({"id": "u1", "fullName": "Amina Nakato", "email": "amina.nakato@demo.veltora.test",
                               "role": "DOCTOR", "siteId": "S1", "siteName": "Main Hospital", "organizationId": "O1",
                               "organizationName": "Demo Health Group", "lastOnlineSignInAt": "2025-03-07T06:30:00Z"})"));
        // Starts from the shared status and changes it to online with a recent synchronisation;
        // the open conflict stays as it is.
        json::value status = parse(kStatus);
        status.as_object()["online"] = true;
        status.as_object()["sync"].as_object()["lastSyncAt"] = at("10:40:00");
        backend.reply("GET", "/api/desktop/status", 200, status);
        auto api = backend.makeApi();

        // These are the same eight keys the summary above holds, so no tile in the picture is left
        // without a figure.
        const QSet<QString> doctor = {"widget:today-visits", "widget:pending-labs", "widget:pending-referrals",
                                      "widget:telemed-today", "widget:doctor-queue", "widget:inpatient-count",
                                      "widget:recent-visits-list", "widget:doc-queue-list"};
        // Waits 300 ms after showing the page so that it is laid out and painted before it is
        // grabbed. A failing QVERIFY returns from the lambda alone: the test is marked as failed,
        // yet goes on with the next picture.
        const auto save = [&](QWidget *page, const QString &name) {
            page->resize(size);
            page->show();
            QTest::qWait(300);
            QVERIFY(page->grab().save(folder + QStringLiteral("/page-") + name + QStringLiteral(".png")));
        };
        {
            DashboardScreen page(contextFor(api.get(), QStringLiteral("DOCTOR"), doctor));
            // The tables appear with the reply; a picture taken earlier would show a page still
            // loading.
            QTRY_VERIFY(page.findChild<RecordsTable *>());
            save(&page, QStringLiteral("dashboard-doctor"));
        }
        {
            json::object cashier{{"widget:daily-revenue", {{"value", 3485000}}}, {"widget:open-invoices", {{"value", 14}}}};
            // From here on the summary path answers with the cashier's figures, so the doctor's
            // picture has to be taken before this.
            backend.reply("GET", "/api/dashboard/summary", 200, cashier);
            DashboardScreen page(contextFor(api.get(), QStringLiteral("CASHIER"), {"widget:daily-revenue", "widget:open-invoices"}));
            QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("widget:daily-revenue")));
            save(&page, QStringLiteral("dashboard-cashier"));
        }
        {
            // Without tiles the page has nothing to load, so there is nothing to wait for.
            DashboardScreen page(contextFor(api.get(), QStringLiteral("GUEST"), {}));
            save(&page, QStringLiteral("dashboard-empty"));
        }
        {
            ProfileScreen page(contextFor(api.get(), QStringLiteral("DOCTOR")));
            QTRY_VERIFY(page.findChild<QLabel *>(QStringLiteral("value:E-mail")));
            page.findChild<PasswordField *>(QStringLiteral("currentPassword"))->setText(QStringLiteral("old-password"));
            // Five characters fail the page's own length check, so the picture shows its message
            // and no request is sent; no reply is set up for one.
            page.findChild<PasswordField *>(QStringLiteral("newPassword"))->setText(QStringLiteral("short"));
            page.findChild<PasswordField *>(QStringLiteral("confirmPassword"))->setText(QStringLiteral("short"));
            page.findChild<QPushButton *>(QStringLiteral("changePassword"))->click();
            save(&page, QStringLiteral("profile"));
        }
        {
            HelpScreen page(contextFor(api.get(), QStringLiteral("NURSE")));
            save(&page, QStringLiteral("help"));
        }
        {
            RunningAgent running(kAgentReplies);
            QVERIFY(runCall(running.agent.launch()).ok());
            MonitoringScreen page(contextFor(api.get(), QStringLiteral("NURSE"), {}, &running.agent));
            // Two agent calls feed these rows, and each is awaited so that neither card is caught
            // half filled.
            QTRY_VERIFY(row(&page, "versions", "Veltora Darire service") == QLatin1String("1.4.0"));
            QTRY_VERIFY(row(&page, "backups", "Folder") == QLatin1String("/srv/backups"));
            save(&page, QStringLiteral("monitoring"));
        }
        {
            // A separate backend keeps the failure away from the working one. Everything in this
            // block is destroyed in reverse order, so the page goes before the agent, the API and
            // the backend it uses.
            FakeBackend failing;
            failing.reply("GET", "/api/desktop/status", 500, parse(R"({"message": "The records store is busy."})"));
            auto failingApi = failing.makeApi();
            RunningAgent running(kAgentReplies, R"({"backupStatus": "The backup settings could not be read."})");
            QVERIFY(runCall(running.agent.launch()).ok());
            MonitoringScreen page(contextFor(failingApi.get(), QStringLiteral("NURSE"), {}, &running.agent));
            // Waits for one good answer and both failures, since the picture is meant to show them
            // side by side.
            QTRY_VERIFY(row(&page, "versions", "Veltora Darire service") == QLatin1String("1.4.0"));
            QTRY_VERIFY(row(&page, "backend", "Status").startsWith(QLatin1String("Not available")));
            QTRY_VERIFY(row(&page, "backups", "Status").startsWith(QLatin1String("Not available")));
            save(&page, QStringLiteral("monitoring-partial"));
        }
    }
};

// Supplies main(), which also runs in the copy started by helpGuideMissing; the moc output follows
// because the test class is declared in this .cpp.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
