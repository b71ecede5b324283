// The reports screen against a scripted backend: what a role is offered, the site chooser, loads
// and their late replies, the staff activity pages, the shared search, sub-tabs without a reload,
// and exports and prints named after the period that was loaded.
#include "core/api/desktop_api.h"
#include "kit/bar_list.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/reports/reports_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recording_printing.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Reports;

namespace {

// The text must be NUL-terminated, because QByteArray takes its length from the terminator.
// Literals in this file go through here before they are registered as backend replies.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// Order matters: tests expect s1, the first entry, to be chosen without any user action, and
// "Satellite Clinic (SC)" to sit at index 1 of the chooser. Both sites share org-1, so changing
// site here never changes the organisation.
const char *kSites = R"({"data":[{"id":"s1","name":"Main Hospital","code":"MH","organizationId":"org-1"},
                                 {"id":"s2","name":"Satellite Clinic","code":"SC","organizationId":"org-1"}]})";

// The main hospital's reports as the seeded stand-in answers them.
json::object recordedReply(const char *name) { return FakeBackend::recorded(QString::fromLatin1(name)).as_object(); }

// Built for the search test. "ab" occurs in the payment method LAB, in the patient name of INV-1
// and in the payer type of INV-2, but nowhere in INV-3. The summary says 2 invoices while there
// are 3 rows, so the expected "TOTAL — 3 invoices" can only come from counting the rows.
const char *kFinance = R"({"summary":{"totalBilled":60000,"invoiceCount":2},"paymentMethods":[{"method":"LAB","amount":100}],
    "rows":[{"invoiceNumber":"INV-1","patientName":"Abdomen Case","patientCode":"P1","totalAmount":10000},
            {"invoiceNumber":"INV-2","patientName":"Okello","patientCode":"P2","payerType":"LAB","totalAmount":20000},
            {"invoiceNumber":"INV-3","patientName":"Nakato","patientCode":"P3","totalAmount":30000}]})";

// Searches all descendants, not only direct children, and keeps those that are really on screen. A
// widget inside a hidden parent is left out, because isVisible takes the ancestors into account.
QList<QWidget *> shownNamed(QWidget *in, const QString &name)
{
    QList<QWidget *> out;
    for (QWidget *w : in->findChildren<QWidget *>(name))
        if (w->isVisible())
            out << w;
    return out;
}

// Returns the texts in the order the labels have in the widget tree. The tests compare whole
// lists, so an added, missing or moved tile fails them. No tiles gives an empty list, which is how
// a test checks that no report is drawn.
QStringList tileValues(QWidget *screen)
{
    QStringList out;
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("statValue")))
        if (l->isVisible())
            out << l->text();
    return out;
}

// Keeps widget-tree order as tileValues does, so a comparison covers the sequence of the sections
// as well as their titles.
QStringList sectionTitles(QWidget *screen)
{
    QStringList out;
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("sectionTitle")))
        if (l->isVisible())
            out << l->text();
    return out;
}

// The tables belong to the screen, and a redraw may change which ones are there. Tests call this
// again after each action instead of holding on to the pointers.
QList<RecordsTable *> shownTables(QWidget *screen)
{
    QList<RecordsTable *> out;
    for (auto *t : screen->findChildren<RecordsTable *>(QStringLiteral("sectionTable")))
        if (t->isVisible())
            out << t;
    return out;
}

// Reads the model and not the painted cells, so rows scrolled out of view count too. A total row
// is a row like the others here, and its first cell appears in the result.
QStringList column(RecordsTable *table, int c)
{
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, c).data().toString();
    return out;
}

// The shown button reading `text`, once the redraw that adds it has shown it.
QPushButton *waitButton(QWidget *screen, const QString &text)
{
    QPushButton *b = nullptr;
    (void)QTest::qWaitFor([&] { return (b = buttonWithText(screen, text)) != nullptr; }, 5000);
    return b;
}

// A screen over a backend with the two sites and an empty staff list.
struct Fixture
{
    // The order of these three members is a rule. The screen holds a raw pointer to the api, which
    // was made by the backend, and members are destroyed in reverse, so the screen goes first and
    // the backend last.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ReportsScreen> screen;

    // The site and staff replies are registered before the screen is built, because the screen
    // asks for both without any user action. Replies for a report are left to each test, which
    // must add them before it calls load().
    explicit Fixture(std::optional<QString> role, const char *sites = kSites)
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(sites));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-list"), 200, parse(R"({"data":[]})"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<ReportsScreen>(api.get(), std::move(role));
        screen->resize(1180, 760);
        // The screen has to be shown: the lookups in this file accept visible widgets only, and
        // nothing inside an unshown window counts as visible.
        screen->show();
    }
    // Waits until the sites have been taken in and the staff list has been asked for, though not
    // necessarily answered. It needs at least one site: with an empty site list the first wait
    // would run into its timeout. It returns void because the QTRY macros leave a function with a
    // bare return on failure.
    void waitForSites()
    {
        QTRY_VERIFY(!screen->_sites().empty());
        QTRY_VERIFY(!backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-list")).isEmpty());
    }
    // Looks the button up again on every try, since a redraw may add it only a moment later, and
    // clicks the one found last.
    void press(const QString &name)
    {
        QPushButton *b = nullptr;
        QTRY_VERIFY((b = shown<QPushButton>(screen.get(), name)));
        clickAsUser(b);
    }
    // Waits for the button to be enabled, because it is disabled while a load runs and a click
    // would then do nothing. It returns right after the click, so the caller has to wait for the
    // request or the data itself.
    void load()
    {
        QTRY_VERIFY(shown<QPushButton>(screen.get(), QStringLiteral("loadReport"))
                    && shown<QPushButton>(screen.get(), QStringLiteral("loadReport"))->isEnabled());
        press(QStringLiteral("loadReport"));
    }
};

} // namespace

// Each test builds its own screen and backend, so requests and replies don't carry over. What the
// tests do share is the temporary home directory and the process-wide URL opener set in
// initTestCase.
class ReportsScreenTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    // Points the home directory at a temporary one before any screen exists, so that exports land
    // in its Downloads folder, where the tests look for them. The opener stub answers true without
    // opening anything, which keeps a test run from starting other programs.
    void initTestCase()
    {
        qunsetenv("USERPROFILE");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QDir(m_home.path()).mkpath(QStringLiteral("Downloads"));
        WebKit::setOpenerForTests([](const QUrl &) { return true; });
    }
    void cleanupTestCase() { WebKit::setOpenerForTests({}); }

    // The numbers are how many reports the role is offered. A report added to or taken from one of
    // these roles changes its row here.
    void siteChooserByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("chooser");
        QTest::addColumn<int>("chips");
        QTest::newRow("ACCOUNTANT") << "ACCOUNTANT" << true << 5;
        QTest::newRow("DOCTOR") << "DOCTOR" << false << 14;
    }
    void siteChooserByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, chooser);
        QFETCH(int, chips);
        Fixture f(role);
        f.waitForSites();
        // The first site and its organisation are taken for both roles, so a role without a
        // chooser still has a site to load for.
        QCOMPARE(f.screen->_site(), QStringLiteral("s1"));
        QCOMPARE(f.screen->_org(), QStringLiteral("org-1"));
        QTRY_COMPARE(bool(shown<QComboBox>(f.screen.get(), QStringLiteral("reportSite"))), chooser);
        QCOMPARE(f.screen->_visible().size(), chips);
        if (chooser) {
            auto *box = shown<QComboBox>(f.screen.get(), QStringLiteral("reportSite"));
            QCOMPARE(box->itemText(1), QStringLiteral("Satellite Clinic (SC)"));
        }
    }

    // Sets two cases apart: no role at all offers all 22 reports and opens on opd, while a role
    // that no report lists offers none. In the second case the current tab is empty and the
    // filters are hidden, but the prompt text is still drawn.
    void noRoleOffersEveryReportAndNoListedRoleNone()
    {
        Fixture all(std::nullopt);
        QCOMPARE(all.screen->_visible().size(), 22);
        QCOMPARE(all.screen->_tab(), QStringLiteral("opd"));
        QTRY_VERIFY(shown<Chip>(all.screen.get(), QStringLiteral("report-opd")) && shown<Chip>(all.screen.get(), QStringLiteral("report-opd"))->isSelected());

        Fixture none(QStringLiteral("GARDENER"));
        none.waitForSites();
        QVERIFY(none.screen->_tab().isEmpty());
        QVERIFY(!shown<QWidget>(none.screen.get(), QStringLiteral("reportFilters")));
        QTRY_VERIFY(showsText(none.screen.get(), QStringLiteral("Select a date range and click \"Load Report\"")));
    }

    void selectingAReportSetsItsPeriodAndClearsTheLoadedOne()
    {
        Fixture f(std::nullopt);
        f.waitForSites();
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"), QStringLiteral("reports-opd"));
        f.load();
        QTRY_VERIFY(f.screen->_data());
        // Sets a search first, so that the later check for an empty one proves that switching
        // reports clears it.
        f.screen->_setSearch(QStringLiteral("x"));
        // Passing a fixed moment keeps the expected dates independent of the day the test runs.
        // For 15 August 2026 the cohort report starts on 1 July, while ipd below starts on 1
        // August; the period ends on the given day.
        f.screen->_selectTab(QStringLiteral("hiv-cohort"), QDateTime(QDate(2026, 8, 15), QTime(9, 0)));
        QCOMPARE(f.screen->_from(), QStringLiteral("2026-07-01"));
        QCOMPARE(f.screen->_to(), QStringLiteral("2026-08-15"));
        QVERIFY(!f.screen->_data());
        QVERIFY(f.screen->_search().isEmpty());
        QCOMPARE(f.screen->_site(), QStringLiteral("s1"));
        f.screen->_selectTab(QStringLiteral("ipd"), QDateTime(QDate(2026, 8, 15), QTime(9, 0)));
        QCOMPARE(f.screen->_from(), QStringLiteral("2026-08-01"));
        // The HIV cohort shows its days but none of the presets; low stock shows neither.
        f.screen->_selectTab(QStringLiteral("hiv-cohort"));
        QTRY_VERIFY(shown<QPushButton>(f.screen.get(), QStringLiteral("reportFrom")));
        QVERIFY(!shown<QPushButton>(f.screen.get(), QStringLiteral("preset-7")));
        f.screen->_selectTab(QStringLiteral("lowstock"));
        QTRY_VERIFY(!shown<QPushButton>(f.screen.get(), QStringLiteral("reportFrom")));
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("Click \"Load Report\"")));
        f.screen->_selectTab(QStringLiteral("theater"));
        QTRY_VERIFY(shown<QPushButton>(f.screen.get(), QStringLiteral("theaterPreset-last-90-days")));
        QVERIFY(!shown<QPushButton>(f.screen.get(), QStringLiteral("preset-7")));
    }

    void opdLoadsAndDraws()
    {
        Fixture f(QStringLiteral("SITE_ADMIN"));
        f.waitForSites();
        // The delay of 300 ms holds the load open long enough to see the loading text and the
        // disabled button. Without it the reply could arrive before the first check.
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"), QStringLiteral("reports-opd")).delay(300);
        f.screen->_setPeriod(QStringLiteral("2026-06-01"), QStringLiteral("2026-06-01"));
        f.load();
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("Loading report...")));
        QPushButton *busy = nullptr;
        QTRY_VERIFY((busy = shown<QPushButton>(f.screen.get(), QStringLiteral("loadReport"))));
        QVERIFY(!busy->isEnabled());
        QCOMPARE(busy->text(), QStringLiteral("Loading…"));
        // The expected figures come from the same recording the backend serves, so a new recording
        // needs no new numbers here.
        const json::object opd = recordedReply("reports-opd");
        const J r(opd);
        const QStringList tiles{r["totalVisits"].str(), r["opdVisits"].str(), r["selfRequestVisits"].str(), r["uniquePatients"].str()};
        QTRY_COMPARE(tileValues(f.screen.get()), tiles);
        const auto sent = f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"));
        QCOMPARE(sent.size(), 1);
        // The days are picked in local time and sent in UTC. With the fixed zone three hours
        // ahead, 1 June runs from 21:00:00 on 31 May to 20:59:59 on 1 June, so a single day gives
        // a range and not one instant.
        QCOMPARE(sent.first().target,
                 QStringLiteral("/api/reports/opd-summary?site_id=s1&from=2026-05-31T21%3A00%3A00.000Z&to=2026-06-01T20%3A59%3A59.000Z"));
        QCOMPARE(sectionTitles(f.screen.get()), (QStringList{"Top Services", "Visit Status Breakdown"}));
        auto *bars = shown<BarList>(f.screen.get(), QStringLiteral("barList"));
        QVERIFY(bars);
        QCOMPARE(bars->bars().size(), qsizetype(r["topServices"].size()));
        QCOMPARE(bars->bars().first(), qMakePair(r["topServices"].at(0)["name"].str(), r["topServices"].at(0)["count"].num()));
        // The table shows the status keys with underscores turned into spaces, so a key A_B reads
        // "A B", in the order of the reply's object. The expected list is built in the same way.
        QStringList statuses;
        for (const auto &entry : r["statusBreakdown"].object())
            statuses << QString::fromStdString(std::string(entry.key())).replace(QLatin1Char('_'), QLatin1Char(' '));
        // Guards the comparison below: with a recording that has no statuses it would prove
        // nothing.
        QVERIFY(!statuses.isEmpty());
        QCOMPARE(column(shownTables(f.screen.get()).first(), 0), statuses);

        // A failed load keeps the report on screen, with the failure above it.
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"), 500, parse(R"({"message":"Database busy"})"));
        f.load();
        // The error shown is the message field of the reply's body, not a text made from status
        // 500.
        QTRY_VERIFY(f.screen->_error() == std::optional<QString>(QStringLiteral("Database busy")));
        QTRY_VERIFY(!f.screen->_loading());
        QTRY_COMPARE(tileValues(f.screen.get()), tiles);
    }

    void aLateReplyChangesNothing()
    {
        Fixture f(QStringLiteral("SITE_ADMIN"));
        f.waitForSites();
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"), QStringLiteral("reports-opd")).delay(400);
        f.load();
        // The request must be out before the report is switched. Otherwise there would be no reply
        // under way that could arrive late.
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary")).size(), 1);
        f.press(QStringLiteral("report-lab"));
        QCOMPARE(f.screen->_tab(), QStringLiteral("lab"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->_loading(), 3000);
        // After loading has ended, 50 ms more let the event loop run whatever is still queued, so
        // a report drawn by mistake would be there when the next checks look.
        QTest::qWait(50);
        QVERIFY(!f.screen->_data());
        QVERIFY(tileValues(f.screen.get()).isEmpty());
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("Select a date range and click \"Load Report\"")));
        // The same for a site chosen meanwhile.
        Fixture g(QStringLiteral("ACCOUNTANT"));
        g.waitForSites();
        g.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/cashier-summary"), 200,
                        parse(R"({"totalCollected":5})")).delay(400);
        g.load();
        QTRY_COMPARE(g.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/cashier-summary")).size(), 1);
        auto *site = shown<QComboBox>(g.screen.get(), QStringLiteral("reportSite"));
        // Setting the index from code still emits the combo box's change signal, so the screen
        // reacts as it does to a user's choice. Index 1 is s2, the second site of kSites.
        site->setCurrentIndex(1);
        QCOMPARE(g.screen->_site(), QStringLiteral("s2"));
        QTRY_VERIFY_WITH_TIMEOUT(!g.screen->_loading(), 3000);
        QTest::qWait(50);
        QVERIFY(!g.screen->_data());
    }

    void withoutSitesOnlyTheOrganisationReportLoads()
    {
        Fixture f(QStringLiteral("ORG_ADMIN"), R"({"data":[]})");
        // Waits for the request itself, since waitForSites() would never see a filled site list
        // here.
        QTRY_VERIFY(!f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).isEmpty());
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/org-kpi"), 200, parse(R"({"totals":{"visits":3}})"));
        f.load();
        // A request that is not sent can't be waited for, so the test gives it 100 ms to appear.
        // Load can be pressed without a site, yet nothing goes out for the site report.
        QTest::qWait(100);
        QVERIFY(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary")).isEmpty());
        f.press(QStringLiteral("report-org-kpi"));
        f.load();
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/org-kpi")).size(), 1);
        // An optional holding an empty string is not the same as no value: org_id is sent even
        // though no site has supplied an organisation.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/org-kpi")).first().queryValue("org_id"),
                 std::optional<QString>(QString()));
        QTRY_VERIFY(tileValues(f.screen.get()).contains(QStringLiteral("3")));
    }

    // The page count is the total divided by the page size, rounded up: 120 / 50 = 2.4 gives 3 and
    // 120 / 100 = 1.2 gives 2. A size that is absent or 0 counts as 50. A total of exactly 50
    // fills one page, so no paging row is drawn.
    void staffActivityPages_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("paging"); // empty: no paging row
        QTest::newRow("120 of 50 a page") << R"({"records":[{"staffName":"Ann","staffRole":"LAB_TECHNICIAN","activityType":"lab"}],"total":120})"
                                          << "Page 1 of 3";
        QTest::newRow("50: one page") << R"({"records":[{"staffName":"Ann"}],"total":50})" << "";
        QTest::newRow("page size 0 reads as 50") << R"({"records":[{"staffName":"Ann"}],"total":120,"pageSize":0})" << "Page 1 of 3";
        QTest::newRow("page size 100") << R"({"records":[{"staffName":"Ann"}],"total":120,"pageSize":100})" << "Page 1 of 2";
    }
    void staffActivityPages()
    {
        QFETCH(QString, reply);
        QFETCH(QString, paging);
        Fixture f(QStringLiteral("SITE_ADMIN"));
        f.waitForSites();
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-activity-records"), 200,
                        parse(reply.toUtf8().constData()));
        f.press(QStringLiteral("report-staff-activity"));
        f.load();
        QTRY_VERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("staffActivityTable")));
        auto *pageText = shown<QLabel>(f.screen.get(), QStringLiteral("pageText"));
        // A missing label reads as a null string, which QCOMPARE takes as equal to an empty one.
        // The same line therefore covers the row without paging.
        QCOMPARE(pageText ? pageText->text() : QString(), paging);
        if (paging.isEmpty())
            return;
        QVERIFY(!shown<QPushButton>(f.screen.get(), QStringLiteral("pagePrev"))->isEnabled());
        QVERIFY(shown<QPushButton>(f.screen.get(), QStringLiteral("pageNext"))->isEnabled());
        f.press(QStringLiteral("pageNext"));
        QTRY_COMPARE(f.screen->_page(), 2);
        const auto sent = f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-activity-records"));
        QCOMPARE(sent.last().queryValue("page"), std::optional<QString>("2"));
        // The request keeps asking for 50 a page, even in the row whose reply says 100. The size
        // in the reply only changes how many pages are counted.
        QCOMPARE(sent.last().queryValue("page_size"), std::optional<QString>("50"));
        QTRY_VERIFY(shown<QPushButton>(f.screen.get(), QStringLiteral("pagePrev"))
                    && shown<QPushButton>(f.screen.get(), QStringLiteral("pagePrev"))->isEnabled());
    }

    void staffFiltersGoWithTheLoad()
    {
        // Sets up its own backend because Fixture answers the staff list with no entries. The
        // order of backend, api and screen is the same as in Fixture, for the same reason of
        // destruction order.
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/sites"), 200, parse(kSites));
        // The ampersand in the id is deliberate: sent unescaped it would end the user_id parameter
        // after "u". The check further down expects the whole "u&1" back.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-list"), 200,
                      parse(R"({"data":[{"id":"u&1","fullName":"Ann Lab","role":"LAB_TECHNICIAN"}]})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-activity-records"), 200,
                      parse(R"({"records":[],"total":0})"));
        auto api = backend.makeApi();
        ReportsScreen screen(api.get(), QStringLiteral("SITE_ADMIN"));
        screen.resize(1180, 760);
        screen.show();
        QTRY_COMPARE(screen._staff().size(), size_t(1));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("report-staff-activity")));
        QComboBox *who = nullptr;
        QTRY_VERIFY((who = shown<QComboBox>(&screen, QStringLiteral("staffFilter"))));
        QCOMPARE(who->itemText(1), QStringLiteral("Ann Lab (LAB_TECHNICIAN)"));
        who->setCurrentIndex(1);
        // Index 3 must be the entry that is sent as "lab". Reordering the activity filter breaks
        // the check on activity_type below.
        shown<QComboBox>(&screen, QStringLiteral("activityFilter"))->setCurrentIndex(3);
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("loadReport")));
        QTRY_VERIFY(showsText(&screen, QStringLiteral("No activity records found for this period.")));
        const auto sent = backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/staff-activity-records"));
        QCOMPARE(sent.last().queryValue("user_id"), std::optional<QString>("u&1"));
        QCOMPARE(sent.last().queryValue("activity_type"), std::optional<QString>("lab"));
        QVERIFY(showsText(&screen, QStringLiteral("Staff Activity Records (0)")));
    }

    void oneSearchFiltersEveryTable()
    {
        Fixture f(QStringLiteral("ACCOUNTANT"));
        f.waitForSites();
        f.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/reports/billing-detail"), 200, parse(kFinance));
        f.press(QStringLiteral("report-finance"));
        f.load();
        QTRY_COMPARE(shownTables(f.screen.get()).size(), 2);
        // Each table has its own search box, but all of them show and set one shared text. That is
        // why typing in the first must appear in the last.
        const QList<QWidget *> boxes = shownNamed(f.screen.get(), QStringLiteral("reportSearch"));
        QCOMPARE(boxes.size(), 2);
        auto *first = static_cast<TextField *>(boxes.first());
        clickAsUser(first->lineEdit());
        typeAsUser(first->lineEdit(), QStringLiteral("ab"));
        QCOMPARE(f.screen->_search(), QStringLiteral("ab"));
        QCOMPARE(static_cast<TextField *>(boxes.last())->text(), QStringLiteral("ab"));
        // "LAB" in the methods table; "Abdomen" and the payer "LAB" in the detail; the TOTAL row goes.
        QCOMPARE(column(shownTables(f.screen.get()).at(0), 0), QStringList{"LAB"});
        QCOMPARE(column(shownTables(f.screen.get()).at(1), 0), (QStringList{"INV-1", "INV-2"}));
        // Focus has to stay in the field after the tables are filtered. If typing rebuilt the
        // field, the user would lose it after the first letter, and the pointer used next would no
        // longer be the field on screen.
        QCOMPARE(QApplication::focusWidget(), first->lineEdit());
        typeAsUser(first->lineEdit(), QStringLiteral("zz"));
        QTRY_VERIFY(showsText(f.screen.get(), QStringLiteral("No records match your search.")));
        // The search never narrows an export.
        const Rows rows = f.screen->_tableRows();
        QCOMPARE(rows.last().first(), QStringLiteral("TOTAL — 3 invoices"));
        f.press(QStringLiteral("report-cashier"));
        QVERIFY(f.screen->_search().isEmpty());
    }

    void subTabsRedrawWithoutAReload()
    {
        Fixture f(QStringLiteral("NURSE"));
        f.waitForSites();
        QCOMPARE(f.screen->_visible().size(), 9);
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/reports/nursing-summary"), QStringLiteral("reports-nursing"));
        const json::object nursing = recordedReply("reports-nursing");
        const J mar = J(nursing)["mar"];
        const J plans = J(nursing)["carePlans"];
        // The "Notes by Type" section checked below needs entries to show, so this makes sure the
        // recording has some.
        QVERIFY(!J(nursing)["notes"]["byType"].objects().empty());
        f.press(QStringLiteral("report-nursing"));
        QCOMPARE(f.screen->_subTab(), QStringLiteral("mar"));
        f.load();
        QTRY_COMPARE(tileValues(f.screen.get()), (QStringList{mar["total_scheduled"].str(), mar["administered"].str(), mar["missed"].str(),
                                                             mar["compliance_rate"].str() + QLatin1Char('%')}));
        f.press(QStringLiteral("subTab-notes"));
        QTRY_COMPARE(sectionTitles(f.screen.get()), QStringList{"Notes by Type"});
        f.press(QStringLiteral("subTab-careplans"));
        // Only the first tile is compared with the recording; the next line fixes their number at
        // two, which tells this sub-tab from the four tiles of the first one.
        QTRY_COMPARE(tileValues(f.screen.get()).first(), plans["total"].str());
        QCOMPARE(tileValues(f.screen.get()).size(), 2);
        QCOMPARE(f.screen->_title(), QStringLiteral("Nursing / MAR - Care Plans"));
        // Three sub-tabs were drawn from a single request, so the screen keeps the whole reply and
        // picks the part to show from it.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/nursing-summary")).size(), 1);
    }

    void exportsNameTheLoadedPeriod()
    {
        // Nothing of an earlier test's files.
        QDir(QDir(m_home.path()).filePath(QStringLiteral("Downloads"))).removeRecursively();
        // The folder is made again because initTestCase creates it only once, and the line above
        // has just removed it together with its contents.
        QDir(m_home.path()).mkpath(QStringLiteral("Downloads"));
        Fixture f(QStringLiteral("SITE_ADMIN"));
        f.waitForSites();
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/reports/opd-summary"), QStringLiteral("reports-opd"));
        f.screen->_setPeriod(QStringLiteral("2026-06-01"), QStringLiteral("2026-06-15"));
        f.load();
        QTRY_VERIFY(f.screen->_data());
        // Dates picked after the load do not relabel its figures.
        f.screen->_setPeriod(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
        // The name takes the period that was loaded. The January dates just set belong to the next
        // load and must appear neither here nor in the printed heading.
        QCOMPARE(f.screen->_fileBase(), QStringLiteral("opd-2026-06-01-to-2026-06-15"));
        clickAsUser(waitButton(f.screen.get(), QStringLiteral("Export CSV (Excel)")));
        QFile file(QDir(m_home.path()).filePath(QStringLiteral("Downloads/opd-2026-06-01-to-2026-06-15.csv")));
        QTRY_VERIFY(file.exists());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const json::object opd = recordedReply("reports-opd");
        const J r(opd);
        // The file starts with the UTF-8 byte order mark, by which Excel recognises the encoding,
        // and its lines end in CRLF. The last hex escape stops at the M of Metric only because M
        // is no hex digit; a heading starting with A to F would need the literal split.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFMetric,Value\r\nTotal Visits," + r["totalVisits"].str().toUtf8() + "\r\n"));
        const J top = r["topServices"].at(0);
        // A blank line separates the sections. The service name goes through the same CSV escaping
        // as the export, so a name with a comma or a quote still compares equal.
        QVERIFY(bytes.contains("\r\n\r\nTop Services\r\nName,Count\r\n" + WebKit::_csvEsc(top["name"].str()).toUtf8() + ','
                               + QByteArray::fromStdString(jsonio::doubleText(top["count"].num())) + "\r\n"));
        QVERIFY(bytes.contains("\r\n\r\nVisit Status Breakdown\r\nStatus,Count\r\n"));
        QVERIFY(!bytes.endsWith("\r\n"));

        // The recorder has to be in place before Print is clicked, so that the job is kept in its
        // list with the HTML that was printed.
        RecordingPrinting *printing = RecordingPrinting::install();
        clickAsUser(waitButton(f.screen.get(), QStringLiteral("Print")));
        QTRY_COMPARE(printing->printed.size(), 1);
        const QString html = printing->printed.first().html;
        // The expected text stops after "Generated: " because the time that follows differs on
        // every run.
        QVERIFY(html.contains(QStringLiteral("<h1>Main Hospital</h1><p>OPD &nbsp;|&nbsp; Period: 2026-06-01 → 2026-06-15 &nbsp;|&nbsp; Generated: ")));
        QVERIFY(html.contains(QStringLiteral("<h2>Visit Status Breakdown</h2>")));
        clickAsUser(waitButton(f.screen.get(), QStringLiteral("Export PDF")));
        QFile pdf(QDir(m_home.path()).filePath(QStringLiteral("Downloads/opd-2026-06-01-to-2026-06-15.pdf")));
        QTRY_VERIFY(pdf.exists());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Checks only the signature that a PDF file starts with, since the rest of the content is
        // not fixed.
        QVERIFY(pdf.read(5) == "%PDF-");
    }

    void serverExportsAskForTheLoadedPeriod()
    {
        Fixture f(QStringLiteral("ACCOUNTANT"));
        f.waitForSites();
        f.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/reports/billing-detail"), QStringLiteral("reports-billing-detail"));
        // The body has no byte order mark and no final line break, unlike what a rewritten table
        // might have. The last check compares all bytes, so the server's file must reach the disk
        // unchanged.
        f.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/reports/billing-detail-export"), 200, "a,b\r\n1,2",
                             "text/csv");
        f.press(QStringLiteral("report-finance"));
        f.screen->_setPeriod(QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31"));
        f.load();
        QTRY_VERIFY(f.screen->_data());
        // Moves the chosen dates after the load, so the request and the file name below can only
        // show May if they use the loaded period.
        f.screen->_preset(QStringLiteral("0"));
        clickAsUser(waitButton(f.screen.get(), QStringLiteral("Export CSV (Excel)")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/billing-detail-export")).size(), 1);
        const auto sent = f.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reports/billing-detail-export")).first();
        // With the same three-hour offset, 1 May starts at 21:00 UTC on 30 April and 31 May ends
        // at 20:59:59 UTC.
        QCOMPARE(sent.target, QStringLiteral("/api/reports/billing-detail-export?site_id=s1&from=2026-04-30T21%3A00%3A00.000Z"
                                             "&to=2026-05-31T20%3A59%3A59.000Z"));
        QFile file(QDir(m_home.path()).filePath(QStringLiteral("Downloads/billing-report-2026-05-01-to-2026-05-31.csv")));
        QTRY_VERIFY(file.exists());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("a,b\r\n1,2"));
    }
};

// The include after this line is needed because the Q_OBJECT class is defined in a .cpp file: its
// moc code has to be compiled here, after the class.
QTEST_MAIN(ReportsScreenTest)
#include "tst_reports_screen.moc"
