// The incidents register against a scripted backend: every site read in turn (one failing
// silently), one site's line, the step buttons and their writes, the report dialog's enabling and
// its first-site default, and an older load arriving last.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/audit/incidents_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Three sites mean that one load across all of them makes three requests; the counts of 3, 4 and 6
// below build on that.
const char *kSites = R"({"data":[{"id":"s1","name":"Main Hospital"},{"id":"s2","name":"Satellite Clinic"},{"id":"s3","name":"Outreach"}]})";

// The constructor returns without waiting for the load, so a test first waits for its three reads
// before it changes a reply or counts requests. The screen is declared last so that it is
// destroyed before the api it uses.
struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<IncidentsAdminScreen> screen;

    // One reply serves every site, so its incidents appear once per site until a test sets
    // another.
    explicit Fixture(const json::value &incidents = FakeBackend::recorded(QStringLiteral("audit-incidents-main")))
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/incidents"), 200, incidents);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<IncidentsAdminScreen>(api.get());
        screen->resize(1180, 760);
        screen->show();
    }
    QList<FakeBackend::Request> reads() const { return backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/incidents")); }
    // The texts come from the table's model, top to bottom, so rows scrolled out of view are
    // included. The table must already exist when this is called.
    QStringList column(int c) const
    {
        QStringList out;
        auto *t = screen->findChild<RecordsTable *>(QStringLiteral("incidents"));
        for (int r = 0; r < t->model()->rowCount(); ++r)
            out << t->model()->index(r, c).data().toString();
        return out;
    }
};

} // namespace

class TestIncidentsScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void everySiteIsReadInTurnAndAFailingOneIsSkipped()
    {
        Fixture f(parse(R"({"data":[]})"));
        QTRY_COMPARE(f.reads().size(), 3);
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("No incidents reported.")));
        // The requests of the first load are cleared, so that the count of 3 and the positions
        // below belong to the second load alone.
        f.backend.clear();
        // The second site fails; the first and third are shown, one after the other, with no error.
        int served = 0;
        // The sites share one path, so the reply is swapped after each answer: the first answer
        // sets up the failure for the second site, and the second sets up the incident for the
        // third.
        f.backend.onAnswer = [&](const QString &path) {
            if (path != QLatin1String("/api/incidents"))
                return;
            ++served;
            if (served == 1)
                f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/incidents"), 500, parse(R"({"message":"down"})"));
            else if (served == 2)
                f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/incidents"), 200,
                                parse(R"({"data":[{"id":"c","category":"Other","severity":"LOW","status":"CLOSED"}]})"));
        };
        // This is the first site's answer and has to be set before the load starts; the callback
        // changes the reply only after an answer has gone out.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/incidents"), 200,
                        parse(R"({"data":[{"id":"a","category":"Patient Fall","severity":"HIGH","status":"OPEN"}]})"));
        spawn(f.screen.get(), f.screen->_load());
        QTRY_COMPARE(f.reads().size(), 3);
        QCOMPARE(f.reads().at(0).rawQuery, QStringLiteral("site_id=s1"));
        QCOMPARE(f.reads().at(1).rawQuery, QStringLiteral("site_id=s2"));
        QCOMPARE(f.reads().at(2).rawQuery, QStringLiteral("site_id=s3"));
        // One incident each from the first and third site makes 2; the failed read adds none and
        // does not stop the loop.
        QTRY_COMPARE(f.screen->_incidents()->size(), size_t(2));
        QCOMPARE(f.column(0), (QStringList{QStringLiteral("Patient Fall"), QStringLiteral("Other")}));
        QVERIFY(!f.screen->_error());
        QCOMPARE(shownTextIn(f.screen.get(), QStringLiteral("incidentCount")), QStringLiteral("2 total incidents across all sites"));
        // The callback refers to the local counter, which is destroyed before the fixture, so it
        // is removed while both still exist.
        f.backend.onAnswer = nullptr;
    }

    void oneSiteIsOneRequestAndNamesTheSite()
    {
        Fixture f;
        // The first load across all sites has to finish asking before the requests are cleared, or
        // its late reads would be counted with the single one below.
        QTRY_COMPARE(f.reads().size(), 3);
        f.backend.clear();
        QComboBox *site = nullptr;
        // Four entries are the three sites and one ahead of them for all sites, so index 2 is the
        // second site.
        QTRY_VERIFY((site = shown<QComboBox>(f.screen.get(), QStringLiteral("incidentSite"))) && site->count() == 4);
        site->setCurrentIndex(2);
        QTRY_COMPARE(f.reads().size(), 1);
        QCOMPARE(f.reads().first().rawQuery, QStringLiteral("site_id=s2"));
        // The expected number is taken from the recording itself, so recording it again does not
        // break the test.
        const qsizetype n = qsizetype(FakeBackend::recorded(QStringLiteral("audit-incidents-main")).at("data").as_array().size());
        QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("incidentCount")), QStringLiteral("%1 total incidents at Satellite Clinic").arg(n));
        shoot(f.screen.get(), "audit-incidents-register");
    }

    void stepsMoveOneForwardAndNoneAfterClosed()
    {
        // The steps run OPEN, INVESTIGATING, RESOLVED, CLOSED, one at a time; the label names the
        // button and next is the status it leads to.
        QCOMPARE(IncidentsAdminScreen::stepOf(QStringLiteral("OPEN"))->label, QStringLiteral("Investigate"));
        QCOMPARE(IncidentsAdminScreen::stepOf(QStringLiteral("INVESTIGATING"))->next, QStringLiteral("RESOLVED"));
        QCOMPARE(IncidentsAdminScreen::stepOf(QStringLiteral("RESOLVED"))->next, QStringLiteral("CLOSED"));
        QVERIFY(!IncidentsAdminScreen::stepOf(QStringLiteral("CLOSED")));
        // A status outside the chain has no step, so it gets no button instead of a guessed one.
        QVERIFY(!IncidentsAdminScreen::stepOf(QStringLiteral("ARCHIVED")));
        QCOMPARE(IncidentsAdminScreen::severityColors(QStringLiteral("HIGH")), IncidentsAdminScreen::severityColors(QStringLiteral("CRITICAL")));
        QVERIFY(IncidentsAdminScreen::severityColors(QStringLiteral("MEDIUM")) != IncidentsAdminScreen::severityColors(QStringLiteral("LOW")));
        // An unknown status is still drawn, in the colours of OPEN.
        QCOMPARE(IncidentsAdminScreen::statusColors(QStringLiteral("ARCHIVED")), IncidentsAdminScreen::statusColors(QStringLiteral("OPEN")));

        Fixture f(parse(R"({"data":[{"id":"i/1","category":"Needle Stick","severity":"HIGH","status":"OPEN"}]})"));
        // The same single incident comes back for each of the three sites and is listed three
        // times, as ids are not merged.
        QTRY_COMPARE(f.screen->_incidents()->size(), size_t(3));
        // The slash in the id must be escaped as %2F, or it would split the path into one more
        // segment.
        f.backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/incidents/i%2F1"), 200, parse(R"({"id":"i/1","status":"INVESTIGATING"})"));
        spawn(f.screen.get(), f.screen->_status(QStringLiteral("i/1"), QStringLiteral("INVESTIGATING")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/incidents/i%2F1")).size(), 1);
        QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("Incident investigating"));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/incidents/i%2F1")).first().jsonText(),
                 QStringLiteral(R"({"status":"INVESTIGATING"})"));
        // Three reads from the first load and three from the reload make 6.
        QTRY_COMPARE(f.reads().size(), 6); // reloaded after the step
    }

    void theReportGoesToTheFirstSiteOnceACategoryAndADescriptionAreGiven()
    {
        Fixture f(parse(R"({"data":[]})"));
        QTRY_COMPARE(f.reads().size(), 3);
        QComboBox *site = shown<QComboBox>(f.screen.get(), QStringLiteral("incidentSite"));
        site->setCurrentIndex(3); // filtered on the third site; the report still starts at the first
        // Choosing one site adds a single read to the first three.
        QTRY_COMPARE(f.reads().size(), 4);
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/incidents"), 201, parse(R"({"id":"n1","status":"OPEN"})"));
        clickAsUser(shown<QPushButton>(f.screen.get(), QStringLiteral("reportIncident")));
        QDialog *dialog = waitForDialog(QStringLiteral("Report Incident"));
        QVERIFY(dialog);
        QPushButton *report = dialogButton(dialog, QStringLiteral("Report"));
        QVERIFY(!report->isEnabled());
        dialog->findChild<QComboBox *>(QStringLiteral("reportCategory"))->setCurrentIndex(5);
        // A category alone is not enough; the description is still empty.
        QTRY_VERIFY(!report->isEnabled());
        typeAsUser(dialog->findChild<QWidget *>(QStringLiteral("reportDescription")), QStringLiteral("  "));
        QTRY_VERIFY(report->isEnabled()); // blanks are a description too
        clickAsUser(report);
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/incidents")).size(), 1);
        // The report names s1 although the register is filtered on s3. The severity was not
        // touched and goes out as LOW, and the blank description is sent untrimmed.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/incidents")).first().jsonText(),
                 QStringLiteral(R"({"siteId":"s1","category":"Needle Stick","severity":"LOW","description":"  "})"));
        QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("Incident reported"));
    }

    void anOlderLoadArrivingLastChangesNothing()
    {
        Fixture f(parse(R"({"data":[]})"));
        QTRY_COMPARE(f.reads().size(), 3);
        // This slow answer is meant for the first site only and is set after the initial reads,
        // which would otherwise be delayed as well.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/incidents"), 200,
                        parse(R"({"data":[{"id":"old","category":"Other","status":"OPEN"}]})")).delay(600);
        QComboBox *site = shown<QComboBox>(f.screen.get(), QStringLiteral("incidentSite"));
        site->setCurrentIndex(1);
        // The older request must have reached the backend before the reply is replaced, or both
        // requests could get the new one.
        QTRY_COMPARE(f.reads().size(), 4);
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/incidents"), 200,
                        parse(R"({"data":[{"id":"new","category":"Lab Error","status":"OPEN"}]})"));
        site->setCurrentIndex(2);
        QTRY_COMPARE(f.screen->_incidents()->size(), size_t(1));
        // The wait outlasts the 600 ms delay, so the older reply has come in before the table is
        // read.
        QTest::qWait(800);
        // Had the older reply been taken in, the category here would be "Other".
        QCOMPARE(f.column(0), QStringList{QStringLiteral("Lab Error")});
        QCOMPARE(shownTextIn(f.screen.get(), QStringLiteral("incidentCount")), QStringLiteral("1 total incidents at Satellite Clinic"));
    }
};

QTEST_MAIN(TestIncidentsScreen)
#include "tst_incidents_screen.moc"
