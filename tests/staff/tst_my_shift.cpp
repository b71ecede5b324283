// My Shift against a scripted backend: the actions each attendance state offers, an action's
// answer replacing the attendance, the handover notes split between others' and one's own, the
// banner, saving a note, the heartbeat, and a note typed across clock ticks.
#include "core/api/desktop_api.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/staff/my_shift_screen.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// The parse result is dereferenced unchecked, so the text passed in has to be valid JSON.
json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// The shift belongs to user u2 at site s1; those ids decide which notes count as one's own and
// which site the handover request names. Keep the spelling "attendance":null exactly, without a
// space, because actionsByState() finds that text and replaces it to build its other states.
const char *kToday = R"({"shift":{"id":"sh1","user_id":"u2","site_id":"s1","department_id":"d1","shift_type_id":"t1",
    "shift_date":"2026-03-04","shift_type_name":"Day","expected_start_at":"2026-03-04T05:00:00.000Z",
    "expected_end_at":"2026-03-04T14:00:00.000Z","notes":"Watch bed 4"},"attendance":null})";
// Two notes come from other users and the middle one from u2, the shift's own user. The expected
// split is therefore a banner counting 2 and a single myNote label.
const char *kNotes = R"([{"written_by_user_id":"u7","author_name":"Night Nurse","created_at":"2026-03-04T03:10:00.000Z","shift_type_name":"Night","notes":"Bed 4 febrile"},
    {"written_by_user_id":"u2","author_name":"Sarah","created_at":"2026-03-04T02:00:00.000Z","notes":"Mine"},
    {"written_by_user_id":"u8","author_name":"Other","created_at":"2026-03-04T03:30:00.000Z","notes":"Stock low"}])";

// A loaded page with its own backend. Members are destroyed in reverse order, so the screen goes
// before the api it holds a raw pointer to, and the api before the backend; keep them declared in
// this order.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<MyShiftScreen> screen;

    explicit Opened(const char *today = kToday)
    {
        // The site list answers s9 while the shift says s1. The difference lets a test tell from a
        // request which of the two sources its siteId was taken from.
        backend.reply("GET", "/api/sites", 200, j(R"([{"id":"s9","name":"Main"}])"));
        backend.reply("GET", "/api/shifts/me/today", 200, j(today));
        backend.reply("GET", "/api/shifts/handover", 200, j(kNotes));
        backend.reply("POST", "/api/presence/heartbeat", 200, json::object());
        api = backend.makeApi();
        screen = std::make_unique<MyShiftScreen>(api.get());
        screen->resize(1200, 800);
        // The spy is connected before the page is shown, and wait() then runs the event loop until
        // the signal arrives or the wait times out. All replies are registered above, so the first
        // requests already find their answers.
        QSignalSpy loaded(screen.get(), &MyShiftScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    // Lists the offered actions by their button texts, in the fixed order of the names below;
    // expected lists must use that order, so Start Break comes before Clock Out. Visibility is
    // taken relative to the screen, so a hidden button or one in a hidden parent is left out.
    // Shift Completed is added as soon as its label exists.
    QStringList actions() const
    {
        QStringList out;
        for (const char *name : {"clock-in", "break-start", "clock-out", "break-end"})
            if (auto *b = screen->findChild<QPushButton *>(QString::fromLatin1(name)); b && b->isVisibleTo(screen.get()))
                out << b->text();
        if (screen->findChild<QLabel *>(QStringLiteral("shiftCompleted")))
            out << QStringLiteral("Shift Completed");
        return out;
    }
    // A label that does not exist gives an empty string, just like one without text, so an
    // expected "" holds in both cases.
    QString text(const char *name) const
    {
        auto *l = screen->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }
};

} // namespace

class TestMyShift : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the attendance JSON, the actions expected for it and the break line. Times go
    // in as UTC and are expected on the page three hours later: a break started at 09:00Z reads
    // 12:00, and its end at 09:30Z reads 12:30.
    void actionsByState_data()
    {
        QTest::addColumn<QString>("attendance");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("breakLine");
        QTest::newRow("none") << "null" << QStringList{"Clock In"} << "";
        QTest::newRow("on duty") << R"({"clockInAt":"2026-03-04T05:02:00Z"})" << QStringList{"Start Break", "Clock Out"} << "";
        QTest::newRow("on break") << R"({"clockInAt":"2026-03-04T05:02:00Z","breakStartAt":"2026-03-04T09:00:00Z"})"
                                  << QStringList{"End Break"} << "On break since 12:00";
        // A finished break offers Start Break again, so a second break can be started in the same
        // shift.
        QTest::newRow("after the break") << R"({"clockInAt":"2026-03-04T05:02:00Z","breakStartAt":"2026-03-04T09:00:00Z","breakEndAt":"2026-03-04T09:30:00Z"})"
                                         << QStringList{"Start Break", "Clock Out"} << "Break taken: 12:00 - 12:30";
        // Once clockOutAt is set it outweighs the break fields: they are still present here, yet
        // no break line is expected.
        QTest::newRow("clocked out") << R"({"clockInAt":"2026-03-04T05:02:00Z","breakStartAt":"2026-03-04T09:00:00Z","breakEndAt":"2026-03-04T09:30:00Z","clockOutAt":"2026-03-04T14:00:00Z"})"
                                     << QStringList{"Shift Completed"} << "";
    }
    // Checks each state twice: first the static rule in actionsFor(), then the buttons a loaded
    // page really shows for the same attendance.
    void actionsByState()
    {
        QFETCH(QString, attendance);
        QFETCH(QStringList, actions);
        QFETCH(QString, breakLine);
        // The text null stands for no attendance at all and becomes nullopt; the other rows are
        // parsed into an object.
        QCOMPARE(MyShiftScreen::actionsFor(attendance == QLatin1String("null") ? std::nullopt
                                           : std::optional<json::object>(j(attendance.toUtf8().constData()).as_object())),
                 actions);
        const QByteArray today = QByteArray(kToday).replace("\"attendance\":null", "\"attendance\":" + attendance.toUtf8());
        Opened o(today.constData());
        QTRY_COMPARE(o.actions(), actions);
        QCOMPARE(o.text("breakLine"), breakLine);
    }

    void dayAndBanner()
    {
        const QList<QPair<int, QString>> days = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
                                                 {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
        // The teens are the edge case: 11, 12 and 13 take th, while 21, 22, 23 and 31 go back to
        // st, nd and rd. The day is padded to two digits for the ISO date, so 1 gives 2026-03-01,
        // and the space before the suffix text keeps "21st" from passing for "1st".
        for (const auto &[day, suffix] : days)
            QVERIFY(MyShiftScreen::_day(QStringLiteral("2026-03-%1").arg(day, 2, 10, QLatin1Char('0'))).endsWith(QLatin1Char(' ') + suffix));
        QCOMPARE(MyShiftScreen::_day(QStringLiteral("2026-03-04")), QStringLiteral("Wednesday, Mar 4th"));
        // Text that is not a date gives an empty string.
        QCOMPARE(MyShiftScreen::_day(QStringLiteral("soon")), QString());
        QCOMPARE(MyShiftScreen::bannerText(1), QStringLiteral("1 handover note from the previous shift"));
        QCOMPARE(MyShiftScreen::bannerText(2), QStringLiteral("2 handover notes from the previous shift"));
    }

    // Clocking in: the first site's id is sent, the answer replaces the attendance, nothing reloads.
    void clockInAndNotes()
    {
        Opened o;
        QCOMPARE(o.text("shiftSubtitle"), QStringLiteral("Day • Wednesday, Mar 4th"));
        QCOMPARE(o.text("handoverBanner"), QStringLiteral("2 handover notes from the previous shift"));
        QCOMPARE(o.screen->findChildren<QLabel *>(QStringLiteral("myNote")).size(), 1);
        // The handover request takes its site and date from the shift, hence s1 and not the s9 of
        // the site list.
        QCOMPARE(o.backend.requestsTo("GET", "/api/shifts/handover").first().target,
                 QStringLiteral("/api/shifts/handover?siteId=s1&date=2026-03-04"));
        o.backend.reply("POST", "/api/shifts/clock-in", 200, j(R"({"clockInAt":"2026-03-04T05:20:00Z","attendanceStatus":"LATE"})"));
        QTRY_VERIFY(shownIn<QPushButton>(o.screen.get(), QStringLiteral("clock-in")));
        clickAsUser(shownIn<QPushButton>(o.screen.get(), QStringLiteral("clock-in")));
        QTRY_COMPARE(o.actions(), (QStringList{"Start Break", "Clock Out"}));
        // Clock-in sends s9, the first listed site, although the shift itself names s1.
        QCOMPARE(o.backend.requestsTo("POST", "/api/shifts/clock-in").first().jsonText(), QStringLiteral(R"({"shiftId":"sh1","siteId":"s9"})"));
        QCOMPARE(o.text("attendanceStatus"), QStringLiteral("LATE"));
        QVERIFY(showsText(o.screen.get(), QStringLiteral("✓ Clocked in at 08:20")));
        QCOMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Successfully performed clock in"));
        // Still the one request from loading: the new buttons and the LATE status came from the
        // clock-in answer alone.
        QCOMPARE(o.backend.requestsTo("GET", "/api/shifts/me/today").size(), 1);

        o.backend.reply("POST", "/api/shifts/handover", 201, j(R"({"notes":" Bed 4 settled ","created_at":"2026-03-04T13:00:00Z"})"));
        QPushButton *save = o.screen->findChild<QPushButton *>(QStringLiteral("saveNote"));
        QVERIFY(!save->isEnabled());
        // Blanks alone must not enable saving. They stay in the field, and the next typing is
        // added after them.
        typeAsUser(o.screen->findChild<TextField *>(QStringLiteral("handoverNote"))->textEdit(), QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        typeAsUser(o.screen->findChild<TextField *>(QStringLiteral("handoverNote"))->textEdit(), QStringLiteral("Bed 4 settled "));
        clickAsUser(save);
        QTRY_COMPARE(o.screen->findChildren<QLabel *>(QStringLiteral("myNote")).size(), 2);
        // The note is sent untrimmed: the three blanks typed first, then the text with its
        // trailing space. Site, department, shift type and date are copied from the shift.
        QCOMPARE(o.backend.requestsTo("POST", "/api/shifts/handover").first().jsonText(),
                 QStringLiteral(R"({"siteId":"s1","departmentId":"d1","shiftTypeId":"t1","shiftDate":"2026-03-04","notes":"   Bed 4 settled "})"));
        QCOMPARE(o.screen->findChild<TextField *>(QStringLiteral("handoverNote"))->text(), QString());
        QCOMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Handover note saved"));
    }

    // With the sites, the shift and the heartbeat all refused, the page must still finish loading
    // and show its no-shift label. The message bar carries the text the backend gave for the shift
    // request.
    void failures()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 500, json::object());
        backend.reply("GET", "/api/shifts/me/today", 503, j(R"({"message":"Shift service down"})"));
        backend.reply("POST", "/api/presence/heartbeat", 500, json::object());
        auto api = backend.makeApi();
        MyShiftScreen screen(api.get());
        QSignalSpy loaded(&screen, &MyShiftScreen::loaded);
        screen.show();
        QVERIFY(loaded.wait());
        QTRY_VERIFY(shownIn<QLabel>(&screen, QStringLiteral("noShift")));
        QCOMPARE(screen.findChild<MessageBar *>()->text(), QStringLiteral("Shift service down"));
    }

    // The clock ticks while the nurse types: her text, cursor and focus stay.
    void typingAcrossTicks()
    {
        Opened o;
        o.backend.reply("POST", "/api/shifts/clock-in", 200, j(R"({"clockInAt":"2026-03-04T05:20:00Z"})"));
        QPlainTextEdit *note = o.screen->findChild<TextField *>(QStringLiteral("handoverNote"))->textEdit();
        typeAsUser(note, QStringLiteral("Bed 4"));
        // Waiting one tick plus 200 ms puts at least one clock tick between the two pieces of
        // typing. Had the tick reset the text or moved the cursor, the joined text below would
        // differ.
        QTest::qWait(MyShiftScreen::kTickMs + 200);
        typeAsUser(note, QStringLiteral(" settled"));
        QCOMPARE(note->toPlainText(), QStringLiteral("Bed 4 settled"));
        QCOMPARE(QApplication::focusWidget(), note);
        // Seeing the clock text change proves that the ticks really run while this page is open.
        const QString before = o.text("clock");
        QTRY_VERIFY(o.text("clock") != before);
        // Heartbeats: one at the start; the timers stop with the page.
        QCOMPARE(o.backend.requestsTo("POST", "/api/presence/heartbeat").size(), 1);
        QCOMPARE(o.backend.requestsTo("POST", "/api/presence/heartbeat").first().jsonText(), QStringLiteral(R"({"currentModule":"MY_SHIFT"})"));
        QList<QTimer *> timers = o.screen->findChildren<QTimer *>();
        // The repeat is checked through a running child timer with the heartbeat interval, so the
        // test need not wait for a second beat.
        QVERIFY(std::any_of(timers.begin(), timers.end(), [](QTimer *t) { return t->interval() == MyShiftScreen::kBeatMs && t->isActive(); }));
    }

    // The demo nurse's shift of the day and the night's handover notes, as the stand-in answers them.
    void recordedShift()
    {
        // Expected values are worked out from the same recorded answers the backend replays, so a
        // new recording needs no edits here as long as it holds a shift not yet clocked in and a
        // note by someone else.
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/shifts/me/today", QStringLiteral("staff-my-shift"));
        backend.replyRecorded("GET", "/api/shifts/handover", QStringLiteral("staff-handover"));
        backend.reply("POST", "/api/presence/heartbeat", 200, json::object());
        auto api = backend.makeApi();
        MyShiftScreen screen(api.get());
        screen.resize(1200, 800);
        QSignalSpy loaded(&screen, &MyShiftScreen::loaded);
        screen.show();
        QVERIFY(loaded.wait());
        const json::value today = FakeBackend::recorded(QStringLiteral("staff-my-shift"));
        const J shift = J(today)["shift"];
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("shiftSubtitle"))->text(),
                 shift["shift_type_name"].str() + QStringLiteral(" • ") + MyShiftScreen::_day(shift["shift_date"].str()));
        // Counts the notes whose writer is not the shift's user, the same split the banner makes.
        const int incoming = recorded::count(QStringLiteral("staff-handover"), [&](const J &n) { return n["written_by_user_id"].str() != shift["user_id"].str(); });
        // Without this check, a recording with no notes from others would leave the banner
        // comparison with nothing to prove.
        QVERIFY(incoming > 0);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("handoverBanner"))->text(), MyShiftScreen::bannerText(incoming));
        QTRY_VERIFY(shownIn<QPushButton>(&screen, QStringLiteral("clock-in")));
        QCOMPARE(backend.requestsTo("GET", "/api/shifts/handover").first().target,
                 QStringLiteral("/api/shifts/handover?siteId=%1&date=%2").arg(shift["site_id"].str(), shift["shift_date"].str()));
    }
};

QTEST_MAIN(TestMyShift)
#include "tst_my_shift.moc"
