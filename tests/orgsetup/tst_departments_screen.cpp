// The departments page: the site choice and counts, the department and specialty forms' bodies and
// rules, and staff assignment, whose set is always read just before it is written whole.
#include "kit/kit_style.h"
#include "screens/orgsetup/departments_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QtTest>

namespace {

// Drives a real departments screen against a scripted backend and checks both what it shows and
// what it sends. Each test builds its own page, calls ready() to get past the first loads and the
// site choice, then acts through clicks, typed text or the screen's own methods. Results are read
// from the widgets, the recorded toasts and the backend's log of requests. The screen answers
// later than the action, so a check that depends on a reply waits and retries. The sample records
// are shared by the tests, and the gaps in them matter as much as their values.
const char *kSites = R"([{"id": "S1", "name": "Main Hospital", "organizationId": "ORG"}])";
// D1 has no isActive and D2 has no code, so the pair covers both missing fields as well as an
// inactive department.
const char *kDepartments = R"([{"id": "D1", "name": "Surgery", "code": "SURG", "siteId": "S1"},
                              {"id": "D2", "name": "Outpatients", "siteId": "S1", "isActive": false}])";
const char *kStaff = R"([{"id": "U1", "fullName": "Nora Nurse", "role": "NURSE"},
                        {"id": "U2", "fullName": "Dan Doctor", "role": "DOCTOR"}])";

// One screen with its backend and API. Members are destroyed in reverse order, so the screen goes
// first, then the API it holds a plain pointer to, then the backend. Reordering the fields would
// leave a live screen pointing at a dead API.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<DepartmentsScreen> screen;

    Page()
    {
        // The replies are registered before the screen exists, because it starts loading without
        // being asked.
        backend.reply("GET", "/api/sites", 200, json::parse(kSites));
        // P2 points at D9, which is in no department list. Two later tests rely on that broken
        // link.
        backend.reply("GET", "/api/specialties", 200, json::parse(R"([{"id": "P1", "name": "Orthopaedics", "departmentId": "D1"},
                                                                     {"id": "P2", "name": "Lost", "departmentId": "D9"}])"));
        backend.reply("GET", "/api/users", 200, json::parse(kStaff));
        backend.reply("GET", "/api/departments", 200, json::parse(kDepartments));
        api = backend.makeApi();
        screen = std::make_unique<DepartmentsScreen>(api.get());
        screen->resize(1000, 800);
        screen->show();
    }
    bool ready()
    {
        // The users request need only have been sent, while the specialties must have arrived. A
        // site is chosen after both, so the first loads are already under way.
        if (!QTest::qWaitFor([this] { return !backend.requestsTo("GET", "/api/users").isEmpty() && !screen->specialties().empty(); }))
            return false;
        screen->chooseSite(QStringLiteral("S1"));
        // Having two departments in the data is not enough: the card must also be on screen, since
        // tests look up widgets straight after this returns.
        return QTest::qWaitFor([this] { return screen->departments().size() == 2 && shown(screen.get(), QStringLiteral("department:D1")); });
    }
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
};

} // namespace

class DepartmentsScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        // Recording has to start before the first toast appears, or lastToast() would have nothing
        // to return.
        startRecordingKitToasts();
    }

    void siteChoiceCountsAndCards()
    {
        Page p;
        // Checked before ready(), while no site has been chosen yet.
        QVERIFY(showsText(p.screen.get(), QStringLiteral("Select a site to view and manage its departments.")));
        QVERIFY(p.ready());
        QCOMPARE(p.screen->organizationId(), QStringLiteral("ORG"));
        // The last request is the one to look at, as it is the one made for the chosen site.
        QCOMPARE(p.sent("GET", "/api/departments").last().queryValue(QStringLiteral("siteId")), std::optional<QString>(QStringLiteral("S1")));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("2 departments at this site.")));
        QWidget *d1 = shown(p.screen.get(), QStringLiteral("department:D1"));
        QWidget *d2 = shown(p.screen.get(), QStringLiteral("department:D2"));
        QVERIFY(showsText(d1, QStringLiteral("Code: SURG")));
        QVERIFY(showsText(d2, QStringLiteral("Code: —")));
        // D1 does not say whether it is active: a missing isActive counts as active, and an
        // explicit false is needed for "Inactive".
        QCOMPARE(shown<QLabel>(d1, QStringLiteral("status"))->text(), QStringLiteral("Active"));
        QCOMPARE(shown<QLabel>(d2, QStringLiteral("status"))->text(), QStringLiteral("Inactive"));
        shoot(p.screen.get(), "departments");
        p.screen->setTab(1);
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("specialty:P2")));
        // D9 cannot be resolved to a name, so the card shows a dash and the specialty still
        // appears in the unfiltered list.
        QVERIFY(showsText(shown(p.screen.get(), QStringLiteral("specialty:P2")), QStringLiteral("Dept: —")));
        p.screen->setSpecialtyFilter(QStringLiteral("D1"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("specialty:P1")));
        QVERIFY(!shown(p.screen.get(), QStringLiteral("specialty:P2")));
        QVERIFY(!shown(p.screen.get(), QStringLiteral("specialty:P2")));
    }

    void createDepartmentNeedsNameAndCode()
    {
        Page p;
        p.backend.reply("POST", "/api/departments", 201, json::object());
        QVERIFY(p.ready());
        clickAsUser(shown(p.screen.get(), QStringLiteral("newDepartment")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create Department"));
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("This department will be created for: Main Hospital")));
        QPushButton *create = dialogButton(dialog, QStringLiteral("Create"));
        typeAsUser(shown(dialog, QStringLiteral("departmentName")), QStringLiteral("Surgery "));
        // A name alone does not enable "Create"; the code typed next does.
        QVERIFY(!create->isEnabled());
        typeAsUser(shown(dialog, QStringLiteral("departmentCode")), QStringLiteral("SURG"));
        QVERIFY(create->isEnabled());
        clickAsUser(create);
        QTRY_COMPARE(p.sent("POST", "/api/departments").size(), 1);
        // The blank typed after the name is sent as typed. The organization comes from the chosen
        // site's record, not from a field in the form. The body is compared as text, so the order
        // of the keys counts too.
        QCOMPARE(p.sent("POST", "/api/departments")[0].jsonText(),
                 QStringLiteral(R"({"name":"Surgery ","code":"SURG","organizationId":"ORG","siteId":"S1"})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Department created"));
    }

    void specialtyOfAnUnloadedDepartmentKeepsIt()
    {
        Page p;
        p.backend.reply("PATCH", "/api/specialties/P2", 200, json::object());
        QVERIFY(p.ready());
        // The record is taken from the loaded list, so the form gets exactly what the screen
        // holds, D9 included.
        json::object lost;
        for (const json::object &s : p.screen->specialties())
            if (J(s)["id"].str() == QLatin1String("P2"))
                lost = s;
        spawn(p.screen.get(), p.screen->specialtyForm(lost));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Specialty"));
        QVERIFY(dialog);
        // D9 has no entry to select, so the box stands at its first entry or at none.
        QVERIFY(shown<QComboBox>(dialog, QStringLiteral("specialtyDepartment"))->currentIndex() <= 0);
        QPushButton *save = dialogButton(dialog, QStringLiteral("Save Changes"));
        QVERIFY(save->isEnabled());
        clickAsUser(save);
        QTRY_COMPARE(p.sent("PATCH", "/api/specialties/P2").size(), 1);
        // Saving without touching the box sends the old department back. Taking the id from the
        // box alone would detach the specialty from D9.
        QCOMPARE(p.sent("PATCH", "/api/specialties/P2")[0].jsonText(), QStringLiteral(R"({"name":"Lost","departmentId":"D9"})"));
    }

    void assignReadsTheSetThenWritesItWhole()
    {
        Page p;
        p.backend.reply("GET", "/api/departments/D1/users", 200, json::parse(R"([{"id": "U2", "fullName": "Dan Doctor", "role": "DOCTOR"}])"));
        // Nora already belongs to D2, which must survive her being added to D1.
        p.backend.reply("GET", "/api/users/U1/departments", 200, json::parse(R"([{"id": "D2"}])"));
        p.backend.reply("PUT", "/api/users/U1/departments", 200, json::array());
        QVERIFY(p.ready());
        p.screen->setTab(2);
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("members:D1")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("members:D1")));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("assignStaff")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("assignStaff")));
        QDialog *dialog = waitForDialog(QStringLiteral("Assign Staff to Surgery"));
        QVERIFY(dialog);
        auto *pick = shown<QComboBox>(dialog, QStringLiteral("staffMember"));
        QCOMPARE(pick->count(), 2); // Dan is in it already: only Nora is offered
        QCOMPARE(pick->itemText(1), QStringLiteral("Nora Nurse (NURSE)"));
        // Entry 0 is no staff member, so "Assign" stays disabled until entry 1 is chosen.
        QVERIFY(!dialogButton(dialog, QStringLiteral("Assign"))->isEnabled());
        pick->setCurrentIndex(1);
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Assign"))->isEnabled());
        // Empties the log of requests, so that index 0 below is the first one caused by "Assign".
        p.backend.clear();
        clickAsUser(dialogButton(dialog, QStringLiteral("Assign")));
        QTRY_COMPARE(p.sent("PUT", "/api/users/U1/departments").size(), 1);
        const auto &all = p.backend.requests();
        QCOMPARE(all[0].method + all[0].path, QStringLiteral("GET/api/users/U1/departments"));
        QCOMPARE(all[1].method + all[1].path, QStringLiteral("PUT/api/users/U1/departments"));
        // The PUT replaces the whole set: D2 comes from the read just before, and D1 is added at
        // its end. Sending D1 alone would take Nora out of D2.
        QCOMPARE(all[1].jsonText(), QStringLiteral(R"({"departmentIds":["D2","D1"]})"));
        // One request since the log was emptied, so it cannot be the load made when the department
        // was opened.
        QTRY_COMPARE(p.sent("GET", "/api/departments/D1/users").size(), 1); // reloaded
    }

    void anAlreadyMemberIsNotWrittenAgain()
    {
        Page p;
        // The member list says D1 is empty while Nora's own set contains it. She is therefore
        // offered in the dialog, and the read before the write is what finds the clash.
        p.backend.reply("GET", "/api/departments/D1/users", 200, json::array());
        p.backend.reply("GET", "/api/users/U1/departments", 200, json::parse(R"([{"id": "D1"}])"));
        QVERIFY(p.ready());
        spawn(p.screen.get(), p.screen->_loadDeptUsers(QStringLiteral("D1")));
        // The dialog works on the selected department, so the selection must have arrived before
        // _assign() starts.
        QTRY_COMPARE(p.screen->selectedDepartment(), QStringLiteral("D1"));
        spawn(p.screen.get(), p.screen->_assign());
        QDialog *dialog = waitForDialog(QStringLiteral("Assign Staff to Surgery"));
        QVERIFY(dialog);
        auto *pick = shown<QComboBox>(dialog, QStringLiteral("staffMember"));
        pick->setCurrentIndex(pick->findData(QStringLiteral("U1")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Assign")));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Error: Staff member is already in this department."));
        QVERIFY(p.sent("PUT", "/api/users/U1/departments").isEmpty());
    }

    void removingTheLastDepartmentSendsAnEmptySet()
    {
        Page p;
        p.backend.reply("GET", "/api/departments/D1/users", 200, json::parse(R"([{"id": "U1", "fullName": "Nora Nurse", "role": "NURSE"}])"));
        p.backend.reply("GET", "/api/users/U1/departments", 200, json::parse(R"([{"id": "D1"}])"));
        p.backend.reply("PUT", "/api/users/U1/departments", 200, json::array());
        QVERIFY(p.ready());
        spawn(p.screen.get(), p.screen->_loadDeptUsers(QStringLiteral("D1")));
        QTRY_COMPARE(p.screen->members().size(), std::size_t(1));
        spawn(p.screen.get(), p.screen->_unassign(p.screen->members().front()));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("Remove Nora Nurse from this department?")));
        clickAsUser(dialogButton(dialog, QStringLiteral("OK")));
        QTRY_COMPARE(p.sent("PUT", "/api/users/U1/departments").size(), 1);
        // Taking D1 from a set of one leaves an empty array, which is still sent: without the PUT,
        // Nora would stay in D1.
        QCOMPARE(p.sent("PUT", "/api/users/U1/departments")[0].jsonText(), QStringLiteral(R"({"departmentIds":[]})"));
    }

    void aFailedMemberLoadKeepsTheSelection()
    {
        Page p;
        p.backend.reply("GET", "/api/departments/D1/users", 200, json::parse(R"([{"id": "U1", "fullName": "Nora Nurse", "role": "NURSE"}])"));
        p.backend.reply("GET", "/api/departments/D2/users", 500, json::object());
        QVERIFY(p.ready());
        spawn(p.screen.get(), p.screen->_loadDeptUsers(QStringLiteral("D1")));
        QTRY_COMPARE(p.screen->members().size(), std::size_t(1));
        spawn(p.screen.get(), p.screen->_loadDeptUsers(QStringLiteral("D2")));
        QTRY_COMPARE(p.sent("GET", "/api/departments/D2/users").size(), 1);
        // The log shows that the request went out, not that its failure was handled, and no
        // visible change can be waited for. The pause gives the 500 time to arrive.
        QTest::qWait(100);
        // Selection and members must stay a pair: D2 selected above D1's members would make a
        // later removal act on the wrong department.
        QCOMPARE(p.screen->selectedDepartment(), QStringLiteral("D1"));
        QCOMPARE(p.screen->members().size(), std::size_t(1));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DepartmentsScreenTest)
#include "tst_departments_screen.moc"
