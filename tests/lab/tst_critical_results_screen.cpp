// The critical-result rules screen against the fake backend: what each write sends, the limits
// shown, and open alerts that stay on screen when their reload fails.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "screens/lab/critical_results_screen.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// The rows differ on purpose. L1 is approved and has only a high limit, L2 is unapproved and has
// only a low one, and L3 leaves out isActive. Several tests lean on these ids, so a changed row
// can break more than one of them.
const char *kLimits = R"({"data":[
  {"id":"L1","parameterName":"Potassium","highLimit":6.5,"unit":"mmol/L","approved":true,"reviewerName":"Dr Okot","isActive":true},
  {"id":"L2","parameterName":"Haemoglobin","lowLimit":5,"unit":"g/dL","approved":false,"isActive":true},
  {"id":"L3","parameterName":"Old","lowLimit":1}]})";
// A1 carries a patient and an escalation time, while A2 has neither, so one load shows an alert
// row with its optional labels and one without.
const char *kAlerts = R"({"data":[
  {"id":"A1","parameter":"Potassium","detail":"Potassium 7.1","patientName":"Aisha N","visitCode":"V-3","escalatedAt":"2025-03-01T08:00:00Z"},
  {"id":"A2","parameter":"Glucose"}]})";

// Answers the three reads the screen makes when it loads. Tests call it before they build the
// screen, then add replies for their writes or give a read a new answer.
void script(FakeBackend &backend)
{
    backend.reply("GET", "/api/critical-alerts/limits", 200, parse(kLimits));
    backend.reply("GET", "/api/critical-alerts/settings", 200,
                  parse(R"({"escalationMinutes":15,"imagingApproved":true,"imagingReviewerName":"Dr Okot"})"));
    backend.reply("GET", "/api/critical-alerts", 200, parse(kAlerts));
}

// The shown button of that name, when it can be pressed.
bool ready(QWidget *screen, const QString &name)
{
    // The lookup can come back null while a row is not on screen, so the pointer is checked first.
    // That lets QTRY_VERIFY poll this function until the button exists and is enabled.
    QPushButton *button = shownIn<QPushButton>(screen, name);
    return button && button->isEnabled();
}

} // namespace

// Each slot builds its own backend, client and screen, so no state passes between them. The screen
// is declared last and so destroyed first, while the client it points to is still alive.
class TestCriticalResultsScreen : public QObject
{
    Q_OBJECT

private slots:
    // Checks how loaded rows turn into text and labels: which limits are listed, how a one-sided
    // limit reads, and which optional labels an alert gets.
    void limitsAndAlertsAsShown()
    {
        FakeBackend backend;
        script(backend);
        auto api = backend.makeApi();
        CriticalResultsScreen screen(api.get());
        screen.show();
        // Waiting for L1 shows that the limits have arrived. Before that, the check that L3 is
        // absent would pass on an empty screen.
        QTRY_VERIFY(shownIn<QWidget>(&screen, "limit:L1"));
        QVERIFY(!shownIn<QWidget>(&screen, "limit:L3")); // isActive missing: not listed
        // L1 has no low limit, so the text holds only the high part, with the space in front of it
        // kept.
        QCOMPARE(shownIn<QWidget>(&screen, "limit:L1")->findChild<QLabel *>("limitText")->text(), QStringLiteral(" high > 6.5 mmol/L"));
        QCOMPARE(shownIn<QWidget>(&screen, "limit:L1")->findChild<QLabel *>("approval")->text(), QStringLiteral("Active · approved by Dr Okot"));
        QCOMPARE(shownIn<QWidget>(&screen, "limit:L2")->findChild<QLabel *>("approval")->text(), QStringLiteral("Not active, needs approval"));
        QVERIFY(shownIn<QWidget>(&screen, "alert:A1")->findChild<QLabel *>("escalated"));
        // A2 came without a patientName, and the screen then creates no patient label at all
        // rather than an empty one.
        QVERIFY(!shownIn<QWidget>(&screen, "alert:A2")->findChild<QLabel *>("alertPatient"));
        QVERIFY(shownIn<QWidget>(&screen, "escalation"));
        // Pictures are taken only when the variable names a folder. The style sheet is set on the
        // whole application, so it stays in force for the tests that run after this one.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            screen.resize(1100, 1000);
            QTest::qWait(200);
            screen.grab().save(dir + QStringLiteral("/critical-results.png"));
        }
    }

    // Plays back recorded answers and works out the expected rows from the same recordings, so new
    // recordings need no edits here as long as they still hold limits and alerts.
    void theRecordedRulesAndAlertsAsShown()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/critical-alerts/limits", "lab-critical-limits");
        backend.replyRecorded("GET", "/api/critical-alerts/settings", "lab-critical-settings");
        backend.replyRecorded("GET", "/api/critical-alerts", "lab-critical-alerts");
        auto api = backend.makeApi();
        CriticalResultsScreen screen(api.get());
        screen.show();
        const Records limits = recorded::list("lab-critical-limits");
        const Records alerts = recorded::list("lab-critical-alerts");
        // With an empty recording the loops below would check nothing and the test would still
        // pass.
        QVERIFY(!limits.empty() && !alerts.empty());
        for (const json::object &limit : limits) {
            const J l(limit);
            const QString name = QStringLiteral("limit:") + l["id"].str();
            // Only active limits get a row, so an inactive one is passed over instead of being
            // waited for until the timeout.
            if (!l["isActive"].flag())
                continue;
            QTRY_VERIFY2(shownIn<QWidget>(&screen, name), qPrintable(name));
            QCOMPARE(shownIn<QWidget>(&screen, name)->findChild<QLabel *>("approval")->text(),
                     l["approved"].flag() ? QStringLiteral("Active · approved by ") + l["reviewerName"].str()
                                          : QStringLiteral("Not active, needs approval"));
        }
        for (const json::object &alert : alerts) {
            const J a(alert);
            const QString name = QStringLiteral("alert:") + a["id"].str();
            QTRY_VERIFY2(shownIn<QWidget>(&screen, name), qPrintable(name));
            // findChild gives null when there is no such label, so the bool says whether the mark
            // is there, and it must agree with whether the record has an escalatedAt.
            QCOMPARE(bool(shownIn<QWidget>(&screen, name)->findChild<QLabel *>("escalated")), a["escalatedAt"].has());
            QVERIFY(shownIn<QWidget>(&screen, name)->findChild<QLabel *>("alertPatient"));
        }
    }

    // Presses five write buttons in turn and compares each request body as exact text, so key
    // order and the type of each value count as well as the content.
    void writesSendWhatWasTyped()
    {
        FakeBackend backend;
        script(backend);
        backend.reply("POST", "/api/critical-alerts/limits", 201, json::object());
        backend.reply("PUT", "/api/critical-alerts/settings", 200, json::object());
        backend.reply("POST", "/api/critical-alerts/settings/imaging-approval", 200, json::object());
        backend.reply("POST", "/api/critical-alerts/limits/L2/approve", 200, json::object());
        backend.reply("POST", "/api/critical-alerts/A1/acknowledge", 200, json::object());
        auto api = backend.makeApi();
        CriticalResultsScreen screen(api.get());
        screen.show();
        QTRY_VERIFY(shownIn<QWidget>(&screen, "limit:L1"));

        shownIn<TextField>(&screen, "newParameter")->setText(QStringLiteral("Potassium"));
        shownIn<TextField>(&screen, "newHigh")->setText(QStringLiteral("6.5"));
        // Empties the request log so that the load's own GET is not counted below. The scripted
        // replies stay, as the POST that follows is still answered.
        backend.clear();
        shownIn<QPushButton>(&screen, "saveLimit")->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/critical-alerts/limits").size(), 1);
        // Boxes left blank are sent as empty strings, and the high limit goes out as the text 6.5,
        // not as a number.
        QCOMPARE(backend.requestsTo("POST", "/api/critical-alerts/limits").first().jsonText(),
                 QStringLiteral(R"({"parameterName":"Potassium","unit":"","lowLimit":"","highLimit":"6.5"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Limit saved, waiting for reviewer approval"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/critical-alerts/limits").size(), 1); // reloaded
        // A successful save also empties the form, ready for the next limit.
        QCOMPARE(shownIn<TextField>(&screen, "newParameter")->text(), QString());

        // Each press waits, as a user must, for the write before it to end: until then the
        // screen's write buttons are disabled.
        QTRY_VERIFY(ready(&screen, "saveMinutes"));
        shownIn<QPushButton>(&screen, "saveMinutes")->click();
        QTRY_COMPARE(backend.requestsTo("PUT", "/api/critical-alerts/settings").size(), 1);
        // Nothing is typed into the minutes before this press, and the body carries 0, not the 15
        // from the settings answer.
        QCOMPARE(backend.requestsTo("PUT", "/api/critical-alerts/settings").first().jsonText(), QStringLiteral(R"({"escalationMinutes":0})"));

        QTRY_VERIFY(ready(&screen, "imagingOff"));
        // The scripted settings have imaging approved, so this is the press that withdraws it.
        shownIn<QPushButton>(&screen, "imagingOff")->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/critical-alerts/settings/imaging-approval").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/critical-alerts/settings/imaging-approval").first().jsonText(),
                 QStringLiteral(R"({"approved":false})"));

        // L2 is the limit still waiting for approval. Its reviewer box and button carry the
        // limit's id in their names, and the blank reason is still sent.
        shownIn<TextField>(&screen, "reviewer:L2")->setText(QStringLiteral("Dr Auma"));
        QTRY_VERIFY(ready(&screen, "approve:L2"));
        shownIn<QPushButton>(&screen, "approve:L2")->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/critical-alerts/limits/L2/approve").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/critical-alerts/limits/L2/approve").first().jsonText(),
                 QStringLiteral(R"({"reviewerName":"Dr Auma","reason":""})"));

        shownIn<TextField>(&screen, "note:A1")->setText(QStringLiteral("Called the ward"));
        QTRY_VERIFY(ready(&screen, "acknowledge:A1"));
        shownIn<QPushButton>(&screen, "acknowledge:A1")->click();
        QTRY_COMPARE(backend.requestsTo("POST", "/api/critical-alerts/A1/acknowledge").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/critical-alerts/A1/acknowledge").first().jsonText(),
                 QStringLiteral(R"({"note":"Called the ward"})"));
    }

    // A double click on a write sends it once: two limits saved for one press would each need
    // their own reviewer approval.
    void doubleClickSendsOneWrite()
    {
        FakeBackend backend;
        script(backend);
        // The delay holds the first write open for 100 ms, so the second press falls while it is
        // still under way.
        backend.reply("POST", "/api/critical-alerts/limits", 201, json::object()).delay(100);
        auto api = backend.makeApi();
        CriticalResultsScreen screen(api.get());
        screen.show();
        QTRY_VERIFY(shownIn<QWidget>(&screen, "limit:L1"));

        shownIn<TextField>(&screen, "newParameter")->setText(QStringLiteral("Sodium"));
        backend.clear();
        QPushButton *save = shownIn<QPushButton>(&screen, "saveLimit");
        // Both clicks run before control returns to the event loop, so the second can be stopped
        // only by something the first click did at once, not by the answer.
        save->click();
        save->click();
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Limit saved, waiting for reviewer approval"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/critical-alerts/limits").size(), 1); // the reload after it
        // Counted after the toast and the reload, when a second POST would already be in the log.
        QCOMPARE(backend.requestsTo("POST", "/api/critical-alerts/limits").size(), 1);
    }

    // Goes through two reloads: one where the alerts fail, and one where the alerts recover but
    // the settings fail.
    void openAlertsStayWhenTheirReloadFails()
    {
        FakeBackend backend;
        script(backend);
        auto api = backend.makeApi();
        CriticalResultsScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.alerts().size(), size_t(2));
        shownIn<TextField>(&screen, "note:A2")->setText(QStringLiteral("half typed"));

        // A reply given again for the same method and path takes the place of the one from
        // script().
        backend.reply("GET", "/api/critical-alerts", 503, parse(R"({"message":"Service unavailable"})"));
        backend.clear();
        screen.reload();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/critical-alerts").size(), 1);
        // The request is logged before its answer has been handled, so the error text needs a wait
        // of its own.
        QTRY_VERIFY(shownIn<QLabel>(&screen, "loadError") && !shownIn<QLabel>(&screen, "loadError")->text().isEmpty());
        // The message is the screen's own words followed by the message field of the 503 body.
        QCOMPARE(shownIn<QLabel>(&screen, "loadError")->text(), QStringLiteral("Open alerts could not be loaded: Service unavailable"));
        QCOMPARE(screen.alerts().size(), size_t(2));
        QVERIFY(shownIn<QWidget>(&screen, "alert:A1"));
        QCOMPARE(shownIn<TextField>(&screen, "note:A2")->text(), QStringLiteral("half typed")); // kept across reloads

        // The settings failing leaves their boxes out; limits still show.
        backend.reply("GET", "/api/critical-alerts/settings", 500, parse(R"({"message":"x"})"));
        backend.reply("GET", "/api/critical-alerts", 200, parse(kAlerts));
        screen.reload();
        QTRY_VERIFY(!shownIn<QWidget>(&screen, "escalation"));
        QVERIFY(shownIn<QWidget>(&screen, "limit:L1"));
        // The error goes once the alerts load again, even though the settings failed in this same
        // reload.
        QTRY_VERIFY(!shownIn<QLabel>(&screen, "loadError"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include below is there because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestCriticalResultsScreen)
#include "tst_critical_results_screen.moc"
