// A ward admission when the network or the backend fails as real ones do: what the backend
// received and under which request keys, what the user is told, what stays chosen in the dialog for
// a second try, and the outcome told after the ward office was closed.
#include "kit/kit_style.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// Two answers to the same beds request. The first lets the dialog offer B1; the second is the
// state after a saved admission, with P1 in that bed.
const char *kFreeBed = R"([{"id":"b1","bedNumber":"B1","status":"AVAILABLE"}])";
const char *kTakenBed = R"([{"id":"b1","bedNumber":"B1","status":"OCCUPIED","patientId":"P1"}])";

// Each test builds its own Fixture, so scripted replies and recorded requests start fresh. The
// data is minimal: one site, one ward, one bed and one patient. Tests script the POST only after
// fill() returns, which leaves the loading and choosing steps undisturbed by the fault.
struct Fixture : WriteFaultFixture<InpatientScreen>
{
    Fixture()
    {
        // Every GET reply is in place before open(), so that requests made from the opening of the
        // screen onwards find their answer.
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1","name":"Main"}]})"));
        backend.reply("GET", "/api/wards", 200, parse(R"([{"id":"W1","name":"Ward A","wardType":"GENERAL","dailyRate":50000,"totalBeds":1}])"));
        backend.reply("GET", "/api/admissions", 200, parse("[]"));
        backend.reply("GET", "/api/inpatients/dashboard", 200, parse("{}"));
        backend.reply("GET", "/api/patients", 200, parse(R"({"data":[{"id":"P1","firstName":"Grace","lastName":"Nakato","patientCode":"MH-1"}]})"));
        backend.reply("GET", "/api/patients/P1/active-visit", 200, parse(R"({"id":null})"));
        backend.reply("GET", "/api/wards/W1/beds", 200, parse(kFreeBed));
        open(1100, QStringLiteral("S1"), QStringLiteral("NURSE"));
    }

    // Opens "Admit Patient" and chooses the patient, the ward, the bed and a daily rate.
    QDialog *fill()
    {
        // The press waits until the backend has received the wards request. Here and below, a step
        // that times out returns nullptr, and the caller's QVERIFY(dialog) then ends the test
        // instead of going on with a half-filled form.
        if (!QTest::qWaitFor([&] { return !backend.requestsTo("GET", "/api/wards").isEmpty(); }))
            return nullptr;
        clickAsUser(shown<QPushButton>(screen.get(), QStringLiteral("admitPatient")));
        QDialog *dialog = waitForDialog(QStringLiteral("Admit Patient"));
        if (!dialog)
            return nullptr;
        typeAsUser(shown(dialog, QStringLiteral("admitSearch")), QStringLiteral("Gr"));
        if (!pickOffer(dialog->findChild<SearchBox *>(QStringLiteral("admitPicker")), QStringLiteral("Gr")))
            return nullptr;
        shown<QComboBox>(dialog, QStringLiteral("admitWard"))->setCurrentIndex(1);
        // The beds arrive only after a ward is chosen. The count of 2 is one leading entry plus
        // B1, the single bed in kFreeBed; before that, index 1 would not exist to be selected. The
        // combo box is looked up again on each poll and may be null.
        if (!QTest::qWaitFor([&] {
                auto *bed = shown<QComboBox>(dialog, QStringLiteral("admitBed"));
                return bed && bed->count() == 2;
            }))
            return nullptr;
        shown<QComboBox>(dialog, QStringLiteral("admitBed"))->setCurrentIndex(1);
        // 45000 differs from the ward's dailyRate of 50000, so the later check can tell a rate the
        // user typed from one filled in again from the ward.
        replaceAsUser(shown(dialog, QStringLiteral("admitRate")), QStringLiteral("45000"));
        return dialog;
    }
};

} // namespace

class InpatientWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void admission_data() { addWriteFaultRowsWithSavedTimeout(); }
    // Each row pairs a fault with whether a reload shows the admission as saved. The first press
    // is checked for its toast, its request and the dialog; rows not done by then go on to a
    // second press.
    void admission()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptWriteFault(f.backend, "POST", "/api/admissions", fault, parse(R"({"id":"A1","status":"ADMITTED"})"));
        // Replaces the free-bed reply before the press, so that a reload after the failed write
        // finds B1 occupied by P1 and the admission can be recognised as saved.
        if (savedOnReload)
            f.backend.reply("GET", "/api/wards/W1/beds", 200, parse(kTakenBed));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Admit Patient")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()),
                                  toldAfterWrite(fault, savedOnReload, QStringLiteral("Patient admitted"), QStringLiteral("the admission")), 5000);
        checkSentOnce(f.backend, "POST", "/api/admissions", fault);
        checkDialogAfterFirstPress(doneAtFirst(fault, savedOnReload), dialog, QStringLiteral("Admit Patient"));
        // A failed comparison inside a helper returns only from that helper, so
        // currentTestFailed() is needed to stop here as well.
        if (doneAtFirst(fault, savedOnReload) || QTest::currentTestFailed())
            return;
        // Read before the second press, so the bed and the rate are what the failed attempt left
        // behind.
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("admitBed"))->currentText(), QStringLiteral("Bed B1"));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("admitRate"))->text(), QStringLiteral("45000"));
        checkPressedAgain(f.backend, "POST", "/api/admissions", buttonWithText(dialog, QStringLiteral("Admit Patient")), fault,
                          parse(R"({"id":"A1"})"));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Patient admitted"));
    }

    // A double press of the dialog's "Admit Patient" sends one admission.
    void doublePressAdmitsOnce()
    {
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        // The toast is passed as a lambda because its text has to be read after the presses, not
        // while the arguments are evaluated.
        checkDoublePressSendsOnce(f.backend, "POST", "/api/admissions", buttonWithText(dialog, QStringLiteral("Admit Patient")),
                                  parse(R"({"id":"A1"})"), [&f] { return lastToast(f.screen.get()); }, QStringLiteral("Patient admitted"));
    }

    // The ward office closed while the admission was on its way: a refusal is told as one, never
    // as "Patient admitted".
    void afterTheOfficeClosed_data() { addScreenClosedRows(); }
    void afterTheOfficeClosed()
    {
        QFETCH(bool, saved);
        Fixture f;
        QDialog *dialog = f.fill();
        QVERIFY(dialog);
        scriptLateAnswer(f.backend, "POST", "/api/admissions", saved, parse(R"({"id":"A1"})"));
        // Resetting the screen destroys it and leaves f.screen null, so the outcome cannot be read
        // through lastToast(f.screen.get()) as in the other tests. The expected text is worked out
        // from the saved column instead.
        pressThenClose(f.backend, "POST", "/api/admissions", buttonWithText(dialog, QStringLiteral("Admit Patient")),
                       [&f] { f.screen.reset(); }, toldAfterClosing(saved, QStringLiteral("Patient admitted")));
    }
};

QTEST_MAIN(InpatientWriteFaults)
#include "tst_inpatient_write_faults.moc"
