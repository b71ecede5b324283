// The data browser against a scripted backend: its cell texts, paging texts and export names; the
// counting pass (one count at a time, the disease catalogue never counted); a page reply that
// arrives after a newer search is dropped; the page export's query and file; and the export error
// reports' texts, dialog, CSV and failure toasts.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/reports/data_browser_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The literal is measured up to its first NUL, so a JSON text given here must not hold a raw zero
// byte.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The slash in the second code matters to pageExport: a file name built from "SAT/2" contains a
// path separator. Fixed ids also let a test pick "s2" without reading the recording.
const char *kSites = R"({"data":[{"id":"s1","name":"Main Hospital","code":"MAIN","organizationId":"o1"},
                                 {"id":"s2","name":"Satellite Clinic","code":"SAT/2","organizationId":"o1"}]})";

// The screen over the seeded stand-in's recorded replies: its sites, a count for every category,
// the export error reports of the last day.
struct Fixture
{
    // Members are destroyed in reverse order: the screen goes first, then the api it holds a raw
    // pointer to, then the backend that api was made from. Keep this order when adding a member.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<DataBrowserScreen> screen;

    // A null `sites` means the recorded site list; a JSON text replaces it for a test that needs
    // known ids and codes. The replies are scripted before the screen exists, because the screen
    // starts asking without any further call from the test.
    explicit Fixture(const char *sites = nullptr)
    {
        if (sites)
            backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(sites));
        else
            backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/sites"), QStringLiteral("sites"));
        // One scripted reply answers the whole counting pass, so each counted tile ends up with
        // the same total.
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser"), QStringLiteral("reports-browser-count"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors/list"),
                              QStringLiteral("reports-export-errors"));
        api = backend.makeApi();
        // The token is set before the screen is built, so that it is in place when the screen's
        // own first requests go out.
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<DataBrowserScreen>(api.get());
        screen->resize(1180, 760);
        screen->show();
    }
    // Counting requests and page requests share this path, so the list holds both in the order
    // they came. Tests therefore wait for the 19 counts first and take the twentieth request as
    // the first page.
    QList<FakeBackend::Request> pageCalls() const { return backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser")); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// first and cleanupTestCase after the last. A slot ending in "_data" supplies the rows for the
// slot it is named after.
class DataBrowserScreenTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    // The home directory is moved to a temporary one before any screen exists, so an export lands
    // there and not in the real user's files. pageExport compares its saved path with the
    // Downloads folder made here.
    void initTestCase()
    {
        qunsetenv("USERPROFILE");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QDir(m_home.path()).mkpath(QStringLiteral("Downloads"));
        // The opener accepts a URL and does nothing with it, so a test that saves a file starts no
        // outside program.
        WebKit::setOpenerForTests([](const QUrl &) { return true; });
    }
    // The opener is set through a static call and would outlast this object, so it is cleared
    // again.
    void cleanupTestCase() { WebKit::setOpenerForTests({}); }

    // Category and field are both given because the same field can read differently: an empty unit
    // is a dash for drugs but blank for consumables.
    void cellTexts_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // JSON; "" for absent
        QTest::addColumn<QString>("shown");
        QTest::newRow("primary") << "diagnoses" << "isPrimary" << "true" << "Primary";
        QTest::newRow("not primary") << "diagnoses" << "isPrimary" << "false" << "";
        QTest::newRow("drug without unit") << "drugs" << "unit" << "\"\"" << "—";
        QTest::newRow("consumable without unit") << "consumables" << "unit" << "\"\"" << "";
        // 10:00 UTC falls on 5 March in any zone from UTC−10 to UTC+13, so the expected day does
        // not hang on a narrow choice of zone.
        QTest::newRow("created at") << "visits" << "createdAt" << "\"2024-03-05T10:00:00Z\"" << "05 Mar 2024";
        // A JSON number is rounded and grouped, 12500.4 becoming 12,500; the next row has the same
        // digits as a JSON string, which pass through unchanged.
        QTest::newRow("selling price") << "drugs" << "sellingPrice" << "12500.4" << "12,500";
        QTest::newRow("price as text") << "lab-tests" << "price" << "\"12500.4\"" << "12500.4";
        QTest::newRow("quantity") << "prescriptions" << "quantity" << "3" << "3";
        // The field decides whether a value is formatted as a date, not the look of the text: a
        // date-like string under "phone" stays as it came.
        QTest::newRow("date in a text column") << "patients" << "phone" << "\"2024-03-05\"" << "2024-03-05";
        QTest::newRow("missing amount") << "payments" << "amount" << "" << "—";
        // This is a JSON null that is present, unlike the empty column of the row above, which
        // means no value at all; both end as a dash.
        QTest::newRow("missing stock") << "consumables" << "stockQuantity" << "null" << "—";
        QTest::newRow("missing scheduled") << "appointments" << "scheduledFor" << "" << "—";
        // An absent reason is left blank, while the absent time in the row above gets a dash.
        QTest::newRow("missing reason") << "appointments" << "reason" << "" << "";
    }
    void cellTexts()
    {
        QFETCH(QString, category);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        const json::value v = value.isEmpty() ? json::value() : jsonDecodeBytes(value.toUtf8());
        // _fmt takes a pointer, so an absent field is passed as nullptr and a JSON null as the
        // address of `v`. The two cases must stay apart here.
        QCOMPARE(DataBrowserScreen::_fmt(category, field, value.isEmpty() ? nullptr : &v), shown);
    }

    void pagingAndNames()
    {
        // The arguments are the zero-based page, the rows on it and the total. With 50 rows a
        // page, page 1 starts at 1 × 50 + 1 = 51 and, holding one row, also ends at 51.
        QCOMPARE(DataBrowserScreen::summaryText(1, 1, 51), QStringLiteral("Showing 51–51 of 51"));
        QCOMPARE(DataBrowserScreen::summaryText(0, 50, 1234), QStringLiteral("Showing 1–50 of 1,234"));
        QCOMPARE(DataBrowserScreen::summaryText(0, 0, 0), QString());
        // 1234 rows at 50 a page make 24.68, rounded up to 25; the next check shows that an empty
        // result still counts as one page.
        QCOMPARE(DataBrowserScreen::pageText(0, 1234), QStringLiteral("Page 1 of 25"));
        QCOMPARE(DataBrowserScreen::pageText(0, 0), QStringLiteral("Page 1 of 1"));
        // Both sides of the page boundary: 50 rows fill one page exactly, and the 51st opens a
        // second.
        QCOMPARE(DataBrowserScreen::pageCount(50), 1);
        QCOMPARE(DataBrowserScreen::pageCount(51), 2);
        const QDate day(2025, 3, 1);
        // The page is zero-based in the call and one-based in the name, so 2 gives "page3".
        // Without a page, as in the next check, the suffix is left out.
        QCOMPARE(DataBrowserScreen::exportName(QStringLiteral("visits"), QStringLiteral("MAIN"), day, 2),
                 QStringLiteral("visits-MAIN-2025-03-01-page3.csv"));
        QCOMPARE(DataBrowserScreen::exportName(QStringLiteral("patients"), QStringLiteral("all"), day, std::nullopt),
                 QStringLiteral("patients-all-2025-03-01.csv"));
    }

    void reportTexts()
    {
        const json::value a = parse("1234.6"), b = parse("\"7\""), c = parse("\"many\""), drugs = parse("\"drugs\""), odd = parse("\"odd\"");
        // The skipped count is rounded and grouped, so 1234.6 gives 1,235. A numeric string is
        // read as a number, while unreadable text and a missing value both fall back to 0.
        QCOMPARE(DataBrowserScreen::skippedText(&a), QStringLiteral("1,235"));
        QCOMPARE(DataBrowserScreen::skippedText(&b), QStringLiteral("7"));
        QCOMPARE(DataBrowserScreen::skippedText(&c), QStringLiteral("0"));
        QCOMPARE(DataBrowserScreen::skippedText(nullptr), QStringLiteral("0"));
        QCOMPARE(DataBrowserScreen::_catLabel(&drugs), QStringLiteral("Drugs / Medicines"));
        // A category with no label of its own shows its raw key; a missing one shows a dash.
        QCOMPARE(DataBrowserScreen::_catLabel(&odd), QStringLiteral("odd"));
        QCOMPARE(DataBrowserScreen::_catLabel(nullptr), QStringLiteral("—"));
        const json::value list = parse(R"([{"rowIndex":4,"id":"p4","reason":"Bad text"}])");
        const Rows csv = DataBrowserScreen::_reportCsv(jl(&list));
        // The report row has no name, so its cell is written empty; dropping it would shift the
        // reason under the wrong heading.
        QCOMPARE(csv, (Rows{{"Row Index", "Record ID", "Record Name", "Reason"}, {"4", "p4", "", "Bad text"}}));
    }

    // One count at a time, in tile order, never the disease catalogue; the tiles show them.
    void countingPass()
    {
        Fixture f;
        // The checks below need the whole pass, so the test waits for the nineteenth request
        // before reading any of them.
        QTRY_COMPARE(f.pageCalls().size(), 19);
        const json::value sites = FakeBackend::recorded(QStringLiteral("sites"));
        const json::value count = FakeBackend::recorded(QStringLiteral("reports-browser-count"));
        // The test chooses no site, so finding the first listed id in each request shows that the
        // screen settled on that site by itself.
        const QString mainSite = J(sites).at(0)["id"].str(); // the list as the stand-in answers it
        const QString visits = jfmt(J(count)["total"].num());
        QStringList asked;
        for (const auto &r : f.pageCalls()) {
            QCOMPARE(r.queryValue(QStringLiteral("siteId")), std::optional<QString>(mainSite));
            // A count needs just the reply's total, so one row is all that is asked for.
            QCOMPARE(r.queryValue(QStringLiteral("limit")), std::optional<QString>(QStringLiteral("1")));
            asked << *r.queryValue(QStringLiteral("category"));
        }
        QVERIFY(!asked.contains(QStringLiteral("diseases")));
        QCOMPARE(asked.first(), QStringLiteral("patients"));
        QCOMPARE(asked.last(), QStringLiteral("diagnoses"));
        // The last request can arrive before its reply is drawn, hence a retrying check; the
        // expected text goes through the same number formatting as the tile.
        QTRY_COMPARE(shownTextIn(shown<QWidget>(f.screen.get(), QStringLiteral("tile-patients")), QStringLiteral("count")), visits);
        QCOMPARE(shownTextIn(shown<QWidget>(f.screen.get(), QStringLiteral("tile-diseases")), QStringLiteral("count")), QStringLiteral("Search to browse"));
    }

    // A page reply held back until after a newer search's reply is dropped when it comes.
    void olderPageReplyArrivingLastIsDropped()
    {
        Fixture f;
        // The counting pass must be over before the path is scripted anew, or a count would take
        // the reply meant for the page.
        QTRY_COMPARE(f.pageCalls().size(), 19);
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser"), 200,
                        parse(R"({"rows":[{"patientNumber":"OLD"}],"total":1})")).delay(800);
        f.screen->_open(QStringLiteral("patients"));
        // The first page request has to reach the backend before the "NEW" reply is scripted;
        // otherwise it could be answered with that one and nothing would arrive late.
        QTRY_COMPARE(f.pageCalls().size(), 20);
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser"), 200,
                        parse(R"({"rows":[{"patientNumber":"NEW","name":"Grace Atim"}],"total":51})"));
        auto *search = waitShown<QWidget>(f.screen.get(), QStringLiteral("browserSearch"));
        // Two keys: the redraw the first starts keeps the second in the search.
        typeAsUser(search, QStringLiteral("gr"));
        // The totals tell the replies apart: 51 belongs to the newer search, 1 to the delayed
        // page.
        QTRY_COMPARE(f.screen->_total(), 51);
        QCOMPARE(f.screen->_searchText(), QStringLiteral("gr"));
        QCOMPARE(f.pageCalls().last().queryValue(QStringLiteral("search")), std::optional<QString>(QStringLiteral("gr")));
        // 1200 ms outlasts the 800 ms delay, so the old reply has had time to arrive by the checks
        // that follow.
        QTest::qWait(1200);
        QCOMPARE(f.screen->_total(), 51);
        QCOMPARE(J(f.screen->_rows().front())["patientNumber"].str(), QStringLiteral("NEW"));
        // The range follows the one row received and the total follows the reply, giving "1–1 of
        // 51". A total of 51 also makes a second page, which the press on "next" needs.
        QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("summary")), QStringLiteral("Showing 1–1 of 51"));
        clickAsUser(shown<QPushButton>(f.screen.get(), QStringLiteral("next")));
        QTRY_COMPARE(f.pageCalls().last().queryValue(QStringLiteral("offset")), std::optional<QString>(QStringLiteral("50")));
    }

    // The page export asks for its window and saves under the site's code, kept inside Downloads.
    void pageExport()
    {
        Fixture f(kSites);
        f.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export"), 200, "No.\r\nP1", "text/csv");
        QTRY_COMPARE(f.pageCalls().size(), 19);
        // The counts are done, so this reply serves the visits pages. 120 rows make three pages,
        // leaving room to step forward once.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser"), 200, parse(R"({"rows":[{"visitNumber":"V1"}],"total":120})"));
        f.screen->_chooseSite(QStringLiteral("s2"));
        f.screen->_open(QStringLiteral("visits"));
        // The page must have finished loading with the new total before "next" is pressed; the
        // total alone would not show that loading is over.
        QTRY_VERIFY(!f.screen->_loading() && f.screen->_total() == 120);
        clickAsUser(shown<QPushButton>(f.screen.get(), QStringLiteral("next")));
        QTRY_VERIFY(f.screen->_page() == 1 && !f.screen->_loading());
        clickAsUser(waitShown<QPushButton>(f.screen.get(), QStringLiteral("exportPage")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export")).size(), 1);
        const auto sent = f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export")).first();
        // Page 1 is the second page, so the export window starts at 1 × 50 and is 50 rows long,
        // the same window the table shows.
        QCOMPARE(sent.queryValue(QStringLiteral("exportOffset")), std::optional<QString>(QStringLiteral("50")));
        QCOMPARE(sent.queryValue(QStringLiteral("exportLimit")), std::optional<QString>(QStringLiteral("50")));
        QCOMPARE(sent.queryValue(QStringLiteral("siteId")), std::optional<QString>(QStringLiteral("s2")));
        QTRY_VERIFY(lastToast(f.screen.get()).startsWith(QStringLiteral("Saved to ")));
        // "Saved to " is nine characters long, so what follows is the bare path.
        const QString saved = lastToast(f.screen.get()).mid(9);
        QCOMPARE(QFileInfo(saved).absolutePath(), QDir(m_home.filePath(QStringLiteral("Downloads"))).absolutePath());
        // "visits-SAT/2-<day>-page2.csv": the kit keeps what follows the last "/", inside Downloads.
        QCOMPARE(QFileInfo(saved).fileName(), QStringLiteral("2-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("-page2.csv"));
        // The export reloads the error reports.
        QTRY_VERIFY(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors/list")).size() >= 2);
        // Waiting for the export to end keeps the fixture, and the screen in it, alive until the
        // work is finished.
        QTRY_VERIFY(!f.screen->_exporting());
    }

    void errorReports()
    {
        Fixture f;
        RecordsTable *table = nullptr;
        // The assignment sits inside the retried condition, so `table` is looked up again on each
        // try and holds the widget once it shows.
        QTRY_VERIFY((table = shown<RecordsTable>(f.screen.get(), QStringLiteral("reportsTable"))));
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Diseases"));
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("1"));
        // "View" lists the recorded rows.
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors"), QStringLiteral("reports-export-error-rows"));
        // spawn does not hold up the test until the report is closed, which is what lets the lines
        // below find the dialog and press its button.
        spawn(f.screen.get(), f.screen->_viewReport(f.screen->_reports()->front()));
        QDialog *dialog = waitForDialog(QStringLiteral("Skipped rows — Diseases"));
        QVERIFY(dialog);
        RecordsTable *rowsTable = nullptr;
        QTRY_VERIFY((rowsTable = dialog->findChild<RecordsTable *>(QStringLiteral("skippedRowsTable"))));
        QCOMPARE(rowsTable->model()->index(0, 1).data().toString(), QStringLiteral("rep-dx-unwritable"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        // The dialog must be gone before the next report is opened, so that nothing later finds
        // this one.
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Skipped rows — Diseases")));

        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors/list"), 200,
                        parse(R"({"reports":[{"key":"exp-1","category":"drugs","skippedCount":2,"createdAt":"2026-12-17T09:00:00Z"}]})"));
        // Status 410 stands for a report that is no longer kept and gets its own toast, apart from
        // other failures.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors"), 410, parse("{}"));
        clickAsUser(waitShown<QPushButton>(f.screen.get(), QStringLiteral("refreshReports")));
        // The table is looked up anew because a refresh may replace the widget, and the wait is
        // for the new content: the old table would already satisfy a check for mere presence.
        QTRY_VERIFY((table = shown<RecordsTable>(f.screen.get(), QStringLiteral("reportsTable")))
                    && table->model()->index(0, 1).data().toString() == QStringLiteral("Drugs / Medicines"));
        // The scripted report has a key, a category, a count and a creation time and nothing else;
        // the value this column shows is missing from it, hence the dash.
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("—"));
        spawn(f.screen.get(), f.screen->_viewReport(f.screen->_reports()->front()));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("This error report has expired."));
        // The server's own message, "Disk busy", does not reach the user: the toast has a fixed
        // text for this failure.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors"), 500, parse(R"({"message":"Disk busy"})"));
        spawn(f.screen.get(), f.screen->_downloadReport(f.screen->_reports()->front()));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Error report unavailable. Please try again."));
        // A successful answer without rows is a case of its own: the user is told there is nothing
        // to download.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors"), 200, parse(R"({"errors":[]})"));
        spawn(f.screen.get(), f.screen->_downloadReport(f.screen->_reports()->front()));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("This report contains no skipped-row details to download."));
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/admin/data-browser/export/errors"), 200,
                        parse(R"({"errors":[{"rowIndex":3,"id":"d9","reason":"A text holds a NUL character."}]})"));
        spawn(f.screen.get(), f.screen->_downloadReport(f.screen->_reports()->front()));
        // The name comes from the category's label, "Drugs / Medicines" turned into
        // "drugs-medicines". The check stops at the fixed part of the name and leaves the rest
        // open.
        QTRY_VERIFY(lastToast(f.screen.get()).contains(QStringLiteral("drugs-medicines-skipped-rows-")));
    }
};

// Q_OBJECT in a .cpp file needs moc's output included below, after the class it describes.
QTEST_MAIN(DataBrowserScreenTest)
#include "tst_data_browser_screen.moc"
