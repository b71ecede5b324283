// New visits, vitals and admissions when the network or the backend fails as real ones do: what
// the backend received and under which request keys, what the user is told, and what stays typed
// for a second try. A write whose answer did not arrive is checked by reading back what it changes.
#include "kit/kit_style.h"
#include "screens/visits/visits_screen.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/write_faults.h"
#include "visits/visit_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// UTC with milliseconds, the ISO form of a visit's createdAt. newVisit() calls it while scripting
// the read-back, just before the press, so the visit it stamps is far newer than the 2024 one in
// QueueFixture.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// The first request's checks every row shares: one write (two for Qt's resend), one key.
void checkSent(const QList<FakeBackend::Request> &sent, WriteFault fault)
{
    // DropThenAnswer is the one fault where a single press reaches the backend twice, because Qt
    // sends the request again on its own after the connection drops. A count of 2 for any other
    // fault would mean the client itself repeated the write.
    QCOMPARE(sent.size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
    QCOMPARE(distinctKeys(sent), 1);
    // Sharing one key is not enough: a blank key would tell the backend nothing about whether two
    // requests are the same write.
    QVERIFY(!keysOf(sent).first().isEmpty());
    // With one request this compares it to itself; it matters for the resend, whose body must
    // match the first under the same key.
    QCOMPARE(sent.last().jsonText(), sent.first().jsonText());
}

// Member order carries the lifetimes: the screen holds a raw pointer to the api, and members are
// destroyed in reverse, so the screen goes first, then the api, then the backend. Keep the
// declarations in this order.
struct QueueFixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<VisitsScreen> screen;
    QueueFixture()
    {
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1", "name": "Main"}])"));
        backend.reply("GET", "/api/departments", 200, parse(R"([{"id": "D1", "name": "OPD"}])"));
        backend.reply("GET", "/api/visits", 200, json::array{});
        backend.reply("GET", "/api/providers", 200, json::array{});
        backend.reply("GET", "/api/specialties", 200, json::array{});
        backend.reply("GET", "/api/custom-fees/accounts", 200, parse(R"({"rows": []})"));
        backend.reply("GET", "/api/insurers", 200, json::array{});
        backend.reply("GET", "/api/patients", 200, parse(R"([{"id": "P7", "firstName": "Grace", "lastName": "Nakato", "patientCode": "PAT-7"}])"));
        // The patient starts with one old visit. Reading the visits back after an unanswered
        // create finds just this one unless the test scripts a newer one, which is how a write
        // that did not land is told from one that did.
        backend.reply("GET", "/api/patients/P7/visits", 200, parse(R"([{"id": "OLD", "createdAt": "2024-01-02T09:00:00Z"}])"));
        api = shortLimitApi(backend);
    }
    // Kept apart from the constructor so that a test can script further replies before the screen
    // makes its first requests.
    void open()
    {
        screen = std::make_unique<VisitsScreen>(api.get(), QStringLiteral("RECEPTION"));
        screen->resize(1000, 800);
        screen->show();
        // Waits for the list request to reach the backend, which shows the screen has begun
        // loading; it does not wait for the answer to be drawn.
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/visits").isEmpty());
    }
    // Presses "New Visit", finds the patient and chooses them.
    QDialog *startVisit()
    {
        clickAsUser(screen->findChild<QPushButton *>(QStringLiteral("newVisit")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create New Visit"));
        if (!dialog)
            return nullptr;
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("patientSearch")), QStringLiteral("gr"));
        QPushButton *result = nullptr;
        // The lambda stores the button as it polls, so once the wait succeeds result is the button
        // that was found and can be pressed without another lookup.
        if (!QTest::qWaitFor([&] { return (result = dialog->findChild<QPushButton *>(QStringLiteral("patientResult"))) != nullptr; }))
            return nullptr;
        clickAsUser(result);
        return dialog;
    }
};

const char *kWards = R"([{"id": "W1", "name": "Medical Ward", "wardType": "GENERAL", "dailyRate": 50000}])";
// This and the next constant are the same bed B1 before and after an admission: AVAILABLE, then
// OCCUPIED with a patientId. Swapping one for the other is what makes a read-back of the beds show
// that the admission was saved.
const char *kFreeBed = R"([{"id": "B1", "bedNumber": "M-01", "wardId": "W1", "status": "AVAILABLE"}])";
const char *kTakenBed = R"([{"id": "B1", "bedNumber": "M-01", "wardId": "W1", "status": "OCCUPIED", "patientId": "P1"}])";

struct WorkspaceFixture : VisitFixture
{
    explicit WorkspaceFixture(const json::object &visit) : VisitFixture(visit)
    {
        // Shortened before any test opens the workspace, so rows in which no answer comes end soon
        // enough for the tests' own waits.
        api->setHeadTimeouts(kShortLimit, kShortLimit);
        api->setReplyTimeouts(kShortLimit, kShortLimit);
    }

    // Opens the workspace and its "Admit Patient" with the ward's free bed chosen; null when the
    // button never comes on or the dialog never shows.
    QDialog *openAdmit()
    {
        // Scripted before open() so that the wards and the free bed are there whenever the
        // workspace or the dialog asks for them.
        backend.reply("GET", "/api/wards", 200, parse(kWards));
        backend.reply("GET", "/api/beds", 200, parse(kFreeBed));
        open();
        QPushButton *admit = nullptr;
        // The button is looked up on every poll, and isEnabled() is reached only when the lookup
        // found one. Waiting for enabled as well as present matters because a press on a disabled
        // button does nothing.
        if (!QTest::qWaitFor([&] { return (admit = ws->findChild<QPushButton *>(QStringLiteral("admit"))) && admit->isEnabled(); }))
            return nullptr;
        clickAsUser(admit);
        QDialog *dialog = waitForDialog(QStringLiteral("Admit Patient"));
        if (!dialog)
            return nullptr;
        shownIn<QComboBox>(dialog, "admitWard")->setCurrentIndex(1);
        // The ward's one bed sits at index 1, after another entry at index 0; admission() later
        // expects M-01 as the current text of this choice.
        shownIn<QComboBox>(dialog, "admitBed")->setCurrentIndex(1);
        return dialog;
    }
};

} // namespace

// QtTest pairs each test with the slot of the same name ending in _data and runs it once per row.
// The three fault tests take the same path: script the fault, fill in the form, set what a
// read-back will find, press, compare the message, check what was sent, then either stop or press
// again.
class VisitWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The rows come from a shared helper and must supply the columns "fault" and "savedOnReload",
    // since the tests fetch them by those names.
    void newVisit_data() { addWriteFaultRows(); }
    void newVisit()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        QueueFixture f;
        f.open();
        QDialog *dialog = f.startVisit();
        QVERIFY(dialog);
        scriptWriteFault(f.backend, "POST", "/api/visits", fault, json::object{{"id", "NEW"}});
        if (savedOnReload) // made as the press goes out
            f.backend.reply("GET", "/api/patients/P7/visits", 200,
                            json::array{json::object{{"id", "NEW"}, {"createdAt", nowText().toStdString()}}});
        // Below the fold of the dialog's scrolling body: set as a paste would.
        dialog->findChild<TextField *>(QStringLiteral("visitNotes"))->setText(QStringLiteral("Came with fever"));
        clickAsUser(actionOf(dialog));
        // The expected message depends on both columns: the fault decides what the client knows,
        // and savedOnReload decides what it learns by reading back when the answer never came.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()), toldAfterWrite(fault, savedOnReload, QStringLiteral("Visit created"), QStringLiteral("the visit")),
                                  5000);
        checkSent(f.backend.requestsTo("POST", "/api/visits"), fault);
        // When the first press settled the visit, there is nothing to press again. The short wait
        // gives a dialog that wrongly came back time to appear, and it is looked up by title
        // because the old pointer may no longer be valid.
        if (doneAtFirst(fault, savedOnReload)) {
            QTest::qWait(100);
            QVERIFY(!dialogTitled(QStringLiteral("Create New Visit")));
            return;
        }
        // The same dialog object must be shown again, not a fresh one, as the typed notes are read
        // from it next. It may return a little after the message, hence the wait.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("visitNotes"))->text(), QStringLiteral("Came with fever"));
        // "New Visit" stays off while its dialog is open again.
        QVERIFY(!f.screen->findChild<QPushButton *>(QStringLiteral("newVisit"))->isEnabled());
        // The fault is passed on because it decides how the second press relates to the first:
        // after an unclear answer it must be the same request.
        checkPressedAgain(f.backend, "POST", "/api/visits", actionOf(dialog), fault, json::object{{"id", "NEW"}});
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Visit created"));
        QTRY_VERIFY(f.screen->findChild<QPushButton *>(QStringLiteral("newVisit"))->isEnabled());
    }

    // A double press of "New Visit" opens one dialog; its create makes one visit.
    void newVisitDoublePressMakesOne()
    {
        QueueFixture f;
        f.open();
        f.backend.reply("POST", "/api/visits", 201, json::object{{"id", "NEW"}}).delay(300);
        auto *button = f.screen->findChild<QPushButton *>(QStringLiteral("newVisit"));
        // Both clicks are made directly, with no wait between them, so the second lands before the
        // test has looked for the dialog.
        button->click();
        button->click();
        QDialog *dialog = waitForDialog(QStringLiteral("Create New Visit"));
        QVERIFY(dialog);
        int shown = 0;
        // Counts visible windows with the title; each match adds 1, so a second dialog would give
        // 2. Hidden ones are left out.
        for (QWidget *w : QApplication::topLevelWidgets())
            shown += w->isVisible() && w->windowTitle() == QLatin1String("Create New Visit");
        QCOMPARE(shown, 1);
        // Cancelling must also switch "New Visit" back on, or the user could not start another
        // visit.
        dialog->reject();
        QTRY_VERIFY(button->isEnabled());
    }

    void vitals_data() { addWriteFaultRows(); }
    void vitals()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WorkspaceFixture f(visitWith(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        scriptWriteFault(f.backend, "POST", "/api/visits/V1/triage", fault, json::object{{"id", "T1"}});
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(1);
        // The triage tab rebuilds as each vital changes (its BMI line follows), which moves the focus:
        // set as a paste would until the tab keeps its fields in place.
        f.ws->vitalField(QStringLiteral("temperature"))->setText(QStringLiteral("37.5"));
        // Each field is looked up afresh by name, because a pointer taken before the previous
        // setText could belong to a field the rebuild has replaced.
        f.ws->vitalField(QStringLiteral("pulse"))->setText(QStringLiteral("88"));
        // Changed only after the workspace has opened, otherwise it would load with the triage
        // already saved. The note carries the same 37.5 and 88 that were typed, with the untouched
        // vitals as empty strings, so the read-back matches what was sent.
        if (savedOnReload)
            f.backend.reply("GET", "/api/visits/V1", 200, visitWith(R"({"status": "IN_TRIAGE", "triageNotes": [{"id": "T1",
                "vitalsJson": {"temperature": "37.5", "bloodPressure": "", "pulse": "88", "respiratoryRate": "", "spO2": "",
                               "weight": "", "height": "", "muac": "", "headCircumference": ""}}]})"));
        clickAsUser(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.ws.get()), toldAfterWrite(fault, savedOnReload, QStringLiteral("Triage saved"), QStringLiteral("the triage")),
                                  5000);
        checkSent(f.backend.requestsTo("POST", "/api/visits/V1/triage"), fault);
        if (doneAtFirst(fault, savedOnReload))
            return;
        // What was typed stays; the next press is the same request after an unclear answer.
        QCOMPARE(f.ws->vitalField(QStringLiteral("temperature"))->text(), QStringLiteral("37.5"));
        QCOMPARE(f.ws->vitalField(QStringLiteral("pulse"))->text(), QStringLiteral("88"));
        // A press while the button is still off would be lost, so the test waits for it. The
        // button is also found again for the press instead of being kept from before.
        QTRY_VERIFY(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage"))->isEnabled());
        checkPressedAgain(f.backend, "POST", "/api/visits/V1/triage", f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")), fault,
                          json::object{{"id", "T1"}}, false);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Triage saved"));
    }

    // Vitals typed wrongly are named before anything is sent, and stay as typed.
    void vitalSlipsAreToldBeforeSending_data()
    {
        // Each row breaks a different rule: 1e9 is a number but not a plain one, 72.5 is plain but
        // a pulse must be whole, and 20 digits are plain but too large. The message uses the label
        // on screen, which can differ from the field's key, as pulse is told as Heart Rate.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::newRow("exponent") << "temperature" << "1e9" << "Temperature: enter a plain number such as 12.5.";
        QTest::newRow("negative weight") << "weight" << "-5" << "Weight cannot be negative.";
        QTest::newRow("comma for the point") << "weight" << "12,50" << "Weight: enter a plain number such as 12.5.";
        QTest::newRow("20 digits") << "height" << "12345678901234567890" << "Height is too large.";
        QTest::newRow("half a beat") << "pulse" << "72.5" << "Heart Rate: enter a whole number.";
        QTest::newRow("pressure without a slash") << "bloodPressure" << "120-80"
                                                  << "Blood Pressure: enter it as systolic/diastolic, such as 120/80.";
    }
    void vitalSlipsAreToldBeforeSending()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, told);
        WorkspaceFixture f(visitWith(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        // Answered with success, so a request sent by mistake would be recorded and not be mixed
        // up with a network fault.
        f.backend.reply("POST", "/api/visits/V1/triage", 201, json::object{});
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(1);
        f.ws->vitalField(field)->setText(typed); // see vitals(): the tab rebuilds as it is typed into
        clickAsUser(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")));
        QTRY_COMPARE(lastToast(f.ws.get()), told);
        // Gives a request that should not exist time to arrive; checking at once could pass simply
        // because it was still on its way.
        QTest::qWait(50);
        QVERIFY(f.backend.requestsTo("POST", "/api/visits/V1/triage").isEmpty());
        QCOMPARE(f.ws->vitalField(field)->text(), typed);
    }

    // Vitals whose workspace closes while they are on their way still reach the nurse.
    void vitalsAfterTheWorkspaceClosedAreReported()
    {
        // Declared before the fixture so that it is listening from the start and outlives the
        // workspace.
        FailureLog failures;
        WorkspaceFixture f(visitWith(R"({"status": "IN_TRIAGE", "triageNotes": []})"));
        f.backend.reply("POST", "/api/visits/V1/triage", 201, json::object{}).delay(300);
        f.open(QStringLiteral("NURSE"));
        f.ws->selectTab(1);
        f.ws->vitalField(QStringLiteral("temperature"))->setText(QStringLiteral("37.5"));
        clickAsUser(f.ws->findChild<QPushButton *>(QStringLiteral("saveTriage")));
        // The workspace must close between sending and answering. This waits until the backend has
        // the request, and the 300 ms delay on the reply leaves time to close before the answer.
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/visits/V1/triage").size(), 1);
        // Destroys the workspace while the fixture's api lives on to receive the answer. With no
        // workspace left to show a toast, the message is looked for in the log.
        f.ws.reset();
        QTRY_VERIFY(failures.lines().contains(QStringLiteral("Triage saved")));
    }

    void admission_data() { addWriteFaultRows(); }
    void admission()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WorkspaceFixture f(visitWith(R"({"doctorNotes": [{"assessment": "Pneumonia"}]})"));
        scriptWriteFault(f.backend, "POST", "/api/admissions", fault, parse(R"({"id": "A1", "status": "ADMITTED"})"));
        QDialog *dialog = f.openAdmit();
        QVERIFY(dialog);
        // Differs from the ward's own rate of 50000, so finding 45000 later proves the typed value
        // was kept and not filled in again from the ward.
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("admitRate")), QStringLiteral("45000"));
        // Swapped after the dialog has chosen the bed and before the press; any earlier and there
        // would be no free bed to choose.
        if (savedOnReload)
            f.backend.reply("GET", "/api/beds", 200, parse(kTakenBed));
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.ws.get()),
                                  toldAfterWrite(fault, savedOnReload, QStringLiteral("Patient admitted"), QStringLiteral("the admission")), 5000);
        checkSent(f.backend.requestsTo("POST", "/api/admissions"), fault);
        if (doneAtFirst(fault, savedOnReload)) {
            QTest::qWait(100);
            QVERIFY(!dialogTitled(QStringLiteral("Admit Patient")));
            return;
        }
        QTRY_VERIFY(dialog->isVisible());
        // A failed admission must bring back the chosen bed as well as the typed rate, so that the
        // second press sends the same admission.
        QCOMPARE(shownIn<QComboBox>(dialog, "admitBed")->currentText(), QStringLiteral("M-01"));
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("admitRate"))->text(), QStringLiteral("45000"));
        checkPressedAgain(f.backend, "POST", "/api/admissions", actionOf(dialog), fault, parse(R"({"id": "A1"})"), false);
        QTRY_COMPARE(lastToast(f.ws.get()), QStringLiteral("Patient admitted"));
    }

    // A daily rate that is no plain amount is named and keeps "Confirm Admission" off.
    void dailyRateSlips_data()
    {
        // 1e9 and 0x10 are forms many number parsers accept, yet both are refused as not plain.
        // 0.001 is plain but has three decimals where two are allowed, and -5 fails on its sign
        // alone.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::newRow("exponent") << "1e9" << "Daily Rate: enter a plain number such as 12.5.";
        QTest::newRow("hex") << "0x10" << "Daily Rate: enter a plain number such as 12.5.";
        QTest::newRow("a tenth of a cent") << "0.001" << "Daily Rate: at most 2 decimal places.";
        QTest::newRow("negative") << "-5" << "Daily Rate cannot be negative.";
    }
    void dailyRateSlips()
    {
        QFETCH(QString, typed);
        QFETCH(QString, told);
        WorkspaceFixture f(visitWith(R"({"doctorNotes": [{"assessment": "Pneumonia"}]})"));
        QDialog *dialog = f.openAdmit();
        QVERIFY(dialog);
        // Shows that the button is on with the rate untouched, so its being off at the end is due
        // to the typed rate.
        QVERIFY(actionOf(dialog)->isEnabled());
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("admitRate")), typed);
        // The problem label is expected to be visible, not merely present, and it is waited for
        // before its text is read.
        QTRY_VERIFY(shownIn<QLabel>(dialog, "admitRateProblem"));
        QCOMPARE(shownIn<QLabel>(dialog, "admitRateProblem")->text(), told);
        QVERIFY(!actionOf(dialog)->isEnabled());
        dialog->reject();
    }
};

// Supplies main() with a QApplication, which the widgets and qApp need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(VisitWriteFaults)
#include "tst_visit_write_faults.moc"
