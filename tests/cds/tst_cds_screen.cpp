// Decision support on a visit against the fake backend: the site's visit list and its cells, a
// visit's context, an analysis asked and rated, the history tab, and the replies that arrive for a
// visit no longer chosen.
#include "cds_fixture.h"
#include "screens/cds/cds_parts.h"
#include "screens/cds/cds_screen.h"
#include "kit/staff_text.h"
#include "support/kit_screen.h"
#include "support/recorded.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace cdstest;
using cdsparts::ReplyBox;

namespace {

// Each visit drives a different fallback in the table. V1 has a full patient record, so its
// "ignored" patientName must not show. V2's name parts are blank, so patientName takes over. V3's
// patient is a plain string, the fourth has numbers for ids, an empty visitType and a null
// startedAt, and V5 has nothing but its id. Tests address these by position (row 0 is V1, row 1 is
// V2) and count five rows, so add new visits at the end and adjust that count.
const char *kVisits = R"([
    {"id":"V1","patient":{"firstName":"Amina","lastName":"Nakato"},"patientName":"ignored","visitType":"OPD","status":"IN_CONSULT","startedAt":"2026-03-04T09:15:00"},
    {"id":"V2","patient":{"firstName":" ","lastName":""},"patientName":"Okello John","type":"EMERGENCY","status":"WAITING_DOCTOR","createdAt":"2026-03-04T10:40:00"},
    {"id":"V3","patient":"P-9","patientId":"P-9","status":"CLOSED"},
    {"id":4,"patientId":77,"visitType":"","type":"REVIEW","startedAt":null,"createdAt":"2026-03-03T08:05:00"},
    {"id":"V5"}])";

// The order of the members matters: they are destroyed in reverse, so the screen goes before the
// api whose raw pointer it was given, and the api goes before the backend that made it.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<CdsScreen> screen;

    // The replies are registered before the screen exists, so the first load finds them all. A
    // test that needs another answer registers the same route again afterwards, and requests sent
    // from then on get the new one. Passing "[]" for both arguments gives a screen with neither
    // site nor visit.
    explicit Opened(const char *visits = kVisits, const char *sites = R"([{"id":"S1","name":"Main Hospital"}])")
    {
        backend.reply("GET", "/api/sites", 200, j(sites));
        backend.reply("GET", "/api/visits", 200, j(visits));
        backend.reply("GET", "/api/cds/visits/V1/context", 200, j(R"({"visit":{"id":"V1"},"vitals":[{"bp":"120/80"}]})"));
        backend.reply("GET", "/api/cds/visits/V2/context", 200, j(R"({"visit":{"id":"V2"}})"));
        backend.reply("POST", "/api/cds/visits/V1/analyze", 200, j(R"({"mode":"DIFFERENTIAL","points":["Malaria"]})"));
        backend.reply("POST", "/api/cds/feedback", 201, j(R"({"id":"F1"})"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<CdsScreen>(api.get());
        screen->resize(1200, 800);
        // The spy is attached before show(), so a load that ends early is still counted.
        QSignalSpy loaded(screen.get(), &CdsScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    // Widgets are looked up by object name, so renaming one in the screen breaks these tests.
    // findChild also returns hidden widgets and gives null when no name matches, which is why
    // tests ask isVisible() separately.
    RecordsTable *table(const char *name) const { return screen->findChild<RecordsTable *>(QString::fromLatin1(name)); }
    ReplyBox *box(const char *name) const { return screen->findChild<ReplyBox *>(QString::fromLatin1(name)); }
    TextField *question() const { return screen->findChild<TextField *>(QStringLiteral("question")); }
    QPushButton *runButton() const { return screen->findChild<QPushButton *>(QStringLiteral("runAnalysis")); }
    // Clicks the visit's row and waits for its context to show.
    void choose(int row)
    {
        QSignalSpy shown(screen.get(), &CdsScreen::contextLoaded);
        clickRow(table("visits"), row);
        QVERIFY(shown.wait());
    }
    // Leaves the screen on the question tab with the mode and text set, but sends nothing; run()
    // or a click on the button does that. It replaces the earlier text, so one test can call it
    // repeatedly.
    void ask(const QString &typed, const QString &modeLabel = QStringLiteral("DIFFERENTIAL"))
    {
        clickTab(screen.get(), 2);
        auto *mode = screen->findChild<QComboBox *>(QStringLiteral("mode"));
        // findText returns -1 for a label that isn't in the list, and setting that index clears
        // the selection. The label must therefore be the text as shown, for example "FOLLOW UP"
        // with its space.
        mode->setCurrentIndex(mode->findText(modeLabel));
        replaceAsUser(question()->textEdit(), typed);
    }
    // Waits for the end of an analysis, not for its success. analysisEnded also comes after a 503,
    // so a caller has to check the toast or the result box to learn how it went. Don't use this
    // for a press that sends nothing, since the wait would then fail.
    void run()
    {
        QSignalSpy ended(screen.get(), &CdsScreen::analysisEnded);
        clickAsUser(runButton());
        QVERIFY(ended.wait());
    }
};

} // namespace

// Every test builds its own Opened, so no backend script or screen state passes from one test to
// the next. The usual path is choose() for a visit and its context, ask() for the question, then
// run(), with the checks reading both what the backend received and what the screen shows. Tabs
// are addressed by index: 0 is the visit list, 1 the context, 2 the analysis and 3 the history.
// Tests about late replies delay one answer and wait past that delay before checking that nothing
// changed.
class TestCdsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theVisitTableFallsBackCellByCell()
    {
        Opened o;
        // The list is asked for the first site the backend returned, without the user choosing
        // one.
        QCOMPARE(o.backend.requestsTo("GET", "/api/visits").first().queryValue("siteId"), std::optional<QString>("S1"));
        RecordsTable *visits = o.table("visits");
        // A patient record with a name, one with a blank name, one that is not a record, none.
        QCOMPARE(columnTexts(visits, 0), (QStringList{"Amina Nakato", "Okello John", "P-9", "77", ""}));
        // An empty visitType counts as missing, so the fourth row reads its type, "REVIEW", while
        // V2 gets there because it has no visitType at all. With neither field the cell stays
        // blank.
        QCOMPARE(columnTexts(visits, 1), (QStringList{"OPD", "EMERGENCY", "", "REVIEW", ""}));
        QCOMPARE(columnTexts(visits, 2), (QStringList{"IN_CONSULT", "WAITING_DOCTOR", "CLOSED", "", ""}));
        // The expected text is made with jd from the same timestamp instead of being spelled out.
        // The check therefore pins which field supplies the time, not how a date is written.
        QCOMPARE(cell(visits, 0, 3), jd(j(R"("2026-03-04T09:15:00")"), true));
        QCOMPARE(cell(visits, 1, 3), jd(j(R"("2026-03-04T10:40:00")"), true));
        QCOMPARE(cell(visits, 3, 3), jd(j(R"("2026-03-03T08:05:00")"), true)); // a null start reads the creation
        // With no timestamp at all the cell shows a dash, unlike the name, type and status cells,
        // which stay empty.
        QCOMPARE(cell(visits, 4, 3), QStringLiteral("—"));
        // Before a context, the two visit tabs ask for a visit.
        for (int tab : {1, 2}) {
            clickTab(o.screen.get(), tab);
            QVERIFY(showsLabel(o.screen.get(), "Choose a visit first"));
            QVERIFY(!o.question()->isVisible());
        }
    }

    // The screen first loads the hand-written list, then the recordings replace those replies and
    // a refresh brings them in. Expected values are read from the same recordings, so a new
    // recording works as long as it still holds demo-visit-7 and the question typed here.
    void theRecordedVisitIsChosenAndAnalysed()
    {
        Opened o;
        o.backend.replyRecorded("GET", "/api/sites", "sites");
        o.backend.replyRecorded("GET", "/api/visits", "cds-visits");
        o.backend.replyRecorded("GET", "/api/cds/visits/demo-visit-7/context", "cds-context");
        o.backend.replyRecorded("POST", "/api/cds/visits/demo-visit-7/analyze", "cds-analysis");
        {
            QSignalSpy loaded(o.screen.get(), &CdsScreen::loaded);
            clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
            QVERIFY(loaded.wait());
        }
        const Records visits = recorded::list("cds-visits");
        RecordsTable *table = o.table("visits");
        QCOMPARE(table->model()->rowCount(), int(visits.size()));
        // The row is found by the visit's position in the recording, which relies on the table
        // keeping the order of the reply.
        int row = -1;
        for (size_t i = 0; i < visits.size(); ++i)
            if (J(visits[i])["id"].str() == QLatin1String("demo-visit-7"))
                row = int(i);
        // Without this check a missing visit would leave -1, which as a size_t would index far
        // outside the list on the next line.
        QVERIFY(row >= 0);
        const json::object &visit = visits[size_t(row)];
        QCOMPARE(cell(table, row, 0), pname(J(visit)["patient"].object()));
        QCOMPARE(cell(table, row, 1), J(visit)["visitType"].str());
        QCOMPARE(cell(table, row, 2), J(visit)["status"].str());
        o.choose(row);
        QCOMPARE(o.box("context")->text(), prettyJson(FakeBackend::recorded("cds-context")));
        o.ask(QStringLiteral("What should I rule out?"));
        o.run();
        QCOMPARE(o.box("result")->text(), prettyJson(FakeBackend::recorded("cds-analysis")));

        o.backend.replyRecorded("GET", "/api/cds/audit-history", "cds-history");
        // The history is requested by opening its tab, so both the reply and the spy have to be in
        // place before the click.
        QSignalSpy historyLoaded(o.screen.get(), &CdsScreen::historyLoaded);
        clickTab(o.screen.get(), 3);
        QVERIFY(historyLoaded.wait());
        const Records history = recorded::list("cds-history");
        // An empty recording would make the column comparisons below pass with nothing to compare,
        // and front() would have no element to return.
        QVERIFY(!history.empty());
        QCOMPARE(columnTexts(o.table("history"), 1), fieldTexts(history, "mode"));
        QCOMPARE(columnTexts(o.table("history"), 2), fieldTexts(history, "question"));
        // The fake backend does not log the analysis run above. The recorded history happens to
        // start with the same question, and this line keeps the two recordings in step.
        QCOMPARE(fieldTexts(history, "question").front(), QStringLiteral("What should I rule out?"));
    }

    // With no site the parameter is still sent, with an empty value: the raw query is "siteId=",
    // not an empty query. The request goes out once, and an empty list hides the table and shows a
    // label in its place.
    void withoutASiteTheListIsAskedWithAnEmptySite()
    {
        Opened o("[]", "[]");
        const auto sent = o.backend.requestsTo("GET", "/api/visits");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rawQuery, QStringLiteral("siteId="));
        QVERIFY(showsLabel(o.screen.get(), "No visits at this site"));
        QVERIFY(!o.table("visits")->isVisible());
    }

    // loaded is emitted for a failed load too, which is what ends the wait here. The reason
    // appears in the message bar, without the "Error: " prefix that a failed analysis gets in its
    // toast, and the five rows from the first load stay.
    void aFailedListKeepsTheLastOneAndSaysWhy()
    {
        Opened o;
        o.backend.reply("GET", "/api/visits", 500, j(R"({"message":"Database is locked"})"));
        QSignalSpy loaded(o.screen.get(), &CdsScreen::loaded);
        clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
        QVERIFY(loaded.wait());
        QCOMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Database is locked"));
        QCOMPARE(o.table("visits")->model()->rowCount(), 5);
    }

    // One long run on visit V1 in which each block builds on the one before. Request counts carry
    // on (ratings go 1, 2, 3) and the last toast is the one left by the previous step, so moving a
    // block changes what the later ones should expect.
    void aVisitIsAnalysedAndRated()
    {
        Opened o;
        o.choose(0);
        // The screen moves to the context tab by itself once the context has arrived; choose()
        // only clicks the row.
        QCOMPARE(selectedTab(o.screen.get()), 1);
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Visit context loaded"));
        QCOMPARE(o.box("context")->text(), prettyJson(j(R"({"visit":{"id":"V1"},"vitals":[{"bp":"120/80"}]})")));

        // A blank question sends nothing and says nothing.
        o.ask(QStringLiteral("   \n "));
        // The button is clicked directly because run() would wait for an analysisEnded that a
        // blank question does not produce.
        clickAsUser(o.runButton());
        // Nothing signals that a request was not sent, so the test gives one a moment to appear
        // before checking that there is none.
        QTest::qWait(100);
        QVERIFY(o.backend.requestsTo("POST", "/api/cds/visits/V1/analyze").isEmpty());
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Visit context loaded"));

        // The question goes trimmed, the field keeps what was typed.
        const QString typed = QStringLiteral("  What should I rule out?  ");
        o.ask(typed);
        o.run();
        const auto sent = o.backend.requestsTo("POST", "/api/cds/visits/V1/analyze");
        QCOMPARE(sent.size(), 1);
        // The body is compared as text, so the order of its fields is part of the check as well as
        // their values.
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"question":"What should I rule out?","mode":"DIFFERENTIAL"})"));
        QCOMPARE(o.question()->text(), typed);
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Analysis ready"));
        QCOMPARE(o.box("result")->text(), prettyJson(j(R"({"mode":"DIFFERENTIAL","points":["Malaria"]})")));
        QVERIFY(o.runButton()->isEnabled());

        // Each rating is a new POST naming the visit; the note follows the first.
        int sentCount = 0;
        // The loop reads the button afresh for each label, and the running count shows that the
        // second rating is a request of its own and does not replace the first.
        for (const char *label : {"Helpful", "Not helpful"}) {
            QPushButton *rate = shownButton(o.screen.get(), QString::fromLatin1(label));
            clickAsUser(rate);
            ++sentCount;
            QTRY_COMPARE(o.backend.requestsTo("POST", "/api/cds/feedback").size(), sentCount);
            QTRY_VERIFY(showsLabel(o.screen.get(), "Feedback sent"));
            // The note may still show from the rating before; the buttons free up when this one is answered.
            QTRY_VERIFY(rate->isEnabled());
            // The keyboard comes back to the rating pressed, not to the other one.
            QTRY_COMPARE(QApplication::focusWidget(), rate);
        }
        const auto ratings = o.backend.requestsTo("POST", "/api/cds/feedback");
        QCOMPARE(ratings.size(), 2);
        QCOMPARE(ratings[0].jsonText(), QStringLiteral(R"({"visitId":"V1","rating":"HELPFUL"})"));
        QCOMPARE(ratings[1].jsonText(), QStringLiteral(R"({"visitId":"V1","rating":"NOT_HELPFUL"})"));

        // A rating answered after the next analysis started leaves that analysis without a note.
        o.backend.reply("POST", "/api/cds/feedback", 201, j(R"({"id":"F3"})")).delay(600);
        clickAsUser(shownButton(o.screen.get(), QStringLiteral("Helpful")));
        // The rating has to reach the backend before the analysis starts. Otherwise the two could
        // be sent in the other order and the late answer would not be tested.
        QTRY_COMPARE(o.backend.requestsTo("POST", "/api/cds/feedback").size(), 3);
        o.run();
        // The rating is answered after 600 ms, so 900 ms puts the check after its arrival. Looking
        // sooner would find the note hidden whether or not the late answer is ignored.
        QTest::qWait(900);
        QVERIFY(!o.screen->findChild<QLabel *>(QStringLiteral("feedbackNote"))->isVisible());

        // Offline: the toast gives the backend's message, the earlier result stays, busy clears.
        o.backend.reply("POST", "/api/cds/visits/V1/analyze", 503,
                        j(R"({"message":"The AI service needs an internet connection","code":"NEEDS_INTERNET"})"));
        o.run();
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Error: The AI service needs an internet connection"));
        QCOMPARE(o.box("result")->text(), prettyJson(j(R"({"mode":"DIFFERENTIAL","points":["Malaria"]})")));
        QVERIFY(!o.screen->findChild<QLabel *>(QStringLiteral("feedbackNote"))->isVisible()); // cleared when that analysis started
        QCOMPARE(o.runButton()->text(), QStringLiteral("Run analysis"));
        QVERIFY(o.runButton()->isEnabled());
    }

    // The row is clicked directly and the toast is awaited, since no context will be shown for V2.
    // The screen must change neither the tab nor the chosen visit when the context fails to load.
    void aFailedContextKeepsTheVisitChosenBefore()
    {
        Opened o;
        o.choose(0);
        o.backend.reply("GET", "/api/cds/visits/V2/context", 404, j(R"({"message":"Visit not found"})"));
        clickTab(o.screen.get(), 0);
        clickRow(o.table("visits"), 1);
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Error: Visit not found"));
        QCOMPARE(selectedTab(o.screen.get()), 0);
        clickTab(o.screen.get(), 1);
        QCOMPARE(o.box("context")->text(), prettyJson(j(R"({"visit":{"id":"V1"},"vitals":[{"bp":"120/80"}]})")));
        o.ask(QStringLiteral("Risk?"), QStringLiteral("RISK"));
        o.run();
        // The path is the proof here: the analysis goes to V1, so the failed click on V2 did not
        // replace the visit used for requests.
        QCOMPARE(o.backend.requestsTo("POST", "/api/cds/visits/V1/analyze").size(), 1);
    }

    // V1's analysis is held back 600 ms while V2 is chosen. When the answer arrives, the screen
    // must drop its content but still end the busy state, or the button would stay disabled for
    // V2.
    void anAnswerForAVisitNoLongerChosenIsDropped()
    {
        Opened o;
        o.choose(0);
        o.backend.reply("POST", "/api/cds/visits/V1/analyze", 200, j(R"({"about":"V1"})")).delay(600);
        o.ask(QStringLiteral("Follow up?"), QStringLiteral("FOLLOW UP"));
        QSignalSpy ended(o.screen.get(), &CdsScreen::analysisEnded);
        clickAsUser(o.runButton());
        // Waiting for the busy label makes sure the analysis is under way before the visit
        // changes.
        QTRY_COMPARE(o.runButton()->text(), QStringLiteral("Analysing…"));
        QVERIFY(!o.runButton()->isEnabled());
        clickTab(o.screen.get(), 0);
        o.choose(1); // V2's context arrives first
        // wait() needs a signal that comes after this point, so the delay must outlast the choice
        // of V2. The signal comes even though the answer is dropped.
        QVERIFY(ended.wait());
        clickTab(o.screen.get(), 2);
        QVERIFY(!o.box("result")->isVisible());
        // shownButton gives null when no visible button has that label, so this checks that the
        // rating buttons are hidden along with the result.
        QVERIFY(!shownButton(o.screen.get(), "Helpful"));
        QCOMPARE(o.runButton()->text(), QStringLiteral("Run analysis"));
        QVERIFY(o.runButton()->isEnabled());
        // The last toast is still the one from V2's context: a dropped answer does not announce
        // "Analysis ready".
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Visit context loaded"));
    }

    // Both rows are clicked without waiting between them, and V1's reply is the slow one, so the
    // replies arrive in the opposite order to the clicks. The screen must go by the latest click,
    // not the latest reply.
    void anOlderContextReplyArrivingLastIsDropped()
    {
        Opened o;
        o.backend.reply("GET", "/api/cds/visits/V1/context", 200, j(R"({"visit":{"id":"V1"}})")).delay(600);
        QSignalSpy shown(o.screen.get(), &CdsScreen::contextLoaded);
        clickRow(o.table("visits"), 0);
        clickRow(o.table("visits"), 1);
        QVERIFY(shown.wait());
        QTest::qWait(900);
        // A dropped context emits no contextLoaded, unlike a dropped analysis, which still emits
        // analysisEnded. The 900 ms wait above outlasts the 600 ms delay, so a second signal would
        // have been counted by now.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(o.box("context")->text(), prettyJson(j(R"({"visit":{"id":"V2"}})")));
    }

    // The tab is entered only when its list has arrived. After a failure the screen stays on the
    // tab it was on (1 here), and the next click asks the backend again, so the second reply can
    // succeed.
    void theHistoryTabOpensOnlyWithItsList()
    {
        Opened o;
        o.backend.reply("GET", "/api/cds/audit-history", 500, j(R"({"message":"History is unavailable"})"));
        clickTab(o.screen.get(), 1);
        {
            // historyLoaded also comes after a failed request, so the tab and the toast have to be
            // checked to tell the outcomes apart.
            QSignalSpy loaded(o.screen.get(), &CdsScreen::historyLoaded);
            clickTab(o.screen.get(), 3);
            QVERIFY(loaded.wait());
        }
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("History is unavailable"));
        QCOMPARE(selectedTab(o.screen.get()), 1);
        QVERIFY(showsLabel(o.screen.get(), "Choose a visit first"));

        o.backend.reply("GET", "/api/cds/audit-history", 200, j(R"({"data":[
            {"createdAt":"2026-03-04T11:02:00","mode":"RISK","question":"Sepsis risk?"},
            {"mode":null}]})"));
        QSignalSpy loaded(o.screen.get(), &CdsScreen::historyLoaded);
        clickTab(o.screen.get(), 3);
        QVERIFY(loaded.wait());
        QCOMPARE(selectedTab(o.screen.get()), 3);
        RecordsTable *history = o.table("history");
        // The second entry has no creation time, a null mode and no question. The time falls back
        // to a dash and the other two cells are left blank.
        QCOMPARE(columnTexts(history, 0), (QStringList{jd(j(R"("2026-03-04T11:02:00")"), true), "—"}));
        QCOMPARE(columnTexts(history, 1), (QStringList{"RISK", ""}));
        QCOMPARE(columnTexts(history, 2), (QStringList{"Sepsis risk?", ""}));
    }
};

QTEST_MAIN(TestCdsScreen)
#include "tst_cds_screen.moc"
