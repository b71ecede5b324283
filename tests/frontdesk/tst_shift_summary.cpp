// The reception shift summary against the fake backend: presets to the query, the figures and
// breakdowns, newest load winning, and the handover page ("Total" from paymentsCollected, "Current
// Site", escaped values).
#include "frontdesk_fixture.h"
#include "support/recorded.h"
#include "kit/kit_style.h"
#include "screens/frontdesk/shift_summary_screen.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recording_printing.h"

#include <QComboBox>

using namespace fd;

namespace {

// The two payment lines add up to 3000.4 while paymentsCollected says 1234567.5, so a total shows
// which of them it was taken from. Amounts come both as text and as numbers, and <MOMO> would
// break the handover page if it were not escaped.
const char *kReply = R"({"summary":{"patientsRegistered":4,"visitsCreated":9,"referralsMade":2,"paymentsCollected":"1234567.5",
  "incidentsReported":0},
  "breakdowns":{"visitsByType":[{"type":"OPD","count":9}],
    "paymentsByMethod":[{"method":"CASH","amount":"1000.4"},{"method":"<MOMO>","amount":2000}],
    "referralsByStatus":[{"status":"SCHEDULED","count":2}]}})";

} // namespace

// Each test that shows a screen has its own backend, so request counts start at zero. The
// recording printer is the exception: it is installed once and shared.
class TestShiftSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. From then on printing is only recorded, and the handover
    // test relies on that when it casts the print service.
    void initTestCase() { RecordingPrinting::install(); }

    // The value column is JSON text that the test parses, so a quoted entry is a JSON string and a
    // bare one a number or null.
    void moneyText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // Half a shilling rounds away from zero, on both sides: 1234567.5 becomes 1,234,568 and
        // -1234.5 becomes -1,235.
        QTest::newRow("rounded and grouped") << R"("1234567.5")" << "1,234,568";
        QTest::newRow("number") << "999.49" << "999";
        QTest::newRow("negative") << "-1234.5" << "-1,235";
        QTest::newRow("missing") << "null" << "0";
        // Text that is not wholly a number counts as 0; the 5 is not picked out of it.
        QTest::newRow("unreadable") << R"("UGX 5")" << "0";
    }
    void moneyText()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // Kept in a variable because money() takes a pointer, which lets callers pass the result
        // of a lookup directly.
        const json::value v = json::parse(value.toStdString());
        QCOMPARE(ShiftSummaryScreen::money(&v), shown);
    }

    // The summary as the seeded stand-in answers it: each figure and breakdown as recorded.
    void theRecordedShiftShowsItsFigures()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.replyRecorded("GET", "/api/reception/shift-summary", "frontdesk-shift-summary");
        auto api = backend.makeApi();
        ShiftSummaryScreen screen(api.get(), QStringLiteral("Main Hospital"), QStringLiteral("Rose"));
        screen.show();
        // The expected figures are read from the same recording the backend answers with, so a new
        // recording needs no change here.
        const json::value reply = FakeBackend::recorded("frontdesk-shift-summary");
        const J summary = J(reply)["summary"];
        QTRY_COMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:patients")), QStringLiteral("statValue")),
                     summary["patientsRegistered"].str());
        for (const auto &[name, key] : {std::pair{"visits", "visitsCreated"}, std::pair{"referrals", "referralsMade"},
                                        std::pair{"incidents", "incidentsReported"}})
            QCOMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:") + name), QStringLiteral("statValue")), summary[key].str());
        // Payments go through money() for the comparison, as this tile shows a rounded and grouped
        // amount where the others show the plain count.
        QCOMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:payments")), QStringLiteral("statValue")),
                 ShiftSummaryScreen::money(summary["paymentsCollected"].value()));
        // The currency is a unit of its own beside the figure, and only the payments tile has one.
        QCOMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:payments")), QStringLiteral("statUnit")), QStringLiteral("UGX"));
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("stat:visits"))->findChild<QLabel *>(QStringLiteral("statUnit")));
        for (const char *name : {"patients", "visits", "referrals", "payments", "incidents"})
            QVERIFY(screen.findChild<QWidget *>(QStringLiteral("stat:") + QLatin1String(name))->findChild<QLabel *>(QStringLiteral("statIcon")));
        // Every visit type of the breakdown shows with its count.
        QStringList shown;
        for (QLabel *l : screen.findChild<QWidget *>(QStringLiteral("visitsBreakdown"))->findChildren<QLabel *>())
            shown << l->text();
        for (const json::value &row : J(reply)["breakdowns"]["visitsByType"].value()->as_array()) {
            QVERIFY2(shown.contains(J(row)["type"].str()), qPrintable(J(row)["type"].str()));
            QVERIFY(shown.contains(J(row)["count"].str()));
        }
    }

    // Choosing a shift is enough to load again; there is no button to press. Each step waits for
    // the request count to rise before it reads the last query.
    void presetsGoToTheQuery()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/reception/shift-summary", 200, j(kReply));
        auto api = backend.makeApi();
        ShiftSummaryScreen screen(api.get(), QStringLiteral("Main Hospital"), QStringLiteral("Rose"));
        screen.show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").size(), 1);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // The screen opens on the 07:00 to 14:00 preset with today's date and loads by itself.
        QCOMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").first().query,
                 (Query{{"site_id", "S1"}, {"date", today}, {"shiftStart", "07:00"}, {"shiftEnd", "14:00"}}));
        auto *shift = screen.findChild<QComboBox *>(QStringLiteral("shift"));
        auto *start = screen.findChild<QPushButton *>(QStringLiteral("start"));
        // A preset fixes the times, so they can be edited only under Custom.
        QVERIFY(!start->isEnabled());
        shift->setCurrentIndex(shift->findText(QStringLiteral("Night (9PM-7AM)")));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").size(), 2);
        // The night shift ends before it starts on the clock. Both times are sent as they are,
        // with the one date.
        QCOMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").last().query,
                 (Query{{"site_id", "S1"}, {"date", today}, {"shiftStart", "21:00"}, {"shiftEnd", "07:00"}}));
        shift->setCurrentIndex(shift->findText(QStringLiteral("Custom")));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").size(), 3);
        // The third pair of the query is shiftStart. Custom starts from the times of the preset
        // before it, here the 21:00 of the night shift.
        QCOMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").last().query.pairs().at(2).second, QStringLiteral("21:00"));
        QVERIFY(start->isEnabled());
        shift->setCurrentIndex(0);
        QVERIFY(!start->isEnabled());

        QTRY_COMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:payments")), QStringLiteral("statValue")),
                     QStringLiteral("1,234,568"));
        QCOMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:incidents")), QStringLiteral("statValue")), QStringLiteral("0"));
        // The total is paymentsCollected, 1234567.5 rounded. The payment lines themselves add up
        // to only 3000.4.
        QCOMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("paymentsBreakdown")), QStringLiteral("total")), QStringLiteral("1,234,568"));
    }

    // The first load is answered late and the second at once, so the replies arrive in the reverse
    // order of their requests.
    void emptyBreakdownsAndNewestWins()
    {
        FakeBackend backend;
        siteS1(backend);
        // The second reply has no summary and an array where the breakdowns object belongs. Both
        // must read as nothing recorded and not stop the screen.
        backend.reply("GET", "/api/reception/shift-summary", 200, j(kReply)).delay(400).then(200, j(R"({"breakdowns":[]})"));
        auto api = backend.makeApi();
        ShiftSummaryScreen screen(api.get(), std::nullopt, std::nullopt);
        screen.show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/reception/shift-summary").size(), 1);
        auto *shift = screen.findChild<QComboBox *>(QStringLiteral("shift"));
        // Index 2 is the night shift, as the handover text below shows.
        shift->setCurrentIndex(2);
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("paymentsBreakdown"))->findChild<QLabel *>(QStringLiteral("empty")));
        // Outlasts the 400 ms delay, so the late first reply has arrived before the checks go on.
        QTest::qWait(600);
        // The older morning reply came last and changed nothing.
        for (const char *card : {"visitsBreakdown", "paymentsBreakdown", "referralsBreakdown"})
            QVERIFY(screen.findChild<QWidget *>(QString::fromLatin1(card))->findChild<QLabel *>(QStringLiteral("empty")));
        // The late reply would have put 1,234,568 here; 0 comes from the missing summary.
        QCOMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:payments")), QStringLiteral("statValue")), QStringLiteral("0"));
        // The time of printing is passed in, which makes the "Generated" text exact. The date of
        // the shift is today's, so the check below stops before it.
        const QString html = screen.handoverHtml(QDateTime(QDate(2025, 3, 7), QTime(22, 5)));
        QVERIFY(html.contains(QLatin1String("<p>Site: Current Site | Date: ")));
        // Without a user name the place stays empty, leaving two blanks before "on".
        QVERIFY(html.contains(QLatin1String(" | Shift: Night (9PM-7AM) (21:00 - 07:00)</p><p>Generated by:  on 2025-03-07 22:05</p>")));
        QVERIFY(html.contains(QLatin1String(">No payments recorded</td><td style=\"padding:4px;border-bottom:1px solid #ddd\"></td></tr></table>")));
        // With no payments the table gets no total row either.
        QVERIFY(!html.contains(QLatin1String("<b>Total</b>")));
    }

    void handoverPrintsTheShownFigures()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/reception/shift-summary", 200, j(kReply));
        auto api = backend.makeApi();
        ShiftSummaryScreen screen(api.get(), QStringLiteral("Main <Hospital> & Co"), QStringLiteral("Rose"));
        screen.show();
        // The page is built from the loaded figures, so they must be on screen first.
        QTRY_COMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:visits")), QStringLiteral("statValue")), QStringLiteral("9"));
        const QString html = screen.handoverHtml(QDateTime(QDate(2025, 3, 7), QTime(14, 0)));
        QVERIFY(html.startsWith(QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts() + QStringLiteral(";padding:20px\"><h1>Daily Shift Handover Report</h1><p>Site: Main &lt;Hospital&gt; &amp; Co | Date: ")));
        // The summary line uses the same rounding as the tiles, with the currency after the
        // amount.
        QVERIFY(html.contains(QLatin1String("<p>Patients Registered: 4 | Visits Created: 9 | Referrals Made: 2 | Payments Collected: 1,234,568 UGX | Incidents Reported: 0</p>")));
        // Two methods, then the bold total of paymentsCollected (not the sum of the lines).
        QVERIFY(html.contains(QLatin1String(">&lt;MOMO&gt;</td>")));
        // 1000.4 and 2000 would give a total of 3,000.
        QVERIFY(html.contains(QLatin1String("<b>Total</b></td><td style=\"padding:4px;border-bottom:1px solid #ddd\"><b>1,234,568</b>")));
        // The reply says SCHEDULED; the page writes the status in lower case.
        QVERIFY(html.contains(QLatin1String(">scheduled</td>")));
        QVERIFY(html.contains(QLatin1String("border-bottom:1px dashed #000\"></div>Rose</td>")));
        // The other name on the page is left as 24 underscores to be filled in by hand.
        QVERIFY(html.contains(QStringLiteral("Name: ") + QString(24, QLatin1Char('_'))));

        // The cast holds because initTestCase() installed this recorder as the print service.
        auto *printing = static_cast<RecordingPrinting *>(PlatformServices::printing());
        // The recorder outlives a single test, so it is emptied before the count of 1 can mean
        // this press.
        printing->printed.clear();
        button(&screen, QStringLiteral("Print"))->click();
        QTRY_COMPARE(printing->printed.size(), 1);
        QVERIFY(printing->printed.first().html.contains(QLatin1String("Main &lt;Hospital&gt; &amp; Co")));
    }

    // A screenshot for docs/screenshots, taken only when VELTORA_SCREENSHOT_DIR names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VELTORA_SCREENSHOT_DIR is not set");
        // Sets the style for the whole application. Slots run in the order they are declared and
        // this one is last, so no other test is drawn with it.
        qApp->setStyleSheet(KitStyle::styleSheet());
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/reception/shift-summary", 200, j(kReply));
        auto api = backend.makeApi();
        ShiftSummaryScreen screen(api.get(), QStringLiteral("Main Hospital"), QStringLiteral("Rose"));
        screen.resize(1280, 760);
        screen.show();
        QTRY_COMPARE(labelText(screen.findChild<QWidget *>(QStringLiteral("stat:visits")), QStringLiteral("statValue")), QStringLiteral("9"));
        // Gives the drawing time to settle before the picture is taken.
        QTest::qWait(300);
        // save() does not create folders, so the named one must exist or the test fails here.
        QVERIFY(screen.grab().save(dir + QStringLiteral("/frontdesk-shift-summary.png")));
    }
};

QTEST_MAIN(TestShiftSummary)
#include "tst_shift_summary.moc"
