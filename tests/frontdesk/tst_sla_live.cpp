// The live SLA monitor and the staff screens' shared readers: derived values of a tracker as a
// table, grouping, the empty and loading states, the site in the query, newest load winning, the
// timer ending with its screen; firstSiteId and prettyJson.
#include "frontdesk_fixture.h"
#include "support/recorded.h"
#include "kit/palette.h"
#include "kit/staff_text.h"
#include "screens/frontdesk/sla_live_screen.h"
#include "support/kit_screen.h"

#include <QTimer>

using namespace fd;

// Checks how the live SLA screen turns tracker records into what staff see, at two levels. The
// table-driven pair feeds JSON straight to the static derive(), with no screen or backend. The
// screen tests script a path's replies in order, let the screen load, then read its widgets by
// object name and the requests the backend recorded. Replies go out in request order, so a test
// waits for one load before it triggers the next. The last test covers the shared site and text
// helpers instead of the screen.
class TestSlaLive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivedValues_data()
    {
        QTest::addColumn<QString>("tracker");
        QTest::addColumn<bool>("breached");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("line");
        // Halves round up in the text (12.5 to 13, 17.5 to 18), while the bar keeps the unrounded
        // 12.5 / 30.
        QTest::newRow("running") << R"({"elapsed_minutes":12.5,"target_minutes":30,"remaining_minutes":17.5})" << false << false
                                 << KitColors::runningBlue << 12.5 / 30 << "13 of 30 min · 18 min left";
        // A tracker without a remaining time counts as breached, even with a third of its target
        // used.
        QTest::newRow("no remaining: breached") << R"({"elapsed_minutes":10,"target_minutes":30})" << true << false << KitColors::red
                                                << 10.0 / 30 << "10 of 30 min · overdue";
        // Numbers sent as JSON strings are read as numbers: "25" of "30" still fills the bar to
        // 0.83.
        QTest::newRow("warned") << R"({"status":"WARNED","elapsed_minutes":"25","target_minutes":"30","remaining_minutes":"5"})"
                                << false << true << KitColors::warnAmber << 25.0 / 30 << "25 of 30 min · 5 min left";
        // Both flags can hold at once; red then wins over amber, and 31 / 30 is capped at a full
        // bar.
        QTest::newRow("warned past its time") << R"({"status":"WARNED","elapsed_minutes":31,"target_minutes":30,"remaining_minutes":-1})"
                                              << true << true << KitColors::red << 1.0 << "31 of 30 min · overdue";
        // The BREACHED status outranks the 25 minutes still remaining, yet the bar stays at 5 /
        // 30.
        QTest::newRow("status breached") << R"({"status":"BREACHED","elapsed_minutes":5,"target_minutes":30,"remaining_minutes":25})"
                                         << true << false << KitColors::red << 5.0 / 30 << "5 of 30 min · overdue";
        // A missing target reads as 0 in the text and cannot be divided by, so the bar is full.
        QTest::newRow("no target: full bar") << R"({"elapsed_minutes":5,"remaining_minutes":3})" << false << false
                                             << KitColors::runningBlue << 1.0 << "5 of 0 min · 3 min left";
        // Elapsed time below zero is raised to 0 in both the bar and the text.
        QTest::newRow("negative elapsed") << R"({"elapsed_minutes":-4,"target_minutes":30,"remaining_minutes":34})" << false << false
                                          << KitColors::runningBlue << 0.0 << "0 of 30 min · 34 min left";
    }
    void derivedValues()
    {
        QFETCH(QString, tracker);
        QFETCH(bool, breached);
        QFETCH(bool, warned);
        QFETCH(QColor, colour);
        QFETCH(double, progress);
        QFETCH(QString, line);
        const json::value record = json::parse(tracker.toStdString());
        const SlaLiveScreen::Derived d = SlaLiveScreen::derive(record.as_object());
        QCOMPARE(d.breached, breached);
        QCOMPARE(d.warned, warned);
        QCOMPARE(d.colour, colour);
        // An absolute tolerance also suits the row expecting 0.0, where a relative comparison
        // would accept no difference at all.
        QVERIFY(qAbs(d.progress - progress) < 1e-9);
        QCOMPARE(d.line, line);
    }

    void groupsEmptyStateAndSite()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j("[]"));
        // Trackers group by department_id, else by entity_type, else under an empty caption. The
        // first and third share OPD, so four cards fall under three captions.
        backend.reply("GET", "/api/app/sla/live", 200, j(R"([
            {"department_id":"OPD","entity_type":"VISIT","rule_name":"Triage"},
            {"entity_type":"LAB_ORDER","name":"Results"},
            {"department_id":"OPD","entity_type":"VISIT","entity_id":"V-9"},
            {"status":"ACTIVE","remaining_minutes":3}])")).then(200, j("[]"));
        auto api = backend.makeApi();
        SlaLiveScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("tracker")).size(), 4);
        // No site: no query at all.
        QCOMPARE(backend.requestsTo("GET", "/api/app/sla/live").first().rawQuery, QString());
        QStringList groups;
        for (QLabel *caption : screen.findChildren<QLabel *>(QStringLiteral("group")))
            groups << caption->text();
        QCOMPARE(groups, (QStringList{"OPD", "LAB_ORDER", ""}));

        // This load takes the second scripted reply, the empty list, and the message takes the
        // place of the cards.
        button(&screen, QStringLiteral("Refresh"))->click();
        QTRY_VERIFY(screen.findChild<QLabel *>(QStringLiteral("noTrackers")));
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("noTrackers"))->text(), QStringLiteral("No active SLA trackers at this time."));
    }

    // The live trackers as the seeded stand-in answers them: one card each, grouped by department
    // (captions in capitals) in the order the departments first appear.
    void theRecordedTrackersByDepartment()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.replyRecorded("GET", "/api/app/sla/live", "frontdesk-sla-live");
        auto api = backend.makeApi();
        SlaLiveScreen screen(api.get());
        screen.show();
        const Records trackers = recorded::list("frontdesk-sla-live");
        // An empty recording would let the comparisons below pass with nothing shown.
        QVERIFY(!trackers.empty());
        QTRY_COMPARE(screen.findChildren<QWidget *>(QStringLiteral("tracker")).size(), qsizetype(trackers.size()));
        QCOMPARE(backend.requestsTo("GET", "/api/app/sla/live").first().queryValue("siteId"), std::optional<QString>("S1"));
        QStringList departments;
        for (const json::object &t : trackers) {
            // Upper-casing before the duplicate check makes ids that differ only in case one
            // expected caption.
            const QString d = (J(t)["department_id"].has() ? J(t)["department_id"].str() : J(t)["entity_type"].str()).toUpper();
            if (!departments.contains(d))
                departments << d;
        }
        QStringList groups;
        for (QLabel *caption : screen.findChildren<QLabel *>(QStringLiteral("group")))
            groups << caption->text();
        QCOMPARE(groups, departments);
    }

    void siteQueryNewestWinsAndTimerStops()
    {
        FakeBackend backend;
        siteS1(backend);
        // Two trackers arrive late and one at once, so the number of cards tells which reply is on
        // screen.
        backend.reply("GET", "/api/app/sla/live", 200, j(R"([{"entity_type":"A"},{"entity_type":"B"}])"))
            .delay(400)
            .then(200, j(R"([{"entity_type":"NEW"}])"));
        auto api = backend.makeApi();
        // Kept on the heap so that the test can delete it midway and watch what its timer does
        // afterwards.
        auto *screen = new SlaLiveScreen(api.get());
        screen->show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/app/sla/live").size(), 1);
        QCOMPARE(backend.requestsTo("GET", "/api/app/sla/live").first().query, (Query{{"siteId", "S1"}}));
        button(screen, QStringLiteral("Refresh"))->click();
        QTRY_COMPARE(screen->findChildren<QWidget *>(QStringLiteral("tracker")).size(), 1);
        // Outlasts the 400 ms delay, so the older reply has come in by now; had it been applied,
        // there would be two cards.
        QTest::qWait(600);
        QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("tracker")).size(), 1);

        QCOMPARE(screen->refreshTimer()->interval(), 30000);
        // Shortened from the 30 s asserted above, so that two ticks fit into the time QTRY_VERIFY
        // waits.
        screen->refreshTimer()->setInterval(40);
        const qsizetype before = backend.requestsTo("GET", "/api/app/sla/live").size();
        QTRY_VERIFY(backend.requestsTo("GET", "/api/app/sla/live").size() >= before + 2);
        delete screen;
        QTest::qWait(100);
        // Counted 100 ms after the deletion, so requests already under way are included. The next
        // 200 ms would hold about five ticks of a timer that lived on.
        const qsizetype after = backend.requests().size();
        QTest::qWait(200);
        QCOMPARE(backend.requests().size(), after);
    }

    void firstSiteAndPrettyText()
    {
        FakeBackend backend;
        // The numeric id has to come out as the text "7". The empty list answers the second call
        // and gives an optional that holds an empty string, not an empty optional.
        backend.reply("GET", "/api/sites", 200, j(R"([{"id":7},{"id":"S2"}])")).then(200, j("[]"));
        auto api = backend.makeApi();
        Screen screen(api.get());
        QCOMPARE(settle(firstSiteId(api.get())).value, std::optional(QStringLiteral("7")));
        QCOMPARE(settle(firstSiteId(api.get())).value, std::optional(QString()));

        // Filled containers open over several lines, two spaces deeper per level; empty ones stay
        // closed on their own line.
        const json::value nested = json::parse(R"({"a":[1,{"b":null}],"c":{},"d":[]})");
        QCOMPARE(prettyJson(nested), QStringLiteral("{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": []\n}"));
        // Built as a JSON string, not parsed, so prettyJson returns its characters untouched: no
        // added quotes, and the double blank stays.
        const json::value text(R"({"kept":  "as is"})");
        QCOMPARE(prettyJson(text), QStringLiteral(R"({"kept":  "as is"})"));
        QCOMPARE(prettyJson(json::value(nullptr)), QStringLiteral("null"));
        QCOMPARE(prettyJson(nullptr), QStringLiteral("null"));
        QCOMPARE(jtext(json::value(0)), QStringLiteral("0"));
        // nullptr gives empty text here, where prettyJson writes null; the zero above is a value
        // and prints as 0.
        QCOMPARE(jtext(nullptr), QString());
    }
};

QTEST_MAIN(TestSlaLive)
#include "tst_sla_live.moc"
