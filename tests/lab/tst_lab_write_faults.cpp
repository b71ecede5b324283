// Completing a laboratory order when the network or the backend fails as real ones do: what the
// backend received and under which request keys, what the technician is told, and what stays
// typed. A completion whose answer did not arrive is checked by reading the orders again.
#include "kit/kit_style.h"
#include "screens/lab/lab_screen.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// Same order as kCompleted except for the status. Its single test carries the code GLU, which
// equals the serviceCode in kCatalogue, and its position in testsJson gives the field name
// "field:result:0".
const char *kOrders = R"({"data":[
  {"id":"O9","status":"SAMPLE_COLLECTED","createdAt":"2025-03-01T07:00:00Z","visitId":"V1",
   "patient":{"firstName":"Grace","lastName":"Namusoke","patientCode":"PT-1"},
   "testsJson":[{"testName":"Fasting Blood Glucose","code":"GLU"}],"visit":{"visitType":"OPD"}}]})";
// Stands for the backend's state when a write landed but its answer did not: a reload then finds
// O9 COMPLETED instead of SAMPLE_COLLECTED.
const char *kCompleted = R"({"data":[
  {"id":"O9","status":"COMPLETED","createdAt":"2025-03-01T07:00:00Z","visitId":"V1",
   "patient":{"firstName":"Grace","lastName":"Namusoke","patientCode":"PT-1"},
   "testsJson":[{"testName":"Fasting Blood Glucose","code":"GLU"}],"visit":{"visitType":"OPD"}}]})";
const char *kCatalogue = R"({"data":[
  {"serviceCode":"GLU","name":"Fasting Blood Glucose","category":"Laboratory","resultDataType":"decimal",
   "normalRange":"3.9-5.6","unitMeasure":"mmol/L"}]})";
const QString kResults = QStringLiteral("/api/lab-orders/O9/results");

// Members are destroyed in reverse order: the screen, which holds a raw pointer to the api, goes
// first, then the api, then the backend. Reordering them would leave the screen with a dangling
// pointer during teardown.
struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<LabScreen> screen;
    // Replies and timeouts are set before the screen exists, so its first loads already find an
    // answer and run under the short limits.
    Fixture()
    {
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.reply("GET", "/api/service-catalog", 200, parse(kCatalogue));
        backend.reply("GET", "/api/lab-panels", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/lab-orders", 200, parse(kOrders));
        api = backend.makeApi();
        api->setHeadTimeouts(kShortLimit, kShortLimit);
        api->setReplyTimeouts(kShortLimit, kShortLimit);
        screen = std::make_unique<LabScreen>(api.get());
        screen->show();
    }
    // Opens the result entry of O9 and types the glucose.
    QDialog *enter(const QString &glucose)
    {
        // Both lists must have arrived before the dialog is opened: front() on an empty vector is
        // undefined. On a timeout the null return makes the caller's QVERIFY(dialog) fail there,
        // before the dialog is used.
        if (!QTest::qWaitFor([&] { return !screen->orders().empty() && !screen->catalogue().empty(); }))
            return nullptr;
        screen->advance(screen->orders().front());
        QDialog *dialog = waitForDialog(QStringLiteral("Enter Lab Results"));
        if (!dialog)
            return nullptr;
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("field:result:0")), glucose);
        return dialog;
    }
};


// Binds this screen's success text and its noun for the written thing to the shared wording, so
// that completion() compares one expected toast per fault row.
QString toldAfter(WriteFault fault, bool savedOnReload)
{
    return toldAfterWrite(fault, savedOnReload, QStringLiteral("Order completed — results saved"), QStringLiteral("the result"));
}

} // namespace

// Each test builds its own Fixture, scripts the POST to kResults, opens the entry of O9 through
// enter(), and then judges three things: the requests the backend logged, the last toast, and the
// dialog's state. The reply must be scripted before the button is pressed.
class LabWriteFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Supplies the rows whose fault and savedOnReload columns completion() fetches; both names
    // must match.
    void completion_data() { addWriteFaultRows(); }
    void completion()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        scriptWriteFault(f.backend, "POST", kResults, fault, json::object{});
        QDialog *dialog = f.enter(QStringLiteral("9.4"));
        QVERIFY(dialog);
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        // Swapped in only once the dialog is open. Scripted earlier, the first load would already
        // show O9 as COMPLETED and there would be no collected sample to enter a result for.
        if (savedOnReload)
            f.backend.reply("GET", "/api/lab-orders", 200, parse(kCompleted));
        clickAsUser(actionOf(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.screen.get()), toldAfter(fault, savedOnReload), 5000);
        const auto sent = f.backend.requestsTo("POST", kResults);
        // One click gives two requests only for DropThenAnswer, where the dropped request is sent
        // again without the user. Both must carry one key, so the next check expects a single
        // distinct key in every row.
        QCOMPARE(sent.size(), fault == WriteFault::DropThenAnswer ? 2 : 1);
        QCOMPARE(distinctKeys(sent), 1);
        QCOMPARE(J(*sent.first().jsonBody)["resultJson"].at(0)["result"].str(), QStringLiteral("9.4"));
        // The settled cases: the resend was answered, or the reload showed the order completed.
        // The dialog must be gone and there is nothing to retry, so the row ends here.
        if (fault == WriteFault::DropThenAnswer || (uncertain(fault) && savedOnReload)) {
            QTest::qWait(100);
            QVERIFY(!dialogTitled(QStringLiteral("Enter Lab Results")));
            return;
        }
        // The same dialog again with the result typed; after an unclear answer the retry is the
        // same request, so a completed order cannot get a second result record.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("field:result:0"))->text(), QStringLiteral("9.4"));
        // Replaces the scripted fault, so the second press is answered normally.
        f.backend.reply("POST", kResults, 200, json::object{});
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        clickAsUser(actionOf(dialog));
        // The total is the faulted request plus this retry. DropThenAnswer, which already had two,
        // returned above.
        QTRY_COMPARE(f.backend.requestsTo("POST", kResults).size(), 2);
        const auto both = f.backend.requestsTo("POST", kResults);
        QCOMPARE(both.at(1).jsonText(), both.at(0).jsonText());
        // The body is the same both times, but the key is reused only when the first outcome was
        // unclear. After a definite failure the retry must carry a new key, so equality has to
        // match uncertain(fault) in both directions.
        QCOMPARE(keysOf(both).at(1) == keysOf(both).at(0), uncertain(fault));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Order completed — results saved"));
    }

    // Two presses of "Complete Order" before the dialog goes make one completion.
    void doublePressCompletesOnce()
    {
        Fixture f;
        // The delay keeps the first completion unanswered while the second press comes in.
        f.backend.reply("POST", kResults, 200, json::object{}).delay(300);
        QDialog *dialog = f.enter(QStringLiteral("9.4"));
        QVERIFY(dialog);
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        // click() runs synchronously, so no event is processed between the two presses. Whatever
        // blocks the second one must be in place before the first handler returns.
        actionOf(dialog)->click();
        actionOf(dialog)->click();
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Order completed — results saved"));
        // The toast proves only that one completion finished; the pause gives a stray second POST
        // time to show up in the log.
        QTest::qWait(100);
        QCOMPARE(f.backend.requestsTo("POST", kResults).size(), 1);
    }

    // A completion whose screen is closed on the way still reaches the technician.
    void anOutcomeAfterTheScreenClosedIsReported()
    {
        // Declared before the fixture so that it exists before the screen does and outlives it.
        FailureLog failures;
        Fixture f;
        f.backend.reply("POST", kResults, 200, json::object{}).delay(300);
        QDialog *dialog = f.enter(QStringLiteral("9.4"));
        QVERIFY(dialog);
        QTRY_VERIFY(actionOf(dialog)->isEnabled());
        clickAsUser(actionOf(dialog));
        // The screen may go only after the request has reached the backend; the 300 ms delay then
        // leaves the answer outstanding. The api and the backend stay alive in the fixture to
        // deliver it.
        QTRY_COMPARE(f.backend.requestsTo("POST", kResults).size(), 1);
        f.screen.reset();
        QTRY_VERIFY(failures.lines().contains(QStringLiteral("Order completed — results saved")));
    }

    // A numeric result that is no plain number is named, and the order cannot be completed with it.
    void numericSlips_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        // A general number parser would accept 1e9, so this row pins that the exponent form is
        // refused as typed.
        QTest::newRow("exponent") << "1e9" << "Fasting Blood Glucose: enter a plain number such as 12.5.";
        QTest::newRow("negative") << "-5" << "Fasting Blood Glucose cannot be negative.";
        // The comma is neither read as a decimal point (12.5) nor dropped as a separator (1250).
        QTest::newRow("comma for the point") << "12,50" << "Fasting Blood Glucose: enter a plain number such as 12.5.";
        QTest::newRow("20 digits") << "12345678901234567890" << "Fasting Blood Glucose is too large.";
    }
    void numericSlips()
    {
        QFETCH(QString, typed);
        QFETCH(QString, told);
        Fixture f;
        QDialog *dialog = f.enter(typed);
        QVERIFY(dialog);
        // Typing alone must bring up the problem label; nothing has been pressed yet.
        QTRY_VERIFY(shownIn<QLabel>(dialog, "resultProblem"));
        QCOMPARE(shownIn<QLabel>(dialog, "resultProblem")->text(), told);
        QVERIFY(!actionOf(dialog)->isEnabled());
        // The row's own save button is a second way to submit. It must answer with the same text
        // as a toast, and the log must still hold no POST.
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("save:0")));
        QTRY_COMPARE(lastToast(f.screen.get()), told);
        QVERIFY(f.backend.requestsTo("POST", kResults).isEmpty());
        dialog->reject();
    }
};

QTEST_MAIN(LabWriteFaults)
#include "tst_lab_write_faults.moc"
