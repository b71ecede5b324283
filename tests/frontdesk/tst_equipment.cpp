// The equipment screen against the fake backend: what the managing roles see, the register's
// search, scheduling for the chosen equipment, completing, the shift report and request forms with
// their defaults, and approving or rejecting a pending request.
#include "frontdesk_fixture.h"
#include "support/recorded.h"
#include "screens/frontdesk/equipment_screen.h"
#include "kit/web_ui.h"
#include "support/kit_screen.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace fd;

namespace {

// Three items whose order and contents the tests count on: E1 comes first and is the one under
// maintenance, E2 is what M1 refers to, and E3 has a null model and no serial number or location,
// so search has to cope with gaps.
const char *kEquipment = R"([
    {"id":"E1","name":"X-ray machine","model":"Mobilett","serialNumber":"XR-42","department":"Radiology","location":"X-ray room","status":"UNDER_MAINTENANCE"},
    {"id":"E2","name":"Ultrasound","model":"Vivid","serialNumber":"US-7","department":"Radiology","location":"Scan room","status":"OPERATIONAL"},
    {"id":"E3","name":"Autoclave","model":null,"department":"Theatre","status":"OPERATIONAL"}])";

// An equipment screen opened for one role and already loaded, with the backend behind it. The
// constructor returns after the first load, so tests can read the tables at once, and answers they
// register afterwards apply to later requests such as reloads.
struct Opened
{
    // The order of these members matters. They are destroyed from last to first, so the screen
    // goes before the api it points to, and the api before the backend that made it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<EquipmentScreen> screen;

    // `recordedReads`: the four lists as the seeded stand-in answers them.
    explicit Opened(const QString &role, const char *equipment = kEquipment, bool recordedReads = false)
    {
        siteS1(backend);
        backend.reply("GET", "/api/equipment", 200, j(equipment));
        // M1 is still scheduled and belongs to the Ultrasound. M2 is completed and names an
        // equipment id that is not in the register, so its row has no name to show.
        backend.reply("GET", "/api/equipment-maintenance", 200, j(R"([
            {"id":"M1","equipmentId":"E2","maintenanceType":"ROUTINE","scheduledDate":"2026-03-05","status":"SCHEDULED"},
            {"id":"M2","equipmentId":"GONE","maintenanceType":"REPAIR","scheduledDate":"2026-02-01","status":"COMPLETED"}])"));
        backend.reply("GET", "/api/shift-reports", 200, j(R"([{"shiftDate":"2026-03-04","shiftType":"NIGHT","notes":"Quiet"}])"));
        // This list comes wrapped in an object under "data", while the other three are plain
        // arrays. The screen has to read both shapes.
        backend.reply("GET", "/api/equipment-requests", 200, j(R"({"data":[
            {"id":"Q1","equipmentName":"Monitor","requestType":"REPAIR","priority":"HIGH","justification":"No SpO2","status":"PENDING"},
            {"id":"Q2","equipmentName":"Couch","requestType":"NEW","priority":"LOW","status":"APPROVED"}]})"));
        // Set after the plain answers for the same paths, and these are the ones the screen must
        // then receive, because the test for the recorded lists compares against the recordings.
        if (recordedReads) {
            backend.replyRecorded("GET", "/api/equipment", "frontdesk-equipment");
            backend.replyRecorded("GET", "/api/equipment-maintenance", "frontdesk-equipment-maintenance");
            backend.replyRecorded("GET", "/api/shift-reports", "frontdesk-shift-reports");
            backend.replyRecorded("GET", "/api/equipment-requests", "frontdesk-equipment-requests");
        }
        api = backend.makeApi();
        screen = std::make_unique<EquipmentScreen>(api.get(), role);
        screen->resize(1200, 800);
        // The spy is connected before show(), and wait() then runs the event loop until the signal
        // comes, since the answers arrive asynchronously.
        QSignalSpy loaded(screen.get(), &EquipmentScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    RecordsTable *table(const char *name) const { return screen->findChild<RecordsTable *>(QString::fromLatin1(name)); }
    // Tabs go by position: 0 is the equipment register, 1 maintenance, 2 shift reports and 3
    // requests. Most buttons and tables have to be on the open tab before a test can press them.
    void tab(int index) const { screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[index]->click(); }
    // Fills the open form's fields in order and saves it.
    void fillForm(const QStringList &values) const
    {
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // findChildren() is matched to the values by position, so the order of a form's text
        // fields is part of what the tests rely on.
        const QList<TextField *> fields = dialog->findChildren<TextField *>();
        // Every text field needs a value, even an empty one. The count check makes a form that
        // gained or lost a field fail here instead of shifting the values into the wrong fields.
        QCOMPARE(fields.size(), values.size());
        // A read-only field uses up its value but is left alone. Read-only stops a user's typing,
        // not a call from code, so the test has to respect it itself.
        for (int i = 0; i < values.size(); ++i)
            if (!fields[i]->lineEdit()->isReadOnly())
                fields[i]->setText(values[i]);
        button(dialog, QStringLiteral("Save"))->click();
    }
    json::object lastBody(const char *method, const char *path) const
    {
        const auto found = backend.requestsTo(method, path);
        // Without any such request the result is an empty object, so a comparison with an expected
        // body fails with readable text instead of reading from an empty list.
        return found.isEmpty() ? json::object() : found.last().jsonBody->as_object();
    }
};

// Bodies are compared as serialized text, so the order of the keys counts as well as their values,
// and an additional key makes the test fail.
QString text(const json::object &o) { return QString::fromStdString(json::serialize(o)); }
// Today in local time as year-month-day, the form in which the screen sends its dates.
QString todayText() { return QDate::currentDate().toString(Qt::ISODate); }

} // namespace

class TestEquipment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Four roles manage. A nurse, a missing role and also the medical director only see the lists
    // and may submit reports and requests.
    void whatEachRoleSees_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("manages");
        QTest::newRow("nurse") << "NURSE" << false;
        QTest::newRow("no role") << "" << false;
        QTest::newRow("site admin") << "SITE_ADMIN" << true;
        QTest::newRow("org admin") << "ORG_ADMIN" << true;
        QTest::newRow("owner") << "INSTITUTIONAL_OWNER" << true;
        QTest::newRow("platform support") << "PLATFORM_SUPPORT_ADMIN" << true;
        QTest::newRow("medical director") << "MEDICAL_DIRECTOR" << false;
    }
    void whatEachRoleSees()
    {
        QFETCH(QString, role);
        QFETCH(bool, manages);
        Opened o(role);
        QStringList tabs;
        for (QPushButton *b : o.screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs())
            tabs << b->text();
        // The counts come from the loaded lists. Shift reports carry no number, although one
        // report was loaded.
        QCOMPARE(tabs, (QStringList{"Equipment (3)", "Maintenance (2)", "Shift Reports", "Requests (2)"}));
        // shownButton() gives null for a button that is not showing, so a single comparison covers
        // both the roles that get it and those that do not.
        QCOMPARE(shownButton(o.screen.get(), QStringLiteral("Add Equipment")) != nullptr, manages);
        // The tab is opened first because the button counts as shown only while its page is the
        // current one.
        o.tab(1);
        QCOMPARE(shownButton(o.screen.get(), QStringLiteral("Schedule Maintenance")) != nullptr, manages);
        RecordsTable *schedule = o.table("maintenance");
        // Only an open entry can be completed: row 0 is SCHEDULED and offers it to a managing
        // role, row 1 is COMPLETED and stays empty for everyone.
        QCOMPARE(columnTexts(schedule, 4), (QStringList{manages ? "Complete" : "", ""}));
        QCOMPARE(pressable(schedule, 0, 4), manages);
        QCOMPARE(columnTexts(schedule, 0), (QStringList{"Ultrasound", "GONE"})); // an unknown id shows itself
        o.tab(2);
        // Submitting a shift report, like asking for equipment on the next tab, is open to every
        // role in the table, so these checks do not depend on the role.
        QVERIFY(shownButton(o.screen.get(), QStringLiteral("Submit Shift Report")));
        o.tab(3);
        QVERIFY(shownButton(o.screen.get(), QStringLiteral("New Request")));
        RecordsTable *requests = o.table("requests");
        // Q1 is pending and can be decided by a managing role. Q2 is already approved, so both of
        // its cells are empty whatever the role.
        QCOMPARE(columnTexts(requests, 5), (QStringList{manages ? "Approve" : "", ""}));
        QCOMPARE(columnTexts(requests, 6), (QStringList{manages ? "Reject" : "", ""}));
        QCOMPARE(columnTexts(requests, 4), (QStringList{"PENDING", "APPROVED"}));
    }

    void theRecordedListsAsAManagerSeesThem()
    {
        Opened o(QStringLiteral("SITE_ADMIN"), kEquipment, true);
        const Records equipment = recorded::list("frontdesk-equipment");
        const Records maintenance = recorded::list("frontdesk-equipment-maintenance");
        const Records requests = recorded::list("frontdesk-equipment-requests");
        QStringList tabs;
        for (QPushButton *b : o.screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs())
            tabs << b->text();
        QCOMPARE(tabs, (QStringList{QStringLiteral("Equipment (%1)").arg(equipment.size()), QStringLiteral("Maintenance (%1)").arg(maintenance.size()),
                                    "Shift Reports", QStringLiteral("Requests (%1)").arg(requests.size())}));
        // Each maintenance entry names its equipment.
        QHash<QString, QString> names;
        for (const json::object &e : equipment)
            names.insert(J(e)["id"].str(), J(e)["name"].str());
        QStringList expected;
        // The second argument is the fallback: an entry whose equipment is not in the register is
        // expected to show its id, just as the screen does.
        for (const json::object &m : maintenance)
            expected << names.value(J(m)["equipmentId"].str(), J(m)["equipmentId"].str());
        o.tab(1);
        QCOMPARE(columnTexts(o.table("maintenance"), 0), expected);
        // A pending request may be approved or rejected; a decided one only shows its status.
        o.tab(3);
        RecordsTable *table = o.table("requests");
        QStringList statuses;
        QStringList approvals;
        for (const json::object &r : requests) {
            statuses << J(r)["status"].str();
            approvals << (J(r)["status"].str() == "PENDING" ? QStringLiteral("Approve") : QString());
        }
        QCOMPARE(columnTexts(table, 4), statuses);
        QCOMPARE(columnTexts(table, 5), approvals);
    }

    void anEmptyRegisterDisablesScheduling()
    {
        Opened o(QStringLiteral("SITE_ADMIN"), "[]");
        // Found by object name, not as a shown button, because the maintenance tab is not open.
        // The enabled state can be read all the same.
        QVERIFY(o.screen->findChild<QPushButton *>(QStringLiteral("scheduleMaintenance"))->isEnabled() == false);
        // The lambda is called inside the macro, so the search through the labels runs anew on
        // each retry. Visibility is part of the test, as a label with this text could also sit on
        // a page that is not open.
        QTRY_VERIFY([&] {
            for (QLabel *l : o.screen->findChildren<QLabel *>())
                if (l->isVisible() && l->text() == QLatin1String("No equipment recorded"))
                    return true;
            return false;
        }());
    }

    void registerSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing typed") << "" << QStringList{"X-ray machine", "Ultrasound", "Autoclave"};
        QTest::newRow("inside a location, any case") << "RAY" << QStringList{"X-ray machine"};
        // The search runs over the fields joined by blanks: the model "Vivid" followed by the
        // serial number "US-7" contains "vivid us-7" once case is ignored.
        QTest::newRow("across fields") << "vivid us-7" << QStringList{"Ultrasound"};
        // The blank is not trimmed away. "X-ray room" and "Scan room" both contain " room", and
        // the Autoclave has no location at all.
        QTest::newRow("a leading blank needs a blank before") << " room" << QStringList{"X-ray machine", "Ultrasound"};
        QTest::newRow("a missing model is empty") << "theatre" << QStringList{"Autoclave"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void registerSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        Opened o(QStringLiteral("NURSE"));
        o.screen->findChild<TextField *>(QStringLiteral("search"))->setText(search);
        RecordsTable *reg = o.table("register");
        // Compared without waiting: the filter works on the loaded list as soon as the text
        // changes and asks the backend for nothing.
        QCOMPARE(reg->model()->rowCount(), names.size());
        QCOMPARE(columnTexts(reg, 0), names);
        // Applies when the X-ray machine is the first match. Its status UNDER_MAINTENANCE must be
        // shown with a blank in place of the underscore.
        if (!names.isEmpty() && names.first() == QLatin1String("X-ray machine"))
            QCOMPARE(cell(reg, 0, 5), QStringLiteral("UNDER MAINTENANCE"));
        // The tab keeps counting the whole register, so it says 3 even when the search matches
        // nothing.
        QCOMPARE(o.screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[0]->text(), QStringLiteral("Equipment (3)"));
    }

    void addEquipmentSendsTheFormAsTyped()
    {
        Opened o(QStringLiteral("ORG_ADMIN"));
        o.backend.reply("POST", "/api/equipment", 201, j(R"({"id":"E9"})"));
        shownButton(o.screen.get(), QStringLiteral("Add Equipment"))->click();
        // Six values for six fields. The serial number is typed with blanks around it and is
        // expected without them in the body; fields left empty are sent as empty strings, and the
        // site id is added by the screen.
        o.fillForm({"ECG", "", " SN-1 ", "", "", ""});
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Equipment added"));
        QCOMPARE(text(o.lastBody("POST", "/api/equipment")),
                 QStringLiteral(R"({"name":"ECG","model":"","serialNumber":"SN-1","department":"","location":"","notes":"","siteId":"S1"})"));
        // The first load is from opening the screen, the second is the reload that follows a
        // successful save.
        QTRY_COMPARE(o.backend.requestsTo("GET", "/api/equipment").size(), 2);
    }

    void schedulingFollowsTheChosenEquipment()
    {
        Opened o(QStringLiteral("SITE_ADMIN"));
        o.backend.reply("POST", "/api/equipment-maintenance", 201, j(R"({"id":"M9"})"));
        o.tab(1);
        shownButton(o.screen.get(), QStringLiteral("Schedule Maintenance"))->click();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        // The dialog starts with the first item of the register, and its title names whichever
        // item is chosen.
        QCOMPARE(title->text(), QStringLiteral("Schedule maintenance for X-ray machine"));
        auto *choice = dialog->findChild<QComboBox *>(QStringLiteral("equipment"));
        choice->setCurrentIndex(choice->findText(QStringLiteral("Ultrasound")));
        QCOMPARE(title->text(), QStringLiteral("Schedule maintenance for Ultrasound"));
        dialog->findChild<TextField *>(QStringLiteral("frequency"))->setText(QStringLiteral("Monthly"));
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Maintenance scheduled"));
        // The name chosen in the list is sent as its id, E2. The type was not touched and goes out
        // as ROUTINE, while the date stays an empty string and does not default to today.
        QCOMPARE(text(o.lastBody("POST", "/api/equipment-maintenance")),
                 QStringLiteral(R"({"equipmentId":"E2","maintenanceType":"ROUTINE","scheduledDate":"","frequency":"Monthly","notes":"","siteId":"S1"})"));
        QTRY_COMPARE(o.backend.requestsTo("GET", "/api/equipment-maintenance").size(), 2);
    }

    void completingSendsTodayAndReloads()
    {
        Opened o(QStringLiteral("SITE_ADMIN"));
        o.backend.reply("PATCH", "/api/equipment-maintenance/M1", 200, j("{}"));
        // Registered after the screen has opened, so the first load still gets two entries and the
        // reload gets one. The drop from two rows to one is how the test recognises the reload.
        o.backend.reply("GET", "/api/equipment-maintenance", 200,
                        j(R"([{"id":"M1","equipmentId":"E2","maintenanceType":"ROUTINE","scheduledDate":"2026-03-05","status":"COMPLETED"}])"));
        o.tab(1);
        RecordsTable *schedule = o.table("maintenance");
        // The control is clicked by its place in the table, so the table has to be visible after
        // the change of tab.
        QTRY_VERIFY(schedule->isVisible());
        clickControl(schedule, 0, 4);
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Maintenance completed"));
        QCOMPARE(text(o.lastBody("PATCH", "/api/equipment-maintenance/M1")),
                 QStringLiteral(R"({"status":"COMPLETED","completedDate":"%1"})").arg(todayText()));
        QTRY_COMPARE(schedule->model()->rowCount(), 1);
        // The entry is completed now, so the column that held "Complete" is empty even for a
        // managing role.
        QCOMPARE(cell(schedule, 0, 4), QString());
        QCOMPARE(o.screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[1]->text(), QStringLiteral("Maintenance (1)"));
    }

    void formDefaults_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("toast");
        // An empty form is still accepted: the shift type falls back to MORNING and the date to
        // today, and the report data goes out as an empty array.
        QTest::newRow("empty shift report") << 2 << "Submit Shift Report" << QStringList{"", "", ""} << "/api/shift-reports"
                                            << QStringLiteral(R"({"shiftType":"MORNING","shiftDate":"%1","reportData":[],"notes":"","siteId":"S1"})").arg(todayText())
                                            << "Shift report submitted";
        // Empty fields take defaults: the type becomes REPAIR and the priority MEDIUM, while an
        // empty justification stays empty.
        QTest::newRow("request with only a name") << 3 << "New Request" << QStringList{"Wheelchair", "", "", ""} << "/api/equipment-requests"
                                                  << R"({"equipmentName":"Wheelchair","requestType":"REPAIR","priority":"MEDIUM","justification":"","siteId":"S1"})"
                                                  << "Request submitted";
        // Defaults fill empty fields only. "new" and "urgent" are sent in the case they were
        // typed, and an empty name is sent too, as it has no default.
        QTest::newRow("typed values as typed") << 3 << "New Request" << QStringList{"", "new", "urgent", "Why"} << "/api/equipment-requests"
                                               << R"({"equipmentName":"","requestType":"new","priority":"urgent","justification":"Why","siteId":"S1"})"
                                               << "Request submitted";
    }
    void formDefaults()
    {
        QFETCH(int, tab);
        QFETCH(QString, press);
        QFETCH(QStringList, typed);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, toast);
        // Opened as a nurse, which also shows that these two forms do not need a managing role.
        Opened o(QStringLiteral("NURSE"));
        o.backend.reply("POST", path, 201, j("{}"));
        o.tab(tab);
        shownButton(o.screen.get(), press)->click();
        o.fillForm(typed);
        QTRY_COMPARE(lastToast(o.screen.get()), toast);
        QCOMPARE(text(o.lastBody("POST", path.toLatin1().constData())), body);
    }

    void aCancelledOrFailedFormChangesNothing()
    {
        Opened o(QStringLiteral("NURSE"));
        o.tab(3);
        shownButton(o.screen.get(), QStringLiteral("New Request"))->click();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        button(dialog, QStringLiteral("Cancel"))->click();
        // A request sent by mistake would reach the backend a little later, so the test gives it
        // 50 ms before checking that none came.
        QTest::qWait(50);
        QVERIFY(o.backend.requestsTo("POST", "/api/equipment-requests").isEmpty());
        // The 403 is registered after the cancelled attempt, so it answers the second form. The
        // message from the body appears in the toast behind "Error: ".
        o.backend.reply("POST", "/api/equipment-requests", 403, j(R"({"message":"Not allowed"})"));
        shownButton(o.screen.get(), QStringLiteral("New Request"))->click();
        o.fillForm({"X", "", "", ""});
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Error: Not allowed"));
        QCOMPARE(o.backend.requestsTo("GET", "/api/equipment-requests").size(), 1); // nothing reloaded
    }

    // Columns 5 and 6 hold the two decisions, so each row of data pairs a column with the status
    // it sends and the toast that follows.
    void approveAndReject_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("approve") << 5 << "APPROVED" << "Request approved";
        QTest::newRow("reject") << 6 << "REJECTED" << "Request rejected";
    }
    void approveAndReject()
    {
        QFETCH(int, column);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        Opened o(QStringLiteral("ORG_ADMIN"));
        o.backend.reply("PATCH", "/api/equipment-requests/Q1", 200, j("{}"));
        // Answers the reload after the decision with Q1 alone and its new status. The opening load
        // had two requests, so one row means that the reload has arrived. Here the list is a plain
        // array, not wrapped in "data".
        o.backend.reply("GET", "/api/equipment-requests", 200,
                        json::array{json::object{{"id", "Q1"}, {"equipmentName", "Monitor"}, {"status", status.toStdString()}}});
        o.tab(3);
        RecordsTable *requests = o.table("requests");
        QTRY_VERIFY(requests->isVisible());
        clickControl(requests, 0, column);
        clickControl(requests, 0, column); // pressed again before the answer: sent once
        QTRY_COMPARE(lastToast(o.screen.get()), toast);
        QCOMPARE(text(o.lastBody("PATCH", "/api/equipment-requests/Q1")), QStringLiteral(R"({"status":"%1"})").arg(status));
        QTRY_COMPARE(requests->model()->rowCount(), 1);
        // Counted after the reload, when a second request from the repeated click would already
        // have shown up.
        QCOMPARE(o.backend.requestsTo("PATCH", "/api/equipment-requests/Q1").size(), 1);
        QCOMPARE(cell(requests, 0, 4), status);
        // A decided request can't be approved again, so its cell loses the control.
        QCOMPARE(cell(requests, 0, 5), QString());
    }

    void aSiteFailureShowsInTheMessageBarAndKeepsTheLists()
    {
        Opened o(QStringLiteral("NURSE"));
        // The sites were answered normally while the screen opened, so the failure first meets the
        // refresh. By then the register is already filled, which lets the test see whether it
        // survives.
        o.backend.reply("GET", "/api/sites", 500, j(R"({"message":"Sites are down"})"));
        button(o.screen.get(), QStringLiteral("Refresh"))->click();
        // A failed load goes to the message bar with the backend's own text and no "Error: "
        // before it, unlike a failed save, which shows a toast.
        QTRY_COMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Sites are down"));
        // The three rows from the first load must remain, so a failed refresh leaves the user with
        // the last known register and not an empty table.
        QCOMPARE(o.table("register")->model()->rowCount(), 3);
    }
};

// Provides main() with a QApplication and runs the private slots. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once per row.
QTEST_MAIN(TestEquipment)
#include "tst_equipment.moc"
