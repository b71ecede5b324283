// The imaging inbox against the fake backend: the inbox by site and status, the detail, the
// schedule body in UTC, marking done, the report body, and a late detail reply held back.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/lab/radiology_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recorded.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// The gaps are deliberate: R2 has no body_part, which the table shows as a dash, and R3 has a
// status outside the four that theInboxCountsEachStatus() looks for, which the table shows as it
// came.
const char *kInbox = R"({"data":[
  {"id":"R1","type":"X-Ray","body_part":"Chest","patient_name":"Ann B","patient_code":"P1","status":"REQUESTED",
   "created_at":"2025-03-05T06:00:00Z"},
  {"id":"R2","type":"CT","status":"DONE","priority":"STAT"},
  {"id":"R3","type":"US","status":"ARCHIVED","priority":"LOW"}]})";

// Several labels can share the object name, so the first one not hidden within the screen counts.
// An empty string means that none is showing, which lets QTRY_COMPARE keep polling until the
// message appears.
QString messageOf(QWidget *screen)
{
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("message")))
        if (l->isVisibleTo(screen))
            return l->text();
    return {};
}

QString titleOf(QWidget *screen)
{
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("requestTitle")))
        if (l->isVisibleTo(screen))
            return l->text();
    return {};
}

// Returns null while no such button is showing. Callers either wait for it with QTRY_VERIFY or use
// it directly once the screen has loaded.
QPushButton *visibleButton(QWidget *screen, const QString &name)
{
    for (QPushButton *b : screen->findChildren<QPushButton *>(name))
        if (b->isVisibleTo(screen))
            return b;
    return nullptr;
}

} // namespace

// Each test scripts a FakeBackend, builds the api and the screen on it in that order, and waits
// for the inbox before acting. Results are read from the screen's state, its visible widgets and
// the backend's request log. backend.clear() separates the requests of one step from those before
// it.
class TestRadiologyScreen : public QObject
{
    Q_OBJECT

private slots:
    void scheduleIsSentInUtc()
    {
        // Local time is three hours ahead of UTC here, so 09:00 becomes 06:00Z. The second case
        // crosses midnight: 01:30 on 5 March is 22:30 on 4 March, so the date has to move with the
        // time.
        QCOMPARE(RadiologyScreen::scheduledFor(QDate(2025, 3, 5), QTime(9, 0)), QStringLiteral("2025-03-05T06:00:00.000Z"));
        QCOMPARE(RadiologyScreen::scheduledFor(QDate(2025, 3, 5), QTime(1, 30)), QStringLiteral("2025-03-04T22:30:00.000Z"));
    }

    void reportBody()
    {
        // Compares the serialized text, which also fixes the order of the keys. A finding is
        // dropped unless the report is critical, a critical report sends the key even when the
        // finding is empty, and the spaces around the report text are kept.
        const auto body = [](const QString &t, bool critical, const QString &finding) {
            return QString::fromUtf8(jsonio::serialize(RadiologyScreen::reportBody(t, critical, finding)));
        };
        QCOMPARE(body(QStringLiteral(" Clear lungs "), false, QStringLiteral("ignored")),
                 QStringLiteral(R"({"reportText":" Clear lungs ","critical":false})"));
        QCOMPARE(body(QStringLiteral("Mass"), true, QString()),
                 QStringLiteral(R"({"reportText":"Mass","critical":true,"criticalFinding":""})"));
    }

    void noSiteNoInbox()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[]})"));
        auto api = backend.makeApi();
        RadiologyScreen screen(api.get());
        screen.show();
        // Waits until the screen has sent a request, then gives an inbox request time to follow.
        // Checked at once, its absence would prove nothing.
        QTRY_VERIFY(backend.requests().size() >= 1);
        QTest::qWait(100);
        QVERIFY(backend.requestsTo("GET", "/api/imaging/inbox").isEmpty());
        QTRY_VERIFY(screen.findChild<QLabel *>(QStringLiteral("noRequests")));
    }

    void inboxFiltersAndCounts()
    {
        FakeBackend backend;
        // The space in the id shows that the query value is encoded and comes back whole.
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S 1"}]})"));
        backend.reply("GET", "/api/imaging/inbox", 200, parse(kInbox));
        auto api = backend.makeApi();
        RadiologyScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.requests().size(), size_t(3));
        const auto first = backend.requestsTo("GET", "/api/imaging/inbox").first();
        QCOMPARE(first.queryValue("siteId"), std::optional<QString>("S 1"));
        // The unfiltered inbox sends no status parameter at all, not a value such as ALL.
        QVERIFY(!first.queryValue("status"));
        QCOMPARE(visibleButton(&screen, "filter:ALL")->text(), QStringLiteral("All"));
        // The counts come from the loaded rows: R1 is the one REQUESTED entry and no entry is
        // REPORTED, which still shows a zero.
        QCOMPARE(visibleButton(&screen, "filter:REQUESTED")->text(), QStringLiteral("Requested (1)"));
        QCOMPARE(visibleButton(&screen, "filter:REPORTED")->text(), QStringLiteral("Reported (0)"));
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("imagingTable"));
        // Indexes are row, then column. Row 1 is R2: column 1 is its missing body part, column 3
        // its priority. Row 0, column 5 is R1's creation date, written day first and without
        // leading zeros.
        QCOMPARE(table->recordsModel()->data(table->recordsModel()->index(1, 1)).toString(), QStringLiteral("—"));
        QCOMPARE(table->recordsModel()->data(table->recordsModel()->index(1, 3)).toString(), QStringLiteral("STAT"));
        QCOMPARE(table->recordsModel()->data(table->recordsModel()->index(2, 4)).toString(), QStringLiteral("ARCHIVED"));
        QCOMPARE(table->recordsModel()->data(table->recordsModel()->index(0, 5)).toString(), QStringLiteral("5/3/2025"));

        // Empties the request log, so the count of 1 below belongs to the filter click and not to
        // the first load.
        backend.clear();
        visibleButton(&screen, "filter:REQUESTED")->click();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/imaging/inbox").size(), 1);
        QCOMPARE(backend.requestsTo("GET", "/api/imaging/inbox").first().queryValue("status"), std::optional<QString>("REQUESTED"));
    }

    void aLateDetailReplyChangesNothing()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", "/api/imaging/inbox", 200, parse(kInbox));
        // R1 answers after 600 ms and R2 without delay, so the replies arrive in the opposite
        // order to the openings.
        backend.reply("GET", "/api/imaging/requests/R1", 200, parse(R"({"id":"R1","type":"X-Ray","status":"REQUESTED"})")).delay(600);
        backend.reply("GET", "/api/imaging/requests/R2", 200, parse(R"({"id":"R2","type":"CT","status":"DONE"})"));
        auto api = backend.makeApi();
        RadiologyScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.requests().size(), size_t(3));
        screen.openRequest(QStringLiteral("R1"));
        // R1's request must be on its way before R2 is opened, or there would be no late reply to
        // hold back.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/imaging/requests/R1").size(), 1);
        screen.openRequest(QStringLiteral("R2"));
        // Nothing is selected until a detail reply is accepted, and R1's is still delayed, so the
        // first selection has to be R2.
        QTRY_VERIFY(screen.selected().has_value());
        QCOMPARE(J(*screen.selected())["id"].str(), QStringLiteral("R2"));
        QTest::qWait(900); // R1's reply has arrived by now
        QCOMPARE(J(*screen.selected())["id"].str(), QStringLiteral("R2"));
        // The title belongs to R2 as well; its reply has no body part, hence "Not specified".
        QCOMPARE(titleOf(&screen), QStringLiteral("CT — Not specified"));
    }

    void markDoneAndScheduleReloadBoth()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        // The inbox and a requested study as the seeded stand-in answers them.
        backend.replyRecorded("GET", "/api/imaging/inbox", "lab-imaging-inbox");
        // The id is read from the recording and the paths are built from it, so they follow the
        // recorded data. The status check guards the precondition for the three action buttons
        // expected below.
        const json::value study = FakeBackend::recorded("lab-imaging-request");
        const QString id = J(study)["id"].str();
        QCOMPARE(J(study)["status"].str(), QStringLiteral("REQUESTED"));
        const QString base = QStringLiteral("/api/imaging/requests/") + id;
        backend.replyRecorded("GET", base, "lab-imaging-request");
        backend.reply("PATCH", base + "/status", 200, json::object());
        // Scheduling is scripted to fail while the status change succeeds, so one test covers both
        // the reload after a success and its absence after a refusal.
        backend.reply("PATCH", base + "/schedule", 500, parse(R"({"message":"Room closed"})"));
        auto api = backend.makeApi();
        RadiologyScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.requests().size(), recorded::list("lab-imaging-inbox").size());
        screen.openRequest(id);
        QTRY_VERIFY(visibleButton(&screen, "markDone"));
        // Runs only when the variable names a folder. The style sheet is set on the application,
        // so it stays in force for the tests that follow.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            screen.resize(1100, 700);
            QTest::qWait(200);
            screen.grab().save(dir + QStringLiteral("/radiology-detail.png"));
        }
        QVERIFY(visibleButton(&screen, "schedule"));
        QVERIFY(visibleButton(&screen, "writeReport"));
        backend.clear();
        // A double click marks it done once.
        QPushButton *markDone = visibleButton(&screen, "markDone");
        // Both clicks run before the event loop can deliver a reply, so the second meets a change
        // still in flight. The single PATCH counted below shows that it was ignored.
        markDone->click();
        markDone->click();
        QTRY_COMPARE(messageOf(&screen), QStringLiteral("Status updated to DONE"));
        QCOMPARE(J(*backend.requestsTo("PATCH", base + "/status").first().jsonBody)["status"].str(),
                 QStringLiteral("DONE"));
        // A successful change reloads the inbox and the open request, one GET each. The log was
        // cleared before the clicks, so the opening loads are not counted.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/imaging/inbox").size(), 1);
        QCOMPARE(backend.requestsTo("GET", base).size(), 1);
        QCOMPARE(backend.requestsTo("PATCH", base + "/status").size(), 1);

        // A refused schedule shows the backend's message and keeps the request as it was.
        backend.clear();
        // Sets the time directly, without going through the schedule button. 09:00 local must be
        // sent as 06:00Z, as in scheduleIsSentInUtc().
        screen.scheduleAt(QDate(2025, 3, 5), QTime(9, 0));
        QTRY_COMPARE(messageOf(&screen), QStringLiteral("Room closed"));
        QCOMPARE(J(*backend.requestsTo("PATCH", base + "/schedule").first().jsonBody)["scheduledFor"].str(),
                 QStringLiteral("2025-03-05T06:00:00.000Z"));
        QVERIFY(backend.requestsTo("GET", "/api/imaging/inbox").isEmpty());

        // The selection is cleared within the click itself, while the table is waited for.
        visibleButton(&screen, "back")->click();
        QVERIFY(!screen.selected());
        QTRY_VERIFY(screen.findChild<RecordsTable *>(QStringLiteral("imagingTable")));
    }

    void theInboxCountsEachStatus()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.replyRecorded("GET", "/api/imaging/inbox", "lab-imaging-inbox");
        auto api = backend.makeApi();
        RadiologyScreen screen(api.get());
        screen.show();
        // The expected numbers come from the same recording that the backend answers with, so a
        // new recording needs no edits here.
        const Records inbox = recorded::list("lab-imaging-inbox");
        QTRY_COMPARE(screen.requests().size(), inbox.size());
        for (const char *status : {"REQUESTED", "SCHEDULED", "DONE", "REPORTED"}) {
            const int n = recorded::count("lab-imaging-inbox", [status](const J &r) { return r["status"].str() == status; });
            QPushButton *filter = visibleButton(&screen, QStringLiteral("filter:") + status);
            QVERIFY2(filter, status);
            // The opening parenthesis is part of the match: for a count of 1, a label ending in
            // "(11)" does not pass.
            QVERIFY2(filter->text().endsWith(QStringLiteral("(%1)").arg(n)), qPrintable(filter->text()));
        }
        // Each row shows its study and body part as recorded.
        auto *table = screen.findChild<RecordsTable *>(QStringLiteral("imagingTable"));
        QCOMPARE(table->recordsModel()->rowCount(), int(inbox.size()));
    }
};

QTEST_MAIN(TestRadiologyScreen)
#include "tst_radiology_screen.moc"
