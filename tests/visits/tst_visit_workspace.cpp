// The visit workspace against the fake backend: the status flow, loading and tabs, the header by
// role and visit, deletion, triage with its BMI line and saves, and diagnoses.
#include "kit/kit_style.h"
#include "kit/web_ui.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "visits/visit_fixture.h"
#include "screens/visits/visit_custom_forms_tab.h"
#include "screens/visits/visit_hiv_tab.h"
#include "support/user_input.h"
#include "support/signed_in_as.h"

#include "kit/list_row.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Visit V1 of Grace Nakato (P1, with her code, sex and birth date) at site S1, with `extra`'s fields over it.
json::object patientVisit(const char *extra)
{
    // The base holds no status, triage notes, doctor notes or diagnoses, so a test that depends on
    // one gives it in `extra`. A field can be added or replaced this way but not taken away:
    // nestedPatientOnly erases patientId from the returned object instead.
    return withFields(json::parse(R"({"id": "V1", "visitCode": "VC-1", "patientId": "P1", "siteId": "S1",
        "patient": {"id": "P1", "firstName": "Grace", "lastName": "Nakato", "patientCode": "PAT-1", "sex": "F", "dob": "1990-06-15"}})")
                          .as_object(),
                      extra);
}

// Gives the object names under `root` that begin with `prefix`, with the prefix cut off:
// "step:CLOSED" with the prefix "step:" becomes "CLOSED". The names come in the order findChildren
// meets the widgets, so a comparison with an expected list also checks the order in which the
// header holds its steps.
QStringList visibleNames(QWidget *root, const QString &prefix)
{
    QStringList names;
    // isVisibleTo(root) asks whether the widget would show if `root` did, so the answer does not
    // hang on the window being mapped yet. A widget that is hidden, or sits inside a hidden parent
    // below `root`, is left out.
    for (auto *w : root->findChildren<QWidget *>())
        if (w->objectName().startsWith(prefix) && w->isVisibleTo(root))
            names << w->objectName().mid(prefix.size());
    return names;
}

// Adds to the base fixture the two reads that hang on patientVisit's ids P1 and S1. A visit built
// with another patient or site needs its own replies for those paths.
struct Fixture : VisitFixture
{
    // How many times the workspace has called its leave callback. Tests compare it with 0 (still
    // on the visit) and 1 (left once, not twice). The callback passed in open() captures `this`,
    // so a Fixture has to stay where it was built for as long as its workspace can call back.
    int backs = 0;
    explicit Fixture(const json::object &visit) : VisitFixture(visit)
    {
        // V1 itself is among the four rows, so the History tab counts three other visits plus the
        // open one and reads "History (4)". Changing the number of rows changes the label that
        // tabs() expects.
        backend.reply("GET", "/api/patients/P1/visits", 200,
                      parse(R"([{"id": "V1"}, {"id": "V0"}, {"id": "V-1"}, {"id": "V-2"}])"));
        // With no feature flags the optional Workflow and Custom Forms tabs stay away. A test that
        // wants them replies to this same path again, after building the fixture and before
        // open().
        backend.reply("GET", "/api/sites/S1/settings", 200, parse(R"({"settings": {"featureFlags": {}}})"));
    }
    void open(const QString &role) { VisitFixture::open(role, [this] { ++backs; }); }
};

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot named like another plus `_data`
// supplies its rows: the test then runs once per row and reads the columns with QFETCH. A plain
// helper therefore must not be added under `private slots`, and renaming a test means renaming its
// `_data` slot with it.
class TestVisitWorkspace : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The style sheet affects paddings and sizes,
    // so it has to be in place before a test such as headerActionsShareALine measures where
    // widgets stand.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The header's steps follow the flow map; pressing one sends the encoded id, toasts and
    // reloads only when the backend accepted.
    void flowMap_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("registered") << "REGISTERED" << QStringList{"WAITING_NURSE"};
        QTest::newRow("waiting nurse") << "WAITING_NURSE" << QStringList{"IN_TRIAGE"};
        QTest::newRow("in triage") << "IN_TRIAGE" << QStringList{"WAITING_DOCTOR"};
        QTest::newRow("waiting doctor") << "WAITING_DOCTOR" << QStringList{"IN_CONSULT"};
        // The one status with three ways on. The list is compared in order, so the buttons must
        // also stand in this order in the workspace.
        QTest::newRow("in consult") << "IN_CONSULT" << QStringList{"LAB_REQUESTED", "WAITING_BILLING", "CLOSED"};
        QTest::newRow("lab requested") << "LAB_REQUESTED" << QStringList{"WAITING_DOCTOR", "WAITING_BILLING"};
        QTest::newRow("waiting billing") << "WAITING_BILLING" << QStringList{"CLOSED"};
        QTest::newRow("closed") << "CLOSED" << QStringList{};
        // A status the map does not know gives a header without steps, the same as CLOSED, instead
        // of a guess at the next one.
        QTest::newRow("unknown") << "TRIAGED" << QStringList{};
    }
    void flowMap()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, steps);
        // The temporary string that c_str() points into lives until the end of the full
        // expression, so it is still there while patientVisit reads it. Splitting this line so
        // that the pointer is kept in a variable would leave it dangling.
        Fixture f(patientVisit(("{\"status\": \"" + status.toStdString() + "\"}").c_str()));
        f.open(QStringLiteral("CASHIER"));
        QCOMPARE(visibleNames(f.ws.get(), QStringLiteral("step:")), steps);
        // The object name keeps the raw status, which the tests use to find the button, while the
        // caption has spaces for underscores: "step:LAB_REQUESTED" reads "LAB REQUESTED".
        for (const QString &step : steps)
            QCOMPARE(f.ws->findChild<QPushButton *>(QStringLiteral("step:") + step)->text(), QString(step).replace('_', ' '));
    }
    void stepSendsAndReloads_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("reads");
        // `reads` counts the GETs of the visit: the one that opens it, plus one reload when the
        // step was accepted. A refused step leaves it at 1.
        QTest::newRow("accepted") << 200 << "Status updated to WAITING BILLING" << 2;
        QTest::newRow("refused") << 409 << "Error: Visit changed meanwhile" << 1;
    }
    void stepSendsAndReloads()
    {
        QFETCH(int, code);
        QFETCH(QString, toast);
        QFETCH(int, reads);
        json::object v = patientVisit(R"({"status": "IN_CONSULT"})");
        // The space in the id makes the encoding visible: the replies below are registered under
        // V%201, so a path built from the raw id would not match them and the step button would
        // not appear.
        v["id"] = "V 1";
        Fixture f(v);
        f.backend.reply("GET", "/api/visits/V%201", 200, v);
        f.backend.reply("PATCH", "/api/visits/V%201/status", code, parse(code == 200 ? "{}" : R"({"message": "Visit changed meanwhile"})"));
        // The workspace is built here directly, to pass the id "V 1" and an empty role. Its leave
        // callback does nothing, so `backs` is not counted in this test.
        f.ws = std::make_unique<VisitWorkspace>(f.api.get(), QStringLiteral("V 1"), QString(), [] {});
        f.ws->show();
        // The button exists only once the visit has been read, and that answer arrives through the
        // event loop, hence the retrying check before the click.
        QTRY_VERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("step:WAITING_BILLING")));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("step:WAITING_BILLING")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), toast);
        // The toast says nothing about a reload, so the test gives one time to be sent before
        // counting. Without the pause the refused row could pass simply because a wrong second GET
        // had not gone out yet.
        QTest::qWait(100);
        int n = 0;
        for (const auto &r : f.backend.requests())
            if (r.method == QLatin1String("GET") && r.path == QLatin1String("/api/visits/V%201"))
                ++n;
        QCOMPARE(n, reads);
        const auto it = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                     [](const auto &r) { return r.method == QLatin1String("PATCH"); });
        // Compared as serialized bytes, so an extra field in the body fails the test as surely as
        // a wrong status.
        QCOMPARE(jsonio::serialize(*it->jsonBody), QByteArray(R"({"status":"WAITING_BILLING"})"));
    }

    // Tabs by role and flags; History counts the other visits plus this one; the index is clamped.
    void tabs_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("cashier, no flags") << "CASHIER" << "{}" << QStringList{};
        QTest::newRow("therapist") << "THERAPIST" << "{}" << QStringList{"Physio"};
        QTest::newRow("medical director") << "MEDICAL_DIRECTOR" << "{}" << QStringList{"Physio"};
        QTest::newRow("doctor") << "DOCTOR" << "{}" << QStringList{"HIV Care", "Physio"};
        // A flag counts only when it is the JSON value true. The workflow flag here is the string
        // "true", so its tab stays away, while the form flag is a real boolean and brings Custom
        // Forms.
        QTest::newRow("flags exactly true") << "" << R"({"configBuilderEnabled": true, "workflowBuilderEnabled": "true"})"
                                            << QStringList{"Custom Forms"};
        // An array where a record of flags belongs is taken as no flags: the nine base tabs still
        // come up.
        QTest::newRow("flags not a record") << "" << R"([1])" << QStringList{};
    }
    void tabs()
    {
        QFETCH(QString, role);
        QFETCH(QString, flags);
        QFETCH(QStringList, extra);
        Fixture f(patientVisit(R"({"status": "IN_CONSULT", "diagnoses": [{"id": "D1"}, {"id": "D2"}]})"));
        // Replaces the fixture's empty flags. It must come before open(), because the workspace
        // asks for the settings while it loads.
        f.backend.reply("GET", "/api/sites/S1/settings", 200,
                        parse(("{\"settings\": {\"featureFlags\": " + flags.toStdString() + "}}").c_str()));
        f.open(role);
        const QStringList base{"Summary", "Triage", "History (4)", "Doctor", "Dx (2)", "Rx", "Lab", "Radiology", "Billing"};
        // The history count and the flag tabs hang on reads of their own, which may be answered
        // after the visit, so the labels are polled until they settle. The extra tabs are expected
        // after the nine base ones.
        QTRY_COMPARE(f.ws->tabLabels(), base + extra);
        // An index past the end lands on the last tab. For the cashier's nine tabs, 99 becomes 8;
        // for the doctor's eleven it becomes 10. The tab bar's own selection is compared as well,
        // so that the two cannot drift apart.
        f.ws->selectTab(99);
        QCOMPARE(f.ws->selectedTab(), int(base.size() + extra.size()) - 1);
        auto *tabs = f.ws->findChild<WebTabs *>(QStringLiteral("visitTabs"));
        QCOMPARE(tabs->selected(), f.ws->selectedTab());
    }

    // The visit in consultation as the seeded stand-in answers it, with the patient's other
    // visits and the site's settings: its tabs count what the records hold.
    void theRecordedVisitOpensWithItsTabs()
    {
        // The ids for the reply paths are taken from the recording itself, so the test does not
        // repeat them. What it does rely on is checked explicitly: the status IN_CONSULT just
        // below and, near the end, that the visit has triage notes.
        const json::value visit = FakeBackend::recorded("visits-record");
        const J v(visit);
        const QString id = v["id"].str();
        const QString patient = v["patientId"].str();
        QCOMPARE(v["status"].str(), QStringLiteral("IN_CONSULT"));
        FakeBackend backend;
        backend.replyRecorded("GET", QStringLiteral("/api/visits/") + id, "visits-record");
        backend.reply("GET", "/api/prescription-items", 200, parse(R"({"data": []})"));
        backend.reply("GET", QStringLiteral("/api/visits/%1/lab-orders").arg(id), 200, json::array{});
        backend.reply("GET", "/api/radiology-orders", 200, parse(R"({"data": []})"));
        backend.replyRecorded("GET", QStringLiteral("/api/patients/%1/visits").arg(patient), "visits-patient-history");
        backend.reply("GET", QStringLiteral("/api/group-accounts/by-patient/") + patient, 200, json::array{});
        backend.replyRecorded("GET", QStringLiteral("/api/sites/%1/settings").arg(v["siteId"].str()), "visits-site-settings");
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        VisitWorkspace ws(api.get(), id, QStringLiteral("DOCTOR"), [] {});
        ws.resize(1200, 900);
        ws.show();
        // Nothing below makes sense until the visit has been read, so the test waits for it to be
        // filled first.
        QTRY_VERIFY(!ws.visit().empty());

        // The recorded history includes the open visit, which is why the length of the list is the
        // label's number as it stands: with n rows, n − 1 other visits plus this one make n.
        const QStringList base{"Summary", "Triage", QStringLiteral("History (%1)").arg(recorded::list("visits-patient-history").size()),
                               "Doctor", QStringLiteral("Dx (%1)").arg(v["diagnoses"].size()), "Rx", "Lab", "Radiology", "Billing"};
        // Only the first nine labels are compared in full. What follows them depends on the role
        // and on the recorded settings, and of those the test asks just for HIV Care, which a
        // doctor gets.
        QTRY_COMPARE(ws.tabLabels().mid(0, base.size()), base);
        QVERIFY(ws.tabLabels().contains(QStringLiteral("HIV Care")));
        QCOMPARE(visibleNames(&ws, QStringLiteral("step:")), (QStringList{"LAB_REQUESTED", "WAITING_BILLING", "CLOSED"}));
        // Guards the next check: the "triage skipped" label can be expected to be absent only if
        // the recording really holds a triage note.
        QVERIFY(v["triageNotes"].size() > 0);
        QVERIFY(!ws.findChild<QLabel *>(QStringLiteral("triageSkipped")));
    }

    // Without patientId the other visits are not read (History (1)), yet the nested patient's id
    // serves the group accounts.
    void nestedPatientOnly()
    {
        json::object v = patientVisit(R"({"status": "REGISTERED"})");
        // The id now remains only in the nested patient record. Two uses of it part ways here: the
        // group accounts fall back on the nested id, the list of other visits does not.
        v.erase("patientId");
        Fixture f(v);
        f.open(QString());
        // Waiting for the group accounts request first shows that loading has got as far as the
        // patient's data. Looking for the history request straight after open() could pass just
        // because nothing had been sent yet.
        QTRY_VERIFY(std::any_of(f.backend.requests().begin(), f.backend.requests().end(),
                                [](const auto &r) { return r.path == QLatin1String("/api/group-accounts/by-patient/P1"); }));
        QCOMPARE(f.ws->tabLabels().at(2), QStringLiteral("History (1)"));
        for (const auto &r : f.backend.requests())
            QVERIFY(r.path != QLatin1String("/api/patients/P1/visits"));
        // findChild also returns hidden widgets, so this says the button was not made at all,
        // which is stronger than its not being visible.
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("admit")));
    }

    // Header controls by role, open or closed, inpatient or not.
    void headerByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("visit");
        QTest::addColumn<QStringList>("shown");
        // The one empty record in triageNotes is there so that the list is not empty; an empty
        // list would put the "triage skipped" label in the header, which is another test's
        // subject.
        const QString open = R"({"status": "IN_CONSULT", "triageNotes": [{}]})";
        const QString closed = R"({"status": "CLOSED", "closedAt": "2025-03-07T10:00:00Z", "triageNotes": [{}]})";
        // Unlike the closed outpatient visit, this one carries no closedAt. That is why the check
        // of the completion text further down leaves out the rows with isIPD.
        const QString ipd = R"({"status": "CLOSED", "isIPD": true, "triageNotes": [{}]})";
        QTest::newRow("cashier") << "CASHIER" << open << QStringList{"admit"};
        QTest::newRow("accountant") << "ACCOUNTANT" << open << QStringList{"admit", "correctBilling"};
        QTest::newRow("medical director") << "MEDICAL_DIRECTOR" << open << QStringList{"admit", "deleteVisit", "quickActions"};
        QTest::newRow("doctor, closed") << "DOCTOR" << closed << QStringList{"visitComplete"};
        QTest::newRow("doctor, closed inpatient") << "DOCTOR" << ipd << QStringList{"quickActions", "visitComplete"};
        QTest::newRow("site admin, closed") << "SITE_ADMIN" << closed << QStringList{"correctBilling", "deleteVisit", "visitComplete"};
    }
    void headerByRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, visit);
        QFETCH(QStringList, shown);
        Fixture f(patientVisit(visit.toUtf8().constData()));
        f.open(role);
        QStringList seen;
        // `seen` is filled in the order of this list, so the expected lists in the data rows have
        // to name the controls in the same order. A new control goes into both.
        for (const char *name : {"admit", "correctBilling", "deleteVisit", "quickActions", "visitComplete"})
            if (auto *w = f.ws->findChild<QWidget *>(QString::fromLatin1(name)); w && w->isVisibleTo(f.ws.get()))
                seen << QString::fromLatin1(name);
        QCOMPARE(seen, shown);
        // Found by its caption for all the rows: closed or open, inpatient or not, the visit can
        // be corrected.
        QVERIFY(buttonIn(f.ws.get(), QStringLiteral("Correct Visit")));
        if (shown.contains(QStringLiteral("visitComplete")) && !visit.contains(QLatin1String("isIPD")))
            QVERIFY(f.ws->findChild<QLabel *>(QStringLiteral("visitComplete"))->text().startsWith(QStringLiteral("Visit complete · ")));
    }

    // In a 1280 px window's page, the header's actions share one line of their own: "Admit
    // Patient" never drops alone under the others.
    void headerActionsShareALine()
    {
        Fixture f(patientVisit(R"({"status": "IN_CONSULT", "triageNotes": [{}], "toSeeDoctorName": "Dr. Grace Atim"})"));
        f.open(QStringLiteral("MEDICAL_DIRECTOR"));
        // Set after open(), so it overrides whatever size the fixture gave the workspace. The
        // doctor's name in the visit adds to what the header has to fit into this width.
        f.ws->resize(968, 900);
        QTest::qWait(200); // the header is drawn anew as the visit's reads come in
        QPushButton *correct = buttonIn(f.ws.get(), QStringLiteral("Correct Visit"));
        QVERIFY(correct && correct->isVisible());
        // The controls may have different parents, so their own y() values cannot be compared.
        // Mapping each top left corner into the workspace puts them on one scale, where equal
        // values mean the same line.
        const auto top = [&f](QWidget *w) { return w->mapTo(f.ws.get(), QPoint()).y(); };
        for (const char *name : {"admit", "deleteVisit"}) {
            QWidget *action = f.ws->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(action, name);
            QCOMPARE(top(action), top(correct));
        }
        // A visit in consultation has three step buttons, and they belong to the same line as the
        // other actions. Other buttons of the workspace are passed over by their names.
        for (QPushButton *step : f.ws->findChildren<QPushButton *>())
            if (step->objectName().startsWith(QLatin1String("step:")))
                QCOMPARE(top(step), top(correct));
        QWidget *code = f.ws->findChild<QWidget *>(QStringLiteral("visitCode"));
        QVERIFY(code);
        // Strictly greater: the line of actions starts below the visit code instead of sharing its
        // line.
        QVERIFY(top(correct) > top(code));
    }

    // Triage skipped in the header; LAB_REQUESTED reaches no pill of the strip.
    void triageSkippedAndStrip()
    {
        // LAB_REQUESTED has no pill of its own, so there is no position in the strip to count up
        // to, and none of the pills may be marked as reached.
        Fixture f(patientVisit(R"({"status": "LAB_REQUESTED", "triageNotes": []})"));
        f.open(QString());
        QVERIFY(f.ws->findChild<QLabel *>(QStringLiteral("triageSkipped")));
        for (auto *pill : f.ws->findChildren<QLabel *>())
            if (pill->objectName().startsWith(QLatin1String("strip:")))
                QVERIFY(!pill->property("reached").toBool());
        // Here triageNotes is absent, not empty, and the label does not appear. The status has a
        // place in the strip, so the pills before it are reached (IN_TRIAGE) and those after it
        // are not (IN_CONSULT).
        Fixture g(patientVisit(R"({"status": "WAITING_DOCTOR"})"));
        g.open(QString());
        QVERIFY(!g.ws->findChild<QLabel *>(QStringLiteral("triageSkipped")));
        QVERIFY(g.ws->findChild<QLabel *>(QStringLiteral("strip:IN_TRIAGE"))->property("reached").toBool());
        QVERIFY(!g.ws->findChild<QLabel *>(QStringLiteral("strip:IN_CONSULT"))->property("reached").toBool());
    }

    // Age is counted in whole years, and the new year counts from the birthday itself. Born
    // 1990-06-15, the patient is 34 on 2025-06-14 and 35 a day later. A time after the date is
    // ignored, and text that is no date gives an empty string instead of a number.
    void age()
    {
        QCOMPARE(VisitWorkspace::_age(QStringLiteral("1990-06-15"), QDate(2025, 6, 14)), QStringLiteral("34"));
        QCOMPARE(VisitWorkspace::_age(QStringLiteral("1990-06-15"), QDate(2025, 6, 15)), QStringLiteral("35"));
        QCOMPARE(VisitWorkspace::_age(QStringLiteral("1990-06-15T00:00:00"), QDate(2025, 5, 30)), QStringLiteral("34"));
        QCOMPARE(VisitWorkspace::_age(QStringLiteral("soon"), QDate(2025, 5, 30)), QString());
    }

    // Deleting: the action waits for a reason that is not blank; the reason goes trimmed; success
    // leaves the workspace.
    void deleteVisit()
    {
        Fixture f(patientVisit(R"({"status": "REGISTERED"})"));
        f.backend.reply("DELETE", "/api/visits/V1", 200, json::object{{"ok", true}});
        f.open(QStringLiteral("SITE_ADMIN"));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("deleteVisit")), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // Three states of the same button: disabled with no reason, still disabled with blanks
        // only, enabled once there is text. It is looked up again after the typing and not kept
        // from before.
        QVERIFY(!action->isEnabled());
        auto *reason = dialog->findChild<TextField *>(QStringLiteral("deleteReason"));
        reason->setText(QStringLiteral("   "));
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        reason->setText(QStringLiteral("  Registered twice \n"));
        action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QTRY_VERIFY(action->isEnabled());
        QTest::mouseClick(action, Qt::LeftButton);
        // The callback runs after the backend has accepted, so once it has been counted the DELETE
        // is sure to be in the request log. The fixture's callback only counts and the workspace
        // lives on, which is why its toast can still be read below.
        QTRY_COMPARE(f.backs, 1);
        const auto del = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                      [](const auto &r) { return r.method == QLatin1String("DELETE"); });
        QVERIFY(del != f.backend.requests().end());
        QCOMPARE(del->path, QStringLiteral("/api/visits/V1"));
        QCOMPARE(jsonio::serialize(*del->jsonBody), QByteArray(R"({"reason":"Registered twice"})"));
        QCOMPARE(lastToast(f.ws.get()), QStringLiteral("Visit deleted"));
    }

    // Weight is in kg and height in cm. 70 kg at 175 cm gives 70 / 1.75² = 22.857, shown as 22.9,
    // and a BSA of √(175 × 70 / 3600) = 1.845, shown as 1.84. The next four rows use a height of
    // 100 cm, where the BMI equals the weight, so the edges of the classes can be set exactly.
    void bmiLine_data()
    {
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("line");
        QTest::newRow("70/175") << "70" << "175" << "BMI: 22.9 kg/m² — Normal    BSA: 1.84 m²";
        QTest::newRow("18.5 is normal") << "18.5" << "100" << "BMI: 18.5 kg/m² — Normal    BSA: 0.72 m²";
        // The class is chosen from the unrounded value. 18.49 is shown as 18.5, the same figure as
        // in the row above, yet it is Underweight because it lies below 18.5.
        QTest::newRow("just under 18.5") << "18.49" << "100" << "BMI: 18.5 kg/m² — Underweight    BSA: 0.72 m²";
        QTest::newRow("25 is overweight") << "25" << "100" << "BMI: 25.0 kg/m² — Overweight    BSA: 0.83 m²";
        // Blanks around the number are accepted. 30 itself already counts as Obese, as 25 counts
        // as Overweight: a class includes its lower edge.
        QTest::newRow("30 is obese") << " 30 " << "100" << "BMI: 30.0 kg/m² — Obese    BSA: 0.91 m²";
        // A height of 0 would divide by zero, so it gives no line at all. The same empty result
        // covers a weight out of human range and text that is no number.
        QTest::newRow("no height") << "70" << "0" << "";
        QTest::newRow("no person weighs 20000 kg") << "20000" << "175" << "";
        QTest::newRow("not a number") << "seventy" << "175" << "";
    }
    void bmiLine()
    {
        QFETCH(QString, weight);
        QFETCH(QString, height);
        QFETCH(QString, line);
        QCOMPARE(VisitWorkspace::bmiLine(weight, height), line);
    }

    // The line follows the typing; a new triage is posted without bmi and bsa, an edit of the last
    // one is patched with them as numbers.
    void triageSaves()
    {
        Fixture f(patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        f.backend.reply("POST", "/api/visits/V1/triage", 201, json::object{});
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(1);
        // Typed key by key into whatever has the focus, as a nurse does: every key lands.
        TextField *weight = f.ws->vitalField(QStringLiteral("weight"));
        // One value alone gives no BMI line; it comes with the second one, as the checks after the
        // height show.
        typeAsUser(weight, QStringLiteral("70"));
        QCOMPARE(weight->text(), QStringLiteral("70"));
        QVERIFY(!shown<QLabel>(f.ws.get(), QStringLiteral("bmiLine")));
        typeAsUser(f.ws->vitalField(QStringLiteral("height")), QStringLiteral("175"));
        QCOMPARE(f.ws->vitalField(QStringLiteral("height"))->text(), QStringLiteral("175"));
        auto *line = shown<QLabel>(f.ws.get(), QStringLiteral("bmiLine"));
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral("BMI: 22.9 kg/m² — Normal    BSA: 1.84 m²"));
        // The line appears while the height is being typed. The field must keep the focus through
        // that redraw, or the nurse's next key would go nowhere.
        QVERIFY(f.ws->vitalField(QStringLiteral("height"))->lineEdit()->hasFocus());
        // The blank at the end is deliberate: it passes the check of the blood pressure and is
        // sent as typed, which the expected body below shows as "120/80 ".
        replaceAsUser(f.ws->vitalField(QStringLiteral("bloodPressure")), QStringLiteral("120/80 "));
        // Set before the save is pressed, because the reload follows the accepted POST by itself.
        // From then on the visit holds a note, whose id "T 1" has a space so that the later PATCH
        // path shows the encoding.
        f.backend.reply("GET", "/api/visits/V1", 200, patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": [
            {"id": "T 1", "nurseName": "Amina", "vitalsJson": {"weight": "70", "height": "175", "bloodPressure": "120/80", "custom": "x", "spO2": ""},
             "notes": "calm"}]})"));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Triage saved"));
        const auto post = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                       [](const auto &r) { return r.method == QLatin1String("POST"); });
        // A new triage sends all nine vitals in this order, the ones left blank as empty strings
        // and the others as text. Neither bmi nor bsa is among them, although the line with both
        // was on screen.
        QCOMPARE(jsonio::serialize(*post->jsonBody),
                 QByteArray(R"({"vitalsJson":{"temperature":"","bloodPressure":"120/80 ","pulse":"","respiratoryRate":"","spO2":"","weight":"70","height":"175","muac":"","headCircumference":""},"notes":""})"));
        // Once the visit has a triage note the form is cleared and the save button goes away. It
        // comes back, as "Update Triage", when the note is opened for editing.
        QTRY_VERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("editTriage")));
        QVERIFY(f.ws->vitalField(QStringLiteral("weight"))->text().isEmpty());
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")));

        f.backend.reply("PATCH", "/api/triage-notes/T%201", 200, json::object{});
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("editTriage")), Qt::LeftButton);
        QCOMPARE(f.ws->vitalField(QStringLiteral("weight"))->text(), QStringLiteral("70"));
        QCOMPARE(f.ws->triageNotesField()->text(), QStringLiteral("calm"));
        auto *update = f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage"));
        QCOMPARE(update->text(), QStringLiteral("Update Triage"));
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Triage updated"));
        const auto patch = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                        [](const auto &r) { return r.method == QLatin1String("PATCH"); });
        QVERIFY(patch != f.backend.requests().end());
        const J vitals = J(*patch->jsonBody)["vitalsJson"];
        // Checked for its type first, so that the text "22.9" would not do. The values are the
        // rounded ones of the line on screen: one decimal for the BMI, two for the BSA.
        QVERIFY(vitals["bmi"].isNumber());
        QCOMPARE(vitals["bmi"].num(), 22.9);
        QCOMPARE(vitals["bsa"].num(), 1.84);
    }

    // Leaving the visit with triage typed asks first and keeps the typing when the nurse stays; a
    // triage still being saved is waited for, and the visit is left once it is answered.
    void leavingAsksWhileTriageIsUnsaved()
    {
        Fixture f(patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        f.open(QStringLiteral("NURSE"));
        // A reference to the fixture's counter, not a copy, so the retrying check further down
        // sees it change.
        const int &left = f.backs;
        f.ws->selectTab(1);
        typeAsUser(f.ws->vitalField(QStringLiteral("weight")), QStringLiteral("70"));
        clickAsUser(f.ws->findChild<QPushButton *>(QStringLiteral("queueButton")));
        // The dialog may be deleted when it closes. A QPointer turns null then, where a plain
        // pointer would dangle, and that is why the wait after Escape accepts either a null
        // pointer or a hidden dialog.
        QPointer<QDialog> ask;
        QTRY_VERIFY((ask = f.ws->findChild<QDialog *>()) && ask->isVisible());
        QVERIFY(buttonIn(ask, QStringLiteral("Leave visit")));
        QVERIFY(ask->findChild<QLabel *>(QStringLiteral("leaveNote"))->text().contains(QStringLiteral("Triage")));
        pressKeyAsUser(Qt::Key_Escape); // stays
        QTRY_VERIFY(!ask || !ask->isVisible());
        // Gives a leave that was wrongly set off by Escape the time to arrive before the counter
        // is checked.
        QTest::qWait(50);
        QCOMPARE(left, 0);
        QCOMPARE(f.ws->vitalField(QStringLiteral("weight"))->text(), QStringLiteral("70"));

        clickAsUser(f.ws->findChild<QPushButton *>(QStringLiteral("queueButton")));
        QTRY_VERIFY((ask = f.ws->findChild<QDialog *>()) && ask->isVisible());
        clickAsUser(buttonIn(ask, QStringLiteral("Leave visit")));
        QTRY_COMPARE(left, 1);

        // A save on its way: leaving waits for its answer, then goes without asking.
        Fixture g(patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        // Half a second keeps the save on its way while the queue button is pressed. Answered at
        // once, the save would be over by then and the waiting would not be tested.
        g.backend.reply("POST", "/api/visits/V1/triage", 201, json::object{}).delay(500);
        g.open(QStringLiteral("NURSE"));
        const int &gone = g.backs;
        g.ws->selectTab(1);
        typeAsUser(g.ws->vitalField(QStringLiteral("weight")), QStringLiteral("70"));
        g.backend.reply("GET", "/api/visits/V1", 200, patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": [
            {"id": "T1", "nurseName": "Amina", "vitalsJson": {"weight": "70"}, "notes": ""}]})"));
        clickAsUser(g.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")));
        clickAsUser(g.ws->findChild<QPushButton *>(QStringLiteral("queueButton")));
        QTRY_COMPARE(lastToast(g.ws.get()), QStringLiteral("Waiting for a change to be saved…"));
        // Not left yet: the toast is up but the POST has no answer. The next line waits for the
        // answer, and the count then reaches 1 without the test having pressed anything in a
        // dialog.
        QCOMPARE(gone, 0);
        QTRY_COMPARE(gone, 1);
        QVERIFY(std::any_of(g.backend.requests().begin(), g.backend.requests().end(),
                            [](const auto &r) { return r.method == QLatin1String("POST"); }));
    }

    // Values no person can have: the field says what is wrong once the nurse leaves it or saves,
    // the BMI line stays away, and nothing is sent until every vital is one a person can have.
    void impossibleVitals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("450 °C") << "temperature" << "450" << "Temperature must be between 25 and 45 °C";
        QTest::newRow("450 kg") << "weight" << "450" << "Weight must be between 0.3 and 400 kg";
        QTest::newRow("heart rate 0") << "pulse" << "0" << "Heart rate must be between 20 and 300 B/min";
        QTest::newRow("SpO2 over 100") << "spO2" << "101" << "O₂ saturation must be between 40 and 100 %";
        QTest::newRow("not a number") << "height" << "1m70" << "Height: enter a plain number such as 12.5.";
        QTest::newRow("BP without a slash") << "bloodPressure" << "120" << "Blood Pressure: enter it as systolic/diastolic, such as 120/80.";
        // Both parts are within their own ranges (80 lies in 50–300, 120 in 20–200), so this row
        // is refused only because the first is not above the second.
        QTest::newRow("BP upside down") << "bloodPressure" << "80/120"
                                        << "Blood pressure must be 50–300 over 20–200 mmHg, the first above the second";
    }
    void impossibleVitals()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // The same text is checked twice, here from the function alone and below in the label
        // beside the field, so a row shows whether the rule or the form has gone wrong.
        QCOMPARE(VisitWorkspace::vitalProblem(key, typed), std::optional<QString>(message));

        Fixture f(patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        f.backend.reply("POST", "/api/visits/V1/triage", 201, json::object{});
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(1);
        // Weight and height are filled in first so that a valid pair is there. In the rows that
        // then spoil one of them, the missing BMI line is due to the bad value and not to an empty
        // field.
        typeAsUser(f.ws->vitalField(QStringLiteral("weight")), QStringLiteral("70"));
        typeAsUser(f.ws->vitalField(QStringLiteral("height")), QStringLiteral("175"));
        // For weight and height this goes back to a field that was already left once, so its
        // message may come up during the typing. The check below skips those two keys for that
        // reason.
        replaceAsUser(f.ws->vitalField(key), typed);
        // Still typing a field not left before: no message yet.
        if (key != QLatin1String("weight") && key != QLatin1String("height"))
            QVERIFY(!shown<QLabel>(f.ws.get(), QStringLiteral("vitalMessage:") + key));
        // A refused save puts the message under the field and the focus into it at once. No
        // request is involved, so these checks need no waiting.
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")), Qt::LeftButton);
        auto *said = shown<QLabel>(f.ws.get(), QStringLiteral("vitalMessage:") + key);
        QVERIFY(said);
        QCOMPARE(said->text(), message);
        QVERIFY(f.ws->vitalField(key)->lineEdit()->hasFocus());
        if (key == QLatin1String("weight") || key == QLatin1String("height"))
            QVERIFY(!shown<QLabel>(f.ws.get(), QStringLiteral("bmiLine")));
        // Time for a POST that should not be sent to show up in the log before its absence is
        // claimed.
        QTest::qWait(50);
        QVERIFY(std::none_of(f.backend.requests().begin(), f.backend.requests().end(),
                             [](const auto &r) { return r.method == QLatin1String("POST"); }));
        QCOMPARE(f.ws->vitalField(key)->text(), typed); // nothing typed is lost

        // Mended, the message goes as the value is typed and the triage is sent.
        const QString fine = key == QLatin1String("bloodPressure") ? QStringLiteral("120/80")
                             : key == QLatin1String("weight")      ? QStringLiteral("70")
                             : key == QLatin1String("height")      ? QStringLiteral("175")
                             : key == QLatin1String("spO2")        ? QStringLiteral("98")
                             : key == QLatin1String("pulse")       ? QStringLiteral("72")
                                                                   : QStringLiteral("37");
        // Each replacement lies within the range of its own vital, with 37 left for the
        // temperature. The message has to go with the typing, before the save is pressed again.
        replaceAsUser(f.ws->vitalField(key), fine);
        QVERIFY(!shown<QLabel>(f.ws.get(), QStringLiteral("vitalMessage:") + key));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Triage saved"));
    }

    // Diagnoses: a free-text one is added at the top with nulls; removal drops every row of the id.
    void diagnoses()
    {
        // D1 stands in the list twice on purpose, to show that one removal takes both rows.
        Fixture f(patientVisit(R"({"status": "IN_CONSULT", "diagnoses": [
            {"id": "D1", "description": "Malaria"}, {"id": "D2", "description": "Anaemia"}, {"id": "D1", "description": "Malaria again"}]})"));
        f.backend.reply("POST", "/api/visits/V1/diagnoses", 201, parse(R"({"id": "D9", "description": "Headache"})"));
        f.backend.reply("DELETE", "/api/diagnoses/D1", 200, json::object{});
        // Text in the search field can set off a catalogue search. The empty answer keeps
        // suggestions out of this test.
        f.backend.reply("GET", "/api/disease-catalog", 200, json::array{});
        f.open(QStringLiteral("DOCTOR"));
        f.ws->selectTab(4);
        f.ws->dxSearchField()->setText(QStringLiteral(" Headache "));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("freeTextDx")), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Diagnosis added"));
        const auto post = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                       [](const auto &r) { return r.method == QLatin1String("POST"); });
        // The blanks around " Headache " are trimmed. The codes and the category are sent as null,
        // since free text has none, while the notes left blank go as an empty string.
        QCOMPARE(jsonio::serialize(*post->jsonBody),
                 QByteArray(R"({"description":"Headache","icdCode":null,"diseaseCode":null,"category":null,"notes":""})"));
        QCOMPARE(J(f.ws->diagnoses().front())["id"].str(), QStringLiteral("D9"));
        // Three rows from the visit plus the new one. The count follows the list in the workspace,
        // where the answer's D9 now stands first.
        QCOMPARE(f.ws->tabLabels().at(4), QStringLiteral("Dx (4)"));
        QVERIFY(f.ws->dxSearchField()->text().isEmpty());

        f.ws->selectTab(4);
        // The rows now run D9, D1, D2, D1, so index 1 is the first D1. After the removal D9 and D2
        // remain, which gives the size of 2 and D2 at index 1.
        const auto removes = f.ws->findChildren<QPushButton *>(QStringLiteral("removeDx"));
        // click() runs the handler directly, and the test does not go back to the event loop
        // between the two calls, so the answer to the first cannot come in before the second. The
        // single DELETE in the log shows that the repeat was ignored.
        removes.at(1)->click(); // the first D1 row, twice before the answer: one removal
        removes.at(1)->click();
        QTRY_COMPARE(f.ws->diagnoses().size(), std::size_t(2));
        QCOMPARE(J(f.ws->diagnoses().at(1))["id"].str(), QStringLiteral("D2"));
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Diagnosis removed"));
        QCOMPARE(f.backend.requestsTo("DELETE", "/api/diagnoses/D1").size(), 1);
    }

    // The desk opens a visit's diagnoses but records none: the search, the free-text button and
    // the remove buttons show disabled, saying why; a nurse records them.
    void diagnosesFollowTheRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("refused");
        QTest::newRow("reception") << "RECEPTION" << "Only clinical staff record diagnoses.";
        QTest::newRow("nurse") << "NURSE" << "";
    }
    void diagnosesFollowTheRoles()
    {
        QFETCH(QString, role);
        QFETCH(QString, refused);
        Fixture f(patientVisit(R"({"status": "IN_CONSULT", "diagnoses": [{"id": "D1", "description": "Malaria"}]})"));
        // The role goes to two places, the api's sign-in here and the workspace in open(). Both
        // get the same one, so the header and the permission to record agree on who is working.
        signInAs(f.api.get(), role);
        f.open(role);
        f.ws->selectTab(4);
        QTRY_VERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("freeTextDx")));
        QWidget *controls[] = {f.ws->dxSearchField(), f.ws->findChild<QPushButton *>(QStringLiteral("freeTextDx")),
                               f.ws->findChild<QPushButton *>(QStringLiteral("removeDx"))};
        // findChild gives null for a control that was not made, so the pointer is checked before
        // it is used. A refused control is present but disabled and carries the reason; an allowed
        // one is enabled and its reason is empty.
        for (QWidget *control : controls) {
            QVERIFY(control);
            QCOMPARE(control->isEnabled(), refused.isEmpty());
            QCOMPARE(refusedBecause(control), refused);
        }
    }

    // One character searches nothing; two search the catalogue with limit 20, encoded.
    void diagnosisSearch()
    {
        Fixture f(patientVisit(R"({"status": "IN_CONSULT"})"));
        f.backend.reply("GET", "/api/disease-catalog", 200, parse(R"([{"description": "Malaria", "icdCode": "B54"}])"));
        f.open(QString());
        f.ws->selectTab(4);
        TextField *search = f.ws->dxSearchField();
        // Two keys but one character: the blank does not count towards the two that a search
        // needs.
        typeAsUser(search, QStringLiteral("m "));
        QTest::qWait(50);
        QVERIFY(f.backend.requestsTo("GET", "/api/disease-catalog").isEmpty());
        // Suggestions come and go under the field while it is typed into; every key lands.
        replaceAsUser(search, QStringLiteral("a&b c"));
        QCOMPARE(search->text(), QStringLiteral("a&b c"));
        // Under load the pause between keys can send a search for part of the text first; the
        // last one sent is for all of it.
        const auto lastSearch = [&f] {
            // Copies the list of matching requests on each call, so the retrying check below sees
            // searches sent since. Before the first one it gives an empty string, as constLast()
            // on an empty list is not allowed.
            const auto sent = f.backend.requestsTo("GET", "/api/disease-catalog");
            return sent.isEmpty() ? QString() : sent.constLast().rawQuery;
        };
        // The text holds the two characters that would break a query if sent raw. An unencoded &
        // would end the value of q after "a", so it goes as %26, and the space goes as %20.
        QTRY_COMPARE(lastSearch(), QStringLiteral("q=a%26b%20c&limit=20"));
        QTRY_VERIFY(shown(f.ws.get(), QStringLiteral("dxHit")));
        // The hits are on screen by now, so the check covers the redraw they cause: the field
        // still has the focus, and the next key lands at the end of the text.
        QVERIFY(search->lineEdit()->hasFocus());
        typeAsUser(search, QStringLiteral("d"));
        QCOMPARE(search->text(), QStringLiteral("a&b cd"));
    }

    // The HIV Care panel is kept across reloads while the visit's patient, site and type stay; a
    // visit corrected to another type gets a fresh panel for it.
    void panelFollowsItsContext()
    {
        Fixture f(patientVisit(R"({"status": "IN_CONSULT", "visitType": "OPD"})"));
        f.backend.reply("GET", "/api/hiv/patient-status/P1", 200, parse(R"({"enrolled": false})"));
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(int(f.ws->tabLabels().indexOf(QStringLiteral("HIV Care"))));
        QTRY_VERIFY(shown(f.ws.get(), QStringLiteral("hivNotEnrolled")));
        // The QPointer serves both halves of the test. It shows that the same panel is still there
        // after the first reload, and it turns null when the panel is deleted after the second.
        QPointer<VisitHivTab> first = f.ws->findChild<VisitHivTab *>();
        QVERIFY(first);
        spawn(f.ws.get(), f.ws->_load());
        // The kept panel reads its data again on a reload: one read from opening the tab, one from
        // here. Being kept does not mean showing old data.
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/hiv/patient-status/P1").size(), 2);
        QCOMPARE(f.ws->findChild<VisitHivTab *>(), first.data());

        // Only the visit type differs from before; patient and site are the same. That alone has
        // to replace the panel.
        f.backend.reply("GET", "/api/visits/V1", 200, patientVisit(R"({"status": "IN_CONSULT", "visitType": "ANC"})"));
        spawn(f.ws.get(), f.ws->_load());
        QTRY_VERIFY(!first);
        // The old panel must be gone and not just hidden, otherwise two of them would answer to
        // the same visit.
        QCOMPARE(f.ws->findChildren<VisitHivTab *>().size(), 1);
        QTRY_VERIFY(shown<VisitHivTab>(f.ws.get(), QStringLiteral("hivV1")));
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/hiv/patient-status/P1").size(), 3); // the fresh panel's own read
        // Waits for a possible fourth read, which would show that the old panel or a further
        // redraw had asked again.
        QTest::qWait(200);
        QCOMPARE(f.backend.requestsTo("GET", "/api/hiv/patient-status/P1").size(), 3);
    }

    // A reload that lands while a field is typed into redraws the workspace around it: the field
    // keeps the focus and the cursor, and the next key goes where the last one went.
    void typingSurvivesAReload()
    {
        Fixture f(patientVisit(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        // The delay splits the reload in two: the visit comes back first and the lists 300 ms
        // later, so the workspace is redrawn while the field already has its text and cursor.
        f.backend.reply("GET", "/api/prescription-items", 200, json::array{}).delay(300);
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(1);
        TextField *weight = f.ws->vitalField(QStringLiteral("weight"));
        typeAsUser(weight, QStringLiteral("70"));
        // The cursor is put at the start so that its loss can be seen. If it is kept, the 1 goes
        // before the 70 and gives "170"; a cursor moved to the end would give "701".
        weight->lineEdit()->setCursorPosition(0);
        // Opening the visit has already read this list, so the reload is recognised by one request
        // more than now and not by a fixed number.
        const qsizetype reads = f.backend.requestsTo("GET", "/api/prescription-items").size();
        spawn(f.ws.get(), f.ws->_load());
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/prescription-items").size(), reads + 1);
        // Longer than the 300 ms the reply is held back, so the redraw it causes lies behind us
        // when the focus is checked.
        QTest::qWait(500); // the lists' reply and its redraw
        QVERIFY(weight->lineEdit()->hasFocus());
        pressKeyAsUser(Qt::Key_1);
        QCOMPARE(weight->text(), QStringLiteral("170"));

        TextField *notes = f.ws->triageNotesField();
        typeAsUser(notes, QStringLiteral("Fever"));
        spawn(f.ws.get(), f.ws->_load());
        QTest::qWait(500);
        // Typed without clicking into the field again: the text has to carry on after "Fever",
        // which needs both the focus and the cursor to have outlived the reload.
        typeAsUser(notes, QStringLiteral(", two days"));
        QCOMPARE(notes->text(), QStringLiteral("Fever, two days"));
    }

    // The Workflow and Custom Forms panels are made when their tab first opens and kept: a status
    // step reloads the visit and reads the workflow instance once; the note being typed, the open
    // form and its answers stay, and switching tabs reads nothing again.
    void panelsKeptAcrossReloads()
    {
        json::object visit = patientVisit(R"({"status": "IN_CONSULT"})");
        Fixture f(visit);
        f.backend.reply("GET", "/api/sites/S1/settings", 200,
                        parse(R"({"settings": {"featureFlags": {"workflowBuilderEnabled": true, "configBuilderEnabled": true}}})"));
        f.backend.reply("GET", "/api/workflows/instances", 200, parse(R"({"data": [{"id": "I1"}]})"));
        f.backend.reply("GET", "/api/workflows/instances/I1", 200, parse(R"({"id": "I1", "workflow_name": "Outpatient", "status": "ACTIVE",
            "current_stage_id": "s1", "current_stage_name": "Triage",
            "stages": [{"id": "s1", "stage_name": "Triage", "sort_order": 1}, {"id": "s2", "stage_name": "Consultation", "sort_order": 2}]})"));
        f.backend.reply("GET", "/api/config/forms/applicable", 200, parse(R"({"data": [{"id": "F1", "title": "Dental note",
            "schema_json": {"fields": [{"name": "tooth", "label": "Tooth"}, {"name": "notes", "type": "textarea"},
                                       {"name": "done", "type": "checkbox"}]}}]})"));
        f.backend.reply("GET", "/api/config/entities/VISIT/V1/forms", 200, parse(R"({"data": []})"));
        f.backend.reply("PATCH", "/api/visits/V1/status", 200, json::object{});
        f.open(QStringLiteral("DOCTOR"));
        QTRY_VERIFY(f.ws->tabLabels().contains(QStringLiteral("Workflow")));
        const auto instanceReads = [&f] { return f.backend.requestsTo("GET", "/api/workflows/instances/I1").size(); };
        // Finds the tab by its label, because its index depends on the role and the flags. The
        // label must match in full, so a tab whose label carries a count cannot be named this way.
        const auto tab = [&f](const char *label) { f.ws->selectTab(int(f.ws->tabLabels().indexOf(QString::fromLatin1(label)))); };

        tab("Workflow");
        TextField *note = nullptr;
        QTRY_VERIFY((note = shown<TextField>(f.ws.get(), QStringLiteral("wfNote"))));
        // The field is on screen, so the panel has loaded; the pause lets a second read show
        // itself before the count is fixed at one.
        QTest::qWait(200);
        QCOMPARE(instanceReads(), 1);
        typeAsUser(note->textEdit(), QStringLiteral("Vitals taken"));

        tab("Custom Forms");
        QWidget *card = nullptr;
        QTRY_VERIFY((card = shown(f.ws.get(), QStringLiteral("cfForm"))));
        clickAsUser(card);
        TextField *tooth = nullptr;
        QTRY_VERIFY((tooth = shown<TextField>(f.ws.get(), QStringLiteral("cf:tooth"))));
        typeAsUser(tooth, QStringLiteral("36"));
        clickAsUser(shown(f.ws.get(), QStringLiteral("cf:done")));
        auto *forms = f.ws->findChild<VisitCustomFormsTab *>();
        // The text answer is held as a string and the tick as a boolean, and "notes", not yet
        // touched, is missing. The bytes are compared, so the order counts too: answers stand in
        // the order they were given.
        QCOMPARE(jsonio::serialize(json::value(forms->answers())), QByteArray(R"({"tooth":"36","done":true})"));
        // Taken as a baseline, since what matters below is that the status step adds exactly one
        // read and changing tabs adds none.
        const qsizetype formReads = f.backend.requestsTo("GET", "/api/config/forms/applicable").size();

        // A status step: the visit reloads and each kept panel reads its data once, in place.
        f.backend.reply("GET", "/api/visits/V1", 200, patientVisit(R"({"status": "WAITING_BILLING"})"));
        clickAsUser(shown(f.ws.get(), QStringLiteral("step:WAITING_BILLING")));
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Status updated to WAITING BILLING"));
        QTRY_COMPARE(J(f.ws->visit())["status"].str(), QStringLiteral("WAITING_BILLING"));
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/config/forms/applicable").size(), formReads + 1);
        // Once, not once per redraw: wait for the read, then make sure no second one follows.
        QTRY_COMPARE(instanceReads(), 2);
        QTest::qWait(300);
        QCOMPARE(instanceReads(), 2);
        // The same pointer means the same panel. The form opened in it and the tooth field are
        // compared in the same way, so a rebuilt form filled with the old answers would not pass.
        QCOMPARE(f.ws->findChild<VisitCustomFormsTab *>(), forms);
        QVERIFY(shown(f.ws.get(), QStringLiteral("cfOpenForm")));
        QCOMPARE(shown<TextField>(f.ws.get(), QStringLiteral("cf:tooth")), tooth);
        QCOMPARE(tooth->text(), QStringLiteral("36"));
        QCOMPARE(jsonio::serialize(json::value(forms->answers())), QByteArray(R"({"tooth":"36","done":true})"));
        typeAsUser(shown<TextField>(f.ws.get(), QStringLiteral("cf:notes")), QStringLiteral("Dressed"));
        QCOMPARE(jsonio::serialize(json::value(forms->answers())), QByteArray(R"({"tooth":"36","done":true,"notes":"Dressed"})"));

        tab("Workflow");
        QCOMPARE(shown<TextField>(f.ws.get(), QStringLiteral("wfNote")), note);
        QCOMPARE(note->text(), QStringLiteral("Vitals taken"));
        typeAsUser(note->textEdit(), QStringLiteral(", seen"));
        QCOMPARE(note->text(), QStringLiteral("Vitals taken, seen"));
        // The panels have been switched between since the reload. After the pause both counts must
        // stand where the reload left them.
        QTest::qWait(200);
        QCOMPARE(instanceReads(), 2);
        QCOMPARE(f.backend.requestsTo("GET", "/api/config/forms/applicable").size(), formReads + 1);
    }
    // The note: only the three top-level fields give a null clinicalDataJson; one choice gives all
    // 69 keys; an edit patches the last note; an off-list stored choice survives; a nurse only reads.
    void doctorNote()
    {
        Fixture f(patientVisit(R"({"status": "IN_CONSULT", "doctorNotes": []})"));
        f.backend.reply("POST", "/api/visits/V1/doctor-note", 201, json::object{});
        f.open(QStringLiteral("DOCTOR"));
        f.ws->selectTab(3);
        f.ws->noteField(QStringLiteral("complaints"))->setText(QStringLiteral("Fever"));
        f.ws->noteField(QStringLiteral("assessment"))->setText(QStringLiteral("Malaria "));
        // Blanks in a field outside the three top-level ones count as nothing entered, which keeps
        // clinicalDataJson null. They do not turn into an object of empty values.
        f.ws->noteField(QStringLiteral("cvs"))->setText(QStringLiteral("  "));
        // The visit as the reload after the save will find it. It holds two notes so that the edit
        // has to pick the last, and "N 2" has a space to show the encoding in the PATCH path.
        f.backend.reply("GET", "/api/visits/V1", 200, patientVisit(R"({"status": "WAITING_BILLING", "doctorNotes": [
            {"id": "N1", "complaints": "Old"},
            {"id": "N 2", "complaints": "Fever", "assessment": "Malaria", "clinicalDataJson": {"paedModeOfDelivery": "Vacuum", "ros": "nil"}}]})"));
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("saveNote")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Doctor note saved — visit moved to Awaiting Billing"));
        const auto post = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                       [](const auto &r) { return r.method == QLatin1String("POST"); });
        // The text goes as typed, with the blank after "Malaria" kept, and an empty plan is sent
        // as an empty string.
        QCOMPARE(jsonio::serialize(*post->jsonBody),
                 QByteArray(R"({"complaints":"Fever","assessment":"Malaria ","plan":"","clinicalDataJson":null})"));
        QTRY_COMPARE(f.ws->findChildren<QWidget *>(QStringLiteral("noteCard")).size(), 2);
        QVERIFY(!f.ws->findChild<QPushButton *>(QStringLiteral("saveNote")));
        QVERIFY(f.ws->noteField(QStringLiteral("complaints"))->text().isEmpty());

        // Edit the last note: its values come in, the off-list choice shows no selection and stays.
        QTest::mouseClick(f.ws->findChild<QPushButton *>(QStringLiteral("editNote")), Qt::LeftButton);
        QCOMPARE(f.ws->noteField(QStringLiteral("ros"))->text(), QStringLiteral("nil"));
        f.ws->setNoteSection(QStringLiteral("Paediatrics"));
        // The choices are on the Paediatrics section, so that section is opened first. The stored
        // "Vacuum" is not in the box's list, which gives the index -1: nothing selected.
        auto *choice = f.ws->findChild<QComboBox *>(QStringLiteral("choice:paedModeOfDelivery"));
        QVERIFY(choice);
        QCOMPARE(choice->currentIndex(), -1);
        // A change to another choice of the same section, so that the patch has something new in
        // it while the delivery field is left alone.
        f.ws->findChild<QComboBox *>(QStringLiteral("choice:paedRash"))->setCurrentIndex(1); // "None"
        f.ws->setNoteSection(QStringLiteral("General"));
        f.backend.reply("PATCH", "/api/doctor-notes/N%202", 200, json::object{});
        auto *update = f.ws->findChild<QPushButton *>(QStringLiteral("saveNote"));
        QCOMPARE(update->text(), QStringLiteral("Update Note"));
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Doctor note updated"));
        const auto patch = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                        [](const auto &r) { return r.method == QLatin1String("PATCH"); });
        QVERIFY(patch != f.backend.requests().end());
        const J extras = J(*patch->jsonBody)["clinicalDataJson"];
        // One filled field is enough for the whole set of keys to be sent. Those without a value
        // go as empty strings, as gynBabyAlive shows, and the off-list "Vacuum" is sent back
        // unchanged although its box shows no selection.
        QCOMPARE(extras.size(), std::size_t(69));
        QCOMPARE(extras["paedModeOfDelivery"].str(), QStringLiteral("Vacuum"));
        QCOMPARE(extras["paedRash"].str(), QStringLiteral("None"));
        QCOMPARE(extras["gynBabyAlive"].str(), QString());

        Fixture n(patientVisit(R"({"status": "IN_CONSULT"})"));
        n.open(QStringLiteral("NURSE"));
        n.ws->selectTab(3);
        QVERIFY(!n.ws->findChild<QPushButton *>(QStringLiteral("saveNote")));
        // The message is a label without an object name, so it is looked for by its text among the
        // visible labels.
        bool said = false;
        for (auto *l : n.ws->findChildren<QLabel *>())
            said = said || (l->text() == QLatin1String("No doctor note recorded.") && l->isVisibleTo(n.ws.get()));
        QVERIFY(said);
    }

    // A title already in the name is replaced by a single "Dr. ", whatever its case, with or
    // without the dot and with extra blanks. It must be a word of its own: "Drake Ssali" keeps its
    // first three words' worth of letters and just gets the title in front.
    void doctorTitle()
    {
        QCOMPARE(VisitWorkspace::doctorLine(QStringLiteral("DR.  Okello")), QStringLiteral("Dr. Okello"));
        QCOMPARE(VisitWorkspace::doctorLine(QStringLiteral("dr Atim")), QStringLiteral("Dr. Atim"));
        QCOMPARE(VisitWorkspace::doctorLine(QStringLiteral("Drake Ssali")), QStringLiteral("Dr. Drake Ssali"));
    }

    // A closed outpatient visit gives the closed summary (with the note's correction); a closed
    // inpatient visit keeps the latest note instead.
    void summaries_data()
    {
        QTest::addColumn<bool>("inpatient");
        QTest::newRow("outpatient") << false;
        QTest::newRow("inpatient") << true;
    }
    void summaries()
    {
        QFETCH(bool, inpatient);
        // The amount is text with a fraction, as "12000.6". The line shows it rounded to whole
        // shillings with a thousands separator, 12,001.
        json::object v = patientVisit(R"({"status": "CLOSED", "doctorNotes": [{"id": "N1", "complaints": "Fever"}],
            "invoices": [{"invoiceNumber": "INV-1", "totalAmount": "12000.6", "status": "PAID"}]})");
        v["isIPD"] = inpatient;
        Fixture f(v);
        f.open(QStringLiteral("DOCTOR"));
        // bool() of the pointer turns "was it made" into a value that can be compared with the
        // row. The two kinds of summary exclude each other, so every check is either `inpatient`
        // or its opposite.
        QCOMPARE(bool(f.ws->findChild<QWidget *>(QStringLiteral("latestNote"))), inpatient);
        QCOMPARE(bool(f.ws->findChild<QWidget *>(QStringLiteral("closedNotes"))), !inpatient);
        QCOMPARE(bool(f.ws->findChild<QPushButton *>(QStringLiteral("correctNote"))), !inpatient);
        bool invoiceLine = false;
        for (auto *l : f.ws->findChildren<QLabel *>())
            invoiceLine = invoiceLine || l->text() == QStringLiteral("INV-1 — UGX 12,001 — PAID");
        QCOMPARE(invoiceLine, !inpatient);
    }

    // The previous visit opens read-only; a tab whose read failed says so instead of "none".
    void previousVisit()
    {
        Fixture f(patientVisit(R"({"status": "IN_CONSULT"})"));
        // This list leaves out the open visit, yet the label reads "History (2)": one other visit
        // plus this one.
        f.backend.reply("GET", "/api/patients/P1/visits", 200, parse(R"([{"id": "V0", "visitCode": "VC-0", "status": "CLOSED", "seenByDoctorName": "Dr. Okello"}])"));
        // The one failing read. The dialog must still open with the note, and the failure must
        // show up on the tab it belongs to and nowhere else.
        f.backend.reply("GET", "/api/visits/V0/lab-orders", 500, parse(R"({"message": "down"})"));
        f.backend.reply("GET", "/api/visits/V0", 200, parse(R"({"id": "V0", "doctorNotes": [{"complaints": "Cough", "plan": "Rest"}]})"));
        f.open(QString());
        QTRY_COMPARE(f.ws->tabLabels().at(2), QStringLiteral("History (2)"));
        f.ws->selectTab(2);
        auto *row = f.ws->findChild<ListRow *>(QStringLiteral("historyRow"));
        QVERIFY(row);
        // The row is only checked to be there; the dialog is opened by calling its handler with
        // the first history record.
        spawn(f.ws.get(), f.ws->_openPrev(f.ws->history().front()));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Gathers the labels visible at the moment of the call, so it is called again after each
        // change of tab. Labels of a page that is not open are left out, which keeps one tab's
        // message from passing for another's.
        const auto texts = [dialog] {
            QStringList all;
            for (auto *l : dialog->findChildren<QLabel *>())
                if (l->isVisibleTo(dialog))
                    all << l->text();
            return all;
        };
        QVERIFY(texts().contains(QStringLiteral("Cough")));
        auto *tabs = dialog->findChild<WebTabs *>(QStringLiteral("prevTabs"));
        QTest::mouseClick(tabs->tabs().at(2), Qt::LeftButton);
        // The failed list and the empty one must read differently: "none recorded" after a failed
        // read would tell the clinician something nobody knows.
        QTRY_VERIFY(texts().contains(QStringLiteral("This list could not be loaded.")));
        QTest::mouseClick(tabs->tabs().at(1), Qt::LeftButton);
        QTRY_VERIFY(texts().contains(QStringLiteral("No prescriptions recorded for this visit.")));
        dialog->reject();
    }
};


// Makes the main() with a QApplication, which widgets need, and runs the slots of the class. The
// class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it, and
// its name follows the name of the source.
QTEST_MAIN(TestVisitWorkspace)
#include "tst_visit_workspace.moc"
