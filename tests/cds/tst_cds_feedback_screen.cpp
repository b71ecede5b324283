// The decision-support feedback page against the fake backend: the tiles and the distribution, the
// recent ratings with their filter and cap, and the gap rules added, switched and deleted.
#include "cds_fixture.h"
#include "screens/cds/cds_feedback_screen.h"
#include "screens/cds/cds_parts.h"
#include "support/kit_screen.h"
#include "support/recorded.h"

#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>

using namespace cdstest;

namespace {

// The counts do not match the items on purpose of the checks below: helpful is 2 while one listed
// item is HELPFUL, so tiles built by tallying the items would show a wrong figure. F2 and F4 have
// no notes, F3 and F4 no date, and the rating of F4 is none of the four counted ones.
const char *kDashboard = R"({"total":4,"helpful":2,"partiallyHelpful":1,"notHelpful":1,"harmful":0,"helpfulRate":50.0,"feedbackItems":[
    {"id":"F1","rating":"HELPFUL","clinicianNotes":"Spot on","createdAt":"2026-03-04T10:00:00"},
    {"id":"F2","rating":"NOT_HELPFUL","createdAt":"2026-03-03T09:00:00"},
    {"id":"F3","rating":"PARTIALLY_HELPFUL","clinicianNotes":"Missed the allergy"},
    {"id":"F4","rating":"UNSURE"}]})";
// R2 has no isActive at all, which the page must treat as inactive.
const char *kRules = R"({"data":[
    {"id":"R1","name":"Missing vitals","ruleType":"MISSING_FIELD","isActive":true},
    {"id":"R2","name":"Low potassium","ruleType":"LAB_THRESHOLD"}]})";

// A loaded page with its own backend. The members are destroyed in reverse order, so the screen
// goes before the api it points to, and the api before the backend; keep the declarations in this
// order.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<CdsFeedbackScreen> screen;

    explicit Opened(const json::value &dashboard = j(kDashboard), const json::value &rules = j(kRules))
    {
        // Both replies must be in place before the screen is shown, since its first load reads the
        // dashboard and the rules.
        backend.reply("GET", "/api/cds/feedback/dashboard", 200, dashboard);
        backend.reply("GET", "/api/cds/gap-rules", 200, rules);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<CdsFeedbackScreen>(api.get());
        screen->resize(1200, 800);
        // Attached before show(), so the first loaded signal is caught however early it comes.
        QSignalSpy loaded(screen.get(), &CdsFeedbackScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    RecordsTable *table(const char *name) const { return screen->findChild<RecordsTable *>(QString::fromLatin1(name)); }
    QString label(const char *name) const { return screen->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QString tile(const char *key) const
    {
        // Two steps, because the value label has the same name in each tile: first the tile by its
        // key, then the label inside it.
        return screen->findChild<QWidget *>(QStringLiteral("tile:") + QString::fromLatin1(key))->findChild<QLabel *>(QStringLiteral("statValue"))->text();
    }
    void filterTo(const QString &label) const
    {
        auto *box = screen->findChild<QComboBox *>(QStringLiteral("ratingFilter"));
        // findText matches the whole text by default, so "Helpful" does not pick "Not Helpful" or
        // "Partially Helpful".
        box->setCurrentIndex(box->findText(label));
    }
    // Presses the cell's control and waits for the reload that follows a write.
    void pressAndReload(const char *tableName, int row, int column)
    {
        // The spy has to exist before the click, or a quick reload could be over before anyone
        // listens. Use this only for a press that leads to a reload; one that opens a dialog would
        // wait in vain.
        QSignalSpy loaded(screen.get(), &CdsFeedbackScreen::loaded);
        clickRow(table(tableName), row, column);
        QVERIFY(loaded.wait());
    }
};

json::value manyItems(int count)
{
    json::array items;
    // The ratings alternate, starting with HARMFUL at index 0 and HELPFUL at 1.
    for (int i = 0; i < count; ++i)
        items.push_back(json::object{{"id", i}, {"rating", i % 2 ? "HELPFUL" : "HARMFUL"}});
    // The halves agree with the loop for odd counts too: 5 items give 2 helpful (indexes 1 and 3)
    // and 3 harmful.
    return json::object{{"total", count}, {"helpful", count / 2}, {"harmful", count - count / 2}, {"helpfulRate", 50}, {"feedbackItems", items}};
}

} // namespace

// Each test builds its own Opened, so requests, toasts and scripted replies do not carry over from
// one to the next.
class TestCdsFeedbackScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFiguresAndTheRecentRatings()
    {
        Opened o;
        // No dates have been chosen, so the first read must carry no query at all.
        QCOMPARE(o.backend.requestsTo("GET", "/api/cds/feedback/dashboard").first().rawQuery, QString());
        QCOMPARE((QStringList{o.tile("total"), o.tile("helpful"), o.tile("partiallyHelpful"), o.tile("notHelpful"), o.tile("harmful")}),
                 (QStringList{"4", "2", "1", "1", "0"}));
        auto *bar = o.screen->findChild<cdsparts::ShareBar *>(QStringLiteral("distribution"));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->shares().size(), 4);
        // The shares are in thousandths of the total, in the order helpful, partially helpful, not
        // helpful, harmful: 2 of 4 gives 500 and 1 of 4 gives 250. A count of 0 keeps its place
        // with a share of 0.
        QCOMPARE((QList<int>{bar->shares()[0].first, bar->shares()[1].first, bar->shares()[2].first, bar->shares()[3].first}),
                 (QList<int>{500, 250, 250, 0}));
        QCOMPARE(o.label("helpfulRate"), QStringLiteral("50.0%"));

        RecordsTable *feedback = o.table("feedback");
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (4)"));
        // Underscores become spaces, and a rating the page does not know is still listed under its
        // own text.
        QCOMPARE(columnTexts(feedback, 0), (QStringList{"HELPFUL", "NOT HELPFUL", "PARTIALLY HELPFUL", "UNSURE"}));
        QCOMPARE(columnTexts(feedback, 1), (QStringList{"Spot on", "", "Missed the allergy", ""}));
        // The expected text comes from the same date helper, so this checks which value is shown
        // without fixing a date format here.
        QCOMPARE(cell(feedback, 0, 2), jd(j(R"("2026-03-04T10:00:00")"), true));
        // A rating outside the four passes only "All Ratings".
        o.filterTo(QStringLiteral("Not Helpful"));
        // The heading counts the items that pass the filter, not the reply's total of 4: only F2
        // is NOT_HELPFUL.
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (1)"));
        QCOMPARE(columnTexts(feedback, 0), QStringList{"NOT HELPFUL"});
        // No item is HARMFUL, so this is the way to the empty text even though the reply did hold
        // feedback.
        o.filterTo(QStringLiteral("Harmful"));
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (0)"));
        QVERIFY(showsLabel(o.screen.get(), "No feedback recorded yet. Clinicians can rate CDS analyses from the CDS tab."));
        QCOMPARE(o.backend.requestsTo("GET", "/api/cds/feedback/dashboard").size(), 1); // filtering asks nothing

        // R1 is active and R2, without the field, is counted as inactive.
        QCOMPARE(o.label("rulesHeading"), QStringLiteral("Gap Rules (1 active, 1 inactive)"));
        RecordsTable *rules = o.table("rules");
        QCOMPARE(columnTexts(rules, 0), (QStringList{"MISSING_FIELD", "LAB_THRESHOLD"}));
        QCOMPARE(columnTexts(rules, 2), (QStringList{"Active", "Inactive"}));
    }

    void theRecordedDashboard()
    {
        // The expected texts are read from the same recording that the backend serves, so a new
        // recording needs no new figures here.
        const json::value recordedDashboard = FakeBackend::recorded("cds-feedback-dashboard");
        Opened o(recordedDashboard, FakeBackend::recorded("cds-gap-rules"));
        const J d(recordedDashboard);
        QCOMPARE((QStringList{o.tile("total"), o.tile("helpful"), o.tile("partiallyHelpful"), o.tile("notHelpful"), o.tile("harmful")}),
                 (QStringList{d["total"].str(), d["helpful"].str(), d["partiallyHelpful"].str(), d["notHelpful"].str(), d["harmful"].str()}));
        const Records items = recorded::list("cds-feedback-dashboard", "feedbackItems");
        // Guards front() below, which must not be called on an empty list.
        QVERIFY(!items.empty());
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (%1)").arg(items.size()));
        QCOMPARE(cell(o.table("feedback"), 0, 1), J(items.front())["clinicianNotes"].str());
        QCOMPARE(o.label("helpfulRate"), d["helpfulRate"].str() + QLatin1Char('%'));
        QVERIFY(o.screen->findChild<cdsparts::ShareBar *>(QStringLiteral("distribution"))->isVisible());
        const Records rules = recorded::list("cds-gap-rules");
        // With no rules in the recording, the column checks would compare empty with empty and
        // prove nothing.
        QVERIFY(!rules.empty());
        QCOMPARE(columnTexts(o.table("rules"), 0), fieldTexts(rules, "ruleType"));
        QCOMPARE(columnTexts(o.table("rules"), 2), activeTexts(rules));
    }

    void aTotalOfNoneHidesTheDistribution()
    {
        // The total alone decides whether the bar shows: helpful is 3, yet a total of 0 hides it.
        // The tiles still show their own counts, and harmful, which the reply leaves out, reads 0.
        Opened o(j(R"({"total":0,"helpful":3,"feedbackItems":[]})"));
        QVERIFY(!o.screen->findChild<cdsparts::ShareBar *>(QStringLiteral("distribution"))->isVisible());
        QCOMPARE(o.tile("helpful"), QStringLiteral("3"));
        QCOMPARE(o.tile("harmful"), QStringLiteral("0"));
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (0)"));
    }

    void aHundredAreListedOfAllThatPass()
    {
        Opened o(manyItems(250));
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (250)"));
        // The cap limits the rows and not the heading, which still tells how many items pass.
        QCOMPARE(o.table("feedback")->model()->rowCount(), 100);
        o.filterTo(QStringLiteral("Helpful"));
        QCOMPARE(o.label("feedbackHeading"), QStringLiteral("Recent Feedback (125)"));
        // The filter must run before the cap. Of the first 100 items only 50 are HELPFUL, so
        // capping first would leave 50 rows here; filtering all 250 first gives 125, of which 100
        // are listed.
        QCOMPARE(o.table("feedback")->model()->rowCount(), 100);
        QCOMPARE(cell(o.table("feedback"), 0, 0), QStringLiteral("HELPFUL"));
    }

    void aFailedLoadKeepsWhatWasShown()
    {
        Opened o;
        // One read fails while the other succeeds with a new total of 9, to show that the page
        // does not take half of a load.
        o.backend.reply("GET", "/api/cds/gap-rules", 500, j(R"({"message":"Rules are unavailable"})"));
        o.backend.reply("GET", "/api/cds/feedback/dashboard", 200, j(R"({"total":9,"feedbackItems":[]})"));
        QSignalSpy loaded(o.screen.get(), &CdsFeedbackScreen::loaded);
        clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("apply")));
        // The signal comes after a failed load as well, so it marks the end of a load and not its
        // success.
        QVERIFY(loaded.wait());
        QCOMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Rules are unavailable"));
        // Still the 4 of the first load: the 9 did arrive, but is not shown because the rules
        // failed beside it.
        QCOMPARE(o.tile("total"), QStringLiteral("4"));
        QCOMPARE(o.table("rules")->model()->rowCount(), 2);
    }

    void gapRulesAreAddedSwitchedAndDeleted()
    {
        Opened o;
        o.backend.reply("POST", "/api/cds/gap-rules", 201, j(R"({"id":"R3"})"));
        clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("addRule")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Gap Rule"));
        QVERIFY(dialog);
        QPushButton *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        // Spaces alone do not count as a name, so the action stays disabled.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("ruleName"))->lineEdit(), QStringLiteral("   "));
        QVERIFY(!action->isEnabled());
        // The space at the end is typed on purpose: the body checked below must hold the name
        // without it.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("ruleName"))->lineEdit(), QStringLiteral("Missing Allergy Status "));
        QVERIFY(action->isEnabled());
        // The test chooses no type, so this is the description of the one preselected,
        // MISSING_FIELD, which is also the type sent.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("ruleDescription"))->text(),
                 QStringLiteral("Fires when a required clinical field is absent (vitals, complaints, etc.)"));
        QSignalSpy loaded(o.screen.get(), &CdsFeedbackScreen::loaded);
        clickAsUser(action);
        QVERIFY(loaded.wait());
        // Compared as text, so the order of the keys counts too. A new rule is sent as active
        // without being asked.
        QCOMPARE(o.backend.requestsTo("POST", "/api/cds/gap-rules").last().jsonText(),
                 QStringLiteral(R"({"name":"Missing Allergy Status","ruleType":"MISSING_FIELD","isActive":true})"));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Gap rule added"));

        // A rule without isActive is inactive: its switch turns it on.
        o.backend.reply("PATCH", "/api/cds/gap-rules/R2", 200, j(R"({"id":"R2","isActive":true})"));
        // The rules reply was never replaced, so the reload after adding still lists R1 and R2,
        // and row 1 is still R2.
        o.pressAndReload("rules", 1, 2);
        QCOMPARE(o.backend.requestsTo("PATCH", "/api/cds/gap-rules/R2").last().jsonText(), QStringLiteral(R"({"isActive":true})"));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Rule activated"));

        // Delete asks first; "Cancel" sends nothing, "OK" deletes.
        o.backend.reply("DELETE", "/api/cds/gap-rules/R1", 200, j(R"({"ok":true})"));
        // Clicked directly and not through pressAndReload, since this opens a question and nothing
        // is reloaded yet.
        clickRow(o.table("rules"), 0, 3);
        QDialog *confirm = dialogOver(o.screen.get());
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel *>(QStringLiteral("confirmText"))->text(), QStringLiteral("Delete gap rule \"Missing vitals\"?"));
        clickAsUser(shownButton(confirm, QStringLiteral("Cancel")));
        QTest::qWait(100);
        // Checked after a pause, so a request sent in spite of "Cancel" would have had time to
        // arrive.
        QVERIFY(o.backend.requestsTo("DELETE", "/api/cds/gap-rules/R1").isEmpty());
        clickRow(o.table("rules"), 0, 3);
        // Looked up again, since the earlier pointer belongs to the dialog that was cancelled.
        confirm = dialogOver(o.screen.get());
        QVERIFY(confirm);
        QSignalSpy reloaded(o.screen.get(), &CdsFeedbackScreen::loaded);
        clickAsUser(shownButton(confirm, QStringLiteral("OK")));
        QVERIFY(reloaded.wait());
        // Exactly one request over both rounds, so the cancelled one did not send its own later.
        QCOMPARE(o.backend.requestsTo("DELETE", "/api/cds/gap-rules/R1").size(), 1);
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Rule deleted"));
    }
};

QTEST_MAIN(TestCdsFeedbackScreen)
#include "tst_cds_feedback_screen.moc"
