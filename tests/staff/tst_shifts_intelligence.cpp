// The shift intelligence views against a scripted backend: coverage joined with the live staff and
// its figures, the alert text, acknowledging, the rule form's minimum, and the attendance report
// over 30 days read once.
#include "core/api/desktop_api.h"
#include "kit/web_kit.h"
#include "screens/staff/shifts_intelligence_screen.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace staffrules;

namespace {

// Opens a ShiftsIntelligenceScreen on one section at a time against scripted answers and compares
// the widgets with the functions in staffrules that work out the figures and texts. The tests
// register the answers first, then call open, which creates the api and the screen and waits for
// the first load to end; alerts builds the screen itself, since it looks at it before that. Loaded
// content is awaited with polling checks, and the new rule is checked by the body that reached the
// backend.
json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// Fills the caller's api and returns a screen that was given a plain pointer to it, so the caller
// declares the api before the screen and the screen is destroyed first. The result of wait is
// ignored: a load that does not end shows up in the caller's own checks.
std::unique_ptr<ShiftsIntelligenceScreen> open(FakeBackend &backend, std::unique_ptr<DesktopApi> &api, const char *section)
{
    api = backend.makeApi();
    auto screen = std::make_unique<ShiftsIntelligenceScreen>(api.get(), QString::fromLatin1(section), QStringLiteral("sh-") + QLatin1String(section));
    screen->resize(1200, 800);
    QSignalSpy ended(screen.get(), &ShiftsIntelligenceScreen::loadEnded);
    screen->show();
    (void)ended.wait();
    return screen;
}

} // namespace

class TestShiftsIntelligence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coverageFigures_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<double>("required");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("met");
        QTest::addColumn<double>("fill");
        // 2.5 active against 2 required: shown rounded up as 3, met, and the fill stops at 1
        // instead of 1.25.
        QTest::newRow("above") << R"([{"department_id":"d1","role":"NURSE","active_count":2.5}])" << 2.0 << "3 / 2" << true << 1.0;
        // Only the shown figure is rounded: 1.5 reads 2 / 2, yet the rule is not met and the fill
        // is 1.5 / 2 = 0.75.
        QTest::newRow("below, rounded up") << R"([{"department_id":"d1","role":"NURSE","active_count":1.5}])" << 2.0 << "2 / 2" << false << 0.75;
        // With nothing required the fill is 1, not a division by zero.
        QTest::newRow("nobody, none required") << "[]" << 0.0 << "0 / 0" << true << 1.0;
        // Four doctors on duty do not count towards a rule for nurses; the role has to match.
        QTest::newRow("nobody") << R"([{"department_id":"d1","role":"DOCTOR","active_count":4}])" << 2.0 << "0 / 2" << false << 0.0;
        // Two records for the same department and role are not added up: the later 3 replaces the
        // 1, where a sum would read 4 / 2.
        QTest::newRow("the later record counts") << R"([{"department_id":"d1","role":"NURSE","active_count":1},{"department_id":"d1","role":"NURSE","active_count":3}])"
                                                 << 2.0 << "3 / 2" << true << 1.0;
    }
    // One status text feeds both the backend and coverageRows, so the computed row and the shown
    // one are checked against the same data.
    void coverageFigures()
    {
        QFETCH(QString, live);
        QFETCH(double, required);
        QFETCH(QString, shown);
        QFETCH(bool, met);
        QFETCH(double, fill);
        const QString status = QStringLiteral(R"({"rules":[{"department_id":"d1","department_name":"Ward A","role":"NURSE","minimum_required":%1}],"liveStaff":%2})")
                                   .arg(required).arg(live);
        FakeBackend backend;
        backend.reply("GET", "/api/shifts/coverage-status", 200, j(status.toUtf8().constData()));
        backend.reply("GET", "/api/shifts/coverage-rules", 200, j(R"([{"id":"r1","department_name":"Ward A","role":"NURSE","shift_type_name":"Day","minimum_required":2}])"));
        backend.reply("GET", "/api/shifts/types", 200, j(R"([{"id":"t1","name":"Day"}])"));
        // The sites read fails here, and the coverage figures and rules still have to appear.
        backend.reply("GET", "/api/sites", 500, json::object());
        backend.reply("GET", "/api/departments", 200, j(R"([{"id":"d1","name":"Ward A"}])"));
        std::unique_ptr<DesktopApi> api;
        auto screen = open(backend, api, "coverage");
        const std::vector<CoverageRow> rows = coverageRows(j(status.toUtf8().constData()).as_object());
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.front().met(), met);
        QCOMPARE(rows.front().fill(), fill);
        QTRY_VERIFY(shownIn<QLabel>(screen.get(), QStringLiteral("coverageActive")));
        // The figure is split over two labels; joined they give the text of the data row, such as
        // 3 / 2.
        QCOMPARE(shownTextIn(screen.get(), QStringLiteral("coverageActive")) + shownTextIn(screen.get(), QStringLiteral("coverageRequired")), shown);
        // The bar counts in hundredths: a fill of 0.75 is a value of 75.
        QCOMPARE(shownIn<QProgressBar>(screen.get(), QStringLiteral("coverageBar"))->value(), int(fill * 100));
        QCOMPARE(shownTextIn(screen.get(), QStringLiteral("ruleDetail")), QStringLiteral("Day   Req: 2"));
    }

    void ruleForm()
    {
        // Empty or unreadable text counts as 1, which is what the form sends below once its field
        // has been emptied.
        QCOMPARE(minimumOf(QString()), 1);
        QCOMPARE(minimumOf(QStringLiteral("x")), 1);
        QCOMPARE(minimumOf(QStringLiteral("3")), 3);
        FakeBackend backend;
        backend.reply("GET", "/api/shifts/coverage-status", 200, j(R"({"rules":[],"liveStaff":[]})"));
        backend.reply("GET", "/api/shifts/coverage-rules", 200, j("[]"));
        backend.reply("GET", "/api/shifts/types", 200, j(R"([{"id":"t1","name":"Day"}])"));
        backend.reply("GET", "/api/sites", 200, j(R"([{"id":"s1","name":"Main"}])"));
        backend.reply("GET", "/api/departments", 200, j(R"([{"id":"d1","name":"Ward A"}])"));
        backend.reply("POST", "/api/shifts/coverage-rules", 201, json::object());
        std::unique_ptr<DesktopApi> api;
        auto screen = open(backend, api, "coverage");
        QTRY_VERIFY(shownIn<QPushButton>(screen.get(), QStringLiteral("newRule")));
        clickAsUser(shownIn<QPushButton>(screen.get(), QStringLiteral("newRule")));
        QDialog *dialog = waitForDialog(QStringLiteral("New Coverage Rule"));
        QVERIFY(dialog);
        // Department and shift type are required. Site and role are left alone, so the request
        // carries an empty siteId and the form's starting role, NURSE.
        QVERIFY(!dialogButton(dialog, QStringLiteral("Create Rule"))->isEnabled());
        auto choose = [&](const char *name, int index) {
            QTRY_VERIFY(shownIn<QComboBox>(dialog, QString::fromLatin1(name)));
            shownIn<QComboBox>(dialog, QString::fromLatin1(name))->setCurrentIndex(index);
        };
        choose("department", 1);
        choose("shiftType", 1);
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Create Rule"))->isEnabled());
        QTRY_VERIFY(shownIn<TextField>(dialog, QStringLiteral("minimum")));
        replaceAsUser(shownIn<TextField>(dialog, QStringLiteral("minimum"))->lineEdit(), QString());
        clickAsUser(dialogButton(dialog, QStringLiteral("Create Rule")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/shifts/coverage-rules").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/shifts/coverage-rules").first().jsonText(),
                 QStringLiteral(R"({"siteId":"","departmentId":"d1","role":"NURSE","shiftTypeId":"t1","minimumRequired":1})"));
    }

    void alerts()
    {
        // The department's id is replaced by its name wherever it occurs in the message, here
        // twice; without a name the message stays as it is.
        QCOMPARE(alertText(j(R"({"message":"d1 short; d1 needs 2","department_id":"d1","department_name":"Ward A"})").as_object()),
                 QStringLiteral("Ward A short; Ward A needs 2"));
        QCOMPARE(alertText(j(R"({"message":"d1 short","department_id":"d1"})").as_object()), QStringLiteral("d1 short"));
        FakeBackend backend;
        // Held back for 300 ms, so that at 50 ms the screen is still without its alerts, while the
        // notes are answered at once.
        backend.reply("GET", "/api/shifts/alerts", 200, j(R"([{"id":"a1","message":"Sarah is late","alert_type":"LATE_ARRIVAL","staff_name":"Sarah","created_at":"2026-03-04T05:30:00Z"}])"))
            .delay(300);
        backend.reply("GET", "/api/shifts/handover", 200, j("[]"));
        backend.reply("POST", "/api/shifts/alerts/a1/acknowledge", 200, json::object());
        std::unique_ptr<DesktopApi> api = backend.makeApi();
        ShiftsIntelligenceScreen screen(api.get(), QStringLiteral("alerts"), QStringLiteral("sh-alerts"));
        QSignalSpy ended(&screen, &ShiftsIntelligenceScreen::loadEnded);
        screen.show();
        // Before the first answer: no "no alerts" text, but the notes' empty text.
        QTest::qWait(50);
        QVERIFY(!shownIn<QLabel>(&screen, QStringLiteral("noAlerts")));
        QTRY_VERIFY(showsText(&screen, QStringLiteral("No handover notes for this date.")));
        QVERIFY(ended.wait());
        QTRY_COMPARE(shownTextIn(&screen, QStringLiteral("alertMessage")), QStringLiteral("Sarah is late"));
        QVERIFY(showsText(&screen, QStringLiteral("LATE ARRIVAL")));
        QVERIFY(showsText(&screen, QStringLiteral("• 08:30")));
        QCOMPARE(backend.requestsTo("GET", "/api/shifts/handover").first().target,
                 QStringLiteral("/api/shifts/handover?date=") + QDate::currentDate().toString(Qt::ISODate));
        clickAsUser(buttonWithText(&screen, QStringLiteral("Acknowledge")));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Alert acknowledged"));
        // The first read filled the list; the second shows that acknowledging loads it again.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/shifts/alerts").size(), 2);
    }

    void attendanceReport()
    {
        FakeBackend backend;
        // LATE comes twice and the first record counts: 2.5 is shown as 3, not 9 and not the sum
        // of 11.5. This is the opposite of the coverage figures, where the later record wins.
        backend.reply("GET", "/api/shifts/attendance-report", 200, j(R"([{"attendance_status":"ON_TIME","count":40},
            {"attendance_status":"LATE","count":2.5},{"attendance_status":"LATE","count":9},{"attendance_status":"WEIRD","count":7}])"));
        std::unique_ptr<DesktopApi> api;
        auto screen = open(backend, api, "attendance");
        // Empty while the tile is not shown, so the check can poll. A status the report lacks,
        // such as ABSENT, shows 0.
        auto figure = [&](const char *code) {
            QWidget *tile = shownIn<QWidget>(screen.get(), QStringLiteral("figure:") + QLatin1String(code));
            return tile ? tile->findChild<QLabel *>(QStringLiteral("statValue"))->text() : QString();
        };
        QTRY_COMPARE(figure("LATE"), QStringLiteral("3"));
        QCOMPARE(figure("ABSENT"), QStringLiteral("0"));
        QCOMPARE(shownTextIn(screen.get(), QStringLiteral("onTime")), QStringLiteral("On time: 40"));
        const auto asked = backend.requestsTo("GET", "/api/shifts/attendance-report").first();
        // The dates are read from the request itself; the range ends today and begins 30 days
        // earlier.
        const QDate start = QDate::fromString(*asked.queryValue(QStringLiteral("startDate")), Qt::ISODate);
        const QDate end = QDate::fromString(*asked.queryValue(QStringLiteral("endDate")), Qt::ISODate);
        QCOMPARE(start.daysTo(end), 30);
        QCOMPARE(end, QDate::currentDate());
        // Read once: the view has no refresh timer.
        for (QTimer *t : screen->findChildren<QTimer *>())
            QVERIFY(t->interval() != ShiftsIntelligenceScreen::kRefreshMs);
        // A report with no records gives 0 for a status as well.
        QCOMPARE(attendanceFigure({}, QStringLiteral("LATE")), 0LL);
    }

    // The seeded alerts and coverage, as the stand-in answers them.
    void recordedAlertsAndCoverage()
    {
        {
            // The inner block ends the alerts screen, its api and its backend before the coverage
            // screen is opened with the same names.
            FakeBackend backend;
            backend.replyRecorded("GET", "/api/shifts/alerts", QStringLiteral("staff-shift-alerts"));
            backend.replyRecorded("GET", "/api/shifts/handover", QStringLiteral("staff-handover"));
            std::unique_ptr<DesktopApi> api;
            auto screen = open(backend, api, "alerts");
            const Records alerts = recorded::list(QStringLiteral("staff-shift-alerts"));
            QVERIFY(!alerts.empty());
            QTRY_COMPARE(screen->findChildren<QLabel *>(QStringLiteral("alertMessage")).size(), qsizetype(alerts.size()));
            QStringList shown;
            for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("alertMessage")))
                shown << l->text();
            // Compared through alertText, as the label may show a department's name where the
            // recorded message has its id. The order of the alerts is left open.
            QVERIFY2(shown.contains(alertText(alerts.front())), qPrintable(shown.join(QStringLiteral(" | "))));
        }
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/shifts/coverage-status", QStringLiteral("staff-coverage-status"));
        backend.replyRecorded("GET", "/api/shifts/coverage-rules", QStringLiteral("staff-coverage-rules"));
        backend.replyRecorded("GET", "/api/shifts/types", QStringLiteral("staff-shift-types"));
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/departments", QStringLiteral("orgsetup-departments-all"));
        std::unique_ptr<DesktopApi> api;
        auto screen = open(backend, api, "coverage");
        const std::vector<CoverageRow> rows = coverageRows(FakeBackend::recorded(QStringLiteral("staff-coverage-status")).as_object());
        QVERIFY(!rows.empty());
        // One bar for each joined row, which comes from the status answer; the rule lines are
        // counted against the separate rules answer.
        QTRY_COMPARE(screen->findChildren<QProgressBar *>(QStringLiteral("coverageBar")).size(), qsizetype(rows.size()));
        QCOMPARE(screen->findChildren<QLabel *>(QStringLiteral("ruleDetail")).size(), qsizetype(recorded::list(QStringLiteral("staff-coverage-rules")).size()));
    }
};

QTEST_MAIN(TestShiftsIntelligence)
#include "tst_shifts_intelligence.moc"
