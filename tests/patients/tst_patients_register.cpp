// The patient register and the timeline: start-up loads by role, the search's query and its
// newest-reply rule, the subtitle and total, registering and editing a patient, the new-visit
// hand-over, and the timeline's site names and order. Offscreen against the fake backend.
#include "screens/patients/patients_screen.h"
#include "screens/patients/timeline_screen.h"
#include "screens/patients/visit_links.h"
#include "kit/kit_style.h"
#include "shell/screen_areas.h"
#include "kit/records_table.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parsed(const char *text) { return json::parse(text); }

// Gives the requests in the order the backend recorded them, as "GET /api/patients": method, one
// blank, path. The query is not part of it, so searches with different text or filters look alike
// here; use queryValue() on a request to tell them apart.
QStringList pathsOf(const FakeBackend &backend)
{
    QStringList out;
    for (const FakeBackend::Request &r : backend.requests())
        out << r.method + QLatin1Char(' ') + r.path;
    return out;
}

// Picks by the item's data, not its visible text. When no item holds the value, findData() gives
// -1 and setCurrentIndex(-1) clears the box, so a missing choice shows up in the checks that
// follow rather than here.
void choose(QComboBox *box, const QString &value)
{
    box->setCurrentIndex(box->findData(value));
}

} // namespace

// searchQuery() has a Filters column in its data table, and QTest needs the type known to Qt's
// meta-type system to store and fetch it.
Q_DECLARE_METATYPE(PatientsScreen::Filters)

class TestPatientsRegister : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Screens get this as a plain pointer, so it must outlive them. They are locals of the test
    // functions and are gone before init() replaces it for the next test.
    std::unique_ptr<DesktopApi> api;

private Q_SLOTS:
    // QTest runs this before each test function and each data row, so a test starts with no
    // recorded requests and with these default replies. A test that needs another answer calls
    // reply() again for the same method and path. The visit links are not part of this reset; the
    // tests that set them clear them at their end.
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        backend->reply("GET", "/api/patients", 200, parsed(R"({"patients":[{"id":"P1","firstName":"Grace","lastName":"Okello"}],"total":1})"));
        // Paths below a patient, such as P1/visits, answer with an empty list unless a test gives
        // one its own reply, as timelineSitesAndOrder() does.
        backend->reply("GET", "/api/patients/*", 200, json::array());
        backend->reply("GET", "/api/group-accounts/*", 200, json::array());
        backend->reply("GET", "/api/insurers", 200, parsed(R"([{"id":"I1","name":"Jubilee"}])"));
        // Two of these four are expected in accounts(), Family A first. The FEE entry and the one
        // with neither source_type nor account_no are there to be left out. GA-1 is also the
        // account that registerThenEditAPatient() picks.
        backend->reply("GET", "/api/custom-fees/accounts", 200, parsed(R"([
            {"name":"Family A","source_type":"GROUP_ACCOUNT","account_no":"GA-1"},{"name":"Fee","source_type":"FEE"},
            {"name":"Corp","source_type":"ACCOUNT","account_no":"AC-2"},{"name":"None"}])"));
        backend->reply("GET", "/api/sites", 200, parsed(R"([{"id":"S1","name":"Main","code":"MAIN"},{"id":"S2","name":"Kira","code":"SAT"}])"));
        // The counts name their site by code, matching "code" in the sites reply above, not by id.
        // Their sum, 40 + 20 = 60, is what the administrator's subtitle must show.
        backend->reply("GET", "/api/admin/patient-counts-by-site", 200, parsed(R"({"sites":[{"siteCode":"MAIN","count":40},{"siteCode":"SAT","count":20}]})"));
        // Fails on purpose: the departments are requested after the trends, so this shows whether
        // one failed load stops those behind it.
        backend->reply("GET", "/api/admin/patient-registration-trends", 500, parsed(R"({"message":"down"})"));
        backend->reply("GET", "/api/departments", 200, parsed(R"([{"id":"D1","name":"OPD"}])"));
        api = backend->makeApi();
    }

    // The receptionist's requests are checked as an exact set, which proves that nothing meant for
    // administrators is asked for. For the administrator, the results and two orderings are
    // checked instead.
    void startUpByRole()
    {
        {
            PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
            QTRY_COMPARE(screen.accounts().size(), std::size_t(2));
            // The accounts have arrived, but a request too many could still be on its way. The
            // pause lets it reach the list before the exact comparison.
            QTest::qWait(100);
            QStringList sent = pathsOf(*backend);
            // The order of these three requests is not fixed, so both sides are compared in
            // alphabetical order.
            sent.sort();
            QCOMPARE(sent, (QStringList{"GET /api/custom-fees/accounts", "GET /api/insurers", "GET /api/patients"}));
            QCOMPARE(jtext(jf(screen.accounts()[0], "name")), QStringLiteral("Family A"));
            // For this role the number is the total of the search reply, here 1.
            QCOMPARE(screen.findChild<QLabel *>("subtitle")->text(), QStringLiteral("1 patients"));
            QVERIFY(!screen.findChild<QComboBox *>("siteFilter"));
        }
        // Drops the recorded requests but keeps the replies. The receptionist's screen has already
        // been destroyed at the end of its block, so the list below holds the administrator's
        // requests alone.
        backend->clear();
        PatientsScreen admin(api.get(), QStringLiteral("ORG_ADMIN"));
        // The trends fail; the departments after them still come.
        QTRY_COMPARE(admin.departments().size(), std::size_t(1));
        QCOMPARE(admin.sites().size(), std::size_t(2));
        QCOMPARE(admin.siteCounts().size(), std::size_t(2));
        QVERIFY(admin.trendPoints().empty());
        QVERIFY(admin.findChild<QComboBox *>("siteFilter"));
        // The number is the sum of the site counts, 60, and not the search reply's total of 1.
        QTRY_COMPARE(admin.findChild<QLabel *>("subtitle")->text(), QStringLiteral("60 patients across the organisation"));
        const QStringList sent = pathsOf(*backend);
        // This list is left unsorted because the order is what is tested: sites before their
        // counts, trends before departments.
        QVERIFY(sent.indexOf("GET /api/sites") < sent.indexOf("GET /api/admin/patient-counts-by-site"));
        QVERIFY(sent.indexOf("GET /api/admin/patient-registration-trends") < sent.indexOf("GET /api/departments"));
    }

    // The same recording serves as the backend's reply and as the expected result. Sizes and
    // totals are read from it, so a new recording with other patients needs no change here.
    void theRecordedRegisterShowsItsPatients()
    {
        backend->replyRecorded("GET", "/api/patients", "patients-register");
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        const Records patients = recorded::list("patients-register", "patients");
        QVERIFY(!patients.empty());
        QTRY_COMPARE(screen.patients().size(), patients.size());
        const json::value body = FakeBackend::recorded("patients-register");
        const qint64 total = J(body)["total"].value()->to_number<qint64>();
        QCOMPARE(screen.total(), total);
        QCOMPARE(screen.findChild<QLabel *>("subtitle")->text(), QStringLiteral("%1 patients").arg(total));
        // Compared position by position: the screen must keep the order of the reply.
        for (std::size_t i = 0; i < patients.size(); ++i)
            QCOMPARE(jtext(jf(screen.patients()[i], "id")), J(patients[i])["id"].str());
        // The line about narrowing the list is checked when the total exceeds the patients listed,
        // so this part depends on the recording. anOlderSearchReplyIsDropped() covers it with
        // fixed numbers, 1 of 120.
        if (qint64(patients.size()) < total)
            QCOMPARE(screen.findChild<QLabel *>("totalLine")->text(),
                     QStringLiteral("Showing %1 of %2 patients — refine the search to narrow the list.").arg(patients.size()).arg(total));
    }

    // The column names must match the names fetched in searchQuery(), which runs once for each
    // row.
    void searchQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PatientsScreen::Filters>("filters");
        QTest::addColumn<QString>("query");
        QTest::newRow("all at All") << "" << PatientsScreen::Filters{} << "limit=50";
        // The text is trimmed before it is tested for being empty, so three blanks send no q at
        // all.
        QTest::newRow("blank text") << "   " << PatientsScreen::Filters{} << "limit=50";
        PatientsScreen::Filters some;
        some.site = "S2";
        some.gender = "F";
        some.insurance = "true";
        some.email = "false";
        some.phone = "true";
        // The expected string is exact, so the order of the parameters counts too. "false" is a
        // real choice and is sent (hasEmail=false); a filter left at its default sends nothing, as
        // in the first row.
        QTest::newRow("every filter") << "oke" << some << "limit=50&q=oke&siteId=S2&sex=F&insured=true&hasEmail=false&hasPhone=true";
        // The outer blanks are trimmed and the inner one becomes %20. The & must become %26,
        // otherwise it would end q after "a" and start a new parameter.
        QTest::newRow("text with & and blanks") << " a&b c " << PatientsScreen::Filters{} << "limit=50&q=a%26b%20c";
    }

    void searchQuery()
    {
        QFETCH(QString, text);
        QFETCH(PatientsScreen::Filters, filters);
        QFETCH(QString, query);
        QCOMPARE(QString::fromUtf8(PatientsScreen::searchQuery(text, filters).encoded()), query);
    }

    // Two searches overlap: the first is answered with OLD after 400 ms, the second with NEW at
    // once. The replies therefore arrive in the reverse order of the searches, and the later
    // search must win.
    void anOlderSearchReplyIsDropped()
    {
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        // The start-up search has to be answered first. Otherwise it would use up the delayed
        // reply meant for "gr".
        QTRY_COMPARE(screen.patients().size(), std::size_t(1));
        // The slow reply belongs to the first search; the second answers at once.
        backend->reply("GET", "/api/patients", 200, parsed(R"({"patients":[{"id":"OLD"}],"total":1})")).delay(400)
            .then(200, parsed(R"({"patients":[{"id":"NEW"}],"total":120})"));
        screen.setSearchText(QStringLiteral("gr"));
        // Three requests come from the receptionist's start-up, so the fourth is the search for
        // "gr". It must be out before the filter changes, so that it is the one that gets the slow
        // reply.
        QTRY_VERIFY(backend->requests().size() >= 4);
        PatientsScreen::Filters f;
        f.gender = QStringLiteral("F");
        screen.setFilters(f); // at once, no pause
        // Longer than the 400 ms delay, so OLD has arrived by now. Waiting just until NEW shows
        // would end too early to prove that OLD does not replace it.
        QTest::qWait(700);
        QCOMPARE(jtext(jf(screen.patients()[0], "id")), QStringLiteral("NEW"));
        QCOMPARE(screen.total(), 120);
        QCOMPARE(screen.findChild<QLabel *>("totalLine")->text(),
                 QStringLiteral("Showing 1 of 120 patients — refine the search to narrow the list."));
        const FakeBackend::Request &last = backend->lastRequest();
        // The filter change searches with the text already typed: both sex and q are in the same
        // request.
        QCOMPARE(last.queryValue("sex"), std::optional<QString>("F"));
        QCOMPARE(last.queryValue("q"), std::optional<QString>("gr"));
    }

    // The panel under the list acts on its patient: a search that no longer lists them takes the
    // panel (and its "New visit") away; a search that still lists them keeps it.
    void thePanelGoesWhenTheResultsNoLongerHoldItsPatient()
    {
        backend->reply("GET", "/api/patients", 200,
                       parsed(R"({"patients":[{"id":"P1","firstName":"Mary","lastName":"Akello"},
                                              {"id":"P2","firstName":"Moses","lastName":"Akello"}],"total":2})"));
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1000, 800);
        screen.show();
        QTRY_COMPARE(screen.patients().size(), std::size_t(2));
        screen.select(screen.patients()[0]);
        QVERIFY(screen.findChild<QPushButton *>("newVisit"));

        // "Akello" still lists Mary: her panel stays.
        backend->reply("GET", "/api/patients", 200,
                       parsed(R"({"patients":[{"id":"P2","firstName":"Moses","lastName":"Akello"},
                                              {"id":"P1","firstName":"Mary","lastName":"Akello"}],"total":2})"));
        screen.setSearchText(QStringLiteral("Akello"));
        // The new reply holds the same two patients in swapped order. The count stays 2, so the
        // changed first row is what tells that the new results are in.
        QTRY_COMPARE(jtext(jf(screen.patients()[0], "id")), QStringLiteral("P2"));
        QVERIFY(screen.selected());
        // Mary has moved from the first row to the second and is still the one shown: the
        // selection follows the patient, not the row.
        QCOMPARE(screen.findChild<QLabel *>("patientName")->text(), QStringLiteral("Mary Akello"));

        // "Moses Akello" does not: no panel, no button for her.
        backend->reply("GET", "/api/patients", 200,
                       parsed(R"({"patients":[{"id":"P2","firstName":"Moses","lastName":"Akello"}],"total":1})"));
        screen.setSearchText(QStringLiteral("Moses Akello"));
        QTRY_COMPARE(screen.patients().size(), std::size_t(1));
        // The selection must be gone as soon as the shorter list is in, so it is checked without
        // waiting. The button and the profile are given time, since widgets may be removed a
        // little later by the event loop.
        QVERIFY(!screen.selected());
        QTRY_VERIFY(!screen.findChild<QPushButton *>("newVisit"));
        QTRY_VERIFY(!screen.profile());
        QVERIFY(!screen.findChild<QLabel *>("patientName"));
    }

    void registerThenEditAPatient()
    {
        // The record the screen goes on with is this reply, not the typed values. Its id, P9, is
        // what the later PATCH path is built from.
        backend->reply("POST", "/api/patients", 201,
                       parsed(R"({"id":"P9","firstName":"Amina","lastName":"Nakato","sex":"F","patientCode":"MAIN-000009"})"));
        backend->reply("PATCH", "/api/patients/P9", 200,
                       parsed(R"({"id":"P9","firstName":"Amina","lastName":"Nakato","sex":"F","phone":"0772000111"})"));
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1000, 800);
        screen.show();
        // The insurers must be loaded before the dialog opens, so that "Jubilee" is there to
        // choose.
        QTRY_COMPARE(screen.insurers().size(), std::size_t(1));
        screen.findChild<QPushButton *>("registerPatient")->click();
        QDialog *dialog = dialogOver(&screen);
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>("dialogAction");
        QVERIFY(!action->isEnabled());
        // The blanks around the name are deliberate: the request must carry "Amina".
        dialog->findChild<TextField *>("field:firstName")->setText(" Amina ");
        dialog->findChild<TextField *>("field:lastName")->setText("Nakato");
        QVERIFY(!action->isEnabled()); // the sex is required
        choose(dialog->findChild<QComboBox *>("field:sex"), "F");
        QTRY_VERIFY(action->isEnabled());
        choose(dialog->findChild<QComboBox *>("field:defaultBillMode"), "INSURANCE");
        choose(dialog->findChild<QComboBox *>("field:insuranceName"), "Jubilee");
        dialog->findChild<TextField *>("field:insuranceCardNo")->setText("JB-77");
        // One choice fills two fields of the request: defaultBillNo gets the account number GA-1,
        // and toBillCustomer gets that account's name, Family A.
        choose(dialog->findChild<QComboBox *>("field:defaultBillNo"), "GA-1");
        action->click();
        QTRY_VERIFY(pathsOf(*backend).contains("POST /api/patients"));
        json::value body;
        for (const FakeBackend::Request &r : backend->requests())
            if (r.method == "POST")
                body = *r.jsonBody;
        const J b(body);
        QCOMPARE(b["firstName"].str(), QStringLiteral("Amina"));
        QCOMPARE(b["sex"].str(), QStringLiteral("F"));
        QCOMPARE(b["defaultBillMode"].str(), QStringLiteral("INSURANCE"));
        QCOMPARE(b["insuranceName"].str(), QStringLiteral("Jubilee"));
        QCOMPARE(b["insuranceCardNo"].str(), QStringLiteral("JB-77"));
        QCOMPARE(b["defaultBillNo"].str(), QStringLiteral("GA-1"));
        QCOMPARE(b["toBillCustomer"].str(), QStringLiteral("Family A"));
        QVERIFY(!b["phone"].has()); // empty fields are left out of a new record
        QTRY_VERIFY(screen.profile());
        // A saved patient becomes the selected one, with the profile open, without being looked up
        // in the list first.
        QTRY_COMPARE(screen.findChild<QLabel *>("patientName")->text(), QStringLiteral("Amina Nakato"));
        QCOMPARE(lastToast(&screen), QStringLiteral("Patient registered"));

        // Edit the phone: a PATCH of the record's keys.
        screen.findChild<QPushButton *>("editPatient")->click();
        dialog = dialogOver(&screen);
        QVERIFY(dialog);
        dialog->findChild<TextField *>("field:phone")->setText("0772000111");
        dialog->findChild<QPushButton *>("dialogAction")->click();
        QTRY_VERIFY(pathsOf(*backend).contains("PATCH /api/patients/P9"));
        // body still holds the POST from above and is overwritten here with the PATCH.
        for (const FakeBackend::Request &r : backend->requests())
            if (r.method == "PATCH")
                body = *r.jsonBody;
        QCOMPARE(J(body)["phone"].str(), QStringLiteral("0772000111"));
        QVERIFY(J(body)["email"].isNull()); // an edit clears what was emptied
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Patient updated"));
    }

    void anUnknownSexShowsAndCanBeCorrected()
    {
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1000, 800);
        screen.show();
        // select() works from the record it is given, so this test need not put an UNKNOWN patient
        // into the search reply.
        screen.select(json::parse(R"({"id":"P1","firstName":"Walk","lastName":"In","sex":"UNKNOWN"})").as_object());
        QCOMPARE(screen.findChild<QLabel *>("kv:Sex")->text(), QStringLiteral("Unknown"));
        screen.findChild<QPushButton *>("editPatient")->click();
        QDialog *dialog = dialogOver(&screen);
        QVERIFY(dialog);
        auto *sex = dialog->findChild<QComboBox *>("field:sex");
        // The dialog must start on the stored value. Were UNKNOWN not among the choices, the box
        // could not show what is saved, and M must be offered as well so that it can be corrected.
        QCOMPARE(sex->currentData().toString(), QStringLiteral("UNKNOWN"));
        QVERIFY(sex->findData("M") >= 0);
        dialog->reject();
    }

    void newVisitGetsThePatientAndChoices()
    {
        // Filled by the handler below through a reference, so it has to live until the links are
        // cleared at the end of the test.
        VisitLinks::NewVisit seen;
        setVisitLinks(VisitLinks{.newVisit = [&seen](VisitLinks::NewVisit request) -> QCoro::Task<bool> {
            seen = request;
            co_return true;
        }});
        PatientsScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        // The departments come after the sites in an administrator's start-up, so once they are
        // here the two sites checked below are loaded too.
        QTRY_COMPARE(screen.departments().size(), std::size_t(1));
        screen.select(json::parse(R"({"id":"P1","firstName":"Grace"})").as_object());
        screen.findChild<QPushButton *>("newVisit")->click();
        QTRY_COMPARE(jtext(jf(seen.patient, "id")), QStringLiteral("P1"));
        QCOMPARE(seen.departments.size(), std::size_t(1));
        QCOMPARE(seen.sites.size(), std::size_t(2)); // an administrator with two sites chooses one
        // The links live outside the screen and would stay set for the following tests, with a
        // reference to a local that no longer exists.
        setVisitLinks({});
    }

    // The visits area's own new-visit dialog, as the program connects it: the register's patient
    // chosen with their billing defaults, its departments and, for an administrator, the site.
    void newVisitOpensTheQueuesDialog()
    {
        registerVisitsScreens();
        backend->reply("POST", "/api/visits", 201, parsed(R"({"id":"V9"})"));
        PatientsScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        QTRY_COMPARE(screen.departments().size(), std::size_t(1));
        // The bill mode is in lower case on purpose: the visit request must carry INSURANCE. The
        // insurer and the card number go out under other names, billCustomerName and memberCardNo.
        screen.select(json::parse(R"({"id":"P1","firstName":"Grace","lastName":"Okello","patientCode":"PT-1",
                                      "defaultBillMode":"insurance","insuranceName":"Jubilee","insuranceCardNo":"C-9"})").as_object());
        screen.findChild<QPushButton *>("newVisit")->click();
        QDialog *dialog = dialogOver(&screen);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->findChild<QComboBox *>("site"));
        QCOMPARE(dialog->findChild<TextField *>("patientSearch")->text(), QStringLiteral("Grace Okello"));
        choose(dialog->findChild<QComboBox *>("department"), QStringLiteral("D1"));
        // The dialog and its boxes are looked up again after each choice instead of reusing the
        // earlier pointers, so the test also holds when a choice rebuilds them.
        QTRY_VERIFY((dialog = dialogOver(&screen)) && dialog->findChild<QComboBox *>("site"));
        choose(dialog->findChild<QComboBox *>("site"), QStringLiteral("S2"));
        // Waits until the site has taken effect; pressing the action earlier could send the visit
        // without S2.
        QTRY_VERIFY((dialog = dialogOver(&screen)) && dialog->findChild<QComboBox *>("site")->currentData() == QStringLiteral("S2"));
        // Clears the start-up requests, so the loop below searches just what the save sent. The
        // reply for the POST stays in place.
        backend->clear();
        dialog->findChild<QPushButton *>("dialogAction")->click();
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Visit created"));
        json::object body;
        for (const FakeBackend::Request &r : backend->requests())
            if (r.method == QLatin1String("POST") && r.path == QLatin1String("/api/visits") && r.jsonBody)
                body = r.jsonBody->as_object();
        QCOMPARE(jtext(jf(body, "patientId")), QStringLiteral("P1"));
        QCOMPARE(jtext(jf(body, "siteId")), QStringLiteral("S2"));
        QCOMPARE(jtext(jf(body, "departmentId")), QStringLiteral("D1"));
        QCOMPARE(jtext(jf(body, "billMode")), QStringLiteral("INSURANCE"));
        QCOMPARE(jtext(jf(body, "billCustomerName")), QStringLiteral("Jubilee"));
        QCOMPARE(jtext(jf(body, "memberCardNo")), QStringLiteral("C-9"));
        // Ends the administrator's half; the receptionist's half connects the dialog anew.
        setVisitLinks({});

        // A receptionist has no site choice: none is sent. The departments are read when the
        // dialog is first asked for (only administrators read them at start-up).
        registerVisitsScreens();
        PatientsScreen desk(api.get(), QStringLiteral("RECEPTION"));
        // Waits for the start-up loads to come in before checking that the departments are not
        // among them.
        QTRY_VERIFY(!desk.accounts().empty());
        QVERIFY(desk.departments().empty());
        desk.select(json::parse(R"({"id":"P1","firstName":"Grace","lastName":"Okello"})").as_object());
        desk.findChild<QPushButton *>("newVisit")->click();
        // The dialog can appear later than for an administrator, because the click first has to
        // fetch the departments.
        QTRY_VERIFY((dialog = dialogOver(&desk)) && dialog->findChild<QComboBox *>("department"));
        QVERIFY(dialog->findChild<QComboBox *>("department")->findData(QStringLiteral("D1")) >= 0);
        QVERIFY(!dialog->findChild<QComboBox *>("site"));
        backend->clear();
        dialog->findChild<QPushButton *>("dialogAction")->click();
        QTRY_COMPARE(lastToast(&desk), QStringLiteral("Visit created"));
        // The key itself must be missing; a null or empty siteId would fail here as well.
        for (const FakeBackend::Request &r : backend->requests())
            if (r.method == QLatin1String("POST") && r.jsonBody)
                QVERIFY(!r.jsonBody->as_object().contains("siteId"));
        setVisitLinks({});
    }

    // With VELTORA_SCREENSHOT_DIR and VELTORA_SCREENSHOT_DATA (replies taken from the stand-in's
    // demo data, keyed by path) set, saves pictures of the register, the profile and the timeline.
    void screenshots()
    {
        // Both variables are needed; an ordinary test run skips this function.
        const QString folder = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        const QString dataFile = qEnvironmentVariable("VELTORA_SCREENSHOT_DATA");
        if (folder.isEmpty() || dataFile.isEmpty())
            QSKIP("VELTORA_SCREENSHOT_DIR and VELTORA_SCREENSHOT_DATA are not set");
        QFile file(dataFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const json::value replies = json::parse(file.readAll().toStdString());
        // The file is one object whose keys are paths and whose values are reply bodies. Each
        // becomes a GET reply in place of the defaults from init().
        for (const auto &entry : replies.as_object())
            backend->reply("GET", QString::fromStdString(std::string(entry.key())), 200, entry.value());
        // init() lets this path fail, and the wait for trendPoints() below needs it to succeed.
        // at() throws if the file has no such entry.
        backend->reply("GET", "/api/admin/patient-registration-trends", 200,
                       replies.as_object().at("/api/admin/patient-registration-trends"));
        qApp->setStyleSheet(KitStyle::styleSheet());
        PatientsScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        screen.resize(1240, 2000);
        screen.show();
        QTRY_VERIFY(!screen.trendPoints().empty());
        QTRY_VERIFY(!screen.patients().empty());
        // A copy, used both to select the patient here and to open the same one in the timeline
        // further down.
        const Records list = screen.patients();
        for (const json::object &p : list)
            if (jtext(jf(p, "id")) == QLatin1String("demo-patient-1"))
                screen.select(p);
        QTRY_VERIFY(screen.profile() && screen.profile()->state()._booted);
        // The flag says that the data has arrived; the short pause gives the widgets time to be
        // laid out and painted before the picture is taken.
        QTest::qWait(300);
        QVERIFY(screen.grab().save(folder + "/patients-register.png"));
        screen.profile()->_ensure(1);
        QTRY_VERIFY(screen.profile()->state()._labsLoaded);
        QTest::qWait(300);
        QVERIFY(screen.profile()->grab().save(folder + "/patients-profile-labs.png"));
        // The tab with the accounts waits for the same flag as the billing tab, _billingLoaded.
        screen.profile()->_ensure(3);
        QTRY_VERIFY(screen.profile()->state()._billingLoaded);
        screen.profile()->_ledgerLoad("demo-ga-family");
        // The wait ends the first time ledgerLoading is false, so it relies on the flag being set
        // by the time _ledgerLoad() returns.
        QTRY_VERIFY(!screen.profile()->state().ledgerLoading);
        QTest::qWait(300);
        QVERIFY(screen.profile()->grab().save(folder + "/patients-profile-accounts.png"));
        TimelineScreen timeline(api.get());
        timeline.resize(1100, 760);
        timeline.show();
        QTRY_VERIFY(!timeline.sites().empty());
        for (const json::object &p : list)
            if (jtext(jf(p, "id")) == QLatin1String("demo-patient-1"))
                timeline.open(p);
        QTRY_VERIFY(!timeline.entries().empty());
        QTest::qWait(300);
        QVERIFY(timeline.grab().save(folder + "/patients-timeline.png"));
        // The style sheet belongs to the whole application, so it is taken off again for the tests
        // that follow.
        qApp->setStyleSheet(QString());
    }

    void timelineSitesAndOrder()
    {
        QCOMPARE(TimelineScreen::_site({json::parse(R"({"id":"S1","name":"Main"})").as_object()}, "S1"), QStringLiteral("Main"));
        // A site that is not known shows the first eight characters of its id, then three dots. A
        // shorter id is filled up with blanks: "abc" gets five of them, while "0123456789" is cut
        // to "01234567".
        QCOMPARE(TimelineScreen::_site({}, "abc"), QStringLiteral("abc     ..."));
        QCOMPARE(TimelineScreen::_site({}, "0123456789"), QStringLiteral("01234567..."));
        // The visits arrive out of order: a is from January, b from March, and c has no date. The
        // screen must list them as b, a, c: newest first, the undated one last.
        backend->reply("GET", "/api/patients/P1/visits", 200, parsed(R"([
            {"id":"a","siteId":"S1","createdAt":"2025-01-01T10:00:00Z"},{"id":"b","siteId":"S2","createdAt":"2025-03-01T10:00:00Z"},
            {"id":"c","siteId":"S9"}])"));
        TimelineScreen screen(api.get());
        QTRY_COMPARE(screen.sites().size(), std::size_t(2));
        screen.setSearchText("gra");
        QTRY_COMPARE(screen.results().size(), std::size_t(1));
        // The timeline's patient search asks for 20 results, where the register asks for 50.
        QCOMPARE(backend->lastRequest().queryValue("limit"), std::optional<QString>("20"));
        screen.open(screen.results()[0]);
        QTRY_COMPARE(screen.entries().size(), std::size_t(3));
        QCOMPARE(jtext(jf(screen.entries()[0], "id")), QStringLiteral("b"));
        QCOMPARE(jtext(jf(screen.entries()[2], "id")), QStringLiteral("c"));
        QTRY_VERIFY(screen.findChild<RecordsTable *>("timelineEntries"));
        auto *table = screen.findChild<RecordsTable *>("timelineEntries");
        // Column 1 shows the site. Row 0 is visit b at S2, which is Kira; row 2 is visit c at S9,
        // a site not in the reply, so it shows the id filled up with six blanks.
        QCOMPARE(table->recordsModel()->index(0, 1).data().toString(), QStringLiteral("Kira"));
        QCOMPARE(table->recordsModel()->index(2, 1).data().toString(), QStringLiteral("S9      ..."));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPatientsRegister)
#include "tst_patients_register.moc"
