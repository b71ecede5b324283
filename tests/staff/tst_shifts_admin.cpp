// Shifts & rosters against a scripted backend: the live board and its refresh, the newest live
// load winning, the roster's times, assigning, and the shift type form with snake-case times.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/staff/shifts_admin_screen.h"
#include "screens/staff/staff_rules.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Scripts a FakeBackend, opens a ShiftsAdminScreen on it and checks both what the screen shows and
// which requests it sent. Opened registers the answers, builds the api and the screen and returns
// once the live board and the roster have loaded, so a test begins on a filled screen. A test then
// adds answers for the writes it triggers, works the widgets and reads the requests back from the
// backend. An answer has to be registered before the step that asks for it. The recorded test
// builds its own screen, because its answers come from recordings.
json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// The first presence and attendance records are complete; the second ones lead to the fallbacks:
// an empty name, no module, a time that does not parse, a null clock-in and no status. The stats
// leave out the absent count, which liveBoard expects as 0.
const char *kLive = R"({"stats":{"scheduled":4,"clockedIn":2,"late":1},
    "presence":[{"isOnline":true,"user":{"fullName":"Sarah Nurse"},"currentModule":"MY_SHIFT","lastSeenAt":"2026-03-04T05:21:00Z"},
                {"isOnline":false,"user":{"fullName":""},"lastSeenAt":"garbage"}],
    "attendance":[{"user":{"fullName":"Sarah Nurse"},"shiftType":{"name":"Day"},"clockInAt":"2026-03-04T05:20:00Z","attendanceStatus":"LATE"},
                  {"user":{"fullName":"Dan Doctor"},"shiftType":{"name":"Day"},"clockInAt":null}]})";
// One type per spelling of the time fields: t1 in camel case, t2 in snake case and inactive. Their
// order matters, as the tests pick Night by its position in the chooser and among the edit
// buttons.
const char *kTypes = R"([{"id":"t1","name":"Day","code":"DAY","defaultStartTime":"07:00","defaultEndTime":"15:00","isActive":true},
    {"id":"t2","name":"Night","code":"NIGHT","default_start_time":"19:00","default_end_time":"07:00","isActive":false}])";

// Members are destroyed in reverse order, so the screen goes before the api it was given a pointer
// to, and the api before the backend that made it. Keep the backend first when adding members.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ShiftsAdminScreen> screen;

    explicit Opened(const char *sites = R"([{"id":"s1","name":"Main"},{"id":"s2","name":"Clinic"}])")
    {
        backend.reply("GET", "/api/sites", 200, j(sites));
        backend.reply("GET", "/api/shifts/live", 200, j(kLive));
        backend.reply("GET", "/api/shifts", 200, j(R"([{"id":"sh1","staff_name":"Sarah Nurse","user":{"role":"NURSE"},"shift_type_name":"Day",
            "site":{"name":"Main"},"expected_start_at":"2026-03-04T04:00:00Z","expected_end_at":"2026-03-04T12:00:00Z","status":"SCHEDULED"},
            {"id":"sh2","user":{"fullName":"Dan Doctor"},"shiftType":{"name":"Night"},"status":"CANCELLED"}])"));
        backend.reply("GET", "/api/shifts/types", 200, j(kTypes));
        backend.reply("GET", "/api/admin/users", 200, j(R"([{"id":"u2","fullName":"Sarah Nurse","role":"NURSE"}])"));
        api = backend.makeApi();
        screen = std::make_unique<ShiftsAdminScreen>(api.get(), QStringLiteral("sh-admin"));
        screen->resize(1200, 800);
        QSignalSpy live(screen.get(), &ShiftsAdminScreen::liveLoaded);
        QSignalSpy roster(screen.get(), &ShiftsAdminScreen::rosterLoaded);
        screen->show();
        QVERIFY(live.wait());
        // The roster is checked by count and not with wait(), which only sees signals sent after
        // it is called: the roster may finish while the live board is still being waited for.
        QTRY_COMPARE(roster.size(), 1);
    }
    QString statValue(const char *key) const
    {
        QWidget *tile = shownIn<QWidget>(screen.get(), QStringLiteral("stat:") + QLatin1String(key));
        return tile ? tile->findChild<QLabel *>(QStringLiteral("statValue"))->text() : QString();
    }
    CardList *list(const char *name) const { return screen->findChild<CardList *>(QString::fromLatin1(name)); }
};

} // namespace

class TestShiftsAdmin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Calls the card spec's functions on the model's records, so the texts are checked without
    // reading painted cards. The second half speeds up the refresh timer and compares request
    // counts with the live tab shown and left.
    void liveBoard()
    {
        Opened o;
        QTRY_COMPARE(o.statValue("scheduled"), QStringLiteral("4"));
        QCOMPARE(o.statValue("absent"), QStringLiteral("0"));
        const Records presence = o.list("presence")->recordsModel()->records();
        QCOMPARE(o.list("presence")->spec().avatar(presence.at(1)).letters, QStringLiteral("?"));
        QCOMPARE(o.list("presence")->spec().lines(presence.at(1)), QStringList{"Dashboard"});
        // 05:21 UTC is shown as 08:21: the expected times are three hours ahead of the data, which
        // needs the fixed time zone.
        QCOMPARE(o.list("presence")->spec().pills(presence.at(0)).first().text, QStringLiteral("Last Seen 08:21"));
        QCOMPARE(o.list("presence")->spec().pills(presence.at(1)).first().text, QStringLiteral("Last Seen --"));
        const Records attendance = o.list("attendance")->recordsModel()->records();
        QCOMPARE(o.list("attendance")->spec().lines(attendance.at(0)).at(1), QStringLiteral("Clock In 08:20"));
        QCOMPARE(o.list("attendance")->spec().lines(attendance.at(1)).at(1), QStringLiteral("Clock In --:--"));
        QCOMPARE(o.list("attendance")->spec().pills(attendance.at(1)).first().text, QStringLiteral("EXPECTED"));
        shoot(o.screen.get(), "admin-shifts-live");

        // The board refreshes while it is shown, and only then.
        QTimer *timer = nullptr;
        // The timer is recognised by its interval, so it has to be found before the interval is
        // shortened.
        for (QTimer *t : o.screen->findChildren<QTimer *>())
            if (t->interval() == ShiftsAdminScreen::kRefreshMs)
                timer = t;
        QVERIFY(timer);
        timer->setInterval(50);
        QTRY_VERIFY(o.backend.requestsTo("GET", "/api/shifts/live").size() >= 2);
        o.screen->selectTab(1);
        // Lets a read already under way arrive before the count is taken. The 300 ms after it
        // would hold six 50 ms refreshes if the timer still ran.
        QTest::qWait(100);
        const qsizetype reads = o.backend.requestsTo("GET", "/api/shifts/live").size();
        QTest::qWait(300);
        QCOMPARE(o.backend.requestsTo("GET", "/api/shifts/live").size(), reads);
    }

    // The board of the site chosen before, answering after the newer one, is not shown.
    void olderLiveReplyLast()
    {
        Opened o;
        // The first load gets 99 after 600 ms and the next one gets 7 at once, so the answers
        // arrive in the reverse order of the requests.
        o.backend.reply("GET", "/api/shifts/live", 200, j(R"({"stats":{"scheduled":99}})")).delay(600)
            .then(200, j(R"({"stats":{"scheduled":7}})"));
        QSignalSpy live(o.screen.get(), &ShiftsAdminScreen::liveLoaded);
        spawn(o.screen.get(), o.screen->liveLoad());
        // The older request has to reach the backend before the site changes; otherwise the newer
        // load would take the slow answer meant for the older one.
        QVERIFY(o.backend.waitForRequests(o.backend.requests().size() + 1));
        QComboBox *site = shownIn<QComboBox>(o.screen.get(), QStringLiteral("liveSite"));
        QVERIFY(site);
        site->setCurrentIndex(2);
        QTRY_COMPARE(o.statValue("scheduled"), QStringLiteral("7"));
        // 800 ms outlasts the 600 ms delay, so the older answer has come in by now and 99 would
        // show if it were not dropped.
        QTest::qWait(800);
        QCOMPARE(o.statValue("scheduled"), QStringLiteral("7"));
        QCOMPARE(o.backend.requestsTo("GET", "/api/shifts/live").last().target, QStringLiteral("/api/shifts/live?siteId=s2"));
    }

    void rosterAndAssign()
    {
        Opened o(R"([{"id":"s1","name":"Main"}])");
        o.screen->selectTab(1);
        RecordsTable *roster = o.screen->findChild<RecordsTable *>(QStringLiteral("roster"));
        // Column 3 holds the expected times: 04:00 to 12:00 UTC, three hours on. The shift without
        // times shows dashes.
        QCOMPARE(cellLines(roster, 0, 3).first(), QStringLiteral("07:00 - 15:00"));
        QCOMPARE(cellLines(roster, 1, 3).first(), QStringLiteral("-- - --"));
        QCOMPARE(cellLines(roster, 1, 0).first(), QStringLiteral("Dan Doctor"));
        QVERIFY(!shownIn<QComboBox>(o.screen.get(), QStringLiteral("rosterSite"))); // one site: no chooser
        o.backend.reply("POST", "/api/shifts", 201, json::object());
        QTRY_VERIFY(shownIn<QPushButton>(o.screen.get(), QStringLiteral("assignShift")));
        clickAsUser(shownIn<QPushButton>(o.screen.get(), QStringLiteral("assignShift")));
        QDialog *dialog = waitForDialog(QStringLiteral("Assign Staff Shift"));
        QVERIFY(dialog);
        auto choose = [&](const char *name, int index) {
            QTRY_VERIFY(shownIn<QComboBox>(dialog, QString::fromLatin1(name)));
            shownIn<QComboBox>(dialog, QString::fromLatin1(name))->setCurrentIndex(index);
        };
        choose("staff", 1);
        // Index 0 is the empty choice, so 2 is t2: an inactive type is offered here too, and its
        // snake-case times fill the expected text.
        choose("shiftType", 2);
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("expected")), QStringLiteral("Expected: 19:00 – 07:00"));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Assign Shift"))->isEnabled()); // the site starts empty
        choose("site", 1);
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Assign Shift"))->isEnabled());
        choose("staff", 0);
        QTRY_VERIFY(!dialogButton(dialog, QStringLiteral("Assign Shift"))->isEnabled());
        choose("staff", 1);
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Assign Shift"))->isEnabled());
        clickAsUser(dialogButton(dialog, QStringLiteral("Assign Shift")));
        QTRY_COMPARE(o.backend.requestsTo("POST", "/api/shifts").size(), 1);
        // The body is compared as text, so the order of the keys counts too. The date is today
        // without being chosen, and the untouched notes go out as an empty text.
        QCOMPARE(o.backend.requestsTo("POST", "/api/shifts").first().jsonText(),
                 QStringLiteral(R"({"userId":"u2","shiftTypeId":"t2","siteId":"s1","shiftDate":"%1","notes":""})")
                     .arg(QDate::currentDate().toString(Qt::ISODate)));
        QTRY_COMPARE(o.backend.requestsTo("GET", "/api/shifts").size(), 2);
    }

    void shiftTypes()
    {
        // Text that gives no time falls back to 08:00, and a bare hour counts as the full hour, so
        // 9 becomes 09:00.
        QCOMPARE(staffrules::pickStart(QStringLiteral("x")), QTime(8, 0));
        QCOMPARE(staffrules::pickStart(QStringLiteral("9")), QTime(9, 0));
        QCOMPARE(staffrules::pickStart(QStringLiteral("21:45")), QTime(21, 45));
        Opened o;
        o.backend.reply("PATCH", "/api/shifts/types/t2", 200, json::object());
        o.screen->selectTab(2);
        QTRY_VERIFY(shownIn<QLabel>(o.screen.get(), QStringLiteral("typeTimes")));
        QStringList times;
        // findChildren also returns hidden labels, hence the visibility test; the edit buttons
        // below are filtered in the same way so that position 1 is the night type.
        for (QLabel *l : o.screen->findChildren<QLabel *>(QStringLiteral("typeTimes")))
            if (l->isVisible())
                times << l->text();
        QCOMPARE(times, (QStringList{"07:00 - 15:00", "19:00 - 07:00"}));
        // The night type keeps its snake-case times and its inactive state when saved.
        QList<QPushButton *> edits;
        for (QPushButton *b : o.screen->findChildren<QPushButton *>(QStringLiteral("editType")))
            if (b->isVisible())
                edits << b;
        clickAsUser(edits.at(1));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Shift Type"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("start"))->text(), QStringLiteral("19:00"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(o.backend.requestsTo("PATCH", "/api/shifts/types/t2").size(), 1);
        // Nothing was edited, so the body shows what the form read: the snake-case times come back
        // under camel-case keys, and isActive stays false.
        QCOMPARE(o.backend.requestsTo("PATCH", "/api/shifts/types/t2").first().jsonText(),
                 QStringLiteral(R"({"name":"Night","code":"NIGHT","defaultStartTime":"19:00","defaultEndTime":"07:00","isActive":false})"));
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Shift type updated"));
    }

    // The seeded day's live board, roster and shift types, as the stand-in answers them.
    void recordedBoardAndRoster()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/shifts/live", QStringLiteral("staff-shifts-live"));
        backend.replyRecorded("GET", "/api/shifts", QStringLiteral("staff-shifts"));
        backend.replyRecorded("GET", "/api/shifts/types", QStringLiteral("staff-shift-types"));
        backend.replyRecorded("GET", "/api/admin/users", QStringLiteral("staff-users"));
        auto api = backend.makeApi();
        ShiftsAdminScreen screen(api.get(), QStringLiteral("sh-admin"));
        screen.resize(1200, 800);
        QSignalSpy live(&screen, &ShiftsAdminScreen::liveLoaded);
        screen.show();
        QVERIFY(live.wait());
        // Expected figures are taken from the same recording the backend serves, so a new
        // recording does not need new numbers here.
        const json::value reply = FakeBackend::recorded(QStringLiteral("staff-shifts-live"));
        const J board(reply);
        QWidget *tile = nullptr;
        QTRY_VERIFY((tile = shownIn<QWidget>(&screen, QStringLiteral("stat:scheduled"))));
        QCOMPARE(tile->findChild<QLabel *>(QStringLiteral("statValue"))->text(), QString::number(board["stats"]["scheduled"].num()));
        auto *attendance = screen.findChild<CardList *>(QStringLiteral("attendance"));
        QCOMPARE(attendance->recordsModel()->records().size(), recorded::list(QStringLiteral("staff-shifts-live"), "attendance").size());
        const json::object waiting = recorded::first(QStringLiteral("staff-shifts-live"), [](const J &a) { return a["clockInAt"].isNull(); }, "attendance");
        QCOMPARE(attendance->spec().lines(waiting).at(1), QStringLiteral("Clock In --:--"));
        QCOMPARE(screen.findChild<CardList *>(QStringLiteral("presence"))->recordsModel()->records().size(),
                 recorded::list(QStringLiteral("staff-shifts-live"), "presence").size());
    }
};

QTEST_MAIN(TestShiftsAdmin)
#include "tst_shifts_admin.moc"
