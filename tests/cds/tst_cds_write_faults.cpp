// The writes of the clinicians' and the quality staff's pages, each against every fault a write
// meets on its way: sent once under one request key, the user told what happened, and a press
// again after an answer that did not arrive sent under the same key, so the backend does it once.
// The gap rule a medical director adds also comes back in its dialog as typed.
#include "cds_fixture.h"
#include "cds_write_paths.h"
#include "screens/cds/ai_assist_screen.h"
#include "screens/cds/cds_feedback_screen.h"
#include "screens/cds/cds_screen.h"
#include "support/kit_screen.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>

using namespace cdstest;

namespace {

// Serves both as the backend's scripted answer and as the saved reply handed to the fault helper,
// so the two cannot drift apart.
const char *kAnalysis = R"({"mode":"DIFFERENTIAL","points":["Malaria"]})";

// The decision-support page with visit V1's context loaded and a question typed on "Analyse".
void openOnAQuestion(WriteFaultFixture<CdsScreen> &f)
{
    f.backend.reply("GET", "/api/sites", 200, j(R"([{"id":"S1"}])"));
    f.backend.reply("GET", "/api/visits", 200, j(R"([{"id":"V1","patientName":"Amina Nakato","status":"IN_CONSULT"}])"));
    f.backend.reply("GET", "/api/cds/visits/V1/context", 200, j(R"({"visit":{"id":"V1"}})"));
    // The reads are scripted before open(), because opening starts the first load. The write under
    // test is scripted by the caller, also beforehand, and stays unused until a button is pressed.
    f.open(1200);
    QSignalSpy loaded(f.screen.get(), &CdsScreen::loaded);
    QVERIFY(loaded.wait());
    // The context must have arrived before the question is typed: until a visit's context is
    // loaded the question field is hidden.
    QSignalSpy shown(f.screen.get(), &CdsScreen::contextLoaded);
    clickRow(f.screen->findChild<RecordsTable *>(QStringLiteral("visits")), 0);
    QVERIFY(shown.wait());
    clickTab(f.screen.get(), 2);
    typeAsUser(f.screen->findChild<TextField *>(QStringLiteral("question"))->textEdit(), QStringLiteral("What should I rule out?"));
}

// Clicks the button once it is free again (a guard holds it while its write runs).
void pressWhenFree(QPushButton *button)
{
    // Qt ignores a click on a disabled button, so without this wait the second press of a fault
    // run could be lost and the test would count one request too few.
    QTRY_VERIFY(button->isEnabled());
    clickAsUser(button);
}

} // namespace

// Each test scripts one fault on one write route, opens its page and walks to the button that
// sends the write. It then hands pressThroughFault the route, a way to press, a way to read the
// last toast and the text that means success. Writes whose outcome can be seen in a list also swap
// that list's reply after the first load, so a read after the write finds it either saved or not.
// Adding a gap rule works through a dialog instead and does its own pressing and checking.
class TestCdsWriteFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the test of the same name and runs that test once for each row, each
    // time with a fresh fixture.
    void runningAnAnalysis_data() { addWriteFaultRows(); }
    void runningAnAnalysis()
    {
        QFETCH(WriteFault, fault);
        WriteFaultFixture<CdsScreen> f;
        scriptWriteFault(f.backend, "POST", "/api/cds/visits/V1/analyze", fault, j(kAnalysis));
        openOnAQuestion(f);
        QPushButton *run = f.screen->findChild<QPushButton *>(QStringLiteral("runAnalysis"));
        // press and told are callables because the helper needs them more than once: a fault can
        // lead to a second press, and the toast has to be read at the moment of each check.
        pressThroughFault({.backend = &f.backend, .method = "POST", .path = "/api/cds/visits/V1/analyze", .saved = j(kAnalysis),
                           .press = [run] { pressWhenFree(run); }, .told = [&] { return lastToast(f.screen.get()); },
                           .success = QStringLiteral("Analysis ready")},
                          fault, kListReloaded, false);
        // A failed check inside the helper returns from the helper only. Without this test the
        // function would go on and add a second, misleading failure about the result box.
        if (QTest::currentTestFailed())
            return;
        // The answer shows once it came, whichever press brought it.
        QTRY_VERIFY(f.screen->findChild<QWidget *>(QStringLiteral("result"))->isVisible());
    }

    void ratingAnAnalysis_data() { addWriteFaultRows(); }
    // Only the feedback route carries the fault. The analysis is answered normally, because the
    // rating buttons are not shown until there is a result to rate.
    void ratingAnAnalysis()
    {
        QFETCH(WriteFault, fault);
        WriteFaultFixture<CdsScreen> f;
        f.backend.reply("POST", "/api/cds/visits/V1/analyze", 200, j(kAnalysis));
        scriptWriteFault(f.backend, "POST", "/api/cds/feedback", fault, j(R"({"id":"F1"})"));
        openOnAQuestion(f);
        // The analysis is awaited before the button is looked up, since shownButton finds only
        // what is visible.
        QSignalSpy ended(f.screen.get(), &CdsScreen::analysisEnded);
        clickAsUser(f.screen->findChild<QPushButton *>(QStringLiteral("runAnalysis")));
        QVERIFY(ended.wait());
        QPushButton *helpful = shownButton(f.screen.get(), QStringLiteral("Helpful"));
        QVERIFY(helpful);
        // The label is fetched before the fault but read after it. The success toast and this note
        // have the same words, so both are checked separately.
        QLabel *note = f.screen->findChild<QLabel *>(QStringLiteral("feedbackNote"));
        pressThroughFault({.backend = &f.backend, .method = "POST", .path = "/api/cds/feedback", .saved = j(R"({"id":"F1"})"),
                           .press = [helpful] { pressWhenFree(helpful); }, .told = [&] { return lastToast(f.screen.get()); },
                           .success = QStringLiteral("Feedback sent")},
                          fault, kListReloaded, false);
        if (QTest::currentTestFailed())
            return;
        // The note under the answer says so only once the rating was taken.
        QTRY_COMPARE(note->text(), QStringLiteral("Feedback sent"));
        QVERIFY(note->isVisible());
    }

    // Summary, draft reply and clinical assist, each through every fault.
    void askingTheAssistant_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("success");
        QTest::addColumn<WriteFault>("fault");
        // The button column holds object names, while the success column holds the toast expected
        // once the answer has arrived.
        const struct { const char *button, *path, *success; } asks[] = {
            {"summarize", "/api/ai/summarize", "Summary ready"},
            {"draftReply", "/api/ai/draft-reply", "Draft ready"},
            {"analyse", "/api/ai/clinical-assist", "Assessment ready"},
        };
        // The faults are listed here because each row must fill all four columns, button and path
        // included. Three buttons and five faults make fifteen rows, named for example "summarize,
        // 500". A fault added to the shared rows does not appear here by itself.
        const struct { const char *name; WriteFault fault; } faults[] = {
            {"500", WriteFault::ServerError}, {"close after read, resend accepted", WriteFault::DropThenAnswer},
            {"cut body", WriteFault::CutBody}, {"no reply in time", WriteFault::NoReply}, {"2xx not JSON", WriteFault::NotJson},
        };
        for (const auto &a : asks)
            for (const auto &f : faults)
                QTest::addRow("%s, %s", a.button, f.name) << QString::fromLatin1(a.button) << QString::fromLatin1(a.path)
                                                          << QString::fromLatin1(a.success) << f.fault;
    }
    // Every row opens the thread and types the symptoms, whichever button it is about to press, so
    // the set-up needs no branches. None of these answers is checked against a list afterwards,
    // which is why false is passed as the last argument.
    void askingTheAssistant()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QString, success);
        QFETCH(WriteFault, fault);
        WriteFaultFixture<AiAssistScreen> f;
        f.backend.reply("GET", "/api/ai/threads", 200, j(R"({"data":[{"id":"T1","subject":"Discharge questions"}]})"));
        f.backend.reply("GET", "/api/escalations", 200, j(R"({"data":[]})"));
        f.backend.reply("GET", "/api/ai/threads/T1/messages", 200, j(R"({"data":[{"sender":"patient","content":"Can I go home?"}]})"));
        // One answer carries the fields for all three buttons, so the same script fits whichever
        // path the row names.
        const json::value answer = j(R"({"summary":"Wants to go home.","draft":"Not yet.","assessment":"Rest"})");
        scriptWriteFault(f.backend, "POST", path, fault, answer);
        f.open(1200);
        QSignalSpy loaded(f.screen.get(), &AiAssistScreen::loaded);
        QVERIFY(loaded.wait());
        // The messages are awaited so that the thread is fully open before a button that works on
        // it is pressed.
        QSignalSpy opened(f.screen.get(), &AiAssistScreen::messagesLoaded);
        clickRow(f.screen->findChild<RecordsTable *>(QStringLiteral("threads")), 0);
        QVERIFY(opened.wait());
        typeAsUser(f.screen->findChild<TextField *>(QStringLiteral("symptoms"))->textEdit(), QStringLiteral("Fever for three days"));
        QPushButton *ask = f.screen->findChild<QPushButton *>(button);
        pressThroughFault({.backend = &f.backend, .method = "POST", .path = path, .saved = answer,
                           .press = [ask] { pressWhenFree(ask); }, .told = [&] { return lastToast(f.screen.get()); },
                           .success = success},
                          fault, kListReloaded, false);
    }

    // The escalation's new status: an unclear answer is checked against the escalation list.
    void resolvingAnEscalation_data() { addWriteFaultRowsWithSavedTimeout(); }
    // Each row has two parts: the fault on the PATCH, and whether the backend had saved the change
    // all the same. The second part decides what the list shows when it is read again, and with it
    // what the user should be told.
    void resolvingAnEscalation()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<AiAssistScreen> f;
        f.backend.reply("GET", "/api/ai/threads", 200, j(R"({"data":[]})"));
        f.backend.reply("GET", "/api/escalations", 200, j(R"({"data":[{"id":"E1","reason":"Chest pain reported","status":"OPEN"}]})"));
        scriptWriteFault(f.backend, "PATCH", "/api/escalations/E1", fault, j(R"({"id":"E1","status":"RESOLVED"})"));
        f.open(1200);
        // The first load must finish before the list's reply is swapped below. Otherwise the page
        // could open on an escalation that is already resolved, and the press would test something
        // else.
        QSignalSpy loaded(f.screen.get(), &AiAssistScreen::loaded);
        QVERIFY(loaded.wait());
        // What a read after the write finds.
        f.backend.reply("GET", "/api/escalations", 200,
                        j(savedOnReload ? R"({"data":[{"id":"E1","reason":"Chest pain reported","status":"RESOLVED"}]})"
                                        : R"({"data":[{"id":"E1","reason":"Chest pain reported","status":"OPEN"}]})"));
        RecordsTable *table = f.screen->findChild<RecordsTable *>(QStringLiteral("escalations"));
        // The press is a click on column 4 of the first row, not on a separate button, so moving
        // that column means changing the index here.
        pressThroughFault({.backend = &f.backend, .method = "PATCH", .path = "/api/escalations/E1", .saved = j(R"({"id":"E1"})"),
                           .press = [table] { clickRow(table, 0, 4); }, .told = [&] { return lastToast(f.screen.get()); },
                           .success = QStringLiteral("Escalation RESOLVED")},
                          fault, toldAfterWrite(fault, savedOnReload, {}, QStringLiteral("the escalation's new status")), savedOnReload);
    }

    // A rule switched off, and a rule deleted after "OK": an unclear answer is checked against the
    // rule list (switched: the rule reads off; deleted: the rule has gone).
    void changingAGapRule_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<WriteFault>("fault");
        QTest::addColumn<bool>("savedOnReload");
        // Every shared fault row is run twice, once for each action. Names such as "delete, ..."
        // and "switch off, ..." keep the rows distinct, and a row added to kFaultRows is covered
        // for both.
        for (const bool deleting : {false, true})
            for (const FaultRow &f : kFaultRows)
                QTest::addRow("%s, %s", deleting ? "delete" : "switch off", f.name) << deleting << f.fault << f.savedOnReload;
    }
    // Switching off and deleting share the path and differ in method, column and final toast. They
    // share one test because both follow the same rule: after an unclear answer, the reloaded list
    // decides whether the user hears success.
    void changingAGapRule()
    {
        QFETCH(bool, deleting);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const QString method = deleting ? QStringLiteral("DELETE") : QStringLiteral("PATCH");
        const char *before = R"({"data":[{"id":"R1","name":"Missing vitals","ruleType":"MISSING_FIELD","isActive":true}]})";
        // What the list holds if the write did take effect: no rule at all after a deletion, the
        // same rule with isActive false after switching off.
        const char *after = deleting ? R"({"data":[]})" : R"({"data":[{"id":"R1","name":"Missing vitals","ruleType":"MISSING_FIELD","isActive":false}]})";
        WriteFaultFixture<CdsFeedbackScreen> f;
        f.backend.reply("GET", "/api/cds/feedback/dashboard", 200, j(R"({"total":0,"feedbackItems":[]})"));
        f.backend.reply("GET", "/api/cds/gap-rules", 200, j(before));
        scriptWriteFault(f.backend, method, "/api/cds/gap-rules/R1", fault, j(R"({"id":"R1"})"));
        f.open(1200);
        QSignalSpy loaded(f.screen.get(), &CdsFeedbackScreen::loaded);
        QVERIFY(loaded.wait());
        // Swapped only after the first load, so the page opens with the active rule and later
        // reads show the outcome. When savedOnReload is false the rule reads exactly as before.
        f.backend.reply("GET", "/api/cds/gap-rules", 200, j(savedOnReload ? after : before));
        RecordsTable *rules = f.screen->findChild<RecordsTable *>(QStringLiteral("rules"));
        auto press = [&] {
            // The page shows its progress alone while a check's reload runs.
            QTRY_VERIFY(rules->isVisible());
            // Column 3 deletes and column 2 switches the rule on or off.
            clickRow(rules, 0, deleting ? 3 : 2);
            if (!deleting)
                return;
            // Deleting asks first, and the request goes out only after "OK". The dialog is looked
            // up within the press because a second press opens a confirmation again.
            QDialog *confirm = dialogOver(f.screen.get());
            QVERIFY(confirm);
            clickAsUser(shownButton(confirm, QStringLiteral("OK")));
        };
        // A rule switched off is announced as "Rule deactivated", while the texts for an unclear
        // outcome come from toldAfterWrite, which is given the words for what is in doubt.
        pressThroughFault({.backend = &f.backend, .method = method, .path = "/api/cds/gap-rules/R1", .saved = j(R"({"id":"R1"})"),
                           .press = press, .told = [&] { return lastToast(f.screen.get()); },
                           .success = deleting ? QStringLiteral("Rule deleted") : QStringLiteral("Rule deactivated")},
                          fault, toldAfterWrite(fault, savedOnReload, {}, deleting ? QStringLiteral("the deletion") : QStringLiteral("the change")),
                          savedOnReload);
    }

    void addingAGapRule_data()
    {
        // This test has no savedOnReload column: an unclear answer brings the dialog back instead
        // of being checked against the list, so only the fault varies.
        QTest::addColumn<WriteFault>("fault");
        QTest::newRow("server error") << WriteFault::ServerError;
        QTest::newRow("dropped, then answered") << WriteFault::DropThenAnswer;
        QTest::newRow("answer cut") << WriteFault::CutBody;
        QTest::newRow("no answer") << WriteFault::NoReply;
        QTest::newRow("not JSON") << WriteFault::NotJson;
    }
    // The dialog is the safeguard here: unless the rule was surely saved, it returns with the
    // typed name so that the user can press again. The wait for it allows 15 seconds because a
    // request that gets no answer must first run out of time, which can take longer than the usual
    // five seconds of a QTRY check.
    void addingAGapRule()
    {
        QFETCH(WriteFault, fault);
        WriteFaultFixture<CdsFeedbackScreen> f;
        f.backend.reply("GET", "/api/cds/feedback/dashboard", 200, j(R"({"total":0,"feedbackItems":[]})"));
        f.backend.reply("GET", "/api/cds/gap-rules", 200, j(R"({"data":[]})"));
        scriptWriteFault(f.backend, "POST", "/api/cds/gap-rules", fault, j(R"({"id":"R9"})"));
        f.open(1200);
        // The page is taken as ready once the button can be seen, so this test needs no loaded
        // signal.
        QTRY_VERIFY(f.screen->findChild<QPushButton *>(QStringLiteral("addRule"))->isVisible());

        clickAsUser(f.screen->findChild<QPushButton *>(QStringLiteral("addRule")));
        // The pointer is kept for the whole test. The same dialog object is expected to show again
        // after a fault, which is how the typed text survives.
        QDialog *dialog = waitForDialog(QStringLiteral("Add Gap Rule"));
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("ruleName"))->lineEdit(), QStringLiteral("Missing Allergy Status"));
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        checkSentOnce(f.backend, "POST", "/api/cds/gap-rules", fault);
        // Here the resend is accepted without a second press, so the user sees plain success and
        // the dialog has no reason to return. The remaining checks are about a dialog that does,
        // hence the early return.
        if (fault == WriteFault::DropThenAnswer) {
            QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Gap rule added"));
            checkDialogAfterFirstPress(true, dialog, QStringLiteral("Add Gap Rule"));
            return;
        }
        // A server error brings a definite message, so its exact toast can be checked. For the
        // other faults this test checks only that the dialog returns.
        if (fault == WriteFault::ServerError)
            QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage));
        // Not surely saved: the dialog comes back as typed.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 15000);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("ruleName"))->text(), QStringLiteral("Missing Allergy Status"));
        // After a definite refusal there is nothing to send again under the same key, so only the
        // unclear faults go on to the second press.
        if (!uncertain(fault))
            return;
        // Pressed again after an unclear answer: the same request key, so the backend writes once.
        f.backend.reply("POST", "/api/cds/gap-rules", 201, j(R"({"id":"R9"})"));
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        // Two requests in all, one for each press. They must carry one key between them, since a
        // fresh key would let the backend add the rule twice.
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/cds/gap-rules").size(), 2);
        QCOMPARE(distinctKeys(f.backend.requestsTo("POST", "/api/cds/gap-rules")), 1);
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Gap rule added"));
    }
};

QTEST_MAIN(TestCdsWriteFaults)
#include "tst_cds_write_faults.moc"
