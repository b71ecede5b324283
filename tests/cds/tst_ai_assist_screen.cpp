// AI assistance against the fake backend: conversations, their messages, summary and draft reply;
// clinical assist; escalations acknowledged and resolved; and the replies that arrive for a thread
// no longer open.
#include "cds_fixture.h"
#include "kit/staff_text.h"
#include "screens/cds/ai_assist_screen.h"
#include "screens/cds/cds_parts.h"
#include "support/kit_screen.h"
#include "support/recorded.h"

#include <QSignalSpy>

using namespace cdstest;
using cdsparts::ReplyBox;

namespace {

// Drives the AI assistance screen with mouse and keyboard input against scripted replies, and
// checks the tables, boxes and toasts along with the request bodies the backend received. Each
// test builds its own Opened, which scripts the first replies, shows the screen and waits for its
// load; its helpers then click and wait for the signal that ends the action. A test that needs
// another answer scripts it before the click that asks for it. Where replies must overlap, the
// test delays one and clicks without the waiting helper.
const char *kThreads = R"({"data":[
    {"id":"T1","subject":"Discharge questions","status":"OPEN","updatedAt":"2026-03-04T09:00:00"},
    {"id":"T2","title":"Lab follow-up","createdAt":"2026-03-03T15:30:00"},
    {"id":"T3"}]})";
const char *kEscalations = R"({"data":[
    {"id":"E1","reason":"Chest pain reported","status":"OPEN","createdAt":"2026-03-04T08:00:00"},
    {"id":"E2","summary":"Missed dose","status":"ACKNOWLEDGED","createdAt":"2026-03-04T07:00:00"},
    {"id":"E3","status":"RESOLVED","createdAt":"2026-03-02T07:00:00"}]})";

// A shown, loaded screen with its own backend. Members are destroyed in reverse order, so the
// screen goes before the api it was given a raw pointer to, and the api before the backend; keep
// the declarations in this order.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AiAssistScreen> screen;

    explicit Opened(const json::value &threads = j(kThreads), const json::value &escalations = j(kEscalations))
    {
        backend.reply("GET", "/api/ai/threads", 200, threads);
        backend.reply("GET", "/api/escalations", 200, escalations);
        backend.reply("GET", "/api/ai/threads/T1/messages", 200, j(R"({"data":[
            {"sender":"patient","content":"Can I go home today?"},
            {"content":"Only content"},
            {"sender":"nurse"},
            {}]})"));
        backend.reply("GET", "/api/ai/threads/T2/messages", 200, j(R"({"data":[]})"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<AiAssistScreen>(api.get());
        screen->resize(1200, 800);
        // The spy has to be connected before show(), which sets off the load. Its wait() succeeds
        // on a signal emitted while it is waiting, not on one counted earlier.
        QSignalSpy loaded(screen.get(), &AiAssistScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    RecordsTable *table(const char *name) const { return screen->findChild<RecordsTable *>(QString::fromLatin1(name)); }
    ReplyBox *box(const char *name) const { return screen->findChild<ReplyBox *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) const { return screen->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Opens the thread in that row and returns once messagesLoaded has fired. The signal also ends
    // a failed load, so callers check the outcome themselves.
    void open(int row)
    {
        QSignalSpy loaded(screen.get(), &AiAssistScreen::messagesLoaded);
        clickRow(table("threads"), row);
        QVERIFY(loaded.wait());
    }
    // Clicks an ask button and waits for askEnded, which fires for refused requests as well as
    // answered ones. To act while a request is still running, click the button directly instead.
    void press(const char *name)
    {
        QSignalSpy ended(screen.get(), &AiAssistScreen::askEnded);
        clickAsUser(button(name));
        QVERIFY(ended.wait());
    }
    QStringList messageLines() const
    {
        QStringList lines;
        // Labels that are hidden, or whose parent is hidden, are left out, so lines no longer on
        // show do not count as messages of the open thread.
        for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("message")))
            if (l->isVisible())
                lines << l->text();
        return lines;
    }
};

} // namespace

class TestAiAssistScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theListsShowTheirFallbacks()
    {
        Opened o;
        RecordsTable *threads = o.table("threads");
        // T1 shows its subject, T2 its title, and T3, which has neither, its id.
        QCOMPARE(columnTexts(threads, 0), (QStringList{"Discharge questions", "Lab follow-up", "T3"}));
        QCOMPARE(columnTexts(threads, 1), (QStringList{"OPEN", "—", "—"}));
        // T2 has no updatedAt, so the date column falls back to its createdAt.
        QCOMPARE(cell(threads, 1, 2), jd(j(R"("2026-03-03T15:30:00")"), true));
        RecordsTable *escalations = o.table("escalations");
        // The same kind of fallback as for threads: E1 has a reason, E2 a summary, and E3 nothing
        // but its id.
        QCOMPARE(columnTexts(escalations, 0), (QStringList{"Chest pain reported", "Missed dose", "E3"}));
        // An acknowledged escalation still offers both; a resolved one offers nothing.
        QCOMPARE(columnTexts(escalations, 3), (QStringList{"Acknowledge", "Acknowledge", ""}));
        QCOMPARE(columnTexts(escalations, 4), (QStringList{"Resolve", "Resolve", ""}));
        QVERIFY(!o.screen->findChild<QWidget *>(QStringLiteral("summary"))->isVisible());
    }

    void theRecordedListsAndMessages()
    {
        Opened o(FakeBackend::recorded("cds-threads"), FakeBackend::recorded("cds-escalations"));
        o.backend.replyRecorded("GET", "/api/ai/threads/demo-ai-thread-1/messages", "cds-thread-messages");
        const Records threads = recorded::list("cds-threads");
        // Without this guard an empty recording would let the column comparisons pass on nothing.
        QVERIFY(!threads.empty());
        const QStringList ids = fieldTexts(threads, "id");
        QCOMPARE(columnTexts(o.table("threads"), 0), fieldTexts(threads, "subject"));
        const Records escalations = recorded::list("cds-escalations");
        QStringList acknowledge;
        for (const QString &status : fieldTexts(escalations, "status"))
            acknowledge << (status == QLatin1String("RESOLVED") ? QString() : QStringLiteral("Acknowledge"));
        QVERIFY(!escalations.empty());
        QCOMPARE(columnTexts(o.table("escalations"), 0), fieldTexts(escalations, "reason"));
        QCOMPARE(columnTexts(o.table("escalations"), 3), acknowledge);

        // The row is found by id, so the test holds wherever the recording lists this thread;
        // indexOf gives -1 when it is absent.
        const qsizetype row = ids.indexOf(QStringLiteral("demo-ai-thread-1"));
        QVERIFY(row >= 0);
        o.open(int(row));
        const Records messages = recorded::list("cds-thread-messages");
        QStringList lines;
        for (const json::object &m : messages)
            lines << J(m)["sender"].str() + QStringLiteral(": ") + J(m)["content"].str();
        QVERIFY(!lines.isEmpty());
        QTRY_COMPARE(o.messageLines(), lines);
    }

    void aThreadIsSummarisedAndAnswered()
    {
        Opened o;
        o.open(0);
        // A missing sender or content becomes empty text and the message still gets its line, so
        // the empty object shows as a bare ": ".
        QTRY_COMPARE(o.messageLines(), (QStringList{"patient: Can I go home today?", ": Only content", "nurse: ", ": "}));
        // The messages as both asks must send them: all four in order, with missing fields written
        // as empty strings rather than left out.
        const QString payload = QStringLiteral(R"([{"sender":"patient","content":"Can I go home today?"},)"
                                               R"({"sender":"","content":"Only content"},{"sender":"nurse","content":""},)"
                                               R"({"sender":"","content":""}])");

        // A text summary shows as it is; a structured one as indented JSON; none: the whole reply.
        struct Case { const char *reply; QString shown; };
        const Case cases[] = {
            {R"({"summary":"Wants to go home."})", QStringLiteral("Wants to go home.")},
            {R"({"summary":{"points":["home"]}})", prettyJson(j(R"({"points":["home"]})"))},
            {R"({"text":"no summary key"})", prettyJson(j(R"({"text":"no summary key"})"))},
        };
        for (const Case &c : cases) {
            // Each round replaces the scripted reply for the same path before pressing again, so
            // the box must also drop the text of the round before.
            o.backend.reply("POST", "/api/ai/summarize", 200, j(c.reply));
            o.press("summarize");
            QCOMPARE(o.box("summary")->text(), c.shown);
        }
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Summary ready"));
        QCOMPARE(o.backend.requestsTo("POST", "/api/ai/summarize").last().jsonText(), QStringLiteral(R"({"messages":)") + payload + "}");

        o.backend.reply("POST", "/api/ai/draft-reply", 200, j(R"({"draft":"Yes, after the ward round."})"));
        o.press("draftReply");
        QCOMPARE(o.box("draft")->text(), QStringLiteral("Yes, after the ward round."));
        // The draft request carries the same messages as the summary plus a fixed goal, and the
        // key order is part of the comparison.
        QCOMPARE(o.backend.requestsTo("POST", "/api/ai/draft-reply").last().jsonText(),
                 QStringLiteral(R"({"messages":)") + payload + R"(,"goal":"respond helpfully"})");
        // No draft in the reply: an empty box.
        o.backend.reply("POST", "/api/ai/draft-reply", 200, j(R"({"note":"nothing to say"})"));
        // The box held a draft a moment ago. It must end up empty yet still visible, which tells
        // an answer without a draft apart from no answer.
        o.press("draftReply");
        QVERIFY(o.box("draft")->isVisible());
        QCOMPARE(o.box("draft")->text(), QString());

        // A failed draft keeps the earlier summary and says why.
        o.backend.reply("POST", "/api/ai/summarize", 503, j(R"({"message":"Offline","code":"NEEDS_INTERNET"})"));
        o.press("summarize");
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Error: Offline"));
        // The 503 answered the summary request, so the box still holds the text of the last
        // successful round, the third case.
        QCOMPARE(o.box("summary")->text(), prettyJson(j(R"({"text":"no summary key"})")));

        // Another thread clears both, and with no messages nothing can be asked.
        o.open(1);
        // T2 answers with an empty message list. Both boxes were visible just before, so this
        // shows that switching threads hides them.
        QVERIFY(!o.box("summary")->isVisible());
        QVERIFY(!o.box("draft")->isVisible());
        QVERIFY(o.messageLines().isEmpty());
        QVERIFY(!o.button("summarize")->isEnabled());
        QVERIFY(!o.button("draftReply")->isEnabled());
    }

    void aSummaryForAThreadNoLongerOpenIsDropped()
    {
        Opened o;
        o.open(0);
        o.backend.reply("POST", "/api/ai/summarize", 200, j(R"({"summary":"About T1"})")).delay(600);
        QSignalSpy ended(o.screen.get(), &AiAssistScreen::askEnded);
        // Clicked directly because press() would wait for the answer, and the other thread has to
        // be opened before it arrives.
        clickAsUser(o.button("summarize"));
        // A disabled button shows that the request is under way; only then is the thread switched.
        // T2's messages come without a delay, so they should be in well before the 600 ms are up.
        QTRY_VERIFY(!o.button("summarize")->isEnabled());
        o.open(1);
        QVERIFY(ended.wait());
        QVERIFY(!o.box("summary")->isVisible());
        QVERIFY(!o.button("analyse")->isEnabled()); // busy is over, but nothing typed
    }

    void lateMessagesOfAnotherThreadAreDropped()
    {
        Opened o;
        o.backend.reply("GET", "/api/ai/threads/T1/messages", 200, j(R"({"data":[{"sender":"a","content":"of T1"}]})")).delay(600);
        QSignalSpy loaded(o.screen.get(), &AiAssistScreen::messagesLoaded);
        // T1's reply is held back 600 ms, so the second click overtakes it and the first
        // messagesLoaded to arrive belongs to T2.
        clickRow(o.table("threads"), 0);
        clickRow(o.table("threads"), 1);
        QVERIFY(loaded.wait());
        // Waits past T1's 600 ms delay, so its late reply has had time to do harm. The count
        // staying at 1 shows that it raised no signal, and the empty list that its line "a: of T1"
        // was not drawn.
        QTest::qWait(900);
        QCOMPARE(loaded.size(), 1);
        QVERIFY(o.messageLines().isEmpty());
        QVERIFY(!o.button("summarize")->isEnabled());

        // A failed message load keeps the thread open and empty, with the message alone.
        o.backend.reply("GET", "/api/ai/threads/T3/messages", 500, j(R"({"message":"Thread is archived"})"));
        o.open(2);
        // A failed load shows the server's message as it is, whereas failed asks and escalation
        // updates put "Error: " in front.
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Thread is archived"));
        QVERIFY(o.screen->findChild<QPushButton *>(QStringLiteral("summarize"))->isVisible());
    }

    void clinicalAssistSendsWhatIsTyped()
    {
        Opened o;
        QVERIFY(!o.button("analyse")->isEnabled());
        // The spaces around the text are typed on purpose: the request below must carry it
        // trimmed, and patientId is sent as an empty string when none was entered.
        typeAsUser(o.screen->findChild<TextField *>(QStringLiteral("symptoms"))->textEdit(), QStringLiteral("  fever for 3 days "));
        QVERIFY(o.button("analyse")->isEnabled());
        o.backend.reply("POST", "/api/ai/clinical-assist", 200, j(R"({"assessment":["malaria"],"source":"stand-in"})"));
        o.press("analyse");
        QCOMPARE(o.backend.requestsTo("POST", "/api/ai/clinical-assist").last().jsonText(),
                 QStringLiteral(R"({"patientId":"","symptoms":"fever for 3 days"})"));
        // Unlike a summary, the assessment is not picked out of the reply: the box shows the whole
        // object, source included.
        QCOMPARE(o.box("assessment")->text(), prettyJson(j(R"({"assessment":["malaria"],"source":"stand-in"})")));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Assessment ready"));
    }

    void escalationsAreAcknowledgedAndResolved()
    {
        Opened o;
        o.backend.reply("PATCH", "/api/escalations/E1", 200, j(R"({"id":"E1","status":"RESOLVED"})"));
        o.backend.reply("GET", "/api/escalations", 200, j(R"({"data":[{"id":"E1","reason":"Chest pain reported","status":"RESOLVED"}]})"));
        QSignalSpy loaded(o.screen.get(), &AiAssistScreen::loaded);
        // Column 4 is Resolve and column 3 Acknowledge. The list reply was changed after the first
        // load, so the RESOLVED row can come only from a reload after the PATCH.
        clickRow(o.table("escalations"), 0, 4);
        QVERIFY(loaded.wait());
        QCOMPARE(o.backend.requestsTo("PATCH", "/api/escalations/E1").last().jsonText(), QStringLiteral(R"({"status":"RESOLVED"})"));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Escalation RESOLVED"));
        QCOMPARE(columnTexts(o.table("escalations"), 4), QStringList{""});

        // A failed update says why and reloads nothing.
        Opened other;
        other.backend.reply("PATCH", "/api/escalations/E2", 409, j(R"({"message":"Already resolved"})"));
        // Forgets the requests made so far, among them the opening GET of the list, while the
        // scripted replies stay in force. The check at the end can then expect no GET at all.
        other.backend.clear();
        clickRow(other.table("escalations"), 1, 3);
        // No reload follows a refusal, so there is no loaded signal to wait for and the toast is
        // polled instead.
        QTRY_COMPARE(lastToast(other.screen.get()), QStringLiteral("Error: Already resolved"));
        QCOMPARE(other.backend.requestsTo("PATCH", "/api/escalations/E2").last().jsonText(), QStringLiteral(R"({"status":"ACKNOWLEDGED"})"));
        // Gives an unwanted reload time to reach the backend before its absence is checked.
        QTest::qWait(200);
        QVERIFY(other.backend.requestsTo("GET", "/api/escalations").isEmpty());
    }

    void aFailedEscalationListKeepsBothLists()
    {
        Opened o;
        o.backend.reply("GET", "/api/ai/threads", 200, j(R"({"data":[{"id":"NEW"}]})"));
        o.backend.reply("GET", "/api/escalations", 500, j(R"({"message":"Escalations are unavailable"})"));
        QSignalSpy loaded(o.screen.get(), &AiAssistScreen::loaded);
        // The thread list succeeds here with one new row and only the escalations fail. The lists
        // are replaced together or not at all, so both keep their 3 rows.
        clickAsUser(o.button("refresh"));
        QVERIFY(loaded.wait());
        // A failed refresh still emits loaded, and its reason goes to the message bar.
        QCOMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Escalations are unavailable"));
        QCOMPARE(o.table("threads")->model()->rowCount(), 3);
        QCOMPARE(o.table("escalations")->model()->rowCount(), 3);
    }
};

QTEST_MAIN(TestAiAssistScreen)
#include "tst_ai_assist_screen.moc"
